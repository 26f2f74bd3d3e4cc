// Benchmark: whole robot races on rabbithill on the shipped expert lines, 10 and 40
// robots: simulated seconds per wall second (median of 3 races), and where a race's time
// goes, phase by phase, from a measurement copy of the world tick. Argument: the cap on a
// race in simulated seconds (300).
#include "autopilot/autopilot.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/demo.h"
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
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's own CPU seconds: on a shared machine the race's cost apart from the load.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

enum { PH_PILOT, PH_CONTACTS, PH_ROOST, PH_WORLD, PH_BIKES, PH_GATES, PH_OTHER, PH_COUNT };
const char *const kPhaseName[PH_COUNT] = {"pilot", "contacts", "roost", "world",
                                          "bikes", "gates",    "other"};

const int kSkillExpert = 2, kLaps = 1, kSeed = 3;
double g_max_seconds = 300; // a race that has not ended by then is cut there (argument 1)

// One race: how far it got and what it cost.
struct Race {
    double simulated = 0;        // race seconds from the reset to the end or the cap
    double wall = 0;             // wall seconds of the ticks
    double cpu = 0;              // the process's CPU seconds over the same ticks
    double phase[PH_COUNT] = {}; // wall seconds per phase (the measurement copy only)
    int finished = 0;            // robots that finished
    int ended = 0;               // the race ended by its own rules before the cap
};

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
// calls in the same order, each timed into its phase, the auto pilot apart from the bike
// step it drives. Keep it in step with world_tick.
void tick_by_phase(Race *r) {
    g_physics.tick = g_session.tick;
    Terrain *t = g_session.terrain;
    t->tick = (unsigned)g_session.tick;
    auto t0 = Clock::now();
    time_trial_note_laps();
    r->phase[PH_OTHER] += since(t0);

    t0 = Clock::now();
    Bike *order[MAX_RACERS];
    int count = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b || g_session.kind[i] == RACER_REMOTE || !b->body[BODY_FRAME]) continue;
        bike_ground_contacts(b, t);
        bike_statue_contacts(b, &g_track.objects, t, g_session.tick);
        order[count++] = b;
    }
    field_pair_contacts(order, count);
    r->phase[PH_CONTACTS] += since(t0);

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

    t0 = Clock::now();
    physics_world_step();
    r->phase[PH_WORLD] += since(t0);

    AutopilotWorld &w = g_autopilot_world;
    w.tick = g_session.tick;
    w.start_tick = g_session.start_tick;
    w.bikes = g_session.bike;
    w.count = MAX_RACERS;
    w.reference = nullptr;
    for (int i = 0; i < MAX_RACERS && !w.reference; i++)
        if (g_session.kind[i] == RACER_LOCAL && g_session.bike[i]) w.reference = g_session.bike[i];
    w.terrain = g_session.terrain;
    w.timing = &g_track.timing;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b) continue;
        t0 = Clock::now();
        if (g_session.kind[i] == RACER_ROBOT) autopilot_drive(b);
        auto t1 = Clock::now();
        bike_step(b, g_session.kind[i] != RACER_REMOTE);
        auto t2 = Clock::now();
        if (b->body[BODY_FRAME]) update_gate_progress(b, &g_track.timing, g_session.tick);
        r->phase[PH_GATES] += since(t2);
        r->phase[PH_BIKES] += std::chrono::duration<double>(t2 - t1).count();
        r->phase[PH_PILOT] += std::chrono::duration<double>(t1 - t0).count();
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

// A race of count robots to its end or the cap, through the real tick or, with by_phase,
// the measurement copy; 0 when the session could not start.
int run_race(int count, int by_phase, Race *r) {
    *r = Race();
    memset(g_session.lineup, 0, sizeof g_session.lineup);
    for (int i = 0; i < count; i++) g_session.lineup[i] = RACER_ROBOT;
    // Roost erodes the ground: each race starts from the track as loaded.
    g_session.reload_track = 1;
    if (!reset_session_seeded(kSeed, "rabbithill", 0, 0, kLaps, kSkillExpert)) return 0;
    int cap = (int)(g_max_seconds / kPhysicsStep);
    auto started = Clock::now();
    double cpu_start = cpu_seconds();
    while (!g_session.results_final && g_session.tick < cap) {
        if (by_phase)
            tick_by_phase(r);
        else
            world_tick();
    }
    r->wall = since(started);
    r->cpu = cpu_seconds() - cpu_start;
    r->simulated = g_session.tick * kPhysicsStep;
    r->ended = g_session.results_final;
    for (int i = 0; i < MAX_RACERS; i++)
        if (g_session.bike[i] && g_session.bike[i]->finished) r->finished++;
    return 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void quiet(const char *) {}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_max_seconds = atof(argv[1]);
    if (!(g_max_seconds > 0)) {
        fprintf(stderr, "usage: bench_race [RACE_SECONDS_CAP]\n");
        return 1;
    }
    // The shipped lines only: an empty home folder, so no rider's own lines come first.
    std::string home = "/tmp/bench_race.XXXXXX";
    if (!mkdtemp(&home[0])) return 1;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    g_track_hooks.post = quiet;
    VFile *lines = vfile_open("@rabbithill/lines_expert", "rb");
    if (!lines) {
        fprintf(stderr, "bench_race: no shipped rabbithill/lines_expert in %s\n", SK_GAME_DIR);
        return 1;
    }
    vfile_close(lines);
    if (!physics_world_create()) return 1;
    struct Goal {
        int robots;
        double speed; // simulated seconds per wall second wanted
    };
    const Goal goals[] = {{10, 130}, {40, 30}};
    const int runs = 3;
    printf("robot races on rabbithill, expert lines, %d lap, seed %d, cut at %.0f s\n", kLaps,
           kSeed, g_max_seconds);
    printf("%-6s %8s %8s %9s %6s %6s %8s %6s | %9s\n", "robots", "race s", "wall s", "x real",
           "goal", "ratio", "x cpu", "ratio", "finished");
    std::vector<Race> profiles;
    for (const Goal &g : goals) {
        std::vector<double> speed, wall, cpu_speed;
        Race r;
        for (int run = 0; run < runs; run++) {
            if (!run_race(g.robots, 0, &r)) {
                fprintf(stderr, "bench_race: can't start a session on rabbithill\n");
                return 1;
            }
            speed.push_back(r.simulated / r.wall);
            wall.push_back(r.wall);
            cpu_speed.push_back(r.simulated / r.cpu);
        }
        double x = median(speed), xc = median(cpu_speed);
        printf("%-6d %8.1f %8.2f %9.1f %6.0f %6.2f %8.1f %6.2f | %4d/%-4d%s\n", g.robots,
               r.simulated, median(wall), x, g.speed, x / g.speed, xc, xc / g.speed, r.finished,
               g.robots, r.ended ? "" : " (cut)");
        fflush(stdout);
        Race p;
        if (!run_race(g.robots, 1, &p)) return 1;
        profiles.push_back(p);
    }
    printf("\nwhere the time goes (one race through a measurement copy of the tick)\n");
    printf("%-6s %8s |", "robots", "x real");
    for (const char *name : kPhaseName) printf(" %8s", name);
    printf("\n");
    for (size_t k = 0; k < profiles.size(); k++) {
        const Race &p = profiles[k];
        double sum = 0;
        for (double v : p.phase) sum += v;
        printf("%-6d %8.1f |", goals[k].robots, p.simulated / p.wall);
        for (double v : p.phase) printf(" %7.1f%%", sum > 0 ? 100 * v / sum : 0.0);
        printf("\n%-6s %8s |", "", "us/tick");
        double ticks = p.simulated / kPhysicsStep;
        for (double v : p.phase) printf(" %8.1f", ticks > 0 ? v / ticks * 1e6 : 0.0);
        printf("\n");
    }
    printf("(pilot: autopilot_drive; contacts: ground, statues and bike pairs; bikes: bike_step;\n"
           " gates: update_gate_progress; other: laps, start gates, demo, time trial)\n");
    release_track();
    physics_world_destroy();
    rmdir((home + "/Skarvex").c_str());
    rmdir(home.c_str());
    return 0;
}
