// A scripted server on loopback and a fake game around the race-server client: a clock
// the test moves, status lines kept, the race calls recorded.
#pragma once
#include "net/client.h"

#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct FakeGame {
    double clock = 100;                    // seconds; moved by the test
    int tick = 0;                          // the session's tick
    int has_bike = 1;                      // the local rider has a bike
    std::vector<std::string> posts;        // status lines, in order
    int resets = 0;                        // reset_session calls
    int reset_local_slot = -1;             // the last setup's local slot
    int reset_lineup[MAX_RACERS] = {};     // the last setup's lineup
    std::vector<std::vector<int>> applied; // remote_apply: slot, gap
    std::vector<std::vector<int>> events;  // remote_event: slot, index, tick
    int standings = 0;                     // standings_changed calls
    int event_count = 0;                   // the local bike's timing events
    int arcade = 1;                        // the local arcade setting
    int menu_open = 0;                     // the Bike Setup menu is on screen
    float rule_bias = 0, rule_scale = 0;   // the off-course rule last handed over
};

extern FakeGame g_game_fake;

// Fills g_net_host with the fake game and resets the client.
void fake_game_attach();
// Joined text of the status lines since the last call.
std::string take_posts();

// A server socket on loopback (IPv4 or IPv6) that a test scripts datagram by datagram.
struct ScriptServer {
    int socket = -1;
    UdpAddress address = {}; // where it listens
    UdpAddress client = {};  // the client, once heard from
    int open(int family = UDP_FAMILY_V4);
    void close();
    // Every datagram waiting for the server (after at most wait_ms for the first).
    std::vector<Bytes> take(int wait_ms = 0);
    void send(const Bytes &d);
};

// Connects the client to the server: resolves (polling), hellos. 1 once connected.
int client_connect(ScriptServer *server, const char *text = nullptr);
// One client tick, after the datagrams sent to it have arrived.
void client_tick();

// Datagrams a server sends.
Bytes welcome(uint32_t slot, uint32_t cookie, uint32_t version = 5);
Bytes race_info(uint32_t race, const char *track, uint32_t limit = 0, uint32_t laps = 3,
                uint32_t start = 1000);
Bytes racer_datagram(uint32_t race, uint32_t slot, const char *text);
Bytes your_entry(uint32_t race, uint32_t racing_slot, const char *text = "MX|||| \n7\nAnn");
Bytes race_running(uint32_t race, uint32_t server_tick, uint32_t echoed = 0);
// A state datagram: the records given as (slot | ping << 6, tick) with bytes of their tick.
Bytes state_datagram(uint32_t race, uint32_t server_tick, const std::vector<uint32_t> &slots,
                     const std::vector<uint32_t> &ticks, int claimed = -1);
Bytes reliable(uint32_t sequence, int kind, const std::string &payload);
Bytes simple(int type, uint32_t value);
Bytes u32le(uint32_t v);
