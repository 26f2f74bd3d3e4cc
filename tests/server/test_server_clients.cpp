// The server's clients: handshake in every state, the checks each datagram passes,
// passwords, limits and silence.
#include "server_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

static std::string types_of(const std::vector<SentDatagram> &sent) {
    std::set<int> types;
    for (const SentDatagram &s : sent) types.insert(s.bytes[0]);
    std::string out;
    for (int t : types) out += (out.empty() ? "" : ",") + std::to_string(t);
    return out;
}

// The datagram of a type that a client would send now, with its own fields.
static Bytes datagram_of(const RigClient &c, int type) {
    uint8_t b[NET_DATAGRAM_MAX] = {};
    uint8_t record[PACKED_STATE_SIZE] = {};
    uint8_t chat[] = "hello";
    int n = 0;
    switch (type) {
    case NET_HELLO:
        n = net_build_hello(b, 0);
        break;
    case NET_CLIENT_INFO:
        n = net_build_client_info(b, c.slot, c.cookie, 0, c.description.c_str());
        break;
    case NET_BIKE_ACK:
        n = net_build_bike_ack(b, c.slot, c.cookie, c.race_id, c.highest);
        break;
    case NET_STATE:
        n = net_build_state(b, c.slot, c.cookie, c.race_id, c.server_tick, c.server_tick + 1,
                            record);
        break;
    case NET_RESTART_REQUEST:
        n = net_build_short(b, type, c.slot, c.cookie, 1);
        break;
    case NET_DISCONNECT:
        n = net_build_disconnect(b, c.slot, c.cookie);
        break;
    case NET_RELIABLE:
        n = net_build_reliable(b, c.slot, c.cookie, c.next_out, NET_KIND_TEXT, chat, 5);
        break;
    case NET_RELIABLE_ACK:
        n = net_build_reliable_ack(b, c.slot, c.cookie, 12345);
        break;
    default:
        n = net_build_short(b, type, c.slot, c.cookie, c.race_id);
        break;
    }
    return Bytes(b, b + n);
}

// One client alone (it watches the warmup), or joining two racers (states 7 and 14): each
// datagram in each state, with the kinds of datagram the server answers.
TEST(ServerClients, EachDatagramInEachState) {
    struct Case {
        int state;           // the client's, when the datagram goes
        int type;            // what it sends
        const char *replies; // types the server sends back to it
    } cases[] = {
        // Welcomed: only a repeated hello, its info or a disconnect mean anything.
        {3, NET_HELLO, "2"},
        {3, NET_CLIENT_INFO, "4,17"},
        {3, NET_TRACK_ACK, ""},
        {3, NET_READY, ""},
        {3, NET_STATE, ""},
        {3, NET_RESTART, ""},
        {3, NET_RESTART_REQUEST, ""},
        {3, NET_DISCONNECT, "15"},
        {3, NET_RELIABLE, "18"},
        // Told the race: a lost race info comes again, the acknowledgment moves it on.
        {5, NET_HELLO, ""},
        {5, NET_CLIENT_INFO, "4"},
        {5, NET_TRACK_ACK, "8"},
        {5, NET_BIKE_ACK, "8"},
        {5, NET_RESTART, "4"},
        {5, NET_DISCONNECT, "15"},
        {5, NET_RELIABLE, "17,18"},
        {5, NET_RELIABLE_ACK, ""},
        // Ready and racing: the race's clock; a restart acknowledgment gets the race again.
        {9, NET_READY, "10"},
        {9, NET_CLIENT_INFO, ""},
        {9, NET_TRACK_ACK, "8"},
        {11, NET_READY, "10"},
        {11, NET_STATE, ""},
        {11, NET_RESTART, "4"},
        {11, NET_DISCONNECT, "15"},
        {11, NET_HELLO, ""},
        // Between racers: the next racer after the one acknowledged, one at a time.
        {7, NET_BIKE_ACK, "6"},
        {7, NET_TRACK_ACK, "6"},
        {7, NET_DISCONNECT, "15"},
        // Restarting: its restart acknowledgment brings the new race.
        {14, NET_RESTART, "4"},
        {14, NET_HELLO, ""},
        {14, NET_RELIABLE, "17,18"},
    };
    for (const Case &k : cases) {
        ServerRig rig;
        rig.settings.warmup_seconds = 1;
        rig.start();
        RigClient a = rig_client(2, 5000), b = rig_client(3, 5000), c = rig_client(1, 5000);
        std::vector<RigClient *> others;
        if (k.state == 7 || k.state == 14) {
            others = {&a, &b};
            rig_run(rig, others, 10);
        }
        if (k.state == 14) {
            rig_run(rig, {&a, &b, &c}, 5);
            for (RigClient *v : others) {
                uint8_t d[13];
                rig.deliver(v->address, Bytes(d, d + net_build_short(d, NET_RESTART_REQUEST,
                                                                     v->slot, v->cookie, 1)));
            }
        }
        ASSERT_TRUE(rig_drive_to(rig, others, &c, k.state, 10)) << k.state;
        rig.sent.clear();
        rig.deliver(c.address, datagram_of(c, k.type));
        std::vector<SentDatagram> replies = rig.take_for(c.address);
        EXPECT_EQ(types_of(replies), k.replies) << "state " << k.state << " datagram " << k.type;
        // Whatever came, a client that goes on reaches the race unless it left.
        c.state = std::max(c.state, 0);
        if (k.type == NET_DISCONNECT) continue;
        others.push_back(&c);
        rig_run(rig, others, 5);
        EXPECT_EQ(c.state, 11) << "state " << k.state << " datagram " << k.type;
    }
}

// Garbage of every type and length from a client in the race changes nothing and is
// counted; the client keeps racing.
TEST(ServerClients, WrongLengthsAreDroppedAndCounted) {
    ServerRig rig;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 15);
    ASSERT_EQ(a.state, 11);
    std::vector<int> lengths;
    for (int n = 0; n <= 64; n++) lengths.push_back(n);
    lengths.push_back(1024);
    for (int type = 0; type < 20; type++) {
        for (int n : lengths) {
            Bytes d((size_t)std::max(n, 13), 0);
            d[0] = (uint8_t)type;
            net_put32(&d[1], a.slot);
            net_put32(&d[5], a.cookie);
            net_put32(&d[9], a.race_id);
            d.resize((size_t)n);
            NetClientDatagram parsed;
            if (net_parse_client(d.data(), n, &parsed)) continue; // well formed: not garbage
            ServerCoreView before = rig.view();
            rig.sent.clear();
            server_core_receive(rig.core, d.data(), n, &a.address, rig.now);
            ServerCoreView after = rig.view();
            EXPECT_EQ(after.counts.malformed, before.counts.malformed + 1) << type << " " << n;
            EXPECT_TRUE(rig.sent.empty()) << type << " " << n;
        }
    }
    rig.sent.clear();
    rig_run(rig, {&a, &b}, 2);
    EXPECT_EQ(a.state, 11);
    EXPECT_EQ(rig.view().clients, 2);
}

// A state datagram whose slot, cookie or source is not the client's is dropped; one of an
// older race brings a restart; the record of none of them reaches the other racer.
TEST(ServerClients, WrongSlotCookieAddressOrRaceIsDropped) {
    struct Case {
        const char *name;
        int slot, cookie, port, race; // changes to the client's own
        int mismatched;               // counted as not the client's
        const char *replies;          // what the sender gets
    } cases[] = {
        {"slot", -1, 0, 0, 0, 1, ""},      {"cookie", 0, 1, 0, 0, 1, ""},
        {"address", 0, 0, 1, 0, 1, ""},    {"older race", 0, 0, 0, -1, 0, "14"},
        {"later race", 0, 0, 0, 1, 0, ""}, {"slot past 63", 100, 0, 0, 0, 1, ""},
    };
    for (const Case &k : cases) {
        ServerRig rig;
        rig.start();
        RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
        rig_run(rig, {&a, &b}, 15);
        ASSERT_EQ(a.state, 11);
        a.silent = 1; // only the datagram below comes from it
        rig_run(rig, {&a, &b}, 0.1);
        b.state_slots.clear();
        rig.sent.clear();
        uint8_t record[PACKED_STATE_SIZE] = {};
        uint8_t out[NET_DATAGRAM_MAX];
        int n = net_build_state(out, a.slot + k.slot, a.cookie + k.cookie, a.race_id + k.race,
                                a.server_tick, a.server_tick + 2, record);
        UdpAddress from = a.address;
        from.port = (uint16_t)(from.port + k.port);
        long before = rig.view().counts.mismatched;
        server_core_receive(rig.core, out, n, &from, rig.now);
        EXPECT_EQ(rig.view().counts.mismatched - before, k.mismatched) << k.name;
        EXPECT_EQ(types_of(rig.take_for(a.address)), k.replies) << k.name;
        rig_run(rig, {&b}, 0.1);
        EXPECT_GT(b.states_heard, 0) << k.name;
        EXPECT_EQ(std::count(b.state_slots.begin(), b.state_slots.end(), a.racing_slot), 0)
            << k.name;
    }
}

static uint32_t g_draws[] = {0, 0, 77, 78, 79, 80};
static int g_draw;

TEST(ServerClients, HelloCookieVersionAndFullServer) {
    ServerRig rig;
    rig.settings.max_clients = 2;
    g_draw = 0;
    rig.io.random32 = [](void *) { return g_draws[g_draw++]; };
    rig.start();
    uint8_t b[NET_DATAGRAM_MAX];
    UdpAddress one = rig_address(1, 5000);
    rig.deliver(one, Bytes(b, b + net_build_hello(b, 0)));
    rig.deliver(one, Bytes(b, b + net_build_hello(b, 0)));
    std::vector<SentDatagram> w = rig.take_for(one);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].bytes, w[1].bytes);         // a repeated hello: the same welcome
    EXPECT_EQ(net_get32(&w[0].bytes[5]), 77u); // cookie 0 is never given
    EXPECT_EQ(net_get32(&w[0].bytes[9]), (uint32_t)NET_SERVER_VERSION);
    UdpAddress two = rig_address(2, 5000), three = rig_address(3, 5000);
    rig.deliver(two, Bytes(b, b + net_build_hello(b, 0)));
    rig.deliver(three, Bytes(b, b + net_build_hello(b, 0)));
    std::vector<SentDatagram> w2 = rig.take_for(two);
    ASSERT_EQ(types_of(w2), "2");
    EXPECT_NE(net_get32(&w2[0].bytes[1]), net_get32(&w[0].bytes[1])); // its own slot
    EXPECT_EQ(types_of(rig.take_for(three)), "1");                    // full
    Bytes old(b, b + net_build_hello(b, 0));
    old[9] = 10;
    UdpAddress four = rig_address(4, 5000);
    rig.deliver(four, old);
    EXPECT_EQ(types_of(rig.take_for(four)), "16");
}

TEST(ServerClients, HalfOpenClientsPerHostAreCapped) {
    ServerRig rig;
    rig.settings.max_clients = 64;
    rig.start();
    uint8_t b[NET_DATAGRAM_MAX];
    int welcomed = 0;
    for (int port = 1; port <= 10; port++) {
        UdpAddress a = rig_address(9, port);
        rig.deliver(a, Bytes(b, b + net_build_hello(b, 0)));
        welcomed += types_of(rig.take_for(a)) == "2";
    }
    EXPECT_EQ(welcomed, 4);
    // Another host is not held back by it.
    UdpAddress other = rig_address(8, 1);
    rig.deliver(other, Bytes(b, b + net_build_hello(b, 0)));
    EXPECT_EQ(types_of(rig.take_for(other)), "2");
}

TEST(ServerClients, PasswordProofAndItsFailureLimit) {
    ServerRig rig;
    rig.settings.password = "secret";
    rig.start();
    struct Case {
        const char *password;
        int host;
        const char *replies;
    } cases[] = {
        {"secret", 1, "4,17"},
        {"wrong", 2, "16"},
        {"", 3, "16"},
    };
    for (const Case &k : cases) {
        RigClient c = rig_client(k.host, 5000);
        c.password = k.password;
        ASSERT_TRUE(rig_drive_to(rig, {}, &c, 3, 5));
        rig.deliver(c.address, datagram_of(c, NET_HELLO)); // nothing: already welcomed
        rig.take_for(c.address);
        uint8_t b[NET_DATAGRAM_MAX];
        uint32_t proof = c.password.empty() ? 0 : net_password_proof(c.password.c_str(), c.cookie);
        rig.deliver(c.address,
                    Bytes(b, b + net_build_client_info(b, c.slot, c.cookie, proof, "M\n1\nN")));
        EXPECT_EQ(types_of(rig.take_for(c.address)), k.replies) << k.password;
    }
    EXPECT_EQ(rig.view().clients, 1); // the refused ones are gone
    // A host that keeps guessing is refused even the right password for a while.
    for (int i = 0; i < 6; i++) {
        RigClient c = rig_client(4, 6000 + i);
        c.password = i < 5 ? "guess" : "secret";
        ASSERT_TRUE(rig_drive_to(rig, {}, &c, 3, 5));
        uint8_t b[NET_DATAGRAM_MAX];
        rig.deliver(c.address,
                    Bytes(b, b + net_build_client_info(
                                     b, c.slot, c.cookie,
                                     net_password_proof(c.password.c_str(), c.cookie), "M\n1\nN")));
        EXPECT_EQ(types_of(rig.take_for(c.address)), "16") << i;
    }
    rig.run_for(61);
    RigClient late = rig_client(4, 7000);
    late.password = "secret";
    rig_run(rig, {&late}, 5);
    EXPECT_EQ(late.state, 11);
}

TEST(ServerClients, StrangersGetFewReplies) {
    ServerRig rig;
    rig.start();
    uint8_t b[NET_DATAGRAM_MAX];
    int replies = 0;
    UdpAddress stranger = rig_address(7, 4000);
    for (int i = 0; i < 1000; i++) {
        rig.deliver(stranger, Bytes(b, b + net_build_disconnect(b, 3, 4)));
        replies += (int)rig.take_for(stranger).size();
    }
    EXPECT_GE(replies, 1); // every disconnect is answered, within the stranger's budget
    EXPECT_LE(replies, 4);
    rig.run_for(2);
    rig.deliver(stranger, Bytes(b, b + net_build_disconnect(b, 3, 4)));
    EXPECT_EQ(types_of(rig.take_for(stranger)), "15");
}

TEST(ServerClients, SilenceDropsAClientButWatchersStay) {
    ServerRig rig;
    rig.settings.min_racers = 3; // both only watch the warmup
    rig.start();
    RigClient watcher = rig_client(1, 5000), quiet = rig_client(2, 5000);
    rig_run(rig, {&watcher, &quiet}, 3);
    ASSERT_EQ(watcher.state, 11);
    ASSERT_EQ(rig.view().clients, 2);
    // Its last word: an acknowledgment of nothing, which still counts as heard.
    uint8_t b[13];
    rig.deliver(quiet.address,
                Bytes(b, b + net_build_reliable_ack(b, quiet.slot, quiet.cookie, 999)));
    quiet.silent = 1;
    int quiet_slot = (int)quiet.slot;
    rig_run(rig, {&watcher, &quiet}, 9.5);
    EXPECT_NE(server_core_entry(rig.core, quiet_slot), -1);
    rig_run(rig, {&watcher, &quiet}, 1);
    EXPECT_EQ(server_core_entry(rig.core, quiet_slot), -1);
    rig_run(rig, {&watcher}, 30);
    EXPECT_EQ(rig.view().clients, 1);
    EXPECT_EQ(watcher.state, 11);
    EXPECT_NE(std::find(watcher.texts.begin(), watcher.texts.end(), "Rider left"),
              watcher.texts.end());
}

TEST(ServerClients, TextsAreMadeSafe) {
    struct Case {
        const char *description;
        const char *model, *number, *name;
    } cases[] = {
        {"Model|g|b|w|h\n12\nAnna", "Model", "12", "Anna"},
        {"../../etc/passwd|g|b|w|h\n1\nBo", "", "1", "Bo"},
        {"dir/file|g|b|w|h\n1\nBo", "", "1", "Bo"},
        {"Model\n1234\nA/B\\C..D", "Model", "123", "A_B_C.D"},
        {"Model\n1\nbell\a", "Model", "1", "rider 63"},
        {"Model\n%s\n%n%x", "Model", "_s", "_n_x"},
    };
    for (const Case &k : cases) {
        ServerRig rig;
        rig.start();
        RigClient c = rig_client(1, 5000), d = rig_client(2, 5000);
        c.description = k.description;
        rig_run(rig, {&c, &d}, 12);
        ASSERT_EQ(c.state, 11);
        ASSERT_LT(c.racing_slot, 160u);
        ASSERT_EQ(d.descriptions.count(c.racing_slot), 1u) << k.description;
        const std::string &text = d.descriptions[c.racing_slot];
        NetDescription look;
        net_description_parse(text.data(), (int)text.size(), nullptr, &look);
        EXPECT_STREQ(look.model, k.model) << k.description;
        EXPECT_STREQ(look.number, k.number) << k.description;
        EXPECT_STREQ(look.name, k.name) << k.description;
        d.texts.clear();
        c.chat("hi\x01\x1b[2J there");
        rig_run(rig, {&c, &d}, 2);
        std::string expect = std::string(k.name) + ": hi[2J there";
        EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), expect), d.texts.end())
            << k.description;
    }
    // A chat line longer than a client may send is cut.
    ServerRig rig;
    rig.start();
    RigClient c = rig_client(1, 5000), d = rig_client(2, 5000);
    rig_run(rig, {&c, &d}, 2);
    c.chat(std::string(470, 'x'));
    rig_run(rig, {&c, &d}, 2);
    ASSERT_FALSE(d.texts.empty());
    EXPECT_EQ(d.texts.back().size(), (size_t)NET_CHAT_MAX);
}

// A client that floods is cut to its bucket's rate and goes on racing.
TEST(ServerClients, FloodsAreCutToTheClientsRate) {
    ServerRig rig;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 12);
    ASSERT_EQ(a.state, 11);
    long before = rig.view().counts.limited;
    uint8_t d[13];
    Bytes ack(d, d + net_build_reliable_ack(d, a.slot, a.cookie, 999));
    for (int i = 0; i < 2000; i++) rig.deliver(a.address, ack);
    long limited = rig.view().counts.limited - before;
    EXPECT_GE(limited, 1000);
    EXPECT_LT(limited, 2000);
    rig_run(rig, {&a, &b}, 3);
    EXPECT_EQ(a.state, 11);
    EXPECT_EQ(rig.view().clients, 2);
}
