// Lap scoring: the gate test on the front wheel, each bike's progress along the gate
// sequence of the track's "timing_gates" (track/timing_gates.h), laps and lap times.
#pragma once
#include "track/timing_gates.h"

struct Bike;

// The list entry of gate index i (may carry the timing-only flag), and its checkpoint.
int gate_entry(const TrackTiming *timing, int i);
int gate_checkpoint(const TrackTiming *timing, int i);
// 1 when i is the last gate of a lap.
int is_lap_end(const TrackTiming *timing, int i);
// 1 when the horizontal point (x, z) lies inside the half-disc of c.
int inside_checkpoint(const Checkpoint *c, float x, float z);

// Once per tick per timed bike: the candidate gates around its gate index tried against
// its front wheel, at race tick `tick`. 1 when a gate was taken.
int update_gate_progress(Bike *bike, const TrackTiming *timing, int tick);
// The same with the front wheel's horizontal position given (tests, tools).
int update_gate_progress_at(Bike *bike, const TrackTiming *timing, int tick, float x, float z);
void set_gate_index(Bike *bike, int index);
int gate_tick(const Bike *bike, int index);
int laps_completed(const Bike *bike, const TrackTiming *timing);
// Laps completed for a given gate index (the finish marshal asks for the leader's next gate).
int laps_for_gate_index(const TrackTiming *timing, int gate_index);
int gate_in_lap(const Bike *bike, const TrackTiming *timing);
// Seconds of lap a (a < 0: the last completed lap); 0 when unknown. start_tick is the
// race's start tick.
double lap_time(const Bike *bike, const TrackTiming *timing, int a, int start_tick);
