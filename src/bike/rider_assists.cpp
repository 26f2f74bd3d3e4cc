// The rider and the stability assists: crashes, rider springs, steering, walking back, the dab.
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/bike_steps.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "data/tick.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;
const double h = kTickSeconds;

// Zero inside +-band, and the band taken off outside it, so that the output starts from 0.
double dead_band(double v, double band) {
    if (v > band) return v - band;
    if (v < -band) return v + band;
    return 0;
}

double frame_speed(const Bike *b) {
    return length(v3(dBodyGetLinearVel(b->body[BODY_FRAME])));
}

// The frame's angular velocity in its own axes; [2] is the roll rate, positive when the
// bike rolls to the left.
V3 frame_spin(const Bike *b) {
    dBodyID frame = b->body[BODY_FRAME];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    return v3(local);
}

int wheel_down(const WheelContact &w) {
    return w.depth > 0;
}

// A one-axis angular motor between a body and the static world, about a world axis, for
// this world step only.
void angular_motor(dBodyID body, V3 axis, double velocity, double max_torque) {
    dJointID j = dJointCreateAMotor(g_physics.world, g_physics.contacts);
    dJointAttach(j, body, nullptr);
    dJointSetAMotorMode(j, dAMotorUser);
    dJointSetAMotorNumAxes(j, 1);
    dJointSetAMotorAxis(j, 0, 0, axis.x, axis.y, axis.z);
    dJointSetAMotorParam(j, dParamVel, velocity);
    dJointSetAMotorParam(j, dParamFMax, max_torque);
}

// A frictionless soft contact pushing body a along normal (which need not be a unit vector)
// at world point pos, against body b (or the static world), for this world step only.
void soft_contact(dBodyID a, dBodyID b, V3 pos, V3 normal, double depth, double kp, double kd) {
    dContact c = {};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    c.surface.mu = 0;
    contact_softness(kp, kd, &c.surface.soft_erp, &c.surface.soft_cfm);
    c.geom.pos[0] = pos.x, c.geom.pos[1] = pos.y, c.geom.pos[2] = pos.z;
    c.geom.normal[0] = normal.x, c.geom.normal[1] = normal.y, c.geom.normal[2] = normal.z;
    c.geom.depth = depth;
    dJointID j = dJointCreateContact(g_physics.world, g_physics.contacts, &c);
    dJointAttach(j, a, b);
}

// Torque about the steering axis: turning the front wheel one way, the frame the other.
// Positive turns the front wheel to the left.
void steering_torque(Bike *b, double t) {
    const BikeInfo &in = b->info;
    V3 rest = v3(in.fork_upper_pos) - v3(in.fork_lower_pos);
    V3 axis = unit(body_axis(b->body[BODY_FRAME], rest.x, rest.y, rest.z)) * t;
    dBodyAddTorque(b->body[BODY_FRONT_WHEEL], axis.x, axis.y, axis.z);
    dBodyAddTorque(b->body[BODY_FRAME], -axis.x, -axis.y, -axis.z);
}

V3 rider_seat(const Bike *b) {
    return v3(b->info.rider_pos) - v3(b->info.frame_pos);
}

// The lean controller: the steering torque share that rolls the bike towards the lean
// the steering input asks for at this speed.
double lean_control(const Bike *b, double speed, double lean, double roll_rate) {
    double wanted = -b->steer * allowed_lean(b, speed, 4);
    double w = (wanted - lean) * 2.5;
    int towards_upright = (lean >= 0 && w < 0) || (lean < 0 && w >= 0);
    double limit = towards_upright ? 9.817477 : 3.926991;
    w = clampd(w, -limit, limit);
    double err = clampd(w - roll_rate, -0.125, 0.125);
    return clampd((roll_rate - (w - err)) * 4, -1, 1);
}

void normal_steering(Bike *b) {
    dBodyID frame = b->body[BODY_FRAME];
    double roll_rate = frame_spin(b).z;
    double lean = lean_angle(frame);
    double v = frame_speed(b);
    double bar_angle = dJointGetHingeAngle(b->joint[JOINT_STEERING]);
    double s = b->steering_strength * b->steer * b->direct_steering;
    double g;
    double front_spin = dJointGetHingeAngleRate(b->joint[JOINT_FRONT_AXLE]);
    if (wheel_down(b->front_contact) && front_spin > kPi / 4) {
        double r = roll_rate * b->roll_damping * b->landing_boost;
        if (b->landing_boost > 1) {
            double fall = b->land_damping_falloff > 0
                              ? (b->land_damping_factor - 1) * h / b->land_damping_falloff
                              : b->landing_boost;
            b->landing_boost = (float)std::fmax(1.0, b->landing_boost - fall);
        }
        g = lean * b->leveling;
        if (v < b->slow_damping_speed && b->slow_damping_speed > 0) {
            double f = b->slow_damping_factor;
            double m = f + clampd(v / b->slow_damping_speed, 0, 1) * (1 - f);
            r *= m;
            g *= m;
        }
        if (roll_rate * lean > 0 && std::fabs(lean) > b->roll_limit_angle)
            r *= (std::fabs(lean) - b->roll_limit_angle) * b->roll_limit_factor + 1;
        g += r;
        if (b->direct_steering < 1) {
            double c = lean_control(b, v, lean, roll_rate) * b->steering_strength;
            s = c + (s - c) * b->direct_steering;
        }
    } else {
        // In the air or not rolling: the bars centre, and the damping is armed for the landing.
        b->landing_boost = b->land_damping_factor;
        g = -50 * bar_angle;
        if (!bike_flag(b, BIKE_STEER_IN_AIR)) s = 0;
    }
    // After a front-end hit on another bike the assists first push the other way, then
    // come back weakened, so that two bikes locked together do not steer each other.
    double bump = b->bump_timer;
    if (bump > 192) {
        g = -g * clampd((bump - 192) / 64, 0, 1);
    } else if (bump > 0) {
        double cap = 200 * clampd(1 - bump / 192, 0, 1);
        g = clampd(g, -cap, cap);
    }
    steering_torque(b, clampd(1.5 * (g + s), -b->max_steering_force, b->max_steering_force));
}

// The angle, about the steering head's own up axis, of the front wheel's travel: 0 when
// the wheel rolls where it points, positive when it travels to the left of that.
double caster_angle(const Bike *b) {
    V3 v = v3(dBodyGetLinearVel(b->body[BODY_FRONT_WHEEL]));
    if (dot(v, v) <= 1) return 0;
    dVector3 local;
    dBodyVectorFromWorld(b->body[BODY_FORK_UPPER], v.x, v.y, v.z, local);
    double ahead = -local[2], left = -local[0];
    // Rolling backwards the wheel lines up with its travel the other way round, rather
    // than swinging the bars to their stop.
    if (ahead < 0) ahead = -ahead, left = -left;
    return std::atan2(left, ahead);
}

// The bars' command towards a target bar angle, -2/3..2/3 before the steering strength.
double arcade_bar_command(const Bike *b, double target) {
    double e = target - dJointGetHingeAngle(b->joint[JOINT_STEERING]);
    double u = 8 * dead_band(clampd(e, -0.25, 0.25), 1.0 / 32);
    u -= dJointGetHingeAngleRate(b->joint[JOINT_STEERING]);
    return clampd(dead_band(u, 0.00041667) * 0.5, -2.0 / 3, 2.0 / 3);
}

void arcade_steering(Bike *b) {
    dBodyID frame = b->body[BODY_FRAME];
    double lean = lean_angle(frame);
    double target = -b->steer * kPi / 4;
    double k = clampd((b->roll_damping - 40) * 0.025, 0, 1);
    double rate = (1.5 - 0.5 * k) * std::fmin(std::fabs(lean - target), 0.0625) * 16;
    angular_motor(frame, body_axis(frame, 0, 0, 1), lean < target ? rate : -rate, 1000);

    steering_torque(b,
                    arcade_bar_command(b, caster_angle(b) - 0.5 * b->steer) * b->steering_strength);

    // A drag on a long tail lines the bike up with its travel.
    dVector3 tail;
    dBodyGetRelPointVel(frame, 0, 0, 20, tail);
    dBodyAddForceAtRelPos(frame, -0.25 * tail[0], -0.25 * tail[1], -0.25 * tail[2], 0, 0, 20);
}

// Turning a fallen-over bike at rest towards the auto pilot's target point: the rider
// yaws it round, lifting it off its wheels unless the target already lies almost ahead.
void pick_up(Bike *b, double v, double lean) {
    if (b->bump_timer > 0 || !(v < 5) || b->back_up > 0.125) return;
    if (!(std::fabs(lean) > kPi / 8 && std::fabs(lean) < 0.35 * kPi)) return;
    if (!bike_flag(b, BIKE_DAB_WHEN_STOPPED) || b->attempt_closed || !b->has_line_target) return;
    dBodyID frame = b->body[BODY_FRAME];
    V3 z = body_axis(frame, 0, 0, 1);
    double bx = z.x, bz = z.z, bb = bx * bx + bz * bz;
    if (!(bb > 1.0 / 1024)) return;
    bx /= std::sqrt(bb), bz /= std::sqrt(bb);
    V3 d = v3(b->line_target) - body_position(frame);
    double behind = d.x * bx + d.z * bz; // along the bike's backward direction
    double right = d.x * bz + d.z * -bx; // to its right
    double yaw = right >= 0 ? -kPi / 2 : kPi / 2;
    double full = 320.0 * b->total_mass;
    if (behind >= 0 || std::fabs(right) >= -behind / 4) {
        angular_motor(frame, V3{0, 1, 0}, yaw, full);
        WheelContact *wheels[2] = {&b->front_contact, &b->rear_contact};
        for (WheelContact *w : wheels)
            if (wheel_down(*w)) dBodyAddForce(w->body, 0, 32.0 * b->total_mass, 0);
    } else {
        // behind < 0 here, so the ratio is finite.
        angular_motor(frame, V3{0, 1, 0}, yaw, std::fabs(4 * right / behind) * full);
    }
}

// The foot on the ground pushes the leaning bike back towards upright: fully once it leans
// further than this speed allows, or while the rider steers to bring it up.
void foot_support(Bike *b, double v, double lean, double roll_rate) {
    double a = std::fabs(lean);
    double wanted = lean >= 0 ? -kPi / 8 : kPi / 8;
    if (a < kPi / 16) wanted *= a * 16 / kPi;
    double t = 0;
    if (wanted > 0 && roll_rate < wanted)
        t = -400;
    else if (wanted < 0 && roll_rate > wanted)
        t = 400;
    if (a < kPi / 32) t *= a * 32 / kPi;
    double k = clampd((a - 1.25 * allowed_lean(b, v, 32)) / 0.25, 0, 1);
    double side = lean >= 0 ? 1 : -1;
    double j = clampd((side * b->steer - 0.5) * 2, 0, 1);
    t *= k + j * (1 - k);
    if (t == 0) return;
    dBodyID frame = b->body[BODY_FRAME];
    if (body_axis(frame, 0, 1, 0).y >= 0.707) {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(t) / 8, 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, t, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(t), 0, 0, 4, 0);
    }
}

// Walking the bike backwards at a walking pace, stepping on every 128-tick stride.
static int walk_backwards(Bike *b, double v, int tick) {
    if (!(b->back_up > 0) || !(v < 5)) return 0;
    dBodyID frame = b->body[BODY_FRAME];
    double p = (1 - std::cos((tick & 127) * 2 * kPi / 127)) / 2;
    b->sit = 1;
    float target[3];
    put(target, body_axis(frame, 0, 0, 1) * (4 * p));
    hold_horizontal_velocity(frame, 2000, target);
    angular_motor(frame, V3{0, 1, 0}, -b->steer * p * kPi / 2, 2000);
    return 1;
}

// Dab when stopped: the rider sits and puts a foot down as the bike slows, and holds it
// on its brakes once it has all but stopped.
void dab_when_stopped(Bike *b, double v) {
    if (!bike_flag(b, BIKE_DAB_WHEN_STOPPED) || !(v <= b->max_dab_speed)) return;
    double lean = lean_angle(b->body[BODY_FRAME]);
    int driving = b->throttle != 0 && b->clutch != 0 && v >= 5 && std::fabs(lean) <= kPi / 16;
    if (driving) return;
    double d = b->max_dab_speed > 0 ? b->max_dab_speed : 1;
    b->sit = (float)std::fmax(b->sit, clampd(1 - v / d, 0, 1));
    if (v < 5 && (b->throttle == 0 || b->clutch == 0) && wheel_down(b->front_contact) &&
        wheel_down(b->rear_contact)) {
        b->front_brake = b->rear_brake = 1;
        const float still[3] = {0, 0, 0};
        hold_horizontal_velocity(b->body[BODY_FRAME], 1000, still);
    }
}

// The tether of a crashed rider's point to the bike.
void tether_points(dBodyID a, V3 pa, dBodyID b, V3 pb, double length) {
    float fa[3], fb[3];
    put(fa, pa), put(fb, pb);
    tether(a, fa, b, fb, (float)length);
}

void remount(Bike *b) {
    remount_rider(b);
    dBodyID frame = b->body[BODY_FRAME], rider = b->body[BODY_RIDER];
    // The rider comes back moving with his seat, so that the mount takes no jolt.
    V3 v = point_velocity(frame, body_position(rider));
    const dReal *w = dBodyGetAngularVel(frame);
    dBodySetLinearVel(rider, v.x, v.y, v.z);
    dBodySetAngularVel(rider, w[0], w[1], w[2]);
    settle_rider_history(b);
}

// The foot on the side the bike leans to goes back to its peg before the remount.
void pull_foot_to_peg(Bike *b) {
    dBodyID frame = b->body[BODY_FRAME];
    int side = lean_angle(frame) >= 0 ? 0 : 1;
    V3 peg = point_world(frame, v3(b->info.foot_peg_point[side]));
    LooseFoot &foot = b->loose_foot[side];
    V3 pos = v3(foot.pos);
    put(foot.pos, pos + (peg - pos) * (1.0 / 16));
    put(foot.vel, point_velocity(frame, peg));
}

// Lifts a foot that lies deeper than its own size (a quarter foot) above the ground. 1 when
// it did.
int stand_on_ground(const Bike *b, V3 *pos) {
    if (!b->terrain) return 0;
    double ground = terrain_height(b->terrain, (float)pos->x, (float)pos->z) + 0.25;
    if (!(pos->y < ground)) return 0;
    pos->y = ground;
    return 1;
}

// One loose foot over one tick: falling, stopped by the ground, and held within the leg's
// reach below the hip.
void move_loose_foot(Bike *b, LooseFoot &foot, int side) {
    V3 pos = v3(foot.pos), vel = v3(foot.vel);
    pos = pos + vel * h;
    vel.y -= 32 * h;
    if (stand_on_ground(b, &pos)) vel = V3{0, 0, 0};
    vel = vel * 0.9375;
    dBodyID rider = b->body[BODY_RIDER];
    V3 hip = point_world(rider, v3(b->info.hip_point[side]));
    V3 hip_vel = point_velocity(rider, hip);
    const BikeInfo &in = b->info;
    double reach = in.thigh + in.shin;
    V3 off = pos - hip;
    double dist = length(off);
    if (dist > reach) {
        V3 n = off * (1 / dist);
        pos = hip + n * reach;
        vel = vel - n * dot(vel, n) + n * dot(hip_vel, n);
    }
    V3 down = body_axis(rider, 0, -1, 0);
    V3 plane = hip + down;
    double below = dot(pos - plane, down);
    if (below < 0) {
        pos = pos - down * below;
        vel = vel - down * dot(vel, down) + down * dot(hip_vel, down);
    }
    // The leg's reach may have drawn the foot back into the ground of a rider lying on
    // it; the ground has the last word, and the leg stretches that little instead.
    if (stand_on_ground(b, &pos) && vel.y < 0) vel.y = 0;
    put(foot.pos, pos);
    put(foot.vel, vel);
}

} // namespace

double allowed_lean(const Bike *b, double v, int exponent) {
    if (!(v > 0)) return 0;
    double d = b->max_dab_speed;
    // At or above the dab speed first: below 15 ft/s the polynomial only holds under D, and
    // past it (a dab speed under 15 ft/s) it would turn negative and reverse the steering.
    if (v >= d) return 2 * kPi;
    double limit = b->roll_limit_angle;
    if (v < 15) {
        double q = 1 - v * v / (d * d);
        return limit * (1 - std::pow(q, exponent));
    }
    // 15 <= v < D, so D^2 - 225 > 0.
    double u = clampd((v * v - 225) / (d * d - 225), 0, 1);
    return limit + u * (2 * kPi - limit);
}

double caster_steer_command(const Bike *b) {
    if (!b->body[BODY_FRONT_WHEEL] || !b->joint[JOINT_STEERING]) return 0;
    return arcade_bar_command(b, caster_angle(b));
}

void hold_horizontal_velocity(dBodyID body, float max_force, const float target[3]) {
    V3 e = v3(dBodyGetLinearVel(body)) - v3(target);
    double size = length(e);
    if (size * size < 1.0 / 16) return;
    V3 f = e * (-clampd((size - 0.25) * 0.8, 0, 1) * max_force / size);
    dBodyAddForce(body, f.x, 0, f.z);
}

void tether(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3],
            float length_) {
    V3 a = point_world(body_a, v3(point_a));
    V3 b = body_b ? point_world(body_b, v3(point_b)) : v3(point_b);
    V3 n = b - a;
    double dist = length(n);
    if (!(dist > length_)) return;
    // The normal keeps its length: the rope pulls harder the farther apart its ends are.
    soft_contact(body_a, body_b, a, n, dist - length_, 5000, 500);
}

void settle_rider_history(Bike *b) {
    dBodyID rider = b->body[BODY_RIDER];
    if (!rider) return;
    const dReal *v = dBodyGetLinearVel(rider);
    for (auto &slot : b->rider_velocity_ring)
        for (int k = 0; k < 3; k++) slot[k] = (float)v[k];
}

void crash_test(Bike *b, int tick) {
    if (b->crash_timer >= 1 || !b->body[BODY_FRAME]) return;
    dBodyID frame = b->body[BODY_FRAME], rider = b->body[BODY_RIDER];
    V3 v = v3(dBodyGetLinearVel(rider));
    V3 slip = v - point_velocity(frame, body_position(rider));
    if (dot(slip, slip) > 961) {
        start_crash(b);
        return;
    }
    V3 before = v3(b->rider_velocity_ring[tick & 3]);
    V3 accel = (v - before) * 32 + V3{0, 32, 0};
    if (dot(accel, accel) > 1893376) start_crash(b);
}

void crashed_step(Bike *b) {
    if (!b->body[BODY_FRAME]) return;
    const BikeInfo &in = b->info;
    dBodyID frame = b->body[BODY_FRAME], head = b->body[BODY_FORK_UPPER];
    dBodyID rider = b->body[BODY_RIDER];
    V3 rv = v3(dBodyGetLinearVel(rider));
    if (dot(rv, rv) >= 4) {
        // Still tumbling: his hands keep hold of the bars, and he hits the bike he left.
        double arm = 0.875 * (in.upper_arm + in.forearm);
        for (int side = 0; side < 2; side++)
            tether_points(rider, v3(in.shoulder_point[side]), head, v3(in.grip_point[side]), arm);
        if (b->crash_timer == 512)
            tether_points(rider, V3{0, -0.570887, 0.670607}, head, V3{0, 1.145, 10.753}, 8);
        bike_bike_contacts(b->shape[BODY_RIDER], rider, b->shape[BODY_FRAME], frame, 0);
        bike_bike_contacts(b->shape[BODY_RIDER], rider, b->shape[BODY_FORK_UPPER], head, 0);
    } else {
        b->crash_timer--;
    }
    if (b->crash_timer <= 0) {
        b->crash_timer = 0;
        remount(b);
        return;
    }
    if (b->crash_timer < 512) {
        // Ropes that shorten as the rest runs out draw him back onto the seat.
        double rope = 5 * clampd((b->crash_timer - 128) / 384.0, 0, 1);
        V3 seat = rider_seat(b);
        const V3 arms[3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
        for (const V3 &a : arms) tether_points(frame, seat + a, rider, a, rope);
        if (b->crash_timer <= 319) pull_foot_to_peg(b);
    }
}

void start_crash(Bike *b) {
    // The feet start where they are while the rider is still on the bike.
    start_loose_feet(b);
    detach_rider(b);
    b->crash_timer = 512;
}

void start_loose_feet(Bike *b) {
    dBodyID rider = b->body[BODY_RIDER];
    if (!rider) return;
    float feet[2][3], weight[2];
    foot_points(b, feet, weight);
    for (int side = 0; side < 2; side++) {
        V3 v = point_velocity(rider, v3(feet[side]));
        for (int k = 0; k < 3; k++) b->loose_foot[side].pos[k] = feet[side][k];
        put(b->loose_foot[side].vel, v);
    }
}

void rider_ground_crash_test(Bike *b) {
    if (b->crash_timer >= 1) return;
    dBodyID rider = b->body[BODY_RIDER];
    dVector3 y;
    dBodyVectorToWorld(rider, 0, 1, 0, y);
    V3 v = v3(dBodyGetLinearVel(rider));
    if (y[1] < 0 && dot(v, v) > 25) start_crash(b);
}

void rider_springs(Bike *b) {
    // Off the bike the springs would haul the rider straight back: the crash owns him.
    if (!b->body[BODY_FRAME] || b->crash_timer > 0) return;
    dBodyID frame = b->body[BODY_FRAME], rider = b->body[BODY_RIDER];
    V3 y = body_axis(frame, 0, 1, 0), z = body_axis(frame, 0, 0, 1);
    V3 r = body_position(rider);
    V3 d = point_world(frame, rider_seat(b)) - r;
    double dy = dot(d, y), dz = dot(d, z);
    double scale = b->info.rider_mass * 0.21333333;

    double g = clampd(dy * (0.5 + 0.5 * b->sit) - b->lean, -0.75, 0.75);
    double e = dz - g, kp, kd;
    if (dz < -0.75 || dz > 0.75) {
        kp = kd = 2500;
    } else {
        kp = 600 * b->rider_forward_spring + 100 * std::fabs(e);
        kd = 0;
    }
    kp *= scale, kd *= scale;
    if (kp > 0) soft_contact(rider, frame, r, e >= 0 ? z : z * -1, std::fabs(e), kp, kd);

    double q = dy + 0.125 - 0.5 * b->sit;
    if (dy > 0.5 || dy < -0.75) {
        kp = kd = 2500;
    } else {
        kp = 400 * b->rider_vertical_spring;
        kd = 100 * b->rider_vertical_damping;
    }
    kp *= scale, kd *= scale;
    if (kp + kd > 0) soft_contact(rider, frame, r, q >= 0 ? y : y * -1, std::fabs(q), kp, kd);

    dJointID mount = b->joint[JOINT_RIDER_MOUNT];
    double damping = scale * (30 * b->rider_forward_damping + 5);
    dJointSetHinge2Param(mount, dParamSuspensionERP, 0);
    dJointSetHinge2Param(mount, dParamSuspensionCFM, 1 / damping);
}

// Walking backwards and the dab when stopped come before the rider springs, which read the
// sit they raise, and before the drive train, which reads the brakes they apply; they
// follow the crash step so that a rider who has just come off does neither.
void stopped_assists_step(Bike *b, int tick) {
    if (!b->body[BODY_FRAME] || b->crash_timer > 0) return;
    double v = frame_speed(b);
    if (!walk_backwards(b, v, tick)) dab_when_stopped(b, v);
}

void steering_step(Bike *b) {
    if (!b->body[BODY_FRAME]) return;
    if (b->crash_timer <= 0) {
        if (bike_flag(b, BIKE_ARCADE))
            arcade_steering(b);
        else
            normal_steering(b);
    }
    if (b->bump_timer > 0)
        b->bump_timer = std::fmax(0.0f, b->bump_timer - 1);
    else if (b->bump_timer < 0)
        b->bump_timer = std::fmin(0.0f, b->bump_timer + 1);
}

void dab_step(Bike *b) {
    if (!b->body[BODY_FRAME] || b->sit == 0 || b->crash_timer > 0) return;
    dBodyID frame = b->body[BODY_FRAME];
    if (!wheel_down(b->front_contact)) {
        // With the front wheel up the rider must still reach the ground with a leg.
        if (!b->terrain) return;
        if (!sphere_touches_ground(b->terrain, body_position(b->body[BODY_RIDER]),
                                   b->info.rider_pos[1] + 1))
            return;
    }
    double v = frame_speed(b), lean = lean_angle(frame);
    if (!(v <= b->max_dab_speed)) return;
    int both = wheel_down(b->front_contact) && wheel_down(b->rear_contact);
    if (!(v < 15 || (both && std::fabs(lean) >= 3 * kPi / 16))) return;
    b->foot_down = (float)std::fmin(1.0, b->foot_down + 8 * h);
    if (bike_flag(b, BIKE_ARCADE)) return;
    pick_up(b, v, lean);
    foot_support(b, v, lean, frame_spin(b).z);
}

void feet_step(Bike *b) {
    b->foot_down = (float)std::fmax(0.0, b->foot_down - 4 * h);
    if (b->crash_timer <= 0 || !b->body[BODY_FRAME]) return;
    // A fallen rider has his feet out.
    b->foot_down = (float)std::fmin(1.0, b->foot_down + 8 * h);
    for (int side = 0; side < 2; side++) move_loose_foot(b, b->loose_foot[side], side);
}

void rider_answer_pitch(Bike *b, double pitch_damping) {
    double pitch_rate = frame_spin(b).x; // negative while the nose drops
    set_lean(b, (float)std::max(-1.0, std::min(1.0, -pitch_damping * pitch_rate)));
    if (frame_speed(b) <= b->max_dab_speed) set_sit(b, 1);
}
