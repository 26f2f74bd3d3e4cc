// What the generator ships for the editor with rabbithill: "edinfo" read by the editor's
// own reader holds a gradient over every jump face, lying on the course and following the
// ground; Tilemap Edit on its surface table finds the transition tiles and other pictures.
#include "data/vfile.h"
#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "editor/editor_tilemap.h"
#include "rabbithill_course.h"
#include "track/terrain.h"
#include "track_fixture.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string game_dir = SK_GAME_DIR;

// The faces a rider takes off from or lands on: a tabletop's and a double's take-off and
// landing, and a step-up's take-off, step and ramp down off its plateau.
int faces_of(CourseFeatureKind kind) {
    switch (kind) {
    case FEATURE_TABLETOP:
    case FEATURE_DOUBLE:
        return 2;
    case FEATURE_STEPUP:
        return 3;
    default:
        return 0;
    }
}

// The course centreline "x y z" points of the track folder.
std::vector<float> centreline(const std::string &path) {
    std::vector<float> xz;
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return xz;
    char line[256];
    float x, y, z;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "%f %f %f", &x, &y, &z) == 3) xz.insert(xz.end(), {x, z});
    fclose(f);
    return xz;
}

// Distance in x and z from (x, z) to the closed polyline through the points.
float off_line(const std::vector<float> &xz, float x, float z) {
    float best = 1e30f;
    size_t n = xz.size() / 2;
    for (size_t k = 0; k < n; k++) {
        float ax = xz[2 * k], az = xz[2 * k + 1];
        float bx = xz[2 * ((k + 1) % n)], bz = xz[2 * ((k + 1) % n) + 1];
        float ex = bx - ax, ez = bz - az, l2 = ex * ex + ez * ez;
        float u = l2 > 0 ? ((x - ax) * ex + (z - az) * ez) / l2 : 0;
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        best = std::fmin(best, std::hypot(ax + u * ex - x, az + u * ez - z));
    }
    return best;
}

class ShippedForEditor : public TrackTest {};

TEST_F(ShippedForEditor, RabbithillHasAGradientOverEveryJumpFace) {
    ASSERT_EQ(terrain_load(t_, (game_dir + "/rabbithill").c_str(), 1), 1);
    VFile *vf = vfile_open((game_dir + "/rabbithill/edinfo").c_str(), "rb");
    ASSERT_NE(vf, nullptr);
    std::vector<Gradient> gradients;
    int last = edinfo_scan(vf, &gradients);
    vfile_close(vf);
    int faces = 0;
    for (const CourseFeature &f : rabbithill_features) faces += faces_of(f.kind);
    ASSERT_EQ((int)gradients.size(), faces);
    EXPECT_EQ(last, faces - 1);
    std::vector<float> line = centreline(game_dir + "/rabbithill/centreline");
    ASSERT_GT(line.size(), 200u);
    float worst = 0;
    for (size_t k = 0; k < gradients.size(); k++) {
        SCOPED_TRACE("gradient " + std::to_string(k));
        const Gradient &g = gradients[k];
        // Along the course over a face: both ends on the centreline, a few feet to a few
        // tens of feet apart.
        EXPECT_LT(off_line(line, g.x0, g.z0), 0.25f);
        EXPECT_LT(off_line(line, g.x1, g.z1), 0.25f);
        float len = gradient_length(g);
        EXPECT_GT(len, 5);
        EXPECT_LT(len, 60);
        // A few points, finite, in rising distance from the line's start to its end.
        ASSERT_GE(g.points.size(), 4u);
        ASSERT_LE(g.points.size(), 24u);
        EXPECT_EQ(g.points.front().distance, 0);
        EXPECT_NEAR(g.points.back().distance, len, 0.01f);
        for (size_t p = 0; p < g.points.size(); p++) {
            EXPECT_TRUE(std::isfinite(g.points[p].distance) && std::isfinite(g.points[p].height));
            EXPECT_EQ(g.points[p].segment, SEGMENT_CURVE);
            if (p) {
                EXPECT_GT(g.points[p].distance, g.points[p - 1].distance);
            }
        }
        // The profile is the ground along the line.
        for (float u = 0; u <= len; u += 0.25f) {
            float x = g.x0 + (g.x1 - g.x0) * u / len, z = g.z0 + (g.z1 - g.z0) * u / len;
            float off = std::fabs(profile_height(g, u) - terrain_height(t_, x, z));
            worst = std::fmax(worst, off);
            EXPECT_LT(off, 0.25f) << "at " << u << " of " << len;
        }
    }
    RecordProperty("worst_height_difference", std::to_string(worst));
}

std::string short_name(const Terrain *t, int tile) {
    const std::string &n = t->tiles[tile].name;
    std::string s = n.substr(n.rfind('/') + 1);
    return s.substr(0, s.rfind('.'));
}

int counter = 0;
int next_random() {
    return counter++;
}

// Loam painted into one cell of a grass field turns its eight neighbours into the
// grass-loam tiles whose corners touch it; hard-pack painted diagonally beside that gets a
// grass-hardpack tile on plain grass, while the cell between them, which would need loam
// and hard-pack corners together, keeps its tile; grass painted into grass draws either of
// its two pictures.
TEST_F(ShippedForEditor, TilemapEditFindsRabbithillsTransitions) {
    ASSERT_EQ(terrain_load(t_, (game_dir + "/rabbithill").c_str(), 1), 1);
    int s = t_->tiles_per_side;
    auto named = [&](const std::string &name) {
        for (int k = 0; k < t_->tile_count; k++)
            if (short_name(t_, k) == name) return k;
        return -1;
    };
    int grass = named("grass"), loam = named("loam"), hardpack = named("hardpack");
    ASSERT_TRUE(grass >= 0 && loam >= 0 && hardpack >= 0);
    counter = 0;
    const int u = 20, v = 30; // a cell away from the map's edges
    for (int dv = -3; dv <= 3; dv++)
        for (int du = -3; du <= 3; du++) t_->tilemap[(u + du) + (v + dv) * s] = (uint8_t)grass;
    float sp = t_->spacing;
    CellRect r;
    tilemap_paint(t_, (2 * u + 1) * sp, (2 * v + 1) * sp, 0.5f * sp, loam, next_random, &r);
    std::string painted = short_name(t_, t_->tilemap[u + v * s]);
    EXPECT_TRUE(painted == "loam" || painted == "loam-alt1") << painted;
    struct Neighbour {
        int du, dv;
        const char *tile;
    };
    const Neighbour around[] = {
        {-1, -1, "grass-loam-0001"}, {0, -1, "grass-loam-0011"}, {1, -1, "grass-loam-0010"},
        {-1, 0, "grass-loam-0101"},  {1, 0, "grass-loam-1010"},  {-1, 1, "grass-loam-0100"},
        {0, 1, "grass-loam-1100"},   {1, 1, "grass-loam-1000"},
    };
    for (const Neighbour &n : around)
        EXPECT_EQ(short_name(t_, t_->tilemap[(u + n.du) + (v + n.dv) * s]), n.tile)
            << n.du << ", " << n.dv;
    tilemap_paint(t_, (2 * (u + 2) + 1) * sp, (2 * (v + 2) + 1) * sp, 0.5f * sp, hardpack,
                  next_random, &r);
    EXPECT_EQ(t_->tilemap[(u + 2) + (v + 2) * s], hardpack);
    EXPECT_EQ(short_name(t_, t_->tilemap[(u + 2) + (v + 1) * s]), "grass-hardpack-0011");
    EXPECT_EQ(short_name(t_, t_->tilemap[(u + 1) + (v + 1) * s]), "grass-loam-1000");
    // Grass over grass, twice at the same cell: one picture, then the other.
    std::set<std::string> pictures;
    for (int k = 0; k < 2; k++) {
        tilemap_paint(t_, (2 * (u + 3) + 1) * sp, (2 * v + 1) * sp, 0.5f * sp, grass, next_random,
                      &r);
        pictures.insert(short_name(t_, t_->tilemap[(u + 3) + v * s]));
    }
    EXPECT_EQ(pictures, (std::set<std::string>{"grass", "grass-alt1"}));
}

} // namespace
