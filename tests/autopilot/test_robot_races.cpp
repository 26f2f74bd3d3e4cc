// Whole robot races on rabbithill's shipped lines, through the session reset and the world
// tick: a full expert field gets round close together, the skills are ordered by pace, and
// a robot knocked off its bike gets back on and finishes; a full gate of forty gets through
// the first turn and home; the same race run twice is the same to the byte.
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "bike_fixture.h"
#include "race/demo.h"
#include "race/roost.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/shape_file.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kNovice = 0, kAmateur = 1, kExpert = 2;

void quiet(const char *) {}

class RobotRace : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        saved_hooks_ = g_track_hooks;
        g_track_hooks.post = quiet;
        ASSERT_TRUE(physics_world_create());
    }
    void TearDown() override {
        clear_racer_slots();
        release_track();
        physics_world_destroy();
        shape_cache_clear();
        g_track_hooks = saved_hooks_;
    }
    TrackHooks saved_hooks_{};

    // A race of `robots` robots of the skill; 0 when the session did not start.
    int start(int robots, int laps, int skill, unsigned seed) {
        memset(g_session.lineup, 0, sizeof g_session.lineup);
        for (int i = 0; i < robots; i++) g_session.lineup[i] = RACER_ROBOT;
        g_session.reload_track = 1; // roost erodes the ground: every race starts afresh
        return reset_session_seeded(seed, "rabbithill", 0, 0, laps, skill);
    }

    // Ticks until the race ends by its own rules or `seconds` of race time have passed.
    void run_for(double seconds) {
        int cap = g_session.tick + (int)(seconds / kTickSeconds);
        while (!g_session.results_final && g_session.tick < cap) world_tick();
    }

    // Ticks as run_for does, counting each robot's falls (a crash timer starting), in the
    // order robots() gives; the robots that fell at least once up to `early_tick` are counted
    // into *early.
    std::vector<int> run_counting_falls(double seconds, int early_tick = 0, int *early = nullptr) {
        std::vector<Bike *> field = robots();
        std::vector<int> falls(field.size(), 0), down(field.size(), 0);
        if (early) *early = 0;
        int cap = g_session.tick + (int)(seconds / kTickSeconds);
        while (!g_session.results_final && g_session.tick < cap) {
            world_tick();
            for (size_t i = 0; i < field.size(); i++) {
                int now = field[i]->crash_timer > 0;
                if (now && !down[i]) {
                    if (early && g_session.tick <= early_tick && falls[i] == 0) ++*early;
                    falls[i]++;
                }
                down[i] = now;
            }
        }
        return falls;
    }

    std::vector<Bike *> robots() const {
        std::vector<Bike *> v;
        for (int i = 0; i < MAX_RACERS; i++)
            if (g_session.bike[i] && g_session.kind[i] == RACER_ROBOT)
                v.push_back(g_session.bike[i]);
        return v;
    }

    // Each robot's best flying lap (the laps after the first) in seconds; 0 for none.
    std::vector<double> best_laps() const {
        std::vector<double> best;
        const TrackTiming *timing = &g_track.timing;
        for (const Bike *b : robots()) {
            double t_best = 0;
            for (int a = 2; a <= laps_completed(b, timing); a++) {
                double t = lap_time(b, timing, a, g_session.start_tick);
                if (t > 0 && (t_best == 0 || t < t_best)) t_best = t;
            }
            best.push_back(t_best);
        }
        return best;
    }
};

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ten expert robots race five laps: the race ends by its rules well inside the cap, every
// robot is classified as finished without a fall, and their best laps lie within 5 % of
// each other.
TEST_F(RobotRace, TenExpertsFinishFiveLapsWithoutAFallWithBestLapsWithinFivePercent) {
    if (SK_SANITIZED) GTEST_SKIP() << "a twelve-minute race of ten bikes: normal build only";
    ASSERT_TRUE(start(10, 5, kExpert, 3));
    std::vector<Bike *> field = robots();
    ASSERT_EQ(field.size(), 10u);
    std::vector<int> falls = run_counting_falls(1500);
    EXPECT_TRUE(g_session.results_final) << "the race did not end in 1500 s";
    for (size_t i = 0; i < field.size(); i++) {
        EXPECT_TRUE(field[i]->timing.finished) << "robot #" << field[i]->plate;
        EXPECT_EQ(falls[i], 0) << "robot #" << field[i]->plate << " fell";
    }
    std::vector<double> best = best_laps();
    double fastest = *std::min_element(best.begin(), best.end());
    double slowest = *std::max_element(best.begin(), best.end());
    ASSERT_GT(fastest, 60) << "a best lap of a minute or less cut the course";
    EXPECT_LE(slowest, 1.05 * fastest)
        << "fastest " << fastest << " s, slowest " << slowest << " s";
}

// The same small field at each skill over two laps: the skills are ordered in the race
// itself, not only on the whole: the slowest expert's best lap is faster than the fastest
// amateur's, and the slowest amateur's faster than the fastest novice's.
TEST_F(RobotRace, BestLapsAreOrderedExpertAmateurNoviceRobotByRobot) {
    if (SK_SANITIZED) GTEST_SKIP() << "three races of five bikes: normal build only";
    double fastest[3] = {}, slowest[3] = {};
    for (int skill : {kNovice, kAmateur, kExpert}) {
        ASSERT_TRUE(start(5, 2, skill, 5));
        run_for(900);
        std::vector<double> best = best_laps();
        int timed = (int)std::count_if(best.begin(), best.end(), [](double t) { return t > 0; });
        ASSERT_GE(timed, 3) << "skill " << skill << ": too few robots rode a second lap";
        for (double &t : best)
            if (t == 0) t = 1e9; // a robot without a flying lap is the slowest
        fastest[skill] = *std::min_element(best.begin(), best.end());
        slowest[skill] = *std::max_element(best.begin(), best.end());
    }
    EXPECT_LT(slowest[kExpert], fastest[kAmateur]);
    EXPECT_LT(slowest[kAmateur], fastest[kNovice]);
}

// Ten novices over two laps, the field where one robot or another stalls on a jump face
// or runs off onto a bank: each gets back to its line and on, so the race ends by its rules
// with every robot finished on the full laps and none more than a lap (the winner's best)
// behind the winner.
TEST_F(RobotRace, TenNovicesAllFinishNoneALapBehind) {
    if (SK_SANITIZED) GTEST_SKIP() << "a seven-minute race of ten bikes: normal build only";
    ASSERT_TRUE(start(10, 2, kNovice, 3));
    run_for(900);
    EXPECT_TRUE(g_session.results_final) << "the race did not end in 900 s";
    std::vector<Bike *> field = robots();
    ASSERT_EQ(field.size(), 10u);
    const TrackTiming *timing = &g_track.timing;
    int winner_ticks = 0, winner_best = 0;
    for (const Bike *b : field) {
        int end = gate_tick(b, b->timing.gate_index - 1);
        if (b->timing.finished && end > 0 && (winner_ticks == 0 || end < winner_ticks)) {
            winner_ticks = end;
            racer_best_lap(&b->timing, timing, &winner_best);
        }
    }
    ASSERT_GT(winner_best, 0) << "no robot rode a timed second lap";
    for (const Bike *b : field) {
        EXPECT_TRUE(b->timing.finished) << "robot #" << b->plate;
        EXPECT_EQ(laps_completed(b, timing), 2) << "robot #" << b->plate << " was lapped";
        int end = gate_tick(b, b->timing.gate_index - 1);
        EXPECT_LE(end - winner_ticks, winner_best)
            << "robot #" << b->plate << " " << (end - winner_ticks) * kTickSeconds
            << " s behind the winner, whose best lap is " << winner_best * kTickSeconds << " s";
    }
}

// A lone robot is shoved over at speed early in its lap: the rider comes off (the crash
// timer runs), is put back on, the robot finds its line again and finishes the lap without
// missing a gate.
TEST_F(RobotRace, ARobotKnockedOverRecoversAndFinishesTheLap) {
    ASSERT_TRUE(start(1, 1, kExpert, 3));
    std::vector<Bike *> field = robots();
    ASSERT_EQ(field.size(), 1u);
    Bike *b = field[0];
    // Riding well clear of the start: three gates passed and fast.
    int cap = g_session.tick + (int)(120 / kTickSeconds);
    while (g_session.tick < cap &&
           !(b->timing.gate_index >= 3 && length(v3(dBodyGetLinearVel(b->body[BODY_FRAME]))) > 30))
        world_tick();
    ASSERT_GE(b->timing.gate_index, 3) << "the robot never got going";
    int gates_at_knock = b->timing.gate_index;
    dBodyID frame = b->body[BODY_FRAME];
    V3 forward = body_axis(frame, 0, 0, -1);
    // A hard shove from the side: the bike rolls over and the rider is thrown across it.
    add_rigid_spin(b, forward * 8.0, body_position(frame));
    dBodyID rider = b->body[BODY_RIDER];
    V3 side = body_axis(frame, 1, 0, 0), v = v3(dBodyGetLinearVel(rider)) + side * 40.0;
    dBodySetLinearVel(rider, v.x, v.y, v.z);
    int fell = 0;
    for (int t = 0; t < (int)(3 / kTickSeconds) && !fell; t++) {
        world_tick();
        fell = b->crash_timer > 0;
    }
    ASSERT_TRUE(fell) << "the push did not knock the rider off";
    run_for(400);
    EXPECT_TRUE(b->timing.finished)
        << "gates passed " << b->timing.gate_index << " (at the knock " << gates_at_knock << ")";
    EXPECT_EQ(laps_completed(b, &g_track.timing), 1);
    for (size_t k = 0; k < b->timing.gate_ticks.size(); k++)
        EXPECT_GE(b->timing.gate_ticks[k], 0) << "gate " << k << " was skipped";
}

// A full gate of forty robots, one lap: the pack gets through the first turn (the first
// 20 s of racing, the whole field still bunched) with at most two riders down, and every
// robot finishes the lap.
TEST_F(RobotRace, FortyRobotsFromTheFullGateAllFinishWithoutAFirstTurnPileUp) {
    if (SK_SANITIZED) GTEST_SKIP() << "a lap of forty bikes: normal build only";
    ASSERT_TRUE(start(40, 1, kExpert, 3));
    std::vector<Bike *> field = robots();
    ASSERT_EQ(field.size(), 40u);
    int first_turn_end = g_session.start_tick + (int)(20 / kTickSeconds);
    int fallen_in_first_turn = 0;
    std::vector<int> falls = run_counting_falls(600, first_turn_end, &fallen_in_first_turn);
    int total_crashes = 0;
    for (int n : falls) total_crashes += n;
    EXPECT_LE(fallen_in_first_turn, 2) << "riders down in the first 20 s of the race";
    EXPECT_TRUE(g_session.results_final) << "the race did not end in 600 s";
    for (const Bike *b : field) EXPECT_TRUE(b->timing.finished) << "robot #" << b->plate;
    printf("forty robots: %d down in the first turn, %d in the race, the last home after %.0f s\n",
           fallen_in_first_turn, total_crashes,
           (g_session.tick - g_session.start_tick) * kTickSeconds);
}

// Two runs of one short race in one process, roost digging the ground, record the same
// demo to the byte: contacts, roost and robots decide nothing by address, clock or leftover
// state. The race runs a second and a half past the start, the field still together.
TEST_F(RobotRace, TheSameRaceTwiceRecordsTheSameDemo) {
    char folder[] = "/tmp/sk_same_race_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    float erode = g_roost.erode;
    g_roost.erode = 0.5f;
    std::string demo[2];
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(start(6, 1, kExpert, 5));
        std::string path = std::string(folder) + "/race" + std::to_string(run) + ".skdemo";
        ASSERT_TRUE(start_demo_recording_to(path.c_str()));
        int end = g_session.start_tick + (int)(1.5 / kTickSeconds);
        while (g_session.tick < end) world_tick();
        ASSERT_TRUE(close_demo_recording());
        demo[run] = file_bytes(path);
        remove(path.c_str());
    }
    g_roost.erode = erode;
    rmdir(folder);
    EXPECT_GT(demo[0].size(), 100000u) << "too short a recording to tell";
    EXPECT_TRUE(demo[0] == demo[1]) << "the second run's demo differs";
}

} // namespace
