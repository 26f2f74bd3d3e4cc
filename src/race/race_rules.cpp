// The running order, finishing, the cutting penalty, the final results and "results.txt"
// over racers known by their passages.
#include "race/race_rules.h"
#include "data/atomic_file.h"
#include "data/tick.h"
#include "platform/log.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <algorithm>
#include <cstdio>

static const int kTicksPerSecond = (int)(1 / kTickSeconds);
static const int kUnriddenSection = 60 * kTicksPerSecond; // a section nobody rode: 60 s

// The racers of one call, found by slot: the standings and results name racers by slot.
struct Field {
    const RuleRacer *at_slot[MAX_RACERS];
    const TrackTiming *timing;
};

static void field_fill(Field *f, const RuleRacer *racers, int count, const TrackTiming *timing) {
    std::fill(f->at_slot, f->at_slot + MAX_RACERS, nullptr);
    for (int i = 0; i < count; i++)
        if (racers[i].slot >= 0 && racers[i].slot < MAX_RACERS && racers[i].timing)
            f->at_slot[racers[i].slot] = &racers[i];
    f->timing = timing;
}

static const RuleRacer *field_racer(const Field *f, int slot) {
    return slot >= 0 && slot < MAX_RACERS ? f->at_slot[slot] : nullptr;
}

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

int race_start_halfway_lap(int time_limit, int laps) {
    return time_limit > 0 ? LAP_NOT_FIXED : (laps + 1) / 2;
}

int race_start_finishing_lap(int time_limit, int laps) {
    return time_limit > 0 ? LAP_NOT_FIXED : laps;
}

void race_rules_begin(RaceRules *race, int start_tick, int time_limit, int laps,
                      const char *track_folder, Standing *standings, RaceResult *results) {
    *race = RaceRules{};
    race->start_tick = start_tick;
    race->time_limit = time_limit;
    race->laps = laps;
    race->track_folder = track_folder;
    race->halfway_lap = race_start_halfway_lap(time_limit, laps);
    race->finishing_lap = race_start_finishing_lap(time_limit, laps);
    race->standings = standings;
    race->results = results;
}

const RuleRacer *race_racer_in_slot(const RuleRacer *racers, int count, int slot) {
    for (int i = 0; i < count; i++)
        if (racers[i].slot == slot) return &racers[i];
    return nullptr;
}

// Laps the racer had completed before the given tick: only gates recorded earlier count,
// so a lap end passed at or after it is not one of them.
static int laps_before(const RacerTiming *r, const TrackTiming *t, int tick) {
    int gates = 0;
    int end = std::min(r->gate_index, (int)r->gate_ticks.size());
    for (int k = end - 1; k >= 0; k--) {
        int at = r->gate_ticks[(size_t)k];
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
static int leader_laps_before(const RaceRules *race, const Field *f, int tick) {
    int most = 0;
    for (int i = 0; i < race->standing_count; i++)
        if (const RuleRacer *r = field_racer(f, race->standings[i].slot))
            most = std::max(most, laps_before(r->timing, f->timing, tick));
    return most;
}

static void fix_timed_laps(RaceRules *race, const Field *f) {
    const TrackTiming *t = f->timing;
    if (race->standing_count == 0) return;
    if (race->time_limit > 0 && race->halfway_lap == LAP_NOT_FIXED &&
        race->tick >= race->time_limit / 2)
        race->halfway_lap = leader_laps_before(race, f, race->time_limit / 2) + 1;
    if (race->tick < race->time_limit) return;
    if (race->finishing_lap == LAP_NOT_FIXED) {
        race->finishing_lap = leader_laps_before(race, f, race->time_limit) + race->laps + 1;
        return;
    }
    // A racer whose passage before the limit is known only now (a late network message)
    // was ahead of the lap the finishing lap was fixed from.
    int lap = race->finishing_lap - race->laps;
    long long g = lap > 0 && timing_has_laps(t) ? lap_end_gate(t, lap) : 0;
    for (int i = 0; i < race->standing_count; i++) {
        const RuleRacer *r = field_racer(f, race->standings[i].slot);
        int at = r ? racer_gate_tick(r->timing, g) : -1;
        if (at > 0 && at < race->time_limit) {
            race->finishing_lap++;
            break;
        }
    }
}

// Every racer finishes at the first lap end it completes at or after the leader's finish.
static void mark_finished(const RaceRules *race, const Field *f) {
    const TrackTiming *t = f->timing;
    if (race->standing_count == 0 || !timing_has_laps(t) || race->finishing_lap < 1) return;
    const RuleRacer *leader = field_racer(f, race->standings[0].slot);
    if (!leader) return;
    long long end = lap_end_gate(t, race->finishing_lap);
    if (leader->timing->gate_index <= end) return;
    int finish_tick = racer_gate_tick(leader->timing, end);
    if (finish_tick < 0) return;
    for (int i = 0; i < race->standing_count; i++) {
        const RuleRacer *r = field_racer(f, race->standings[i].slot);
        if (!r || r->timing->finished) continue;
        int done = racer_laps_completed(r->timing, t);
        if (done >= 1 && racer_gate_tick(r->timing, lap_end_gate(t, done)) >= finish_tick)
            r->timing->finished = 1;
    }
}

// Every racer that holds the end has finished. A race where nobody holds it is not over:
// it would freeze results that hold nobody.
static int race_over(const RaceRules *race, const Field *f) {
    int counted = 0;
    for (int i = 0; i < race->standing_count; i++) {
        const RuleRacer *r = field_racer(f, race->standings[i].slot);
        if (!r || !r->holds_end) continue;
        if (!r->timing->finished) return 0;
        counted++;
    }
    return counted > 0;
}

static void build_results(RaceRules *race, const Field *f);

int race_update_standings(RaceRules *race, const RuleRacer *racers, int count,
                          const TrackTiming *timing) {
    if (race->results_final) return 0;
    Field f;
    field_fill(&f, racers, count, timing);
    race->standing_count = 0;
    for (int slot = 0; slot < MAX_RACERS; slot++) {
        const RuleRacer *r = f.at_slot[slot];
        if (!r) continue;
        Standing &e = race->standings[race->standing_count++];
        e.slot = slot;
        e.gate_index = r->timing->gate_index;
        e.tick = e.gate_index > 0 ? racer_gate_tick(r->timing, e.gate_index - 1) : 0;
    }
    std::make_heap(race->standings, race->standings + race->standing_count, runs_ahead);
    std::sort_heap(race->standings, race->standings + race->standing_count, runs_ahead);
    race->leader_lap =
        race->standing_count ? laps_for_gate_index(timing, race->standings[0].gate_index) : 0;

    fix_timed_laps(race, &f);
    mark_finished(race, &f);
    if (!race_over(race, &f)) return 0;
    build_results(race, &f);
    race->results_final = 1;
    return 1;
}

int race_finish_at_lap_end(const RaceRules *race, RacerTiming *racer, const TrackTiming *timing) {
    int finishing = race->finishing_lap;
    if (finishing <= 0) return 0;
    if (racer_laps_completed(racer, timing) < finishing && race->leader_lap < finishing) return 0;
    racer->finished = 1;
    return 1;
}

// One racer's time from gate a to gate b when it rode every gate between them; a gate
// before the first counts as tick 0.
static int section_sample(const RacerTiming *r, int a, int b, int *ticks) {
    int from = a < 0 ? 0 : racer_gate_tick(r, a);
    int to = racer_gate_tick(r, b);
    if (from < 0 || to < 0 || to < from) return 0;
    for (int k = std::max(a + 1, 0); k < b; k++)
        if (racer_gate_tick(r, k) < 0) return 0;
    *ticks = to - from;
    return 1;
}

// The racer's own time for the section: as it is in the first lap, otherwise the mean
// over every lap it rode the section in.
static int racer_section_time(const RacerTiming *r, const TrackTiming *t, int a, int b,
                              int *ticks) {
    int f = t->first_count, n = t->normal_count;
    if (a < f) return section_sample(r, a, b, ticks);
    if (n <= 0) return 0;
    long long sum = 0;
    int count = 0, one = 0;
    int a2 = f + (a - f) % n;
    for (int x = a2, y = a2 + (b - a); y < r->gate_index; x += n, y += n)
        if (section_sample(r, x, y, &one)) {
            sum += one;
            count++;
        }
    if (!count) return 0;
    *ticks = (int)(sum / count);
    return 1;
}

static int expected_section(const RaceRules *race, const Field *f, int a, int b) {
    long long sum = 0;
    int count = 0;
    for (int i = 0; i < race->standing_count; i++) {
        const RuleRacer *r = field_racer(f, race->standings[i].slot);
        if (!r || !r->rides_sections) continue;
        int ticks = 0;
        if (racer_section_time(r->timing, f->timing, a, b, &ticks)) {
            sum += ticks;
            count++;
        }
    }
    return count ? (int)(sum / count) : kUnriddenSection;
}

int race_expected_section_time(const RaceRules *race, const RuleRacer *racers, int count,
                               const TrackTiming *timing, int a, int b) {
    Field f;
    field_fill(&f, racers, count, timing);
    return expected_section(race, &f, a, b);
}

// Ticks charged for the racer's cut sections: each run of skipped gates is measured
// against what the others took for it, plus a second of grace.
static int cutting_penalty(const RaceRules *race, const Field *f, const RacerTiming *r) {
    long long penalty = 0;
    int previous = 0, run = 0;
    int end = std::min(r->gate_index, (int)r->gate_ticks.size());
    for (int m = 0; m < end; m++) {
        int at = r->gate_ticks[(size_t)m];
        if (at < 0) {
            run++;
            continue;
        }
        if (run > 0) {
            long long allowance =
                (long long)expected_section(race, f, m - run - 1, m) + kTicksPerSecond;
            long long taken = (long long)at - previous;
            if (taken < allowance) penalty += allowance - taken;
        }
        previous = at;
        run = 0;
    }
    return (int)std::min<long long>(penalty, 1 << 30);
}

int race_cutting_penalty(const RaceRules *race, const RuleRacer *racers, int count,
                         const TrackTiming *timing, const RacerTiming *racer) {
    Field f;
    field_fill(&f, racers, count, timing);
    return cutting_penalty(race, &f, racer);
}

static void build_results(RaceRules *race, const Field *f) {
    const TrackTiming *t = f->timing;
    race->result_count = 0;
    for (int slot = 0; slot < MAX_RACERS; slot++) {
        const RuleRacer *racer = f->at_slot[slot];
        if (!racer) continue;
        const RacerTiming *b = racer->timing;
        RaceResult &r = race->results[race->result_count++];
        r.slot = slot;
        r.gate_index = b->gate_index;
        r.penalty_ticks = cutting_penalty(race, f, b);
        r.laps_lost = 0;
        int lap_ticks = 0;
        if (racer_best_lap(b, t, &lap_ticks)) {
            // Whole laps go first, one best lap each; the test is on the reduced index, so
            // the racer can lose the laps it has but never more.
            while (lap_ticks < r.penalty_ticks && r.gate_index > t->first_count) {
                r.penalty_ticks -= lap_ticks;
                r.gate_index = std::max(r.gate_index - t->normal_count, 0);
                r.laps_lost++;
            }
        }
        int last = b->gate_index > 0 ? racer_gate_tick(b, b->gate_index - 1) : 0;
        r.tick = std::max(last, 0) + r.penalty_ticks;
    }
    std::make_heap(race->results, race->results + race->result_count, result_ahead);
    std::sort_heap(race->results, race->results + race->result_count, result_ahead);
}

void race_build_results(RaceRules *race, const RuleRacer *racers, int count,
                        const TrackTiming *timing) {
    Field f;
    field_fill(&f, racers, count, timing);
    build_results(race, &f);
}

int race_winner_finished(const RaceRules *race, const RuleRacer *racers, int count) {
    if (race->result_count <= 0) return 0;
    const RuleRacer *r = race_racer_in_slot(racers, count, race->results[0].slot);
    return r && r->timing && r->timing->finished;
}

int race_penalty_text(const RaceResult *result, const char *plate, char *buf, int n) {
    if (n <= 0) return 0;
    buf[0] = 0;
    if (!result || (result->penalty_ticks <= 0 && result->laps_lost <= 0)) return 0;
    int used = snprintf(buf, (size_t)n, "%3s penalized ", plate ? plate : "");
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

static void write_standing_line(AtomicFile *af, const RaceRules *race, const RaceResult *r,
                                const RuleRacer *racer, const TrackTiming *t) {
    int m, sec, ms;
    clock_parts((long long)r->tick - race->start_tick, &m, &sec, &ms);
    atomic_printf(af, "%4s | %12s | %4d | %3d:%02d.%03d | ", racer->plate ? racer->plate : "",
                  racer->model ? racer->model : "", laps_for_gate_index(t, r->gate_index), m, sec,
                  ms);
    int lap_ticks = 0;
    int lap = racer_best_lap(racer->timing, t, &lap_ticks);
    clock_parts(lap_ticks, &m, &sec, &ms);
    atomic_printf(af, "%4d | %3d:%02d.%03d\r\n", lap, m, sec, ms);
}

// The racer's gate count, then its gate times one lap to a line.
static void write_gate_times(AtomicFile *af, const RaceRules *race, const RacerTiming *b,
                             const TrackTiming *t) {
    atomic_printf(af, "\r\n%d\r\n", b->gate_index);
    for (int k = 0; k < b->gate_index; k++) {
        int at = racer_gate_tick(b, k);
        if (at < 0)
            atomic_printf(af, "%8d", -1);
        else
            atomic_printf(af, "%8.3f", (at - race->start_tick) * kTickSeconds);
        int line_ends = is_lap_end(t, k) || k == b->gate_index - 1;
        atomic_puts(af, line_ends ? "\r\n" : " ");
    }
}

static const RuleRacer *finished_racer(const Field *f, const RaceResult *r) {
    const RuleRacer *racer = field_racer(f, r->slot);
    return racer && racer->timing->finished ? racer : nullptr;
}

int race_write_results(const RaceRules *race, const RuleRacer *racers, int count,
                       const TrackTiming *timing, const char *path, long date) {
    Field f;
    field_fill(&f, racers, count, timing);
    AtomicFile af;
    if (!atomic_open(path, &af)) {
        if (g_track_hooks.debug_level >= 1) log_printf("Can't create '%s'\n", path);
        return 0;
    }
    atomic_printf(&af, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race->time_limit * kTickSeconds,
                  race->laps, race->track_folder ? race->track_folder : "", date);
    atomic_printf(&af, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps",
                  "Total Time", "BLap", "Best Time");
    for (int i = 0; i < race->result_count; i++)
        if (const RuleRacer *r = finished_racer(&f, &race->results[i]))
            write_standing_line(&af, race, &race->results[i], r, timing);
    for (int i = 0; i < race->result_count; i++)
        if (const RuleRacer *r = finished_racer(&f, &race->results[i]))
            write_gate_times(&af, race, r->timing, timing);
    if (!atomic_commit(&af)) {
        if (g_track_hooks.debug_level >= 1) log_printf("Can't write '%s'\n", path);
        return 0;
    }
    return 1;
}

void race_length_format(int time_limit, int laps, char *buf, int n) {
    if (n <= 0) return;
    int minutes = (int)(time_limit * kTickSeconds / 60 + 0.5);
    if (time_limit > 0 && laps > 0)
        snprintf(buf, (size_t)n, "%d minutes + %d laps", minutes, laps);
    else if (time_limit > 0)
        snprintf(buf, (size_t)n, "%d minutes", minutes);
    else
        snprintf(buf, (size_t)n, "%d laps", laps);
}
