// Tires and body shapes against the terrain and against other bikes: the contact search,
// the soft contact joints with their friction, and rolling resistance.
#pragma once
#include "bike/bike_math.h"

#include <ode/ode.h>

struct Bike;
struct Shape;
struct Terrain;
struct Tile;
struct WheelContact;

// One contact found against the ground.
struct GroundHit {
    V3 point;     // world contact point
    V3 normal;    // unit, out of the ground; never pointing down
    double depth; // penetration, > 0 when found
};

// The torus of a wheel (centre c, unit axle direction axis, ring radius R, tube radius r)
// against the terrain's triangles under its bounding square. 1 and the deepest contact
// when it touches; 0 otherwise (also for a centre that is not finite).
int find_torus_contact(const Terrain *t, V3 c, V3 axis, double R, double r, GroundHit *out);
// The same for a wheel's body and geometry.
int find_wheel_contact(const Terrain *t, const WheelContact *wheel, GroundHit *out);
// One sphere against the terrain's triangles. 1 and the deepest contact when it touches.
int sphere_ground_query(const Terrain *t, V3 centre, double radius, GroundHit *out);
// Whether that sphere touches at all (sphere_ground_query's answer without the contact).
int sphere_touches_ground(const Terrain *t, V3 centre, double radius);

// 1 when some ground under the square of reach e around c rises to c.y - e: anything
// within e of c could touch. A quick test before the searches, never a different answer.
int ground_within_reach(const Terrain *t, V3 c, double e);
// The point of the ring (centre c, unit axis, radius R) nearest to p; any ring point when
// p lies on the axis.
V3 ring_point_nearest(V3 c, V3 axis, double R, V3 p);
// The shortest distance between that ring and the segment p0-p1, solved exactly, with
// the nearest point of each.
double ring_segment_distance(V3 c, V3 axis, double R, V3 p0, V3 p1, V3 *on_segment, V3 *on_ring);

// The soft contact's ERP and CFM for a stiffness kp (lbf/ft) and damping kd (lbf s/ft)
// over one tick.
void contact_softness(double kp, double kd, double *erp, double *cfm);
// The soft contact joint of two touching spheres: stiffness, damping and friction the
// smaller of the two, at point with the normal n and depth. The joint pushes `first`
// along n (second may be null: the static world). Made in the contact group.
dJointID sphere_pair_joint(dBodyID first, dBodyID second, V3 point, V3 n, double depth, double kp,
                           double kd, double mu);
// A tire's stiffness and damping at a penetration depth (they stiffen with the cube of
// the compressed share of the tube radius).
void tire_stiffness(double depth, double section_radius, double *kp, double *kd);
// The tile under world (x, z), clamped to the map.
const Tile *contact_tile(const Terrain *t, double x, double z);

// Fills the wheel's record, makes its contact joint in the contact group and adds
// rolling resistance. grip scales the surface friction. 1 when the wheel touches.
int make_wheel_contact(const Terrain *t, WheelContact *wheel, float grip);
// Every sphere of a body's shape against the terrain; one joint per touching sphere.
int shape_ground_contacts(const Shape *shape, dBodyID body, const Terrain *t);
// The grip factor of a bike's tires: 1, or less for a leaned bike with arcade physics.
float tire_grip(const Bike *bike);
// A body's lean: its x axis out of the horizontal, in the vertical plane across its
// heading; positive when leaning left, -pi/2..pi/2.
float lean_angle(dBodyID body);
// The whole bike against the ground in the fixed order: front wheel, rear wheel, then the
// shapes of frame, steering head, fork lower, swingarm and rider. 1 when anything touched
// (and the bike's touched-ground flag is set). A bike whose bodies are not finite makes
// no contacts and is logged once.
int bike_ground_contacts(Bike *bike, const Terrain *t);

// Part bits of the bike-against-bike masks.
enum BikePart {
    PART_FRAME = 0x01,
    PART_FRONT_WHEEL = 0x02,
    PART_REAR_WHEEL = 0x04,
    PART_FORK_UPPER = 0x08,
    PART_FORK_LOWER = 0x10,
    PART_SWINGARM = 0x20,
    PART_RIDER = 0x40,
    PART_FRONT_END = PART_FRONT_WHEEL | PART_FORK_LOWER,
};

// Sphere set against sphere set between two bodies: joints, or in force mode clamped
// forces. 1 when any pair overlapped.
int bike_bike_contacts(const Shape *shape_a, dBodyID body_a, const Shape *shape_b, dBodyID body_b,
                       int force_mode);
// A sphere around everything of a bike that can touch another (frame position as centre):
// two bikes whose spheres do not overlap make no contacts, so a caller with many bikes can
// compute these once per tick and skip such pairs.
void bike_contact_bound(const Bike *bike, V3 *centre, double *radius);
int bike_bounds_overlap(V3 ca, double ra, V3 cb, double rb);
// All contacts between two bikes at the race tick `tick` (a bike touched earlier in the same
// tick is met with clamped forces). Returns A's part mask in bits 0-7 and B's in bits 8-15;
// 0 when nothing touched. With remote set only A's front wheel shape is tested, against
// B's front wheel, steering head and fork lower.
int bike_pair_contacts(Bike *a, Bike *b, int remote, int tick);
// The pair contacts of a field of simulated bikes (each with a frame), the world tick's
// way: the bikes sorted in place fastest first (heap sort on the frame's squared speed),
// each bike's bound taken once, then every pair whose bounds overlap.
void field_pair_contacts(Bike **bikes, int count, int tick);
// The bump timers after a contact between A and B with the given part masks.
void update_bump_timers(Bike *a, Bike *b, int mask_a, int mask_b);

// What the contact code made since the last reset of these counters (tests, benchmarks).
struct ContactStats {
    int ground_joints; // wheel and shape contacts with the static world
    int pair_joints;   // joints between two bikes' bodies
    int pair_forces;   // force-mode contacts
    int statue_joints; // joints of bike shapes with statues (the static world)
};
// Counted by the contact code every tick; only tests and benchmarks read or clear it.
// Totals since the last clear.
extern ContactStats g_contact_stats;
