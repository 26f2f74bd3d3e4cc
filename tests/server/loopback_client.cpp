// Clients of the race server on real loopback sockets.
#include "loopback_client.h"

#include <cstring>
#include <ctime>

TestClient::~TestClient() {
    udp_close(socket);
}

int TestClient::open(int port) {
    socket = udp_open_loopback(UDP_FAMILY_V4, &self);
    udp_address_parse("127.0.0.1", port, &server);
    return socket >= 0;
}

void TestClient::send(const uint8_t *data, int length) {
    udp_send_to(socket, data, length, &server);
}

int TestClient::take(int type, uint8_t *out, double seconds) {
    // It waits in 50 ms slices, up to seconds in all, and drains everything queued after each
    // wake; datagrams of other types or from other senders are dropped, so out must hold 1024
    // bytes.
    for (int waited = 0; waited < seconds * 1000; waited += 50) {
        if (!udp_wait(socket, 50)) continue;
        UdpAddress from;
        int n;
        while ((n = udp_receive(socket, out, 1024, &from)) >= 0)
            if (n > 0 && out[0] == type && udp_address_equal(&from, &server)) return n;
    }
    return -1;
}

void LoopbackRacer::send_state_datagram(double now) {
    uint8_t d[1024];
    int n = 0;
    // A hello is sent in state 0, client info in 3, a track ack in 5, ready in 9, a restart in 14
    // and the race state in 11; state 7 and any other state send nothing but still reset the send
    // timer.
    switch (state) {
    case 0:
        n = net_build_hello(d, 0);
        break;
    case 3:
        n = net_build_client_info(d, slot, cookie, 0, "MX\n7\nAnn");
        break;
    case 5:
        n = net_build_short(d, NET_TRACK_ACK, slot, cookie, race);
        break;
    case 9:
        n = net_build_short(d, NET_READY, slot, cookie, race);
        break;
    case 14:
        n = net_build_short(d, NET_RESTART, slot, cookie, race);
        break;
    case 11: {
        uint8_t record[PACKED_STATE_SIZE];
        memset(record, 9, sizeof record);
        // The record is all 9s; the second tick is server_tick rounded down to a multiple of 4, so
        // 13 gives 12.
        n = net_build_state(d, slot, cookie, race, server_tick, server_tick & ~3u, record);
        break;
    }
    default:
        break;
    }
    if (n) link.send(d, n);
    last_send = now;
}

void LoopbackRacer::take(const uint8_t *d, int n) {
    uint8_t out[64];
    // Datagrams that fail net_datagram_fits are ignored; each type moves the state only from the
    // states listed, so late or repeated ones do nothing.
    if (!net_datagram_fits(d, n)) return;
    switch (d[0]) {
    case NET_WELCOME:
        // A welcome gives slot and cookie and moves 0 to 3; race info then gives the race and its
        // start tick and moves 3 or 14 to 5.
        if (state == 0) slot = net_get32(d + 1), cookie = net_get32(d + 5), state = 3;
        break;
    case NET_RACE_INFO:
        if (state == 3 || state == 14)
            race = net_get32(d + 1), start_tick = net_get32(d + 13), state = 5;
        break;
    case NET_RACER: // one racer per acknowledgment
        // Each racer datagram of this race gets its own bike ack and moves to 7; your-entry then
        // moves to 9.
        if ((state == 5 || state == 7) && net_get32(d + 1) == race) {
            state = 7;
            link.send(out, net_build_bike_ack(out, slot, cookie, race, net_get32(d + 5)));
        }
        break;
    case NET_YOUR_ENTRY:
        if ((state == 5 || state == 7) && net_get32(d + 1) == race) state = 9;
        break;
    case NET_RACE_RUNNING:
    case NET_STATE:
        if ((state == 9 || state == 11) && net_get32(d + 1) == race) {
            state = 11;
            // server_tick only grows, so an older datagram that arrives late does not move it
            // back.
            if (net_get32(d + 5) > server_tick) server_tick = net_get32(d + 5);
            // Only NET_STATE is counted; NET_RACE_RUNNING moves to 11 without counting.
            states_heard += d[0] == NET_STATE;
        }
        break;
    case NET_RESTART:
        // Only a higher race number restarts; the racer then sends restarts until new race info
        // arrives.
        if ((state == 9 || state == 11) && net_get32(d + 1) > race)
            race = net_get32(d + 1), state = 14;
        break;
    case NET_RELIABLE:
        link.send(out, net_build_reliable_ack(out, slot, cookie, net_get32(d + 1)));
        break;
    case NET_RELIABLE_ACK:
        // Only an acknowledgment of sequence 0 sets the flag, and the flag then stays set.
        passage_acked |= net_get32(d + 1) == 0;
        break;
    default:
        break;
    }
}

void LoopbackRacer::step(double now) {
    uint8_t d[1024];
    UdpAddress from;
    int n;
    while ((n = udp_receive(link.socket, d, sizeof d, &from)) >= 0)
        if (n > 0 && n <= 1023 && udp_address_equal(&from, &link.server)) take(d, n);
    // last_send starts at -1, so the first step sends at once.
    if (now - last_send >= (state == 11 ? 1.0 / 32 : 0.25)) send_state_datagram(now);
}

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
