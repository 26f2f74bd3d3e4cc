// The data generator's terrain kit: course resampling and shaping, the course map of a
// grid, lighting and shadow baking, and the track folder writer.
#include "datagen_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const double PI = 3.14159265358979323846;
// The albedo that keeps the lit colour unchanged; brighter albedos lighten it.
static const double GEN_WHITE_ALBEDO = 200;

// sin on [-pi/2, pi/2] by its Taylor series (error below 1e-11), after exact reduction steps.
double gen_sin(double x) {
    // k is the nearest whole number of turns, so r lands in [-pi, pi]. For example, x = 7 gives k
    // = 1 and r ≈ 0.717.
    double k = std::floor(x / (2 * PI) + 0.5);
    double r = x - k * (2 * PI);
    // Folding by sin(pi - r) = sin(r) moves r into [-pi/2, pi/2], where nine series terms are
    // enough. For example, r = 2 becomes pi - 2 ≈ 1.142.
    if (r > PI / 2) r = PI - r;
    if (r < -PI / 2) r = -PI - r;
    double r2 = r * r, term = r, sum = r;
    // Each term is the previous one times -r²/((2n)(2n+1)), so the sum runs r - r³/3! + r⁵/5! … up
    // to the r¹⁹ term.
    for (int n = 1; n <= 9; n++) {
        term *= -r2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// Uses cos x = sin(x + pi/2), so both functions share gen_sin's reduction and series, and the same
// arithmetic on every machine.
double gen_cos(double x) {
    return gen_sin(x + PI / 2);
}

// u is clamped into [0, 1] before the 3u² - 2u³ fade, so the result is 0 at or below e0 and 1 at
// or above e1, with zero slope at both ends. A t midway between them gives 0.5.
double gen_smoothstep(double e0, double e1, double t) {
    double u = (t - e0) / (e1 - e0);
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    return u * u * (3 - 2 * u);
}

// Each lattice coordinate and the seed is multiplied by its own odd constant and xored in.
// Alternating xor-shift and multiply rounds then mix high and low bits together.
static uint32_t hash3(int32_t x, int32_t z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ (uint32_t)x * 0x85EBCA77u ^ (uint32_t)z * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double gen_lattice(int32_t x, int32_t z, uint32_t seed) {
    // Keeps the low 24 bits (0 to 16777215) and maps them linearly onto [-1, 1]: 0 gives -1 and
    // 16777215 gives 1.
    return (double)(hash3(x, z, seed) & 0xFFFFFF) / 8388607.5 - 1.0;
}

// Value noise: the four lattice values around the point are blended bilinearly after both
// fractions pass through the 3u² - 2u³ fade. The result is continuous, flattens at each lattice
// line and stays within [-1, 1].
double gen_noise(double x, double z, uint32_t seed) {
    double fx = std::floor(x), fz = std::floor(z);
    int32_t ix = (int32_t)fx, iz = (int32_t)fz;
    double u = x - fx, v = z - fz;
    u = u * u * (3 - 2 * u);
    v = v * v * (3 - 2 * v);
    double a = gen_lattice(ix, iz, seed), b = gen_lattice(ix + 1, iz, seed);
    double c = gen_lattice(ix, iz + 1, seed), d = gen_lattice(ix + 1, iz + 1, seed);
    // Expanded bilinear blend: a at the cell's low corner, b one step along x, c one step along z,
    // d at the far corner.
    return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

// Box filter over a closed loop, window of 2 half + 1 entries.
static void loop_smooth(std::vector<double> *v, int half) {
    int n = (int)v->size();
    if (half <= 0 || n == 0) return;
    // The copy is needed because the running sum must read the original values while v is being
    // overwritten.
    std::vector<double> src = *v;
    double sum = 0;
    // The first window is centred on entry 0 and wraps at both ends. The double modulo keeps
    // negative indices in range: k = -2 with n = 10 reads entry 8.
    for (int k = -half; k <= half; k++) sum += src[((k % n) + n) % n];
    for (int i = 0; i < n; i++) {
        (*v)[i] = sum / (2 * half + 1);
        // The window slides by adding the entry half+1 ahead and dropping the entry half behind,
        // so each output costs two additions whatever the window size.
        sum += src[(i + half + 1) % n] - src[((i - half) % n + n) % n];
    }
}

// Maps a distance along the loop to the nearest resampled point. s is wrapped into [0, length) and
// rounded to a whole step.
int course_index(const Course *c, double s) {
    int n = (int)c->x.size();
    double w = std::fmod(s, c->length);
    if (w < 0) w += c->length;
    int k = (int)(w / COURSE_STEP + 0.5);
    // A w just below length rounds up to n, and that step is folded back to point 0.
    return k >= n ? k - n : k;
}

// Builds the course: a closed spline through the control points, resampled every COURSE_STEP, then
// its curvature and a smoothed ground bed. profile, berm and surface are only sized and zeroed
// here, so this must run before the calls that fill them.
void course_build(Course *c, const CoursePoint *p, int count, double (*ground)(double, double),
                  double bed_window, double bed_sink) {
    // Dense closed Catmull-Rom polyline through the points.
    const int sub = 256;
    // dx, dz and dw hold the dense polyline and its width; seg_start holds the first dense index
    // of each control point's segment.
    std::vector<double> dx, dz, dw;
    std::vector<int> seg_start;
    for (int i = 0; i < count; i++) {
        // Segment i runs from p1 to p2, with neighbours p0 and p3 taken round the loop, so the
        // spline closes without an end condition.
        const CoursePoint &p0 = p[(i + count - 1) % count], &p1 = p[i];
        const CoursePoint &p2 = p[(i + 1) % count], &p3 = p[(i + 2) % count];
        seg_start.push_back((int)dx.size());
        for (int k = 0; k < sub; k++) {
            double t = (double)k / sub, t2 = t * t, t3 = t2 * t;
            // Catmull-Rom basis weights. At t = 0 they are (0, 1, 0, 0), so each segment starts
            // exactly on its control point.
            double b0 = -0.5 * t3 + t2 - 0.5 * t, b1 = 1.5 * t3 - 2.5 * t2 + 1;
            double b2 = -1.5 * t3 + 2 * t2 + 0.5 * t, b3 = 0.5 * t3 - 0.5 * t2;
            dx.push_back(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x);
            dz.push_back(b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z);
            // The width eases from p1's to p2's by smoothstep in t, independent of the spline's
            // shape.
            dw.push_back(p1.width + (p2.width - p1.width) * gen_smoothstep(0, 1, t));
        }
    }
    // m is count × 256 dense points.
    int m = (int)dx.size();
    std::vector<double> cum(m + 1, 0);
    for (int i = 0; i < m; i++) {
        double ex = dx[(i + 1) % m] - dx[i], ez = dz[(i + 1) % m] - dz[i];
        // cum[i] is the arc length up to dense point i. cum[m] also includes the closing edge back
        // to point 0.
        cum[i + 1] = cum[i] + std::sqrt(ex * ex + ez * ez);
    }
    c->length = cum[m];
    c->point_s.clear();
    // point_s records the arc length at which each control point sits. Features and surface spans
    // are later placed from it.
    for (int i = 0; i < count; i++) c->point_s.push_back(cum[seg_start[i]]);
    // The loop is truncated to whole steps, so its length becomes an exact multiple of
    // COURSE_STEP.
    int n = (int)(c->length / COURSE_STEP);
    c->length = n * COURSE_STEP;
    double scale = cum[m] / c->length; // stretch so the resampled steps close the loop exactly
    c->x.assign(n, 0), c->z.assign(n, 0), c->half.assign(n, 0);
    int j = 0;
    for (int k = 0; k < n; k++) {
        // s is the true arc length for step k. Because s only grows, j only moves forward, and the
        // search over all steps stays linear.
        double s = k * COURSE_STEP * scale;
        while (j + 1 < m && cum[j + 1] < s) j++;
        // f is the fraction along dense edge j. j1 wraps to 0 on the closing edge.
        double f = (s - cum[j]) / (cum[j + 1] - cum[j]);
        int j1 = (j + 1) % m;
        c->x[k] = dx[j] + (dx[j1] - dx[j]) * f;
        c->z[k] = dz[j] + (dz[j1] - dz[j]) * f;
        // half is half the interpolated full width.
        c->half[k] = 0.5 * (dw[j] + (dw[j1] - dw[j]) * f);
    }
    // Converts the control points' positions into the resampled distance units that course_index
    // expects.
    for (double &s : c->point_s) s /= scale;

    // Signed curvature from three points 8 ft apart, then smoothed.
    int w = (int)(8 / COURSE_STEP);
    // 2·cross/(la·lb·le) is the reciprocal radius of the circle through the three points. Its sign
    // says which way the course turns.
    c->curvature.assign(n, 0);
    for (int k = 0; k < n; k++) {
        // The neighbours are w steps back and w steps ahead, wrapped round the loop.
        int a = (k - w + n) % n, b = (k + w) % n;
        double ax = c->x[k] - c->x[a], az = c->z[k] - c->z[a];
        double bx = c->x[b] - c->x[k], bz = c->z[b] - c->z[k];
        double ex = c->x[b] - c->x[a], ez = c->z[b] - c->z[a];
        double cross = ax * bz - az * bx;
        double la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz);
        double le = std::sqrt(ex * ex + ez * ez);
        c->curvature[k] = 2 * cross / (la * lb * le);
    }
    // Two box passes over a 10 ft half-window give a triangle-shaped average, softer than one
    // pass.
    loop_smooth(&c->curvature, (int)(10 / COURSE_STEP));
    loop_smooth(&c->curvature, (int)(10 / COURSE_STEP));

    c->bed.assign(n, 0);
    // The ground is sampled straight under each centreline point.
    for (int k = 0; k < n; k++) c->bed[k] = ground(c->x[k], c->z[k]);
    int bw = (int)(bed_window / COURSE_STEP);
    // Three box passes leave the bed following only the broad shape of the ground.
    loop_smooth(&c->bed, bw);
    loop_smooth(&c->bed, bw);
    loop_smooth(&c->bed, bw);
    // bed_sink lowers the whole bed by one constant.
    for (double &b : c->bed) b -= bed_sink;
    // These are left at zero for course_add_features, course_make_berms and course_set_surfaces to
    // fill.
    c->profile.assign(n, 0);
    c->berm.assign(n, 0);
    c->surface.assign(n, 0);
}

// A piecewise-linear profile given by knots (distance from the feature start, height).
struct Knot {
    // u is the distance from the feature's start along the loop; h is the height there.
    double u, h;
};

// Heights are added rather than written, so overlapping features stack. The point at a segment's
// end knot is left to the next segment, and the last knot itself is never written.
static void add_knots(Course *c, double s0, const Knot *k, int count) {
    for (int i = 0; i + 1 < count; i++) {
        double u0 = k[i].u, u1 = k[i + 1].u;
        for (double u = u0; u < u1; u += COURSE_STEP) {
            // Straight-line interpolation between knots. For example, knots (0, 0) and (10, 2)
            // give 1 at u = 5.
            double h = k[i].h + (k[i + 1].h - k[i].h) * (u - u0) / (u1 - u0);
            c->profile[course_index(c, s0 + u)] += h;
        }
    }
}

// The profile of a jump as (distance from its start, height) knots joined by straight
// lines, and which pairs of knots bound the faces a rider takes off from or lands on:
// returns the knot count (0 for whoops and rollers); faces gets (first, last) knot pairs.
static int feature_knots(const CourseFeature &e, Knot *k, int faces[3][2], int *face_count) {
    // A tabletop ramps up over len1, stays flat for len2 and comes down over len3. Its faces are
    // the takeoff (knots 0 to 1) and the landing (knots 2 to 3).
    double h = e.height;
    if (e.kind == FEATURE_TABLETOP) {
        Knot t[] = {{0, 0}, {e.len1, h}, {e.len1 + e.len2, h}, {e.len1 + e.len2 + e.len3, 0}};
        std::copy(t, t + 4, k);
        int f[][2] = {{0, 1}, {2, 3}};
        std::copy(&f[0][0], &f[0][0] + 4, &faces[0][0]);
        *face_count = 2;
        return 4;
    }
    if (e.kind == FEATURE_DOUBLE) {
        // The takeoff's back drops to the ground; the landing rises steeply to its crest.
        double lip = e.len1, crest = e.len1 + e.len2;
        // For example, with h = 4, lip = 20 and crest = 60, the takeoff's back reaches the ground
        // at 27.2 and the landing rises from 56 to 60.
        Knot t[] = {{0, 0},         {lip, h},   {lip + 1.8 * h, 0},
                    {crest - h, 0}, {crest, h}, {crest + e.len3, 0}};
        std::copy(t, t + 6, k);
        int f[][2] = {{0, 1}, {4, 5}};
        std::copy(&f[0][0], &f[0][0] + 4, &faces[0][0]);
        *face_count = 2;
        return 6;
    }
    if (e.kind == FEATURE_STEPUP) {
        // Takeoff of height h onto a plateau of height len3, landing len2 past the lip;
        // its step and the ramp down off the plateau are faces too.
        double lip = e.len1, edge = e.len1 + e.len2, top = e.len3;
        // For example, with top = 3, the ramp off the plateau starts at edge + 45 and reaches the
        // ground 15 ft later.
        Knot t[] = {{0, 0},      {lip, h},         {lip + 1.5, 0.45 * h},   {edge - top, 0.45 * h},
                    {edge, top}, {edge + 45, top}, {edge + 45 + 5 * top, 0}};
        std::copy(t, t + 7, k);
        // The three faces are the takeoff (0 to 1), the step up onto the plateau (3 to 4) and the
        // ramp down (5 to 6).
        int f[][2] = {{0, 1}, {3, 4}, {5, 6}};
        std::copy(&f[0][0], &f[0][0] + 6, &faces[0][0]);
        *face_count = 3;
        return 7;
    }
    *face_count = 0;
    // A zero return tells the caller to treat the feature as whoops or rollers.
    return 0;
}

// Needs course_build's point_s and profile. Each feature starts at its control point's arc length
// plus its offset.
void course_add_features(Course *c, const CourseFeature *f, int count) {
    std::vector<double> whoops(c->profile.size(), 0);
    for (int i = 0; i < count; i++) {
        const CourseFeature &e = f[i];
        double s0 = c->point_s[e.point] + e.offset, h = e.height;
        Knot k[8];
        int faces[3][2], face_count;
        int knots = feature_knots(e, k, faces, &face_count);
        if (knots) {
            add_knots(c, s0, k, knots);
        } else {
            // Whoops and rollers: a run of raised-cosine bumps, added after the smoothing
            // of the jumps so their shape stays.
            double pitch = e.len1, len = pitch * e.count;
            // Lays count bumps, each pitch long, that rise from 0 to h and back. For example, u =
            // pitch/2 gives the full h.
            for (double u = 0; u < len; u += COURSE_STEP)
                whoops[course_index(c, s0 + u)] += h * (0.5 - 0.5 * gen_cos(2 * PI * u / pitch));
        }
    }
    // Round the lips and knees of the jumps a little, as a dozer leaves them.
    loop_smooth(&c->profile, (int)(1.0 / COURSE_STEP));
    // A second pass over the same 1 ft half-window turns the box average into a rounder triangle.
    loop_smooth(&c->profile, (int)(1.0 / COURSE_STEP));
    // The whoops go in after the smoothing, so they keep their full height.
    for (size_t k = 0; k < whoops.size(); k++) c->profile[k] += whoops[k];
}

// Rebuilds the same knots that course_add_features used, so the faces line up with the shaped
// profile. Each face holds its feature's index and its start and end distances. These distances
// may pass the loop length; course_index wraps them later.
std::vector<CourseFace> course_jump_faces(const Course *c, const CourseFeature *f, int count) {
    std::vector<CourseFace> out;
    for (int i = 0; i < count; i++) {
        Knot k[8];
        int faces[3][2], face_count;
        feature_knots(f[i], k, faces, &face_count);
        double s0 = c->point_s[f[i].point] + f[i].offset;
        for (int j = 0; j < face_count; j++)
            out.push_back(CourseFace{i, s0 + k[faces[j][0]].u, s0 + k[faces[j][1]].u});
    }
    return out;
}

// For each face, writes a gradient line between the centreline points at its two ends, then height
// samples along the straight line joining them. The heights are read from g, so they show whatever
// g holds when this is called.
std::string gen_edinfo_text(const GenTerrain *g, const Course *c, const CourseFeature *f,
                            int count) {
    std::string text;
    char line[128];
    for (const CourseFace &face : course_jump_faces(c, f, count)) {
        int a = course_index(c, face.s0), b = course_index(c, face.s1);
        double x0 = c->x[a], z0 = c->z[a], x1 = c->x[b], z1 = c->z[b];
        snprintf(line, sizeof line, "add_gradient %f %f %f %f\n", x0, z0, x1, z1);
        text += line;
        // Curves through the ground every 2 ft or so: the face's own shape, lips and knees
        // rounded as the ground has them.
        double len = std::sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
        // For example, a 9 ft face gives ceil(4.5) = 5 pieces, which is 6 points. Short faces
        // still get at least 3 pieces.
        int pieces = (int)std::ceil(len / 2);
        if (pieces < 3) pieces = 3;
        for (int k = 0; k <= pieces; k++) {
            double t = (double)k / pieces;
            double h = gen_height(g, x0 + t * (x1 - x0), z0 + t * (z1 - z0));
            // Each point is its distance along the face and the ground height there; the leading 1
            // is written as it stands.
            snprintf(line, sizeof line, "add_point 1 %f %f\n", t * len, h);
            text += line;
        }
    }
    return text;
}

// Every sample first takes base. Spans are then applied in order, so a later span wins where spans
// overlap.
void course_set_surfaces(Course *c, int base, const CourseSurface *spans, int count) {
    for (int &s : c->surface) s = base;
    for (int i = 0; i < count; i++) {
        double s0 = c->point_s[spans[i].point] + spans[i].offset;
        for (double u = 0; u < spans[i].length; u += COURSE_STEP)
            c->surface[course_index(c, s0 + u)] = spans[i].surface;
    }
}

// Berm height is gain × |curvature|, dropped to zero below 0.4 and capped at max_height. For
// example, gain 20 and curvature 0.05 give 1.0.
void course_make_berms(Course *c, double gain, double max_height) {
    for (size_t k = 0; k < c->berm.size(); k++) {
        double b = gain * std::fabs(c->curvature[k]);
        c->berm[k] = b < 0.4 ? 0 : b > max_height ? max_height : b;
    }
    // Smoothing over a 6 ft half-window tapers the berm's ends instead of leaving them to start as
    // a step.
    loop_smooth(&c->berm, (int)(6 / COURSE_STEP));
}

// S = 2ⁿ tiles per side and N = 2S + 1 samples per side, so each tile spans two sample intervals.
// For example, n = 8 gives S = 256 and N = 513. Heights and tiles start at 0, and albedo starts at
// 128 in each channel.
void gen_terrain_init(GenTerrain *g, int n, double spacing) {
    g->n = n;
    g->spacing = spacing;
    g->S = 1 << n;
    g->N = 2 * g->S + 1;
    g->heights.assign((size_t)g->N * g->N, 0);
    g->tilemap.assign((size_t)g->S * g->S, 0);
    g->albedo.assign((size_t)g->N * g->N * 3, 128);
}

// Bilinear height at world x, z. Points off the grid are clamped to its edge, and i, j are capped
// at n - 2 so the far edge uses the last cell with u = 1.
double gen_height(const GenTerrain *g, double x, double z) {
    double fx = x / g->spacing, fz = z / g->spacing;
    int n = g->N;
    fx = fx < 0 ? 0 : fx > n - 1 ? n - 1 : fx;
    fz = fz < 0 ? 0 : fz > n - 1 ? n - 1 : fz;
    int i = (int)fx, j = (int)fz;
    if (i > n - 2) i = n - 2;
    if (j > n - 2) j = n - 2;
    double u = fx - i, v = fz - j;
    // Heights are stored row-major, at index i + j·N, with j along z.
    const double *r0 = &g->heights[(size_t)j * n], *r1 = r0 + n;
    return (r0[i] * (1 - u) + r0[i + 1] * u) * (1 - v) + (r1[i] * (1 - u) + r1[i + 1] * u) * v;
}

void gen_write_centreline(DataOut *out, const std::string &folder, const std::vector<double> &xyz) {
    std::string text = "# course centreline: x y z per point, in riding order from the start "
                       "gate, closed loop\n";
    char line[96];
    // xyz is read as flat triples; an incomplete triple at the end is ignored.
    for (size_t k = 0; k + 2 < xyz.size(); k += 3) {
        snprintf(line, sizeof line, "%.3f %.3f %.3f\n", xyz[k], xyz[k + 1], xyz[k + 2]);
        text += line;
    }
    write_data_file(out, folder + "/centreline", text);
}

// Pieces of the course closer than this along the loop count as the same piece.
static const double SAME_PIECE = 150;

// The shorter way round the loop. For example, with length 1000, a = 50 and b = 950 are 100 apart.
static double loop_distance(double a, double b, double length) {
    double d = std::fabs(a - b);
    return d < length - d ? d : length - d;
}

// Keeps, for one grid sample, the nearest hit and a runner-up. Hits are ranked by |d|, and a
// runner-up must lie at least SAME_PIECE along the loop from the current first.
static void hit_insert(CourseHit *first, CourseHit *second, float d, float s, double length) {
    float ad = std::fabs(d);
    if (ad < std::fabs(first->d)) {
        // A displaced first is kept as second only when it lies on a different piece. Otherwise it
        // is dropped, so one stretch of course cannot fill both slots.
        if (loop_distance(s, first->s, length) >= SAME_PIECE) *second = *first;
        *first = CourseHit{d, s};
    } else if (loop_distance(s, first->s, length) >= SAME_PIECE && ad < std::fabs(second->d)) {
        *second = CourseHit{d, s};
    }
}

// Walks the centreline in 2 ft chords. For each chord it visits the grid samples in the chord's
// box, grown by reach plus the wider half-width. It measures each sample's distance to the chord
// and passes it to hit_insert if within that radius.
void course_map_build(CourseMap *m, const GenTerrain *g, const Course *c, double reach) {
    size_t count = (size_t)g->N * g->N;
    m->first.assign(count, CourseHit());
    m->second.assign(count, CourseHit());
    // step is the number of resampled points per 2 ft.
    int n = (int)c->x.size(), step = (int)(2 / COURSE_STEP);
    for (int k = 0; k < n; k += step) {
        // The last chord wraps to point 0; when n is not a multiple of step, it is shorter than
        // the rest.
        int k1 = (k + step) % n;
        double ax = c->x[k], az = c->z[k], bx = c->x[k1], bz = c->z[k1];
        double ex = bx - ax, ez = bz - az, len2 = ex * ex + ez * ez;
        double r = reach + (c->half[k] > c->half[k1] ? c->half[k] : c->half[k1]);
        int i0 = (int)std::floor(((ax < bx ? ax : bx) - r) / g->spacing);
        int i1 = (int)std::ceil(((ax > bx ? ax : bx) + r) / g->spacing);
        int j0 = (int)std::floor(((az < bz ? az : bz) - r) / g->spacing);
        int j1 = (int)std::ceil(((az > bz ? az : bz) + r) / g->spacing);
        if (i0 < 0) i0 = 0;
        if (j0 < 0) j0 = 0;
        if (i1 > g->N - 1) i1 = g->N - 1;
        if (j1 > g->N - 1) j1 = g->N - 1;
        for (int j = j0; j <= j1; j++) {
            for (int i = i0; i <= i1; i++) {
                double px = i * g->spacing - ax, pz = j * g->spacing - az;
                // t is the projection of the sample onto the chord, clamped so the distance is
                // measured to the segment, not to the infinite line.
                double t = (px * ex + pz * ez) / len2;
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                double qx = px - t * ex, qz = pz - t * ez;
                double dist = std::sqrt(qx * qx + qz * qz);
                if (dist > r) continue;
                // The cross product's sign says which side of the riding direction the sample lies
                // on, and d carries that sign.
                double side = ex * pz - ez * px;
                size_t idx = (size_t)i + (size_t)j * g->N;
                // The recorded s is the along-loop position of the closest point, found by
                // interpolating t within the chord.
                hit_insert(&m->first[idx], &m->second[idx], (float)(side >= 0 ? dist : -dist),
                           (float)(k * COURSE_STEP + t * step * COURSE_STEP), c->length);
            }
        }
    }
}

// Height and blend weight for one hit. An empty hit, with d above 1e29, returns at once with
// ground and zero weight.
CourseShape course_shape(const Course *c, const CourseHit &hit, double ground) {
    CourseShape out = {ground, 0, 0, 1e30, 0};
    if (hit.d > 1e29f) return out;
    int k = course_index(c, hit.s);
    out.index = k;
    double half = c->half[k], ad = std::fabs(hit.d), kappa = c->curvature[k];
    double berm = c->berm[k], prof = c->profile[k], bed = c->bed[k];
    // Only the outer side of a bend, where d and curvature have opposite signs, gets the berm,
    // with a lip 3 ft plus the berm height wide.
    int outer = berm > 0 && hit.d * kappa < 0;
    double lip = outer ? 3 + berm : 0;
    double edge = half + lip, h_edge;
    out.outside = ad - edge;
    if (ad <= half) {
        double lat = ad / half;
        // On the outer side the bank rises as lat² to the full berm at the track edge; the inner
        // side dips to -0.08·berm. For example, berm 2 and lat 0.5 give +0.5 outside and -0.08
        // inside.
        out.height = bed + prof + (outer ? berm * lat * lat : -0.08 * berm * lat);
        h_edge = bed + prof + (outer ? berm : 0);
    } else if (ad <= edge) {
        // The berm's lip: a rounded crest a little above the banked edge.
        double u = (ad - half) / lip;
        // sin(pi·u) peaks mid-lip, 25% above the berm. For example, berm 2 gives a crest 2.5 above
        // bed plus profile.
        out.height = bed + prof + berm * (1 + 0.25 * gen_sin(PI * u));
        h_edge = bed + prof + berm;
    } else {
        h_edge = bed + prof + (outer ? berm : 0);
    }
    if (ad <= edge) {
        out.weight = 1;
        out.on_track = 1;
        return out;
    }
    // Outside the edge the course's height runs on flat and fades into the ground over a
    // shoulder long enough to keep the side slope below about 30 degrees.
    double shoulder = 5 + 1.8 * std::fabs(h_edge - ground);
    out.height = h_edge;
    // The weight falls from 1 at the edge to 0 at the shoulder's end, with smoothstep's flat ends.
    out.weight = 1 - gen_smoothstep(0, shoulder, ad - edge);
    return out;
}

// Blends the two hits over ground g. Weights are raised to the fourth power, so the stronger piece
// dominates: weights 1 and 0.5 give 1 and 0.0625. The offset is scaled by the larger weight, so it
// fades to the ground. The shape reported is the heavier one's.
CourseBlend course_blend(const Course *c, const CourseMap *m, size_t idx, double g) {
    CourseShape a = course_shape(c, m->first[idx], g), b = course_shape(c, m->second[idx], g);
    int first = a.weight >= b.weight;
    CourseBlend out = {g, first ? a : b, std::fabs(first ? m->first[idx].d : m->second[idx].d)};
    double wa = a.weight * a.weight * a.weight * a.weight;
    double wb = b.weight * b.weight * b.weight * b.weight;
    // When both weights are zero, the height stays at g.
    if (wa + wb > 0) {
        double top = a.weight > b.weight ? a.weight : b.weight;
        out.height = g + top * (wa * (a.height - g) + wb * (b.height - g)) / (wa + wb);
    }
    return out;
}

// Each tile takes the surface at its centre sample (2u + 1, 2v + 1), so surface must hold N × N
// entries.
void gen_tiles_from_samples(GenTerrain *g, const std::vector<int> &surface) {
    for (int v = 0; v < g->S; v++)
        for (int u = 0; u < g->S; u++)
            g->tilemap[(size_t)u + (size_t)v * g->S] =
                (uint8_t)surface[(size_t)(2 * u + 1) + (size_t)(2 * v + 1) * g->N];
}

// Builds the lighting text from g's sun, sun colour and ambient plus the fog. Flare lines are
// added only when flare is non-zero; a sky name adds five face images and an environment image.
std::string gen_lighting_text(const GenTerrain *g, const double fog[3], double fog_density,
                              const char *sky, int flare) {
    // The game relights deformed ground with the same light the shading was baked with. The
    // haze greys the far side of the ground, and the sun's flare strings its glow, rings and
    // discs along the line through the screen centre.
    char text[2048];
    snprintf(text, sizeof text,
             "sun_vector [ %.2f %.2f %.2f ]\nsun_color [ %.2f %.2f %.2f ]\n"
             "ambient [ %.2f %.2f %.2f ]\n"
             "fog [ %.2f %.2f %.2f ] %.4g\n",
             g->sun[0], g->sun[1], g->sun[2], g->sun_colour[0], g->sun_colour[1], g->sun_colour[2],
             g->ambient[0], g->ambient[1], g->ambient[2], fog[0], fog[1], fog[2], fog_density);
    std::string out = text;
    if (flare) {
        snprintf(text, sizeof text,
                 "flare_element [ 0 1 ] [ 1 0.95 0.8 ] 0.3 @flare/glow.png\n"
                 "flare_element [ 0 0.55 ] [ 0.9 0.7 0.4 ] 0.06 @flare/ring.png\n"
                 "flare_element [ 0 0.25 ] [ 0.5 0.8 0.6 ] 0.04 @flare/disc.png\n"
                 "flare_element [ 0 -0.2 ] [ 0.6 0.6 0.9 ] 0.05 @flare/disc.png\n"
                 "flare_element [ 0 -0.55 ] [ 0.8 0.5 0.4 ] 0.1 @flare/ring.png\n"
                 "flare_element [ 0 -0.9 ] [ 0.7 0.8 1 ] 0.03 @flare/glow.png\n"
                 "flare_vector [ %.2f %.2f %.2f ]\n",
                 g->sun[0], g->sun[1], g->sun[2]);
        out += text;
    }
    if (sky) {
        // Four compass sides and up; no face is written for below.
        static const char *faces[] = {"n", "e", "s", "w", "u"};
        for (int k = 0; k < 5; k++)
            out += std::string("sky_") + faces[k] + " @" + sky + "-" + faces[k] + ".ppm\n";
        out += std::string("sky_env @") + sky + "-env.ppm\n";
    }
    return out;
}

// Bilinear height of the generator's grid at a point in sample units, clamped.
static double grid_height(const std::vector<float> &h, int n, double fx, double fz) {
    // Same clamping as gen_height, but in sample units on the float heights.
    if (fx < 0) fx = 0;
    if (fz < 0) fz = 0;
    if (fx > n - 1) fx = n - 1;
    if (fz > n - 1) fz = n - 1;
    int i = (int)fx, j = (int)fz;
    if (i > n - 2) i = n - 2;
    if (j > n - 2) j = n - 2;
    double u = fx - i, v = fz - j;
    const float *r0 = &h[(size_t)j * n], *r1 = r0 + n;
    return (r0[i] * (1 - u) + r0[i + 1] * u) * (1 - v) + (r1[i] * (1 - u) + r1[i + 1] * u) * v;
}

// Heights as the terrain loader will read them back, and the range written to the header.
static void quantise(const GenTerrain *g, std::vector<uint16_t> *samples, std::vector<float> *back,
                     float *lo, float *hi) {
    // Finds the lowest and highest height over the whole grid.
    double mn = g->heights[0], mx = g->heights[0];
    for (double h : g->heights) {
        if (h < mn) mn = h;
        if (h > mx) mx = h;
    }
    // Round the range outward to values the header's six decimals hold exactly enough.
    *lo = (float)(std::floor(mn * 100) / 100);
    *hi = (float)(std::ceil(mx * 100) / 100);
    // The round trip through text makes lo and hi exactly the floats a reader parsing the header's
    // %f values gets back.
    char text[64];
    snprintf(text, sizeof text, "%f %f", (double)*lo, (double)*hi);
    *lo = strtof(text, nullptr);
    *hi = strtof(strchr(text, ' ') + 1, nullptr);
    double range = (double)*hi - *lo;
    samples->resize(g->heights.size());
    back->resize(g->heights.size());
    for (size_t k = 0; k < g->heights.size(); k++) {
        double v = range > 0 ? (g->heights[k] - *lo) / range * 65535 + 0.5 : 0;
        // For example, lo 0, hi 10 and a height of 5 give 5/10 × 65535 + 0.5, which stores 32768.
        // A flat grid (range 0) stores 0 everywhere.
        uint16_t q = (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : (int)v);
        (*samples)[k] = q;
        (*back)[k] = (float)(*lo + (double)q * (range * (1.0 / 65535.0)));
    }
}

// Bakes, per sample, an RGB shading value and a lit byte (255 full sun, 0 full shadow) from the
// quantised heights, the same ones the written heightfield holds.
void gen_bake(const GenTerrain *g, std::vector<uint8_t> *shading, std::vector<uint8_t> *lit) {
    std::vector<uint16_t> samples;
    std::vector<float> h;
    float lo, hi;
    quantise(g, &samples, &h, &lo, &hi);
    int n = g->N;
    double a = g->spacing;
    double sl = std::sqrt(g->sun[0] * g->sun[0] + g->sun[1] * g->sun[1] + g->sun[2] * g->sun[2]);
    double sun[3] = {g->sun[0] / sl, g->sun[1] / sl, g->sun[2] / sl};
    // horiz is the sun direction's horizontal length. Zero means the sun is overhead, and the
    // shadow march is skipped.
    double horiz = std::sqrt(sun[0] * sun[0] + sun[2] * sun[2]);
    shading->assign((size_t)n * n * 3, 0);
    lit->assign((size_t)n * n, 255);
    // The eight neighbours, in order round the sample.
    static const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                   {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            size_t idx = (size_t)i + (size_t)j * n;
            double c = h[idx];
            // The normal the game's relighting uses: eight fan triangles around the sample.
            double p[8][3], nx = 0, ny = 0, nz = 0;
            for (int k = 0; k < 8; k++) {
                int si = i + ring[k][0], sj = j + ring[k][1];
                // At the grid's edge the height is read from the clamped neighbour, but the x and
                // z offsets keep their full size.
                si = si < 0 ? 0 : si > n - 1 ? n - 1 : si;
                sj = sj < 0 ? 0 : sj > n - 1 ? n - 1 : sj;
                p[k][0] = ring[k][0] * a;
                p[k][1] = h[(size_t)si + (size_t)sj * n] - c;
                p[k][2] = ring[k][1] * a;
            }
            // The normal is the sum of the eight fan triangles' unit normals; (k + 1) & 7 closes
            // the fan back to neighbour 0.
            for (int k = 0; k < 8; k++) {
                const double *q = p[(k + 1) & 7], *r = p[k];
                double cx = q[1] * r[2] - q[2] * r[1], cy = q[2] * r[0] - q[0] * r[2];
                double cz = q[0] * r[1] - q[1] * r[0];
                double l = std::sqrt(cx * cx + cy * cy + cz * cz);
                nx += cx / l, ny += cy / l, nz += cz / l;
            }
            double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Lambert term: the cosine between normal and sun, clamped to [0, 1].
            double d = (nx * sun[0] + ny * sun[1] + nz * sun[2]) / nl;
            d = d < 0 ? 0 : d > 1 ? 1 : d;

            // Cast shadow: march towards the sun; the deepest the ray passes below the
            // ground, against a penumbra that widens with distance, sets the shadow.
            double shadow = 0;
            if (horiz > 1e-6) {
                // Each iteration moves one sample horizontally towards the sun; rise is the ray's
                // height gain per step.
                double stepx = sun[0] / horiz, stepz = sun[2] / horiz; // one sample per step
                double rise = a * sun[1] / horiz;
                // The ray starts a little above the sample's own height.
                double fx = i, fz = j, ray = c + 0.05;
                for (int t = 1; t < 4 * n; t++) {
                    fx += stepx, fz += stepz, ray += rise;
                    // The march stops once the ray is above the highest height, since nothing can
                    // shade it there, or when it leaves the grid.
                    if (ray > hi || fx < 0 || fz < 0 || fx > n - 1 || fz > n - 1) break;
                    double below = grid_height(h, n, fx, fz) - ray;
                    if (below > 0) {
                        // Penumbra: how far the ray is below ground, divided by 0.3 + 0.02·t·a.
                        // For example, at t = 50 with a = 2 the divisor is 2.3, so 1.15 below
                        // gives half shadow.
                        double s = below / (0.3 + 0.02 * t * a);
                        if (s > shadow) shadow = s;
                        if (shadow >= 1) {
                            shadow = 1;
                            break;
                        }
                    }
                }
            }
            (*lit)[idx] = (uint8_t)(255 - (int)(shadow * 255 + 0.5));
            // sh is the lit fraction in [0, 1], read back from the rounded byte.
            double sh = (*lit)[idx] / 255.0;
            // Hollows a little darker and crests a little brighter than the sun alone makes
            // them, so ruts, lips and berm tops read from above.
            double mean = 0;
            // The 7×7 mean is taken over neighbours inside the grid only, so edge samples average
            // fewer heights.
            int taken = 0;
            for (int dj = -3; dj <= 3; dj++) {
                for (int di = -3; di <= 3; di++) {
                    int si = i + di, sj = j + dj;
                    if (si < 0 || sj < 0 || si >= n || sj >= n) continue;
                    mean += h[(size_t)si + (size_t)sj * n];
                    taken++;
                }
            }
            // For example, a sample 0.5 above its neighbours' mean gets relief 1.06; the factor is
            // clamped to [0.8, 1.12].
            double relief = 1 + 0.12 * (c - mean / taken);
            relief = relief < 0.8 ? 0.8 : relief > 1.12 ? 1.12 : relief;
            for (int ch = 0; ch < 3; ch++) {
                // For example, sun colour 1, d 1, sh 1, ambient 0.3, relief 1 and albedo 200 give
                // 1.3 × 127.5 = 165.75, stored as 165.
                double v = (g->sun_colour[ch] * d * sh + g->ambient[ch]) * 0.5 * 255 * relief *
                           g->albedo[idx * 3 + ch] / GEN_WHITE_ALBEDO;
                (*shading)[idx * 3 + ch] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v);
            }
        }
    }
}

// Writes data as rel, or as rel + ".gz" when that is smaller, and removes the other one
// so a stale copy from an earlier run cannot shadow it.
static void write_maybe_gzip(DataOut *out, const std::string &rel,
                             const std::vector<uint8_t> &data) {
    // An empty result is treated as a failed compression, and the plain file is written.
    std::vector<uint8_t> gz = gzip_bytes(data.data(), data.size());
    if (!gz.empty() && gz.size() < data.size()) {
        // The result of remove is not checked, so a file that was never there does no harm.
        remove((out->dir + rel).c_str());
        write_data_file(out, rel + ".gz", gz.data(), gz.size());
    } else {
        remove((out->dir + rel + ".gz").c_str());
        write_data_file(out, rel, data.data(), data.size());
    }
}

static std::vector<uint8_t> text_bytes(const char *text) {
    return std::vector<uint8_t>(text, text + strlen(text));
}

// Writes a track folder. The heightfield is a text header of n, spacing, lo and hi, then ":" and
// the little-endian 16-bit samples. Then come the tilemap, the baked shading as binary PPM, the
// optional shadow PGM, desc and tileinfo, and lighting only when it is non-empty.
void gen_write_track(DataOut *out, const std::string &folder, const GenTerrain *g,
                     const std::string &desc, const std::string &tileinfo,
                     const std::string &lighting, int with_shadows) {
    std::vector<uint16_t> samples;
    std::vector<float> back;
    float lo, hi;
    // gen_bake quantises again from the same heights, so the header range and the baked light
    // agree.
    quantise(g, &samples, &back, &lo, &hi);
    char header[128];
    snprintf(header, sizeof header, "%d %f %f %f\n:", g->n, g->spacing, (double)lo, (double)hi);
    std::vector<uint8_t> hf = text_bytes(header);
    for (uint16_t v : samples) {
        // Low byte first, then high byte.
        hf.push_back((uint8_t)(v & 0xFF));
        hf.push_back((uint8_t)(v >> 8));
    }
    write_maybe_gzip(out, folder + "/terrain.hf", hf);
    write_maybe_gzip(out, folder + "/tilemap", g->tilemap);

    std::vector<uint8_t> shading, lit;
    gen_bake(g, &shading, &lit);
    // The header buffer is reused for the image headers, each of size N × N.
    snprintf(header, sizeof header, "P6\n%d %d\n255\n", g->N, g->N);
    std::vector<uint8_t> ppm = text_bytes(header);
    ppm.insert(ppm.end(), shading.begin(), shading.end());
    write_maybe_gzip(out, folder + "/shadingx2.ppm", ppm);
    if (with_shadows) {
        snprintf(header, sizeof header, "P5\n%d %d\n255\n", g->N, g->N);
        std::vector<uint8_t> pgm = text_bytes(header);
        pgm.insert(pgm.end(), lit.begin(), lit.end());
        write_maybe_gzip(out, folder + "/shadows.pgm", pgm);
    }
    write_data_file(out, folder + "/desc", desc);
    write_data_file(out, folder + "/tileinfo", tileinfo);
    if (!lighting.empty()) write_data_file(out, folder + "/lighting", lighting);
}
