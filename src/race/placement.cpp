// Bike placement on the ground and the launch of a placed bike.
#include "race/placement.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/rider.h"
#include "track/shape_file.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

// Placement counts a wheel as resting, not cutting in, up to this depth: a torus set down
// exactly on the ground reports rounding-error depths.
static const double kRestingDepth = 0.01;
static const double kPlaceStep = 0.25;
static const int kPlaceMaxSteps = 2000; // 500 ft: beyond any terrain's relief

// ---- placing ----

static V3 wheel_axle_world(const WheelContact &w) {
    return unit(body_axis(w.body, w.axle[0], w.axle[1], w.axle[2]));
}

static int wheel_cuts_ground(const Terrain *t, const WheelContact &w) {
    GroundHit hit;
    return find_wheel_contact(t, &w, &hit) && hit.depth > kRestingDepth;
}

static int shape_cuts_ground(const Terrain *t, const Shape *shape, dBodyID body) {
    if (!shape) return 0;
    for (int k = 0; k < shape->count; k++) {
        const ShapeSphere &s = shape->spheres[k];
        dVector3 c;
        dBodyGetRelPointPos(body, s.centre[0], s.centre[1], s.centre[2], c);
        GroundHit hit;
        if (sphere_ground_query(t, v3(c), s.radius, &hit) && hit.depth > 0) return 1;
    }
    return 0;
}

static int bike_cuts_ground(const Bike *b, const Terrain *t) {
    if (wheel_cuts_ground(t, b->front_contact) || wheel_cuts_ground(t, b->rear_contact)) return 1;
    static const int bodies[] = {BODY_FRAME, BODY_FORK_UPPER, BODY_FORK_LOWER, BODY_SWINGARM,
                                 BODY_RIDER};
    for (int i : bodies)
        if (shape_cuts_ground(t, b->shape[i], b->body[i])) return 1;
    return 0;
}

// How far a wheel must rise for the lowest point of its tire to reach the ground under it.
static double wheel_lift(const Terrain *t, const WheelContact &w) {
    V3 c = body_position(w.body);
    double ground = terrain_height(t, (float)c.x, (float)c.z);
    return ground - (c.y - w.ring_radius - w.section_radius);
}

void place_bike(Bike *b, const Terrain *t, double x, double z, double heading, double lean) {
    reset_bike_pose(b);
    const float up[3] = {0, 1, 0};
    if (lean == 0) {
        rotate_bike(b, up, (float)heading);
    } else {
        // The roll about the reset bike's own forward axis first, then the heading: one
        // rotation, since rotate_bike sets the orientation rather than adding to it. A
        // positive turn about +z raises the frame's x axis (its right side): leaning left.
        Quat q = axis_angle(V3{0, 1, 0}, heading) * axis_angle(V3{0, 0, 1}, lean);
        double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        const float axis[3] = {(float)(q.x / s), (float)(q.y / s), (float)(q.z / s)};
        rotate_bike(b, axis, (float)(2 * std::atan2(s, q.w)));
    }
    V3 frame = body_position(b->body[BODY_FRAME]);
    float to_place[3] = {(float)(x - frame.x), 0, (float)(z - frame.z)};
    move_bike(b, to_place);
    float lift[3] = {
        0, (float)std::max(wheel_lift(t, b->front_contact), wheel_lift(t, b->rear_contact)), 0};
    move_bike(b, lift);
    const float step[3] = {0, (float)kPlaceStep, 0};
    for (int k = 0; k < kPlaceMaxSteps && bike_cuts_ground(b, t); k++) move_bike(b, step);
    store_last_pose(b);
}

void launch_bike(Bike *b, double speed) {
    dBodyID frame = b->body[BODY_FRAME];
    if (!frame) return;
    V3 v = unit(body_axis(frame, 0, 0, -1)) * speed;
    for (int i = 0; i < BIKE_BODY_COUNT; i++) dBodySetLinearVel(b->body[i], v.x, v.y, v.z);
    // Rolling without slip: the tire's lowest point stands still, so the wheel turns
    // backwards about its +x axle at speed over the outer radius.
    const WheelContact *wheels[2] = {&b->front_contact, &b->rear_contact};
    for (const WheelContact *w : wheels) {
        V3 spin = wheel_axle_world(*w) * (-speed / (w->ring_radius + w->section_radius));
        dBodySetAngularVel(w->body, spin.x, spin.y, spin.z);
    }
    // A rider set in motion by hand has hit nothing: the crash test must not read the
    // launch as a blow.
    settle_rider_history(b);
}

