// Benchmark: the race server's core with 64 racers in a running race, driven in process.
// Datagrams a second through it (the racers' states with the relay every 4th tick; then
// malformed ones: junk, wrong cookies, hellos from strangers) against copying the same
// bytes, each a median of rounds; its CPU share at 64 racers sending 32 states a second;
// and its memory per client.
#include "server/server_internal.h"
#include "server_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long g_sent_bytes = 0, g_sent_count = 0;

void count_send(void *, const UdpAddress *, const uint8_t *, int length) {
    g_sent_bytes += length;
    g_sent_count++;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Input {
    UdpAddress from;
    Bytes bytes;
};

// One simulated second of the race: every racer's state on its 4th tick, the core run each
// tick. Returns the wall seconds it took.
double race_second(ServerRig &rig, std::vector<RigClient> &racers) {
    uint8_t b[NET_DATAGRAM_MAX], record[PACKED_STATE_SIZE];
    memset(record, 7, sizeof record);
    double spent = 0;
    for (int t = 0; t < 128; t++) {
        rig.now += 1.0 / 128;
        int tick = rig.view().tick + 1;
        auto start = Clock::now();
        for (RigClient &c : racers) {
            if (tick % 4) continue;
            int n = net_build_state(b, c.slot, c.cookie, c.race_id, (uint32_t)tick, (uint32_t)tick,
                                    record);
            server_core_receive(rig.core, b, n, &c.address, rig.now);
        }
        server_core_run(rig.core, rig.now);
        spent += seconds_since(start);
    }
    return spent;
}

double deliver_all(ServerRig &rig, const std::vector<Input> &in) {
    auto start = Clock::now();
    for (const Input &d : in)
        server_core_receive(rig.core, d.bytes.data(), (int)d.bytes.size(), &d.from, rig.now);
    return seconds_since(start);
}

double copy_all(const std::vector<Input> &in) {
    static uint8_t sink[NET_DATAGRAM_MAX + 1];
    auto start = Clock::now();
    for (const Input &d : in) {
        memcpy(sink, d.bytes.data(), d.bytes.size());
        asm volatile("" : : "r"(sink) : "memory");
    }
    return seconds_since(start);
}

} // namespace

int main() {
    ServerRig rig;
    rig.settings.max_clients = 64;
    rig.settings.min_racers = 64;
    rig.settings.warmup_seconds = 1;
    rig.settings.start_seconds = 2;
    rig.settings.start_allowance_seconds = 1.2;
    rig.settings.laps = 100;
    rig.start();
    std::vector<RigClient> racers;
    for (int i = 0; i < 64; i++) racers.push_back(rig_client(1 + i / 8, 20000 + i));
    std::vector<RigClient *> all;
    for (RigClient &c : racers) all.push_back(&c);
    // The handshake learns one racer per acknowledgment, one a second: about a minute.
    rig_run(rig, all, 100);
    int racing = 0;
    for (RigClient &c : racers) racing += c.state == 11 && c.racing_slot < 160;
    ServerCoreView v = rig.view();
    printf("race %u on track %d: %d racers, %d clients, %d of them racing\n", v.race_id, v.track,
           v.racers, v.clients, racing);
    if (racing < 64) {
        printf("not every client reached the race; no figures\n");
        return 1;
    }
    rig.sent.clear();
    rig.core->io.send = count_send;

    // States and the relay.
    std::vector<double> race, copy;
    long sends_before = g_sent_count, bytes_before = g_sent_bytes;
    std::vector<Input> states;
    uint8_t b[NET_DATAGRAM_MAX], record[PACKED_STATE_SIZE];
    memset(record, 7, sizeof record);
    for (RigClient &c : racers)
        for (int k = 0; k < 32; k++)
            states.push_back({c.address, Bytes(b, b + net_build_state(b, c.slot, c.cookie, c.race_id,
                                                                      1, 1, record))});
    const int rounds = 15;
    for (int r = 0; r < rounds; r++) {
        race.push_back(race_second(rig, racers));
        copy.push_back(copy_all(states));
    }
    double in_per_second = 64 * 32, out_per_second = (double)(g_sent_count - sends_before) / rounds;
    double through = (in_per_second + out_per_second) / median(race);
    printf("race second, 64 racers: %.1f us of core time per second of race = %.3f %% of a core "
           "(aim < 10 %%)\n",
           median(race) * 1e6, median(race) * 100);
    double copied = states.size() / median(copy);
    printf("  in %.0f states/s, out %.0f datagrams/s (%.0f bytes/s); %.0f datagrams/s through "
           "the core, copying the states %.0f/s: a datagram costs %.0f copies\n",
           in_per_second, out_per_second, (double)(g_sent_bytes - bytes_before) / rounds, through,
           copied, copied / through);

    // Malformed: junk of every length, wrong cookies from the racers' own addresses, hellos
    // from strangers (answered within the strangers' table).
    std::vector<Input> junk;
    uint32_t x = 12345;
    auto next = [&] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    };
    for (int i = 0; i < 60000; i++) {
        Input d;
        int kind = i % 3;
        if (kind == 0) {
            d.from = rig_address(100 + (int)(next() % 100), 30000 + (int)(next() % 1000));
            d.bytes.resize(next() % 80);
            for (uint8_t &c : d.bytes) c = (uint8_t)next();
        } else if (kind == 1) {
            RigClient &c = racers[next() % 64];
            d.from = c.address;
            d.bytes.assign(b, b + net_build_state(b, c.slot, c.cookie ^ 1, c.race_id, 1, 1, record));
        } else {
            d.from = rig_address(150 + (int)(next() % 50), 30000 + (int)(next() % 1000));
            d.bytes.assign(b, b + net_build_hello(b, 0));
        }
        junk.push_back(d);
    }
    std::vector<double> bad, bad_copy;
    for (int r = 0; r < 7; r++) {
        bad.push_back(deliver_all(rig, junk));
        bad_copy.push_back(copy_all(junk));
        rig.now += 0.1;
        server_core_run(rig.core, rig.now);
    }
    printf("malformed: %.0f datagrams/s through the core, copying them %.0f/s: a datagram "
           "costs %.1f copies\n",
           junk.size() / median(bad), junk.size() / median(bad_copy),
           median(bad) / median(bad_copy));
    ServerCoreView after = rig.view();
    printf("  counted: %ld malformed, %ld mismatched, %ld limited; still %d clients racing in "
           "race %u\n",
           after.counts.malformed, after.counts.mismatched, after.counts.limited, after.clients,
           after.race_id);

    // Memory: the core's fixed stores, and each racer's passages at their cap.
    size_t core_bytes = sizeof(ServerCore);
    size_t passages = SERVER_PASSAGES_MAX * sizeof(int);
    printf("memory: core %zu KB fixed (%zu bytes a client slot, %zu a grid slot), passages up "
           "to %zu KB a racer: %.1f KB a client at 64, at most %.1f KB with every store full\n",
           core_bytes / 1024, sizeof(ServerClient), sizeof(ServerRacer), passages / 1024,
           core_bytes / 64.0 / 1024, (core_bytes / 64.0 + passages) / 1024);
    return 0;
}
