// The scripted loopback server and the fake game of the client tests.
#include "net_fixture.h"

#include <cstring>

// The one fake game that every host callback below reads and writes. fake_game_attach replaces it
// with a fresh FakeGame before wiring the callbacks, so counters and recorded calls from one test
// do not leak into the next.
FakeGame g_game_fake;

static double fake_clock() {
    return g_game_fake.clock;
}
static void fake_post(const char *line) {
    g_game_fake.posts.push_back(line);
}
// Only the folder "hills" counts as installed, so a race announcement naming any other track finds
// nothing here.
static int fake_track_installed(const char *folder) {
    return strcmp(folder, "hills") == 0;
}
// Fills the digest with twenty 0xab bytes, the same filler race_info writes into its
// announcements, so the two agree for "hills". Other folders report failure and leave the digest
// untouched.
static int fake_track_digest(const char *folder, uint8_t digest[20]) {
    if (strcmp(folder, "hills") != 0) return 0;
    memset(digest, 0xab, 20);
    return 1;
}
static int fake_reset(const NetRaceSetup *setup) {
    g_game_fake.resets++;
    g_game_fake.reset_local_slot = setup->local_slot;
    for (int i = 0; i < MAX_RACERS; i++) g_game_fake.reset_lineup[i] = setup->lineup[i];
    return 1;
}
static int fake_local_tick() {
    return g_game_fake.tick;
}
static void fake_set_local_tick(int t) {
    g_game_fake.tick = t;
}
// With has_bike cleared there is no record to send. Otherwise the record is filled with 0x11
// bytes.
static int fake_own_state(uint8_t record[PACKED_STATE_SIZE]) {
    if (!g_game_fake.has_bike) return 0;
    memset(record, 0x11, PACKED_STATE_SIZE);
    return 1;
}
static int fake_event_count() {
    return g_game_fake.event_count;
}
// Event k is timed at tick 5000 + k. Index 1, for example, gives 5001, the tick the racing test
// expects inside the reliable event datagram.
static int fake_event_tick(int index) {
    return 5000 + index;
}
// Any slot inside the racer table counts as having a bike, including slots never announced.
static int fake_has_bike(int slot) {
    return slot >= 0 && slot < MAX_RACERS;
}
// Records only the slot and the gap. The record bytes are ignored, so tests check who was applied
// and when, not what.
static void fake_apply(int slot, const uint8_t *, int gap) {
    g_game_fake.applied.push_back({slot, gap});
}
static void fake_event(int slot, int index, int tick) {
    g_game_fake.events.push_back({slot, index, tick});
}
static void fake_standings() {
    g_game_fake.standings++;
}
static int fake_gates() {
    return 4;
}
// Returns the setting it found and then clears it, so a test can see both that the client switched
// arcade off and that it was on before.
static int fake_arcade_off() {
    int was = g_game_fake.arcade;
    g_game_fake.arcade = 0;
    return was;
}
static int fake_menu_open() {
    return g_game_fake.menu_open;
}
static void fake_rules(float bias, float scale) {
    g_game_fake.rule_bias = bias;
    g_game_fake.rule_scale = scale;
}
static void fake_describe(NetDescription *d) {
    strcpy(d->model, "MX");
    strcpy(d->number, "7");
    strcpy(d->name, "Ann");
}

// The fake is reset first so that every callback points at fresh state. Fields not assigned stay
// null from the empty initialiser, so tests that stub the lookup callbacks must set them after
// this call. The function then resets the client connection, clears the password and zeroes the
// fake lag, so each test starts disconnected and without delay.
void fake_game_attach() {
    g_game_fake = FakeGame();
    NetHost h = {};
    h.clock = fake_clock;
    h.post = fake_post;
    h.track_installed = fake_track_installed;
    h.track_digest = fake_track_digest;
    h.reset_session = fake_reset;
    h.local_tick = fake_local_tick;
    h.set_local_tick = fake_set_local_tick;
    h.own_state = fake_own_state;
    h.own_event_count = fake_event_count;
    h.own_event_tick = fake_event_tick;
    h.remote_has_bike = fake_has_bike;
    h.remote_apply = fake_apply;
    h.remote_event = fake_event;
    h.standings_changed = fake_standings;
    h.gates_per_lap = fake_gates;
    h.arcade_off = fake_arcade_off;
    h.appearance_menu_open = fake_menu_open;
    h.describe_self = fake_describe;
    h.rules_changed = fake_rules;
    g_net_host = h;
    net_reset_connection();
    g_net.password[0] = 0;
    net_set_fake_lag(0, 0);
}

// Each line is followed by "|", so posts "a" and "b" read "a|b|". The list is cleared, so the next
// call returns only newer lines; with none, the result is empty.
std::string take_posts() {
    std::string all;
    for (const std::string &p : g_game_fake.posts) all += p + "|";
    g_game_fake.posts.clear();
    return all;
}

// Binds a loopback socket of the given family, and address receives its port. The result is 1 when
// the socket number is non-negative.
int ScriptServer::open(int family) {
    socket = udp_open_loopback(family, &address);
    return socket >= 0;
}

void ScriptServer::close() {
    udp_close(socket);
    socket = -1;
}

// Waits only when wait_ms is positive and only for the first datagram, then drains without waiting
// until udp_receive reports nothing. Every sender heard becomes client, so send replies to whoever
// spoke last.
std::vector<Bytes> ScriptServer::take(int wait_ms) {
    std::vector<Bytes> got;
    if (wait_ms > 0) udp_wait(socket, wait_ms);
    for (;;) {
        uint8_t buffer[2048];
        UdpAddress from;
        int n = udp_receive(socket, buffer, sizeof buffer, &from);
        if (n < 0) break;
        client = from;
        got.push_back(Bytes(buffer, buffer + n));
    }
    return got;
}

// Goes to the last sender seen by take. Before any take, client is still the zeroed address.
void ScriptServer::send(const Bytes &d) {
    udp_send_to(socket, d.data(), (int)d.size(), &client);
}

int client_connect(ScriptServer *server, const char *text) {
    char address[80];
    if (!text) {
        snprintf(address, sizeof address, "%s:%d",
                 server->address.family == UDP_FAMILY_V6 ? "[::1]" : "127.0.0.1",
                 server->address.port);
        text = address;
    }
    // Drops datagrams left from an earlier connection, so the single hello counted below belongs
    // to this one.
    server->take(); // what an earlier connection left
    net_connect(text);
    // Stops after 5000 ticks, on connecting, or when the client clears its address text, which it
    // does on giving up.
    for (int i = 0; i < 5000 && !g_net.connected && g_net.address[0]; i++) {
        net_client_tick();
        if (!g_net.connected) udp_wait(server->socket, 1); // the lookup's thread runs meanwhile
    }
    if (!g_net.connected) return 0;
    // Success needs exactly one datagram within 2 s whose first byte is 0, the hello type, as the
    // byte-for-byte test shows.
    std::vector<Bytes> hello = server->take(2000);
    return hello.size() == 1 && hello[0][0] == 0;
}

// Waits up to 20 ms on the client socket first, so datagrams the server has just sent have arrived
// before the client reads.
void client_tick() {
    if (g_net.connected) udp_wait(g_net.socket, 20);
    net_client_tick();
}

// Little-endian. For example, 0x01020304 gives the bytes 04 03 02 01.
Bytes u32le(uint32_t v) {
    return Bytes{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}

static void append(Bytes *d, const Bytes &more) {
    d->insert(d->end(), more.begin(), more.end());
}
static void append(Bytes *d, const std::string &s) {
    d->insert(d->end(), s.begin(), s.end());
}

// A type byte followed by the value as a little-endian word, five bytes in all. For example,
// simple(14, 10) is 0e 0a 00 00 00. The builders below extend it.
Bytes simple(int type, uint32_t value) {
    Bytes d{(uint8_t)type};
    append(&d, u32le(value));
    return d;
}

// Type 2 with slot, cookie and version, 13 bytes in all: exactly the shortest type-2 datagram the
// client accepts.
Bytes welcome(uint32_t slot, uint32_t cookie, uint32_t version) {
    Bytes d = simple(2, slot);
    append(&d, u32le(cookie));
    append(&d, u32le(version));
    return d;
}

// Type 4: race, limit, laps and start, then the 20-byte digest and the unterminated track name.
// That is 1 + 16 + 20 = 37 bytes before the name, the shortest type 4 accepted.
Bytes race_info(uint32_t race, const char *track, uint32_t limit, uint32_t laps, uint32_t start) {
    Bytes d = simple(4, race);
    append(&d, u32le(limit));
    append(&d, u32le(laps));
    append(&d, u32le(start));
    append(&d, Bytes(20, 0xab));
    append(&d, std::string(track));
    return d;
}

// Type 6: race, slot, then the description text unterminated.
Bytes racer_datagram(uint32_t race, uint32_t slot, const char *text) {
    Bytes d = simple(6, race);
    append(&d, u32le(slot));
    append(&d, std::string(text));
    return d;
}

// Type 8: race, the slot the client races in, then its description.
Bytes your_entry(uint32_t race, uint32_t racing_slot, const char *text) {
    Bytes d = simple(8, race);
    append(&d, u32le(racing_slot));
    append(&d, std::string(text));
    return d;
}

// Type 10, 13 bytes: race, server tick, echoed value.
Bytes race_running(uint32_t race, uint32_t server_tick, uint32_t echoed) {
    Bytes d = simple(10, race);
    append(&d, u32le(server_tick));
    append(&d, u32le(echoed));
    return d;
}

// Type 11 head: race, server tick, a zero word and the record count, 17 bytes. Each record is then
// slot, tick and PACKED_STATE_SIZE copies of the tick's low byte. A negative claimed count uses
// the real count; a larger one announces records that are not there.
Bytes state_datagram(uint32_t race, uint32_t server_tick, const std::vector<uint32_t> &slots,
                     const std::vector<uint32_t> &ticks, int claimed) {
    Bytes d = simple(11, race);
    append(&d, u32le(server_tick));
    append(&d, u32le(0));
    append(&d, u32le(claimed >= 0 ? (uint32_t)claimed : (uint32_t)slots.size()));
    for (size_t i = 0; i < slots.size(); i++) {
        append(&d, u32le(slots[i]));
        append(&d, u32le(ticks[i]));
        append(&d, Bytes(PACKED_STATE_SIZE, (uint8_t)ticks[i]));
    }
    return d;
}

// Type 17, sequence, kind byte, then the payload: six bytes before the payload, the shortest type
// 17 accepted.
Bytes reliable(uint32_t sequence, int kind, const std::string &payload) {
    Bytes d = simple(17, sequence);
    d.push_back((uint8_t)kind);
    append(&d, payload);
    return d;
}
