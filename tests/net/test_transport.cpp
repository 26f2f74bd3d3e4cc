// The transport: address texts, error names, loopback datagrams and the delay queue.
#include "net/transport.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// Each case gives the text, whether net_resolve accepts it, and the host and port it must yield,
// with 19800 passed below as the port to use when the text names none. A bracketed IPv6 address
// loses its brackets and may take a port after them, while unbracketed text with several colons
// stays whole as the host. Ports must lie in 1..65535: "h:0", "h:-1", "h:70000" and a number too
// long for any integer are all refused.
TEST(NetResolve, AddressForms) {
    struct Case {
        const char *text;
        int ok;
        const char *host;
        int port;
    } cases[] = {
        {"h:20000", 1, "h", 20000},
        {"h", 1, "h", 19800},
        {"h:abc", 1, "h:abc", 19800}, // not a port: the whole text is the name
        {"h:", 1, "h:", 19800},
        {"[::1]:20000", 1, "::1", 20000},
        {"[::1]", 1, "::1", 19800},
        {"::1", 1, "::1", 19800}, // a bare IPv6 literal keeps its last group
        {"fe80::1:2", 1, "fe80::1:2", 19800},
        {"127.0.0.1:1", 1, "127.0.0.1", 1},
        {"h:65535", 1, "h", 65535},
        {"h:70000", 0, "", 0},
        {"h:0", 0, "", 0},
        {"h:-1", 0, "", 0},
        {"h:99999999999999999999", 0, "", 0},
        {"", 0, "", 0},
        {":20000", 0, "", 0},
        {"[::1", 0, "", 0},
        {"[::1]x", 0, "", 0},
        {"[::1]:x", 0, "", 0},
    };
    for (const Case &c : cases) {
        // Both buffers start empty, so a refusal that never wrote a reason into why fails the
        // check below.
        char host[64] = "", why[64] = "";
        int port = 0;
        int ok = net_resolve(c.text, 19800, host, sizeof host, &port, why);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_STREQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_NE(why[0], 0) << c.text << ": a refusal says why";
        }
    }
    // Four bytes cannot hold "longname" and its terminator, so the call must return 0 instead of
    // handing back a shortened host.
    char small[4], why[64];
    int port;
    EXPECT_EQ(net_resolve("longname", 19800, small, sizeof small, &port, why), 0);
}

// The expected names are the Windows socket error names; 0, EAGAIN and EINTR give no name at all,
// ECONNREFUSED shares ECONNRESET's name, and EBADF gets a fixed fallback text.
TEST(NetErrorName, ByErrno) {
    struct Case {
        int error;
        const char *name;
    } cases[] = {
        {0, nullptr},
        {EAGAIN, nullptr},
        {EINTR, nullptr},
        {EFAULT, "WSAEFAULT"},
        {EINVAL, "WSAEINVAL"},
        {EINPROGRESS, "WSAEINPROGRESS"},
        {ENOTSOCK, "WSAENOTSOCK"},
        {EMSGSIZE, "WSAEMSGSIZE"},
        {EOPNOTSUPP, "WSAEOPNOTSUPP"},
        {ENETDOWN, "WSAENETDOWN"},
        {ENETRESET, "WSAENETRESET"},
        {ECONNRESET, "WSAECONNRESET"},
        {ECONNREFUSED, "WSAECONNRESET"},
        {EISCONN, "WSAEISCONN"},
        {ESHUTDOWN, "WSAESHUTDOWN"},
        {ETIMEDOUT, "WSAETIMEDOUT"},
        {EBADF, "Programmer too lazy error"},
    };
    for (const Case &c : cases) {
        const char *name = net_error_name(c.error);
        // A null expectation is compared as a pointer, since the call must return nullptr rather
        // than an empty string.
        if (!c.name)
            EXPECT_EQ(name, nullptr) << c.error;
        else
            EXPECT_STREQ(name, c.name) << c.error;
    }
}

// A lookup of a literal address on its own thread, waited for by polling.
static int lookup(const char *host, int port, UdpAddress *out) {
    UdpLookup *l = udp_lookup_start(host, port);
    // -1 marks a lookup that never started, which keeps it apart from a finished lookup that found
    // zero addresses.
    if (!l) return -1;
    int count = 0;
    const char *error = nullptr;
    // A nonzero poll result means the lookup is finished; 5000 waits of one millisecond bound the
    // whole lookup to about five seconds.
    for (int i = 0; i < 5000 && !udp_lookup_poll(l, out, &count, &error); i++)
        udp_wait(-1, 1); // a millisecond, not a busy loop
    // The lookup is ended even when it never finished, and the caller then sees a count of 0.
    udp_lookup_end(l);
    return count;
}

// Sends "ping" from a connected client to a loopback server and back, and a datagram too
// long for the client's buffer, which comes whole in its length and is seen as such.
static void round_trip(int family) {
    UdpAddress server_address;
    // The server socket is bound on the family's loopback address, and the port it got is written
    // to server_address.
    int server = udp_open_loopback(family, &server_address);
    ASSERT_GE(server, 0);
    char text[64];
    udp_address_text(&server_address, text, sizeof text);
    UdpAddress found[UDP_LOOKUP_MAX];
    const char *literal = family == UDP_FAMILY_V6 ? "::1" : "127.0.0.1";
    // Looking up the literal must find the server's own address, port included, because the client
    // connects to found[0].
    ASSERT_GE(lookup(literal, server_address.port, found), 1) << text;
    ASSERT_TRUE(udp_address_equal(&found[0], &server_address)) << text;
    // This socket is opened toward one address, so udp_send below needs no destination.
    int client = udp_open(&found[0]);
    ASSERT_GE(client, 0);
    ASSERT_EQ(udp_send(client, "ping", 4), 4);
    ASSERT_EQ(udp_wait(server, 2000), 1);
    uint8_t buffer[NET_MAX_DATAGRAM];
    UdpAddress from;
    ASSERT_EQ(udp_receive(server, buffer, sizeof buffer, &from), 4);
    EXPECT_EQ(memcmp(buffer, "ping", 4), 0);
    std::vector<uint8_t> big(2000, 7);
    ASSERT_EQ(udp_send_to(server, big.data(), (int)big.size(), &from), 2000);
    // Sending "pong" after the long datagram lets the second receive show that the long one was
    // taken out whole, with no remainder left in the queue.
    ASSERT_EQ(udp_send_to(server, "pong", 4, &from), 4);
    ASSERT_EQ(udp_wait(client, 2000), 1);
    EXPECT_EQ(udp_receive(client, buffer, sizeof buffer, &from), 2000) << "the whole length";
    EXPECT_TRUE(udp_address_equal(&from, &server_address));
    ASSERT_EQ(udp_wait(client, 2000), 1);
    EXPECT_EQ(udp_receive(client, buffer, sizeof buffer, &from), 4);
    // With both datagrams read the queue is empty, and a last errno of 0 tells this would-block
    // result apart from a real failure.
    EXPECT_EQ(udp_receive(client, buffer, sizeof buffer, &from), -1);
    EXPECT_EQ(udp_last_errno(), 0) << "nothing waiting is not an error";
    udp_close(client);
    udp_close(server);
}

TEST(Udp, LoopbackV4) {
    round_trip(UDP_FAMILY_V4);
}

TEST(Udp, LoopbackV6) {
    UdpAddress a;
    int probe = udp_open_loopback(UDP_FAMILY_V6, &a);
    if (probe < 0) GTEST_SKIP() << "no ::1 on this machine";
    udp_close(probe);
    round_trip(UDP_FAMILY_V6);
}

TEST(Udp, ClosedPortIsReported) {
    UdpAddress a;
    int gone = udp_open_loopback(UDP_FAMILY_V4, &a);
    ASSERT_GE(gone, 0);
    // The send goes to a loopback port where nothing listens, so the error comes back on the
    // client socket and the receive fails with the name ECONNREFUSED maps to.
    udp_close(gone); // nobody listens on a's port now
    int client = udp_open(&a);
    ASSERT_GE(client, 0);
    ASSERT_EQ(udp_send(client, "x", 1), 1);
    udp_wait(client, 2000);
    uint8_t buffer[16];
    UdpAddress from;
    EXPECT_EQ(udp_receive(client, buffer, sizeof buffer, &from), -1);
    EXPECT_STREQ(net_error_name(udp_last_errno()), "WSAECONNRESET");
    udp_close(client);
}

// A script of datagrams the delay queue reads instead of a socket.
struct Script {
    std::vector<std::vector<uint8_t>> datagrams; // still to come, in order
    size_t next = 0;
};

// Acts like a nonblocking socket: -1 once the script is used up; otherwise it copies at most room
// bytes but returns the full length, so the queue can see that a datagram was too long, and it
// clears the sender address.
static int script_receive(void *context, uint8_t *buffer, int room, UdpAddress *from) {
    Script *s = (Script *)context;
    if (s->next >= s->datagrams.size()) return -1;
    const std::vector<uint8_t> &d = s->datagrams[s->next++];
    memcpy(buffer, d.data(), d.size() < (size_t)room ? d.size() : (size_t)room);
    memset(from, 0, sizeof *from);
    return (int)d.size();
}

// The first four bytes carry n in host byte order and the rest are zeros, so a receiver reads n
// back with memcpy.
static std::vector<uint8_t> numbered(int n, size_t length = 4) {
    std::vector<uint8_t> d(length, 0);
    memcpy(d.data(), &n, 4);
    return d;
}

// The lag is 100 ms with no loss. The call at 10.0 fills the queue from the script, so all 1024
// entries are due near 10.1. At 10.2 they come out in order, and the calls also read the last 76
// as room frees; those are due about 10.3 and come out at 10.5.
TEST(FakeLag, DelaysInOrderAndCapsTheQueue) {
    FakeLag q = {};
    fake_lag_configure(&q, 100, 0);
    EXPECT_TRUE(fake_lag_active(&q));
    Script s;
    for (int i = 0; i < 1100; i++) s.datagrams.push_back(numbered(i));
    uint8_t out[NET_MAX_DATAGRAM];
    UdpAddress from;
    EXPECT_EQ(fake_lag_receive(&q, 10.0, script_receive, &s, out, &from), -1);
    EXPECT_EQ(q.count, 1024) << "the queue holds 1024";
    EXPECT_EQ(s.next, 1024u) << "the rest wait in the socket";
    EXPECT_EQ(fake_lag_receive(&q, 10.1, script_receive, &s, out, &from), -1) << "not yet";
    int got = 0, last = -1;
    while (fake_lag_receive(&q, 10.2, script_receive, &s, out, &from) == 4) {
        int n;
        memcpy(&n, out, 4);
        EXPECT_EQ(n, last + 1);
        last = n;
        got++;
    }
    EXPECT_EQ(got, 1024) << "those that came later are not due yet";
    while (fake_lag_receive(&q, 10.5, script_receive, &s, out, &from) == 4) got++;
    EXPECT_EQ(got, 1100);
    fake_lag_free(&q);
}

TEST(FakeLag, ClampsLossAndDropsLongDatagrams) {
    FakeLag q = {};
    fake_lag_configure(&q, 5000, 0);
    // The lag is stored in seconds and capped at one second; the next call clamps a negative lag
    // to 0 and a loss above 100 to 100.
    EXPECT_DOUBLE_EQ(q.lag, 1.0);
    fake_lag_configure(&q, -5, 300);
    EXPECT_EQ(q.lag, 0.0);
    EXPECT_EQ(q.loss, 100);
    fake_lag_configure(&q, 0, 0);
    EXPECT_FALSE(fake_lag_active(&q));

    // With 10 ms of lag, the 2000- and 1024-byte datagrams are dropped on arrival and only the
    // 1023-byte one is delivered, after which the queue is empty.
    fake_lag_configure(&q, 10, 0);
    Script s;
    s.datagrams.push_back(numbered(1, 2000));
    s.datagrams.push_back(numbered(2, 1024));
    s.datagrams.push_back(numbered(3, 1023));
    uint8_t out[NET_MAX_DATAGRAM];
    UdpAddress from;
    fake_lag_receive(&q, 0, script_receive, &s, out, &from);
    EXPECT_EQ(fake_lag_receive(&q, 1, script_receive, &s, out, &from), 1023);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(q.count, 0);
    fake_lag_free(&q);
}

TEST(FakeLag, LossOfAHundredPassesAboutOneInFiveHundred) {
    struct Case {
        int loss;
        double low, high; // share delivered
    } cases[] = {{100, 0.001, 0.003}, {20, 0.77, 0.83}, {0, 1.0, 1.0}};
    // A loss of 100 still lets a small share through, between 0.1 and 0.3 percent, 20 delivers
    // about four in five, and 0 delivers every datagram.
    for (const Case &c : cases) {
        FakeLag q = {};
        fake_lag_configure(&q, 0, c.loss);
        q.loss = c.loss;
        Script s, none;
        const int total = 200000;
        s.datagrams.assign(1, numbered(0));
        int delivered = 0;
        uint8_t out[NET_MAX_DATAGRAM];
        UdpAddress from;
        for (int i = 0; i < total; i++) {
            // Rewinding next feeds the same datagram once per round, and the empty script none
            // makes the draining calls add nothing, so each round can deliver at most one
            // datagram.
            s.next = 0; // one datagram a call
            double now = i;
            fake_lag_receive(&q, now, script_receive, &s, out, &from);
            while (fake_lag_receive(&q, now + 0.5, script_receive, &none, out, &from) >= 0)
                delivered++;
        }
        double share = (double)delivered / total;
        EXPECT_GE(share, c.low) << c.loss;
        EXPECT_LE(share, c.high) << c.loss;
        fake_lag_free(&q);
    }
}
