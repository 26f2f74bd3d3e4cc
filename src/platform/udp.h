// Datagram sockets and host-name lookup over the operating system's socket layer.
#pragma once
#include <cstdint>

enum {
    UDP_FAMILY_NONE = 0, // an empty address
    UDP_FAMILY_V4 = 4,
    UDP_FAMILY_V6 = 6,
    UDP_LOOKUP_MAX = 8 // addresses one lookup keeps
};

// One socket address in a form that needs no socket header to read or compare.
struct UdpAddress {
    int family;        // UDP_FAMILY_*
    uint16_t port;     // host byte order
    uint8_t bytes[16]; // the 4 bytes of IPv4 or the 16 of IPv6, network order
    uint32_t scope;    // IPv6 scope id, 0 otherwise
};

// A lookup running on its own thread. The caller polls it and ends it with udp_lookup_end
// whether or not it finished; the thread frees what is left when it returns.
struct UdpLookup;

// 1 when both addresses are the same family, port and address.
int udp_address_equal(const UdpAddress *a, const UdpAddress *b);
// "1.2.3.4:5" or "[::1]:5" into out (at least 64 bytes).
void udp_address_text(const UdpAddress *a, char *out, int room);

// Starts resolving host (a name, an IPv4 or an IPv6 literal) for datagrams to port.
// Null when no thread could be started.
UdpLookup *udp_lookup_start(const char *host, int port);
// 0 while running; 1 once done, with up to UDP_LOOKUP_MAX addresses copied into out and
// their number in *count (0: the name did not resolve). *error gets the resolver's text.
int udp_lookup_poll(UdpLookup *lookup, UdpAddress *out, int *count, const char **error);
// Gives the lookup up: it is freed now when done, else by its thread when it returns.
void udp_lookup_end(UdpLookup *lookup);

// A non-blocking datagram socket connected to peer, so that the system reports a closed
// port on the next receive. The handle, or -1 with udp_last_errno set.
int udp_open(const UdpAddress *peer);
// A non-blocking datagram socket bound to the loopback address of the family on a port
// the system picks (servers in tests); its address into *bound. -1 on failure.
int udp_open_loopback(int family, UdpAddress *bound);
// An IPv4 or IPv6 literal ("10.0.0.1", "::1") with port into *out; 0 when it is neither.
int udp_address_parse(const char *text, int port, UdpAddress *out);
// A non-blocking datagram socket bound to address (an IPv4 or IPv6 literal) and port (0:
// the system picks one). An empty address takes every address: IPv6 with IPv4 mapped onto
// it, or IPv4 alone where the system has no IPv6. The bound address into *bound; -1 on
// failure with udp_last_errno set (EINVAL for an address that is no literal).
int udp_open_bound(const char *address, int port, UdpAddress *bound);
// Sends to the connected peer. The byte count, or -1 (udp_last_errno 0 when it would
// block or was interrupted).
int udp_send(int socket, const void *data, int length);
// Sends to an address (unconnected sockets). As udp_send.
int udp_send_to(int socket, const void *data, int length, const UdpAddress *to);
// Takes one waiting datagram: at most room bytes into buffer, the sender into *from. The
// datagram's whole length (which may exceed room), or -1: nothing waits (udp_last_errno
// 0) or an error (udp_last_errno set).
int udp_receive(int socket, void *buffer, int room, UdpAddress *from);
// Waits at most ms milliseconds for a datagram to wait on socket; 1 when one does.
int udp_wait(int socket, int ms);
void udp_close(int socket);

// One datagram of a batch: the caller's buffer, its length and the peer.
struct UdpDatagram {
    uint8_t *data;   // receive: room bytes to fill; send: length bytes to send
    int room;        // receive: the buffer's size
    int length;      // receive: bytes stored; send: bytes to send
    int truncated;   // receive: 1 when the datagram was longer than room (and cut)
    UdpAddress peer; // receive: the sender; send: the destination
};
// Takes up to count waiting datagrams in one call where the system can (recvmmsg), else
// one by one. The number taken (0 when nothing waits), or -1 on an error before the first.
int udp_receive_batch(int socket, UdpDatagram *items, int count);
// Sends count datagrams in one call where the system can (sendmmsg), else one by one. The
// number sent before the first that would block or failed.
int udp_send_batch(int socket, const UdpDatagram *items, int count);
// Tests: 1 makes the batch calls take their one-by-one path.
extern int g_udp_batch_plain;
// The errno of the last failed call of this thread, 0 after would-block or interrupted.
int udp_last_errno();
