// Whole-bike motion: moving and turning all seven bodies, saved velocities, extrapolation.
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "track/terrain.h"

// Copies each body's position and quaternion into last_pos and last_quat as floats, which
// extrapolate_bike later reads as its starting pose. The first null body ends the loop, so the
// bodies after it keep their older values.
void store_last_pose(Bike *b) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        if (!b->body[i]) return;
        const dReal *p = dBodyGetPosition(b->body[i]);
        const dReal *q = dBodyGetQuaternion(b->body[i]);
        for (int k = 0; k < 3; k++) b->last_pos[i][k] = (float)p[k];
        for (int k = 0; k < 4; k++) b->last_quat[i][k] = (float)q[k];
    }
}

// Adds the same offset to every body's position, so the bike moves as one piece. Velocities and
// orientations are left alone.
void move_bike(Bike *b, const float offset[3]) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        if (!b->body[i]) return;
        set_position(b->body[i], body_position(b->body[i]) + v3(offset));
    }
}

// A zero axis returns before any body is touched. Otherwise each body's orientation is set to q,
// and its position is rotated about the world origin rather than about the bike.
void rotate_bike(Bike *b, const float axis[3], float angle) {
    V3 a = unit(v3(axis));
    if (length(a) == 0) return;
    Quat q = axis_angle(a, angle);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        if (!b->body[i]) return;
        set_quaternion(b->body[i], q);
        set_position(b->body[i], rotate(q, body_position(b->body[i])));
    }
}

// Holds each body's linear and angular velocity for restore_velocities, which writes them back. A
// restore without an earlier save sets whatever the saved arrays already held.
void save_velocities(Bike *b) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        if (!b->body[i]) return;
        const dReal *v = dBodyGetLinearVel(b->body[i]), *w = dBodyGetAngularVel(b->body[i]);
        for (int k = 0; k < 3; k++) {
            b->saved_linear_vel[i][k] = (float)v[k];
            b->saved_angular_vel[i][k] = (float)w[k];
        }
    }
}

void restore_velocities(Bike *b) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        if (!b->body[i]) return;
        const float *v = b->saved_linear_vel[i], *w = b->saved_angular_vel[i];
        dBodySetLinearVel(b->body[i], v[0], v[1], v[2]);
        dBodySetAngularVel(b->body[i], w[0], w[1], w[2]);
    }
}

// Starts from the stored pose, not the current one. The shift is the frame's velocity times ticks
// * kTickSeconds; for example, a velocity x of 10 over 0.05 s gives a shift x of 0.5.
void extrapolate_bike(Bike *b, const Terrain *terrain, int ticks) {
    dBodyID frame = b->body[BODY_FRAME];
    if (!frame) return;
    V3 shift = v3(dBodyGetLinearVel(frame)) * (ticks * kTickSeconds);
    // The point one rear ring radius below the frame's centre must stay above the ground.
    dVector3 down;
    dBodyVectorToWorld(frame, 0, -1, 0, down);
    V3 low = v3(b->last_pos[BODY_FRAME]) + shift + v3(down) * b->info.rear_wheel.ring_radius;
    if (terrain && terrain->heights) {
        double ground = terrain_height(terrain, (float)low.x, (float)low.z);
        // If low.y is 1.2 and the ground is 1.5, shift.y grows by 0.3, lifting every body so that
        // point sits on the ground.
        if (low.y < ground) shift.y += ground - low.y;
    }
    for (int i = 0; i < BIKE_BODY_COUNT; i++) set_position(b->body[i], v3(b->last_pos[i]) + shift);
}
