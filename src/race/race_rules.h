// The rules of a race over racers known only by their gate passages: the running order,
// the halfway and finishing laps, who has finished and when the race is over, the cutting
// penalty, the final results, "results.txt" and the texts shown of a race. No bikes and no
// physics: the game's session and the race server keep their races through these calls.
#pragma once
#include "track/racer_timing.h"

struct TrackTiming;

enum { MAX_RACERS = 160 };
// The halfway and finishing laps of a timed race until the standings fix them.
enum { LAP_NOT_FIXED = 1000000 };

// One entry of the live running order.
struct Standing {
    int slot;       // racer slot
    int gate_index; // gates passed
    int tick;       // gate tick at gate_index - 1, 0 with no gate passed
};

// One entry of the final results, with the cutting penalty applied.
struct RaceResult {
    int slot;
    int gate_index;    // reduced by N for every whole lap the penalty cost
    int tick;          // tick of the last passed gate + the remaining penalty
    int penalty_ticks; // remaining penalty after whole laps were taken off
    int laps_lost;     // whole laps the penalty cost
};

// One racer as the rules see it. The racers of a race are handed over as an array, one
// entry per slot in use (any order).
struct RuleRacer {
    int slot;            // racer slot, 0 .. MAX_RACERS - 1: the last tie-break of the order
    RacerTiming *timing; // its passages; the rules set its finished flag
    const char *plate;   // plate number, in the results file and the penalty line
    const char *model;   // bike model name, in the results file
    int holds_end;       // 0: the race may end without it (silent, parked or warming up)
    int rides_sections;  // 0: its rides are no measure of a section (warming up)
};

// A race: its parameters, set when it starts, and what the rules keep of it.
struct RaceRules {
    int tick;                 // the race clock now; the caller advances it
    int start_tick;           // the tick the gates drop: lap 1 starts here
    int time_limit;           // ticks; 0 for a race by laps
    int laps;                 // laps of the race (after the time limit in a timed race)
    const char *track_folder; // named in the results file
    int halfway_lap;          // (laps + 1) div 2, or LAP_NOT_FIXED until a timed race fixes it
    int finishing_lap;        // the leader's lap that ends the race, or LAP_NOT_FIXED
    int leader_lap;           // laps completed by the leader
    int results_final;        // set once the race is over: standings and results frozen
    Standing *standings;      // the live order (room for MAX_RACERS)
    int standing_count;       // its entries
    RaceResult *results;      // the final results (room for MAX_RACERS)
    int result_count;         // its entries
};

// The halfway and finishing laps a race starts with: fixed for a race by laps, not yet
// fixed for a timed one.
int race_start_halfway_lap(int time_limit, int laps);
int race_start_finishing_lap(int time_limit, int laps);
// A race about to start on the caller's standings and results arrays: nothing passed,
// nothing final, the laps as above, the clock at 0.
void race_rules_begin(RaceRules *race, int start_tick, int time_limit, int laps,
                      const char *track_folder, Standing *standings, RaceResult *results);

// The racer of the array in slot, or none.
const RuleRacer *race_racer_in_slot(const RuleRacer *racers, int count, int slot);

// Rebuilds the standings from every racer's passages, fixes the halfway and finishing laps
// of a timed race at the race clock, sets the finished flags, and once every racer that
// holds the end has finished, builds the final results and sets results_final. Nothing
// happens while results_final is set. 1 when this call ended the race (the caller writes
// the results and enters them where they go), else 0.
int race_update_standings(RaceRules *race, const RuleRacer *racers, int count,
                          const TrackTiming *timing);

// The finish rule at the moment a racer passes a lap end: its own laps reached the
// finishing lap, or the leader has already completed it. A race without a finishing lap
// never finishes by laps. 1 when it set the racer's finished flag.
int race_finish_at_lap_end(const RaceRules *race, RacerTiming *racer, const TrackTiming *timing);

// The mean time in ticks that the racers in the standings took from gate a to gate b,
// later laps folded onto every copy of the section; 7680 (60 s) when nobody rode it.
int race_expected_section_time(const RaceRules *race, const RuleRacer *racers, int count,
                               const TrackTiming *timing, int a, int b);

// The ticks a racer is charged for the sections it cut so far; 0 for a clean ride.
int race_cutting_penalty(const RaceRules *race, const RuleRacer *racers, int count,
                         const TrackTiming *timing, const RacerTiming *racer);

// Fills the results: every racer, charged for its cut sections (whole best laps first,
// the rest as time), in running order.
void race_build_results(RaceRules *race, const RuleRacer *racers, int count,
                        const TrackTiming *timing);

// 1 when the first racer of the final results has finished: only then is a results file
// worth writing.
int race_winner_finished(const RaceRules *race, const RuleRacer *racers, int count);

// Writes the finished racers of the final results to path, CRLF lines, date in seconds
// since 1970, through a temporary file renamed into place. 1 on success; a file that
// cannot be written is left as it was (debug log only) and gives 0.
int race_write_results(const RaceRules *race, const RuleRacer *racers, int count,
                       const TrackTiming *timing, const char *path, long date);

// The results display's line of a penalised racer ("  7 penalized 1 lap 11.00 seconds for
// cutting track"). 1 when the racer was penalised and the line written, else 0 (buf empty).
int race_penalty_text(const RaceResult *result, const char *plate, char *buf, int n);

// "%d minutes + %d laps", "%d minutes" or "%d laps" for a race of the time limit (ticks)
// and laps.
void race_length_format(int time_limit, int laps, char *buf, int n);
