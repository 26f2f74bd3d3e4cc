// The stadium track "ironbowl": a supercross course on a flat dirt floor inside
// grandstands, under floodlights at night, with its ground, surfaces, shading and surface
// table.
#include "datagen.h"
#include "datagen_terrain.h"
#include "ironbowl_course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// 0 inside the floor, rising to 1 a few feet outside its edge.
static double outside_floor(double x, double z) {
    const double *f = IRONBOWL_FLOOR;
    double dx = std::fmax(f[0] - x, x - f[2]), dz = std::fmax(f[1] - z, z - f[3]);
    return gen_smoothstep(-1, 2, std::fmax(dx, dz));
}

double ironbowl_ground(double x, double z) {
    // A levelled floor: only the grader's faint ripple.
    return IRONBOWL_FLOOR_LEVEL + 0.08 * gen_noise(x / 30, z / 30, 41);
}

void ironbowl_build_course(Course *c) {
    course_build(c, ironbowl_points, ironbowl_point_count, ironbowl_ground, 40, 0.3);
    course_add_features(c, ironbowl_features, ironbowl_feature_count);
    course_make_berms(c, 300, 4.0);
    course_set_surfaces(c, IB_HARDPACK, ironbowl_surfaces, ironbowl_surface_count);
}

// Ground colours at full brightness, by surface; built-up dirt off the track uses SIDE.
static const double surface_colour[5][3] = {
    {118, 118, 116}, // concrete
    {150, 112, 78},  // hard-pack
    {98, 72, 50},    // loam
    {168, 156, 138}, // start pad
    {124, 94, 66},   // loose floor dirt
};
static const double side_colour[3] = {136, 102, 72};

static const char *ironbowl_tileinfo = "texture @ground/startpad.png\n"
                                       "friction 0.85 1\n"
                                       "friction 0.78 40\n"
                                       "roll_resist 3 9 1\n"
                                       "roost count=2 dig=0.1 size=0.15 r=120 g=120 b=118\n"
                                       "addtile\n"
                                       "texture @ground/hardpack.png\n"
                                       "friction 1.10 1\n"
                                       "friction 1.00 30\n"
                                       "friction 0.92 80\n"
                                       "roll_resist 4 12 1\n"
                                       "roost count=8 dig=0.6 r=150 g=115 b=80\n"
                                       "addtile\n"
                                       "texture @ground/loam.png\n"
                                       "friction 1.05 1\n"
                                       "friction 0.96 40\n"
                                       "roll_resist 6 18 1\n"
                                       "roost count=14 dig=1.2 r=96 g=70 b=48\n"
                                       "addtile\n"
                                       "texture @ground/startpad.png\n"
                                       "friction 1.20 1\n"
                                       "friction 1.10 40\n"
                                       "roll_resist 3.5 10 1\n"
                                       "roost count=5 dig=0.3 r=170 g=160 b=140\n"
                                       "addtile\n"
                                       "texture @ground/loam.png\n"
                                       "friction 0.80 1\n"
                                       "friction 0.70 40\n"
                                       "roll_resist 10 30 1\n"
                                       "roost count=16 dig=1.4 r=120 g=90 b=62\n"
                                       "addtile\n";

// The floodlights: strong light from nearly straight overhead and a high flat fill, so the
// jumps cast almost no shadow and every face of the course is lit alike.
static const double ironbowl_light[3] = {0.08, 1.0, 0.12};
static const double ironbowl_light_colour = 0.75, ironbowl_ambient = 0.62;

// The two course hits of a sample combined: the dominant one decides surface and colour.
struct FloorLook {
    double height;    // final ground height
    int surface;      // tile index
    double dirt;      // 0 bare floor .. 1 the course surface's own colour
    CourseShape main; // the dominant course shape
    double lateral;   // distance of the sample from that shape's centreline
};

static FloorLook ironbowl_sample(const Course *c, const CourseMap *m, double x, double z,
                                 size_t idx) {
    double g = ironbowl_ground(x, z);
    CourseShape a = course_shape(c, m->first[idx], g), b = course_shape(c, m->second[idx], g);
    int first = a.weight >= b.weight;
    FloorLook out = {g, IB_FLOOR, 0, first ? a : b,
                     std::fabs(first ? m->first[idx].d : m->second[idx].d)};
    double wa = a.weight * a.weight * a.weight * a.weight;
    double wb = b.weight * b.weight * b.weight * b.weight;
    if (wa + wb > 0) {
        double top = a.weight > b.weight ? a.weight : b.weight;
        out.height = g + top * (wa * (a.height - g) + wb * (b.height - g)) / (wa + wb);
    }
    const CourseShape &s = out.main;
    double raised = out.height - g;
    double edge_dirt = 1 - gen_smoothstep(-0.8, 0.8, s.outside);
    double side_dirt = s.weight * gen_smoothstep(0.4, 1.2, raised);
    out.dirt = edge_dirt > side_dirt ? edge_dirt : side_dirt;
    if (s.on_track)
        out.surface = c->surface[s.index];
    else if (outside_floor(x, z) > 0.5)
        out.surface = IB_CONCRETE;
    return out;
}

static void ironbowl_colour(const Course *c, const FloorLook &look, double x, double z,
                            uint8_t *rgb) {
    const CourseShape &s = look.main;
    // Bare floor dirt, turning to the concourse's concrete past the floor's edge, with the
    // joints of the slabs every 16 ft.
    double floor[3], dirt[3];
    double wet = 0.05 * gen_noise(x / 25, z / 25, 43);
    double out = outside_floor(x, z);
    int joint = out > 0.5 && (std::fmod(x, 16.0) < 0.6 || std::fmod(z, 16.0) < 0.6);
    for (int ch = 0; ch < 3; ch++) {
        double v = surface_colour[IB_FLOOR][ch] * (1 + wet);
        double con = surface_colour[IB_CONCRETE][ch] * (joint ? 0.8 : 1);
        floor[ch] = v + (con - v) * out;
    }
    int surf = s.on_track ? c->surface[s.index] : -1;
    const double *base = surf < 0 ? side_colour : surface_colour[surf];
    double grain = 0.06 * gen_noise(x / 2.5, z / 2.5, 45);
    double line = 1;
    if (s.on_track) {
        // The racing line is packed darker down the middle of the track.
        double half = c->half[s.index], d = look.lateral;
        double u = d < half ? d / half : 1;
        line = 0.90 + 0.10 * u * u;
    }
    for (int ch = 0; ch < 3; ch++) dirt[ch] = base[ch] * line * (1 + grain);
    for (int ch = 0; ch < 3; ch++) {
        double v = floor[ch] + (dirt[ch] - floor[ch]) * look.dirt;
        rgb[ch] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v);
    }
}

void generate_ironbowl(DataOut *out) {
    GenTerrain g;
    gen_terrain_init(&g, IRONBOWL_SIZE_LOG2, IRONBOWL_SPACING);
    Course c;
    ironbowl_build_course(&c);
    CourseMap m;
    course_map_build(&m, &g, &c, 40);
    std::vector<int> surface((size_t)g.N * g.N);
    for (int j = 0; j < g.N; j++) {
        for (int i = 0; i < g.N; i++) {
            size_t idx = (size_t)i + (size_t)j * g.N;
            double x = i * g.spacing, z = j * g.spacing;
            FloorLook look = ironbowl_sample(&c, &m, x, z, idx);
            g.heights[idx] = look.height;
            surface[idx] = look.surface;
            ironbowl_colour(&c, look, x, z, &g.albedo[idx * 3]);
        }
    }
    gen_tiles_from_samples(&g, surface);
    for (int k = 0; k < 3; k++) {
        g.sun[k] = ironbowl_light[k];
        g.sun_colour[k] = ironbowl_light_colour;
        g.ambient[k] = ironbowl_ambient;
    }
    // The night sky is the stadium's own; a faint dark haze hangs under the roof of light,
    // and there is no sun to flare.
    std::string lighting = gen_lighting_text(&g, ironbowl_fog, 0.0006, "sky/ironbowl", 0);
    if (getenv("SKARVEX_DATAGEN_VERBOSE")) fprintf(stderr, "ironbowl: course %.0f ft\n", c.length);
    gen_write_track(out, "ironbowl", &g, "Iron Bowl Supercross\n", ironbowl_tileinfo, lighting, 1);
    ironbowl_write_objects(out, &c, &g);
}
