// Fuzz target of the rider's drawn pose: arbitrary finite body poses, velocities, crash and
// dab states must give finite bones with orthonormal rotations and a finite head frame.
//
// Input: per body 13 two-byte words (position, quaternion, linear velocity, three spare),
// then crash timer, foot down, throttle and the two loose feet.
#include "fuzz_reader.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "bike/rider_pose.h"

#include <cmath>
#include <cstdint>

namespace {

void check_rotation(const float *r) {
    for (int k = 0; k < 9; k++)
        if (!std::isfinite(r[k])) __builtin_trap();
    for (int a = 0; a < 3; a++) {
        for (int b = 0; b < 3; b++) {
            double d = (double)r[a * 3] * r[b * 3] + (double)r[a * 3 + 1] * r[b * 3 + 1] +
                       (double)r[a * 3 + 2] * r[b * 3 + 2];
            if (std::fabs(d - (a == b)) > 1e-3) __builtin_trap();
        }
    }
}

Bike *the_bike() {
    static Bike *bike = nullptr;
    if (!bike) {
        physics_world_create();
        bike = new Bike();
        build_bike_bodies(bike);
        reset_bike_pose(bike);
    }
    return bike;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bike *b = the_bike();
    FuzzReader in = {data, size};
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        dBodyID body = b->body[i];
        double p[3], q[4], v[3];
        for (double &x : p) x = in.word(-1000, 1000);
        for (double &x : q) x = in.word(-1, 1);
        for (double &x : v) x = in.word(-300, 300);
        for (int k = 0; k < 3; k++) in.word(0, 1);
        double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (n < 1e-3) q[0] = 1, q[1] = q[2] = q[3] = 0, n = 1;
        dQuaternion dq = {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
        dBodySetPosition(body, p[0], p[1], p[2]);
        dBodySetQuaternion(body, dq);
        dBodySetLinearVel(body, v[0], v[1], v[2]);
    }
    b->crash_timer = (int)in.byte() * 2;
    b->foot_down = (float)in.word(0, 1);
    b->throttle = (float)in.word(0, 1);
    for (int side = 0; side < 2; side++)
        for (int k = 0; k < 3; k++) b->loose_foot[side].pos[k] = (float)in.word(-1000, 1000);

    RiderSkeleton s;
    if (!pose_rider_skeleton(b, &s)) __builtin_trap();
    for (int k = 0; k < RIDER_BONES; k++) {
        check_rotation(s.rotation[k]);
        for (float x : s.position[k])
            if (!std::isfinite(x)) __builtin_trap();
    }
    float pos[3], rot[9];
    if (!head_frame(b, pos, rot)) __builtin_trap();
    check_rotation(rot);
    for (float x : pos)
        if (!std::isfinite(x)) __builtin_trap();
    return 0;
}
