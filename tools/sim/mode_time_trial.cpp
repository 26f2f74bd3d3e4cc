// skarvex-sim time-trial: timed laps against the ghost of the best lap, headless through the
// game's session reset and world tick, the course follower riding at a pace per lap.
#include "data/tick.h"
#include "race/session.h"
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "trial_run.h"

#include <cmath>
#include <cstdlib>
#include <string>

// Defines the time-trial options, each parser filling a TrialPlan. time_trial_mode_run hands that
// plan to trial_run after opening a one-seat session. trial_run rides the laps and calls
// print_pass through TrialHooks at each finish-line pass; print_pass writes one line to stdout per
// pass. The session is closed whether or not the run succeeds, and a failed run exits as a usage
// error.
static const OptionDef<TrialPlan> kTrialOptions[] = {
    {"track", "NAME", "track folder of the game data (default rabbithill), or a path with '/'",
     [](TrialPlan *o, const char *v, std::string *e) { return set_track(&o->track, v, e); }},
    {"bike", "MODEL", "the rider's bike model (default: the catalogue's default)",
     [](TrialPlan *o, const char *v, std::string *e) { return set_model(&o->bike, v, 1, e); }},
    {"laps", "K", "timed laps, 1..1000 (default 3)",
     [](TrialPlan *o, const char *v, std::string *e) {
         return set_whole(&o->laps, v, 1, 1000, e);
     }},
    {"pace", "F,F,...", "the course follower's pace per lap, each 0.3..1.5 (default 1)",
     [](TrialPlan *o, const char *v, std::string *e) {
         // Clears any earlier --pace, so a repeated option replaces the list rather than adding to
         // it.
         o->pace.clear();
         std::string text = v;
         size_t from = 0;
         // Each item runs from `from` to the next comma or the end; "0.9,1.1" gives "0.9" then
         // "1.1", and the loop stops after the item with no comma after it.
         while (from <= text.size()) {
             size_t comma = text.find(',', from);
             std::string item =
                 text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
             double x;
             // One item outside 0.3..1.5, or not a number, refuses the whole option.
             if (!parse_number(item.c_str(), 0.3, 1.5, &x)) {
                 *e = "not a list of numbers in 0.3..1.5";
                 return 0;
             }
             o->pace.push_back(x);
             if (comma == std::string::npos) break;
             from = comma + 1;
         }
         return 1;
     }},
    {"abort-at", "S", "back up to the start S seconds into the run, as Restart does",
     [](TrialPlan *o, const char *v, std::string *e) {
         // Unlike max-seconds, 0 is accepted here.
         return set_number(&o->abort_at, v, 0, 1e6, "a time in 0..1000000 s", e);
     }},
    {"seed", "S", "the tick the generator is seeded with (default 1)",
     [](TrialPlan *o, const char *v, std::string *e) {
         return set_seed(&o->seed, v, e);
     }},
    {"max-seconds", "T", "hard cap on the ridden time (default 3600)",
     [](TrialPlan *o, const char *v, std::string *e) {
         return set_number(&o->max_seconds, v, 1, 1e6, "a time in 1..1000000 s", e);
     }},
};

static const std::vector<OptionTable<TrialPlan>> &trial_option_tables() {
    static const std::vector<OptionTable<TrialPlan>> tables = {
        option_table("Options", kTrialOptions)};
    return tables;
}

void time_trial_mode_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim time-trial [options]\n"
                 "Rides timed laps alone against the ghost of the best lap (kept per track and\n"
                 "bike in the home folder), through the game's session reset and world tick.\n"
                 "Prints a line per finish-line pass: the lap time or \"invalid\", the best\n"
                 "lap, and whether the ghost was kept or replaced.\n");
    print_options(out, trial_option_tables());
}

static void print_ticks(int ticks) {
    // Converts a tick count to seconds for the shared time printer.
    sim_print_time(stdout, ticks * kTickSeconds);
}

static void print_pass(const TrialPass &p, void *) {
    // The first pass starts the first lap, so lap n is reported on pass n + 1; lap_ticks of 0 or
    // less marks an invalid lap.
    if (p.pass == 1) {
        printf("pass 1: start");
    } else {
        printf("lap %d: ", p.pass - 1);
        if (p.lap_ticks > 0)
            print_ticks(p.lap_ticks);
        else
            printf("invalid");
    }
    printf("  best ");
    // A best of 0 or less means no valid lap yet.
    if (p.best > 0)
        print_ticks(p.best);
    else
        printf("-");
    // replaced is checked first, so a lap that replaces the ghost never reads "kept".
    printf("  ghost %s\n", p.replaced ? "replaced" : p.ghost ? "kept" : "none");
    // Flushed per pass, so each line shows up as it happens even when stdout is a pipe.
    fflush(stdout);
}

int time_trial_mode_run(int argc, char **argv) {
    TrialPlan plan;
    std::string error;
    if (!parse_options(argc, argv, trial_option_tables(), &plan, &error)) {
        fprintf(stderr, "skarvex-sim time-trial: %s\n", error.c_str());
        time_trial_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    if (!sim_session_open("time-trial", 1)) return EXIT_USAGE;
    // Only the pass hook is given; the other two hooks are null.
    TrialHooks hooks = {nullptr, print_pass, nullptr};
    int ok = trial_run(plan, hooks, &error);
    // Closed before the error is printed, so a failed run also leaves no session open.
    sim_session_close();
    if (!ok) {
        fprintf(stderr, "skarvex-sim time-trial: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    return EXIT_OK;
}
