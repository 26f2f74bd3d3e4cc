// What saltdunes' course brings with it beyond the ground: sponsor banners and sand fences,
// boards on the bowls and tufts of dune grass, and the gates, marshals, bales, paint and
// centreline every course derives.
#include "datagen.h"
#include "datagen_course_objects.h"
#include "datagen_terrain.h"
#include "saltdunes_course.h"

#include <string>
#include <vector>

namespace {

// A point off the side of the course: side -1 or 1, off feet beyond the centreline.
void beside(const CourseFrame &f, int side, double off, double *x, double *z) {
    *x = f.x + side * -f.tz * off;
    *z = f.z + side * f.tx * off;
}

std::string billboards_text(const Course *c, const CourseFrame &start, double extent) {
    std::string t;
    // Sponsor banners on the fences either side of the start straight.
    static const char *start_banners[] = {"@objects/banner_skarvex.png",
                                          "@objects/banner_saltdunes.png",
                                          "#10a0b0#@objects/banner_plain.png"};
    int b = 0;
    for (double u = -40; u <= 280; u += 40) {
        CourseFrame f = course_frame(c, start.s + u);
        for (int side = -1; side <= 1; side += 2) {
            double x, z;
            beside(f, side, f.half + 6, &x, &z);
            if (course_clearance(c, x, z) < 5) continue;
            billboard_line(&t, x, 0.6, z, 3, 4, start_banners[b++ % 3]);
        }
    }
    // Slatted sand fence along the outside of the bowls, where the sand is thrown hardest.
    for (double s = 0; s < c->length; s += 9) {
        CourseFrame f = course_frame(c, start.s + s);
        double kappa = c->curvature[f.k];
        if (kappa * kappa * 90 * 90 < 1) continue;
        int side = kappa > 0 ? -1 : 1; // away from the bend
        double x, z;
        beside(f, side, f.half + 3 + c->berm[f.k] + 16, &x, &z);
        if (course_clearance(c, x, z) < 10) continue;
        billboard_line(&t, x, -0.2, z, 3.5, 2, "@objects/sandfence.png");
    }
    // Coloured boards on the outside of the turns.
    static const char *tints[] = {"#f06020#", "#2090e0#", "#f0d020#", "#ffffff#"};
    static const int turns[] = {7, 12, 15, 20, 29, 34, 38, 41, 45, 48};
    int tint = 0;
    for (int p : turns) {
        CourseFrame f = course_frame(c, c->point_s[p]);
        int side = c->curvature[f.k] > 0 ? -1 : 1;
        double x, z;
        beside(f, side, f.half + 3 + c->berm[f.k] + 10, &x, &z);
        if (course_clearance(c, x, z) < 6) continue;
        std::string name = std::string(tints[tint++ % 4]) + "@objects/banner_plain.png";
        if (name.compare(0, 9, "#ffffff#@") == 0) name = "@objects/banner_saltdunes.png";
        billboard_line(&t, x, 0.5, z, 2.5, 4, name.c_str());
    }
    // Tufts of marram grass over the dunes, thickest on the crests inland and thinning
    // towards the beach, clear of the riding surface and its flanks.
    SceneryRand rng{20261213u};
    std::vector<double> tufts;
    static const char *greens[] = {"", "#e8e0b0#", "#c8d8a0#"};
    for (int tries = 0; tries < 6000 && tufts.size() < 2 * 700; tries++) {
        double x = 10 + scenery_rand(&rng) * (extent - 20);
        double z = 10 + scenery_rand(&rng) * (extent - 20);
        double size = scenery_rand(&rng), tint_pick = scenery_rand(&rng);
        double keep = scenery_rand(&rng);
        if (keep > 0.25 + 0.75 * gen_smoothstep(1480, 900, z)) continue; // few on the beach
        if (course_clearance(c, x, z) < 14) continue;
        int crowded = 0;
        for (size_t k = 0; k < tufts.size() && !crowded; k += 2) {
            double dx = tufts[k] - x, dz = tufts[k + 1] - z;
            crowded = dx * dx + dz * dz < 9 * 9;
        }
        if (crowded) continue;
        tufts.push_back(x);
        tufts.push_back(z);
        std::string name = std::string(greens[(int)(tint_pick * 3)]) + "@objects/dunegrass.png";
        billboard_line(&t, x, -0.3, z, 1.8 + 2.2 * size, 2, name.c_str());
    }
    return t;
}

} // namespace

void saltdunes_write_objects(DataOut *out, const Course *c, const GenTerrain *g) {
    // Tuff blocks line turn 1 (points 5 to 8); its inside (point 6) takes the even slots.
    // Bales line every bowl of the course.
    const CourseObjectsPlan plan = {
        "saltdunes", saltdunes_gate_point, 6, saltdunes_features, saltdunes_feature_count, 5, 8,
        130};
    CourseFrame start = course_frame(c, c->point_s[saltdunes_gate_point]);
    course_write_objects(out, c, g, &plan, billboards_text(c, start, 2 * g->S * g->spacing), "");
}
