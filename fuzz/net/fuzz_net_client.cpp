// Fuzz target: the race-server client scripted into a state by a valid handshake, then fed
// arbitrary datagrams, some from a stranger, with ticks between them. Slots, ticks, held
// messages and queues stay in range; a stranger changes nothing; the address splitter and
// the description reader take the same bytes as text.
//
// Input: byte 0 picks the state to start from (welcome, race info, racers, entry, running
// or restart); then records of a flag byte (bit 0: from a stranger, bit 1: a tick after it,
// bit 2: the clock jumps 2 s), a length byte and that many bytes of datagram.
#include "net/client.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static double g_clock = 100;
static int g_tick = 0;

static double fake_clock() {
    return g_clock;
}
static int installed(const char *folder) {
    return strcmp(folder, "hills") == 0;
}
static int digest(const char *, uint8_t out[20]) {
    memset(out, 0xab, 20);
    return 1;
}
static int local_tick() {
    return g_tick;
}
static void set_local_tick(int t) {
    g_tick = t;
}
static int own_state(uint8_t record[PACKED_STATE_SIZE]) {
    memset(record, 1, PACKED_STATE_SIZE);
    return 1;
}
static int has_bike(int slot) {
    return slot >= 0 && slot < MAX_RACERS;
}
static void apply(int slot, const uint8_t *, int gap) {
    if (slot < 0 || slot >= NET_STATE_SLOTS || gap <= 0) abort();
}
static void event(int slot, int index, int tick) {
    if (slot < 0 || slot >= MAX_RACERS || index < 0 || index >= 4000 || tick < 0) abort();
}
static int gates() {
    return 4;
}

static void put32(std::vector<uint8_t> *d, uint32_t v) {
    for (int i = 0; i < 4; i++) d->push_back((uint8_t)(v >> (8 * i)));
}

static void feed(const std::vector<uint8_t> &d, const UdpAddress *from) {
    net_handle_datagram(d.data(), (int)d.size(), from);
}

// The handshake up to the chosen step, as a server would send it.
static void script(int steps, const UdpAddress *server) {
    std::vector<uint8_t> d;
    if (steps > 0) {
        d = {2};
        put32(&d, 5), put32(&d, 77), put32(&d, 5);
        feed(d, server);
    }
    if (steps > 1) {
        d = {4};
        put32(&d, 9), put32(&d, 0), put32(&d, 3), put32(&d, 1000);
        d.insert(d.end(), 20, 0xab);
        d.insert(d.end(), {'h', 'i', 'l', 'l', 's'});
        feed(d, server);
    }
    if (steps > 2) {
        d = {6};
        put32(&d, 9), put32(&d, 1);
        d.insert(d.end(), {'M', 'X', '\n', '1', '\n', 'B'});
        feed(d, server);
    }
    if (steps > 3) {
        d = {8};
        put32(&d, 9), put32(&d, 2);
        feed(d, server);
    }
    if (steps > 4) {
        d = {10};
        put32(&d, 9), put32(&d, 2000), put32(&d, 0);
        feed(d, server);
    }
    if (steps > 5) {
        d = {14};
        put32(&d, 10);
        feed(d, server);
    }
}

static void check() {
    if (g_net_race.my_slot < 0 || g_net_race.my_slot > NET_NO_SLOT) abort();
    if (g_net_race.racing_slot < 0 || g_net_race.racing_slot > NET_NO_SLOT) abort();
    if (g_net.highest_slot < 0 || g_net.highest_slot > NET_NO_SLOT) abort();
    if (g_net.latest_server_tick < 0 || g_net.latest_server_tick >= NET_TICK_LIMIT) abort();
    if (g_net.time_limit < 0 || g_net.laps < 0 || g_net.start_tick < 0) abort();
    if (g_net.out_count < 0 || g_net.out_count > NET_OUT_MAX) abort();
    for (const NetHeld &h : g_net.held) {
        if (!h.used) continue;
        int32_t ahead = (int32_t)(h.sequence - g_net.next_in);
        if (ahead < 1 || ahead > NET_HELD_MAX || h.length < 6 || h.length > NET_MAX_DATAGRAM)
            abort();
    }
    for (const NetRacer &r : g_net_race.racer)
        if (strlen(r.description.number) > NET_NUMBER_MAX || strlen(r.description.name) > 63)
            abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    // The address and description texts.
    {
        char host[128], why[64];
        int port = 0;
        std::string text((const char *)data, size);
        if (net_resolve(text.c_str(), NET_DEFAULT_PORT, host, sizeof host, &port, why) &&
            (port < 1 || port > 65535 || strlen(host) >= sizeof host))
            abort();
        NetDescription d;
        net_description_parse((const char *)data, (int)size, nullptr, &d);
        if (strlen(d.number) > NET_NUMBER_MAX || strlen(d.name) > 63) abort();
    }
    NetHost h = {};
    h.clock = fake_clock;
    h.track_installed = installed;
    h.track_digest = digest;
    h.local_tick = local_tick;
    h.set_local_tick = set_local_tick;
    h.own_state = own_state;
    h.remote_has_bike = has_bike;
    h.remote_apply = apply;
    h.remote_event = event;
    h.gates_per_lap = gates;
    g_net_host = h;
    net_reset_connection();
    g_clock = 100;
    g_tick = 0;
    // A connection as the client holds it once its socket is open (none is; sends fail
    // quietly), to 127.0.0.1:19800.
    UdpAddress server = {};
    server.family = UDP_FAMILY_V4;
    server.port = 19800;
    server.bytes[0] = 127, server.bytes[3] = 1;
    UdpAddress stranger = server;
    stranger.port++;
    g_net.connected = 1;
    g_net.socket = -1;
    g_net.server = server;
    snprintf(g_net.address, sizeof g_net.address, "127.0.0.1");
    script(data[0] % 7, &server);
    check();
    size_t at = 1;
    while (at + 2 <= size) {
        int flags = data[at], length = data[at + 1];
        at += 2;
        if (at + (size_t)length > size) length = (int)(size - at);
        std::vector<uint8_t> d(data + at, data + at + length);
        at += (size_t)length;
        if (flags & 1) {
            NetClient before = g_net;
            NetRace race_before = g_net_race;
            feed(d, &stranger);
            if (memcmp(&before, &g_net, sizeof before) != 0 ||
                memcmp(&race_before, &g_net_race, sizeof race_before) != 0)
                abort();
        } else {
            feed(d, &server);
        }
        if (!g_net.connected) break;
        check();
        if (flags & 4) g_clock += 2;
        if (flags & 2) {
            g_clock += 1.0 / 128;
            g_tick++;
            net_client_tick(); // no socket to read: the timers and the sends run
            if (!g_net.connected) break;
            check();
        }
    }
    net_reset_connection();
    return 0;
}
