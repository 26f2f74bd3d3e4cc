// Lap scoring on the bikes: the gate test on the front wheel and each bike's progress along
// the gate sequence of the track's "timing_gates" (track/timing_gates.h); the gate list and
// lap arithmetic itself is the racer's (track/racer_timing.h).
#pragma once
#include "track/racer_timing.h"
#include "track/timing_gates.h"

struct Bike;

// 1 when the horizontal point (x, z) lies inside the half-disc of c.
int inside_checkpoint(const Checkpoint *c, float x, float z);

// Once per tick per timed bike: the candidate gates around its gate index tried against
// its front wheel, at race tick `tick`. 1 when a gate was taken.
int update_gate_progress(Bike *bike, const TrackTiming *timing, int tick);
// The same with the front wheel's horizontal position given (tests, tools).
int update_gate_progress_at(Bike *bike, const TrackTiming *timing, int tick, float x, float z);
// The bike's timing moved to the gate index (racer_set_gate_index), its start check cleared.
void set_gate_index(Bike *bike, int index);
// The bike's own timing through the racer's lap arithmetic.
int gate_tick(const Bike *bike, int index);
int laps_completed(const Bike *bike, const TrackTiming *timing);
int gate_in_lap(const Bike *bike, const TrackTiming *timing);
// Seconds of lap a (a < 0: the last completed lap); 0 when unknown. start_tick is the
// race's start tick.
double lap_time(const Bike *bike, const TrackTiming *timing, int a, int start_tick);
