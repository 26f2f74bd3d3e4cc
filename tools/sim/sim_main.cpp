// skarvex-sim: the headless simulator's command line, the mode dispatcher.
#include "platform/fatal.h"
#include "sim_modes.h"
#include "sim_options.h"

#include <cstdio>
#include <cstring>

struct SimMode {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv); // the arguments after the mode's name
    void (*usage)(FILE *out);
};

// general_usage lists the modes in this order. find_mode matches a name exactly and takes the
// first match.
static const SimMode kModes[] = {
    {"ride", "one bike on a track, constant or scripted controls, telemetry as CSV", ride_mode_run,
     ride_mode_usage},
    {"drive-table", "per model: full-throttle and full-stop figures, frame held upright",
     drive_table_mode_run, drive_table_mode_usage},
    {"dyno", "per model: the same figures ridden upright through the assists alone", dyno_mode_run,
     dyno_mode_usage},
    {"race", "a whole race headless through the game's reset and world tick, with results",
     race_mode_run, race_mode_usage},
    {"teach", "the bootstrap rider: rides varied laps and writes a skill's racing lines",
     teach_mode_run, teach_mode_usage},
    {"play", "a demo played back headless, with its finishing order; --check compares records",
     play_mode_run, play_mode_usage},
    {"time-trial", "timed laps against the ghost of the best lap, through the game's reset",
     time_trial_mode_run, time_trial_mode_usage},
    {"series", "a points series raced event by event: grids, finishing orders, standings",
     series_mode_run, series_mode_usage},
    {"compare", "two laps of one track: time per timing section, and speed and gap as CSV",
     compare_mode_run, compare_mode_usage},
};

static void general_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim MODE [options]   (skarvex-sim help MODE for its options)\n"
                 "Modes:\n");
    for (const SimMode &m : kModes) fprintf(out, "  %-12s %s\n", m.name, m.summary);
}

static const SimMode *find_mode(const char *name) {
    for (const SimMode &m : kModes)
        if (strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

// Order matters. The fatal handlers come first; with no mode, the usage goes to stderr with
// EXIT_USAGE; and cli_answer_info may answer and end the run with EXIT_OK before any mode is
// looked up.
int main(int argc, char **argv) {
    install_fatal_handlers();
    if (argc < 2) {
        general_usage(stderr);
        return EXIT_USAGE;
    }
    if (cli_answer_info(argc, argv, "skarvex-sim", general_usage)) return EXIT_OK;
    const char *name = argv[1];
    // "help MODE" prints that mode's usage to stdout. A missing or unknown MODE prints the general
    // usage instead, and both end with EXIT_OK.
    if (!strcmp(name, "help") || !strcmp(name, "--help") || !strcmp(name, "-h")) {
        const SimMode *m = argc > 2 ? find_mode(argv[2]) : nullptr;
        if (m)
            m->usage(stdout);
        else
            general_usage(stdout);
        return EXIT_OK;
    }
    const SimMode *mode = find_mode(name);
    // An unknown mode lists the modes on stderr and ends with EXIT_USAGE.
    if (!mode) {
        fprintf(stderr, "skarvex-sim: unknown mode '%s'\n", name);
        general_usage(stderr);
        return EXIT_USAGE;
    }
    // Only a help flag directly after the mode name is caught here; later ones are left to the
    // mode.
    if (argc > 2 && (!strcmp(argv[2], "--help") || !strcmp(argv[2], "-h"))) {
        mode->usage(stdout);
        return EXIT_OK;
    }
    // The mode sees only its own options: "skarvex-sim ride --track t" calls ride_mode_run(2,
    // {"--track", "t"}), and argv's terminating null still follows.
    return mode->run(argc - 2, argv + 2);
}
