// Fuzz target: a race server core with three racers in a running race, fed arbitrary
// datagrams from its racers (their slot, cookie and race id filled in on request, so that
// the bytes behind them are reached) and from strangers, with time passing between them.
// Every datagram the core sends is one a client can read and goes to a host that spoke to
// it; clients, racers and passages stay within their bounds; a stranger never harms a
// racer.
//
// Input: records of an op byte, a length byte and that many bytes of datagram. Op bits 0-1:
// racer 0, 1, 2 or a stranger (bits 5-7 pick one of eight); bit 2: slot and cookie of the
// racer written into bytes 1-8; bit 3: its race id into bytes 9-12; bit 4: ticks pass
// first (bits 5-7 + 1 of them, or 3 s with all three set).
#include "server/server_internal.h"
#include "server_fixture.h"

#include <cstdlib>
#include <cstring>

struct Setup {
    ServerRig rig;                // the core as three racers left it
    RigClient racer[3];           // their slots and cookies
    ServerRig live;               // the core of one input, copied from rig's
    std::vector<UdpAddress> seen; // hosts that spoke during the input
};

// Puts the live core back to the rig's race and drops what the last input left behind. Done
// as an input ends rather than as the next begins, so that all an input allocates is freed
// within it: the fuzzer then sees no growing heap and has no reason to re-run the input and
// scan the whole heap for leaks, which took longer than the input itself.
static void live_reset(Setup *s) {
    *s->live.core = *s->rig.core;
    s->live.core->io.context = &s->live;
    s->live.now = s->rig.now;
    s->live.sent.clear();
    s->live.log.clear();
    s->seen.clear();
}

static Setup *make_setup() {
    Setup *s = new Setup;
    s->rig.settings.min_racers = 3;
    s->rig.settings.warmup_seconds = 1;
    s->rig.settings.start_seconds = 1;
    s->rig.settings.finish_timeout_seconds = 20;
    s->rig.start();
    for (int i = 0; i < 3; i++) s->racer[i] = rig_client(1 + i, 20000 + i);
    std::vector<RigClient *> all = {&s->racer[0], &s->racer[1], &s->racer[2]};
    // Through the handshake, the warmup and the restart into a race that runs.
    rig_run(s->rig, all, 12);
    for (RigClient &c : s->racer)
        if (c.state != 11 || c.racing_slot >= 160) abort();
    if (s->rig.view().phase != SERVER_PHASE_RACE) abort();
    s->rig.sent.clear();
    s->live.start();
    live_reset(s);
    return s;
}

static int is_racer(const Setup *s, const UdpAddress &a) {
    for (const RigClient &c : s->racer)
        if (udp_address_equal(&c.address, &a)) return 1;
    return 0;
}

static void check_sent(Setup *s) {
    for (const SentDatagram &d : s->live.sent) {
        int n = (int)d.bytes.size();
        if (n < 1 || n > NET_DATAGRAM_MAX || !net_datagram_fits(d.bytes.data(), n)) abort();
        int known = is_racer(s, d.to);
        for (const UdpAddress &a : s->seen) known |= udp_address_equal(&a, &d.to);
        if (!known) abort();
    }
    s->live.sent.clear();
}

static void check_bounds(Setup *s) {
    ServerCoreView v = s->live.view();
    if (v.clients < 0 || v.clients > s->live.core->settings.max_clients) abort();
    if (v.racers < 0 || v.racers > SERVER_SLOTS) abort();
    if (v.tick < 0 || v.laps < 0 || v.time_limit < 0) abort();
    int ticks[8];
    for (int g = 0; g < SERVER_SLOTS; g++) {
        int count = server_core_passages(s->live.core, g, ticks, 8);
        if (count < 0 || count > SERVER_PASSAGES_MAX) abort();
    }
    for (const ServerClient &c : s->live.core->client)
        if (c.used && (c.out_count < 0 || c.out_count > SERVER_OUT_MAX || c.cookie == 0)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Setup *s = make_setup();
    size_t at = 0;
    while (at + 2 <= size) {
        int op = data[at], length = data[at + 1];
        at += 2;
        if (at + (size_t)length > size) length = (int)(size - at);
        Bytes d(data + at, data + at + length);
        at += (size_t)length;
        if (op & 16) {
            int ticks = (op >> 5) == 7 ? 3 * 128 : (op >> 5) + 1;
            for (int t = 0; t < ticks; t++) s->live.run_for(1.0 / 128);
            check_sent(s);
        }
        int who = op & 3;
        UdpAddress from = who < 3 ? s->racer[who].address : rig_address(200 + (op >> 5), 40000);
        if (who < 3 && (op & 4) && d.size() >= 9) {
            net_put32(&d[1], s->racer[who].slot);
            net_put32(&d[5], s->racer[who].cookie);
        }
        if (who < 3 && (op & 8) && d.size() >= 13) net_put32(&d[9], s->racer[who].race_id);
        if (who == 3) s->seen.push_back(from);
        ServerCoreView before = s->live.view();
        int entries[3];
        for (int i = 0; i < 3; i++) entries[i] = server_core_entry(s->live.core, (int)s->racer[i].slot);
        s->live.deliver(from, d);
        ServerCoreView after = s->live.view();
        if (after.race_id < before.race_id) abort();
        // A stranger may take a free slot, never a racer's, nor change the race.
        if (who == 3) {
            if (after.race_id != before.race_id || after.phase != before.phase) abort();
            for (int i = 0; i < 3; i++)
                if (server_core_entry(s->live.core, (int)s->racer[i].slot) != entries[i]) abort();
        }
        check_sent(s);
        check_bounds(s);
    }
    live_reset(s);
    return 0;
}
