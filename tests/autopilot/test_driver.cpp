// Tests of the auto pilot driver: personalities, line costs, the arc and avoidance rules,
// the speed controller, the start sequence and a robot without a path.
#include "autopilot/autopilot.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "bike_fixture.h"
#include "data/random.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

const double h = kTickSeconds;

std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Motion motion(double x, double z, double vx, double vz) {
    return Motion{{x, 0, z}, {vx, 0, vz}};
}

} // namespace

TEST(Personality, TableAndUnknownNameFallsBackToKospWithLogLine) {
    EXPECT_STREQ(personality(2)->name, "varnel");
    EXPECT_EQ(personality(2)->strategy_near, 2);
    EXPECT_EQ(personality(2)->strategy_far, 1);
    EXPECT_FLOAT_EQ(personality(3)->reaction_max, 0.1f);
    Bike b;
    set_personality(&b, "brell");
    EXPECT_EQ(b.personality, 3);
    // "empty" is not searched: only entries 1-4 are names a robot can take.
    std::string path = ::testing::TempDir() + "driver_log.txt";
    unsetenv("VELK_LOGFILE");
    log_close();
    log_printf("VELK_LOGFILE=%s", path.c_str());
    set_personality(&b, "empty");
    EXPECT_EQ(b.personality, 1);
    b.personality = 4;
    set_personality(&b, "nobody");
    EXPECT_EQ(b.personality, 1);
    log_close();
    std::string text = read_file(path);
    EXPECT_NE(text.find("] auto pilot personality 'empty' not found\n"), std::string::npos);
    EXPECT_NE(text.find("] auto pilot personality 'nobody' not found\n"), std::string::npos);
    remove(path.c_str());
}

TEST(StrategyCost, TestsAndFailuresAcrossTheFourStrategies) {
    struct Case {
        int tests, failures, sum1;
        int cost[4];
    };
    const int X = LINE_NONE;
    const Case cases[] = {
        {0, 0, 0, {X, X, X, 0}},                   // untried: strategy 3 likes it best
        {4, 0, 4000, {X, X, 1000, 7000}},          // too few tests for 0 and 1; b = 3
        {5, 0, 5000, {1000, 1000, 1000, 7000}},    // proven, never failed
        {6, 2, 6000, {1160, 1182, 1640, 8000}},    // f = 1/4: 160, 182.9, capped 640; b = 4
        {5, 35, 5000, {1560, 1640, 1640, 100000}}, // f = 7/8: strategy 1 reaches the cap
        {1, 6, 700, {X, X, 1340, 100000}},         // failed far more than it worked
        {1, 5, 700, {X, X, 1340, 100000}},         // six runs, 4 < 5
        {0, 5, 0, {X, X, X, 9000}},                // five runs are not enough to give up; b = 5
        {2, 8, 2000, {X, X, 1640, 10000}},         // 4 x 2 = 8 is not below 8; b = 6
    };
    for (const Case &c : cases) {
        LineSlot l;
        l.count = 3;
        l.tests = c.tests, l.failures = c.failures, l.sum_time1 = c.sum1;
        for (int s = 0; s < 4; s++)
            EXPECT_EQ(strategy_cost(s, &l), c.cost[s])
                << "tests " << c.tests << " failures " << c.failures << " strategy " << s;
    }
    LineSlot l;
    EXPECT_EQ(strategy_cost(4, &l), LINE_NONE);
    EXPECT_EQ(strategy_cost(-1, &l), LINE_NONE);
}

TEST(CurrentRadius, UprightOrAtRestIsStraightAndLeanSetsTheSide) {
    EXPECT_EQ(current_radius(0, 1, 0), kStraightRadius); // 0/0 at rest upright
    EXPECT_EQ(current_radius(30, 1, 1e-8), kStraightRadius);
    EXPECT_EQ(current_radius(0, 1, 0.3), 0.0);
    // Leaning left (positive) the centre lies to the left: a negative radius.
    double r = current_radius(32, 2, std::atan(0.5));
    EXPECT_NEAR(r, -32.0 * 32 / (32 * 2 * 0.5), 1e-9);
    EXPECT_GT(current_radius(32, 1, -0.3), 0);
}

TEST(ArcRadius, TargetsAroundTheBike) {
    // The bike at the origin rides towards -z at 10 ft/s: back = +z, side (right) = +x.
    Motion own = motion(0, 0, 0, -10);
    struct Case {
        float target[3];
        double r_now;
        double want; // 0: only the sign and size are checked
    };
    const Case cases[] = {
        {{5, 0, 3}, kStraightRadius, 10},             // behind, to the right: tightest right turn
        {{-5, 0, 3}, kStraightRadius, -10},           // behind, to the left
        {{0, 0, 0}, kStraightRadius, -10},            // on the bike: l = 0 counts as left
        {{10, 0, -10}, kStraightRadius, 1000.0 / 60}, // pushed to l = 30, f = 10
        {{-10, 0, -10}, kStraightRadius, -1000.0 / 60},
        // Turning right on a circle of radius 20: the nearest circle point to (10, 10) is
        // (20 - 10 sqrt 2, 10 sqrt 2); the target is pushed out of the turn.
        {{10, 0, -10}, 20, 0},
    };
    for (const Case &c : cases) {
        double r = arc_radius_at(own, c.target, c.r_now);
        if (c.want != 0) {
            EXPECT_NEAR(r, c.want, 1e-6) << c.target[0] << " " << c.target[2];
        }
    }
    double s2 = std::sqrt(2.0);
    double cl = 20 - 10 * s2, cf = 10 * s2;
    double l = 10 + 2 * (10 - cl), f = 10 + 2 * (10 - cf);
    EXPECT_NEAR(arc_radius_at(own, cases[5].target, 20), (l * l + f * f) / (2 * l), 1e-6);
    // Straight ahead with no current turn: an almost straight arc, kept off zero.
    float ahead[3] = {0, 0, -50};
    double r = arc_radius_at(own, ahead, kStraightRadius);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_GT(std::fabs(r), 1e8);
    // At rest the bike counts as facing -z.
    EXPECT_NEAR(arc_radius_at(motion(0, 0, 0, 0), cases[3].target, kStraightRadius), 1000.0 / 60,
                1e-6);
}

TEST(AvoidSpeed, DistanceAndCapGrowInAndEaseOff) {
    struct Case {
        double race_time, near, cap;
    };
    const Case cases[] = {{3, 12, 1.0}, {10, 20, 0.75}, {100, 13.6, 0.95}, {250, 13.6, 0.95}};
    // The other bike rides straight ahead of the robot at 20 ft/s; the robot is as fast, so
    // outside the near distance the gap rule leaves the target alone.
    for (const Case &c : cases) {
        Motion own = motion(0, 0, 0, -20);
        Motion inside = motion(0, -(c.near - 0.05), 0, -20);
        Motion outside = motion(0, -(c.near + 0.05), 0, -20);
        int slowed = 0;
        EXPECT_NEAR(avoid_speed(own, inside, kStraightRadius, c.race_time, 50, &slowed), 20 * c.cap,
                    1e-3)
            << c.race_time;
        EXPECT_EQ(slowed, 0);
        EXPECT_NEAR(avoid_speed(own, outside, kStraightRadius, c.race_time, 50, &slowed), 50, 1e-9)
            << c.race_time;
        EXPECT_EQ(slowed, 0);
        // Already slower than the other: the cap does not raise it.
        EXPECT_EQ(avoid_speed(own, inside, kStraightRadius, c.race_time, 5, &slowed), 5);
    }
    // Closing fast on a slow bike 30 ft ahead: 40 vs 10 ft/s needs 6 s and 90 ft to match,
    // so the target falls all the way to the other's speed and the ids are to be dropped.
    int slowed = 0;
    double u =
        avoid_speed(motion(0, 0, 0, -40), motion(0, -30, 0, -10), kStraightRadius, 10, 45, &slowed);
    EXPECT_NEAR(u, 10, 1e-6);
    EXPECT_EQ(slowed, 1);
    // A bike coming the other way has no speed along the robot's turn: stop behind it.
    slowed = 0;
    EXPECT_NEAR(
        avoid_speed(motion(0, 0, 0, -20), motion(0, -10, 0, 20), kStraightRadius, 10, 30, &slowed),
        0, 1e-9);
    // A slow robot leaning into a 2 ft turn behind a bike riding straight away 10 ft ahead
    // caps at that bike's speed, not at the sliver of it around the tiny turn's centre; a
    // turn wider than the gap still measures the speed around its centre.
    Motion slow = motion(0, 0, 0, -5), ahead = motion(0, -10, 0, -20);
    EXPECT_NEAR(avoid_speed(slow, ahead, 2, 0, 30, nullptr), 20, 1e-9);
    EXPECT_NEAR(avoid_speed(slow, ahead, -2, 0, 30, nullptr), 20, 1e-9);
    EXPECT_NEAR(avoid_speed(slow, ahead, 10, 0, 30, nullptr), 20 * 10 / std::sqrt(200.0), 1e-9);
}

// Normal physics: the robot keeps 6 ft from a riding bike alongside (within 8 ft ahead or
// behind), aiming 2 ft aside per foot of room missing, on the side away from it; a drift
// towards it counts half a second on, a drift away or across does not widen the room.
TEST(BesideOffset, RoomKeptFromABikeAlongsideOnly) {
    struct Case {
        double x, z, vx; // the other's place (the robot rides along -z at 40 ft/s) and drift
        double aside;    // ft to the robot's right it aims
    };
    const Case cases[] = {
        {3, 0, 0, -6},  {-3, 0, 0, 6}, {3, -7, 0, -6}, {3, 7, 0, -6},   {5, 0, 0, -2},
        {5, 0, -4, -6}, {-5, 0, 4, 6}, {5, 0, 4, -2},  {1, 0, -4, -10}, {7, 0, 0, 0},
        {7, 0, -4, -2}, {2, -9, 0, 0}, {2, 9, 0, 0},
    };
    Motion own = motion(0, 0, 0, -40);
    for (const Case &c : cases)
        EXPECT_NEAR(beside_offset(own, motion(c.x, c.z, c.vx, -40)), c.aside, 1e-9)
            << "other at (" << c.x << ", " << c.z << ") drifting " << c.vx;
    // The sides turn with the robot's motion: riding along +x, its right is +z.
    EXPECT_NEAR(beside_offset(motion(0, 0, 40, 0), motion(0, 3, 40, 0)), -6, 1e-9);
    EXPECT_NEAR(beside_offset(motion(0, 0, 40, 0), motion(10, 3, 40, 0)), 0, 1e-9);
    // A stopped bike is in the way rather than alongside: avoidance's to wait for.
    EXPECT_NEAR(beside_offset(own, motion(3, 0, 0, 0)), 0, 1e-9);
}

// Braking while the field is bunched, the robot stands the bike up: the full 0.45 rad up
// to its target speed, falling to 0.135 rad (0.3 of it) at 7 ft/s over and beyond.
TEST(BrakingLean, LessLeanTheHarderTheRobotBrakes) {
    struct Case {
        double v, u, most;
    };
    const Case cases[] = {{30, 40, 0.45},  {40, 40, 0.45},  {45, 40, 0.225},
                          {47, 40, 0.135}, {60, 40, 0.135}, {60, 0, 0.135}};
    for (const Case &c : cases)
        EXPECT_NEAR(braking_lean(c.v, c.u), c.most, 1e-9) << c.v << " ft/s towards " << c.u;
}

TEST(SpeedController, GroundBandsFirstGearSlipAndAirborneRules) {
    SpeedInputs ground{1, 0, 6000, 5000, 1, 1, 0};
    struct Case {
        double s, u, throttle, brake;
    };
    const Case bands[] = {{10, 20, 1, 0}, {18.9, 20, 1, 0},   {19.25, 20, 0.75, 0},
                          {20, 20, 0, 0}, {20.5, 20, 0, 0.5}, {30, 20, 0, 1}};
    for (const Case &c : bands) {
        SpeedControls o = speed_control(ground, c.s, c.u);
        EXPECT_NEAR(o.throttle, c.throttle, 1e-9) << c.s;
        EXPECT_NEAR(o.front_brake, c.brake, 1e-9) << c.s;
        EXPECT_NEAR(o.rear_brake, c.brake, 1e-9) << c.s;
        EXPECT_EQ(o.clutch, 1);
    }
    // First gear slips below the downshift speed: 4000 rpm and less open, 5000 closed.
    SpeedInputs first = ground;
    first.first_gear = 1;
    const double rpm_clutch[][2] = {{3500, 0}, {4000, 0}, {4250, 0.25}, {4800, 0.8}, {5200, 1}};
    for (auto &rc : rpm_clutch) {
        first.rpm = rc[0];
        EXPECT_NEAR(speed_control(first, 10, 20).clutch, rc[1], 1e-9) << rc[0];
    }
    // In the air: no brakes on the way up; the engine lifts a dropping front; the rear
    // brake drops a high front; else the clutch just slips.
    SpeedInputs air{0, 0, 6000, 5000, 2, 1, -0.1};
    SpeedControls o = speed_control(air, 10, 50);
    EXPECT_EQ(o.throttle, 1);
    EXPECT_EQ(o.clutch, 0.125);
    EXPECT_EQ(o.front_brake + o.rear_brake, 0);
    air = SpeedInputs{0, 0, 6000, 5000, 1, 1.5, -1.0}; // nose up but pitching down hard
    o = speed_control(air, 10, 0);
    EXPECT_EQ(o.throttle, 1);
    EXPECT_EQ(o.rear_brake, 0);
    air = SpeedInputs{0, 0, 6000, 5000, 1, 2.5, 0};
    o = speed_control(air, 10, 50);
    EXPECT_EQ(o.throttle, 0);
    EXPECT_EQ(o.clutch, 0);
    EXPECT_EQ(o.rear_brake, 1);
    EXPECT_EQ(o.front_brake, 0);
    air = SpeedInputs{0, 0, 6000, 5000, 1, 1.5, 0.2};
    o = speed_control(air, 10, 50);
    EXPECT_EQ(o.throttle, 0);
    EXPECT_EQ(o.clutch, 0.125);
    EXPECT_EQ(o.rear_brake, 0);
}

// On the rear wheel alone with the nose up (a whoop's face kicked it) the throttle stays
// shut however slow the bike is: power would lift the front on until the bike falls. A
// front a little up, or one still touching on a steep face, keeps the power.
TEST(SpeedController, NoPowerOnTheRearWheelWithTheNoseUp) {
    struct Case {
        double front_y;
        int front_down;
        double throttle;
    };
    const Case cases[] = {{3.0, 0, 0}, {2.6, 0, 0}, {2.4, 0, 1}, {1.0, 0, 1}, {3.0, 1, 1}};
    for (const Case &c : cases) {
        SpeedInputs in{1, 0, 6000, 5000, 1, c.front_y, 0.5};
        in.front_down = c.front_down;
        SpeedControls o = speed_control(in, 10, 25);
        EXPECT_EQ(o.throttle, c.throttle) << c.front_y << " " << c.front_down;
        EXPECT_EQ(o.front_brake + o.rear_brake, 0) << c.front_y;
        EXPECT_EQ(o.clutch, 1) << c.front_y;
    }
}

// The start sequence of one robot, tick by tick from the reset to 5 s after the gates drop.
class StartSequence : public ::testing::TestWithParam<unsigned> {};

TEST_P(StartSequence, BlipsReactionAndLaunch) {
    random_seed(GetParam());
    Bike b;
    b.personality = 2; // reaction 0.2 .. 0.4 s
    const double start = 14;
    std::vector<std::pair<double, double>> blips; // start, end of each throttle blip
    double blip_from = -1, launch = -1;
    int ticks_after = 0;
    for (int tick = 0; tick * h < start + 5.5; tick++) {
        double now = tick * h;
        int active = start_step(&b, now, start);
        if (now >= start + 5) {
            EXPECT_EQ(active, 0);
            ticks_after++;
            continue;
        }
        if (launch < 0 && b.front_brake == 0) launch = now;
        if (launch < 0) {
            ASSERT_EQ(active, 1);
            // Holding: sitting, clutch out, both brakes, bars straight, second gear.
            ASSERT_EQ(b.sit, 1) << now;
            ASSERT_EQ(b.clutch, 0);
            ASSERT_EQ(b.rear_brake, 1);
            ASSERT_EQ(b.steer, 0);
            ASSERT_EQ(b.gear, 1);
            ASSERT_FALSE(bike_flag(&b, BIKE_AUTO_SHIFT));
            if (now < 5) {
                if (b.throttle == 1 && blip_from < 0) blip_from = now;
                if (b.throttle == 0 && blip_from >= 0)
                    blips.push_back({blip_from, now}), blip_from = -1;
            } else {
                ASSERT_EQ(b.throttle, 1) << now; // full revs waiting for the gate
            }
        } else if (now < launch + 2) {
            ASSERT_EQ(active, 1);
            double clutch = std::min(1.0, 4 * (now - b.launch_time));
            EXPECT_NEAR(b.clutch, clutch, 1e-4) << now;
            EXPECT_NEAR(b.sit, 1 - clutch, 1e-4);
            EXPECT_EQ(b.throttle, 1);
            EXPECT_EQ(b.rear_brake, 0);
            EXPECT_EQ(bike_flag(&b, BIKE_AUTO_SHIFT), clutch >= 0.75) << now;
        } else {
            EXPECT_EQ(active, 0) << now;
        }
    }
    // Blips of 0.25 to 0.75 s every 2 to 2.5 s, the first within 2 s of the reset.
    ASSERT_GE(blips.size(), 1u);
    EXPECT_LT(blips[0].first, 2 + h);
    for (size_t i = 0; i < blips.size(); i++) {
        double len = blips[i].second - blips[i].first;
        if (blips[i].second < 5 - h) {
            EXPECT_GE(len, 0.25 - 2 * h);
            EXPECT_LE(len, 0.75 + 2 * h);
        }
        if (i > 0) {
            double gap = blips[i].first - blips[i - 1].second;
            EXPECT_GE(gap, 2 - 2 * h);
            EXPECT_LE(gap, 2.5 + 2 * h);
        }
    }
    // The launch falls in the personality's reaction window after the gate drop.
    EXPECT_GE(launch, start + 0.2);
    EXPECT_LE(launch, start + 0.4 + 2 * h);
    EXPECT_GT(ticks_after, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StartSequence, ::testing::Values(1u, 77u, 20240601u));

TEST(StartSequence, SameSeedSameLaunch) {
    float launch[2];
    for (float &l : launch) {
        random_seed(99);
        Bike b;
        b.personality = 3;
        for (int tick = 0; tick * h < 16; tick++) start_step(&b, tick * h, 14);
        l = b.launch_time;
    }
    EXPECT_EQ(launch[0], launch[1]);
    EXPECT_GE(launch[0], 14.0f);
    EXPECT_LE(launch[0], 14.1f);
}

class RobotWithoutPath : public BikeWorld {};

TEST_F(RobotWithoutPath, HoldsStillWithTheRobotFlags) {
    Bike *b = make("yz250f(2009)");
    ASSERT_NE(b, nullptr);
    b->personality_name = "varnel";
    set_throttle(b, 1);
    set_steer(b, 0.5f);
    set_sit(b, 0);
    b->flags = 0;
    LineTable saved = g_lines;
    g_lines = LineTable{}; // no lines: the path stays empty
    Bike *field[1] = {b};
    g_autopilot_world = AutopilotWorld{};
    g_autopilot_world.start_tick = 100;
    g_autopilot_world.tick = 100 + (int)(10 / h); // past the start sequence
    g_autopilot_world.bikes = field;
    g_autopilot_world.count = 1;
    // Also a robot whose recovery would move the look-ahead along an empty path.
    for (int recovery : {0, 2}) {
        b->recovery = recovery;
        b->look_ahead_tick = 0;
        autopilot_drive(b);
        EXPECT_EQ(b->personality, 2);
        EXPECT_TRUE(b->line_path.empty());
        EXPECT_EQ(b->throttle, 0);
        EXPECT_EQ(b->clutch, 0);
        EXPECT_EQ(b->front_brake, 1);
        EXPECT_EQ(b->rear_brake, 1);
        EXPECT_EQ(b->steer, 0);
        EXPECT_EQ(b->sit, 1);
        EXPECT_TRUE(bike_flag(b, BIKE_STOP_WHEELIES_POWER | BIKE_STOP_WHEELIES_BRAKE |
                                     BIKE_FRONT_ANTILOCK | BIKE_REAR_ANTILOCK | BIKE_AUTO_SHIFT));
    }
    g_lines = saved;
    g_autopilot_world = AutopilotWorld{};
}

class RobotOnPath : public BikeWorld {};

// The look-ahead point runs up to 60 ft ahead of the bike; the bike's place on the path
// (and so its aim, four points on before the first gate) is where it is, not the step
// just before the look-ahead point.
TEST_F(RobotOnPath, PlaceOnThePathIsTheNearestStepBeforeTheLookAhead) {
    Bike *b = make("yz250f(2009)");
    ASSERT_NE(b, nullptr);
    b->personality_name = "kosp";
    const dReal *at = dBodyGetPosition(b->body[BODY_FRAME]);
    double x = at[0], z = at[2];
    Bike *field[1] = {b};
    g_autopilot_world = AutopilotWorld{};
    g_autopilot_world.start_tick = 0;
    g_autopilot_world.tick = (int)(10 / h);
    g_autopilot_world.bikes = field;
    g_autopilot_world.count = 1;
    const double step = 8; // ft between path points, straight along -z
    for (int beside : {1, 3, 5}) {
        SCOPED_TRACE(beside);
        b->line_path.clear();
        for (int i = 0; i < 12; i++)
            b->line_path.push_back(
                LinePoint{(float)x, (float)at[1], (float)(z - step * (i - beside)), 30, 0});
        b->look_ahead = 6;
        b->look_ahead_tick = g_autopilot_world.tick;
        b->recovery = 0;
        b->timing.gate_index = 0;
        drive_step(b);
        ASSERT_TRUE(b->has_line_target);
        EXPECT_NEAR(b->line_target[2], z - step * 4, 0.5); // four points beyond the bike's
        EXPECT_NEAR(b->line_target[0], x, 1e-3);
    }
    g_autopilot_world = AutopilotWorld{};
}

// Past the first gate the aim lies two or three points on, but never nearer than 30 ft nor
// 1.25 s of travel: points a quarter second apart are only a few feet ahead at corner
// speeds, and an aim that near makes the bike weave about its line until it falls.
TEST_F(RobotOnPath, AimLiesAtLeastThirtyFeetOrOneAndAQuarterSecondsAhead) {
    Bike *b = make("yz250f(2009)");
    ASSERT_NE(b, nullptr);
    b->personality_name = "kosp";
    const dReal *at = dBodyGetPosition(b->body[BODY_FRAME]);
    double x = at[0], y = at[1], z = at[2];
    Bike *field[1] = {b};
    g_autopilot_world = AutopilotWorld{};
    g_autopilot_world.start_tick = 0;
    g_autopilot_world.tick = (int)(10 / h);
    g_autopilot_world.bikes = field;
    g_autopilot_world.count = 1;
    const double step = 8; // ft between path points, straight along -z
    struct Case {
        double speed, ahead; // ft/s of the bike along -z; ft to the aim
    };
    for (const Case &c : {Case{0, 30}, Case{16, 30}, Case{40, 50}}) {
        SCOPED_TRACE(c.speed);
        dBodySetLinearVel(b->body[BODY_FRAME], 0, 0, -c.speed);
        b->line_path.clear();
        for (int i = 0; i < 24; i++)
            b->line_path.push_back(
                LinePoint{(float)x, (float)y, (float)(z - step * (i - 2)), 30, 0});
        b->look_ahead = 8;
        b->look_ahead_tick = g_autopilot_world.tick;
        b->recovery = 0;
        b->timing.gate_index = 1;
        drive_step(b);
        ASSERT_TRUE(b->has_line_target);
        EXPECT_GE(z - b->line_target[2], c.ahead - 0.01);
        EXPECT_LE(z - b->line_target[2], c.ahead + 2.01); // the search steps a quarter point
        EXPECT_NEAR(b->line_target[0], x, 1e-3);
    }
    g_autopilot_world = AutopilotWorld{};
}

// The recorded speeds are the teacher's own: a robot taking the speed of the point it is at
// arrives at a slow point too fast. It brakes as soon as braking at 24 ft/s^2 could no
// longer take off the difference before the slow point, and not while it still could.
TEST_F(RobotOnPath, BrakesAheadOfASlowPoint) {
    Bike *b = make("yz250f(2009)");
    ASSERT_NE(b, nullptr);
    b->personality_name = "kosp";
    const dReal *at = dBodyGetPosition(b->body[BODY_FRAME]);
    double x = at[0], y = at[1], z = at[2];
    Bike *field[1] = {b};
    g_autopilot_world = AutopilotWorld{};
    g_autopilot_world.start_tick = 0;
    g_autopilot_world.tick = (int)(10 / h);
    g_autopilot_world.bikes = field;
    g_autopilot_world.count = 1;
    const double step = 8; // ft between path points, straight along -z
    struct Case {
        double slow_ahead; // ft from the bike to the slow point (5 ft/s)
        int brakes;
    };
    // 25 ft/s comes down to 5 within 12.5 ft.
    for (const Case &c : {Case{8, 1}, Case{16, 0}}) {
        SCOPED_TRACE(c.slow_ahead);
        dBodySetLinearVel(b->body[BODY_FRAME], 0, 0, -25);
        b->line_path.clear();
        for (int i = 0; i < 16; i++) {
            double ahead = step * (i - 2);
            float speed = std::fabs(ahead - c.slow_ahead) < 0.5 ? 5 : 30;
            b->line_path.push_back(LinePoint{(float)x, (float)y, (float)(z - ahead), speed, 0});
        }
        b->look_ahead = 8;
        b->look_ahead_tick = g_autopilot_world.tick;
        b->recovery = 0;
        b->timing.gate_index = 1;
        b->rear_contact.depth = 0.1f; // the rear wheel on the ground
        b->previous_throttle = 0;
        drive_step(b);
        EXPECT_EQ(b->front_brake > 0.5f, c.brakes == 1);
        EXPECT_EQ(b->throttle > 0, c.brakes == 0);
    }
    g_autopilot_world = AutopilotWorld{};
}

// Recovering towards a point close beside it, the robot slows until its tightest turn
// passes through the point (5 ft/s at least) rather than holding 15 ft/s and circling it;
// a point far ahead keeps the 15 ft/s.
TEST_F(RobotOnPath, RecoverySlowsForAPointCloseBeside) {
    Bike *b = make("yz250f(2009)");
    ASSERT_NE(b, nullptr);
    b->personality_name = "kosp";
    const dReal *at = dBodyGetPosition(b->body[BODY_FRAME]);
    double x = at[0], y = at[1], z = at[2];
    Bike *field[1] = {b};
    g_autopilot_world = AutopilotWorld{};
    g_autopilot_world.start_tick = 0;
    g_autopilot_world.tick = (int)(10 / h);
    g_autopilot_world.bikes = field;
    g_autopilot_world.count = 1;
    struct Case {
        double right, ahead; // ft of the look-ahead point from the frame
        int brakes;          // 1: slowing, 0: driving on
    };
    for (const Case &c : {Case{5, 0, 1}, Case{0, 60, 0}}) {
        SCOPED_TRACE(c.right);
        dBodySetLinearVel(b->body[BODY_FRAME], 0, 0, -12); // along the frame's forward -z
        b->line_path.assign(3,
                            LinePoint{(float)(x + c.right), (float)y, (float)(z - c.ahead), 30, 0});
        b->look_ahead = 1;
        b->look_ahead_tick = g_autopilot_world.tick;
        b->recovery = 3;
        b->rear_contact.depth = 0.1f; // the rear wheel on the ground
        recovery_step(b);
        if (c.brakes) {
            EXPECT_EQ(b->throttle, 0);
            EXPECT_EQ(b->rear_brake, 1);
        } else {
            EXPECT_EQ(b->throttle, 1);
            EXPECT_EQ(b->rear_brake, 0);
        }
    }
    g_autopilot_world = AutopilotWorld{};
}

// Moves every body of the bike by `by` and gives them all the velocity `vel`.
void place_bike(Bike *b, V3 by, V3 vel) {
    for (dBodyID body : b->body) {
        if (!body) continue;
        V3 p = body_position(body) + by;
        dBodySetPosition(body, p.x, p.y, p.z);
        dBodySetLinearVel(body, vel.x, vel.y, vel.z);
        dBodySetAngularVel(body, 0, 0, 0);
    }
}

// Two bikes on `ground`, `race_time` s into the race: the robot `b` at (x, z) riding -z at
// `speed` on a straight path of 30 ft/s points along -z through it, and `o` at `o_at`
// riding -z at `o_speed`.
void ride_beside(Bike *b, Bike *o, Bike **field, const Ground &ground, double race_time,
                 double x, double z, double speed, V3 o_at, double o_speed) {
    g_autopilot_world = AutopilotWorld{};
    g_autopilot_world.start_tick = 0;
    g_autopilot_world.tick = (int)(race_time / h);
    g_autopilot_world.bikes = field;
    g_autopilot_world.count = 2;
    g_autopilot_world.terrain = &ground.t;
    V3 at = body_position(b->body[BODY_FRAME]);
    place_bike(b, V3{x, 3, z} - at, V3{0, 0, -speed});
    V3 oat = body_position(o->body[BODY_FRAME]);
    place_bike(o, o_at - oat, V3{0, 0, -o_speed});
    b->line_path.clear();
    for (int i = 0; i < 24; i++)
        b->line_path.push_back(LinePoint{(float)x, 3, (float)(z - 8 * (i - 2)), 30, 0});
    b->look_ahead = 8;
    b->look_ahead_tick = g_autopilot_world.tick;
    b->recovery = 0;
    b->timing.gate_index = 1;
}

// A robot closing on a slower bike ahead of it and a foot to its left. On the flat it slows
// behind a bike still riding, and behind a stopped one while the field is bunched after the
// start or when it is too close to steer round; at the foot of a steep face it keeps its
// speed beside the bike riding up it, and once the field has spread it rides round a
// stopped one 14 ft ahead: in both it aims past the bike's right, off its own line.
TEST_F(RobotOnPath, SlowerBikeAheadIsFollowedOnTheFlatAndPassedOnAClimbOrStopped) {
    Bike *b = make("yz250f(2009)"), *o = make("yz250f(2009)");
    ASSERT_TRUE(b && o);
    b->personality_name = "kosp";
    const double x = 64, z = 200, face = 180; // the face rises from z = 180 towards -z
    Ground flat(6, 2, [](double, double) { return 0.0; });
    Ground climb(6, 2, [&](double, double gz) { return gz < face ? 0.6 * (face - gz) : 0.0; });
    Bike *field[2] = {b, o};
    struct Case {
        const Ground *ground;
        double race_time, other_speed, gap; // s; ft/s of the other bike along -z; ft to it
        int passes; // 1: drives on aiming right of the line; 0: brakes on it
    };
    const Case cases[] = {{&flat, 30, 8, 14, 0},  {&flat, 10, 0, 14, 0},  {&flat, 30, 0, 6, 0},
                          {&climb, 30, 8, 14, 1}, {&climb, 10, 8, 14, 1}, {&flat, 30, 0, 14, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.ground == &flat ? "flat" : "climb") << " at " << c.race_time
                     << " s, other at " << c.other_speed << " ft/s " << c.gap << " ft ahead");
        ride_beside(b, o, field, *c.ground, c.race_time, x, z, 10, V3{x - 1, 3, z - c.gap},
                    c.other_speed);
        b->rear_contact.depth = 0.1f;
        b->previous_throttle = 0;
        drive_step(b);
        ASSERT_TRUE(b->has_line_target);
        if (c.passes) {
            EXPECT_GT(b->throttle, 0);
            EXPECT_EQ(b->front_brake, 0);
            EXPECT_NEAR(b->line_target[0], x + 5, 1e-3);
        } else {
            EXPECT_EQ(b->throttle, 0);
            EXPECT_GT(b->front_brake, 0.5f);
            EXPECT_NEAR(b->line_target[0], x, 1e-3);
        }
    }
    g_autopilot_world = AutopilotWorld{};
}

// A bike riding alongside 3 ft to the robot's right: in normal physics the robot aims 6 ft
// left of its line, keeping its room; with arcade physics, where a touch does not push the
// bike over, it holds its line.
TEST_F(RobotOnPath, BikeAlongsideIsGivenRoomInNormalPhysicsOnly) {
    Bike *b = make("yz250f(2009)"), *o = make("yz250f(2009)");
    ASSERT_TRUE(b && o);
    b->personality_name = "kosp";
    const double x = 64, z = 200;
    Ground flat(6, 2, [](double, double) { return 0.0; });
    Bike *field[2] = {b, o};
    for (int arcade : {0, 1}) {
        SCOPED_TRACE(arcade ? "arcade" : "normal");
        set_arcade_physics(b, arcade);
        ride_beside(b, o, field, flat, 30, x, z, 30, V3{x + 3, 3, z}, 30);
        drive_step(b);
        ASSERT_TRUE(b->has_line_target);
        EXPECT_NEAR(b->line_target[0], arcade ? x : x - 6, 1e-3);
    }
    g_autopilot_world = AutopilotWorld{};
}

// A table of one first-lap row and one normal-lap row, the normal row holding a proven but
// often failed line and an untried one, their ends far apart.
class PathExtension : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = g_lines;
        g_lines = LineTable{};
        g_lines.rows = 2, g_lines.first_rows = 1, g_lines.normal_rows = 1;
        g_lines.slots = slots_;
        for (int i = 0; i < 4; i++) {
            a_[i] = LinePoint{10.0f * i, 0, -40.0f - 8 * i, 30, 0};
            b_[i] = LinePoint{-10.0f * i, 0, -40.0f - 8 * i, 20, 0};
        }
        LineSlot *row = slots_ + LINE_SLOTS;
        row[0].points = a_, row[0].count = 4, row[0].id = 11;
        row[0].tests = 1, row[0].failures = 10; // strategy 3: 100000
        row[1].points = b_, row[1].count = 4, row[1].id = 12;
        g_autopilot_world = AutopilotWorld{};
        g_autopilot_world.tick = 5000;
    }
    void TearDown() override {
        g_lines = saved_;
        g_autopilot_world = AutopilotWorld{};
    }
    LineTable saved_;
    LineSlot slots_[2 * LINE_SLOTS];
    LinePoint a_[4], b_[4];
};

TEST_F(PathExtension, TesterExploresAndALineJustPickedCountsByItsMatchOnly) {
    Bike b;
    b.personality = 4; // tester: strategy 3 near and far
    b.next_segment = 1;
    ASSERT_EQ(extend_path(&b), 1);
    LineSlot *row = slots_ + LINE_SLOTS;
    // The untried line wins; the empty path starts with five copies of its first point.
    EXPECT_EQ(b.recent_line_ids[1], 12);
    EXPECT_EQ(b.next_segment, 2);
    EXPECT_EQ(row[1].last_picked, 5000);
    EXPECT_EQ(row[0].last_picked, -1000000); // its end is far from the picked line's
    ASSERT_EQ(b.line_path.size(), 9u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(b.line_path[(size_t)i].x, b_[0].x);
        EXPECT_EQ(b.line_path[(size_t)i].z, b_[0].z);
    }
    EXPECT_EQ(b.line_path[8].x, b_[3].x);
    // Same tick, near the end: the line just picked competes by its match alone, so the
    // costlier line is taken; it joins through a blend that is never faster than it.
    b.look_ahead = 8;
    ASSERT_EQ(extend_path(&b), 1);
    EXPECT_EQ(b.recent_line_ids[2], 11);
    EXPECT_EQ(b.next_segment, 3);
    ASSERT_EQ(b.line_path.size(), 13u);
    EXPECT_EQ(b.line_path[9].x, a_[0].x);
    EXPECT_EQ(b.line_path[9].z, a_[0].z);
    for (int i = 5; i < 9; i++) EXPECT_LE(std::fabs(b.line_path[(size_t)i].speed), 30.0f);
    EXPECT_EQ(b.line_path[4].x, b_[0].x); // the blend starts five points before the join
    EXPECT_NE(b.line_path[8].x, b_[3].x); // and replaces the points after it
    // More than 10 points before the end: nothing to add yet.
    b.look_ahead = 2;
    EXPECT_EQ(extend_path(&b), 0);
    // A finished robot adds nothing.
    b.timing.finished = 1;
    b.look_ahead = 12;
    EXPECT_EQ(extend_path(&b), 0);
}

// A line whose first points are airborne (negative speeds) joins a path on the ground: the
// blend runs between the speeds' magnitudes on the ground, never through 0 ft/s.
TEST_F(PathExtension, BlendIntoAJumpKeepsItsSpeed) {
    for (LinePoint &p : a_) p.speed = -30;
    Bike b;
    b.personality = 4;
    b.next_segment = 1;
    ASSERT_EQ(extend_path(&b), 1);
    b.look_ahead = 8;
    ASSERT_EQ(extend_path(&b), 1);
    ASSERT_EQ(b.recent_line_ids[2], 11);
    ASSERT_EQ(b.line_path.size(), 13u);
    for (int i = 5; i < 9; i++) {
        EXPECT_GE(b.line_path[(size_t)i].speed, 20.0f) << i;
        EXPECT_LE(b.line_path[(size_t)i].speed, 30.0f) << i;
    }
    EXPECT_EQ(b.line_path[9].speed, -30.0f); // the line itself keeps its airborne points
}
