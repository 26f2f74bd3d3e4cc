// The bootstrap rider that teaches a track's first racing lines: the auto pilot's own
// driving code on paths built from the course centreline, varied from lap to lap.
#pragma once
#include "course_follow.h"

#include <vector>

struct Bike;

// How one lap is ridden: where across the course and how fast.
struct TeachLap {
    double offset; // ft to the right of the centreline
    double factor; // share of the course follower's planned speed
};

// The lap plan for a seed and robot skill (0 novice .. 2 expert): offsets spread over
// -6..+6 ft and speed factors around the skill's pace, the same for the same seed.
TeachLap teach_lap(unsigned seed, int skill, int lap);

struct TeachRider {
    CourseFollower course;  // the centreline and its speed plan
    unsigned seed = 1;
    int skill = 0;
    int started = 0;        // the path has been laid from the bike's place at the start
    double start_s = 0;     // distance along the loop where the ride began
    double start_offset = 0; // the bike's lateral place at the start, blended away
    double next_s = 0;      // distance (not wrapped) of the next path point to lay
    int crashes = 0;        // crashes seen, counted on the tick each began
    int was_crashed = 0;    // the bike was down last tick
    int relaunch_tick = -1; // tick the rider got back on after a crash; -1 none yet
};

// 0 when the centreline has fewer than three points.
int teach_rider_init(TeachRider *t, const std::vector<CentrePoint> &line, unsigned seed, int skill);
// The bike's controls for this race tick (before world_tick): held at the gate before
// start_tick, then the auto pilot's driving along the rider's path.
void teach_rider_step(TeachRider *t, Bike *bike, int tick, int start_tick);
