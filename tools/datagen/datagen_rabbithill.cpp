// The start track "rabbithill": a motocross course of about a mile round a hill, with its
// ground, surfaces, shading and surface table.
#include "datagen.h"
#include "datagen_terrain.h"
#include "rabbithill_course.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

double rabbithill_ground(double x, double z) {
    // The hill the track is named after, in the north-east of the ground.
    double dx = (x - 920) / 380, dz = (z - 380) / 360, r2 = dx * dx + dz * dz;
    double hill = r2 < 1 ? 44 * (1 - r2) * (1 - r2) : 0;
    // The land falls gently towards the south-west.
    double tilt = 6 * (1 - z / 1280) + 3 * (x / 1280);
    double swell =
        2.0 * gen_sin(x / 170 + 0.7) * gen_cos(z / 210 - 0.4) + 1.2 * gen_sin((x + z) / 95);
    double lumps = 0.9 * gen_noise(x / 60, z / 60, 1) + 0.25 * gen_noise(x / 14, z / 14, 2);
    return hill + tilt + swell + lumps;
}

void rabbithill_build_course(Course *c) {
    course_build(c, rabbithill_points, rabbithill_point_count, rabbithill_ground, 40, 0.4);
    course_add_features(c, rabbithill_features, rabbithill_feature_count);
    course_make_berms(c, 320, 5.5);
    course_set_surfaces(c, RH_HARDPACK, rabbithill_surfaces, rabbithill_surface_count);
}

// Ground colours at full brightness, by surface; built-up dirt off the track uses SIDE.
static const double surface_colour[6][3] = {
    {84, 128, 52},   // grass
    {158, 120, 84},  // hard-pack
    {100, 74, 52},   // loam
    {210, 188, 140}, // sand
    {128, 94, 64},   // ruts
    {172, 160, 142}, // start pad
};
static const double side_colour[3] = {142, 110, 78};

// One entry of the surface table as the generator makes it.
struct GroundTile {
    std::string name;      // picture "@ground/NAME.png", also the tile's short name
    double friction[8][2]; // (coefficient, speed) by rising speed; a speed of 0 ends the curve
    double roll[8][3];     // (first, second, speed) by rising speed; a speed of 0 ends it
    double count, dig, size, r, g, b; // the one roost
};

// The plain surfaces, in tile order (RabbithillSurface).
static const GroundTile rabbithill_plain[] = {
    {"grass", {{0.72, 1}, {0.60, 40}}, {{9, 26, 1}}, 6, 0.4, 0.2, 96, 124, 60},
    {"hardpack", {{1.10, 1}, {1.00, 30}, {0.92, 80}}, {{4, 12, 1}}, 8, 0.6, 0.25, 150, 115, 80},
    {"loam", {{1.05, 1}, {0.96, 40}}, {{6, 18, 1}}, 14, 1.2, 0.25, 96, 70, 48},
    {"sand", {{0.80, 1}, {0.72, 40}}, {{12, 36, 1}, {14, 40, 40}}, 20, 1.5, 0.3, 205, 185, 140},
    {"ruts", {{0.95, 1}, {0.86, 40}}, {{8, 24, 1}}, 12, 1.0, 0.25, 120, 90, 62},
    {"startpad", {{1.20, 1}, {1.10, 40}}, {{3.5, 10, 1}}, 5, 0.3, 0.25, 170, 160, 140},
};

static int plain_index(const char *name) {
    for (int k = 0; k < (int)(sizeof rabbithill_plain / sizeof rabbithill_plain[0]); k++)
        if (rabbithill_plain[k].name == name) return k;
    return -1;
}

// The value of a curve of (value..., speed) points at speed s as the game reads it: linear
// in the speed (squared for friction) between points, the end values beyond them. `at`
// gives point k's speed and value.
template <class At> static double curve_at(int n, double s, int squared, At at) {
    double sk, vk, sp, vp;
    at(0, &sk, &vk);
    if (s <= sk) return vk;
    for (int k = 1; k < n; k++) {
        sp = sk, vp = vk;
        at(k, &sk, &vk);
        if (s < sk) {
            double u = squared ? (s * s - sp * sp) / (sk * sk - sp * sp) : (s - sp) / (sk - sp);
            return vp + u * (vk - vp);
        }
    }
    return vk;
}

static int friction_points(const GroundTile &t) {
    int n = 0;
    while (n < 8 && t.friction[n][1] > 0) n++;
    return n;
}

static int roll_points(const GroundTile &t) {
    int n = 0;
    while (n < 8 && t.roll[n][2] > 0) n++;
    return n;
}

static double curve_friction(const GroundTile &t, double s) {
    return curve_at(friction_points(t), s, 1, [&](int k, double *sk, double *vk) {
        *sk = t.friction[k][1], *vk = t.friction[k][0];
    });
}

static double curve_roll(const GroundTile &t, double s, int value) {
    return curve_at(roll_points(t), s, 0, [&](int k, double *sk, double *vk) {
        *sk = t.roll[k][2], *vk = t.roll[k][value];
    });
}

static void add_speed(std::vector<double> *speeds, double s) {
    for (double v : *speeds)
        if (v == s) return;
    speeds->push_back(s);
    std::sort(speeds->begin(), speeds->end());
}

// The tile between a and b that shows b over the share w of its area: every value mixed
// in that proportion, the curves at every speed either curve has a point at.
static GroundTile mix_tiles(const GroundTile &a, const GroundTile &b, double w,
                            const std::string &name) {
    GroundTile t = {name, {}, {}, 0, 0, 0, 0, 0, 0};
    std::vector<double> speeds;
    for (const GroundTile *e : {&a, &b})
        for (int k = 0; k < friction_points(*e); k++) add_speed(&speeds, e->friction[k][1]);
    for (size_t k = 0; k < speeds.size() && k < 8; k++) {
        double s = speeds[k], fa = curve_friction(a, s);
        t.friction[k][0] = fa + w * (curve_friction(b, s) - fa);
        t.friction[k][1] = s;
    }
    speeds.clear();
    for (const GroundTile *e : {&a, &b})
        for (int k = 0; k < roll_points(*e); k++) add_speed(&speeds, e->roll[k][2]);
    for (size_t k = 0; k < speeds.size() && k < 8; k++) {
        for (int v = 0; v < 2; v++) {
            double ra = curve_roll(a, speeds[k], v);
            t.roll[k][v] = ra + w * (curve_roll(b, speeds[k], v) - ra);
        }
        t.roll[k][2] = speeds[k];
    }
    t.count = a.count + w * (b.count - a.count);
    t.dig = a.dig + w * (b.dig - a.dig);
    t.size = a.size + w * (b.size - a.size);
    t.r = std::floor(a.r + w * (b.r - a.r) + 0.5);
    t.g = std::floor(a.g + w * (b.g - a.g) + 0.5);
    t.b = std::floor(a.b + w * (b.b - a.b) + 0.5);
    return t;
}

static void append_tile(std::string *text, const GroundTile &t) {
    char line[160];
    snprintf(line, sizeof line, "texture @ground/%s.png\n", t.name.c_str());
    *text += line;
    for (int k = 0; k < friction_points(t); k++) {
        snprintf(line, sizeof line, "friction %.6g %g\n", t.friction[k][0], t.friction[k][1]);
        *text += line;
    }
    for (int k = 0; k < roll_points(t); k++) {
        snprintf(line, sizeof line, "roll_resist %.6g %.6g %g\n", t.roll[k][0], t.roll[k][1],
                 t.roll[k][2]);
        *text += line;
    }
    // The roost's size is written only where it is not the reader's default.
    char size[32] = "";
    if (t.size != 0.25) snprintf(size, sizeof size, " size=%.6g", t.size);
    snprintf(line, sizeof line, "roost count=%.6g dig=%.6g%s r=%g g=%g b=%g\naddtile\n", t.count,
             t.dig, size, t.r, t.g, t.b);
    *text += line;
}

// The surface table: the plain surfaces, other pictures of grass and loam, then for each
// pair of grounds that meet the tiles of every corner mix (corners in the mask show the
// second ground), each surface mixed by the share of its corners.
static std::string rabbithill_tileinfo() {
    std::string text;
    for (const GroundTile &t : rabbithill_plain) append_tile(&text, t);
    for (const char *name : rabbithill_alt_grounds) {
        GroundTile t = rabbithill_plain[plain_index(name)];
        t.name += "-alt1";
        append_tile(&text, t);
    }
    for (const auto &pair : rabbithill_transition_pairs) {
        const GroundTile &a = rabbithill_plain[plain_index(pair[0])];
        const GroundTile &b = rabbithill_plain[plain_index(pair[1])];
        for (int mask = 1; mask < 15; mask++) {
            std::string name = a.name + "-" + b.name + "-";
            int corners = 0;
            for (int bit = 3; bit >= 0; bit--) {
                name += (mask >> bit & 1) ? '1' : '0';
                corners += mask >> bit & 1;
            }
            append_tile(&text, mix_tiles(a, b, corners / 4.0, name));
        }
    }
    return text;
}

static const double rabbithill_sun_colour = 1.2, rabbithill_ambient = 0.4;

// A sample of the ground with the course on it, and how it looks.
struct SampleLook {
    double height;    // final ground height
    int surface;      // tile index
    double dirt;      // 0 grass .. 1 the surface's own colour
    CourseShape main; // the dominant course shape
    double lateral;   // distance of the sample from that shape's centreline
};

static SampleLook rabbithill_sample(const Course *c, const CourseMap *m, double x, double z,
                                    size_t idx) {
    double g = rabbithill_ground(x, z) + 0.1 * gen_noise(x / 3, z / 3, 3);
    CourseBlend blend = course_blend(c, m, idx, g);
    SampleLook out = {blend.height, RH_GRASS, 0, blend.main, blend.lateral};
    const CourseShape &s = out.main;
    int surf = c->surface[s.index];
    if (s.on_track && surf == RH_RUTS) {
        // Ruts worn along the line of travel.
        double d = out.lateral;
        out.height -= 0.2 * (0.5 + 0.5 * gen_cos(2 * 3.14159265358979 * d / 2.2));
    }
    double raised = out.height - g;
    double edge_dirt = 1 - gen_smoothstep(-0.8, 0.8, s.outside);
    double side_dirt = s.weight * gen_smoothstep(0.4, 1.2, raised);
    out.dirt = edge_dirt > side_dirt ? edge_dirt : side_dirt;
    if (s.on_track)
        out.surface = surf;
    else if (s.weight > 0.45 && raised > 0.8)
        out.surface = RH_HARDPACK; // the dirt flanks of jumps and berms
    return out;
}

static void rabbithill_colour(const Course *c, const SampleLook &look, double x, double z,
                              uint8_t *rgb) {
    double grass[3], dirt[3];
    double patch = 0.06 * gen_noise(x / 40, z / 40, 7) + 0.04 * gen_noise(x / 7, z / 7, 8);
    for (int ch = 0; ch < 3; ch++) grass[ch] = surface_colour[RH_GRASS][ch] * (1 + patch);
    const CourseShape &s = look.main;
    int surf = look.surface == RH_GRASS ? -1 : c->surface[s.index];
    if (!s.on_track) surf = -1;
    const double *base = surf < 0 ? side_colour : surface_colour[surf];
    double grain = 0.06 * gen_noise(x / 2.5, z / 2.5, 9);
    double line = 1;
    if (s.on_track) {
        // The racing line is packed darker down the middle of the track.
        double half = c->half[s.index], d = look.lateral;
        double u = d < half ? d / half : 1;
        line = 0.90 + 0.10 * u * u;
        if (surf == RH_RUTS) line *= 0.88 + 0.12 * (0.5 + 0.5 * gen_cos(2 * 3.14159265 * d / 2.2));
    }
    for (int ch = 0; ch < 3; ch++) dirt[ch] = base[ch] * line * (1 + grain);
    for (int ch = 0; ch < 3; ch++) {
        double v = grass[ch] + (dirt[ch] - grass[ch]) * look.dirt;
        rgb[ch] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v);
    }
}

void generate_rabbithill(DataOut *out) {
    GenTerrain g;
    gen_terrain_init(&g, RABBITHILL_SIZE_LOG2, RABBITHILL_SPACING);
    Course c;
    rabbithill_build_course(&c);
    CourseMap m;
    course_map_build(&m, &g, &c, 45);
    std::vector<int> surface((size_t)g.N * g.N);
    for (int j = 0; j < g.N; j++) {
        for (int i = 0; i < g.N; i++) {
            size_t idx = (size_t)i + (size_t)j * g.N;
            double x = i * g.spacing, z = j * g.spacing;
            SampleLook look = rabbithill_sample(&c, &m, x, z, idx);
            g.heights[idx] = look.height;
            surface[idx] = look.surface;
            rabbithill_colour(&c, look, x, z, &g.albedo[idx * 3]);
        }
    }
    gen_tiles_from_samples(&g, surface);
    for (int k = 0; k < 3; k++) {
        g.sun[k] = rabbithill_sun[k];
        g.sun_colour[k] = rabbithill_sun_colour;
        g.ambient[k] = rabbithill_ambient;
    }
    // A light haze: a third of the far ground's colour is gone at about 300 ft.
    std::string lighting = gen_lighting_text(&g, rabbithill_fog, 0.0012, nullptr, 1);
    if (getenv("SKARVEX_DATAGEN_VERBOSE"))
        fprintf(stderr, "rabbithill: course %.0f ft\n", c.length);
    gen_write_track(out, "rabbithill", &g, "Rabbit Hill\n", rabbithill_tileinfo(), lighting, 1);
    write_data_file(out, "rabbithill/edinfo",
                    gen_edinfo_text(&g, &c, rabbithill_features, rabbithill_feature_count));
    for (const char *name : rabbithill_alt_grounds) generate_ground_variant(out, name, 1);
    for (const auto &pair : rabbithill_transition_pairs)
        generate_ground_transitions(out, pair[0], pair[1]);
    rabbithill_write_objects(out, &c, &g);
}
