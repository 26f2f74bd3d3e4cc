// Benchmark: the race-server client under a server's full load on loopback: with 1, 20
// and 63 remote racers, microseconds of net_client_tick per tick (every racer's state
// every 4th tick, in datagrams of at most 21 records, the own state going out) and its
// share of the 7.8 ms tick; history_state_at in nanoseconds (interpolating between states
// 4 ticks apart); the bytes per second each way. The game's side of a state (posing the
// bike) is a no-op here: the figure is the client's own cost.
#include "data/tick.h"
#include "net/client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double g_now = 100;
int g_tick = 0;

double fake_clock() {
    return g_now;
}
int local_tick() {
    return g_tick;
}
void set_local_tick(int t) {
    g_tick = t;
}
int own_state(uint8_t record[PACKED_STATE_SIZE]) {
    memset(record, 3, PACKED_STATE_SIZE);
    return 1;
}
int has_bike(int) {
    return 1;
}
void apply(int, const uint8_t *, int) {}
int installed(const char *) {
    return 1;
}
int digest(const char *, uint8_t out[20]) {
    memset(out, 0, 20);
    return 1;
}

void put32(std::vector<uint8_t> *d, uint32_t v) {
    for (int i = 0; i < 4; i++) d->push_back((uint8_t)(v >> (8 * i)));
}

// Microseconds per tick with n remote racers; the bytes each way per second into in, out.
double run(int n, double *in_rate, double *out_rate) {
    NetHost h = {};
    h.clock = fake_clock;
    h.local_tick = local_tick;
    h.set_local_tick = set_local_tick;
    h.own_state = own_state;
    h.remote_has_bike = has_bike;
    h.remote_apply = apply;
    h.track_installed = installed;
    h.track_digest = digest;
    g_net_host = h;
    net_reset_connection();
    UdpAddress server_address;
    int server = udp_open_loopback(UDP_FAMILY_V4, &server_address);
    if (server < 0) return -1;
    // The client in a race: slots 0..n-1 remote, 63 ours.
    g_net.socket = udp_open(&server_address);
    g_net.connected = 1;
    g_net.server = server_address;
    snprintf(g_net.address, sizeof g_net.address, "bench");
    g_net.state = NET_RACING;
    g_net.race_id = 1;
    g_net.last_heard = g_now;
    g_net_race.my_slot = 63;
    g_net_race.racing_slot = 63;
    for (int i = 0; i < n; i++) g_net.lineup[i] = NET_LINEUP_REMOTE;
    // The client's first datagram tells the server where to answer.
    uint8_t hello = 0;
    udp_send(g_net.socket, &hello, 1);
    UdpAddress client;
    uint8_t buffer[2048];
    udp_wait(server, 1000);
    udp_receive(server, buffer, sizeof buffer, &client);

    const int ticks = 128 * 20;
    long long bytes_in = 0, bytes_out = 0;
    double spent = 0;
    for (int t = 0; t < ticks; t++) {
        g_tick = 10000 + t;
        g_now += kTickSeconds;
        if (t % 4 == 0) {
            for (int first = 0; first < n; first += 21) {
                int k = std::min(21, n - first);
                std::vector<uint8_t> d = {11};
                put32(&d, 1), put32(&d, (uint32_t)g_tick), put32(&d, 0), put32(&d, (uint32_t)k);
                for (int r = 0; r < k; r++) {
                    put32(&d, (uint32_t)(first + r) | (10u << 6));
                    put32(&d, (uint32_t)g_tick - 2);
                    d.insert(d.end(), PACKED_STATE_SIZE, (uint8_t)r);
                }
                udp_send_to(server, d.data(), (int)d.size(), &client);
                bytes_in += (long long)d.size();
            }
        }
        Clock::time_point a = Clock::now();
        net_client_tick();
        spent += std::chrono::duration<double, std::micro>(Clock::now() - a).count();
        for (;;) {
            int m = udp_receive(server, buffer, sizeof buffer, &client);
            if (m < 0) break;
            bytes_out += m;
        }
    }
    double seconds = ticks * kTickSeconds;
    *in_rate = bytes_in / seconds;
    *out_rate = bytes_out / seconds;
    net_reset_connection();
    udp_close(server);
    return spent / ticks;
}

// The watcher's look-up: 127 ticks behind the newest of states 4 ticks apart, landing
// between two (a blend) or, with exact, on a stored tick (the look-up alone).
double history_ns(int exact) {
    NetHistory h;
    net_history_clear(&h);
    uint8_t record[PACKED_STATE_SIZE];
    for (int t = 0; t < NET_HISTORY; t++) {
        memset(record, t, sizeof record);
        net_history_store(&h, 1000 + 4 * t, record);
    }
    const int newest = 1000 + 4 * (NET_HISTORY - 1);
    const int calls = 200000;
    unsigned sum = 0;
    Clock::time_point a = Clock::now();
    for (int i = 0; i < calls; i++) {
        PackedBikeState s;
        int tick = exact ? newest - 128 - 4 * (i & 3) : newest - NET_WATCH_DELAY + (i & 3);
        net_history_state_at(&h, tick, nullptr, nullptr, &s);
        sum += s.bytes[20];
    }
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - a).count() / calls;
    if (sum == 1) printf(" ");
    return ns;
}

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    printf("net_client_tick under a full server load (loopback):\n");
    for (int n : {1, 20, 63}) {
        double in = 0, out = 0;
        double us = run(n, &in, &out);
        printf("  %2d remote racers: %7.2f us per tick, %5.2f %% of the tick; %7.0f B/s in, "
               "%5.0f B/s out\n",
               n, us, us / (kTickSeconds * 1e6) * 100, in, out);
    }
    printf("history_state_at: %.1f ns per call (between two states), %.1f ns (on a state)\n",
           history_ns(0), history_ns(1));
    return 0;
}
