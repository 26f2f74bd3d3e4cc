// Benchmark: the cost of world_tick with 1, 10 and 40 robots on rabbithill, on the start
// grid and spread round the course, phase by phase, with the largest ODE island per tick;
// medians of several runs of 256 ticks of the real session.
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/placement.h"
#include "race/session.h"
#include "race/tick_profile.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds in each phase over a run, and the largest island seen in any of its ticks.
struct Run {
    double phase[TICK_PHASES] = {}; // from the tick's own profile
    double whole = 0;               // the world tick timed as one, with the profile off
    int largest_island = 0;
};

int g_island = 0; // the largest island of the profiled run so far

// Bodies joined to the bikes' bodies through joints, island by island; the static world
// (a joint's null body) joins nothing, as in ODE's own island building.
int largest_island() {
    std::vector<dBodyID> seen, queue;
    int largest = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b) continue;
        for (dBodyID start : b->body) {
            if (!start || std::find(seen.begin(), seen.end(), start) != seen.end()) continue;
            int size = 0;
            queue.assign(1, start);
            seen.push_back(start);
            while (!queue.empty()) {
                dBodyID body = queue.back();
                queue.pop_back();
                size++;
                for (int k = 0, n = dBodyGetNumJoints(body); k < n; k++) {
                    dJointID j = dBodyGetJoint(body, k);
                    for (int end = 0; end < 2; end++) {
                        dBodyID other = dJointGetBody(j, end);
                        if (!other || std::find(seen.begin(), seen.end(), other) != seen.end())
                            continue;
                        seen.push_back(other);
                        queue.push_back(other);
                    }
                }
            }
            largest = std::max(largest, size);
        }
    }
    return largest;
}

void note_island() {
    g_island = std::max(g_island, largest_island());
}

// Rabbithill's centreline from its track folder: "x y z" per line, "#" comments.
std::vector<double> read_centreline() {
    std::vector<double> xz;
    VFile *vf = vfile_open("@rabbithill/centreline", "rb");
    if (!vf) return xz;
    char line[256];
    while (vfile_gets(vf, line, sizeof line)) {
        double x, y, z;
        if (line[0] == '#' || sscanf(line, "%lf %lf %lf", &x, &y, &z) != 3) continue;
        xz.push_back(x), xz.push_back(z);
    }
    vfile_close(vf);
    return xz;
}

// The field at even steps round the course, each facing along it.
void spread_field(const std::vector<double> &xz, int count) {
    size_t points = xz.size() / 2;
    for (int i = 0; i < count; i++) {
        size_t k = (size_t)i * points / (size_t)count, next = (k + 1) % points;
        double dx = xz[2 * next] - xz[2 * k], dz = xz[2 * next + 1] - xz[2 * k + 1];
        // Heading 0 faces -z, pi/2 faces -x.
        place_bike(g_session.bike[i], g_session.terrain, xz[2 * k], xz[2 * k + 1],
                   std::atan2(-dx, -dz));
    }
}

// Robots only steer with the auto pilot; until it drives, a steady throttle moves them.
void drive(int count) {
    for (int i = 0; i < count; i++)
        if (g_session.bike[i]) set_throttle(g_session.bike[i], 0.5f);
}

int start(int count, int spread, const std::vector<double> &xz) {
    memset(g_session.lineup, 0, sizeof g_session.lineup);
    for (int i = 0; i < count; i++) g_session.lineup[i] = RACER_ROBOT;
    // Roost erodes the ground: each run starts from the track as loaded.
    g_session.reload_track = 1;
    if (!reset_session_seeded(1234, "rabbithill", 0, 0, 5, 0)) return 0;
    if (spread) spread_field(xz, count);
    return 1;
}

const int kWarm = 16, kTicks = 256;

// One run of the tick timed whole with the profile off, and one from the same reset with
// the tick's own phase profile and the island count; 0 when the session could not start.
int measure(int count, int spread, const std::vector<double> &xz, Run *r) {
    *r = Run();
    if (!start(count, spread, xz)) return 0;
    for (int k = 0; k < kWarm + kTicks; k++) {
        drive(count);
        auto t0 = Clock::now();
        world_tick();
        if (k >= kWarm) r->whole += since(t0);
    }
    if (!start(count, spread, xz)) return 0;
    g_island = 0;
    g_tick_profile.before_world_step = note_island;
    for (int k = 0; k < kWarm + kTicks; k++) {
        drive(count);
        if (k == kWarm) {
            tick_profile_clear();
            g_tick_profile.enabled = 1;
        }
        world_tick();
    }
    g_tick_profile.enabled = 0;
    for (int p = 0; p < TICK_PHASES; p++) r->phase[p] = g_tick_profile.seconds[p];
    r->largest_island = g_island;
    return 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void quiet(const char *) {}

} // namespace

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    g_track_hooks.post = quiet;
    if (!physics_world_create()) return 1;
    std::vector<double> xz = read_centreline();
    if (xz.size() < 4) {
        fprintf(stderr, "bench_world_tick: no centreline for rabbithill in %s\n", SK_GAME_DIR);
        return 1;
    }
    const int runs = 5;
    printf("world_tick on rabbithill, robots at throttle 0.5, median of %d runs of %d ticks\n",
           runs, kTicks);
    printf("microseconds per tick (the phases: the tick's own profile, in a second run)\n");
    printf("%-5s %-6s %8s %8s %5s |", "bikes", "place", "tick", "phases", "ratio");
    for (int p = 0; p < TICK_PHASES; p++) printf(" %7s", tick_phase_name(p));
    printf(" | %6s\n", "island");
    struct Row {
        int count;
        double phase[TICK_PHASES], whole;
    };
    std::vector<Row> rows;
    for (int count : {1, 10, 40})
        for (int spread : {0, 1}) {
            std::vector<double> phase[TICK_PHASES], whole;
            int island = 0;
            for (int run = 0; run < runs; run++) {
                Run r;
                if (!measure(count, spread, xz, &r)) {
                    fprintf(stderr, "bench_world_tick: can't start a session on rabbithill\n");
                    return 1;
                }
                for (int p = 0; p < TICK_PHASES; p++)
                    phase[p].push_back(r.phase[p] / kTicks * 1e6);
                whole.push_back(r.whole / kTicks * 1e6);
                island = std::max(island, r.largest_island);
            }
            Row row = {count, {}, median(whole)};
            double sum = 0;
            for (int p = 0; p < TICK_PHASES; p++) sum += row.phase[p] = median(phase[p]);
            printf("%-5d %-6s %8.1f %8.1f %5.2f |", count, spread ? "spread" : "grid", row.whole,
                   sum, sum / row.whole);
            for (double v : row.phase) printf(" %7.1f", v);
            printf(" | %6d\n", island);
            rows.push_back(row);
        }
    printf("\nmicroseconds per bike-tick (and the real tick per bike-tick against 1 bike)\n");
    printf("%-5s %-6s %8s %6s |", "bikes", "place", "tick", "x1");
    for (int p = 0; p < TICK_PHASES; p++) printf(" %7s", tick_phase_name(p));
    printf("\n");
    for (size_t k = 0; k < rows.size(); k++) {
        const Row &r = rows[k];
        double per = r.whole / r.count, one = rows[k % 2].whole;
        printf("%-5d %-6s %8.1f %6.2f |", r.count, k % 2 ? "spread" : "grid", per, per / one);
        for (double v : r.phase) printf(" %7.2f", v / r.count);
        printf("\n");
    }
    printf("(island: most bodies joined through joints in any tick, over all runs)\n");
    release_track();
    physics_world_destroy();
    return 0;
}
