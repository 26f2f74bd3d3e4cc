// The server side of the shared datagram codecs: golden bytes of every server datagram,
// the checked reading of every client datagram, the password proof.
#include "net/datagram.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// Writes two lowercase hex digits per byte, high nibble first, so 0x3f becomes "3f" and a built
// datagram can be compared with a golden string.
static std::string hex(const uint8_t *p, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

TEST(ServerWire, EveryServerDatagramHasItsBytes) {
    uint8_t digest[20];
    for (int i = 0; i < 20; i++) digest[i] = (uint8_t)i;
    uint8_t record[PACKED_STATE_SIZE];
    for (int i = 0; i < PACKED_STATE_SIZE; i++) record[i] = (uint8_t)(0xa0 + i);
    uint8_t payload[3] = {'h', 'i', '!'};
    struct Case {
        const char *name;
        // All builders share one signature so the loop can hand the same digest, record and
        // payload to every case; each lambda reads only the inputs it needs.
        int (*build)(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *);
        const char *bytes;
    } cases[] = {
        {"server full",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             return net_build_server_full(o);
         },
         "01"},
        {"welcome",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             // Multi-byte fields go out little-endian: type 02, 63 as "3f000000", then 0xa1b2c3d4
             // as "d4c3b2a1", then four bytes the builder adds on its own.
             return net_build_welcome(o, 63, 0xa1b2c3d4);
         },
         "023f000000d4c3b2a105000000"},
        {"race info",
         [](uint8_t *o, const uint8_t *dg, const uint8_t *, const uint8_t *) {
             // Traced: 04, 2 as "02000000", 0x10000 as "00000100", 3 as "03000000", 769 (0x301) as
             // "01030000", then the 20 digest bytes, then "ab" as "6162" with no length and no
             // terminator.
             return net_build_race_info(o, 2, 0x10000, 3, 769, dg, "ab");
         },
         "0402000000000001000300000001030000"
         "000102030405060708090a0b0c0d0e0f10111213"
         "6162"},
        {"racer",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             // The text goes out raw after the two 32-bit fields ("4d0a370a4e"), so an empty text
             // leaves just the 9-byte head, as in the next case.
             return net_build_racer(o, NET_RACER, 2, 5, "M\n7\nN");
         },
         "0602000000050000004d0a370a4e"},
        {"your entry",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             return net_build_racer(o, NET_YOUR_ENTRY, 2, 160, "");
         },
         "0802000000a0000000"},
        {"race running",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             // 300 is 0x12c, giving "2c010000"; 296 is 0x128, giving "28010000".
             return net_build_race_running(o, 2, 300, 296);
         },
         "0a020000002c01000028010000"},
        {"notice",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             return net_build_notice(o, 7);
         },
         "0d07000000"},
        {"restart",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             return net_build_restart(o, 9);
         },
         "0e09000000"},
        {"disconnected",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             return net_build_disconnected(o);
         },
         "0f"},
        {"refusal",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             return net_build_refusal(o, "No");
         },
         "104e6f"},
        {"reliable",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *p) {
             // Sequence 258 (0x102) becomes "02010000", then the kind as one byte, then the three
             // payload bytes "686921".
             return net_build_server_reliable(o, 258, NET_KIND_TEXT, p, 3);
         },
         "110201000013686921"},
        {"reliable ack",
         [](uint8_t *o, const uint8_t *, const uint8_t *, const uint8_t *) {
             return net_build_server_reliable_ack(o, 258);
         },
         "1202010000"},
    };
    for (const Case &c : cases) {
        uint8_t out[NET_DATAGRAM_MAX];
        int n = c.build(out, digest, record, payload);
        EXPECT_EQ(hex(out, n), c.bytes) << c.name;
        // Right bytes are not enough: the client's own size check must also accept each datagram,
        // or it is dropped before any parsing.
        EXPECT_TRUE(net_datagram_fits(out, n)) << c.name << ": the client would drop it";
    }
}

TEST(ServerWire, StateRecordsCarrySlotPingTickAndRecord) {
    uint8_t record[PACKED_STATE_SIZE];
    for (int i = 0; i < PACKED_STATE_SIZE; i++) record[i] = (uint8_t)i;
    uint8_t out[NET_DATAGRAM_MAX];
    int n = net_build_server_state(out, 4, 1000, 996);
    // The head is 17 bytes, and its last four, at offset 13, hold the record count.
    EXPECT_EQ(n, 17);
    EXPECT_EQ(net_get32(out + 13), 0u); // k = 0: the clock flows without records
    for (int k = 0; k < NET_STATE_RECORDS; k++)
        n = net_state_add(out, n, (uint32_t)k + 60, 5, 990 + k, record);
    EXPECT_EQ(n, 17 + NET_STATE_RECORDS * NET_RECORD_BYTES);
    EXPECT_LE(n, NET_DATAGRAM_MAX);
    EXPECT_EQ(net_get32(out + 13), (uint32_t)NET_STATE_RECORDS);
    // Record 5 is the one added with k = 5 (slot 65, tick 995), and 47 is its byte offset step
    // here.
    const uint8_t *r = out + 17 + 47 * 5;
    // The first word packs the slot in its low 6 bits and the next value above them: 65 & 63 = 1,
    // and 5 sits from bit 6 up.
    EXPECT_EQ(net_get32(r) & 63, (65u & 63)); // slot 65 wraps into 6 bits
    EXPECT_EQ(net_get32(r) >> 6, 5u);
    EXPECT_EQ(net_get32(r + 4), 995u);
    EXPECT_EQ(memcmp(r + 8, record, PACKED_STATE_SIZE), 0);
    EXPECT_TRUE(net_datagram_fits(out, n));
}

// The one length each client datagram may have (client info and reliable: the least).
static int client_length(int type) {
    switch (type) {
    case NET_HELLO:
    case NET_TRACK_ACK:
    case NET_READY:
    case NET_RESTART_REQUEST:
    case NET_RESTART:
    case NET_RELIABLE_ACK:
        return 13;
    case NET_BIKE_ACK:
        return 17;
    case NET_STATE:
        return 60;
    case NET_DISCONNECT:
        return 9;
    case NET_CLIENT_INFO:
        return 41;
    case NET_RELIABLE:
        return 14;
    default:
        return -1;
    }
}

TEST(ServerWire, ClientDatagramsAreReadOnlyAtTheirLengths) {
    // Covers every type from 0 to 19 at each length from 0 to 64, plus 1024 just past the
    // open-ended limit.
    for (int type = 0; type < 20; type++) {
        std::vector<int> lengths;
        for (int n = 0; n <= 64; n++) lengths.push_back(n);
        lengths.push_back(1024);
        for (int n : lengths) {
            // A zero-length case still allocates one byte so the type can be written, while the
            // parser is told the length is 0.
            Bytes d((size_t)(n > 0 ? n : 1), 0);
            d[0] = (uint8_t)type;
            NetClientDatagram p;
            int want = client_length(type);
            int open_ended = type == NET_CLIENT_INFO || type == NET_RELIABLE;
            // Fixed types pass only at their exact length, for example NET_STATE only at 60;
            // client info passes from 41 up to 1023, so 40 and 1024 both fail.
            int ok = want > 0 && (open_ended ? n >= want && n <= 1023 : n == want);
            EXPECT_EQ(net_parse_client(d.data(), n, &p), ok) << "type " << type << " length " << n;
        }
    }
}

TEST(ServerWire, ClientFieldsAreReadFromTheirOffsets) {
    uint8_t b[NET_DATAGRAM_MAX];
    uint8_t record[PACKED_STATE_SIZE] = {9};
    NetClientDatagram d;
    ASSERT_TRUE(net_parse_client(b, net_build_hello(b, 1), &d));
    EXPECT_EQ(d.value, 1u);
    EXPECT_EQ(d.extra, (uint32_t)NET_CLIENT_VERSION);
    ASSERT_TRUE(net_parse_client(b, net_build_client_info(b, 3, 77, 0xabcdef, "M\n1\nN"), &d));
    EXPECT_EQ(d.slot, 3u);
    EXPECT_EQ(d.cookie, 77u);
    EXPECT_EQ(d.value, 0xabcdefu);
    // The text is a pointer and a length with no terminator, so it is compared through
    // text_length.
    EXPECT_EQ(std::string((const char *)d.text, (size_t)d.text_length), "M\n1\nN");
    ASSERT_TRUE(net_parse_client(b, net_build_bike_ack(b, 3, 77, 4, 12), &d));
    EXPECT_EQ(d.value, 4u);
    EXPECT_EQ(d.extra, 12u);
    ASSERT_TRUE(net_parse_client(b, net_build_state(b, 3, 77, 4, 500, 504, record), &d));
    EXPECT_EQ(d.server_tick, 500u);
    EXPECT_EQ(d.local_tick, 504u);
    EXPECT_EQ(d.record[0], 9);
    uint8_t event[12] = {};
    ASSERT_TRUE(
        net_parse_client(b, net_build_reliable(b, 3, 77, 8, NET_KIND_EVENTS, event, 12), &d));
    EXPECT_EQ(d.kind, NET_KIND_EVENTS);
    EXPECT_EQ(d.value, 8u);
    // A timing event is exactly one entry.
    EXPECT_FALSE(
        net_parse_client(b, net_build_reliable(b, 3, 77, 8, NET_KIND_EVENTS, event, 11), &d));
    // One byte past NET_RELIABLE_MAX, so the oversized build below has bytes to copy; the parser
    // takes the maximum and refuses one more.
    uint8_t chat[NET_RELIABLE_MAX + 1] = {};
    EXPECT_TRUE(net_parse_client(
        b, net_build_reliable(b, 3, 77, 8, NET_KIND_TEXT, chat, NET_RELIABLE_MAX), &d));
    EXPECT_FALSE(net_parse_client(
        b, net_build_reliable(b, 3, 77, 8, NET_KIND_TEXT, chat, NET_RELIABLE_MAX + 1), &d));
}

TEST(ServerWire, ProofMatchesTheDigestTestVector) {
    // RIPEMD-160("message digest") = 5d0689ef 49d2fae5 ...: the password "message di"
    // followed by the cookie's bytes "gest" gives that message; the proof is bytes 3..0.
    uint32_t cookie = 'g' | 'e' << 8 | 's' << 16 | (uint32_t)'t' << 24;
    // The proof is the digest's first four bytes read high byte first: 5d 06 89 ef gives
    // 0x5d0689ef.
    EXPECT_EQ(net_password_proof("message di", cookie), 0x5d0689efu);
}
