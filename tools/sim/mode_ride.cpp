// skarvex-sim ride: one bike on a track, constant or scripted controls, telemetry as CSV,
// with the gates and laps it took on standard error.
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "bike/physics_world.h"
#include "race/timing.h"
#include "ride.h"
#include "ride_audio.h"
#include "track/shape_file.h"
#include "track/track.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Values gathered from the command line. Everything in setup goes to ride_start, while csv, script
// and audio are used by ride_mode_run itself.
struct RideOptions {
    RideSetup setup;
    unsigned assists_given = 0; // stability_setting_bit of each assist given by itself
    std::string csv;            // empty: standard output
    std::string script;         // empty: constant controls only
    // Set to 1 by set_interval_ticks, so a second --every or --interval is refused, even a repeat
    // of the same option such as "--every 2 --every 4".
    int interval_given = 0;
    RideAudio audio; // --record-audio: the capture file and listener
};

// Checks the value against the range and the whole-number flag of ride_control_info for this
// control, then stores it as a float in setup.controls at the control's index. For example,
// "--gear 2.5" fails because 2.5 is not equal to floor(2.5). The error text is built in a 64-byte
// buffer, and snprintf cuts it short rather than overflowing.
static int set_control(RideOptions *o, int control, const char *v, std::string *e) {
    const RideControlInfo *info = ride_control_info(control);
    double x;
    if (!parse_number(v, info->lo, info->hi, &x) || (info->whole && x != std::floor(x))) {
        char buf[64];
        snprintf(buf, sizeof buf, "not a %s in %g..%g", info->whole ? "whole number" : "number",
                 (double)info->lo, (double)info->hi);
        *e = buf;
        return 0;
    }
    o->setup.controls[control] = (float)x;
    return 1;
}

// The common end of --every and --interval. Each caller has already checked that at least one tick
// is asked for, and --every passes only whole numbers.
static int set_interval_ticks(RideOptions *o, double ticks, std::string *e) {
    if (o->interval_given) {
        *e = "the row interval was given already (--every and --interval are alternatives)";
        return 0;
    }
    o->interval_given = 1;
    o->setup.every = (int)ticks;
    return 1;
}

// Each entry holds an option name, a value placeholder (nullptr for a flag that takes no value),
// the help text, and a handler. A handler applies the value and returns 1, or writes *e and
// returns 0. Flag handlers ignore both the value and the error.
static const OptionDef<RideOptions> kRideOptions[] = {
    {"track", "NAME", "track folder of the game data (default proving), or a path with '/'",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_track(&o->setup.track, v, e);
     }},
    {"bike", "MODEL", "catalogue model name (default the catalogue's default)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_model(&o->setup.model, v, 1, e);
     }},
    {"at", "X,Z", "where the frame is put, ft (default the middle of the terrain)",
     [](RideOptions *o, const char *v, std::string *e) {
         // Splits at the first comma. "10,-20" gives x=10 and z=-20, and text with no comma is
         // rejected.
         const char *comma = strchr(v, ',');
         double x, z;
         if (!comma || !parse_number(std::string(v, (size_t)(comma - v)).c_str(), -1e9, 1e9, &x) ||
             !parse_number(comma + 1, -1e9, 1e9, &z)) {
             *e = "not two numbers X,Z";
             return 0;
         }
         // place_given records that a position was given. Per the --follow-course help, a given
         // position replaces the first start slot.
         o->setup.place_given = 1, o->setup.x = x, o->setup.z = z;
         return 1;
     }},
    {"heading", "RADIANS", "rotation about +y (default 0: facing world -z; pi/2 faces -x)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_number(&o->setup.heading, v, -1e3, 1e3, "an angle in radians", e);
     }},
    {"speed", "FT_PER_S", "initial forward speed, -300..300 (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_number(&o->setup.speed, v, -300, 300, "a speed in -300..300", e);
     }},
    {"seconds", "S", "duration, 0..86400 (default 10)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_number(&o->setup.seconds, v, 0, 86400, "a duration in 0..86400", e);
     }},
    {"throttle", "0..1", "constant throttle (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_control(o, RIDE_THROTTLE, v, e);
     }},
    {"front-brake", "0..1", "constant front brake (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_control(o, RIDE_FRONT_BRAKE, v, e);
     }},
    {"rear-brake", "0..1", "constant rear brake (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_control(o, RIDE_REAR_BRAKE, v, e);
     }},
    {"steer", "-1..1", "constant steering input (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_control(o, RIDE_STEER, v, e);
     }},
    {"clutch", "0..1", "constant clutch lever, 1 = pulled in (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_control(o, RIDE_CLUTCH_LEVER, v, e);
     }},
    {"gear", "1..6", "the gear at the start; past the model's top gear, its top (default 1)",
     [](RideOptions *o, const char *v, std::string *e) { return set_control(o, RIDE_GEAR, v, e); }},
    {"sit", "0..1", "constant sit: sit down, put a foot down (default 0)",
     [](RideOptions *o, const char *v, std::string *e) { return set_control(o, RIDE_SIT, v, e); }},
    {"sticky-sit", nullptr, "the sit control toggles sitting at each rise through 0.5",
     [](RideOptions *o, const char *, std::string *) {
         o->setup.sticky_sit = 1;
         return 1;
     }},
    {"rider-lean", "-1..1", "constant rider weight forward (+) or back (-) (default 0)",
     [](RideOptions *o, const char *v, std::string *e) { return set_control(o, RIDE_LEAN, v, e); }},
    {"back-up", "0..1", "constant walking the bike backwards (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_control(o, RIDE_BACK_UP, v, e);
     }},
    {"lean", "RADIANS", "the bike placed rolled by this much, -1.5..1.5, positive left (default 0)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_number(&o->setup.lean, v, -1.5, 1.5, "an angle in -1.5..1.5", e);
     }},
    {"script", "FILE", "timed controls (format below)",
     [](RideOptions *o, const char *v, std::string *) {
         o->script = v;
         return 1;
     }},
    {"every", "TICKS", "a row every TICKS ticks of 1/128 s (default 1)",
     [](RideOptions *o, const char *v, std::string *e) {
         double n;
         // Must be a whole number of at least 1. For example, 2 gives a row every 2/128 s.
         if (!parse_number(v, 1, 1e9, &n) || n != std::floor(n)) {
             *e = "not a whole number of ticks >= 1";
             return 0;
         }
         return set_interval_ticks(o, n, e);
     }},
    {"interval", "SECONDS", "a row every SECONDS, rounded to whole ticks",
     [](RideOptions *o, const char *v, std::string *e) {
         double s;
         // Limits the value to 0..1e6 seconds, then converts it to ticks. A value that comes to
         // less than one tick, such as 0, is refused.
         if (!parse_number(v, 0, 1e6, &s) || ride_ticks(s) < 1) {
             *e = "not an interval of at least one tick (1/128 s)";
             return 0;
         }
         return set_interval_ticks(o, ride_ticks(s), e);
     }},
    {"csv", "FILE", "write the rows to FILE (default standard output)",
     [](RideOptions *o, const char *v, std::string *e) {
         // An empty csv string means standard output, so without this check "--csv ''" would
         // quietly write to stdout.
         if (!v[0]) {
             *e = "empty file name";
             return 0;
         }
         o->csv = v;
         return 1;
     }},
    {"follow-course", nullptr,
     "steer, throttle and brake along the track's centreline (the riding controls above are "
     "ignored); starts at the first start slot unless --at is given",
     [](RideOptions *o, const char *, std::string *) {
         o->setup.follow_course = 1;
         return 1;
     }},
    {"laps", "N", "end the ride once N laps are completed (default: by --seconds only)",
     [](RideOptions *o, const char *v, std::string *e) {
         double n;
         // Whole numbers of at least 1 only. When laps stays at 0, the ride ends by --seconds
         // alone.
         if (!parse_number(v, 1, 1e6, &n) || n != std::floor(n)) {
             *e = "not a whole number of laps >= 1";
             return 0;
         }
         o->setup.laps = (int)n;
         return 1;
     }},
    {"hold-upright", nullptr,
     "test and diagnostic aid: the frame kept upright on its heading and line",
     [](RideOptions *o, const char *, std::string *) {
         o->setup.hold_upright = 1;
         return 1;
     }},
    {"record-audio", "FILE",
     "write the engine's sound to FILE: 88320 Hz stereo s16 little-endian, 2760 bytes a tick",
     [](RideOptions *o, const char *v, std::string *e) {
         // An empty audio.path means no recording (ride_mode_run tests it), so an empty name is
         // refused here rather than ignored.
         if (!v[0]) {
             *e = "empty file name";
             return 0;
         }
         o->audio.path = v;
         return 1;
     }},
    {"listener", "X,Y,Z",
     "with --record-audio: hear the bike from this still point facing world -z (default: "
     "riding along)",
     [](RideOptions *o, const char *v, std::string *e) {
         // All three numbers are parsed into p before anything is stored, so a bad value such as
         // "1,2" leaves o->audio unchanged.
         double p[3];
         const char *at = v;
         for (int k = 0; k < 3; k++) {
             // The first two fields end at a comma and the last at the end of the string. For
             // "1,2,3", the fields are "1", "2" and "3".
             const char *end = k < 2 ? strchr(at, ',') : at + strlen(at);
             if (!end ||
                 !parse_number(std::string(at, (size_t)(end - at)).c_str(), -1e9, 1e9, &p[k])) {
                 *e = "not three numbers X,Y,Z";
                 return 0;
             }
             at = end + 1;
         }
         o->audio.listener_given = 1;
         for (int k = 0; k < 3; k++) o->audio.listener[k] = (float)p[k];
         return 1;
     }},
};

// Built once, on first use, as a function-local static. parse_options and print_options therefore
// see the same tables in the same order, so help and parsing always agree.
static const std::vector<OptionTable<RideOptions>> &ride_option_tables() {
    static const std::vector<OptionTable<RideOptions>> tables = {
        option_table("Options", kRideOptions),
        option_table("Riding aids", kAidOptions<RideOptions>),
        option_table("Physics and assists (the Stability preset before the settings given)",
                     kAssistOptions<RideOptions>),
        option_table("Setup adjustments (as the setup menu holds them)",
                     kSetupOptions<RideOptions>),
    };
    return tables;
}

// Prints the option tables, then the script format. The control names and ranges come from
// ride_control_info and the column list from ride_columns, so the help follows those tables.
void ride_mode_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim ride [options]\n"
                 "Puts one bike on a track and writes its telemetry as CSV.\n"
                 "Units: ft, ft/s, radians, rpm.\n");
    print_options(out, ride_option_tables());
    fprintf(out, "Script lines: TIME NAME=VALUE [NAME=VALUE ...], times in seconds, not\n"
                 "decreasing; each value holds from its time on; '#' starts a comment.\n"
                 "Names:");
    for (int c = 0; c < RIDE_CONTROL_COUNT; c++) {
        const RideControlInfo *info = ride_control_info(c);
        fprintf(out, " %s (%g..%g)", info->name, (double)info->lo, (double)info->hi);
    }
    fprintf(out, ".\ngear=N selects gear N at its time (automatic shifting may change it after);\n"
                 "shift=1 or shift=-1 is one tick of the shift input, then 0 again (events\n"
                 "at least two ticks apart shift twice). Example:\n"
                 "  0 throttle=0.5\n  1.5 shift=1\n  2.5 throttle=0 front-brake=1 rear-brake=1\n"
                 "Columns:");
    int count;
    const RideColumn *cols = ride_columns(&count);
    for (int k = 0; k < count; k++) fprintf(out, " %s", cols[k].name);
    fprintf(out, "\n");
}

// The row callback handed to ride_run, with the FILE* passed through as void*. It returns 1 when
// fputs wrote the line and 0 when it failed.
static int write_row(const RideRow &row, void *out) {
    return fputs(ride_csv_line(row).c_str(), (FILE *)out) >= 0;
}

// The gates taken and skipped and the lap times, on standard error after the rows.
static void report_passages(const Ride &ride) {
    // A ride with no track has no gates to report.
    if (!ride.track) return;
    if (ride.track->timing.checkpoint_count == 0) {
        // Having no gates is mentioned only when --laps or --follow-course asked for timing.
        if (ride.setup.laps || ride.setup.follow_course)
            fprintf(stderr, "timing: the track has no timing gates\n");
        return;
    }
    int skipped = 0;
    for (const GatePassage &p : ride.passages) {
        // A negative tick marks a gate that was skipped.
        if (p.tick < 0) {
            skipped++;
            fprintf(stderr, "gate %d (checkpoint %d): skipped\n", p.gate, p.checkpoint);
        } else {
            // Converts ticks to seconds. At 1/128 s a tick, tick 256 prints as 2.000 s.
            fprintf(stderr, "gate %d (checkpoint %d): %.3f s\n", p.gate, p.checkpoint,
                    p.tick * kTickSeconds);
        }
        // A lap time is printed after the gate passage that carries it, when lap_seconds is
        // positive.
        if (p.lap_seconds > 0) fprintf(stderr, "lap %d: %.3f s\n", p.lap, p.lap_seconds);
    }
    // Passed gates are the passages minus the skipped ones. The lap count comes from the bike and
    // the track's timing, not from the passage list.
    fprintf(stderr, "gates passed: %d, skipped: %d, laps completed: %d\n",
            (int)ride.passages.size() - skipped, skipped,
            laps_completed(ride.bike, &ride.track->timing));
}

// Order: parse options and load the script, start the simulation, start the ride, open the CSV
// output, then the audio. Next come the header and rows, flushing and closing, ending the audio,
// then the report and teardown. Each early failure undoes what was started before it and exits
// with EXIT_USAGE.
int ride_mode_run(int argc, char **argv) {
    RideOptions o;
    std::string error;
    if (!parse_options(argc, argv, ride_option_tables(), &o, &error) ||
        (!o.script.empty() && !control_script_load(o.script.c_str(), &o.setup.script, &error))) {
        fprintf(stderr, "skarvex-sim ride: %s\n", error.c_str());
        ride_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    Ride ride;
    if (!ride_start(&ride, o.setup, nullptr, &error)) {
        fprintf(stderr, "skarvex-sim ride: %s\n", error.c_str());
        ride_mode_usage(stderr);
        return EXIT_USAGE;
    }
    // fopen with "w" creates or truncates the file.
    FILE *out = o.csv.empty() ? stdout : fopen(o.csv.c_str(), "w");
    if (!out) {
        fprintf(stderr, "skarvex-sim ride: can't write '%s'\n", o.csv.c_str());
        ride_mode_usage(stderr);
        ride_end(&ride);
        shape_cache_clear();
        return EXIT_USAGE;
    }
    if (!o.audio.path.empty()) {
        if (!ride_audio_start(&o.audio, &ride, &error)) {
            fprintf(stderr, "skarvex-sim ride: --record-audio: %s\n", error.c_str());
            if (out != stdout) fclose(out);
            ride_end(&ride);
            shape_cache_clear();
            return EXIT_USAGE;
        }
        // From here on, ride_run calls ride_audio_tick after each tick, with the audio state as
        // its context.
        ride.after_tick = ride_audio_tick;
        ride.after_tick_context = &o.audio;
    }
    // Rows are written only if the header write succeeded, because && stops the evaluation early.
    int ok = fputs(ride_csv_header().c_str(), out) >= 0 && ride_run(&ride, write_row, out);
    // fflush comes first in the expression, so the flush runs even when an earlier write already
    // failed.
    ok = fflush(out) == 0 && ok;
    // The same ordering makes fclose run even when earlier writes failed.
    if (out != stdout) ok = fclose(out) == 0 && ok;
    // Audio is finished whenever it was started, even if the rows failed.
    if (!o.audio.path.empty() && !ride_audio_end(&o.audio)) {
        fprintf(stderr, "skarvex-sim ride: writing '%s' failed\n", o.audio.path.c_str());
        ok = 0;
    }
    // Read before ride_end tears the ride down.
    int messages = ride_ode_messages(&ride);
    report_passages(ride);
    ride_end(&ride);
    physics_world_destroy();
    shape_cache_clear();
    // A write failure takes precedence over ODE messages, so EXIT_ODE means the rows were written
    // completely.
    if (!ok) {
        fprintf(stderr, "skarvex-sim ride: writing the rows failed\n");
        return EXIT_USAGE;
    }
    if (messages) {
        fprintf(stderr,
                "skarvex-sim ride: warning: ODE reported %d message(s) during the ride "
                "(set VELK_LOGFILE to read them)\n",
                messages);
        return EXIT_ODE;
    }
    return EXIT_OK;
}
