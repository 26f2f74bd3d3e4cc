// The rider and the assists in whole rides: dyno figures ridden upright, a scripted ride on
// rabbithill round turn 1 and over a jump, and a hard landing that throws the rider off.
#include "track_fixture.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/rider.h"
#include "drive_figures.h"
#include "ride.h"
#include "track/terrain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RiderPhysicsTest : public TrackRideTest {};

double rider_speed(const Bike *b) {
    return length(v3(dBodyGetLinearVel(b->body[BODY_RIDER])));
}

// One model of each class, quickest class first. Ridden by the assists alone from a
// start leaning left, each stays up, the classes keep their order, and the top speed is
// close to what the gearing allows and to the drive-table's with the frame held: balancing
// costs no speed. The drive-table rides in arcade physics, whose tail drag (0.25 lbf per
// ft/s) holds the 50s, with a tenth of the others' torque at the cut, 7 % lower.
TEST_F(RiderPhysicsTest, DynoRunsStayUprightInClassOrderAtTheHeldTopSpeed) {
    struct Case {
        const char *model;
        double held_share; // how far the ridden top speed may lie from the held one
    } cases[] = {{"crf450(2011)", 0.03}, {"yz250f(2009)", 0.03}, {"cr125", 0.03}, {"rs50cr", 0.08}};
    double last_t30 = 0;
    for (const Case &c : cases) {
        const char *model = c.model;
        DriveFigures f, h;
        std::string err;
        ASSERT_TRUE(measure_drive_figures(dyno_drive_setup(model), proving_, 40, &f, &err)) << err;
        ASSERT_TRUE(full_throttle_run(held_drive_setup(model), proving_, 40, 0, &h, &err)) << err;
        EXPECT_EQ(f.messages, 0) << model;
        EXPECT_EQ(f.crashed, 0) << model;
        EXPECT_GE(f.max_lean, kDynoLean) << model << ": the start's lean is in the record";
        EXPECT_LT(f.max_lean, 0.1) << model;
        EXPECT_GT(f.t30, last_t30) << model << " is slower to 30 mph than the class before";
        last_t30 = f.t30;
        EXPECT_GT(f.t60, f.t30) << model;
        EXPECT_GE(f.top_mph, h.top_mph) << model;
        EXPECT_NEAR(f.top_mph, h.top_mph, c.held_share * h.top_mph) << model;
        EXPECT_NEAR(f.top_mph, f.expected_top_mph, 0.03 * f.expected_top_mph) << model;
        EXPECT_EQ(f.top_gear, f.expected_gear) << model;
        EXPECT_GT(f.brake_s, 1) << model << ": stopped from 40 mph, not instantly";
        EXPECT_GT(f.brake_ft, 40) << model;
        EXPECT_LT(f.brake_ft, 100) << model;
    }
}

// The scripted ride of tests/tools/data (the command in tools/sim/README.md): from the
// start gate east down the straight, braking into turn 1, round the left-hand hairpin,
// west over the rollers and the tabletop of the back straight, the rider on board
// throughout.
TEST_F(RiderPhysicsTest, ScriptedRabbithillRideRoundsTurnOneAndJumpsWithoutACrash) {
    RideSetup s;
    s.track = "rabbithill";
    s.place_given = 1, s.x = 290, s.z = 1150;
    s.heading = -1.5707963;
    s.seconds = 30.5;
    s.bike.auto_shift = 1;
    std::string err;
    ASSERT_TRUE(control_script_load(SK_SOURCE_DIR "/tests/tools/data/rabbithill_turn1.txt",
                                    &s.script, &err))
        << err;
    std::vector<RideRow> rows;
    ASSERT_TRUE(run_ride(s, rabbithill_, &rows, &err)) << err;
    ASSERT_FALSE(rows.empty());
    double max_x = 0, braked = 0;
    size_t apex = 0;
    int airborne = 0, longest_air = 0;
    double air_x = 0;
    for (size_t k = 0; k < rows.size(); k++) {
        const RideRow &r = rows[k];
        ASSERT_EQ(r.crashed, 0) << "at " << r.t << " s, x " << r.x << " z " << r.z;
        // On the course: between the start straight (z 1150) and the back straight (z 990).
        EXPECT_GT(r.z, 950) << r.t;
        EXPECT_LT(r.z, 1165) << r.t;
        EXPECT_LT(std::fabs(r.lean), 0.8) << r.t;
        if (r.x > max_x) max_x = r.x, apex = k;
        braked = std::fmax(braked, r.front_brake);
        airborne = !r.front_contact && !r.rear_contact && r.t > 1 ? airborne + 1 : 0;
        if (airborne > longest_air) longest_air = airborne, air_x = r.x;
    }
    EXPECT_GT(braked, 0.2) << "the script brakes into the turn";
    EXPECT_GT(max_x, 690) << "out to the hairpin's far side (x 702)";
    EXPECT_LT(rows[apex].z, 1120) << "the far side lies north of the start straight";
    const RideRow &end = rows.back();
    EXPECT_LT(end.x, 400) << "back west past the tabletop";
    EXPECT_LT(end.z, 1010);
    EXPECT_LT(std::fabs(std::remainder(end.heading - M_PI / 2, 2 * M_PI)), 0.6) << "heading west";
    // The tabletop's face starts 20 ft past x 460; its flight is the longest of the ride.
    EXPECT_GE(longest_air, 32) << "a quarter second in the air";
    EXPECT_GT(air_x, 350);
    EXPECT_LT(air_x, 450);
}

// Dropped flat from a height onto the proving ground at speed: the landing throws the
// rider off (a step of 3 ft does not), he slides and tumbles with the timer held, then
// lies still for the rest count of 512 ticks and is put back on the seat.
TEST_F(RiderPhysicsTest, HardLandingCrashesTheRiderWhoRemountsAfterResting) {
    struct Case {
        double drop_ft;
        int crashes;
    } cases[] = {{3, 0}, {40, 1}};
    for (const Case &c : cases) {
        RideSetup s;
        s.seconds = 30;
        s.speed = 20;
        s.bike.auto_shift = 1;
        Ride ride;
        std::string err;
        ASSERT_TRUE(ride_start(&ride, s, proving_, &err)) << err;
        Bike *b = ride.bike;
        const float up[3] = {0, (float)c.drop_ft, 0};
        move_bike(b, up);
        settle_rider_history(b);
        int crash_tick = -1, remount_tick = -1, resting = 0;
        double fall_speed = 0;
        for (; ride.tick < ride.ticks && remount_tick < 0;) {
            ride_apply_controls(&ride);
            double vy = dBodyGetLinearVel(b->body[BODY_FRAME])[1];
            ride_step(&ride);
            RideRow r = ride_row(&ride);
            if (crash_tick < 0 && r.crashed) crash_tick = ride.tick, fall_speed = -vy;
            // The rest count runs on the ticks the crashed step finds him slower than 2 ft/s,
            // the last of them the remount's (which sets him moving with his seat).
            if (crash_tick >= 0 && rider_speed(b) < 2) resting++;
            if (crash_tick >= 0 && ride.tick > crash_tick && !r.crashed) remount_tick = ride.tick;
            if (!c.crashes && ride.tick > ride_ticks(3)) break;
        }
        if (!c.crashes) {
            EXPECT_EQ(crash_tick, -1) << c.drop_ft << " ft";
            EXPECT_EQ(b->crash_timer, 0);
            ride_end(&ride);
            continue;
        }
        ASSERT_GE(crash_tick, 0) << c.drop_ft << " ft";
        EXPECT_LT(crash_tick, ride_ticks(2.5)) << "thrown off at the landing";
        EXPECT_GT(fall_speed, 40) << "still falling when he came off";
        ASSERT_GE(remount_tick, 0) << "he remounts within the ride";
        EXPECT_EQ(resting, 512) << "crashed at tick " << crash_tick << ", back on at "
                                << remount_tick;
        EXPECT_GE(remount_tick - crash_tick, 512);
        dBodyID mount_a = dJointGetBody(b->joint[JOINT_RIDER_MOUNT], 0);
        dBodyID mount_b = dJointGetBody(b->joint[JOINT_RIDER_MOUNT], 1);
        EXPECT_TRUE(mount_a && mount_b) << "the rider mount is attached again";
        V3 seat = body_position(b->body[BODY_FRAME]);
        EXPECT_LT(length(body_position(b->body[BODY_RIDER]) - seat), 8) << "back on the seat";
        EXPECT_EQ(ride_ode_messages(&ride), 0);
        ride_end(&ride);
    }
}

} // namespace
