// Bikes against fixed sphere-set shapes standing on the track (the statues): contacts
// with the static world, and which parts of the bike touched.
#pragma once
#include "bike/bike_math.h"

#include <ode/ode.h>

struct Bike;
struct Shape;

// Where a fixed shape stands: its origin and the world directions of its local x, y and z
// axes (the rows of a statue's orientation).
struct ShapePlacement {
    V3 origin;
    V3 axis[3];
};

// The placement of a shape at pos, turned by orient (rows: world directions of the local
// x, y, z axes), or not turned at all when orient is null.
ShapePlacement shape_placement(const float pos[3], const float (*orient)[3]);

// Every sphere of a body's shape against every sphere of the fixed shape: one joint with
// the static world per overlapping pair, pushing the body out along the line between the
// two centres. Friction, stiffness and damping are the smaller of the two spheres', as
// between two bikes. 1 when any pair overlapped.
int shape_fixed_contacts(const Shape *shape, dBodyID body, const Shape *fixed,
                         const ShapePlacement &at);

// The whole bike against one fixed shape, in the order front wheel, rear wheel, frame,
// steering head, fork lower, swingarm, rider (each body's sphere set; the wheels' rings of
// tire spheres). Returns the BikePart bits of the parts that touched; 0 for none. A bike
// without bodies, or whose bodies are not finite, touches nothing.
int bike_fixed_shape_contacts(Bike *bike, const Shape *fixed, const ShapePlacement &at);
