// What every generated course brings with it beyond the ground: frames along the course,
// the timing gates and the 40 start slots, the marshals, the start-area paint and the
// centreline with the map, all derived from the resampled course.
#pragma once
#include "datagen.h"
#include "datagen_terrain.h"

#include <string>
#include <vector>

// The course at one distance along it: centre, unit tangent along the riding direction.
struct CourseFrame {
    double s;      // distance along the course (ft)
    int k;         // resampled point
    double x, z;   // centre
    double tx, tz; // unit tangent
    double half;   // half width
};

CourseFrame course_frame_at(const Course *c, double s);
// How far (x, z) stays clear of the riding surface: the least distance to the centreline
// less the half width there, over every point of the course (every 1 ft).
double course_clearance(const Course *c, double x, double z);

// One timing gate: where it stands on the course, how far it reaches, and whether it is
// timing-only (in a tight turn, where no racing line segment should begin).
struct CourseGate {
    CourseFrame f;
    double radius;
    int timing_only;
};

// One start slot: the bike's ground position and heading.
struct CourseSlot {
    double x, y, z, angle;
};

// The start gate stands this far ahead of its slot.
const double COURSE_GATE_AHEAD = 3;

// What a track folder needs to place its start, gates and marshals.
struct CourseStart {
    const char *folder;            // track folder, for the files and warnings
    int gate_point;                // control point of the start slots
    int turn1_point;               // a control point inside the first turn
    const CourseFeature *features; // jumps that get a course marshal
    int feature_count;
};

// Writes "timing_gates", "flaggers" and "decals" (start line and slot numbers), then the
// centreline and the map; fills *start with the frame at the slots.
void course_write_start_and_gates(DataOut *out, const Course *c, const GenTerrain *g,
                                  const CourseStart &cs, CourseFrame *start);
