// The race-server client; until the protocol is in place no connection ever opens, and an
// address asked for is answered with a status line.
#include "net/client.h"
#include <cstdio>
#include <cstring>

NetClient g_net = {0, NET_NO_SLOT, NET_NO_SLOT, 0, 0, {0}, {0}, 0, 0};
void (*g_net_post)(const char *line) = nullptr;

static void post(const char *line) {
    if (g_net_post) g_net_post(line);
}

void net_client_tick() {
    if (g_net.address[0] && !g_net.connected) {
        char line[200];
        snprintf(line, sizeof line, "Can't connect to %.127s: online races are not in this build\n",
                 g_net.address);
        g_net.address[0] = 0;
        post(line);
    }
}

int server_tick_estimate() { return 0; }

void net_connect(const char *address) {
    if (!address || !address[0]) {
        post("Can't resolve address\n");
        return;
    }
    snprintf(g_net.address, sizeof g_net.address, "%s", address);
}

void net_disconnect() {
    if (!g_net.connected) return;
    if (g_net.state != 0) {
        g_net.state = 15;
        return;
    }
    net_reset_connection();
    post("Disconnected\n");
}

void net_leave() {
    if (!g_net.connected) return;
    post("Disconnecting\n");
    net_reset_connection();
}

void net_request_restart() {
    if (!g_net.connected || g_net.state != 11) return;
    post("Requesting restart\n");
}

int net_socket_open() { return g_net.connected; }
int net_state() { return g_net.state; }
void net_set_state(int state) { g_net.state = state; }

int net_ping_ticks(int slot) {
    if (slot < 0 || slot >= NET_SLOTS) return 0;
    return g_net.ping[slot];
}

void net_reset_connection() {
    g_net = NetClient{};
    g_net.racing_slot = NET_NO_SLOT;
    g_net.my_slot = NET_NO_SLOT;
}
