// The running order, finishing, the cutting penalty, the final results and "results.txt".
#include "race/standings.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/atomic_file.h"
#include "data/tick.h"
#include "platform/log.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

StandingsHooks g_standings_hooks;

static const int kTicksPerSecond = (int)(1 / kTickSeconds);
static const int kUnriddenSection = 60 * kTicksPerSecond; // a section nobody rode: 60 s
static const int kStaleState = kTicksPerSecond;           // a remote racer silent this long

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

static const TrackTiming *timing() {
    return &g_track.timing;
}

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

// Laps the bike had completed before the given tick: only gates recorded earlier count,
// so a lap end passed at or after it is not one of them.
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

// The leader's laps before the tick: the most laps any racer had by then. The standings
// are only rebuilt at gate passages, so the first call after the tick may already hold a
// lap the leader completed later.
static int leader_laps_before(const TrackTiming *t, int tick) {
    int most = 0;
    for (int i = 0; i < g_session.standing_count; i++) {
        const Bike *b = g_session.bike[g_session.standings[i].slot];
        most = std::max(most, laps_before(b, t, tick));
    }
    return most;
}

// Online, the local rider takes no part while still warming up.
static int warming_up(int slot) {
    return g_session.online && g_session.kind[slot] == RACER_LOCAL &&
           g_standings_hooks.racing_slot && g_standings_hooks.racing_slot() == MAX_RACERS;
}

// Online, a remote racer we have not heard from for a second cannot hold up the end.
static int gone_quiet(int slot) {
    return g_session.online && g_session.kind[slot] != RACER_LOCAL && g_standings_hooks.state_age &&
           g_standings_hooks.state_age(slot) >= kStaleState;
}

// The fastest lap from lap 2 on (the first includes the start): its number and length in
// ticks, the earlier lap on ties. 0 when there is none.
static int best_lap(const Bike *bike, const TrackTiming *t, int *ticks) {
    *ticks = 0;
    int best = 0;
    int done = laps_for_gate_index(t, bike->gate_index);
    for (int a = 2; a <= done; a++) {
        int start = tick_at(bike, lap_end_gate(t, a - 1));
        int end = tick_at(bike, lap_end_gate(t, a));
        // A length that is not positive would make the lap trade below give time back.
        if (start < 0 || end < 0 || end - start <= 0) continue;
        if (!best || end - start < *ticks) {
            best = a;
            *ticks = end - start;
        }
    }
    return best;
}

static void fix_timed_laps(const TrackTiming *t) {
    Session &s = g_session;
    if (s.standing_count == 0) return;
    if (s.time_limit > 0 && s.halfway_lap == LAP_NOT_FIXED && s.tick >= s.time_limit / 2)
        s.halfway_lap = leader_laps_before(t, s.time_limit / 2) + 1;
    if (s.tick < s.time_limit) return;
    if (s.finishing_lap == LAP_NOT_FIXED) {
        s.finishing_lap = leader_laps_before(t, s.time_limit) + s.laps + 1;
        return;
    }
    // A racer whose passage before the limit is known only now (a late network message)
    // was ahead of the lap the finishing lap was fixed from.
    int lap = s.finishing_lap - s.laps;
    long long g = lap > 0 && has_laps(t) ? lap_end_gate(t, lap) : 0;
    for (int i = 0; i < s.standing_count; i++) {
        int at = tick_at(s.bike[s.standings[i].slot], g);
        if (at > 0 && at < s.time_limit) {
            s.finishing_lap++;
            break;
        }
    }
}

// Every racer finishes at the first lap end it completes at or after the leader's finish.
static void mark_finished(const TrackTiming *t) {
    Session &s = g_session;
    if (s.standing_count == 0 || !has_laps(t) || s.finishing_lap < 1) return;
    const Bike *leader = s.bike[s.standings[0].slot];
    long long end = lap_end_gate(t, s.finishing_lap);
    if (leader->gate_index <= end) return;
    int finish_tick = tick_at(leader, end);
    if (finish_tick < 0) return;
    for (int i = 0; i < s.standing_count; i++) {
        Bike *b = s.bike[s.standings[i].slot];
        if (b->finished) continue;
        int done = laps_completed(b, t);
        if (done >= 1 && tick_at(b, lap_end_gate(t, done)) >= finish_tick) b->finished = 1;
    }
}

// Every counted racer has finished. An empty session, or one where nobody counts, is not
// over: it would freeze results that hold nobody.
static int race_over() {
    int counted = 0;
    for (int i = 0; i < g_session.standing_count; i++) {
        int slot = g_session.standings[i].slot;
        if (warming_up(slot) || gone_quiet(slot)) continue;
        if (!g_session.bike[slot]->finished) return 0;
        counted++;
    }
    return counted > 0;
}

void update_standings() {
    Session &s = g_session;
    if (s.results_final) return;
    const TrackTiming *t = timing();
    s.standing_count = 0;
    for (int slot = 0; slot < MAX_RACERS; slot++) {
        const Bike *b = s.bike[slot];
        if (!b) continue;
        Standing &e = s.standings[s.standing_count++];
        e.slot = slot;
        e.gate_index = b->gate_index;
        e.tick = b->gate_index > 0 ? gate_tick(b, b->gate_index - 1) : 0;
    }
    std::make_heap(s.standings, s.standings + s.standing_count, runs_ahead);
    std::sort_heap(s.standings, s.standings + s.standing_count, runs_ahead);
    s.leader_lap = s.standing_count ? laps_for_gate_index(t, s.standings[0].gate_index) : 0;

    fix_timed_laps(t);
    mark_finished(t);
    if (!race_over()) return;

    build_final_results();
    if (s.result_count > 0 && s.bike[s.results[0].slot]->finished)
        write_results_file("@results.txt", (long)time(nullptr));
    s.results_final = 1;
    enter_series_results();
}

void enter_series_results() {
    if (g_race_hooks.enter_series_results) g_race_hooks.enter_series_results();
}

// One racer's time from gate a to gate b when it rode every gate between them; a gate
// before the first counts as tick 0.
static int section_sample(const Bike *bike, int a, int b, int *ticks) {
    int from = a < 0 ? 0 : tick_at(bike, a);
    int to = tick_at(bike, b);
    if (from < 0 || to < 0 || to < from) return 0;
    for (int k = std::max(a + 1, 0); k < b; k++)
        if (tick_at(bike, k) < 0) return 0;
    *ticks = to - from;
    return 1;
}

// The racer's own time for the section: as it is in the first lap, otherwise the mean
// over every lap it rode the section in.
static int racer_section_time(const Bike *bike, const TrackTiming *t, int a, int b, int *ticks) {
    int f = t->first_count, n = t->normal_count;
    if (a < f) return section_sample(bike, a, b, ticks);
    if (n <= 0) return 0;
    long long sum = 0;
    int count = 0, one = 0;
    int a2 = f + (a - f) % n;
    for (int x = a2, y = a2 + (b - a); y < bike->gate_index; x += n, y += n)
        if (section_sample(bike, x, y, &one)) {
            sum += one;
            count++;
        }
    if (!count) return 0;
    *ticks = (int)(sum / count);
    return 1;
}

int expected_section_time(int a, int b) {
    const TrackTiming *t = timing();
    long long sum = 0;
    int count = 0;
    for (int i = 0; i < g_session.standing_count; i++) {
        int slot = g_session.standings[i].slot;
        if (warming_up(slot)) continue;
        int ticks = 0;
        if (racer_section_time(g_session.bike[slot], t, a, b, &ticks)) {
            sum += ticks;
            count++;
        }
    }
    return count ? (int)(sum / count) : kUnriddenSection;
}

// Ticks charged for the racer's cut sections: each run of skipped gates is measured
// against what the others took for it, plus a second of grace.
int cutting_penalty(const Bike *bike) {
    long long penalty = 0;
    int previous = 0, run = 0;
    int end = std::min(bike->gate_index, (int)bike->gate_ticks.size());
    for (int m = 0; m < end; m++) {
        int at = bike->gate_ticks[(size_t)m];
        if (at < 0) {
            run++;
            continue;
        }
        if (run > 0) {
            long long allowance =
                (long long)expected_section_time(m - run - 1, m) + kTicksPerSecond;
            long long taken = (long long)at - previous;
            if (taken < allowance) penalty += allowance - taken;
        }
        previous = at;
        run = 0;
    }
    return (int)std::min<long long>(penalty, 1 << 30);
}

void build_final_results() {
    Session &s = g_session;
    const TrackTiming *t = timing();
    s.result_count = 0;
    for (int slot = 0; slot < MAX_RACERS; slot++) {
        const Bike *b = s.bike[slot];
        if (!b) continue;
        RaceResult &r = s.results[s.result_count++];
        r.slot = slot;
        r.gate_index = b->gate_index;
        r.penalty_ticks = cutting_penalty(b);
        r.laps_lost = 0;
        int lap_ticks = 0;
        if (best_lap(b, t, &lap_ticks)) {
            // Whole laps go first, one best lap each; the test is on the reduced index, so
            // the racer can lose the laps it has but never more.
            while (lap_ticks < r.penalty_ticks && r.gate_index > t->first_count) {
                r.penalty_ticks -= lap_ticks;
                r.gate_index = std::max(r.gate_index - t->normal_count, 0);
                r.laps_lost++;
            }
        }
        int last = b->gate_index > 0 ? gate_tick(b, b->gate_index - 1) : 0;
        r.tick = std::max(last, 0) + r.penalty_ticks;
    }
    std::make_heap(s.results, s.results + s.result_count, result_ahead);
    std::sort_heap(s.results, s.results + s.result_count, result_ahead);
}

int penalty_text(const RaceResult *result, char *buf, int n) {
    if (n <= 0) return 0;
    buf[0] = 0;
    const Bike *b = result && result->slot >= 0 && result->slot < MAX_RACERS
                        ? g_session.bike[result->slot]
                        : nullptr;
    if (!b || (result->penalty_ticks <= 0 && result->laps_lost <= 0)) return 0;
    int used = snprintf(buf, (size_t)n, "%3s penalized ", bike_plate(b));
    if (result->laps_lost > 0 && used >= 0 && used < n)
        used += snprintf(buf + used, (size_t)(n - used), "%d %s ", result->laps_lost,
                         result->laps_lost == 1 ? "lap" : "laps");
    if (used >= 0 && used < n)
        snprintf(buf + used, (size_t)(n - used), "%.2f seconds for cutting track",
                 result->penalty_ticks * kTickSeconds);
    return 1;
}

// "m:ss.mmm" parts of a tick count (the tick is a power of two, so the milliseconds are exact
// up to the truncation).
static void clock_parts(long long ticks, int *minutes, int *seconds, int *millis) {
    long long ms = (long long)(ticks * kTickSeconds * 1000);
    if (ms < 0) ms = 0;
    *minutes = (int)(ms / 60000);
    *seconds = (int)(ms / 1000 % 60);
    *millis = (int)(ms % 1000);
}

static void write_standing_line(AtomicFile *af, const RaceResult *r, const Bike *b,
                                const TrackTiming *t) {
    int m, sec, ms;
    clock_parts((long long)r->tick - g_session.start_tick, &m, &sec, &ms);
    atomic_printf(af, "%4s | %12s | %4d | %3d:%02d.%03d | ", bike_plate(b), bike_model_name(b),
                  laps_for_gate_index(t, r->gate_index), m, sec, ms);
    int lap_ticks = 0;
    int lap = best_lap(b, t, &lap_ticks);
    clock_parts(lap_ticks, &m, &sec, &ms);
    atomic_printf(af, "%4d | %3d:%02d.%03d\r\n", lap, m, sec, ms);
}

// The racer's gate count, then its gate times one lap to a line.
static void write_gate_times(AtomicFile *af, const Bike *b, const TrackTiming *t) {
    atomic_printf(af, "\r\n%d\r\n", b->gate_index);
    for (int k = 0; k < b->gate_index; k++) {
        int at = gate_tick(b, k);
        if (at < 0)
            atomic_printf(af, "%8d", -1);
        else
            atomic_printf(af, "%8.3f", (at - g_session.start_tick) * kTickSeconds);
        int line_ends = is_lap_end(t, k) || k == b->gate_index - 1;
        atomic_puts(af, line_ends ? "\r\n" : " ");
    }
}

static const Bike *finished_racer(const RaceResult *r) {
    if (r->slot < 0 || r->slot >= MAX_RACERS) return nullptr;
    const Bike *b = g_session.bike[r->slot];
    return b && b->finished ? b : nullptr;
}

int write_results_file(const char *path, long date) {
    const Session &s = g_session;
    const TrackTiming *t = timing();
    AtomicFile af;
    if (!atomic_open(path, &af)) {
        if (g_track_hooks.debug_level >= 1) log_printf("Can't create '%s'\n", path);
        return 0;
    }
    atomic_printf(&af, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", s.time_limit * kTickSeconds,
                  s.laps, s.track_folder, date);
    atomic_printf(&af, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps",
                  "Total Time", "BLap", "Best Time");
    for (int i = 0; i < s.result_count; i++)
        if (const Bike *b = finished_racer(&s.results[i]))
            write_standing_line(&af, &s.results[i], b, t);
    for (int i = 0; i < s.result_count; i++)
        if (const Bike *b = finished_racer(&s.results[i])) write_gate_times(&af, b, t);
    if (!atomic_commit(&af)) {
        if (g_track_hooks.debug_level >= 1) log_printf("Can't write '%s'\n", path);
        return 0;
    }
    return 1;
}

void race_length_text(char *buf, int n) {
    if (n <= 0) return;
    int minutes = (int)(g_session.time_limit * kTickSeconds / 60 + 0.5);
    if (g_session.time_limit > 0 && g_session.laps > 0)
        snprintf(buf, (size_t)n, "%d minutes + %d laps", minutes, g_session.laps);
    else if (g_session.time_limit > 0)
        snprintf(buf, (size_t)n, "%d minutes", minutes);
    else
        snprintf(buf, (size_t)n, "%d laps", g_session.laps);
}
