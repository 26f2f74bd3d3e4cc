// The client against a scripted server over loopback, the client's receive behind the
// delay-and-loss queue, everything on the fake clock: the handshake to racing with two
// remote racers, states both ways, chat once and in order, a restart and the goodbye.
#include "data/tick.h"
#include "net_fixture.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// A server that answers each client datagram as a race server would, for one client.
struct MiniServer {
    ScriptServer net;
    uint32_t race = 9;                // current race id
    int server_tick = 5000;           // its clock
    int running = 0;                  // the race runs: states go out
    std::vector<std::string> chat;    // lines it sends, reliable sequence = index
    std::vector<int> chat_acked;      // per line
    double chat_sent = -1;            // clock of the last send of the unacknowledged lines
    std::map<int, int> client_states; // local tick -> count of state datagrams seen
    int disconnects = 0;

    void answer(const Bytes &d) {
        switch (d[0]) {
        case 0:
            net.send(welcome(5, 77));
            break;
        case 3:
            net.send(race_info(race, "hills", 0, 3, 6000));
            break;
        case 5:
            if (race == 9) {
                net.send(racer_datagram(race, 1, "MX|||| \n12\nBo"));
                net.send(racer_datagram(race, 3, "MX\n31\nCy"));
            } else {
                net.send(your_entry(race, 2));
            }
            break;
        case 7: // the racers above the highest the client has, else its entry
            if (net_get32(d.data() + 13) < 3)
                net.send(racer_datagram(race, 3, "MX\n31\nCy"));
            else
                net.send(your_entry(race, 2));
            break;
        case 9:
            running = 1;
            net.send(race_running(race, (uint32_t)server_tick));
            break;
        case 11:
            client_states[(int)net_get32(d.data() + 17)]++;
            if (net_get32(d.data() + 9) < race) net.send(simple(14, race)); // still the old race
            break;
        case 14:
            net.send(race_info(race, "hills", 0, 3, 6000));
            break;
        case 15:
            disconnects++;
            net.send(Bytes{15});
            break;
        case 17: {
            Bytes ack = simple(18, net_get32(d.data() + 9));
            net.send(ack);
            break;
        }
        case 18: {
            uint32_t s = net_get32(d.data() + 9);
            if (s < chat_acked.size()) chat_acked[s] = 1;
            break;
        }
        default:
            break;
        }
    }

    // One tick of the server: its clock, what came, the chat lines not yet acknowledged
    // every half second, the racers' states every fourth tick while racing.
    void tick(double now) {
        server_tick++;
        for (const Bytes &d : net.take()) answer(d);
        if (!chat.empty() && (chat_sent < 0 || now - chat_sent >= 0.5)) {
            chat_sent = now;
            for (size_t i = 0; i < chat.size(); i++)
                if (!chat_acked[i]) net.send(reliable((uint32_t)i, 19, chat[i]));
        }
        if (running && server_tick % 4 == 0) {
            net.send(state_datagram(race, (uint32_t)server_tick, {1 | (9u << 6), 3},
                                    {(uint32_t)server_tick - 2, (uint32_t)server_tick - 3}));
        }
    }
};

class ScriptedServer : public ::testing::Test {
  protected:
    MiniServer server;
    std::vector<int> states; // the client's states, each change once
    void SetUp() override {
        fake_game_attach();
        ASSERT_TRUE(server.net.open());
        net_set_fake_lag(100, 20);
        ASSERT_TRUE(client_connect(&server.net));
        server.answer(Bytes{0}); // the hello client_connect took
    }
    void TearDown() override {
        net_reset_connection();
        server.net.close();
    }
    // Runs ticks of both sides until done() or the tick count; the game's clock counts up
    // while a race runs. 1 when done() came.
    template <class Done> int run(int ticks, Done done) {
        for (int i = 0; i < ticks; i++) {
            g_game_fake.clock += kTickSeconds;
            if (g_net.state == NET_RACING) g_game_fake.tick++;
            net_client_tick();
            if (states.empty() || states.back() != g_net.state) states.push_back(g_net.state);
            if (!net_socket_open()) return done();
            if (!g_net.connected) udp_wait(server.net.socket, 1); // the lookup's thread runs
            server.tick(g_game_fake.clock);
            if (done()) return 1;
        }
        return 0;
    }
};

TEST_F(ScriptedServer, HandshakeRaceChatRestartAndGoodbye) {
    ASSERT_TRUE(run(128 * 30, [] { return g_net.state == NET_RACING; }))
        << "at 20 % loss the handshake still gets through: " << take_posts();
    EXPECT_EQ(g_game_fake.resets, 1);
    EXPECT_EQ(g_game_fake.reset_lineup[1], NET_LINEUP_REMOTE);
    EXPECT_EQ(g_game_fake.reset_lineup[3], NET_LINEUP_REMOTE);
    EXPECT_EQ(g_game_fake.reset_local_slot, 2);
    take_posts();

    // States both ways, and the chat.
    for (int i = 0; i < 5; i++) server.chat.push_back("chat line " + std::to_string(i));
    server.chat_acked.assign(5, 0);
    run(128 * 10, [&] {
        for (int a : server.chat_acked)
            if (!a) return 0;
        return 1;
    });
    std::string chat;
    for (const std::string &p : g_game_fake.posts)
        if (p.compare(0, 10, "chat line ") == 0) chat += p + "|";
    EXPECT_EQ(chat, "chat line 0|chat line 1|chat line 2|chat line 3|chat line 4|");
    run(256, [] { return 0; }); // two seconds more of racing
    EXPECT_GT(g_net_race.racer[1].last_applied_tick, 5000);
    EXPECT_GT(g_net_race.racer[3].last_applied_tick, 5000);
    EXPECT_EQ(g_net_race.racer[1].ping, 9);
    EXPECT_GT(g_game_fake.applied.size(), 60u) << "two racers, 32 states a second, 20 % lost";
    EXPECT_GE(server.client_states.size(), 64u) << "32 states a second go out";
    for (const auto &s : server.client_states) EXPECT_EQ(s.first % 4, 0) << s.first;
    EXPECT_GT(server_tick_estimate(), 5000);

    // A restart: the new race from its race info to racing again.
    states.clear();
    server.race++;
    server.running = 0;
    ASSERT_TRUE(run(128 * 30, [] { return g_net.state == NET_RACING && g_net.race_id == 10; }));
    std::vector<int> expected = {NET_RESTARTING, NET_ACKNOWLEDGING_TRACK, NET_READY_STATE,
                                 NET_RACING};
    std::vector<int> seen;
    for (int s : states)
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    while (!seen.empty() && seen.front() == NET_RACING) seen.erase(seen.begin());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(g_game_fake.resets, 2);

    // The goodbye: answered, the connection ends.
    take_posts();
    net_disconnect();
    EXPECT_EQ(g_net.state, NET_DISCONNECTING);
    run(128 * 10, [] { return !net_socket_open(); });
    EXPECT_FALSE(net_socket_open());
    EXPECT_GE(server.disconnects, 1);
    EXPECT_NE(take_posts().find("Disconnected"), std::string::npos);
}

TEST_F(ScriptedServer, ADeadServerEndsTheGoodbyeAndRefusalsComeOnlyFromIt) {
    ASSERT_TRUE(run(128 * 30, [] { return g_net.state == NET_RACING; }));
    // A stranger's refusal changes nothing.
    ScriptServer stranger;
    ASSERT_TRUE(stranger.open());
    stranger.client = server.net.client;
    stranger.send(Bytes{16, 'b', 'y', 'e'});
    run(128, [] { return 0; });
    EXPECT_EQ(g_net.state, NET_RACING);
    stranger.close();
    // The server goes away: the goodbye is given up after 3 s.
    server.net.close();
    net_disconnect();
    double since = g_game_fake.clock;
    while (net_socket_open() && g_game_fake.clock - since < 10) {
        g_game_fake.clock += kTickSeconds;
        net_client_tick();
    }
    EXPECT_FALSE(net_socket_open());
    EXPECT_NEAR(g_game_fake.clock - since, 3, 0.05);
}

TEST_F(ScriptedServer, SilenceWhileRacingReconnects) {
    ASSERT_TRUE(run(128 * 30, [] { return g_net.state == NET_RACING; }));
    take_posts();
    double since = g_game_fake.clock;
    while (g_net.connected && g_game_fake.clock - since < 10) {
        g_game_fake.clock += kTickSeconds;
        net_client_tick();
        server.net.take(); // the server hears but says nothing
    }
    EXPECT_NEAR(g_game_fake.clock - since, 5, 0.15); // 5 s and the fake queue's delay
    EXPECT_NE(take_posts().find("Lost contact with server - reconnecting"), std::string::npos);
    // The next ticks connect again and the server's answers bring the client back.
    ASSERT_TRUE(run(128 * 30, [] { return g_net.state == NET_RACING; }));
}

} // namespace
