// A robot that stopped reaching its gates goes back to its line: the rule's timing, and
// whole returns on a small straight course (off to the side facing away, nose against a
// wall) that end with the next gate passed in the racing direction.
#include "autopilot/autopilot.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "bike_fixture.h"
#include "data/tick.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/track.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const double h = kTickSeconds;
const int kSecond = (int)(1 / h);

TEST(RejoinRule, DueTwentySecondsAfterTheLastGateOrReturn) {
    struct Case {
        const char *what;
        std::vector<int> gate_ticks; // the racer's recorded gates (-1 skipped)
        int rejoin_tick;             // the last return's end
        int crashed, finished;
        int now;
        int due;
    } cases[] = {
        {"no gate yet, 20 s after the start", {}, 0, 0, 0, 100 + 20 * kSecond + 1, 1},
        {"no gate yet, just 20 s", {}, 0, 0, 0, 100 + 20 * kSecond, 0},
        {"a gate 19 s ago", {500, 900}, 0, 0, 0, 900 + 19 * kSecond, 0},
        {"a gate 21 s ago", {500, 900}, 0, 0, 0, 900 + 21 * kSecond, 1},
        {"the last gate skipped: the one before counts", {500, -1}, 0, 0, 0, 500 + 21 * kSecond, 1},
        {"a return ended 10 s ago", {500}, 500 + 15 * kSecond, 0, 0, 500 + 25 * kSecond, 0},
        {"the rider is down", {500}, 0, 1, 0, 500 + 30 * kSecond, 0},
        {"finished", {500}, 0, 0, 1, 500 + 30 * kSecond, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bike b;
        b.timing.gate_ticks = c.gate_ticks;
        b.timing.gate_index = (int)c.gate_ticks.size();
        b.timing.finished = c.finished;
        b.rejoin_tick = c.rejoin_tick;
        b.crash_timer = c.crashed ? 100 : 0;
        EXPECT_EQ(rejoin_due(&b, c.now, 100), c.due);
    }
}

// Gate k at x = kGateX + kGateGap k on the line z = kLineZ, crossed towards +x; every
// segment has one straight line along it.
const float kGateX = 100, kGateGap = 80, kLineZ = 200, kWallZ = 260;
const int kGates = 4;

float gate_x(int k) {
    return kGateX + kGateGap * (float)k;
}

class RejoinRide : public BikeWorld {
  protected:
    void SetUp() override {
        BikeWorld::SetUp();
        TrackTiming &t = g_track.timing;
        t = TrackTiming{};
        t.checkpoint_count = kGates;
        for (int k = 0; k < kGates; k++) {
            t.checkpoint[k] = Checkpoint{{gate_x(k), 0, kLineZ}, {1, 0, 0}, 12};
            t.first_lap[k] = t.normal_lap[k] = k;
        }
        t.first_count = t.normal_count = kGates;
        t.first_real = t.normal_real = kGates;
        line_table_allocate(&t);
        for (int s = 0; s < 2 * kGates; s++) {
            float from = s % kGates == 0 ? gate_x(0) - 60 : gate_x(s % kGates - 1);
            float to = s % kGates == 0 ? gate_x(0) + 20 : gate_x(s % kGates) + 20;
            std::vector<LinePoint> p;
            for (float x = from; x <= to; x += 7.5f) p.push_back(LinePoint{x, 0.5f, kLineZ, 30, 0});
            ASSERT_GE(offer_line(line_row(s), s, p.data(), (int)p.size(), 0, 100, 200), 0);
        }
    }
    void TearDown() override {
        line_table_allocate(nullptr);
        g_track.timing = TrackTiming{};
        session_release_bikes();
        BikeWorld::TearDown();
    }
    // A wall 8 ft high beyond kWallZ; flat elsewhere.
    Ground ground_{
        7, 4, [](double, double z) { return z < kWallZ ? 0.0 : std::min(8.0, (z - kWallZ) * 2); }};
};

TEST_F(RejoinRide, AStuckRobotRidesBackOntoItsLineAndPassesItsNextGate) {
    struct Case {
        const char *what;
        float x, z;    // where the bike stands
        float heading; // radians about y from facing -z (pi/2: facing -x)
    } cases[] = {
        {"beside its line facing away from the next gate", gate_x(1) - 20, kLineZ + 40, 1.5708f},
        {"nose against the wall", gate_x(1) - 30, kWallZ - 3, 3.1416f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        free_bikes();
        Bike *b = make("yz250f(2009)");
        b->personality_name = "kosp";
        const float up[3] = {0, 1, 0}, to[3] = {c.x, 0, c.z};
        rotate_bike(b, up, c.heading);
        move_bike(b, to);
        session_adopt_bikes(&b, 1, &ground_.t);
        g_session.kind[0] = RACER_ROBOT;
        // Gate 0 passed 15 s ago, the driver's own recovery long since running, and a path
        // left over from further on.
        int now = 60 * kSecond;
        g_session.start_tick = 0;
        g_session.tick = now;
        b->timing.gate_index = 1;
        b->timing.gate_ticks = {now - 15 * kSecond};
        b->look_ahead_tick = now - 15 * kSecond;
        b->recovery = 3;
        const LineSlot &later = line_row(3)[0];
        b->line_path.assign(later.points, later.points + later.count);
        b->next_segment = 4;

        int began = -1, passed = -1;
        double pass_vx = 0;
        for (int t = 0; t < 70 * kSecond && passed < 0; t++) {
            world_tick_core();
            if (b->rejoin && began < 0) began = g_session.tick;
            if (b->timing.gate_index >= 2) {
                passed = g_session.tick;
                pass_vx = dBodyGetLinearVel(b->body[BODY_FRAME])[0];
            }
        }
        ASSERT_GE(began, 0) << "the robot never went back to its line";
        EXPECT_GE(began - (now - 15 * kSecond), 20 * kSecond) << "gone back too soon";
        EXPECT_LE(began - (now - 15 * kSecond), 21 * kSecond) << "gone back too late";
        ASSERT_GE(passed, 0) << "gate 1 not passed; the bike ended at "
                             << dBodyGetPosition(b->body[BODY_FRAME])[0] << ", "
                             << dBodyGetPosition(b->body[BODY_FRAME])[2];
        EXPECT_LE((passed - began) * h, 45) << "the return took too long";
        EXPECT_GT(pass_vx, 5) << "gate 1 passed the wrong way or crawling";
        EXPECT_EQ(b->timing.gate_ticks[0], now - 15 * kSecond);
    }
}

} // namespace
