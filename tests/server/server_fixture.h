// A race server core on a fake clock with a fake transport, and scripted clients that
// speak the protocol as the game does, built with the shared datagram builders.
#pragma once
#include "net/datagram.h"
#include "server/server_core.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct SentDatagram {
    UdpAddress to; // where the core sent it
    Bytes bytes;   // what
};

// The core with its fake io; every send is recorded until a client takes it.
struct ServerRig {
    ServerSettings settings;
    std::vector<ServerTrack> tracks;
    ServerIo io = {};
    ServerCore *core = nullptr;
    double now = 1000.0;                // the fake clock
    uint32_t random_state = 0x2545f491; // the fake random32
    std::vector<SentDatagram> sent;     // not yet taken by a client
    std::vector<std::string> log;       // log lines

    ServerRig();
    ~ServerRig();
    void start();
    // Moves the clock by seconds in ticks, running the core at each.
    void run_for(double seconds);
    void deliver(const UdpAddress &from, const Bytes &bytes);
    // Takes every datagram sent to `to` so far, in order.
    std::vector<SentDatagram> take_for(const UdpAddress &to);
    ServerCoreView view() const;
};

UdpAddress rig_address(int host, int port);

// A client as the game runs it: its connection state, handshake, reliable layer (in order,
// later ones held), the lineup it learned and the passages it was told.
struct RigClient {
    UdpAddress address = {};
    int state = 0; // 0, 3, 5, 7, 9, 11, 14, 15; -1 once disconnected
    uint32_t slot = 160, cookie = 0, race_id = 0;
    uint32_t highest = 160;                       // highest racer slot received
    uint32_t racing_slot = 160;                   // from its entry
    std::vector<uint32_t> lineup;                 // racer slots received, in order
    std::map<uint32_t, std::string> descriptions; // by racer slot, its own entry's too
    uint32_t next_in = 0;                         // reliable sequence expected
    std::map<uint32_t, Bytes> held;               // reliable messages ahead of next_in
    uint32_t next_out = 0;
    std::vector<Bytes> out;   // reliable payloads waiting (kind first), stop-and-wait
    double out_sent = -10;    // last send of the head
    double last_send = -10;   // last handshake send
    uint32_t server_tick = 0; // latest server tick heard
    int silent = 0;           // sends nothing at all
    int loss = 0;             // percent of datagrams lost each way
    uint32_t rng = 1;         // for the losses
    std::string password;
    std::string description = "Model|Gear|Graphics|Wheels|Helmet\n7\nRider";
    std::vector<std::string> texts;                          // chat and notices, in order
    std::vector<std::string> rules;                          // rule texts
    std::map<uint32_t, std::map<uint32_t, uint32_t>> events; // slot -> index -> tick
    std::vector<int> heard;                                  // types of every datagram taken
    int states_heard = 0;                                    // state datagrams of its race
    int racers_per_ack_excess = 0; // racer datagrams beyond one per acknowledgment
    int racers_since_ack = 0;
    std::vector<uint32_t> state_slots; // slots of every state record taken

    void send(ServerRig &rig, const Bytes &bytes);
    // Takes its datagrams, then sends what its state sends now.
    void step(ServerRig &rig);
    void receive(ServerRig &rig);
    void send_due(ServerRig &rig);
    void chat(const std::string &text);
    void passage(uint32_t index, uint32_t tick);
};

// Runs rig and clients for seconds, one tick at a time.
void rig_run(ServerRig &rig, std::vector<RigClient *> clients, double seconds);
// A client at host/port with the given loss, not yet contacting.
RigClient rig_client(int host, int port, int loss = 0);
// Runs rig and others until c reaches state, leaving c there before it sends anything of
// that state. 0 when it did not within seconds.
int rig_drive_to(ServerRig &rig, std::vector<RigClient *> others, RigClient *c, int state,
                 double seconds);
