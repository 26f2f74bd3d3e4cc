// Lap scoring: the gate sequence, the half-disc gate test, each bike's gate progress and
// the lap arithmetic built on it.
#include "race/timing.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "race/session.h"

// Gate indices beyond this are not timed: a corrupt index (a bad network message) must
// not grow a bike's ticks array without bound. It is thousands of laps of the longest list.
static const int kMaxGateIndex = 1 << 20;

// Gates around the next one that a bike may be found in: up to three back to repair a
// skipped gate, then the next gate and up to two beyond it. The gate just passed (-1) is
// never tried.
static const int kOffsets[5] = {-3, -2, 0, 1, 2};

static int timing_usable(const TrackTiming *timing) {
    return timing && timing->checkpoint_count > 0 && timing->first_count > 0 &&
           timing->normal_count > 0;
}

int gate_entry(const TrackTiming *timing, int i) {
    if (!timing_usable(timing) || i < 0) return -1;
    if (i < timing->first_count) return timing->first_lap[i];
    return timing->normal_lap[(i - timing->first_count) % timing->normal_count];
}

int gate_checkpoint(const TrackTiming *timing, int i) {
    int entry = gate_entry(timing, i);
    return entry < 0 ? -1 : entry % TIMING_ONLY_FLAG;
}

int is_lap_end(const TrackTiming *timing, int i) {
    if (!timing_usable(timing) || i < 0) return 0;
    long long after = (long long)i + 1 - timing->first_count;
    return after >= 0 && after % timing->normal_count == 0;
}

int inside_checkpoint(const Checkpoint *c, float x, float z) {
    float dx = x - c->pos[0], dz = z - c->pos[2];
    return dx * dx + dz * dz <= c->radius * c->radius && dx * c->dir[0] + dz * c->dir[2] >= 0;
}

// The finish rule at a lap end: the bike's own laps reached the finishing lap, or the
// leader has already completed it. A race without a finishing lap never finishes by laps.
static void apply_finish_rule(Bike *bike, const TrackTiming *timing) {
    int finishing = g_session.finishing_lap;
    if (finishing <= 0) return;
    if (laps_completed(bike, timing) >= finishing || g_session.leader_lap >= finishing) {
        bike->finished = 1;
        if (bike->personality > 0) finish_taper(bike); // the robot rolls out along its path
    }
}

static void take_gate(Bike *bike, const TrackTiming *timing, int k, int tick) {
    if ((int)bike->gate_ticks.size() <= k) bike->gate_ticks.resize((size_t)k + 1, -1);
    bike->gate_ticks[(size_t)k] = tick;
    bike->gate_index = k + 1;
    if (is_lap_end(timing, k) && !bike->finished) apply_finish_rule(bike, timing);
    update_standings();
    bike->start_check = 0;
}

// The gate search of one tick: the gate index taken, or -1.
static int search_gates(Bike *bike, const TrackTiming *timing, int tick, float x, float z) {
    int g = bike->gate_index;
    int missed = 0;
    for (int o : kOffsets) {
        int k = g + o;
        if (k < 0) continue;
        int recorded = gate_tick(bike, k) >= 0;
        if (!recorded) missed = 1;
        const Checkpoint *c = &timing->checkpoint[gate_checkpoint(timing, k)];
        if (inside_checkpoint(c, x, z)) {
            if (o >= 0 || missed) {
                take_gate(bike, timing, k, tick);
                return k;
            }
            continue;
        }
        // An unpassed lap end can be neither skipped nor looked past.
        if (!recorded && is_lap_end(timing, k)) return -1;
    }
    return -1;
}

int update_gate_progress_at(Bike *bike, const TrackTiming *timing, int tick, float x, float z) {
    if (!bike || !timing_usable(timing) || bike->finished) return 0;
    int g = bike->gate_index;
    if (g < 0 || g > kMaxGateIndex) return 0;
    int k = search_gates(bike, timing, tick, x, z);
    // The racing lines see every timed tick; the offset 1 is the next gate in order.
    record_lines(bike, timing, tick, k, k < 0 ? 0 : k + 1 - g, g_session.start_tick);
    return k >= 0;
}

int update_gate_progress(Bike *bike, const TrackTiming *timing, int tick) {
    if (!bike || !bike->body[BODY_FRONT_WHEEL]) return 0; // a controls-only bike has no wheel
    const dReal *p = dBodyGetPosition(bike->body[BODY_FRONT_WHEEL]);
    return update_gate_progress_at(bike, timing, tick, (float)p[0], (float)p[2]);
}

void set_gate_index(Bike *bike, int index) {
    if (index < 0) index = 0;
    if (index > kMaxGateIndex) index = kMaxGateIndex;
    if ((int)bike->gate_ticks.size() > index) bike->gate_ticks.resize((size_t)index);
    int old = bike->gate_index;
    bike->gate_index = index;
    bike->start_check = 0;
    if (index < old) bike->finished = 0;
}

int gate_tick(const Bike *bike, int index) {
    if (index < 0 || index >= (int)bike->gate_ticks.size()) return -1;
    return bike->gate_ticks[(size_t)index];
}

int laps_for_gate_index(const TrackTiming *timing, int gate_index) {
    if (!timing_usable(timing) || gate_index < timing->first_count) return 0;
    return (gate_index - timing->first_count) / timing->normal_count + 1;
}

int laps_completed(const Bike *bike, const TrackTiming *timing) {
    return laps_for_gate_index(timing, bike->gate_index);
}

int gate_in_lap(const Bike *bike, const TrackTiming *timing) {
    int g = bike->gate_index;
    if (!timing_usable(timing) || g < timing->first_count) return g;
    return (g - timing->first_count) % timing->normal_count + 1;
}

double lap_time(const Bike *bike, const TrackTiming *timing, int a, int start_tick) {
    int done = laps_completed(bike, timing);
    if (a < 0) a = done;
    if (a <= 0 || a > done) return 0;
    int f = timing->first_count, n = timing->normal_count;
    int start = a == 1 ? start_tick : gate_tick(bike, f - 1 + n * (a - 2));
    int end = gate_tick(bike, f - 1 + n * (a - 1));
    if (start == -1 || end == -1) return 0;
    return (end - start) * kTickSeconds;
}
