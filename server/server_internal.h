// The race server core's records and the calls its files make on each other.
#pragma once
#include "net/datagram.h"
#include "race/race_rules.h"
#include "server/server_core.h"

#include <cstdint>

enum {
    SERVER_SLOTS = NET_STATE_SLOTS,   // client slots a state record can name
    SERVER_NO_ENTRY = 160,            // "your entry" of a watcher
    SERVER_OUT_MAX = 32,              // reliable messages queued per client
    SERVER_IN_FLIGHT = 8,             // of them on the wire at once
    SERVER_PASSAGES_MAX = 2048,       // timing events kept per racer
    SERVER_HALF_OPEN_PER_ADDRESS = 4, // clients without accepted info from one host
    SERVER_STRANGERS = 64,            // entries of the table that limits replies to strangers
    SERVER_PROOF_FAILURES = 5,        // wrong proofs a host may send per window
    SERVER_TICKS_PER_SECOND = 128
};

// Race phases, as the inspection call reports them.
enum { SERVER_PHASE_WARMUP = 0, SERVER_PHASE_RACE = 1, SERVER_PHASE_RESULTS = 2 };

// One reliable message to a client: the whole datagram, kept until acknowledged.
struct ServerMessage {
    uint32_t sequence;                  // its number
    int length;                         // datagram bytes
    int sent;                           // times sent
    double sent_at;                     // time of its last send
    uint8_t data[6 + NET_RELIABLE_MAX]; // the datagram
};

struct ServerClient {
    int used;                           // 1 while the slot holds a client
    UdpAddress address;                 // the only source its datagrams may come from
    uint32_t cookie;                    // never 0
    int state;                          // the client's connection state as last learned
    int has_info;                       // its client info was accepted (it may race)
    NetDescription look;                // the description it races with this race
    NetDescription next_look;           // a description sent during a race, used from the next one
    int look_pending;                   // next_look waits for the next race
    uint32_t race_id;                   // the race id the client holds
    int entry;                          // its grid slot in the current race, or SERVER_NO_ENTRY
    uint32_t join_order;                // rising with each join
    double last_heard;                  // time of its last accepted datagram
    double tokens;                      // token bucket of its datagrams
    double token_time;                  // when the bucket was last filled
    int voted;                          // asked for a restart in this race
    uint32_t latest_tick;               // its newest race tick (echoed back)
    uint32_t next_in;                   // next reliable sequence number it sends
    uint32_t next_out;                  // sequence number of the next message queued to it
    ServerMessage out[SERVER_OUT_MAX];  // ring of queued messages, oldest first
    int out_head;                       // ring index of the oldest
    int out_count;                      // messages queued
    double round_trip;                  // seconds, from first sends to their acknowledgments
    uint16_t sent_events[SERVER_SLOTS]; // passages of each grid slot relayed to it
};

// One racer of the current race, by grid slot.
struct ServerRacer {
    int used;                          // 1 for a grid slot of this race's lineup
    int client;                        // its client slot; -1 once it left
    NetDescription look;               // as it raced
    uint32_t join_order;               // of its client, for the grid
    uint8_t record[PACKED_STATE_SIZE]; // its newest state
    uint32_t record_tick;              // tick of record; 0: none yet
    uint32_t ping;                     // ticks, as measured from its echo
    int fresh;                         // record came after the last relay
    int heard_tick;                    // race tick its newest state arrived at; 0: none
    RacerTiming timing;                // passages; capacity SERVER_PASSAGES_MAX, kept
};

struct ServerRace {
    uint32_t id;                     // from 1, rising
    int phase;                       // SERVER_PHASE_*
    int track;                       // index in the rotation
    double clock_zero;               // time of tick 0 of this race's clock
    int tick;                        // the last tick run (from 1)
    int start_tick;                  // the gates drop
    int time_limit;                  // ticks, 0: none
    int laps;                        // laps of the race
    int racer_count;                 // grid slots used
    int warmup_end;                  // warmup: tick at which the race starts, 0 while too few
    int phase_end;                   // results: tick at which the next race starts
    int cap_tick;                    // race: no race runs past it
    int first_finish;                // tick the first racer finished at; 0: none yet
    ServerRacer racer[SERVER_SLOTS]; // by grid slot
    RaceRules rules;                 // standings, finishing and results of the race
    Standing standings[MAX_RACERS];  // the rules' running order
    RaceResult results[MAX_RACERS];  // the rules' final results
};

// Replies to one stranger host (hash of its address) are limited by a token bucket.
struct ServerStranger {
    UdpAddress address; // the host (port cleared)
    double tokens;      // replies it may still get
    double time;        // when tokens was last filled
    int proof_failures; // wrong proofs within the window
    double window;      // start of the proof window
};

struct ServerCore {
    ServerSettings settings;         // as taken at start or the last reload
    ServerSettings next_settings;    // taken at a reload, used from the next race
    std::vector<ServerTrack> tracks; // the rotation
    std::vector<ServerTrack> next_tracks;
    int reload_pending;                // next_* wait for the next race
    ServerIo io;                       // the caller's clock-free services
    double now;                        // time of the call being handled
    ServerClient client[SERVER_SLOTS]; // by client slot
    ServerRace race;                   // the race running
    uint32_t join_count;               // joins so far
    int last_order[SERVER_SLOTS];      // client slots in the order of the last results
    int last_order_count;
    ServerStranger stranger[SERVER_STRANGERS];
    ServerCoreCounts counts;              // what was dropped and sent
    uint8_t buffer[NET_DATAGRAM_MAX + 1]; // the datagram being built
};

// server_core.cpp
void server_send(ServerCore *core, const UdpAddress *to, const uint8_t *data, int length);
void server_log(ServerCore *core, int level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// server_clients.cpp
void clients_receive(ServerCore *core, const NetClientDatagram *d, const UdpAddress *from);
void clients_check_silence(ServerCore *core);
void client_remove(ServerCore *core, int slot, const char *why);
int clients_with_info(const ServerCore *core);
// Race info for the race the client holds, on the current track and clock.
void client_send_race_info(ServerCore *core, int slot, uint32_t race_id);
int stranger_may_reply(ServerCore *core, const UdpAddress *from);

// server_race.cpp
void race_begin(ServerCore *core, int with_lineup, int next_track);
void race_run_tick(ServerCore *core);
void race_vote(ServerCore *core, int slot);
void race_client_left(ServerCore *core, int slot);
void race_passage(ServerCore *core, int slot, uint32_t race_id, uint32_t index, uint32_t tick);
const ServerTrack *race_track(const ServerCore *core);

// server_relay.cpp
void relay_state(ServerCore *core, int slot, const NetClientDatagram *d);
void relay_send_states(ServerCore *core);

// server_reliable.cpp
int reliable_queue(ServerCore *core, int slot, int kind, const uint8_t *payload, int length);
void reliable_receive(ServerCore *core, int slot, const NetClientDatagram *d);
void reliable_acknowledged(ServerCore *core, int slot, uint32_t sequence);
void reliable_resend(ServerCore *core);
void reliable_chat_all(ServerCore *core, const char *text);
void reliable_send_rules(ServerCore *core, int slot);
void reliable_send_passages(ServerCore *core);

// server_text.cpp
// A client's description made safe to show and to open as files: item names without "/",
// "\" or "..", every field printable; an empty name becomes "rider N".
void text_take_description(const uint8_t *text, int length, int slot, NetDescription *out);
// A chat line without control bytes, at most NET_CHAT_MAX bytes, into out (room
// NET_CHAT_MAX + 1). Its length.
int text_take_chat(const uint8_t *text, int length, char *out);
