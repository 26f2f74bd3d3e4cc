// The session's race under the race rules (race/race_rules.h): the live running order, the
// finish of each racer and of the race, the cutting penalty, the final results and the
// "results.txt" file written when the race is over, over g_session's racers.
#pragma once
#include "race/race_rules.h"

struct Bike;

// What only the network client knows, for the end of an online race. Both hooks may stay
// null (offline): every racer then counts.
struct StandingsHooks {
    // Ticks since the newest state of the racer in slot arrived.
    int (*state_age)(int slot);
    // The client's racing slot; 160 (MAX_RACERS) while the local rider is warming up.
    int (*racing_slot)();
};

// Nobody fills it yet (the network client's seam); tests fill fakes. Read when the
// standings decide the finish; empty hooks count every racer, as offline.
extern StandingsHooks g_standings_hooks;

// The session's race as the rules see it: its clock, limits and laps copied, its standings
// and results arrays shared. session_keep_rules copies back what the rules changed.
void session_rules(RaceRules *race);
void session_keep_rules(const RaceRules *race);
// The session's racers as the rules see them, in slot order: every slot with a bike. Online,
// the local rider warming up counts for nothing and a remote racer silent for a second does
// not hold up the end. Returns the count (room for MAX_RACERS).
int session_rule_racers(RuleRacer *racers);

// Rebuilds g_session.standings from every racer's gate progress, fixes the halfway and
// finishing laps of a timed race, sets the finished flags and, once every racer has
// finished, builds the final results, writes "@results.txt" and freezes both lists.
// Nothing happens while g_session.results_final is set. (Declared in race/session.h too.)
void update_standings();

// The mean time in ticks that the racers in the standings took from gate a to gate b,
// later laps folded onto every copy of the section; 7680 (60 s) when nobody rode it.
int expected_section_time(int a, int b);

// The ticks a racer is charged for the sections it cut so far; 0 for a clean ride.
int cutting_penalty(const Bike *bike);

// Fills g_session.results: every racer with a bike, charged for its cut sections (whole
// best laps first, the rest as time), in running order.
void build_final_results();

// The results display's line of a penalised racer ("  7 penalized 1 lap 11.00 seconds for
// cutting track"). 1 when the racer was penalised and the line written, else 0 (buf empty).
int penalty_text(const RaceResult *result, char *buf, int n);

// Writes the finished racers of the final results to path ("@results.txt" in the game),
// CRLF lines, date in seconds since 1970. 1 on success; a file that cannot be written is
// left as it was (debug log only) and gives 0.
int write_results_file(const char *path, long date);

// "%d minutes + %d laps", "%d minutes" or "%d laps" for the session's race.
void race_length_text(char *buf, int n);

// Enters the final results into the active series event; filled by the points series
// (through its race hook, when attached).
void enter_series_results();
