// The game's own race-server client against the core over loopback, beside a scripted
// racer: handshake into a race, states and chat both ways, a voted restart, the goodbye.
#include "../net/net_fixture.h"
#include "data/tick.h"
#include "net/chat.h"
#include "server_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

ScriptServer *g_socket; // the core's socket towards the game client
ServerRig *g_rig;

// The game client is reached over the socket, scripted clients through the rig.
void send_either(void *, const UdpAddress *to, const uint8_t *data, int length) {
    if (udp_address_equal(to, &g_socket->client))
        udp_send_to(g_socket->socket, data, length, to);
    else
        g_rig->sent.push_back({*to, Bytes(data, data + length)});
}

struct GameAndServer : public ::testing::Test {
    ScriptServer socket;
    ServerRig rig;
    RigClient other = rig_client(1, 5000);

    void SetUp() override {
        fake_game_attach();
        g_socket = &socket;
        g_rig = &rig;
        rig.tracks[0].name = "hills";
        memset(rig.tracks[0].digest, 0xab, 20);
        rig.tracks.resize(1);
        rig.settings.warmup_seconds = 1;
        rig.settings.start_seconds = 1;
        rig.io.send = send_either;
        rig.now = g_game_fake.clock;
        rig.start();
        ASSERT_TRUE(socket.open());
        ASSERT_TRUE(client_connect(&socket));
        uint8_t hello[13];
        rig.deliver(socket.client, Bytes(hello, hello + net_build_hello(hello, 0)));
    }
    void TearDown() override {
        net_reset_connection();
        socket.close();
    }
    // Ticks of the game, the core and the scripted racer until done() or the tick count.
    template <class Done> int run(int ticks, Done done) {
        for (int i = 0; i < ticks; i++) {
            g_game_fake.clock += kTickSeconds;
            if (g_net.state == NET_RACING) g_game_fake.tick = (int)rig.view().tick;
            net_client_tick();
            udp_wait(socket.socket, 0);
            for (const Bytes &d : socket.take())
                server_core_receive(rig.core, d.data(), (int)d.size(), &socket.client,
                                    g_game_fake.clock);
            rig.now = g_game_fake.clock;
            server_core_run(rig.core, rig.now);
            other.step(rig);
            if (done()) return 1;
        }
        return 0;
    }
};

TEST_F(GameAndServer, RacesChatsRestartsAndLeaves) {
    ASSERT_TRUE(run(128 * 15, [&] {
        return g_net.state == NET_RACING && g_net_race.racing_slot < NET_NO_SLOT &&
               other.state == 11 && other.racing_slot < 160;
    })) << take_posts();
    // Both race, each sees the other in its lineup.
    EXPECT_EQ(g_net_race.racing_slot, server_core_entry(rig.core, g_net_race.my_slot));
    EXPECT_EQ(g_game_fake.reset_lineup[other.racing_slot], NET_LINEUP_REMOTE);
    EXPECT_EQ(other.lineup, std::vector<uint32_t>{(uint32_t)g_net_race.racing_slot});
    EXPECT_EQ(g_net.time_limit, 0);
    EXPECT_EQ(g_net.laps, rig.settings.laps);
    // States both ways: the scripted racer's reach the game's bike, the game's the racer.
    g_game_fake.applied.clear();
    other.state_slots.clear();
    run(128, [] { return 0; });
    EXPECT_GT(g_game_fake.applied.size(), 20u);
    for (const std::vector<int> &a : g_game_fake.applied) EXPECT_EQ(a[0], (int)other.racing_slot);
    EXPECT_GT(std::count(other.state_slots.begin(), other.state_slots.end(),
                         (uint32_t)g_net_race.racing_slot),
              20);
    // Chat both ways.
    take_posts();
    net_send_chat("hello from the game");
    other.chat("hello from the script");
    run(128 * 3, [] { return 0; });
    std::string posts = take_posts();
    EXPECT_NE(posts.find("Rider: hello from the script"), std::string::npos) << posts;
    EXPECT_NE(std::find(other.texts.begin(), other.texts.end(), "Ann: hello from the game"),
              other.texts.end());
    // A passage of the scripted racer reaches the game's standings.
    int tick = rig.view().tick - 10;
    g_game_fake.events.clear();
    other.passage(0, (uint32_t)tick);
    run(128 * 2, [] { return 0; });
    EXPECT_EQ(g_game_fake.events,
              (std::vector<std::vector<int>>{{(int)other.racing_slot, 0, tick}}));
    // Both ask for a restart: the game goes through the restart into the new race.
    uint32_t race = g_net.race_id;
    net_request_restart();
    uint8_t b[13];
    rig.deliver(other.address,
                Bytes(b, b + net_build_short(b, NET_RESTART_REQUEST, other.slot, other.cookie, 1)));
    ASSERT_TRUE(run(128 * 10, [&] { return g_net.state == NET_RACING && g_net.race_id > race; }))
        << take_posts();
    EXPECT_EQ(g_net.race_id, rig.view().race_id);
    EXPECT_LT(g_net_race.racing_slot, NET_NO_SLOT);
    // The server stops: the game is told.
    take_posts();
    server_core_stop(rig.core, rig.now);
    run(128, [] { return !net_socket_open(); });
    EXPECT_NE(take_posts().find("Disconnected"), std::string::npos);
}

} // namespace
