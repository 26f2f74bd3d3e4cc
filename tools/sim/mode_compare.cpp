// skarvex-sim compare: two laps of one track (a ghost and a last lap, say) side by side: the
// time gained or lost over each timing section, and with --csv the speed, gear, lean and time
// gap of both laps against the distance along the course.
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/packed_state.h"
#include "bike/physics_world.h"
#include "course_follow.h"
#include "data/tick.h"
#include "data/vfile.h"
#include "race/demo.h"
#include "race/rider_presets.h"
#include "race/timing.h"
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "track/track.h"
#include "track/track_load.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Holds the two positional demo names in the order compare_mode_run meets them. given counts them,
// and once it reaches 2, any further argument not starting with '-' goes to the option parser
// instead.
struct CompareOptions {
    std::string lap[2]; // the two demo files
    int given = 0;      // demo files named so far
    std::string csv;    // file for the rows against distance; empty: none
};

// The --csv setter refuses an empty value, so an empty o.csv always means no CSV file is written.
static const OptionDef<CompareOptions> kCompareOptions[] = {
    {"csv", "FILE", "write distance, then speed, gear, lean and time of both laps and the gap",
     [](CompareOptions *o, const char *v, std::string *e) {
         if (!v[0]) {
             *e = "empty file name";
             return 0;
         }
         o->csv = v;
         return 1;
     }},
};

// Built once, on the first call, as a function-local static. Parsing and the usage text both read
// the same tables.
static const std::vector<OptionTable<CompareOptions>> &compare_option_tables() {
    static const std::vector<OptionTable<CompareOptions>> tables = {
        option_table("Options", kCompareOptions)};
    return tables;
}

void compare_mode_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim compare A.skdemo B.skdemo [--csv FILE]\n"
                 "Compares two laps of one track, each the first racer of its demo (a ghost\n"
                 "\"fastlap.skdemo\" and a \"lastlap.skdemo\", say): per timing section the time\n"
                 "of each and what B gained (-) or lost (+) against A, which add up to the lap\n"
                 "times' difference. --csv writes, every 10 ft along the course, the speed\n"
                 "(ft/s), gear and lean (rad) of both laps, their times and the gap B - A (s).\n");
    print_options(out, compare_option_tables());
}

// One lap replayed: per record its distance along the course (unwrapped), speed, gear and
// lean, and the tick of each gate of the lap.
struct LapTrace {
    DemoHeader header;
    std::vector<double> distance, speed, lean, seconds;
    std::vector<int> gear;
    std::vector<int> gate_tick; // ticks of gates F - 1 .. F + N - 1 from the lap's start, -1 missed
};

// Replays the first racer of a demo over the loaded track and fills out one record at a time. It
// returns 0 with *why set when the file can't be opened or holds no racer. When the demo's track
// is not the loaded one, it returns 1 and leaves the trace empty, because compare_mode_run refuses
// two tracks before it loads anything.
static int replay_lap(const char *path, const CourseFollower &course, LapTrace *out,
                      std::string *why) {
    VFile *vf = vfile_open(path, "rb");
    if (!vf) {
        *why = std::string("can't open '") + path + "'";
        return 0;
    }
    if (!demo_read_header(vf, &out->header) || out->header.racers.empty()) {
        vfile_close(vf);
        *why = std::string("'") + path + "' is not a demo with a racer";
        return 0;
    }
    const DemoHeader &h = out->header;
    if (h.track != g_track.folder) {
        vfile_close(vf);
        return 1; // the caller refuses laps of two tracks
    }
    const TrackTiming *t = &g_track.timing;
    // Only racer 0 is rebuilt. Its model name goes through map_old_model_name, and its plate is
    // kept.
    Bike *b = load_bike(map_old_model_name(h.racers[0].model.c_str()), 0, h.racers[0].plate,
                        nullptr, nullptr, nullptr, nullptr);
    // Each tick is one block holding every racer's record of `size` bytes, racer after racer. Only
    // the first record in the block, at block.data(), is unpacked.
    int size = demo_record_size(h.version), racers = (int)h.racers.size();
    // The lap runs from gate index first = first_count - 1 through first + n. The gate tick list
    // starts with one zero entry for each index below first.
    int first = t->first_count - 1, n = t->normal_count;
    set_gate_index(b, first);
    b->timing.gate_ticks.assign((size_t)first, 0);
    std::vector<uint8_t> block((size_t)size * (size_t)racers);
    double last = -1, offset = 0;
    // A block counts only if it is read whole. A short read at the end of the file ends the trace,
    // and tick is the index of the block.
    for (int tick = 0; vfile_read(vf, block.data(), block.size()) == block.size(); tick++) {
        // The last flag is 0 for block 0 and 1 for every later block.
        unpack_bike_state(b, &g_track.terrain, block.data(), h.version, tick > 0 ? 1 : 0);
        const dReal *p = dBodyGetPosition(b->body[BODY_FRAME]);
        // The distance along the course is looked up from the frame's x and z; the y coordinate is
        // not used.
        double d = course_distance_near(&course, p[0], p[2]);
        // The loop's distance unwrapped: a jump of more than half the loop is a wrap.
        if (last >= 0 && d + offset < last - course.length / 2) offset += course.length;
        // Two examples on a 1000 ft loop. Going forward, last 990 and raw d 5 give 5 < 490, so
        // offset becomes 1000 and the distance is 1005. Going back, last 1005 and raw d 995 give
        // 1995 > 1505, so offset drops by 1000 and the distance is 995.
        if (last >= 0 && d + offset > last + course.length / 2) offset -= course.length;
        last = d + offset;
        const dReal *v = dBodyGetLinearVel(b->body[BODY_FRAME]);
        out->distance.push_back(last);
        // This is the full three-axis speed, so the vertical velocity counts too.
        out->speed.push_back(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        // b->gear is 0-based; the trace stores it 1-based.
        out->gear.push_back(b->gear + 1);
        out->lean.push_back(lean_angle(b->body[BODY_FRAME]));
        // Time runs from the demo's first block, not from the gate drop.
        out->seconds.push_back(tick * kTickSeconds);
        // Gates are followed only up to the lap's last gate, first + n. The distance, speed, gear
        // and lean are traced for every record, later ones included.
        if (b->timing.gate_index <= first + n) update_gate_progress(b, t, tick);
    }
    vfile_close(vf);
    // This collects n + 1 ticks, for gate indices first through first + n.
    for (int k = first; k <= first + n; k++) out->gate_tick.push_back(gate_tick(b, k));
    free_bike(b);
    return 1;
}

// The seconds at which a lap first reached distance d, -1 when it never did.
static double time_at(const LapTrace &lap, double d, size_t *from) {
    for (size_t i = *from; i < lap.distance.size(); i++)
        if (lap.distance[i] - lap.distance[0] >= d) {
            *from = i;
            return lap.seconds[i];
        }
    return -1;
}

// Reads the two laps' headers and refuses non-demos and mixed tracks. It then loads the track and
// its centreline, replays both laps, prints the section table and optionally writes the CSV. Every
// failure returns EXIT_USAGE.
int compare_mode_run(int argc, char **argv) {
    CompareOptions o;
    std::vector<char *> rest;
    // The first two arguments that don't start with '-' are taken as lap A and lap B. Everything
    // else goes to parse_options.
    for (int k = 0; k < argc; k++) {
        if (argv[k][0] != '-' && o.given < 2)
            o.lap[o.given++] = argv[k];
        else
            rest.push_back(argv[k]);
    }
    std::string error;
    // When parsing succeeds but fewer than two laps were named, error is still empty, so the
    // fallback message is printed.
    if (!parse_options((int)rest.size(), rest.data(), compare_option_tables(), &o, &error) ||
        o.given != 2) {
        fprintf(stderr, "skarvex-sim compare: %s\n",
                error.empty() ? "two demo files are needed" : error.c_str());
        compare_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    DemoHeader heads[2];
    // Both headers are read before any physics or track setup, so bad files and mixed tracks fail
    // early.
    for (int k = 0; k < 2; k++) {
        VFile *vf = vfile_open(o.lap[k].c_str(), "rb");
        int ok = vf && demo_read_header(vf, &heads[k]) && !heads[k].racers.empty();
        if (vf) vfile_close(vf);
        if (!ok) {
            fprintf(stderr, "skarvex-sim compare: '%s' is not a demo with a racer\n",
                    o.lap[k].c_str());
            return EXIT_USAGE;
        }
    }
    if (heads[0].track != heads[1].track) {
        fprintf(stderr, "skarvex-sim compare: the laps are of two tracks ('%s' and '%s')\n",
                heads[0].track.c_str(), heads[1].track.c_str());
        return EXIT_USAGE;
    }
    if (!physics_world_create()) return EXIT_USAGE;
    // The folder is copied into g_track's fixed buffer, truncated if it is too long, before
    // load_track reads it.
    snprintf(g_track.folder, sizeof g_track.folder, "%s", heads[0].track.c_str());
    std::vector<CentrePoint> line;
    CourseFollower course;
    // The centreline feeds the CourseFollower that replay_lap uses only to measure distance along
    // the course.
    if (!load_track(&g_track, 1) || !load_centreline(g_track.folder, &line, &error) ||
        !course_follower_init(&course, line)) {
        fprintf(stderr, "skarvex-sim compare: can't load the track '%s' %s\n",
                heads[0].track.c_str(), error.c_str());
        sim_session_close();
        return EXIT_USAGE;
    }
    LapTrace laps[2];
    for (int k = 0; k < 2; k++)
        if (!replay_lap(o.lap[k].c_str(), course, &laps[k], &error)) {
            fprintf(stderr, "skarvex-sim compare: %s\n", error.c_str());
            sim_session_close();
            return EXIT_USAGE;
        }
    // Sections from one gate of the lap to the next.
    const std::vector<int> &a = laps[0].gate_tick, &b = laps[1].gate_tick;
    printf("section   A          B          B - A\n");
    // The lap line needs both laps to have the same, non-empty number of gate ticks. Any missed
    // gate in a section clears it again.
    int whole = a.size() == b.size() && !a.empty();
    // Section k + 1 runs from gate tick k to gate tick k + 1. For example, A = {100, 400, 900}
    // gives sections of 300 and 500 ticks, each multiplied by kTickSeconds.
    for (size_t k = 0; k + 1 < a.size() && k + 1 < b.size(); k++) {
        if (a[k] < 0 || a[k + 1] < 0 || b[k] < 0 || b[k + 1] < 0) {
            printf("%4zu      missed\n", k + 1);
            whole = 0;
            continue;
        }
        // A positive B - A means B lost time in that section, and a negative one means it gained.
        double ta = (a[k + 1] - a[k]) * kTickSeconds, tb = (b[k + 1] - b[k]) * kTickSeconds;
        printf("%4zu  %8.3f   %8.3f   %+8.3f\n", k + 1, ta, tb, tb - ta);
    }
    if (whole) {
        // The lap time runs from the first to the last gate. When every section is timed, it
        // equals the sum of the section times.
        double la = (a.back() - a.front()) * kTickSeconds,
               lb = (b.back() - b.front()) * kTickSeconds;
        printf("lap   %8.3f   %8.3f   %+8.3f\n", la, lb, lb - la);
    } else {
        printf("a lap misses a gate: its sections are not all timed\n");
    }
    int ok = 1;
    if (!o.csv.empty()) {
        FILE *f = fopen(o.csv.c_str(), "w");
        if (!f) {
            fprintf(stderr, "skarvex-sim compare: can't write '%s'\n", o.csv.c_str());
            ok = 0;
        } else {
            fprintf(f, "distance,speed_a,gear_a,lean_a,time_a,speed_b,gear_b,lean_b,time_b,gap\n");
            size_t from[2] = {0, 0};
            // Rows come every 10 ft from distance 0 and stop at the first distance that either lap
            // never reached.
            for (double d = 0;; d += 10) {
                double t0 = time_at(laps[0], d, &from[0]), t1 = time_at(laps[1], d, &from[1]);
                if (t0 < 0 || t1 < 0) break;
                const LapTrace &x = laps[0], &y = laps[1];
                // After time_at, each cursor points at the record where its lap first reached d,
                // so both laps are sampled at the same distance.
                size_t i = from[0], j = from[1];
                // The gap t1 - t0 is positive when B reaches that distance later than A.
                fprintf(f, "%.0f,%.2f,%d,%.3f,%.4f,%.2f,%d,%.3f,%.4f,%.4f\n", d, x.speed[i],
                        x.gear[i], x.lean[i], t0, y.speed[j], y.gear[j], y.lean[j], t1, t1 - t0);
            }
            // A failed fclose counts as a failed write, because buffered rows may not have reached
            // the file.
            if (fclose(f) != 0) ok = 0;
        }
    }
    sim_session_close();
    // A CSV failure also exits with EXIT_USAGE, after the section table has already been printed.
    return ok ? EXIT_OK : EXIT_USAGE;
}
