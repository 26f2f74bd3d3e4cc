// The race-server client: the connection's states, the reliable messages and what the
// server's datagrams change. Everything it needs of the game goes through g_net_host.
#include "net/client.h"
#include "data/tick.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The one connection record shared by every function here; clear_connection resets all of it
// except the password and the fake-lag settings.
NetClient g_net;
// Game hooks: every hook this file calls is tested for null first, and a missing one falls back to
// a platform call, a default value or nothing.
NetHost g_net_host;
// Fallback output for post when the host supplies no post hook.
void (*g_net_post)(const char *line) = nullptr;

static const double kResendSeconds = 1.0;     // handshake datagrams
static const double kReliableSeconds = 0.5;   // unacknowledged reliable messages
// Also bounds how long connect_step waits on a pending address lookup.
static const double kHandshakeSilence = 10.0; // "No answer from server"
static const double kRacingSilence = 5.0;     // reconnect
static const double kDisconnectWait = 3.0;    // an unanswered goodbye
static const double kErrorPostSeconds = 5.0;  // repeated receive errors shown this seldom

static void clear_connection();
// Runs clear_connection during static initialization, so before any tick the socket is -1,
// highest_slot is NET_NO_SLOT and the off-course defaults are set; g_net is defined above, so it
// exists by then.
static const int kReady = (clear_connection(), 1); // g_net starts not connected

// Every timeout in this file reads this clock, so a host clock drives all of them together.
static double now() {
    return g_net_host.clock ? g_net_host.clock() : timer_seconds();
}

static void post(const char *line) {
    if (g_net_host.post)
        g_net_host.post(line);
    else if (g_net_post)
        g_net_post(line);
}

static void postf(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void postf(const char *format, ...) {
    // Longer lines are cut at 255 characters by vsnprintf.
    char line[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    post(line);
}

// Without a host tick source every local tick is 0, so pings and state ticks use 0.
static int local_tick() {
    return g_net_host.local_tick ? g_net_host.local_tick() : 0;
}

static void lookup_end(UdpLookup *l) {
    if (g_net_host.lookup_end)
        g_net_host.lookup_end(l);
    else
        udp_lookup_end(l);
}

// Everything back to "not connected"; the password and the fake-lag settings stay.
static void clear_connection() {
    (void)kReady;
    // Read before the reset erases both flags; the host's left hook runs only if a connection or a
    // pending address existed.
    int was_open = g_net.connected || g_net.address[0];
    if (g_net.connected) udp_close(g_net.socket);
    if (g_net.lookup) lookup_end(g_net.lookup);
    char password[sizeof g_net.password];
    memcpy(password, g_net.password, sizeof password);
    FakeLag fake = g_net.fake;
    memset(&g_net, 0, sizeof g_net);
    memcpy(g_net.password, password, sizeof password);
    g_net.fake = fake;
    // The saved fake-lag settings survive, but their queue is emptied so datagrams delayed from
    // the old connection are never delivered.
    g_net.fake.head = g_net.fake.count = 0;
    // memset left 0 here, which is why the "no socket" value is set back explicitly.
    g_net.socket = -1;
    g_net.highest_slot = NET_NO_SLOT;
    g_net.off_course_bias = 10;
    g_net.off_course_scale = 1.5f;
    net_race_clear();
    if (was_open && g_net_host.left) g_net_host.left();
}

void net_reset_connection() {
    clear_connection();
}

// A failed send is only reported, never retried; reliable messages get their resends from
// net_client_tick instead.
static void send_datagram(const uint8_t *data, int length) {
    if (!g_net.connected) return;
    if (udp_send(g_net.socket, data, length) >= 0) return;
    const char *name = net_error_name(udp_last_errno());
    if (name) postf("sendto error (%.100s)", name);
}

static uint32_t my_slot() {
    return (uint32_t)g_net_race.my_slot;
}

static void send_short(int type, uint32_t value) {
    uint8_t d[13];
    net_build_short(d, type, my_slot(), g_net.cookie, value);
    send_datagram(d, 13);
}

static void send_hello() {
    uint8_t d[13];
    // The hello only says whether a password is set; the password proof goes later in the client
    // info.
    net_build_hello(d, g_net.password[0] != 0);
    send_datagram(d, 13);
}

static void send_disconnect() {
    uint8_t d[9];
    net_build_disconnect(d, my_slot(), g_net.cookie);
    send_datagram(d, 9);
}

void net_set_state(int state) {
    // The timestamp is taken only on entering the state, so repeated calls do not extend the
    // kDisconnectWait grace period.
    if (state == NET_DISCONNECTING && g_net.state != NET_DISCONNECTING)
        g_net.disconnect_since = now();
    g_net.state = state;
}

// Opens a socket to candidate i and says hello. 0 (and the address dropped) on failure.
static int open_candidate(int i) {
    // Any socket to the previous candidate is closed before the next one is tried.
    if (g_net.connected) udp_close(g_net.socket);
    g_net.connected = 0;
    g_net.socket = udp_open(&g_net.candidates[i]);
    if (g_net.socket < 0) {
        log_printf("Socket to the server: %s\n", strerror(udp_last_errno()));
        post("Can't create socket\n");
        // Clearing also empties the address, so the next tick does not retry the connection.
        clear_connection();
        return 0;
    }
    g_net.connected = 1;
    g_net.candidate = i;
    g_net.server = g_net.candidates[i];
    return 1;
}

// Tick step 1: the address through the lookup to a socket and the first hello.
static void connect_step() {
    // The first call resolves the text and starts the lookup; later ticks only poll it.
    if (!g_net.lookup) {
        char host[NET_ADDRESS_MAX], why[64];
        int port;
        if (!net_resolve(g_net.address, NET_DEFAULT_PORT, host, sizeof host, &port, why)) {
            log_printf("Server address '%s': %s\n", g_net.address, why);
            post("Can't resolve address\n");
            clear_connection();
            return;
        }
        g_net.lookup = g_net_host.lookup_start ? g_net_host.lookup_start(host, port)
                                               : udp_lookup_start(host, port);
        // last_heard doubles as the lookup's start time: started at t=100 and still pending at
        // t=110, the lookup is given up.
        g_net.last_heard = now();
        if (!g_net.lookup) {
            post("Can't resolve address\n");
            clear_connection();
            return;
        }
    }
    const char *error = nullptr;
    int count = 0;
    int done = g_net_host.lookup_poll
                   ? g_net_host.lookup_poll(g_net.lookup, g_net.candidates, &count, &error)
                   : udp_lookup_poll(g_net.lookup, g_net.candidates, &count, &error);
    if (!done) {
        // Asked again next tick, the game going on meanwhile; a resolver that never
        // answers is given up like a silent server.
        if (now() - g_net.last_heard >= kHandshakeSilence) {
            post("No answer from server\n");
            clear_connection();
        }
        return;
    }
    lookup_end(g_net.lookup);
    g_net.lookup = nullptr;
    // A count outside 1..UDP_LOOKUP_MAX is treated as a failed lookup, with the resolver's error
    // text if it gave one.
    if (count <= 0 || count > UDP_LOOKUP_MAX) {
        log_printf("Server address '%s': %s\n", g_net.address, error ? error : "no address");
        post("Can't resolve address\n");
        clear_connection();
        return;
    }
    g_net.candidate_count = count;
    // open_candidate clears the connection itself when it fails.
    if (!open_candidate(0)) return;
    g_net.state = NET_CONTACTING;
    // Setting last_send now makes send_by_state wait kResendSeconds before repeating the hello.
    g_net.last_send = g_net.last_heard = now();
    send_hello();
    post("Contacting server\n");
}

// Appends to a ring of NET_OUT_MAX messages with consecutive sequence numbers; 0 when the payload
// is too long or the ring is full. Only the head message is ever in flight.
int net_queue_reliable(int kind, const uint8_t *payload, int length) {
    if (length < 0 || length > NET_RELIABLE_MAX || g_net.out_count == NET_OUT_MAX) return 0;
    // The slot after the last queued one: if NET_OUT_MAX were 8, head 6 and count 3 would give
    // slot 1.
    NetOutgoing &m = g_net.out[(g_net.out_head + g_net.out_count) % NET_OUT_MAX];
    // next_send 0 lets the next tick send the message at once if it is at the head.
    m.next_send = 0;
    m.sequence = g_net.next_out++;
    m.length =
        net_build_reliable(m.data, my_slot(), g_net.cookie, m.sequence, kind, payload, length);
    g_net.out_count++;
    return 1;
}

// ---- what the server's datagrams do ----

static int lineup_remote(int slot) {
    // Bounds-checks the slot before the lineup lookup, so callers may pass unvalidated slots.
    return slot >= 0 && slot < MAX_RACERS && g_net.lineup[slot] == NET_LINEUP_REMOTE;
}

static int remote_with_bike(int slot) {
    return lineup_remote(slot) && g_net_host.remote_has_bike && g_net_host.remote_has_bike(slot);
}

static void tick_rule(int server_tick) {
    // The first server tick of a race (latest still 0) also sets the local tick to match.
    if (g_net.latest_server_tick == 0 && g_net_host.set_local_tick)
        g_net_host.set_local_tick(server_tick);
    // Only newer ticks move the estimate, so a late datagram cannot set it back; net_client_tick
    // then advances it by one each tick.
    if (server_tick > g_net.latest_server_tick) {
        g_net.latest_server_tick = server_tick;
        g_net.server_tick = server_tick;
    }
}

static void set_my_ping(int echoed) {
    // An echoed tick of 0 carries no echo, and a client without a slot has no ping to store.
    if (echoed == 0 || g_net_race.my_slot >= NET_NO_SLOT) return;
    // The ping is in ticks: echoed 480 seen at local tick 492 gives 12.
    g_net_race.racer[g_net_race.my_slot].ping = local_tick() - echoed;
}

static void enter_racing() {
    if (g_net.state != NET_READY_STATE) return;
    // The limit is in ticks; a limit worth 90 seconds rounds to 2 minutes. Under one minute only
    // laps are posted, and with no laps only minutes.
    int minutes = (int)std::lround(g_net.time_limit * kTickSeconds / 60);
    if (minutes < 1)
        postf("%d laps\n", g_net.laps);
    else if (g_net.laps < 1)
        postf("%d minutes\n", minutes);
    else
        postf("%d minutes + %d laps\n", minutes, g_net.laps);
    // Only the first running or state datagram after READY posts the summary, since later ones
    // find the state already RACING.
    g_net.state = NET_RACING;
}

// A throttled line: at most one per kErrorPostSeconds for each kind.
static void post_seldom(double *last, const char *line) {
    double t = now();
    // A last time of 0 means the line was never posted, so the first one always shows.
    if (*last > 0 && t - *last < kErrorPostSeconds) return;
    *last = t;
    post(line);
}

static int text_printable(const uint8_t *p, int n) {
    for (int i = 0; i < n; i++)
        if (p[i] < 32 || p[i] > 126) return 0;
    return 1;
}

// Layout: race id at 1, time limit at 5, laps at 9, start tick at 13, a 20-byte track digest at 17
// and the track name from 37 to the end.
static void race_info(const uint8_t *d, int n) {
    uint32_t id = net_get32(d + 1), limit = net_get32(d + 5), laps = net_get32(d + 9),
             start = net_get32(d + 13);
    // A race id of 0 means no race yet; after that only the same race's info is accepted.
    if (g_net.race_id != 0 && g_net.race_id != id) return;
    if (limit >= NET_TICK_LIMIT || laps >= NET_TICK_LIMIT || start >= NET_TICK_LIMIT) return;
    int name_length = n - 37;
    // The name must fit with its terminator, be printable ASCII and hold no '/'.
    if (name_length >= (int)sizeof g_net.track || !text_printable(d + 37, name_length) ||
        memchr(d + 37, '/', (size_t)name_length))
        return;
    char name[sizeof g_net.track];
    memcpy(name, d + 37, (size_t)name_length);
    name[name_length] = 0;
    g_net.race_id = id;
    g_net.time_limit = (int)limit;
    g_net.laps = (int)laps;
    g_net.start_tick = (int)start;
    // The digest is kept even for a missing track; your_entry compares it with the local track's
    // digest.
    memcpy(g_net.digest, d + 17, 20);
    if (!g_net_host.track_installed || !g_net_host.track_installed(name)) {
        postf("Can't find track '%.150s'\n", name);
        net_set_state(NET_DISCONNECTING);
        return;
    }
    memcpy(g_net.track, name, sizeof name);
    g_net.state = NET_ACKNOWLEDGING_TRACK;
    // last_send 0 lets the next send_by_state send the track acknowledgment without the resend
    // delay.
    g_net.last_send = 0;
    int mine = g_net_race.my_slot;
    // The race table is cleared but the client's own slot, given by the welcome, is kept.
    net_race_clear();
    g_net_race.my_slot = mine;
    memset(g_net.lineup, 0, sizeof g_net.lineup);
    g_net.server_tick = g_net.latest_server_tick = 0;
    g_net.reported_events = 0;
    g_net.highest_slot = NET_NO_SLOT;
}

// Racer entries must arrive in rising slot order; after slot 3, a repeat of 2 or 3 is ignored and
// slot 5 is taken, making 5 the number sent in the bike acknowledgment.
static void racer(const uint8_t *d, int n) {
    uint32_t slot = net_get32(d + 5);
    if (slot >= NET_NO_SLOT) return;
    if (g_net.highest_slot != NET_NO_SLOT && (uint32_t)g_net.highest_slot >= slot) return;
    net_description_parse((const char *)d + 9, n - 9, g_net_host.item_known,
                          &g_net_race.racer[slot].description);
    g_net.lineup[slot] = NET_LINEUP_REMOTE;
    g_net.highest_slot = (int)slot;
    g_net.state = NET_ACKNOWLEDGING_BIKES;
}

static void your_entry(const uint8_t *d, int n) {
    uint32_t racing = net_get32(d + 5);
    // NET_NO_SLOT itself is allowed: the local entry then stays at my_slot, racing_slot stays
    // NET_NO_SLOT and send_racing sends no own state.
    if (racing > NET_NO_SLOT) return;
    int local = racing < NET_NO_SLOT ? (int)racing : g_net_race.my_slot;
    g_net.lineup[local] = NET_LINEUP_LOCAL;
    net_description_parse((const char *)d + 9, n - 9, g_net_host.item_known,
                          &g_net_race.racer[local].description);
    g_net_race.racing_slot = (int)racing;
    NetRaceSetup setup = {g_net.track,      g_net.time_limit, g_net.laps,
                          g_net.start_tick, g_net.lineup,     local};
    // The session is set up before the digest check, so a mismatch still ends in DISCONNECTING
    // after the setup.
    if (g_net_host.reset_session) g_net_host.reset_session(&setup);
    g_net.state = NET_READY_STATE;
    g_net.last_send = 0;
    uint8_t local_digest[20];
    if (!g_net_host.track_digest || !g_net_host.track_digest(g_net.track, local_digest) ||
        memcmp(local_digest, g_net.digest, 20) != 0) {
        postf("Client track modified - does not match server's track (%.100s)\n", g_net.track);
        net_set_state(NET_DISCONNECTING);
    }
}

// Record count at 13, records of NET_RECORD_BYTES each from 17; each is checked to fit, so with a
// count of 3 and room for two the third posts the short-packet line.
static void states(const uint8_t *d, int n) {
    uint32_t count = net_get32(d + 13);
    for (uint32_t i = 0; i < count; i++) {
        if ((uint32_t)n < 17 + NET_RECORD_BYTES * (i + 1)) {
            post_seldom(&g_net.short_posted, "State packet too small");
            break;
        }
        const uint8_t *r = d + 17 + NET_RECORD_BYTES * i;
        uint32_t head = net_get32(r), t = net_get32(r + 4);
        // The slot is in the low bits of the record head and the ping in the bits from 6 up.
        int slot = (int)(head & (NET_STATE_SLOTS - 1));
        if (t >= NET_TICK_LIMIT || !remote_with_bike(slot)) continue;
        NetRacer &racer = g_net_race.racer[slot];
        // Only ticks newer than the last applied one count; the tick gap passed to remote_apply
        // tells the host how far the racer moved on.
        if ((int)t <= racer.last_applied_tick) continue;
        if (g_net_race.racing_slot != NET_NO_SLOT && g_net_host.remote_apply)
            g_net_host.remote_apply(slot, r + 8, (int)t - racer.last_applied_tick);
        racer.ping = (int)(head >> 6);
        racer.last_applied_tick = (int)t;
        // History is kept even when no local bike races, so it is ready once one does.
        net_history_store(&racer.history, (int)t, r + 8);
    }
}

// "no_arcade" must match exactly; the numeric rules need the whole text consumed (%n) and a finite
// value, and the host hears the pair after any other rule text, changed or not.
static void rule(const char *text) {
    if (strcmp(text, "no_arcade") == 0) {
        g_net.arcade_disabled = 1;
        if (g_net_host.arcade_off && g_net_host.arcade_off()) post("Arcade physics disabled");
        return;
    }
    float v;
    int used = -1;
    if (sscanf(text, "off_course_bias %f%n", &v, &used) == 1 && text[used] == 0 && std::isfinite(v))
        g_net.off_course_bias = v;
    used = -1;
    if (sscanf(text, "off_course_scale %f%n", &v, &used) == 1 && text[used] == 0 &&
        std::isfinite(v))
        g_net.off_course_scale = v;
    if (g_net_host.rules_changed)
        g_net_host.rules_changed(g_net.off_course_bias, g_net.off_course_scale);
}

// d is the whole reliable datagram: race id at 6, event count at 10, then 12-byte events from 14
// holding slot, gate index and tick.
static void timing_events(const uint8_t *d) {
    if (net_get32(d + 6) != g_net.race_id) return;
    uint32_t count = net_get32(d + 10);
    int gates = g_net_host.gates_per_lap ? g_net_host.gates_per_lap() : 1;
    // A gate index must stay below 1000 laps' worth of gates: 4 gates per lap allow indexes
    // 0..3999.
    uint32_t index_limit = 1000u * (uint32_t)(gates > 0 ? gates : 1);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *e = d + 14 + 12 * i;
        uint32_t slot = net_get32(e), index = net_get32(e + 4), tick = net_get32(e + 8);
        // Events for the client's own slots are skipped, as are slots without a remote bike.
        if (slot >= NET_NO_SLOT || (int)slot == g_net_race.my_slot ||
            (int)slot == g_net_race.racing_slot || !remote_with_bike((int)slot))
            continue;
        if (index >= index_limit || tick >= NET_TICK_LIMIT) continue;
        if (g_net_host.remote_event) g_net_host.remote_event((int)slot, (int)index, (int)tick);
    }
    if (g_net_host.standings_changed) g_net_host.standings_changed();
}

static void reliable_message(const uint8_t *d, int n) {
    // A reliable datagram holds its type at 0, sequence at 1, kind at 5 and the payload from 6,
    // copied here as a terminated string.
    char text[NET_MAX_DATAGRAM + 1];
    int length = n - 6;
    memcpy(text, d + 6, (size_t)length);
    text[length] = 0;
    switch (d[5]) {
    case NET_KIND_TEXT:
        postf("%s", text);
        break;
    case NET_KIND_EVENTS:
        timing_events(d);
        break;
    case NET_KIND_RULE:
        rule(text);
        break;
    default:
        break;
    }
}

// Delivers reliable messages strictly in sequence order, holding early ones: with next_in 10,
// sequence 12 is held; when 11 arrives it is delivered, then 12 from the hold, leaving next_in at
// 13.
static void reliable_arrived(const uint8_t *d, int n) {
    uint32_t sequence = net_get32(d + 1);
    // The signed difference keeps the order right across a sequence-number wrap.
    int32_t ahead = (int32_t)(sequence - g_net.next_in);
    if (ahead > NET_HELD_MAX) return; // neither held nor acknowledged: it comes again
    uint8_t ack[13];
    net_build_reliable_ack(ack, my_slot(), g_net.cookie, sequence);
    // Duplicates are acknowledged again since the earlier acknowledgment may have been lost.
    send_datagram(ack, 13);
    if (ahead < 0) return;
    if (ahead > 0) {
        NetHeld &h = g_net.held[sequence % NET_HELD_MAX];
        if (h.used) return;
        h.used = 1;
        h.sequence = sequence;
        h.length = n;
        memcpy(h.data, d, (size_t)n);
        return;
    }
    g_net.next_in++;
    reliable_message(d, n);
    for (;;) {
        NetHeld &h = g_net.held[g_net.next_in % NET_HELD_MAX];
        // The sequence check stops a held message in a shared ring slot from being delivered out
        // of turn.
        if (!h.used || h.sequence != g_net.next_in) break;
        h.used = 0;
        g_net.next_in++;
        reliable_message(h.data, h.length);
    }
}

void net_handle_datagram(const uint8_t *d, int n, const UdpAddress *from) {
    // Only datagrams from the current server's address count, and net_datagram_fits checks the
    // shape before any field is read.
    if (!g_net.connected || !udp_address_equal(from, &g_net.server)) return;
    if (!net_datagram_fits(d, n)) return;
    // Any accepted datagram counts as contact, even one the current state ignores.
    g_net.last_heard = now();
    int type = d[0], state = g_net.state;
    int in_race = state == NET_READY_STATE || state == NET_RACING;
    int same_race = n >= 5 && net_get32(d + 1) == g_net.race_id;
    // Until the welcome gives a slot, race datagrams are dropped.
    if (g_net_race.my_slot == NET_NO_SLOT &&
        (type == NET_RACE_INFO || type == NET_RACER || type == NET_YOUR_ENTRY ||
         type == NET_RACE_RUNNING || type == NET_STATE || type == NET_NOTICE ||
         type == NET_RESTART))
        return;
    switch (type) {
    case NET_SERVER_FULL:
        post("Server is full\n");
        break;
    case NET_WELCOME: {
        if (state != NET_CONTACTING) break;
        // Welcome layout: slot at 1, cookie at 5, server version at 9; it counts only while
        // contacting.
        uint32_t slot = net_get32(d + 1);
        if (slot >= NET_NO_SLOT) break;
        g_net_race.my_slot = (int)slot;
        g_net.cookie = net_get32(d + 5);
        if (net_get32(d + 9) != NET_SERVER_VERSION) {
            post("Server version does not match client version\n");
            net_set_state(NET_DISCONNECTING);
        } else {
            g_net.state = NET_SENDING_INFO;
        }
        break;
    }
    case NET_RACE_INFO:
        if (state == NET_SENDING_INFO || state == NET_RESTARTING) race_info(d, n);
        break;
    case NET_RACER:
        if ((state == NET_ACKNOWLEDGING_TRACK || state == NET_ACKNOWLEDGING_BIKES) && same_race)
            racer(d, n);
        break;
    case NET_YOUR_ENTRY:
        if ((state == NET_ACKNOWLEDGING_TRACK || state == NET_ACKNOWLEDGING_BIKES) && same_race)
            your_entry(d, n);
        break;
    case NET_RACE_RUNNING:
    case NET_STATE: {
        if (!in_race || !same_race) break;
        uint32_t server_tick = net_get32(d + 5), echoed = net_get32(d + 9);
        if (server_tick >= NET_TICK_LIMIT || echoed >= NET_TICK_LIMIT) break;
        if (type == NET_STATE) states(d, n);
        set_my_ping((int)echoed);
        tick_rule((int)server_tick);
        enter_racing();
        break;
    }
    case NET_RESTART:
        // Only a higher race id restarts, so repeated restart datagrams change nothing.
        if (in_race && net_get32(d + 1) > g_net.race_id) {
            g_net.race_id = net_get32(d + 1);
            g_net.state = NET_RESTARTING;
        }
        break;
    case NET_DISCONNECT:
        post("Disconnected\n");
        clear_connection();
        break;
    case NET_REFUSAL: {
        char text[NET_MAX_DATAGRAM + 1];
        // The refusal's payload from offset 1 is posted as text before the goodbye starts.
        memcpy(text, d + 1, (size_t)(n - 1));
        text[n - 1] = 0;
        postf("%s", text);
        net_set_state(NET_DISCONNECTING);
        break;
    }
    case NET_RELIABLE:
        reliable_arrived(d, n);
        break;
    case NET_RELIABLE_ACK:
        // Only the head message is in flight, so only its acknowledgment pops the ring; other
        // acknowledgments are ignored.
        if (g_net.out_count && g_net.out[g_net.out_head].sequence == net_get32(d + 1)) {
            g_net.out_head = (g_net.out_head + 1) % NET_OUT_MAX;
            g_net.out_count--;
        }
        break;
    default:
        break;
    }
}

// ---- the tick ----

static int socket_receive(void *, uint8_t *buffer, int room, UdpAddress *from) {
    // Adapts the socket read to the callback form that fake_lag_receive calls.
    return udp_receive(g_net.socket, buffer, room, from);
}

// A receive error: a closed port while contacting moves on to the name's next address,
// or ends the try; anything else is shown, seldom.
static void receive_error(int error) {
    // A refused port while contacting moves to the lookup's next address and says hello there;
    // past the last one the attempt ends.
    if (error == ECONNREFUSED && g_net.state == NET_CONTACTING) {
        if (g_net.candidate + 1 < g_net.candidate_count) {
            if (open_candidate(g_net.candidate + 1)) send_hello();
            return;
        }
        postf("No race server at %s", g_net.address);
        clear_connection();
        return;
    }
    const char *name = net_error_name(error);
    if (name) post_seldom(&g_net.error_posted, name);
}

static void receive_all() {
    uint8_t buffer[NET_MAX_DATAGRAM];
    UdpAddress from;
    // Reads until no datagram is waiting, stopping early if a handled datagram closed the
    // connection.
    while (g_net.connected) {
        int n = fake_lag_active(&g_net.fake)
                    ? fake_lag_receive(&g_net.fake, now(), socket_receive, nullptr, buffer, &from)
                    : udp_receive(g_net.socket, buffer, sizeof buffer, &from);
        if (n < 0) {
            int error = udp_last_errno();
            // A negative count with an error code of 0 ends the loop without a report.
            if (error) receive_error(error);
            return;
        }
        // Anything longer than the largest server datagram is skipped unread.
        if (n > NET_MAX_DATAGRAM) continue; // too long for any server datagram
        net_handle_datagram(buffer, n, &from);
    }
}

// Silence and unanswered goodbyes end in a clear message, never a hang.
static void watch_silence() {
    double t = now();
    if (g_net.state == NET_DISCONNECTING) {
        // The goodbye gets kDisconnectWait seconds of resends before the connection is dropped
        // anyway.
        if (t - g_net.disconnect_since >= kDisconnectWait) {
            post("Disconnected\n");
            clear_connection();
        }
        return;
    }
    double quiet = t - g_net.last_heard;
    if (g_net.state == NET_RACING) {
        if (quiet < kRacingSilence) return;
        // clear_connection empties the address, so it is saved and put back; the next tick then
        // starts connect_step again.
        char address[NET_ADDRESS_MAX];
        memcpy(address, g_net.address, sizeof address);
        post("Lost contact with server - reconnecting\n");
        clear_connection();
        memcpy(g_net.address, address, sizeof address);
        return;
    }
    // Every state other than racing and disconnecting uses the longer handshake limit.
    if (quiet >= kHandshakeSilence) {
        post("No answer from server\n");
        clear_connection();
    }
}

static void send_racing() {
    uint8_t record[PACKED_STATE_SIZE];
    int mine = g_net_race.my_slot, racing = g_net_race.racing_slot;
    int bike = racing != NET_NO_SLOT && g_net_host.own_state && g_net_host.own_state(record);
    // An own timing event is queued only when the host's count changes: the newest event's index
    // (count - 1) and its tick.
    if (mine != NET_NO_SLOT && bike && g_net_host.own_event_count) {
        int count = g_net_host.own_event_count();
        if (count > 0 && count != g_net.reported_events) {
            g_net.reported_events = count;
            uint8_t p[12];
            net_put32(p, g_net.race_id);
            net_put32(p + 4, (uint32_t)(count - 1));
            int t = g_net_host.own_event_tick ? g_net_host.own_event_tick(count - 1) : 0;
            net_put32(p + 8, (uint32_t)t);
            net_queue_reliable(NET_KIND_EVENTS, p, 12);
        }
    }
    int tick = local_tick();
    // Own state goes out on every fourth local tick only.
    if (mine != NET_NO_SLOT && bike && tick % 4 == 0) {
        uint8_t d[60];
        net_build_state(d, my_slot(), g_net.cookie, g_net.race_id,
                        (uint32_t)g_net.latest_server_tick, (uint32_t)tick, record);
        send_datagram(d, 60);
    }
    // A changed appearance waits until the host's appearance menu is closed, then is sent once.
    if (g_net.appearance_changed &&
        !(g_net_host.appearance_menu_open && g_net_host.appearance_menu_open())) {
        NetDescription self = {};
        if (g_net_host.describe_self) g_net_host.describe_self(&self);
        char text[NET_DESCRIBE_ROOM];
        int n = net_description_format(&self, text, sizeof text);
        net_queue_reliable(NET_KIND_DESCRIPTION, (const uint8_t *)text, n);
        g_net.appearance_changed = 0;
    }
}

static void send_by_state() {
    double t = now();
    // Handshake states resend at most once per kResendSeconds; racing sends run every tick.
    if (g_net.state != NET_RACING && t - g_net.last_send < kResendSeconds) return;
    g_net.last_send = t;
    switch (g_net.state) {
    case NET_CONTACTING:
        // An address that stays silent gives way to the name's next one.
        if (g_net.candidate_count > 1 &&
            !open_candidate((g_net.candidate + 1) % g_net.candidate_count))
            return;
        send_hello();
        post("Contacting server\n");
        break;
    case NET_SENDING_INFO: {
        NetDescription self = {};
        if (g_net_host.describe_self) g_net_host.describe_self(&self);
        char text[NET_INFO_ROOM];
        net_description_format(&self, text, sizeof text);
        // Without a password the proof field is 0.
        uint32_t proof = g_net.password[0] ? net_password_proof(g_net.password, g_net.cookie) : 0;
        uint8_t d[NET_MAX_DATAGRAM];
        send_datagram(d, net_build_client_info(d, my_slot(), g_net.cookie, proof, text));
        post("Sending client info\n");
        // The info carries the current description, so a pending appearance change is already
        // covered.
        g_net.appearance_changed = 0;
        break;
    }
    case NET_ACKNOWLEDGING_TRACK:
        send_short(NET_TRACK_ACK, g_net.race_id);
        post("Sending track acknowledgment\n");
        break;
    case NET_ACKNOWLEDGING_BIKES: {
        uint8_t d[17];
        net_build_bike_ack(d, my_slot(), g_net.cookie, g_net.race_id, (uint32_t)g_net.highest_slot);
        send_datagram(d, 17);
        postf("Sending bike acknowledgment %d\n", g_net.highest_slot);
        break;
    }
    case NET_READY_STATE:
        send_short(NET_READY, g_net.race_id);
        break;
    case NET_RACING:
        send_racing();
        break;
    case NET_RESTARTING:
        send_short(NET_RESTART, g_net.race_id);
        post("Sending restart\n");
        break;
    case NET_DISCONNECTING:
        send_disconnect();
        post("Disconnecting\n");
        break;
    default:
        break;
    }
}

// Per tick: advance the connection attempt, step the server tick estimate, record own state, read
// datagrams, check silence, resend the reliable head and send by state; each stage may drop the
// connection, hence the checks.
void net_client_tick() {
    if (g_net.address[0] && !g_net.connected) {
        connect_step();
        if (!g_net.connected) return;
    }
    if (!g_net.connected) return;
    // An estimate of 0 means no server tick yet, so it is not advanced.
    if (g_net.server_tick > 0) g_net.server_tick++;
    uint8_t record[PACKED_STATE_SIZE];
    int racing = g_net_race.racing_slot;
    if (racing != NET_NO_SLOT && g_net_host.own_state && g_net_host.own_state(record))
        net_history_store(&g_net_race.racer[racing].history, local_tick(), record);
    receive_all();
    if (!g_net.connected) return;
    watch_silence();
    if (!g_net.connected) return;
    if (g_net.out_count) {
        NetOutgoing &head = g_net.out[g_net.out_head];
        double t = now();
        // The head message goes again every kReliableSeconds until its acknowledgment pops it.
        if (head.next_send < t) {
            head.next_send = t + kReliableSeconds;
            send_datagram(head.data, head.length);
        }
    }
    send_by_state();
}

int server_tick_estimate() {
    return g_net.server_tick;
}

void net_connect(const char *address) {
    if (!address || !address[0] || strlen(address) >= NET_ADDRESS_MAX) {
        post("Can't resolve address\n");
        return;
    }
    char copy[NET_ADDRESS_MAX];
    // The argument may be g_net.address itself, which net_leave empties, so it is copied first.
    snprintf(copy, sizeof copy, "%s", address); // it may be the address being left
    // Any current connection is left at once before the new address is stored; the next tick
    // starts resolving it.
    if (net_socket_open()) net_leave();
    memcpy(g_net.address, copy, sizeof copy);
}

void net_disconnect() {
    if (!net_socket_open()) return;
    // Past contacting, the goodbye runs through DISCONNECTING; otherwise the connection is dropped
    // at once.
    if (g_net.connected && g_net.state != NET_CONTACTING) {
        net_set_state(NET_DISCONNECTING);
        return;
    }
    clear_connection();
    post("Disconnected\n");
}

void net_leave() {
    if (!net_socket_open()) return;
    if (g_net.connected) {
        // One goodbye datagram, then an immediate reset, without waiting for an answer.
        send_disconnect();
        post("Disconnecting\n");
    }
    clear_connection();
}

void net_request_restart() {
    if (!g_net.connected || g_net.state != NET_RACING) return;
    // Only a racing client asks, with the value 1 in a short datagram.
    send_short(NET_RESTART_REQUEST, 1);
    post("Requesting restart\n");
}

int net_socket_open() {
    // True while connected or while a set address still awaits its connection.
    return g_net.connected || g_net.address[0] != 0;
}
int net_state() {
    return g_net.state;
}

int net_ping_ticks(int slot) {
    // Out-of-range slots read as a ping of 0.
    if (slot < 0 || slot >= NET_SLOTS) return 0;
    return g_net_race.racer[slot].ping;
}

void net_set_fake_lag(double lag_ms, int loss) {
    fake_lag_configure(&g_net.fake, lag_ms, loss);
}
