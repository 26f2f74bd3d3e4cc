// The running order, finishing in lap and timed races, the cutting penalty, the final
// results and "results.txt", on controls-only bikes whose gate ticks are set by hand.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "data/vfile.h"
#include "race/session.h"
#include "race/standings.h"
#include "race/timing.h"
#include "track/track.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int kSecond = 128; // ticks

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> folder_entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A fresh session and a track whose timing has F first-lap and N normal-lap gates.
class Standings : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        for (Bike *&b : g_session.bike) b = nullptr;
        g_session = Session();
        g_session.finishing_lap = 5;
        g_session.laps = 5;
        g_session.halfway_lap = 3;
        snprintf(g_session.track_folder, sizeof g_session.track_folder, "rabbithill");
        g_standings_hooks = StandingsHooks{};
        timing(3, 4);
    }
    void TearDown() override {
        for (Bike *&b : g_session.bike) {
            delete b;
            b = nullptr;
        }
        g_session = Session();
        g_track.timing = TrackTiming();
        g_standings_hooks = StandingsHooks{};
    }
    static void timing(int f, int n) {
        g_track.timing = TrackTiming();
        g_track.timing.checkpoint_count = 1;
        g_track.timing.first_count = f;
        g_track.timing.normal_count = n;
    }
    // A racer in slot with the given gate ticks (gate index = their count).
    static Bike *racer(int slot, std::vector<int> ticks, const char *plate = "7") {
        Bike *b = new Bike();
        b->slot = slot;
        snprintf(b->plate, sizeof b->plate, "%s", plate);
        b->timing.gate_ticks = ticks;
        b->timing.gate_index = (int)ticks.size();
        g_session.bike[slot] = b;
        return b;
    }
    // Gate k at tick period * (k + 1) for the first `gates` gates.
    static std::vector<int> steady(int gates, int period) {
        std::vector<int> t;
        for (int k = 0; k < gates; k++) t.push_back(period * (k + 1));
        return t;
    }
};

// ---- the running order ----

TEST_F(Standings, OrderByGatesThenEarlierTickThenLowerSlot) {
    struct Entry {
        int slot, gates, last_tick;
    } entries[] = {
        {0, 5, 500},            // same gates as slots 2 and 3, but the latest last gate
        {1, 6, 700},            // most gates: leads though its last gate came latest
        {2, 5, 400},            // tied with slot 3 on gates and tick: the lower slot first
        {3, 5, 400}, {4, 0, 0}, // no gate yet: tick 0
        {5, 4, 100},
    };
    for (const Entry &e : entries) {
        std::vector<int> t;
        for (int k = 0; k < e.gates; k++) t.push_back(e.last_tick - 10 * (e.gates - 1 - k));
        racer(e.slot, t);
    }
    update_standings();
    const Standing expected[] = {{1, 6, 700}, {2, 5, 400}, {3, 5, 400},
                                 {0, 5, 500}, {5, 4, 100}, {4, 0, 0}};
    ASSERT_EQ(g_session.standing_count, 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(g_session.standings[i].slot, expected[i].slot) << i;
        EXPECT_EQ(g_session.standings[i].gate_index, expected[i].gate_index) << i;
        EXPECT_EQ(g_session.standings[i].tick, expected[i].tick) << i;
    }
    EXPECT_EQ(g_session.leader_lap, 1); // 6 gates with F = 3, N = 4: lap 1 done

    // Final results freeze the order although the bikes ride on.
    g_session.results_final = 1;
    g_session.bike[4]->timing.gate_ticks = steady(9, 10);
    g_session.bike[4]->timing.gate_index = 9;
    update_standings();
    EXPECT_EQ(g_session.standings[0].slot, 1);
    EXPECT_EQ(g_session.standings[5].slot, 4);
}

// ---- finishing ----

struct Rider {
    int slot, period; // passes gate k at period * (k + 1)
};

// Gate passages in tick order (slot order within a tick), each followed by the
// standings, as the gate progress makes them; a finished bike is no longer timed. Stops
// after `until` or once the results are final. finish_tick gets the tick at which each
// rider's finished flag was set, -1 if never.
void run_race(const std::vector<Rider> &riders, int until, std::vector<int> *finish_tick,
              int *first_finish_before_limit = nullptr) {
    finish_tick->assign(riders.size(), -1);
    while (!g_session.results_final) {
        int next = -1, at = 0;
        for (size_t i = 0; i < riders.size(); i++) {
            const Bike *b = g_session.bike[riders[i].slot];
            int t = riders[i].period * (b->timing.gate_index + 1);
            if (!b->timing.finished && (next < 0 || t < at)) next = (int)i, at = t;
        }
        if (next < 0 || at > until) break;
        Bike *b = g_session.bike[riders[(size_t)next].slot];
        b->timing.gate_ticks.push_back(at);
        b->timing.gate_index++;
        g_session.tick = at;
        update_standings();
        for (size_t i = 0; i < riders.size(); i++)
            if (g_session.bike[riders[i].slot]->timing.finished && (*finish_tick)[i] < 0) {
                (*finish_tick)[i] = at;
                if (first_finish_before_limit && at < g_session.time_limit)
                    *first_finish_before_limit = at;
            }
    }
}

TEST_F(Standings, LapRaceEveryoneFinishesAtTheFirstLapEndAfterTheLeader) {
    // F = 3, N = 4: lap 5 ends at gate 18, lap 4 at gate 14.
    const std::vector<Rider> riders = {{0, 100}, {1, 120}, {2, 130}};
    for (const Rider &r : riders) racer(r.slot, {});
    std::string home_results = std::string(search_folder(0)) + "results.txt";
    unlink(home_results.c_str());
    std::vector<int> finish;
    run_race(riders, 1000000, &finish);
    EXPECT_EQ(finish[0], 19 * 100); // the leader at the end of lap 5
    // Gate 14 (end of lap 4) came at 1800, before the leader's finish; gates 15..17
    // are no lap ends, so the second finishes at the end of its own lap 5.
    EXPECT_EQ(finish[1], 19 * 120);
    // A lap down: its lap 4 ends at 1950, just after the leader's finish.
    EXPECT_EQ(finish[2], 15 * 130);
    EXPECT_EQ(laps_completed(g_session.bike[2], &g_track.timing), 4);

    ASSERT_TRUE(g_session.results_final); // the last finisher ended the race
    ASSERT_EQ(g_session.result_count, 3);
    EXPECT_EQ(g_session.results[0].slot, 0);
    EXPECT_EQ(g_session.results[1].slot, 1);
    EXPECT_EQ(g_session.results[2].slot, 2);
    EXPECT_EQ(g_session.results[2].tick, 15 * 130);
    // The race-over step wrote the home folder's results file.
    std::string text = read_file(home_results);
    EXPECT_EQ(text.rfind("Time=0.00|Laps=5|Track=rabbithill|Date=", 0), 0u) << text;
}

TEST_F(Standings, TimedRaceFixesHalfwayAndFinishingLapsAtTheLimit) {
    // 10 minutes + 2 laps, F = 3, N = 4 (lap a ends at gate 4 a - 2).
    struct Case {
        int period;
        int halfway, finishing; // expected
        const char *what;
    } cases[] = {
        // 7 laps by the limit (gate 26 at 72900); the first passage after it is gate 27.
        // Halfway (38400): 3 laps done.
        {2700, 4, 10, "leader on 7 at the limit"},
        // Gate 30 (end of lap 8) at 77500 is the first passage after the limit: it must
        // not count, so the leader is still on 7.
        {2500, 5, 10, "first passage after the limit is the leader's lap end"},
        // The same at half time: gate 14 (end of lap 4) at 38700 must not count.
        {2580, 4, 10, "first passage after half time is the leader's lap end"},
        // A gate passed exactly at half time is not before it.
        {2560, 4, 10, "a lap end exactly at half time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        g_session.time_limit = 10 * 60 * kSecond;
        g_session.laps = 2;
        g_session.halfway_lap = LAP_NOT_FIXED;
        g_session.finishing_lap = LAP_NOT_FIXED;
        racer(0, {});
        racer(1, {});
        const std::vector<Rider> riders = {{0, c.period}, {1, c.period + 400}};
        std::vector<int> finish;
        int early = -1;
        run_race(riders, g_session.time_limit - 1, &finish, &early);
        EXPECT_EQ(g_session.halfway_lap, c.halfway);
        EXPECT_EQ(g_session.finishing_lap, LAP_NOT_FIXED); // nobody can finish before it
        run_race(riders, 1000000, &finish, &early);
        EXPECT_EQ(early, -1);
        EXPECT_EQ(g_session.halfway_lap, c.halfway);
        EXPECT_EQ(g_session.finishing_lap, c.finishing);
        // The leader finishes at the end of the finishing lap.
        EXPECT_EQ(finish[0], c.period * (4 * c.finishing - 1));
        EXPECT_TRUE(g_session.results_final);
    }
}

TEST_F(Standings, TimedRaceFinishingLapGrowsForAPassageLearnedLate) {
    g_session.time_limit = 10 * 60 * kSecond;
    g_session.laps = 2;
    g_session.halfway_lap = 4;
    g_session.finishing_lap = LAP_NOT_FIXED;
    racer(0, steady(28, 2700)); // 7 laps at the limit; gate 27 at 75600
    g_session.tick = g_session.time_limit;
    update_standings();
    ASSERT_EQ(g_session.finishing_lap, 10);
    update_standings();
    EXPECT_EQ(g_session.finishing_lap, 10); // nothing new: no growth
    // A remote racer's passages arrive late: it had ended lap 8 (gate 30) at 76000,
    // before the limit, so the leader was a lap further on than seen.
    std::vector<int> late = steady(30, 2500);
    late.push_back(76000);
    racer(1, late);
    update_standings();
    EXPECT_EQ(g_session.finishing_lap, 11);
    update_standings(); // the end of lap 9 of that racer is not below the limit
    EXPECT_EQ(g_session.finishing_lap, 11);
}

TEST_F(Standings, RaceOverNeedsEveryCountedRacerFinished) {
    struct Case {
        int online, remote_age, racing_slot, remote_finished, local_finished;
        int over;
        const char *what;
    } cases[] = {
        {0, 0, 0, 0, 1, 0, "offline: the unfinished racer holds up the end"},
        {0, 500, 0, 0, 1, 0, "offline: state age plays no part"},
        {1, kSecond, 0, 0, 1, 1, "online: a remote racer silent for 1 s is ignored"},
        {1, kSecond - 1, 0, 0, 1, 0, "online: a remote racer heard recently counts"},
        {1, 0, MAX_RACERS, 1, 0, 1, "online: the local rider warming up is ignored"},
        {1, 0, 3, 1, 0, 0, "online: the local rider racing counts"},
        {1, kSecond, MAX_RACERS, 0, 0, 0, "online: nobody counts, nobody finished"},
    };
    // Flags by hand only: a race whose finishing lap is not fixed yet.
    g_session.time_limit = 1 << 30;
    g_session.finishing_lap = LAP_NOT_FIXED;
    static int age, slot;
    g_standings_hooks.state_age = [](int) { return age; };
    g_standings_hooks.racing_slot = [] { return slot; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (Bike *&b : g_session.bike) delete b, b = nullptr;
        g_session.results_final = 0;
        g_session.online = c.online;
        age = c.remote_age;
        slot = c.racing_slot;
        g_session.kind[0] = RACER_LOCAL;
        g_session.kind[1] = RACER_REMOTE;
        racer(0, steady(19, 100))->timing.finished = c.local_finished;
        racer(1, steady(10, 100))->timing.finished = c.remote_finished;
        g_session.tick = 1900;
        update_standings();
        EXPECT_EQ(g_session.results_final, c.over);
    }
}

TEST_F(Standings, EmptySessionIsNotOver) {
    update_standings();
    EXPECT_EQ(g_session.standing_count, 0);
    EXPECT_EQ(g_session.results_final, 0);
    EXPECT_EQ(g_session.leader_lap, 0);
}

// ---- the expected section time ----

TEST_F(Standings, ExpectedSectionTimeFoldsLaterLapsOntoTheFirstNormalLap) {
    // F = 3, N = 4: section 11 -> 13 has copies 3 -> 5, 7 -> 9, 11 -> 13.
    std::vector<int> p = steady(16, 1000);
    p[0] = 500;                                                // first lap 0 -> 2: 2500
    p[5] = p[3] + 100, p[9] = p[7] + 200, p[13] = p[11] + 301; // mean 200 (601 / 3)
    racer(0, p);
    std::vector<int> q = steady(9, 1000); // 7 -> 9 not ridden yet (gate index 9)
    q[5] = q[3] + 151;
    racer(1, q);
    std::vector<int> r = steady(12, 1000);
    r[4] = -1;        // skipped: copy 3 -> 5 gives no sample
    r[9] = r[7] + 50; // 50
    racer(2, r);
    std::vector<int> s = steady(12, 1000);
    s[4] = -1, s[8] = -1; // skipped in every copy: contributes nothing
    racer(3, s);
    std::vector<int> back = steady(12, 1000);
    back[5] = back[3] - 1; // negative times give no sample
    back[9] = back[7] - 1;
    racer(4, back);
    update_standings();
    struct Case {
        int a, b, expected;
    } cases[] = {
        {11, 13, (200 + 151 + 50) / 3}, // integer means: per racer, then over racers
        {3, 5, (200 + 151 + 50) / 3},   // the same section one lap earlier
        {40, 42, 2000},                 // folds onto 4 -> 6; s skipped it in every lap
        {0, 2, (2500 + 4 * 2000) / 5},  // first lap: as ridden, no folding
        {-1, 1, 2000},                  // before gate 0 counts as tick 0
        {2, 20, 7680},                  // nobody has gate 20: 60 s
    };
    for (const Case &c : cases)
        EXPECT_EQ(expected_section_time(c.a, c.b), c.expected) << c.a << " -> " << c.b;
}

// ---- the cutting penalty ----

TEST_F(Standings, CuttingPenaltyTakesWholeBestLapsThenTime) {
    // F = 4, N = 4. The cutter skips gate 1 (section 0 -> 2 of the first lap), then rides
    // laps 2 and 3 in 60 s each. Two others ride the section in S -/+ 10 s.
    struct Case {
        int others_ride;          // the others rode gate 1 (else they skipped it too)
        int others_s, cut_s;      // the others' mean and the cutter's time for the section
        int penalty_s, laps_lost; // expected
        const char *text;         // expected display line, "" when not penalised
    } cases[] = {
        {1, 100, 80, 21, 0, "  7 penalized 21.00 seconds for cutting track"},
        {1, 100, 30, 11, 1, "  7 penalized 1 lap 11.00 seconds for cutting track"},
        {0, 100, 10, 51, 0, "  7 penalized 51.00 seconds for cutting track"}, // vs 60 s
        {1, 100, 101, 0, 0, ""},                                              // a second of grace
        {1, 100, 100, 1, 0, "  7 penalized 1.00 seconds for cutting track"},
        // Far more than the laps it has: it keeps lap 1 (the loss stops at the reduced
        // index), never a negative lap count.
        {1, 2000, 10, 1991 - 120, 2, "  7 penalized 2 laps 1871.00 seconds for cutting track"},
    };
    timing(4, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        for (Bike *&b : g_session.bike) delete b, b = nullptr;
        std::vector<int> x = {1000, -1, 1000 + c.cut_s * kSecond};
        for (int k = 3; k < 12; k++) x.push_back(x.back() + (k == 3 ? 1000 : 1920));
        racer(0, x);
        for (int i = 1; i <= 2; i++) {
            int s = c.others_s * kSecond, spread = i == 1 ? -10 * kSecond : 10 * kSecond;
            int mid = c.others_ride ? 1000 + s / 2 : -1;
            racer(i, {1000, mid, 1000 + s + spread, 2000 + s + spread}, "5");
        }
        update_standings();
        build_final_results();
        ASSERT_EQ(g_session.result_count, 3);
        for (int i = 1; i < 3; i++) {
            const RaceResult &a = g_session.results[i - 1], &b = g_session.results[i];
            EXPECT_TRUE(a.gate_index > b.gate_index ||
                        (a.gate_index == b.gate_index && a.tick < b.tick));
        }
        const RaceResult *r = nullptr;
        for (int i = 0; i < 3; i++)
            if (g_session.results[i].slot == 0) r = &g_session.results[i];
        ASSERT_TRUE(r);
        EXPECT_EQ(r->penalty_ticks, c.penalty_s * kSecond);
        EXPECT_EQ(r->laps_lost, c.laps_lost);
        EXPECT_EQ(r->gate_index, 12 - 4 * c.laps_lost);
        EXPECT_GE(laps_for_gate_index(&g_track.timing, r->gate_index), 1);
        EXPECT_EQ(r->tick, x.back() + c.penalty_s * kSecond);
        char line[128];
        EXPECT_EQ(penalty_text(r, line, sizeof line), c.text[0] != 0);
        EXPECT_STREQ(line, c.text);
    }
}

// ---- the results file ----

class ResultsFile : public Standings {
  protected:
    void SetUp() override {
        Standings::SetUp();
        char tmpl[] = "/tmp/sk_results_test_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        path_ = dir_ + "/results.txt";
    }
    void TearDown() override {
        for (const std::string &n : folder_entries(dir_)) unlink((dir_ + "/" + n).c_str());
        rmdir(dir_.c_str());
        Standings::TearDown();
    }
    // F = 2, N = 3, 2 laps from a start at 14 s: the ticks are start + seconds x 128.
    static int at(double seconds) { return 1792 + (int)(seconds * kSecond); }
    void race() {
        timing(2, 3);
        g_session.start_tick = 1792;
        g_session.time_limit = 10 * 60 * kSecond;
        g_session.laps = 2;
        racer(0, {at(10.5), at(20.25), at(30), at(40.125), at(50)}, "7")->timing.finished = 1;
        // Skips gate 2 and comes in first, but 11.875 s of penalty put it second.
        racer(1, {at(11), at(21), -1, at(30), at(48)}, "12")->timing.finished = 1;
        racer(2, {at(12), at(22), at(31)}, "3"); // never finished
        update_standings();
        build_final_results();
    }
    std::string dir_, path_;
};

TEST_F(ResultsFile, ListsTheFinishedRacersInResultOrder) {
    race();
    ASSERT_EQ(write_results_file(path_.c_str(), 1234567890L), 1);
    char name[32];
    snprintf(name, sizeof name, "%12s", bike_model_name(g_session.bike[0]));
    std::string expected = std::string("Time=600.00|Laps=2|Track=rabbithill|Date=1234567890\r\n") +
                           " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n" +
                           "   7 | " + name + " |    2 |   0:50.000 |    2 |   0:29.750\r\n" +
                           "  12 | " + name + " |    2 |   0:59.875 |    2 |   0:27.000\r\n" +
                           "\r\n5\r\n  10.500   20.250\r\n  30.000   40.125   50.000\r\n" +
                           "\r\n5\r\n  11.000   21.000\r\n      -1   30.000   48.000\r\n";
    std::string text = read_file(path_);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("   3 |"), std::string::npos); // the unfinished racer

    const RaceResult *b = &g_session.results[1];
    ASSERT_EQ(b->slot, 1);
    char line[128];
    EXPECT_EQ(penalty_text(b, line, sizeof line), 1);
    EXPECT_STREQ(line, " 12 penalized 11.88 seconds for cutting track");
    EXPECT_EQ(penalty_text(&g_session.results[0], line, sizeof line), 0);
}

TEST_F(ResultsFile, FailedWriteLeavesTheOldFileAndNoPartialOne) {
    race();
    { std::ofstream(path_, std::ios::binary) << "old\r\n"; }
    // Files may grow to 16 bytes only: the write fails past the header's start.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int written = write_results_file(path_.c_str(), 1234567890L);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(read_file(path_), "old\r\n");
    EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"results.txt"});

    // A file that cannot be created (its folder would be a plain file): skipped.
    std::string blocked = path_ + "/results.txt";
    EXPECT_EQ(write_results_file(blocked.c_str(), 0), 0);
    EXPECT_EQ(read_file(path_), "old\r\n");
    EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"results.txt"});
}

// ---- the race length ----

TEST(RaceLength, MinutesLapsOrBoth) {
    struct Case {
        int time_limit, laps;
        const char *text;
    } cases[] = {
        {10 * 60 * kSecond, 2, "10 minutes + 2 laps"},
        {10 * 60 * kSecond, 0, "10 minutes"},
        {0, 5, "5 laps"},
        {90 * kSecond, 0, "2 minutes"}, // 1.5 rounds up
        {89 * kSecond, 1, "1 minutes + 1 laps"},
    };
    Session saved = g_session;
    for (const Case &c : cases) {
        g_session.time_limit = c.time_limit;
        g_session.laps = c.laps;
        char buf[64];
        race_length_text(buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
    g_session = saved;
}

} // namespace
