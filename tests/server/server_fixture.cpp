// The server core's test rig and its scripted clients.
#include "server_fixture.h"

#include <cstring>

// Copies each payload into an owned Bytes, so the core may reuse its buffer once the call returns;
// the context is the rig that was put first in io.
static void rig_send(void *context, const UdpAddress *to, const uint8_t *data, int length) {
    ServerRig *rig = (ServerRig *)context;
    rig->sent.push_back({*to, Bytes(data, data + length)});
}

static void rig_log(void *context, int, const char *text) {
    ((ServerRig *)context)->log.push_back(text);
}

// Xorshift with shifts 13, 17 and 5 on the rig's own state; a state of zero would stay zero, so
// the seed must be nonzero.
static uint32_t rig_random(void *context) {
    uint32_t &x = ((ServerRig *)context)->random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A constant, so every run sees the same date.
static long rig_date(void *) {
    return 1700000000;
}

ServerRig::ServerRig() {
    settings.min_racers = 2;
    settings.warmup_seconds = 5;
    settings.start_seconds = 3;
    settings.results_seconds = 4;
    settings.laps = 2;
    // Each digest byte is the name's first letter plus its index ('r'+0 to 'r'+19 for rabbithill,
    // 'd'+0 to 'd'+19 for dunes), so the two digests differ.
    for (const char *name : {"rabbithill", "dunes"}) {
        ServerTrack t;
        t.name = name;
        for (int i = 0; i < 20; i++) t.digest[i] = (uint8_t)(name[0] + i);
        tracks.push_back(t);
    }
    // Positional, so the order must follow ServerIo's fields; this rig is the context every
    // callback gets.
    io = {this, rig_send, rig_log, rig_random, rig_date};
}

ServerRig::~ServerRig() {
    if (core) server_core_destroy(core);
}

// Tests change settings, tracks or io before this; until it runs core is null and the members that
// pass core to the server would hand it null.
void ServerRig::start() {
    core = server_core_create(&settings, tracks, &io, now);
}

void ServerRig::run_for(double seconds) {
    // 1/128 is exact in binary, so the sums carry no rounding: one second is 128 core runs and 0.1
    // seconds is 13, the 13th ending at 0.1015625.
    for (double t = 0; t < seconds; t += 1.0 / 128) {
        now += 1.0 / 128;
        server_core_run(core, now);
    }
}

void ServerRig::deliver(const UdpAddress &from, const Bytes &bytes) {
    server_core_receive(core, bytes.data(), (int)bytes.size(), &from, now);
}

std::vector<SentDatagram> ServerRig::take_for(const UdpAddress &to) {
    std::vector<SentDatagram> mine, rest;
    // A stable split: the caller's datagrams come back in send order, and everyone else's stay
    // queued in their order.
    for (SentDatagram &d : sent) (udp_address_equal(&d.to, &to) ? mine : rest).push_back(d);
    sent.swap(rest);
    return mine;
}

ServerCoreView ServerRig::view() const {
    ServerCoreView v;
    server_core_view(core, &v);
    return v;
}

// Loopback addresses 127.0.0.host: nothing is sent anywhere, but if a fake address ever
// reached a real socket it would stay on this machine.
UdpAddress rig_address(int host, int port) {
    // Zeroed first, so bytes 1 and 2 are 0 and the address is 127.0.0.host.
    UdpAddress a = {};
    a.family = UDP_FAMILY_V4;
    a.port = (uint16_t)port;
    a.bytes[0] = 127;
    a.bytes[3] = (uint8_t)host;
    return a;
}

RigClient rig_client(int host, int port, int loss) {
    RigClient c;
    c.address = rig_address(host, port);
    c.loss = loss;
    // The multiply happens before the OR, and the OR makes the seed odd, so it is never zero and
    // the xorshift in lost never gets stuck.
    c.rng = 0x9e3779b9u * (uint32_t)(host * 65536 + port) | 1;
    return c;
}

static int lost(RigClient &c) {
    // With no loss no random draw is used, so the sequence of a lossless client never moves; with
    // loss 100 every check is true.
    if (c.loss == 0) return 0;
    c.rng ^= c.rng << 13;
    c.rng ^= c.rng >> 17;
    c.rng ^= c.rng << 5;
    return (int)(c.rng % 100) < c.loss;
}

void RigClient::send(ServerRig &rig, const Bytes &bytes) {
    // Both silence and loss apply to every datagram, acknowledgments included.
    if (!silent && !lost(*this)) rig.deliver(address, bytes);
}

void RigClient::chat(const std::string &text) {
    // The kind byte comes first; send_due splits it off again as the reliable message's kind.
    Bytes m = {NET_KIND_TEXT};
    m.insert(m.end(), text.begin(), text.end());
    out.push_back(m);
}

void RigClient::passage(uint32_t index, uint32_t tick) {
    // 13 bytes: the kind, then race_id, index and tick as 32-bit fields at offsets 1, 5 and 9.
    Bytes m(13, 0);
    m[0] = NET_KIND_EVENTS;
    net_put32(&m[1], race_id);
    net_put32(&m[5], index);
    net_put32(&m[9], tick);
    out.push_back(m);
}

static void handle_reliable(RigClient &c, const uint8_t *d, int n) {
    // The kind sits at offset 5 and the text starts at offset 6.
    std::string text((const char *)d + 6, (size_t)(n - 6));
    if (d[5] == NET_KIND_TEXT) c.texts.push_back(text);
    if (d[5] == NET_KIND_RULE) c.rules.push_back(text);
    // Events carry the race at offset 6, a count at 10, then 12-byte records of slot, index and
    // tick from offset 14.
    if (d[5] == NET_KIND_EVENTS && net_get32(d + 6) == c.race_id) {
        uint32_t count = net_get32(d + 10);
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t *e = d + 14 + 12 * i;
            std::map<uint32_t, uint32_t> &list = c.events[net_get32(e)];
            uint32_t index = net_get32(e + 4);
            // A report for an index drops that index and every later one of the slot, so a
            // corrected passage replaces the ones that followed it.
            list.erase(list.lower_bound(index), list.end());
            list[index] = net_get32(e + 8);
        }
    }
}

// What the game does with each datagram from the server (the subset a server can see).
static void take(ServerRig &rig, RigClient &c, const uint8_t *d, int n) {
    if (!net_datagram_fits(d, n)) return;
    c.heard.push_back(d[0]);
    int in_race = c.state == 9 || c.state == 11;
    // Needs at least 5 bytes before it reads the race id at offset 1.
    int same = n >= 5 && net_get32(d + 1) == c.race_id;
    uint8_t b[NET_DATAGRAM_MAX];
    switch (d[0]) {
    case NET_WELCOME:
        if (c.state != 0) break;
        c.slot = net_get32(d + 1);
        c.cookie = net_get32(d + 5);
        // A version other than the server's leads to state 15, which sends a disconnect; a
        // last_send of -10 makes send_due answer at once, since the clock starts at 1000.
        c.state = net_get32(d + 9) == NET_SERVER_VERSION ? 3 : 15;
        c.last_send = -10;
        break;
    case NET_RACE_INFO:
        // A client with no race yet takes any race; a restarting one only takes the race id the
        // restart named.
        if ((c.state == 3 || c.state == 14) && (c.race_id == 0 || same)) {
            c.race_id = net_get32(d + 1);
            c.state = 5;
            c.last_send = -10;
            c.highest = 160;
            c.racing_slot = 160;
            c.lineup.clear();
            c.descriptions.clear();
            c.events.clear();
            c.server_tick = 0;
        }
        break;
    case NET_RACER:
        if ((c.state == 5 || c.state == 7) && same) {
            // racers_since_ack is reset whenever send_due sends an acknowledgment in state 5 or 7,
            // so more than one racer between two acknowledgments is counted.
            if (++c.racers_since_ack > 1) c.racers_per_ack_excess++;
            uint32_t s = net_get32(d + 5);
            // 160 means none; only slots above the highest so far are kept, so repeated or older
            // racer datagrams are skipped.
            if (s < 160 && (c.highest == 160 || c.highest < s)) {
                c.lineup.push_back(s);
                c.descriptions[s] = std::string((const char *)d + 9, (size_t)(n - 9));
                c.highest = s;
                c.state = 7;
            }
        }
        break;
    case NET_YOUR_ENTRY:
        if ((c.state == 5 || c.state == 7) && same) {
            c.racing_slot = net_get32(d + 5);
            c.descriptions[c.racing_slot] = std::string((const char *)d + 9, (size_t)(n - 9));
            c.state = 9;
            c.last_send = -10;
        }
        break;
    case NET_RACE_RUNNING:
    case NET_STATE:
        if (!in_race || !same) break;
        // server_tick only moves forward, so an old datagram arriving late cannot pull it back.
        if (net_get32(d + 5) > c.server_tick) c.server_tick = net_get32(d + 5);
        if (d[0] == NET_STATE) {
            c.states_heard++;
            for (uint32_t i = 0; i < net_get32(d + 13); i++)
                c.state_slots.push_back(net_get32(d + 17 + 47 * i) & 63);
        }
        c.state = 11;
        break;
    case NET_RESTART:
        // Only a later race id restarts it, so a repeated restart is not taken twice.
        if (in_race && net_get32(d + 1) > c.race_id) {
            c.race_id = net_get32(d + 1);
            c.state = 14;
            c.last_send = -10;
        }
        break;
    case NET_DISCONNECT:
        c.state = -1;
        break;
    case NET_REFUSAL:
        c.texts.push_back(std::string((const char *)d + 1, (size_t)(n - 1)));
        c.state = 15;
        break;
    case NET_RELIABLE: {
        uint32_t seq = net_get32(d + 1);
        // The signed difference stays right across sequence wraparound: more than 64 ahead is
        // dropped unacknowledged, a duplicate behind is acknowledged again but not handled, and
        // one ahead is acknowledged and held.
        int32_t ahead = (int32_t)(seq - c.next_in);
        if (ahead > 64) break;
        c.send(rig, Bytes(b, b + net_build_reliable_ack(b, c.slot, c.cookie, seq)));
        if (ahead < 0) break;
        if (ahead > 0) {
            c.held.emplace(seq, Bytes(d, d + n));
            break;
        }
        c.next_in++;
        handle_reliable(c, d, n);
        // Drains the held messages that are now next in order.
        while (c.held.count(c.next_in)) {
            Bytes h = c.held[c.next_in];
            c.held.erase(c.next_in++);
            handle_reliable(c, h.data(), (int)h.size());
        }
        break;
    }
    case NET_RELIABLE_ACK:
        // Only an acknowledgment of the head's sequence frees it; the -10 lets the next head go
        // out on the next send_due.
        if (!c.out.empty() && net_get32(d + 1) == c.next_out) {
            c.out.erase(c.out.begin());
            c.next_out++;
            c.out_sent = -10;
        }
        break;
    default:
        break;
    }
}

void RigClient::receive(ServerRig &rig) {
    for (const SentDatagram &s : rig.take_for(address))
        if (!lost(*this)) take(rig, *this, s.bytes.data(), (int)s.bytes.size());
}

void RigClient::step(ServerRig &rig) {
    receive(rig);
    send_due(rig);
}

void RigClient::send_due(ServerRig &rig) {
    if (silent || state < 0) return;
    uint8_t b[NET_DATAGRAM_MAX];
    // The head goes out again every half second until it is acknowledged.
    if (!out.empty() && rig.now - out_sent >= 0.5) {
        out_sent = rig.now;
        send(rig, Bytes(b, b + net_build_reliable(b, slot, cookie, next_out, out[0][0],
                                                  out[0].data() + 1, (int)out[0].size() - 1)));
    }
    if (state == 11) {
        int tick = (int)rig.view().tick;
        // Racing clients send a state on every fourth core tick, with a record filled with their
        // slot byte; returning here means no handshake datagram is sent while racing.
        if (racing_slot < 160 && tick % 4 == 0) {
            uint8_t record[PACKED_STATE_SIZE];
            memset(record, (int)slot, sizeof record);
            send(rig, Bytes(b, b + net_build_state(b, slot, cookie, race_id, server_tick,
                                                   (uint32_t)tick, record)));
        }
        return;
    }
    // Handshake datagrams repeat at most once a second until an answer moves the state.
    if (rig.now - last_send < 1.0) return;
    last_send = rig.now;
    int n = 0;
    switch (state) {
    case 0:
        n = net_build_hello(b, !password.empty());
        break;
    case 3:
        n = net_build_client_info(
            b, slot, cookie, password.empty() ? 0 : net_password_proof(password.c_str(), cookie),
            description.c_str());
        break;
    case 5:
        racers_since_ack = 0;
        n = net_build_short(b, NET_TRACK_ACK, slot, cookie, race_id);
        break;
    case 7:
        racers_since_ack = 0;
        n = net_build_bike_ack(b, slot, cookie, race_id, highest);
        break;
    case 9:
        n = net_build_short(b, NET_READY, slot, cookie, race_id);
        break;
    case 14:
        n = net_build_short(b, NET_RESTART, slot, cookie, race_id);
        break;
    case 15:
        n = net_build_disconnect(b, slot, cookie);
        break;
    default:
        break;
    }
    if (n) send(rig, Bytes(b, b + n));
}

void rig_run(ServerRig &rig, std::vector<RigClient *> clients, double seconds) {
    // Each tick the core runs first, then every client steps in list order.
    for (double t = 0; t < seconds; t += 1.0 / 128) {
        rig.run_for(1.0 / 128);
        for (RigClient *c : clients) c->step(rig);
    }
}

int rig_drive_to(ServerRig &rig, std::vector<RigClient *> others, RigClient *c, int state,
                 double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 128) {
        rig.run_for(1.0 / 128);
        for (RigClient *o : others) o->step(rig);
        // The check sits between receive and send_due, so c stops on the datagram that moved it
        // and nothing of the new state has gone out.
        c->receive(rig);
        if (c->state == state) return 1;
        c->send_due(rig);
    }
    return 0;
}
