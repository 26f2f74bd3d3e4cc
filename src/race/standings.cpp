// The running order, finishing, the cutting penalty, the final results and "results.txt".
#include "race/standings.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/atomic_file.h"
#include "platform/log.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

StandingsHooks g_standings_hooks;

static const int kTicksPerSecond = 128;                // 1 / dt
static const int kUnriddenSection = 60 * kTicksPerSecond; // a section nobody rode: 60 s

// Running order: more gates first, then the earlier last gate, then the lower slot. The
// slot makes the order total, so the sort cannot depend on where entries started.
static bool runs_ahead(const Standing &a, const Standing &b) {
    if (a.gate_index != b.gate_index) return a.gate_index > b.gate_index;
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.slot < b.slot;
}

static bool result_ahead(const RaceResult &a, const RaceResult &b) {
    if (a.gate_index != b.gate_index) return a.gate_index > b.gate_index;
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.slot < b.slot;
}

static const TrackTiming *timing() { return &g_track.timing; }

static int has_laps(const TrackTiming *t) {
    return t->checkpoint_count > 0 && t->first_count > 0 && t->normal_count > 0;
}

// Gate index of the last gate of lap a (a >= 1); wide because a may be LAP_NOT_FIXED.
static long long lap_end_gate(const TrackTiming *t, long long a) {
    return t->first_count - 1 + (long long)t->normal_count * (a - 1);
}

static int tick_at(const Bike *bike, long long index) {
    if (index < 0 || index >= (long long)bike->gate_ticks.size()) return -1;
    return bike->gate_ticks[(size_t)index];
}

// Laps the bike had completed by the given tick: only gates recorded before it count, so
// a lap end passed at or after the tick is not one of them.
static int laps_before(const Bike *bike, const TrackTiming *t, int tick) {
    int gates = 0;
    int end = std::min(bike->gate_index, (int)bike->gate_ticks.size());
    for (int k = end - 1; k >= 0; k--) {
        int at = bike->gate_ticks[(size_t)k];
        if (at >= 0 && at < tick) {
            gates = k + 1;
            break;
        }
    }
    return laps_for_gate_index(t, gates);
}

// The leader's laps as of the tick: the most laps any racer had then.
static int leader_laps_before(const TrackTiming *t, int tick) {
    int most = 0;
    for (int i = 0; i < g_session.standing_count; i++) {
        const Bike *b = g_session.bike[g_session.standings[i].slot];
        most = std::max(most, laps_before(b, t, tick));
    }
    return most;
}

// Online, the local rider does not count while still warming up.
static int warming_up(int slot) {
    return g_session.online && g_session.kind[slot] == RACER_LOCAL &&
           g_standing_hooks_racing_slot_is_warmup();
}
