// The gate sequence of a track's timing data and a racer's progress along it.
#include "track/racer_timing.h"
#include "data/tick.h"
#include "track/track.h"

int timing_has_laps(const TrackTiming *timing) {
    // Laps exist only when all three counts are positive; otherwise the helpers below answer -1 or
    // 0.
    return timing && timing->checkpoint_count > 0 && timing->first_count > 0 &&
           timing->normal_count > 0;
}

// The sequence is the first-lap gates once, then the normal-lap gates repeated. With first_count 3
// and normal_count 4, i = 5 gives normal_lap[2] and i = 9 gives normal_lap[6 % 4 = 2].
int gate_entry(const TrackTiming *timing, int i) {
    if (!timing_has_laps(timing) || i < 0) return -1;
    if (i < timing->first_count) return timing->first_lap[i];
    return timing->normal_lap[(i - timing->first_count) % timing->normal_count];
}

int gate_checkpoint(const TrackTiming *timing, int i) {
    int entry = gate_entry(timing, i);
    // The remainder after TIMING_ONLY_FLAG is the checkpoint number.
    return entry < 0 ? -1 : entry % TIMING_ONLY_FLAG;
}

int is_lap_end(const TrackTiming *timing, int i) {
    if (!timing_has_laps(timing) || i < 0) return 0;
    // Laps end at index first_count - 1 and every normal_count gates after it: with 3 and 4, at 2,
    // 6, 10 and so on.
    long long after = (long long)i + 1 - timing->first_count;
    return after >= 0 && after % timing->normal_count == 0;
}

long long lap_end_gate(const TrackTiming *timing, long long a) {
    // The index of the gate that ends lap a: with 3 and 4, lap 1 ends at 2 and lap 2 at 6. The
    // counts are not checked here.
    return timing->first_count - 1 + (long long)timing->normal_count * (a - 1);
}

int laps_for_gate_index(const TrackTiming *timing, int gate_index) {
    if (!timing_has_laps(timing) || gate_index < timing->first_count) return 0;
    // gate_index counts the gates passed: with 3 and 4, 3 gives 1 lap and 7 gives 2.
    return (gate_index - timing->first_count) / timing->normal_count + 1;
}

int racer_gate_tick(const RacerTiming *racer, long long index) {
    // -1 for gates never recorded, the same value that fills skipped gates.
    if (index < 0 || index >= (long long)racer->gate_ticks.size()) return -1;
    return racer->gate_ticks[(size_t)index];
}

int racer_laps_completed(const RacerTiming *racer, const TrackTiming *timing) {
    return laps_for_gate_index(timing, racer->gate_index);
}

int racer_gate_in_lap(const RacerTiming *racer, const TrackTiming *timing) {
    int g = racer->gate_index;
    // Before the first lap ends this is the raw count; after it, 1 to normal_count (with 3 and 4,
    // gate_index 3 gives 1).
    if (!timing_has_laps(timing) || g < timing->first_count) return g;
    return (g - timing->first_count) % timing->normal_count + 1;
}

// Lap a, or the latest completed lap when a is negative, from its two lap-end ticks, with lap 1
// starting at start_tick. 0 for a lap not completed or a missing tick.
double racer_lap_time(const RacerTiming *racer, const TrackTiming *timing, int a, int start_tick) {
    int done = racer_laps_completed(racer, timing);
    if (a < 0) a = done;
    if (a <= 0 || a > done) return 0;
    int start = a == 1 ? start_tick : racer_gate_tick(racer, lap_end_gate(timing, a - 1));
    int end = racer_gate_tick(racer, lap_end_gate(timing, a));
    if (start == -1 || end == -1) return 0;
    return (end - start) * kTickSeconds;
}

// Only laps from 2 on are compared, and on a tie the earlier lap stays. Returns 0, with *ticks 0,
// when there is none.
int racer_best_lap(const RacerTiming *racer, const TrackTiming *timing, int *ticks) {
    *ticks = 0;
    int best = 0;
    int done = racer_laps_completed(racer, timing);
    for (int a = 2; a <= done; a++) {
        int start = racer_gate_tick(racer, lap_end_gate(timing, a - 1));
        int end = racer_gate_tick(racer, lap_end_gate(timing, a));
        // A length that is not positive would make the penalty's lap trade give time back.
        if (start < 0 || end < 0 || end - start <= 0) continue;
        if (!best || end - start < *ticks) {
            best = a;
            *ticks = end - start;
        }
    }
    return best;
}

void racer_take_gate(RacerTiming *racer, int k, int tick) {
    // Gates skipped on the way are filled with -1.
    if ((int)racer->gate_ticks.size() <= k) racer->gate_ticks.resize((size_t)k + 1, -1);
    racer->gate_ticks[(size_t)k] = tick;
    racer->gate_index = k + 1;
}

void racer_set_gate_index(RacerTiming *racer, int index) {
    if (index < 0) index = 0;
    if (index > RACER_MAX_GATE_INDEX) index = RACER_MAX_GATE_INDEX;
    // Ticks at and beyond the new index are dropped; moving back also clears finished.
    if ((int)racer->gate_ticks.size() > index) racer->gate_ticks.resize((size_t)index);
    int old = racer->gate_index;
    racer->gate_index = index;
    if (index < old) racer->finished = 0;
}

int racer_remote_passage(RacerTiming *racer, int index, int tick) {
    long long known = (long long)racer->gate_ticks.size();
    // Accepts an index up to two beyond the ticks known, filling any gap with -1. The resize also
    // drops recorded ticks after a lower index.
    if (index < 0 || index > known + 2 || index > RACER_MAX_GATE_INDEX || tick < 0) return 0;
    racer->gate_ticks.resize((size_t)index + 1, -1);
    racer->gate_ticks[(size_t)index] = tick;
    racer->gate_index = index + 1;
    return 1;
}
