// The race-server client: connection state, the per-tick client step and the calls the
// menus, the console and the heads-up display make on it.
#pragma once

enum {
    NET_SLOTS = 160,        // racer slots the server numbers, 0..159
    NET_NO_SLOT = NET_SLOTS // racing_slot / my_slot: none (a rider warming up has no race slot)
};

struct NetClient {
    int connected;        // a server socket is open
    int racing_slot;      // our slot in the race; NET_NO_SLOT while warming up
    int my_slot;          // slot number the server gave us; NET_NO_SLOT for none
    unsigned cookie;      // connection cookie from the server
    int state;            // connection state: 0 contacting, 11 racing, 15 disconnecting
    char address[128];    // server asked for by net_connect, taken up by the next tick
    int ping[NET_SLOTS];  // each slot's ping in ticks, as the server reports it
    int appearance_changed; // the local rider's looks changed; sent to the server
    int arcade_disabled;    // the server's rules forbid the arcade physics
};

// Written by the client (net/client.cpp) each tick and by the menus' calls; the menus set
// appearance_changed through g_menu_hooks. Valid for the whole run; reset on disconnect.
extern NetClient g_net;
// Status lines of the client ("Disconnected", ...). Set once by start-up step 1 to the
// shell's message ring; may stay null (tools, tests), and the lines are then dropped.
extern void (*g_net_post)(const char *line);

// Runs once per tick: sends and receives datagrams.
void net_client_tick();
// The server's tick as this client estimates it.
int server_tick_estimate();
// Remembers the server address; the next tick connects.
void net_connect(const char *address);
// Leaves the server: disconnecting (state 15) once contact was made, at once while still
// contacting ("Disconnected").
void net_disconnect();
// Before a local race: one goodbye, the socket closed, no waiting for an answer.
void net_leave();
// Asks the server for a restart; only while racing (state 11).
void net_request_restart();
// 1 while a server socket is open.
int net_socket_open();
// The connection state (see NetClient::state).
int net_state();
void net_set_state(int state);
// A slot's ping in ticks; 0 for unknown slots.
int net_ping_ticks(int slot);
// Forgets the connection state.
void net_reset_connection();
