// What rabbithill's course brings with it beyond the shared start, gates, marshals and
// centreline: its banners and trees, hay bales and tuff blocks.
#include "datagen.h"
#include "datagen_course_objects.h"
#include "datagen_terrain.h"
#include "rabbithill_course.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ---- banners and trees ----

// Deterministic pseudo-random numbers in [0, 1).
struct Lcg {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

void billboard_line(std::string *t, double x, double offset, double z, double height, double aspect,
                    const char *texture) {
    char line[256];
    snprintf(line, sizeof line, "[%f %f %f] %f %f %s\n", x, offset, z, height, aspect, texture);
    *t += line;
}

std::string billboards_text(const Course *c, const CourseFrame &start) {
    std::string t;
    // Sponsor banners on the fences either side of the start straight.
    static const char *start_banners[] = {"@objects/banner_skarvex.png",
                                          "@objects/banner_rabbithill.png",
                                          "#2050d0#@objects/banner_plain.png"};
    int b = 0;
    for (double u = -40; u <= 280; u += 40) {
        CourseFrame f = course_frame_at(c, start.s + u);
        for (int side = -1; side <= 1; side += 2) {
            double off = f.half + 6;
            double x = f.x + side * -f.tz * off, z = f.z + side * f.tx * off;
            if (course_clearance(c, x, z) < 5) continue;
            billboard_line(&t, x, 0.6, z, 3, 4, start_banners[b++ % 3]);
        }
    }
    // Coloured boards on the outside of the turns.
    static const char *tints[] = {"#e03030#", "#f0c020#", "#30a040#", "#ffffff#"};
    static const int turns[] = {6, 12, 20, 26, 32, 38, 45, 48};
    int tint = 0;
    for (int p : turns) {
        CourseFrame f = course_frame_at(c, c->point_s[p]);
        double kappa = c->curvature[f.k], side = kappa > 0 ? -1 : 1; // away from the bend
        double off = f.half + 3 + c->berm[f.k] + 10;
        double x = f.x + side * -f.tz * off, z = f.z + side * f.tx * off;
        if (course_clearance(c, x, z) < 6) continue;
        std::string name = std::string(tints[tint++ % 4]) + "@objects/banner_plain.png";
        if (name.compare(0, 9, "#ffffff#@") == 0) name = "@objects/banner_rabbithill.png";
        billboard_line(&t, x, 0.5, z, 2.5, 4, name.c_str());
    }
    // Trees on the hill and round the ground, well off the course and apart from each other.
    Lcg rng{20240611u};
    std::vector<double> trees;
    static const char *greens[] = {"", "#d8f0c0#", "#b8d8a0#"};
    for (int tries = 0; tries < 3000 && trees.size() < 2 * 150; tries++) {
        double x = 25 + rng.next() * 1230, z = 25 + rng.next() * 1230, kind = rng.next();
        double size = rng.next(), tint_pick = rng.next();
        if (course_clearance(c, x, z) < 28) continue;
        int crowded = 0;
        for (size_t k = 0; k < trees.size() && !crowded; k += 2) {
            double dx = trees[k] - x, dz = trees[k + 1] - z;
            crowded = dx * dx + dz * dz < 18 * 18;
        }
        if (crowded) continue;
        trees.push_back(x);
        trees.push_back(z);
        std::string name = greens[(int)(tint_pick * 3)];
        if (kind < 0.55)
            billboard_line(&t, x, -0.5, z, 26 + 16 * size, 0.5,
                           (name + "@objects/tree_pine.png").c_str());
        else
            billboard_line(&t, x, -0.5, z, 20 + 12 * size, 1,
                           (name + "@objects/tree_oak.png").c_str());
    }
    return t;
}

// ---- hay bales and tuff blocks ----

// Along the outside of every tight turn, beyond the berm lip, turned along the track. Tuff
// blocks line turn 1, where the whole field arrives at once; bales stand everywhere else.
std::string statues_text(const Course *c, int *count) {
    std::string t;
    char line[256];
    *count = 0;
    double t1a = c->point_s[4], t1b = c->point_s[8];
    for (double s = 0; s < c->length; s += 7) {
        CourseFrame f = course_frame_at(c, s);
        double kappa = c->curvature[f.k];
        if (std::fabs(kappa) * 130 < 1) continue;
        double side = kappa > 0 ? -1 : 1; // the outside of the bend
        int tuff = s >= t1a && s <= t1b;
        double off = f.half + 3 + c->berm[f.k] + (tuff ? 3.5 : 3);
        double x = f.x + side * -f.tz * off, z = f.z + side * f.tx * off;
        if (course_clearance(c, x, z) < 6) continue;
        double angle = std::atan2(-f.tz, f.tx); // the block's long local x along the track
        const char *name = tuff ? "tuffblock" : "haybale";
        snprintf(line, sizeof line,
                 "[%f %f %f] %f @objects/%s.qm @objects/%s.ppm @objects/%s.shp\n", x, 0.0, z, angle,
                 name, name, name);
        t += line;
        ++*count;
    }
    return t;
}

} // namespace

void rabbithill_write_objects(DataOut *out, const Course *c, const GenTerrain *g) {
    CourseStart cs{"rabbithill", rabbithill_gate_point, 5, rabbithill_features,
                   rabbithill_feature_count};
    CourseFrame start;
    course_write_start_and_gates(out, c, g, cs, &start);
    write_data_file(out, "rabbithill/billboards", billboards_text(c, start));
    int statues = 0;
    write_data_file(out, "rabbithill/statues", statues_text(c, &statues));
    if (getenv("SKARVEX_DATAGEN_VERBOSE")) fprintf(stderr, "rabbithill: %d statues\n", statues);
}
