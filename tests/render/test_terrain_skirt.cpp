// The ground beyond the terrain's edge: the skirt covers the ring outside the grid once,
// faces up, and carries the heights, tiles and shading the physics and composer use there.
#include "render/terrain_skirt.h"
#include "track/terrain.h"
#include "../track/track_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Barycentric weights of (x, z) in the triangle (a, b, c) of a quad, in the xz plane.
bool in_triangle(const SkirtQuad &q, int a, int b, int c, double x, double z, double w[3]) {
    double d = (q.z[b] - q.z[c]) * (q.x[a] - q.x[c]) + (q.x[c] - q.x[b]) * (q.z[a] - q.z[c]);
    if (d == 0) return false;
    w[0] = ((q.z[b] - q.z[c]) * (x - q.x[c]) + (q.x[c] - q.x[b]) * (z - q.z[c])) / d;
    w[1] = ((q.z[c] - q.z[a]) * (x - q.x[c]) + (q.x[a] - q.x[c]) * (z - q.z[c])) / d;
    w[2] = 1 - w[0] - w[1];
    const double eps = -1e-9;
    return w[0] >= eps && w[1] >= eps && w[2] >= eps;
}

class Skirt : public ::testing::Test {
  protected:
    void SetUp() override {
        // 8 x 8 tiles of 4 ft over uneven ground; every tile its own index, and a shading
        // that differs from sample to sample.
        terrain_fill(&t_, 3, 2.0f, [](int i, int j) {
            return (float)(3 + 0.5 * i - 0.25 * j + std::sin(i * 1.3 + j * 0.7));
        });
        int S = t_.tiles_per_side, N = t_.samples_per_side;
        for (int v = 0; v < S; v++)
            for (int u = 0; u < S; u++) t_.tilemap[u + v * S] = (unsigned char)(1 + u + v * S);
        for (int k = 0; k < N * N * 3; k++) t_.shading[k] = (unsigned char)(40 + k * 7 % 200);
    }
    void TearDown() override { terrain_release(&t_); }
    Terrain t_;
};

TEST_F(Skirt, CoversTheRingOnceWithTheHeightsTilesAndShadingBeyondTheEdge) {
    const float reach = 30;
    std::vector<SkirtQuad> quads;
    terrain_skirt_build(&t_, reach, &quads);
    int N = t_.samples_per_side;
    ASSERT_EQ(quads.size(), (size_t)(4 * (N - 1) + 4));
    for (const SkirtQuad &q : quads) {
        double ax = q.x[1] - q.x[0], az = q.z[1] - q.z[0];
        double bx = q.x[2] - q.x[0], bz = q.z[2] - q.z[0];
        EXPECT_GT(az * bx - ax * bz, 0) << "a quad faces down and would be culled from above";
    }
    const float e = t_.extent;
    int checked = 0;
    // Points all round the outside, off the sample lines so no point sits on a seam.
    for (double z = -reach + 0.37; z < e + reach; z += 0.83)
        for (double x = -reach + 0.41; x < e + reach; x += 0.79) {
            if (x > 0 && x < e && z > 0 && z < e) continue;
            int covering = 0;
            double y = 0;
            const SkirtQuad *hit = nullptr;
            for (const SkirtQuad &q : quads) {
                double w[3];
                int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
                for (auto &tr : tri)
                    if (in_triangle(q, tr[0], tr[1], tr[2], x, z, w)) {
                        covering++;
                        y = w[0] * q.y[tr[0]] + w[1] * q.y[tr[1]] + w[2] * q.y[tr[2]];
                        hit = &q;
                        break;
                    }
            }
            ASSERT_EQ(covering, 1) << "at " << x << ", " << z;
            EXPECT_NEAR(y, terrain_height(&t_, (float)x, (float)z), 1e-4) << x << ", " << z;
            EXPECT_EQ(hit->tile, terrain_tile_at(&t_, (float)x, (float)z)) << x << ", " << z;
            // The shading is the nearest border sample's.
            int i = (int)std::lround(std::min<double>(std::max<double>(x, 0), e) / t_.spacing);
            int j = (int)std::lround(std::min<double>(std::max<double>(z, 0), e) / t_.spacing);
            const unsigned char *s = &t_.shading[(size_t)(i + j * N) * 3];
            bool any = false;
            for (int k = 0; k < 4; k++) any |= hit->rgb[k][0] == s[0] && hit->rgb[k][2] == s[2];
            EXPECT_TRUE(any) << "the shading of the border sample nearest " << x << ", " << z;
            checked++;
        }
    EXPECT_GT(checked, 1000);
}

TEST_F(Skirt, NothingWithoutHeights) {
    terrain_release(&t_);
    std::vector<SkirtQuad> quads(3);
    terrain_skirt_build(&t_, 10, &quads);
    EXPECT_TRUE(quads.empty());
}

} // namespace
