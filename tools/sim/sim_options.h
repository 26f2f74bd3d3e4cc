// The command-line options of skarvex-sim's modes: the exit statuses, option tables and
// their parser and usage printer, the value setters, and the setup, aid and assist tables
// every mode whose record holds a RideSetup shares.
#pragma once
#include "bike/bike.h"
#include "cli_options.h"
#include "ride.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Exit statuses: 0 done, 1 bad arguments or a ride that cannot start, 2 ODE complained,
// 3 a dyno bike crashed or fell, 4 teach left a segment without a line.
enum { EXIT_OK = 0, EXIT_USAGE = 1, EXIT_ODE = 2, EXIT_DOWN = 3, EXIT_NO_LINE = 4 };

// A track name: anything but empty.
int set_track(std::string *field, const char *v, std::string *e);
// A catalogue model's name; a bad one lists the models when asked to.
int set_model(std::string *field, const char *v, int list_models, std::string *e);
// "arcade" or "normal" physics: 1 or 0 in *arcade.
int set_physics(int *arcade, const char *v, std::string *e);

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
         return set_physics(&o->setup.bike.arcade, v, e);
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
