// Fuzz target: a small terrain and a wheel pose from the input, thrown at the torus and the
// sphere contact search; a contact must have a finite positive depth and a unit normal that
// does not point down.
//
// Input: one byte for n (1 or 2) and the spacing, then one byte per height sample (N x N),
// then poses of 16 bytes each: centre x, y, z (two bytes each, or eight raw bytes for x when
// the pose's flag byte says so), axle selector and three axle bytes, ring and tube radii
// (shrunk together to reach at most kMostCells cells).
#include "fuzz_reader.h"
#include "bike/ground_contact.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const double kMostCells = 6; // a wheel's reach in cells at most

void check(const GroundHit &hit) {
    if (!std::isfinite(hit.depth) || !(hit.depth > 0)) __builtin_trap();
    if (!std::isfinite(hit.point.x) || !std::isfinite(hit.point.y) || !std::isfinite(hit.point.z))
        __builtin_trap();
    V3 n = hit.normal;
    if (!(n.y >= 0)) __builtin_trap();
    if (!(std::fabs(length(n) - 1) < 1e-9)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzReader in = {data, size};
    uint8_t head = in.byte();
    Terrain t;
    terrain_set_grid(&t, 1 + (head & 1), 0.125f * (1 + (head >> 1)));
    int N = t.samples_per_side, S = t.tiles_per_side;
    std::vector<float> heights((size_t)N * N);
    double scale = (head & 0x80) ? 0.5 : 0.05;
    for (float &h : heights) h = (float)(((int)in.byte() - 128) * scale);
    std::vector<unsigned char> tilemap((size_t)S * S, 0);
    t.heights = heights.data();
    t.tilemap = tilemap.data();
    float lo = heights[0], hi = heights[0];
    for (float h : heights) lo = h < lo ? h : lo, hi = h > hi ? h : hi;
    double extent = t.extent, a = t.spacing;
    for (int pose = 0; pose < 8 && in.left > 0; pose++) {
        uint8_t flags = in.byte();
        V3 c;
        if (flags & 1) {
            c = V3{in.raw_double(), in.word(lo - 4, hi + 4), in.word(-4, extent + 4)};
        } else if (flags & 2) {
            // Exactly on a grid vertex or a cell edge.
            int i = in.byte() % (N + 2) - 1, j = in.byte() % (N + 2) - 1;
            double f = (flags & 4) ? 0.5 : 0;
            c = V3{(i + f) * a, in.word(lo - 3, hi + 3), j * a};
        } else {
            c = V3{in.word(-4, extent + 4), in.word(lo - 40, hi + 4), in.word(-4, extent + 4)};
        }
        V3 axis;
        switch (in.byte() % 5) {
        case 0:
            axis = V3{0, 1, 0};
            break;
        case 1: {
            Vec3 tn = terrain_normal(&t, (float)c.x, (float)c.z);
            axis = V3{tn.x, tn.y, tn.z};
            break;
        }
        case 2:
            axis = V3{1, 0, 0};
            break;
        default:
            axis = V3{in.byte() / 127.5 - 1, in.byte() / 127.5 - 1, in.byte() / 127.5 - 1};
        }
        double R = 0.01 + in.byte() / 255.0 * 6;
        double r = 0.001 + in.byte() / 255.0 * 2;
        // The search walks every cell within reach: a wheel many cells across (6 ft over
        // cells of 1/8 ft) costs thousands of triangles and shows nothing a few cells do not.
        if (R + r > kMostCells * a) {
            double shrink = kMostCells * a / (R + r);
            R *= shrink, r *= shrink;
        }
        GroundHit hit;
        if (find_torus_contact(&t, c, axis, R, r, &hit)) check(hit);
        if (sphere_ground_query(&t, c, r + R / 4, &hit)) check(hit);
    }
    return 0;
}
