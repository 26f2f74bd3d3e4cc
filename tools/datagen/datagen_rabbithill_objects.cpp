// What rabbithill's course brings with it beyond the ground: its banners and trees, and
// the gates, marshals, bales, paint and centreline every course derives.
#include "datagen.h"
#include "datagen_course_objects.h"
#include "datagen_terrain.h"
#include "rabbithill_course.h"

#include <string>
#include <vector>

namespace {

std::string billboards_text(const Course *c, const CourseFrame &start) {
    std::string t;
    // Sponsor banners on the fences either side of the start straight.
    static const char *start_banners[] = {"@objects/banner_skarvex.png",
                                          "@objects/banner_rabbithill.png",
                                          "#2050d0#@objects/banner_plain.png"};
    int b = 0;
    for (double u = -40; u <= 280; u += 40) {
        CourseFrame f = course_frame(c, start.s + u);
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
        CourseFrame f = course_frame(c, c->point_s[p]);
        double kappa = c->curvature[f.k], side = kappa > 0 ? -1 : 1; // away from the bend
        double off = f.half + 3 + c->berm[f.k] + 10;
        double x = f.x + side * -f.tz * off, z = f.z + side * f.tx * off;
        if (course_clearance(c, x, z) < 6) continue;
        std::string name = std::string(tints[tint++ % 4]) + "@objects/banner_plain.png";
        if (name.compare(0, 9, "#ffffff#@") == 0) name = "@objects/banner_rabbithill.png";
        billboard_line(&t, x, 0.5, z, 2.5, 4, name.c_str());
    }
    // Trees on the hill and round the ground, well off the course and apart from each other.
    SceneryRand rng{20240611u};
    std::vector<double> trees;
    static const char *greens[] = {"", "#d8f0c0#", "#b8d8a0#"};
    for (int tries = 0; tries < 3000 && trees.size() < 2 * 150; tries++) {
        double x = 25 + scenery_rand(&rng) * 1230, z = 25 + scenery_rand(&rng) * 1230;
        double kind = scenery_rand(&rng), size = scenery_rand(&rng);
        double tint_pick = scenery_rand(&rng);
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

} // namespace

void rabbithill_write_objects(DataOut *out, const Course *c, const GenTerrain *g) {
    // Tuff blocks line turn 1 (points 4 to 8); its inside (point 5) takes the even slots.
    const CourseObjectsPlan plan = {
        "rabbithill", rabbithill_gate_point, 5, rabbithill_features, rabbithill_feature_count, 4, 8,
        130};
    CourseFrame start = course_frame(c, c->point_s[rabbithill_gate_point]);
    course_write_objects(out, c, g, &plan, billboards_text(c, start), "");
}
