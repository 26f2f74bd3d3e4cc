// Brush applications over the ground's heights.
#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

static int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The bounding cell rectangle of the brush disc, clamped to the grid. With spacing 2, x 5 and
// radius 3: i0 = floor(1) = 1 and i1 = ceil(4) = 4.
CellRect brush_cells(const Terrain *t, const Brush &b) {
    CellRect r;
    int last = t->samples_per_side - 1;
    float sp = t->spacing;
    r.i0 = clamp_int((int)std::floor((b.x - b.radius) / sp), 0, last);
    r.i1 = clamp_int((int)std::ceil((b.x + b.radius) / sp), 0, last);
    r.j0 = clamp_int((int)std::floor((b.z - b.radius) / sp), 0, last);
    r.j1 = clamp_int((int)std::ceil((b.z + b.radius) / sp), 0, last);
    return r;
}

// Smooth's disc of r cells: row k (from -rows) spans half[k] cells either side of the
// centre column. Every row of the base that a disc can reach is summed once into running
// sums, so a cell's mean costs one subtraction per disc row instead of one addition per
// disc cell (a wide brush covers a million cells with discs of thousands).
struct DiscSums {
    // n is the samples per side, rows is the disc radius in whole rows, and first_row is the first
    // grid row held in sums.
    int n = 0, rows = 0, first_row = 0;
    std::vector<int> half;     // 2 rows + 1 entries
    long count = 0;            // cells in the disc
    std::vector<double> sums;  // per row from first_row: n + 1 running sums of the base
    const float *base = nullptr;
};

// Each row's half width is floor(sqrt(r² - k²)). For r = 2 the halves are 0, 1, 2, 1, 0, giving a
// count of 13. Sums cover rows j0 - rows to j1 + rows, clamped, so every row a disc can read is
// present.
static void disc_sums_build(DiscSums *d, const Terrain *t, const float *base, float r, int j0,
                            int j1) {
    int n = t->samples_per_side;
    d->n = n, d->base = base, d->rows = (int)std::floor(r);
    d->half.clear();
    d->count = 0;
    for (int k = -d->rows; k <= d->rows; k++) {
        int half = (int)std::floor(std::sqrt(r * r - (float)(k * k)));
        d->half.push_back(half);
        d->count += 2 * half + 1;
    }
    d->first_row = clamp_int(j0 - d->rows, 0, n - 1);
    int last_row = clamp_int(j1 + d->rows, 0, n - 1);
    d->sums.assign((size_t)(last_row - d->first_row + 1) * (size_t)(n + 1), 0.0);
    for (int row = d->first_row; row <= last_row; row++) {
        double *s = &d->sums[(size_t)(row - d->first_row) * (size_t)(n + 1)];
        const float *h = base + (long)row * n;
        // Prefix sums: s[0] is 0 and s[i + 1] is h[0] + ... + h[i], so a span lo..hi sums to s[hi
        // + 1] - s[lo].
        for (int i = 0; i < n; i++) s[i + 1] = s[i] + h[i];
    }
}

// The mean of the base heights over the disc round (i, j), the grid's edge repeated
// outside it.
static float disc_mean(const DiscSums &d, int i, int j) {
    // Rows past the grid are clamped to the edge row. Columns past either edge add the edge sample
    // once per missing cell: at i = 0 with half 2, h[0] * 2 is added and then s[3] - s[0]. The
    // full count is always the divisor.
    int n = d.n;
    double sum = 0;
    for (int k = -d.rows; k <= d.rows; k++) {
        int half = d.half[(size_t)(k + d.rows)];
        int row = clamp_int(j + k, 0, n - 1);
        const double *s = &d.sums[(size_t)(row - d.first_row) * (size_t)(n + 1)];
        const float *h = d.base + (long)row * n;
        int lo = i - half, hi = i + half;
        if (lo < 0) sum += (double)h[0] * -lo, lo = 0;
        if (hi > n - 1) sum += (double)h[n - 1] * (hi - (n - 1)), hi = n - 1;
        if (lo <= hi) sum += s[hi + 1] - s[lo];
    }
    return (float)(sum / (double)d.count);
}

// Full weight inside radius * focus, then a smooth cubic from 1 at the inner radius to 0 at the
// rim. With radius 10, focus 0.5 and d 7.5: t = 0.5 and the weight is 0.5.
static float falloff(float d, float radius, float focus) {
    float inner = radius * focus;
    if (d < inner) return 1;
    float t = (d - inner) / (radius - inner);
    return 2 * t * t * t - 3 * t * t + 1;
}

// This test depends on the four gradient tools being consecutive in the tool order.
static int is_gradient_tool(int tool) {
    return tool >= TOOL_GRADIENT_LINEAR_PAINT && tool <= TOOL_GRADIENT_RADIAL_ADD;
}

// base holds the heights at the stroke's start. A cell is written only when its new change from
// base exceeds the change already there, so passing over a spot again within a stroke does not
// stack. Returns 0, leaving visited untouched, when a gradient tool has no gradient or the smudge
// pointer is under a unit from its anchor.
int brush_apply(Terrain *t, const float *base, Brush *b, CellRect *visited) {
    if (is_gradient_tool(b->tool) && !b->gradient) return 0;
    float ux = 0, uz = 0;
    if (b->tool == TOOL_SMUDGE) {
        // The anchor trails a unit behind the pointer; the ground is pulled from its side.
        float dx = b->anchor[0] - b->x, dz = b->anchor[1] - b->z;
        float d = std::sqrt(dx * dx + dz * dz);
        // !(d >= 1) also rejects NaN. The anchor is then moved to exactly one unit from the
        // pointer, on its old side.
        if (!(d >= 1)) return 0;
        ux = dx / d, uz = dz / d;
        b->anchor[0] = b->x + ux, b->anchor[1] = b->z + uz;
    }
    CellRect r = brush_cells(t, *b);
    int n = t->samples_per_side;
    float sp = t->spacing;
    // The clamped rate is used only by the gradient tools.
    float rate = b->strength < 0 ? 0 : b->strength > 1 ? 1 : b->strength;
    DiscSums disc;
    if (b->tool == TOOL_SMOOTH)
        disc_sums_build(&disc, t, base, b->strength < 1 ? 1 : b->strength > 1024 ? 1024 : b->strength,
                        r.j0, r.j1);
    for (int j = r.j0; j <= r.j1; j++) {
        for (int i = r.i0; i <= r.i1; i++) {
            float cx = (float)i * sp, cz = (float)j * sp;
            float d = std::hypot(cx - b->x, cz - b->z);
            // Cells outside the disc, and NaN distances, are skipped.
            if (!(d < b->radius)) continue;
            float w = falloff(d, b->radius, b->focus);
            long at = i + (long)j * n;
            float base_h = base[at], target = base_h;
            switch (b->tool) {
            case TOOL_RAISE:
                target = base_h + b->strength;
                break;
            case TOOL_LOWER:
                target = base_h - b->strength;
                break;
            case TOOL_SMOOTH: target = disc_mean(disc, i, j); break;
            case TOOL_SMUDGE: {
                double sum = 0;
                int count = 0;
                // Samples the base every half spacing toward the anchor, out to spacing *
                // strength. Strength 2 gives steps 0, 0.5, 1 and 1.5 spacings, 4 samples. Strength
                // 0 gives none, and the target stays at the base.
                for (float s = 0; s < sp * b->strength; s += sp / 2, count++)
                    sum += terrain_height_of(t, base, cx + ux * s, cz + uz * s);
                if (count > 0) target = (float)(sum / count);
                break;
            }
            case TOOL_GRADIENT_LINEAR_PAINT:
                target = gradient_linear_height(*b->gradient, cx, cz);
                break;
            case TOOL_GRADIENT_LINEAR_ADD:
                target = base_h + gradient_linear_height(*b->gradient, cx, cz);
                break;
            case TOOL_GRADIENT_RADIAL_PAINT:
                target = gradient_radial_height(*b->gradient, cx, cz);
                break;
            case TOOL_GRADIENT_RADIAL_ADD:
                target = base_h + gradient_radial_height(*b->gradient, cx, cz);
                break;
            default:
                break;
            }
            float v = base_h + (target - base_h) * w;
            float c = t->heights[at];
            // A change no larger than the current one leaves the cell alone.
            if (!(std::fabs(v - base_h) > std::fabs(c - base_h))) continue;
            if (is_gradient_tool(b->tool)) {
                // Rate-limited: a step of the whole change, not past the value.
                float step = (v - base_h) * rate, moved = c + step;
                // With base 0, target 4, rate 0.25 and current 3, the step is 1 and lands on 4.
                // From 3.5 it would reach 4.5, so it stops at 4.
                v = (step > 0 && moved > v) || (step < 0 && moved < v) ? v : moved;
            }
            if (b->submode == SUBMODE_RAISE_ONLY && v < base_h) v = base_h;
            if (b->submode == SUBMODE_LOWER_ONLY && v > base_h) v = base_h;
            // Protected terrain and non-finite results are never written. min_height and
            // max_height only widen here and never shrink.
            if (t->write_protected || !std::isfinite(v)) continue;
            t->heights[at] = v;
            t->modified = 1;
            if (v < t->min_height) t->min_height = v;
            if (v > t->max_height) t->max_height = v;
        }
    }
    *visited = r;
    return 1;
}

// Snap's block: 2^p cells from the multiple of 2^p at or below the pointer's sample.
static int snap_block(const Terrain *t, float x, float z, float strength, int *i0, int *j0) {
    int last = t->samples_per_side - 1;
    int p = 0;
    while (p < 30 && t->spacing * (float)(1 << p) < strength) p++;
    int block = 1 << p;
    int si = (int)std::floor(x / t->spacing), sj = (int)std::floor(z / t->spacing);
    si = clamp_int(si, 0, last), sj = clamp_int(sj, 0, last);
    *i0 = si / block * block, *j0 = sj / block * block;
    return block;
}

CellRect snap_cells(const Terrain *t, float x, float z, float strength) {
    int i0, j0, last = t->samples_per_side - 1;
    int block = snap_block(t, x, z, strength, &i0, &j0);
    CellRect r;
    // Bounds are inclusive, block + 1 samples per side, so neighbouring blocks share their edge
    // samples.
    r.i0 = i0, r.j0 = j0, r.i1 = std::min(i0 + block, last), r.j1 = std::min(j0 + block, last);
    return r;
}

int snap_apply(Terrain *t, const float *base, float x, float z, float strength, CellRect *visited) {
    int n = t->samples_per_side, last = n - 1;
    int i0, j0;
    int block = snap_block(t, x, z, strength, &i0, &j0);
    // The parity of the block's indices picks the cutting diagonal, so neighbouring blocks
    // alternate like a checkerboard.
    int a = i0 / block, b = j0 / block;
    // Corners past the grid read the clamped edge sample.
    auto corner = [&](int i, int j) {
        return base[(long)clamp_int(i, 0, last) + (long)clamp_int(j, 0, last) * n];
    };
    float h00 = corner(i0, j0), h10 = corner(i0 + block, j0);
    float h01 = corner(i0, j0 + block), h11 = corner(i0 + block, j0 + block);
    CellRect r = snap_cells(t, x, z, strength);
    // Protected terrain stops every write, but visited is still set.
    for (int j = r.j0; j <= r.j1 && !t->write_protected; j++) {
        for (int i = r.i0; i <= r.i1; i++) {
            float u = (float)(i - i0) / (float)block, v = (float)(j - j0) / (float)block, h;
            // Each triangle is a plane through its three corners, so corner (0, 0) gets exactly
            // h00. Cells are overwritten without any comparison to the base.
            if (((a + b) & 1) == 0) // cut from the block's (0, 0) corner to its (1, 1) corner
                h = v <= u ? h10 + (1 - u) * (h00 - h10) + v * (h11 - h10)
                           : h01 + u * (h11 - h01) + (1 - v) * (h00 - h01);
            else // cut from (1, 0) to (0, 1)
                h = u + v <= 1 ? h00 + u * (h10 - h00) + v * (h01 - h00)
                               : h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
            t->heights[i + (long)j * n] = h;
            if (h < t->min_height) t->min_height = h;
            if (h > t->max_height) t->max_height = h;
            t->modified = 1;
        }
    }
    *visited = r;
    return 1;
}
