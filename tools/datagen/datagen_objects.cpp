// Track furniture shared by every track, stored in the game's archive: the start gate, hay
// bales and tuff blocks (models, textures, collision shapes), banner and tree sprites, the
// marshals' pictures, lens flare textures and the start-area ground paint.
#include "datagen.h"
#include "datagen_image.h"
#include "datagen_qm.h"
#include "datagen_terrain.h"

#include <cstdio>
#include <string>

namespace {

const double PI = 3.14159265358979323846;

// The records name their files as "@" paths; the archive holds the bare names.
void add_bytes(DataOut *out, const char *path, std::vector<uint8_t> bytes) {
    add_archive_member(out, path[0] == '@' ? path + 1 : path, std::move(bytes));
}

void add_text(DataOut *out, const char *path, const std::string &text) {
    add_bytes(out, path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Contact properties of one collision sphere against a bike.
struct Contact {
    float friction, kp, kd;
};

struct ShapeSphere {
    double x, y, z, radius;
};

std::string shape_text(const std::vector<ShapeSphere> &spheres, Contact m) {
    std::string out = std::to_string(spheres.size()) + "\n";
    char line[160];
    for (const ShapeSphere &s : spheres) {
        snprintf(line, sizeof line, "%.4g %.4g %.4g %.4g %g %g %g\n", s.x, s.y, s.z, s.radius,
                 (double)m.friction, (double)m.kp, (double)m.kd);
        out += line;
    }
    return out;
}

const double kFullUv[4] = {0, 0, 1, 1};

// ---- the start gate ----

// One slot's gate. Local frame: origin on the ground at the middle of the hinge, x across
// the slot, +z towards the waiting rider (the model's local -z is the riding direction down
// the straight), +y up. The model is stored dropped, as the race shows it at tilt 0: the
// panel leans 3 pi / 16 forward (towards -z) about the hinge; the race turns it by
// tilt x 3 pi / 16 about local x (+y towards +z) on top of its heading, which stands it
// upright at tilt 1. The base beam is round about the hinge axis so the turn leaves it as it
// is. Slots are 3.5 ft apart; the panel is 3.3 ft wide so neighbouring gates nearly touch.
const double kGateLean = -3 * PI / 16;
const double kGateHalfWidth = 1.65, kGateHeight = 1.5;

void generate_start_gate(DataOut *out) {
    QmModel m;
    QmPiece steel;
    steel.shininess = 48;
    steel.colour[0] = steel.colour[1] = steel.colour[2] = 1;
    QmPlace panel = qm_place_turn_x(kGateLean, 0, 0, 0);
    const double lo[3] = {-kGateHalfWidth, 0.12, -0.06},
                 hi[3] = {kGateHalfWidth, kGateHeight, 0.06};
    qm_add_bevel_box(&steel, panel, lo, hi, 0.03, kFullUv);
    const double rail_uv[4] = {0, 0.9, 1, 1}; // the plain steel at the texture's top
    qm_add_cylinder(&steel, panel, 0, 0.07, -kGateHalfWidth, kGateHalfWidth, 8, rail_uv);
    m.pieces.push_back(steel);
    QmPiece beam;
    beam.shininess = 16;
    beam.colour[0] = 0.55f, beam.colour[1] = 0.56f, beam.colour[2] = 0.58f;
    const double beam_uv[4] = {0, 0, 1, 0.1};
    qm_add_cylinder(&beam, QmPlace(), 0, 0.2, -kGateHalfWidth - 0.1, kGateHalfWidth + 0.1, 10,
                    beam_uv);
    m.pieces.push_back(beam);
    add_text(out, "@startgate.qm", qm_text(m));

    // Brushed steel with a white number band and a yellow stripe along the top.
    Canvas c;
    canvas_init(&c, 64, 64, Paint{150, 154, 160, 255});
    for (int y = 0; y < 64; y += 4) canvas_rect(&c, 0, y, 64, y + 1, Paint{170, 174, 180, 255});
    canvas_rect(&c, 0, 22, 64, 42, Paint{236, 236, 230, 255});
    canvas_rect(&c, 0, 22, 64, 23, Paint{40, 40, 44, 255});
    canvas_rect(&c, 0, 41, 64, 42, Paint{40, 40, 44, 255});
    canvas_rect(&c, 0, 2, 64, 7, Paint{240, 196, 30, 255});
    canvas_grain(&c, 0.06, 21);
    add_bytes(out, "@startgate.ppm", canvas_ppm(c));

    // Spheres along the panel half-way and near its top, in the stored (dropped) pose, and
    // along the hinge beam, so a bike rolling into the gate meets it.
    std::vector<ShapeSphere> s;
    double cs = 0.8314696123, sn = -0.5555702330; // cos and sin of the lean
    for (double along : {0.7, 1.25}) {
        double r = along < 1 ? 0.45 : 0.3;
        for (double x : {-1.2, -0.4, 0.4, 1.2}) s.push_back({x, along * cs, along * sn, r});
    }
    for (double x : {-1.3, 0.0, 1.3}) s.push_back({x, 0.1, 0, 0.25});
    add_text(out, "@startgate.shp", shape_text(s, Contact{0.4f, 20000, 2000}));
}

// ---- hay bales and tuff blocks ----

// A 4 x 2 x 2 ft straw bale, long along local x, standing on the ground at its origin.
void generate_hay_bale(DataOut *out) {
    QmModel m;
    QmPiece straw;
    straw.shininess = 2;
    const double lo[3] = {-2, 0, -1}, hi[3] = {2, 2, 1};
    qm_add_bevel_box(&straw, QmPlace(), lo, hi, 0.15, kFullUv);
    m.pieces.push_back(straw);
    add_text(out, "@objects/haybale.qm", qm_text(m));

    Canvas c;
    canvas_init(&c, 64, 64, Paint{214, 184, 104, 255});
    uint32_t seed = 1;
    for (int k = 0; k < 160; k++) {
        seed = seed * 1664525u + 1013904223u;
        double x = (seed >> 8) % 64, y = (seed >> 16) % 64, len = 4 + (seed >> 24) % 6;
        uint8_t shade = (uint8_t)(150 + (seed >> 4) % 80);
        canvas_line(&c, x, y, x + len, y + ((seed >> 3) % 3) - 1.0, 1,
                    Paint{shade, (uint8_t)(shade * 0.82), (uint8_t)(shade * 0.42), 200});
    }
    // Two bands of twine round the bale.
    canvas_rect(&c, 18, 0, 20, 64, Paint{120, 90, 50, 255});
    canvas_rect(&c, 44, 0, 46, 64, Paint{120, 90, 50, 255});
    canvas_grain(&c, 0.08, 22);
    add_bytes(out, "@objects/haybale.ppm", canvas_ppm(c));

    std::vector<ShapeSphere> s = {{-1.1, 1, 0, 1}, {0, 1, 0, 1}, {1.1, 1, 0, 1}};
    add_text(out, "@objects/haybale.shp", shape_text(s, Contact{0.7f, 4000, 600}));
}

// A 5 x 2.5 x 2.5 ft hollow plastic barrier block, long along local x, rounded edges.
void generate_tuff_block(DataOut *out) {
    QmModel m;
    QmPiece plastic;
    plastic.shininess = 24;
    const double lo[3] = {-2.5, 0, -1.25}, hi[3] = {2.5, 2.5, 1.25};
    qm_add_bevel_box(&plastic, QmPlace(), lo, hi, 0.35, kFullUv);
    m.pieces.push_back(plastic);
    add_text(out, "@objects/tuffblock.qm", qm_text(m));

    Canvas c;
    canvas_init(&c, 64, 64, Paint{30, 84, 190, 255});
    canvas_rect(&c, 0, 0, 64, 4, Paint{70, 120, 220, 255});
    canvas_rect(&c, 0, 60, 64, 64, Paint{20, 60, 150, 255});
    canvas_text(&c, 32 - canvas_text_width(2, "TUFF") / 2, 25, 2, "TUFF",
                Paint{240, 240, 240, 255});
    canvas_grain(&c, 0.05, 23);
    add_bytes(out, "@objects/tuffblock.ppm", canvas_ppm(c));

    std::vector<ShapeSphere> s = {
        {-1.25, 1.25, 0, 1.25}, {0, 1.25, 0, 1.25}, {1.25, 1.25, 0, 1.25}};
    add_text(out, "@objects/tuffblock.shp", shape_text(s, Contact{0.5f, 12000, 1200}));
}

// ---- banners and trees ----

void banner(DataOut *out, const char *path, Paint ground, Paint ink, const char *text) {
    Canvas c;
    canvas_init(&c, 256, 64, ground);
    canvas_rect(&c, 0, 0, 256, 4, Paint{30, 30, 30, 255});
    canvas_rect(&c, 0, 60, 256, 64, Paint{30, 30, 30, 255});
    double scale = 5, w = canvas_text_width(scale, text);
    while (w > 236) scale -= 1, w = canvas_text_width(scale, text);
    canvas_text(&c, 128 - w / 2, 32 - 3.5 * scale, scale, text, ink);
    // Eyelets at the corners where the banner is tied to the fence.
    for (double x : {8.0, 248.0})
        for (double y : {10.0, 54.0}) canvas_disc(&c, x, y, 2.5, Paint{200, 200, 200, 255});
    add_bytes(out, path, canvas_png(c, 0));
}

void generate_banners(DataOut *out) {
    banner(out, "@objects/banner_skarvex.png", Paint{220, 30, 36, 255}, Paint{255, 255, 255, 255},
           "SKARVEX");
    banner(out, "@objects/banner_rabbithill.png", Paint{250, 250, 246, 255}, Paint{20, 90, 40, 255},
           "RABBIT HILL MX");
    banner(out, "@objects/banner_saltdunes.png", Paint{20, 120, 170, 255},
           Paint{250, 232, 180, 255}, "SALT DUNES MX");
    banner(out, "@objects/banner_ironbowl.png", Paint{24, 24, 28, 255}, Paint{240, 120, 20, 255},
           "IRON BOWL SX");
    // A plain white board that the tracks tint with a colour prefix.
    banner(out, "@objects/banner_plain.png", Paint{250, 250, 250, 255}, Paint{70, 70, 70, 255},
           "MOTOCROSS");
}

// A conifer: a trunk and stacked tiers of foliage, on a transparent ground.
void generate_trees(DataOut *out) {
    Canvas c;
    canvas_init(&c, 128, 256, Paint{40, 80, 40, 0});
    canvas_rect(&c, 58, 200, 70, 256, Paint{92, 64, 40, 255});
    for (int tier = 0; tier < 6; tier++) {
        double top = 10 + tier * 32, base = top + 60, half = 16 + tier * 9;
        for (int y = (int)top; y < (int)base; y++) {
            double w = half * (y - top) / (base - top);
            uint8_t g = (uint8_t)(86 + 20 * ((y / 3 + tier) % 2));
            canvas_rect(&c, 64 - w, y, 64 + w, y + 1, Paint{34, g, 42, 255});
        }
    }
    add_bytes(out, "@objects/tree_pine.png", canvas_png(c, 1));

    // A broadleaf tree: a trunk and a crown of overlapping discs.
    canvas_init(&c, 256, 256, Paint{60, 100, 40, 0});
    canvas_line(&c, 128, 256, 128, 140, 16, Paint{96, 70, 46, 255});
    canvas_line(&c, 128, 170, 96, 120, 7, Paint{96, 70, 46, 255});
    canvas_line(&c, 128, 160, 164, 112, 7, Paint{96, 70, 46, 255});
    uint32_t seed = 7;
    for (int k = 0; k < 60; k++) {
        seed = seed * 1664525u + 1013904223u;
        double a = 2 * PI * ((seed >> 8) % 1000) / 1000.0, r = ((seed >> 18) % 64);
        double x = 128 + r * 1.25 * gen_cos(a), y = 96 + r * 0.8 * gen_sin(a);
        uint8_t g = (uint8_t)(100 + (seed >> 24) % 50);
        canvas_disc(&c, x, y, 18 + (seed >> 28), Paint{(uint8_t)(g / 3), g, (uint8_t)(g / 4), 255});
    }
    add_bytes(out, "@objects/tree_oak.png", canvas_png(c, 1));
}

// A tuft of marram grass: thin blades fanning out of the sand, some bent over by the wind,
// on a transparent ground (256 x 128, roots at the bottom middle).
void generate_dune_grass(DataOut *out) {
    Canvas c;
    canvas_init(&c, 256, 128, Paint{150, 150, 90, 0});
    uint32_t seed = 11;
    for (int k = 0; k < 70; k++) {
        seed = seed * 1664525u + 1013904223u;
        double spread = ((seed >> 8) % 1000) / 1000.0 - 0.5;
        double len = 56 + (seed >> 20) % 64, bend = 0.25 + 0.5 * ((seed >> 12) % 100) / 100.0;
        double x0 = 128 + 50 * spread, y0 = 126;
        double xm = x0 + spread * len * 0.6, ym = y0 - len * 0.6;
        double x1 = xm + spread * len * bend + 12 * bend, y1 = ym - len * (0.4 - 0.3 * bend);
        uint8_t g = (uint8_t)(120 + (seed >> 24) % 70);
        Paint blade = {(uint8_t)(g * 0.78), g, (uint8_t)(g * 0.46), 255};
        if (k % 5 == 0) blade = Paint{(uint8_t)(g + 40), (uint8_t)(g + 28), (uint8_t)(g - 20), 255};
        canvas_line(&c, x0, y0, xm, ym, 3.2, blade);
        canvas_line(&c, xm, ym, x1, y1, 2.2, blade);
    }
    add_bytes(out, "@objects/dunegrass.png", canvas_png(c, 1));
}

// A slatted sand fence: weathered upright laths held by two wires, on a transparent
// ground (256 x 128), a post at each end.
void generate_sand_fence(DataOut *out) {
    Canvas c;
    canvas_init(&c, 256, 128, Paint{160, 130, 90, 0});
    uint32_t seed = 23;
    for (int x = 6; x < 250; x += 11) {
        seed = seed * 1664525u + 1013904223u;
        double top = 8 + (seed >> 24) % 10, lean = ((seed >> 16) % 7) - 3.0;
        uint8_t v = (uint8_t)(150 + (seed >> 8) % 50);
        canvas_line(&c, x + lean, top, x, 127, 6,
                    Paint{v, (uint8_t)(v * 0.82), (uint8_t)(v * 0.6), 255});
    }
    for (double y : {34.0, 94.0}) canvas_line(&c, 0, y, 256, y + 2, 1.6, Paint{70, 70, 70, 255});
    for (double x : {4.0, 252.0}) canvas_rect(&c, x - 4, 0, x + 4, 128, Paint{110, 84, 56, 255});
    add_bytes(out, "@objects/sandfence.png", canvas_png(c, 1));
}

// ---- marshals ----

// A figure on a 128 x 128 transparent picture, feet at the bottom; what the hands hold is
// drawn by the caller with the hand positions the pose gives.
struct Pose {
    double lhand[2], rhand[2]; // hand positions (pixels); left is the viewer's left
    double stride;             // half the distance between the feet
};

const Paint kSkin = {226, 182, 150, 255}, kShirt = {236, 120, 20, 255};
const Paint kTrousers = {40, 46, 70, 255}, kPole = {60, 50, 40, 255};

void figure(Canvas *c, const Pose &p) {
    canvas_line(c, 62, 84, 64 - p.stride, 124, 7, kTrousers);
    canvas_line(c, 66, 84, 64 + p.stride, 124, 7, kTrousers);
    canvas_line(c, 64, 48, 64, 84, 16, kShirt);
    canvas_line(c, 58, 50, p.lhand[0], p.lhand[1], 5, kShirt);
    canvas_line(c, 70, 50, p.rhand[0], p.rhand[1], 5, kShirt);
    canvas_disc(c, p.lhand[0], p.lhand[1], 2.5, kSkin);
    canvas_disc(c, p.rhand[0], p.rhand[1], 2.5, kSkin);
    canvas_disc(c, 64, 34, 8, kSkin);
    canvas_rect(c, 55, 24, 73, 30, Paint{30, 30, 30, 255}); // cap
}

enum FlagLook { FLAG_GREEN, FLAG_WHITE, FLAG_YELLOW, FLAG_CHEQUERED, FLAG_RED };

// A flag on a pole from the hand up to top, the cloth streaming out on side -1 or +1.
void flag(Canvas *c, const double hand[2], double tx, double ty, int side, FlagLook look) {
    canvas_line(c, hand[0], hand[1] + 4, tx, ty, 2, kPole);
    double x0 = side > 0 ? tx : tx - 28, x1 = side > 0 ? tx + 28 : tx;
    static const Paint plain[] = {{30, 160, 60, 255},
                                  {250, 250, 250, 255},
                                  {250, 210, 20, 255},
                                  {0, 0, 0, 255},
                                  {210, 30, 30, 255}};
    if (look == FLAG_CHEQUERED) {
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 7; i++)
                canvas_rect(c, x0 + 4 * i, ty + 4 * j, x0 + 4 * i + 4, ty + 4 * j + 4,
                            (i + j) % 2 ? Paint{250, 250, 250, 255} : Paint{10, 10, 10, 255});
    } else {
        canvas_rect(c, x0, ty, x1, ty + 16, plain[look]);
        if (look == FLAG_WHITE) { // a thin outline so white reads against a pale sky
            canvas_rect(c, x0, ty, x1, ty + 1, Paint{120, 120, 120, 255});
            canvas_rect(c, x0, ty + 15, x1, ty + 16, Paint{120, 120, 120, 255});
        }
    }
}

void put_marshal(DataOut *out, const char *path, const Canvas &c) {
    add_bytes(out, path, canvas_png(c, 1));
}

void generate_marshals(DataOut *out) {
    const Paint clear = {128, 128, 128, 0};
    Canvas c;
    // Start marshal: the board held up, turned sideways, lowered, walking off, standing by.
    const Paint board = {250, 250, 250, 255}, ink = {200, 20, 20, 255};
    canvas_init(&c, 128, 128, clear);
    Pose up = {{44, 18}, {84, 18}, 6};
    figure(&c, up);
    canvas_rect(&c, 40, 0, 88, 18, board);
    canvas_text(&c, 64 - canvas_text_width(2, "30") / 2, 2, 2, "30", ink);
    put_marshal(out, "@marshals/start1.png", c);
    canvas_init(&c, 128, 128, clear);
    figure(&c, up);
    canvas_rect(&c, 60, 0, 68, 18, board); // edge-on: the start is imminent
    put_marshal(out, "@marshals/start2.png", c);
    canvas_init(&c, 128, 128, clear);
    Pose down = {{48, 86}, {80, 86}, 6};
    figure(&c, down);
    canvas_rect(&c, 42, 86, 86, 96, board);
    put_marshal(out, "@marshals/start3.png", c);
    canvas_init(&c, 128, 128, clear);
    Pose walk = {{50, 76}, {80, 70}, 13};
    figure(&c, walk);
    canvas_rect(&c, 78, 62, 84, 92, board);
    put_marshal(out, "@marshals/start4.png", c);
    canvas_init(&c, 128, 128, clear);
    Pose stand = {{54, 82}, {74, 82}, 5};
    figure(&c, stand);
    canvas_rect(&c, 72, 66, 78, 96, board);
    put_marshal(out, "@marshals/start5.png", c);

    // Finish marshal: flag furled, crossed flags at half way, white for the last lap, the
    // chequered flag for the finish.
    canvas_init(&c, 128, 128, clear);
    figure(&c, stand);
    canvas_line(&c, 74, 86, 80, 40, 2, kPole);
    canvas_line(&c, 79, 44, 77, 64, 5, Paint{10, 10, 10, 255});
    put_marshal(out, "@marshals/finish1.png", c);
    canvas_init(&c, 128, 128, clear);
    Pose crossed = {{58, 22}, {70, 22}, 6};
    figure(&c, crossed);
    flag(&c, crossed.lhand, 84, 4, 1, FLAG_GREEN);
    flag(&c, crossed.rhand, 44, 4, -1, FLAG_WHITE);
    put_marshal(out, "@marshals/finish2.png", c);
    canvas_init(&c, 128, 128, clear);
    Pose wave = {{54, 82}, {86, 22}, 6};
    figure(&c, wave);
    flag(&c, wave.rhand, 94, 4, 1, FLAG_WHITE);
    put_marshal(out, "@marshals/finish3.png", c);
    canvas_init(&c, 128, 128, clear);
    figure(&c, wave);
    flag(&c, wave.rhand, 94, 4, 1, FLAG_CHEQUERED);
    put_marshal(out, "@marshals/finish4.png", c);

    // Course marshal: the yellow flag held down while the section is clear, waved above the
    // head when a rider is down in it.
    canvas_init(&c, 128, 128, clear);
    figure(&c, stand);
    canvas_line(&c, 74, 86, 88, 100, 2, kPole);
    canvas_rect(&c, 80, 96, 96, 112, Paint{250, 210, 20, 255});
    put_marshal(out, "@marshals/course_idle.png", c);
    canvas_init(&c, 128, 128, clear);
    figure(&c, wave);
    flag(&c, wave.rhand, 94, 4, 1, FLAG_YELLOW);
    put_marshal(out, "@marshals/course_alert.png", c);
}

// ---- lens flares and ground paint ----

// Grey-scale light shapes in the alpha channel on white, tinted by the flare elements.
void generate_flares(DataOut *out) {
    Canvas c;
    const int n = 64;
    const char *names[3] = {"@flare/glow.png", "@flare/ring.png", "@flare/disc.png"};
    for (int kind = 0; kind < 3; kind++) {
        canvas_init(&c, n, n, Paint{255, 255, 255, 0});
        for (int y = 0; y < n; y++) {
            for (int x = 0; x < n; x++) {
                double dx = (x + 0.5 - n / 2.0) / (n / 2.0), dy = (y + 0.5 - n / 2.0) / (n / 2.0);
                double r2 = dx * dx + dy * dy, a;
                if (kind == 0) {
                    a = r2 < 1 ? (1 - r2) * (1 - r2) : 0;
                } else if (kind == 1) {
                    double d = (r2 - 0.7) / 0.12;
                    a = 0.8 / (1 + d * d) * (r2 < 1 ? 1 : 0);
                } else {
                    a = r2 < 0.8 ? 0.45 : r2 < 1 ? 0.45 * (1 - r2) / 0.2 : 0;
                }
                c.rgba[((size_t)y * n + x) * 4 + 3] = (uint8_t)(a * 255 + 0.5);
            }
        }
        add_bytes(out, names[kind], canvas_png(c, 1));
    }
}

void generate_decals(DataOut *out) {
    // The start line: white paint with a worn, uneven edge.
    Canvas c;
    canvas_init(&c, 128, 8, Paint{250, 250, 250, 0});
    for (int x = 0; x < 128; x++) {
        int wear = (int)((x * 37 + 11) % 7 == 0) + (int)((x * 13 + 5) % 11 == 0);
        canvas_rect(&c, x, 1 + wear % 2, x + 1, 7 - wear / 2, Paint{250, 250, 250, 230});
    }
    add_bytes(out, "@decals/startline.png", canvas_png(c, 1));
    // The slot numbers painted behind each gate.
    for (int k = 1; k <= 40; k++) {
        char text[8], path[64];
        snprintf(text, sizeof text, "%d", k);
        snprintf(path, sizeof path, "@decals/gate%02d.png", k);
        canvas_init(&c, 32, 16, Paint{250, 250, 250, 0});
        canvas_text(&c, 16 - canvas_text_width(2, text) / 2, 1, 2, text, Paint{250, 250, 250, 235});
        add_bytes(out, path, canvas_png(c, 1));
    }
}

} // namespace

void generate_objects(DataOut *out) {
    generate_start_gate(out);
    generate_hay_bale(out);
    generate_tuff_block(out);
    generate_banners(out);
    generate_trees(out);
    generate_dune_grass(out);
    generate_sand_fence(out);
    generate_marshals(out);
    generate_flares(out);
    generate_decals(out);
}
