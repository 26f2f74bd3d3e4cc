// The saltdunes course as data: a sand track in the dunes behind a beach, the sea to the
// south. Its closed centreline from the start gate round the lap, the jumps, whoops and
// braking bumps along it, its surfaces and its midday light.
#pragma once
#include "datagen_terrain.h"

// Tile indices of saltdunes' "tileinfo", in table order.
enum SaltdunesSurface {
    SD_DUNE = 0,     // loose wind-rippled sand off the track: the least grip of all
    SD_DEEPSAND = 1, // the main riding surface: churned deep sand, heavy going
    SD_PACKED = 2,   // damp packed sand of the start straight
    SD_CHURNED = 3,  // rutted sand of the bowl turns
    SD_STARTPAD = 4, // the packed start area behind and at the gate
};

// The ground: 2^9 tiles a side, samples 1.5 ft apart, 1536 ft square.
const int SALTDUNES_SIZE_LOG2 = 9;
const double SALTDUNES_SPACING = 1.5;

// Centreline control points in lap order (x east, z south, ft). Point 1 is the start
// gate on the packed sand above the beach; the lap runs east, climbs north through the
// dunes, crosses the crest westwards and winds back south through the infield.
inline const CoursePoint saltdunes_points[] = {
    {230, 1310, 110}, // 0: behind the start area
    {320, 1310, 150}, // 1: the start gate, 40 riders wide
    {420, 1310, 150}, // 2: start straight
    {520, 1307, 100}, // 3: funnel into turn 1
    {640, 1300, 44},  // 4
    {760, 1294, 40},  // 5: braking bumps
    {880, 1280, 40},  // 6: turn 1, a wide left bowl
    {965, 1235, 40},  // 7
    {995, 1150, 38},  // 8
    {990, 1050, 34},  // 9: north over the first dune
    {985, 950, 34},   // 10
    {1000, 860, 36},  // 11: turn 2, right onto the east leg
    {1060, 800, 36},  // 12
    {1150, 780, 36},  // 13
    {1250, 760, 36},  // 14: turn 3, left and north
    {1325, 700, 36},  // 15
    {1345, 600, 34},  // 16: the long sand whoops, heading north
    {1345, 480, 34},  // 17
    {1345, 360, 34},  // 18
    {1335, 260, 38},  // 19: turn 4, a left bowl onto the crest
    {1295, 180, 38},  // 20
    {1210, 150, 36},  // 21
    {1090, 150, 34},  // 22: west along the dune crest
    {960, 160, 34},   // 23
    {830, 170, 34},   // 24
    {700, 175, 34},   // 25
    {570, 170, 34},   // 26
    {440, 160, 36},   // 27
    {330, 175, 38},   // 28: turn 5, a left bowl down the dune
    {245, 230, 38},   // 29
    {225, 330, 36},   // 30
    {225, 440, 34},   // 31: south down the west side
    {235, 560, 36},   // 32
    {260, 650, 36},   // 33: turn 6, left onto the infield
    {330, 710, 36},   // 34
    {440, 730, 34},   // 35: east leg
    {560, 730, 34},   // 36
    {660, 740, 36},   // 37: turn 7, right and south
    {735, 800, 36},   // 38
    {755, 890, 36},   // 39
    {730, 975, 38},   // 40: turn 8, a right bowl back west
    {660, 1030, 38},  // 41
    {560, 1045, 34},  // 42: west leg
    {440, 1045, 34},  // 43
    {320, 1040, 36},  // 44: turn 9, left and south
    {220, 1070, 38},  // 45
    {160, 1150, 38},  // 46
    {155, 1240, 40},  // 47: last turn, left onto the start straight
    {185, 1300, 60},  // 48
};
inline const int saltdunes_point_count = sizeof saltdunes_points / sizeof saltdunes_points[0];
inline const int saltdunes_gate_point = 1;

// Jumps and bumps: kind, point, offset, height, then the lengths (see CourseFeature).
inline const CourseFeature saltdunes_features[] = {
    {FEATURE_WHOOPS, 4, 50, 0.7, 6, 0, 0, 11},      // braking bumps into turn 1
    {FEATURE_ROLLERS, 9, 0, 3.0, 45, 0, 0, 3},      // rollers over the first dune
    {FEATURE_WHOOPS, 10, 50, 0.6, 6, 0, 0, 6},      // braking bumps into turn 2
    {FEATURE_WHOOPS, 15, 40, 1.8, 12, 0, 0, 26},    // the long sand whoops
    {FEATURE_WHOOPS, 18, 40, 0.7, 6, 0, 0, 7},      // braking bumps into turn 4
    {FEATURE_TABLETOP, 22, 20, 5.0, 14, 45, 30, 0}, // tabletop on the crest
    {FEATURE_DOUBLE, 24, 20, 5.0, 14, 48, 28, 0},   // the crest double
    {FEATURE_ROLLERS, 25, 60, 2.0, 36, 0, 0, 3},    // rollers along the crest
    {FEATURE_WHOOPS, 27, 10, 0.7, 6, 0, 0, 10},     // braking bumps into turn 5
    {FEATURE_TABLETOP, 35, 10, 4.5, 13, 40, 28, 0}, // tabletop on the east leg
    {FEATURE_WHOOPS, 39, 20, 0.6, 6, 0, 0, 7},      // braking bumps into turn 8
    {FEATURE_TABLETOP, 42, 10, 5.5, 15, 50, 32, 0}, // the big tabletop on the west leg
};
inline const int saltdunes_feature_count = sizeof saltdunes_features / sizeof saltdunes_features[0];

// Stretches of track that are not deep sand.
inline const CourseSurface saltdunes_surfaces[] = {
    {0, 60, 40, SD_STARTPAD},   // the pad the riders wait on, up to the gate
    {1, 10, 300, SD_PACKED},    // the start straight
    {5, 60, 260, SD_CHURNED},   // turn 1
    {19, -10, 230, SD_CHURNED}, // turn 4
    {28, -10, 200, SD_CHURNED}, // turn 5
    {40, -20, 170, SD_CHURNED}, // turn 8
};
inline const int saltdunes_surface_count = sizeof saltdunes_surfaces / sizeof saltdunes_surfaces[0];

// Midday: the sun high in the south over the sea, warm and bright, and the pale sea haze
// the far ground and the sky's horizon fade into; the sky is drawn to match.
inline const double saltdunes_sun[3] = {0.22, 0.93, 0.30};
inline const double saltdunes_fog[3] = {0.80, 0.86, 0.92};

// The saltdunes ground without the course, and the course laid on it (bed, profile,
// berms, surfaces), exactly as the generator uses them.
double saltdunes_ground(double x, double z);
void saltdunes_build_course(Course *c);
// Writes the "saltdunes" folder.
void generate_saltdunes(DataOut *out);
// Writes the course's timing gates, marshals, grass tufts, fences and banners, bales and
// blocks, ground paint and centreline into the folder; g is the generated ground.
void saltdunes_write_objects(DataOut *out, const Course *c, const GenTerrain *g);
