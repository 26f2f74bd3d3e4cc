// skarvex-sim dyno: per model, the drive figures ridden upright by the assists alone.
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "bike/bike.h"
#include "drive_figures.h"
#include "track/track.h"

#include <cmath>
#include <cstdio>
#include <string>

// A bike that leans further than this in a straight run has gone down, crash or not.
static const double kDynoFallenLean = 45; // degrees

// setup starts from dyno_drive_setup("") and is what --track, --bike and --lean write into. Its
// empty model means every model, and the model is filled in per catalogue entry in dyno_mode_run.
struct DynoOptions {
    RideSetup setup = dyno_drive_setup("");
    unsigned assists_given = 0;
    double seconds = 40;
};

static const OptionDef<DynoOptions> kDynoOptions[] = {
    {"track", "NAME", "flat track folder of the game data (default proving)",
     [](DynoOptions *o, const char *v, std::string *e) {
         return set_track(&o->setup.track, v, e);
     }},
    {"bike", "MODEL", "one catalogue model (default every model)",
     [](DynoOptions *o, const char *v, std::string *e) {
         return set_model(&o->setup.model, v, 0, e);
     }},
    {"seconds", "S", "length of the full-throttle run, 1..600 (default 40)",
     [](DynoOptions *o, const char *v, std::string *e) {
         return set_number(&o->seconds, v, 1, 600, "a duration in 1..600", e);
     }},
    {"lean", "RADIANS", "the start's roll, -1.5..1.5, positive left (default 0.05)",
     [](DynoOptions *o, const char *v, std::string *e) {
         // The range is -1.5..1.5 rad, and a positive roll is to the left, the same sense as
         // kDynoLean.
         return set_number(&o->setup.lean, v, -1.5, 1.5, "an angle in -1.5..1.5", e);
     }},
};

// Three option groups: the dyno's own options, the riding aids, and physics and assists. The third
// group's title says the Stability preset is in place before any settings given.
static const std::vector<OptionTable<DynoOptions>> &dyno_option_tables() {
    static const std::vector<OptionTable<DynoOptions>> tables = {
        option_table("Options", kDynoOptions),
        option_table("Riding aids", kAidOptions<DynoOptions>),
        option_table("Physics and assists (the Stability preset before the settings given)",
                     kAssistOptions<DynoOptions>),
    };
    return tables;
}

// The fall limit is printed from kDynoFallenLean, so the text follows that constant.
void dyno_mode_usage(FILE *out) {
    fprintf(out,
            "usage: skarvex-sim dyno [options]\n"
            "For each model, on flat ground, ridden upright by the assists alone (nothing\n"
            "holds the frame): normal physics, Stability 100, dab when stopped, the bike\n"
            "placed rolled 0.05 rad to the left. A full-throttle run from rest with\n"
            "automatic shifting, and a stop on both brakes from 40 mph with the lever in.\n"
            "Columns: model, seconds to 30 and 60 mph (-1: not reached), mean speed over the\n"
            "run's last second (mph) with the gear and rpm at its end, stopping distance\n"
            "(ft) and time (s, -1: did not stop), the largest lean over both runs (degrees)\n"
            "and 1 when the rider crashed. Exit status 3 when a bike crashed or leaned past\n"
            "%g degrees.\n",
            kDynoFallenLean);
    print_options(out, dyno_option_tables());
}

// Rides each selected model on a copy of the shared setup and prints a row per model. It counts
// models that crashed or leaned past the limit, which only changes the exit status.
int dyno_mode_run(int argc, char **argv) {
    DynoOptions o;
    std::string error;
    if (!parse_options(argc, argv, dyno_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim dyno: %s\n", error.c_str());
        dyno_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    static Track loaded;
    if (!sim_load_track("dyno", o.setup.track, &loaded)) {
        dyno_mode_usage(stderr);
        return EXIT_USAGE;
    }
    printf("%-16s %6s %6s %7s %8s %7s %8s %7s %8s %7s\n", "model", "t30", "t60", "top_mph",
           "top_gear", "top_rpm", "brake_ft", "brake_s", "lean_deg", "crashed");
    int messages = 0, ok = 1, down = 0;
    for (int k = 0; k < BIKE_MODEL_COUNT && ok; k++) {
        const BikeInfo &in = bike_catalogue()[k];
        if (!o.setup.model.empty() && o.setup.model != in.name) continue;
        // Each model gets a copy of the shared setup with only its model changed, so the settings
        // from the options apply alike to every model.
        RideSetup base = o.setup;
        base.model = in.name;
        DriveFigures f;
        ok = measure_drive_figures(base, &loaded.terrain, o.seconds, &f, &error);
        if (!ok) break;
        messages += f.messages;
        // max_lean is in radians, and the table and the limit are in degrees. For example, 0.8 rad
        // gives about 45.8 degrees, which is past 45 and counts as fallen.
        double lean = f.max_lean * 180 / M_PI;
        // A bike that goes down is reported on stderr, but its row is still printed and the loop
        // goes on to the next model.
        if (f.crashed || lean > kDynoFallenLean) {
            down++;
            fprintf(stderr, "skarvex-sim dyno: %s %s\n", in.name,
                    f.crashed ? "crashed" : "fell over");
        }
        printf("%-16s %6.2f %6.2f %7.2f %8d %7.0f %8.1f %7.2f %8.2f %7d\n", in.name, f.t30, f.t60,
               f.top_mph, f.top_gear, f.top_rpm, f.brake_ft, f.brake_s, lean, f.crashed);
    }
    int status = sim_end_figures("dyno", &loaded, ok, error, messages);
    // EXIT_DOWN replaces only EXIT_OK. Any other status from sim_end_figures is returned as it is.
    return status == EXIT_OK && down ? EXIT_DOWN : status;
}
