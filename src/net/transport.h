// The transport under the race-server client: server address texts, socket error names
// and the test delay-and-loss queue in front of the socket.
#pragma once
#include "platform/udp.h"
#include <cstdint>

enum {
    NET_DEFAULT_PORT = 19800, // the race server's port when the address names none
    NET_MAX_DATAGRAM = 1023,  // longest datagram handled; a longer one is dropped
    FAKE_LAG_SLOTS = 1024     // datagrams the delay queue holds
};

// Splits a server address into host and port: "host:port", "host" (default port),
// "[v6]:port", "[v6]" and a bare IPv6 literal such as "::1" (default port). Text after
// the last ":" that is not a number belongs to the host ("h:abc" is looked up whole).
// 0 for an empty host, a port outside 1..65535 or a host too long for host_room; the
// reason then goes into why (at least 64 bytes).
int net_resolve(const char *text, int default_port, char *host, int host_room, int *port,
                char *why);
// The short name players see for a socket error (errno): "WSAECONNRESET" for a refused
// or reset port, "WSAEMSGSIZE", ... and "Programmer too lazy error" for the rest. Null
// for 0, would-block and interrupted, which are not errors.
const char *net_error_name(int error);

// Where the delay queue takes datagrams from: the socket, or a test's script.
typedef int (*NetReceiveFn)(void *context, uint8_t *buffer, int room, UdpAddress *from);

struct FakeLagSlot {
    double stamp;    // clock time it was taken from the socket
    int length;      // bytes in data
    UdpAddress from; // the sender
    uint8_t data[NET_MAX_DATAGRAM];
};

// The "--fake-lag" / "--fake-loss" queue: a ring in arrival order. Its drops come from its
// own generator, so testing lag never moves the simulation's random numbers.
struct FakeLag {
    double lag;          // seconds each datagram is held, 0..1
    int loss;            // percentage dropped, 0..100
    uint32_t draw_state; // the drop generator's state
    int head;            // oldest slot
    int count;           // slots in use
    FakeLagSlot *slots;  // FAKE_LAG_SLOTS, allocated on first use
};

// Sets the delay (milliseconds, clamped to 0..1000) and loss (clamped to 0..100); the
// generator starts afresh.
void fake_lag_configure(FakeLag *q, double lag_ms, int loss);
// 1 when the queue stands between the socket and the client.
int fake_lag_active(const FakeLag *q);
// Fills the queue from receive while it has room, then hands over the oldest datagram
// once it has waited the delay: its length, or -1 with nothing due. A datagram over
// NET_MAX_DATAGRAM bytes never enters.
int fake_lag_receive(FakeLag *q, double now, NetReceiveFn receive, void *context, uint8_t *out,
                     UdpAddress *from);
void fake_lag_free(FakeLag *q);
