// skarvex-sim: the headless simulator's command line: the mode dispatcher and the ride mode.
#include "bike/bike.h"
#include "bike/bike_hooks.h"
#include "bike/physics_world.h"
#include "track/shape_file.h"
#include "drive_figures.h"
#include "ride_audio.h"
#include "platform/fatal.h"
#include "ride.h"
#include "teach.h"
#include "autopilot/racing_lines.h"
#include "bike/packed_state.h"
#include "race/demo.h"
#include "race/race_hooks.h"
#include "race/roost.h"
#include "race/session.h"
#include "race/standings.h"
#include "race/timing.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_hooks.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

// Exit statuses: 0 done, 1 bad arguments or a ride that cannot start, 2 ODE complained,
// 3 a dyno bike crashed or fell.
enum { EXIT_OK = 0, EXIT_USAGE = 1, EXIT_ODE = 2, EXIT_DOWN = 3 };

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

// One option of a mode: "--name VALUE" or "--name=VALUE", or a flag "--name" when arg is
// null. apply stores the value (an empty text for a flag) in the mode's own record and
// returns 0 with a message when the value is bad.
template <class Options> struct OptionDef {
    const char *name; // without the leading "--"
    const char *arg;  // the value's placeholder in the usage text; null for a flag
    const char *help;
    int (*apply)(Options *o, const char *value, std::string *error);
};

// A mode's options come in tables, each printed under its heading, so that a table that
// serves several modes (the setup adjustments) is written once.
template <class Options> struct OptionTable {
    const char *heading;
    const OptionDef<Options> *defs;
    int count;
};

template <class Options, int N>
static OptionTable<Options> option_table(const char *heading, const OptionDef<Options> (&defs)[N]) {
    return OptionTable<Options>{heading, defs, N};
}

template <class Options>
static const OptionDef<Options> *find_option(const std::vector<OptionTable<Options>> &tables,
                                             const std::string &name) {
    for (const OptionTable<Options> &t : tables)
        for (int d = 0; d < t.count; d++)
            if (name == t.defs[d].name) return &t.defs[d];
    return nullptr;
}

template <class Options>
static int parse_options(int argc, char **argv, const std::vector<OptionTable<Options>> &tables,
                         Options *o, std::string *error) {
    for (int k = 0; k < argc; k++) {
        const char *a = argv[k];
        if (strncmp(a, "--", 2) != 0) {
            *error = std::string("unexpected argument '") + a + "'";
            return 0;
        }
        const char *eq = strchr(a, '=');
        std::string name = eq ? std::string(a + 2, (size_t)(eq - a - 2)) : std::string(a + 2);
        const OptionDef<Options> *def = find_option(tables, name);
        if (!def) {
            *error = "unknown option '--" + name + "'";
            return 0;
        }
        const char *value = eq ? eq + 1 : nullptr;
        if (!def->arg) {
            if (value) {
                *error = "--" + name + " takes no value";
                return 0;
            }
            value = "";
        } else if (!value) {
            if (k + 1 >= argc) {
                *error = "--" + name + " needs a value " + def->arg;
                return 0;
            }
            value = argv[++k];
        }
        std::string why;
        if (!def->apply(o, value, &why)) {
            *error = "--" + name + (def->arg ? std::string(" ") + value : "") + ": " + why;
            return 0;
        }
    }
    return 1;
}

template <class Options>
static void print_options(FILE *out, const std::vector<OptionTable<Options>> &tables) {
    for (const OptionTable<Options> &t : tables) {
        fprintf(out, "%s:\n", t.heading);
        for (int d = 0; d < t.count; d++) {
            const OptionDef<Options> &def = t.defs[d];
            std::string left =
                std::string("--") + def.name + (def.arg ? " " : "") + (def.arg ? def.arg : "");
            fprintf(out, "  %-32s %s\n", left.c_str(), def.help);
        }
    }
}

// A track name: anything but empty.
static int set_track(std::string *field, const char *v, std::string *e) {
    if (!v[0]) {
        *e = "empty track name";
        return 0;
    }
    *field = v;
    return 1;
}

// A catalogue model's name; a bad one lists the models when asked to.
static int set_model(std::string *field, const char *v, int list_models, std::string *e) {
    if (find_bike_info(v)) {
        *field = v;
        return 1;
    }
    *e = list_models ? "no such model; the models are:" : "no such model";
    for (int k = 0; list_models && k < BIKE_MODEL_COUNT; k++)
        *e += std::string(" ") + bike_catalogue()[k].name;
    return 0;
}

// A number option in lo..hi; `what` names the expected value in the message.
static int set_number(double *field, const char *v, double lo, double hi, const char *what,
                      std::string *e) {
    if (parse_number(v, lo, hi, field)) return 1;
    *e = std::string("not ") + what;
    return 0;
}

static int set_float(float *field, const char *v, double lo, double hi, std::string *e) {
    double x;
    char what[64];
    snprintf(what, sizeof what, "a number in %g..%g", lo, hi);
    if (!set_number(&x, v, lo, hi, what, e)) return 0;
    *field = (float)x;
    return 1;
}

static int set_whole(int *field, const char *v, int lo, int hi, std::string *e) {
    double x;
    if (!parse_number(v, lo, hi, &x) || x != std::floor(x)) {
        *e = "not a whole number in " + std::to_string(lo) + ".." + std::to_string(hi);
        return 0;
    }
    *field = (int)x;
    return 1;
}

// ---- the bike setup, shared by every mode whose record holds a RideSetup `setup` ----

// The adjustments of the "Suspension and Gearing" menu in its order, as BikeSetup holds
// them: the sliders 0..100, the sprockets in teeth.
#define SETUP_SLIDER(name, field, help)                                                            \
    {                                                                                              \
        name, "0..100", help " (default 50)", [](Options *o, const char *v, std::string *e) {      \
            return set_float(&o->setup.bike.field, v, 0, 100, e);                                  \
        }                                                                                          \
    }
#define SETUP_SPROCKET(name, field, help)                                                          \
    {                                                                                              \
        name, "-2..2", help " (default 0)", [](Options *o, const char *v, std::string *e) {        \
            return set_whole(&o->setup.bike.field, v, -2, 2, e);                                   \
        }                                                                                          \
    }

template <class Options>
static const OptionDef<Options> kSetupOptions[] = {
    SETUP_SLIDER("fork-compression", fork_compression, "fork compression damping slider"),
    SETUP_SLIDER("fork-rebound", fork_rebound, "fork rebound damping slider"),
    SETUP_SLIDER("fork-spring-rate", fork_spring_rate, "fork spring rate slider"),
    SETUP_SLIDER("fork-preload", fork_preload, "fork preload slider"),
    SETUP_SLIDER("fork-oil-level", fork_oil_level, "fork oil level slider"),
    SETUP_SLIDER("shock-compression", shock_compression, "shock compression damping slider"),
    SETUP_SLIDER("shock-rebound", shock_rebound, "shock rebound damping slider"),
    SETUP_SLIDER("shock-spring-rate", shock_spring_rate, "shock spring rate slider"),
    SETUP_SLIDER("shock-preload", shock_preload, "shock preload slider"),
    SETUP_SPROCKET("front-sprocket", front_sprocket, "countershaft sprocket, teeth added"),
    SETUP_SPROCKET("rear-sprocket", rear_sprocket, "rear sprocket, teeth added"),
    SETUP_SLIDER("rider-vertical-spring", rider_vertical_spring, "rider vertical spring slider"),
    SETUP_SLIDER("rider-vertical-damping", rider_vertical_damping, "rider vertical damping slider"),
    SETUP_SLIDER("rider-forward-spring", rider_forward_spring, "rider forward spring slider"),
    SETUP_SLIDER("rider-forward-damping", rider_forward_damping, "rider forward damping slider"),
    {"rider-mass-distribution", "0.33..0.5",
     "share of the rider's mass in the rider body (default 0.33)",
     [](Options *o, const char *v, std::string *e) {
         return set_float(&o->setup.bike.rider_mass_distribution, v, 0.33, 0.5, e);
     }},
};

#undef SETUP_SLIDER
#undef SETUP_SPROCKET

// The riding aids' switches; the defaults are ride_bike_setup's.
#define SETUP_SWITCH(name, field, on, help)                                                        \
    {                                                                                              \
        name, nullptr, help, [](Options *o, const char *, std::string *) {                         \
            o->setup.bike.field = on;                                                              \
            return 1;                                                                              \
        }                                                                                          \
    }

template <class Options>
static const OptionDef<Options> kAidOptions[] = {
    SETUP_SWITCH("auto-shift", auto_shift, 1, "automatic shifting"),
    SETUP_SWITCH("no-auto-shift", auto_shift, 0, "manual gears (the default)"),
    SETUP_SWITCH("front-antilock", front_antilock, 1, "front brake anti-lock (the default)"),
    SETUP_SWITCH("no-front-antilock", front_antilock, 0, "no front brake anti-lock"),
    SETUP_SWITCH("rear-antilock", rear_antilock, 1, "rear brake anti-lock"),
    SETUP_SWITCH("no-rear-antilock", rear_antilock, 0, "no rear brake anti-lock (the default)"),
    {"stop-wheelies", "no|yes|front",
     "the wheelie limiter and front brake cut-off: both, neither, or the brake cut-off only "
     "(default no)",
     [](Options *o, const char *v, std::string *e) {
         static const struct {
             const char *name;
             int choice;
         } kChoices[] = {{"no", STOP_WHEELIES_NO},
                         {"yes", STOP_WHEELIES_YES},
                         {"front", STOP_WHEELIES_FRONT_ONLY}};
         for (const auto &c : kChoices)
             if (!strcmp(v, c.name)) {
                 o->setup.bike.stop_wheelies = c.choice;
                 return 1;
             }
         *e = "not one of no, yes, front";
         return 0;
     }},
};

// The steering assists and the rider aids, as the "Advanced Stability Setup" menu holds
// them, for a record that also holds `unsigned assists_given`: the settings given one by
// one, which the Stability preset leaves alone whatever the order of the options.
#define SETUP_ASSIST(name, field, lo, hi, help)                                                    \
    {                                                                                              \
        name, #lo ".." #hi, help, [](Options *o, const char *v, std::string *e) {                  \
            o->assists_given |= stability_setting_bit(&BikeSetup::field);                          \
            return set_float(&o->setup.bike.field, v, lo, hi, e);                                  \
        }                                                                                          \
    }

template <class Options>
static const OptionDef<Options> kAssistOptions[] = {
    SETUP_SWITCH("arcade", arcade, 1, "arcade physics: the lean follows the steering (default)"),
    SETUP_SWITCH("no-arcade", arcade, 0, "normal physics: steering torque and the assists"),
    {"physics", "arcade|normal", "the same choice as --arcade / --no-arcade",
     [](Options *o, const char *v, std::string *e) {
         if (strcmp(v, "arcade") && strcmp(v, "normal")) {
             *e = "not one of arcade, normal";
             return 0;
         }
         o->setup.bike.arcade = !strcmp(v, "arcade");
         return 1;
     }},
    {"stability", "0..100",
     "the Stability preset: sets the twelve settings below that are not given themselves",
     [](Options *o, const char *v, std::string *e) {
         float x;
         if (!set_float(&x, v, 0, 100, e)) return 0;
         setup_stability(&o->setup.bike, x, o->assists_given);
         return 1;
     }},
    SETUP_ASSIST("leveling", leveling, 0, 100, "leveling (default 20)"),
    SETUP_ASSIST("roll-damping", roll_damping, 0, 100, "roll damping (default 60)"),
    SETUP_ASSIST("roll-limit-angle", roll_limit_angle_deg, 0, 180,
                 "roll limit angle, degrees (default 45)"),
    SETUP_ASSIST("roll-limit-factor", roll_limit_factor, 0, 64, "roll limit factor (default 10)"),
    SETUP_ASSIST("steering-damping", steering_damping, 0, 100, "steering damping (default 45)"),
    SETUP_ASSIST("steering-strength", steering_strength, 0, 100, "steering strength (default 75)"),
    SETUP_ASSIST("max-steering-force", max_steering_force, 0, 1000,
                 "max steering force (default 400)"),
    SETUP_ASSIST("direct-steering", direct_steering, 0, 1,
                 "direct steering share; below 1 the lean controller steers (default 1)"),
    SETUP_ASSIST("slow-damping-speed", slow_damping_speed, 0, 100,
                 "slow damping speed, ft/s (default 40)"),
    SETUP_ASSIST("slow-damping-factor", slow_damping_factor, 1, 10,
                 "slow damping factor (default 2)"),
    SETUP_ASSIST("land-damping-falloff", land_damping_falloff, 0, 0.5,
                 "landing damping falloff, s (default 0.25)"),
    SETUP_ASSIST("land-damping-factor", land_damping_factor, 1, 3,
                 "landing damping factor (default 2)"),
    SETUP_ASSIST("max-dab-speed", max_dab_speed_mph, 5, 20, "max dab speed, mph (default 20)"),
    SETUP_SWITCH("dab", dab_when_stopped, 1, "dab when stopped (the default)"),
    SETUP_SWITCH("no-dab", dab_when_stopped, 0, "no dab when stopped"),
};

#undef SETUP_ASSIST
#undef SETUP_SWITCH

// ---- ride mode ----

struct RideOptions {
    RideSetup setup;
    unsigned assists_given = 0; // stability_setting_bit of each assist given by itself
    std::string csv;            // empty: standard output
    std::string script;         // empty: constant controls only
    int interval_given = 0;
    RideAudio audio;            // --record-audio: the capture file and listener
};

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
         return set_track(&o->setup.track, v, e);
     }},
    {"bike", "MODEL", "catalogue model name (default the catalogue's default)",
     [](RideOptions *o, const char *v, std::string *e) {
         return set_model(&o->setup.model, v, 1, e);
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
         double p[3];
         const char *at = v;
         for (int k = 0; k < 3; k++) {
             const char *end = k < 2 ? strchr(at, ',') : at + strlen(at);
             if (!end || !parse_number(std::string(at, (size_t)(end - at)).c_str(), -1e9, 1e9,
                                       &p[k])) {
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

static void ride_usage(FILE *out) {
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

// What every mode does once its options are read: find the game data and send the
// track's and bikes' console lines to standard error.
static void start_mode() {
    find_game_data();
    g_track_hooks.post = print_to_stderr;
    g_bike_hooks.post = print_to_stderr;
}

// A track folder of the game data by NAME, or a real folder when it holds a "/". 0 and
// the message when it fails to load.
static int load_mode_track(const char *mode, const std::string &track, Track *loaded) {
    if (load_track_folder(loaded, track.c_str(), 1)) return 1;
    fprintf(stderr, "skarvex-sim %s: can't load the track '%s'\n", mode, track.c_str());
    return 0;
}

// The end of a mode that ran per-model figures: frees what it loaded and turns a failure
// or ODE's messages into the exit status.
static int end_figures_mode(const char *mode, Track *loaded, int ok, const std::string &error,
                            int messages) {
    unload_track(loaded);
    physics_world_destroy();
    shape_cache_clear();
    if (!ok) {
        fprintf(stderr, "skarvex-sim %s: %s\n", mode, error.c_str());
        return EXIT_USAGE;
    }
    if (messages) {
        fprintf(stderr,
                "skarvex-sim %s: warning: ODE reported %d message(s) "
                "(set VELK_LOGFILE to read them)\n",
                mode, messages);
        return EXIT_ODE;
    }
    return EXIT_OK;
}

static int write_row(const RideRow &row, void *out) {
    return fputs(ride_csv_line(row).c_str(), (FILE *)out) >= 0;
}

// The gates taken and skipped and the lap times, on standard error after the rows.
static void report_passages(const Ride &ride) {
    if (!ride.track) return;
    if (ride.track->timing.checkpoint_count == 0) {
        if (ride.setup.laps || ride.setup.follow_course)
            fprintf(stderr, "timing: the track has no timing gates\n");
        return;
    }
    int skipped = 0;
    for (const GatePassage &p : ride.passages) {
        if (p.tick < 0) {
            skipped++;
            fprintf(stderr, "gate %d (checkpoint %d): skipped\n", p.gate, p.checkpoint);
        } else {
            fprintf(stderr, "gate %d (checkpoint %d): %.3f s\n", p.gate, p.checkpoint,
                    p.tick * kPhysicsStep);
        }
        if (p.lap_seconds > 0) fprintf(stderr, "lap %d: %.3f s\n", p.lap, p.lap_seconds);
    }
    fprintf(stderr, "gates passed: %d, skipped: %d, laps completed: %d\n",
            (int)ride.passages.size() - skipped, skipped,
            laps_completed(ride.bike, &ride.track->timing));
}

static int ride_mode(int argc, char **argv) {
    RideOptions o;
    std::string error;
    if (!parse_options(argc, argv, ride_option_tables(), &o, &error) ||
        (!o.script.empty() && !load_control_script(o.script.c_str(), &o.setup.script, &error))) {
        fprintf(stderr, "skarvex-sim ride: %s\n", error.c_str());
        ride_usage(stderr);
        return EXIT_USAGE;
    }
    start_mode();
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
    if (!o.audio.path.empty()) {
        if (!ride_audio_start(&o.audio, &ride, &error)) {
            fprintf(stderr, "skarvex-sim ride: --record-audio: %s\n", error.c_str());
            if (out != stdout) fclose(out);
            ride_end(&ride);
            shape_cache_clear();
            return EXIT_USAGE;
        }
        ride.after_tick = ride_audio_tick;
        ride.after_tick_context = &o.audio;
    }
    int ok = fputs(ride_csv_header().c_str(), out) >= 0 && ride_run(&ride, write_row, out);
    ok = fflush(out) == 0 && ok;
    if (out != stdout) ok = fclose(out) == 0 && ok;
    if (!o.audio.path.empty() && !ride_audio_end(&o.audio)) {
        fprintf(stderr, "skarvex-sim ride: writing '%s' failed\n", o.audio.path.c_str());
        ok = 0;
    }
    int messages = ride_ode_messages(&ride);
    report_passages(ride);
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

// ---- drive-table mode ----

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

static const std::vector<OptionTable<DriveTableOptions>> &drive_table_option_tables() {
    static const std::vector<OptionTable<DriveTableOptions>> tables = {
        option_table("Options", kDriveTableOptions)};
    return tables;
}

static void drive_table_usage(FILE *out) {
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

static int drive_table_mode(int argc, char **argv) {
    DriveTableOptions o;
    std::string error;
    if (!parse_options(argc, argv, drive_table_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim drive-table: %s\n", error.c_str());
        drive_table_usage(stderr);
        return EXIT_USAGE;
    }
    start_mode();
    static Track loaded;
    if (!load_mode_track("drive-table", o.track, &loaded)) {
        drive_table_usage(stderr);
        return EXIT_USAGE;
    }
    printf("%-16s %-5s %6s %6s %7s %4s %7s %8s %5s %8s %7s\n", "model", "class", "t30", "t60",
           "top_mph", "gear", "rpm", "expected", "gear", "brake_ft", "brake_s");
    int messages = 0, ok = 1;
    for (int k = 0; k < BIKE_MODEL_COUNT && ok; k++) {
        const BikeInfo &in = bike_catalogue()[k];
        if (!o.model.empty() && o.model != in.name) continue;
        DriveFigures f;
        ok = measure_drive_figures(held_drive_setup(in.name), &loaded.terrain, o.seconds, &f, &error);
        if (!ok) break;
        messages += f.messages;
        printf("%-16s %-5s %6.2f %6.2f %7.2f %4d %7.0f %8.2f %5d %8.1f %7.2f\n", in.name,
               in.class_name, f.t30, f.t60, f.top_mph, f.top_gear, f.top_rpm, f.expected_top_mph,
               f.expected_gear, f.brake_ft, f.brake_s);
    }
    return end_figures_mode("drive-table", &loaded, ok, error, messages);
}

// ---- dyno mode ----

// A bike that leans further than this in a straight run has gone down, crash or not.
static const double kDynoFallenLean = 45; // degrees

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
         return set_number(&o->setup.lean, v, -1.5, 1.5, "an angle in -1.5..1.5", e);
     }},
};

static const std::vector<OptionTable<DynoOptions>> &dyno_option_tables() {
    static const std::vector<OptionTable<DynoOptions>> tables = {
        option_table("Options", kDynoOptions),
        option_table("Riding aids", kAidOptions<DynoOptions>),
        option_table("Physics and assists (the Stability preset before the settings given)",
                     kAssistOptions<DynoOptions>),
    };
    return tables;
}

static void dyno_usage(FILE *out) {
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

static int dyno_mode(int argc, char **argv) {
    DynoOptions o;
    std::string error;
    if (!parse_options(argc, argv, dyno_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim dyno: %s\n", error.c_str());
        dyno_usage(stderr);
        return EXIT_USAGE;
    }
    start_mode();
    static Track loaded;
    if (!load_mode_track("dyno", o.setup.track, &loaded)) {
        dyno_usage(stderr);
        return EXIT_USAGE;
    }
    printf("%-16s %6s %6s %7s %8s %7s %8s %7s %8s %7s\n", "model", "t30", "t60", "top_mph",
           "top_gear", "top_rpm", "brake_ft", "brake_s", "lean_deg", "crashed");
    int messages = 0, ok = 1, down = 0;
    for (int k = 0; k < BIKE_MODEL_COUNT && ok; k++) {
        const BikeInfo &in = bike_catalogue()[k];
        if (!o.setup.model.empty() && o.setup.model != in.name) continue;
        RideSetup base = o.setup;
        base.model = in.name;
        DriveFigures f;
        ok = measure_drive_figures(base, &loaded.terrain, o.seconds, &f, &error);
        if (!ok) break;
        messages += f.messages;
        double lean = f.max_lean * 180 / M_PI;
        if (f.crashed || lean > kDynoFallenLean) {
            down++;
            fprintf(stderr, "skarvex-sim dyno: %s %s\n", in.name,
                    f.crashed ? "crashed" : "fell over");
        }
        printf("%-16s %6.2f %6.2f %7.2f %8d %7.0f %8.1f %7.2f %8.2f %7d\n", in.name, f.t30, f.t60,
               f.top_mph, f.top_gear, f.top_rpm, f.brake_ft, f.brake_s, lean, f.crashed);
    }
    int status = end_figures_mode("dyno", &loaded, ok, error, messages);
    return status == EXIT_OK && down ? EXIT_DOWN : status;
}

// ---- the modes ----


// ---- race mode ----

struct RaceOptions {
    std::string track = "rabbithill";
    std::string lineup;      // codes separated by commas; empty: --robots
    int robots = -1;         // robots after the local rider (with --follow-course) or alone
    int laps = 3;
    double minutes = 0;
    int skill = 0;
    unsigned seed = 1;
    double max_seconds = 3600;
    std::string results;     // empty: only the game's own "@results.txt"
    int follow_course = 0;   // the local rider (slot 0) rides the course follower
    std::string record;      // demo file the race is recorded to; empty: none
    int learn = 0;           // the robots' reports are stored in the lines file after the race
    int crash_log = 0;       // each crash is printed with its racer, time and place
};

static const OptionDef<RaceOptions> kRaceOptions[] = {
    {"track", "NAME", "track folder of the game data (default rabbithill), or a path with '/'",
     [](RaceOptions *o, const char *v, std::string *e) { return set_track(&o->track, v, e); }},
    {"lineup", "CODES", "gate codes by slot, comma-separated: 0 empty, 1 the local rider, 2 robot, "
                        "3 robot (125), 4 robot (250), 1000+N the robot with plate N",
     [](RaceOptions *o, const char *v, std::string *e) {
         for (const char *c = v; *c; c++)
             if (!isdigit((unsigned char)*c) && *c != ',') {
                 *e = "not a list of codes";
                 return 0;
             }
         o->lineup = v;
         return 1;
     }},
    {"robots", "N", "N robots (after the local rider with --follow-course), 0..159",
     [](RaceOptions *o, const char *v, std::string *e) {
         double n;
         if (!parse_number(v, 0, 159, &n) || n != std::floor(n)) {
             *e = "not a whole number in 0..159";
             return 0;
         }
         o->robots = (int)n;
         return 1;
     }},
    {"laps", "L", "laps of the race, or extra laps after --minutes (default 3)",
     [](RaceOptions *o, const char *v, std::string *e) {
         double n;
         if (!parse_number(v, 0, 1000, &n) || n != std::floor(n)) {
             *e = "not a whole number in 0..1000";
             return 0;
         }
         o->laps = (int)n;
         return 1;
     }},
    {"minutes", "M", "a timed race of M minutes plus --laps (default 0: a race by laps)",
     [](RaceOptions *o, const char *v, std::string *e) {
         return set_number(&o->minutes, v, 0, 1000, "a time in 0..1000 minutes", e);
     }},
    {"skill", "LEVEL", "robot skill: novice, amateur or expert (default novice)",
     [](RaceOptions *o, const char *v, std::string *e) {
         static const char *const names[] = {"novice", "amateur", "expert"};
         for (int k = 0; k < 3; k++)
             if (!strcmp(v, names[k])) {
                 o->skill = k;
                 return 1;
             }
         *e = "not novice, amateur or expert";
         return 0;
     }},
    {"seed", "S", "the tick the generator is seeded with (default 1)",
     [](RaceOptions *o, const char *v, std::string *e) {
         double n;
         if (!parse_number(v, 0, 4294967295.0, &n) || n != std::floor(n)) {
             *e = "not a whole number in 0..4294967295";
             return 0;
         }
         o->seed = (unsigned)n;
         return 1;
     }},
    {"max-seconds", "T", "hard cap on the simulated race time (default 3600)",
     [](RaceOptions *o, const char *v, std::string *e) {
         return set_number(&o->max_seconds, v, 0, 1e6, "a time in 0..1000000 s", e);
     }},
    {"results", "FILE", "also write the results file to FILE",
     [](RaceOptions *o, const char *v, std::string *e) {
         if (!v[0]) {
             *e = "empty file name";
             return 0;
         }
         o->results = v;
         return 1;
     }},
    {"roostfrequency", "F", "roost frequency 0..1000 as the game's option (default 1000)",
     [](RaceOptions *, const char *v, std::string *e) {
         double n;
         if (!parse_number(v, 0, 1000, &n) || n != std::floor(n)) {
             *e = "not a whole number in 0..1000";
             return 0;
         }
         g_roost.frequency = (int)n;
         return 1;
     }},
    {"erode", "E", "share of the thrown roost dug from the ground, 0..1 (default 0)",
     [](RaceOptions *, const char *v, std::string *e) {
         double x;
         if (!parse_number(v, 0, 1, &x)) {
             *e = "not a number in 0..1";
             return 0;
         }
         g_roost.erode = (float)x;
         return 1;
     }},
    {"follow-course", nullptr, "the local rider in slot 0 rides the track's centreline",
     [](RaceOptions *o, const char *, std::string *) {
         o->follow_course = 1;
         return 1;
     }},
    {"crash-log", nullptr, "print each crash with the racer, race time and place (x, z)",
     [](RaceOptions *o, const char *, std::string *) {
         o->crash_log = 1;
         return 1;
     }},
    {"record", "FILE", "record the race as a demo to FILE (a real path)",
     [](RaceOptions *o, const char *v, std::string *e) {
         if (!v[0]) {
             *e = "empty file name";
             return 0;
         }
         o->record = v;
         return 1;
     }},
};

static const OptionDef<RaceOptions> kLearnOption[] = {
    {"learn", nullptr, "store what the robots learned of their lines in the home folder",
     [](RaceOptions *o, const char *, std::string *) {
         o->learn = 1;
         return 1;
     }},
};

static const std::vector<OptionTable<RaceOptions>> &race_option_tables() {
    static const std::vector<OptionTable<RaceOptions>> tables = {
        option_table("Options", kRaceOptions), option_table("Racing lines", kLearnOption)};
    return tables;
}

static void race_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim race [options]\n"
                 "Runs a race headless through the game's session reset and world tick, to its\n"
                 "end or --max-seconds, writes the results file and prints the finishing order.\n"
                 "Robots ride the learned lines of the skill; with none they hold still.\n");
    print_options(out, race_option_tables());
}

static void print_time(FILE *out, double seconds) {
    int ms = (int)(seconds * 1000);
    fprintf(out, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
}

// The finishing order of the session's results, as the race and play modes print it; with
// crash counts per racer slot (race mode) a last column tells how often each went down.
static void print_finishing_order(const TrackTiming *timing, const int *crashes = nullptr) {
    printf("pos  no.  bike          laps  total       best lap%s\n", crashes ? "       crashes" : "");
    for (int k = 0; k < g_session.result_count; k++) {
        const RaceResult &r = g_session.results[k];
        const Bike *b = g_session.bike[r.slot];
        if (!b) continue;
        int laps = laps_for_gate_index(timing, r.gate_index);
        int best = 0;
        double best_time = 0;
        for (int a = 2; a <= laps_completed(b, timing); a++) {
            double t = lap_time(b, timing, a, g_session.start_tick);
            if (t > 0 && (best_time == 0 || t < best_time)) best = a, best_time = t;
        }
        printf("%3d  %4s %-13s %4d  ", k + 1, b->plate, bike_model_name(b), laps);
        // A racer that passed no gate has no time.
        if (r.gate_index > 0)
            print_time(stdout, (r.tick - g_session.start_tick) * kPhysicsStep);
        else
            printf("   -    ");
        printf("  %s", b->finished ? "" : "(not finished) ");
        if (best) {
            printf("lap %d ", best);
            print_time(stdout, best_time);
        }
        if (crashes) printf("  %d", crashes[r.slot]);
        printf("\n");
    }
}

static int race_mode(int argc, char **argv) {
    RaceOptions o;
    std::string error;
    if (!parse_options(argc, argv, race_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim race: %s\n", error.c_str());
        race_usage(stderr);
        return EXIT_USAGE;
    }
    start_mode();
    if (!physics_world_create()) {
        fprintf(stderr, "skarvex-sim race: can't create the physics world\n");
        return EXIT_USAGE;
    }
    // The local rider rides the settings' default setup, as a new player would, with
    // automatic shifting (the course follower does not shift).
    g_race_hooks.apply_local_setup = [](Bike *b) {
        BikeSetup setup;
        apply_setup(b, &setup);
    };
    clear_racer_slots();
    if (!o.lineup.empty()) {
        int slot = 0;
        for (const char *c = o.lineup.c_str(); *c && slot < MAX_RACERS;) {
            g_session.lineup[slot++] = atoi(c);
            c = strchr(c, ',');
            if (!c) break;
            c++;
        }
    } else {
        int slot = 0;
        if (o.follow_course) g_session.lineup[slot++] = 1;
        int robots = o.robots >= 0 ? o.robots : (o.follow_course ? 0 : 1);
        for (int k = 0; k < robots && slot < MAX_RACERS; k++) g_session.lineup[slot++] = 2;
    }
    int time_limit = (int)(o.minutes * 60 / kPhysicsStep);
    int messages = g_physics.message_count;
    g_learn_lines = o.learn;
    if (!reset_session_seeded(o.seed, o.track.c_str(), 0, time_limit, o.laps, o.skill)) {
        fprintf(stderr, "skarvex-sim race: can't load the track '%s'\n", o.track.c_str());
        physics_world_destroy();
        return EXIT_USAGE;
    }
    // Recording starts after the reset, so block 0 (the state at the reset) is written here.
    if (!o.record.empty()) {
        if (!start_demo_recording_to(o.record.c_str())) {
            fprintf(stderr, "skarvex-sim race: can't record to '%s'\n", o.record.c_str());
            clear_racer_slots();
            unload_track(&g_track);
            physics_world_destroy();
            return EXIT_USAGE;
        }
        write_demo_tick();
    }
    Bike *local = nullptr;
    for (int i = 0; i < MAX_RACERS && !local; i++)
        if (g_session.bike[i] && g_session.kind[i] == RACER_LOCAL) local = g_session.bike[i];
    CourseFollower follower;
    if (o.follow_course) {
        std::vector<CentrePoint> line;
        if (!local) {
            fprintf(stderr, "skarvex-sim race: --follow-course needs a local rider (code 1)\n");
            return EXIT_USAGE;
        }
        if (!load_centreline(g_track.folder, &line, &error)) {
            fprintf(stderr, "skarvex-sim race: %s\n", error.c_str());
            return EXIT_USAGE;
        }
        course_follower_init(&follower, line);
    }
    const TrackTiming *timing = &g_track.timing;
    int cap = (int)(o.max_seconds / kPhysicsStep);
    int reported_lap = 0;
    // Crashes per racer slot: the rising edges of each bike's crash timer.
    std::vector<int> crashes(MAX_RACERS, 0), was_down(MAX_RACERS, 0);
    auto started = std::chrono::steady_clock::now();
    while (!g_session.results_final && g_session.tick < cap) {
        // Before the gate drops the local rider waits at it.
        if (local && o.follow_course) {
            if (g_session.tick >= g_session.start_tick) {
                course_follow_step(&follower, local);
            } else {
                set_throttle(local, 0);
                set_front_brake(local, 1);
            }
        }
        world_tick();
        for (int i = 0; i < MAX_RACERS; i++) {
            const Bike *b = g_session.bike[i];
            int down = b && b->crash_timer > 0;
            if (down && !was_down[i]) {
                crashes[i]++;
                if (o.crash_log && b->body[BODY_FRAME]) {
                    const dReal *p = dBodyGetPosition(b->body[BODY_FRAME]);
                    fprintf(stderr, "crash #%s at %.1f s (%.0f, %.0f)\n", b->plate,
                            (g_session.tick - g_session.start_tick) * kPhysicsStep, p[0], p[2]);
                }
            }
            was_down[i] = down;
        }
        if (g_session.leader_lap > reported_lap) {
            reported_lap = g_session.leader_lap;
            const Standing &lead = g_session.standings[0];
            const Bike *b = g_session.bike[lead.slot];
            fprintf(stderr, "lap %d: leader #%s at ", reported_lap, b ? b->plate : "?");
            print_time(stderr, (lead.tick - g_session.start_tick) * kPhysicsStep);
            fprintf(stderr, "\n");
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double simulated = g_session.tick * kPhysicsStep;
    fprintf(stderr, "simulated %.1f s in %.2f s of wall time (%.1f x real time)\n", simulated, wall,
            wall > 0 ? simulated / wall : 0.0);
    int finished = g_session.results_final;
    if (!finished) {
        build_final_results();
        fprintf(stderr, "the race did not end within %g s; not finished:", o.max_seconds);
        for (int k = 0; k < g_session.result_count; k++) {
            const Bike *b = g_session.bike[g_session.results[k].slot];
            if (b && !b->finished) fprintf(stderr, " #%s", b->plate);
        }
        fprintf(stderr, "\n");
    }
    print_finishing_order(timing, crashes.data());
    int ok = 1;
    if (!o.results.empty()) ok = write_results_file(o.results.c_str(), (long)time(nullptr));
    if (!o.record.empty() && !close_demo_recording()) {
        fprintf(stderr, "skarvex-sim race: can't write the demo '%s'\n", o.record.c_str());
        ok = 0;
    }
    messages = g_physics.message_count - messages;
    // With --learn the lines and the robots' reports on them go to the home folder.
    store_racing_lines(0);
    g_learn_lines = 0;
    clear_racer_slots();
    unload_track(&g_track);
    physics_world_destroy();
    shape_cache_clear();
    if (!ok) {
        if (!o.results.empty()) fprintf(stderr, "skarvex-sim race: can't write '%s'\n", o.results.c_str());
        return EXIT_USAGE;
    }
    if (messages) {
        fprintf(stderr, "skarvex-sim race: warning: ODE reported %d message(s)\n", messages);
        return EXIT_ODE;
    }
    return EXIT_OK;
}

// ---- teach mode ----

struct TeachOptions {
    std::string track = "rabbithill";
    int skill = 0;
    int laps = 12;
    unsigned seed = 1;
    std::string out;         // real folder the lines file goes to; empty: the home folder
    double max_seconds = 0;  // 0: 180 s a lap
};

static const char *const kSkillWords[3] = {"novice", "amateur", "expert"};

static const OptionDef<TeachOptions> kTeachOptions[] = {
    {"track", "NAME", "track folder of the game data (default rabbithill), or a path with '/'",
     [](TeachOptions *o, const char *v, std::string *e) { return set_track(&o->track, v, e); }},
    {"skill", "LEVEL", "the robot skill the lines are for: novice, amateur or expert (default novice)",
     [](TeachOptions *o, const char *v, std::string *e) {
         for (int k = 0; k < 3; k++)
             if (!strcmp(v, kSkillWords[k])) {
                 o->skill = k;
                 return 1;
             }
         *e = "not novice, amateur or expert";
         return 0;
     }},
    {"laps", "L", "laps ridden, 1..1000 (default 12)",
     [](TeachOptions *o, const char *v, std::string *e) { return set_whole(&o->laps, v, 1, 1000, e); }},
    {"seed", "S", "the tick the generator is seeded with; also picks the laps' offsets and pace",
     [](TeachOptions *o, const char *v, std::string *e) {
         double n;
         if (!parse_number(v, 0, 4294967295.0, &n) || n != std::floor(n)) {
             *e = "not a whole number in 0..4294967295";
             return 0;
         }
         o->seed = (unsigned)n;
         return 1;
     }},
    {"out", "FOLDER", "write lines_<skill> into FOLDER (a real folder) instead of the home folder",
     [](TeachOptions *o, const char *v, std::string *e) {
         if (!v[0]) {
             *e = "empty folder name";
             return 0;
         }
         o->out = v;
         return 1;
     }},
    {"max-seconds", "T", "hard cap on the simulated time (default 180 s a lap)",
     [](TeachOptions *o, const char *v, std::string *e) {
         return set_number(&o->max_seconds, v, 1, 1e6, "a time in 1..1000000 s", e);
     }},
};

static const std::vector<OptionTable<TeachOptions>> &teach_option_tables() {
    static const std::vector<OptionTable<TeachOptions>> tables = {
        option_table("Options", kTeachOptions)};
    return tables;
}

static void teach_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim teach [options]\n"
                 "Rides a session alone on the track with the auto pilot's driving code along\n"
                 "paths laid from the course centreline, each lap at its own offset (-6..6 ft)\n"
                 "and pace (about 75 %% of the course plan for novice, 87 %% amateur, 100 %%\n"
                 "expert), so that the line recorder keeps what was ridden; then writes the\n"
                 "lines file of the skill. The same seed gives the same file.\n");
    print_options(out, teach_option_tables());
}

static int teach_mode(int argc, char **argv) {
    TeachOptions o;
    std::string error;
    if (!parse_options(argc, argv, teach_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim teach: %s\n", error.c_str());
        teach_usage(stderr);
        return EXIT_USAGE;
    }
    start_mode();
    if (!physics_world_create()) {
        fprintf(stderr, "skarvex-sim teach: can't create the physics world\n");
        return EXIT_USAGE;
    }
    g_race_hooks.apply_local_setup = [](Bike *b) {
        BikeSetup setup;
        apply_setup(b, &setup);
    };
    clear_racer_slots();
    g_session.lineup[0] = 1;
    int messages = g_physics.message_count;
    if (!reset_session_seeded(o.seed, o.track.c_str(), 0, 0, o.laps, o.skill)) {
        fprintf(stderr, "skarvex-sim teach: can't load the track '%s'\n", o.track.c_str());
        physics_world_destroy();
        return EXIT_USAGE;
    }
    // The rider teaches from scratch: lines already in the home folder are not built on.
    clear_lines();
    Bike *local = g_session.bike[0];
    std::vector<CentrePoint> line;
    static TeachRider rider;
    rider = TeachRider();
    int ok = local && g_session.kind[0] == RACER_LOCAL;
    if (!ok) error = "no local rider";
    else if (!load_centreline(g_track.folder, &line, &error)) ok = 0;
    else if (!teach_rider_init(&rider, line, o.seed, o.skill)) ok = 0, error = "bad centreline";
    if (!ok) {
        fprintf(stderr, "skarvex-sim teach: %s\n", error.c_str());
        clear_racer_slots();
        unload_track(&g_track);
        physics_world_destroy();
        return EXIT_USAGE;
    }
    const TrackTiming *timing = &g_track.timing;
    // Laps that take the whoops and crests at the plan's crest speed run past two minutes.
    double max_seconds = o.max_seconds > 0 ? o.max_seconds : 20 + 180.0 * o.laps;
    int cap = (int)(max_seconds / kPhysicsStep);
    int reported = 0;
    auto started = std::chrono::steady_clock::now();
    while (!local->finished && g_session.tick < cap) {
        teach_rider_step(&rider, local, g_session.tick, g_session.start_tick);
        world_tick();
        int laps = laps_completed(local, timing);
        if (laps > reported) {
            reported = laps;
            TeachLap l = teach_lap(o.seed, o.skill, laps - 1);
            fprintf(stderr, "lap %d (offset %+.1f ft, pace %.2f): ", laps, l.offset, l.factor);
            print_time(stderr, lap_time(local, timing, laps, g_session.start_tick));
            fprintf(stderr, "\n");
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int lines = 0;
    for (int i = 0; i < g_lines.rows * LINE_SLOTS; i++) lines += g_lines.slots[i].count > 0;
    fprintf(stderr, "simulated %.1f s in %.2f s of wall time; %d crash(es); %d line(s) in %d row(s)\n",
            g_session.tick * kPhysicsStep, wall, rider.crashes, lines, g_lines.rows);
    // What was ridden before the cap is still ridden: it is kept, with the warning.
    if (!local->finished)
        fprintf(stderr, "skarvex-sim teach: warning: the rider did not finish within %g s\n",
                max_seconds);
    std::string target = o.out.empty() ? std::string("@") + g_track.folder + "/" +
                                             std::string("lines_") + kSkillWords[o.skill]
                                       : o.out + "/lines_" + kSkillWords[o.skill];
    ok = save_lines_to(target.c_str());
    if (!ok) fprintf(stderr, "skarvex-sim teach: can't write '%s'\n", target.c_str());
    messages = g_physics.message_count - messages;
    clear_lines();
    clear_racer_slots();
    unload_track(&g_track);
    physics_world_destroy();
    shape_cache_clear();
    if (!ok) return EXIT_USAGE;
    if (messages) {
        fprintf(stderr, "skarvex-sim teach: warning: ODE reported %d message(s)\n", messages);
        return EXIT_ODE;
    }
    return EXIT_OK;
}

// ---- play mode ----

struct PlayOptions {
    std::string file;         // the demo
    int check = 0;            // re-pack every racer after each block and compare
    double max_seconds = 3600;
};

static const OptionDef<PlayOptions> kPlayOptions[] = {
    {"check", nullptr, "after every tick re-pack each demo racer and compare it with its record",
     [](PlayOptions *o, const char *, std::string *) {
         o->check = 1;
         return 1;
     }},
    {"max-seconds", "T", "hard cap on the replayed time (default 3600)",
     [](PlayOptions *o, const char *v, std::string *e) {
         return set_number(&o->max_seconds, v, 0, 1e6, "a time in 0..1000000 s", e);
     }},
};

static const std::vector<OptionTable<PlayOptions>> &play_option_tables() {
    static const std::vector<OptionTable<PlayOptions>> tables = {
        option_table("Options", kPlayOptions)};
    return tables;
}

static void play_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim play FILE [options]\n"
                 "Plays the demo FILE headless through the game's session reset and world tick\n"
                 "until its records run out, and prints the finishing order it shows.\n");
    print_options(out, play_option_tables());
}

// The first demo racer whose bike, packed again, differs from the record just read; -1
// when all agree. Version-4 records are not the layout pack writes and are not compared.
static int first_mismatch(int *byte, int *got, int *want_byte) {
    if (g_demo.header.version != PACKED_STATE_VERSION || g_demo.ran_out) return -1;
    for (size_t k = 0; k < g_demo.header.racers.size(); k++) {
        int slot = g_demo.header.racers[k].slot;
        const Bike *b = slot >= 0 ? g_session.bike[slot] : nullptr;
        if (!b) continue;
        PackedBikeState s;
        if (!pack_bike_state(b, g_session.terrain, &s)) return (int)k;
        const uint8_t *want = g_demo.last_block.data() + k * PACKED_STATE_SIZE;
        for (int i = 0; i < PACKED_STATE_SIZE; i++)
            if (s.bytes[i] != want[i]) {
                *byte = i;
                *got = s.bytes[i];
                *want_byte = want[i];
                return (int)k;
            }
    }
    return -1;
}

static int play_mode(int argc, char **argv) {
    PlayOptions o;
    std::string error;
    if (argc < 1 || !strncmp(argv[0], "--", 2)) {
        fprintf(stderr, "skarvex-sim play: no demo file\n");
        play_usage(stderr);
        return EXIT_USAGE;
    }
    o.file = argv[0];
    if (!parse_options(argc - 1, argv + 1, play_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim play: %s\n", error.c_str());
        play_usage(stderr);
        return EXIT_USAGE;
    }
    start_mode();
    std::string track;
    if (!demo_track_of(o.file.c_str(), &track)) {
        fprintf(stderr, "skarvex-sim play: '%s' is not a demo that can be read\n", o.file.c_str());
        return EXIT_USAGE;
    }
    if (!physics_world_create()) {
        fprintf(stderr, "skarvex-sim play: can't create the physics world\n");
        return EXIT_USAGE;
    }
    clear_racer_slots();
    g_session.playback = 1;
    g_demo.playback_file = o.file;
    int messages = g_physics.message_count;
    int reset = reset_session_seeded(1, track.c_str(), 0, 0, 10, 0);
    if (!reset || !g_demo.play) {
        fprintf(stderr, "skarvex-sim play: can't play '%s' on the track '%s'\n", o.file.c_str(),
                track.c_str());
        demo_close_all();
        clear_racer_slots();
        unload_track(&g_track);
        physics_world_destroy();
        return EXIT_USAGE;
    }
    int cap = (int)(o.max_seconds / kPhysicsStep), status = EXIT_OK;
    // Block 0 came with the reset; every tick brings the next.
    for (;;) {
        int byte = 0, got = 0, want = 0;
        int racer = o.check ? first_mismatch(&byte, &got, &want) : -1;
        if (racer >= 0) {
            fprintf(stderr,
                    "skarvex-sim play: tick %d: racer %d (#%s) packs again to %d at byte %d, "
                    "its record holds %d\n",
                    g_session.tick, racer, g_demo.header.racers[(size_t)racer].plate, got, byte,
                    want);
            status = EXIT_USAGE;
            break;
        }
        // An empty demo has nothing to run out of.
        if (g_demo.ran_out || g_demo.header.racers.empty() || g_session.tick >= cap) break;
        world_tick();
    }
    if (status == EXIT_OK) {
        fprintf(stderr, "replayed %.1f s\n", g_session.tick * kPhysicsStep);
        if (!g_session.results_final) build_final_results();
        print_finishing_order(&g_track.timing);
    }
    messages = g_physics.message_count - messages;
    demo_close_all();
    g_demo.playback_file.clear();
    g_session.playback = 0;
    clear_racer_slots();
    unload_track(&g_track);
    physics_world_destroy();
    shape_cache_clear();
    if (status == EXIT_OK && messages) {
        fprintf(stderr, "skarvex-sim play: warning: ODE reported %d message(s)\n", messages);
        return EXIT_ODE;
    }
    return status;
}

struct SimMode {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv); // the arguments after the mode's name
    void (*usage)(FILE *out);
};

static const SimMode kModes[] = {
    {"ride", "one bike on a track, constant or scripted controls, telemetry as CSV", ride_mode,
     ride_usage},
    {"drive-table", "per model: full-throttle and full-stop figures, frame held upright",
     drive_table_mode, drive_table_usage},
    {"dyno", "per model: the same figures ridden upright through the assists alone", dyno_mode,
     dyno_usage},
    {"race", "a whole race headless through the game's reset and world tick, with results",
     race_mode, race_usage},
    {"teach", "the bootstrap rider: rides varied laps and writes a skill's racing lines",
     teach_mode, teach_usage},
    {"play", "a demo played back headless, with its finishing order; --check compares records",
     play_mode, play_usage},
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
