// The session's race through the race rules: its racers, the race-over step and the calls
// the rest of the game knows.
#include "race/standings.h"
#include "bike/bike.h"
#include "data/tick.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "track/track.h"

#include <ctime>

StandingsHooks g_standings_hooks;

// One second in ticks: at the 128 ticks per second implied by 7680 ticks being 60 s, a remote
// racer counts as quiet once its newest state is 128 ticks old.
static const int kStaleState = (int)(1 / kTickSeconds); // a remote racer silent this long

static const TrackTiming *timing() {
    return &g_track.timing;
}

// Online, the local rider takes no part while still warming up.
static int warming_up(int slot) {
    // The warm-up is signalled by the client's racing slot being MAX_RACERS, so with no
    // racing_slot hook the local rider always takes part.
    return g_session.online && g_session.kind[slot] == RACER_LOCAL &&
           g_standings_hooks.racing_slot && g_standings_hooks.racing_slot() == MAX_RACERS;
}

// Online, a remote racer we have not heard from for a second cannot hold up the end.
static int gone_quiet(int slot) {
    return g_session.online && g_session.kind[slot] != RACER_LOCAL && g_standings_hooks.state_age &&
           g_standings_hooks.state_age(slot) >= kStaleState;
}

void session_rules(RaceRules *race) {
    const Session &s = g_session;
    race->tick = s.tick;
    race->start_tick = s.start_tick;
    race->time_limit = s.time_limit;
    race->laps = s.laps;
    race->track_folder = s.track_folder;
    race->halfway_lap = s.halfway_lap;
    race->finishing_lap = s.finishing_lap;
    race->leader_lap = s.leader_lap;
    race->results_final = s.results_final;
    // Standings and results are shared as pointers, so the rules write into g_session directly and
    // only the counts and scalar laps need copying back afterwards.
    race->standings = g_session.standings;
    race->standing_count = s.standing_count;
    race->results = g_session.results;
    race->result_count = s.result_count;
}

void session_keep_rules(const RaceRules *race) {
    Session &s = g_session;
    s.halfway_lap = race->halfway_lap;
    s.finishing_lap = race->finishing_lap;
    s.leader_lap = race->leader_lap;
    s.results_final = race->results_final;
    s.standing_count = race->standing_count;
    s.result_count = race->result_count;
}

// The caller's array needs room for MAX_RACERS entries, because count goes up once for each
// occupied slot.
int session_rule_racers(RuleRacer *racers) {
    int count = 0;
    for (int slot = 0; slot < MAX_RACERS; slot++) {
        Bike *b = g_session.bike[slot];
        if (!b) continue;
        int warming = warming_up(slot);
        RuleRacer &r = racers[count++];
        r.slot = slot;
        r.timing = &b->timing;
        r.plate = bike_plate(b);
        r.model = bike_model_name(b);
        // A warming-up rider neither rides sections nor holds up the end, while a quiet remote
        // racer still rides sections but the finish may go on without it.
        r.holds_end = !warming && !gone_quiet(slot);
        r.rides_sections = !warming;
    }
    return count;
}

void update_standings() {
    if (g_session.results_final) return;
    RuleRacer racers[MAX_RACERS];
    int count = session_rule_racers(racers);
    RaceRules race;
    session_rules(&race);
    // The rules are copied back before the early return, so a timed race's halfway and finishing
    // laps stay fixed even while the race goes on.
    int over = race_update_standings(&race, racers, count, timing());
    session_keep_rules(&race);
    if (!over) return;
    // The results file is written only when the winner finished, but the series gets the results
    // whenever the race is over.
    if (race_winner_finished(&race, racers, count))
        write_results_file("@results.txt", (long)time(nullptr));
    enter_series_results();
}

void enter_series_results() {
    if (g_race_hooks.enter_series_results) g_race_hooks.enter_series_results();
}

int expected_section_time(int a, int b) {
    RuleRacer racers[MAX_RACERS];
    // Each query rebuilds the racers and rules from the session at this moment, so it sees the
    // current tick and keeps no state between calls.
    int count = session_rule_racers(racers);
    RaceRules race;
    session_rules(&race);
    return race_expected_section_time(&race, racers, count, timing(), a, b);
}

int cutting_penalty(const Bike *bike) {
    RuleRacer racers[MAX_RACERS];
    int count = session_rule_racers(racers);
    RaceRules race;
    session_rules(&race);
    return race_cutting_penalty(&race, racers, count, timing(), &bike->timing);
}

void build_final_results() {
    RuleRacer racers[MAX_RACERS];
    int count = session_rule_racers(racers);
    RaceRules race;
    session_rules(&race);
    race_build_results(&race, racers, count, timing());
    session_keep_rules(&race);
}

int penalty_text(const RaceResult *result, char *buf, int n) {
    // A zero or negative size leaves buf untouched; an out-of-range or empty slot gives an empty
    // line and 0.
    if (n <= 0) return 0;
    buf[0] = 0;
    const Bike *b = result && result->slot >= 0 && result->slot < MAX_RACERS
                        ? g_session.bike[result->slot]
                        : nullptr;
    return b ? race_penalty_text(result, bike_plate(b), buf, n) : 0;
}

int write_results_file(const char *path, long date) {
    RuleRacer racers[MAX_RACERS];
    int count = session_rule_racers(racers);
    RaceRules race;
    session_rules(&race);
    return race_write_results(&race, racers, count, timing(), path, date);
}

void race_length_text(char *buf, int n) {
    race_length_format(g_session.time_limit, g_session.laps, buf, n);
}
