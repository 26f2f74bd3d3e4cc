// The scene's plain rules: billboard keys, the stable radix sort, texture batching, bike
// fading and lens flare visibility.
#include "render/scene.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>

namespace {

float clampf(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

// The dot product of p with back, plus extra, is a distance along the backward axis; scaling by
// 1024 keeps 1/1024 steps, and adding 2^24 keeps distances down to -16384 non-negative. For
// example, d = 2.5 gives floor(2560 + 16777216) = 16779776.
int billboard_sort_key(const float back[3], const float p[3], float extra) {
    double d = (double)back[0] * p[0] + (double)back[1] * p[1] + (double)back[2] * p[2] + extra;
    double k = std::floor(d * 1024 + 16777216.0);
    // Keys at or below zero clamp to 0 and keys above INT_MAX clamp to INT_MAX, so every key is
    // non-negative and the unsigned byte passes below sort it in the same order as int.
    if (!(k >= 0)) return 0; // negative or NaN
    if (k > 2147483647.0) return 2147483647;
    return (int)k;
}

// Sorts the indices in order stably by ascending keys[index], so keys must have an entry for every
// index stored in order. It does a least-significant-byte counting sort in four passes of 8 bits,
// ping-ponging between order and scratch.
void billboard_radix_sort(std::vector<uint32_t> *order, const int *keys,
                          std::vector<uint32_t> *scratch) {
    size_t n = order->size();
    scratch->resize(n);
    std::vector<uint32_t> *from = order, *to = scratch;
    for (int shift = 0; shift < 32; shift += 8) {
        // start[b + 1] counts byte b, and the prefix sum then turns start[b] into the first output
        // slot for byte b. Filling slots in input order is what keeps equal keys stable.
        size_t start[257] = {};
        for (size_t i = 0; i < n; i++) start[(((uint32_t)keys[(*from)[i]]) >> shift & 255) + 1]++;
        for (int b = 0; b < 256; b++) start[b + 1] += start[b];
        for (size_t i = 0; i < n; i++) {
            uint32_t idx = (*from)[i];
            (*to)[start[((uint32_t)keys[idx]) >> shift & 255]++] = idx;
        }
        std::vector<uint32_t> *t = from;
        from = to;
        to = t;
    }
    // Four passes leave the result where it started.
}

// Gives a level right vector for sprites, perpendicular to the horizontal view direction. With the
// identity rotation the view is (0, 0, -1), so dx = 0 and dz = -1, which gives right = (1, 0, 0).
void sprite_right(const float rot[9], float right[3]) {
    // The view direction is minus the backward axis (third column); right = dir x up.
    float dx = -rot[2], dz = -rot[8];
    float x = -dz, z = dx;
    float l = std::sqrt(x * x + z * z);
    if (!(l > 1e-6f) || !std::isfinite(l)) {
        // Looking straight up or down: the camera's own right axis, made level.
        x = rot[0], z = rot[6];
        l = std::sqrt(x * x + z * z);
        if (!(l > 1e-6f) || !std::isfinite(l)) x = 1, z = 0, l = 1;
    }
    right[0] = x / l, right[1] = 0, right[2] = z / l;
}

// Projects the billboard's four corners (left or right by half its width, at the base or the top)
// and returns their smallest and largest horizontal view-space tangent. It returns 0 if any corner
// is within 0.01 of the eye, behind it, or not finite.
int billboard_screen_extent(const Billboard &b, const SpriteView &v, float *x0, float *x1) {
    float half = b.height * b.aspect / 2;
    float lo = 0, hi = 0;
    for (int k = 0; k < 4; k++) {
        float side = (k & 1) ? half : -half, up = (k & 2) ? b.height : 0;
        float q[3] = {b.x + v.right[0] * side - v.pos[0], b.y + up - v.pos[1],
                      b.z + v.right[2] * side - v.pos[2]};
        float depth = -(q[0] * v.rot[2] + q[1] * v.rot[5] + q[2] * v.rot[8]);
        if (!(depth > 0.01f)) return 0;
        float x = (q[0] * v.rot[0] + q[1] * v.rot[3] + q[2] * v.rot[6]) / depth;
        if (!std::isfinite(x)) return 0;
        if (k == 0 || x < lo) lo = x;
        if (k == 0 || x > hi) hi = x;
    }
    *x0 = lo, *x1 = hi;
    return 1;
}

// Moves the nearest same-texture billboard found within lookahead places up to directly follow
// entry i, so texture runs get longer. A move is made only if its horizontal screen extent is
// strictly apart from every entry it jumps over. For example, with lookahead 4, textures A B C A
// become A A B C. Lookahead 2 or less makes no moves, and the return value is the number of moves.
int billboard_batch(std::vector<uint32_t> *order, const Billboard *bb, const SpriteView &view,
                    int lookahead) {
    if (lookahead <= 1) return 0;
    std::vector<uint32_t> &o = *order;
    int moves = 0;
    size_t n = o.size();
    for (size_t i = 0; i + 2 < n; i++) {
        int texture = bb[o[i]].texture;
        if (bb[o[i + 1]].texture == texture) continue;
        size_t last = std::min(n - 1, i + (size_t)lookahead - 1);
        for (size_t j = i + 2; j <= last; j++) {
            if (bb[o[j]].texture != texture) continue;
            float a0, a1;
            int ok = billboard_screen_extent(bb[o[j]], view, &a0, &a1);
            for (size_t k = i + 1; ok && k < j; k++) {
                float b0, b1;
                if (!billboard_screen_extent(bb[o[k]], view, &b0, &b1) || !(a1 < b0 || b1 < a0))
                    ok = 0;
            }
            if (ok) {
                uint32_t moved = o[j];
                for (size_t k = j; k > i + 1; k--) o[k] = o[k - 1];
                o[i + 1] = moved;
                moves++;
            }
            break; // only the nearest match is looked at
        }
    }
    return moves;
}

// Ramps linearly from 0 at x = d/2 to 1 at x = d. For example, d = 10 and x = 7.5 give 0.5. A d
// that is not positive (or is NaN), or a non-finite result, gives 1.
float bike_fade_factor(float x, float d) {
    if (!(d > 0)) return 1;
    float f = (x - d / 2) / (d - d / 2);
    if (!std::isfinite(f)) return 1;
    return clampf(f, 0, 1);
}

// v is in eye space with the view along -z. The point counts as on screen only if it is in front
// and inside the tangent frustum. s receives its tangent-space position, for example v = (1, 0,
// -4) gives s = (0.25, 0).
int flare_on_screen(const float v[3], float tan_x, float tan_y, float s[2]) {
    if (!(v[2] < 0)) return 0;
    if (!(std::fabs(v[0]) <= -v[2] * tan_x) || !(std::fabs(v[1]) <= -v[2] * tan_y)) return 0;
    s[0] = v[0] / -v[2];
    s[1] = v[1] / -v[2];
    return 1;
}

// Maps tangent coordinates in [-tan, tan] linearly onto pixels, clamped to the image. For example,
// tan_x = 1, width = 640 and s[0] = 0 give px = 320.
void flare_pixel(const float s[2], float tan_x, float tan_y, int width, int height, int *px,
                 int *py) {
    int x = (int)((s[0] + tan_x) / (2 * tan_x) * width);
    int y = (int)((s[1] + tan_y) / (2 * tan_y) * height);
    *px = x < 0 ? 0 : x >= width ? width - 1 : x;
    *py = y < 0 ? 0 : y >= height ? height - 1 : y;
}

float flare_visibility(const unsigned char rgb[3], float depth, int kind, float view_depth,
                       const float s[2], float tan_x, float tan_y) {
    // The flare counts only where the sampled pixel's three channels all exceed 223.
    if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223) return 0;
    float r = ((-1250.0f / (depth * 4999.75f - 5000.0f)) - 0.25f) * 0.00020001f;
    // Kind 1 tests the read depth against a fixed 0.4. Other kinds compare it with the flare's own
    // view depth, which is passed through the same offset and scale.
    if (kind == 1) {
        if (!(r >= 0.4f)) return 0;
    } else {
        float own = clampf((view_depth - 0.25f) * 0.00020001f, 0, 1);
        if (!(r >= own)) return 0;
    }
    // Fades to 0 over the last 1/32 of the smaller tangent before the frustum edge. With tan 0.64
    // the margin is 0.02, so |s[0]| = 0.63 gives fx = 0.5.
    float margin = std::fmin(tan_x, tan_y) / 32;
    float fx = clampf((tan_x - std::fabs(s[0])) / margin, 0, 1);
    float fy = clampf((tan_y - std::fabs(s[1])) / margin, 0, 1);
    return std::fmin(fx, fy);
}

// A facing_distance of 0 disables turning. Otherwise the statue turns once (facing_distance -
// bias)^2 < (distance * scale)^2. orient rows become right = up x toward, up = (0, 1, 0), and the
// horizontal unit direction toward the camera. It returns 1 only when orient was rewritten.
int statue_face_camera(Statue *s, const float cam[3], float scale, float bias) {
    if (s->facing_distance == 0) return 0;
    float dx = cam[0] - s->x, dy = cam[1] - s->y, dz = cam[2] - s->z;
    float d2 = dx * dx + dy * dy + dz * dz;
    float f = s->facing_distance - bias;
    if (!(f * f < d2 * scale * scale)) return 0;
    float l = std::sqrt(dx * dx + dz * dz);
    // Seen from straight above there is no horizontal direction: keep the last one.
    if (!(l > 1e-6f) || !std::isfinite(l)) return 0;
    const float z[3] = {dx / l, 0, dz / l}, y[3] = {0, 1, 0};
    const float x[3] = {y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2],
                        y[0] * z[1] - y[1] * z[0]};
    for (int k = 0; k < 3; k++) {
        s->orient[0][k] = x[k];
        s->orient[1][k] = y[k];
        s->orient[2][k] = z[k];
    }
    return 1;
}
