// The generated tracks as the game and the track tool see them: the courses of rabbithill
// and saltdunes, their surfaces, jumps and berms, ironbowl's stadium floor, night lighting
// and furniture, the flat proving ground, the generator's determinism and skarvex-track's
// reports and failures; the timing gates, objects, centrelines and models the generator
// derives from each course.
#include "datagen_qm.h"
#include "ironbowl_course.h"
#include "rabbithill_course.h"
#include "saltdunes_course.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"
#include "track_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/wait.h>

namespace {

// Runs a command; returns its exit status and its standard output and error together.
int run(const std::string &cmd, std::string *out) {
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string game_dir = SK_GAME_DIR;
const std::string track_tool = std::string(SK_BIN_DIR) + "/skarvex-track";

class TrackData : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        rabbithill_build_course(&course_);
    }
    Course course_;
};

TEST_F(TrackData, RabbithillLoadsWithItsSurfacesJumpsAndBerms) {
    ASSERT_EQ(terrain_load(t_, (game_dir + "/rabbithill").c_str(), 1), 1);
    EXPECT_GE(t_->extent, 1000);
    // The six plain surfaces, two other pictures and 4 x 14 transitions for the editor.
    ASSERT_EQ(t_->tile_count, 64);
    long cells = (long)t_->tiles_per_side * t_->tiles_per_side;
    std::vector<long> used(256, 0);
    for (long k = 0; k < cells; k++) used[t_->tilemap[k]]++;
    for (int k = 0; k < 6; k++) EXPECT_GT(used[k], 500) << "tile " << k;
    // The editor's tiles come after them and the map does not use them: the ground rides
    // as it did before they were added.
    for (int k = 6; k < t_->tile_count; k++) EXPECT_EQ(used[k], 0) << "tile " << k;
    // Off-track grass grips less than any riding surface, at every speed.
    for (float s : {0.0f, 10.0f, 40.0f, 80.0f})
        for (int k = 1; k < 6; k++)
            EXPECT_LT(tile_friction(&t_->tiles[RH_GRASS], s), tile_friction(&t_->tiles[k], s));
    // The centreline runs on track surface all the way round.
    for (size_t k = 0; k < course_.x.size(); k += 4)
        ASSERT_NE(terrain_tile_at(t_, (float)course_.x[k], (float)course_.z[k]), RH_GRASS)
            << k * COURSE_STEP;
    // Every jump rises above its bed on the ground as loaded.
    for (const CourseFeature &f : rabbithill_features) {
        if (f.kind == FEATURE_WHOOPS || f.kind == FEATURE_ROLLERS) continue;
        double s0 = course_.point_s[f.point] + f.offset, best = 0;
        for (double u = 0; u < f.len1 + f.len2 + 10; u += 0.5) {
            int k = course_index(&course_, s0 + u);
            double above =
                terrain_height(t_, (float)course_.x[k], (float)course_.z[k]) - course_.bed[k];
            best = std::fmax(best, above);
        }
        EXPECT_GT(best, 0.8 * f.height) << "feature at point " << f.point;
    }
    // In turn 1 the outer edge stands well above the inner edge: a berm.
    double s1 = course_.point_s[6];
    int k = course_index(&course_, s1);
    double kx = course_.x[k], kz = course_.z[k];
    int k2 = course_index(&course_, s1 + 2);
    double tx = course_.x[k2] - kx, tz = course_.z[k2] - kz, tl = std::sqrt(tx * tx + tz * tz);
    double lx = tz / tl, lz = -tx / tl; // the left of travel: the inside of this left turn
    double w = course_.half[k] * 0.9;
    float inner = terrain_height(t_, (float)(kx + lx * w), (float)(kz + lz * w));
    float outer = terrain_height(t_, (float)(kx - lx * w), (float)(kz - lz * w));
    EXPECT_GT(outer - inner, 2.5f);
    // The start area is level enough for a gate across it.
    const CoursePoint &gate = rabbithill_points[rabbithill_gate_point];
    float lo = 1e9f, hi = -1e9f;
    for (float dz = -70; dz <= 70; dz += 5) {
        float h = terrain_height(t_, (float)gate.x, (float)(gate.z + dz));
        lo = std::fmin(lo, h), hi = std::fmax(hi, h);
    }
    EXPECT_LT(hi - lo, 1.5f);
    EXPECT_EQ(terrain_tile_at(t_, (float)gate.x - 10, (float)gate.z), RH_STARTPAD);
    // Some ground lies in shadow, most in sunshine.
    long n2 = (long)t_->samples_per_side * t_->samples_per_side, dark = 0;
    for (long s = 0; s < n2; s++) dark += t_->shadows[s] > 128;
    EXPECT_GT(dark, n2 / 2000);
    EXPECT_LT(dark, n2 / 10);
}

// The short name of a tile: its texture's file name without folder and extension.
std::string short_name(const Tile &tile) {
    std::string s = tile.name.substr(tile.name.rfind('/') + 1);
    return s.substr(0, s.rfind('.'));
}

int tile_index(const Terrain *t, const std::string &name) {
    for (int k = 0; k < t->tile_count; k++)
        if (short_name(t->tiles[k]) == name) return k;
    return -1;
}

// Every surface value of tile m lies between those of tiles a and b (at several speeds).
void expect_between(const Tile &m, const Tile &a, const Tile &b) {
    auto between = [](double v, double x, double y, const char *what, double s) {
        EXPECT_GE(v, std::fmin(x, y) - 1e-4) << what << " at " << s;
        EXPECT_LE(v, std::fmax(x, y) + 1e-4) << what << " at " << s;
    };
    for (float s : {0.0f, 1.0f, 10.0f, 25.0f, 35.0f, 50.0f, 80.0f, 120.0f}) {
        between(tile_friction(&m, s), tile_friction(&a, s), tile_friction(&b, s), "friction", s);
        float rm[2], ra[2], rb[2];
        tile_roll_resist(&m, s, &rm[0], &rm[1]);
        tile_roll_resist(&a, s, &ra[0], &ra[1]);
        tile_roll_resist(&b, s, &rb[0], &rb[1]);
        for (int v = 0; v < 2; v++) between(rm[v], ra[v], rb[v], "roll_resist", s);
    }
    const RoostType &r = m.roost[0], &ra = a.roost[0], &rb = b.roost[0];
    EXPECT_EQ(r.kind, 1);
    between(r.count, ra.count, rb.count, "roost count", 0);
    between(r.dig, ra.dig, rb.dig, "roost dig", 0);
    between(r.size, ra.size, rb.size, "roost size", 0);
    between(r.r, ra.r, rb.r, "roost r", 0);
    between(r.g, ra.g, rb.g, "roost g", 0);
    between(r.b, ra.b, rb.b, "roost b", 0);
}

// The editor's tiles of rabbithill: every transition tile's code names its two grounds and
// its corner mask and its surface lies between theirs, nearer the ground of more corners;
// the other pictures of grass and loam code as those tiles and ride the same.
TEST_F(TrackData, RabbithillTransitionTilesCodeTheirCornersAndMixTheirSurfaces) {
    ASSERT_EQ(terrain_load(t_, (game_dir + "/rabbithill").c_str(), 1), 1);
    struct Alt {
        const char *name, *base;
    };
    for (const Alt &alt : {Alt{"grass-alt1", "grass"}, Alt{"loam-alt1", "loam"}}) {
        SCOPED_TRACE(alt.name);
        int k = tile_index(t_, alt.name), base = tile_index(t_, alt.base);
        ASSERT_GE(k, 6);
        ASSERT_GE(base, 0);
        EXPECT_EQ(t_->tiles[k].transition, base << 16 | base << 8);
        expect_between(t_->tiles[k], t_->tiles[base], t_->tiles[base]);
    }
    const char *pairs[][2] = {
        {"grass", "loam"}, {"grass", "hardpack"}, {"grass", "sand"}, {"loam", "ruts"}};
    int found = 0;
    for (const auto &pair : pairs) {
        int a = tile_index(t_, pair[0]), b = tile_index(t_, pair[1]);
        ASSERT_TRUE(a >= 0 && a < 6 && b >= 0 && b < 6) << pair[0] << " " << pair[1];
        // Grip at 20 ft/s by the number of corners showing B: 0 is A itself, 4 is B.
        float by_corners[5] = {tile_friction(&t_->tiles[a], 20), -1, -1, -1,
                               tile_friction(&t_->tiles[b], 20)};
        for (int mask = 1; mask < 15; mask++) {
            char name[64];
            snprintf(name, sizeof name, "%s-%s-%d%d%d%d", pair[0], pair[1], mask >> 3 & 1,
                     mask >> 2 & 1, mask >> 1 & 1, mask & 1);
            SCOPED_TRACE(name);
            int k = tile_index(t_, name);
            ASSERT_GE(k, 8) << "appended after the plain tiles and the other pictures";
            found++;
            EXPECT_EQ(t_->tiles[k].name, std::string("@ground/") + name + ".png");
            const int32_t code = t_->tiles[k].transition;
            EXPECT_EQ(code >> 16 & 255, a);
            EXPECT_EQ(code >> 8 & 255, b);
            EXPECT_EQ(code & 255, mask);
            expect_between(t_->tiles[k], t_->tiles[a], t_->tiles[b]);
            int corners = (mask & 1) + (mask >> 1 & 1) + (mask >> 2 & 1) + (mask >> 3 & 1);
            float f = tile_friction(&t_->tiles[k], 20);
            if (by_corners[corners] < 0) by_corners[corners] = f;
            EXPECT_FLOAT_EQ(f, by_corners[corners]) << "tiles of as many corners ride alike";
        }
        // More corners of B, nearer B's grip.
        for (int c = 1; c <= 4; c++)
            EXPECT_LT(std::fabs(by_corners[4] - by_corners[c]),
                      std::fabs(by_corners[4] - by_corners[c - 1]))
                << pair[0] << "-" << pair[1] << ", " << c << " corners";
    }
    EXPECT_EQ(found, 4 * 14);
}

// The sand track: deep sand is the main riding surface and the heaviest going of all, the
// loose dune sand off the track grips least, the course climbs and falls over the dunes,
// the bowls are banked, the start pad is level, and the sun stands high in its own sky.
TEST_F(TrackData, SaltdunesRidesDeepSandOverDunesWithBankedBowls) {
    Course c;
    saltdunes_build_course(&c);
    ASSERT_EQ(terrain_load(t_, (game_dir + "/saltdunes").c_str(), 1), 1);
    ASSERT_EQ(t_->tile_count, 5);
    long cells = (long)t_->tiles_per_side * t_->tiles_per_side;
    std::vector<long> used(256, 0);
    for (long k = 0; k < cells; k++) used[t_->tilemap[k]]++;
    for (int k = 0; k < 5; k++) EXPECT_GT(used[k], 500) << "tile " << k;
    const Tile *tiles = t_->tiles;
    for (float v : {0.0f, 10.0f, 40.0f, 80.0f}) {
        SCOPED_TRACE(v);
        for (int k = 1; k < 5; k++)
            EXPECT_LT(tile_friction(&tiles[SD_DUNE], v), tile_friction(&tiles[k], v)) << k;
        float deep[2], other[2];
        tile_roll_resist(&tiles[SD_DEEPSAND], v, &deep[0], &deep[1]);
        for (int k : {SD_PACKED, SD_CHURNED, SD_STARTPAD}) {
            EXPECT_LT(tile_friction(&tiles[SD_DEEPSAND], v), tile_friction(&tiles[k], v)) << k;
            tile_roll_resist(&tiles[k], v, &other[0], &other[1]);
            EXPECT_GT(deep[0], other[0]) << k;
            EXPECT_GT(deep[1], other[1]) << k;
        }
    }
    // A spinning wheel throws more of the deep sand, and digs deeper, than of any other.
    auto thrown = [&](int k) {
        double sum = 0;
        for (const RoostType &r : tiles[k].roost) sum += r.kind ? r.count * r.dig : 0;
        return sum;
    };
    for (int k : {SD_DUNE, SD_PACKED, SD_CHURNED, SD_STARTPAD})
        EXPECT_GT(thrown(SD_DEEPSAND), 1.5 * thrown(k)) << k;
    // The centreline is on track surface all round, most of it in deep or churned sand.
    int sand = 0, n = (int)c.x.size(), taken = 0;
    for (int k = 0; k < n; k += 4, taken++) {
        int tile = terrain_tile_at(t_, (float)c.x[k], (float)c.z[k]);
        ASSERT_NE(tile, SD_DUNE) << k * COURSE_STEP;
        sand += tile == SD_DEEPSAND || tile == SD_CHURNED;
    }
    EXPECT_GT(sand, taken * 3 / 4);
    // The bed climbs from the beach over the dunes: high points well above the start.
    double lo = *std::min_element(c.bed.begin(), c.bed.end());
    double hi = *std::max_element(c.bed.begin(), c.bed.end());
    EXPECT_GT(hi - lo, 25);
    // Every jump rises above its bed on the ground as loaded.
    for (int i = 0; i < saltdunes_feature_count; i++) {
        const CourseFeature &f = saltdunes_features[i];
        if (f.kind == FEATURE_WHOOPS || f.kind == FEATURE_ROLLERS) continue;
        double s0 = c.point_s[f.point] + f.offset, best = 0;
        for (double u = 0; u < f.len1 + f.len2 + 10; u += 0.5) {
            int k = course_index(&c, s0 + u);
            double above = terrain_height(t_, (float)c.x[k], (float)c.z[k]) - c.bed[k];
            best = std::fmax(best, above);
        }
        EXPECT_GT(best, 0.8 * f.height) << "feature at point " << f.point;
    }
    // The long whoops: every bump of the run stands up from the track.
    const CourseFeature &whoops = saltdunes_features[3];
    ASSERT_EQ(whoops.kind, FEATURE_WHOOPS);
    ASSERT_GE(whoops.count, 20);
    for (int b = 0; b < whoops.count; b++) {
        int top =
            course_index(&c, c.point_s[whoops.point] + whoops.offset + (b + 0.5) * whoops.len1);
        int foot = course_index(&c, c.point_s[whoops.point] + whoops.offset + b * whoops.len1);
        double rise = terrain_height(t_, (float)c.x[top], (float)c.z[top]) -
                      terrain_height(t_, (float)c.x[foot], (float)c.z[foot]);
        EXPECT_GT(rise, 0.5 * whoops.height) << "whoop " << b;
    }
    // Turn 1 is a banked bowl: the outer edge well above the inner all through it.
    for (double u : {-30.0, 0.0, 30.0}) {
        int k = course_index(&c, c.point_s[7] + u);
        int k2 = course_index(&c, c.point_s[7] + u + 2);
        double tx = c.x[k2] - c.x[k], tz = c.z[k2] - c.z[k], tl = std::sqrt(tx * tx + tz * tz);
        double lx = tz / tl, lz = -tx / tl; // the left of travel: the inside of this left turn
        double w = c.half[k] * 0.9;
        float inner = terrain_height(t_, (float)(c.x[k] + lx * w), (float)(c.z[k] + lz * w));
        float outer = terrain_height(t_, (float)(c.x[k] - lx * w), (float)(c.z[k] - lz * w));
        EXPECT_GT(outer - inner, 3.0f) << u << " ft from the middle of the bowl";
    }
    // The start area is level enough for a gate across it, on the start pad.
    const CoursePoint &gate = saltdunes_points[saltdunes_gate_point];
    float glo = 1e9f, ghi = -1e9f;
    for (float dz = -70; dz <= 70; dz += 5) {
        float h = terrain_height(t_, (float)gate.x, (float)(gate.z + dz));
        glo = std::fmin(glo, h), ghi = std::fmax(ghi, h);
    }
    EXPECT_LT(ghi - glo, 1.5f);
    EXPECT_EQ(terrain_tile_at(t_, (float)gate.x - 10, (float)gate.z), SD_STARTPAD);
    // Midday: the sun high, and the track's own sky all round.
    Lighting light;
    ASSERT_EQ(lighting_read(&light, t_, (game_dir + "/saltdunes/lighting").c_str()), 1);
    EXPECT_GT(light.sun_dir[1], 0.9f);
    static const char *faces[] = {"n", "e", "s", "w", "u"};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(std::string(light.sky_name[k]),
                  std::string("@sky-saltdunes-") + faces[k] + ".ppm");
    lighting_release(&light);
}

TEST_F(TrackData, ProvingGroundIsFlatWithOneSurface) {
    ASSERT_EQ(terrain_load(t_, (game_dir + "/proving").c_str(), 1), 1);
    EXPECT_GE(t_->extent, 1000);
    EXPECT_EQ(t_->tile_count, 1);
    long n2 = (long)t_->samples_per_side * t_->samples_per_side;
    for (long s = 0; s < n2; s++) ASSERT_EQ(t_->heights[s], t_->heights[0]);
    for (float s : {0.0f, 30.0f, 100.0f}) EXPECT_FLOAT_EQ(tile_friction(&t_->tiles[0], s), 1.0f);
    Vec3 n = terrain_normal(t_, 500.5f, 700.25f);
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.z, 0);
}

TEST_F(TrackData, GeneratorIsDeterministic) {
    std::string out;
    std::string gen = std::string(SK_BIN_DIR) + "/skarvex-datagen";
    ASSERT_EQ(run(gen + " " + dir_ + "/a", &out), 0) << out;
    ASSERT_EQ(run(gen + " " + dir_ + "/b", &out), 0) << out;
    ASSERT_EQ(run("diff -r " + dir_ + "/a " + dir_ + "/b", &out), 0) << out;
    // The game folder holds the same output (the build ran this generator).
    for (const char *track : {"rabbithill", "saltdunes", "ironbowl"}) {
        std::string name = std::string("/") + track + "/terrain.hf.gz";
        ASSERT_EQ(run("cmp " + dir_ + "/a" + name + " " + game_dir + name, &out), 0) << out;
    }
}

TEST_F(TrackData, TrackToolReportsAndProbes) {
    std::string out;
    ASSERT_EQ(run(track_tool + " info " + game_dir + "/rabbithill", &out), 0) << out;
    EXPECT_NE(out.find("1025 x 1025 samples"), std::string::npos) << out;
    EXPECT_NE(out.find("1280.00 ft x 1280.00 ft"), std::string::npos) << out;
    EXPECT_NE(out.find("@ground/sand.png"), std::string::npos) << out;
    ASSERT_EQ(terrain_load(t_, (game_dir + "/rabbithill").c_str(), 1), 1);
    float x = 367.5f, z = 837;
    ASSERT_EQ(run(track_tool + " probe " + game_dir + "/rabbithill 367.5 837", &out), 0) << out;
    float h;
    ASSERT_EQ(sscanf(out.c_str() + out.find("height:"), "height: %f", &h), 1) << out;
    EXPECT_NEAR(h, terrain_height(t_, x, z), 1e-3f);
    char tile[64];
    snprintf(tile, sizeof tile, "tile:     %d ", terrain_tile_at(t_, x, z));
    EXPECT_NE(out.find(tile), std::string::npos) << out;
    ASSERT_EQ(run(track_tool + " info " + game_dir + "/proving", &out), 0) << out;
    EXPECT_NE(out.find("tiles:    1"), std::string::npos) << out;
}

TEST_F(TrackData, TrackToolFailsWithTheLoadersMessages) {
    std::string out;
    EXPECT_EQ(run(track_tool + " info " + dir_ + "/nothing", &out), 1);
    EXPECT_EQ(out, "Can't open '" + dir_ + "/nothing/terrain.hf'\n");
    write_track(dir_, 7, 1);
    put_file(path("terrain.hf"), "13 1 0 1\n");
    EXPECT_EQ(run(track_tool + " probe " + dir_ + " 1 2", &out), 1);
    EXPECT_EQ(out, "Bad height field size 13 (must be 7 to 11)\nError reading heights\n");
    EXPECT_EQ(run(track_tool + " probe " + dir_ + " 1 z", &out), 1);
    EXPECT_NE(run(track_tool + " frobnicate " + dir_, &out), 0);
}

// ---- what the generator derives from the course ----

std::vector<std::string> file_lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t line_index(const std::vector<std::string> &lines, const std::string &word) {
    for (size_t k = 0; k < lines.size(); k++)
        if (lines[k] == word) return k;
    return lines.size();
}

std::vector<int> ints_of(const std::string &line) {
    std::istringstream in(line);
    std::vector<int> v;
    for (int x; in >> x;) v.push_back(x);
    return v;
}

// The nearest resampled centreline point to (x, z) and its distance.
int nearest_point(const Course &c, double x, double z, double *dist) {
    int best = 0;
    double bd = 1e30;
    for (size_t k = 0; k < c.x.size(); k++) {
        double dx = c.x[k] - x, dz = c.z[k] - z, d = dx * dx + dz * dz;
        if (d < bd) bd = d, best = (int)k;
    }
    *dist = std::sqrt(bd);
    return best;
}

// How far (x, z) keeps clear of the riding surface anywhere on the course.
double clear_of_course(const Course &c, double x, double z) {
    double best = 1e30;
    for (size_t k = 0; k < c.x.size(); k++) {
        double dx = c.x[k] - x, dz = c.z[k] - z;
        best = std::fmin(best, std::sqrt(dx * dx + dz * dz) - c.half[k]);
    }
    return best;
}

void tangent_at(const Course &c, int k, double *tx, double *tz) {
    int n = (int)c.x.size(), a = (k - 4 + n) % n, b = (k + 4) % n;
    double x = c.x[b] - c.x[a], z = c.z[b] - c.z[a], l = std::sqrt(x * x + z * z);
    *tx = x / l, *tz = z / l;
}

// The game's gate test on the horizontal offset from the checkpoint.
bool in_gate(const Checkpoint &g, double x, double z) {
    double dx = x - g.pos[0], dz = z - g.pos[2];
    return dx * dx + dz * dz <= g.radius * g.radius && dx * g.dir[0] + dz * g.dir[2] >= 0;
}

// A generated course and what its track's checks need to know of it.
struct CourseCase {
    const char *folder;            // the track folder
    void (*build)(Course *);       // the resampled course as the generator lays it
    const CoursePoint *points;     // its control points
    int gate_point;                // the control point of the start gate
    const CourseFeature *features; // its jumps and bumps
    int feature_count;             // entries of features
    double min_length, max_length; // of the lap (ft)
    double extent;                 // side of the ground (ft)
    const char *scenery;           // in the name of every scenery billboard's picture
    int scenery_least;             // at least this many of them
    double scenery_clear;          // each this far clear of the riding surface (ft)
};

const CourseCase kCourses[] = {
    {"rabbithill", rabbithill_build_course, rabbithill_points, rabbithill_gate_point,
     rabbithill_features, rabbithill_feature_count, 4800, 5800, 1280, "tree", 50, 20},
    {"saltdunes", saltdunes_build_course, saltdunes_points, saltdunes_gate_point,
     saltdunes_features, saltdunes_feature_count, 4800, 5800, 1536, "dunegrass", 200, 12},
    // A supercross lap: well under half a mile; the stadium's banners are its only boards.
    {"ironbowl", ironbowl_build_course, ironbowl_points, ironbowl_gate_point, ironbowl_features,
     ironbowl_feature_count, 1800, 2600, 896, nullptr, 0, 0},
};

// Test names and messages show the track by its folder.
void PrintTo(const CourseCase &c, std::ostream *os) {
    *os << c.folder;
}

class GeneratedCourse : public TrackTest, public ::testing::WithParamInterface<CourseCase> {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        GetParam().build(&course_);
        ASSERT_EQ(terrain_load(t_, (game_dir + "/" + GetParam().folder).c_str(), 1), 1);
    }
    void TearDown() override {
        track_objects_release(&objects_);
        lighting_release(&lighting_);
        shape_cache_clear();
        TrackTest::TearDown();
    }
    std::string file(const char *name) const {
        return game_dir + "/" + GetParam().folder + "/" + name;
    }
    Course course_;
    TrackObjects objects_;
    Lighting lighting_;
};

std::string course_case_name(const ::testing::TestParamInfo<CourseCase> &info) {
    return info.param.folder;
}

INSTANTIATE_TEST_SUITE_P(Tracks, GeneratedCourse, ::testing::ValuesIn(kCourses), course_case_name);

// The courses in open country: scenery, bales and blocks, a sun and its flare.
class GeneratedOpenCourse : public GeneratedCourse {};

INSTANTIATE_TEST_SUITE_P(Tracks, GeneratedOpenCourse, ::testing::Values(kCourses[0], kCourses[1]),
                         course_case_name);

class GeneratedIronbowl : public GeneratedCourse {};

INSTANTIATE_TEST_SUITE_P(Track, GeneratedIronbowl, ::testing::Values(kCourses[2]),
                         course_case_name);

// A mile round the outdoor tracks, a short lap of the stadium floor; 40 riders fit the
// start, and no piece of a course comes near another or the edge of the ground.
TEST_P(GeneratedCourse, CourseHasItsLengthAndNeverCrossesItself) {
    const CourseCase &c = GetParam();
    EXPECT_GT(course_.length, c.min_length);
    EXPECT_LT(course_.length, c.max_length);
    EXPECT_GE(c.points[c.gate_point].width, 140); // 40 riders at 3.5 ft
    // Pieces of the course far apart along the loop keep clear of each other.
    int n = (int)course_.x.size(), step = 8;
    for (int a = 0; a < n; a += step) {
        for (int b = a + step; b < n; b += step) {
            double along = std::fmin(b - a, n - (b - a)) * COURSE_STEP;
            if (along < 300) continue;
            double dx = course_.x[a] - course_.x[b], dz = course_.z[a] - course_.z[b];
            double need = course_.half[a] + course_.half[b] + 20;
            ASSERT_GT(std::sqrt(dx * dx + dz * dz), need)
                << a * COURSE_STEP << " " << b * COURSE_STEP;
        }
    }
    // The whole course lies on the ground with room to spare.
    EXPECT_NEAR(t_->extent, c.extent, 2);
    for (int k = 0; k < n; k++) {
        ASSERT_GT(course_.x[k] - course_.half[k], 40);
        ASSERT_GT(course_.z[k] - course_.half[k], 40);
        ASSERT_LT(course_.x[k] + course_.half[k], c.extent - 40);
        ASSERT_LT(course_.z[k] + course_.half[k], c.extent - 40);
    }
}

TEST_P(GeneratedCourse, TimingGatesReadWholeAndLineUpAcrossTheStraight) {
    auto timing = std::make_unique<TrackTiming>();
    char why[128] = "";
    ASSERT_EQ(load_timing_gates(timing.get(), &objects_, t_, file("timing_gates").c_str(), why,
                                sizeof why),
              1)
        << why;
    // The reader stops quietly at a malformed entry, so every line must have been taken.
    std::vector<std::string> lines = file_lines(file("timing_gates"));
    size_t cp = line_index(lines, "checkpoints:"), fl = line_index(lines, "firstlap:");
    size_t nl = line_index(lines, "normallap:");
    ASSERT_EQ(lines[0], "startinggate:");
    ASSERT_TRUE(cp < fl && fl < nl && nl + 2 == lines.size());
    EXPECT_EQ(timing->slot_count, 40);
    EXPECT_EQ((int)(cp - 1), timing->slot_count);
    EXPECT_EQ((int)(fl - cp - 1), timing->checkpoint_count);
    std::vector<int> first = ints_of(lines[fl + 1]), normal = ints_of(lines[nl + 1]);
    ASSERT_EQ((int)first.size(), timing->first_count);
    ASSERT_EQ((int)normal.size(), timing->normal_count);
    for (int i = 0; i < timing->first_count; i++) EXPECT_EQ(first[i], timing->first_lap[i]);
    int m = timing->checkpoint_count;
    EXPECT_GE(m, course_.length / 100);
    EXPECT_LE(m, course_.length / 60);

    // Each slot faces down the course on the track, its gate 3 ft ahead of it, and no two
    // bikes share room.
    ASSERT_EQ(objects_.statues.size(), 40u);
    for (int i = 0; i < timing->slot_count; i++) {
        const StartSlot &s = timing->slot[i];
        double d, tx, tz;
        int k = nearest_point(course_, s.pos[0], s.pos[2], &d);
        tangent_at(course_, k, &tx, &tz);
        EXPECT_LT(d, course_.half[k] - 2) << "slot " << i;
        EXPECT_GT(-std::sin(s.angle) * tx - std::cos(s.angle) * tz, 0.999) << "slot " << i;
        const Statue &gate = objects_.statues[timing->start_gate_statue[i]];
        EXPECT_NEAR(gate.x, s.pos[0] + 3 * tx, 0.02);
        EXPECT_NEAR(gate.z, s.pos[2] + 3 * tz, 0.02);
        for (int j = 0; j < i; j++) {
            double dx = s.pos[0] - timing->slot[j].pos[0], dz = s.pos[2] - timing->slot[j].pos[2];
            EXPECT_GT(std::sqrt(dx * dx + dz * dz), 3.4) << i << " " << j;
        }
    }
}

TEST_P(GeneratedCourse, GatesFollowTheCourseAndRidingItPassesThemInOrder) {
    auto timing = std::make_unique<TrackTiming>();
    ASSERT_EQ(load_timing_gates(timing.get(), &objects_, t_, file("timing_gates").c_str()), 1);
    const TrackTiming &tm = *timing;
    int n = (int)course_.x.size(), m = tm.checkpoint_count;
    std::vector<int> at(m);
    for (int i = 0; i < m; i++) {
        const Checkpoint &g = tm.checkpoint[i];
        double d, tx, tz;
        int k = nearest_point(course_, g.pos[0], g.pos[2], &d);
        at[i] = k;
        tangent_at(course_, k, &tx, &tz);
        EXPECT_LT(d, 1) << "gate " << i;
        EXPECT_GT(g.dir[0] * tx + g.dir[2] * tz, 0.99) << "gate " << i;
        EXPECT_GE(g.radius, course_.half[k] + 3) << "gate " << i;
        // No other piece of the course reaches into the half-disc: whatever lies in it is
        // the stretch just after the gate.
        for (int j = 0; j < n; j += 2) {
            if (!in_gate(g, course_.x[j], course_.z[j])) continue;
            double ahead = ((j - k + n) % n) * COURSE_STEP;
            ASSERT_LE(ahead, 2 * g.radius + 40) << "gate " << i << " reaches " << j * COURSE_STEP;
        }
    }
    // Gates follow each other round the loop 60 to 100 ft apart.
    for (int i = 0; i < m; i++) {
        double gap = ((at[(i + 1) % m] - at[i] + n) % n) * COURSE_STEP;
        EXPECT_GE(gap, 60) << "after gate " << i;
        EXPECT_LE(gap, 100) << "after gate " << i;
    }
    // Both laps end on a plain entry; the timing-only ones lie in tight turns.
    int F = tm.first_count, N = tm.normal_count;
    EXPECT_LT(tm.first_lap[F - 1], 100000);
    EXPECT_LT(tm.normal_lap[N - 1], 100000);
    EXPECT_GT(F - tm.first_real, 0);
    EXPECT_GT(tm.first_real, F / 2);
    for (int i = 0; i < F; i++) {
        if (tm.first_lap[i] >= 100000) {
            EXPECT_GT(std::fabs(course_.curvature[at[tm.first_lap[i] - 100000]]) * 120, 1);
        }
    }

    // Riding the centreline from the slots takes every gate of lap 1 and then of lap 2 in
    // turn, never finding a later gate first, and each lap ends back at the start line.
    auto gate_of = [&](int i) {
        int e = i < F ? tm.first_lap[i] : tm.normal_lap[(i - F) % N];
        return tm.checkpoint[e % 100000];
    };
    int g = 0;
    double s0 = course_.point_s[GetParam().gate_point];
    for (double u = 0; u <= 2 * course_.length + 20; u += COURSE_STEP) {
        int k = course_index(&course_, s0 + u);
        double x = course_.x[k], z = course_.z[k];
        if (g < F + N && in_gate(gate_of(g), x, z)) {
            g++;
            if (g == F) {
                EXPECT_NEAR(u, course_.length, 10);
            }
            if (g == F + N) {
                EXPECT_NEAR(u, 2 * course_.length, 10);
            }
            continue;
        }
        for (int o = 1; o <= 2; o++)
            ASSERT_FALSE(in_gate(gate_of(g + o), x, z))
                << "gate index " << g + o << " before " << g << " at " << u << " ft";
    }
    EXPECT_EQ(g, F + N);
}

TEST_P(GeneratedOpenCourse, ObjectsReadWholeAndStandOffTheRidingLine) {
    std::vector<std::string> statue_lines = file_lines(file("statues"));
    EXPECT_EQ(statues_read(&objects_, t_, file("statues").c_str()), (int)statue_lines.size());
    EXPECT_GE(objects_.statues.size(), 20u);
    for (const Statue &s : objects_.statues) {
        EXPECT_GT(clear_of_course(course_, s.x, s.z), 3) << s.x << " " << s.z;
        ASSERT_NE(s.shape_name, nullptr);
    }

    std::vector<std::string> boards = file_lines(file("billboards"));
    EXPECT_EQ(billboards_read(&objects_, t_, file("billboards").c_str()), (int)boards.size());
    int scenery = 0, tinted = 0;
    for (const Billboard &b : objects_.billboards) {
        bool plant = b.texture_name && strstr(b.texture_name, GetParam().scenery);
        scenery += plant;
        tinted += b.colour[0] != 255 || b.colour[1] != 255 || b.colour[2] != 255;
        EXPECT_GT(clear_of_course(course_, b.x, b.z), plant ? GetParam().scenery_clear : 2)
            << b.x << " " << b.z;
    }
    EXPECT_GE(scenery, GetParam().scenery_least);
    EXPECT_GT(tinted, 0);

    // Marshals: one at the start, one at the finish, course marshals beside their sections.
    std::vector<std::string> marshals = file_lines(file("flaggers"));
    auto timing = std::make_unique<TrackTiming>();
    TrackObjects gates;
    ASSERT_EQ(load_timing_gates(timing.get(), &gates, t_, file("timing_gates").c_str()), 1);
    track_objects_release(&gates);
    flaggers_read(&objects_, t_, file("flaggers").c_str(), timing->checkpoint_count);
    EXPECT_GE(objects_.start_marshal.billboard, 0);
    EXPECT_GE(objects_.finish_marshal.billboard, 0);
    ASSERT_EQ(objects_.flaggers.size(), marshals.size() - 2);
    ASSERT_GE(marshals.size(), 5u);
    for (size_t k = 2; k < marshals.size(); k++) {
        float x, y, z, h, a;
        int sec[4];
        ASSERT_EQ(sscanf(marshals[k].c_str(), "[%f %f %f] %f %f %d %d %d %d", &x, &y, &z, &h, &a,
                         &sec[0], &sec[1], &sec[2], &sec[3]),
                  9);
        EXPECT_GT(clear_of_course(course_, x, z), 3);
        ASSERT_GE(sec[0], 0);
        ASSERT_LT(sec[0], timing->checkpoint_count);
        const Checkpoint &c = timing->checkpoint[sec[0]];
        EXPECT_LT(std::hypot(c.pos[0] - x, c.pos[2] - z), 130) << marshals[k];
    }

    EXPECT_EQ(decals_read(t_, file("decals").c_str()), (int)file_lines(file("decals")).size());

    // Lighting keeps the baked sun and adds a light haze and the sun's flare.
    ASSERT_EQ(lighting_read(&lighting_, t_, file("lighting").c_str()), 1);
    EXPECT_GT(lighting_.fog_density, 0.0008f);
    EXPECT_LT(lighting_.fog_density, 0.002f);
    ASSERT_EQ(lighting_.flares.size(), 1u);
    const Flare &f = lighting_.flares[0];
    EXPECT_EQ(f.kind, 1);
    EXPECT_GE(f.element_count, 3);
    float fl = std::sqrt(f.pos[0] * f.pos[0] + f.pos[1] * f.pos[1] + f.pos[2] * f.pos[2]);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(f.pos[k] / fl, lighting_.sun_dir[k], 1e-3);
}

// The stadium: a flat dirt floor ringed by concrete, the course on riding surfaces with
// faces a robot can roll up, grandstands facing the floor from all four sides, floodlight
// towers, tuff blocks marking the lanes (taking no contacts), and flat night lighting
// without a sun.
TEST_P(GeneratedIronbowl, FloorStandsAndFloodlightsMakeAStadium) {
    EXPECT_EQ(t_->extent, 896);
    ASSERT_EQ(t_->tile_count, 5);
    long cells = (long)t_->tiles_per_side * t_->tiles_per_side;
    std::vector<long> used(256, 0);
    for (long k = 0; k < cells; k++) used[t_->tilemap[k]]++;
    for (int k = 0; k < 5; k++) EXPECT_GT(used[k], 200) << "tile " << k;
    // The loose floor between the lanes grips less than any riding surface.
    for (float v : {0.0f, 10.0f, 40.0f, 80.0f})
        for (int k : {IB_HARDPACK, IB_LOAM, IB_STARTPAD})
            EXPECT_LT(tile_friction(&t_->tiles[IB_FLOOR], v), tile_friction(&t_->tiles[k], v));
    for (size_t k = 0; k < course_.x.size(); k += 4) {
        int tile = terrain_tile_at(t_, (float)course_.x[k], (float)course_.z[k]);
        ASSERT_TRUE(tile != IB_FLOOR && tile != IB_CONCRETE) << k * COURSE_STEP;
    }
    // Concrete only beyond the floor's edge, level with the floor; the floor itself is flat
    // away from the course.
    const double *f = IRONBOWL_FLOOR;
    for (float z = 5; z < 890; z += 13) {
        for (float x = 5; x < 890; x += 13) {
            bool inside = x > f[0] + 3 && x < f[2] - 3 && z > f[1] + 3 && z < f[3] - 3;
            bool outside = x < f[0] - 3 || x > f[2] + 3 || z < f[1] - 3 || z > f[3] + 3;
            int tile = terrain_tile_at(t_, x, z);
            if (inside) {
                ASSERT_NE(tile, IB_CONCRETE) << x << " " << z;
            }
            if (outside) {
                ASSERT_EQ(tile, IB_CONCRETE) << x << " " << z;
            }
            if (outside || (inside && clear_of_course(course_, x, z) > 25)) {
                ASSERT_NEAR(terrain_height(t_, x, z), IRONBOWL_FLOOR_LEVEL, 0.3) << x << " " << z;
            }
        }
    }
    // Every jump stands above its bed as loaded; no face along the line is steeper than
    // about 47 degrees, and no takeoff steeper than 25, so a robot that comes up short
    // rolls over instead of into a wall.
    for (int i = 0; i < ironbowl_feature_count; i++) {
        const CourseFeature &e = ironbowl_features[i];
        if (e.kind == FEATURE_WHOOPS) continue;
        double s0 = course_.point_s[e.point] + e.offset, best = 0, face = 0;
        for (double u = 0; u < e.len1 + e.len2 + 10; u += 0.5) {
            int k = course_index(&course_, s0 + u);
            best = std::fmax(best, course_.profile[k]);
            if (u + 2 <= e.len1) {
                int k2 = course_index(&course_, s0 + u + 2);
                face = std::fmax(face, (course_.profile[k2] - course_.profile[k]) / 2);
            }
        }
        EXPECT_GT(best, 0.8 * e.height) << "feature " << i;
        EXPECT_LT(face, 0.47) << "takeoff of feature " << i;
    }
    for (double s = 0; s < course_.length; s += 1) {
        float a = terrain_height(t_, (float)course_.x[course_index(&course_, s)],
                                 (float)course_.z[course_index(&course_, s)]);
        float b = terrain_height(t_, (float)course_.x[course_index(&course_, s + 2)],
                                 (float)course_.z[course_index(&course_, s + 2)]);
        ASSERT_LT((b - a) / 2, 1.07) << "face at " << s << " ft";
    }

    std::vector<std::string> statue_lines = file_lines(file("statues"));
    ASSERT_EQ(statues_read(&objects_, t_, file("statues").c_str()), (int)statue_lines.size());
    int stands[4] = {0, 0, 0, 0}, towers = 0, blocks = 0;
    double mx = 0.5 * (f[0] + f[2]), mz = 0.5 * (f[1] + f[3]);
    for (const Statue &st : objects_.statues) {
        ASSERT_NE(st.model_name, nullptr);
        std::string model = st.model_name;
        if (model == "@objects/grandstand.qm") {
            // Outside the floor, the seats rising away from it.
            bool out = st.x < f[0] || st.x > f[2] || st.z < f[1] || st.z > f[3];
            EXPECT_TRUE(out) << st.x << " " << st.z;
            double away = st.orient[2][0] * (st.x - mx) + st.orient[2][2] * (st.z - mz);
            EXPECT_GT(away, 0) << st.x << " " << st.z;
            stands[st.z < f[1] ? 0 : st.z > f[3] ? 1 : st.x < f[0] ? 2 : 3]++;
        } else if (model == "@objects/floodlight.qm") {
            towers++;
            EXPECT_GT(clear_of_course(course_, st.x, st.z), 60);
        } else if (model == "@objects/tuffblock.qm") {
            blocks++;
            EXPECT_EQ(st.shape, nullptr) << "a solid block hangs the robots up";
            EXPECT_GT(clear_of_course(course_, st.x, st.z), 3) << st.x << " " << st.z;
        }
    }
    for (int side = 0; side < 4; side++) EXPECT_GE(stands[side], 6) << "side " << side;
    EXPECT_GE(towers, 4);
    // End to end, the rows would reach round more than half the lap.
    EXPECT_GT(blocks * 5.5, 0.6 * course_.length) << "tuff blocks along the course";
    EXPECT_EQ(billboards_read(&objects_, t_, file("billboards").c_str()),
              (int)file_lines(file("billboards")).size());

    // Night: light from nearly overhead, a high flat fill, a dark haze, its own sky, no flare
    // and hardly a shadow on the ground.
    ASSERT_EQ(lighting_read(&lighting_, t_, file("lighting").c_str()), 1);
    EXPECT_GT(lighting_.sun_dir[1], 0.95f);
    for (int k = 0; k < 3; k++) {
        EXPECT_GE(lighting_.ambient[k], 0.5f);
        EXPECT_LT(lighting_.fog_colour[k], 0.2f);
    }
    EXPECT_TRUE(lighting_.flares.empty());
    for (int k = 0; k < SKY_COUNT; k++) {
        ASSERT_NE(lighting_.sky_name[k], nullptr);
        EXPECT_NE(strstr(lighting_.sky_name[k], "@sky/ironbowl-"), nullptr) << k;
    }
    ASSERT_NE(lighting_.environment_name, nullptr);
    EXPECT_STREQ(lighting_.environment_name, "@sky/ironbowl-env.ppm");
    long n2 = (long)t_->samples_per_side * t_->samples_per_side, dark = 0;
    for (long k = 0; k < n2; k++) dark += t_->shadows[k] > 128;
    EXPECT_LT(dark, n2 / 200);
}

// The paint on the start pad as the ground renderer lays it: a decal's picture runs along
// (cos a, sin a) and its top row lies towards (sin a, -cos a). Each slot's number lies
// behind its bike and reads upright to its rider, who faces the gate; the start line lies
// across the straight.
TEST_P(GeneratedCourse, StartBoxNumbersReadFromBehindTheirGates) {
    auto timing = std::make_unique<TrackTiming>();
    ASSERT_EQ(load_timing_gates(timing.get(), &objects_, t_, file("timing_gates").c_str()), 1);
    ASSERT_GT(decals_read(t_, file("decals").c_str()), 0);
    int numbers = 0, lines = 0;
    for (const Decal &d : t_->decals) {
        ASSERT_NE(d.texture_name, nullptr);
        double along[2] = {std::cos(d.angle), std::sin(d.angle)};
        double top[2] = {std::sin(d.angle), -std::cos(d.angle)};
        int k = 0;
        if (sscanf(d.texture_name, "@decals/gate%d.png", &k) == 1) {
            SCOPED_TRACE(d.texture_name);
            ASSERT_GE(k, 1);
            ASSERT_LE(k, timing->slot_count);
            const StartSlot &s = timing->slot[k - 1];
            double ahead[2] = {-std::sin(s.angle), -std::cos(s.angle)};
            double right[2] = {-ahead[1], ahead[0]};
            double behind = -(d.x - s.pos[0]) * ahead[0] - (d.z - s.pos[2]) * ahead[1];
            EXPECT_GT(behind, 2) << "under or ahead of the bike";
            EXPECT_LT(behind, 12) << "too far back to belong to the slot";
            EXPECT_GT(top[0] * ahead[0] + top[1] * ahead[1], 0.999) << "not upright from behind";
            EXPECT_GT(along[0] * right[0] + along[1] * right[1], 0.999) << "mirrored or turned";
            numbers++;
        } else if (strstr(d.texture_name, "startline")) {
            double tx, tz, dist;
            tangent_at(course_, nearest_point(course_, d.x, d.z, &dist), &tx, &tz);
            EXPECT_LT(std::fabs(along[0] * tx + along[1] * tz), 0.01) << "not across the straight";
            lines++;
        }
    }
    EXPECT_EQ(numbers, timing->slot_count);
    EXPECT_EQ(lines, 1);
}

// The centreline file: points 3 to 12 ft apart round a closed loop.
void read_centreline(const std::string &path, std::vector<double> *x, std::vector<double> *y,
                     std::vector<double> *z) {
    std::vector<std::string> lines = file_lines(path);
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines[0], "# course centreline: x y z per point, in riding order from the "
                        "start gate, closed loop");
    for (size_t k = 1; k < lines.size(); k++) {
        double v[3];
        int used = 0;
        ASSERT_EQ(sscanf(lines[k].c_str(), "%lf %lf %lf%n", &v[0], &v[1], &v[2], &used), 3);
        ASSERT_EQ((size_t)used, lines[k].size()) << lines[k];
        x->push_back(v[0]), y->push_back(v[1]), z->push_back(v[2]);
    }
    size_t n = x->size();
    for (size_t k = 0; k < n; k++) {
        double gap = std::hypot((*x)[(k + 1) % n] - (*x)[k], (*z)[(k + 1) % n] - (*z)[k]);
        ASSERT_GE(gap, 3) << k;
        ASSERT_LE(gap, 12) << k;
    }
}

// A course's centreline lies on its course in riding order from the start slots, on the
// ground, once round.
TEST_P(GeneratedCourse, CentrelineRunsRoundTheCourse) {
    std::vector<double> x, y, z;
    ASSERT_NO_FATAL_FAILURE(read_centreline(file("centreline"), &x, &y, &z));
    size_t n = x.size();
    int cn = (int)course_.x.size(), last = -1;
    double run = 0;
    for (size_t k = 0; k < n; k++) {
        double d;
        int at = nearest_point(course_, x[k], z[k], &d);
        ASSERT_LT(d, 1) << k;
        EXPECT_NEAR(y[k], terrain_height(t_, (float)x[k], (float)z[k]), 0.3) << k;
        if (last >= 0) run += ((at - last + cn) % cn) * COURSE_STEP;
        last = at;
    }
    // Forward steps only: once round the loop, give or take the closing step.
    EXPECT_NEAR(run, course_.length, 13);
    int start = course_index(&course_, course_.point_s[GetParam().gate_point]);
    EXPECT_LT(std::hypot(x[0] - course_.x[start], z[0] - course_.z[start]), 1);
}

// The proving ground's centreline is an oval round its middle.
TEST_F(TrackData, ProvingCentrelineIsAnOvalRoundTheMiddle) {
    std::vector<double> x, y, z;
    ASSERT_NO_FATAL_FAILURE(read_centreline(game_dir + "/proving/centreline", &x, &y, &z));
    size_t n = x.size();
    double mx = 0, mz = 0;
    for (size_t k = 0; k < n; k++) mx += x[k] / n, mz += z[k] / n;
    EXPECT_NEAR(mx, 1024, 5);
    EXPECT_NEAR(mz, 1024, 5);
    for (size_t k = 0; k < n; k++) {
        double r = std::hypot(x[k] - mx, z[k] - mz);
        EXPECT_GT(r, 150);
        EXPECT_LT(r, 300);
    }
}

// ---- the ".qm" writer ----

// What a tiny reader finds in a version 1 text: per piece its header and its geometry.
struct ReadPiece {
    float head[5];
    std::vector<float> vertex; // 8 per vertex
    std::vector<int> index;
};

bool read_qm(const std::string &text, std::vector<ReadPiece> *pieces) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word != "QM1") return false;
    ReadPiece p;
    int v, t;
    while (in >> p.head[0] >> p.head[1] >> p.head[2] >> p.head[3] >> p.head[4] >> v >> t) {
        p.vertex.assign((size_t)v * 8, 0);
        p.index.assign((size_t)t * 3, 0);
        for (float &f : p.vertex)
            if (!(in >> f)) return false;
        for (int &i : p.index)
            if (!(in >> i)) return false;
        pieces->push_back(p);
    }
    return in.eof();
}

// The volume a closed, outward-wound triangle surface encloses (divergence theorem).
double enclosed_volume(const ReadPiece &p) {
    double vol = 0;
    for (size_t t = 0; t < p.index.size(); t += 3) {
        const float *a = &p.vertex[p.index[t] * 8], *b = &p.vertex[p.index[t + 1] * 8];
        const float *c = &p.vertex[p.index[t + 2] * 8];
        vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                a[2] * (b[0] * c[1] - b[1] * c[0])) /
               6.0;
    }
    return vol;
}

TEST(QmWriter, SolidsReadBackClosedAndFacingOutwards) {
    const double uv[4] = {0, 0, 1, 1};
    const double lo[3] = {-2, 0, -1}, hi[3] = {2, 2, 1};
    // A bevelled box: core, face slabs, edge prisms of half a square, corner tetrahedra.
    double b = 0.2, a0 = 4 - 2 * b, a1 = 2 - 2 * b, a2 = 2 - 2 * b;
    double bevelled = a0 * a1 * a2 + 2 * b * (a0 * a1 + a1 * a2 + a0 * a2) +
                      4 * (b * b / 2) * (a0 + a1 + a2) + 8 * b * b * b / 6;
    struct Case {
        const char *name;
        std::function<void(QmPiece *)> build;
        double volume;
    };
    const Case cases[] = {
        {"box", [&](QmPiece *p) { qm_add_box(p, QmPlace(), lo, hi, uv); }, 16},
        {"bevelled box", [&](QmPiece *p) { qm_add_bevel_box(p, QmPlace(), lo, hi, b, uv); },
         bevelled},
        {"turned bevelled box",
         [&](QmPiece *p) { qm_add_bevel_box(p, qm_place_turn_x(-0.6, 3, 1, -2), lo, hi, b, uv); },
         bevelled},
        // A 12-sided prism of radius 0.5 and length 2: (n / 2) r^2 sin(2 pi / n) h.
        {"cylinder", [&](QmPiece *p) { qm_add_cylinder(p, QmPlace(), 0, 0.5, -1, 1, 12, uv); },
         1.5},
        {"upright cylinder",
         [&](QmPiece *p) { qm_add_cylinder(p, qm_place_at(1, 2, 3), 1, 0.5, 0, 2, 12, uv); }, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmModel m;
        QmPiece lit, shiny;
        lit.shininess = 24, lit.colour[0] = 0.5f;
        c.build(&lit);
        shiny.shininess = -1, shiny.reflect = 0.75f;
        c.build(&shiny);
        m.pieces.push_back(lit);
        m.pieces.push_back(shiny);
        std::vector<ReadPiece> got;
        ASSERT_TRUE(read_qm(qm_text(m), &got));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_FLOAT_EQ(got[0].head[0], 24);
        EXPECT_FLOAT_EQ(got[0].head[2], 0.5f);
        EXPECT_FLOAT_EQ(got[1].head[0], -1);
        EXPECT_FLOAT_EQ(got[1].head[1], 0.75f);
        for (const ReadPiece &p : got) {
            size_t v = p.vertex.size() / 8;
            ASSERT_EQ(v, lit.positions.size() / 3);
            ASSERT_EQ(p.index.size(), lit.indices.size());
            for (int i : p.index) ASSERT_TRUE(i >= 0 && (size_t)i < v);
            for (size_t k = 0; k < v; k++) {
                const float *q = &p.vertex[k * 8];
                EXPECT_NEAR(q[3] * q[3] + q[4] * q[4] + q[5] * q[5], 1, 1e-3);
            }
            // Every triangle winds counter-clockwise about the normals of its corners.
            for (size_t t = 0; t < p.index.size(); t += 3) {
                const float *q0 = &p.vertex[p.index[t] * 8], *q1 = &p.vertex[p.index[t + 1] * 8];
                const float *q2 = &p.vertex[p.index[t + 2] * 8];
                double e1[3], e2[3];
                for (int k = 0; k < 3; k++) e1[k] = q1[k] - q0[k], e2[k] = q2[k] - q0[k];
                double cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
                for (const float *q : {q0, q1, q2})
                    ASSERT_GT(cr[0] * q[3] + cr[1] * q[4] + cr[2] * q[5], 0)
                        << "triangle " << t / 3;
            }
            EXPECT_NEAR(enclosed_volume(p), c.volume, 2e-3 * c.volume);
        }
    }
}

} // namespace
