// The drive train's laws as plain functions: torque tables, shifting, clutch, coupling, brakes.
#pragma once
#include "bike/bike_info.h"

struct Bike;

// What the drive train reads from the bodies, joints and wheel contacts in one tick.
struct DriveReadings {
    double axle_angle = 0;       // rear axle hinge angle, -pi..pi
    double axle_rate = 0;        // its rate; positive when the bike rolls forward
    double swingarm_angle = 0;   // pivot hinge angle; below 0 when the rear is loaded
    double front_depth = 0;      // tire penetration; 0 when not touching
    double rear_depth = 0;       //
    double front_slip2 = 0;      // squared slip speed at the contact, (ft/s)^2
    double rear_slip2 = 0;       //
    double frame_pitch_rate = 0; // frame angular velocity about its own x axis
};

// The engine's hand-integrated state.
struct EngineState {
    double engine_speed = 0; // rad/s
    double drive_angle = 0;  // wheel-side wind-up angle, -pi..pi
};

// What couples the engine to the rear wheel in the current gear.
struct DriveCoupling {
    double ratio = 1;           // total ratio K: engine turns per rear wheel turn
    double stiffness = 0;       // lbf ft per rad of wind-up at the wheel
    double damping = 0;         // lbf ft per rad/s of engine-side speed difference
    double inertia = 0;         // engine, slug ft^2
    double auto_clutch_rpm = 0; // the automatic clutch starts to close here
};

// One tick of the coupling's result.
struct DriveTorque {
    double engagement = 0; // e' of the tick
    double torque = 0;     // tau: positive drives the rear wheel forward
};

// rad/s to rpm and back, the one conversion the drive train, HUD and sound share.
double rpm_from_engine_speed(double omega);
double engine_speed_from_rpm(double rpm);

// A 50-entry table (0, 500, ... 24500 rpm) at rpm, linear between entries, clamped at its ends.
double torque_table_lookup(const float table[TORQUE_POINTS], double rpm);
// Closed and open tables blended by the throttle 0..1.
double table_torque(const BikeInfo &info, double rpm, double throttle);
// 1 when the wheelie limiter holds back driving torque: front wheel up, rear down, and the
// frame not already pitching nose-down faster than 1/32 rad/s.
int wheelie_limiter_active(const DriveReadings &r);

// Sprocket ratio with the setup's tooth adjustments; neither sprocket below 3 teeth.
float final_ratio(const BikeInfo &info, int front_adjustment, int rear_adjustment);
// The bike's final ratio from its record and its two sprocket adjustments.
float final_ratio(const Bike *bike);
// K = primary x gear x final; 0 for a gear the model lacks.
double total_ratio(const BikeInfo &info, int gear, double final);

// The gear index g selects on this model: clamped to 0..5, lowered past missing gears.
int model_gear(const BikeInfo &info, int g);
// 1 when the automatic gearbox may try a shift this tick: every 32nd tick, rear suspension
// loaded, rear wheel not sliding on the ground.
int auto_shift_due(int tick, const DriveReadings &r);
// The gear the shift rule picks from the engine speed the rear wheel implies.
int auto_shift_gear(const BikeInfo &info, int gear, double final, double axle_rate);

// Clutch engagement 0..1 from engine rpm, the automatic clutch's speed and the clutch input.
double clutch_engagement(double rpm, double auto_clutch_rpm, double clutch);
// Steps 4 to 10 of the engine: wind-up, clutch, coupling torque and slip, then engine speed
// and drive angle integrated over one tick with the given engine torque.
DriveTorque drive_coupling_step(EngineState *s, const DriveCoupling &c, double engine_torque,
                                double clutch, double axle_angle, double axle_rate);
// The coupling's fastest oscillation, rad/s: the engine against the rear wheel through the
// drive spring. wheel_inertia is what the wheel side offers about the axle, unreflected.
double drive_natural_frequency(const DriveCoupling &c, double wheel_inertia);
// Its damping rate, 1/s, as the hand integration applies it each tick.
double drive_damping_rate(const DriveCoupling &c, double wheel_inertia);
// 1 when one tick of the coupling neither grows nor rings up: the spring alone needs
// frequency x tick < 2, the spring with its explicit damping (w h)^2 + 2 g h < 4.
int drive_coupling_stable(const DriveCoupling &c, double wheel_inertia, double step);

// 1 when anti-lock lets go of a wheel: it touches and slips faster than 2 ft/s.
int antilock_releases(double depth, double slip2);
// Brake hinge motor torques of this tick.
double front_brake_hold(const Bike &bike, const DriveReadings &r);
double rear_brake_hold(const Bike &bike, const DriveReadings &r);

// The bike's drive readings from its bodies and contacts; 0 for a bike without bodies.
int read_drive_readings(const Bike *bike, DriveReadings *out);
// Table torque at the engine's speed and throttle, after the wheelie limiter.
float engine_torque(const Bike *bike);
