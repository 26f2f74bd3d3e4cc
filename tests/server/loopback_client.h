// Clients of the race server on real loopback sockets, for its program tests and its
// benchmark: a plain datagram link, and a racer that speaks the protocol as the game does.
#pragma once
#include "net/datagram.h"
#include "platform/udp.h"

#include <cstdint>

// A socket on 127.0.0.1 that talks to the server's port.
struct TestClient {
    int socket = -1;
    UdpAddress self, server;
    TestClient() = default;
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;
    ~TestClient();
    int open(int port);
    void send(const uint8_t *data, int length);
    // The next datagram of type within seconds; its length, or -1.
    int take(int type, uint8_t *out, double seconds);
};

// A racer: through the handshake and restarts into the race, then states every 1/32 s; it
// counts the server's states and keeps its passage's acknowledgment.
struct LoopbackRacer {
    TestClient link;
    uint32_t slot = 160, cookie = 0, race = 0, start_tick = 0, server_tick = 0;
    int state = 0;         // the state it is in, numbered as the game numbers them
    int states_heard = 0;  // server states of its race
    int passage_acked = 0; // the reliable passage (sequence 0) was acknowledged
    double last_send = -1;

    void send_state_datagram(double now);
    void take(const uint8_t *d, int n);
    // Takes what came and sends what is due: a handshake datagram each 0.25 s, states each
    // 1/32 s.
    void step(double now);
};

// Seconds on the monotonic clock.
double seconds_now();
