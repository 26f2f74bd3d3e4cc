// skarvex-sim: the headless simulator's command line: the mode dispatcher and the ride mode.
#include "bike/bike.h"
#include "bike/bike_hooks.h"
#include "bike/physics_world.h"
#include "bike/shape_file.h"
#include "platform/fatal.h"
#include "ride.h"
#include "track/terrain.h"
#include "track/track_hooks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Exit statuses: 0 done, 1 bad arguments or a ride that cannot start, 2 ODE complained.
enum { EXIT_OK = 0, EXIT_USAGE = 1, EXIT_ODE = 2 };

static void print_to_stderr(const char *text) {
    size_t len = strlen(text);
    fprintf(stderr, "%s%s", text, len && text[len - 1] == '\n' ? "" : "\n");
}

static int file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The build puts the tools in bin/ and the generated data in game/ beside it; a tool run
// from there would otherwise search only its own folder. SK_HOME, when set, wins.
static void find_game_data() {
    const char *home = getenv("SK_HOME");
    if (home && home[0]) return;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return;
    buf[n] = 0;
    std::string dir(buf);
    dir = dir.substr(0, dir.rfind('/'));
    if (file_exists(dir + "/zzzz.saf")) return;
    std::string game = dir + "/../game";
    if (file_exists(game + "/zzzz.saf")) setenv("SK_HOME", game.c_str(), 1);
}

// ---- option parsing shared by the modes ----

// A whole argument as a finite number within lo..hi.
static int parse_number(const char *text, double lo, double hi, double *out) {
    char *end;
    double v = strtod(text, &end);
    if (end == text || *end || !std::isfinite(v) || v < lo || v > hi) return 0;
    *out = v;
    return 1;
}

// One option of a mode: "--name VALUE" or "--name=VALUE". apply stores the value in the
// mode's own record and returns 0 with a message when the value is bad.
template <class Options> struct OptionDef {
    const char *name; // without the leading "--"
    const char *arg;  // the value's placeholder in the usage text
    const char *help;
    int (*apply)(Options *o, const char *value, std::string *error);
};

template <class Options>
static int parse_options(int argc, char **argv, const OptionDef<Options> *defs, int count,
                         Options *o, std::string *error) {
    for (int k = 0; k < argc; k++) {
        const char *a = argv[k];
        if (strncmp(a, "--", 2) != 0) {
            *error = std::string("unexpected argument '") + a + "'";
            return 0;
        }
        const char *eq = strchr(a, '=');
        std::string name = eq ? std::string(a + 2, (size_t)(eq - a - 2)) : std::string(a + 2);
        const OptionDef<Options> *def = nullptr;
        for (int d = 0; d < count; d++)
            if (name == defs[d].name) def = &defs[d];
        if (!def) {
            *error = "unknown option '--" + name + "'";
            return 0;
        }
        const char *value = eq ? eq + 1 : nullptr;
        if (!value) {
            if (k + 1 >= argc) {
                *error = "--" + name + " needs a value " + def->arg;
                return 0;
            }
            value = argv[++k];
        }
        std::string why;
        if (!def->apply(o, value, &why)) {
            *error = "--" + name + " " + value + ": " + why;
            return 0;
        }
    }
    return 1;
}

template <class Options>
static void print_options(FILE *out, const OptionDef<Options> *defs, int count) {
    for (int d = 0; d < count; d++) {
        std::string left = std::string("--") + defs[d].name + " " + defs[d].arg;
        fprintf(out, "  %-24s %s\n", left.c_str(), defs[d].help);
    }
}

// ---- ride mode ----

struct RideOptions {
    RideSetup setup;
    std::string csv;    // empty: standard output
    std::string script; // empty: constant controls only
    int interval_given = 0;
};

static int set_control(RideOptions *o, int control, const char *v, std::string *e) {
    const RideControlInfo *info = ride_control_info(control);
    double x;
    if (!parse_number(v, info->lo, info->hi, &x)) {
        char buf[64];
        snprintf(buf, sizeof buf, "not a number in %g..%g", (double)info->lo, (double)info->hi);
        *e = buf;
        return 0;
    }
    o->setup.controls[control] = (float)x;
    return 1;
}

// A number option in lo..hi; `what` names the expected value in the message.
static int set_number(double *field, const char *v, double lo, double hi, const char *what,
                      std::string *e) {
    if (parse_number(v, lo, hi, field)) return 1;
    *e = std::string("not ") + what;
    return 0;
}

static int set_interval_ticks(RideOptions *o, double ticks, std::string *e) {
    if (o->interval_given) {
        *e = "the row interval was given already (--every and --interval are alternatives)";
        return 0;
    }
    o->interval_given = 1;
    o->setup.every = (int)ticks;
    return 1;
}

static const OptionDef<RideOptions> kRideOptions[] = {
    {"track", "NAME", "track folder of the game data (default proving), or a path with '/'",
     [](RideOptions *o, const char *v, std::string *e) {
         if (!v[0]) {
             *e = "empty track name";
             return 0;
         }
         o->setup.track = v;
         return 1;
     }},
    {"bike", "MODEL", "catalogue model name (default the catalogue's default)",
     [](RideOptions *o, const char *v, std::string *e) {
         if (!find_bike_info(v)) {
             *e = "no such model; the models are:";
             for (int k = 0; k < BIKE_MODEL_COUNT; k++)
                 *e += std::string(" ") + bike_catalogue()[k].name;
             return 0;
         }
         o->setup.model = v;
         return 1;
     }},
    {"at", "X,Z", "where the frame is put, ft (default the middle of the terrain)",
     [](RideOptions *o, const char *v, std::string *e) {
         const char *comma = strchr(v, ',');
         double x, z;
         if (!comma || !parse_number(std::string(v, (size_t)(comma - v)).c_str(), -1e9, 1e9, &x) ||
             !parse_number(comma + 1, -1e9, 1e9, &z)) {
             *e = "not two numbers X,Z";
             return 0;
         }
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
    {"script", "FILE", "timed controls (format below)",
     [](RideOptions *o, const char *v, std::string *) {
         o->script = v;
         return 1;
     }},
    {"every", "TICKS", "a row every TICKS ticks of 1/128 s (default 1)",
     [](RideOptions *o, const char *v, std::string *e) {
         double n;
         if (!parse_number(v, 1, 1e9, &n) || n != std::floor(n)) {
             *e = "not a whole number of ticks >= 1";
             return 0;
         }
         return set_interval_ticks(o, n, e);
     }},
    {"interval", "SECONDS", "a row every SECONDS, rounded to whole ticks",
     [](RideOptions *o, const char *v, std::string *e) {
         double s;
         if (!parse_number(v, 0, 1e6, &s) || ride_ticks(s) < 1) {
             *e = "not an interval of at least one tick (1/128 s)";
             return 0;
         }
         return set_interval_ticks(o, ride_ticks(s), e);
     }},
    {"csv", "FILE", "write the rows to FILE (default standard output)",
     [](RideOptions *o, const char *v, std::string *e) {
         if (!v[0]) {
             *e = "empty file name";
             return 0;
         }
         o->csv = v;
         return 1;
     }},
};
static const int kRideOptionCount = (int)(sizeof kRideOptions / sizeof kRideOptions[0]);

static void ride_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim ride [options]\n"
                 "Puts one bike on a track and writes its telemetry as CSV.\n"
                 "Units: ft, ft/s, radians, rpm. Options:\n");
    print_options(out, kRideOptions, kRideOptionCount);
    fprintf(out, "Script lines: TIME NAME=VALUE [NAME=VALUE ...], times in seconds, not\n"
                 "decreasing; each value holds from its time on; '#' starts a comment.\n"
                 "Names:");
    for (int c = 0; c < RIDE_CONTROL_COUNT; c++) {
        const RideControlInfo *info = ride_control_info(c);
        fprintf(out, " %s (%g..%g)", info->name, (double)info->lo, (double)info->hi);
    }
    fprintf(out, ". Example:\n  0 throttle=0.5\n  2.5 throttle=0 front-brake=1 rear-brake=1\n"
                 "Columns:");
    int count;
    const RideColumn *cols = ride_columns(&count);
    for (int k = 0; k < count; k++) fprintf(out, " %s", cols[k].name);
    fprintf(out, "\n");
}

static int write_row(const RideRow &row, void *out) {
    return fputs(ride_csv_line(row).c_str(), (FILE *)out) >= 0;
}

static int ride_mode(int argc, char **argv) {
    RideOptions o;
    std::string error;
    if (!parse_options(argc, argv, kRideOptions, kRideOptionCount, &o, &error) ||
        (!o.script.empty() && !load_control_script(o.script.c_str(), &o.setup.script, &error))) {
        fprintf(stderr, "skarvex-sim ride: %s\n", error.c_str());
        ride_usage(stderr);
        return EXIT_USAGE;
    }
    find_game_data();
    g_track_hooks.post = print_to_stderr;
    g_bike_hooks.post = print_to_stderr;
    Ride ride;
    if (!ride_start(&ride, o.setup, nullptr, &error)) {
        fprintf(stderr, "skarvex-sim ride: %s\n", error.c_str());
        ride_usage(stderr);
        return EXIT_USAGE;
    }
    FILE *out = o.csv.empty() ? stdout : fopen(o.csv.c_str(), "w");
    if (!out) {
        fprintf(stderr, "skarvex-sim ride: can't write '%s'\n", o.csv.c_str());
        ride_usage(stderr);
        ride_end(&ride);
        shape_cache_clear();
        return EXIT_USAGE;
    }
    int ok = fputs(ride_csv_header().c_str(), out) >= 0 && ride_run(&ride, write_row, out);
    ok = fflush(out) == 0 && ok;
    if (out != stdout) ok = fclose(out) == 0 && ok;
    int messages = ride_ode_messages(&ride);
    ride_end(&ride);
    physics_world_destroy();
    shape_cache_clear();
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

// ---- the modes ----

struct SimMode {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv); // the arguments after the mode's name
    void (*usage)(FILE *out);
};

static const SimMode kModes[] = {
    {"ride", "one bike on a track, constant or scripted controls, telemetry as CSV", ride_mode,
     ride_usage},
};

static void general_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim MODE [options]   (skarvex-sim help MODE for its options)\n"
                 "Modes:\n");
    for (const SimMode &m : kModes) fprintf(out, "  %-8s %s\n", m.name, m.summary);
}

static const SimMode *find_mode(const char *name) {
    for (const SimMode &m : kModes)
        if (strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

int main(int argc, char **argv) {
    install_fatal_handlers();
    if (argc < 2) {
        general_usage(stderr);
        return EXIT_USAGE;
    }
    const char *name = argv[1];
    if (!strcmp(name, "help") || !strcmp(name, "--help") || !strcmp(name, "-h")) {
        const SimMode *m = argc > 2 ? find_mode(argv[2]) : nullptr;
        if (m)
            m->usage(stdout);
        else
            general_usage(stdout);
        return EXIT_OK;
    }
    const SimMode *mode = find_mode(name);
    if (!mode) {
        fprintf(stderr, "skarvex-sim: unknown mode '%s'\n", name);
        general_usage(stderr);
        return EXIT_USAGE;
    }
    if (argc > 2 && (!strcmp(argv[2], "--help") || !strcmp(argv[2], "-h"))) {
        mode->usage(stdout);
        return EXIT_OK;
    }
    return mode->run(argc - 2, argv + 2);
}
