// The rider's models: the skinned body in a T-pose on the skeleton's rest points (and its
// first-person cut), the back number, and the helmet, each with two coarser levels.
#include "bike/bike_info.h"
#include "datagen_bikes.h"

#include <cmath>

const UvRect kUvJersey = uv_pixels(RIDER_TEX, 0, 0, 128, 96);
const UvRect kUvSleeve = uv_pixels(RIDER_TEX, 128, 0, 256, 64);
const UvRect kUvPants = uv_pixels(RIDER_TEX, 0, 96, 128, 176);
const UvRect kUvGlove = uv_pixels(RIDER_TEX, 128, 64, 192, 112);
const UvRect kUvBoot = uv_pixels(RIDER_TEX, 192, 64, 256, 160);
const UvRect kUvChest = uv_pixels(RIDER_TEX, 128, 112, 192, 176);
const UvRect kUvKnee = uv_pixels(RIDER_TEX, 0, 176, 64, 240);
const UvRect kUvBackPlate = uv_pixels(RIDER_TEX, 64, 176, 192, 256);

const UvRect kUvShell = uv_pixels(HELMET_TEX, 0, 0, 128, 80);
const UvRect kUvPeak = uv_pixels(HELMET_TEX, 0, 80, 64, 112);
const UvRect kUvGoggle = uv_pixels(HELMET_TEX, 64, 80, 128, 104);
const UvRect kUvStrap = uv_pixels(HELMET_TEX, 64, 104, 128, 116);
const UvRect kUvChin = uv_pixels(HELMET_TEX, 0, 112, 64, 128);

namespace {

const double PI = 3.14159265358979323846;

// Bones in the skeleton's order.
enum {
    L_FOREARM,
    R_FOREARM,
    L_UPPER_ARM,
    R_UPPER_ARM,
    L_SHIN,
    R_SHIN,
    L_THIGH,
    R_THIGH,
    TORSO,
    BONES
};

// The rest pose the models are built in (the skeleton's rest points).
struct Rest {
    double shoulder_x, elbow_x, hand_x, arm_y; // arms out along x at shoulder height
    double hip_x, hip_y, knee_y, sole_y;       // legs straight down
    double z;                                  // the skeleton's depth
};

Rest rest_of(const BikeInfo &in) {
    const float(*p)[3] = in.rider_skeleton;
    Rest r;
    r.shoulder_x = p[R_UPPER_ARM][0], r.elbow_x = p[R_FOREARM][0];
    r.hand_x = r.elbow_x + in.forearm, r.arm_y = p[R_FOREARM][1];
    r.hip_x = p[R_THIGH][0], r.hip_y = p[R_THIGH][1], r.knee_y = p[R_SHIN][1];
    r.sole_y = r.knee_y - in.shin, r.z = p[TORSO][2];
    return r;
}

double ramp(double v, double a, double b) {
    double t = (v - a) / (b - a);
    return t < 0 ? 0 : t > 1 ? 1 : t;
}

// Each vertex follows its limb's bone, blended over the joints, by where it is in the rest
// pose: arms out past the shoulders, legs below the hips, the torso elsewhere.
void weights_of(const Rest &r, Vec p, float w[BONES]) {
    for (int b = 0; b < BONES; b++) w[b] = 0;
    double ax = std::fabs(p.x);
    if (ax > r.shoulder_x - 0.1 && p.y > r.arm_y - 0.35) {
        int right = p.x > 0, upper = right ? R_UPPER_ARM : L_UPPER_ARM;
        int fore = right ? R_FOREARM : L_FOREARM;
        double to_arm = ramp(ax, r.shoulder_x - 0.1, r.shoulder_x + 0.1);
        double to_fore = ramp(ax, r.elbow_x - 0.08, r.elbow_x + 0.08);
        w[TORSO] = (float)(1 - to_arm);
        w[upper] = (float)(to_arm * (1 - to_fore));
        w[fore] = (float)(to_arm * to_fore);
        return;
    }
    if (p.y < r.hip_y + 0.15) {
        double to_leg = ramp(-p.y, -(r.hip_y + 0.15), -(r.hip_y - 0.1));
        double to_shin = ramp(-p.y, -(r.knee_y + 0.08), -(r.knee_y - 0.08));
        double right = ramp(p.x, -0.05, 0.05);
        w[TORSO] = (float)(1 - to_leg);
        w[R_THIGH] = (float)(to_leg * (1 - to_shin) * right);
        w[L_THIGH] = (float)(to_leg * (1 - to_shin) * (1 - right));
        w[R_SHIN] = (float)(to_leg * to_shin * right);
        w[L_SHIN] = (float)(to_leg * to_shin * (1 - right));
        return;
    }
    w[TORSO] = 1;
}

// The piece with each vertex's bone weights.
QmPiece skinned(const Rest &r, const QmPiece &p) {
    QmPiece s = p;
    size_t n = p.positions.size() / 3;
    s.weights.resize(n * BONES);
    for (size_t v = 0; v < n; v++) {
        Vec at = {p.positions[v * 3], p.positions[v * 3 + 1], p.positions[v * 3 + 2]};
        weights_of(r, at, &s.weights[v * BONES]);
    }
    return s;
}

// A model skinned over the rider's skeleton.
std::string rider_text(const std::vector<QmPiece> &pieces) {
    QmModel m;
    m.pieces = pieces;
    m.bones = BONES;
    m.skeleton = "rider";
    return qm_text(m, 3);
}

// One arm (right; mirrored for the left) along +x: sleeve, then the glove to the hand end.
void add_arm(QmPiece *cloth, QmPiece *glove, const Rest &r, Detail d, int from_elbow) {
    double y = r.arm_y, z = r.z;
    std::vector<Section> sleeve;
    if (!from_elbow) {
        sleeve.push_back({{r.shoulder_x - 0.12, y - 0.02, z}, 0.2, 0.21});
        sleeve.push_back({{r.shoulder_x + 0.1, y, z}, 0.19, 0.2});
        sleeve.push_back({{(r.shoulder_x + r.elbow_x) / 2, y, z}, 0.16, 0.17});
    } else {
        sleeve.push_back({{r.elbow_x - 0.25, y, z}, 0.15, 0.16});
    }
    sleeve.push_back({{r.elbow_x, y, z}, 0.14, 0.15});
    sleeve.push_back({{r.elbow_x + 0.45, y, z}, 0.13, 0.14});
    sleeve.push_back({{r.hand_x - 0.38, y, z}, 0.1, 0.11});
    kit_sweep(cloth, sleeve, Vec{0, 1, 0}, d.sides(10), kUvSleeve, 1);
    // The glove: cuff, palm and closed fingers, ending at the hand point.
    std::vector<Section> hand = {{{r.hand_x - 0.42, y, z}, 0.12, 0.13},
                                 {{r.hand_x - 0.3, y, z}, 0.12, 0.12},
                                 {{r.hand_x - 0.12, y - 0.01, z}, 0.1, 0.13},
                                 {{r.hand_x, y - 0.02, z}, 0.06, 0.1}};
    kit_sweep(glove, hand, Vec{0, 1, 0}, d.sides(8), kUvGlove, 1);
}

// One leg (right; mirrored for the left) down from the hip: pants, knee brace, boot with
// its sole at the shin's end and the toe forward (-z).
void add_leg(QmPiece *cloth, QmPiece *gear, const Rest &r, Detail d) {
    double x = r.hip_x, z = r.z;
    std::vector<Section> pants = {{{x, r.hip_y + 0.15, z}, 0.26, 0.26},
                                  {{x, r.hip_y - 0.35, z}, 0.25, 0.25},
                                  {{x, r.knee_y + 0.2, z}, 0.19, 0.19},
                                  {{x, r.knee_y - 0.25, z}, 0.17, 0.17},
                                  {{x, r.sole_y + 1.15, z}, 0.17, 0.17}};
    kit_sweep(cloth, pants, Vec{0, 0, 1}, d.sides(10), kUvPants, 1);
    // Knee brace: a hinged shell over the knee's front.
    if (d.level < 2)
        box(d, gear, QmPlace(), Vec{x - 0.19, r.knee_y - 0.35, z - 0.24},
            Vec{x + 0.19, r.knee_y + 0.35, z + 0.05}, 0.06, kUvKnee);
    // Boot: the shaft, then the foot.
    std::vector<Section> shaft = {{{x, r.sole_y + 1.25, z}, 0.2, 0.21},
                                  {{x, r.sole_y + 0.5, z}, 0.19, 0.2},
                                  {{x, r.sole_y + 0.2, z}, 0.18, 0.22}};
    kit_sweep(gear, shaft, Vec{0, 0, 1}, d.sides(10), kUvBoot, 1);
    box(d, gear, QmPlace(), Vec{x - 0.15, r.sole_y, z - 0.72},
        Vec{x + 0.15, r.sole_y + 0.3, z + 0.28}, 0.06, kUvBoot);
}

// The body: jersey torso, chest protector, arms, legs. first_person leaves out the chest
// and shoulders (the camera sits in the head) and the upper arms.
std::string body_text(const BikeInfo &in, Detail d, int first_person) {
    Rest r = rest_of(in);
    QmPiece cloth, gear;
    cloth.shininess = 6;
    gear.shininess = 40;
    double z = r.z;
    std::vector<Section> torso = {{{0, r.hip_y - 0.12, z}, 0.4, 0.3},
                                  {{0, r.hip_y + 0.35, z}, 0.38, 0.28},
                                  {{0, r.hip_y + 0.85, z}, 0.36, 0.27}};
    if (!first_person) {
        torso.push_back({{0, r.arm_y - 0.45, z}, 0.44, 0.3});
        torso.push_back({{0, r.arm_y - 0.05, z}, 0.5, 0.28});
        torso.push_back({{0, r.arm_y + 0.15, z}, 0.32, 0.22});
        torso.push_back({{0, r.arm_y + 0.3, z}, 0.14, 0.13});
    }
    kit_sweep(&cloth, torso, Vec{0, 0, 1}, d.sides(12), kUvJersey, 1);
    if (!first_person) {
        // Chest protector: front and back plates and shoulder cups.
        kit_slab(&gear, Vec{0.36, r.arm_y - 0.7, z - 0.33}, Vec{-0.36, r.arm_y - 0.7, z - 0.33},
                 Vec{-0.3, r.arm_y + 0.05, z - 0.31}, Vec{0.3, r.arm_y + 0.05, z - 0.31}, 0.05,
                 kUvChest);
        kit_slab(&gear, Vec{-0.34, r.arm_y - 0.75, z + 0.33}, Vec{0.34, r.arm_y - 0.75, z + 0.33},
                 Vec{0.3, r.arm_y + 0.05, z + 0.31}, Vec{-0.3, r.arm_y + 0.05, z + 0.31}, 0.05,
                 kUvChest);
        if (d.level < 2) {
            size_t v0 = gear.positions.size() / 3, i0 = gear.indices.size();
            kit_ellipsoid(&gear, QmPlace(), Vec{r.shoulder_x - 0.05, r.arm_y + 0.08, z},
                          Vec{0.2, 0.14, 0.24}, 3, d.sides(8), kUvChest);
            kit_mirror_x(&gear, v0, i0);
        }
    }
    QmPiece glove = gear;
    glove.positions.clear(), glove.normals.clear(), glove.texcoords.clear(), glove.indices.clear();
    size_t cv = cloth.positions.size() / 3, ci = cloth.indices.size();
    size_t gv = glove.positions.size() / 3, gi = glove.indices.size();
    add_arm(&cloth, &glove, r, d, first_person);
    size_t kv = gear.positions.size() / 3, ki = gear.indices.size();
    add_leg(&cloth, &gear, r, d);
    kit_mirror_x(&cloth, cv, ci);
    kit_mirror_x(&glove, gv, gi);
    kit_mirror_x(&gear, kv, ki);
    return rider_text({skinned(r, cloth), skinned(r, gear), skinned(r, glove)});
}

// The back number: a plate on the chest protector's back, on the torso bone.
std::string plate_text(const BikeInfo &in, Detail) {
    Rest r = rest_of(in);
    QmPiece digits;
    digits.shininess = 24;
    digits.colour[0] = digits.colour[1] = digits.colour[2] = 0.08f;
    double z = r.z + 0.39, y0 = r.arm_y - 0.68, y1 = r.arm_y - 0.05;
    kit_quad(&digits, Vec{-0.3, y0, z}, Vec{0.3, y0, z}, Vec{0.28, y1, z - 0.02},
             Vec{-0.28, y1, z - 0.02}, UvRect{0, 0, 1, 1});
    return rider_text({skinned(r, digits)});
}

// The helmet round the head point. The head frame rides about 29° nose-down, so the helmet
// is built looking level and turned face-up by that much.
std::string head_text(Detail d) {
    QmPiece shell, trim, lens;
    shell.shininess = 80;
    trim.shininess = 10;
    lens.shininess = -1;
    lens.reflect = 0.5f;
    const double pitch = 29 * PI / 180;
    QmPlace at = kit_place(pitch, 0, 0, Vec{0, 0, 0});
    int slices = d.sides(12), stacks = d.level == 0 ? 8 : d.level == 1 ? 5 : 4;
    kit_ellipsoid(&shell, at, Vec{0, 0.06, 0.04}, Vec{0.4, 0.43, 0.47}, stacks, slices, kUvShell);
    // Chin bar: a swept band round the jaw, jutting forward.
    std::vector<Section> chin = {{{-0.36, -0.22, -0.05}, 0.07, 0.1},
                                 {{-0.25, -0.3, -0.42}, 0.08, 0.1},
                                 {{0, -0.33, -0.58}, 0.09, 0.11},
                                 {{0.25, -0.3, -0.42}, 0.08, 0.1},
                                 {{0.36, -0.22, -0.05}, 0.07, 0.1}};
    for (Section &s : chin) {
        double p[3] = {s.at.x, s.at.y, s.at.z}, q[3];
        for (int k = 0; k < 3; k++)
            q[k] = at.rot[k][0] * p[0] + at.rot[k][1] * p[1] + at.rot[k][2] * p[2];
        s.at = Vec{q[0], q[1], q[2]};
    }
    kit_sweep(&shell, chin, Vec{0, 1, 0}, d.sides(8), kUvChin, 1);
    // Peak: a plate over the brow, tipped up.
    QmPlace peak = kit_place(pitch + 0.12, 0, 0, Vec{0, 0, 0});
    box(d, &shell, peak, Vec{-0.3, 0.3, -0.72}, Vec{0.3, 0.34, -0.2}, 0.02, kUvPeak);
    // Goggles: the strap round the shell at eye level and the lens in the face opening.
    std::vector<Section> strap;
    int n = d.sides(12);
    for (int k = 0; k <= n; k++) {
        double a = PI * (-0.1 + 1.2 * k / n); // round the back, from one side to the other
        Vec local = {0.41 * std::cos(a), 0.08, 0.48 * std::sin(a)};
        double p[3] = {local.x, local.y, local.z}, q[3];
        for (int j = 0; j < 3; j++)
            q[j] = at.rot[j][0] * p[0] + at.rot[j][1] * p[1] + at.rot[j][2] * p[2];
        strap.push_back({{q[0], q[1], q[2]}, 0.015, 0.06});
    }
    if (d.level < 2) kit_sweep(&trim, strap, Vec{0, 1, 0}, 4, kUvStrap, 0);
    box(d, &trim, at, Vec{-0.3, -0.02, -0.5}, Vec{0.3, 0.2, -0.38}, 0.05, kUvGoggle);
    box(d, &lens, at, Vec{-0.27, 0.01, -0.515}, Vec{0.27, 0.17, -0.5}, 0.01, kUvGoggle);
    // The lens is drawn lit in the colour of the goggle frame's paint, and its coat shines.
    QmPiece lens_lit = lens;
    lens_lit.shininess = 100;
    QmModel m;
    m.pieces = {shell, trim, lens_lit};
    if (d.level < 2) m.pieces.push_back(lens);
    return qm_text(m);
}

} // namespace

void generate_rider_models(DataOut *out) {
    const BikeInfo &in = *default_bike_info();
    add_model_levels(out, in.files.rider_body_model, [&](Detail d) { return body_text(in, d, 0); });
    add_model_levels(out, in.files.rider_body_fp_model,
                     [&](Detail d) { return body_text(in, d, 1); });
    add_model_levels(out, in.files.rider_plate_model, [&](Detail d) { return plate_text(in, d); });
    add_model_levels(out, in.files.rider_head_model, [&](Detail d) { return head_text(d); });
}
