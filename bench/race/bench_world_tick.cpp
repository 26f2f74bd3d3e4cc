// Benchmark: the cost of world_tick with 1, 10 and 40 robots on rabbithill, on the start
// grid and spread round the course, phase by phase, with the largest ODE island per tick;
// medians of several runs of 256 ticks of the real session.
#include "autopilot/autopilot.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/demo.h"
#include "race/placement.h"
#include "race/roost.h"
#include "race/session.h"
#include "race/statue_step.h"
#include "race/time_trial.h"
#include "race/timing.h"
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

enum {
    PH_GROUND,
    PH_STATUES,
    PH_PAIRS,
    PH_ROOST,
    PH_WORLD,
    PH_BIKES,
    PH_GATES,
    PH_OTHER,
    PH_COUNT
};
const char *const kPhaseName[PH_COUNT] = {"ground", "statue", "pairs", "roost",
                                          "world",  "bikes",  "gates", "other"};

// Seconds in each phase over a run, and the largest island seen in any of its ticks.
struct Run {
    double phase[PH_COUNT] = {};
    double whole = 0; // the real world_tick, timed as one
    int largest_island = 0;
    double end_x = 0; // sum of the frames' x at the end: the copy must land where the tick does
};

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

// The start gate turn of world_tick.cpp, copied for the measurement copy below.
void turn_start_gate(Statue *s, const Terrain *t, float tilt) {
    statue_place(s, t);
    double a = tilt * 3 * M_PI / 16, c = std::cos(a), sn = std::sin(a);
    float y[3], z[3];
    for (int k = 0; k < 3; k++) {
        y[k] = (float)(c * s->orient[1][k] + sn * s->orient[2][k]);
        z[k] = (float)(c * s->orient[2][k] - sn * s->orient[1][k]);
    }
    for (int k = 0; k < 3; k++) s->orient[1][k] = y[k], s->orient[2][k] = z[k];
}

void animate_start_gates() {
    if (g_session.tick * kPhysicsStep > g_session.start_tick * kPhysicsStep + 10) return;
    TrackTiming *tm = &g_track.timing;
    for (int k = 0; k < tm->slot_count; k++) {
        int index = tm->start_gate_statue[k];
        if (index < 0 || index >= (int)g_track.objects.statues.size()) continue;
        Statue *s = &g_track.objects.statues[(size_t)index];
        float &tilt = tm->start_gate_tilt[k];
        if (tilt <= 0) continue;
        if (g_session.tick > g_session.start_tick && s->last_contact_tick != g_session.tick) {
            tilt -= (float)(8 * kPhysicsStep);
            if (tilt < 0) tilt = 0;
        }
        if (g_session.terrain) turn_start_gate(s, g_session.terrain, tilt);
        s->solid = tilt > 0;
    }
}

// MEASUREMENT COPY of world_tick (race/world_tick.cpp) for an offline session: the same
// calls in the same order, each timed into its phase, and the island count taken where
// the contacts of the tick are all made. Keep it in step with world_tick.
void tick_by_phase(Run *r) {
    g_physics.tick = g_session.tick;
    Terrain *t = g_session.terrain;
    t->tick = (unsigned)g_session.tick;
    auto t0 = Clock::now();
    time_trial_note_laps();
    r->phase[PH_OTHER] += since(t0);

    Bike *order[MAX_RACERS];
    int count = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b || g_session.kind[i] == RACER_REMOTE || !b->body[BODY_FRAME]) continue;
        t0 = Clock::now();
        bike_ground_contacts(b, t);
        auto t1 = Clock::now();
        bike_statue_contacts(b, &g_track.objects, t, g_session.tick);
        r->phase[PH_STATUES] += since(t1);
        r->phase[PH_GROUND] += std::chrono::duration<double>(t1 - t0).count();
        order[count++] = b;
    }
    t0 = Clock::now();
    field_pair_contacts(order, count);
    r->phase[PH_PAIRS] += since(t0);

    t0 = Clock::now();
    Bike *bikes[MAX_RACERS];
    int simulated[MAX_RACERS];
    int n = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b || !b->body[BODY_FRAME]) continue;
        bikes[n] = b;
        simulated[n++] = g_session.kind[i] != RACER_REMOTE;
    }
    roost_all_wheels(bikes, simulated, n, t, g_session.tick);
    r->phase[PH_ROOST] += since(t0);

    r->largest_island = std::max(r->largest_island, largest_island());
    t0 = Clock::now();
    physics_world_step();
    r->phase[PH_WORLD] += since(t0);

    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b) continue;
        t0 = Clock::now();
        if (g_session.kind[i] == RACER_ROBOT) autopilot_drive(b);
        bike_step(b, g_session.kind[i] != RACER_REMOTE);
        auto t1 = Clock::now();
        if (b->body[BODY_FRAME]) update_gate_progress(b, &g_track.timing, g_session.tick);
        r->phase[PH_GATES] += since(t1);
        r->phase[PH_BIKES] += std::chrono::duration<double>(t1 - t0).count();
    }
    t0 = Clock::now();
    roost_step(t);
    r->phase[PH_ROOST] += since(t0);

    t0 = Clock::now();
    animate_start_gates();
    g_session.tick++;
    demo_tick();
    time_trial_tick();
    r->phase[PH_OTHER] += since(t0);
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

double frames_x(int count) {
    double sum = 0;
    for (int i = 0; i < count; i++)
        if (g_session.bike[i]) sum += dBodyGetPosition(g_session.bike[i]->body[BODY_FRAME])[0];
    return sum;
}

const int kWarm = 16, kTicks = 256;

// One run of the real tick, timed whole, and one of the measurement copy from the same
// reset; returns 0 when the session could not start.
int measure(int count, int spread, const std::vector<double> &xz, Run *r) {
    *r = Run();
    if (!start(count, spread, xz)) return 0;
    for (int k = 0; k < kWarm + kTicks; k++) {
        drive(count);
        auto t0 = Clock::now();
        world_tick();
        if (k >= kWarm) r->whole += since(t0);
    }
    double real_x = frames_x(count);
    if (!start(count, spread, xz)) return 0;
    Run copy;
    for (int k = 0; k < kWarm + kTicks; k++) {
        drive(count);
        if (k == kWarm) copy = Run();
        tick_by_phase(&copy);
    }
    for (int p = 0; p < PH_COUNT; p++) r->phase[p] = copy.phase[p];
    r->largest_island = copy.largest_island;
    r->end_x = frames_x(count) - real_x;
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
    printf("microseconds per tick (the phases: a measurement copy of the tick's order)\n");
    printf("%-5s %-6s %8s %8s %5s |", "bikes", "place", "tick", "copy", "ratio");
    for (const char *name : kPhaseName) printf(" %7s", name);
    printf(" | %6s %s\n", "island", "copy lands as tick");
    struct Row {
        int count;
        double phase[PH_COUNT], whole;
    };
    std::vector<Row> rows;
    for (int count : {1, 10, 40})
        for (int spread : {0, 1}) {
            std::vector<double> phase[PH_COUNT], whole;
            int island = 0, same = 1;
            for (int run = 0; run < runs; run++) {
                Run r;
                if (!measure(count, spread, xz, &r)) {
                    fprintf(stderr, "bench_world_tick: can't start a session on rabbithill\n");
                    return 1;
                }
                for (int p = 0; p < PH_COUNT; p++) phase[p].push_back(r.phase[p] / kTicks * 1e6);
                whole.push_back(r.whole / kTicks * 1e6);
                island = std::max(island, r.largest_island);
                same &= r.end_x == 0;
            }
            Row row = {count, {}, median(whole)};
            double copy = 0;
            for (int p = 0; p < PH_COUNT; p++) copy += row.phase[p] = median(phase[p]);
            printf("%-5d %-6s %8.1f %8.1f %5.2f |", count, spread ? "spread" : "grid", row.whole,
                   copy, copy / row.whole);
            for (double v : row.phase) printf(" %7.1f", v);
            printf(" | %6d %s\n", island, same ? "yes" : "NO");
            rows.push_back(row);
        }
    printf("\nmicroseconds per bike-tick (and the real tick per bike-tick against 1 bike)\n");
    printf("%-5s %-6s %8s %6s |", "bikes", "place", "tick", "x1");
    for (const char *name : kPhaseName) printf(" %7s", name);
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
