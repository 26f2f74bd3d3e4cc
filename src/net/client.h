// The race-server client: connection state, the per-tick client step and the calls the
// menus, the console and the heads-up display make on it.
#pragma once
#include "net/datagram.h"
#include "net/transport.h"
#include "race/net_race.h"
#include <cstdint>

enum {
    NET_HELD_MAX = 64,    // out-of-order reliable messages held, counted past the next due
    NET_OUT_MAX = 256,    // reliable messages waiting for their acknowledgment
    NET_ADDRESS_MAX = 128 // characters of a server address
};

// What the race info and racer announcements made of each slot.
enum { NET_LINEUP_EMPTY = 0, NET_LINEUP_LOCAL = 1, NET_LINEUP_REMOTE = 3 };

// Connection states: each is numbered after the datagram the client sends in it.
enum {
    NET_CONTACTING = 0,
    NET_SENDING_INFO = 3,
    NET_ACKNOWLEDGING_TRACK = 5,
    NET_ACKNOWLEDGING_BIKES = 7,
    NET_READY_STATE = 9,
    NET_RACING = 11,
    NET_RESTARTING = 14,
    NET_DISCONNECTING = 15
};

// The server's race as the client hands it to the session reset.
struct NetRaceSetup {
    const char *track;     // installed track folder
    int time_limit;        // ticks; 0: none
    int laps;              // laps
    int start_tick;        // server tick at which the gates drop
    const uint8_t *lineup; // NET_LINEUP_* of each of the MAX_RACERS slots
    int local_slot;        // the slot of the local rider
};

// What the client needs of the game. Every hook may stay null: no track is installed, no
// bike exists, nothing is shown.
struct NetHost {
    double (*clock)();              // monotonic seconds
    void (*post)(const char *line); // a status line for the player and the log
    int (*track_installed)(const char *folder);
    int (*track_digest)(const char *folder, uint8_t digest[20]); // 0 when unknown
    int (*reset_session)(const NetRaceSetup *setup);             // 1 when the race was set up
    int (*local_tick)();                                         // the session's tick
    void (*set_local_tick)(int tick);
    int (*own_state)(uint8_t record[PACKED_STATE_SIZE]); // the local bike's; 0 without one
    int (*own_event_count)();                            // timing events of the local bike
    int (*own_event_tick)(int index);
    int (*remote_has_bike)(int slot);
    void (*remote_apply)(int slot, const uint8_t *record, int tick_gap);
    void (*remote_event)(int slot, int index, int tick); // an event; later ones dropped
    void (*standings_changed)();
    int (*gates_per_lap)();        // bounds event indexes (1000 laps of gates)
    int (*arcade_off)();           // turns arcade physics off; 1 when it was on
    int (*appearance_menu_open)(); // the item list or the Bike Setup is on screen
    void (*describe_self)(NetDescription *out);
    NetItemKnownFn item_known;                              // paint and model names the game has
    UdpLookup *(*lookup_start)(const char *host, int port); // default: udp_lookup_start
    int (*lookup_poll)(UdpLookup *l, UdpAddress *out, int *count, const char **error);
    void (*lookup_end)(UdpLookup *l);
    void (*left)(); // the connection ended: the session is offline again
    void (*rules_changed)(float off_course_bias, float off_course_scale); // server's rules
};

// One reliable message waiting for its acknowledgment.
struct NetOutgoing {
    double next_send;                    // clock time of its next send; 0: at once
    uint32_t sequence;                   // its number
    int length;                          // datagram bytes
    uint8_t data[14 + NET_RELIABLE_MAX]; // the whole datagram
};

// One reliable message that came ahead of its turn.
struct NetHeld {
    int used;          // the entry holds a message
    uint32_t sequence; // its number
    int length;        // datagram bytes
    uint8_t data[NET_MAX_DATAGRAM];
};

struct NetClient {
    int connected;                         // a server socket is open
    int socket;                            // the socket, -1 without one
    int state;                             // NET_CONTACTING ... NET_DISCONNECTING
    char address[NET_ADDRESS_MAX];         // the server asked for; empty: none
    char password[64];                     // "--password"; empty: none
    UdpLookup *lookup;                     // the running name lookup, or none
    UdpAddress candidates[UDP_LOOKUP_MAX]; // the addresses the name gave
    int candidate_count;
    int candidate;                    // the one being tried
    UdpAddress server;                // where datagrams go and the only sender heard
    double last_send;                 // clock time of the last handshake send
    double last_heard;                // clock time of the last datagram from the server
    double disconnect_since;          // clock time disconnecting began
    double error_posted;              // clock time a receive error was last shown
    double short_posted;              // clock time "State packet too small" was last shown
    uint32_t cookie;                  // from the welcome, echoed in every datagram
    uint32_t race_id;                 // the current race; 0: none yet
    int time_limit, laps, start_tick; // the race info's
    uint8_t digest[20];               // the server's track digest
    char track[256];                  // the server's track folder
    int highest_slot;                 // largest racer slot announced; NET_NO_SLOT: none
    uint8_t lineup[MAX_RACERS];       // NET_LINEUP_* of each slot in this race
    int latest_server_tick;           // largest server tick seen; 0: none
    int server_tick;                  // the server's tick as believed now; 0: not known
    int reported_events;              // the local bike's timing events already reported
    int appearance_changed;           // the local rider's looks changed; sent to the server
    int arcade_disabled;              // the server's rules forbid the arcade physics
    float off_course_bias;            // server rule, seconds; 10 by default
    float off_course_scale;           // server rule; 1.5 by default
    uint32_t next_out;                // sequence of the next reliable message queued
    uint32_t next_in;                 // sequence of the next reliable message due
    NetOutgoing out[NET_OUT_MAX];     // ring of queued messages, oldest first
    int out_head, out_count;
    NetHeld held[NET_HELD_MAX]; // indexed by sequence mod NET_HELD_MAX
    FakeLag fake;               // "--fake-lag" / "--fake-loss"
};

// Written by the client (net/client.cpp) each tick and by the menus' calls; the menus set
// appearance_changed through g_menu_hooks. Valid for the whole run; reset on disconnect.
extern NetClient g_net;
// Filled by start-up step 1 and by tests; read by the client every tick.
extern NetHost g_net_host;
// Status lines of the client; kept for callers that set only it (posts go through
// g_net_host.post when that is set).
extern void (*g_net_post)(const char *line);

// Runs once per tick: connects, receives and handles datagrams, sends by state.
void net_client_tick();
// The server's tick as this client estimates it; 0 unknown.
int server_tick_estimate();
// Remembers the server address; the next tick connects.
void net_connect(const char *address);
// Leaves the server: disconnecting (state 15) once contact was made, at once while still
// contacting ("Disconnected").
void net_disconnect();
// Before a local race and at shutdown: one goodbye, the socket closed, no waiting.
void net_leave();
// Asks the server for a restart; only while racing.
void net_request_restart();
// 1 while a server is asked for: an address is set or a socket open. Online by this.
int net_socket_open();
// The connection state (see NetClient::state).
int net_state();
void net_set_state(int state);
// A slot's ping in ticks; 0 for unknown slots.
int net_ping_ticks(int slot);
// Forgets the connection and the race's network data; the socket is closed.
void net_reset_connection();
// Queues a reliable message (payload at most NET_RELIABLE_MAX bytes). 1 when queued.
int net_queue_reliable(int kind, const uint8_t *payload, int length);
// Handles one datagram from `from` as the receive loop does (tests and fuzzing).
void net_handle_datagram(const uint8_t *data, int length, const UdpAddress *from);
// The "--fake-lag" (milliseconds) and "--fake-loss" (percent) settings.
void net_set_fake_lag(double lag_ms, int loss);
