// The drive train and suspension in whole rides on the proving ground, the frame held
// upright: the hold itself, top speed against the gearing, a full stop, a dropped bike
// settling, and the classes' acceleration order.
#include "track_fixture.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "drive_figures.h"
#include "ride.h"
#include "track/terrain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

const double kMphPerFtPerS = 3600.0 / 5280.0;

class DrivePhysicsTest : public TrackRideTest {};

double frame_pitch(const Bike *b) {
    dVector3 fwd;
    dBodyVectorToWorld(b->body[BODY_FRAME], 0, 0, -1, fwd);
    return std::asin(fwd[1]);
}

// The rev limit lies where the open table first falls to zero, between its entries; the
// shift rule climbs to the top gear only while that limit is above the upshift speed.
TEST(DriveFigures, RevLimitAndTheGearTheShiftRuleEndsIn) {
    BikeInfo in = *default_bike_info();
    for (float &t : in.torque_open) t = 10;
    EXPECT_EQ(rev_limit_rpm(in), 0) << "never falls";
    in.torque_open[20] = 6, in.torque_open[21] = -2, in.torque_open[22] = 5;
    in.torque_open[30] = 0;
    EXPECT_DOUBLE_EQ(rev_limit_rpm(in), 500 * (20 + 0.75));
    double final = 48.0 / 13;
    in.upshift_rpm = 10000, in.downshift_rpm = 5000;
    EXPECT_EQ(rev_limit_gear(in, final), 4) << "five gears, limit above the upshift speed";
    in.upshift_rpm = 10500;
    EXPECT_EQ(rev_limit_gear(in, final), 0) << "limit under the upshift speed: first gear";
    in.torque_open[21] = 10;
    in.upshift_rpm = 12000;
    in.gear_ratio[5] = 0.9f;
    EXPECT_DOUBLE_EQ(rev_limit_rpm(in), 15000);
    EXPECT_EQ(rev_limit_gear(in, final), 5) << "a six-speed";
    EXPECT_NEAR(road_speed(in, 5, final, 15000, 1),
                15000 * M_PI / 30 / (in.primary_ratio * 0.9f * final), 1e-9);
}

// Steering hard and pushed sideways and over, a held bike neither leans, turns nor drifts
// off its line; it still pitches under hard braking and falls when dropped.
TEST_F(DrivePhysicsTest, HoldUprightKeepsRollYawAndLineButNotPitchOrHeave) {
    for (double heading : {0.0, 2.0}) {
        RideSetup setup;
        setup.heading = heading;
        setup.speed = 40;
        setup.seconds = 3;
        setup.hold_upright = 1;
        setup.controls[RIDE_STEER] = 0.8f;
        setup.controls[RIDE_CLUTCH_LEVER] = 1;
        std::string err;
        ASSERT_TRUE(
            control_script_parse("1.5 front-brake=1 rear-brake=1\n", "s", &setup.script, &err));
        Ride ride;
        ASSERT_TRUE(ride_start(&ride, setup, proving_, &err)) << err;
        Bike *b = ride.bike;
        double y0 = ride_row(&ride).y, pitch0 = frame_pitch(b), lowest = y0, dive = 0;
        V3 right = {std::cos(heading), 0, -std::sin(heading)};
        for (int tick = 0; tick < ride.ticks; tick++) {
            ride_apply_controls(&ride);
            if (tick < 128) {
                // A shove sideways and a roll torque, both far beyond a rider's.
                V3 f = right * 300;
                dBodyAddForce(b->body[BODY_FRAME], f.x, f.y, f.z);
                dBodyAddRelTorque(b->body[BODY_FRAME], 0, 0, 400);
            }
            ride_step(&ride);
            RideRow r = ride_row(&ride);
            EXPECT_LT(std::fabs(r.lean), 0.01) << heading << " t " << r.t;
            EXPECT_LT(std::fabs(std::remainder(r.heading - heading, 2 * M_PI)), 0.01) << r.t;
            EXPECT_LT(std::fabs((r.x - 1024) * right.x + (r.z - 1024) * right.z), 0.05) << r.t;
            lowest = std::min(lowest, r.y);
            if (r.t > 1.5) dive = std::max(dive, frame_pitch(b) - pitch0);
        }
        EXPECT_LT(lowest, y0 - 0.1) << "the bike settles onto its suspension";
        EXPECT_GT(std::fabs(dive), 0.01) << "braking pitches the frame";
        EXPECT_EQ(ride_ode_messages(&ride), 0);
        ride_end(&ride);
    }
}

// Full throttle from rest with automatic shifting ends at the rev limit in the top gear
// the shift rule reaches: no aerodynamic drag, only the rolling resistance, which holds
// the bike a little under the limit (the 50's weak torque near its cut, further under).
TEST_F(DrivePhysicsTest, FullThrottleReachesTheTopSpeedOfTheGearing) {
    struct Case {
        const char *model;
        int gear;          // the top gear the rule ends in
        double expect_mph; // the gearing at the rev limit: derived below, checked here
        double below;      // how far under it rolling resistance may hold the bike
    } cases[] = {
        {"yz250f(2009)", 5, 83.97, 0.03},
        {"crf450(2011)", 5, 96.30, 0.03},
        {"kx125", 6, 87.12, 0.03},
        {"rs50yz", 6, 64.13, 0.12},
    };
    for (const Case &c : cases) {
        const BikeInfo *in = find_bike_info(c.model);
        ASSERT_TRUE(in);
        // The rev limit of the open table, the top gear's ratio and the rear tire's outer
        // radius (it grips at its deepest point): v = rpm * 2 pi / 60 / K * radius.
        double final = (double)in->rear_sprocket / in->front_sprocket;
        int top = c.gear - 1;
        double k = in->primary_ratio * in->gear_ratio[top] * final;
        double radius = in->rear_wheel.ring_radius + in->rear_wheel.section_radius;
        double rpm = rev_limit_rpm(*in);
        EXPECT_GT(rpm, in->upshift_rpm) << c.model << ": the rule must be able to upshift";
        double expect = rpm * 2 * M_PI / 60 / k * radius * kMphPerFtPerS;
        EXPECT_NEAR(expect, c.expect_mph, 0.6) << c.model;
        EXPECT_EQ(rev_limit_gear(*in, final), top) << c.model;

        DriveFigures f;
        std::string err;
        ASSERT_TRUE(full_throttle_run(held_drive_setup(c.model), proving_, 45, 0, &f, &err)) << err;
        EXPECT_EQ(f.top_gear, c.gear) << c.model;
        EXPECT_LE(f.top_mph, expect * 1.005) << c.model;
        EXPECT_GE(f.top_mph, expect * (1 - c.below)) << c.model;
        EXPECT_LT(f.top_rpm, rpm) << c.model;
        EXPECT_GT(f.top_rpm, rpm * (1 - c.below)) << c.model;
        EXPECT_EQ(f.messages, 0) << c.model;
    }
}

// Both brakes from 40 mph, the lever in: a stop in a plausible distance and time, well
// short of where the bike coasts to in that time, and it stays stopped.
TEST_F(DrivePhysicsTest, FullStopWithBothBrakes) {
    for (const char *model : {"yz250f(2009)", "crf450(2011)", "rs50yz"}) {
        DriveFigures f;
        std::string err;
        ASSERT_TRUE(full_stop_run(held_drive_setup(model), proving_, 40, &f, &err)) << err;
        double v0 = 40 / kMphPerFtPerS;
        ASSERT_GT(f.brake_s, 0) << model << " did not stop";
        double decel = v0 / f.brake_s;
        EXPECT_GT(decel, 0.5 * 32) << model;
        EXPECT_LT(decel, 1.2 * 32) << model;
        // Under steady deceleration the distance is v0 t / 2.
        EXPECT_NEAR(f.brake_ft, v0 * f.brake_s / 2, 0.2 * v0 * f.brake_s / 2) << model;
        EXPECT_EQ(f.messages, 0) << model;

        RideSetup coast;
        coast.model = model;
        coast.speed = v0;
        coast.seconds = f.brake_s;
        coast.hold_upright = 1;
        coast.controls[RIDE_CLUTCH_LEVER] = 1;
        coast.every = ride_ticks(f.brake_s);
        std::vector<RideRow> rows;
        ASSERT_TRUE(run_ride(coast, proving_, &rows, &err)) << err;
        EXPECT_GT(rows.back().speed, 0.8 * v0) << model << ": unbraked, it rolls on";
    }
}

// Dropped from 3 ft above its resting place, the bike lands and both suspensions come to
// rest within 2 s, neither of them left on its stop.
TEST_F(DrivePhysicsTest, DropOfThreeFeetSettlesWithinTwoSeconds) {
    for (const char *model : {"yz250f(2009)", "crf450(2011)", "cr125", "rs50yz"}) {
        RideSetup setup;
        setup.model = model;
        setup.seconds = 2.25;
        setup.hold_upright = 1;
        Ride ride;
        std::string err;
        ASSERT_TRUE(ride_start(&ride, setup, proving_, &err)) << err;
        const float up[3] = {0, 3, 0};
        move_bike(ride.bike, up);
        double y0 = ride_row(&ride).y, fork_low = 0, swing_low = 0;
        RideRow at2 = {};
        double fork_move = 0, swing_move = 0;
        for (;;) {
            ride_apply_controls(&ride);
            RideRow r = ride_row(&ride);
            fork_low = std::min(fork_low, r.fork);
            swing_low = std::min(swing_low, r.swingarm);
            if (ride.tick == ride_ticks(2)) at2 = r;
            if (ride.tick > ride_ticks(2)) {
                fork_move = std::max(fork_move, std::fabs(r.fork - at2.fork));
                swing_move = std::max(swing_move, std::fabs(r.swingarm - at2.swingarm));
            }
            if (ride.tick >= ride.ticks) break;
            ride_step(&ride);
        }
        const BikeInfo &in = ride.bike->info;
        EXPECT_LT(fork_low, -0.2 * in.fork_travel) << model << ": the landing compresses it";
        EXPECT_LT(swing_low, -0.2 * in.swingarm_max_angle) << model;
        EXPECT_LT(fork_move, 0.002) << model << ": fork still moving after 2 s";
        EXPECT_LT(swing_move, 0.002) << model << ": swingarm still moving after 2 s";
        EXPECT_GT(at2.fork, -0.9 * in.fork_travel) << model << ": resting on the fork's stop";
        EXPECT_GT(at2.swingarm, -0.9 * in.swingarm_max_angle) << model;
        EXPECT_LT(at2.fork, 0) << model;
        EXPECT_LT(at2.swingarm, 0) << model;
        EXPECT_TRUE(at2.front_contact && at2.rear_contact) << model;
        EXPECT_LT(at2.y, y0 - 2.9) << model;
        EXPECT_EQ(ride_ode_messages(&ride), 0) << model;
        ride_end(&ride);
    }
}

// Classes by mean time to 30 mph over every catalogue model: 450s quicker than 250s,
// 250s than 125s, 125s than 50s.
TEST_F(DrivePhysicsTest, LargerClassesAccelerateFaster) {
    std::map<std::string, std::pair<double, int>> sum; // class: total t30, models
    for (int k = 0; k < BIKE_MODEL_COUNT; k++) {
        const BikeInfo &in = bike_catalogue()[k];
        DriveFigures f;
        std::string err;
        ASSERT_TRUE(full_throttle_run(held_drive_setup(in.name), proving_, 15, 30, &f, &err))
            << err;
        ASSERT_GT(f.t30, 0) << in.name << " never reached 30 mph";
        EXPECT_EQ(f.messages, 0) << in.name;
        sum[in.class_name].first += f.t30;
        sum[in.class_name].second++;
    }
    const char *order[] = {"450f", "250f", "125", "50"};
    double last = 0;
    for (const char *c : order) {
        ASSERT_GT(sum[c].second, 0) << c;
        double mean = sum[c].first / sum[c].second;
        EXPECT_GT(mean, last) << c << " should take longer than the class above it";
        last = mean;
    }
}

} // namespace
