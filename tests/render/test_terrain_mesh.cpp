// The ground mesh: error pass, refinement and fans over small fields, checked for a
// crack-free counter-clockwise tiling, error bounds, budgets and determinism.
#include "render/terrain_lod.h"
#include "render/terrain_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// The third argument is the side N, so a field can place a feature relative to the field's size,
// as spike and fold_anti do.
typedef std::function<float(int, int, int)> Field; // height of sample (i, j) on N samples

struct NamedField {
    const char *name;
    Field h;
};

// Later tests pick fields by index (0 flat, 1 noise, 3 fold_main, 4 fold_anti), so this order must
// stay.
const NamedField fields[] = {
    {"flat", [](int, int, int) { return 5.0f; }},
    {"noise",
     [](int i, int j, int) {
         // A fixed integer hash of (i, j), so every make_field call gives the same heights; the 10
         // bits kept, divided by 64, span 0 to 15.984375.
         uint32_t v = (uint32_t)i * 73856093u ^ (uint32_t)j * 19349663u;
         v = v * 1103515245u + 12345u;
         return (float)((v >> 16) & 1023) / 64.0f;
     }},
    {"spike", [](int i, int j, int N) { return i == N / 2 + 1 && j == N / 3 ? 40.0f : 0.0f; }},
    {"fold_main", [](int i, int j, int) { return (float)std::abs(i - j); }},
    {"fold_anti", [](int i, int j, int N) { return (float)std::abs(i + j - (N - 1)); }},
};

// heights is indexed i + j * N, with i along x and j along z; lo and hi are the extreme heights,
// later handed to lod_emit.
struct Field2 {
    int n, N;
    std::vector<float> heights;
    float lo, hi;
};

Field2 make_field(int n, const Field &h) {
    Field2 f;
    f.n = n;
    // For n = 7, N = (2 << 7) + 1 = 257 samples a side, so the field spans E = 256 spacings.
    f.N = (2 << n) + 1;
    f.heights.resize((size_t)f.N * f.N);
    // Start beyond any height so the first sample sets both bounds.
    f.lo = 1e30f, f.hi = -1e30f;
    for (int j = 0; j < f.N; j++)
        for (int i = 0; i < f.N; i++) {
            float v = h(i, j, f.N);
            f.heights[(size_t)i + (size_t)j * f.N] = v;
            f.lo = std::min(f.lo, v), f.hi = std::max(f.hi, v);
        }
    return f;
}

// x and z are rounded to integers so edges from different fans compare exactly as keys; y stays a
// float to match the stored heights exactly.
struct Tri {
    int x[3], z[3];
    float y[3];
};

// Each fan is a triangle fan around its first vertex: a fan of count 6 yields (f, f+1, f+2)
// through (f, f+4, f+5), four triangles; a fan with fewer than 3 vertices yields none.
std::vector<Tri> triangles(const TerrainMesh &mesh) {
    std::vector<Tri> out;
    for (const MeshFan &fan : mesh.fans)
        for (int k = 1; k + 1 < fan.count; k++) {
            const MeshVertex *v[3] = {&mesh.vertices[(size_t)fan.first],
                                      &mesh.vertices[(size_t)(fan.first + k)],
                                      &mesh.vertices[(size_t)(fan.first + k + 1)]};
            Tri t;
            for (int c = 0; c < 3; c++) {
                t.x[c] = (int)std::lround(v[c]->x), t.z[c] = (int)std::lround(v[c]->z);
                t.y[c] = v[c]->y;
            }
            out.push_back(t);
        }
    return out;
}

// Twice the signed area seen from above: positive when the front face points up.
long long up_area2(const Tri &t) {
    // Example: (0,0), (0,1), (1,0) gives az = 1, bx = 1, ax = bz = 0, so 1 * 1 - 0 = 1, an
    // up-facing triangle of area one half.
    long long ax = t.x[1] - t.x[0], az = t.z[1] - t.z[0];
    long long bx = t.x[2] - t.x[0], bz = t.z[2] - t.z[0];
    return az * bx - ax * bz;
}

// Checks a mesh seen from above: counter-clockwise triangles covering [0, E]^2 exactly,
// every edge shared by two triangles in opposite directions or lying on the border.
void expect_tiling(const Field2 &f, const TerrainMesh &mesh, const char *what) {
    std::vector<Tri> tris = triangles(mesh);
    // Side of the field in sample spacings; the border test below uses 0 and E.
    int E = f.N - 1;
    long long area = 0;
    std::vector<uint64_t> edges; // (from x, from z, to x, to z), 16 bits each
    // Each coordinate takes 16 bits, enough for E = 256; reversing the endpoints gives the key of
    // the neighbour's matching edge.
    auto key = [](int px, int pz, int qx, int qz) {
        return (uint64_t)px << 48 | (uint64_t)pz << 32 | (uint64_t)qx << 16 | (uint64_t)qz;
    };
    for (const Tri &t : tris) {
        long long a = up_area2(t);
        // Checked before the area is summed, so the total below counts only up-facing,
        // non-degenerate triangles.
        ASSERT_GT(a, 0) << what << ": a triangle faces down or is degenerate";
        area += a;
        for (int c = 0; c < 3; c++) {
            int d = (c + 1) % 3;
            edges.push_back(key(t.x[c], t.z[c], t.x[d], t.z[d]));
            // Vertices must sit exactly on samples with their stored heights, so no vertex is
            // interpolated or displaced.
            EXPECT_EQ(t.y[c], f.heights[(size_t)t.x[c] + (size_t)t.z[c] * f.N]) << what;
        }
    }
    // With every area positive, a total of exactly 2E^2 rules out gaps summed against overlaps
    // only together with the edge checks below.
    EXPECT_EQ(area, 2LL * E * E) << what;
    std::sort(edges.begin(), edges.end());
    // After sorting, equal neighbours mean one directed edge used twice, which happens when two
    // triangles overlap on the same side of it.
    EXPECT_TRUE(std::adjacent_find(edges.begin(), edges.end()) == edges.end())
        << what << ": an edge is drawn twice in one direction";
    int open = 0;
    for (uint64_t e : edges) {
        int px = (int)(e >> 48), pz = (int)(e >> 32 & 0xffff), qx = (int)(e >> 16 & 0xffff),
            qz = (int)(e & 0xffff);
        if (std::binary_search(edges.begin(), edges.end(), key(qx, qz, px, pz))) continue;
        // An unmatched edge is allowed only on the outline of the field; inside, it means a long
        // edge meets two shorter ones or nothing at all.
        bool border = (px == qx && (px == 0 || px == E)) || (pz == qz && (pz == 0 || pz == E));
        if (!border) open++;
    }
    EXPECT_EQ(open, 0) << what << ": T-junctions or cracks";
}

// A budget of -1 runs the whole error pass at once, so it must report completion on this single
// call.
void setup(TerrainLod *lod, const Field2 &f, float detail) {
    lod_init(lod, f.n, 1.0f, detail, f.heights.data());
    ASSERT_EQ(lod_pass_run(lod, -1), 1);
}

// The calls must run in this order: the camera cell feeds refinement, and emission reads the
// refined state, the view for culling and the height range lo..hi.
void frame(TerrainLod *lod, const Field2 &f, const TerrainWindows *w, int finest,
           const float cam[3], const float view[3], TerrainMesh *mesh) {
    int cell[2];
    ASSERT_EQ(lod_camera_cell(lod, cam, cell), 1);
    lod_refine(lod, cam, cell);
    lod_emit(lod, w, finest, cam, view, cell, f.lo, f.hi, mesh);
}

const float down[3] = {0, -1, 0};

} // namespace

// One TerrainLod is reused across all 12 cameras, so each frame refines from the previous frame's
// state; cameras range up to 60 beyond the field on each side and at heights hi + 3, 43 or 83.
TEST(TerrainMesh, TilesTheFieldWithoutCracksFromAnyCamera) {
    std::mt19937 rng(7);
    for (const NamedField &nf : fields) {
        Field2 f = make_field(7, nf.h);
        for (float detail : {0.02f, 0.2f, 2.0f}) {
            TerrainLod lod;
            setup(&lod, f, detail);
            TerrainMesh mesh;
            for (int k = 0; k < 12; k++) {
                std::uniform_real_distribution<float> pos(-60.0f, f.N + 60.0f);
                float cam[3] = {pos(rng), f.hi + 3.0f + (float)(k % 3) * 40.0f, pos(rng)};
                frame(&lod, f, nullptr, 0, cam, down, &mesh);
                std::string what = std::string(nf.name) + " detail " + std::to_string(detail) +
                                   " camera " + std::to_string(cam[0]) + "," +
                                   std::to_string(cam[2]);
                expect_tiling(f, mesh, what.c_str());
                // Stops at the first broken mesh rather than repeating the same failure for every
                // later camera.
                if (HasFailure()) return;
            }
        }
    }
}

TEST(TerrainMesh, FullyRefinedItIsTheHeightQueryTriangulation) {
    for (const NamedField &nf : fields) {
        Field2 f = make_field(7, nf.h);
        TerrainLod lod;
        setup(&lod, f, 0.02f);
        // A radius this large makes every node refine wherever the camera is, giving the finest
        // mesh.
        for (float &r : lod.node_radius) r = 1e30f; // every radius covers the field
        float cam[3] = {100, f.hi + 1, 100};
        TerrainMesh mesh;
        frame(&lod, f, nullptr, 0, cam, down, &mesh);
        std::vector<Tri> tris = triangles(mesh);
        // Two triangles per cell: 2 * 256 * 256 = 131072 for N = 257.
        ASSERT_EQ(tris.size(), (size_t)2 * (f.N - 1) * (f.N - 1)) << nf.name;
        for (const Tri &t : tris) {
            int i = std::min({t.x[0], t.x[1], t.x[2]}), j = std::min({t.z[0], t.z[1], t.z[2]});
            // Every finest triangle is half a unit cell, so twice its area is 1.
            ASSERT_EQ(up_area2(t), 1) << nf.name;
            // The hypotenuse is the one edge whose ends differ in both coordinates.
            for (int c = 0; c < 3; c++) {
                int d = (c + 1) % 3;
                if (t.x[c] == t.x[d] || t.z[c] == t.z[d]) continue;
                // Diagonals alternate like a checkerboard: cell (0,0) splits along the rising
                // diagonal (0,0)-(1,1), cell (1,0) along a falling one.
                bool rising = (t.x[d] - t.x[c]) * (t.z[d] - t.z[c]) > 0;
                EXPECT_EQ(rising, ((i + j) & 1) == 0) << nf.name << " cell " << i << "," << j;
            }
        }
    }
}

// The error every drawn point may have: refinement keeps it within the detail threshold
// times the distance (twice: a missing edge midpoint adds the neighbour's error).
TEST(TerrainMesh, DrawnErrorGrowsNoFasterThanDetailTimesDistance) {
    // The cameras stay over the field, 2 above its highest sample.
    std::mt19937 rng(11);
    for (const NamedField &nf : fields) {
        Field2 f = make_field(7, nf.h);
        for (float detail : {0.01f, 0.05f}) {
            TerrainLod lod;
            setup(&lod, f, detail);
            for (int k = 0; k < 4; k++) {
                std::uniform_real_distribution<float> pos(0.0f, (float)f.N);
                float cam[3] = {pos(rng), f.hi + 2, pos(rng)};
                TerrainMesh mesh;
                frame(&lod, f, nullptr, 0, cam, down, &mesh);
                for (const Tri &t : triangles(mesh)) {
                    // Every sample inside or on the triangle, by barycentric weights.
                    int x0 = std::min({t.x[0], t.x[1], t.x[2]}),
                        x1 = std::max({t.x[0], t.x[1], t.x[2]});
                    int z0 = std::min({t.z[0], t.z[1], t.z[2]}),
                        z1 = std::max({t.z[0], t.z[1], t.z[2]});
                    double area = (double)up_area2(t);
                    for (int z = z0; z <= z1; z++)
                        for (int x = x0; x <= x1; x++) {
                            double w[3];
                            for (int c = 0; c < 3; c++) {
                                int a = (c + 1) % 3, b = (c + 2) % 3;
                                Tri s = t;
                                s.x[c] = x, s.z[c] = z;
                                (void)a, (void)b;
                                // Weight c is the area left when vertex c is moved to the sample,
                                // over the whole area; at vertex 0 itself this gives w = (1, 0,
                                // 0), and the weights sum to 1.
                                w[c] = (double)up_area2(s) / area;
                            }
                            // The small tolerance keeps samples lying exactly on an edge.
                            if (w[0] < -1e-9 || w[1] < -1e-9 || w[2] < -1e-9) continue;
                            double drawn = w[0] * t.y[0] + w[1] * t.y[1] + w[2] * t.y[2];
                            double truth = f.heights[(size_t)x + (size_t)z * f.N];
                            double dist = std::hypot(x - cam[0], z - cam[2]);
                            // At distance 0 only the 1e-3 slack remains, so the sample under the
                            // camera must be drawn exactly.
                            ASSERT_LE(std::fabs(drawn - truth), 2 * detail * dist + 1e-3)
                                << nf.name << " at " << x << "," << z;
                        }
                }
            }
        }
    }
}

TEST(TerrainErrorPass, FlatRadiiAndFoldsRefineOnlyWhereTheDrawnCutMissesThem) {
    Field2 flat = make_field(7, fields[0].h);
    TerrainLod lod;
    setup(&lod, flat, 0.02f);
    auto flat_radius = [&](int level) {
        // Half a node's diagonal at this level, squared; on flat ground every leaf is expected to
        // hold exactly this value.
        float s = lod.extent * std::ldexp(1.0f, -level) * 0.70710678f;
        return s * s;
    };
    // Strides 7 and 9 sample leaves spread over the 128 x 128 grid.
    for (int b = 0; b < 128; b += 9)
        for (int a = 0; a < 128; a += 7)
            EXPECT_FLOAT_EQ(lod.node_radius[(size_t)lod_node(7, a, b)], flat_radius(7));
    // Folds along either diagonal of the field lie on every node's own cut (the one its
    // parent's fan draws), so no node has an error at any level.
    for (int field : {3, 4}) {
        Field2 f = make_field(7, fields[field].h);
        setup(&lod, f, 0.02f);
        for (int level = field == 3 ? 0 : 1; level <= 7; level++) // the root has no parent
            for (int k = 0; k < (1 << level); k++) {
                // The nodes the fold crosses: (k, k) on the main diagonal, (k, 2^level - 1 - k) on
                // the other.
                int a = k, b = field == 3 ? k : (1 << level) - 1 - k;
                ASSERT_FLOAT_EQ(lod_node_error(&lod, level, a, b), flat_radius(level))
                    << fields[field].name << " level " << level << " node " << a << "," << b;
            }
        for (int a = 0; a < 128; a++)
            EXPECT_FLOAT_EQ(lod.node_radius[(size_t)lod_node(7, a, field == 3 ? a : 127 - a)],
                            flat_radius(7));
    }
    // Shifted by one tile, the fold runs along the other diagonal of tiles (a, a - 1): those
    // refine, tiles away from it keep the flat radius.
    Field2 shifted = make_field(7, [](int i, int j, int) { return (float)std::abs(i - j - 2); });
    // setup re-initialises the same TerrainLod for the new heights.
    setup(&lod, shifted, 0.02f);
    for (int a = 1; a < 128; a++)
        EXPECT_GT(lod.node_radius[(size_t)lod_node(7, a, a - 1)], 4 * flat_radius(7)) << a;
    for (int a = 0; a < 120; a++)
        EXPECT_FLOAT_EQ(lod.node_radius[(size_t)lod_node(7, a, a + 6)], flat_radius(7)) << a;
}

TEST(TerrainErrorPass, BudgetedPassEndsWithTheUnbudgetedRadiiDrawingOldOnesMeanwhile) {
    Field2 before = make_field(7, fields[0].h), after = make_field(7, fields[1].h);
    TerrainLod ref;
    setup(&ref, after, 0.03f);
    TerrainLod lod;
    setup(&lod, before, 0.03f);
    // Radii from the flat field, which must stay in place until the budgeted pass ends.
    std::vector<float> old = lod.node_radius;
    // Heights change under the same TerrainLod and the pass restarts, much as a reload would do
    // it.
    lod.heights = after.heights.data();
    lod_pass_start(&lod);
    int calls = 0, done = 0;
    while (!done) {
        done = lod_pass_run(&lod, 1000);
        calls++;
        if (!done) {
            // While unfinished, the pass must not touch node_radius, so frames in between keep
            // drawing with the flat-field radii.
            ASSERT_EQ(0, std::memcmp(old.data(), lod.node_radius.data(), old.size() * 4));
        }
        ASSERT_LT(calls, 1000000);
    }
    // Every level visits about N^2 samples; a call charges at most a row more than 1000.
    EXPECT_GT(calls, 8 * 257 * 257 / 2000);
    // Split or not, the pass must end with radii byte for byte equal to the unbudgeted result.
    EXPECT_EQ(0, std::memcmp(ref.node_radius.data(), lod.node_radius.data(), old.size() * 4));
    EXPECT_EQ(lod_pass_run(&lod, 1000), 1); // nothing left to do
}

TEST(TerrainMesh, SameInputsGiveTheSameBytesAndCamerasOutsideClamp) {
    Field2 f = make_field(7, fields[1].h);
    TerrainLod a, b;
    setup(&a, f, 0.02f);
    setup(&b, f, 0.02f);
    float cam[3] = {77.25f, f.hi + 4, 140.5f}, view[3] = {0.6f, -0.3f, 0.74f};
    TerrainMesh ma, mb;
    frame(&a, f, nullptr, 0, cam, view, &ma);
    float other[3] = {3, f.hi, 250};
    // b draws another camera first, so equal bytes show the mesh does not depend on earlier
    // frames.
    frame(&b, f, nullptr, 0, other, down, &mb); // a different frame first
    frame(&b, f, nullptr, 0, cam, view, &mb);
    ASSERT_EQ(ma.vertices.size(), mb.vertices.size());
    EXPECT_EQ(0, std::memcmp(ma.vertices.data(), mb.vertices.data(),
                             ma.vertices.size() * sizeof(MeshVertex)));
    ASSERT_EQ(ma.fans.size(), mb.fans.size());
    // Looking away, fans wholly behind the camera are left out, the others stay.
    float back[3] = {-0.6f, 0.3f, -0.74f};
    TerrainMesh culled, all;
    frame(&a, f, nullptr, 0, cam, back, &culled);
    frame(&a, f, nullptr, 0, cam, down, &all);
    std::map<std::vector<int>, int> kept;
    for (const Tri &t : triangles(culled)) kept[{t.x[0], t.z[0], t.x[1], t.z[1], t.x[2], t.z[2]}]++;
    int in_front = 0;
    for (const Tri &t : triangles(all)) {
        bool front = false;
        for (int c = 0; c < 3; c++)
            front |= (t.x[c] - cam[0]) * back[0] + (t.y[c] - cam[1]) * back[1] +
                         (t.z[c] - cam[2]) * back[2] >=
                     0;
        if (!front) continue;
        in_front++;
        // Every such triangle must still be emitted, with its vertices in the same order.
        EXPECT_TRUE(kept.count({t.x[0], t.z[0], t.x[1], t.z[1], t.x[2], t.z[2]}));
    }
    EXPECT_GT(in_front, 0);
    // Culling has dropped at least one fan.
    EXPECT_LT(culled.fans.size(), all.fans.size());
    // A camera far outside refines the nearest corner; a non-finite one gives no cell.
    float far[3] = {-1e30f, 10, 1e30f};
    int cell[2];
    ASSERT_EQ(lod_camera_cell(&a, far, cell), 1);
    // The far camera clamps to the corner x = 0, z = max; the window there starts at 124 along z,
    // four leaves from the 128 edge.
    EXPECT_EQ(lod_window_origin(7, 0, cell[0]), 0);
    EXPECT_EQ(lod_window_origin(7, 0, cell[1]), 128 - 4);
    lod_refine(&a, far, cell);
    TerrainMesh md;
    lod_emit(&a, nullptr, 0, far, down, cell, f.lo, f.hi, &md);
    expect_tiling(f, md, "far camera");
    // The leaf in that corner, tile (0, 127), is refined.
    EXPECT_TRUE(a.refine[(size_t)lod_node(7, 0, 127)]);
    float bad[3] = {NAN, 0, 0};
    // A NaN coordinate yields no cell and a return of 0.
    EXPECT_EQ(lod_camera_cell(&a, bad, cell), 0);
}
