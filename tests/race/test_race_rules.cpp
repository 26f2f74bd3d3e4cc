// The race rules on their own, as the race server holds a race: racers known only by the
// passages their clients report, no bikes, no session. The passage rule's bounds, lap and
// timed races finishing, racers that do not hold up the end, and the results file.
#include "race/race_rules.h"
#include "track/racer_timing.h"
#include "track/track.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kSecond = 128; // ticks

TEST(RemotePassage, BoundsAndWhatAnAcceptedPassageLeaves) {
    struct Case {
        std::vector<int> before; // the racer's gate ticks (gate index = their count)
        int index, tick;
        int accepted;
        std::vector<int> after; // the ticks then; the gate index is their count
        const char *what;
    } cases[] = {
        {{}, 0, 100, 1, {100}, "the first gate"},
        {{100}, 1, 150, 1, {100, 150}, "the next gate"},
        {{100}, 3, 300, 1, {100, -1, -1, 300}, "two gates skipped: the most a racer can"},
        {{100}, 4, 300, 0, {100}, "three above the known gates: refused"},
        {{}, 2, 50, 1, {-1, -1, 50}, "two skipped from the start"},
        {{}, 3, 50, 0, {}, "three skipped from the start: refused"},
        {{}, 1000000000, 50, 0, {}, "a huge index grows nothing"},
        {{100, 200, 300}, 1, 180, 1, {100, 180}, "a gate taken back: later ones dropped"},
        {{100, 200}, 1, 200, 1, {100, 200}, "a repeat changes nothing"},
        {{100}, -1, 50, 0, {100}, "a negative index"},
        {{100}, 1, -1, 0, {100}, "a negative tick"},
        {{100}, 1, 0, 1, {100, 0}, "tick 0 is a tick"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RacerTiming r;
        r.gate_ticks = c.before;
        r.gate_index = (int)c.before.size();
        r.finished = 1; // a passage leaves the finish to the standings
        EXPECT_EQ(racer_remote_passage(&r, c.index, c.tick), c.accepted);
        EXPECT_EQ(r.gate_ticks, c.after);
        EXPECT_EQ(r.gate_index, (int)c.after.size());
        EXPECT_EQ(r.finished, 1);
    }
}

// One passage a client reports: racer (index into the race's racers) passed gate at tick.
struct Passage {
    int racer, gate, tick;
};

// A race as the server keeps it: F = 3, N = 4 (lap a ends at gate 4 a - 2).
class ServerRace : public ::testing::Test {
  protected:
    void SetUp() override {
        timing_.checkpoint_count = 1;
        timing_.first_count = 3;
        timing_.normal_count = 4;
    }
    // Racers in the given slots, all holding the end, their plates "1", "2", ...
    void begin(std::vector<int> slots, int start_tick, int time_limit, int laps) {
        race_rules_begin(&race_, start_tick, time_limit, laps, "rabbithill", standings_, results_);
        timings_.assign(slots.size(), RacerTiming());
        plates_.clear();
        for (size_t i = 0; i < slots.size(); i++) plates_.push_back(std::to_string(i + 1));
        racers_.clear();
        for (size_t i = 0; i < slots.size(); i++)
            racers_.push_back(
                RuleRacer{slots[i], &timings_[i], plates_[i].c_str(), "yz250f(2009)", 1, 1});
    }
    // Applies each passage at its tick with the standings after it, as the server does when
    // a timing event arrives. Returns how many updates ended the race.
    int feed(const std::vector<Passage> &passages) {
        int ended = 0;
        for (const Passage &p : passages) {
            race_.tick = p.tick;
            EXPECT_EQ(racer_remote_passage(&timings_[(size_t)p.racer], p.gate, p.tick), 1);
            ended += race_update_standings(&race_, racers_.data(), (int)racers_.size(), &timing_);
        }
        return ended;
    }
    // Every racer at a steady pace: racer i passes gate k at start + period[i] * (k + 1),
    // in tick order, until `until` or the end of the race; a finished racer reports no more.
    int ride(const std::vector<int> &period, int until, std::vector<int> *finish_tick) {
        finish_tick->assign(period.size(), -1);
        int ended = 0;
        while (!race_.results_final) {
            int next = -1, at = 0;
            for (size_t i = 0; i < period.size(); i++) {
                int t = race_.start_tick + period[i] * (timings_[i].gate_index + 1);
                if (!timings_[i].finished && (next < 0 || t < at)) next = (int)i, at = t;
            }
            if (next < 0 || at > until) break;
            ended += feed({{next, timings_[(size_t)next].gate_index, at}});
            for (size_t i = 0; i < period.size(); i++)
                if (timings_[i].finished && (*finish_tick)[i] < 0) (*finish_tick)[i] = at;
        }
        return ended;
    }
    std::vector<int> result_slots() const {
        std::vector<int> s;
        for (int i = 0; i < race_.result_count; i++) s.push_back(race_.results[i].slot);
        return s;
    }
    TrackTiming timing_;
    RaceRules race_;
    Standing standings_[MAX_RACERS];
    RaceResult results_[MAX_RACERS];
    std::vector<RacerTiming> timings_;
    std::vector<std::string> plates_;
    std::vector<RuleRacer> racers_;
};

TEST_F(ServerRace, LapRaceEndsWhenTheLastRacerFinishesBehindTheLeader) {
    // 3 laps from tick 1000: lap 3 ends at gate 10. Slots as the server hands them out.
    begin({5, 0, 9}, 1000, 0, 3);
    EXPECT_EQ(race_.halfway_lap, 2);
    EXPECT_EQ(race_.finishing_lap, 3);
    std::vector<int> finish;
    EXPECT_EQ(ride({100, 120, 300}, 1 << 30, &finish), 1) << "the race ends once";
    EXPECT_EQ(finish[0], 1000 + 11 * 100); // the leader at the end of lap 3
    EXPECT_EQ(finish[1], 1000 + 11 * 120); // the end of its own lap 3, after the leader's
    // A lap down: the end of its lap 2 (gate 6, 3100) comes after the leader's finish.
    EXPECT_EQ(finish[2], 1000 + 7 * 300);
    EXPECT_TRUE(race_.results_final);
    EXPECT_EQ(result_slots(), std::vector<int>({5, 0, 9}));
    EXPECT_EQ(race_.results[2].gate_index, 7);
    EXPECT_EQ(race_.results[2].tick, 1000 + 7 * 300);
    EXPECT_TRUE(race_winner_finished(&race_, racers_.data(), (int)racers_.size()));

    // Late passages change nothing once the results are final.
    EXPECT_EQ(feed({{2, 7, 9000}}), 0);
    EXPECT_EQ(race_.standings[2].gate_index, 7);
}

TEST_F(ServerRace, TimedRaceFixesItsLapsAtTheClockThenEnds) {
    // 2 minutes + 1 lap from tick 0, the leader's laps take 40 s (10 s a gate).
    const int limit = 2 * 60 * kSecond;
    begin({0, 1}, 0, limit, 1);
    EXPECT_EQ(race_.halfway_lap, LAP_NOT_FIXED);
    EXPECT_EQ(race_.finishing_lap, LAP_NOT_FIXED);
    std::vector<int> finish;
    EXPECT_EQ(ride({10 * kSecond, 12 * kSecond}, limit - 1, &finish), 0);
    // At 60 s the leader had ended lap 1 (gate 2 at 30 s): lap 2 is the halfway lap.
    EXPECT_EQ(race_.halfway_lap, 2);
    EXPECT_EQ(race_.finishing_lap, LAP_NOT_FIXED) << "nobody finishes before the limit";
    EXPECT_EQ(finish, std::vector<int>({-1, -1}));
    // By the limit (120 s) it had ended lap 3 (gate 10 at 110 s): the finishing lap is 5.
    EXPECT_EQ(ride({10 * kSecond, 12 * kSecond}, 1 << 30, &finish), 1);
    EXPECT_EQ(race_.finishing_lap, 5);
    EXPECT_EQ(finish[0], 19 * 10 * kSecond); // gate 18 ends lap 5
    EXPECT_EQ(finish[1], 19 * 12 * kSecond); // its own lap 5 ends after the leader's finish
    EXPECT_EQ(result_slots(), std::vector<int>({0, 1}));
}

TEST_F(ServerRace, ARacerThatStopsHoldsTheEndOnlyWhileItCounts) {
    struct Case {
        int stopped_holds_end;
        int ended;
        const char *what;
    } cases[] = {
        {1, 0, "a racer still in the race holds the end although it stopped riding"},
        {0, 1, "a racer that left or parked does not"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        begin({0, 1, 2}, 0, 0, 2);
        racers_[1].holds_end = c.stopped_holds_end;
        // Racer 1 rides two gates and stops; the others ride lap 2 to its end (gate 6).
        int ended = feed({{1, 0, 90}, {1, 1, 180}});
        for (int g = 0; g <= 6; g++) ended += feed({{0, g, 100 * (g + 1)}, {2, g, 110 * (g + 1)}});
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(race_.results_final, c.ended);
        EXPECT_TRUE(timings_[0].finished);
        EXPECT_TRUE(timings_[2].finished);
        EXPECT_FALSE(timings_[1].finished);
        if (!c.ended) continue;
        // The racer that stopped is ranked last, by its gates.
        EXPECT_EQ(result_slots(), std::vector<int>({0, 2, 1}));
        EXPECT_EQ(race_.results[2].gate_index, 2);
    }
    // Nobody holding the end is no race that is over: it would freeze empty results.
    begin({0}, 0, 0, 1);
    racers_[0].holds_end = 0;
    EXPECT_EQ(feed({{0, 0, 10}, {0, 1, 20}, {0, 2, 30}}), 0);
    EXPECT_TRUE(timings_[0].finished);
    EXPECT_FALSE(race_.results_final);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ServerRace, ResultsFileListsTheFinishersLineByLine) {
    // F = 3, N = 4, 2 laps from a start at 10 s; ticks are start + seconds x 128.
    const int start = 10 * kSecond;
    auto at = [&](double seconds) { return start + (int)(seconds * kSecond); };
    begin({3, 7, 12}, start, 0, 2);
    plates_[1] = "12"; // racers_ points into plates_: keep the length
    racers_[1].plate = plates_[1].c_str();
    // Slot 3: clean, laps of 30 s and 28.5 s. Slot 7: first across the line at 47 s, but
    // it cut gate 4 (3 -> 5 in 2 s where slot 3 took 13 s: 12 s of penalty, after the
    // second of grace) and comes second. Slot 12 stops after its first gate.
    std::vector<Passage> passages = {
        {0, 0, at(10)}, {1, 0, at(9)},  {2, 0, at(11)}, {0, 1, at(20)},   {1, 1, at(19)},
        {0, 2, at(30)}, {1, 2, at(29)}, {0, 3, at(37)}, {1, 3, at(36)},   {0, 4, at(44)},
        {1, 5, at(38)}, {0, 5, at(50)}, {1, 6, at(47)}, {0, 6, at(58.5)},
    };
    std::stable_sort(passages.begin(), passages.end(),
                     [](const Passage &a, const Passage &b) { return a.tick < b.tick; });
    EXPECT_EQ(feed(passages), 0) << "slot 12 still holds the end";
    racers_[2].holds_end = 0;
    race_.tick = at(60);
    EXPECT_EQ(race_update_standings(&race_, racers_.data(), 3, &timing_), 1);
    ASSERT_EQ(result_slots(), std::vector<int>({3, 7, 12}));
    EXPECT_EQ(race_.results[1].penalty_ticks, 12 * kSecond);

    char dir[] = "/tmp/sk_rules_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/results.txt";
    ASSERT_EQ(race_write_results(&race_, racers_.data(), 3, &timing_, path.c_str(), 1700000000L),
              1);
    const std::string lines[] = {
        "Time=0.00|Laps=2|Track=rabbithill|Date=1700000000",
        " No. |         Bike | Laps | Total Time | BLap |  Best Time",
        "   1 | yz250f(2009) |    2 |   0:58.500 |    2 |   0:28.500",
        "  12 | yz250f(2009) |    2 |   0:59.000 |    2 |   0:18.000",
        "",
        "7",
        "  10.000   20.000   30.000",
        "  37.000   44.000   50.000   58.500",
        "",
        "7",
        "   9.000   19.000   29.000",
        "  36.000       -1   38.000   47.000",
    };
    std::string expected;
    for (const std::string &l : lines) expected += l + "\r\n";
    EXPECT_EQ(read_file(path), expected);
    unlink(path.c_str());
    rmdir(dir);

    char text[128];
    EXPECT_EQ(race_penalty_text(&race_.results[1], racers_[1].plate, text, sizeof text), 1);
    EXPECT_STREQ(text, " 12 penalized 12.00 seconds for cutting track");
    EXPECT_EQ(race_penalty_text(&race_.results[0], racers_[0].plate, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST(RaceLengthFormat, MinutesLapsOrBoth) {
    struct Case {
        int time_limit, laps;
        const char *text;
    } cases[] = {
        {10 * 60 * kSecond, 2, "10 minutes + 2 laps"},
        {10 * 60 * kSecond, 0, "10 minutes"},
        {0, 5, "5 laps"},
        {150 * kSecond, 0, "3 minutes"}, // 2.5 rounds up
    };
    for (const Case &c : cases) {
        char buf[64];
        race_length_format(c.time_limit, c.laps, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
}

} // namespace
