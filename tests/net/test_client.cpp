// The race-server client: its datagrams byte for byte, each state against each server
// datagram, the reliable messages and the timed ends of a connection.
#include "data/ripemd160.h"
#include "data/tick.h"
#include "net/chat.h"
#include "net_fixture.h"

#include <cstring>
#include <gtest/gtest.h>

// Wraps the first n bytes a builder wrote, so builder results compare directly with concat.
static Bytes built(const uint8_t *d, int n) {
    return Bytes(d, d + n);
}

static Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each builder's output is compared with its expected layout; every multi-byte field is a
// little-endian word as u32le writes it.
TEST(NetDatagram, ClientDatagramsByteForByte) {
    uint8_t d[NET_MAX_DATAGRAM];
    EXPECT_EQ(built(d, net_build_hello(d, 0)), concat({{0}, u32le(0), u32le(0), u32le(11)}));
    EXPECT_EQ(built(d, net_build_hello(d, 1)), concat({{0}, u32le(1), u32le(0), u32le(11)}));
    // Type 3: slot, cookie, proof, 28 zero bytes, then the description text, unterminated.
    Bytes info = concat({{3}, u32le(5), u32le(0x01020304), u32le(0), Bytes(28, 0)});
    info.insert(info.end(), {'M', 'X', '\n', '7', '\n', 'A', 'n', 'n'});
    EXPECT_EQ(built(d, net_build_client_info(d, 5, 0x01020304, 0, "MX\n7\nAnn")), info);
    EXPECT_EQ(built(d, net_build_short(d, 5, 5, 77, 9)),
              concat({{5}, u32le(5), u32le(77), u32le(9)}));
    EXPECT_EQ(built(d, net_build_bike_ack(d, 5, 77, 9, 3)),
              concat({{7}, u32le(5), u32le(77), u32le(9), u32le(3)}));
    uint8_t record[PACKED_STATE_SIZE];
    memset(record, 0x5a, sizeof record);
    EXPECT_EQ(built(d, net_build_state(d, 5, 77, 9, 2000, 1996, record)),
              concat({{11},
                      u32le(5),
                      u32le(77),
                      u32le(9),
                      u32le(2000),
                      u32le(1996),
                      Bytes(PACKED_STATE_SIZE, 0x5a)}));
    EXPECT_EQ(built(d, net_build_disconnect(d, 5, 77)), concat({{15}, u32le(5), u32le(77)}));
    const uint8_t chat[2] = {'h', 'i'};
    EXPECT_EQ(built(d, net_build_reliable(d, 5, 77, 3, 19, chat, 2)),
              concat({{17}, u32le(5), u32le(77), u32le(3), {19, 'h', 'i'}}));
    EXPECT_EQ(built(d, net_build_reliable_ack(d, 5, 77, 3)),
              concat({{18}, u32le(5), u32le(77), u32le(3)}));

    // The proof: digest bytes 3, 2, 1, 0 over the password and the cookie's bytes.
    Ripemd160 ctx;
    // The ten bytes hashed are "secret" followed by cookie 0x01020304 in little-endian order.
    // Bytes 9 to 12 of the client info hold the proof, right after type, slot and cookie.
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, "secret\x04\x03\x02\x01", 10);
    uint8_t digest[20];
    ripemd160_final(&ctx, digest);
    uint32_t proof = net_password_proof("secret", 0x01020304);
    net_build_client_info(d, 5, 0x01020304, proof, "");
    EXPECT_EQ(Bytes(d + 9, d + 13), Bytes({digest[3], digest[2], digest[1], digest[0]}));
}

// For each type, one byte below the shortest is refused, while the shortest and 1023 bytes are
// accepted. A 1024-byte datagram is refused whatever its type, so 1023 is the largest that fits.
TEST(NetDatagram, MinimumLengths) {
    struct Case {
        int type, shortest; // shorter than this is dropped
    } cases[] = {{2, 13},  {4, 37}, {6, 9},  {8, 9},  {10, 13},
                 {11, 17}, {13, 5}, {14, 5}, {17, 6}, {18, 5}};
    for (const Case &c : cases) {
        Bytes d(1023, 0);
        d[0] = (uint8_t)c.type;
        EXPECT_FALSE(net_datagram_fits(d.data(), c.shortest - 1)) << c.type;
        EXPECT_TRUE(net_datagram_fits(d.data(), c.shortest)) << c.type;
        EXPECT_TRUE(net_datagram_fits(d.data(), 1023)) << c.type;
        EXPECT_FALSE(net_datagram_fits(d.data(), 1024)) << c.type;
    }
    // Kind 21 payload: an 8-byte head, then two 12-byte events. Bytes 10 to 13 are the payload's
    // second word, the event count, after type (1), sequence (4), kind (1) and the race word.
    Bytes events = reliable(0, 21, std::string(8, '\0') + std::string(24, '\0'));
    memcpy(events.data() + 10, u32le(2).data(), 4);
    EXPECT_TRUE(net_datagram_fits(events.data(), (int)events.size()));
    memcpy(events.data() + 10, u32le(3).data(), 4);
    // A count of 3 needs 36 bytes of events, but only 24 are carried.
    EXPECT_FALSE(net_datagram_fits(events.data(), (int)events.size())) << "count overruns";
    // The largest possible count is refused too, not just one that misses by a single event.
    memcpy(events.data() + 10, u32le(0xffffffffu).data(), 4);
    EXPECT_FALSE(net_datagram_fits(events.data(), (int)events.size()));
}

// The long form is model|gear|... then newline, number, newline, name. The short form has no bars.
// The number is cut to three characters, so 12345 becomes 123.
TEST(NetDatagram, Descriptions) {
    struct Case {
        const char *text;
        const char *model, *gear, *number, *name;
    } cases[] = {
        {"MX|red|b|w|h\n123\nAnn", "MX", "red", "123", "Ann"},
        {"MX\n12345\nAnn\nrest", "MX", "", "123", "Ann"}, // short form, number cut
        {"MX|bad\x01|b|w|h\n7\nBo", "MX", "", "7", "Bo"}, // unprintable field dropped
        {"MX|unknown|b|w|h\n7\nBo", "MX", "", "7", "Bo"}, // not a local paint
        {"MX", "MX", "", "", ""},
    };
    // Refuses only "unknown" in field 1, the field that lands in gear.
    auto known = [](int field, const char *name) {
        return field != 1 || strcmp(name, "unknown") != 0 ? 1 : 0;
    };
    for (const Case &c : cases) {
        NetDescription d;
        net_description_parse(c.text, (int)strlen(c.text), known, &d);
        EXPECT_STREQ(d.model, c.model) << c.text;
        EXPECT_STREQ(d.gear, c.gear) << c.text;
        EXPECT_STREQ(d.number, c.number) << c.text;
        EXPECT_STREQ(d.name, c.name) << c.text;
    }
    NetDescription d;
    std::string long_name = "MX\n7\n" + std::string(100, 'n');
    // A null check callback is accepted. A 100-character name comes back cut to 63 characters.
    net_description_parse(long_name.c_str(), (int)long_name.size(), nullptr, &d);
    EXPECT_EQ(strlen(d.name), 63u);
    NetDescription self = {};
    strcpy(self.model, "MX");
    strcpy(self.number, "7");
    strcpy(self.name, "Ann");
    char text[NET_INFO_ROOM];
    net_description_format(&self, text, sizeof text);
    EXPECT_STREQ(text, "MX||||\n7\nAnn");
    net_description_format(&self, text, 14);
    EXPECT_STREQ(text, "MX\n7\nAnn") << "the short form when the long one is tight";
}

// Every test begins connected to a fresh loopback server, with the hello taken and the posts
// cleared.
class NetClientTest : public ::testing::Test {
  protected:
    ScriptServer server;
    void SetUp() override {
        fake_game_attach();
        ASSERT_TRUE(server.open());
        ASSERT_TRUE(client_connect(&server));
        take_posts();
    }
    void TearDown() override {
        net_reset_connection();
        server.close();
    }
    // Hands a datagram to the client as if from the server (or from a stranger).
    void feed(const Bytes &d, int stranger = 0) {
        // Calls the handler directly with the server's own address; bumping the port turns the
        // same datagram into one from another sender.
        UdpAddress from = g_net.server;
        if (stranger) from.port++;
        net_handle_datagram(d.data(), (int)d.size(), &from);
    }
    // Scripts the client into a state of race 9 on "hills", slot 5, cookie 77.
    void drive_to(int state) {
        // Feeds only the datagrams that lead up to the wanted state, relying on the state numbers
        // rising along the connection. NET_DISCONNECTING compares above the race states, so it is
        // kept out of the later steps and set directly. The restart datagram, type 14 with value
        // 10, moves a racing client to NET_RESTARTING. Sent datagrams and posts are drained at the
        // end, so the caller sees only what its own datagram causes.
        if (state >= NET_SENDING_INFO) feed(welcome(5, 77));
        if (state >= NET_ACKNOWLEDGING_TRACK) feed(race_info(9, "hills"));
        if (state >= NET_ACKNOWLEDGING_BIKES && state != NET_DISCONNECTING)
            feed(racer_datagram(9, 2, "MX\n3\nBo"));
        if (state >= NET_READY_STATE && state != NET_DISCONNECTING) feed(your_entry(9, 4));
        if (state >= NET_RACING && state != NET_DISCONNECTING) feed(race_running(9, 2000));
        if (state == NET_RESTARTING) feed(simple(14, 10));
        if (state == NET_DISCONNECTING) net_set_state(NET_DISCONNECTING);
        ASSERT_EQ(g_net.state, state);
        server.take();
        take_posts();
    }
};

TEST_F(NetClientTest, EachStateAgainstEachDatagram) {
    // One byte short of the 13 a welcome needs, so it is dropped.
    Bytes short_welcome = welcome(5, 77);
    short_welcome.pop_back();
    // A 1024-byte disconnect is dropped for its size, unlike the one-byte {15} rows that do
    // disconnect.
    Bytes long_datagram(1024, 0);
    long_datagram[0] = 15;
    // A time limit of 2^30 ticks is refused, and the client stays acknowledging the welcome.
    // Bytes(36, 4) below is a type 4 datagram one byte below the 37 it needs.
    Bytes limit_info = race_info(9, "hills", 1u << 30);
    struct Case {
        int from;
        Bytes datagram;
        int stranger;
        int to;    // -1: not connected any more
        int sends; // type of the next datagram sent a second later; -1 none
        // In every row sends equals to: each state's number is also the type of the datagram the
        // client keeps sending in it. Rows without a post use "", which find always locates.
        const char *post;
    } cases[] = {
        {0, welcome(5, 77), 0, 3, 3, ""},
        {0, welcome(5, 77, 4), 0, 15, 15, "Server version does not match client version"},
        {0, welcome(160, 77), 0, 0, 0, ""}, // a slot past the tables
        {0, short_welcome, 0, 0, 0, ""},
        {0, welcome(5, 77), 1, 0, 0, ""}, // a stranger changes nothing
        {0, simple(1, 0), 0, 0, 0, "Server is full"},
        {3, race_info(9, "hills"), 0, 5, 5, ""},
        {3, race_info(9, "nope"), 0, 15, 15, "Can't find track 'nope'"},
        {3, limit_info, 0, 3, 3, ""}, // 2^30 ticks refused
        {3, Bytes(36, 4), 0, 3, 3, ""},
        {5, racer_datagram(9, 2, "MX\n3\nBo"), 0, 7, 7, ""},
        {5, racer_datagram(8, 2, "MX\n3\nBo"), 0, 5, 5, ""}, // another race
        {5, racer_datagram(9, 160, "MX\n3\nBo"), 0, 5, 5, ""},
        {7, racer_datagram(9, 1, "MX\n3\nBo"), 0, 7, 7, ""}, // below the highest
        {5, your_entry(9, 4), 0, 9, 9, ""},
        {7, your_entry(9, 160), 0, 9, 9, ""}, // watching
        {5, your_entry(9, 161), 0, 5, 5, ""},
        {9, race_running(9, 2000), 0, 11, 11, "3 laps"},
        {9, race_running(9, 1u << 30), 0, 9, 9, ""},
        {9, race_running(8, 2000), 0, 9, 9, ""},
        {9, state_datagram(9, 2000, {2}, {1990}), 0, 11, 11, "3 laps"},
        {11, simple(14, 10), 0, 14, 14, ""},
        {11, simple(14, 9), 0, 11, 11, ""}, // not newer
        {11, simple(13, 1), 0, 11, 11, ""},
        {14, race_info(10, "hills"), 0, 5, 5, ""},
        {14, race_info(11, "hills"), 0, 14, 14, ""}, // not the restart's race
        {5, Bytes({16, 'g', 'o'}), 0, 15, 15, "go"},
        {5, Bytes({16, 'g', 'o'}), 1, 5, 5, ""},
        {11, Bytes({15}), 0, -1, -1, "Disconnected"},
        {15, Bytes({15}), 0, -1, -1, "Disconnected"},
        {11, long_datagram, 0, 11, 11, ""},
        {3, Bytes({99, 1, 2}), 0, 3, 3, ""}, // unknown types are ignored
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " from state " << c.from);
        net_reset_connection();
        fake_game_attach();
        ASSERT_TRUE(client_connect(&server));
        drive_to(c.from);
        feed(c.datagram, c.stranger);
        EXPECT_NE(take_posts().find(c.post), std::string::npos);
        if (c.to < 0) {
            EXPECT_FALSE(net_socket_open());
            continue;
        }
        EXPECT_EQ(g_net.state, c.to);
        // More than a second passes, so each state's datagram is due again. Tick 2048 is a
        // multiple of 4, so a racing client also sends its state.
        g_game_fake.clock += 1.1;
        g_game_fake.tick = 2048;
        net_client_tick();
        std::vector<Bytes> sent = server.take(200);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0][0], c.sends);
    }
}

TEST_F(NetClientTest, RaceSetupFromTheAnnouncements) {
    drive_to(NET_ACKNOWLEDGING_TRACK);
    // Slot 1 uses the long form, slot 3 the short one; both become remote racers.
    feed(racer_datagram(9, 1, "MX|||| \n12\nBo"));
    feed(racer_datagram(9, 3, "CR\n99\nCy"));
    // The racing slot arrives, and the session is reset once. Announced slots 1 and 3 are remote,
    // slot 2 is local, and slot 0, never announced, is empty.
    feed(your_entry(9, 2));
    EXPECT_EQ(g_game_fake.resets, 1);
    EXPECT_EQ(g_game_fake.reset_local_slot, 2);
    EXPECT_EQ(g_game_fake.reset_lineup[1], NET_LINEUP_REMOTE);
    EXPECT_EQ(g_game_fake.reset_lineup[2], NET_LINEUP_LOCAL);
    EXPECT_EQ(g_game_fake.reset_lineup[3], NET_LINEUP_REMOTE);
    EXPECT_EQ(g_game_fake.reset_lineup[0], NET_LINEUP_EMPTY);
    EXPECT_STREQ(g_net_race.racer[3].description.name, "Cy");
    EXPECT_EQ(g_net_race.racing_slot, 2);
    feed(race_running(9, 2000, 0));
    EXPECT_EQ(g_game_fake.tick, 2000) << "the local clock jumps to the server's";
    EXPECT_EQ(server_tick_estimate(), 2000);

    // Three records announced, two carried: both applied, the shortfall reported.
    Bytes d = state_datagram(9, 2010, {1 | (7u << 6), 3}, {1995, 1996}, 3);
    // The slot word carries the ping in bits 6 and up, so 1 | 7 << 6 is slot 1 with ping 7. Three
    // records are claimed but two are carried.
    feed(d);
    ASSERT_EQ(g_game_fake.applied.size(), 2u);
    EXPECT_EQ(g_game_fake.applied[0], std::vector<int>({1, 1995}));
    EXPECT_EQ(g_net_race.racer[1].ping, 7);
    EXPECT_EQ(g_net_race.racer[1].last_applied_tick, 1995);
    EXPECT_NE(take_posts().find("State packet too small"), std::string::npos);
    // Server tick 2010 again is not newer, so nothing is applied, and the shortfall report is
    // rate-limited.
    feed(d);
    EXPECT_EQ(take_posts().find("State packet too small"), std::string::npos) << "once per 5 s";
    EXPECT_EQ(g_game_fake.applied.size(), 2u) << "old states change nothing";
    // Slot 2 is the local racer and slot 0 was never announced, so only slot 1 is applied. Its gap
    // is 1999 - 1995 = 4, the ticks since its last applied record.
    feed(state_datagram(9, 2011, {1, 2, 0}, {1999, 1999, 1999}));
    EXPECT_EQ(g_game_fake.applied.size(), 3u) << "only announced remote slots";
    EXPECT_EQ(g_game_fake.applied[2], std::vector<int>({1, 4}));
    EXPECT_EQ(server_tick_estimate(), 2011);
    net_client_tick();
    EXPECT_EQ(server_tick_estimate(), 2012);

    // Timing events of others reorder the standings; our own and wild ones are dropped.
    std::string p;
    // Payload: race 9, count 4, then (slot, index, tick) triples. (1, 2, 6000) is accepted. (2, 1,
    // 6001) is the local slot. (3, 4000, 6002) has a wild index, and (1, 1, 2^30) a wild tick. The
    // standings change once for the whole message.
    for (uint32_t v : {9u, 4u, 1u, 2u, 6000u, 2u, 1u, 6001u, 3u, 4000u, 6002u, 1u, 1u, 1u << 30})
        p += std::string((const char *)u32le(v).data(), 4);
    feed(reliable(0, 21, p));
    ASSERT_EQ(g_game_fake.events.size(), 1u);
    EXPECT_EQ(g_game_fake.events[0], std::vector<int>({1, 2, 6000}));
    EXPECT_EQ(g_game_fake.standings, 1);

    // Rules.
    feed(reliable(1, 24, "off_course_scale 2.5"));
    feed(reliable(2, 24, "off_course_bias nan"));
    feed(reliable(3, 24, "off_course_bias 3 extra"));
    feed(reliable(4, 24, "no_arcade"));
    EXPECT_FLOAT_EQ(g_net.off_course_scale, 2.5f);
    EXPECT_FLOAT_EQ(g_net.off_course_bias, 10);
    EXPECT_FLOAT_EQ(g_game_fake.rule_scale, 2.5f) << "handed to the race";
    EXPECT_FLOAT_EQ(g_game_fake.rule_bias, 10);
    EXPECT_EQ(g_net.arcade_disabled, 1);
    EXPECT_EQ(g_game_fake.arcade, 0);
    EXPECT_NE(take_posts().find("Arcade physics disabled"), std::string::npos);
}

TEST_F(NetClientTest, RacingSendsStatesEventsAndLooks) {
    drive_to(NET_RACING);
    // 2001 is not a multiple of 4, so no state goes out.
    g_game_fake.tick = 2001;
    net_client_tick();
    EXPECT_TRUE(server.take(50).empty()) << "states go every 4th tick";
    g_game_fake.tick = 2004;
    g_game_fake.event_count = 2;
    g_net.appearance_changed = 1;
    g_game_fake.menu_open = 1;
    net_client_tick();
    std::vector<Bytes> sent = server.take(200);
    ASSERT_EQ(sent.size(), 1u);
    // 60 bytes are a 21-byte head plus the record. Bytes 17 to 20, the fifth word, carry the local
    // tick 2004.
    EXPECT_EQ(sent[0].size(), 60u);
    EXPECT_EQ(net_get32(sent[0].data() + 17), 2004u);
    EXPECT_EQ(g_net.out_count, 1) << "the event waits; the looks wait for the menu";
    g_game_fake.menu_open = 0;
    g_game_fake.tick = 2005;
    // Tick 2005 is not a state tick, so the only datagram is the queued reliable.
    g_game_fake.clock += 0.1;
    net_client_tick();
    sent = server.take(200);
    ASSERT_EQ(sent.size(), 1u);
    // Sequence 0, kind 21, race 9, one event timed 5001, which is fake_event_tick of index 1. With
    // the menu closed, the looks are queued next, making two outgoing messages.
    EXPECT_EQ(sent[0],
              concat({{17}, u32le(5), u32le(77), u32le(0), {21}, u32le(9), u32le(1), u32le(5001)}));
    EXPECT_EQ(g_net.out_count, 2);
}

TEST_F(NetClientTest, ReliableMessagesInOrderOnce) {
    drive_to(NET_SENDING_INFO);
    // 2 arrives early and is held until 1 comes. Duplicates are acknowledged again but posted
    // once. With next_in at 3, 67 is 64 ahead and acknowledged, while 68 is 65 ahead and not.
    for (uint32_t s : {0u, 2u, 2u, 1u, 1u, 68u, 67u})
        feed(reliable(s, 19, "line " + std::to_string(s)));
    EXPECT_EQ(take_posts(), "line 0|line 1|line 2|");
    std::vector<Bytes> acks = server.take(200);
    std::vector<uint32_t> acked;
    for (const Bytes &a : acks) {
        ASSERT_EQ(a[0], 18);
        // The sequence sits after type, slot and cookie.
        acked.push_back(net_get32(a.data() + 9));
    }
    EXPECT_EQ(acked, std::vector<uint32_t>({0, 2, 2, 1, 1, 67})) << "68 is beyond the window";
    EXPECT_EQ(g_net.next_in, 3u);

    // Sending: the head goes out at once, again every half second until acknowledged.
    ASSERT_EQ(net_send_chat("hello"), 1);
    ASSERT_EQ(net_send_chat("again"), 1);
    // The first send comes 0.01 s in. At 0.31 s nothing is sent, and at 0.61 s, past half a
    // second, the head is repeated.
    g_game_fake.clock += 0.01;
    auto chats = [&]() {
        int n = 0;
        for (const Bytes &d : server.take(50)) n += d[0] == 17;
        return n;
    };
    net_client_tick();
    EXPECT_EQ(chats(), 1);
    g_game_fake.clock += 0.3;
    net_client_tick();
    EXPECT_EQ(chats(), 0);
    g_game_fake.clock += 0.3;
    net_client_tick();
    EXPECT_EQ(chats(), 1);
    // Acknowledging sequence 0 removes the head, and the second chat is sent on the next tick.
    feed(simple(18, 0));
    EXPECT_EQ(g_net.out_count, 1);
    g_game_fake.clock += 0.01;
    net_client_tick();
    EXPECT_EQ(chats(), 1) << "the next one follows";
}

TEST_F(NetClientTest, TimedEnds) {
    drive_to(NET_SENDING_INFO);
    // While sending info, 9.9 s of silence still keeps the socket, but 10.1 s ends it.
    g_game_fake.clock += 9.9;
    net_client_tick();
    EXPECT_TRUE(net_socket_open());
    g_game_fake.clock += 0.2;
    net_client_tick();
    EXPECT_NE(take_posts().find("No answer from server"), std::string::npos);
    EXPECT_FALSE(net_socket_open());

    ASSERT_TRUE(client_connect(&server));
    drive_to(NET_RACING);
    // While racing, 5.1 s of silence drops the race slot but keeps the address, and the same
    // address text then reconnects.
    g_game_fake.clock += 5.1;
    net_client_tick();
    EXPECT_NE(take_posts().find("Lost contact with server - reconnecting"), std::string::npos);
    EXPECT_TRUE(net_socket_open()) << "the address stays for a new connect";
    EXPECT_EQ(g_net_race.racing_slot, NET_NO_SLOT);
    ASSERT_TRUE(client_connect(&server, g_net.address));
    take_posts();

    drive_to(NET_DISCONNECTING);
    // After 1.1 s the goodbye is sent again; with 3.1 s gone, the client stops waiting for an
    // answer.
    g_game_fake.clock += 1.1;
    net_client_tick();
    EXPECT_EQ(server.take(200).at(0), concat({{15}, u32le(5), u32le(77)}));
    g_game_fake.clock += 2.0;
    net_client_tick();
    EXPECT_FALSE(net_socket_open()) << "an unanswered goodbye ends after 3 s";
}

TEST(NetClientConnect, ClosedPortAndBadAddresses) {
    fake_game_attach();
    ScriptServer gone;
    ASSERT_TRUE(gone.open());
    // Opening and closing reserves a port with nothing listening on it. The client then ticks
    // until it gives up by itself, within 5000 rounds.
    gone.close();
    char address[64];
    snprintf(address, sizeof address, "127.0.0.1:%d", gone.address.port);
    net_connect(address);
    for (int i = 0; i < 5000 && net_socket_open(); i++) {
        net_client_tick();
        if (g_net.connected)
            udp_wait(g_net.socket, 5);
        else
            udp_wait(-1, 1);
    }
    EXPECT_NE(take_posts().find(std::string("No race server at ") + address), std::string::npos);
    EXPECT_FALSE(net_socket_open());

    // A port above 65535, an unclosed bracket and empty text each fail on the first tick.
    for (const char *bad : {"h:70000", "[::1", ""}) {
        net_connect(bad);
        net_client_tick();
        EXPECT_NE(take_posts().find("Can't resolve address"), std::string::npos) << bad;
        EXPECT_FALSE(net_socket_open()) << bad;
    }

    // A later connect to a server that is there goes through, in the same run.
    ScriptServer there;
    ASSERT_TRUE(there.open());
    ASSERT_TRUE(client_connect(&there)) << take_posts();
    // A welcome moves the freshly connected client to NET_SENDING_INFO, showing that the failed
    // attempts left nothing behind.
    there.send(welcome(4, 77));
    client_tick();
    EXPECT_EQ(g_net.state, NET_SENDING_INFO) << take_posts();
    net_reset_connection();
    there.close();
}

// A name the resolver does not know (a stand-in lookup: tests never ask a name server).
TEST(NetClientConnect, ANameThatResolvesToNothingCannotBeResolved) {
    fake_game_attach();
    NetHost before = g_net_host;
    static int ended;
    ended = 0;
    // The handle is just the address of ended. The poll finishes at once with zero addresses and
    // an error, and each end is counted.
    g_net_host.lookup_start = [](const char *, int) { return (UdpLookup *)&ended; };
    g_net_host.lookup_poll = [](UdpLookup *, UdpAddress *, int *count, const char **error) {
        *count = 0;
        *error = "Name or service not known";
        return 1;
    };
    g_net_host.lookup_end = [](UdpLookup *) { ended++; };
    net_connect("no-such-host:19800");
    net_client_tick();
    EXPECT_NE(take_posts().find("Can't resolve address"), std::string::npos);
    EXPECT_FALSE(net_socket_open());
    // The finished lookup is ended exactly once.
    EXPECT_EQ(ended, 1);
    // Restores the callbacks saved before the stubs were installed.
    g_net_host = before;
}

// A lookup that never answers: the client goes on ticking and gives up after 10 s.
static int g_lookup_ended;
static UdpLookup *stuck_start(const char *, int) {
    return (UdpLookup *)&g_lookup_ended;
}
// Returning 0, where the finished lookup above returns 1, keeps this lookup pending forever.
static int stuck_poll(UdpLookup *, UdpAddress *, int *, const char **) {
    return 0;
}
static void stuck_end(UdpLookup *) {
    g_lookup_ended++;
}

TEST(NetClientConnect, BlockedLookupNeverBlocksTheTick) {
    fake_game_attach();
    g_net_host.lookup_start = stuck_start;
    g_net_host.lookup_poll = stuck_poll;
    g_net_host.lookup_end = stuck_end;
    g_lookup_ended = 0;
    net_connect("somewhere:20000");
    // The clock moves by one tick length per round, and the socket survives all of these rounds.
    // One more second ends the attempt, and the stuck lookup is ended once.
    for (int i = 0; i < 1200; i++) {
        net_client_tick();
        g_game_fake.clock += kTickSeconds;
    }
    EXPECT_TRUE(net_socket_open());
    EXPECT_FALSE(g_net.connected);
    g_game_fake.clock += 1;
    net_client_tick();
    EXPECT_FALSE(net_socket_open());
    EXPECT_EQ(g_lookup_ended, 1) << "abandoned";
    EXPECT_NE(take_posts().find("No answer from server"), std::string::npos);
}
