// Lap scoring on the bikes: the half-disc gate test on the front wheel and each bike's gate
// progress, with the finish rule at a lap end.
#include "race/timing.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "race/session.h"
#include "race/standings.h"

// Gates around the next one that a bike may be found in: up to three back to repair a
// skipped gate, then the next gate and up to two beyond it. The gate just passed (-1) is
// never tried.
static const int kOffsets[5] = {-3, -2, 0, 1, 2};

int inside_checkpoint(const Checkpoint *c, float x, float z) {
    float dx = x - c->pos[0], dz = z - c->pos[2];
    return dx * dx + dz * dz <= c->radius * c->radius && dx * c->dir[0] + dz * c->dir[2] >= 0;
}

// The finish rule at a lap end; a robot that finishes rolls out along its path.
static void apply_finish_rule(Bike *bike, const TrackTiming *timing) {
    RaceRules race;
    session_rules(&race);
    if (race_finish_at_lap_end(&race, &bike->timing, timing) && bike->personality > 0)
        finish_taper(bike);
}

static void take_gate(Bike *bike, const TrackTiming *timing, int k, int tick) {
    racer_take_gate(&bike->timing, k, tick);
    if (is_lap_end(timing, k) && !bike->timing.finished) apply_finish_rule(bike, timing);
    update_standings();
    bike->start_check = 0;
}

// The gate search of one tick: the gate index taken, or -1.
static int search_gates(Bike *bike, const TrackTiming *timing, int tick, float x, float z) {
    int g = bike->timing.gate_index;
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
    if (!bike || !timing_has_laps(timing) || bike->timing.finished) return 0;
    int g = bike->timing.gate_index;
    if (g < 0 || g > RACER_MAX_GATE_INDEX) return 0;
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
    racer_set_gate_index(&bike->timing, index);
    bike->start_check = 0;
}

int gate_tick(const Bike *bike, int index) {
    return racer_gate_tick(&bike->timing, index);
}

int laps_completed(const Bike *bike, const TrackTiming *timing) {
    return racer_laps_completed(&bike->timing, timing);
}

int gate_in_lap(const Bike *bike, const TrackTiming *timing) {
    return racer_gate_in_lap(&bike->timing, timing);
}

double lap_time(const Bike *bike, const TrackTiming *timing, int a, int start_tick) {
    return racer_lap_time(&bike->timing, timing, a, start_tick);
}
