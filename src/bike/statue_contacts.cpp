// Bike shapes against fixed shapes on the track: sphere pairs as joints with the static world.
#include "bike/statue_contacts.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "track/shape_file.h"

#include <cmath>
#include <vector>

ShapePlacement shape_placement(const float pos[3], const float (*orient)[3]) {
    ShapePlacement at = {v3(pos), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    if (orient)
        for (int k = 0; k < 3; k++) at.axis[k] = v3(orient[k]);
    return at;
}

static V3 placed_point(const ShapePlacement &at, const float *local) {
    return at.origin + at.axis[0] * local[0] + at.axis[1] * local[1] + at.axis[2] * local[2];
}

// Whether a body's shape comes near enough the fixed one for any of their spheres to meet.
static int body_near_fixed(const Shape *shape, dBodyID body, const Shape *fixed,
                           const ShapePlacement &at) {
    if (!shape || !fixed || !body || shape->count == 0 || fixed->count == 0) return 0;
    // Written so that a position that is not a number never comes near.
    return length(body_position(body) - at.origin) <
           shape->bounding_radius + fixed->bounding_radius;
}

// The spheres of a body near the fixed shape against the fixed shape's, whose centres are
// given placed.
static int spheres_fixed_contacts(const Shape *shape, dBodyID body, const Shape *fixed,
                                  const ShapePlacement &at, const V3 *placed) {
    double reach = fixed->bounding_radius;
    int touched = 0;
    for (int i = 0; i < shape->count; i++) {
        const ShapeSphere &a = shape->spheres[i];
        dVector3 pa;
        dBodyGetRelPointPos(body, a.centre[0], a.centre[1], a.centre[2], pa);
        V3 ca = v3(pa);
        // A sphere clear of the fixed shape's bounding sphere meets none of its spheres.
        if (!(length(ca - at.origin) < a.radius + reach)) continue;
        for (int j = 0; j < fixed->count; j++) {
            const ShapeSphere &b = fixed->spheres[j];
            V3 cb = placed[j];
            V3 d = ca - cb;
            double dist = length(d), sum = a.radius + b.radius;
            if (!(dist < sum)) continue;
            double depth = sum - dist;
            V3 n = dist > 0 ? d * (1 / dist) : V3{0, 1, 0};
            V3 point = cb + n * (b.radius - depth / 2);
            double kp = std::fmin(a.kp, b.kp), kd = std::fmin(a.kd, b.kd);
            // A hand-made shape without stiffness falls back to the ground's softness
            // rather than an infinite CFM.
            if (!(kd + kp * kTickSeconds > 0)) kp = 2500, kd = 250;
            // The normal points from the fixed sphere to the body's: the body goes first.
            sphere_pair_joint(body, nullptr, point, n, depth, kp, kd,
                              std::fmin(a.friction, b.friction));
            g_contact_stats.statue_joints++;
            touched = 1;
        }
    }
    return touched;
}

// The fixed shape's sphere centres in the world.
static const V3 *place_fixed(const Shape *fixed, const ShapePlacement &at) {
    thread_local std::vector<V3> placed;
    placed.resize(fixed && fixed->count > 0 ? (size_t)fixed->count : 0);
    for (size_t j = 0; j < placed.size(); j++)
        placed[j] = placed_point(at, fixed->spheres[j].centre);
    return placed.data();
}

int shape_fixed_contacts(const Shape *shape, dBodyID body, const Shape *fixed,
                         const ShapePlacement &at) {
    if (!body_near_fixed(shape, body, fixed, at)) return 0;
    return spheres_fixed_contacts(shape, body, fixed, at, place_fixed(fixed, at));
}

int bike_fixed_shape_contacts(Bike *b, const Shape *fixed, const ShapePlacement &at) {
    if (!b->body[BODY_FRAME] || !fixed) return 0;
    static const int order[BIKE_BODY_COUNT] = {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRAME,
                                               BODY_FORK_UPPER,  BODY_FORK_LOWER, BODY_SWINGARM,
                                               BODY_RIDER};
    static const int part_bit[BIKE_BODY_COUNT] = {
        PART_FRAME,      PART_FRONT_WHEEL, PART_REAR_WHEEL, PART_FORK_UPPER,
        PART_FORK_LOWER, PART_SWINGARM,    PART_RIDER};
    // The fixed shape is placed once for all the bike's bodies, and only when one comes near.
    const V3 *placed = nullptr;
    int mask = 0;
    for (int body : order) {
        const Shape *shape = b->shape[body];
        if (!body_near_fixed(shape, b->body[body], fixed, at)) continue;
        if (!placed) placed = place_fixed(fixed, at);
        if (spheres_fixed_contacts(shape, b->body[body], fixed, at, placed)) mask |= part_bit[body];
    }
    return mask;
}
