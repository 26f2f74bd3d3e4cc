// The ironbowl course as data: a supercross track on the flat dirt floor of a stadium, its
// closed centreline from the start gate round the lap, the jumps along it and its surfaces.
// ironbowl_build_course gives the resampled course with its heights.
#pragma once
#include "datagen_terrain.h"

// Tile indices of ironbowl's "tileinfo", in table order.
enum IronbowlSurface {
    IB_CONCRETE = 0, // the concourse round the floor, under the stands
    IB_HARDPACK = 1, // the main riding surface
    IB_LOAM = 2,     // soft loam of the turns
    IB_STARTPAD = 3, // the packed start area behind and at the gate
    IB_FLOOR = 4,    // loose dirt of the floor between the lanes
};

// The ground: 2^8 tiles a side, samples 1.75 ft apart, 896 ft square.
const int IRONBOWL_SIZE_LOG2 = 8;
const double IRONBOWL_SPACING = 1.75;
// The dirt floor inside the stands (x0, z0, x1, z1, ft), and the floor's level.
const double IRONBOWL_FLOOR[4] = {120, 150, 776, 690};
const double IRONBOWL_FLOOR_LEVEL = 10;

// Centreline control points in lap order (x east, z south, ft). Point 1 is the start gate;
// the lap runs east down the start straight, turns back west through a 180 degree turn and
// zig-zags north across the floor in lanes, then comes down the west side onto the start.
inline const CoursePoint ironbowl_points[] = {
    {250, 560, 110}, // 0: behind the start area, over the finish table
    {315, 560, 150}, // 1: the start gate, 40 riders wide
    {400, 560, 140}, // 2: start straight
    {490, 556, 80},  // 3: funnel into turn 1
    {570, 550, 40},  // 4
    {645, 540, 34},  // 5: turn 1, a 180 degree left-hander
    {700, 495, 34},  // 6
    {670, 440, 32},  // 7
    {610, 425, 30},  // 8: the triple lane, heading west
    {500, 425, 30},  // 9
    {390, 425, 30},  // 10
    {315, 415, 32},  // 11: turn 2, right
    {285, 370, 32},  // 12
    {315, 325, 32},  // 13: the rhythm lane, heading east
    {420, 320, 30},  // 14
    {550, 320, 30},  // 15
    {640, 310, 32},  // 16: turn 3, left
    {670, 265, 32},  // 17
    {640, 220, 32},  // 18: the whoop lane, heading west
    {530, 210, 30},  // 19
    {420, 210, 30},  // 20
    {320, 214, 32},  // 21: turn 4, left and down the west side
    {240, 235, 32},  // 22
    {190, 290, 32},  // 23: the on-off lane, heading south
    {185, 380, 30},  // 24
    {188, 470, 32},  // 25: last turn, left onto the start straight
    {203, 535, 40},  // 26
};
inline const int ironbowl_point_count = sizeof ironbowl_points / sizeof ironbowl_points[0];
inline const int ironbowl_gate_point = 1;
inline const int ironbowl_turn1_point = 6;

// Jumps and bumps: kind, point, offset, height, then the lengths (see CourseFeature). The
// faces are kept gentle enough for a robot that arrives short to roll through.
inline const CourseFeature ironbowl_features[] = {
    {FEATURE_TABLETOP, 0, 8, 3.0, 10, 20, 14, 0},  // the finish table before the line
    {FEATURE_DOUBLE, 8, 25, 5.0, 14, 75, 25, 0},   // the triple: takeoff and landing...
    {FEATURE_TABLETOP, 8, 63, 4.0, 10, 4, 10, 0},  // ...with the middle jump between
    {FEATURE_DOUBLE, 13, 30, 3.5, 9, 24, 12, 0},   // rhythm: three small doubles
    {FEATURE_DOUBLE, 13, 85, 3.5, 9, 24, 12, 0},   //
    {FEATURE_DOUBLE, 13, 140, 3.5, 9, 24, 12, 0},  //
    {FEATURE_WHOOPS, 18, 40, 1.8, 11, 0, 0, 14},   // the whoop lane
    {FEATURE_STEPUP, 23, 15, 3.5, 10, 22, 4.0, 0}, // on-off: up onto the table, then down
};
inline const int ironbowl_feature_count = sizeof ironbowl_features / sizeof ironbowl_features[0];

// Stretches of track that are not hard-pack.
inline const CourseSurface ironbowl_surfaces[] = {
    {0, 52, 45, IB_STARTPAD}, // the pad the riders wait on, up to the gate
    {4, 20, 190, IB_LOAM},    // turn 1
    {11, -10, 110, IB_LOAM},  // turn 2
    {16, -10, 110, IB_LOAM},  // turn 3
    {21, -10, 130, IB_LOAM},  // turn 4
    {25, -10, 100, IB_LOAM},  // the last turn
};
inline const int ironbowl_surface_count = sizeof ironbowl_surfaces / sizeof ironbowl_surfaces[0];

// The faint dark haze under the floodlights, which the night sky's horizon matches.
inline const double ironbowl_fog[3] = {0.05, 0.06, 0.09};

// The stadium floor without the course, and the course laid on it.
double ironbowl_ground(double x, double z);
void ironbowl_build_course(Course *c);
// Writes the "ironbowl" folder.
void generate_ironbowl(DataOut *out);
// Writes the course's timing gates, marshals, stands, floodlights, tuff blocks, banners,
// ground paint and centreline into the folder; g is the generated ground.
void ironbowl_write_objects(DataOut *out, const Course *c, const GenTerrain *g);
// The stadium's own furniture in the archive: grandstand and floodlight tower models.
void generate_stadium_objects(DataOut *out);
