// Ground contacts of one bike: tire friction, stiffness and rolling resistance, body
// shapes against the terrain, the grip factor and the lean angle.
#include "bike/ground_contact.h"
#include "bike/bike_math.h"
#include "bike/bike.h"
#include "bike/bike_steps.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "track/shape_file.h"
#include "platform/log.h"
#include "track/terrain.h"

#include <cmath>

// Counts every ground contact joint made by the wheel and shape paths below; nothing in this file
// resets it.
ContactStats g_contact_stats;

// Turns a spring kp and damper kd into the solver's per-tick ERP and CFM over one tick h; when
// kp·h equals kd, erp comes out as one half.
void contact_softness(double kp, double kd, double *erp, double *cfm) {
    double h = kTickSeconds;
    *cfm = 1 / (kd + kp * h);
    *erp = kp * h / (kd + kp * h);
}

// Penetration as a share of the tire's section radius, clamped to 0..1 and cubed, so stiffness
// rises slowly at first. At half the radius c³ is 0.125, giving kp 4000 and kd 487.5. A section
// radius of zero or less counts as fully compressed: kp 25000, kd 2500.
void tire_stiffness(double depth, double section_radius, double *kp, double *kd) {
    double c = section_radius > 0 ? depth / section_radius : 1;
    c = c < 0 ? 0 : c > 1 ? 1 : c;
    double c3 = c * c * c;
    *kp = 1000 + 24000 * c3;
    *kd = 200 + 2300 * c3;
}

const Tile *contact_tile(const Terrain *t, double x, double z) {
    return terrain_surface_at(t, (float)x, (float)z);
}

// Only the position is checked; a body whose position is not finite gets no contacts.
static int body_finite(dBodyID body) {
    const dReal *p = dBodyGetPosition(body);
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

int find_wheel_contact(const Terrain *t, const WheelContact *w, GroundHit *out) {
    dVector3 axis;
    dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], axis);
    return find_torus_contact(t, body_position(w->body), v3(axis), w->ring_radius,
                              w->section_radius, out);
}

// ground_touch is cleared first. On a miss only depth is reset, so the other contact fields keep
// last tick's values. A hit makes one contact joint against the static world, with its feedback
// written into w->feedback.
int make_wheel_contact(const Terrain *t, WheelContact *w, float grip) {
    w->ground_touch = 0;
    GroundHit hit;
    if (!find_wheel_contact(t, w, &hit)) {
        w->depth = 0;
        return 0;
    }
    dVector3 pv;
    dBodyGetPointVel(w->body, hit.point.x, hit.point.y, hit.point.z, pv);
    V3 vel = v3(pv), n = hit.normal;
    put(w->contact_pos, hit.point);
    put(w->contact_vel, vel);
    put(w->normal, n);
    w->depth = (float)hit.depth;
    w->ground_touch = 1;

    const Tile *tile = contact_tile(t, hit.point.x, hit.point.z);
    // Friction depends on the tile under the contact point and on the speed of the wheel's surface
    // there.
    double mu = tile_friction(tile, (float)length(vel));
    double kp, kd, erp, cfm;
    tire_stiffness(hit.depth, w->section_radius, &kp, &kd);
    contact_softness(kp, kd, &erp, &cfm);

    // Friction direction 1 along the slip; for a wheel that barely slips, across the
    // wheel, so that the two directions stay the rolling and the lateral one.
    V3 dir = cross(n, vel);
    // A squared length below 1/1024 means the slip across the normal is too small to give a steady
    // direction.
    if (dot(dir, dir) < 1.0 / 1024) {
        dVector3 axle;
        dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], axle);
        dir = cross(n, v3(axle));
    }
    dContact c = {};
    c.surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
    c.surface.mu = mu * grip;
    c.surface.soft_erp = erp;
    c.surface.soft_cfm = cfm;
    // If the axle also lies along the normal, dir stays zero and the solver chooses its own
    // friction directions.
    if (dot(dir, dir) > 0) {
        dir = unit(dir);
        c.surface.mode |= dContactFDir1;
        c.fdir1[0] = dir.x, c.fdir1[1] = dir.y, c.fdir1[2] = dir.z;
    }
    c.geom.pos[0] = hit.point.x, c.geom.pos[1] = hit.point.y, c.geom.pos[2] = hit.point.z;
    c.geom.normal[0] = n.x, c.geom.normal[1] = n.y, c.geom.normal[2] = n.z;
    c.geom.depth = hit.depth;
    dJointID j = dJointCreateContact(g_physics.world, g_physics.contacts, &c);
    dJointAttach(j, w->body, nullptr);
    dJointSetFeedback(j, &w->feedback);
    g_contact_stats.ground_joints++;

    // Rolling resistance, fading out linearly below 1 ft/s.
    V3 v = v3(dBodyGetLinearVel(w->body));
    // Only the part of the wheel centre's velocity along the ground plane resists rolling.
    V3 vt = v - n * dot(v, n);
    double s = length(vt);
    float low, high;
    tile_roll_resist(tile, (float)s, &low, &high);
    // Above 1 ft/s vt becomes a unit vector, so the force is constant. Below it vt keeps its
    // length, so at 0.5 ft/s half the force applies.
    if (s > 1) vt = vt * (1 / s);
    // The resistance blends from the low to the high value with how deep the tire sits. With a
    // share of 0.25, low 2 and high 10, the force is 4.
    double share = hit.depth / w->section_radius;
    share = share > 1 ? 1 : share;
    V3 f = vt * -(low + (high - low) * share);
    dBodyAddForce(w->body, f.x, f.y, f.z);
    return 1;
}

// The bounding-radius reach test skips every per-sphere query for a body that is far from the
// ground. Each sphere that touches gets its own joint, with fixed softness and that sphere's
// friction.
int shape_ground_contacts(const Shape *shape, dBodyID body, const Terrain *t) {
    if (!shape || !body) return 0;
    if (!ground_within_reach(t, body_position(body), shape->bounding_radius)) return 0;
    double erp, cfm;
    contact_softness(2500, 250, &erp, &cfm);
    int touched = 0;
    for (int k = 0; k < shape->count; k++) {
        const ShapeSphere &s = shape->spheres[k];
        dVector3 centre;
        dBodyGetRelPointPos(body, s.centre[0], s.centre[1], s.centre[2], centre);
        GroundHit hit;
        if (!sphere_ground_query(t, v3(centre), s.radius, &hit)) continue;
        dContact c = {};
        c.surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
        c.surface.mu = s.friction;
        c.surface.soft_erp = erp;
        c.surface.soft_cfm = cfm;
        c.geom.pos[0] = hit.point.x, c.geom.pos[1] = hit.point.y, c.geom.pos[2] = hit.point.z;
        c.geom.normal[0] = hit.normal.x, c.geom.normal[1] = hit.normal.y;
        c.geom.normal[2] = hit.normal.z;
        c.geom.depth = hit.depth;
        dJointID j = dJointCreateContact(g_physics.world, g_physics.contacts, &c);
        dJointAttach(j, body, nullptr);
        g_contact_stats.ground_joints++;
        touched = 1;
    }
    return touched;
}

// The lean is the elevation of the body's x axis against the horizontal right. Heading along -z,
// an x axis of (0.8, 0.6, 0) gives atan2(0.6, 0.8), about 0.64 rad. Because of fabs the result
// stays within ±pi/2.
float lean_angle(dBodyID body) {
    dVector3 x, z;
    dBodyVectorToWorld(body, 1, 0, 0, x);
    dBodyVectorToWorld(body, 0, 0, 1, z);
    // Forward is the body's -z laid horizontal; across it lies the rider's right.
    V3 forward = unit(V3{-z[0], 0, -z[2]});
    if (dot(forward, forward) == 0) {
        // Standing on a wheel: no heading, so the x axis's own elevation is the lean.
        double s = x[1] < -1 ? -1 : x[1] > 1 ? 1 : x[1];
        return (float)std::asin(s);
    }
    V3 right = cross(forward, V3{0, 1, 0});
    double across = dot(v3(x), right), up = x[1];
    if (across == 0 && up == 0) return 0;
    return (float)std::atan2(up, std::fabs(across));
}

// In arcade mode grip falls linearly from 1 upright to 0.625 at a lean of pi/4 and stays there. A
// lean of pi/8 gives 0.8125.
float tire_grip(const Bike *b) {
    if (!bike_flag(b, BIKE_ARCADE)) return 1;
    double lean = std::fabs(lean_angle(b->body[BODY_FRAME]));
    double share = 4 * lean / M_PI;
    return (float)(1 - 0.375 * (share < 1 ? share : 1));
}

// Bodies that are not finite are left out one by one. The log line is written once per bike.
// touched_ground only latches to 1 here; it is never cleared.
int bike_ground_contacts(Bike *b, const Terrain *t) {
    if (!b->body[BODY_FRAME] || !t) return 0;
    b->terrain = t;
    int finite[BIKE_BODY_COUNT], all_finite = 1;
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        finite[i] = body_finite(b->body[i]);
        all_finite &= finite[i];
    }
    if (!all_finite && !b->blown_up_logged) {
        log_printf("Bike in slot %d has left the world: no ground contacts for it\n", b->slot);
        b->blown_up_logged = 1;
    }
    float grip = finite[BODY_FRAME] ? tire_grip(b) : 1;
    int touched = 0;
    WheelContact *wheels[2] = {&b->front_contact, &b->rear_contact};
    const int wheel_body[2] = {BODY_FRONT_WHEEL, BODY_REAR_WHEEL};
    for (int k = 0; k < 2; k++) {
        if (finite[wheel_body[k]]) {
            touched |= make_wheel_contact(t, wheels[k], grip);
        } else {
            // Clearing these makes the drive train and brakes read a wheel off the ground.
            wheels[k]->depth = 0;
            wheels[k]->ground_touch = 0;
        }
    }
    const int shaped[] = {BODY_FRAME, BODY_FORK_UPPER, BODY_FORK_LOWER, BODY_SWINGARM, BODY_RIDER};
    for (int body : shaped) {
        if (!finite[body]) continue;
        int hit = shape_ground_contacts(b->shape[body], b->body[body], t);
        // A rider sphere touching the ground starts the crash test.
        if (hit && body == BODY_RIDER) rider_ground_crash_test(b);
        touched |= hit;
    }
    if (touched) b->touched_ground = 1;
    return touched;
}
