// Lap-end handling of the time trial: the tick in which the rider passes the finish line
// (the recording closed and synced, the lap copied over the ghost, the ghost opened and its
// bike built, a new recording started) against the other ticks of the same run, over laps
// of about two minutes on rabbithill ridden by the course follower.
#include "bike/bike_setup.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/race_hooks.h"
#include "race/time_trial.h"
#include "trial_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Timing {
    double last = 0;             // the clock after the previous tick
    int first = 1;               // the next tick is the first
    int passes = 0;              // finish-line passes seen
    std::vector<double> ticks;   // ms of every ordinary tick
    std::vector<double> lap_end; // ms of each tick that ended a lap with a ghost copy or not
};

} // namespace

int main() {
    char tmpl[] = "/tmp/sk_bench_lap_end_XXXXXX";
    setenv("XDG_DATA_HOME", mkdtemp(tmpl), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    if (!physics_world_create()) return 1;
    // The course follower does not shift: the default setup's automatic shifting does.
    g_race_hooks.apply_local_setup = [](Bike *b) {
        BikeSetup setup;
        apply_setup(b, &setup);
    };
    TrialPlan plan;
    plan.laps = 5;
    // Every lap faster than the last, so that every lap end copies its lap over the ghost.
    plan.pace = {0.9, 0.92, 0.94, 0.96, 0.98, 1.0};
    Timing t;
    TrialHooks hooks = {[](void *c) {
                            Timing *t = (Timing *)c;
                            double now = now_seconds(), ms = (now - t->last) * 1000;
                            t->last = now;
                            // The first tick's time holds the reset with the track load.
                            if (t->first) {
                                t->first = 0;
                            } else if (g_time_trial.laps_ended > t->passes) {
                                t->passes = g_time_trial.laps_ended;
                                if (t->passes > 1) t->lap_end.push_back(ms);
                            } else {
                                t->ticks.push_back(ms);
                            }
                        },
                        nullptr, &t};
    t.last = now_seconds();
    std::string why;
    if (!trial_run(plan, hooks, &why)) {
        fprintf(stderr, "bench_lap_end: %s\n", why.c_str());
        return 1;
    }
    std::vector<double> sorted = t.ticks;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    double worst = sorted.empty() ? 0 : sorted.back();
    printf("world tick: median %.3f ms, worst %.3f ms over %zu ticks\n", median, worst,
           sorted.size());
    for (size_t k = 0; k < t.lap_end.size(); k++)
        printf("lap %zu end: %.3f ms (%.1f x a median tick)%s\n", k + 1, t.lap_end[k],
               median > 0 ? t.lap_end[k] / median : 0.0, t.lap_end[k] > 8 ? "  ABOVE 8 ms" : "");
    // The copy alone (read, write, fsync, rename) of the last lap's recording, a few times.
    std::string folder = g_time_trial.ghost_folder;
    std::string from = folder + "lastlap.skdemo", to = folder + "copy.skdemo";
    std::vector<double> copies;
    for (int k = 0; k < 5; k++) {
        double t0 = now_seconds();
        if (!ghost_copy_file(from.c_str(), to.c_str(), &why)) {
            fprintf(stderr, "bench_lap_end: %s\n", why.c_str());
            return 1;
        }
        copies.push_back((now_seconds() - t0) * 1000);
    }
    std::sort(copies.begin(), copies.end());
    VFile *vf = vfile_open(from.c_str(), "rb");
    long long bytes = 0;
    char buf[65536];
    for (size_t got; vf && (got = vfile_read(vf, buf, sizeof buf)) > 0;) bytes += (long long)got;
    if (vf) vfile_close(vf);
    printf("lap copy alone (%lld bytes): median %.3f ms of 5\n", bytes, copies[2]);
    physics_world_destroy();
    return 0;
}
