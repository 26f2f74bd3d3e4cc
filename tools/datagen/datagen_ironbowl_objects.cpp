// What ironbowl's stadium brings with it beyond the ground: the grandstand and floodlight
// tower models, the stands round the floor, the towers at its corners, tuff blocks along
// both edges of the course, banners on the floor's edge, and the gates, marshals, paint and
// centreline every course derives.
#include "datagen.h"
#include "datagen_course_objects.h"
#include "datagen_image.h"
#include "datagen_qm.h"
#include "datagen_terrain.h"
#include "ironbowl_course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const double PI = 3.14159265358979323846;

// ---- the models ----

// The archive holds the bare names of the "@" paths.
void add_member(DataOut *out, const char *path, std::vector<uint8_t> bytes) {
    add_archive_member(out, path + 1, std::move(bytes));
}

void add_member_text(DataOut *out, const char *path, const std::string &text) {
    add_member(out, path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A flat quad through four corners in order, facing along normal, textured v0..v1 over
// its height and u0..u1 across.
void quad(QmPiece *p, const double c[4][3], const double normal[3], double u0, double u1, double v0,
          double v1) {
    QmPlace at;
    int a = qm_vertex(p, at, c[0], normal, u0, v0), b = qm_vertex(p, at, c[1], normal, u1, v0);
    int d = qm_vertex(p, at, c[2], normal, u1, v1), e = qm_vertex(p, at, c[3], normal, u0, v1);
    qm_triangle(p, at, a, b, d, normal);
    qm_triangle(p, at, a, d, e, normal);
}

// One grandstand section, 60 ft wide along local x, standing on the ground at its origin:
// a front wall at z = 0 facing -z (towards the floor), then rows of seats stepping up and
// back towards +z, closed by side walls and a high back wall. The texture's lower fifth is
// concrete, the rest the crowd, row by row from the bottom.
const int kStandRows = 14;
const double kStandHalf = 30, kRowDepth = 3, kRowRise = 1.7, kStandFront = 4;
const double kConcreteUv[4] = {0, 0.02, 1, 0.18};

void generate_grandstand(DataOut *out) {
    QmModel m;
    QmPiece seats;
    seats.shininess = 4;
    const double up[3] = {0, 1, 0}, front[3] = {0, 0, -1};
    for (int r = 0; r < kStandRows; r++) {
        double y0 = kStandFront + r * kRowRise, y1 = y0 + kRowRise;
        double z0 = r * kRowDepth, z1 = z0 + kRowDepth;
        double v0 = 0.2 + 0.8 * r / kStandRows, v1 = 0.2 + 0.8 * (r + 1) / kStandRows;
        double vm = v0 + 0.45 * (v1 - v0);
        const double riser[4][3] = {{-kStandHalf, y0, z0},
                                    {kStandHalf, y0, z0},
                                    {kStandHalf, y1, z0},
                                    {-kStandHalf, y1, z0}};
        quad(&seats, riser, front, 0, 1, v0, vm);
        const double tread[4][3] = {{-kStandHalf, y1, z0},
                                    {kStandHalf, y1, z0},
                                    {kStandHalf, y1, z1},
                                    {-kStandHalf, y1, z1}};
        quad(&seats, tread, up, 0, 1, vm, v1);
    }
    m.pieces.push_back(seats);
    QmPiece walls;
    walls.shininess = 2;
    double depth = kStandRows * kRowDepth, top = kStandFront + kStandRows * kRowRise;
    const double front_lo[3] = {-kStandHalf - 1, 0, -1},
                 front_hi[3] = {kStandHalf + 1, kStandFront, 0};
    qm_add_box(&walls, QmPlace(), front_lo, front_hi, kConcreteUv);
    for (int side = -1; side <= 1; side += 2) {
        double x0 = side < 0 ? -kStandHalf - 1 : kStandHalf, x1 = x0 + 1;
        const double lo[3] = {x0, 0, 0}, hi[3] = {x1, top + 1.5, depth};
        qm_add_box(&walls, QmPlace(), lo, hi, kConcreteUv);
    }
    const double back_lo[3] = {-kStandHalf - 1, 0, depth},
                 back_hi[3] = {kStandHalf + 1, top + 8, depth + 1.5};
    qm_add_box(&walls, QmPlace(), back_lo, back_hi, kConcreteUv);
    m.pieces.push_back(walls);
    add_member_text(out, "@objects/grandstand.qm", qm_text(m));

    // The crowd: shirts and heads of every colour on dark seats, a band per row.
    Canvas c;
    canvas_init(&c, 256, 256, Paint{40, 42, 48, 255});
    canvas_rect(&c, 0, 205, 256, 256, Paint{150, 150, 146, 255}); // concrete, v < 0.2
    uint32_t seed = 77;
    static const Paint shirts[] = {{200, 40, 40, 255},  {240, 240, 236, 255}, {40, 80, 190, 255},
                                   {30, 30, 34, 255},   {230, 200, 40, 255},  {60, 150, 70, 255},
                                   {220, 110, 30, 255}, {120, 120, 130, 255}};
    double row_h = 0.8 * 256 / kStandRows;
    for (int r = 0; r < kStandRows; r++) {
        double y = 205 - (r + 1) * row_h; // the image's top is v = 1
        for (double x = 1; x < 256; x += 3.2) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 28) < 3) continue; // an empty seat
            Paint shirt = shirts[(seed >> 8) % 8];
            double jx = x + ((seed >> 12) % 3) * 0.4;
            canvas_rect(&c, jx, y + row_h * 0.35, jx + 2.4, y + row_h * 0.85, shirt);
            canvas_disc(&c, jx + 1.2, y + row_h * 0.25, 1.0,
                        Paint{(uint8_t)(150 + (seed >> 20) % 80), 118, 90, 255});
        }
    }
    canvas_grain(&c, 0.05, 78);
    add_member(out, "@objects/grandstand.ppm", canvas_ppm(c));
}

// A floodlight tower: a steel mast with a bank of lamps at the top facing -z.
const double kMastHeight = 88;

void generate_floodlight(DataOut *out) {
    QmModel m;
    QmPiece steel;
    steel.shininess = 40;
    const double steel_uv[4] = {0, 0, 1, 0.3};
    qm_add_cylinder(&steel, QmPlace(), 1, 1.3, 0, kMastHeight, 10, steel_uv);
    const double arm_lo[3] = {-13, kMastHeight - 1, -1}, arm_hi[3] = {13, kMastHeight, 1};
    qm_add_box(&steel, QmPlace(), arm_lo, arm_hi, steel_uv);
    m.pieces.push_back(steel);
    QmPiece lamps;
    lamps.shininess = 80;
    const double lamp_uv[4] = {0, 0.4, 1, 1};
    const double lo[3] = {-13, kMastHeight, -2.5}, hi[3] = {13, kMastHeight + 12, -1};
    qm_add_box(&lamps, QmPlace(), lo, hi, lamp_uv);
    m.pieces.push_back(lamps);
    add_member_text(out, "@objects/floodlight.qm", qm_text(m));

    // Grey steel at the bottom; above it four rows of six glaring lamps.
    Canvas c;
    canvas_init(&c, 128, 128, Paint{70, 72, 78, 255});
    canvas_rect(&c, 0, 0, 128, 77, Paint{36, 36, 40, 255});
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 6; k++) {
            double x = 11 + k * 21, y = 10 + r * 18;
            canvas_disc(&c, x, y, 8.5, Paint{255, 240, 200, 255});
            canvas_disc(&c, x, y, 5, Paint{255, 255, 250, 255});
        }
    add_member(out, "@objects/floodlight.ppm", canvas_ppm(c));
}

// ---- placing ----

// A statue without a collision shape: the stands and towers stand out of reach, and the
// tuff blocks take no contacts (see tuff_blocks_text).
void statue_line(std::string *t, double x, double z, double angle, const char *name) {
    char line[256];
    snprintf(line, sizeof line, "[%f %f %f] %f @objects/%s.qm @objects/%s.ppm null\n", x, 0.0, z,
             angle, name, name);
    *t += line;
}

// One side of the floor: from (x0, z0) to (x1, z1), the stands' backs turned by angle (a
// statue's local +z lies along (sin a, cos a)).
struct FloorSide {
    double x0, z0, x1, z1, angle;
};

// Stands round all four sides just outside the floor's edge, a gap at every corner for
// the towers; floodlight towers behind the corners and the middles of the long sides, each
// turned to the middle of the floor.
std::string stadium_text(int *stands, int *towers) {
    const double *f = IRONBOWL_FLOOR;
    const FloorSide sides[] = {{f[0], f[1] - 1, f[2], f[1] - 1, PI},
                               {f[0], f[3] + 1, f[2], f[3] + 1, 0},
                               {f[0] - 1, f[1], f[0] - 1, f[3], -PI / 2},
                               {f[2] + 1, f[1], f[2] + 1, f[3], PI / 2}};
    std::string t;
    *stands = *towers = 0;
    for (const FloorSide &s : sides) {
        double len = std::hypot(s.x1 - s.x0, s.z1 - s.z0), pitch = 2 * kStandHalf + 2;
        int count = (int)((len - 60) / pitch);
        double first = 0.5 * (len - count * pitch) + 0.5 * pitch;
        for (int k = 0; k < count; k++) {
            double u = (first + k * pitch) / len;
            statue_line(&t, s.x0 + (s.x1 - s.x0) * u, s.z0 + (s.z1 - s.z0) * u, s.angle,
                        "grandstand");
            ++*stands;
        }
    }
    double mx = 0.5 * (f[0] + f[2]), mz = 0.5 * (f[1] + f[3]);
    const double spots[][2] = {{f[0] - 18, f[1] - 18}, {f[2] + 18, f[1] - 18},
                               {f[0] - 18, f[3] + 18}, {f[2] + 18, f[3] + 18},
                               {mx, f[1] - 55},        {mx, f[3] + 55}};
    for (const auto &p : spots) {
        statue_line(&t, p[0], p[1], std::atan2(p[0] - mx, p[1] - mz), "floodlight");
        ++*towers;
    }
    return t;
}

// Tuff blocks in rows along both edges of the course, end to end, turned along the track;
// on the outside of a turn and its approach they stand well beyond the berm, where a rider
// running wide still has room. None stand within 15 ft of a jump (a rider who lands crossed up
// needs the room, and a block would lean on the jump's flank), where another piece of the course
// comes near, nor along the wide start straight, where the whole field funnels into turn 1 side by
// side.
const double kBlockPitch = 5.5, kJumpClear = 15;
const double kTurnBefore = 30, kTurnAhead = 60, kTightRadius = 80;

std::string tuff_blocks_text(const Course *c, int *count) {
    std::string t;
    *count = 0;
    double open0 = c->point_s[0], open1 = c->point_s[ironbowl_turn1_point - 2];
    for (double s = 0; s < c->length; s += kBlockPitch) {
        CourseFrame f = course_frame(c, s);
        if (s >= open0 && s <= open1) continue;
        double bump = 0;
        for (double u = -kJumpClear; u <= kJumpClear; u += 1)
            bump = std::fmax(bump, c->profile[course_index(c, s + u)]);
        if (bump > 0.3) continue;
        // The sharpest bend from 30 ft back to 60 ft ahead: riders swing wide into a turn
        // and drift out of it, so near one the blocks on its outside stand further off
        // and its inside stays open for cutting the apex.
        double kappa = 0;
        for (double u = -kTurnBefore; u <= kTurnAhead; u += 2) {
            double k = c->curvature[course_index(c, s + u)];
            if (std::fabs(k) > std::fabs(kappa)) kappa = k;
        }
        int near_turn = std::fabs(kappa) * kTightRadius > 1;
        for (int side = -1; side <= 1; side += 2) {
            // side +1 is the left of travel; a left turn (kappa > 0) has its outside on the right.
            int outside = (kappa > 0 && side < 0) || (kappa < 0 && side > 0);
            if (near_turn && !outside) continue;
            double off = f.half + 7 + (near_turn ? c->berm[f.k] + 8 : 0);
            double x = f.x + side * -f.tz * off, z = f.z + side * f.tx * off;
            if (course_clearance(c, x, z) < 3.5) continue;
            statue_line(&t, x, z, std::atan2(-f.tz, f.tx), "tuffblock");
            ++*count;
        }
    }
    return t;
}

// Sponsor boards along the floor's edge in front of the stands, facing the floor.
std::string billboards_text(const Course *c) {
    static const char *boards[] = {"@objects/banner_skarvex.png", "@objects/banner_ironbowl.png",
                                   "#f0c020#@objects/banner_plain.png",
                                   "@objects/banner_ironbowl.png",
                                   "#e03030#@objects/banner_plain.png"};
    const double *f = IRONBOWL_FLOOR;
    std::string t;
    int b = 0;
    for (double x = f[0] + 30; x <= f[2] - 30; x += 48) {
        for (double z : {f[1] + 4, f[3] - 4}) {
            if (course_clearance(c, x, z) < 10) continue;
            billboard_line(&t, x, 0.8, z, 3, 4, boards[b++ % 5]);
        }
    }
    for (double z = f[1] + 30; z <= f[3] - 30; z += 48) {
        for (double x : {f[0] + 4, f[2] - 4}) {
            if (course_clearance(c, x, z) < 10) continue;
            billboard_line(&t, x, 0.8, z, 3, 4, boards[b++ % 5]);
        }
    }
    return t;
}

} // namespace

void generate_stadium_objects(DataOut *out) {
    generate_grandstand(out);
    generate_floodlight(out);
}

void ironbowl_write_objects(DataOut *out, const Course *c, const GenTerrain *g) {
    // The stadium's own tuff blocks line the whole course, so the plan places none.
    const CourseObjectsPlan plan = {"ironbowl",
                                    ironbowl_gate_point,
                                    ironbowl_turn1_point,
                                    ironbowl_features,
                                    ironbowl_feature_count,
                                    0,
                                    0,
                                    0};
    int stands = 0, towers = 0, blocks = 0;
    std::string statues = stadium_text(&stands, &towers) + tuff_blocks_text(c, &blocks);
    course_write_objects(out, c, g, &plan, billboards_text(c), statues);
    if (getenv("SKARVEX_DATAGEN_VERBOSE"))
        fprintf(stderr, "ironbowl: %d stands, %d towers, %d tuff blocks\n", stands, towers, blocks);
}
