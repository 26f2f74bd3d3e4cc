// The upright hold of the ride core: a test and diagnostic aid keeping the frame upright.
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "ride.h"

#include <cmath>

// Joint motors only stop motion; this rate (1/s) also takes back what little drift the
// solver leaves, slowly enough not to jolt the bike.
static const double kHoldReturnRate = 4;
// Far above any torque or force the bike's own joints and contacts pass to the frame,
// so the hold never gives.
static const double kHoldMaxTorque = 1e5; // lbf ft
static const double kHoldMaxForce = 1e5;  // lbf

void ride_hold_upright_step(const Ride *ride) {
    const Bike *b = ride->bike;
    if (!b || !b->body[BODY_FRAME] || !g_physics.contacts) return;
    dBodyID frame = b->body[BODY_FRAME];
    double h0 = ride->hold_heading;
    V3 up = {0, 1, 0}, forward = {-std::sin(h0), 0, -std::cos(h0)};
    V3 right = cross(forward, up);
    V3 y = body_axis(frame, 0, 1, 0), fwd = body_axis(frame, 0, 0, -1);
    // A positive turn about the forward axis leans the frame to the right.
    double lean_right = std::asin(clampd(dot(y, right), -1, 1));
    double heading = std::atan2(-fwd.x, -fwd.z);
    double yaw_error = std::remainder(heading - h0, 2 * 3.14159265358979323846);

    // World-fixed axes: the frame's own axes would tilt with its pitch, and the pitch is
    // the rotation about the cross axis, which is left free because both held axes stay
    // square to it.
    dJointID turn = dJointCreateAMotor(g_physics.world, g_physics.contacts);
    dJointAttach(turn, frame, nullptr);
    dJointSetAMotorMode(turn, dAMotorUser);
    dJointSetAMotorNumAxes(turn, 2);
    dJointSetAMotorAxis(turn, 0, 0, up.x, up.y, up.z);
    dJointSetAMotorAxis(turn, 1, 0, forward.x, forward.y, forward.z);
    dJointSetAMotorParam(turn, dParamVel, -kHoldReturnRate * yaw_error);
    dJointSetAMotorParam(turn, dParamFMax, kHoldMaxTorque);
    dJointSetAMotorParam(turn, dParamVel2, -kHoldReturnRate * lean_right);
    dJointSetAMotorParam(turn, dParamFMax2, kHoldMaxTorque);

    V3 p = body_position(frame);
    double off = (p.x - ride->hold_x) * right.x + (p.z - ride->hold_z) * right.z;
    dJointID side = dJointCreateLMotor(g_physics.world, g_physics.contacts);
    dJointAttach(side, frame, nullptr);
    dJointSetLMotorNumAxes(side, 1);
    dJointSetLMotorAxis(side, 0, 0, right.x, right.y, right.z);
    dJointSetLMotorParam(side, dParamVel, -kHoldReturnRate * off);
    dJointSetLMotorParam(side, dParamFMax, kHoldMaxForce);
}
