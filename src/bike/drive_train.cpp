// The drive train: gearbox and automatic shifting, engine and clutch, the engine-to-wheel
// coupling, and the two brakes.
#include "bike/drive_train.h"
#include "bike/bike_math.h"
#include "bike/bike.h"
#include "bike/bike_steps.h"
#include "bike/physics_world.h"
#include "data/tick.h"

#include <algorithm>
#include <cmath>

static const double kPi = 3.14159265358979323846;

// Into -pi..pi; a value that is not finite has no meaningful angle and restarts at 0.
static double wrap_angle(double a) {
    if (!std::isfinite(a)) return 0;
    return std::remainder(a, 2 * kPi);
}

double rpm_from_engine_speed(double omega) {
    return omega * 30 / kPi;
}

double engine_speed_from_rpm(double rpm) {
    return rpm * kPi / 30;
}

double torque_table_lookup(const float table[TORQUE_POINTS], double rpm) {
    double x = clampd(rpm / 500, 0, TORQUE_POINTS - 1);
    int i = (int)x;
    int j = std::min(i + 1, TORQUE_POINTS - 1);
    double f = x - i;
    return table[i] + f * (table[j] - table[i]);
}

double table_torque(const BikeInfo &in, double rpm, double throttle) {
    double closed = torque_table_lookup(in.torque_closed, rpm);
    double open = torque_table_lookup(in.torque_open, rpm);
    return closed + throttle * (open - closed);
}

int wheelie_limiter_active(const DriveReadings &r) {
    return r.front_depth <= 0 && r.rear_depth > 0 && r.frame_pitch_rate > -1.0 / 32;
}

float final_ratio(const BikeInfo &in, int front_adjustment, int rear_adjustment) {
    return std::max(in.rear_sprocket + rear_adjustment, 3.0f) /
           std::max(in.front_sprocket + front_adjustment, 3.0f);
}

float final_ratio(const Bike *b) {
    return final_ratio(b->info, b->front_sprocket_adjustment, b->rear_sprocket_adjustment);
}

double total_ratio(const BikeInfo &in, int gear, double final) {
    if (gear < 0 || gear >= GEAR_COUNT || !(in.gear_ratio[gear] > 0)) return 0;
    return in.primary_ratio * in.gear_ratio[gear] * final;
}

int model_gear(const BikeInfo &in, int g) {
    g = g < 0 ? 0 : g > GEAR_COUNT - 1 ? GEAR_COUNT - 1 : g;
    while (g >= 1 && !(in.gear_ratio[g] > 0)) g--;
    return g;
}

int auto_shift_due(int tick, const DriveReadings &r) {
    if (tick % 32 != 0) return 0;
    if (!(r.swingarm_angle < -0.01)) return 0;
    return !(r.rear_depth > 0 && r.rear_slip2 > 4);
}

int auto_shift_gear(const BikeInfo &in, int gear, double final, double axle_rate) {
    int g = model_gear(in, gear);
    double ratio = in.gear_ratio[g] * in.primary_ratio * final;
    double implied_rpm = rpm_from_engine_speed(axle_rate * ratio);
    int candidate = g;
    if (implied_rpm < in.downshift_rpm)
        candidate = g - 1;
    else if (implied_rpm > in.upshift_rpm)
        candidate = g + 1;
    return model_gear(in, candidate);
}

double clutch_engagement(double rpm, double auto_clutch_rpm, double clutch) {
    if (rpm > auto_clutch_rpm + 2000) return clutch;
    return std::min(clampd((rpm - auto_clutch_rpm) / 2000, 0, 1), clutch);
}

DriveTorque drive_coupling_step(EngineState *s, const DriveCoupling &c, double engine_torque,
                                double clutch, double axle_angle, double axle_rate) {
    const double h = kTickSeconds;
    DriveTorque out;
    double phi = axle_angle;
    if (!(c.ratio > 0)) {
        // No gear to drive through: the engine runs free and nothing winds up.
        if (c.inertia > 0) s->engine_speed += h * engine_torque / c.inertia;
        s->drive_angle = wrap_angle(phi);
        return out;
    }
    double omega = s->engine_speed, theta = s->drive_angle;
    double rpm = rpm_from_engine_speed(omega);

    double d = theta - phi;
    if (d > kPi)
        d -= 2 * kPi;
    else if (d < -kPi)
        d += 2 * kPi;

    double e = clutch_engagement(rpm, c.auto_clutch_rpm, clutch);
    double slip_speed = omega - axle_rate * c.ratio;
    double f = clampd(slip_speed * c.damping, -500, 500) + c.stiffness * d;
    // Where the engine drives (F >= 0) the automatic clutch holds: below its speed no
    // torque reaches the wheel whatever the clutch input. Where the wheel drives the engine
    // (F < 0, engine braking) only the clutch input counts, so a bike rolling with the
    // lever out brakes on its engine even below the automatic clutch's speed.
    double engaged = f < 0 ? clutch : e;
    f = clampd(f, -1e6, 1e6);

    // The clutch slips rather than wind up more than a quarter turn at full engagement.
    double slip_limit = engaged * kPi / 4;
    if (d > slip_limit)
        theta = phi + slip_limit;
    else if (d < -slip_limit)
        theta = phi - slip_limit;

    double tau = f * engaged * engaged;
    if (c.inertia > 0) omega += h * (engine_torque - tau / c.ratio) / c.inertia;
    theta = wrap_angle(theta + h * omega / c.ratio);

    s->engine_speed = omega;
    s->drive_angle = theta;
    out.engagement = engaged;
    out.torque = tau;
    return out;
}

// Why these two numbers. The spring acts on the wheel-side wind-up d = theta - phi, so the
// engine (inertia I, turning K times faster) feels a stiffness k/K^2, and the wheel's
// inertia J reflected to the engine is J/K^2. The engine is advanced here, and the wheel by
// the world step, each with the torque of the same tick in the same order (speed first,
// then angle): for the relative coordinate that is one symplectic Euler step of a
// two-inertia oscillator, whose frequency is
//     w^2 = (k/K^2) (1/I + K^2/J) = k (1/(K^2 I) + 1/J).
// The engine alone against a held wheel (k/(K^2 I)) is not the whole story: in the air the
// bare wheel's own term k/J is the larger one. The damping, also applied explicitly, acts
// on the engine-side speed difference, which is K times the relative rate, giving the rate
//     g = c K (1/(K^2 I) + 1/J).
// The step is stable while (w h)^2 + 2 g h < 4, which without damping is w h < 2. The
// greatest J (a wheel held by the whole bike through the tire) is the gentle case; the
// least (the bare wheel against the frame's pitch inertia) is the one to check.
double drive_natural_frequency(const DriveCoupling &c, double wheel_inertia) {
    if (!(c.ratio > 0) || !(c.inertia > 0) || !(wheel_inertia > 0)) return 0;
    return std::sqrt(c.stiffness * (1 / (c.ratio * c.ratio * c.inertia) + 1 / wheel_inertia));
}

double drive_damping_rate(const DriveCoupling &c, double wheel_inertia) {
    if (!(c.ratio > 0) || !(c.inertia > 0) || !(wheel_inertia > 0)) return 0;
    return c.damping * c.ratio * (1 / (c.ratio * c.ratio * c.inertia) + 1 / wheel_inertia);
}

int drive_coupling_stable(const DriveCoupling &c, double wheel_inertia, double step) {
    double wh = drive_natural_frequency(c, wheel_inertia) * step;
    double gh = drive_damping_rate(c, wheel_inertia) * step;
    return wh < 2 && wh * wh + 2 * gh < 4;
}

int antilock_releases(double depth, double slip2) {
    return depth > 0 && slip2 > 4;
}

double front_brake_hold(const Bike &b, const DriveReadings &r) {
    if (bike_flag(&b, BIKE_FRONT_ANTILOCK) && antilock_releases(r.front_depth, r.front_slip2))
        return 0;
    // Braking on the front wheel alone would pitch the bike over it.
    if (bike_flag(&b, BIKE_STOP_WHEELIES_BRAKE) && r.front_depth > 0 && !(r.rear_depth > 0))
        return 0;
    return b.front_brake_torque * b.front_brake;
}

double rear_brake_hold(const Bike &b, const DriveReadings &r) {
    if (bike_flag(&b, BIKE_REAR_ANTILOCK) && antilock_releases(r.rear_depth, r.rear_slip2))
        return 0;
    return b.rear_brake_torque * b.rear_brake;
}

static double squared(const float v[3]) {
    return (double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2];
}

int read_drive_readings(const Bike *b, DriveReadings *out) {
    *out = DriveReadings{};
    if (!b->body[BODY_FRAME]) return 0;
    dJointID axle = b->joint[JOINT_REAR_AXLE], pivot = b->joint[JOINT_SWINGARM_PIVOT];
    out->axle_angle = dJointGetHingeAngle(axle);
    out->axle_rate = dJointGetHingeAngleRate(axle);
    out->swingarm_angle = dJointGetHingeAngle(pivot);
    out->front_depth = b->front_contact.depth;
    out->rear_depth = b->rear_contact.depth;
    out->front_slip2 = squared(b->front_contact.contact_vel);
    out->rear_slip2 = squared(b->rear_contact.contact_vel);
    dBodyID frame = b->body[BODY_FRAME];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    out->frame_pitch_rate = local[0];
    return 1;
}

static double limited_torque(const Bike *b, const DriveReadings &r, int have_readings) {
    double t = table_torque(b->info, engine_rpm(b), b->throttle);
    if (have_readings && bike_flag(b, BIKE_STOP_WHEELIES_POWER) && wheelie_limiter_active(r) &&
        t >= 0)
        t = 0;
    return t;
}

float engine_torque(const Bike *b) {
    DriveReadings r;
    int have = read_drive_readings(b, &r);
    return (float)limited_torque(b, r, have);
}

void drive_train_step(Bike *b, int tick) {
    DriveReadings r;
    if (!read_drive_readings(b, &r)) return;
    if (bike_flag(b, BIKE_AUTO_SHIFT) && auto_shift_due(tick, r))
        b->gear = auto_shift_gear(b->info, b->gear, b->final_ratio, r.axle_rate);

    double t = limited_torque(b, r, 1);
    DriveCoupling c;
    c.ratio = total_ratio(b->info, b->gear, b->final_ratio);
    c.stiffness = b->info.drive_stiffness;
    c.damping = b->info.drive_damping;
    c.inertia = b->engine_inertia;
    c.auto_clutch_rpm = b->auto_clutch_rpm;
    EngineState s;
    s.engine_speed = b->engine_speed;
    s.drive_angle = b->drive_angle;
    DriveTorque out = drive_coupling_step(&s, c, t, b->clutch, r.axle_angle, r.axle_rate);
    b->engine_speed = (float)s.engine_speed;
    b->drive_angle = (float)s.drive_angle;
    dBodyAddRelTorque(b->body[BODY_REAR_WHEEL], -out.torque, 0, 0);
    dBodyAddRelTorque(b->body[BODY_FRAME], out.torque, 0, 0);

    dJointID front = b->joint[JOINT_FRONT_AXLE], rear = b->joint[JOINT_REAR_AXLE];
    dJointSetHingeParam(front, dParamVel, 0);
    dJointSetHingeParam(front, dParamFMax, front_brake_hold(*b, r));
    dJointSetHingeParam(rear, dParamVel, 0);
    dJointSetHingeParam(rear, dParamFMax, rear_brake_hold(*b, r));
}
