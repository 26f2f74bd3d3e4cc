// Height gradients of the track editor: a line over the ground with a height profile along
// it, the profile's curve, the linear and radial heights it paints, and "edinfo".
#pragma once
#include <vector>

struct AtomicFile;
struct VFile;

enum { SEGMENT_LINE = 0, SEGMENT_CURVE = 1 };

// One point of a profile; its segment type is that of the segment starting at it.
struct ProfilePoint {
    float distance = 0; // along the line from its first end
    float height = 0;
    int segment = SEGMENT_LINE; // SEGMENT_LINE or SEGMENT_CURVE
};

// A line from (x0, z0) to (x1, z1) in world units with its profile, in rising distance.
struct Gradient {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    std::vector<ProfilePoint> points;
};

// The slope the curve takes at point k: the first and last take their segment's; an inner
// point the slope of the segment on its left unless that is a curve, else on its right
// unless that is a curve, else the mean of the two.
float profile_slope(const Gradient &g, int k);
// The profile's height at distance u: the first height before the first point, the last
// beyond the last, each segment a straight line or a cubic Hermite curve between its ends;
// 0 without points.
float profile_height(const Gradient &g, float u);
// The height the gradient paints at (x, z): the profile at the distance along its axis
// (linear), or at the distance from its first end in the half-disc ahead of it and from
// the axis line behind it (radial). A gradient without length gives its first height.
float gradient_linear_height(const Gradient &g, float x, float z);
float gradient_radial_height(const Gradient &g, float x, float z);
// At most 2 points, all of height 0: its ends may still move freely.
int gradient_is_fresh(const Gradient &g);
float gradient_length(const Gradient &g);

struct Terrain;

// The gradient buttons. New: from (x, z) 50 units along +x, a flat profile of two points;
// returns its index. Copy: the gradient moved 10 units to its side (right of its axis);
// returns its index, or -1 when index names none. Flatten: two points at 0 and the length,
// height 0, straight. Set From Terrain: the base heights sampled along the line every
// spacing and at its end as curves, then thinned of points that add nothing (within 1/1024
// of the line through their neighbours, or within 1/16 between two curves).
int gradient_new(std::vector<Gradient> *gradients, float x, float z);
int gradient_copy(std::vector<Gradient> *gradients, int index);
void gradient_flatten(Gradient *g);
void gradient_set_from_terrain(Gradient *g, const Terrain *t, const float *base);

// Gradient Placement with the pointer at (x, z) and pick radius r. Press: with a selected
// gradient, its first end within r gives drag state 1, else its second end 2; otherwise
// state 0 and every gradient with an end within r is selected in turn (the last wins).
// Drag, state 1: a fresh gradient's first end follows the pointer, any other moves whole;
// state 2: a fresh gradient's second end follows, any other turns about its first end
// keeping its profile's length. Release after a drag: a profile of fewer than 3 points all
// at height 0 is flattened to span the new length.
int gradient_placement_press(const std::vector<Gradient> &gradients, int *selected, float x,
                             float z, float r);
void gradient_placement_drag(Gradient *g, int state, float x, float z);
void gradient_placement_release(Gradient *g, int state);
// Gradient Edit: the profile drawn over the ground, point k at (x0 + distance, z0 - height).
// Press: the first point within r is selected (state 1); else, between two points' x, a
// point is inserted there with its left neighbour's segment type and selected (state 1);
// else state 0 and no point. Drag (state 1): the point takes the pointer's distance and
// height, each rounded to a multiple of granularity when it is not 0; the first and last
// take only the height; an inner point dragged to or past a neighbour's distance is removed
// (state 0, no point selected).
int gradient_edit_press(Gradient *g, int *point, float x, float z, float r);
void gradient_edit_drag(Gradient *g, int *point, int *state, float x, float z, float granularity);

// "edinfo": "add_gradient x0 z0 x1 z1" lines, each followed by its "add_point type
// distance height" lines. Writing: 1 unless a write failed. Reading adds to the list what
// it finds (a point before any gradient is ignored, as are other lines) and returns the
// index of the last gradient read, or -1 for none.
int edinfo_write(const std::vector<Gradient> &gradients, AtomicFile *af);
int edinfo_scan(VFile *vf, std::vector<Gradient> *gradients);
