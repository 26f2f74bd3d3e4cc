// Server sockets on loopback: binding by address and family, IPv4 peers of a dual-stack
// socket, and batched receive and send on both the batched and the one-by-one path.
#include "platform/udp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

UdpAddress loopback(int family, int port) {
    UdpAddress a;
    EXPECT_EQ(udp_address_parse(family == UDP_FAMILY_V6 ? "::1" : "127.0.0.1", port, &a), 1);
    return a;
}

int ipv6_loopback_works() {
    UdpAddress bound;
    int fd = udp_open_loopback(UDP_FAMILY_V6, &bound);
    udp_close(fd);
    return fd >= 0;
}

TEST(UdpBind, AddressesAndPorts) {
    struct Case {
        const char *address;
        int port;
        int family;   // of the bound address; NONE: refused
        int needs_v6; // skipped without IPv6 loopback
    } kCases[] = {
        {"127.0.0.1", 0, UDP_FAMILY_V4, 0},
        {"::1", 0, UDP_FAMILY_V6, 1},
        {"localhost", 0, UDP_FAMILY_NONE, 0},
        {"127.0.0.1", 70000, UDP_FAMILY_NONE, 0},
        {"127.0.0.1", -1, UDP_FAMILY_NONE, 0},
        {"", 0, -1, 0}, // either family: IPv6 with IPv4 mapped, or IPv4 alone
    };
    int v6 = ipv6_loopback_works();
    for (const Case &c : kCases) {
        if (c.needs_v6 && !v6) {
            printf("skipping %s: no IPv6 loopback on this machine\n", c.address);
            continue;
        }
        UdpAddress bound;
        memset(&bound, 0x55, sizeof bound);
        int fd = udp_open_bound(c.address, c.port, &bound);
        if (c.family == UDP_FAMILY_NONE) {
            EXPECT_EQ(fd, -1) << c.address << " " << c.port;
            EXPECT_EQ(udp_last_errno(), EINVAL) << c.address;
            continue;
        }
        ASSERT_GE(fd, 0) << c.address << ": " << strerror(udp_last_errno());
        if (c.family != -1) {
            EXPECT_EQ(bound.family, c.family) << c.address;
        }
        EXPECT_NE(bound.port, 0) << c.address; // port 0: the system picked one
        // The port is taken: a second socket on it is refused.
        UdpAddress again;
        char text[16];
        snprintf(text, sizeof text, "%s", c.address);
        EXPECT_EQ(udp_open_bound(text, bound.port, &again), -1) << c.address;
        udp_close(fd);
    }
}

TEST(UdpBind, EveryAddressAnswersAnIpv4PeerAsIpv4) {
    UdpAddress server_addr, client_addr;
    int server = udp_open_bound("", 0, &server_addr);
    ASSERT_GE(server, 0) << strerror(udp_last_errno());
    int client = udp_open_loopback(UDP_FAMILY_V4, &client_addr);
    ASSERT_GE(client, 0);
    UdpAddress to = loopback(UDP_FAMILY_V4, server_addr.port);
    ASSERT_EQ(udp_send_to(client, "ping", 4, &to), 4);
    ASSERT_EQ(udp_wait(server, 2000), 1);
    uint8_t buf[16];
    UdpDatagram d = {buf, sizeof buf, 0, 0, {}};
    ASSERT_EQ(udp_receive_batch(server, &d, 1), 1);
    EXPECT_EQ(d.length, 4);
    // Seen as the IPv4 address it is, not "::ffff:127.0.0.1".
    EXPECT_TRUE(udp_address_equal(&d.peer, &client_addr));
    char text[64];
    udp_address_text(&d.peer, text, sizeof text);
    EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(client_addr.port));
    // And the reply reaches it.
    UdpDatagram reply = {(uint8_t *)"pong", 0, 4, 0, d.peer};
    ASSERT_EQ(udp_send_batch(server, &reply, 1), 1);
    ASSERT_EQ(udp_wait(client, 2000), 1);
    UdpAddress from;
    ASSERT_EQ(udp_receive(client, buf, sizeof buf, &from), 4);
    EXPECT_EQ(memcmp(buf, "pong", 4), 0);
    udp_close(client);
    udp_close(server);
}

// The datagram k of a run: its length and bytes tell it apart from every other.
std::vector<uint8_t> numbered(int k) {
    std::vector<uint8_t> d((size_t)(1 + k % 50));
    for (size_t i = 0; i < d.size(); i++) d[i] = (uint8_t)(k * 7 + i);
    return d;
}

class UdpBatch : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { g_udp_batch_plain = GetParam(); }
    void TearDown() override { g_udp_batch_plain = 0; }
};

TEST_P(UdpBatch, ReceivesAndSendsWholeRunsInOrder) {
    const int kCount = 100, kRoom = 40;
    int families[] = {UDP_FAMILY_V4, UDP_FAMILY_V6};
    for (int family : families) {
        if (family == UDP_FAMILY_V6 && !ipv6_loopback_works()) {
            printf("skipping IPv6: no ::1 on this machine\n");
            continue;
        }
        UdpAddress a_addr, b_addr;
        int a = udp_open_loopback(family, &a_addr);
        int b = udp_open_loopback(family, &b_addr);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);

        // Nothing waits: zero, not an error.
        uint8_t store[kCount][64];
        UdpDatagram items[kCount];
        for (int k = 0; k < kCount; k++) items[k] = {store[k], kRoom, 0, 0, {}};
        EXPECT_EQ(udp_receive_batch(b, items, kCount), 0);
        EXPECT_EQ(udp_last_errno(), 0);

        // a sends the run as one batch; b takes it in batches of at most 64.
        std::vector<std::vector<uint8_t>> sent;
        UdpDatagram out[kCount];
        for (int k = 0; k < kCount; k++) {
            sent.push_back(numbered(k));
            out[k] = {sent[k].data(), 0, (int)sent[k].size(), 0, b_addr};
        }
        ASSERT_EQ(udp_send_batch(a, out, kCount), kCount);
        int got = 0;
        for (int round = 0; round < 20 && got < kCount; round++) {
            if (!udp_wait(b, 1000)) break;
            int n = udp_receive_batch(b, items + got, kCount - got < 64 ? kCount - got : 64);
            ASSERT_GE(n, 0);
            got += n;
        }
        ASSERT_EQ(got, kCount);
        for (int k = 0; k < kCount; k++) {
            int whole = (int)sent[k].size();
            EXPECT_EQ(items[k].truncated, whole > kRoom) << k;
            EXPECT_EQ(items[k].length, whole > kRoom ? kRoom : whole) << k;
            EXPECT_EQ(memcmp(items[k].data, sent[k].data(), (size_t)items[k].length), 0) << k;
            EXPECT_TRUE(udp_address_equal(&items[k].peer, &a_addr)) << k;
        }
        udp_close(a);
        udp_close(b);
    }
}

TEST_P(UdpBatch, ErrorsAreReported) {
    uint8_t buf[8];
    UdpDatagram d = {buf, sizeof buf, 0, 0, {}};
    EXPECT_EQ(udp_receive_batch(-1, &d, 1), -1);
    EXPECT_EQ(udp_last_errno(), EBADF);
    d.length = 1;
    d.peer = loopback(UDP_FAMILY_V4, 9);
    EXPECT_EQ(udp_send_batch(-1, &d, 1), 0);
    EXPECT_EQ(udp_last_errno(), EBADF);
}

INSTANTIATE_TEST_SUITE_P(Paths, UdpBatch, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param ? "OneByOne" : "Batched");
                         });

} // namespace
