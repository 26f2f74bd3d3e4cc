// Gradient profiles, the heights they paint, and the "edinfo" file that keeps them.
#include "editor/editor_gradient.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "track/terrain.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// Rise over run of the segment from point k to point k + 1, or 0 when both share a distance, so a
// step of no width divides by nothing; for points at (0, 0) and (10, 5) it is 0.5.
static float segment_slope(const Gradient &g, int k) {
    const ProfilePoint &a = g.points[(size_t)k], &b = g.points[(size_t)k + 1];
    float run = b.distance - a.distance;
    return run != 0 ? (b.height - a.height) / run : 0;
}

float profile_slope(const Gradient &g, int k) {
    int n = (int)g.points.size();
    // Fewer than two points have no segment, so there is no slope to take.
    if (n < 2) return 0;
    if (k <= 0) return segment_slope(g, 0);
    if (k >= n - 1) return segment_slope(g, n - 2);
    // When the segment on the left is straight, the curve leaves point k at that line's slope, so
    // the two meet without a kink.
    if (g.points[(size_t)k - 1].segment != SEGMENT_CURVE) return segment_slope(g, k - 1);
    if (g.points[(size_t)k].segment != SEGMENT_CURVE) return segment_slope(g, k);
    return 0.5f * (segment_slope(g, k - 1) + segment_slope(g, k));
}

float profile_height(const Gradient &g, float u) {
    int n = (int)g.points.size();
    if (n == 0) return 0;
    // Every distance before the first point, negative ones included, takes the first height.
    if (u < g.points[0].distance) return g.points[0].height;
    for (int k = 0; k + 1 < n; k++) {
        const ProfilePoint &a = g.points[(size_t)k], &b = g.points[(size_t)k + 1];
        // Segments ending before u are skipped; a u exactly at b's distance falls in this segment.
        if (u > b.distance) continue;
        float run = b.distance - a.distance;
        // A segment of no width, or one running backwards, gives its far height, a step.
        if (run <= 0) return b.height;
        float t = (u - a.distance) / run;
        if (a.segment != SEGMENT_CURVE) return a.height + (b.height - a.height) * t;
        // f and h are the end slopes scaled by the run, so the cubic is written in t from 0 to 1
        // and not in world distance.
        float f = profile_slope(g, k) * run, h = profile_slope(g, k + 1) * run;
        // Cubic Hermite form in t; for two curve points (0, 0) and (10, 10) both slopes are 1, so
        // f = h = 10, the t² and t³ terms are 3·10 − 20 − 10 = 0 and 10 + 10 − 20 = 0, and the
        // height is 10t, a straight line.
        return a.height + f * t + (3 * (b.height - a.height) - 2 * f - h) * t * t +
               (f + h + 2 * (a.height - b.height)) * t * t * t;
    }
    // Reached beyond the last point, or with a single point at or before u.
    return g.points[(size_t)n - 1].height;
}

float gradient_length(const Gradient &g) {
    return std::hypot(g.x1 - g.x0, g.z1 - g.z0);
}

// The unit vector along the gradient; a gradient whose ends (nearly) meet has no direction
// of its own and takes +x, so its heights stay finite.
static void gradient_axis(const Gradient &g, float *ax, float *az) {
    float len = gradient_length(g);
    // Written as "not at least" so a NaN length also falls back to +x.
    if (!(len >= 1e-6f)) {
        *ax = 1, *az = 0;
        return;
    }
    *ax = (g.x1 - g.x0) / len, *az = (g.z1 - g.z0) / len;
}

float gradient_linear_height(const Gradient &g, float x, float z) {
    float ax, az;
    gradient_axis(g, &ax, &az);
    // The signed distance of (x, z) along the axis from the first end; behind the first end it is
    // negative and takes the first height.
    return profile_height(g, (x - g.x0) * ax + (z - g.z0) * az);
}

float gradient_radial_height(const Gradient &g, float x, float z) {
    float dx = x - g.x0, dz = z - g.z0;
    float ax, az;
    gradient_axis(g, &ax, &az);
    // The sign of the projection on the axis chooses between the round half ahead and the straight
    // half behind.
    float along = dx * ax + dz * az;
    // Ahead of the first end the profile turns round it; behind, it runs on straight.
    if (along >= 0) return profile_height(g, std::hypot(dx, dz));
    // The absolute 2D cross product: the distance from the axis line, whichever side it lies on.
    return profile_height(g, std::fabs(dx * az - dz * ax));
}

int gradient_is_fresh(const Gradient &g) {
    // A profile with no points, or a single point of height 0, also counts as fresh.
    if (g.points.size() > 2) return 0;
    for (const ProfilePoint &p : g.points)
        if (p.height != 0) return 0;
    return 1;
}

int gradient_new(std::vector<Gradient> *gradients, float x, float z) {
    Gradient g;
    g.x0 = x, g.z0 = z, g.x1 = x + 50, g.z1 = z;
    // The profile's last distance equals the line's length of 50, so the profile spans the line
    // exactly.
    g.points = {{0, 0, SEGMENT_LINE}, {50, 0, SEGMENT_LINE}};
    gradients->push_back(g);
    return (int)gradients->size() - 1;
}

int gradient_copy(std::vector<Gradient> *gradients, int index) {
    if (index < 0 || index >= (int)gradients->size()) return -1;
    Gradient g = (*gradients)[(size_t)index];
    float len = gradient_length(g);
    // The unit axis, or +x for a line of no length; the copy moves by (az, −ax) × 10, so a
    // gradient along +x lands 10 units towards −z.
    float ax = len > 0 ? (g.x1 - g.x0) / len : 1, az = len > 0 ? (g.z1 - g.z0) / len : 0;
    g.x0 += az * 10, g.x1 += az * 10;
    g.z0 -= ax * 10, g.z1 -= ax * 10;
    gradients->push_back(g);
    return (int)gradients->size() - 1;
}

void gradient_flatten(Gradient *g) {
    // The last point sits at the line's current length, so the flat profile spans the whole line.
    g->points = {{0, 0, SEGMENT_LINE}, {gradient_length(*g), 0, SEGMENT_LINE}};
}

// The height of point k's distance on the straight line between points k - 1 and k + 1.
static float chord_height(const Gradient &g, size_t k) {
    // Needs neighbours on both sides: 1 ≤ k ≤ size − 2.
    const ProfilePoint &a = g.points[k - 1], &b = g.points[k + 1];
    float run = b.distance - a.distance;
    float t = run != 0 ? (g.points[k].distance - a.distance) / run : 0;
    return a.height + (b.height - a.height) * t;
}

void gradient_set_from_terrain(Gradient *g, const Terrain *t, const float *base) {
    float len = gradient_length(*g);
    // A line of no length has axis (0, 0), so every sample is taken at its first end.
    float ax = len > 0 ? (g->x1 - g->x0) / len : 0, az = len > 0 ? (g->z1 - g->z0) / len : 0;
    g->points.clear();
    auto sample = [&](float d) {
        ProfilePoint p;
        p.distance = d;
        // Heights come from terrain_height_of with base, the heights passed in by the caller.
        p.height = terrain_height_of(t, base, g->x0 + ax * d, g->z0 + az * d);
        p.segment = SEGMENT_CURVE;
        g->points.push_back(p);
    };
    // Samples at 0, spacing, 2 × spacing… while below the length, then one at the length itself;
    // for length 25 and spacing 10 that is 0, 10, 20, 25. Without a positive spacing the loop
    // would never end, so then only the two ends are taken.
    if (len > 0 && t->spacing > 0)
        for (long k = 0; (float)k * t->spacing < len; k++) sample((float)k * t->spacing);
    sample(len);
    // Thinning, from the second-to-last point down to the second, twice.
    for (size_t k = g->points.size() >= 2 ? g->points.size() - 2 : 0; k >= 1; k--) {
        if (std::fabs(g->points[k].height - chord_height(*g, k)) < 1.0f / 1024) {
            g->points.erase(g->points.begin() + (long)k);
            // The segment from k − 1 now spans the straight stretch that point k lay on, so it is
            // made a line.
            g->points[k - 1].segment = SEGMENT_LINE;
        }
    }
    for (size_t k = g->points.size() >= 2 ? g->points.size() - 2 : 0; k >= 1; k--) {
        // Only a point with curves on both sides is dropped here; the neighbours' Hermite curve
        // then spans the gap, within 1/16 of the removed height along the chord.
        if (g->points[k - 1].segment == SEGMENT_CURVE && g->points[k].segment == SEGMENT_CURVE &&
            std::fabs(g->points[k].height - chord_height(*g, k)) < 0.0625f)
            g->points.erase(g->points.begin() + (long)k);
    }
}

int gradient_placement_press(const std::vector<Gradient> &gradients, int *selected, float x,
                             float z, float r) {
    // Without a valid selection, nothing is picked and no other gradient can be selected either.
    if (*selected < 0 || *selected >= (int)gradients.size()) return 0;
    const Gradient &s = gradients[(size_t)*selected];
    // The first end is tested first, so when both ends lie within r the press takes state 1.
    if (std::hypot(x - s.x0, z - s.z0) <= r) return 1;
    if (std::hypot(x - s.x1, z - s.z1) <= r) return 2;
    // No end of the selection was hit: the selection may change, but no drag starts; the last
    // gradient with an end in reach wins.
    for (size_t k = 0; k < gradients.size(); k++) {
        const Gradient &g = gradients[k];
        if (std::hypot(x - g.x0, z - g.z0) <= r || std::hypot(x - g.x1, z - g.z1) <= r)
            *selected = (int)k;
    }
    return 0;
}

void gradient_placement_drag(Gradient *g, int state, float x, float z) {
    if (state == 1) {
        // A gradient that is not fresh shifts its second end by the same offset, keeping its
        // length and direction; a fresh one moves only its first end.
        if (!gradient_is_fresh(*g)) g->x1 += x - g->x0, g->z1 += z - g->z0;
        g->x0 = x, g->z0 = z;
    } else if (state == 2) {
        if (gradient_is_fresh(*g)) {
            g->x1 = x, g->z1 = z;
            return;
        }
        float dx = x - g->x0, dz = z - g->z0, d = std::hypot(dx, dz);
        // A pointer on the first end (d 0 or NaN) gives no direction, so the line stays.
        if (!(d > 0)) return;
        // The length kept is the profile's last distance, or the line's own length without points;
        // with x0 = z0 = 0, keep 40 and the pointer at (3, 4), d = 5 and the second end goes to
        // (24, 32).
        float keep = g->points.empty() ? gradient_length(*g) : g->points.back().distance;
        g->x1 = g->x0 + dx / d * keep, g->z1 = g->z0 + dz / d * keep;
    }
}

void gradient_placement_release(Gradient *g, int state) {
    if (state != 1 && state != 2) return;
    // The same test as gradient_is_fresh but for any count below 3; a fresh gradient dragged out
    // to 80 units gets its points at 0 and 80.
    if (g->points.size() >= 3) return;
    for (const ProfilePoint &p : g->points)
        if (p.height != 0) return;
    gradient_flatten(g);
}

int gradient_edit_press(Gradient *g, int *point, float x, float z, float r) {
    for (size_t k = 0; k < g->points.size(); k++) {
        const ProfilePoint &p = g->points[k];
        // Points are drawn at (x0 + distance, z0 − height), so a higher point lies further towards
        // −z; the first point in order within r wins.
        if (std::hypot(x - (g->x0 + p.distance), z - (g->z0 - p.height)) <= r) {
            *point = (int)k;
            return 1;
        }
    }
    for (size_t k = 1; k < g->points.size(); k++) {
        // Strict bounds: a pointer exactly on a point's x inserts nothing.
        if (g->x0 + g->points[k - 1].distance < x && x < g->x0 + g->points[k].distance) {
            ProfilePoint p;
            // The new point takes the left neighbour's type, so both halves of the split segment
            // keep the kind the whole one had.
            p.distance = x - g->x0, p.height = g->z0 - z, p.segment = g->points[k - 1].segment;
            g->points.insert(g->points.begin() + (long)k, p);
            *point = (int)k;
            return 1;
        }
    }
    *point = -1;
    return 0;
}

static float round_to(float v, float step) {
    // Nearest multiple, halves rounding up: 7.3 with step 0.5 gives floor(15.1) × 0.5 = 7.5.
    return step != 0 ? std::floor(v / step + 0.5f) * step : v;
}

void gradient_edit_drag(Gradient *g, int *point, int *state, float x, float z, float granularity) {
    int k = *point, n = (int)g->points.size();
    // Only a drag that began on a point (state 1) with a valid index moves anything.
    if (*state != 1 || k < 0 || k >= n) return;
    float d = round_to(x - g->x0, granularity), h = round_to(g->z0 - z, granularity);
    ProfilePoint &p = g->points[(size_t)k];
    // The ends keep their distances, so the profile's start and length never change through this
    // drag.
    if (k == 0 || k == n - 1) {
        p.height = h;
        return;
    }
    // Strictly between its neighbours, the distances stay in rising order.
    if (g->points[(size_t)k - 1].distance < d && d < g->points[(size_t)k + 1].distance) {
        p.distance = d, p.height = h;
        return;
    }
    // Dragged to or past a neighbour, the point goes, and the reset state stops later drags until
    // the next press.
    g->points.erase(g->points.begin() + k);
    *point = -1;
    *state = 0;
}

int edinfo_write(const std::vector<Gradient> &gradients, AtomicFile *af) {
    for (const Gradient &g : gradients) {
        // %f keeps six decimals, so values read back are rounded to a millionth.
        atomic_printf(af, "add_gradient %f %f %f %f\n", (double)g.x0, (double)g.z0, (double)g.x1,
                      (double)g.z1);
        for (const ProfilePoint &p : g.points)
            atomic_printf(af, "add_point %d %f %f\n", p.segment, (double)p.distance,
                          (double)p.height);
    }
    // Each write's failure is gathered in af->failed, so a single check here covers every line.
    return !af->failed;
}

// The rest of the line after word and white space, when the line starts with that word.
static const char *after_word(const char *line, const char *word) {
    size_t n = strlen(word);
    if (strncmp(line, word, n) != 0) return nullptr;
    // The word must end at white space or the line's end, so "add_points" does not match
    // "add_point".
    if (line[n] && !isspace((unsigned char)line[n])) return nullptr;
    return line + n;
}

static int all_finite(const float *v, int n) {
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return 0;
    return 1;
}

int edinfo_scan(VFile *vf, std::vector<Gradient> *gradients) {
    int selected = -1;
    char line[1024];
    while (vfile_gets(vf, line, sizeof line)) {
        const char *s = line;
        while (isspace((unsigned char)*s)) s++;
        const char *rest;
        float v[4];
        int type;
        if ((rest = after_word(s, "add_gradient"))) {
            // A line that does not hold four numbers is skipped without a log entry.
            if (sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) continue;
            if (!all_finite(v, 4)) {
                log_printf("edinfo: gradient %g %g %g %g left out (not finite)\n", (double)v[0],
                           (double)v[1], (double)v[2], (double)v[3]);
                continue;
            }
            Gradient g;
            g.x0 = v[0], g.z0 = v[1], g.x1 = v[2], g.z1 = v[3];
            gradients->push_back(g);
            // Later add_point lines attach to this gradient; it is kept even if none follow.
            selected = (int)gradients->size() - 1;
        } else if ((rest = after_word(s, "add_point"))) {
            // A point with no gradient before it, or without three numbers, is skipped.
            if (selected < 0 || sscanf(rest, "%d %f %f", &type, &v[0], &v[1]) != 3) continue;
            std::vector<ProfilePoint> &points = (*gradients)[(size_t)selected].points;
            // A point that is not finite, or not further along than the one before, would
            // paint NaN or a step of no width: it is left out, and the log says so.
            if (!all_finite(v, 2) || (!points.empty() && !(v[0] > points.back().distance))) {
                log_printf("edinfo: point %g %g of gradient %d left out (%s)\n", (double)v[0],
                           (double)v[1], selected,
                           all_finite(v, 2) ? "not past the point before" : "not finite");
                continue;
            }
            ProfilePoint p;
            // Any type other than 1 is read as a straight segment.
            p.segment = type == 1 ? SEGMENT_CURVE : SEGMENT_LINE;
            p.distance = v[0], p.height = v[1];
            points.push_back(p);
        }
    }
    // The index counts every entry in the vector, including any that were there before the call.
    return selected;
}
