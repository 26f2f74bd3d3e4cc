// Demos: the size of a racer-minute, headless playback speed, and the latency of skips
// and rewinds over a ten-minute demo recorded from a robot race on rabbithill.
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/demo.h"
#include "race/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const int kRobots = 4;
const double kMinutes = 10;

} // namespace

int main() {
    char tmpl[] = "/tmp/sk_bench_demo_XXXXXX";
    std::string home = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    if (!physics_world_create()) return 1;
    std::string path = home + "/race.skdemo";

    // A ten-minute session of robots on the shipped lines, recorded.
    clear_racer_slots();
    for (int i = 0; i < kRobots; i++) g_session.lineup[i] = 2;
    if (!reset_session_seeded(7, "rabbithill", 0, 0, 1000, 2)) return 1;
    if (!start_demo_recording_to(path.c_str())) return 1;
    write_demo_tick();
    int ticks = (int)(kMinutes * 60 / kTickSeconds);
    double t0 = now_seconds();
    for (int t = 0; t < ticks; t++) world_tick();
    double record_wall = now_seconds() - t0;
    close_demo_recording();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 1;
    double per_racer_minute = (double)st.st_size / kRobots / kMinutes;
    printf("recorded %d robots for %.0f min in %.1f s: %lld bytes, %.0f bytes per racer-minute "
           "(%.0f KiB)\n",
           kRobots, kMinutes, record_wall, (long long)st.st_size, per_racer_minute,
           per_racer_minute / 1024);

    // Headless playback: the demo's racers through the world tick, medians of three runs.
    std::vector<double> speeds;
    for (int run = 0; run < 3; run++) {
        clear_racer_slots();
        g_demo.playback_file = path;
        g_session.playback = 1;
        if (!reset_session_seeded(7, "rabbithill", 0, 0, 1000, 2)) return 1;
        int play_ticks = (int)(60 / kTickSeconds);
        double p0 = now_seconds();
        for (int t = 0; t < play_ticks; t++) world_tick();
        double wall = now_seconds() - p0;
        speeds.push_back(play_ticks * kTickSeconds / wall);
    }
    printf("playback: %.1f simulated seconds per wall second (median of 3, one minute each)\n",
           median(speeds));

    // Skips and rewinds across the demo from where the last playback stopped.
    std::vector<double> forward, back;
    for (int k = 0; k < 9; k++) {
        double s0 = now_seconds();
        demo_skip(60, 0);
        forward.push_back(now_seconds() - s0);
        s0 = now_seconds();
        demo_skip(-30, 0);
        back.push_back(now_seconds() - s0);
    }
    printf("skip +60 s: median %.3f ms; rewind 30 s: median %.3f ms (9 each, over %.0f min)\n",
           median(forward) * 1000, median(back) * 1000, kMinutes);
    close_demo_playback();
    clear_racer_slots();
    physics_world_destroy();
    unlink(path.c_str());
    return 0;
}
