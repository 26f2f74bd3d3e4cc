// The server's clients: slots and cookies, the checks every datagram passes, the
// handshake into the current race, limits on strangers and silence.
#include "server/server_internal.h"

#include <cstring>

static const double kSilenceSeconds = 10;
static const double kTokensPerSecond = 400; // a racer sends about 40 datagrams a second
static const double kTokenBurst = 800;
static const double kStrangerPerSecond = 2; // replies to one unknown host
static const double kStrangerBurst = 4;
static const double kProofWindowSeconds = 60;

static int same_host(const UdpAddress *a, const UdpAddress *b) {
    return a->family == b->family && memcmp(a->bytes, b->bytes, sizeof a->bytes) == 0;
}

// The table entry of a host: its own, or the one it takes over (FNV-1a of the address).
static ServerStranger *stranger_entry(ServerCore *core, const UdpAddress *from) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 16; i++) h = (h ^ from->bytes[i]) * 16777619u;
    h = (h ^ (uint32_t)from->family) * 16777619u;
    ServerStranger *e = &core->stranger[h % SERVER_STRANGERS];
    if (!same_host(&e->address, from)) {
        memset(e, 0, sizeof *e);
        e->address = *from;
        e->address.port = 0;
        e->tokens = kStrangerBurst;
        e->time = core->now;
        e->window = core->now;
    }
    return e;
}

int stranger_may_reply(ServerCore *core, const UdpAddress *from) {
    ServerStranger *e = stranger_entry(core, from);
    e->tokens += (core->now - e->time) * kStrangerPerSecond;
    if (e->tokens > kStrangerBurst) e->tokens = kStrangerBurst;
    e->time = core->now;
    if (e->tokens < 1) {
        core->counts.limited++;
        return 0;
    }
    e->tokens -= 1;
    return 1;
}

static void reply(ServerCore *core, const UdpAddress *to, const uint8_t *data, int length) {
    if (stranger_may_reply(core, to)) server_send(core, to, data, length);
}

static void refuse(ServerCore *core, const UdpAddress *to, const char *text) {
    uint8_t out[NET_DATAGRAM_MAX];
    int n = net_build_refusal(out, text);
    core->counts.refused++;
    server_send(core, to, out, n);
}

int clients_with_info(const ServerCore *core) {
    int n = 0;
    for (const ServerClient &c : core->client) n += c.used && c.has_info;
    return n;
}

void client_remove(ServerCore *core, int slot, const char *why) {
    ServerClient &c = core->client[slot];
    if (!c.used) return;
    int had_info = c.has_info;
    char name[NET_FIELD_MAX + 1];
    memcpy(name, c.look.name, sizeof name);
    race_client_left(core, slot);
    memset(&c, 0, sizeof c);
    if (!why) return;
    server_log(core, SERVER_LOG_INFO, "client %d left (%s)", slot, why);
    if (had_info) {
        char line[NET_CHAT_MAX + 1];
        snprintf(line, sizeof line, "%s left", name);
        reliable_chat_all(core, line);
    }
}

static void welcome(ServerCore *core, int slot) {
    uint8_t out[13];
    int n = net_build_welcome(out, (uint32_t)slot, core->client[slot].cookie);
    server_send(core, &core->client[slot].address, out, n);
}

static void hello(ServerCore *core, const NetClientDatagram *d, const UdpAddress *from) {
    for (int s = 0; s < SERVER_SLOTS; s++) {
        ServerClient &c = core->client[s];
        if (c.used && udp_address_equal(&c.address, from)) {
            // Our welcome was lost: the same one again.
            if (c.state == 0) welcome(core, s);
            return;
        }
    }
    if (d->extra != NET_CLIENT_VERSION) {
        if (stranger_may_reply(core, from))
            refuse(core, from, "Server version does not match client version");
        return;
    }
    int used = 0, half_open = 0, free_slot = -1;
    // Slots are given from the top down, away from the grid slots that count from 0.
    for (int s = SERVER_SLOTS - 1; s >= 0; s--) {
        const ServerClient &c = core->client[s];
        if (!c.used) {
            if (free_slot < 0) free_slot = s;
            continue;
        }
        used++;
        if (!c.has_info && same_host(&c.address, from)) half_open++;
    }
    if (half_open >= SERVER_HALF_OPEN_PER_ADDRESS) {
        core->counts.limited++;
        return;
    }
    if (used >= core->settings.max_clients || free_slot < 0) {
        uint8_t out[1];
        reply(core, from, out, net_build_server_full(out));
        return;
    }
    ServerClient &c = core->client[free_slot];
    memset(&c, 0, sizeof c);
    c.used = 1;
    c.address = *from;
    do c.cookie = core->io.random32(core->io.context);
    while (c.cookie == 0);
    c.state = 0;
    c.entry = SERVER_NO_ENTRY;
    c.join_order = ++core->join_count;
    c.last_heard = core->now;
    c.tokens = kTokenBurst;
    c.token_time = core->now;
    c.round_trip = 0.25;
    char text[64];
    udp_address_text(from, text, sizeof text);
    server_log(core, SERVER_LOG_INFO, "client %d contacting from %s", free_slot, text);
    welcome(core, free_slot);
}

// Race info for the race the client holds (race_id), always on the current track and
// clock, so that a client caught by a race change finishes its handshake and restarts.
void client_send_race_info(ServerCore *core, int slot, uint32_t race_id) {
    const ServerRace &r = core->race;
    const ServerTrack *t = race_track(core);
    uint8_t out[NET_DATAGRAM_MAX];
    int n = net_build_race_info(out, race_id, (uint32_t)r.time_limit, (uint32_t)r.laps,
                                (uint32_t)r.start_tick, t->digest, t->name.c_str());
    server_send(core, &core->client[slot].address, out, n);
}

static void send_entry(ServerCore *core, int slot, uint32_t race_id, int entry,
                       const NetDescription *look) {
    char text[NET_INFO_ROOM + 1];
    net_description_format(look, text, sizeof text);
    uint8_t out[NET_DATAGRAM_MAX];
    int n = net_build_racer(out, NET_YOUR_ENTRY, race_id, (uint32_t)entry, text);
    server_send(core, &core->client[slot].address, out, n);
}

static void send_restart(ServerCore *core, int slot) {
    uint8_t out[5];
    int n = net_build_restart(out, core->race.id);
    server_send(core, &core->client[slot].address, out, n);
}

// The handshake's next step after the client acknowledged every racer up to `after`
// (-1: none yet): the next racer above it, else the client's own entry.
static void next_racer(ServerCore *core, int slot, int after) {
    ServerClient &c = core->client[slot];
    if (c.race_id != core->race.id) {
        // The race changed under it: it watches the race it holds, then restarts.
        send_entry(core, slot, c.race_id, SERVER_NO_ENTRY, &c.look);
        send_restart(core, slot);
        return;
    }
    for (int g = after + 1; g < core->race.racer_count; g++) {
        const ServerRacer &r = core->race.racer[g];
        if (!r.used || r.client < 0 || g == c.entry) continue;
        char text[NET_INFO_ROOM + 1];
        net_description_format(&r.look, text, sizeof text);
        uint8_t out[NET_DATAGRAM_MAX];
        int n = net_build_racer(out, NET_RACER, c.race_id, (uint32_t)g, text);
        server_send(core, &c.address, out, n);
        return;
    }
    send_entry(core, slot, c.race_id, c.entry, &c.look);
}

static void client_info(ServerCore *core, int slot, const NetClientDatagram *d) {
    ServerClient &c = core->client[slot];
    if (c.has_info) {
        // Our race info was lost, or the client has moved on and this one is late.
        if (c.state == NET_CLIENT_INFO) client_send_race_info(core, slot, c.race_id);
        return;
    }
    if (!core->settings.password.empty()) {
        ServerStranger *e = stranger_entry(core, &c.address);
        if (core->now - e->window > kProofWindowSeconds) {
            e->window = core->now;
            e->proof_failures = 0;
        }
        int ok = e->proof_failures < SERVER_PROOF_FAILURES &&
                 d->value == net_password_proof(core->settings.password.c_str(), c.cookie);
        if (!ok) {
            e->proof_failures++;
            UdpAddress to = c.address;
            server_log(core, SERVER_LOG_INFO, "client %d refused: wrong password", slot);
            client_remove(core, slot, nullptr);
            refuse(core, &to, "Wrong password");
            return;
        }
    }
    text_take_description(d->text, d->text_length, slot, &c.look);
    c.has_info = 1;
    c.state = NET_CLIENT_INFO;
    c.race_id = core->race.id;
    c.entry = SERVER_NO_ENTRY;
    server_log(core, SERVER_LOG_INFO, "client %d is %s #%s on %s", slot, c.look.name, c.look.number,
               c.look.model);
    client_send_race_info(core, slot, c.race_id);
    reliable_send_rules(core, slot);
    char line[NET_CHAT_MAX + 1];
    snprintf(line, sizeof line, "%s joined", c.look.name);
    reliable_chat_all(core, line);
}

// The client acknowledged race info of race_id, or racers of it.
static void handshake_step(ServerCore *core, int slot, const NetClientDatagram *d) {
    ServerClient &c = core->client[slot];
    if (!c.has_info) return;
    if (d->value != c.race_id) {
        // A repeat of an older race's acknowledgment, or one the race id of which it never
        // got from us: bring it back to the race it holds.
        if (d->value != core->race.id) return;
        c.race_id = d->value;
    }
    // A late repeat must not take a client in the race back into the handshake.
    if (c.state != NET_READY && c.state != NET_STATE) c.state = d->type;
    int after = -1;
    if (d->type == NET_BIKE_ACK)
        after = d->extra < (uint32_t)SERVER_SLOTS ? (int)d->extra : SERVER_SLOTS;
    next_racer(core, slot, after);
}

static void ready(ServerCore *core, int slot, const NetClientDatagram *d) {
    ServerClient &c = core->client[slot];
    if (!c.has_info || d->value > core->race.id) return;
    if (d->value != core->race.id) {
        // Ready in an older race: the restart into the current one.
        c.race_id = d->value;
        c.state = NET_READY;
        send_restart(core, slot);
        return;
    }
    if (c.state != NET_READY && c.state != NET_STATE) {
        c.state = NET_READY;
        memset(c.sent_events, 0, sizeof c.sent_events); // the passage history comes first
    }
    uint8_t out[13];
    int n = net_build_race_running(out, c.race_id, (uint32_t)core->race.tick, c.latest_tick);
    server_send(core, &c.address, out, n);
}

static void restart_ack(ServerCore *core, int slot, const NetClientDatagram *d) {
    ServerClient &c = core->client[slot];
    if (!c.has_info) return;
    if (d->value > core->race.id) return; // no race of ours
    int repeat = d->value == c.race_id && (c.state == NET_READY || c.state == NET_STATE);
    if (!repeat) {
        c.state = NET_RESTART;
        c.race_id = d->value;
    }
    client_send_race_info(core, slot, c.race_id);
}

static void state(ServerCore *core, int slot, const NetClientDatagram *d) {
    ServerClient &c = core->client[slot];
    if (!c.has_info || d->value > core->race.id) return;
    if (d->value != core->race.id) {
        c.race_id = d->value;
        c.state = NET_STATE;
        send_restart(core, slot);
        return;
    }
    if (c.state != NET_STATE && c.state != NET_READY)
        memset(c.sent_events, 0, sizeof c.sent_events);
    c.state = NET_STATE;
    if (d->local_tick < NET_TICK_LIMIT && d->local_tick > c.latest_tick)
        c.latest_tick = d->local_tick;
    relay_state(core, slot, d);
}

void clients_receive(ServerCore *core, const NetClientDatagram *d, const UdpAddress *from) {
    if (d->type == NET_HELLO) {
        hello(core, d, from);
        return;
    }
    int known = d->slot < (uint32_t)SERVER_SLOTS && core->client[d->slot].used &&
                core->client[d->slot].cookie == d->cookie &&
                udp_address_equal(&core->client[d->slot].address, from);
    if (d->type == NET_DISCONNECT) {
        // Answered whether known or not, so that a client never waits for it.
        uint8_t out[1];
        int n = net_build_disconnected(out);
        if (known) {
            server_send(core, from, out, n);
            client_remove(core, (int)d->slot, "disconnected");
        } else {
            core->counts.mismatched++;
            reply(core, from, out, n);
        }
        return;
    }
    if (!known) {
        core->counts.mismatched++;
        return;
    }
    int slot = (int)d->slot;
    ServerClient &c = core->client[slot];
    c.tokens += (core->now - c.token_time) * kTokensPerSecond;
    if (c.tokens > kTokenBurst) c.tokens = kTokenBurst;
    c.token_time = core->now;
    if (c.tokens < 1) {
        core->counts.limited++;
        return;
    }
    c.tokens -= 1;
    c.last_heard = core->now;
    switch (d->type) {
    case NET_CLIENT_INFO:
        client_info(core, slot, d);
        break;
    case NET_TRACK_ACK:
    case NET_BIKE_ACK:
        handshake_step(core, slot, d);
        break;
    case NET_READY:
        ready(core, slot, d);
        break;
    case NET_STATE:
        state(core, slot, d);
        break;
    case NET_RESTART_REQUEST:
        if (c.has_info && d->value == 1) race_vote(core, slot);
        break;
    case NET_RESTART:
        restart_ack(core, slot, d);
        break;
    case NET_RELIABLE:
        reliable_receive(core, slot, d);
        break;
    case NET_RELIABLE_ACK:
        reliable_acknowledged(core, slot, d->value);
        break;
    default:
        break;
    }
}

void clients_check_silence(ServerCore *core) {
    for (int s = 0; s < SERVER_SLOTS; s++)
        if (core->client[s].used && core->now - core->client[s].last_heard >= kSilenceSeconds)
            client_remove(core, s, "silent for 10 s");
}
