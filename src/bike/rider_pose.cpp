// The rider's pose: where his feet are (the simulation needs them too), the limb solver, the
// skeleton that skins the rider models and where the head looks.
#include "bike/rider_pose.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/rider.h"
#include "track/terrain.h"

#include <cmath>

static const double kPi = 3.14159265358979323846;

void body_point_world(dBodyID body, const float point[3], float out[3]) {
    put(out, point_world(body, v3(point)));
}

void foot_points(const Bike *b, float feet[2][3], float weight[2]) {
    weight[0] = weight[1] = 0;
    dBodyID frame = b->body[BODY_FRAME], rider = b->body[BODY_RIDER];
    if (!frame || !rider) {
        for (int side = 0; side < 2; side++) put(feet[side], v3(b->info.foot_peg_point[side]));
        return;
    }
    const BikeInfo &in = b->info;
    int c = b->crash_timer;
    double f = b->foot_down;

    // Off the bike the feet come off the pegs, lifted and spread, the more the longer
    // the rider has still to rest.
    V3 peg[2];
    for (int side = 0; side < 2; side++) {
        V3 p = v3(in.foot_peg_point[side]);
        if (c >= 1) {
            double k = clampd(c, 1, 128);
            double spread = 0.5 * clampd((k / 128 - 0.5) * 2, 0, 1);
            double lift = clampd(k / 64, 0, 1), back = clampd(k / 96, 0, 1);
            p.x += side == 0 ? -spread : spread;
            p.y += 1.75 * lift;
            p.z += back;
        }
        peg[side] = point_world(frame, p);
    }
    V3 foot[2] = {peg[0], peg[1]};

    if (f != 0 && c < 128) {
        double lean = lean_angle(frame);
        double k = clampd(std::fabs(lean) * 4 / kPi, 0, 1);
        V3 z = body_axis(frame, 0, 0, 1);
        double forward = -dot(v3(dBodyGetLinearVel(frame)), z);
        double g = clampd(forward / 15, 0, 1);
        // Behind the hip when slow, ahead of it when fast; further out when upright.
        double reach = 2.5 * k * (1.25 * g - 0.25);
        V3 ahead = {-z.x, 0, -z.z};
        V3 hip[2] = {point_world(rider, v3(in.hip_point[0])),
                     point_world(rider, v3(in.hip_point[1]))};
        V3 across = hip[1] - hip[0];
        across.y = 0;
        const double out_share = 0.5 - 0.5 * k;
        const int down[2] = {lean > -0.1, lean < 0.1};
        for (int side = 0; side < 2; side++) {
            // Without a ground to stand on the foot stays on its peg.
            if (!down[side] || !b->terrain) continue;
            V3 target = side == 0 ? hip[0] - across * out_share : hip[1] + across * out_share;
            target = target + ahead * reach;
            target.y = terrain_height(b->terrain, (float)target.x, (float)target.z) + 0.125;
            foot[side] = peg[side] + (target - peg[side]) * f;
            weight[side] = (float)f;
        }
    }

    if (c > 0) {
        double e = clampd(2.0 * c - 128, 1, 128) / 128;
        for (int side = 0; side < 2; side++) {
            foot[side] = foot[side] + (v3(b->loose_foot[side].pos) - foot[side]) * e;
            weight[side] = 1;
        }
    }
    for (int side = 0; side < 2; side++) put(feet[side], foot[side]);
}

// ---- the drawn pose ----

namespace {

const double kTiny = 1e-9;

// v's part square to the unit vector x, made unit; the fallbacks are tried in turn when v
// lies along x (the rider-body axes), so a degenerate pose still gives an orthonormal frame.
V3 square_unit(V3 v, V3 x, V3 f1, V3 f2) {
    const V3 tries[3] = {v, f1, f2};
    for (const V3 &t : tries) {
        V3 s = t - x * dot(t, x);
        if (length(s) > 1e-6) return unit(s);
    }
    // x itself is degenerate or everything is along it: any axis square to it.
    V3 c = std::fabs(x.x) < 0.9 ? cross(x, V3{1, 0, 0}) : cross(x, V3{0, 1, 0});
    return length(c) > kTiny ? unit(c) : V3{0, 1, 0};
}

V3 unit_or(V3 v, V3 fallback) {
    return length(v) > kTiny ? unit(v) : fallback;
}

V3 pose_point(const BodyPose &b, const float *p) {
    V3 out = v3(b.pos);
    for (int k = 0; k < 3; k++) out = out + v3(b.axis[k]) * p[k];
    return out;
}

V3 pose_point(const BodyPose &b, V3 p) {
    const float q[3] = {(float)p.x, (float)p.y, (float)p.z};
    return pose_point(b, q);
}

void body_pose(dBodyID body, BodyPose *out) {
    put(out->pos, body_position(body));
    for (int k = 0; k < 3; k++) put(out->axis[k], body_axis(body, k == 0, k == 1, k == 2));
}

// Stores a rotation from the images of the bone's x, y, z axes (column-major).
void put_rotation(float *r, V3 x, V3 y, V3 z) {
    put(r, x), put(r + 3, y), put(r + 6, z);
}

V3 solve(V3 root, double a, V3 end, double b, V3 hint) {
    float r[3], e[3], h[3], j[3];
    put(r, root), put(e, end), put(h, hint);
    two_bone_solve(r, (float)a, e, (float)b, h, j);
    return v3(j);
}

} // namespace

void two_bone_solve(const float root[3], float a, const float end[3], float b, const float hint[3],
                    float joint[3]) {
    V3 p = v3(root), q = v3(end), h = v3(hint);
    V3 along = q - p;
    double d = length(along);
    // With the end on the root the line is the hint's; with both on it, straight down.
    V3 u = d > kTiny ? along * (1 / d) : unit_or(h - p, V3{0, -1, 0});
    double reach = 0.95 * ((double)a + b);
    if (d > reach) d = reach;
    double g = d > kTiny ? ((double)a * a + d * d - (double)b * b) / (2 * d) : -(double)a;
    // Nearer than |a - b| there is no triangle: fold the joint back along the line.
    g = clampd(g, -std::fabs((double)a), std::fabs((double)a));
    V3 w = square_unit(h - p, u, V3{0, 0, -1}, V3{1, 0, 0});
    double side = std::sqrt(std::fmax(0.0, (double)a * a - g * g));
    put(joint, p + u * g + w * side);
}

int rider_draw_pose(const Bike *bike, BodyPose *rider) {
    dBodyID rb = bike->body[BODY_RIDER], head = bike->body[BODY_FORK_UPPER];
    if (!rb || !head) return 0;
    const BikeInfo &in = bike->info;
    body_pose(rb, rider);
    V3 shoulder = (v3(in.shoulder_point[0]) + v3(in.shoulder_point[1])) * 0.5;
    V3 grip = (v3(in.grip_point[0]) + v3(in.grip_point[1])) * 0.5;
    double dist = length(pose_point(*rider, shoulder) - point_world(head, grip));
    if (!(dist < 1.25)) return 1;
    // Crowded against the bar, he is drawn sitting back, turned about his left hip.
    double k = std::fmin(1.0, 1.25 - dist);
    V3 hip = pose_point(*rider, in.hip_point[0]);
    V3 x = v3(rider->axis[0]), y = v3(rider->axis[1]), z = v3(rider->axis[2]);
    y = unit_or(y + z * (0.375 * k), y);
    z = unit_or(cross(x, y), z);
    y = cross(z, x);
    put(rider->axis[1], y), put(rider->axis[2], z);
    V3 offset = x * in.hip_point[0][0] + y * in.hip_point[0][1] + z * in.hip_point[0][2];
    put(rider->pos, hip - offset);
    return 1;
}

int pose_rider_skeleton_at(const Bike *bike, const BodyPose &rider, RiderSkeleton *out) {
    dBodyID head = bike->body[BODY_FORK_UPPER];
    if (!head || !bike->body[BODY_FRAME]) return 0;
    const BikeInfo &in = bike->info;
    V3 rx = v3(rider.axis[0]), ry = v3(rider.axis[1]), rz = v3(rider.axis[2]);
    V3 ls = pose_point(rider, in.shoulder_point[0]), rs = pose_point(rider, in.shoulder_point[1]);
    V3 lh = pose_point(rider, in.hip_point[0]), rh = pose_point(rider, in.hip_point[1]);
    V3 lg = point_world(head, v3(in.grip_point[0])), rg = point_world(head, v3(in.grip_point[1]));
    V3 sc = (ls + rs) * 0.5, hc = (lh + rh) * 0.5;
    V3 across = rg - lg;

    // Elbows back and out, the lower side's dropping, the right one lower with the throttle.
    double s = rs.y - ls.y;
    V3 hint_l =
        pose_point(rider, v3(in.shoulder_point[0]) + V3{-0.5, -(1 + 1.5 * std::fmax(0.0, s)), 2}) -
        across;
    V3 hint_r =
        pose_point(rider,
                   v3(in.shoulder_point[1]) +
                       V3{0.5, -(0.9 + 1.5 * std::fmax(0.0, -s) + 0.125 * bike->throttle), 2}) +
        across;
    V3 le = solve(ls, in.upper_arm, lg, in.forearm, hint_l);
    V3 re = solve(rs, in.upper_arm, rg, in.forearm, hint_r);

    // Knees forward and out.
    float feet_f[2][3], weight[2];
    foot_points(bike, feet_f, weight);
    V3 lf = v3(feet_f[0]), rf = v3(feet_f[1]);
    V3 lk =
        solve(lh, in.thigh, lf, in.shin, pose_point(rider, v3(in.hip_point[0]) + V3{-0.5, 0, -2}));
    V3 rk =
        solve(rh, in.thigh, rf, in.shin, pose_point(rider, v3(in.hip_point[1]) + V3{0.5, 0, -2}));

    // A planted foot turns its shin into the leg's plane; on the peg it stays square to
    // the hips.
    V3 h = rh - lh;
    V3 twist[2];
    const V3 hip[2] = {lh, rh}, knee[2] = {lk, rk}, foot[2] = {lf, rf};
    for (int side = 0; side < 2; side++) {
        V3 n = cross(hip[side] - knee[side], foot[side] - knee[side]);
        twist[side] = dot(n, n) >= 0.001 ? h + (n - h) * weight[side] : h;
    }
    V3 spine = unit_or(sc - hc, ry);

    // Bone frames; every fallback is a rider-body axis, so a degenerate limb still turns
    // with the rider.
    V3 x, y, z;
    x = unit_or(le - lg, rx * -1);
    y = square_unit(cross(lg - rg, x), x, ry, rz);
    put_rotation(out->rotation[0], x, y, cross(x, y));
    x = unit_or(rg - re, rx * -1);
    y = square_unit(cross(rg - lg, x), x, ry, rz);
    put_rotation(out->rotation[1], x, y, cross(x, y));
    x = unit_or(ls - le, rx);
    z = square_unit(cross(x, spine), x, rz, ry);
    put_rotation(out->rotation[2], x, cross(z, x), z);
    x = unit_or(re - rs, rx);
    z = square_unit(cross(x, spine), x, rz, ry);
    put_rotation(out->rotation[3], x, cross(z, x), z);
    for (int side = 0; side < 2; side++) {
        y = unit_or(knee[side] - foot[side], ry);
        z = square_unit(cross(twist[side], y), y, rz, rx);
        put_rotation(out->rotation[4 + side], cross(y, z), y, z);
        y = unit_or(hip[side] - knee[side], ry);
        z = square_unit(cross(h, y), y, rz, rx);
        put_rotation(out->rotation[6 + side], cross(y, z), y, z);
    }
    y = square_unit(spine, rx, ry, rz);
    put_rotation(out->rotation[8], rx, y, cross(rx, y));

    const V3 at[RIDER_BONES] = {le, re, ls, rs, lk, rk, lh, rh, hc};
    for (int b = 0; b < RIDER_BONES; b++) put(out->position[b], at[b]);
    return 1;
}

int pose_rider_skeleton(const Bike *bike, RiderSkeleton *out) {
    BodyPose rider;
    return rider_draw_pose(bike, &rider) && pose_rider_skeleton_at(bike, rider, out);
}

int head_frame_at(const Bike *bike, const BodyPose &rider, float position[3], float rotation[9]) {
    dBodyID rb = bike->body[BODY_RIDER];
    if (!rb) return 0;
    put(position, pose_point(rider, bike->info.head_point));
    V3 x = v3(rider.axis[0]), y = v3(rider.axis[1]), z = v3(rider.axis[2]);
    V3 v = v3(dBodyGetLinearVel(rb));
    // Riding backwards he keeps looking the bike's way.
    if (dot(z, v) >= 0) v = v - z * dot(z, v);
    V3 d = z - v;
    V3 w = length(d) < 32 ? z - v * (length(d) / 32) : d;
    const double root = std::sqrt(3.25);
    V3 up0 = (y * 1.5 - z) * (1 / root), back0 = (z + y * 1.5) * (1 / root);
    double r = std::sqrt(w.x * w.x + w.z * w.z);
    // Lying still with his back on the ground nothing is horizontal: the neutral look.
    V3 look =
        r > kTiny ? unit(V3{w.x, std::fmax(0.0, r * (60 - r) * 7 / 1200) + r / 4, w.z}) : back0;
    const V3 world_up = {0, 1, 0};
    V3 up = length(world_up - up0) <= 0.5 ? world_up : up0 + unit(world_up - up0) * 0.5;
    V3 l1 = look + up0 * (2 * dot(up0, look));
    if (length(l1 - back0) > 0.75) l1 = back0 + unit(l1 - back0) * 0.75;
    V3 l2 = l1 - up0 * ((2.0 / 3) * dot(up0, l1));
    V3 hz = unit_or(l2, back0);
    V3 hx = square_unit(cross(up, hz), hz, x, y);
    V3 hy = cross(hz, hx);
    put_rotation(rotation, hx, hy, hz);
    return 1;
}

int head_frame(const Bike *bike, float position[3], float rotation[9]) {
    BodyPose rider;
    return rider_draw_pose(bike, &rider) && head_frame_at(bike, rider, position, rotation);
}
