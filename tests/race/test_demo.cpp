// Demo files: the header reader's rules, recorded blocks read back byte for byte, skip and
// rewind (with the gate state), a racer without a bike, naming, and heights that erosion
// must not move.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/demo.h"
#include "race/net_race.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/shape_file.h"
#include "track/track.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Skips are given in ticks and turned into seconds with this factor, so 17 ticks is 17/128 =
// 0.1328125 s.
const double kTick = 1.0 / 128;

// ---- the header ----

struct HeaderCase {
    // Only the name, the text and ok are needed for a header the reader must refuse; the expected
    // numbers default to zero and are checked only when ok is 1.
    const char *name;
    std::string text;
    int ok;
    int version = 0, racers = 0, time_limit = 0, laps = 0, has_laps = 0, start_tick = 0;
};

// Each case is a whole file in memory; after the header's lines come the racer lines, two per
// racer (a '|'-separated line, then the plate line).
TEST(DemoHeader, ReaderRules) {
    // A track line of 1100 characters, which the reader must refuse.
    std::string long_line = "SK05 0 0 1 1\n" + std::string(1100, 't') + "\n";
    // The numbers after ok are version, racers, time limit, laps, has_laps and start tick. A
    // header without a start tick gets 1792, which is 14 s at 128 ticks a second, and "SK5" is
    // read as version 5.
    const HeaderCase cases[] = {
        {"version 5, every number", "SK05 2 0 3 1500\nproving\nm|a|b|c|d\n12\nn|||\n345\n", 1, 5, 2,
         0, 3, 1, 1500},
        {"version 4", "SK04 1 7680 2 1600\nproving\nm|r|b|w|h\n7\n", 1, 4, 1, 7680, 2, 1, 1600},
        {"no start tick: 14 s", "SK05 0 0 3\nproving\n", 1, 5, 0, 0, 3, 1, 1792},
        {"three numbers: no laps", "SK5 0 100\nproving\n", 1, 5, 0, 100, 0, 0, 1792},
        {"two numbers", "SK05 0\nproving\n", 0},
        {"version 6", "SK06 0 0 1 1\nproving\n", 0},
        {"version 3", "SK03 0 0 1 1\nproving\n", 0},
        {"not SK", "XK05 0 0 1 1\nproving\n", 0},
        {"empty file", "", 0},
        {"number past int", "SK05 0 99999999999 1 1\nproving\n", 0},
        {"track line without its line feed", "SK05 0 0 1 1\nproving", 0},
        {"first line without its line feed", "SK05 0 0 1 1", 0},
        {"racer lines missing", "SK05 2 0 1 1\nproving\nm|a|b|c|d\n1\n", 0},
        {"plate line cut", "SK05 1 0 1 1\nproving\nm|a|b|c|d\n1", 0},
        {"racer line cut", "SK05 1 0 1 1\nproving\nm|a|b", 0},
        {"R negative", "SK05 -1 0 1 1\nproving\n", 0},
        {"R past the slots", "SK05 161 0 1 1\nproving\n", 0},
        {"line too long", long_line, 0},
    };
    for (const HeaderCase &c : cases) {
        // Names the failing case, since all cases share one test.
        SCOPED_TRACE(c.name);
        VFile *vf = vfile_open_memory(c.text.data(), c.text.size(), 0);
        ASSERT_NE(vf, nullptr);
        DemoHeader h;
        int ok = demo_read_header(vf, &h);
        // An ASSERT in the loop ends the whole test at the first case whose verdict differs, so
        // the field checks below never run on a wrong verdict.
        ASSERT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(h.version, c.version);
            EXPECT_EQ((int)h.racers.size(), c.racers);
            EXPECT_EQ(h.time_limit, c.time_limit);
            EXPECT_EQ(h.has_laps, c.has_laps);
            // Laps are compared only when the header had them; with three numbers has_laps is 0
            // and laps carries nothing.
            if (c.has_laps) {
                EXPECT_EQ(h.laps, c.laps);
            }
            EXPECT_EQ(h.start_tick, c.start_tick);
            EXPECT_EQ(h.track, "proving");
            // The records start right after the last header line.
            EXPECT_EQ(vfile_tell(vf), (long)c.text.size());
        }
        vfile_close(vf);
    }
}

// Racer fields go model, rider, bike, wheels, helmet: missing ones read as empty, fields past the
// fifth are dropped, and a plate keeps at most three characters.
TEST(DemoHeader, RacerFieldsAndPlates) {
    std::string text = "SK05 4 0 1 1\nproving\n"
                       "m|a|b|c|d|sixth|seventh\n12345\n"
                       "m2|r\n7\n"
                       "|||\n\n"
                       "m4|a|b|c|d\n999\n";
    VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
    DemoHeader h;
    ASSERT_TRUE(demo_read_header(vf, &h));
    vfile_close(vf);
    ASSERT_EQ(h.racers.size(), 4u);
    const DemoRacer &a = h.racers[0], &b = h.racers[1], &c = h.racers[2], &d = h.racers[3];
    EXPECT_EQ(a.model, "m");
    EXPECT_EQ(a.helmet, "d") << "a sixth field is cut off";
    EXPECT_STREQ(a.plate, "123") << "three characters of the plate";
    EXPECT_EQ(b.rider, "r");
    EXPECT_EQ(b.bike, "");
    EXPECT_EQ(b.helmet, "");
    EXPECT_STREQ(b.plate, "7");
    EXPECT_EQ(c.model, "");
    EXPECT_STREQ(c.plate, "");
    EXPECT_EQ(d.wheels, "c");
    EXPECT_STREQ(d.plate, "999");
    // Slots are not given by the header: each racer reads back with slot -1 until playback places
    // it.
    for (const DemoRacer &r : h.racers) EXPECT_EQ(r.slot, -1);
}

// The writer keeps the whole plate "4242" and leaves empty fields as empty runs between bars; only
// reading it back cuts the plate to "424".
TEST(DemoHeader, WrittenHeaderReadsBack) {
    std::string path = testing::TempDir() + "header.skdemo";
    DemoHeader w;
    w.time_limit = 3840, w.laps = 4, w.start_tick = 1700, w.track = "proving";
    DemoRacer r;
    r.model = "kx250f(2008)", r.rider = "alt1", r.helmet = "alt2";
    snprintf(r.plate, sizeof r.plate, "4242");
    w.racers.push_back(r);
    AtomicFile af;
    ASSERT_NE(atomic_open(path.c_str(), &af), nullptr);
    // The header goes through an AtomicFile, so the file holds nothing to compare until
    // atomic_commit has run.
    ASSERT_TRUE(demo_write_header(&af, &w));
    ASSERT_TRUE(atomic_commit(&af));
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "SK05 1 3840 4 1700\nproving\nkx250f(2008)|alt1|||alt2\n4242\n");
    VFile *vf = vfile_open(path.c_str(), "rb");
    DemoHeader h;
    ASSERT_TRUE(demo_read_header(vf, &h));
    vfile_close(vf);
    EXPECT_EQ(h.racers[0].model, "kx250f(2008)");
    EXPECT_EQ(h.racers[0].wheels, "");
    EXPECT_STREQ(h.racers[0].plate, "424");
    unlink(path.c_str());
}

// ---- recording and playback on a track ----

std::string file_bytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The state is packed against the session's terrain; a failed pack records a test failure but its
// bytes are still returned.
std::string packed(const Bike *b) {
    PackedBikeState s;
    EXPECT_TRUE(pack_bike_state(b, g_session.terrain, &s));
    return std::string((const char *)s.bytes, PACKED_STATE_SIZE);
}

// Session, demo and racer slots are globals, so each test resets them, and the file name carries
// the process id to keep separate test processes apart.
class Demo : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        shape_cache_clear();
        ASSERT_TRUE(physics_world_create());
        clear_racer_slots();
        g_session.practice = 0;
        g_session.online = 0;
        g_session.playback = 0;
        g_session.tick = 0;
        path_ = testing::TempDir() + "test_demo_" + std::to_string(getpid()) + ".skdemo";
    }
    void TearDown() override {
        // Demo files are closed before the track, racers and physics world they refer to are torn
        // down.
        demo_close_all();
        g_demo.playback_file.clear();
        g_session.playback = 0;
        release_track();
        clear_racer_slots();
        physics_world_destroy();
        shape_cache_clear();
        unlink(path_.c_str());
    }
    // Three robots race for ticks ticks, recorded to path_. Returns the blocks the
    // recorded bikes packed to after every tick (block 0 at the reset).
    std::vector<std::string> record_race(int ticks) {
        // Three racers of lineup code 2, the robots of the comment above.
        for (int i = 0; i < 3; i++) g_session.lineup[i] = 2;
        EXPECT_TRUE(reset_session_seeded(5, "proving", 0, 0, 2, 0));
        EXPECT_TRUE(start_demo_recording_to(path_.c_str()));
        // Block 0 is written at the reset, before any world tick; each world tick after it adds
        // one more block, so ticks ticks give ticks + 1 blocks.
        write_demo_tick();
        std::vector<std::string> blocks;
        auto block = [] {
            std::string s;
            for (int i = 0; i < 3; i++) s += packed(g_session.bike[i]);
            return s;
        };
        blocks.push_back(block());
        for (int t = 0; t < ticks; t++) {
            world_tick();
            blocks.push_back(block());
        }
        EXPECT_TRUE(close_demo_recording());
        return blocks;
    }
    // A reset that plays path_ with an all-zero lineup.
    void play() {
        clear_racer_slots();
        g_session.playback = 1;
        g_demo.playback_file = path_;
        ASSERT_TRUE(reset_session_seeded(9, "proving", 0, 0, 10, 0));
        ASSERT_NE(g_demo.play, nullptr);
    }
    // The bikes are packed in header order through each racer's slot, so the result is laid out
    // like one recorded block.
    std::string shown() const {
        std::string s;
        for (const DemoRacer &r : g_demo.header.racers) s += packed(g_session.bike[r.slot]);
        return s;
    }
    std::string path_;
};

TEST_F(Demo, RecordedTicksReadBackByteForByte) {
    const int n = 40;
    std::vector<std::string> blocks = record_race(n);
    std::string file = file_bytes(path_);
    std::string body;
    for (const std::string &b : blocks) body += b;
    // The header precedes the body, so the blocks are compared with the file's tail.
    ASSERT_GE(file.size(), body.size());
    EXPECT_EQ(file.substr(file.size() - body.size()), body) << "the body is the packed blocks";
    EXPECT_EQ(file.compare(0, 5, "SK05 "), 0);

    // Saved before play, because its reset rewrites the session.
    int start_tick = g_session.start_tick;
    play();
    // The header's race replaces the session's own.
    EXPECT_EQ(g_session.laps, 2);
    EXPECT_EQ(g_session.start_tick, start_tick);
    ASSERT_EQ(g_demo.header.racers.size(), 3u);
    for (int k = 0; k < 3; k++) {
        int slot = g_demo.header.racers[(size_t)k].slot;
        EXPECT_EQ(slot, k) << "code 0 slots take the demo racers in order";
        EXPECT_EQ(g_session.kind[slot], RACER_REMOTE);
        // Playback bikes have their frame body disabled, so physics does not move them between
        // records.
        EXPECT_FALSE(dBodyIsEnabled(g_session.bike[slot]->body[BODY_FRAME]));
    }
    EXPECT_EQ(g_session.bike[3], nullptr) << "no robot beside a demo";
    EXPECT_EQ(shown(), blocks[0]);
    for (int t = 1; t <= n; t++) {
        world_tick();
        ASSERT_EQ(shown(), blocks[(size_t)t]) << "tick " << t << " shows block " << t;
    }
    EXPECT_FALSE(g_demo.ran_out);
    // Static so the hook can be a lambda with no captures.
    static std::vector<int> heard;
    heard.clear();
    g_race_hooks.demo_racer_sound = [](Bike *, int active) { heard.push_back(active); };
    world_tick();
    EXPECT_TRUE(g_demo.ran_out) << "past the last block";
    EXPECT_EQ(shown(), blocks[(size_t)n]) << "a demo that ran out leaves its bikes standing";
    // One call per racer, each with 0.
    EXPECT_EQ(heard, std::vector<int>({0, 0, 0})) << "and silent";
    g_race_hooks.demo_racer_sound = nullptr;
}

// Online: a late joiner's session runs on the server's clock from tick 5000. Its demo holds
// the states of 127 ticks before each tick, from the history rings, a racer unheard of for
// a second stands nowhere with its engine off, and the header counts from block 0.
TEST_F(Demo, OnlineRecordingTrailsTheServerAndCountsFromBlockZero) {
    g_session.lineup[0] = 1;
    g_session.lineup[1] = 2;
    ASSERT_TRUE(reset_session_seeded(5, "proving", 0, 9000, 2, 0));
    net_race_clear();
    g_session.online = 1;
    // Slot 1 is the server's racer and slot 0 the local one, so both are recorded from the history
    // rings.
    g_session.kind[1] = RACER_REMOTE; // the server's racer
    g_net_race.racing_slot = 0;
    g_session.tick = 5000;
    g_session.start_tick = 5100;
    // Each record is filled with the tick's low seven bits and marked with its slot in the first
    // byte, so a block taken from the wrong tick or racer differs.
    auto record_of = [](int slot, int tick) {
        std::string r(PACKED_STATE_SIZE, (char)(tick & 0x7f));
        r[0] = (char)slot;
        return r;
    };
    for (int t = 4860; t < 4860 + NET_HISTORY; t++)
        for (int slot = 0; slot < 2; slot++)
            net_history_store(&g_net_race.racer[slot].history, t,
                              (const uint8_t *)record_of(slot, t).c_str());
    // Slot 1 was last heard at 4950; from tick 5078, 128 ticks later, its records must come out
    // with bytes 0 to 8 and 37 to 38 zeroed, which the comment above calls standing nowhere with
    // the engine off.
    g_net_race.racer[1].last_applied_tick = 4950; // heard until then
    ASSERT_TRUE(start_demo_recording_to(path_.c_str()));
    std::string body;
    for (int t = 0; t < 100; t++) {
        g_session.tick++;
        write_demo_tick();
        // The demo trails the session by 127 ticks: the first write is at 5001, so block 0 is tick
        // 4874.
        int at = g_session.tick - 127;
        for (int slot = 0; slot < 2; slot++) {
            std::string r = record_of(slot, at);
            if (slot == 1 && g_session.tick - 4950 >= 128) {
                r.replace(0, 9, 9, '\0');
                r.replace(37, 2, 2, '\0');
            }
            body += r;
        }
    }
    EXPECT_TRUE(close_demo_recording());
    g_session.online = 0;
    net_race_clear();
    std::string file = file_bytes(path_);
    ASSERT_GE(file.size(), body.size());
    EXPECT_TRUE(file.substr(file.size() - body.size()) == body) << "blocks from the rings";
    // Block 0 is tick 4874: the gates drop 226 ticks into the demo, the limit counts alike.
    EXPECT_EQ(file.compare(0, 25, "SK05 2 4126 2 226\nproving"), 0) << file.substr(0, 40);
    play();
    EXPECT_EQ(g_session.start_tick, 226) << "playback's clock is the demo's";
    EXPECT_EQ(g_session.time_limit, 4126);
    EXPECT_EQ(g_demo.header.racers.size(), 2u);
}

TEST_F(Demo, SkipAndRewindLandOnTheirBlock) {
    const int n = 60;
    std::vector<std::string> blocks = record_race(n);
    play();
    struct Step {
        double ticks; // the skip in ticks
        int tick;     // the tick it lands on
    };
    // Skips add up from the tick reached before: 17, 42, 12, 13, then -500 stops at 0, then 60,
    // the last block recorded.
    const Step steps[] = {{17, 17}, {25, 42}, {-30, 12}, {1, 13}, {-500, 0}, {60, 60}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.ticks);
        ASSERT_TRUE(demo_skip(s.ticks * kTick, 0));
        EXPECT_EQ(g_session.tick, s.tick);
        EXPECT_EQ(shown(), blocks[(size_t)s.tick]);
    }
    // And the world tick goes on from there.
    ASSERT_TRUE(demo_skip(-20 * kTick, 0));
    world_tick();
    EXPECT_EQ(shown(), blocks[41]);
}

TEST_F(Demo, RewindDropsTheGatesReachedSince) {
    record_race(4);
    play();
    Bike *b = g_session.bike[0];
    // Gates at ticks 100, 200, a skipped one and 300; the race is over.
    b->timing.gate_ticks = {100, 200, -1, 300};
    b->timing.gate_index = 4;
    b->timing.finished = 1;
    g_session.results_final = 1;
    // From tick 0 this lands on tick 400.
    ASSERT_TRUE(demo_skip(400 * kTick, 0));
    EXPECT_EQ(b->timing.gate_index, 4) << "skipping forward keeps the gates";
    ASSERT_TRUE(demo_skip(-150 * kTick, 0));
    EXPECT_EQ(g_session.tick, 250);
    // 400 - 150 = 250, so the gate of tick 300 goes and the skipped entry after it goes with it,
    // leaving the gates of 100 and 200.
    EXPECT_EQ(b->timing.gate_index, 2) << "the gate of tick 300 and the skipped one go";
    EXPECT_EQ(gate_tick(b, 1), 200);
    EXPECT_EQ(b->timing.finished, 0);
    EXPECT_EQ(g_session.results_final, 0);
    // Before the start: nothing reached, block 0 shown.
    ASSERT_TRUE(demo_skip(-10, 0));
    EXPECT_EQ(g_session.tick, 0);
    EXPECT_EQ(b->timing.gate_index, 0);
    EXPECT_EQ(b->timing.gate_ticks.size(), 0u);
}

TEST_F(Demo, SkipOnlyWhilePlayingAndNotRecording) {
    record_race(4);
    EXPECT_FALSE(demo_skip(1, 0)) << "no demo playing";
    play();
    // A second recording, to a separate file, while the demo plays.
    ASSERT_TRUE(start_demo_recording_to((path_ + ".2").c_str()));
    int tick = g_session.tick;
    EXPECT_FALSE(demo_skip(1, 0)) << "while recording";
    // A refused skip leaves the clock where it was.
    EXPECT_EQ(g_session.tick, tick);
    close_demo_recording();
    unlink((path_ + ".2").c_str());
    EXPECT_TRUE(demo_skip(1, 0));
}

TEST_F(Demo, RacerWithoutABikeKeepsTheOthersAligned) {
    const int n = 10;
    std::vector<std::string> blocks = record_race(n);
    play();
    // Racer 1's bike is gone: its records are still read and dropped.
    int slot = g_demo.header.racers[1].slot;
    free_bike(g_session.bike[slot]);
    g_session.bike[slot] = nullptr;
    for (int t = 1; t <= n; t++) {
        world_tick();
        const std::string &b = blocks[(size_t)t];
        ASSERT_EQ(packed(g_session.bike[g_demo.header.racers[0].slot]), b.substr(0, 39));
        ASSERT_EQ(packed(g_session.bike[g_demo.header.racers[2].slot]), b.substr(78, 39))
            << "tick " << t;
    }
}

TEST_F(Demo, Version4RecordsAreRead26BytesAtATime) {
    // Version 4: two racers of 26 bytes each make a 52-byte block, and the start tick of 100 comes
    // from the header.
    std::string text = "SK04 2 0 1 100\nproving\nyz250f|||\n1\nyz250f|||\n2\n";
    std::string body;
    // Every byte of the body follows k * 7 + 3, so a block read from the wrong offset shows.
    for (int k = 0; k < 10 * 2 * 26; k++) body += (char)(k * 7 + 3);
    { std::ofstream(path_, std::ios::binary) << text << body; }
    play();
    ASSERT_EQ(g_demo.record_size, 26);
    EXPECT_EQ(g_session.start_tick, 100);
    for (int k : {5, 2, 9, 0}) {
        // The skip is from the current tick to block k, so the order of the blocks visited does
        // not matter.
        ASSERT_TRUE(demo_skip((k - g_session.tick) * kTick, 0));
        std::string got((const char *)g_demo.last_block.data(), g_demo.last_block.size());
        EXPECT_EQ(got, body.substr((size_t)k * 52, 52)) << "block " << k;
    }
}

// ---- naming ----

TEST_F(Demo, PendingNames) {
    // Naming is refused while no demo is recording.
    EXPECT_EQ(demo_set_pending_name("x"), DEMO_NAME_NOT_RECORDING);
    g_session.lineup[0] = 2;
    ASSERT_TRUE(reset_session_seeded(5, "proving", 0, 0, 2, 0));
    ASSERT_TRUE(start_demo_recording());
    struct NameCase {
        std::string name;
        int result;
        const char *pending; // after an update
    };
    // ".skdemo" is added when missing, leading spaces are dropped and only the first word is kept;
    // 1016 characters plus the seven of the extension make 1023 and pass, while 1017 is refused.
    const NameCase cases[] = {
        {"race1", DEMO_NAME_UPDATED, "race1.skdemo"},
        {"race2.skdemo", DEMO_NAME_UPDATED, "race2.skdemo"},
        {"  race3 more words", DEMO_NAME_UPDATED, "race3.skdemo"},
        {std::string(1016, 'a'), DEMO_NAME_UPDATED, nullptr},
        {std::string(1017, 'a'), DEMO_NAME_TOO_LONG, nullptr},
        {"../escape", DEMO_NAME_BAD, nullptr},
        {"a/b", DEMO_NAME_BAD, nullptr},
        {"a\\b", DEMO_NAME_BAD, nullptr},
        {"", DEMO_NAME_BAD, nullptr},
        {".skdemo", DEMO_NAME_BAD, nullptr},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        // Any result but DEMO_NAME_UPDATED must leave the name set before it untouched.
        std::string before = g_demo.pending_name;
        EXPECT_EQ(demo_set_pending_name(c.name.c_str()), c.result);
        if (c.pending) {
            EXPECT_EQ(g_demo.pending_name, c.pending);
        }
        if (c.result != DEMO_NAME_UPDATED) {
            EXPECT_EQ(g_demo.pending_name, before) << "kept";
        }
    }
    EXPECT_STREQ(demo_name_message(DEMO_NAME_NOT_RECORDING), "Not currently recording a demo");
    // A time trial counts as not recording, even with a recording open.
    g_session.time_trial = 1;
    EXPECT_EQ(demo_set_pending_name("tt"), DEMO_NAME_NOT_RECORDING);
    g_session.time_trial = 0;

    // Closing renames the default demo; a name the file system refuses is reported.
    ASSERT_EQ(demo_set_pending_name("mine"), DEMO_NAME_UPDATED);
    ASSERT_TRUE(close_demo_recording());
    // The close renamed the recording to the pending name inside the demos folder, and the renamed
    // file still reads as a demo.
    VFile *vf = vfile_open("@demos/mine.skdemo", "rb");
    ASSERT_NE(vf, nullptr);
    DemoHeader h;
    EXPECT_TRUE(demo_read_header(vf, &h));
    vfile_close(vf);
    // Static so the post hook can be a lambda with no captures.
    static std::vector<std::string> posted;
    posted.clear();
    g_race_hooks.post = [](const char *text) { posted.push_back(text); };
    ASSERT_TRUE(start_demo_recording());
    // The name passes the name check; only the rename at close fails.
    ASSERT_EQ(demo_set_pending_name(std::string(400, 'n').c_str()), DEMO_NAME_UPDATED);
    EXPECT_FALSE(close_demo_recording()) << "a name too long for the file system";
    g_race_hooks.post = nullptr;
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].compare(0, 24, "Can't rename demo to 'nn"), 0) << posted[0];
    // The failure is posted once, and the pending name is cleared.
    EXPECT_TRUE(g_demo.pending_name.empty());
}

// ---- heights against the loaded range ----

TEST_F(Demo, ErosionDoesNotMovePackedHeights) {
    g_session.lineup[0] = 2;
    ASSERT_TRUE(reset_session_seeded(5, "proving", 0, 0, 2, 0));
    Terrain *t = g_session.terrain;
    // The height range is taken at load, and packing measures heights against it rather than the
    // ground's current range.
    ASSERT_TRUE(t->load_range_set);
    EXPECT_EQ(t->load_min_height, t->min_height);
    std::string before = packed(g_session.bike[0]);
    // Dig a deep hole far from the bike: the ground's range widens below.
    float lo = t->min_height;
    // Fifty digs of -5 at 10, 10 lower the ground's minimum by more than 1, yet the bike's packed
    // bytes must not change.
    for (int k = 0; k < 50; k++) terrain_deform(t, 10, 10, -5);
    ASSERT_LT(t->min_height, lo - 1);
    EXPECT_EQ(packed(g_session.bike[0]), before);
}

} // namespace
