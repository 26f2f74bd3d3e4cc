// skarvex-sim teach: the bootstrap rider rides varied laps alone and writes a skill's
// racing lines.
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "course_follow.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/timing.h"
#include "teach.h"
#include "track/shape_file.h"
#include "track/track.h"
#include "track/track_load.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Runs the teach mode. It parses the options, opens a one-seat session on the track for the chosen
// skill and clears any loaded lines. It then steps the teach rider through world ticks until it
// finishes its laps or hits the tick cap, printing each lap's offset, pace and time as the lap
// completes. Afterwards it counts the recorded lines, saves them as lines_<skill>, and lists the
// offered segments that got no line. The exit code puts a failed save before a gap, and a gap
// before ODE messages.
struct TeachOptions {
    std::string track = "rabbithill";
    // Index into kSkillWords: 0 novice, 1 amateur, 2 expert.
    int skill = 0;
    int laps = 12;
    unsigned seed = 1;
    std::string out;        // real folder the lines file goes to; empty: the home folder
    double max_seconds = 0; // 0: 180 s a lap
};

// Indexed by TeachOptions::skill; the same word names the saved file, e.g. skill 1 writes
// lines_amateur.
static const char *const kSkillWords[3] = {"novice", "amateur", "expert"};

static const OptionDef<TeachOptions> kTeachOptions[] = {
    {"track", "NAME", "track folder of the game data (default rabbithill), or a path with '/'",
     [](TeachOptions *o, const char *v, std::string *e) { return set_track(&o->track, v, e); }},
    {"skill", "LEVEL",
     "the robot skill the lines are for: novice, amateur or expert (default novice)",
     [](TeachOptions *o, const char *v, std::string *e) {
         // Exact, case-sensitive match; the matching index becomes the skill.
         for (int k = 0; k < 3; k++)
             if (!strcmp(v, kSkillWords[k])) {
                 o->skill = k;
                 return 1;
             }
         *e = "not novice, amateur or expert";
         return 0;
     }},
    {"laps", "L", "laps ridden, 1..1000 (default 12)",
     [](TeachOptions *o, const char *v, std::string *e) {
         return set_whole(&o->laps, v, 1, 1000, e);
     }},
    {"seed", "S", "the tick the generator is seeded with; also picks the laps' offsets and pace",
     [](TeachOptions *o, const char *v, std::string *e) {
         return set_seed(&o->seed, v, e);
     }},
    {"out", "FOLDER", "write lines_<skill> into FOLDER (a real folder) instead of the home folder",
     [](TeachOptions *o, const char *v, std::string *e) {
         // An empty value is refused because an empty out is what selects the home folder when the
         // target is built.
         if (!v[0]) {
             *e = "empty folder name";
             return 0;
         }
         o->out = v;
         return 1;
     }},
    {"max-seconds", "T", "hard cap on the simulated time (default 180 s a lap)",
     [](TeachOptions *o, const char *v, std::string *e) {
         // Only a positive cap can be stored, since 0 in max_seconds means the per-lap default.
         return set_number(&o->max_seconds, v, 1, 1e6, "a time in 1..1000000 s", e);
     }},
};

// Built on the first call and returned by reference, so parsing and the usage text share one
// table.
static const std::vector<OptionTable<TeachOptions>> &teach_option_tables() {
    static const std::vector<OptionTable<TeachOptions>> tables = {
        option_table("Options", kTeachOptions)};
    return tables;
}

void teach_mode_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim teach [options]\n"
                 "Rides a session alone on the track with the auto pilot's driving code along\n"
                 "paths laid from the course centreline, each lap at its own offset (-6..6 ft)\n"
                 "and pace (about 75 %% of the course plan for novice, 87 %% amateur, 100 %%\n"
                 "expert), so that the line recorder keeps what was ridden; then writes the\n"
                 "lines file of the skill. The same seed gives the same file.\n");
    print_options(out, teach_option_tables());
}

int teach_mode_run(int argc, char **argv) {
    TeachOptions o;
    std::string error;
    if (!parse_options(argc, argv, teach_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim teach: %s\n", error.c_str());
        teach_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    if (!sim_session_open("teach", 1)) return EXIT_USAGE;
    g_session.lineup[0] = 1;
    // Taken before the reset, so messages from loading the track and from the ride are both
    // counted at the end.
    int messages = g_physics.message_count;
    if (!reset_session_seeded(o.seed, o.track.c_str(), 0, 0, o.laps, o.skill)) {
        fprintf(stderr, "skarvex-sim teach: can't load the track '%s'\n", o.track.c_str());
        sim_session_close();
        return EXIT_USAGE;
    }
    // The rider teaches from scratch: lines already in the home folder are not built on.
    clear_lines();
    Bike *local = g_session.bike[0];
    std::vector<CentrePoint> line;
    // Static and reset by assignment on each run, so nothing from an earlier run carries over.
    static TeachRider rider;
    rider = TeachRider();
    // The checks run in order and the first failure sets the message printed below; a missing
    // centreline stops before the rider is initialised.
    int ok = local && g_session.kind[0] == RACER_LOCAL;
    if (!ok)
        error = "no local rider";
    else if (!load_centreline(g_track.folder, &line, &error))
        ok = 0;
    else if (!teach_rider_init(&rider, line, o.seed, o.skill))
        ok = 0, error = "bad centreline";
    if (!ok) {
        fprintf(stderr, "skarvex-sim teach: %s\n", error.c_str());
        sim_session_close();
        return EXIT_USAGE;
    }
    const TrackTiming *timing = &g_track.timing;
    // Laps that take the whoops and crests at the plan's crest speed run past two minutes.
    double max_seconds = o.max_seconds > 0 ? o.max_seconds : 20 + 180.0 * o.laps;
    // Truncated to whole ticks; e.g. 12 laps give 20 + 180 × 12 = 2180 s of simulated time before
    // dividing by kTickSeconds.
    int cap = (int)(max_seconds / kTickSeconds);
    int reported = 0;
    auto started = std::chrono::steady_clock::now();
    // Ends on the finish or at the cap, whichever comes first; the cap counts session ticks, start
    // included.
    while (!local->timing.finished && g_session.tick < cap) {
        teach_rider_step(&rider, local, g_session.tick, g_session.start_tick);
        world_tick();
        int laps = laps_completed(local, timing);
        // reported remembers the last lap printed, so each completed lap is printed once, on the
        // tick it is first counted.
        if (laps > reported) {
            reported = laps;
            // Recomputes the lap's offset and pace from the seed, the skill and the 0-based lap
            // index for the report.
            TeachLap l = teach_lap(o.seed, o.skill, laps - 1);
            fprintf(stderr, "lap %d (offset %+.1f ft, pace %.2f): ", laps, l.offset, l.factor);
            sim_print_time(stderr, lap_time(local, timing, laps, g_session.start_tick));
            fprintf(stderr, "\n");
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int lines = 0;
    // Each row is LINE_SLOTS slots wide in g_lines.slots; the row's lines are counted and summed.
    for (int r = 0; r < g_lines.rows; r++)
        lines += row_line_count(g_lines.slots + (size_t)r * LINE_SLOTS);
    fprintf(stderr,
            "simulated %.1f s in %.2f s of wall time; %d crash(es); %d line(s) in %d row(s)\n",
            g_session.tick * kTickSeconds, wall, rider.crashes, lines, g_lines.rows);
    // What was ridden before the cap is still ridden: it is kept, with the warning.
    if (!local->timing.finished)
        fprintf(stderr, "skarvex-sim teach: warning: the rider did not finish within %g s\n",
                max_seconds);
    // With no --out, the target is '@', the track folder and lines_<skill>; with --out it is a
    // plain path in that folder.
    std::string target = o.out.empty() ? std::string("@") + g_track.folder + "/" +
                                             std::string("lines_") + kSkillWords[o.skill]
                                       : o.out + "/lines_" + kSkillWords[o.skill];
    ok = save_lines_to(target.c_str());
    if (!ok) fprintf(stderr, "skarvex-sim teach: can't write '%s'\n", target.c_str());
    // A segment left without a line stops every robot that reaches it. The first lap's
    // segments are ridden once only, so one crash there that spoils the lap's line is enough.
    // A segment's line is offered at the end of the segment after it: the ride's last one
    // never is, and the later laps' rows repeat each lap.
    std::string gaps[2]; // the first lap's segments, the later laps'
    // first is the rows of the first lap; later is the rows one later lap adds, which every later
    // lap reuses.
    int first = g_lines.first_rows, later = g_lines.rows - first;
    // Example: first 10, later 8, 3 laps give 10 + 2 × 8 − 1 = 25 offered segments, capped at the
    // 18 rows there are; with 1 lap, 9. The −1 drops the ride's last segment.
    int offered = std::min(first + std::max(0, o.laps - 1) * later - 1, g_lines.rows);
    for (int seg = 0; seg < offered; seg++) {
        if (!row_line_count(line_row(seg)))
            gaps[seg >= first] += " " + std::to_string(seg >= first ? seg - first : seg);
    }
    int gap = !gaps[0].empty() || !gaps[1].empty();
    if (gap)
        fprintf(stderr,
                "skarvex-sim teach: no line for segment(s)%s%s%s%s: robots would stop there\n",
                gaps[0].empty() ? "" : " of the first lap:", gaps[0].c_str(),
                gaps[1].empty() ? "" : " of the later laps:", gaps[1].c_str());
    // Counts messages from the reset and the ride only.
    messages = g_physics.message_count - messages;
    // The lines are cleared once saved, so the mode leaves none loaded when the session closes.
    clear_lines();
    sim_session_close();
    // A failed save wins over a gap, and a gap wins over ODE messages, so only one cause is
    // returned.
    if (!ok) return EXIT_USAGE;
    if (gap) return EXIT_NO_LINE;
    if (messages) {
        fprintf(stderr, "skarvex-sim teach: warning: ODE reported %d message(s)\n", messages);
        return EXIT_ODE;
    }
    return EXIT_OK;
}
