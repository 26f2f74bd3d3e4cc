// The bikes' models: per family the frame, fork upper and lower, swingarm and number plates,
// and the shared wheels, each built on the catalogue's body geometry in its body's frame
// (forward -z), with two coarser levels.
#include "bike/bike_info.h"
#include "datagen_bikes.h"
#include "datagen_terrain.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

const double PI = 3.14159265358979323846;

// Texture regions of the bike group (pixels of its 256 x 256 picture).
} // namespace

const UvRect kUvPlastic = uv_pixels(BIKE_TEX, 0, 0, 128, 96);
const UvRect kUvPlate = uv_pixels(BIKE_TEX, 128, 0, 256, 96);
const UvRect kUvFrame = uv_pixels(BIKE_TEX, 0, 96, 64, 160);
const UvRect kUvEngine = uv_pixels(BIKE_TEX, 64, 96, 128, 160);
const UvRect kUvSeat = uv_pixels(BIKE_TEX, 128, 96, 192, 160);
const UvRect kUvFork = uv_pixels(BIKE_TEX, 192, 96, 256, 160);
const UvRect kUvExhaust = uv_pixels(BIKE_TEX, 0, 160, 64, 224);
const UvRect kUvBlack = uv_pixels(BIKE_TEX, 64, 160, 128, 224);
const UvRect kUvSwingarm = uv_pixels(BIKE_TEX, 128, 160, 192, 224);
const UvRect kUvSpring = uv_pixels(BIKE_TEX, 192, 160, 256, 224);
const UvRect kUvRadiator = uv_pixels(BIKE_TEX, 0, 224, 128, 256);
const UvRect kUvTankCover = uv_pixels(BIKE_TEX, 128, 224, 256, 256);

const UvRect kUvTyre = uv_pixels(WHEEL_TEX, 0, 0, 64, 64);
const UvRect kUvTread = uv_pixels(WHEEL_TEX, 64, 0, 128, 64);
const UvRect kUvRim = uv_pixels(WHEEL_TEX, 0, 64, 64, 96);
const UvRect kUvSpoke = uv_pixels(WHEEL_TEX, 64, 64, 128, 96);
const UvRect kUvHub = uv_pixels(WHEEL_TEX, 0, 96, 64, 128);
const UvRect kUvDisc = uv_pixels(WHEEL_TEX, 64, 96, 128, 128);

namespace {

// The whole picture (the plate texture is drawn edge to edge).
const UvRect kUvAll = {0, 0, 1, 1};

// The pieces every bike part has: matte (frame, engine, seat, rubber), gloss (plastics and
// polished metal), and the reflective coat over the gloss parts, drawn last.
struct Part {
    QmPiece matte, gloss, coat;
    Part() {
        matte.shininess = 12;
        gloss.shininess = 64;
        coat.shininess = -1;
        coat.reflect = 0.3f;
    }
    // The coarsest level has no reflective coat: far away it would only cost a pass.
    std::string text(Detail d) const {
        QmModel m;
        for (const QmPiece *p : {&matte, &gloss, &coat})
            if (!p->indices.empty() && (p != &coat || d.level < 2)) m.pieces.push_back(*p);
        return qm_text(m);
    }
};

// Adds the triangles of src added since (v0, i0) to the coat too.
void coat_copy(QmPiece *coat, const QmPiece &src, size_t v0, size_t i0) {
    int offset = (int)(coat->positions.size() / 3) - (int)v0;
    coat->positions.insert(coat->positions.end(), src.positions.begin() + (long)v0 * 3,
                           src.positions.end());
    coat->normals.insert(coat->normals.end(), src.normals.begin() + (long)v0 * 3,
                         src.normals.end());
    coat->texcoords.insert(coat->texcoords.end(), src.texcoords.begin() + (long)v0 * 2,
                           src.texcoords.end());
    for (size_t i = i0; i < src.indices.size(); i++)
        coat->indices.push_back(src.indices[i] + offset);
}

struct Mark {
    size_t v, i;
};
Mark mark(const QmPiece &p) {
    return {p.positions.size() / 3, p.indices.size()};
}

struct Family {
    std::string name;     // e.g. "yz250f"
    const BikeInfo *info; // the first record with its files
    int two_stroke;       // the 125 and 50 classes
    int style;            // 0..2: shroud and side-panel cut, told from the name
};

// Points of the record in a body's frame: the record position minus the body's rest one.
Vec rel(const float *p, const float *body) {
    return {p[0] - body[0], p[1] - body[1], p[2] - body[2]};
}

// ---- frame ----

std::string frame_text(const Family &f, Detail d) {
    const BikeInfo &in = *f.info;
    Part m;
    const int tube = d.sides(6);
    Vec head = rel(in.fork_upper_pos, in.frame_pos);
    Vec axis = vunit(vec(in.fork_upper_pos) - vec(in.fork_lower_pos));
    Vec pivot = rel(in.swingarm_pivot, in.frame_pos);
    Vec peg = vec(in.foot_peg_point[1]);
    Vec hip = vec(in.hip_point[1]) + rel(in.rider_pos, in.frame_pos);
    double seat_top = hip.y - 0.45; // the seated hips sit just above the foam
    Vec rear = rel(in.rear_wheel.pos, in.frame_pos);

    // Head tube along the steering axis, perimeter spars from it round the engine to the
    // swingarm pivot, a down tube under the engine, and the subframe under the seat.
    kit_tube(&m.gloss, {head - axis * 0.75, head - axis * 0.05}, 0.1, tube, kUvFrame);
    Mark spar = mark(m.gloss);
    std::vector<Vec> spar_path = {head - axis * 0.2 + Vec{-0.08, 0, 0.05}, Vec{-0.3, 0.62, -0.7},
                                  Vec{-0.34, 0.4, 0.05}, Vec{-0.3, pivot.y + 0.05, pivot.z - 0.05},
                                  Vec{-0.26, pivot.y - 0.4, pivot.z - 0.15}};
    std::vector<Section> s;
    for (Vec v : spar_path) s.push_back({v, 0.05, 0.09});
    kit_sweep(&m.gloss, s, Vec{0, 1, 0}, tube, kUvFrame, 1);
    if (d.level < 2)
        kit_tube(&m.gloss, {Vec{-0.32, 0.45, -0.1}, Vec{-0.2, 1.05, 1.4}, Vec{-0.17, 1.15, 2.3}},
                 0.04, d.sides(6), kUvFrame);
    kit_mirror_x(&m.gloss, spar.v, spar.i);
    kit_tube(&m.gloss,
             {head - axis * 0.65, Vec{0, -0.55, -1.15}, Vec{0, -0.95, -0.7}, Vec{0, -0.98, 0.3},
              Vec{0, pivot.y - 0.4, pivot.z - 0.15}},
             0.06, tube, kUvFrame);

    // Engine: crankcase, cylinder leaning forward, head; clutch and ignition covers.
    box(d, &m.matte, QmPlace(), Vec{-0.3, -0.85, -0.85}, Vec{0.3, -0.15, 0.35}, 0.08, kUvEngine);
    QmPlace cyl = kit_place(-0.35, 0, 0, Vec{0, -0.15, -0.5});
    if (f.two_stroke) {
        // Finned barrel: stacked slabs.
        int fins = d.level == 0 ? 6 : d.level == 1 ? 3 : 1;
        for (int k = 0; k < fins; k++) {
            double y0 = 0.05 + 0.5 * k / fins, y1 = y0 + 0.5 / fins * 0.6;
            box(d, &m.matte, cyl, Vec{-0.27, y0, -0.24}, Vec{0.27, y1, 0.24}, 0, kUvEngine);
        }
        box(d, &m.matte, cyl, Vec{-0.17, 0, -0.17}, Vec{0.17, 0.58, 0.17}, 0.03, kUvEngine);
    } else {
        box(d, &m.matte, cyl, Vec{-0.24, 0, -0.24}, Vec{0.24, 0.45, 0.24}, 0.05, kUvEngine);
        box(d, &m.matte, cyl, Vec{-0.27, 0.45, -0.27}, Vec{0.27, 0.68, 0.27}, 0.08, kUvEngine);
    }
    if (d.full()) {
        kit_lathe(&m.matte, Vec{0.3, -0.5, -0.35}, Vec{1, 0, 0},
                  {{0, 0}, {0.28, 0}, {0.3, 0.06}, {0, 0.1}}, d.sides(12), kUvEngine);
        kit_lathe(&m.matte, Vec{-0.3, -0.5, -0.1}, Vec{-1, 0, 0},
                  {{0, 0}, {0.22, 0}, {0.24, 0.05}, {0, 0.08}}, d.sides(10), kUvEngine);
    }

    // Exhaust on the right: a two-stroke's swelling expansion chamber under the shroud, a
    // four-stroke's thin header; then the silencer up under the side panel.
    std::vector<Section> pipe;
    if (f.two_stroke) {
        pipe = {{{0.05, 0.25, -0.82}, 0.09, 0.09},  {{0.12, -0.05, -1.1}, 0.12, 0.12},
                {{0.25, -0.45, -1.05}, 0.19, 0.19}, {{0.33, -0.55, -0.5}, 0.21, 0.21},
                {{0.4, -0.25, 0.15}, 0.16, 0.16},   {{0.42, 0.2, 0.55}, 0.08, 0.08},
                {{0.42, 0.45, 0.85}, 0.07, 0.07}};
    } else {
        pipe = {{{0.1, 0.2, -0.82}, 0.07, 0.07},    {{0.2, 0.0, -1.05}, 0.07, 0.07},
                {{0.33, -0.35, -0.85}, 0.07, 0.07}, {{0.38, -0.35, -0.2}, 0.075, 0.075},
                {{0.4, 0.05, 0.4}, 0.08, 0.08},     {{0.42, 0.45, 0.85}, 0.08, 0.08}};
    }
    kit_sweep(&m.gloss, pipe, Vec{0, 1, 0}, d.sides(8), kUvExhaust, 0);
    Mark ex = mark(m.gloss);
    std::vector<Section> can = {{{0.42, 0.45, 0.8}, 0.1, 0.1},
                                {{0.43, 0.62, 1.2}, 0.17, 0.17},
                                {{0.44, 0.9, 2.15}, 0.17, 0.17},
                                {{0.44, 0.95, 2.35}, 0.12, 0.12}};
    kit_sweep(&m.gloss, can, Vec{0, 1, 0}, d.sides(12), kUvExhaust, 1);
    coat_copy(&m.coat, m.gloss, ex.v, ex.i);

    // Radiators behind the shrouds, each side of the down tube.
    Mark rad = mark(m.matte);
    QmPlace rad_place = kit_place(0, 0.2, 0, Vec{-0.26, 0.45, -0.95});
    box(d, &m.matte, rad_place, Vec{-0.06, -0.45, -0.3}, Vec{0.06, 0.4, 0.3}, 0.02, kUvRadiator);
    kit_mirror_x(&m.matte, rad.v, rad.i);

    // Tank between the spars, under the seat's front.
    Mark plastic = mark(m.gloss);
    std::vector<Section> tank = {{{0, seat_top - 0.25, -1.25}, 0.18, 0.16},
                                 {{0, seat_top - 0.18, -0.95}, 0.32, 0.24},
                                 {{0, seat_top - 0.2, -0.5}, 0.34, 0.26},
                                 {{0, seat_top - 0.28, -0.15}, 0.24, 0.2}};
    kit_sweep(&m.gloss, tank, Vec{0, 1, 0}, d.sides(12), kUvTankCover, 1);

    // Shrouds: wings from the tank's sides forward past the radiators; the cut varies by
    // family so bikes differ in outline too.
    Mark shroud = mark(m.gloss);
    double lift = 0.08 * f.style, reach = 0.1 * (f.style == 2);
    Vec a = {-0.38, 0.05 + lift, -1.55 - reach}, b = {-0.4, seat_top - 0.45, -0.25};
    Vec c = {-0.36, seat_top - 0.1, -0.3}, e = {-0.3, seat_top - 0.05, -1.2 - reach};
    kit_slab(&m.gloss, a, b, c, e, 0.04, kUvPlastic);
    kit_mirror_x(&m.gloss, shroud.v, shroud.i);

    // Rear fender from under the seat, out over the rear wheel.
    std::vector<Section> fender = {{{0, seat_top - 0.3, 1.3}, 0.3, 0.06},
                                   {{0, seat_top - 0.22, 2.3}, 0.3, 0.06},
                                   {{0, seat_top - 0.12, rear.z + 0.5}, 0.26, 0.05},
                                   {{0, seat_top - 0.02, rear.z + 0.85}, 0.2, 0.04}};
    kit_sweep(&m.gloss, fender, Vec{0, 1, 0}, d.sides(6), kUvPlastic, 1);
    coat_copy(&m.coat, m.gloss, plastic.v, plastic.i);

    // Side panels: the number plate backgrounds under the seat.
    Mark panel = mark(m.gloss);
    double px = 0.36 + 0.02 * f.style;
    kit_slab(&m.gloss, Vec{-px, 0.72, 0.55}, Vec{-px, 0.62, 1.85},
             Vec{-px + 0.06, seat_top - 0.12, 2.05}, Vec{-px + 0.04, seat_top - 0.15, 0.45}, 0.04,
             kUvPlate);
    kit_mirror_x(&m.gloss, panel.v, panel.i);

    // Seat: a long flat pad, narrower at the tank.
    std::vector<Section> seat = {{{0, seat_top - 0.12, -0.45}, 0.12, 0.08},
                                 {{0, seat_top - 0.08, 0.2}, 0.24, 0.1},
                                 {{0, seat_top - 0.08, 1.4}, 0.26, 0.1},
                                 {{0, seat_top - 0.1, 2.3}, 0.2, 0.09}};
    kit_sweep(&m.matte, seat, Vec{0, 1, 0}, d.sides(12), kUvSeat, 1);

    // Shock from under the seat to the linkage, its spring round it.
    Vec top = {0, 0.55, 0.35}, bottom = {0, pivot.y - 0.15, pivot.z + 0.55};
    kit_tube(&m.matte, {top, bottom}, 0.07, d.sides(8), kUvBlack);
    if (d.level < 2)
        kit_tube(&m.gloss, {top + (bottom - top) * 0.15, top + (bottom - top) * 0.8}, 0.13,
                 d.sides(10), kUvSpring);

    // Foot pegs: toothed bars out from their mounts, the boot standing on the peg point.
    Mark pegs = mark(m.matte);
    const double peg_r = 0.05;
    kit_tube(&m.matte,
             {Vec{-peg.x + 0.15, peg.y - peg_r, peg.z}, Vec{-peg.x, peg.y - peg_r, peg.z},
              Vec{-peg.x - 0.2, peg.y - peg_r, peg.z}},
             peg_r, d.full() ? 8 : 4, kUvBlack);
    kit_mirror_x(&m.matte, pegs.v, pegs.i);
    return m.text(d);
}

// The steering axis frame: local y up the axis, local -z forward, at a body's origin.
QmPlace fork_place(const BikeInfo &in, Vec at) {
    Vec a = vec(in.fork_upper_pos) - vec(in.fork_lower_pos);
    return kit_place(std::atan2(a.z, a.y), 0, 0, at);
}

Vec fork_point(const QmPlace &p, Vec local) {
    Vec out = {p.move[0], p.move[1], p.move[2]};
    const double l[3] = {local.x, local.y, local.z};
    out.x += p.rot[0][0] * l[0] + p.rot[0][1] * l[1] + p.rot[0][2] * l[2];
    out.y += p.rot[1][0] * l[0] + p.rot[1][1] * l[1] + p.rot[1][2] * l[2];
    out.z += p.rot[2][0] * l[0] + p.rot[2][1] * l[1] + p.rot[2][2] * l[2];
    return out;
}

// The front plate's corners in the steering head's frame: upright along the axis, ahead of
// the tubes. out: bottom left, bottom right, top right, top left seen from the front.
void front_plate_corners(const BikeInfo &in, double ahead, Vec out[4]) {
    QmPlace f = fork_place(in, Vec{0, 0, 0});
    const double w = 0.42;
    out[0] = fork_point(f, Vec{w, -0.7, -0.34 - ahead});
    out[1] = fork_point(f, Vec{-w, -0.7, -0.34 - ahead});
    out[2] = fork_point(f, Vec{-w, 0.1, -0.3 - ahead});
    out[3] = fork_point(f, Vec{w, 0.1, -0.3 - ahead});
}

// ---- steering head: clamps, upper tubes, bar, front fender, plate background ----

std::string fork_upper_text(const Family &f, Detail d) {
    const BikeInfo &in = *f.info;
    Part m;
    QmPlace fp = fork_place(in, Vec{0, 0, 0});
    double half = in.fork_spacing / 2;
    Vec axle = rel(in.front_wheel.pos, in.fork_upper_pos);
    // The tubes run parallel to the axis through the axle's offset (ahead of it: local -z).
    Vec a = vunit(vec(in.fork_upper_pos) - vec(in.fork_lower_pos));
    double offset = -vdot(axle, vcross(a, Vec{1, 0, 0}));
    box(d, &m.matte, fp, Vec{-half - 0.14, -0.06, -0.18 + offset}, Vec{half + 0.14, 0.06, 0.16},
        0.04, kUvFrame);
    box(d, &m.matte, fp, Vec{-half - 0.14, -0.6, -0.2 + offset}, Vec{half + 0.14, -0.48, 0.16},
        0.04, kUvFrame);
    Mark tubes = mark(m.gloss);
    kit_tube(&m.gloss,
             {fork_point(fp, Vec{-half, 0.12, offset}), fork_point(fp, Vec{-half, -1.15, offset})},
             0.085, d.sides(10), kUvFork);
    kit_mirror_x(&m.gloss, tubes.v, tubes.i);
    coat_copy(&m.coat, m.gloss, tubes.v, tubes.i);

    // Bar: clamps on the top clamp, up and back to the grips, rubber grips round the points.
    Vec grip = vec(in.grip_point[1]);
    Mark bar = mark(m.gloss);
    kit_tube(&m.gloss,
             {fork_point(fp, Vec{0, 0.08, 0.05}), Vec{0.25, grip.y - 0.55, grip.z - 0.45},
              Vec{0.5, grip.y - 0.12, grip.z - 0.12}, Vec{grip.x - 0.3, grip.y, grip.z},
              Vec{grip.x, grip.y, grip.z}, Vec{grip.x + 0.2, grip.y, grip.z}},
             0.045, d.sides(6), kUvExhaust);
    kit_mirror_x(&m.gloss, bar.v, bar.i);
    Mark grips = mark(m.matte);
    if (d.level < 2)
        kit_tube(&m.matte,
                 {Vec{grip.x - 0.25, grip.y, grip.z}, grip, Vec{grip.x + 0.2, grip.y, grip.z}},
                 0.07, d.sides(8), kUvBlack);
    kit_mirror_x(&m.matte, grips.v, grips.i);
    box(d, &m.matte, QmPlace(), Vec{-0.25, grip.y - 0.65, grip.z - 0.52},
        Vec{0.25, grip.y - 0.5, grip.z - 0.38}, 0.04, kUvFrame);

    // Front fender: an arc over the front tyre, clear of it by a fifth of a foot.
    double tyre = in.front_wheel.ring_radius + in.front_wheel.section_radius + 0.16;
    std::vector<Section> fender;
    int steps = d.level == 0 ? 7 : 4;
    for (int k = 0; k <= steps; k++) {
        double phi = (-30 + 85.0 * k / steps) * PI / 180;
        Vec at = axle + Vec{0, tyre * gen_cos(phi), -tyre * gen_sin(phi)};
        double w = 0.27 - 0.06 * std::fabs(k - steps * 0.4) / steps;
        fender.push_back({at, w, 0.05});
    }
    Mark plastic = mark(m.gloss);
    kit_sweep(&m.gloss, fender, Vec{0, 1, 0}, d.sides(6), kUvPlastic, 1);
    // The number plate's background, ahead of the tubes.
    Vec c[4];
    front_plate_corners(in, 0, c);
    kit_slab(&m.gloss, c[0], c[1], c[2], c[3], 0.04, kUvPlate);
    coat_copy(&m.coat, m.gloss, plastic.v, plastic.i);
    return m.text(d);
}

// ---- fork lower: legs, axle lugs, caliper ----

std::string fork_lower_text(const Family &f, Detail d) {
    const BikeInfo &in = *f.info;
    Part m;
    QmPlace fp = fork_place(in, Vec{0, 0, 0});
    double half = in.fork_spacing / 2;
    Vec axle = rel(in.front_wheel.pos, in.fork_lower_pos);
    Vec a = vunit(vec(in.fork_upper_pos) - vec(in.fork_lower_pos));
    double along = vdot(axle, a), offset = -vdot(axle, vcross(a, Vec{1, 0, 0}));
    Mark legs = mark(m.gloss);
    std::vector<Section> leg = {{fork_point(fp, Vec{-half, along - 0.05, offset}), 0.11, 0.11},
                                {fork_point(fp, Vec{-half, along + 0.3, offset}), 0.12, 0.12},
                                {fork_point(fp, Vec{-half, 0.4, offset}), 0.125, 0.125}};
    kit_sweep(&m.gloss, leg, Vec{1, 0, 0}, d.sides(10), kUvFork, 1);
    box(d, &m.gloss, fp, Vec{-half - 0.1, along - 0.12, offset - 0.14},
        Vec{-half + 0.1, along + 0.12, offset + 0.12}, 0.03, kUvFork);
    kit_mirror_x(&m.gloss, legs.v, legs.i);
    // Axle through both lugs, caliper on the left behind the disc's rim.
    kit_tube(&m.matte, {axle + Vec{-half - 0.1, 0, 0}, axle + Vec{half + 0.1, 0, 0}}, 0.05,
             d.sides(6), kUvEngine);
    box(d, &m.matte, fp, Vec{-0.33, along + 0.05, offset + 0.28},
        Vec{-0.17, along + 0.45, offset + 0.45}, 0.03, kUvEngine);
    return m.text(d);
}

// ---- swingarm: arms pivot to axle, chain and sprocket ----

std::string swingarm_text(const Family &f, Detail d) {
    const BikeInfo &in = *f.info;
    Part m;
    Vec pivot = rel(in.swingarm_pivot, in.swingarm_pos),
        axle = rel(in.rear_wheel.pos, in.swingarm_pos);
    double arm_x = in.rear_wheel.section_radius + 0.12;
    Mark arms = mark(m.gloss);
    std::vector<Section> arm = {{pivot + Vec{-arm_x + 0.1, 0, 0.05}, 0.06, 0.15},
                                {pivot + (axle - pivot) * 0.3 + Vec{-arm_x, 0, 0}, 0.06, 0.16},
                                {axle + Vec{-arm_x, 0.02, -0.05}, 0.05, 0.1},
                                {axle + Vec{-arm_x, 0.02, 0.2}, 0.05, 0.08}};
    kit_sweep(&m.gloss, arm, Vec{0, 1, 0}, d.sides(8), kUvSwingarm, 1);
    kit_mirror_x(&m.gloss, arms.v, arms.i);
    kit_tube(&m.gloss, {pivot + Vec{-arm_x + 0.05, 0, 0.05}, pivot + Vec{arm_x - 0.05, 0, 0.05}},
             0.1, d.sides(8), kUvSwingarm);
    kit_tube(&m.gloss,
             {pivot + (axle - pivot) * 0.25 + Vec{-arm_x, 0, 0},
              pivot + (axle - pivot) * 0.25 + Vec{arm_x, 0, 0}},
             0.06, d.sides(6), kUvSwingarm);
    kit_tube(&m.matte, {axle + Vec{-arm_x - 0.06, 0, 0}, axle + Vec{arm_x + 0.06, 0, 0}}, 0.05,
             d.sides(6), kUvEngine);

    // Chain on the left from the engine's sprocket near the pivot to the rear sprocket.
    double cx = -arm_x + 0.1, front_r = 0.17, rear_r = in.rear_sprocket / in.front_sprocket * 0.12;
    if (rear_r > 0.48) rear_r = 0.48;
    Vec front_c = pivot + Vec{0, 0.02, -0.2};
    Vec dir = vunit(axle - front_c), up = vunit(Vec{0, dir.z, -dir.y});
    if (up.y < 0) up = up * -1;
    for (int side = -1; side <= 1 && d.full(); side += 2) {
        Vec f0 = front_c + up * (side * front_r),
            f1 = Vec{cx, axle.y, axle.z} + up * (side * rear_r);
        f0.x = cx;
        kit_tube(&m.matte, {f0, f1}, 0.03, 4, kUvBlack);
    }
    if (d.level < 2)
        kit_lathe(&m.gloss, Vec{cx, axle.y, axle.z}, Vec{-1, 0, 0},
                  {{0.12, -0.015}, {rear_r, -0.015}, {rear_r, 0.015}, {0.12, 0.015}}, d.sides(20),
                  kUvSwingarm);
    return m.text(d);
}

// ---- number plates: dark digit surfaces just above the plate backgrounds ----

std::string side_plates_text(const Family &f, Detail) {
    const BikeInfo &in = *f.info;
    Vec hip = vec(in.hip_point[1]) + rel(in.rider_pos, in.frame_pos);
    double seat_top = hip.y - 0.45, px = 0.36 + 0.02 * f.style + 0.012;
    QmPiece digits;
    digits.shininess = 24;
    digits.colour[0] = digits.colour[1] = digits.colour[2] = 0.08f;
    // Read from either side: u runs towards the rear on the left and forward on the right.
    double y0 = 0.78, y1 = seat_top - 0.22, z0 = 0.75, z1 = 1.85;
    kit_quad(&digits, Vec{-px, y0, z0}, Vec{-px, y0, z1}, Vec{-px + 0.05, y1, z1},
             Vec{-px + 0.05, y1, z0}, kUvAll);
    kit_quad(&digits, Vec{px, y0, z1}, Vec{px, y0, z0}, Vec{px - 0.05, y1, z0},
             Vec{px - 0.05, y1, z1}, kUvAll);
    QmModel m;
    m.pieces.push_back(digits);
    return qm_text(m);
}

std::string front_plate_text(const Family &f, Detail) {
    Vec c[4];
    front_plate_corners(*f.info, 0.012, c);
    QmPiece digits;
    digits.shininess = 24;
    digits.colour[0] = digits.colour[1] = digits.colour[2] = 0.08f;
    // The digits sit in the plate's upper part, clear of the fender.
    Vec lift = (c[3] - c[0]) * 0.15;
    kit_quad(&digits, c[0] + lift, c[1] + lift, c[2], c[3], kUvAll);
    QmModel m;
    m.pieces.push_back(digits);
    return qm_text(m);
}

// ---- wheels ----

std::string wheel_text(const WheelInfo &w, int rear, Detail d) {
    Part m;
    m.matte.shininess = 6;
    double outer = w.ring_radius + w.section_radius, rim = outer - 0.3;
    double half = rear ? 0.27 : 0.22;
    int around = d.level == 0 ? 18 : d.level == 1 ? 8 : 6;
    // Tyre: sidewalls from the rim out to a rounded tread.
    if (d.full())
        kit_lathe(&m.matte, Vec{0, 0, 0}, Vec{1, 0, 0},
                  {{rim, -half * 0.8},
                   {rim + 0.1, -half},
                   {outer - 0.09, -half},
                   {outer - 0.01, -half * 0.7},
                   {outer, -half * 0.3},
                   {outer, half * 0.3},
                   {outer - 0.01, half * 0.7},
                   {outer - 0.09, half},
                   {rim + 0.1, half},
                   {rim, half * 0.8}},
                  around, kUvTyre);
    else
        kit_lathe(&m.matte, Vec{0, 0, 0}, Vec{1, 0, 0},
                  {{rim, -half}, {outer, -half * 0.6}, {outer, half * 0.6}, {rim, half}}, around,
                  kUvTyre);
    // Knobs in two staggered rows, tops at the outer radius.
    if (d.level == 0) {
        int count = 12;
        for (int k = 0; k < 2 * count; k++) {
            double ang = 2 * PI * k / (2 * count);
            double x = (k % 2 ? 0.45 : -0.45) * half;
            QmPlace at = kit_place(ang, 0, 0, Vec{0, 0, 0});
            box(d, &m.matte, at, Vec{x - 0.07, outer - 0.06, -0.05},
                Vec{x + 0.07, outer + 0.0, 0.05}, 0, kUvTread);
        }
    }
    // Rim, hub, spokes.
    if (d.level < 2)
        kit_lathe(&m.gloss, Vec{0, 0, 0}, Vec{1, 0, 0},
                  {{rim - 0.07, -0.12},
                   {rim, -0.13},
                   {rim + 0.01, -0.1},
                   {rim + 0.01, 0.1},
                   {rim, 0.13},
                   {rim - 0.07, 0.12}},
                  around, kUvRim);
    if (d.level < 2)
        kit_lathe(&m.gloss, Vec{0, 0, 0}, Vec{1, 0, 0},
                  {{0.03, -0.24},
                   {0.12, -0.24},
                   {0.14, -0.15},
                   {0.11, 0},
                   {0.14, 0.15},
                   {0.12, 0.24},
                   {0.03, 0.24}},
                  d.sides(8), kUvHub);
    int spokes = d.level == 0 ? 16 : d.level == 1 ? 6 : 0;
    for (int k = 0; k < spokes; k++) {
        double ang = 2 * PI * k / spokes, side = k % 2 ? 1 : -1;
        Vec hub = {side * 0.18, 0.12 * gen_cos(ang + 0.4), 0.12 * gen_sin(ang + 0.4)};
        Vec out = {side * 0.06, (rim - 0.07) * gen_cos(ang), (rim - 0.07) * gen_sin(ang)};
        kit_sweep(&m.gloss, {{hub, 0.012, 0.012}, {out, 0.012, 0.012}}, Vec{1, 0, 0}, 3, kUvSpoke,
                  0);
    }
    // Brake disc on the left, polished.
    Mark disc = mark(m.gloss);
    double disc_r = rear ? 0.36 : 0.45;
    kit_lathe(&m.gloss, Vec{-0.2, 0, 0}, Vec{-1, 0, 0},
              {{0.16, -0.01}, {disc_r, -0.01}, {disc_r, 0.01}, {0.16, 0.01}}, d.sides(16), kUvDisc);
    if (d.full()) coat_copy(&m.coat, m.gloss, disc.v, disc.i);
    m.coat.reflect = 0.4f;
    return m.text(d);
}

std::vector<Family> families() {
    std::vector<Family> out;
    std::set<std::string> seen;
    const BikeInfo *all = bike_catalogue();
    for (int k = 0; k < BIKE_MODEL_COUNT; k++) {
        const BikeInfo &in = all[k];
        std::string frame = in.files.frame_model + 1; // "yz250f_frame.qm"
        std::string name = frame.substr(0, frame.rfind("_frame"));
        if (!seen.insert(name).second) continue;
        int two = strcmp(in.class_name, "125") == 0 || strcmp(in.class_name, "50") == 0;
        unsigned hash = 0;
        for (char ch : name) hash = hash * 31 + (unsigned char)ch;
        out.push_back({name, &in, two, (int)(hash % 3)});
    }
    return out;
}

} // namespace

std::vector<std::string> bike_family_names() {
    std::vector<std::string> names;
    for (const Family &f : families()) names.push_back(f.name);
    return names;
}

void generate_bike_models(DataOut *out) {
    for (const Family &f : families()) {
        const BikeFiles &files = f.info->files;
        add_model_levels(out, files.frame_model, [&](Detail d) { return frame_text(f, d); });
        add_model_levels(out, files.fork_upper_model,
                         [&](Detail d) { return fork_upper_text(f, d); });
        add_model_levels(out, files.fork_lower_model,
                         [&](Detail d) { return fork_lower_text(f, d); });
        add_model_levels(out, files.swingarm_model, [&](Detail d) { return swingarm_text(f, d); });
        add_model_levels(out, files.side_plates_model,
                         [&](Detail d) { return side_plates_text(f, d); });
        add_model_levels(out, files.front_plate_model,
                         [&](Detail d) { return front_plate_text(f, d); });
    }
    const BikeInfo &in = *default_bike_info();
    add_model_levels(out, in.files.front_wheel_model,
                     [&](Detail d) { return wheel_text(in.front_wheel, 0, d); });
    add_model_levels(out, in.files.rear_wheel_model,
                     [&](Detail d) { return wheel_text(in.rear_wheel, 1, d); });
}

// Models first, then the paints that share their layouts.
void generate_bikes(DataOut *out) {
    generate_bike_models(out);
    generate_rider_models(out);
    generate_bike_paints(out);
}
