// Lap scoring: the gate test, gate progress from scripted front-wheel positions, the
// finish rule at a lap end, and the lap arithmetic.
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "race/session.h"
#include "race/timing.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Checkpoint k sits at x = 10 k on the z = 0 line, radius 3, open towards +x: a bike is
// inside it on [10 k, 10 k + 3] along the line.
TrackTiming line_of_gates(int checkpoints, std::vector<int> first, std::vector<int> normal) {
    TrackTiming t;
    t.checkpoint_count = checkpoints;
    for (int k = 0; k < checkpoints; k++)
        t.checkpoint[k] = Checkpoint{{10.0f * k, 5, 0}, {1, 0, 0}, 3};
    t.first_count = (int)first.size();
    for (size_t i = 0; i < first.size(); i++) t.first_lap[i] = first[i];
    t.normal_count = (int)normal.size();
    for (size_t i = 0; i < normal.size(); i++) t.normal_lap[i] = normal[i];
    for (int e : first) t.first_real += e < TIMING_ONLY_FLAG;
    for (int e : normal) t.normal_real += e < TIMING_ONLY_FLAG;
    return t;
}

TEST(GateTest, HalfDiscOnTheDirectionSide) {
    const Checkpoint c = {{10, 99, -4}, {0, -7, 1}, 2}; // open towards +z; y plays no part
    struct Case {
        float x, z;
        int inside;
    } cases[] = {
        {10, -4, 1},                        // the centre
        {10, -2, 1},                        // on the rim, on the open side
        {11.2f, -2.5f, 1}, {10, -2.01f, 1}, // just inside
        {10, -1.99f, 0},                    // just beyond the radius
        {12, -4, 1},                        // on the dividing line counts as inside
        {8, -4, 1},        {10, -4.01f, 0}, // just behind the line
        {11, -5, 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(inside_checkpoint(&c, k.x, k.z), k.inside) << k.x << ", " << k.z;
    const Checkpoint diagonal = {{0, 0, 0}, {1, 0, 1}, 5};
    EXPECT_EQ(inside_checkpoint(&diagonal, 3, -2.9f), 1);
    EXPECT_EQ(inside_checkpoint(&diagonal, 3, -3.1f), 0);
    EXPECT_EQ(inside_checkpoint(&diagonal, 3, 3.1f), 1);
    EXPECT_EQ(inside_checkpoint(&diagonal, 3.6f, 3.6f), 0); // beyond the radius
}

TEST(GateSequence, EntriesWrapThroughTheNormalLap) {
    // F = 3, N = 4; the third normal entry is timing only.
    TrackTiming t = line_of_gates(7, {0, 1, 2}, {3, 4, TIMING_ONLY_FLAG + 5, 6});
    const int entry[] = {0, 1, 2, 3, 4, 100005, 6, 3, 4, 100005, 6, 3};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(gate_entry(&t, i), entry[i]) << i;
        EXPECT_EQ(gate_checkpoint(&t, i), entry[i] % TIMING_ONLY_FLAG) << i;
        EXPECT_EQ(is_lap_end(&t, i), i == 2 || i == 6 || i == 10) << i;
    }
    EXPECT_EQ(is_lap_end(&t, -1), 0);
    TrackTiming none;
    EXPECT_EQ(gate_entry(&none, 0), -1);
    EXPECT_EQ(is_lap_end(&none, 0), 0);
}

// Progress scenarios on the gates of line_of_gates(11, {0, 1, 2}, {3 .. 10}): lap ends
// at gate indices 2, 10 and 18; gate index i >= 11 lies at checkpoint 3 + (i - 3) mod 8.
class GateProgress : public ::testing::Test {
  protected:
    void SetUp() override {
        timing_ = line_of_gates(11, {0, 1, 2}, {3, 4, 5, 6, 7, 8, 9, 10});
        bike_.reset(new Bike());
        saved_ = g_session;
        g_session.finishing_lap = 0;
        g_session.leader_lap = 0;
        // Frozen standings leave the leader's lap as set here, so the timing code's own
        // finish rule is seen alone.
        g_session.results_final = 1;
    }
    void TearDown() override { g_session = saved_; }
    // Puts the bike past gates 0 .. count - 1 with gate i taken at tick 100 + i, or -1.
    void passed(int count, std::vector<int> skipped = {}) {
        bike_->timing.gate_ticks.clear();
        for (int i = 0; i < count; i++) bike_->timing.gate_ticks.push_back(100 + i);
        for (int s : skipped) bike_->timing.gate_ticks[(size_t)s] = -1;
        bike_->timing.gate_index = count;
    }
    // The front wheel inside gate index i (or just outside every gate for -1) at tick.
    int ride(int i, int tick) {
        float x = i < 0 ? -50.0f : 10.0f * gate_checkpoint(&timing_, i) + 1;
        return update_gate_progress_at(bike_.get(), &timing_, tick, x, 0.5f);
    }
    TrackTiming timing_;
    std::unique_ptr<Bike> bike_;
    Session saved_;
};

TEST_F(GateProgress, GatesInOrderKeepTheFirstTickInside) {
    bike_->start_check = 2;
    EXPECT_EQ(ride(0, 10), 1);
    EXPECT_EQ(bike_->start_check, 0);
    // Still inside gate 0 (now the gate just passed, never tried again): nothing changes.
    EXPECT_EQ(ride(0, 11), 0);
    EXPECT_EQ(ride(-1, 12), 0);
    EXPECT_EQ(ride(1, 13), 1);
    EXPECT_EQ(ride(1, 14), 0);
    EXPECT_EQ(ride(2, 20), 1);
    EXPECT_EQ(ride(3, 30), 1);
    EXPECT_EQ(bike_->timing.gate_index, 4);
    EXPECT_EQ(bike_->timing.gate_ticks, (std::vector<int>{10, 13, 20, 30}));
}

TEST_F(GateProgress, SkipsRepairsAndGatesOutOfReach) {
    struct Case {
        const char *what;
        int passed;
        std::vector<int> skipped;
        std::vector<int> rides; // gate index the wheel is in, one per tick from tick 500
        int gate_index;
        std::vector<int> ticks;
    } cases[] = {
        {"skip one", 4, {}, {5}, 6, {100, 101, 102, 103, -1, 500}},
        {"skip two", 4, {}, {6}, 7, {100, 101, 102, 103, -1, -1, 500}},
        {"gate 7 first changes nothing until gate 6",
         4,
         {},
         {7, 7, 6},
         7,
         {100, 101, 102, 103, -1, -1, 502}},
        {"gate 7 first, then gate 4", 4, {}, {7, 4}, 5, {100, 101, 102, 103, 501}},
        {"repair a skip two back", 5, {3}, {3}, 4, {100, 101, 102, 500, 104}},
        {"repair a skip three back", 6, {3}, {3}, 4, {100, 101, 102, 500, 104, 105}},
        {"a skip four back is out of reach", 7, {3}, {3}, 7, {100, 101, 102, -1, 104, 105, 106}},
        {"re-entering a passed gate changes nothing",
         5,
         {},
         {2, 3, 4},
         5,
         {100, 101, 102, 103, 104}},
        {"the gate just passed is never tried, even when skipped",
         6,
         {5},
         {5},
         6,
         {100, 101, 102, 103, 104, -1}},
        {"a lap end cannot be skipped", 1, {}, {3, 3}, 1, {100}},
        {"a lap end may be the gate taken", 1, {}, {2}, 3, {100, -1, 500}},
        {"nothing is looked at past an unpassed lap end",
         9,
         {},
         {11, 12},
         9,
         {100, 101, 102, 103, 104, 105, 106, 107, 108}},
        {"a skip just before a lap end",
         8,
         {},
         {10},
         11,
         {100, 101, 102, 103, 104, 105, 106, 107, -1, -1, 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        passed(c.passed, c.skipped);
        for (size_t k = 0; k < c.rides.size(); k++) ride(c.rides[k], 500 + (int)k);
        EXPECT_EQ(bike_->timing.gate_index, c.gate_index);
        EXPECT_EQ(bike_->timing.gate_ticks, c.ticks);
    }
}

TEST_F(GateProgress, TimingOnlyEntriesCountForProgress) {
    timing_ = line_of_gates(4, {0, TIMING_ONLY_FLAG + 1}, {2, TIMING_ONLY_FLAG + 3});
    for (int i = 0; i < 4; i++) EXPECT_EQ(ride(i, 10 + i), 1) << i;
    EXPECT_EQ(bike_->timing.gate_index, 4);
    EXPECT_EQ(laps_completed(bike_.get(), &timing_), 2);
}

TEST_F(GateProgress, NothingHappensWithoutCheckpointsOrOnceFinished) {
    TrackTiming none;
    EXPECT_EQ(update_gate_progress_at(bike_.get(), &none, 5, 1, 0), 0);
    EXPECT_EQ(bike_->timing.gate_index, 0);
    bike_->timing.finished = 1;
    EXPECT_EQ(ride(0, 5), 0);
    EXPECT_EQ(bike_->timing.gate_index, 0);
    EXPECT_TRUE(bike_->timing.gate_ticks.empty());
    // A controls-only bike has no front wheel to look at.
    bike_->timing.finished = 0;
    EXPECT_EQ(update_gate_progress(bike_.get(), &timing_, 5), 0);
}

TEST_F(GateProgress, FinishRuleAtLapEnds) {
    struct Case {
        const char *what;
        int finishing_lap, leader_lap;
        int finished_after; // gate index after which the bike is finished; 0 never
    } cases[] = {
        {"own laps reach the finishing lap", 2, 0, 11},
        {"the leader has completed the finishing lap", 2, 2, 3},
        {"the leader is still on it", 2, 1, 11},
        {"no finishing lap: a race by time", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bike_.reset(new Bike());
        g_session.finishing_lap = c.finishing_lap;
        g_session.leader_lap = c.leader_lap;
        for (int i = 0; i <= 11; i++) {
            ride(i, 10 + i);
            int gates = i + 1;
            EXPECT_EQ(bike_->timing.finished, c.finished_after && gates >= c.finished_after)
                << gates;
            if (bike_->timing.finished) break;
        }
        // A finished bike is no longer timed.
        if (c.finished_after) {
            int index = bike_->timing.gate_index;
            EXPECT_EQ(ride(index, 99), 0);
            EXPECT_EQ(bike_->timing.gate_index, index);
        }
    }
}

TEST_F(GateProgress, SetGateIndexCutsTheTicks) {
    passed(6, {4});
    bike_->start_check = 1;
    bike_->timing.finished = 1;
    set_gate_index(bike_.get(), 8); // forward: nothing cut, still finished
    EXPECT_EQ(bike_->timing.gate_index, 8);
    EXPECT_EQ(bike_->timing.gate_ticks.size(), 6u);
    EXPECT_EQ(bike_->timing.finished, 1);
    EXPECT_EQ(bike_->start_check, 0);
    set_gate_index(bike_.get(), 3);
    EXPECT_EQ(bike_->timing.gate_ticks, (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(bike_->timing.finished, 0);
    // A corrupt negative index (a bad network message) empties the list.
    set_gate_index(bike_.get(), -5);
    EXPECT_EQ(bike_->timing.gate_index, 0);
    EXPECT_TRUE(bike_->timing.gate_ticks.empty());
    passed(6, {4});
    EXPECT_EQ(gate_tick(bike_.get(), -1), -1);
    EXPECT_EQ(gate_tick(bike_.get(), 0), 100);
    EXPECT_EQ(gate_tick(bike_.get(), 4), -1);
    EXPECT_EQ(gate_tick(bike_.get(), 5), 105);
    EXPECT_EQ(gate_tick(bike_.get(), 6), -1);
}

TEST_F(GateProgress, FrontWheelBodyIsTheProbe) {
    ASSERT_TRUE(physics_world_create());
    dBodyID frame = dBodyCreate(g_physics.world), wheel = dBodyCreate(g_physics.world);
    bike_->body[BODY_FRAME] = frame;
    bike_->body[BODY_FRONT_WHEEL] = wheel;
    dBodySetPosition(frame, 21, 0, 0.5);  // the frame inside gate 2: not looked at
    dBodySetPosition(wheel, 1, -40, 0.5); // the wheel inside gate 0, far below: y is ignored
    EXPECT_EQ(update_gate_progress(bike_.get(), &timing_, 7), 1);
    dBodySetPosition(wheel, 11, 0, 0.5);
    EXPECT_EQ(update_gate_progress(bike_.get(), &timing_, 8), 1);
    EXPECT_EQ(bike_->timing.gate_ticks, (std::vector<int>{7, 8}));
    bike_->body[BODY_FRAME] = bike_->body[BODY_FRONT_WHEEL] = nullptr;
    dBodyDestroy(frame);
    dBodyDestroy(wheel);
    physics_world_destroy();
}

// F = 3, N = 4.
class LapArithmetic : public ::testing::Test {
  protected:
    void SetUp() override {
        timing_ = line_of_gates(7, {0, 1, 2}, {3, 4, 5, 6});
        bike_.reset(new Bike());
    }
    TrackTiming timing_;
    std::unique_ptr<Bike> bike_;
};

TEST_F(LapArithmetic, LapsAndGatesInLapFollowTheGateIndex) {
    struct Case {
        int gate_index, laps, in_lap;
    } cases[] = {{0, 0, 0}, {2, 0, 2}, {3, 1, 1},  {4, 1, 2},
                 {6, 1, 4}, {7, 2, 1}, {10, 2, 4}, {11, 3, 1}};
    for (const Case &c : cases) {
        bike_->timing.gate_index = c.gate_index;
        EXPECT_EQ(laps_completed(bike_.get(), &timing_), c.laps) << c.gate_index;
        EXPECT_EQ(laps_for_gate_index(&timing_, c.gate_index), c.laps) << c.gate_index;
        EXPECT_EQ(gate_in_lap(bike_.get(), &timing_), c.in_lap) << c.gate_index;
    }
    TrackTiming none;
    bike_->timing.gate_index = 9;
    EXPECT_EQ(laps_completed(bike_.get(), &none), 0);
}

TEST_F(LapArithmetic, LapTimesRunBetweenLapEndTicks) {
    const double dt = kTickSeconds;
    // Lap 1 ends at gate 2, lap 2 at gate 6, lap 3 at gate 10.
    bike_->timing.gate_ticks = {300, 400, 500, 600, 700, 800, 1012, 1100, 1200, 1300, 1500};
    bike_->timing.gate_index = 11;
    const int start = 128;
    struct Case {
        int lap;
        double seconds;
    } cases[] = {
        {1, (500 - 128) * dt},
        {2, (1012 - 500) * dt},
        {3, (1500 - 1012) * dt},
        {-1, (1500 - 1012) * dt}, // the last completed lap
        {-7, (1500 - 1012) * dt}, // any negative lap is the last completed one
        {0, 0},
        {4, 0}, // not completed yet
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(lap_time(bike_.get(), &timing_, c.lap, start), c.seconds) << c.lap;

    // A skipped lap end leaves both laps around it unknown.
    bike_->timing.gate_ticks[6] = -1;
    EXPECT_EQ(lap_time(bike_.get(), &timing_, 2, start), 0);
    EXPECT_EQ(lap_time(bike_.get(), &timing_, 3, start), 0);
    EXPECT_DOUBLE_EQ(lap_time(bike_.get(), &timing_, 1, start), (500 - 128) * dt);
    // An unknown race start leaves lap 1 unknown.
    EXPECT_EQ(lap_time(bike_.get(), &timing_, 1, -1), 0);
    // No lap completed: the last lap is unknown.
    bike_->timing.gate_index = 2;
    EXPECT_EQ(lap_time(bike_.get(), &timing_, -1, start), 0);
    EXPECT_EQ(lap_time(bike_.get(), &timing_, 1, start), 0);
}

TEST_F(LapArithmetic, RiddenLapsGiveTheirTimes) {
    Session saved = g_session;
    g_session.finishing_lap = 0;
    g_session.results_final = 1;
    std::vector<int> route = {0, 1, 2, 3, 4, 5, 6, 3};
    for (size_t i = 0; i < route.size(); i++)
        EXPECT_EQ(update_gate_progress_at(bike_.get(), &timing_, 1000 + 64 * (int)i,
                                          10.0f * route[i] + 0.5f, 0),
                  1)
            << i;
    g_session = saved;
    EXPECT_EQ(laps_completed(bike_.get(), &timing_), 2);
    EXPECT_EQ(gate_in_lap(bike_.get(), &timing_), 2);
    EXPECT_DOUBLE_EQ(lap_time(bike_.get(), &timing_, 1, 1000 - 256), 384 * kTickSeconds);
    EXPECT_DOUBLE_EQ(lap_time(bike_.get(), &timing_, 2, 0), 4 * 64 * kTickSeconds);
}

} // namespace
