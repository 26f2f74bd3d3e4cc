// Track objects and lighting: the five readers and their bad records, the colour prefix,
// marshal sections and timelines, statue orientation, maps, shapes and grid, the decal
// grid and the lighting defaults.
#include "data/atomic_file.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"
#include "track_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

// Texture requests answered by a hook: every path asked is recorded, and only the paths
// in loadable get a handle (their index + 1).
std::vector<std::string> g_asked;
// The order of this list fixes the handles: a path's handle is its position plus one, so a test
// can predict them, for example the tenth entry answers 10. SetUp empties it so no case leaks into
// the next.
std::vector<std::string> g_loadable;

// A result of 0 stands for a failed load. g_asked keeps repeats in asking order, so a test can
// check both the search order and how often a path was asked.
int recording_texture_load(const char *path) {
    g_asked.push_back(path);
    auto it = std::find(g_loadable.begin(), g_loadable.end(), path);
    return it == g_loadable.end() ? 0 : (int)(it - g_loadable.begin()) + 1;
}

// Fixture over TrackTest that adds a TrackObjects and a Lighting for each test. SetUp empties the
// requested-path record and the hook lists; TearDown frees both objects and the shape cache before
// the base teardown, so a test may leave them filled.
class TrackObjectsTest : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        // Each test's requested() then sees only the loads that test caused.
        track_clear_requested_paths();
        g_asked.clear();
        g_loadable.clear();
    }
    void TearDown() override {
        track_objects_release(&o_);
        lighting_release(&l_);
        // Emptied so that no cached shape carries into the next test.
        shape_cache_clear();
        TrackTest::TearDown();
    }
    // Returns the full path, ready to hand to a reader or to paste into another file's text.
    std::string write(const char *name, const std::string &text) {
        put_file(path(name), text);
        return path(name);
    }
    // A one-sphere shape file of the given reach around the origin.
    std::string write_shape(const char *name, float radius) {
        char text[64];
        // %g keeps the radius short: a radius of 2 gives "1\n0 0 0 2 1 1 1\n", well within the 64
        // bytes.
        snprintf(text, sizeof text, "1\n0 0 0 %g 1 1 1\n", (double)radius);
        return write(name, text);
    }
    std::vector<std::string> requested() const {
        std::vector<std::string> out;
        // Copies each path into a std::string so the vectors compare by content rather than by
        // pointer.
        for (const char *p : track_requested_paths()) out.push_back(p);
        return out;
    }
    int posted(const std::string &text) const {
        // Counts exact whole-message matches, so a test can insist a message appeared exactly
        // once.
        return (int)std::count(console_.begin(), console_.end(), text);
    }

    TrackObjects o_;
    Lighting l_;
};

// The two records every flaggers file here opens with: the start marshal with two places, [ 1 0 1
// ] and [ 5 0 5 ], the numbers 2 and 0.5, a walk time of 3 and five textures; then the finish
// marshal with one place and four textures.
const char kStartAndFinish[] = "[ 1 0 1 ] [ 5 0 5 ] 2 0.5 3 @s0.png @s1.png @s2.png @s3.png "
                               "@s4.png\n"
                               "[ 9 1 9 ] 2 0.5 @f0.png @f1.png @f2.png @f3.png\n";

// ---- a bad record ends its file, keeping the records before it ----

TEST_F(TrackObjectsTest, BadRecordEndsEachFileKeepingEarlierRecords) {
    // Each second good record is followed by a bad one and a good one that must be ignored.
    EXPECT_EQ(billboards_read(&o_, nullptr,
                              write("billboards", "[1 0 1] 2 1 @a.png\n[2 0 2] 2 1 @b.png\n"
                                                  "[3 x 3] 2 1 @c.png\n[4 0 4] 2 1 @d.png\n")
                                  .c_str()),
              2);
    // The bad third line has an x in its position, so the fourth line is never reached.
    EXPECT_EQ(o_.billboards.size(), 2u);
    // Two keys are kept per billboard, all zero here.
    EXPECT_EQ(o_.billboard_keys, std::vector<uint32_t>(4, 0u));

    // 1e999 overflows a float, which makes that record bad just like a non-number.
    EXPECT_EQ(statues_read(&o_, nullptr,
                           write("statues", "[1 0 1] 0 @a.qm null null\n[2 0 2] 0 @b.qm null null\n"
                                            "[3 1e999 3] 0 @c.qm null null\n"
                                            "[4 0 4] 0 @d.qm null null\n")
                               .c_str()),
              2);
    ASSERT_EQ(o_.statues.size(), 2u);
    // The second statue keeps its model name exactly as read.
    EXPECT_STREQ(o_.statues[1].model_name, "@b.qm");

    // The third decal line stops after its size numbers and has no texture, so it ends the file.
    EXPECT_EQ(decals_read(t_, write("decals", "[1 1] 0 1 1 @a.png\n[2 2] 0 1 1 @b.png\n"
                                              "[3 3] 0 1\n[4 4] 0 1 1 @d.png\n")
                                  .c_str()),
              2);
    EXPECT_EQ(t_->decals.size(), 2u);

    std::string course = "[ 3 0 3 ] 2 0.5 1 2 3 4 @i.png @a.png\n";
    // The file holds start, finish, a good course marshal, a course line with only two sections,
    // and the good line again; the count of 3 is start, finish and one course marshal.
    EXPECT_EQ(flaggers_read(&o_, nullptr,
                            write("flaggers", kStartAndFinish + course +
                                                  "[ 3 0 3 ] 2 0.5 1 2 @i.png @a.png\n" + course)
                                .c_str(),
                            10),
              3);
    EXPECT_EQ(o_.flaggers.size(), 1u);
    // Both marshals were read before the bad line, so they survive it.
    EXPECT_GE(o_.start_marshal.billboard, 0);
    EXPECT_GE(o_.finish_marshal.billboard, 0);
}

// ---- the editor's writers: what they write reads back the same ----

TEST_F(TrackObjectsTest, WrittenObjectsReadBackTheSame) {
    // The loader's own billboard and statue come first and are not written.
    billboard_add(&o_, t_, 0, 0, 0, 1, 1, nullptr);
    // The writers below are passed 1, which leaves out this first entry; that is why back[k] is
    // matched against o_[k+1].
    statue_add(&o_, t_, 0, 0, 0, 0, "@startgate.qm", nullptr, nullptr);
    const char billboards[] = "[1.5 0.25 -2] 3 0.5 #ff8000#@tree.png\n"
                              "[4 0 4] 2 1 @plain.png\n"
                              "[5 0 5] 2 1 #zz0000#@odd.png\n";
    const char statues[] =
        "[1 0.5 2] 0.75 @hay.qm @hay.png @hay.shp\n"
        "[3 0 3] 4 null null null\n" // nothing but a place: must not end the file
        "[-5 0 6] -7 @b.qm null null\n";
    const char decals[] = "[1 2] 0.5 3 2 @arrow.png\n[7 8] -1 1 1 @num.png\n";
    ASSERT_EQ(billboards_read(&o_, t_, write("billboards", billboards).c_str()), 3);
    ASSERT_EQ(statues_read(&o_, t_, write("statues", statues).c_str()), 3);
    ASSERT_EQ(decals_read(t_, write("decals", decals).c_str()), 2);

    // The first letter of each output name picks the writer.
    for (const char *name : {"billboards.out", "statues.out", "decals.out"}) {
        AtomicFile af;
        // atomic_open gives nullptr when it cannot open; nothing should be written then.
        ASSERT_NE(atomic_open(path(name).c_str(), &af), nullptr) << name;
        int ok = name[0] == 'b'   ? billboards_write(&o_, 1, &af)
                 : name[0] == 's' ? statues_write(&o_, 1, &af)
                                  : decals_write(t_, &af);
        EXPECT_EQ(ok, 1) << name;
        // Only after the commit does the file exist under its name for the reads below.
        ASSERT_EQ(atomic_commit(&af), 1) << name;
    }
    TrackObjects back;
    Terrain *t = t_;
    // Decals are read into the terrain, so the originals are kept aside and the list emptied;
    // otherwise the read-back would append after the two already there.
    std::vector<Decal> kept = t->decals;
    t->decals.clear();
    EXPECT_EQ(billboards_read(&back, t, path("billboards.out").c_str()), 3);
    EXPECT_EQ(statues_read(&back, t, path("statues.out").c_str()), 3);
    EXPECT_EQ(decals_read(t, path("decals.out").c_str()), 2);
    ASSERT_EQ(back.billboards.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        const Billboard &a = o_.billboards[k + 1], &b = back.billboards[k];
        EXPECT_FLOAT_EQ(a.x, b.x);
        EXPECT_FLOAT_EQ(a.offset, b.offset);
        EXPECT_FLOAT_EQ(a.z, b.z);
        EXPECT_FLOAT_EQ(a.height, b.height);
        EXPECT_FLOAT_EQ(a.aspect, b.aspect);
        EXPECT_STREQ(a.texture_name, b.texture_name);
        // All four colour bytes are compared, alpha included.
        EXPECT_EQ(memcmp(a.colour, b.colour, 4), 0) << k;
    }
    // #ff8000 gives a green byte of 0x80.
    EXPECT_EQ(back.billboards[0].colour[1], 0x80);
    ASSERT_EQ(back.statues.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        const Statue &a = o_.statues[k + 1], &b = back.statues[k];
        EXPECT_FLOAT_EQ(a.x, b.x);
        EXPECT_FLOAT_EQ(a.offset, b.offset);
        EXPECT_FLOAT_EQ(a.z, b.z);
        EXPECT_FLOAT_EQ(a.angle, b.angle);
        auto same = [](const char *p, const char *q) {
            // nullptr, an empty name and "null" all count as no name, because "null" may be read
            // back as nullptr.
            auto none = [](const char *n) { return !n || !n[0] || !strcmp(n, "null"); };
            return none(p) ? none(q) : q && !strcmp(p, q);
        };
        EXPECT_TRUE(same(a.model_name, b.model_name)) << k;
        EXPECT_TRUE(same(a.texture_name, b.texture_name)) << k;
        EXPECT_TRUE(same(a.shape_name, b.shape_name)) << k;
    }
    ASSERT_EQ(t->decals.size(), 2u);
    for (size_t k = 0; k < 2; k++) {
        EXPECT_FLOAT_EQ(kept[k].x, t->decals[k].x);
        EXPECT_FLOAT_EQ(kept[k].z, t->decals[k].z);
        EXPECT_FLOAT_EQ(kept[k].angle, t->decals[k].angle);
        EXPECT_FLOAT_EQ(kept[k].size, t->decals[k].size);
        EXPECT_FLOAT_EQ(kept[k].aspect, t->decals[k].aspect);
        EXPECT_STREQ(kept[k].texture_name, t->decals[k].texture_name);
    }
    // back is not a fixture member, so TearDown would not free it.
    track_objects_release(&back);
}

TEST_F(TrackObjectsTest, FlaggersWithoutAGoodStartMarshalHaveNoMarshals) {
    int before = (int)o_.billboards.size();
    // A start line with two textures instead of five is bad, and being first, it leaves nothing
    // read.
    EXPECT_EQ(flaggers_read(
                  &o_, nullptr,
                  write("flaggers", "[ 1 0 1 ] [ 5 0 5 ] 2 0.5 3 @s0.png @s1.png\n").c_str(), 10),
              0);
    // -1 marks a marshal that is absent.
    EXPECT_EQ(o_.start_marshal.billboard, -1);
    EXPECT_EQ(o_.finish_marshal.billboard, -1);
    // The failed start adds no billboard.
    EXPECT_EQ((int)o_.billboards.size(), before);
    // A missing file reads as zero records and leaves the marshals absent.
    EXPECT_EQ(flaggers_read(&o_, nullptr, path("missing").c_str(), 10), 0);
    EXPECT_EQ(o_.start_marshal.billboard, -1);
}

// ---- billboards ----

TEST_F(TrackObjectsTest, ColourPrefixTintsOnlyWhenWellFormed) {
    // Each case gives the name handed in, the path expected to be stored and requested, and the
    // expected tint. Only '#', six hex digits of either case and a closing '#' count as a prefix.
    // A bad digit, a missing second '#' or five digits leave the whole string as the path,
    // untinted white.
    struct Case {
        const char *name;
        const char *path;
        uint8_t rgb[3];
    } cases[] = {
        {"#ff0000#@red.png", "@red.png", {255, 0, 0}},
        {"#Ff8001#dir/x.png", "dir/x.png", {255, 128, 1}},
        {"#ff0g00#@red.png", "#ff0g00#@red.png", {255, 255, 255}},
        {"#ff0000@red.png", "#ff0000@red.png", {255, 255, 255}},
        {"#ff000#", "#ff000#", {255, 255, 255}},
        {"@plain.png", "@plain.png", {255, 255, 255}},
    };
    // Flat ground of height 3 everywhere.
    terrain_fill(t_, 7, 1.0f, [](int, int) { return 3.0f; });
    for (const Case &c : cases) {
        track_clear_requested_paths();
        // With offset 1.5 on ground 3 the billboard stands at y = 4.5, as checked below.
        int h = billboard_add(&o_, t_, 10, 1.5f, 20, 2, 0.5f, c.name);
        // billboard_add returns the index of the entry it appended.
        ASSERT_EQ(h, (int)o_.billboards.size() - 1) << c.name;
        const Billboard &b = o_.billboards[(size_t)h];
        EXPECT_STREQ(b.texture_name, c.path) << c.name;
        // Only the stripped path is asked for, never the prefix.
        EXPECT_EQ(requested(), std::vector<std::string>{c.path}) << c.name;
        EXPECT_EQ(b.colour[0], c.rgb[0]) << c.name;
        EXPECT_EQ(b.colour[1], c.rgb[1]) << c.name;
        EXPECT_EQ(b.colour[2], c.rgb[2]) << c.name;
        // Alpha is always 255, whatever the prefix.
        EXPECT_EQ(b.colour[3], 255) << c.name;
        EXPECT_FLOAT_EQ(b.y, 4.5f);
    }
    // Still two keys per billboard after six additions.
    EXPECT_EQ(o_.billboard_keys.size(), 2 * o_.billboards.size());
}

// ---- marshals ----

TEST_F(TrackObjectsTest, CourseMarshalSectionsAreClampedToTheGates) {
    // With 10 gates, a section at or past 10 becomes 9 and a negative one becomes -1, so "50 50 -7
    // 2" reads as 9 9 -1 2 and "0 9 10 -1" reads as 0 9 9 -1.
    ASSERT_EQ(flaggers_read(&o_, nullptr,
                            write("flaggers", std::string(kStartAndFinish) +
                                                  "[ 3 0 3 ] 2 0.5 50 50 -7 2 @i.png @a.png\n"
                                                  "[ 4 0 4 ] 2 0.5 0 9 10 -1 @i.png @a.png\n")
                                .c_str(),
                            10),
              4);
    ASSERT_EQ(o_.flaggers.size(), 2u);
    const int want[2][4] = {{9, 9, -1, 2}, {0, 9, 9, -1}};
    for (int f = 0; f < 2; f++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(o_.flaggers[(size_t)f].section[k], want[f][k]);

    // Without gates no section can be watched.
    track_objects_release(&o_);
    // With 0 gates even section 0 is out of range, so every section becomes -1.
    ASSERT_EQ(flaggers_read(&o_, nullptr,
                            write("flaggers2", std::string(kStartAndFinish) +
                                                   "[ 3 0 3 ] 2 0.5 50 0 -7 2 @i.png @a.png\n")
                                .c_str(),
                            0),
              3);
    for (int s : o_.flaggers[0].section) EXPECT_EQ(s, -1);
}

TEST_F(TrackObjectsTest, MarshalsTakeTheirTexturesAndStandWhereRead) {
    g_track_hooks.texture_load = recording_texture_load;
    // Handles follow this order: s0 to s4 get 1 to 5, f0 to f3 get 6 to 9, @i.png gets 10 and
    // @a.png gets 11.
    g_loadable = {"@s0.png", "@s1.png", "@s2.png", "@s3.png", "@s4.png", "@f0.png",
                  "@f1.png", "@f2.png", "@f3.png", "@i.png",  "@a.png"};
    // Ground of height 2 everywhere, so a marshal's y is 2 plus the offset in his record.
    terrain_fill(t_, 7, 1.0f, [](int, int) { return 2.0f; });
    ASSERT_EQ(flaggers_read(&o_, t_,
                            write("flaggers", std::string(kStartAndFinish) +
                                                  "[ 3 0 3 ] 2 0.5 1 2 -1 -1 @i.png @a.png\n")
                                .c_str(),
                            10),
              3);
    const StartMarshal &s = o_.start_marshal;
    for (int k = 0; k < 5; k++) EXPECT_EQ(s.texture[k], k + 1);
    const Billboard &sb = o_.billboards[(size_t)s.billboard];
    // The start billboard first shows the first of the five textures.
    EXPECT_EQ(sb.texture, 1);
    EXPECT_FLOAT_EQ(sb.x, 1);
    EXPECT_FLOAT_EQ(sb.y, 2);
    EXPECT_FLOAT_EQ(sb.z, 1);
    EXPECT_FLOAT_EQ(s.walk_time, 3);
    for (int k = 0; k < 4; k++) EXPECT_EQ(o_.finish_marshal.texture[k], k + 6);
    // The finish record has offset 1, so it stands at 2 + 1 = 3.
    EXPECT_FLOAT_EQ(o_.billboards[(size_t)o_.finish_marshal.billboard].y, 3);

    // A rider down in section 2 alerts the course marshal once; clearing it restores him.
    Flagger &f = o_.flaggers[0];
    EXPECT_EQ(f.idle_texture, 10);
    EXPECT_EQ(f.alert_texture, 11);
    uint8_t down[10] = {};
    // The update returns 1 only on the calls where a marshal's texture changes; with no rider down
    // nothing changes.
    EXPECT_EQ(course_marshals_update(&o_, down, 10), 0);
    down[2] = 1;
    EXPECT_EQ(course_marshals_update(&o_, down, 10), 1);
    EXPECT_EQ(o_.billboards[(size_t)f.billboard].texture, 11);
    // Still down: he is already alerted, so nothing changes.
    EXPECT_EQ(course_marshals_update(&o_, down, 10), 0);
    down[2] = 0;
    // His sections are 1 and 2, so section 3 does not concern him, and clearing 2 sends him back
    // to idle.
    down[3] = 1; // not one of his
    EXPECT_EQ(course_marshals_update(&o_, down, 10), 1);
    EXPECT_EQ(o_.billboards[(size_t)f.billboard].texture, 10);
    // Fewer gates than his sections name: the rest are not looked at.
    down[2] = 1;
    // With only 2 gates just section 1 is looked at; it is clear, so he stays idle.
    EXPECT_EQ(course_marshals_update(&o_, down, 2), 0);
}

TEST_F(TrackObjectsTest, StartMarshalTimeline) {
    StartMarshal m;
    // The marshal walks from a to b.
    m.a[0] = 0, m.a[1] = 1, m.a[2] = 0;
    m.b[0] = 10, m.b[1] = 3, m.b[2] = -20;
    // The expected switches below fall at 12 plus fixed offsets, not at 12.75.
    const double start_seconds = 12.75, start = 12;
    struct Step {
        double now;
        int texture;
    };
    for (float walk : {2.0f, 0.0f, -1.0f}) {
        m.walk_time = walk;
        // For walk 2 the walk ends at 15; for walk 0 or -1 it ends at 13.
        double end = start + 1 + (walk > 0 ? walk : 0);
        // Textures run 0 until +0.1, 1 until +0.4, 2 until +1, then 3 while walking and 4 once at
        // b. Each boundary is checked 1e-9 before and exactly at it. Without a walk, texture 3
        // never shows and 2 is followed straight by 4.
        const Step steps[] = {
            {start - 5, 0},
            {start + 0.1 - 1e-9, 0},
            {start + 0.1, 1},
            {start + 0.4 - 1e-9, 1},
            {start + 0.4, 2},
            {start + 1 - 1e-9, 2},
            {end - 1e-9, walk > 0 ? 3 : 2},
            {end, 4},
            {end + 100, 4},
        };
        for (const Step &s : steps)
            EXPECT_EQ(start_marshal_texture(&m, s.now, start_seconds), s.texture)
                << "walk " << walk << " now " << s.now;
    }

    float p[3];
    m.walk_time = 2;
    // Before the walk starts at start + 1 he stands at a.
    start_marshal_position(&m, nullptr, start + 0.5, start_seconds, p);
    EXPECT_FLOAT_EQ(p[0], 0);
    EXPECT_FLOAT_EQ(p[1], 1);
    // One second into a two-second walk he is halfway: x (0+10)/2 = 5, y (1+3)/2 = 2, z (0-20)/2 =
    // -10.
    start_marshal_position(&m, nullptr, start + 2, start_seconds, p);
    EXPECT_FLOAT_EQ(p[0], 5);
    EXPECT_FLOAT_EQ(p[1], 2);
    EXPECT_FLOAT_EQ(p[2], -10);
    start_marshal_position(&m, nullptr, start + 30, start_seconds, p);
    EXPECT_FLOAT_EQ(p[0], 10);
    // With no walk he jumps from a to b at start + 1; only y's finiteness is checked there.
    for (float walk : {0.0f, -1.0f}) {
        m.walk_time = walk;
        start_marshal_position(&m, nullptr, start + 1 - 1e-9, start_seconds, p);
        EXPECT_FLOAT_EQ(p[0], 0);
        start_marshal_position(&m, nullptr, start + 1, start_seconds, p);
        EXPECT_FLOAT_EQ(p[0], 10);
        EXPECT_FLOAT_EQ(p[2], -20);
        EXPECT_TRUE(std::isfinite(p[1]));
    }
    // He is lifted onto the ground under him.
    terrain_fill(t_, 7, 1.0f, [](int i, int) { return (float)i; });
    m.walk_time = 2;
    start_marshal_position(&m, t_, start + 2, start_seconds, p);
    EXPECT_NEAR(p[1], 2 + 5, 1e-4);
}

TEST(FinishMarshal, TexturesFollowTheLeadersLaps) {
    struct Case {
        // Textures: 3 once laps reach finishing, 2 one lap short, 1 from halfway on, otherwise 0.
        // The one-short rule wins over halfway: {1, 2, 1} gives 2. With INT_MIN as finishing any
        // lap count reaches it, giving 3.
        int laps, finishing, halfway, texture;
    } cases[] = {
        {5, 5, 3, 3}, {7, 5, 3, 3}, {4, 5, 3, 2}, {3, 5, 3, 1}, {2, 5, 3, 0},
        {0, 5, 3, 0}, {1, 2, 1, 2}, {2, 2, 1, 3}, {0, 2, 1, 0}, {0, -2147483647 - 1, 0, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(finish_marshal_texture(c.laps, c.finishing, c.halfway), c.texture)
            << c.laps << " " << c.finishing << " " << c.halfway;
}

// ---- statues ----

void expect_orthonormal_right_handed(const float m[3][3]) {
    // Rows must have unit length and be pairwise perpendicular.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            float dot = m[r][0] * m[c][0] + m[r][1] * m[c][1] + m[r][2] * m[c][2];
            EXPECT_NEAR(dot, r == c ? 1.0f : 0.0f, 1e-5) << r << " " << c;
        }
    float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A determinant of +1 rules out a mirrored frame.
    EXPECT_NEAR(det, 1.0f, 1e-5);
}

TEST_F(TrackObjectsTest, StatueOrientationFollowsTheGroundOrStaysUpright) {
    // A plane rising 0.5 per unit in x and 0.25 in z.
    terrain_fill(t_, 7, 1.0f, [](int i, int j) { return 0.5f * i + 0.25f * j; });
    // For height 0.5x + 0.25z the upward normal is (-0.5, 1, -0.25) scaled by 1/sqrt(1.3125).
    const float len = std::sqrt(0.25f + 1 + 0.0625f);
    const float normal[3] = {-0.5f / len, 1 / len, -0.25f / len};
    for (float a : {0.0f, 0.7f, -2.0f, 3.2f}) {
        int k = statue_add(&o_, t_, 40.3f, 1.0f, 50.6f, a, "@m.qm", "null", "null");
        const Statue &s = o_.statues[(size_t)k];
        // Ground under (40.3, 50.6) is 20.15 + 12.65 = 32.8, plus the offset of 1.
        EXPECT_NEAR(s.y, 0.5f * 40.3f + 0.25f * 50.6f + 1, 1e-4);
        expect_orthonormal_right_handed(s.orient);
        // Row 1, the local up axis, is the ground normal.
        for (int c = 0; c < 3; c++) EXPECT_NEAR(s.orient[1][c], normal[c], 1e-5) << a;
        // The local z axis is level with the heading's x axis turned about the normal:
        // it lies across (cos a, 0, -sin a).
        float x0[3] = {std::cos(a), 0, -std::sin(a)};
        EXPECT_NEAR(s.orient[2][0] * x0[0] + s.orient[2][2] * x0[2], 0, 1e-5) << a;
        EXPECT_GT(s.orient[0][0] * x0[0] + s.orient[0][2] * x0[2], 0) << a;
        EXPECT_EQ(s.facing_distance, 0);
    }
    // At or below -2 pi it stands upright whatever the slope: the heading turn alone.
    for (float a : {-6.2831855f, -7.0f}) {
        const Statue &s = o_.statues[(size_t)statue_add(&o_, t_, 40, 0, 50, a, "@m.qm", 0, 0)];
        expect_orthonormal_right_handed(s.orient);
        // Upright: up is exactly y, and row 0 is (cos a, ?, -sin a).
        EXPECT_FLOAT_EQ(s.orient[1][1], 1);
        EXPECT_NEAR(s.orient[0][0], std::cos(a), 1e-5);
        EXPECT_NEAR(s.orient[0][2], -std::sin(a), 1e-5);
    }
    // From 3.25 on it faces the camera beyond 2^angle instead.
    const Statue &f = o_.statues[(size_t)statue_add(&o_, t_, 40, 0, 50, 4, "@m.qm", 0, 0)];
    // An angle of 4 gives a distance of 2^4 = 16 and an identity orientation.
    EXPECT_FLOAT_EQ(f.facing_distance, 16);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(f.orient[r][c], r == c ? 1.0f : 0.0f);
}

TEST_F(TrackObjectsTest, NullModelKeepsTheShape) {
    // The sphere radius of 2 becomes the shape's bounding radius.
    std::string shp = write_shape("rock.shp", 2);
    // The first statue has no model but a texture and a shape; the second has a model but a shape
    // path that does not exist.
    ASSERT_EQ(statues_read(&o_, nullptr,
                           write("statues", "[1 0 1] 0 null @rock.png " + shp +
                                                "\n[2 0 2] 0 @a.qm null " + path("gone.shp") + "\n")
                               .c_str()),
              2);
    const Statue &s = o_.statues[0];
    EXPECT_EQ(s.model, 0);
    // "null" is read as no name at all, not kept as the string.
    EXPECT_EQ(s.model_name, nullptr);
    EXPECT_EQ(s.texture, 0);
    ASSERT_NE(s.shape, nullptr);
    EXPECT_FLOAT_EQ(s.shape->bounding_radius, 2);
    // No model: neither its texture nor a map is asked for.
    EXPECT_EQ(requested(), std::vector<std::string>{"@a.qm"});
    // A shape file that is not there leaves the statue without one, and says so.
    EXPECT_EQ(o_.statues[1].shape, nullptr);
    // The warning carries the full path and is posted once.
    EXPECT_EQ(posted("Warning: missing shape file " + path("gone.shp")), 1);
}

TEST_F(TrackObjectsTest, MapsAreSearchedInTheirOrder) {
    struct Case {
        const char *texture;
        int shaders, units;
        std::vector<std::string> loadable;
        std::vector<std::string> asked; // after the texture itself
        int normal, specular;           // index + 1 in loadable, 0 for none
    };
    // Normal maps are sought by the texture's base name, then by the model's, each as .seq, .png,
    // then .ppm; the search stops at the first that loads.
    const std::vector<std::string> all_rock_norm = {"@rock_norm.seq", "@rock_norm.png",
                                                    "@rock_norm.ppm", "@m_norm.seq",
                                                    "@m_norm.png",    "@m_norm.ppm"};
    const std::vector<std::string> all_rock_spec = {"@rock_spec.seq", "@rock_spec.png",
                                                    "@rock_spec.ppm", "@m_spec.seq",
                                                    "@m_spec.png",    "@m_spec.ppm"};
    // When nothing loads, all twelve candidates are asked for in order.
    std::vector<std::string> none_found = all_rock_norm;
    none_found.insert(none_found.end(), all_rock_spec.begin(), all_rock_spec.end());
    // In the first case @rock_norm.png is loadable entry 0, so its handle is 1; @rock_spec.ppm is
    // entry 1, so 2. A "-repeat" suffix stays last, with _norm or _spec put before it.
    const Case cases[] = {
        {"@rock.png",
         0,
         0,
         {"@rock_norm.png", "@rock_spec.ppm"},
         {"@rock_norm.seq", "@rock_norm.png", "@rock_spec.seq", "@rock_spec.png", "@rock_spec.ppm"},
         1,
         2},
        {"@rock.png",
         0,
         0,
         {"@m_norm.ppm"},
         {"@rock_norm.seq", "@rock_norm.png", "@rock_norm.ppm", "@m_norm.seq", "@m_norm.png",
          "@m_norm.ppm", "@rock_spec.seq", "@rock_spec.png", "@rock_spec.ppm", "@m_spec.seq",
          "@m_spec.png", "@m_spec.ppm"},
         1,
         0},
        {"@rock.png", 0, 0, {}, none_found, 0, 0},
        {"@mud-repeat.png",
         0,
         0,
         {"@mud_norm-repeat.ppm", "@mud_spec-repeat.seq"},
         {"@mud_norm-repeat.seq", "@mud_norm-repeat.png", "@mud_norm-repeat.ppm",
          "@mud_spec-repeat.seq"},
         1,
         2},
        // Shaders with one unit: no maps; with two: a normal map only; three: both.
        {"@rock.png", 1, 1, {"@rock_norm.seq", "@rock_spec.seq"}, {}, 0, 0},
        {"@rock.png", 1, 2, {"@rock_norm.seq", "@rock_spec.seq"}, {"@rock_norm.seq"}, 1, 0},
        {"@rock.png",
         1,
         3,
         {"@rock_norm.seq", "@rock_spec.seq"},
         {"@rock_norm.seq", "@rock_spec.seq"},
         1,
         2},
    };
    // With shaders off, units do not limit the search; with shaders on, one unit allows no maps,
    // two a normal map and three both.
    g_track_hooks.texture_load = recording_texture_load;
    for (const Case &c : cases) {
        g_track_hooks.uses_shaders = c.shaders;
        g_track_hooks.texture_units = c.units;
        // Each case sets its own loadable paths and so its own handles.
        g_loadable = c.loadable;
        g_asked.clear();
        const Statue &s =
            o_.statues[(size_t)statue_add(&o_, nullptr, 1, 0, 1, 0, "@m.qm", c.texture, "null")];
        ASSERT_FALSE(g_asked.empty());
        // The texture itself is always the first thing asked for.
        EXPECT_EQ(g_asked[0], c.texture);
        EXPECT_EQ(std::vector<std::string>(g_asked.begin() + 1, g_asked.end()), c.asked)
            << c.texture << " " << c.shaders << " " << c.units;
        EXPECT_EQ(s.normal_map, c.normal) << c.texture;
        EXPECT_EQ(s.specular_map, c.specular) << c.texture;
    }
}

TEST(StatueGrid, CellsCoverTheMiddleThreeQuarters) {
    // Cell = floor((c - 32) / 24), clamped to 0..7: 55.99 gives 0, 56 gives 1, 199.9 gives 6, 200
    // gives 7, and 224 and above clamp to 7. NaN and an extent of 0 give cell 0.
    const float e = 256; // cells of 24 from 32 to 224
    struct Case {
        float c;
        int cell;
    } cases[] = {
        {-1e30f, 0}, {-5, 0},  {0, 0},   {32, 0},    {55.99f, 0},   {56, 1},  {200, 7},
        {199.9f, 6}, {224, 7}, {256, 7}, {1e30f, 7}, {INFINITY, 7}, {NAN, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(statue_grid_cell(c.c, e), c.cell) << c.c;
    EXPECT_EQ(statue_grid_cell(100, 0), 0);
}

TEST_F(TrackObjectsTest, StatueGridListsAscendWithoutRepeats) {
    // Statue cells are 24 wide starting at 32, so 56 is the line between cells 0 and 1.
    terrain_set_grid(t_, 7, 1.0f); // extent 256: a cell corner at (56, 56)
    std::string shp = write_shape("post.shp", 1);
    // Entered out of order and twice; the one without a shape is never entered.
    statue_add(&o_, t_, 55.5f, 0, 56.5f, 0, "null", "null", "null");
    // A shape of radius 1 at 55.5 or 56.5 spans across 56 on both axes, so each of these statues
    // lands in four cells.
    statue_add(&o_, t_, 56.5f, 0, 56.5f, 0, "null", "null", shp.c_str());
    statue_add(&o_, t_, 55.5f, 0, 56.5f, 0, "null", "null", shp.c_str());
    statue_add(&o_, t_, 100, 0, 100, 0, "null", "null", shp.c_str());
    // Inserting out of order and repeatedly must still leave each list ascending with no repeats.
    for (int k : {2, 1, 3, 0, 2, 1}) statue_grid_insert(&o_, t_, k);
    // An index past the end of the statues is ignored.
    statue_grid_insert(&o_, t_, 9); // no such statue
    // (100 - 32) / 24 = 2.83, and the radius 1 stays inside cell 2, so statue 3 fills only cell 2
    // * 8 + 2.
    std::map<int, std::vector<int>> want = {
        {0 * 8 + 0, {1, 2}}, {0 * 8 + 1, {1, 2}}, {1 * 8 + 0, {1, 2}},
        {1 * 8 + 1, {1, 2}}, {2 * 8 + 2, {3}},
    };
    for (int cell = 0; cell < 64; cell++) EXPECT_EQ(o_.statue_grid[cell], want[cell]) << cell;
    // A rebuild gives the same lists.
    statue_grid_rebuild(&o_, t_);
    for (int cell = 0; cell < 64; cell++) EXPECT_EQ(o_.statue_grid[cell], want[cell]) << cell;
}

// ---- decals ----

TEST_F(TrackObjectsTest, DecalsEnterTheCellsOfTheirBoxes) {
    // Decal cells cover the whole extent, 8 across of 32 each; a cell's index is its z cell times
    // 8 plus its x cell.
    terrain_set_grid(t_, 7, 1.0f); // extent 256: cells of 32
    ASSERT_EQ(decals_read(t_, write("decals", "[40 40] 0 10 1 @a.png\n"
                                              "[64 64] 0 4 1 @b.png\n"
                                              "[100 30] 1.5707964 2 4 @c.png\n"
                                              "[-50 300] 0 1 1 @d.png\n")
                                  .c_str()),
              4);
    const Decal &c = t_->decals[2];
    EXPECT_NEAR(c.sin_angle, 1, 1e-6);
    EXPECT_NEAR(c.cos_angle, 0, 1e-6);
    EXPECT_STREQ(c.texture_name, "@c.png");
    EXPECT_EQ(c.pixels, nullptr);
    EXPECT_EQ(requested(), (std::vector<std::string>{"@a.png", "@b.png", "@c.png", "@d.png"}));
    // Decal a's box around 40 stays inside cell 1 on both axes. Decal b spans 62 to 66 and crosses
    // 64, so it fills four cells. Decal c spans x 99 to 101 (cell 3) and z 26 to 34 (cells 0 and
    // 1). Decal d at x -50, z 300 clamps to x cell 0 and z cell 7.
    std::map<int, std::vector<int>> want = {
        {1 * 8 + 1, {0, 1}},
        {1 * 8 + 2, {1}},
        {2 * 8 + 1, {1}},
        {2 * 8 + 2, {1}},
        // Turned a quarter: 8 long along z, 2 wide along x.
        {0 * 8 + 3, {2}},
        {1 * 8 + 3, {2}},
        // Off the terrain: clamped to the corner cell.
        {7 * 8 + 0, {3}},
    };
    for (int cell = 0; cell < 64; cell++) EXPECT_EQ(t_->decal_grid[cell], want[cell]) << cell;
    // A boundary value belongs to the higher cell; the extent itself clamps to 7.
    EXPECT_EQ(decal_grid_cell(32, 256), 1);
    EXPECT_EQ(decal_grid_cell(31.99f, 256), 0);
    EXPECT_EQ(decal_grid_cell(256, 256), 7);

    terrain_release(t_);
    EXPECT_TRUE(t_->decals.empty());
    // The release also frees the decal storage, not just the entries.
    EXPECT_EQ(t_->decals.capacity(), 0u);
    for (const std::vector<int> &cell : t_->decal_grid) EXPECT_TRUE(cell.empty());
}

TEST_F(TrackObjectsTest, SoftwareGroundTakesDecalPixels) {
    // Static so the capture-free lambda below, which must convert to a plain function pointer, can
    // reach it.
    static unsigned char pixels[16];
    g_track_hooks.image_load = [](const char *path, unsigned char **p, int *w, int *h) {
        if (strcmp(path, "@a.png") != 0) return 0;
        *p = pixels, *w = 2, *h = 2;
        return 1;
    };
    g_track_hooks.texture_load = recording_texture_load;
    terrain_set_grid(t_, 7, 1.0f);
    // With method 1 decals take their pixels from image_load and request no textures.
    t_->texture_method = 1;
    ASSERT_EQ(decals_read(t_, write("decals", "[1 1] 0 1 1 @a.png\n[2 2] 0 1 1 @b.png\n").c_str()),
              2);
    // The pixels the hook returned are stored directly as the decal's pixels.
    EXPECT_EQ(t_->decals[0].pixels, pixels);
    EXPECT_EQ(t_->decals[0].pixel_width, 2);
    EXPECT_EQ(t_->decals[1].pixels, nullptr);
    EXPECT_TRUE(g_asked.empty()); // no textures on the software ground
}

// ---- lighting ----

const char *const kSkyDefaults[] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                    "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};

// The misspelt word stops the reading. Earlier lines stay applied, the indented ambient line
// included, while the fog and sky_n lines after the error are never read.
TEST_F(TrackObjectsTest, MisspeltLightingLineStopsButSkiesStillLoad) {
    EXPECT_EQ(lighting_read(&l_, t_,
                            write("lighting", "sun_vector [ 0 2 0 ]\n"
                                              "  ambient [ 0.1 0.2 0.3 ]\n"
                                              "sun_colour [ 1 0 0 ]\n"
                                              "fog [ 1 1 1 ] 0.5\n"
                                              "sky_n @mine.ppm\n")
                                .c_str()),
              0);
    EXPECT_EQ(posted("Error reading lighting: Unknown identifier 'sun_colour'\n"), 1);
    EXPECT_FLOAT_EQ(l_.sun_dir[0], 0);
    // (0, 2, 0) is normalised to (0, 1, 0).
    EXPECT_FLOAT_EQ(l_.sun_dir[1], 1);
    EXPECT_FLOAT_EQ(l_.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(l_.sun_colour[1], 1);
    EXPECT_FLOAT_EQ(l_.global_ambient[0], 0.2f);
    EXPECT_EQ(l_.fog_density, 0);
    // Every sky keeps its default name, so all six defaults are asked for in this order; the
    // file's @mine.ppm is never used.
    EXPECT_EQ(requested(), std::vector<std::string>(kSkyDefaults, kSkyDefaults + 6));
    EXPECT_STREQ(l_.sky_name[SKY_N], "@sky-n.ppm");
    // The relighting light follows the file.
    EXPECT_FLOAT_EQ(t_->light.sun_dir[1], 1);
    EXPECT_FLOAT_EQ(t_->light.ambient[0], 0.1f);
}

TEST_F(TrackObjectsTest, NoLightingFileKeepsTheDefaultsUnnormalised) {
    // Set to a value that no default has, so the overwrite below is visible.
    t_->light.sun_dir[0] = 7;
    EXPECT_EQ(lighting_read(&l_, t_, path("lighting").c_str()), 0);
    for (int c = 0; c < 3; c++) {
        // Without a file the default sun stays (1, 1, 1), unlike the normalised default used when
        // a sun line is bad.
        EXPECT_EQ(l_.sun_dir[c], 1);
        EXPECT_EQ(l_.ambient[c], 0.5f);
        EXPECT_EQ(l_.global_ambient[c], 0.2f);
        EXPECT_EQ(t_->light.sun_dir[c], 1);
    }
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(l_.flares.empty());
    EXPECT_EQ(l_.fog_density, 0);
    // No file means no sky names and no loads at all, not even the defaults.
    for (const char *name : l_.sky_name) EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(console_.empty());
}

TEST_F(TrackObjectsTest, LightingFlaresFogAndGivenSkies) {
    // A \r\n ending and a blank line are both accepted.
    std::string text = "sky_n @n.ppm\r\nsky_env @env.ppm\nfog [ 0.5 0.6 0.7 ] 0.01\n\n";
    for (int k = 0; k < 10; k++)
        text += "flare_element [ 0.5 " + std::to_string(k) + " ] [1 1 0] 2 @f.png\n";
    text += "flare_point [ 1 2 3 ]\nflare_vector [ 0 1 0 ]\nsun_vector [ 3 0 4 ]\n";
    EXPECT_EQ(lighting_read(&l_, nullptr, write("lighting", text).c_str()), 1);
    ASSERT_EQ(l_.flares.size(), 2u);
    const Flare &p = l_.flares[0];
    EXPECT_EQ(p.kind, 0);
    // Of the ten elements only the first 8 are kept, as the count of @f.png requests confirms;
    // element 7 carries k = 7 and size 2.
    EXPECT_EQ(p.element_count, 8);
    EXPECT_FLOAT_EQ(p.element[7].b, 7);
    EXPECT_FLOAT_EQ(p.element[7].half_size, 2);
    EXPECT_FLOAT_EQ(p.pos[2], 3);
    EXPECT_EQ(l_.flares[1].kind, 1);
    // The elements went to the first flare, so the flare_vector one has none.
    EXPECT_EQ(l_.flares[1].element_count, 0);
    EXPECT_FLOAT_EQ(l_.fog_density, 0.01f);
    EXPECT_FLOAT_EQ(l_.fog_colour[2], 0.7f);
    // (3, 0, 4) is normalised to (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(l_.sun_dir[0], 0.6f);
    EXPECT_FLOAT_EQ(l_.sun_dir[2], 0.8f);
    EXPECT_STREQ(l_.sky_name[SKY_N], "@n.ppm");
    EXPECT_STREQ(l_.environment_name, "@env.ppm");
    std::vector<std::string> r = requested();
    // Given skies replace their defaults, which are then not asked for; the others are asked for
    // once.
    EXPECT_EQ(std::count(r.begin(), r.end(), "@sky-n.ppm"), 0);
    EXPECT_EQ(std::count(r.begin(), r.end(), "@sky-env.ppm"), 0);
    EXPECT_EQ(std::count(r.begin(), r.end(), "@sky-u.ppm"), 1);
    EXPECT_EQ(std::count(r.begin(), r.end(), "@f.png"), 8);
}

TEST_F(TrackObjectsTest, SunWithoutDirectionKeepsTheDefault) {
    // A zero vector and an overflowing one both leave the default sun, normalised to 1/sqrt(3) on
    // each axis. Each posts one message yet still counts as read.
    for (const char *sun : {"sun_vector [ 0 0 0 ]\n", "sun_vector [ 1e999 0 0 ]\n"}) {
        console_.clear();
        EXPECT_EQ(lighting_read(&l_, t_, write("lighting", sun).c_str()), 1) << sun;
        for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(l_.sun_dir[c], 1 / std::sqrt(3.0f)) << sun;
        EXPECT_EQ(console_.size(), 1u) << sun;
    }
    // A bad argument ends the reading like an unknown word.
    EXPECT_EQ(lighting_read(&l_, t_, write("lighting", "ambient [ 1 1 ]\nfog [0 0 0] 1\n").c_str()),
              0);
    EXPECT_FLOAT_EQ(l_.ambient[0], 0.5f);
    EXPECT_EQ(l_.fog_density, 0);
}

} // namespace
