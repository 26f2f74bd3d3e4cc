// Benchmark: the world tick's network steps online on rabbithill with 1, 20 and 63 remote
// racers: racing (each remote bike carried on from its newest state, states arriving every
// 4th tick) and watching (each posed from the history 127 ticks back). Microseconds per
// tick of the network steps and of the whole tick, and the steps' share of the 7.8 ms tick;
// medians of several runs. The client's own work per tick is bench_net's figure.
#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "data/vfile.h"
#include "race/net_race.h"
#include "race/session.h"
#include "race/tick_profile.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The states the client would have stored: each remote bike's own pose at this tick.
void states_arrive(int remotes) {
    for (int i = 1; i <= remotes; i++) {
        Bike *b = g_session.bike[i];
        if (!b) continue;
        PackedBikeState s;
        if (!pack_bike_state(b, g_session.terrain, &s)) continue;
        net_history_store(&g_net_race.racer[i].history, g_session.tick, s.bytes);
        g_net_race.racer[i].last_applied_tick = g_session.tick;
    }
}

int start(int remotes, int watching) {
    net_race_clear();
    memset(g_session.lineup, 0, sizeof g_session.lineup);
    g_session.lineup[0] = 1;
    for (int i = 1; i <= remotes; i++) g_session.lineup[i] = LINEUP_NETWORK;
    g_session.online = 1;
    g_session.reload_track = 1;
    if (!reset_session_seeded(1234, "rabbithill", 0, 0, 5, 0)) return 0;
    g_net_race.my_slot = 0;
    g_net_race.racing_slot = watching ? NET_NO_SLOT : 0;
    // A history reaching back past the watcher's delay.
    int now = g_session.tick;
    for (int k = 160; k > 0; k -= 4) {
        g_session.tick = now - k;
        states_arrive(remotes);
    }
    g_session.tick = now;
    return 1;
}

const int kWarm = 16, kTicks = 256;

// Seconds of the network steps and of the whole tick over a run.
int measure(int remotes, int watching, double *network, double *whole) {
    if (!start(remotes, watching)) return 0;
    *whole = 0;
    for (int k = 0; k < kWarm + kTicks; k++) {
        if (g_session.tick % 4 == 0) states_arrive(remotes);
        if (k == kWarm) {
            tick_profile_clear();
            g_tick_profile.enabled = 1;
        }
        auto t0 = Clock::now();
        world_tick();
        if (k >= kWarm) *whole += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    g_tick_profile.enabled = 0;
    *network = g_tick_profile.seconds[TICK_NETWORK];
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
    net_race_attach_hooks();
    const int runs = 5;
    printf("world_tick online on rabbithill, median of %d runs of %d ticks\n", runs, kTicks);
    printf("%-8s %-8s %12s %12s %14s\n", "remotes", "local", "network us", "tick us",
           "share of 7.8ms");
    for (int remotes : {1, 20, 63})
        for (int watching : {0, 1}) {
            std::vector<double> network, whole;
            for (int r = 0; r < runs; r++) {
                double n = 0, w = 0;
                if (!measure(remotes, watching, &n, &w)) {
                    fprintf(stderr, "bench_net_world_tick: can't start a session on rabbithill\n");
                    return 1;
                }
                network.push_back(n / kTicks * 1e6);
                whole.push_back(w / kTicks * 1e6);
            }
            double n = median(network);
            printf("%-8d %-8s %12.1f %12.1f %13.2f%%\n", remotes, watching ? "watching" : "racing",
                   n, median(whole), n / (kTickSeconds * 1e6) * 100);
        }
    g_session.online = 0;
    net_race_clear();
    return 0;
}
