// skarvex-sim drive-table: per model, on flat ground with the frame held upright, the
// full-throttle and full-stop figures against what the gearing gives.
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "bike/bike.h"
#include "drive_figures.h"
#include "track/track.h"

#include <cstdio>
#include <string>

// An empty model means every catalogue model. seconds is kept within 1..600 by its setter.
struct DriveTableOptions {
    std::string track = "proving";
    std::string model; // empty: every model
    double seconds = 40;
};

static const OptionDef<DriveTableOptions> kDriveTableOptions[] = {
    {"track", "NAME", "flat track folder of the game data (default proving)",
     [](DriveTableOptions *o, const char *v, std::string *e) {
         return set_track(&o->track, v, e);
     }},
    {"bike", "MODEL", "one catalogue model (default every model)",
     [](DriveTableOptions *o, const char *v, std::string *e) {
         return set_model(&o->model, v, 0, e);
     }},
    {"seconds", "S", "length of the full-throttle run, 1..600 (default 40)",
     [](DriveTableOptions *o, const char *v, std::string *e) {
         return set_number(&o->seconds, v, 1, 600, "a duration in 1..600", e);
     }},
};

// Built once, as a function-local static, and shared by parse_options and the usage text.
static const std::vector<OptionTable<DriveTableOptions>> &drive_table_option_tables() {
    static const std::vector<OptionTable<DriveTableOptions>> tables = {
        option_table("Options", kDriveTableOptions)};
    return tables;
}

void drive_table_mode_usage(FILE *out) {
    fprintf(out,
            "usage: skarvex-sim drive-table [options]\n"
            "For each model, on flat ground with the frame held upright (--hold-upright of\n"
            "ride): a full-throttle run from rest with automatic shifting, and a stop on both\n"
            "brakes from 40 mph with the clutch lever in. Columns: model, class, seconds to\n"
            "30 and 60 mph (-1: not reached), mean speed over the run's last second (mph),\n"
            "gear and rpm at its end, the top speed and gear the rev limit and gearing give\n"
            "on the rear tire's rolling radius, stopping distance (ft) and time (s).\n");
    print_options(out, drive_table_option_tables());
}

// Measures each selected model on the held setup in catalogue order and prints one row per model.
// The first failed measurement ends the loop, and sim_end_figures then receives ok and the error.
int drive_table_mode_run(int argc, char **argv) {
    DriveTableOptions o;
    std::string error;
    if (!parse_options(argc, argv, drive_table_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim drive-table: %s\n", error.c_str());
        drive_table_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    // This is static, so the track outlives every run that borrows its terrain and can be handed
    // to sim_end_figures at the end.
    static Track loaded;
    if (!sim_load_track("drive-table", o.track, &loaded)) {
        drive_table_mode_usage(stderr);
        return EXIT_USAGE;
    }
    printf("%-16s %-5s %6s %6s %7s %4s %7s %8s %5s %8s %7s\n", "model", "class", "t30", "t60",
           "top_mph", "gear", "rpm", "expected", "gear", "brake_ft", "brake_s");
    int messages = 0, ok = 1;
    // The loop stops as soon as ok goes to 0, so models after a failing one are not measured.
    for (int k = 0; k < BIKE_MODEL_COUNT && ok; k++) {
        const BikeInfo &in = bike_catalogue()[k];
        // --bike must match the catalogue name exactly; with no match, no row is printed.
        if (!o.model.empty() && o.model != in.name) continue;
        DriveFigures f;
        // Every model gets a fresh held_drive_setup on the same loaded terrain. Only the number of
        // seconds comes from the options.
        ok = measure_drive_figures(held_drive_setup(in.name), &loaded.terrain, o.seconds, &f,
                                   &error);
        if (!ok) break;
        // ODE messages are summed over all models, so sim_end_figures receives one total.
        messages += f.messages;
        // Unreached times print as -1.00, following the defaults in DriveFigures.
        printf("%-16s %-5s %6.2f %6.2f %7.2f %4d %7.0f %8.2f %5d %8.1f %7.2f\n", in.name,
               in.class_name, f.t30, f.t60, f.top_mph, f.top_gear, f.top_rpm, f.expected_top_mph,
               f.expected_gear, f.brake_ft, f.brake_s);
    }
    return sim_end_figures("drive-table", &loaded, ok, error, messages);
}
