// The drive train: torque tables, engine settling, clutch, shifting, anti-lock, the
// coupling's stability for every model, and the step on a bike in the air.
#include "bike/drive_train.h"
#include "bike/bike_steps.h"
#include "bike/physics_world.h"
#include "bike_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

const double kPi = 3.14159265358979323846;
const double kH = kTickSeconds;

const BikeInfo &model(const char *name) {
    const BikeInfo *in = find_bike_info(name);
    EXPECT_NE(in, nullptr) << name;
    return in ? *in : *default_bike_info();
}

// The rpm where a table first falls from above zero to zero or below, linearly between
// entries; -1 if it never does.
double table_zero(const float *t) {
    for (int i = 0; i + 1 < TORQUE_POINTS; i++)
        if (t[i] > 0 && t[i + 1] <= 0) return 500 * (i + t[i] / (t[i] - t[i + 1]));
    return -1;
}

DriveCoupling coupling_of(const BikeInfo &in, int gear, double final, double auto_clutch) {
    DriveCoupling c;
    c.ratio = total_ratio(in, gear, final);
    c.stiffness = in.drive_stiffness;
    c.damping = in.drive_damping;
    c.inertia = in.engine_inertia;
    c.auto_clutch_rpm = auto_clutch;
    return c;
}

TEST(DriveTorqueTable, InterpolatesAndClampsAtBothEnds) {
    const BikeInfo &in = model("yz250f(2009)");
    struct Case {
        double rpm, throttle, expected;
    } cases[] = {
        {0, 0, 2},        {1250, 0, 0.5},     {1500, 0, 0},
        {-800, 0, 2},     {24500, 0, -23},    {40000, 0, -23}, // past the end: entry 49
        {8500, 1, 20.07}, {8250, 1, 20.035},  {14000, 1, 0},
        {40000, 1, -11},  {8500, 0.5, 6.535}, {13750, 1, 7.22},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(table_torque(in, c.rpm, c.throttle), c.expected, 1e-4)
            << c.rpm << " rpm, throttle " << c.throttle;
}

// With the lever pulled in (clutch input 0) the engine runs free and must settle where its
// table crosses zero: closed throttle at the idle, full throttle at the cut-off.
TEST(DriveEngine, FreeRevvingSettlesAtTheTableZeros) {
    const BikeInfo *all = bike_catalogue();
    for (int m = 0; m < BIKE_MODEL_COUNT; m++) {
        const BikeInfo &in = all[m];
        DriveCoupling c = coupling_of(in, 0, final_ratio(in, 0, 0), 5000);
        struct Case {
            double throttle, start_rpm, zero;
        } cases[] = {
            {0, 0, table_zero(in.torque_closed)},
            {0, 12000, table_zero(in.torque_closed)},
            {1, 1500, table_zero(in.torque_open)},
            {1, 20000, table_zero(in.torque_open)},
        };
        for (const Case &k : cases) {
            ASSERT_GT(k.zero, 0) << in.name;
            EngineState s;
            s.engine_speed = engine_speed_from_rpm(k.start_rpm);
            double worst_torque = 0;
            for (int t = 0; t < 10 * 128; t++) {
                double rpm = rpm_from_engine_speed(s.engine_speed);
                DriveTorque out =
                    drive_coupling_step(&s, c, table_torque(in, rpm, k.throttle), 0, 0, 0);
                worst_torque = std::max(worst_torque, std::fabs(out.torque));
            }
            EXPECT_NEAR(rpm_from_engine_speed(s.engine_speed), k.zero, 2)
                << in.name << " throttle " << k.throttle << " from " << k.start_rpm;
            EXPECT_EQ(worst_torque, 0) << in.name << ": an open clutch passed torque";
        }
    }
}

TEST(DriveClutch, AutomaticEngagementTable) {
    struct Case {
        double rpm, auto_rpm, clutch, expected;
    } cases[] = {
        {0, 5000, 1, 0},        {4999, 5000, 1, 0},     {5000, 5000, 1, 0}, {5500, 5000, 1, 0.25},
        {6000, 5000, 1, 0.5},   {7000, 5000, 1, 1},     {9000, 5000, 1, 1}, {6000, 5000, 0.3, 0.3},
        {6000, 5000, 0.7, 0.5}, {9000, 5000, 0.3, 0.3}, {9000, 5000, 0, 0}, {500, 0, 1, 0.25},
        {-300, 0, 1, 0},        {3000, 0, 0.6, 0.6},    {2000, 0, 1, 1},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(clutch_engagement(c.rpm, c.auto_rpm, c.clutch), c.expected, 1e-9)
            << c.rpm << " rpm, automatic at " << c.auto_rpm << ", clutch " << c.clutch;
}

// Below the automatic clutch's speed a driving engine passes nothing whatever the lever;
// a wheel driving the engine (engine braking) is held by the lever alone.
TEST(DriveClutch, BelowTheAutomaticSpeedOnlyEngineBrakingPasses) {
    const BikeInfo &in = model("yz250f(2009)");
    DriveCoupling c = coupling_of(in, 1, final_ratio(in, 0, 0), 5000);
    struct Case {
        const char *what;
        double engine_rpm, wind_up, axle_rate, clutch;
        int passes;
    } cases[] = {
        {"engine drives, lever out", 3000, 0.2, 0, 1, 0},
        {"engine drives, lever in", 3000, 0.2, 0, 0, 0},
        {"engine drives, half lever", 3000, 0.2, 0, 0.5, 0},
        {"wheel drives, lever out", 1000, -0.2, 40, 1, 1},
        {"wheel drives, half lever", 1000, -0.2, 40, 0.5, 1},
        {"wheel drives, lever in", 1000, -0.2, 40, 0, 0},
    };
    for (const Case &k : cases) {
        EngineState s;
        s.engine_speed = engine_speed_from_rpm(k.engine_rpm);
        s.drive_angle = k.wind_up;
        DriveTorque out = drive_coupling_step(&s, c, 0, k.clutch, 0, k.axle_rate);
        if (k.passes) {
            EXPECT_LT(out.torque, 0) << k.what;
            EXPECT_DOUBLE_EQ(out.engagement, k.clutch) << k.what;
        } else {
            EXPECT_EQ(out.torque, 0) << k.what;
        }
    }
}

// Above the automatic speed a positive wind-up drives the wheel and slows the engine by
// exactly the reflected torque; past the slip limit the wind-up is cut back to it.
TEST(DriveClutch, TorqueSlowsTheEngineAndSlipCapsTheWindUp) {
    const BikeInfo &in = model("crf450(2011)");
    DriveCoupling c = coupling_of(in, 2, final_ratio(in, 0, 0), 0);
    struct Case {
        double clutch, wind_up;
    } cases[] = {{1, 0.1}, {1, 1.2}, {0.5, 0.1}, {0.5, 0.6}, {0.25, -0.5}};
    for (const Case &k : cases) {
        EngineState s;
        s.engine_speed = engine_speed_from_rpm(9000);
        double axle_rate = s.engine_speed / c.ratio; // no speed difference: spring only
        s.drive_angle = k.wind_up;
        double omega0 = s.engine_speed;
        DriveTorque out = drive_coupling_step(&s, c, 0, k.clutch, 0, axle_rate);
        double limit = k.clutch * kPi / 4;
        EXPECT_NEAR(out.torque, c.stiffness * k.wind_up * k.clutch * k.clutch, 1e-6);
        EXPECT_NEAR(s.engine_speed, omega0 - kH * out.torque / c.ratio / c.inertia, 1e-6);
        double held = std::max(-limit, std::min(limit, k.wind_up));
        EXPECT_NEAR(s.drive_angle, held + kH * s.engine_speed / c.ratio, 1e-9)
            << "clutch " << k.clutch << " wind-up " << k.wind_up;
    }
}

TEST(DriveRatio, FinalRatioWithAdjustmentsAndItsFloor) {
    BikeInfo in = model("yz250f(2009)");
    EXPECT_NEAR(final_ratio(in, 0, 0), 48.0 / 13, 1e-6);
    EXPECT_NEAR(final_ratio(in, -2, 2), 50.0 / 11, 1e-6);
    EXPECT_NEAR(final_ratio(in, 2, -2), 46.0 / 15, 1e-6);
    in.front_sprocket = 4;
    in.rear_sprocket = 4;
    EXPECT_NEAR(final_ratio(in, -2, -2), 1.0, 1e-6); // neither below 3 teeth
    EXPECT_EQ(total_ratio(in, 5, 1), 0) << "the five-speed has no sixth gear";
}

TEST_F(BikeWorld, DriveFinalRatioOfABuiltBike) {
    Bike *b = make("kx450f(2011)");
    EXPECT_FLOAT_EQ(b->final_ratio, 50.0f / 13);
    b->front_sprocket_adjustment = 1;
    EXPECT_FLOAT_EQ(final_ratio(b), 50.0f / 14);
}

// The axle rate at which the rear wheel implies the given engine rpm in the given gear.
double axle_rate_for(const BikeInfo &in, int gear, double rpm) {
    return engine_speed_from_rpm(rpm) / total_ratio(in, gear, final_ratio(in, 0, 0));
}

TEST(DriveShift, OnlyOnItsTicksLoadedAndGripping) {
    struct Case {
        const char *what;
        int tick;
        double swingarm, rear_depth, rear_slip2;
        int due;
    } cases[] = {
        {"tick 0", 0, -0.2, 0.05, 1, 1},
        {"tick 64", 64, -0.2, 0.05, 1, 1},
        {"tick 31", 31, -0.2, 0.05, 1, 0},
        {"tick 33", 33, -0.2, 0.05, 1, 0},
        {"tick 48", 48, -0.2, 0.05, 1, 0},
        {"rear unloaded", 32, -0.01, 0.05, 1, 0},
        {"rear extended", 32, 0, 0.05, 1, 0},
        {"just loaded", 32, -0.0101, 0.05, 1, 1},
        {"sliding", 32, -0.2, 0.05, 4.01, 0},
        {"slipping at 2 ft/s", 32, -0.2, 0.05, 4, 1},
        {"spinning in the air", 32, -0.2, 0, 100, 1},
    };
    for (const Case &c : cases) {
        DriveReadings r;
        r.swingarm_angle = c.swingarm;
        r.rear_depth = c.rear_depth;
        r.rear_slip2 = c.rear_slip2;
        EXPECT_EQ(auto_shift_due(c.tick, r), c.due) << c.what;
    }
}

TEST(DriveShift, DownAndUpAtTheModelsSpeeds) {
    const char *models[] = {"yz250f(2009)", "crf450(2011)", "350sxf(2011)",
                            "cr125",        "125sx",        "rs50yz"};
    for (const char *name : models) {
        const BikeInfo &in = model(name);
        double f = final_ratio(in, 0, 0);
        int top = model_gear(in, 5);
        for (int g = 0; g <= top; g++) {
            struct Case {
                double rpm;
                int expected;
            } cases[] = {
                {in.downshift_rpm * 0.99, std::max(g - 1, 0)}, {in.downshift_rpm * 1.01, g},
                {(in.downshift_rpm + in.upshift_rpm) / 2, g},  {in.upshift_rpm * 0.99, g},
                {in.upshift_rpm * 1.01, std::min(g + 1, top)}, {0, std::max(g - 1, 0)},
            };
            for (const Case &c : cases)
                EXPECT_EQ(auto_shift_gear(in, g, f, axle_rate_for(in, g, c.rpm)), c.expected)
                    << name << " gear " << g + 1 << " at " << c.rpm << " rpm";
        }
    }
    EXPECT_EQ(model_gear(model("yz250f(2009)"), 5), 4) << "a five-speed";
    EXPECT_EQ(model_gear(model("125sx"), 5), 5) << "a six-speed";
    const BikeInfo &five = model("yz250f(2009)");
    EXPECT_EQ(auto_shift_gear(five, 4, final_ratio(five, 0, 0), 1e4), 4)
        << "fifth stays fifth on a five-speed";
}

// On a bike hanging in the air the rear suspension is extended: the gear stays whether the
// automatic gearbox is on or off, even on a shift tick at rest.
TEST_F(BikeWorld, DriveShiftNeverWithTheRearUnloaded) {
    Bike *b = make("yz250f(2009)");
    for (int on = 0; on <= 1; on++) {
        b->gear = 1;
        set_auto_shift(b, on);
        drive_train_step(b, 32);
        EXPECT_EQ(b->gear, 1) << "automatic shifting " << on;
    }
}

TEST(DriveBrakes, AntilockAndStopWheelies) {
    struct Case {
        const char *what;
        int flags;
        double front_depth, front_slip2, rear_depth, rear_slip2;
        double front, rear; // shares of the full brake torque
    } cases[] = {
        {"plain, both down", 0, 0.05, 100, 0.05, 100, 1, 1},
        {"anti-lock, gripping", BIKE_FRONT_ANTILOCK | BIKE_REAR_ANTILOCK, 0.05, 3.9, 0.05, 3.9, 1,
         1},
        {"anti-lock, at 2 ft/s", BIKE_FRONT_ANTILOCK | BIKE_REAR_ANTILOCK, 0.05, 4, 0.05, 4, 1, 1},
        {"anti-lock, sliding", BIKE_FRONT_ANTILOCK | BIKE_REAR_ANTILOCK, 0.05, 4.1, 0.05, 4.1, 0,
         0},
        {"front anti-lock only", BIKE_FRONT_ANTILOCK, 0.05, 9, 0.05, 9, 0, 1},
        {"rear anti-lock only", BIKE_REAR_ANTILOCK, 0.05, 9, 0.05, 9, 1, 0},
        {"anti-lock, spinning in the air", BIKE_FRONT_ANTILOCK | BIKE_REAR_ANTILOCK, 0, 100, 0, 100,
         1, 1},
        {"stop wheelies, front down only", BIKE_STOP_WHEELIES_BRAKE, 0.05, 0, 0, 0, 0, 1},
        {"stop wheelies, both down", BIKE_STOP_WHEELIES_BRAKE, 0.05, 0, 0.05, 0, 1, 1},
        {"stop wheelies, both up", BIKE_STOP_WHEELIES_BRAKE, 0, 0, 0, 0, 1, 1},
        {"front down only, no stop wheelies", 0, 0.05, 0, 0, 0, 1, 1},
    };
    for (const Case &c : cases) {
        Bike b;
        b.flags = (uint8_t)c.flags;
        b.front_brake = 0.8f;
        b.rear_brake = 0.5f;
        b.front_brake_torque = 300;
        b.rear_brake_torque = 200;
        DriveReadings r;
        r.front_depth = c.front_depth;
        r.front_slip2 = c.front_slip2;
        r.rear_depth = c.rear_depth;
        r.rear_slip2 = c.rear_slip2;
        EXPECT_NEAR(front_brake_hold(b, r), c.front * 240, 1e-4) << c.what;
        EXPECT_NEAR(rear_brake_hold(b, r), c.rear * 100, 1e-4) << c.what;
    }
}

TEST(DriveWheelieLimiter, CutsOnlyOnTheRearWheelNoseRising) {
    struct Case {
        double front_depth, rear_depth, pitch_rate;
        int active;
    } cases[] = {
        {0, 0.05, 0, 1},    {0, 0.05, 2, 1},    {0, 0.05, -1.0 / 64, 1},
        {0, 0.05, -0.1, 0}, {0.05, 0.05, 2, 0}, {0, 0, 2, 0},
    };
    for (const Case &c : cases) {
        DriveReadings r;
        r.front_depth = c.front_depth;
        r.rear_depth = c.rear_depth;
        r.frame_pitch_rate = c.pitch_rate;
        EXPECT_EQ(wheelie_limiter_active(r), c.active)
            << c.front_depth << " " << c.rear_depth << " " << c.pitch_rate;
    }
}

// The inertias the coupling works between, from the built bodies at rest. Wheel side: the
// rear wheel's spin about its axle. Reaction side: the rest of the bike pitching about its
// own centre, for which the wheels count by their mass alone (they spin freely) and the
// rider not at all (his mount lets him move against the frame): less than the whole bike
// offers, so the frequency found is an upper bound.
void side_inertias(const Bike *b, double *wheel, double *rest) {
    dMass m;
    dBodyGetMass(b->body[BODY_REAR_WHEEL], &m);
    *wheel = m.I[0];
    double mass = 0, y = 0, z = 0;
    for (int i = 0; i < BODY_RIDER; i++) {
        dBodyGetMass(b->body[i], &m);
        const dReal *p = dBodyGetPosition(b->body[i]);
        mass += m.mass, y += m.mass * p[1], z += m.mass * p[2];
    }
    y /= mass, z /= mass;
    *rest = 0;
    for (int i = 0; i < BODY_RIDER; i++) {
        dBodyGetMass(b->body[i], &m);
        const dReal *p = dBodyGetPosition(b->body[i]);
        int wheel_body = i == BODY_FRONT_WHEEL || i == BODY_REAR_WHEEL;
        *rest += (wheel_body ? 0 : m.I[0]) +
                 m.mass * ((p[1] - y) * (p[1] - y) + (p[2] - z) * (p[2] - z));
    }
}

// Runs the coupling against a free wheel of inertia j, advanced like the world step does
// (speed, then angle, with the torque of the tick); returns the largest wind-up seen over
// the last of `ticks` ticks after a small start, relative to that start.
double ring_up(const DriveCoupling &c, double j, int ticks) {
    const double start = 1e-4;
    EngineState s;
    s.engine_speed = engine_speed_from_rpm(4000);
    double phi = 0, phi_rate = s.engine_speed / c.ratio;
    s.drive_angle = start;
    double last = 0;
    for (int t = 0; t < ticks; t++) {
        DriveTorque out = drive_coupling_step(&s, c, 0, 1, phi, phi_rate);
        phi_rate += kH * out.torque / j;
        phi = std::remainder(phi + kH * phi_rate, 2 * kPi);
        double d = std::remainder(s.drive_angle - phi, 2 * kPi);
        if (t >= ticks - 16) last = std::max(last, std::fabs(d));
    }
    return last / start;
}

// The hand-integrated coupling must be stable for every model, in every gear, with every
// sprocket setting the menu allows, with the wheel in the air (the least inertia it can
// offer: the bare wheel against the rest of the bike, which the world step turns with it).
TEST_F(BikeWorld, DriveCouplingStableForEveryModel) {
    const BikeInfo *all = bike_catalogue();
    for (int m = 0; m < BIKE_MODEL_COUNT; m++) {
        Bike *b = make(all[m].name);
        double wheel, rest;
        side_inertias(b, &wheel, &rest);
        double j = 1 / (1 / wheel + 1 / rest);
        double worst = 0;
        for (int front = -2; front <= 2; front++)
            for (int rear = -2; rear <= 2; rear++)
                for (int g = 0; g < GEAR_COUNT; g++) {
                    if (!(b->info.gear_ratio[g] > 0)) continue;
                    DriveCoupling c = coupling_of(b->info, g, final_ratio(b->info, front, rear), 0);
                    c.inertia = b->engine_inertia;
                    worst = std::max(worst, drive_natural_frequency(c, j) * kH);
                    EXPECT_TRUE(drive_coupling_stable(c, j, kH))
                        << b->info.name << " gear " << g + 1 << " sprockets " << front << "/"
                        << rear << ": w h = " << drive_natural_frequency(c, j) * kH;
                    EXPECT_LT(ring_up(c, j, 256), 0.5) << b->info.name << " gear " << g + 1;
                }
        EXPECT_LT(worst, 2) << b->info.name;
    }
}

// The same check must fail where it should: an engine a tenth as heavy rings up, and the
// formula says so before the integration shows it.
TEST(DriveCoupling, TheStabilityCheckCatchesALightEngine) {
    const BikeInfo &in = model("yz250f(2009)");
    DriveCoupling c = coupling_of(in, 4, final_ratio(in, 2, -2), 0);
    const double wheel = 0.3158, rest = 12;
    double j = 1 / (1 / wheel + 1 / rest);
    EXPECT_TRUE(drive_coupling_stable(c, j, kH));
    EXPECT_LT(ring_up(c, j, 256), 0.5);
    c.inertia /= 10;
    EXPECT_GT(drive_natural_frequency(c, j) * kH, 2);
    EXPECT_FALSE(drive_coupling_stable(c, j, kH));
    EXPECT_GT(ring_up(c, j, 64), 10);
}

// A bike hanging in the air at full throttle: the engine revs past the automatic clutch,
// the rear wheel spins up forward and the frame pitches back, nose up.
TEST_F(BikeWorld, DriveFullThrottleInTheAirSpinsTheWheel) {
    Bike *b = make("yz250f(2009)");
    set_auto_shift(b, 0);
    set_throttle(b, 1);
    set_clutch(b, 1);
    run_ticks(b, 128);
    DriveReadings r;
    ASSERT_TRUE(read_drive_readings(b, &r));
    EXPECT_GT(engine_rpm(b), b->auto_clutch_rpm);
    EXPECT_GT(r.axle_rate, 10);
    EXPECT_GT(r.frame_pitch_rate, 0);
    EXPECT_NEAR(engine_torque(b), table_torque(b->info, engine_rpm(b), 1), 1e-3);
    EXPECT_EQ(b->gear, 0);
    EXPECT_LT(joint_error(b), 0.01);
}

TEST_F(BikeWorld, DriveBrakesAreAxleMotors) {
    Bike *b = make("crf450(2011)");
    set_rear_antilock(b, 1);
    dBodySetAngularVel(b->body[BODY_REAR_WHEEL], -60, 0, 0);
    dBodySetAngularVel(b->body[BODY_FRONT_WHEEL], -60, 0, 0);
    set_front_brake(b, 0.5f);
    set_rear_brake(b, 1);
    drive_train_step(b, 0);
    dJointID front = b->joint[JOINT_FRONT_AXLE], rear = b->joint[JOINT_REAR_AXLE];
    EXPECT_EQ(dJointGetHingeParam(front, dParamVel), 0);
    EXPECT_NEAR(dJointGetHingeParam(front, dParamFMax), 0.5 * b->front_brake_torque, 1e-4);
    EXPECT_NEAR(dJointGetHingeParam(rear, dParamFMax), b->rear_brake_torque, 1e-4)
        << "anti-lock holds while the wheel spins in the air";
    run_ticks(b, 32);
    EXPECT_NEAR(dJointGetHingeAngleRate(rear), 0, 0.1);
    EXPECT_NEAR(dJointGetHingeAngleRate(front), 0, 0.1);
    set_front_brake(b, 0);
    set_rear_brake(b, 0);
    drive_train_step(b, 32);
    EXPECT_EQ(dJointGetHingeParam(front, dParamFMax), 0) << "released brakes let go";
    EXPECT_EQ(dJointGetHingeParam(rear, dParamFMax), 0);
}

} // namespace
