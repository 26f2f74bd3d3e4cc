// "timing_gates": the reader's sections, limits and normalisation with the start-gate
// statues, the writer's format and round trip, and the whole-file replacement that keeps
// the earlier file when a save fails.
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/timing_gates.h"
#include "track_fixture.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Three checkpoints of radius 5, 20 ft apart along x and all facing +x, each written as "radius
// [position] [direction]". Most cases append their own "firstlap:" and "normallap:" lists to it.
const char kGates3[] = "checkpoints:\n"
                       "5 [0 0 0] [1 0 0]\n"
                       "5 [20 0 0] [1 0 0]\n"
                       "5 [40 0 0] [1 0 0]\n";

// Concatenates n copies of s, giving an empty string when n is zero or less; it builds files that
// sit exactly at, or one past, the reader's limits.
std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// Reset to -1 before each load, so a value of -1 afterwards shows the allocation hook was never
// called.
int g_allocated_rows = -1; // the last racing-line table size asked for

class TimingGates : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        // Every sample height is 0, so the start-gate statues are placed on flat ground.
        terrain_fill(t_, 4, 8.0f, [](int, int) { return 0.0f; });
        g_allocated_rows = -1;
        // A lambda with no captures converts to a plain function pointer, which is why the row
        // count goes through a global rather than a fixture member.
        g_track_hooks.racing_lines_allocate = [](int rows) { g_allocated_rows = rows; };
        // Save paths starting with "@" go to this home folder.
        for (const char *name : {"XDG_DATA_HOME", "SK_HOME"}) {
            // Records whether each variable was set as well as its value, because unset and
            // set-to-empty differ; TearDown restores whichever it was.
            const char *v = getenv(name);
            saved_env_.push_back({name, v ? v : "", v != nullptr});
        }
        // The "/xdg" folder here is what home() builds on.
        setenv("XDG_DATA_HOME", (dir_ + "/xdg").c_str(), 1);
        setenv("SK_HOME", (dir_ + "/install").c_str(), 1);
        // Called once the variables point into this test's folder, and again in TearDown after
        // they are restored.
        vfile_reset();
    }
    void TearDown() override {
        for (const SavedEnv &e : saved_env_) {
            if (e.set)
                setenv(e.name.c_str(), e.value.c_str(), 1);
            else
                unsetenv(e.name.c_str());
        }
        vfile_reset();
        // Drops the start-gate statues the loads added, including those left by a test that ended
        // part way.
        track_objects_release(&objects_);
        TrackTest::TearDown();
    }
    // Writes text as this test's "timing_gates" file and loads it, returning the loader's 1
    // (accepted) or 0 (refused), with any refusal reason left in why_.
    int load(const std::string &text) {
        put_file(path("timing_gates"), text);
        // Clears the reason first, so why_ afterwards holds only what this load wrote.
        why_[0] = 0;
        return load_timing_gates(&timing_, &objects_, t_, path("timing_gates").c_str(), why_,
                                 sizeof why_);
    }
    std::string home() const { return dir_ + "/xdg/Skarvex/"; }
    // Runs in a child process: saves with no file allowed to grow beyond `limit` bytes and
    // exits with 7 when the save reported its failure as it should, else 1.
    static void save_within_file_size(const TrackTiming *t, const std::string &target,
                                      rlim_t limit) {
        // SIGXFSZ is ignored, so a write past the limit fails with an error the save must report,
        // instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit r;
        // Soft and hard limits are both set, so the save cannot raise its own limit.
        r.rlim_cur = r.rlim_max = limit;
        setrlimit(RLIMIT_FSIZE, &r);
        console_.clear();
        int saved = save_timing_gates(t, target.c_str());
        // Succeeds only if the save printed exactly one console line and that line starts with
        // "Can't write 'timing_gates'".
        int reported =
            console_.size() == 1 && console_[0].rfind("Can't write 'timing_gates'", 0) == 0;
        // _exit leaves without running atexit handlers or flushing stdio in the child, and the
        // parent checks only the status.
        _exit(saved == 0 && reported ? 7 : 1);
    }

    struct SavedEnv {
        std::string name, value;
        bool set;
    };
    std::vector<SavedEnv> saved_env_;
    TrackTiming timing_;
    TrackObjects objects_;
    // Passed with sizeof as the reason buffer's capacity.
    char why_[200];
};

TEST_F(TimingGates, SectionsAndTheAcceptanceRule) {
    struct Case {
        const char *what;
        std::string text;
        // Counts expected after the load. A refused load shows zero checkpoints and zero list
        // entries, while slot_count keeps the slots it had read, as in "starting gates only".
        int accepted, slots, checkpoints, first, normal;
        const char *why; // start of the refusal reason
    } cases[] = {
        {"all sections",
         "startinggate:\n[1 0 2] 0\n[3 0 4] 1\n" + std::string(kGates3) +
             "firstlap:\n0 1 2\nnormallap:\n0 1 2 100001\n",
         1, 2, 3, 3, 4, ""},
        {"no starting gates", std::string(kGates3) + "firstlap: 0 normallap: 1", 1, 0, 3, 1, 1, ""},
        {"entries on one line",
         "startinggate: [1 0 2] 0 [3 0 4] 1 checkpoints: 5 [0 0 0] [1 0 0] "
         "firstlap: 0 normallap: 0",
         1, 2, 1, 1, 1, ""},
        {"empty file", "", 0, 0, 0, 0, 0, "no checkpoints"},
        {"starting gates only", "startinggate:\n[1 0 2] 0\n", 0, 1, 0, 0, 0, "no checkpoints"},
        {"checkpoints but no first lap", std::string(kGates3) + "normallap:\n0 1\n", 0, 0, 0, 0, 0,
         "no first lap"},
        {"no normal lap", std::string(kGates3) + "firstlap:\n0 1\n", 0, 0, 0, 0, 0,
         "no normal lap"},
        {"lists out of order", std::string(kGates3) + "normallap:\n0\nfirstlap:\n1\n", 0, 0, 0, 0,
         0, "no first lap (reading stopped at 'firstlap:')"},
        {"starting gates after the checkpoints",
         std::string(kGates3) + "startinggate:\n[1 0 2] 0\nfirstlap: 0 normallap: 0\n", 0, 0, 0, 0,
         0, "no first lap (reading stopped at 'startinggate:')"},
        {"lists without checkpoints", "firstlap: 0\nnormallap: 0\n", 0, 0, 0, 0, 0,
         "no checkpoints (reading stopped at 'firstlap:')"},
        {"first lap of timing-only gates",
         std::string(kGates3) + "firstlap: 100000 100002 normallap: 0 100001", 0, 0, 0, 0, 0,
         "first lap has only timing-only gates"},
        {"normal lap of timing-only gates",
         std::string(kGates3) + "firstlap: 100000 2 normallap: 100001 100000", 0, 0, 0, 0, 0,
         "normal lap has only timing-only gates"},
        {"a slot without its angle ends the slots",
         "startinggate:\n[1 0 2] 0\n[3 0 4]\n" + std::string(kGates3) + "firstlap: 0 normallap: 0",
         1, 1, 3, 1, 1, ""},
        {"a bad checkpoint ends the checkpoints and the reading",
         "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [0 0] [1 0 0]\nfirstlap: 0 normallap: 0", 0, 0, 0, 0,
         0, "no first lap"},
        {"a list ends at its first non-number",
         std::string(kGates3) + "firstlap: 0 1 normallap: 2 x 1", 1, 0, 3, 2, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_allocated_rows = -1;
        EXPECT_EQ(load(c.text), c.accepted);
        EXPECT_EQ(timing_.slot_count, c.slots);
        EXPECT_EQ(timing_.checkpoint_count, c.checkpoints);
        EXPECT_EQ(timing_.first_count, c.first);
        EXPECT_EQ(timing_.normal_count, c.normal);
        // A prefix match, because a refusal may append "(reading stopped at '...')" naming the
        // word where reading ended. The empty prefix of accepted cases matches any text.
        EXPECT_EQ(std::string(why_).rfind(c.why, 0), 0u) << why_;
        // The racing-line table is allocated only on acceptance, with one row per real entry of
        // both laps. For "all sections" that is 3 + 3 = 6, since 100001 is timing-only and not
        // counted.
        if (c.accepted)
            EXPECT_EQ(g_allocated_rows, timing_.first_real + timing_.normal_real);
        else
            EXPECT_EQ(g_allocated_rows, -1);
    }
}

TEST_F(TimingGates, ReadValuesAndRealCounts) {
    ASSERT_EQ(load("startinggate:\n[1.5 2 -3] 0.25\ncheckpoints:\n"
                   "2.5 [10 11 12] [0.5 0.25 -1]\n7 [-1 -2 -3] [0 0 1]\n"
                   "firstlap:\n0 100001 1\nnormallap:\n1 0 100000 100001\n"),
              1);
    EXPECT_FLOAT_EQ(timing_.slot[0].pos[0], 1.5f);
    EXPECT_FLOAT_EQ(timing_.slot[0].pos[1], 2);
    EXPECT_FLOAT_EQ(timing_.slot[0].pos[2], -3);
    EXPECT_FLOAT_EQ(timing_.slot[0].angle, 0.25f);
    const Checkpoint &c = timing_.checkpoint[0];
    EXPECT_FLOAT_EQ(c.radius, 2.5f);
    EXPECT_FLOAT_EQ(c.pos[0], 10);
    EXPECT_FLOAT_EQ(c.pos[1], 11);
    EXPECT_FLOAT_EQ(c.pos[2], 12);
    EXPECT_FLOAT_EQ(c.dir[0], 0.5f);
    EXPECT_FLOAT_EQ(c.dir[1], 0.25f);
    EXPECT_FLOAT_EQ(c.dir[2], -1);
    // Real entries are those below 100000. Here "0 100001 1" has two, and "1 0 100000 100001" also
    // has two.
    EXPECT_EQ(timing_.first_real, 2);
    EXPECT_EQ(timing_.normal_real, 2);
    // first_real + normal_real = 2 + 2.
    EXPECT_EQ(g_allocated_rows, 4);
}

TEST_F(TimingGates, EntriesAreClampedToTheCheckpoints) {
    ASSERT_EQ(load(std::string(kGates3) + "firstlap: 5 100007 -4 1 2147483647 -2147483648\n"
                                          "normallap: 100000 250001 2\n"),
              1);
    // With 3 checkpoints, plain entries clamp to 0..2: 5 gives 2, and -4 and the lowest int give
    // 0. Entries at or above 100000 keep the timing-only flag and clamp their low part: 100007 and
    // 2147483647 both give 100002.
    const int first[] = {2, 100002, 0, 1, 100002, 0};
    ASSERT_EQ(timing_.first_count, 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(timing_.first_lap[i], first[i]) << i;
    const int normal[] = {100000, 100002, 2}; // 250001: low part 50001, flag kept
    ASSERT_EQ(timing_.normal_count, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(timing_.normal_lap[i], normal[i]) << i;
    // 2, 0, 1 and 0 are plain, so first_real is 4. In the normal lap only the final 2 is plain.
    EXPECT_EQ(timing_.first_real, 4);
    EXPECT_EQ(timing_.normal_real, 1);
}

TEST_F(TimingGates, AnglesAreNormalisedAndEachSlotGetsItsStartGate) {
    ASSERT_EQ(load("startinggate:\n[20 0 30] 4.0\n[40 5 50] -4\n[10 0 10] 3\n[12 0 12] 1e999\n"
                   "[14 0 14] 100\n" +
                   std::string(kGates3) + "firstlap: 0 normallap: 0\n"),
              1);
    const double pi = 3.14159265358979323846;
    // 4.0 becomes 4 - 2π ≈ -2.283, -4 becomes 2π - 4 ≈ 2.283, and 3 is already in range. 100
    // becomes 100 - 32π ≈ -0.531. Each result lies in [-π, π].
    const float want[] = {(float)(4.0 - 2 * pi), (float)(2 * pi - 4), 3,
                          0, // an overflowing number cannot head a bike anywhere
                          (float)(100 - 32 * pi)};
    ASSERT_EQ(timing_.slot_count, 5);
    ASSERT_EQ(objects_.statues.size(), 5u);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        float a = timing_.slot[i].angle;
        EXPECT_NEAR(a, want[i], 2e-6);
        EXPECT_GE(a, -pi);
        EXPECT_LE(a, pi);
        // objects_ is empty before this load, so statue i belongs to slot i.
        EXPECT_EQ(timing_.start_gate_statue[i], i);
        // Down and passable until a race raises it.
        EXPECT_EQ(timing_.start_gate_tilt[i], 0.0f);
        const Statue &s = objects_.statues[(size_t)timing_.start_gate_statue[i]];
        EXPECT_EQ(s.solid, 0);
        // Three feet ahead of the slot, against its heading.
        EXPECT_NEAR(s.x, timing_.slot[i].pos[0] - 3 * std::sin(a), 1e-4);
        EXPECT_NEAR(s.z, timing_.slot[i].pos[2] - 3 * std::cos(a), 1e-4);
        EXPECT_FLOAT_EQ(s.angle, a);
        EXPECT_STREQ(s.model_name, "@startgate.qm");
        EXPECT_STREQ(s.texture_name, "@startgate.ppm");
        EXPECT_STREQ(s.shape_name, "@startgate.shp");
    }
    // Slots no file named have no start gate.
    EXPECT_EQ(timing_.start_gate_statue[5], -1);
}

TEST_F(TimingGates, SlotCheckpointAndListLimits) {
    const std::string slot = "[1 0 1] 0\n", cp = "5 [0 0 0] [1 0 0]\n";
    const std::string lists = "firstlap: 0 normallap: 0\n";
    // 160 slots is the most a file may hold.
    EXPECT_EQ(load("startinggate:\n" + repeat(slot, 160) + kGates3 + lists), 1);
    EXPECT_EQ(timing_.slot_count, 160);
    EXPECT_EQ(objects_.statues.size(), 160u);
    track_objects_release(&objects_);
    // The 161st slot stands where a section word is expected: the reading ends there.
    EXPECT_EQ(load("startinggate:\n" + repeat(slot, 161) + kGates3 + lists), 0);
    // The 161st slot is not stored, and neither are the checkpoints after it, so the load is
    // refused.
    EXPECT_EQ(timing_.slot_count, 160);
    EXPECT_EQ(timing_.checkpoint_count, 0);
    EXPECT_STREQ(why_, "no checkpoints (reading stopped at '[1')");
    track_objects_release(&objects_);

    // 256 checkpoints is the checkpoint limit.
    EXPECT_EQ(load("checkpoints:\n" + repeat(cp, 256) + lists), 1);
    EXPECT_EQ(timing_.checkpoint_count, 256);
    EXPECT_EQ(load("checkpoints:\n" + repeat(cp, 257) + lists), 0);
    EXPECT_EQ(timing_.checkpoint_count, 0);
    // The 257th checkpoint's radius, 5, is the word where reading stopped. The checkpoint count is
    // zeroed because the load is refused.
    EXPECT_STREQ(why_, "no first lap (reading stopped at '5')");

    // 256 entries is the list limit. One more leaves "1" where "normallap:" should be, so the load
    // is refused.
    EXPECT_EQ(load(std::string(kGates3) + "firstlap:\n" + repeat("1 ", 256) + "normallap: 0"), 1);
    EXPECT_EQ(timing_.first_count, 256);
    EXPECT_EQ(load(std::string(kGates3) + "firstlap:\n" + repeat("1 ", 257) + "normallap: 0"), 0);
    EXPECT_EQ(timing_.first_count, 0);
    // A normal lap may end at the end of the file. All 256 entries are kept, up to index 255.
    EXPECT_EQ(load(std::string(kGates3) + "firstlap: 0\nnormallap:\n" + repeat("2 ", 256)), 1);
    EXPECT_EQ(timing_.normal_count, 256);
    EXPECT_EQ(timing_.normal_lap[255], 2);
}

TEST_F(TimingGates, AReloadReplacesEverything) {
    ASSERT_EQ(load("startinggate: [1 0 1] 0 [2 0 2] 0 " + std::string(kGates3) +
                   "firstlap: 0 1 2 normallap: 0 1"),
              1);
    // This file has no "startinggate:" section, so the two slots and the statue link from the
    // first load must not survive.
    EXPECT_EQ(load("checkpoints: 4 [0 0 0] [0 0 1] firstlap: 0 normallap: 0"), 1);
    EXPECT_EQ(timing_.slot_count, 0);
    EXPECT_EQ(timing_.start_gate_statue[0], -1);
    EXPECT_EQ(timing_.checkpoint_count, 1);
    EXPECT_EQ(timing_.first_count, 1);
    EXPECT_EQ(timing_.normal_count, 1);
    // A missing file is refused and still clears what the previous load held.
    EXPECT_EQ(
        load_timing_gates(&timing_, &objects_, t_, path("missing").c_str(), why_, sizeof why_), 0);
    EXPECT_EQ(timing_.checkpoint_count, 0);
    EXPECT_STREQ(why_, "no file");
}

TEST_F(TimingGates, DebugLevelOneLogsTheCountsAndTheRefusal) {
    const std::string log = path("log.txt");
    // The log is closed before VELK_LOGFILE is set and again before the file is read, so the three
    // loads go to this file.
    log_close();
    setenv("VELK_LOGFILE", log.c_str(), 1);
    g_track_hooks.debug_level = 1;
    EXPECT_EQ(load(std::string(kGates3) + "firstlap: 0 1 2\nnormallap: 0 1 2 100001\n"), 1);
    // Refused with "no normal lap", which is logged at level 1.
    EXPECT_EQ(load(std::string(kGates3) + "firstlap: 0 1 2\n"), 0);
    g_track_hooks.debug_level = 0;
    // kGates3 alone would be refused with "no first lap", so finding that text in the log would
    // mean level 0 logged too.
    EXPECT_EQ(load(kGates3), 0); // quiet without debug
    log_close();
    unsetenv("VELK_LOGFILE");
    Bytes b = file_bytes(log);
    std::string text(b.begin(), b.end());
    // The count line reports whole list lengths, timing-only entries included: the normal lap's
    // 100001 makes 4.
    EXPECT_NE(text.find("Found 3 timing gates, first lap has 3 gates, normal lap has 4\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("no normal lap"), std::string::npos) << text;
    EXPECT_EQ(text.find("no first lap"), std::string::npos) << text;
}

// ---- writing ----

// Timing data as the editor holds it.
TrackTiming sample_timing() {
    TrackTiming t;
    // Cleared first, so every count and link not set below starts from the cleared state.
    clear_timing_gates(&t);
    t.slot_count = 2;
    t.slot[0] = StartSlot{{1, 2, 3}, 0.5f};
    t.slot[1] = StartSlot{{-4.25f, 0, 100}, -3};
    t.checkpoint_count = 2;
    t.checkpoint[0] = Checkpoint{{10, 1, 20}, {1, 0, -0.5f}, 6};
    t.checkpoint[1] = Checkpoint{{30, 2, 40}, {0, 0, 1}, 7.5f};
    t.first_count = 2;
    t.first_lap[0] = 0, t.first_lap[1] = 100001;
    t.normal_count = 3;
    t.normal_lap[0] = 1, t.normal_lap[1] = 100000, t.normal_lap[2] = 0;
    // Set by hand to match the lists: only 0 of the first lap, and 1 and 0 of the normal lap, are
    // below 100000.
    t.first_real = 1, t.normal_real = 2;
    return t;
}

// The writer's exact output for sample_timing(). Numbers use six decimals, the radius comes first
// on each checkpoint line, and each list entry is followed by a space before the newline.
const char kSampleText[] = "startinggate:\n"
                           "[1.000000 2.000000 3.000000] 0.500000\n"
                           "[-4.250000 0.000000 100.000000] -3.000000\n"
                           "checkpoints:\n"
                           "6.000000 [10.000000 1.000000 20.000000] [1.000000 0.000000 -0.500000]\n"
                           "7.500000 [30.000000 2.000000 40.000000] [0.000000 0.000000 1.000000]\n"
                           "firstlap:\n"
                           "0 100001 \n"
                           "normallap:\n"
                           "1 100000 0 \n";

std::string text_of(const Bytes &b) {
    return std::string(b.begin(), b.end());
}

TEST_F(TimingGates, SaveWritesTheHomeCopyAndReadsBack) {
    const std::string target = home() + "tracks/hill/timing_gates";
    // A longer earlier file: nothing of it may survive.
    put_file(path("long"), std::string(5000, 'x'));
    // Puts a 5000-byte file at the target, in the "@" home folder, before saving.
    ASSERT_EQ(
        system(("mkdir -p " + home() + "tracks/hill && cp " + path("long") + " " + target).c_str()),
        0);
    const TrackTiming saved = sample_timing();
    ASSERT_EQ(save_timing_gates(&saved, "@tracks/hill/timing_gates"), 1);
    // An exact match shows the old file was replaced, not overwritten in place with a tail left
    // behind.
    EXPECT_EQ(text_of(file_bytes(target)), kSampleText);
    // Only the target remains in the folder, so no temporary is left.
    EXPECT_EQ(folder_names(home() + "tracks/hill"), std::vector<std::string>{"timing_gates"});
    EXPECT_TRUE(console_.empty());

    // The "@" path is resolved under home() as the save did. This call passes no reason buffer.
    ASSERT_EQ(load_timing_gates(&timing_, &objects_, t_, "@tracks/hill/timing_gates"), 1);
    ASSERT_EQ(timing_.slot_count, 2);
    for (int i = 0; i < 2; i++) {
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(timing_.slot[i].pos[k], saved.slot[i].pos[k]);
        EXPECT_FLOAT_EQ(timing_.slot[i].angle, saved.slot[i].angle);
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(timing_.checkpoint[i].pos[k], saved.checkpoint[i].pos[k]);
            EXPECT_FLOAT_EQ(timing_.checkpoint[i].dir[k], saved.checkpoint[i].dir[k]);
        }
        EXPECT_FLOAT_EQ(timing_.checkpoint[i].radius, saved.checkpoint[i].radius);
    }
    ASSERT_EQ(timing_.checkpoint_count, 2);
    ASSERT_EQ(timing_.first_count, 2);
    ASSERT_EQ(timing_.normal_count, 3);
    EXPECT_EQ(timing_.first_lap[1], 100001);
    EXPECT_EQ(timing_.normal_lap[0], 1);
    EXPECT_EQ(timing_.normal_lap[1], 100000);
    EXPECT_EQ(timing_.normal_lap[2], 0);
    EXPECT_EQ(timing_.first_real, 1);
    EXPECT_EQ(timing_.normal_real, 2);
}

TEST_F(TimingGates, EmptySectionsAreLeftOut) {
    TrackTiming t = sample_timing();
    t.slot_count = 0;
    t.normal_count = 0;
    // Sections with no entries are left out. Here the file starts at "checkpoints:".
    ASSERT_EQ(save_timing_gates(&t, path("out").c_str()), 1);
    std::string text = text_of(file_bytes(path("out")));
    EXPECT_EQ(text.rfind("checkpoints:\n", 0), 0u) << text;
    EXPECT_EQ(text.find("startinggate:"), std::string::npos);
    EXPECT_EQ(text.find("normallap:"), std::string::npos);
    EXPECT_NE(text.find("firstlap:\n0 100001 \n"), std::string::npos);
    TrackTiming none;
    clear_timing_gates(&none);
    // With nothing at all, the save still succeeds and writes an empty file.
    ASSERT_EQ(save_timing_gates(&none, path("out").c_str()), 1);
    EXPECT_TRUE(file_bytes(path("out")).empty());
}

TEST_F(TimingGates, AFailedOpenIsReportedAndWritesNothing) {
    put_file(path("plain"), "not a folder");
    const TrackTiming t = sample_timing();
    // Opening fails because a path component, "plain", is a file.
    EXPECT_EQ(save_timing_gates(&t, path("plain/sub/timing_gates").c_str()), 0);
    ASSERT_EQ(console_.size(), 1u);
    EXPECT_EQ(console_[0], "Can't open 'timing_gates'\n");
    EXPECT_EQ(text_of(file_bytes(path("plain"))), "not a folder");
}

// 256 checkpoint lines come to far more than 1000 bytes.
TEST_F(TimingGates, AFailedWriteKeepsTheEarlierFile) {
    const std::string target = path("timing_gates");
    const std::string earlier = "checkpoints: 5 [0 0 0] [1 0 0] firstlap: 0 normallap: 0\n";
    put_file(target, earlier);
    TrackTiming big = sample_timing();
    big.checkpoint_count = 256;
    for (int i = 0; i < 256; i++) big.checkpoint[i] = big.checkpoint[0];
    // The child may not grow any file beyond 1000 bytes, so the save runs out of room
    // part way; the earlier file must survive whole and no temporary may be left.
    EXPECT_EXIT(save_within_file_size(&big, target, 1000), ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(text_of(file_bytes(target)), earlier);
    EXPECT_EQ(folder_names(dir_), std::vector<std::string>{"timing_gates"});
    // Without the limit the same save goes through.
    EXPECT_EQ(save_timing_gates(&big, target.c_str()), 1);
    EXPECT_GT(file_bytes(target).size(), 1000u);
}

TEST_F(TimingGates, AFailedRenameKeepsTheTarget) {
    // A folder where the file should go cannot be replaced by it.
    ASSERT_EQ(system(("mkdir -p " + path("timing_gates") + "/inside").c_str()), 0);
    const TrackTiming t = sample_timing();
    // The rename fails because the target is a non-empty folder.
    EXPECT_EQ(save_timing_gates(&t, path("timing_gates").c_str()), 0);
    EXPECT_EQ(folder_names(dir_), std::vector<std::string>{"timing_gates"});
    // The folder keeps its contents, and only it remains in dir_: the temporary was removed.
    EXPECT_EQ(folder_names(path("timing_gates")), std::vector<std::string>{"inside"});
    ASSERT_EQ(console_.size(), 1u);
    EXPECT_EQ(console_[0].rfind("Can't write 'timing_gates'", 0), 0u);
}

TEST_F(TimingGates, AtomicFileReplacesOnlyOnCommit) {
    const std::string target = path("data");
    put_file(target, "old");
    AtomicFile af;
    // atomic_open writes to a temporary beside the target, named with the suffix ".~new~".
    VFile *vf = atomic_open(target.c_str(), &af);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(folder_names(dir_), (std::vector<std::string>{"data", "data.~new~"}));
    // vfile_printf returns the 6 bytes of "new 1\n".
    EXPECT_EQ(vfile_printf(vf, "new %d\n", 1), 6);
    // Nothing is visible at the target until the commit.
    EXPECT_EQ(text_of(file_bytes(target)), "old");
    // The commit puts the new contents at the target and removes the temporary.
    EXPECT_EQ(atomic_commit(&af), 1);
    EXPECT_EQ(text_of(file_bytes(target)), "new 1\n");
    EXPECT_EQ(folder_names(dir_), std::vector<std::string>{"data"});

    // A writer that gives up drops its file.
    ASSERT_NE(atomic_open(target.c_str(), &af), nullptr);
    atomic_puts(&af, "half");
    // Abort drops the temporary and leaves the target as the last commit wrote it.
    atomic_abort(&af);
    EXPECT_EQ(text_of(file_bytes(target)), "new 1\n");
    EXPECT_EQ(folder_names(dir_), std::vector<std::string>{"data"});

    // "@" paths are replaced below the home folder.
    ASSERT_NE(atomic_open("@saves/x", &af), nullptr);
    EXPECT_EQ(atomic_write(&af, "abc", 3), 1);
    EXPECT_EQ(atomic_commit(&af), 1);
    EXPECT_EQ(text_of(file_bytes(home() + "saves/x")), "abc");
    EXPECT_EQ(folder_names(home() + "saves"), std::vector<std::string>{"x"});
    // An "@" path that climbs out of the home folder is refused, as is an empty path.
    EXPECT_EQ(atomic_open("@../escape", &af), nullptr);
    EXPECT_EQ(atomic_open("", &af), nullptr);
    EXPECT_EQ(atomic_commit(&af), 0); // a closed file commits nothing
}

} // namespace
