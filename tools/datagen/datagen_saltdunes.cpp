// The sand track "saltdunes": a course of about a mile through rolling dunes behind a
// beach, with its ground, surfaces, shading, surface table and midday light.
#include "datagen.h"
#include "datagen_terrain.h"
#include "saltdunes_course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

double saltdunes_ground(double x, double z) {
    // The land rises from the beach in the south to the high dunes in the north.
    double rise = 30 * gen_smoothstep(1500, 150, z);
    // Dunes: long ridges across the sea wind, bent and broken up, dying out on the beach.
    double inland = gen_smoothstep(1480, 1200, z);
    double ridge =
        gen_sin(z / 105 + 1.1 * gen_sin(x / 240 + 0.4) + 0.6 * gen_noise(x / 300, z / 300, 21));
    double dunes = inland * (12.0 * ridge * (0.6 + 0.4 * gen_noise(x / 260, z / 260, 22)) +
                             7.0 * gen_noise(x / 180, z / 180, 23));
    double lumps = 1.2 * gen_noise(x / 55, z / 55, 24) + 0.3 * gen_noise(x / 16, z / 16, 25);
    return rise + dunes + lumps;
}

void saltdunes_build_course(Course *c) {
    course_build(c, saltdunes_points, saltdunes_point_count, saltdunes_ground, 60, 0.5);
    course_add_features(c, saltdunes_features, saltdunes_feature_count);
    // The bowls are banked higher than a dirt track's turns: sand piles up on the outside.
    course_make_berms(c, 520, 6.0);
    course_set_surfaces(c, SD_DEEPSAND, saltdunes_surfaces, saltdunes_surface_count);
}

// Ground colours at full brightness, by surface; built-up sand off the track uses SIDE.
static const double surface_colour[5][3] = {
    {226, 208, 166}, // dune sand
    {204, 178, 132}, // deep sand
    {170, 148, 112}, // damp packed sand
    {188, 160, 116}, // churned bowls
    {186, 176, 154}, // start pad
};
static const double side_colour[3] = {214, 192, 148};
static const double marram_colour[3] = {128, 138, 84};

// Deep sand grips a little better than the loose dunes beside it but drags hard on the
// tyres at every speed, and a spinning wheel throws a heavy fan of it.
static const char *saltdunes_tileinfo = "texture @ground/sand.png\n"
                                        "friction 0.66 1\n"
                                        "friction 0.58 40\n"
                                        "roll_resist 16 44 1\n"
                                        "roll_resist 18 50 40\n"
                                        "roost count=24 dig=1.8 size=0.3 r=226 g=206 b=164\n"
                                        "addtile\n"
                                        "texture @ground/deepsand.png\n"
                                        "friction 0.78 1\n"
                                        "friction 0.70 40\n"
                                        "roll_resist 14 40 1\n"
                                        "roll_resist 16 46 40\n"
                                        "roost count=30 dig=2.2 size=0.35 grow=5 r=208 g=184 "
                                        "b=140\n"
                                        "roost count=6 dig=1.0 size=0.6 drag=0.8 r=190 g=166 "
                                        "b=124 fade_a=-384\n"
                                        "addtile\n"
                                        "texture @ground/hardpack.png\n"
                                        "friction 0.98 1\n"
                                        "friction 0.90 40\n"
                                        "roll_resist 6 18 1\n"
                                        "roost count=10 dig=0.8 r=172 g=150 b=114\n"
                                        "addtile\n"
                                        "texture @ground/ruts.png\n"
                                        "friction 0.86 1\n"
                                        "friction 0.78 40\n"
                                        "roll_resist 12 34 1\n"
                                        "roost count=24 dig=1.8 size=0.3 r=190 g=162 b=118\n"
                                        "addtile\n"
                                        "texture @ground/startpad.png\n"
                                        "friction 1.10 1\n"
                                        "friction 1.00 40\n"
                                        "roll_resist 4 12 1\n"
                                        "roost count=6 dig=0.4 r=186 g=176 b=154\n"
                                        "addtile\n";

static const double saltdunes_sun_colour[3] = {1.22, 1.16, 1.02};
static const double saltdunes_ambient[3] = {0.46, 0.48, 0.54};

struct SampleLook {
    double height;    // final ground height
    int surface;      // tile index
    double sand;      // 0 the dune's own colour .. 1 the track surface's colour
    CourseShape main; // the dominant course shape
    double lateral;   // distance of the sample from that shape's centreline
};

static SampleLook saltdunes_sample(const Course *c, const CourseMap *m, double x, double z,
                                   size_t idx) {
    double g = saltdunes_ground(x, z) + 0.08 * gen_noise(x / 3, z / 3, 26);
    CourseBlend blend = course_blend(c, m, idx, g);
    SampleLook out = {blend.height, SD_DUNE, 0, blend.main, blend.lateral};
    const CourseShape &s = out.main;
    int surf = c->surface[s.index];
    if (s.on_track && surf != SD_PACKED && surf != SD_STARTPAD) {
        // Loose sand is ploughed into soft ruts along the line of travel; the bowls more so.
        double depth = surf == SD_CHURNED ? 0.25 : 0.12;
        double wobble = 0.6 * gen_noise(x / 20, z / 20, 27);
        out.height -=
            depth * (0.5 + 0.5 * gen_cos(2 * 3.14159265358979 * (out.lateral + wobble) / 2.6));
    }
    double raised = out.height - g;
    double edge = 1 - gen_smoothstep(-0.8, 1.5, s.outside);
    double side = s.weight * gen_smoothstep(0.4, 1.2, std::fabs(raised));
    out.sand = edge > side ? edge : side;
    if (s.on_track)
        out.surface = surf;
    else if (s.weight > 0.45 && std::fabs(raised) > 0.8)
        out.surface = SD_DEEPSAND; // the pushed-up flanks of jumps and berms
    return out;
}

static void saltdunes_colour(const Course *c, const SampleLook &look, double x, double z,
                             uint8_t *rgb) {
    // Bleached dune sand with clumps of marram grass where the wind leaves it alone, and
    // darker damp sand down on the beach.
    double dune[3], track[3];
    double patch = 0.05 * gen_noise(x / 45, z / 45, 31) + 0.03 * gen_noise(x / 8, z / 8, 32);
    double inland = gen_smoothstep(1500, 1300, z);
    double grass = inland * gen_smoothstep(0.3, 0.7, gen_noise(x / 40, z / 40, 33)) *
                   gen_smoothstep(-0.1, 0.5, gen_noise(x / 11, z / 11, 34));
    double damp = gen_smoothstep(1430, 1530, z);
    for (int ch = 0; ch < 3; ch++) {
        dune[ch] = surface_colour[SD_DUNE][ch] * (1 + patch);
        dune[ch] += (marram_colour[ch] - dune[ch]) * 0.7 * grass;
        dune[ch] += (surface_colour[SD_PACKED][ch] * 0.9 - dune[ch]) * damp;
    }
    const CourseShape &s = look.main;
    int surf = s.on_track ? c->surface[s.index] : -1;
    const double *base = surf < 0 ? side_colour : surface_colour[surf];
    double grain = 0.05 * gen_noise(x / 2.5, z / 2.5, 35);
    double line = 1;
    if (s.on_track) {
        // The racing line is churned darker down the middle of the track.
        double half = c->half[s.index], d = look.lateral;
        double u = d < half ? d / half : 1;
        line = 0.92 + 0.08 * u * u;
        if (surf != SD_PACKED && surf != SD_STARTPAD)
            line *= 0.92 + 0.08 * (0.5 + 0.5 * gen_cos(2 * 3.14159265 * d / 2.6));
    }
    for (int ch = 0; ch < 3; ch++) track[ch] = base[ch] * line * (1 + grain);
    for (int ch = 0; ch < 3; ch++) {
        double v = dune[ch] + (track[ch] - dune[ch]) * look.sand;
        rgb[ch] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v);
    }
}

void generate_saltdunes(DataOut *out) {
    GenTerrain g;
    gen_terrain_init(&g, SALTDUNES_SIZE_LOG2, SALTDUNES_SPACING);
    Course c;
    saltdunes_build_course(&c);
    CourseMap m;
    course_map_build(&m, &g, &c, 50);
    std::vector<int> surface((size_t)g.N * g.N);
    for (int j = 0; j < g.N; j++) {
        for (int i = 0; i < g.N; i++) {
            size_t idx = (size_t)i + (size_t)j * g.N;
            double x = i * g.spacing, z = j * g.spacing;
            SampleLook look = saltdunes_sample(&c, &m, x, z, idx);
            g.heights[idx] = look.height;
            surface[idx] = look.surface;
            saltdunes_colour(&c, look, x, z, &g.albedo[idx * 3]);
        }
    }
    gen_tiles_from_samples(&g, surface);
    for (int k = 0; k < 3; k++) {
        g.sun[k] = saltdunes_sun[k];
        g.sun_colour[k] = saltdunes_sun_colour[k];
        g.ambient[k] = saltdunes_ambient[k];
    }
    // A sea haze a little thicker than inland: a third gone at about 250 ft.
    std::string lighting = gen_lighting_text(&g, saltdunes_fog, 0.0016, "sky-saltdunes", 1);
    if (getenv("SKARVEX_DATAGEN_VERBOSE")) fprintf(stderr, "saltdunes: course %.0f ft\n", c.length);
    gen_write_track(out, "saltdunes", &g, "Salt Dunes\n", saltdunes_tileinfo, lighting, 1);
    saltdunes_write_objects(out, &c, &g);
}
