// Bike against bike: sphere sets against sphere sets and against wheel rings, as joints
// or, once a bike has already touched another this tick, as clamped forces; bump timers.
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "track/shape_file.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One sphere of a pair test, in world coordinates.
struct WorldSphere {
    V3 centre;
    double radius, friction, kp, kd;
};

// The deepest contact a wheel ring took from another bike this tick.
struct RingTake {
    WheelContact *wheel; // the wheel whose record takes it, or null
    double depth;
    dJointID joint;
};

WorldSphere world_sphere(dBodyID body, const ShapeSphere &s) {
    dVector3 c;
    dBodyGetRelPointPos(body, s.centre[0], s.centre[1], s.centre[2], c);
    return WorldSphere{v3(c), s.radius, s.friction, s.kp, s.kd};
}

// One overlapping pair: a joint pushing the bodies apart, or equal and opposite forces.
// The normal runs from the first centre to the second. 1 when they overlapped.
int sphere_pair(const WorldSphere &a, dBodyID body_a, const WorldSphere &b, dBodyID body_b,
                int force_mode, RingTake *take) {
    V3 d = b.centre - a.centre;
    double reach = a.radius + b.radius, d2 = dot(d, d);
    // Most spheres of two bikes near each other are well apart: no root for those. The
    // slack leaves every pair near the touching distance to the exact test below.
    if (d2 > reach * reach * (1 + 1.0 / 1024)) return 0;
    double dist = length(d);
    if (!(dist < reach)) return 0;
    double depth = reach - dist;
    V3 n = dist > 0 ? d * (1 / dist) : V3{0, 1, 0};
    V3 point = a.centre + n * (a.radius - depth / 2);
    double kp = std::fmin(a.kp, b.kp), kd = std::fmin(a.kd, b.kd);
    if (force_mode) {
        dVector3 va, vb;
        dBodyGetPointVel(body_a, point.x, point.y, point.z, va);
        dBodyGetPointVel(body_b, point.x, point.y, point.z, vb);
        double closing = dot(v3(va) - v3(vb), n);
        double w = kp * depth + kd * closing;
        w = w < -1000 ? -1000 : w > 1000 ? 1000 : w;
        if (dBodyIsEnabled(body_b))
            dBodyAddForceAtPos(body_b, n.x * w, n.y * w, n.z * w, point.x, point.y, point.z);
        if (dBodyIsEnabled(body_a))
            dBodyAddForceAtPos(body_a, -n.x * w, -n.y * w, -n.z * w, point.x, point.y, point.z);
        g_contact_stats.pair_forces++;
    } else {
        // A contact joint pushes its first body along the normal: the second sphere's
        // body goes first, so that the two are pushed apart.
        dJointID j = sphere_pair_joint(body_b, body_a, point, n, depth, kp, kd,
                                       std::fmin(a.friction, b.friction));
        g_contact_stats.pair_joints++;
        if (take && take->wheel && depth > take->depth) {
            if (take->joint) dJointSetFeedback(take->joint, nullptr);
            dJointSetFeedback(j, &take->wheel->feedback);
            take->joint = j;
        }
    }
    if (take && take->wheel && depth > take->depth) {
        WheelContact *w = take->wheel;
        take->depth = depth;
        dVector3 pv;
        dBodyGetPointVel(w->body, point.x, point.y, point.z, pv);
        w->contact_pos[0] = (float)point.x, w->contact_pos[1] = (float)point.y;
        w->contact_pos[2] = (float)point.z;
        for (int k = 0; k < 3; k++) w->contact_vel[k] = (float)pv[k];
        w->normal[0] = (float)n.x, w->normal[1] = (float)n.y, w->normal[2] = (float)n.z;
        w->depth = (float)depth;
        if (force_mode) w->feedback = dJointFeedback{};
    }
    return 1;
}

// Slack on a shape's bound (a float) in the skip below: far above its rounding, far below
// any sphere's size.
constexpr double kShapeBoundSlack = 1.0 / 1024;

// One body's spheres in the world, as a pair of bikes needs them.
struct BodySpheres {
    const WorldSphere *sphere; // the shape's spheres placed in the world
    int count;
    V3 origin;    // the body's position: the centre of the shape's bound
    double bound; // the shape's bounding radius
};

// Sphere set against sphere set. A sphere of A farther from B's origin than its radius,
// B's bound and a slack cannot overlap any sphere of B: its row is skipped, as every test
// in it would fail.
int sphere_sets_contacts(const BodySpheres &a, dBodyID body_a, const BodySpheres &b, dBodyID body_b,
                         int force_mode) {
    int touched = 0;
    for (int i = 0; i < a.count; i++) {
        const WorldSphere &sa = a.sphere[i];
        double reach = sa.radius + b.bound + kShapeBoundSlack;
        V3 d = sa.centre - b.origin;
        if (dot(d, d) > reach * reach) continue;
        for (int j = 0; j < b.count; j++)
            touched |= sphere_pair(sa, body_a, b.sphere[j], body_b, force_mode, nullptr);
    }
    return touched;
}

// Places a shape's spheres into `store` and describes them.
BodySpheres place_spheres(const Shape *shape, dBodyID body, std::vector<WorldSphere> *store) {
    store->resize((size_t)shape->count);
    for (int k = 0; k < shape->count; k++)
        (*store)[(size_t)k] = world_sphere(body, shape->spheres[k]);
    return BodySpheres{store->data(), shape->count, body_position(body), shape->bounding_radius};
}

// The spheres of both bikes of a pair, each body's placed once when first needed.
struct PairSpheres {
    const Bike *bike[2];
    int placed[2][BIKE_BODY_COUNT];
    BodySpheres spheres[2][BIKE_BODY_COUNT];
};

const BodySpheres &pair_spheres(PairSpheres *p, int side, int body) {
    thread_local std::vector<WorldSphere> store[2][BIKE_BODY_COUNT];
    if (!p->placed[side][body]) {
        const Bike *b = p->bike[side];
        p->spheres[side][body] = place_spheres(b->shape[body], b->body[body], &store[side][body]);
        p->placed[side][body] = 1;
    }
    return p->spheres[side][body];
}

// Every sphere of a shape against a wheel's ring, taken as a sphere of the tube's radius
// at the ring point nearest to each sphere.
int shape_wheel_contacts(PairSpheres *pair, int body_a, WheelContact *wheel, int force_mode) {
    const Shape *shape = pair->bike[0]->shape[body_a];
    dBodyID body = pair->bike[0]->body[body_a];
    if (!shape || shape->count == 0) return 0;
    V3 c = body_position(wheel->body);
    double reach = wheel->ring_radius + wheel->section_radius;
    if (!(length(body_position(body) - c) < shape->bounding_radius + reach)) return 0;
    dVector3 axle;
    dBodyVectorToWorld(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], axle);
    V3 axis = unit(v3(axle));
    // A wheel resting on another bike counts as touching when the ground did not touch it.
    RingTake take = {wheel->ground_touch ? nullptr : wheel, wheel->ground_touch ? 0 : wheel->depth,
                     nullptr};
    const BodySpheres &placed = pair_spheres(pair, 0, body_a);
    int touched = 0;
    for (int k = 0; k < shape->count; k++) {
        const WorldSphere &s = placed.sphere[k];
        V3 ring = ring_point_nearest(c, axis, wheel->ring_radius, s.centre);
        WorldSphere tube = {ring, wheel->section_radius, 1, 25000, 2500};
        touched |= sphere_pair(s, body, tube, wheel->body, force_mode, &take);
    }
    return touched;
}

int frame_moving(const Bike *b) {
    V3 v = v3(dBodyGetLinearVel(b->body[BODY_FRAME]));
    return dot(v, v) >= 25;
}

} // namespace

void bike_contact_bound(const Bike *b, V3 *centre, double *radius) {
    *centre = body_position(b->body[BODY_FRAME]);
    double r = 0;
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        double reach = b->shape[i] ? b->shape[i]->bounding_radius : 0;
        if (i == BODY_FRONT_WHEEL || i == BODY_REAR_WHEEL) {
            const WheelContact &w = i == BODY_FRONT_WHEEL ? b->front_contact : b->rear_contact;
            reach = std::fmax(reach, w.ring_radius + w.section_radius);
        }
        r = std::fmax(r, length(body_position(b->body[i]) - *centre) + reach);
    }
    *radius = r;
}

int bike_bounds_overlap(V3 ca, double ra, V3 cb, double rb) {
    // Written so that a position that is not a number never overlaps.
    return length(ca - cb) < ra + rb;
}

int bike_bike_contacts(const Shape *shape_a, dBodyID body_a, const Shape *shape_b, dBodyID body_b,
                       int force_mode) {
    if (!shape_a || !shape_b || shape_a->count == 0 || shape_b->count == 0) return 0;
    double dist = length(body_position(body_a) - body_position(body_b));
    if (!(dist < shape_a->bounding_radius + shape_b->bounding_radius)) return 0;
    // Contacts and forces move no body, so the spheres stay where they are all through.
    thread_local std::vector<WorldSphere> store_a, store_b;
    BodySpheres a = place_spheres(shape_a, body_a, &store_a);
    BodySpheres b = place_spheres(shape_b, body_b, &store_b);
    return sphere_sets_contacts(a, body_a, b, body_b, force_mode);
}

void update_bump_timers(Bike *a, Bike *b, int mask_a, int mask_b) {
    if (mask_a & mask_b & PART_FRONT_END) {
        if (frame_moving(a)) a->bump_timer = std::fmax(a->bump_timer, 192.0f);
        if (frame_moving(b)) b->bump_timer = std::fmax(b->bump_timer, 192.0f);
    } else if (mask_a & PART_FRONT_END) {
        if (frame_moving(a)) a->bump_timer = std::fmax(a->bump_timer, 256.0f);
    } else if (mask_b & PART_FRONT_END) {
        if (frame_moving(b)) b->bump_timer = std::fmax(b->bump_timer, 256.0f);
    }
}

static int pair_contacts_near(Bike *a, Bike *b, int remote, int tick);

int bike_pair_contacts(Bike *a, Bike *b, int remote, int tick) {
    if (!a->body[BODY_FRAME] || !b->body[BODY_FRAME] || a == b) return 0;
    // Nothing of two bikes this far apart can touch, and the part tests need not run.
    V3 ca, cb;
    double ra, rb;
    bike_contact_bound(a, &ca, &ra);
    bike_contact_bound(b, &cb, &rb);
    if (!bike_bounds_overlap(ca, ra, cb, rb)) return 0;
    return pair_contacts_near(a, b, remote, tick);
}

// The pair's part tests, once their bounds overlap.
static int pair_contacts_near(Bike *a, Bike *b, int remote, int tick) {
    int force_mode = a->last_bike_contact_tick == tick || b->last_bike_contact_tick == tick;
    static const int a_order[BIKE_BODY_COUNT] = {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRAME,
                                                 BODY_FORK_UPPER,  BODY_FORK_LOWER, BODY_SWINGARM,
                                                 BODY_RIDER};
    static const int part_bit[BIKE_BODY_COUNT] = {
        PART_FRAME,      PART_FRONT_WHEEL, PART_REAR_WHEEL, PART_FORK_UPPER,
        PART_FORK_LOWER, PART_SWINGARM,    PART_RIDER};
    static const int b_shapes[] = {BODY_FRAME, BODY_FORK_UPPER, BODY_FORK_LOWER, BODY_SWINGARM,
                                   BODY_RIDER};
    // Contacts and forces move no body: each body's spheres are placed once for the pair.
    PairSpheres placed = {};
    placed.bike[0] = a, placed.bike[1] = b;
    int mask_a = 0, mask_b = 0;
    for (int body_a : a_order) {
        if (remote && body_a != BODY_FRONT_WHEEL) continue;
        const Shape *sa = a->shape[body_a];
        if (!sa || sa->count == 0) continue;
        dBodyID ba = a->body[body_a];
        int hit_a = 0;
        if (shape_wheel_contacts(&placed, body_a, &b->front_contact, force_mode)) {
            mask_b |= PART_FRONT_WHEEL, hit_a = 1;
        }
        if (!remote && shape_wheel_contacts(&placed, body_a, &b->rear_contact, force_mode)) {
            mask_b |= PART_REAR_WHEEL, hit_a = 1;
        }
        for (int body_b : b_shapes) {
            if (remote && body_b != BODY_FORK_UPPER && body_b != BODY_FORK_LOWER) continue;
            const Shape *sb = b->shape[body_b];
            dBodyID bb = b->body[body_b];
            if (!sb || sb->count == 0) continue;
            double dist = length(body_position(ba) - body_position(bb));
            if (!(dist < sa->bounding_radius + sb->bounding_radius)) continue;
            if (sphere_sets_contacts(pair_spheres(&placed, 0, body_a), ba,
                                     pair_spheres(&placed, 1, body_b), bb, force_mode)) {
                mask_b |= part_bit[body_b], hit_a = 1;
            }
        }
        if (hit_a) mask_a |= part_bit[body_a];
    }
    if (!mask_a && !mask_b) return 0;
    update_bump_timers(a, b, mask_a, mask_b);
    a->last_bike_contact_tick = b->last_bike_contact_tick = tick;
    memset(a->recent_line_ids, 0, sizeof a->recent_line_ids);
    memset(b->recent_line_ids, 0, sizeof b->recent_line_ids);
    return mask_a | mask_b << 8;
}

namespace {

// Heap sort of the bikes by descending key.
void sift_down(Bike **order, double *key, int root, int end) {
    while (2 * root + 1 < end) {
        int child = 2 * root + 1;
        if (child + 1 < end && key[child + 1] < key[child]) child++;
        if (!(key[child] < key[root])) return;
        std::swap(key[child], key[root]);
        std::swap(order[child], order[root]);
        root = child;
    }
}

void sort_fastest_first(Bike **order, double *key, int count) {
    // A min-heap, emptied from the back, leaves the largest keys first.
    for (int i = count / 2 - 1; i >= 0; i--) sift_down(order, key, i, count);
    for (int end = count - 1; end > 0; end--) {
        std::swap(key[0], key[end]);
        std::swap(order[0], order[end]);
        sift_down(order, key, 0, end);
    }
}

} // namespace

void field_pair_contacts(Bike **bikes, int count, int tick) {
    // Kept from tick to tick, so that the per-tick path allocates nothing once warm.
    thread_local std::vector<double> key, radius;
    thread_local std::vector<V3> centre;
    key.resize((size_t)count), radius.resize((size_t)count), centre.resize((size_t)count);
    for (int i = 0; i < count; i++) {
        V3 v = v3(dBodyGetLinearVel(bikes[i]->body[BODY_FRAME]));
        key[i] = dot(v, v);
    }
    sort_fastest_first(bikes, key.data(), count);
    // Each bike's bound once, so that the many pairs far apart cost a comparison each.
    for (int i = 0; i < count; i++) bike_contact_bound(bikes[i], &centre[i], &radius[i]);
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (bikes[i] != bikes[j] &&
                bike_bounds_overlap(centre[i], radius[i], centre[j], radius[j]))
                pair_contacts_near(bikes[i], bikes[j], 0, tick);
}

dJointID sphere_pair_joint(dBodyID first, dBodyID second, V3 point, V3 n, double depth, double kp,
                           double kd, double mu) {
    double erp, cfm;
    contact_softness(kp, kd, &erp, &cfm);
    dContact c = {};
    c.surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
    c.surface.mu = mu;
    c.surface.soft_erp = erp;
    c.surface.soft_cfm = cfm;
    c.geom.pos[0] = point.x, c.geom.pos[1] = point.y, c.geom.pos[2] = point.z;
    c.geom.normal[0] = n.x, c.geom.normal[1] = n.y, c.geom.normal[2] = n.z;
    c.geom.depth = depth;
    dJointID j = dJointCreateContact(g_physics.world, g_physics.contacts, &c);
    dJointAttach(j, first, second);
    return j;
}
