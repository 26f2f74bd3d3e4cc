// Benchmark: whole robot races on rabbithill on the shipped expert lines, 10 and 40
// robots: simulated seconds per wall second (median of 3 races), and where a race's time
// goes, phase by phase, from the world tick's own profile; then 10 experts on every track
// with shipped lines against rabbithill. Arguments: the cap on a race in simulated seconds
// (300), then "ratio" for only the tick's cost against its world step (3 profiled races of
// 10 and of 40 robots, medians), or "skills" for the robots of each skill (a profiled race
// of 10 over 3 laps each: the auto pilot's share of the tick, crashes per 100 robot-laps,
// the spread of the best laps). The ratio mode also counts the heap allocations the ticks make.
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/session.h"
#include "race/timing.h"
#include "race/tick_profile.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <ode/threading_impl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

// Every heap allocation of the process passes through here (operator new comes down to
// malloc), so the ticks' own allocations can be counted. glibc's own entry points do the work.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
static unsigned long long g_allocations; // bumped by every allocation; read between ticks

extern "C" void *malloc(size_t n) {
    g_allocations++;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
    g_allocations++;
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
    g_allocations++;
    return __libc_realloc(p, n);
}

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

const int kSkillExpert = 2, kLaps = 1, kSeed = 3;
double g_max_seconds = 300; // a race that has not ended by then is cut there (argument 1)

// One race: how far it got and what it cost.
struct Race {
    double simulated = 0;           // race seconds from the reset to the end or the cap
    double wall = 0;                // wall seconds of the ticks
    double cpu = 0;                 // the process's CPU seconds over the same ticks
    double phase[TICK_PHASES] = {}; // wall seconds per phase (profiled races only)
    int finished = 0;               // robots that finished
    int ended = 0;                  // the race ended by its own rules before the cap
    uint64_t digest = 0;            // every body's position and velocity bits at the end
    unsigned long long allocations = 0; // heap allocations made by the ticks after the first
};

// FNV-1a over the bits of every racer body's position and velocity and every gate tick:
// two runs of one race agree to the byte only when their digests do.
uint64_t state_digest() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void *p, size_t n) {
        const unsigned char *c = (const unsigned char *)p;
        for (size_t k = 0; k < n; k++) h = (h ^ c[k]) * 1099511628211ull;
    };
    for (int i = 0; i < MAX_RACERS; i++) {
        const Bike *b = g_session.bike[i];
        if (!b) continue;
        for (dBodyID body : b->body) {
            if (!body) continue;
            mix(dBodyGetPosition(body), 3 * sizeof(dReal));
            mix(dBodyGetLinearVel(body), 3 * sizeof(dReal));
        }
        for (int t : b->timing.gate_ticks) mix(&t, sizeof t);
    }
    return h;
}

// ODE's own island threading: the world step hands each island (a bike, or bikes in
// touch) to a pool of threads. 0 threads: the serial step again.
struct IslandThreads {
    dThreadingImplementationID impl = nullptr;
    dThreadingThreadPoolID pool = nullptr;
};

void set_island_threads(IslandThreads *t, unsigned threads) {
    if (t->impl) {
        dWorldSetStepThreadingImplementation(g_physics.world, nullptr, nullptr);
        dThreadingImplementationShutdownProcessing(t->impl);
        dThreadingFreeThreadPool(t->pool);
        dThreadingFreeImplementation(t->impl);
        *t = IslandThreads();
    }
    dWorldSetStepIslandsProcessingMaxThreadCount(g_physics.world, threads);
    if (threads == 0) return;
    t->impl = dThreadingAllocateMultiThreadedImplementation();
    t->pool = dThreadingAllocateThreadPool(threads, 0, dAllocateFlagBasicData, nullptr);
    dThreadingThreadPoolServeMultiThreadedImplementation(t->pool, t->impl);
    dWorldSetStepThreadingImplementation(g_physics.world,
                                         dThreadingImplementationGetFunctions(t->impl), t->impl);
}

// A race of count robots to its end or the cap; with by_phase the tick profiles itself.
// 0 when the session could not start.
int run_race(int count, int by_phase, Race *r, const char *track = "rabbithill") {
    *r = Race();
    memset(g_session.lineup, 0, sizeof g_session.lineup);
    for (int i = 0; i < count; i++) g_session.lineup[i] = RACER_ROBOT;
    // Roost erodes the ground: each race starts from the track as loaded.
    g_session.reload_track = 1;
    if (!reset_session_seeded(kSeed, track, 0, 0, kLaps, kSkillExpert)) return 0;
    int cap = (int)(g_max_seconds / kTickSeconds);
    auto started = Clock::now();
    double cpu_start = cpu_seconds();
    tick_profile_clear();
    g_tick_profile.enabled = by_phase;
    // The first tick may size what later ticks reuse; the count starts after it.
    if (!g_session.results_final && g_session.tick < cap) world_tick();
    unsigned long long allocations = g_allocations;
    while (!g_session.results_final && g_session.tick < cap) world_tick();
    r->allocations = g_allocations - allocations;
    g_tick_profile.enabled = 0;
    for (int p = 0; p < TICK_PHASES; p++) r->phase[p] = g_tick_profile.seconds[p];
    r->wall = since(started);
    r->cpu = cpu_seconds() - cpu_start;
    r->simulated = g_session.tick * kTickSeconds;
    r->ended = g_session.results_final;
    r->digest = state_digest();
    for (int i = 0; i < MAX_RACERS; i++)
        if (g_session.bike[i] && g_session.bike[i]->timing.finished) r->finished++;
    return 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The whole tick's wall time over its world step's (dWorldStep): what the rest costs.
double tick_world_ratio(const Race &r) {
    double sum = 0;
    for (double v : r.phase) sum += v;
    return r.phase[TICK_WORLD] > 0 ? sum / r.phase[TICK_WORLD] : 0;
}

// Profiled races of 10 and 40 robots, runs of each in turn: the median of the tick / world
// step ratio and of each phase's microseconds a tick. 0 when a session could not start.
int print_tick_ratio(int runs) {
    const int counts[] = {10, 40};
    printf("the tick against its world step, %d profiled races each (medians)\n", runs);
    printf("%-6s %10s |", "robots", "tick/world");
    for (int p = 0; p < TICK_PHASES; p++) printf(" %8s", tick_phase_name(p));
    printf("\n");
    for (int count : counts) {
        std::vector<double> ratio, per_tick[TICK_PHASES], allocations;
        std::vector<uint64_t> digests;
        for (int run = 0; run < runs; run++) {
            Race r;
            if (!run_race(count, 1, &r)) return 0;
            ratio.push_back(tick_world_ratio(r));
            double ticks = r.simulated / kTickSeconds;
            for (int p = 0; p < TICK_PHASES; p++)
                per_tick[p].push_back(ticks > 0 ? r.phase[p] / ticks * 1e6 : 0.0);
            digests.push_back(r.digest);
            allocations.push_back(ticks > 1 ? r.allocations / (ticks - 1) : 0.0);
        }
        printf("%-6d %10.3f |", count, median(ratio));
        for (int p = 0; p < TICK_PHASES; p++) printf(" %8.1f", median(per_tick[p]));
        printf("   us/tick; runs:");
        for (double x : ratio) printf(" %.3f", x);
        int same = 1;
        for (uint64_t d : digests) same &= d == digests[0];
        printf("; end state %016llx%s; heap allocations a tick %.3f\n",
               (unsigned long long)digests[0], same ? "" : " DIFFERS", median(allocations));
        fflush(stdout);
    }
    return 1;
}

// One profiled race of 10 robots over 3 laps at each skill: the auto pilot's share of the
// tick and its microseconds per robot-tick, the crashes (a crash timer starting) per 100
// robot-laps, and the best flying laps (laps after the first): fastest, median, slowest
// and the spread of slowest over fastest. 0 when a session could not start.
int print_skills() {
    const char *names[3] = {"novice", "amateur", "expert"};
    const int robots = 10, laps = 3;
    printf("robot races on rabbithill by skill, %d robots, %d laps, seed %d, cut at %.0f s\n",
           robots, laps, kSeed, g_max_seconds);
    printf("%-8s %7s %10s | %8s %7s %12s | %8s %8s %8s %7s | %s\n", "skill", "pilot", "us/robot",
           "crashes", "laps", "per 100 laps", "fastest", "median", "slowest", "spread", "finished");
    for (int skill = 0; skill < 3; skill++) {
        memset(g_session.lineup, 0, sizeof g_session.lineup);
        for (int i = 0; i < robots; i++) g_session.lineup[i] = RACER_ROBOT;
        g_session.reload_track = 1;
        if (!reset_session_seeded(kSeed, "rabbithill", 0, 0, laps, skill)) return 0;
        int cap = (int)(g_max_seconds / kTickSeconds), crashes = 0;
        std::vector<int> down(MAX_RACERS, 0);
        tick_profile_clear();
        g_tick_profile.enabled = 1;
        while (!g_session.results_final && g_session.tick < cap) {
            world_tick();
            for (int i = 0; i < MAX_RACERS; i++) {
                const Bike *b = g_session.bike[i];
                int now = b && b->crash_timer > 0;
                crashes += now && !down[(size_t)i];
                down[(size_t)i] = now;
            }
        }
        g_tick_profile.enabled = 0;
        double sum = 0;
        for (double v : g_tick_profile.seconds) sum += v;
        double pilot = g_tick_profile.seconds[TICK_PILOT];
        double ticks = g_session.tick > 0 ? g_session.tick : 1;
        const TrackTiming *timing = &g_track.timing;
        int robot_laps = 0, finished = 0;
        std::vector<double> best;
        for (int i = 0; i < MAX_RACERS; i++) {
            const Bike *b = g_session.bike[i];
            if (!b) continue;
            int done = laps_completed(b, timing);
            robot_laps += done;
            finished += b->timing.finished;
            double t_best = 0;
            for (int a = 2; a <= done; a++) {
                double t = lap_time(b, timing, a, g_session.start_tick);
                if (t > 0 && (t_best == 0 || t < t_best)) t_best = t;
            }
            if (t_best > 0) best.push_back(t_best);
        }
        std::sort(best.begin(), best.end());
        double fast = best.empty() ? 0 : best.front(), slow = best.empty() ? 0 : best.back();
        printf("%-8s %6.1f%% %10.2f | %8d %7d %12.1f | %8.2f %8.2f %8.2f %6.1f%% | %d/%d%s\n",
               names[skill], sum > 0 ? 100 * pilot / sum : 0.0, pilot / ticks / robots * 1e6,
               crashes, robot_laps, robot_laps > 0 ? 100.0 * crashes / robot_laps : 0.0, fast,
               best.empty() ? 0 : best[best.size() / 2], slow,
               fast > 0 ? 100 * (slow - fast) / fast : 0.0, finished, robots,
               g_session.results_final ? "" : " (cut)");
        fflush(stdout);
    }
    return 1;
}

void quiet(const char *) {}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_max_seconds = atof(argv[1]);
    int ratio_only = argc > 2 && !strcmp(argv[2], "ratio");
    int skills_only = argc > 2 && !strcmp(argv[2], "skills");
    if (!(g_max_seconds > 0) || (argc > 2 && !ratio_only && !skills_only)) {
        fprintf(stderr, "usage: bench_race [RACE_SECONDS_CAP [ratio|skills]]\n");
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
    if (ratio_only || skills_only) {
        int ok = ratio_only ? print_tick_ratio(3) : print_skills();
        release_track();
        physics_world_destroy();
        rmdir((home + "/Skarvex").c_str());
        rmdir(home.c_str());
        return ok ? 0 : 1;
    }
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
    // The world step is the largest share: its islands on two threads, the same race.
    printf("\nislands stepped on 2 threads (ODE's pool), the same races\n");
    printf("%-6s %9s %9s %6s %s\n", "robots", "x serial", "x 2 thr", "gain", "same end state");
    for (const Goal &g : goals) {
        Race serial, threaded;
        IslandThreads threads;
        if (!run_race(g.robots, 0, &serial)) return 1;
        set_island_threads(&threads, 2);
        int ok = run_race(g.robots, 0, &threaded);
        set_island_threads(&threads, 0);
        if (!ok) return 1;
        double xs = serial.simulated / serial.wall, xt = threaded.simulated / threaded.wall;
        printf("%-6d %9.1f %9.1f %6.2f %s\n", g.robots, xs, xt, xt / xs,
               serial.digest == threaded.digest ? "yes" : "NO");
        fflush(stdout);
    }
    printf("\nwhere the time goes (one race with the tick's own profile)\n");
    printf("%-6s %8s |", "robots", "x real");
    for (int p = 0; p < TICK_PHASES; p++) printf(" %8s", tick_phase_name(p));
    printf(" | %10s\n", "tick/world");
    for (size_t k = 0; k < profiles.size(); k++) {
        const Race &p = profiles[k];
        double sum = 0;
        for (double v : p.phase) sum += v;
        printf("%-6d %8.1f |", goals[k].robots, p.simulated / p.wall);
        for (double v : p.phase) printf(" %7.1f%%", sum > 0 ? 100 * v / sum : 0.0);
        printf(" | %10.3f", tick_world_ratio(p));
        printf("\n%-6s %8s |", "", "us/tick");
        double ticks = p.simulated / kTickSeconds;
        for (double v : p.phase) printf(" %8.1f", ticks > 0 ? v / ticks * 1e6 : 0.0);
        printf("\n");
    }
    printf("(pilot: autopilot_drive; bikes: bike_step; gates: update_gate_progress; other:\n"
           " time-trial laps, start gates, demo)\n");

    // 10 experts on every track with shipped lines, run by run in turn, against rabbithill.
    std::vector<std::string> tracks;
    const std::string tail = "/lines_expert";
    for (const char *const *n = vfile_list_names(); n && *n; n++) {
        std::string name = *n;
        if (name.size() > tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
            std::find(tracks.begin(), tracks.end(), name.substr(0, name.size() - tail.size())) ==
                tracks.end())
            tracks.push_back(name.substr(0, name.size() - tail.size()));
    }
    std::sort(tracks.begin(), tracks.end());
    std::vector<std::vector<double>> speeds(tracks.size());
    std::vector<Race> last(tracks.size());
    for (int run = 0; run < runs; run++)
        for (size_t k = 0; k < tracks.size(); k++) {
            if (!run_race(10, 0, &last[k], tracks[k].c_str())) {
                fprintf(stderr, "bench_race: can't start a session on %s\n", tracks[k].c_str());
                return 1;
            }
            speeds[k].push_back(last[k].simulated / last[k].wall);
        }
    double base = 0;
    for (size_t k = 0; k < tracks.size(); k++)
        if (tracks[k] == "rabbithill") base = median(speeds[k]);
    printf("\n10 expert robots on every track, %d lap, median of %d races\n", kLaps, runs);
    printf("%-12s %8s %9s %9s | %9s\n", "track", "race s", "x real", "ratio", "finished");
    for (size_t k = 0; k < tracks.size(); k++) {
        double x = median(speeds[k]);
        printf("%-12s %8.1f %9.1f %9.2f | %4d/10%s\n", tracks[k].c_str(), last[k].simulated, x,
               base > 0 ? x / base : 0.0, last[k].finished, last[k].ended ? "" : " (cut)");
    }
    release_track();
    physics_world_destroy();
    rmdir((home + "/Skarvex").c_str());
    rmdir(home.c_str());
    return 0;
}
