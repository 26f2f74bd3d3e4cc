// The rider and the assists: steering, cornering, dab, crashes, walking back, feet, presets.
#include "bike/bike_steps.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "race/session.h"
#include "track/shape_file.h"
#include "bike_fixture.h"
#include "track/terrain.h"

#include <cmath>
#include <functional>

namespace {

const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180;

// A bike world with 640 ft of flat ground at height 0 (one tile type of friction 1).
class RiderWorld : public BikeWorld {
  protected:
    // A yz250f in the middle of the ground, rolled by `lean` (positive to the left) and
    // lifted by `height`, facing world -z, rolling forward at `speed` without slip.
    Bike *put(double speed, double lean = 0, double height = 0) {
        // Earlier bikes of a table of cases would go on falling through the ground.
        for (Bike *old : bikes_) disable_bike(old);
        Bike *b = make("yz250f(2009)");
        set_gear(b, speed < 20 ? 0 : 2);
        const float z[3] = {0, 0, 1};
        if (lean != 0) rotate_bike(b, z, (float)lean);
        const float at[3] = {320, (float)(0.05 + height), 320};
        move_bike(b, at);
        launch(b, speed);
        return b;
    }
    static void launch(Bike *b, double speed) {
        dVector3 fwd;
        dBodyVectorToWorld(b->body[BODY_FRAME], 0, 0, -1, fwd);
        for (int i = 0; i < BIKE_BODY_COUNT; i++)
            dBodySetLinearVel(b->body[i], fwd[0] * speed, fwd[1] * speed, fwd[2] * speed);
        const WheelContact *wheels[2] = {&b->front_contact, &b->rear_contact};
        for (const WheelContact *w : wheels) {
            dVector3 axle;
            dBodyVectorToWorld(w->body, 1, 0, 0, axle);
            double spin = -speed / (w->ring_radius + w->section_radius);
            dBodySetAngularVel(w->body, axle[0] * spin, axle[1] * spin, axle[2] * spin);
        }
        settle_rider_history(b);
    }
    // One world tick: contacts, the world step, the bike's step.
    void tick(Bike *b) { tick_bike(b, &ground_); }
    // Ticks with `before` called ahead of each one (controls), with the clutch engaged
    // and the throttle holding `speed` when it is positive.
    void ride(Bike *b, int ticks, double speed, const std::function<void(int)> &before = {}) {
        set_clutch(b, 1);
        for (int t = 0; t < ticks; t++) {
            if (speed > 0) set_throttle(b, (float)((speed - frame_speed(b)) * 0.3));
            if (before) before(t);
            tick(b);
        }
    }
    static double frame_speed(const Bike *b) {
        return length(v3(dBodyGetLinearVel(b->body[BODY_FRAME])));
    }
    static double lean(const Bike *b) { return lean_angle(b->body[BODY_FRAME]); }
    static double yaw_rate(const Bike *b) { return dBodyGetAngularVel(b->body[BODY_FRAME])[1]; }
    Ground flat_{8, 1.25f, [](double, double) { return 0.0; }};
    Terrain &ground_ = flat_.t;
};

// ---- Stability presets ----

TEST(StabilityPreset, TableColumnsAndTheBlendBetweenThem) {
    struct Case {
        float stability;
        StabilitySettings want;
    } cases[] = {
        {0, {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1}},
        {20, {20, 50, 45, 5, 45, 75, 1, 400, 40, 1, 0.125f, 1.5f}},
        {40, {20, 60, 45, 10, 45, 75, 1, 400, 40, 1.5f, 0.25f, 2}},
        {60, {20, 70, 40, 32, 45, 75, 1, 400, 40, 2, 0.25f, 2}},
        {80, {20, 75, 35, 32, 45, 75, 1, 400, 40, 2, 0.25f, 2}},
        {100, {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25f, 2}},
        // Between the columns, linearly.
        {10, {20, 45, 67.5f, 2.5f, 45, 75, 1, 400, 40, 1, 0.0625f, 1.25f}},
        {50, {20, 65, 42.5f, 21, 45, 75, 1, 400, 40, 1.75f, 0.25f, 2}},
        {90, {20, 77.5f, 35, 32, 45, 75, 0.5f, 400, 40, 2, 0.25f, 2}},
        {35, {20, 57.5f, 45, 8.75f, 45, 75, 1, 400, 40, 1.375f, 0.21875f, 1.875f}},
        // Outside the slider's range the ends hold; NaN reads as 0.
        {-25, {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1}},
        {250, {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25f, 2}},
        {NAN, {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1}},
    };
    float StabilitySettings::*const fields[] = {
        &StabilitySettings::leveling,
        &StabilitySettings::roll_damping,
        &StabilitySettings::roll_limit_angle_deg,
        &StabilitySettings::roll_limit_factor,
        &StabilitySettings::steering_damping,
        &StabilitySettings::steering_strength,
        &StabilitySettings::direct_steering,
        &StabilitySettings::max_steering_force,
        &StabilitySettings::slow_damping_speed,
        &StabilitySettings::slow_damping_factor,
        &StabilitySettings::land_damping_falloff,
        &StabilitySettings::land_damping_factor,
    };
    for (const Case &c : cases) {
        StabilitySettings got;
        stability_preset(c.stability, &got);
        for (int k = 0; k < 12; k++)
            EXPECT_NEAR(got.*fields[k], c.want.*fields[k], 1e-5) << c.stability << " field " << k;
    }
}

TEST(StabilityPreset, ApplyingStoresThroughTheSetters) {
    Bike *b = new Bike();
    apply_stability(b, 100);
    EXPECT_FLOAT_EQ(b->roll_damping, 80);
    EXPECT_NEAR(b->roll_limit_angle, 35 * kDeg, 1e-6);
    EXPECT_FLOAT_EQ(b->roll_limit_factor, 32);
    EXPECT_FLOAT_EQ(b->direct_steering, 0);
    EXPECT_FLOAT_EQ(b->slow_damping_speed, 40);
    EXPECT_FLOAT_EQ(b->land_damping_falloff, 0.25f);
    apply_stability(b, 0);
    EXPECT_NEAR(b->roll_limit_angle, kPi / 2, 1e-6);
    EXPECT_FLOAT_EQ(b->direct_steering, 1);
    EXPECT_FLOAT_EQ(b->land_damping_factor, 1);
    free_bike(b);
}

// ---- the lean the controller allows ----

TEST(RiderLean, AllowedLeanRisesWithSpeedAndNeverTurnsNegative) {
    Bike *b = new Bike();
    b->roll_limit_angle = (float)(35 * kDeg);
    // The menu's lowest dab speed, 5 mph, lies under 15 ft/s: between it and 15 ft/s the
    // polynomial alone would go negative and reverse the steering.
    const float dab_speeds[] = {7, 7.3333f, 10, 15, 22, 30};
    const int exponents[] = {4, 32};
    for (float d : dab_speeds) {
        for (int e : exponents) {
            b->max_dab_speed = d;
            double last = 0;
            EXPECT_EQ(allowed_lean(b, 0, e), 0);
            for (double v = 0.25; v < 40; v += 0.25) {
                double a = allowed_lean(b, v, e);
                EXPECT_GE(a, last - 1e-12) << "D " << d << " v " << v << " exponent " << e;
                EXPECT_LE(a, 2 * kPi + 1e-12);
                last = a;
            }
            EXPECT_DOUBLE_EQ(allowed_lean(b, d, e), 2 * kPi) << d;
        }
    }
    b->max_dab_speed = 30;
    double q = 1 - 100.0 / 900;
    EXPECT_NEAR(allowed_lean(b, 10, 4), 35 * kDeg * (1 - q * q * q * q), 1e-6);
    EXPECT_NEAR(allowed_lean(b, std::sqrt(562.5), 4), (35 * kDeg + 2 * kPi) / 2, 1e-6);
    EXPECT_EQ(allowed_lean(b, -3, 4), 0);
    free_bike(b);
}

// ---- arcade steering ----

TEST_F(RiderWorld, ArcadeSteerLeanFollowsTheSteeringAndComesBackUpright) {
    const double speeds[] = {15, 30, 50};
    const float steers[] = {0.5f, -0.75f, 1};
    double worst_held = 0, worst_released = 0;
    for (double v : speeds) {
        for (float s : steers) {
            Bike *b = put(v);
            set_arcade_physics(b, 1);
            ride(b, 128, v);
            set_steer(b, s);
            ride(b, 384, v);
            double want = -s * kPi / 4;
            worst_held = std::fmax(worst_held, std::fabs(lean(b) - want));
            EXPECT_NEAR(lean(b), want, 0.01) << "v " << v << " steer " << s;
            // Steering right (positive) turns the bike right: the heading turns clockwise.
            EXPECT_LT(yaw_rate(b) * s, 0) << "v " << v << " steer " << s;
            set_steer(b, 0);
            ride(b, 384, v);
            worst_released = std::fmax(worst_released, std::fabs(lean(b)));
            EXPECT_NEAR(lean(b), 0, 0.01) << "v " << v << " steer " << s;
            EXPECT_NEAR(yaw_rate(b), 0, 0.01) << "v " << v << " steer " << s;
            EXPECT_EQ(b->crash_timer, 0);
        }
    }
    printf("arcade lean error held %.4f rad, released %.4f rad\n", worst_held, worst_released);
}

// ---- normal steering with the Stability 100 preset ----

TEST_F(RiderWorld, NormalSteerRollKickIsDampedWithoutAFall) {
    const double kicks[] = {2, -2, 4, -4};
    for (double kick : kicks) {
        Bike *b = put(40);
        apply_stability(b, 100);
        ride(b, 256, 40);
        ASSERT_NEAR(lean(b), 0, 0.01);
        // Roll the whole bike about the ground line under it.
        V3 line = body_position(b->body[BODY_FRAME]);
        line.y = 0;
        add_rigid_spin(b, body_axis(b->body[BODY_FRAME], 0, 0, 1) * kick, line);
        settle_rider_history(b);
        double peak = 0;
        ride(b, 384, 40, [&](int) { peak = std::fmax(peak, std::fabs(lean(b))); });
        EXPECT_LT(peak, 0.4) << kick;
        // What is left lies inside the lean controller's dead band of 1/20 rad.
        EXPECT_LT(std::fabs(lean(b)), 0.06) << kick;
        EXPECT_LT(std::fabs(dBodyGetAngularVel(b->body[BODY_FRAME])[2]), 0.05) << kick;
        EXPECT_EQ(b->crash_timer, 0) << kick;
        EXPECT_GT(b->front_contact.depth, 0) << kick;
        EXPECT_GT(b->rear_contact.depth, 0) << kick;
    }
}

TEST_F(RiderWorld, NormalSteerSmallHeldSteerLeansTurnsAndRecovers) {
    struct Case {
        double speed;
        float steer;
        float max_dab_speed; // ft/s
    } cases[] = {
        {40, 0.1f, 30},
        {40, -0.1f, 30},
        // Above a low dab speed the allowed lean is the full one: the bike must still lean
        // the way it is steered (the unguarded polynomial turned it the other way here).
        {13, 0.1f, 7.3333f},
        {13, -0.1f, 7.3333f},
    };
    for (const Case &c : cases) {
        Bike *b = put(c.speed);
        apply_stability(b, 100);
        set_max_dab_speed(b, c.max_dab_speed);
        ride(b, 128, c.speed);
        set_steer(b, c.steer);
        ride(b, 640, c.speed);
        // Positive steer leans right (negative lean) and turns right.
        EXPECT_LT(lean(b) * (c.steer > 0 ? 1 : -1), -0.3) << c.speed << " " << c.steer;
        EXPECT_LT(yaw_rate(b) * c.steer, 0) << c.speed << " " << c.steer;
        set_steer(b, 0);
        ride(b, 640, c.speed);
        EXPECT_LT(std::fabs(lean(b)), 0.1) << c.speed << " " << c.steer;
        EXPECT_EQ(b->crash_timer, 0);
    }
}

// Steady cornering: the lean that balances the turn is the angle from the tires' contacts
// to the centre of mass, tan = v w / g. The frame leans further than that by the width of
// the tires, whose contacts move to the inside of the turn.
TEST_F(RiderWorld, SteerSteadyCorneringLeanAgreesWithSpeedAndRadius) {
    struct Case {
        double speed;
        float steer;
    } cases[] = {{25, 0.1f}, {40, 0.05f}, {40, -0.1f}, {60, 0.1f}};
    for (const Case &c : cases) {
        Bike *b = put(c.speed);
        apply_stability(b, 100);
        ride(b, 128, c.speed);
        set_steer(b, c.steer);
        ride(b, 768, c.speed);
        double lo = 1e9, hi = -1e9;
        double balance = 0, formula = 0, frame = 0, radius = 0, speed = 0;
        const int samples = 128;
        ride(b, samples, c.speed, [&](int) {
            V3 com = {0, 0, 0}, vcom = {0, 0, 0};
            double m = 0;
            for (int i = 0; i < BIKE_BODY_COUNT; i++) {
                double mi = body_mass(b, i);
                com = com + body_position(b->body[i]) * mi;
                vcom = vcom + v3(dBodyGetLinearVel(b->body[i])) * mi;
                m += mi;
            }
            com = com * (1 / m), vcom = vcom * (1 / m);
            V3 contact = (v3(b->front_contact.contact_pos) + v3(b->rear_contact.contact_pos)) * 0.5;
            V3 ahead = unit(V3{vcom.x, 0, vcom.z}), right = cross(ahead, V3{0, 1, 0});
            V3 d = com - contact;
            double w = yaw_rate(b), v = length(vcom);
            // Leaning left is positive, as the frame's lean.
            balance += -std::atan2(dot(d, right), d.y) / samples;
            formula += std::atan(v * w / 32) / samples;
            frame += lean(b) / samples;
            radius += v / std::fabs(w) / samples;
            speed += v / samples;
            lo = std::fmin(lo, lean(b)), hi = std::fmax(hi, lean(b));
        });
        printf("v %.1f ft/s R %.1f ft: tan lean formula %.2f deg, contact-to-centre %.2f deg, "
               "frame %.2f deg\n",
               speed, radius, formula / kDeg, balance / kDeg, frame / kDeg);
        EXPECT_LT(hi - lo, 0.01) << "not yet steady";
        EXPECT_NEAR(balance, formula, 1.0 * kDeg) << c.speed << " " << c.steer;
        EXPECT_GT(std::fabs(frame), std::fabs(formula)) << c.speed << " " << c.steer;
        EXPECT_NEAR(frame, formula, 7.0 * kDeg) << c.speed << " " << c.steer;
        EXPECT_EQ(b->crash_timer, 0);
    }
}

// ---- dab ----

TEST_F(RiderWorld, DabAtRestHoldsTheBikeUpAndWithoutItTheBikeTipsOverSlowly) {
    for (int dab = 0; dab < 2; dab++) {
        Bike *b = put(0, 0.03);
        set_dab_when_stopped(b, dab);
        V3 start = body_position(b->body[BODY_FRAME]);
        double at_quarter = 0, most = 0;
        ride(b, 1280, 0, [&](int t) {
            if (t == 32) at_quarter = std::fabs(lean(b));
            if (t > 128) most = std::fmax(most, std::fabs(lean(b)));
        });
        if (dab) {
            EXPECT_LT(most, 0.05);
            EXPECT_NEAR(b->foot_down, 1 - 4 * kTickSeconds, 1e-6);
            V3 moved = body_position(b->body[BODY_FRAME]) - start;
            moved.y = 0;
            EXPECT_LT(length(moved), 0.5);
        } else {
            EXPECT_LT(at_quarter, 0.1);
            EXPECT_GT(std::fabs(lean(b)), 1.0);
            EXPECT_EQ(b->foot_down, 0);
        }
    }
}

// With a racing-line target the rider turns a leaned bike at rest towards it; without one,
// with the attempt closed or after a bump, he leaves it be.
TEST_F(RiderWorld, DabPickUpTurnsTowardsTheTarget) {
    struct Case {
        const char *what;
        int has_target;
        float dx, dz; // target from the frame, world (the bike faces -z)
        int closed;
        float bump;
        int turn; // -1 right, +1 left, 0 none
    } cases[] = {
        {"no target", 0, 20, 0, 0, 0, 0},
        {"target to the right", 1, 20, 5, 0, 0, -1},
        {"target to the left behind", 1, -20, 10, 0, 0, 1},
        {"attempt closed", 1, 20, 5, 1, 0, 0},
        {"after a bump", 1, 20, 5, 0, 100, 0},
    };
    for (const Case &c : cases) {
        Bike *b = put(0, 0.6);
        set_dab_when_stopped(b, 1);
        tick(b);
        V3 frame = body_position(b->body[BODY_FRAME]);
        b->line_target[0] = (float)frame.x + c.dx;
        b->line_target[1] = (float)frame.y;
        b->line_target[2] = (float)frame.z + c.dz;
        b->has_line_target = c.has_target;
        b->attempt_closed = c.closed;
        b->bump_timer = c.bump;
        for (int t = 0; t < 4; t++) tick(b);
        double w = yaw_rate(b);
        if (c.turn == 0)
            EXPECT_LT(std::fabs(w), 0.2) << c.what;
        else
            EXPECT_GT(w * c.turn, 0.5) << c.what;
    }
}

// ---- crashes ----

TEST_F(RiderWorld, CrashThresholdsOfRelativeSpeedAndAcceleration) {
    struct Case {
        const char *what;
        V3 frame, rider, four_ticks_ago; // velocities
        int crash;
    } cases[] = {
        {"riding steadily", {0, 0, -60}, {0, 0, -60}, {0, 0, -60}, 0},
        {"rider 30 ft/s off the frame", {0, 0, -60}, {30, 0, -60}, {30, 0, -60}, 0},
        {"rider 31.5 ft/s off the frame", {0, 0, -60}, {31.5, 0, -60}, {31.5, 0, -60}, 1},
        {"landing at 1373 ft/s2", {0, 0, 0}, {0, 0, 0}, {0, -41.9, 0}, 0},
        {"landing at 1380 ft/s2", {0, 0, 0}, {0, 0, 0}, {0, -42.125, 0}, 1},
        {"stopped at 1373 ft/s2", {0, 0, 0}, {0, 0, 0}, {0, 0, -42.9}, 0},
        {"stopped at 1380 ft/s2", {0, 0, 0}, {0, 0, 0}, {0, 0, -43.1}, 1},
        {"free fall", {0, -40, 0}, {0, -40, 0}, {0, -39, 0}, 0},
    };
    for (const Case &c : cases) {
        Bike *b = put(0);
        for (int i = 0; i < BIKE_BODY_COUNT; i++) {
            V3 v = i == BODY_RIDER ? c.rider : c.frame;
            dBodySetLinearVel(b->body[i], v.x, v.y, v.z);
        }
        float *then = b->rider_velocity_ring[9 & 3];
        then[0] = (float)c.four_ticks_ago.x, then[1] = (float)c.four_ticks_ago.y;
        then[2] = (float)c.four_ticks_ago.z;
        crash_test(b, 9);
        EXPECT_EQ(b->crash_timer, c.crash ? 512 : 0) << c.what;
        EXPECT_EQ(rider_attached(b), !c.crash) << c.what;
    }
}

TEST_F(RiderWorld, CrashNotFromAResetAtSpeedNorFromALaunchWithItsHistory) {
    Bike *b = put(60);
    set_arcade_physics(b, 1);
    ride(b, 64, 60);
    ASSERT_EQ(b->crash_timer, 0);
    ASSERT_GT(frame_speed(b), 55);
    reset_bike_pose(b);
    const float at[3] = {320, 0.05f, 320};
    move_bike(b, at);
    set_arcade_physics(b, 1);
    ride(b, 16, 0);
    EXPECT_EQ(b->crash_timer, 0) << "the reset kept the velocity history";

    // A bike launched by hand without its history looks like a rider hit at 60 ft/s.
    Bike *bare = put(0);
    dVector3 fwd;
    dBodyVectorToWorld(bare->body[BODY_FRAME], 0, 0, -1, fwd);
    for (int i = 0; i < BIKE_BODY_COUNT; i++)
        dBodySetLinearVel(bare->body[i], 60 * fwd[0], 60 * fwd[1], 60 * fwd[2]);
    ride(bare, 4, 0);
    EXPECT_EQ(bare->crash_timer, 512);
    Bike *settled = put(60);
    ride(settled, 4, 0);
    EXPECT_EQ(settled->crash_timer, 0);
}

TEST_F(RiderWorld, CrashOfARiderUpsideDownOnTheGround) {
    struct Case {
        const char *what;
        double roll, speed;
        int crash;
    } cases[] = {
        {"upside down sliding at 8 ft/s", kPi, 8, 1},
        {"upside down at 4 ft/s", kPi, 4, 0},
        {"on his side at 8 ft/s", 1.2, 8, 0},
    };
    for (const Case &c : cases) {
        Bike *b = put(0, c.roll);
        // Bring the rider's centre down to half a foot above the ground.
        float down[3] = {0, (float)(0.5 - body_position(b->body[BODY_RIDER]).y), 0};
        move_bike(b, down);
        for (int i = 0; i < BIKE_BODY_COUNT; i++) dBodySetLinearVel(b->body[i], c.speed, 0, 0);
        int touches = 0;
        const Shape *shape = b->shape[BODY_RIDER];
        for (int k = 0; k < shape->count; k++) {
            float centre[3];
            body_point_world(b->body[BODY_RIDER], shape->spheres[k].centre, centre);
            GroundHit hit;
            touches |= sphere_ground_query(&ground_, v3(centre), shape->spheres[k].radius, &hit);
        }
        ASSERT_TRUE(touches) << c.what;
        bike_ground_contacts(b, &ground_);
        EXPECT_EQ(b->crash_timer, c.crash ? 512 : 0) << c.what;
    }
}

TEST_F(RiderWorld, CrashFromAHardLandingButNotFromAnOrdinaryOne) {
    struct Case {
        double drop; // ft
        int crash;
    } cases[] = {{10, 0}, {20, 0}, {30, 1}};
    for (const Case &c : cases) {
        Bike *b = put(20, 0, c.drop);
        set_arcade_physics(b, 1);
        int crashed = 0;
        ride(b, 384, 20, [&](int) { crashed |= b->crash_timer > 0; });
        EXPECT_EQ(crashed, c.crash) << c.drop;
    }
}

// The rest runs only on ticks the rider lies nearly still; on the 512th of them he is put
// back on his seat.
TEST_F(RiderWorld, CrashedRiderRestsThenRemountsAfter512StillTicks) {
    Bike *b = put(0);
    set_dab_when_stopped(b, 1);
    ride(b, 128, 0);
    ASSERT_EQ(b->crash_timer, 0);
    float feet[2][3], weight[2];
    foot_points(b, feet, weight);
    start_crash(b);
    EXPECT_EQ(b->crash_timer, 512);
    EXPECT_FALSE(rider_attached(b));
    for (int side = 0; side < 2; side++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(b->loose_foot[side].pos[k], feet[side][k]);

    int still = 0, moving = 0, ticks = 0;
    double lowest = 1e9;
    while (b->crash_timer > 0 && ticks < 4000) {
        // The session tick's steps written out, to read the rider's speed after the world
        // step, which the bike step's rest rule reads.
        bike_ground_contacts(b, &ground_);
        physics_world_step();
        double v = length(v3(dBodyGetLinearVel(b->body[BODY_RIDER])));
        int before = b->crash_timer;
        bike_step(b, g_session.tick++, 1);
        ticks++;
        if (v >= 2) {
            moving++;
            EXPECT_EQ(b->crash_timer, before) << "tick " << ticks;
        } else {
            still++;
            EXPECT_EQ(b->crash_timer, before - 1) << "tick " << ticks;
        }
        if (b->crash_timer > 0) {
            EXPECT_FALSE(rider_attached(b));
            dBodyID rider = b->body[BODY_RIDER];
            for (int side = 0; side < 2; side++) {
                V3 foot = v3(b->loose_foot[side].pos);
                float hip[3];
                body_point_world(rider, b->info.hip_point[side], hip);
                lowest = std::fmin(lowest, foot.y);
                EXPECT_LE(length(foot - v3(hip)), b->info.thigh + b->info.shin + 1e-4);
            }
        }
    }
    EXPECT_GE(lowest, 0.25 - 1e-5) << "a foot went into the ground";
    EXPECT_EQ(still, 512);
    EXPECT_GT(moving, 0) << "he should have fallen before lying still";
    EXPECT_TRUE(rider_attached(b));
    V3 seat = v3(b->info.rider_pos) - v3(b->info.frame_pos);
    dVector3 want;
    dBodyGetRelPointPos(b->body[BODY_FRAME], seat.x, seat.y, seat.z, want);
    EXPECT_LT(length(body_position(b->body[BODY_RIDER]) - v3(want)), 1e-6);
    // Back on, he rides on without coming off again.
    ride(b, 256, 0);
    EXPECT_EQ(b->crash_timer, 0);
    EXPECT_LT(joint_error(b), 0.01);
}

// ---- rider springs and walking backwards ----

TEST_F(RiderWorld, RiderSpringsSitLowersAndLeanMovesTheRider) {
    struct Case {
        float sit, lean;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {0, -1}};
    double dy[4], dz[4];
    for (int i = 0; i < 4; i++) {
        Bike *b = put(0);
        set_arcade_physics(b, 1); // holds the bike upright at rest
        ride(b, 256, 0, [&](int) {
            set_sit(b, cases[i].sit);
            set_lean(b, cases[i].lean);
        });
        V3 seat = v3(b->info.rider_pos) - v3(b->info.frame_pos);
        dVector3 rest, y, z;
        dBodyGetRelPointPos(b->body[BODY_FRAME], seat.x, seat.y, seat.z, rest);
        dBodyVectorToWorld(b->body[BODY_FRAME], 0, 1, 0, y);
        dBodyVectorToWorld(b->body[BODY_FRAME], 0, 0, 1, z);
        V3 d = body_position(b->body[BODY_RIDER]) - v3(rest);
        dy[i] = dot(d, v3(y)), dz[i] = dot(d, v3(z));
        EXPECT_EQ(b->crash_timer, 0);
    }
    // Sitting takes him lower on his springs, at most the half foot the spring's rest moves.
    EXPECT_LT(dy[1] - dy[0], -0.1);
    EXPECT_GT(dy[1] - dy[0], -0.55);
    // Lean moves him along the bike, one way and then the other.
    EXPECT_GT(dz[2] - dz[0], 0.3);
    EXPECT_LT(dz[3] - dz[0], -0.3);
}

TEST_F(RiderWorld, WalkBackMovesTheBikeBackwardsAndSteersIt) {
    const float steers[] = {0, 0.25f, -0.25f};
    for (float s : steers) {
        Bike *b = put(0);
        set_dab_when_stopped(b, 1);
        ride(b, 64, 0);
        V3 start = body_position(b->body[BODY_FRAME]);
        dVector3 z0;
        dBodyVectorToWorld(b->body[BODY_FRAME], 0, 0, 1, z0);
        double fastest = 0;
        ride(b, 512, 0, [&](int) {
            set_back_up(b, 1);
            set_steer(b, s);
            fastest = std::fmax(fastest, frame_speed(b));
        });
        V3 moved = body_position(b->body[BODY_FRAME]) - start;
        EXPECT_GT(dot(moved, v3(z0)), 3) << s;
        EXPECT_LT(fastest, 5) << s;
        dVector3 z1;
        dBodyVectorToWorld(b->body[BODY_FRAME], 0, 0, 1, z1);
        // Turning about +y: positive is anticlockwise seen from above.
        double turned = std::atan2(z0[2] * z1[0] - z0[0] * z1[2], z0[0] * z1[0] + z0[2] * z1[2]);
        printf("walking back, steer %.2f: moved %.2f ft back, turned %.3f rad\n", s,
               dot(moved, v3(z0)), turned);
        if (s == 0)
            EXPECT_NEAR(turned, 0, 0.05);
        else
            EXPECT_LT(turned * s, -0.1) << s;
        // Turning on the spot he lets it lean a little onto his foot.
        EXPECT_LT(std::fabs(lean(b)), 0.25) << s;
        EXPECT_EQ(b->crash_timer, 0);
    }
}

// ---- foot placement ----

TEST_F(RiderWorld, RiderPoseFootPointsOnPegsDabbingAndLoose) {
    struct Case {
        const char *what;
        double lean, speed;
        float foot_down;
        int crash;
    } cases[] = {
        {"riding, no foot down", 0, 20, 0, 0},
        {"upright, foot down, at rest", 0, 0, 1, 0},
        {"upright, foot down, at speed", 0, 20, 1, 0},
        {"45 degrees left, at rest", kPi / 4, 0, 1, 0},
        {"50 degrees left, at 15 ft/s", 50 * kDeg, 15, 1, 0},
        {"crashed, 200 ticks to rest", 0, 0, 1, 200},
    };
    for (const Case &c : cases) {
        Bike *b = put(c.speed, c.lean, 3);
        b->terrain = &ground_;
        b->foot_down = c.foot_down;
        b->crash_timer = c.crash;
        const LooseFoot loose[2] = {{{1, 2, 3}, {0, 0, 0}}, {{4, 5, 6}, {0, 0, 0}}};
        b->loose_foot[0] = loose[0], b->loose_foot[1] = loose[1];
        float feet[2][3], weight[2];
        foot_points(b, feet, weight);
        dBodyID frame = b->body[BODY_FRAME], rider = b->body[BODY_RIDER];
        float peg[2][3], hip[2][3];
        for (int side = 0; side < 2; side++) {
            body_point_world(frame, b->info.foot_peg_point[side], peg[side]);
            body_point_world(rider, b->info.hip_point[side], hip[side]);
        }
        V3 ahead = {0, 0, -1};
        if (c.crash) {
            for (int side = 0; side < 2; side++) {
                EXPECT_EQ(weight[side], 1) << c.what;
                for (int k = 0; k < 3; k++) EXPECT_EQ(feet[side][k], loose[side].pos[k]) << c.what;
            }
        } else if (c.foot_down == 0) {
            for (int side = 0; side < 2; side++) {
                EXPECT_EQ(weight[side], 0) << c.what;
                EXPECT_LT(length(v3(feet[side]) - v3(peg[side])), 1e-6) << c.what;
            }
        } else if (c.lean == 0) {
            // Both down, half the hip spacing outside each hip, level with it.
            for (int side = 0; side < 2; side++) {
                V3 want = v3(hip[side]) + V3{side == 0 ? -0.269 : 0.269, 0, 0};
                EXPECT_EQ(weight[side], 1) << c.what;
                EXPECT_NEAR(feet[side][0], want.x, 1e-4) << c.what;
                EXPECT_NEAR(feet[side][2], want.z, 1e-4) << c.what;
                EXPECT_NEAR(feet[side][1], 0.125, 1e-5) << c.what;
            }
        } else {
            // Only the foot on the low side goes down, under its hip: 0.625 ft behind it
            // at rest, 2.5 ft ahead of it at 15 ft/s.
            double reach = c.speed >= 15 ? 2.5 : -0.625;
            V3 want = v3(hip[0]) + ahead * reach;
            EXPECT_EQ(weight[0], 1) << c.what;
            EXPECT_NEAR(feet[0][0], want.x, 1e-4) << c.what;
            EXPECT_NEAR(feet[0][2], want.z, 1e-4) << c.what;
            EXPECT_NEAR(feet[0][1], 0.125, 1e-5) << c.what;
            EXPECT_EQ(weight[1], 0) << c.what;
            EXPECT_LT(length(v3(feet[1]) - v3(peg[1])), 1e-6) << c.what;
        }
    }
}

} // namespace
