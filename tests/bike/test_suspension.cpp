// The fork and shock force laws, their motors on a resting bike, and the bike setup with
// the values its menu shows.
#include "bike/bike_setup.h"
#include "bike/drive_train.h"
#include "bike/physics_world.h"
#include "bike/suspension.h"
#include "bike_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

const double kPi = 3.14159265358979323846;

ForkSetting fork_of(const BikeInfo &in, double spring_v, double preload_v) {
    ForkSetting f;
    f.travel = in.fork_travel;
    f.spring = setup_lerp(in.fork_spring_min, in.fork_spring_max, spring_v);
    f.preload = setup_lerp(in.fork_preload_min, in.fork_preload_max, preload_v);
    f.gap = in.fork_air_gap_min_oil;
    f.compression = in.fork_compression_damping;
    f.rebound = in.fork_rebound_damping;
    return f;
}

ShockSetting shock_of(const BikeInfo &in, double spring_v, double preload_v) {
    ShockSetting s;
    s.max_angle = in.swingarm_max_angle;
    s.ratio_top = in.shock_ratio_top;
    s.ratio_bottom = in.shock_ratio_bottom;
    s.spring = setup_lerp(in.shock_spring_min, in.shock_spring_max, spring_v);
    s.preload = setup_lerp(in.shock_preload_min, in.shock_preload_max, preload_v);
    s.compression = in.shock_compression_damping;
    s.rebound = in.shock_rebound_damping;
    return s;
}

// Position 0 is full extension and negative positions are compression. Both laws must give exactly
// zero at full extension and 0.01 past it, at any rate, so neither preload nor damping acts at
// top-out. At 0.2 of compression with zero rate, the push must be positive.
TEST(SuspensionLaw, NoPushAtFullExtensionWhateverThePreload) {
    const BikeInfo *all = bike_catalogue();
    for (int m = 0; m < BIKE_MODEL_COUNT; m++)
        for (double spring : {0.0, 50.0, 100.0})
            for (double preload : {0.0, 50.0, 100.0})
                for (double rate : {-3.0, 0.0, 3.0}) {
                    EXPECT_EQ(fork_force(fork_of(all[m], spring, preload), 0, rate), 0);
                    EXPECT_EQ(fork_force(fork_of(all[m], spring, preload), 0.01, rate), 0);
                    EXPECT_EQ(shock_torque(shock_of(all[m], spring, preload), 0, rate), 0);
                    EXPECT_GT(fork_force(fork_of(all[m], spring, preload), -0.2, 0), 0);
                    EXPECT_GT(shock_torque(shock_of(all[m], spring, preload), -0.2, 0), 0);
                }
}

// The push grows with compression all the way to the stop, the air spring included, and
// stays finite there even for a fork without an air gap.
TEST(SuspensionLaw, StiffensToTheStopAndStaysFinite) {
    // Takes 64 equal steps up to the full stroke of each part. Each step must push strictly more
    // than the one before. Because last_f and last_s start at 0, the first step must also be
    // positive.
    const BikeInfo &in = *default_bike_info();
    ForkSetting f = fork_of(in, 50, 50);
    ShockSetting s = shock_of(in, 50, 50);
    double last_f = 0, last_s = 0;
    for (int k = 1; k <= 64; k++) {
        double frac = k / 64.0;
        double ff = fork_force(f, -frac * f.travel, 0);
        double ss = shock_torque(s, -frac * s.max_angle, 0);
        EXPECT_GT(ff, last_f) << frac;
        EXPECT_GT(ss, last_s) << frac;
        last_f = ff, last_s = ss;
    }
    // The air term alone at the stop: the trapped volume shrinks from N + gap to gap.
    ForkSetting air_only = f;
    // With the spring at 0, the spring and preload term drops out and only the air term is left.
    // For example, a travel of 1 and a gap of 0.25 gives (1.25 / 0.25 - 1) = 4 times
    // kForkAirForce.
    air_only.spring = 0;
    double gap = in.fork_air_gap_min_oil;
    EXPECT_NEAR(fork_force(air_only, -f.travel, 0), ((f.travel + gap) / gap - 1) * kForkAirForce,
                1e-6);
    // A zero gap would divide by zero in the volume ratio above. The law must still return a
    // finite value at the stop and at twice the travel.
    air_only.gap = 0;
    EXPECT_TRUE(std::isfinite(fork_force(air_only, -f.travel, 0)));
    EXPECT_TRUE(std::isfinite(fork_force(air_only, -2 * f.travel, 0)));
}

TEST(SuspensionLaw, DampingResistsMotionWithTheRightValve) {
    const BikeInfo &in = *default_bike_info();
    ForkSetting f = fork_of(in, 50, 50);
    ShockSetting s = shock_of(in, 50, 50);
    const double p = -0.4, a = -0.3, rate = 2;
    // rho is the shock ratio at angle a, from the formula the law is checked against. The expected
    // change in damping torque is rate times rho squared times the valve coefficient.
    double rho = s.ratio_top + (s.ratio_bottom - s.ratio_top) / s.max_angle * (-a / s.max_angle);
    struct Case {
        double rate, fork_change, shock_change;
    } cases[] = {
        {rate, -rate * f.rebound, -rate * rho * rho * s.rebound},        // extending
        {-rate, rate * f.compression, rate * rho * rho * s.compression}, // compressing
    };
    // A positive rate means the part is extending, so the rebound valve applies and the change is
    // negative. A negative rate means compression, so the compression valve applies and the change
    // is positive. Either way the change opposes the motion.
    for (const Case &c : cases) {
        EXPECT_NEAR(fork_force(f, p, c.rate) - fork_force(f, p, 0), c.fork_change, 1e-6);
        EXPECT_NEAR(shock_torque(s, a, c.rate) - shock_torque(s, a, 0), c.shock_change, 1e-6);
    }
}

// Where a push balances a load: the compression of the rest position.
double fork_sag(const ForkSetting &f, double load) {
    // Bisects [0, travel] with 60 halvings, relying on the force growing with compression. When
    // the push at mid is below the load, the rest point lies deeper, so lo moves up. A load above
    // the push at full travel gives almost the full travel. A preload that already carries the
    // load gives 0.
    double lo = 0, hi = f.travel;
    for (int i = 0; i < 60; i++) {
        double mid = (lo + hi) / 2;
        (fork_force(f, -mid, 0) < load ? lo : hi) = mid;
    }
    return lo;
}

double shock_sag(const ShockSetting &s, double load) {
    // Same bisection as fork_sag, but over the swingarm angle and against torque.
    double lo = 0, hi = s.max_angle;
    for (int i = 0; i < 60; i++) {
        double mid = (lo + hi) / 2;
        (shock_torque(s, -mid, 0) < load ? lo : hi) = mid;
    }
    return lo;
}

TEST(SuspensionLaw, StifferOrMorePreloadSagsLess) {
    const BikeInfo *all = bike_catalogue();
    for (int m = 0; m < BIKE_MODEL_COUNT; m++) {
        const BikeInfo &in = all[m];
        // The loads of 200 for the fork and 400 for the shock are in the laws' own force and
        // torque units. Each case moves one slider away from 50 and compares with the 50/50 rest
        // point.
        double base_f = fork_sag(fork_of(in, 50, 50), 200);
        double base_s = shock_sag(shock_of(in, 50, 50), 400);
        EXPECT_LT(fork_sag(fork_of(in, 100, 50), 200), base_f) << in.name;
        EXPECT_LT(fork_sag(fork_of(in, 50, 100), 200), base_f) << in.name;
        EXPECT_GT(fork_sag(fork_of(in, 0, 50), 200), base_f) << in.name;
        EXPECT_LT(shock_sag(shock_of(in, 100, 50), 400), base_s) << in.name;
        EXPECT_LT(shock_sag(shock_of(in, 50, 100), 400), base_s) << in.name;
        EXPECT_GT(shock_sag(shock_of(in, 50, 0), 400), base_s) << in.name;
    }
}

// A bike resting on its axles as on level ground: each wheel's centre rides on a light cart
// that slides along the bike, so the wheels may roll apart as the suspension sinks, and the
// frame is kept from rolling and yawing. Until the rider springs exist nothing holds the
// rider on his mount, so he is fixed to the frame.
struct HeldBike {
    // The carts, rails and pins are created per wheel, index 0 for the front and 1 for the rear,
    // and are all owned and destroyed by this object.
    dBodyID carts[2] = {};
    dJointID rails[2] = {}, pins[2] = {};
    dJointID upright = nullptr, seat = nullptr;
    explicit HeldBike(Bike *b) {
        // Detaches the rider first, then welds him to the frame at his current place with the
        // fixed joint. Without this, a loose rider would fall through.
        detach_rider(b);
        seat = dJointCreateFixed(g_physics.world, 0);
        dJointAttach(seat, b->body[BODY_RIDER], b->body[BODY_FRAME]);
        dJointSetFixed(seat);
        int wheels[2] = {BODY_FRONT_WHEEL, BODY_REAR_WHEEL};
        for (int k = 0; k < 2; k++) {
            dBodyID w = b->body[wheels[k]];
            const dReal *p = dBodyGetPosition(w);
            carts[k] = dBodyCreate(g_physics.world);
            dBodySetPosition(carts[k], p[0], p[1], p[2]);
            dMass m;
            // Each cart weighs 0.01, so it adds almost no load to the suspension it holds up.
            dMassSetSphereTotal(&m, 0.01, 0.1);
            dBodySetMass(carts[k], &m);
            rails[k] = dJointCreateSlider(g_physics.world, 0);
            dJointAttach(rails[k], carts[k], nullptr);
            // The rail slides along z, so the axles can move apart along the bike. The ball pin
            // leaves each wheel free to spin on its cart.
            dJointSetSliderAxis(rails[k], 0, 0, 1);
            pins[k] = dJointCreateBall(g_physics.world, 0);
            dJointAttach(pins[k], w, carts[k]);
            dJointSetBallAnchor(pins[k], p[0], p[1], p[2]);
        }
        upright = dJointCreateAMotor(g_physics.world, 0);
        dJointAttach(upright, b->body[BODY_FRAME], nullptr);
        // A user-mode angular motor drives the z axis (roll) and the y axis (yaw) to zero velocity
        // with up to 1e4 of torque. Pitch stays free, so the frame can settle on its suspension.
        dJointSetAMotorMode(upright, dAMotorUser);
        dJointSetAMotorNumAxes(upright, 2);
        dJointSetAMotorAxis(upright, 0, 0, 0, 0, 1);
        dJointSetAMotorAxis(upright, 1, 0, 0, 1, 0);
        dJointSetAMotorParam(upright, dParamVel, 0);
        dJointSetAMotorParam(upright, dParamFMax, 1e4);
        dJointSetAMotorParam(upright, dParamVel2, 0);
        dJointSetAMotorParam(upright, dParamFMax2, 1e4);
    }
    // Destroys every joint and body the constructor made, so later rest_sag calls in the same
    // world start without leftover carts.
    ~HeldBike() {
        for (int k = 0; k < 2; k++) {
            dJointDestroy(pins[k]);
            dJointDestroy(rails[k]);
            dBodyDestroy(carts[k]);
        }
        dJointDestroy(upright);
        dJointDestroy(seat);
    }
};

struct Sag {
    double fork, shock; // slider compression (ft), swingarm angle (rad), both >= 0
};

Sag rest_sag(Bike *b) {
    HeldBike hold(b);
    // At the 128 ticks per second implied by the hanging test, this is three seconds of settling.
    // Both joints read negative when compressed, so the values are negated to give the
    // non-negative sag.
    run_ticks(b, 3 * 128);
    return Sag{-dJointGetSliderPosition(b->joint[JOINT_FORK_SLIDER]),
               -dJointGetHingeAngle(b->joint[JOINT_SWINGARM_PIVOT])};
}

TEST_F(BikeWorld, SuspensionRestingBikeSagsLessWhenStifferOrPreloaded) {
    BikeSetup base;
    Bike *b = make("yz250f(2009)");
    ASSERT_TRUE(apply_setup(b, &base));
    Sag ref = rest_sag(b);
    // The rest point must be a real sag, more than 0.05 but short of 90% of the stroke. A bike
    // sitting on its stops would make the comparisons below meaningless.
    EXPECT_GT(ref.fork, 0.05);
    EXPECT_LT(ref.fork, 0.9 * b->info.fork_travel);
    EXPECT_GT(ref.shock, 0.05);
    EXPECT_LT(ref.shock, 0.9 * b->info.swingarm_max_angle);
    // At rest the motors push exactly what the laws give at the joints' readings.
    dJointID slider = b->joint[JOINT_FORK_SLIDER], pivot = b->joint[JOINT_SWINGARM_PIVOT];
    // Recomputes the laws from the joints' own position and rate readings. These are what the
    // motors are expected to have been set from on the last tick.
    double f = fork_force(bike_fork_setting(b), dJointGetSliderPosition(slider),
                          dJointGetSliderPositionRate(slider));
    double t = shock_torque(bike_shock_setting(b), dJointGetHingeAngle(pivot),
                            dJointGetHingeAngleRate(pivot));
    EXPECT_NEAR(dJointGetSliderParam(slider, dParamFMax), std::fabs(f), 1e-6);
    // Each motor uses FMax as the force's size and a target speed of ±1000, with the sign taken
    // from the force (zero counts as positive). The joint never reaches that speed, so the motor
    // keeps pushing at its FMax in that direction.
    EXPECT_EQ(dJointGetSliderParam(slider, dParamVel), f >= 0 ? 1000 : -1000);
    EXPECT_NEAR(dJointGetHingeParam(pivot, dParamFMax), std::fabs(t), 1e-6);
    EXPECT_EQ(dJointGetHingeParam(pivot, dParamVel), t >= 0 ? 1000 : -1000);
    EXPECT_LT(joint_error(b), 0.01);

    struct Case {
        const char *what;
        // Pointer to the BikeSetup field that a case raises to 100 on an otherwise default setup.
        float BikeSetup::*field;
        int fork; // 1: the fork's setting, 0: the shock's
    } cases[] = {
        {"stiffer fork", &BikeSetup::fork_spring_rate, 1},
        {"more fork preload", &BikeSetup::fork_preload, 1},
        {"stiffer shock", &BikeSetup::shock_spring_rate, 0},
        {"more shock preload", &BikeSetup::shock_preload, 0},
    };
    for (const Case &c : cases) {
        BikeSetup s;
        s.*c.field = 100;
        // Each case builds a fresh bike, so the reference bike's setup and pose stay untouched.
        Bike *other = make("yz250f(2009)");
        apply_setup(other, &s);
        Sag sag = rest_sag(other);
        // Margins of 0.005 for the fork and 0.002 for the shock make the change larger than
        // settling noise.
        if (c.fork)
            EXPECT_LT(sag.fork, ref.fork - 0.005) << c.what;
        else
            EXPECT_LT(sag.shock, ref.shock - 0.002) << c.what;
    }
}

TEST_F(BikeWorld, SuspensionHangingInTheAirPushesNothing) {
    Bike *b = make("crf450(2011)");
    // The rider's springs rise him to their rest point first and push the frame down for a
    // moment; after two seconds of free fall nothing loads the suspension.
    run_ticks(b, 256);
    // What is left is the solver's residue, far below what a preload would push (tens of
    // pounds).
    EXPECT_LT(dJointGetSliderParam(b->joint[JOINT_FORK_SLIDER], dParamFMax), 0.05);
    EXPECT_LT(dJointGetHingeParam(b->joint[JOINT_SWINGARM_PIVOT], dParamFMax), 0.05);
}

TEST_F(BikeWorld, SetupDampingSlidersHalveAndOneAndAHalf) {
    const BikeInfo *all = bike_catalogue();
    // Checks every sixth model in the catalogue. Damping slider values of 0, 50 and 100 scale each
    // valve by 0.5, 1 and 1.5, which is 0.5 + v / 100.
    for (int m = 0; m < BIKE_MODEL_COUNT; m += 6) {
        Bike *b = make(all[m].name);
        const BikeInfo &in = b->info;
        struct Case {
            float v;
            double factor;
        } cases[] = {{0, 0.5}, {50, 1}, {100, 1.5}};
        for (const Case &c : cases) {
            BikeSetup s;
            s.fork_compression = s.fork_rebound = c.v;
            s.shock_compression = s.shock_rebound = c.v;
            ASSERT_TRUE(apply_setup(b, &s));
            EXPECT_NEAR(b->fork_comp, c.factor * in.fork_compression_damping, 1e-3) << in.name;
            EXPECT_NEAR(b->fork_reb, c.factor * in.fork_rebound_damping, 1e-3) << in.name;
            EXPECT_NEAR(b->shock_comp, c.factor * in.shock_compression_damping, 1e-3);
            EXPECT_NEAR(b->shock_reb, c.factor * in.shock_rebound_damping, 1e-3);
        }
    }
}

TEST(SetupDisplay, ConversionsTheMenuShows) {
    const BikeInfo &in = *find_bike_info("yz250f(2009)");
    struct Case {
        int slider;
        double v;
        const char *text;
    } cases[] = {
        {SLIDER_FORK_SPRING_RATE, 50, "0.450 kg/mm"},  {SLIDER_FORK_SPRING_RATE, 0, "0.380 kg/mm"},
        {SLIDER_FORK_SPRING_RATE, 100, "0.520 kg/mm"}, {SLIDER_FORK_PRELOAD, 50, "12.70 mm"},
        {SLIDER_FORK_PRELOAD, 100, "25.40 mm"},        {SLIDER_FORK_OIL_LEVEL, 50, "101.60 mm"},
        {SLIDER_FORK_OIL_LEVEL, 0, "127.00 mm"},       {SLIDER_FORK_OIL_LEVEL, 100, "76.20 mm"},
        {SLIDER_SHOCK_SPRING_RATE, 50, "4.65 kg/mm"},  {SLIDER_SHOCK_SPRING_RATE, 0, "3.30 kg/mm"},
        {SLIDER_SHOCK_PRELOAD, 50, "4.19 mm"},         {SLIDER_SHOCK_PRELOAD, 100, "8.38 mm"},
        {SLIDER_FRONT_SPROCKET, 0, "13.00 teeth"},     {SLIDER_FRONT_SPROCKET, -2, "11.00 teeth"},
        {SLIDER_REAR_SPROCKET, 2, "50.00 teeth"},      {SLIDER_REAR_SPROCKET, 7, "50.00 teeth"},
        {SLIDER_FORK_SPRING_RATE, 150, "0.520 kg/mm"}, // the fraction is clamped
    };
    for (const Case &c : cases) {
        char text[32];
        // For this model, the sprocket sliders add to a base tooth count of 13 in front and 48 at
        // the rear. The rear adjustment stops at +2, so a value of 7 shows the same as 2. The oil
        // level runs the other way: a higher slider gives a smaller distance.
        EXPECT_EQ(setup_display_text(in, c.slider, c.v, text, sizeof text), 1);
        EXPECT_STREQ(text, c.text) << c.slider << " at " << c.v;
    }
    // Gives the unrounded value behind the three decimals shown on the menu.
    EXPECT_NEAR(fork_spring_kg_per_mm(in, 50), 0.450, 5e-5);
    int plain[] = {SLIDER_FORK_COMPRESSION, SLIDER_SHOCK_REBOUND, SLIDER_RIDER_VERTICAL_SPRING,
                   SLIDER_RIDER_MASS_DISTRIBUTION, SETUP_SLIDER_COUNT};
    // Sliders without a unit text, and the out-of-range SETUP_SLIDER_COUNT, return 0 and leave an
    // empty string in place of what was there.
    for (int s : plain) {
        char text[32] = "x";
        EXPECT_EQ(setup_display_text(in, s, 50, text, sizeof text), 0) << s;
        EXPECT_STREQ(text, "");
    }
}

TEST_F(BikeWorld, SetupAppliesEveryAdjustment) {
    Bike *b = make("kx125");
    const BikeInfo &in = b->info;
    // A missing setup or bike is refused with 0 rather than applied.
    EXPECT_EQ(apply_setup(b, nullptr), 0);
    EXPECT_EQ(apply_setup(nullptr, nullptr), 0);

    BikeSetup s;
    s.fork_spring_rate = 100, s.fork_preload = 0, s.fork_oil_level = 100;
    s.shock_spring_rate = 0, s.shock_preload = 100;
    // The sprocket adjustments are limited to -2..+2. For this bike that gives 49 / 14 through
    // base counts of 51 and 13.
    s.front_sprocket = 1, s.rear_sprocket = -5; // clamped to -2
    // The rider spring and damping sliders are divided by 100 and kept within 0..1. So 20 gives
    // 0.2, 130 gives 1, -10 gives 0 and 75 gives 0.75.
    s.rider_vertical_spring = 20, s.rider_vertical_damping = 130;
    s.rider_forward_spring = -10, s.rider_forward_damping = 75;
    s.rider_mass_distribution = 0.45f;
    s.roll_limit_angle_deg = 90, s.max_dab_speed_mph = 10, s.auto_clutch_rpm = 2500;
    s.rear_antilock = 1, s.stop_wheelies = STOP_WHEELIES_FRONT_ONLY, s.arcade = 0;
    ASSERT_EQ(apply_setup(b, &s), 1);

    EXPECT_FLOAT_EQ(b->fork_k, in.fork_spring_max);
    EXPECT_FLOAT_EQ(b->fork_preload, in.fork_preload_min);
    EXPECT_FLOAT_EQ(b->fork_gap, in.fork_air_gap_max_oil);
    EXPECT_FLOAT_EQ(b->shock_k, in.shock_spring_min);
    EXPECT_FLOAT_EQ(b->shock_preload, in.shock_preload_max);
    EXPECT_EQ(b->front_sprocket_adjustment, 1);
    EXPECT_EQ(b->rear_sprocket_adjustment, -2);
    EXPECT_FLOAT_EQ(b->final_ratio, (51.0f - 2) / (13 + 1));
    EXPECT_FLOAT_EQ(b->rider_vertical_spring, 0.2f);
    EXPECT_FLOAT_EQ(b->rider_vertical_damping, 1);
    EXPECT_FLOAT_EQ(b->rider_forward_spring, 0);
    EXPECT_FLOAT_EQ(b->rider_forward_damping, 0.75f);
    // The distribution gives the rider body its share of the rider mass, 0.45 here. The frame
    // carries the other 0.55 on top of its own mass.
    EXPECT_NEAR(body_mass(b, BODY_RIDER), 0.45 * in.rider_mass, 1e-5);
    EXPECT_NEAR(body_mass(b, BODY_FRAME), in.frame_mass + 0.55 * in.rider_mass, 1e-5);
    // The roll limit is given in degrees and stored in radians, so 90 becomes pi/2.
    EXPECT_FLOAT_EQ(b->roll_limit_angle, (float)(kPi / 2));
    // Miles per hour become feet per second: 10 × 5280 / 3600 ≈ 14.6667.
    EXPECT_NEAR(b->max_dab_speed, 14.666667, 1e-4);
    EXPECT_FLOAT_EQ(b->auto_clutch_rpm, 2500);
    EXPECT_TRUE(bike_flag(b, BIKE_REAR_ANTILOCK | BIKE_FRONT_ANTILOCK | BIKE_AUTO_SHIFT |
                                 BIKE_STOP_WHEELIES_BRAKE | BIKE_DAB_WHEN_STOPPED |
                                 BIKE_STEER_IN_AIR));
    // STOP_WHEELIES_FRONT_ONLY sets the brake flag but not the power flag, and arcade 0 clears
    // BIKE_ARCADE.
    EXPECT_FALSE(bike_flag(b, BIKE_STOP_WHEELIES_POWER));
    EXPECT_FALSE(bike_flag(b, BIKE_ARCADE));

    // A distribution outside its range is brought back into it, never to a massless body.
    s.rider_mass_distribution = 0;
    apply_setup(b, &s);
    // A distribution of 0 is raised to the lower bound of 0.33 of the rider mass.
    EXPECT_NEAR(body_mass(b, BODY_RIDER), 0.33 * in.rider_mass, 1e-5);
}

} // namespace
