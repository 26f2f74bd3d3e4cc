// skarvex-sim race: a whole race headless through the game's session reset and world tick,
// with the results file and the finishing order.
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "course_follow.h"
#include "race/demo.h"
#include "race/race_hooks.h"
#include "race/roost.h"
#include "race/session.h"
#include "race/standings.h"
#include "race/timing.h"
#include "track/shape_file.h"
#include "track/track.h"
#include "track/track_load.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// robots == -1 means --robots was not given. A non-empty lineup takes precedence over both robots
// and follow_course when gates are filled.
struct RaceOptions {
    std::string track = "rabbithill";
    std::string lineup; // codes separated by commas; empty: --robots
    int robots = -1;    // robots after the local rider (with --follow-course) or alone
    int laps = 3;
    // 0 means a race by laps. Otherwise it becomes a tick limit passed to the reset along with
    // laps.
    double minutes = 0;
    // This is an index, 0 novice, 1 amateur or 2 expert, in the order of the --skill names.
    int skill = 0;
    unsigned seed = 1;
    double max_seconds = 3600;
    std::string results;   // empty: only the game's own "@results.txt"
    int follow_course = 0; // the local rider (slot 0) rides the course follower
    std::string record;    // demo file the race is recorded to; empty: none
    int learn = 0;         // the robots' reports are stored in the lines file after the race
    int crash_log = 0;     // each crash is printed with its racer, time and place
    int physics = -1;      // the local rider's physics: 1 arcade, 0 normal, -1 the setup's
};

static const OptionDef<RaceOptions> kRaceOptions[] = {
    {"track", "NAME", "track folder of the game data (default rabbithill), or a path with '/'",
     [](RaceOptions *o, const char *v, std::string *e) { return set_track(&o->track, v, e); }},
    {"lineup", "CODES",
     "gate codes by slot, comma-separated: 0 empty, 1 the local rider, 2 robot, "
     "3 robot (125), 4 robot (250), 1000+N the robot with plate N",
     [](RaceOptions *o, const char *v, std::string *e) {
         // Only digits and commas are allowed. An empty value passes and leaves lineup empty, so
         // the --robots path fills the gates instead.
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
         return set_whole(&o->robots, v, 0, 159, e);
     }},
    {"laps", "L", "laps of the race, or extra laps after --minutes (default 3)",
     [](RaceOptions *o, const char *v, std::string *e) {
         return set_whole(&o->laps, v, 0, 1000, e);
     }},
    {"minutes", "M", "a timed race of M minutes plus --laps (default 0: a race by laps)",
     [](RaceOptions *o, const char *v, std::string *e) {
         return set_number(&o->minutes, v, 0, 1000, "a time in 0..1000 minutes", e);
     }},
    {"skill", "LEVEL", "robot skill: novice, amateur or expert (default novice)",
     [](RaceOptions *o, const char *v, std::string *e) {
         // The index matches names[], which sets the order of the skill values.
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
         return set_seed(&o->seed, v, e);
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
         // This writes g_roost directly when the option is parsed, not into RaceOptions.
         return set_whole(&g_roost.frequency, v, 0, 1000, e);
     }},
    {"erode", "E", "share of the thrown roost dug from the ground, 0..1 (default 0)",
     [](RaceOptions *, const char *v, std::string *e) {
         double x;
         if (!parse_number(v, 0, 1, &x)) {
             *e = "not a number in 0..1";
             return 0;
         }
         // The value is checked in 0..1 as a double and stored on the global roost settings as a
         // float.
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
    {"physics", "arcade|normal",
     "the local rider's physics (default the player's setup, arcade), to set the course "
     "follower beside robots of either",
     [](RaceOptions *o, const char *v, std::string *e) {
         return set_physics(&o->physics, v, e);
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

// --learn is kept in its own table so the usage lists it under the "Racing lines" heading.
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

void race_mode_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim race [options]\n"
                 "Runs a race headless through the game's session reset and world tick, to its\n"
                 "end or --max-seconds, writes the results file and prints the finishing order.\n"
                 "Robots ride the learned lines of the skill; with none they hold still.\n");
    print_options(out, race_option_tables());
}

// Fills the gates from the options and resets the session with the seed, track, limits and skill.
// It optionally records a demo, runs world ticks until the results are final or the cap is
// reached, counting crashes and reporting each new leader lap, then prints and writes the results
// and stores the racing lines.
int race_mode_run(int argc, char **argv) {
    RaceOptions o;
    std::string error;
    if (!parse_options(argc, argv, race_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim race: %s\n", error.c_str());
        race_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    // The course follower does not shift: the default setup's automatic shifting does.
    if (!sim_session_open("race", 1)) return EXIT_USAGE;
    if (!o.lineup.empty()) {
        int slot = 0;
        // atoi reads each code up to its comma. For example, "1,2,2" fills slots 0..2 with 1, 2
        // and 2. With "1,2," the final step lands on '\0' and the loop ends. Codes past MAX_RACERS
        // are dropped.
        for (const char *c = o.lineup.c_str(); *c && slot < MAX_RACERS;) {
            g_session.lineup[slot++] = atoi(c);
            c = strchr(c, ',');
            if (!c) break;
            c++;
        }
    } else {
        int slot = 0;
        // With --follow-course, slot 0 is the local rider (code 1). The robot default is then 0,
        // and without it one robot rides alone.
        if (o.follow_course) g_session.lineup[slot++] = 1;
        int robots = o.robots >= 0 ? o.robots : (o.follow_course ? 0 : 1);
        for (int k = 0; k < robots && slot < MAX_RACERS; k++) g_session.lineup[slot++] = 2;
    }
    // Minutes become ticks. For example, 2 minutes is 120 / kTickSeconds ticks, and 0 stays 0, a
    // race by laps.
    int time_limit = (int)(o.minutes * 60 / kTickSeconds);
    int messages = g_physics.message_count;
    // This is set before the reset and cleared only after store_racing_lines near the end.
    g_learn_lines = o.learn;
    if (!reset_session_seeded(o.seed, o.track.c_str(), 0, time_limit, o.laps, o.skill)) {
        fprintf(stderr, "skarvex-sim race: can't load the track '%s'\n", o.track.c_str());
        sim_session_close();
        return EXIT_USAGE;
    }
    // Recording starts after the reset, so block 0 (the state at the reset) is written here.
    if (!o.record.empty()) {
        if (!start_demo_recording_to(o.record.c_str())) {
            fprintf(stderr, "skarvex-sim race: can't record to '%s'\n", o.record.c_str());
            sim_session_close();
            return EXIT_USAGE;
        }
        // Block 0 is written at once, before the first world_tick, so the demo holds the state at
        // the reset.
        write_demo_tick();
    }
    Bike *local = nullptr;
    // The first slot holding a RACER_LOCAL bike is the local rider; --physics and --follow-course
    // apply only to it.
    for (int i = 0; i < MAX_RACERS && !local; i++)
        if (g_session.bike[i] && g_session.kind[i] == RACER_LOCAL) local = g_session.bike[i];
    if (local && o.physics >= 0) set_arcade_physics(local, o.physics);
    CourseFollower follower;
    if (o.follow_course) {
        std::vector<CentrePoint> line;
        // Both checks exit with EXIT_USAGE after the reset, before the loop runs.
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
    // The cap counts ticks from the reset, so time spent waiting for the gate counts toward
    // --max-seconds.
    int cap = (int)(o.max_seconds / kTickSeconds);
    int reported_lap = 0;
    // Crashes per racer slot: the rising edges of each bike's crash timer.
    std::vector<int> crashes(MAX_RACERS, 0), was_down(MAX_RACERS, 0);
    auto started = std::chrono::steady_clock::now();
    while (!g_session.results_final && g_session.tick < cap) {
        // Before the gate drops the local rider waits at it.
        if (local && o.follow_course) {
            // The follower steers only from start_tick on. Before then it holds a closed throttle
            // and the front brake at the gate.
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
            // A crash counts once, when crash_timer first turns positive. A timer that stays
            // positive for many ticks adds nothing more, and an empty slot counts as not down.
            int down = b && b->crash_timer > 0;
            if (down && !was_down[i]) {
                crashes[i]++;
                if (o.crash_log && b->body[BODY_FRAME]) {
                    const dReal *p = dBodyGetPosition(b->body[BODY_FRAME]);
                    // The time is taken from the gate drop, and the place is the frame's x and z.
                    fprintf(stderr, "crash #%s at %.1f s (%.0f, %.0f)\n", b->plate,
                            (g_session.tick - g_session.start_tick) * kTickSeconds, p[0], p[2]);
                }
            }
            was_down[i] = down;
        }
        // Only the leader's lap count is followed. If it rises by two in one tick, only the latest
        // lap is printed.
        if (g_session.leader_lap > reported_lap) {
            reported_lap = g_session.leader_lap;
            const Standing &lead = g_session.standings[0];
            const Bike *b = g_session.bike[lead.slot];
            fprintf(stderr, "lap %d: leader #%s at ", reported_lap, b ? b->plate : "?");
            sim_print_time(stderr, (lead.tick - g_session.start_tick) * kTickSeconds);
            fprintf(stderr, "\n");
        }
    }
    // Wall time covers the tick loop only, not loading or the reset.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double simulated = g_session.tick * kTickSeconds;
    fprintf(stderr, "simulated %.1f s in %.2f s of wall time (%.1f x real time)\n", simulated, wall,
            wall > 0 ? simulated / wall : 0.0);
    int finished = g_session.results_final;
    if (!finished) {
        // Results are built from the state at the cap. Racers whose timing has no finish are
        // listed as not finished.
        build_final_results();
        fprintf(stderr, "the race did not end within %g s; not finished:", o.max_seconds);
        for (int k = 0; k < g_session.result_count; k++) {
            const Bike *b = g_session.bike[g_session.results[k].slot];
            if (b && !b->timing.finished) fprintf(stderr, " #%s", b->plate);
        }
        fprintf(stderr, "\n");
    }
    // Crash counts go in per slot, matching the indices counted in the loop.
    sim_print_finishing_order(timing, crashes.data());
    int ok = 1;
    // The results file is written only with --results, stamped with the current time.
    if (!o.results.empty()) ok = write_results_file(o.results.c_str(), (long)time(nullptr));
    if (!o.record.empty() && !close_demo_recording()) {
        fprintf(stderr, "skarvex-sim race: can't write the demo '%s'\n", o.record.c_str());
        ok = 0;
    }
    messages = g_physics.message_count - messages;
    // With --learn the lines and the robots' reports on them go to the home folder.
    store_racing_lines(0);
    g_learn_lines = 0;
    sim_session_close();
    // A write failure takes precedence over ODE messages. The results file is named only when one
    // was given, because a failed demo was already reported above.
    if (!ok) {
        if (!o.results.empty())
            fprintf(stderr, "skarvex-sim race: can't write '%s'\n", o.results.c_str());
        return EXIT_USAGE;
    }
    // ODE messages are counted from the baseline taken before the reset, so they include the reset
    // and every tick.
    if (messages) {
        fprintf(stderr, "skarvex-sim race: warning: ODE reported %d message(s)\n", messages);
        return EXIT_ODE;
    }
    return EXIT_OK;
}
