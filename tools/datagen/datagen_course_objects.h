// What a course brings with it beyond the ground, for every generated track: timing gates
// and start slots, marshals, hay bales and tuff blocks, the start-area paint, the
// centreline and the map, all derived from the resampled course.
#pragma once
#include "datagen.h"
#include "datagen_terrain.h"

#include <cstdint>
#include <string>

// The course at one distance along it: centre, unit tangent along the riding direction.
struct CourseFrame {
    double s;      // distance along the course (ft)
    int k;         // resampled point
    double x, z;   // centre
    double tx, tz; // unit tangent
    double half;   // half width
};

CourseFrame course_frame(const Course *c, double s);
// How far (x, z) stays clear of the riding surface: the least distance to the centreline
// less the half width there, over every point of the course (every 1 ft).
double course_clearance(const Course *c, double x, double z);

// Deterministic pseudo-random numbers in [0, 1) for placing scenery.
struct SceneryRand {
    uint32_t state; // seed, then the generator's state
};
double scenery_rand(SceneryRand *r);

// One "billboards" line: foot at (x, z) raised by offset, height and width / height.
void billboard_line(std::string *t, double x, double offset, double z, double height, double aspect,
                    const char *texture);

// What differs from track to track in the derived objects.
struct CourseObjectsPlan {
    const char *folder;            // the track folder
    int gate_point;                // control point of the start gate
    int first_turn_point;          // a control point in turn 1: the even slots take its inside
    const CourseFeature *features; // the jumps a course marshal watches
    int feature_count;             // entries of features
    int tuff_from, tuff_to;        // control points: tuff blocks line the outside between them
    double bale_radius;            // bales line the outside of turns tighter than this (ft)
};

// Writes the folder's "timing_gates", "flaggers", "billboards", "statues", "decals",
// "centreline" and "map.png". Billboards are the track's own and come in as text, as do
// the track's own statues, which follow the bales and tuff blocks the plan places (none
// with bale_radius 0). With SKARVEX_DATAGEN_VERBOSE set the gates are listed on the
// standard error.
void course_write_objects(DataOut *out, const Course *c, const GenTerrain *g,
                          const CourseObjectsPlan *plan, const std::string &billboards,
                          const std::string &statues);
