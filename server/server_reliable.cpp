// Reliable messages both ways: a capped queue per client with a few in flight, resent by
// the round trip; incoming ones taken strictly in order; chat, passages and rule texts.
#include "server/server_internal.h"

#include <cstdio>
#include <cstring>

// Bounds in seconds for the resend wait: a round trip of 0.01 doubles to 0.02 and is raised to
// 0.05, while 0.4 doubles to 0.8 and is cut to 0.5.
static const double kResendMax = 0.5;
static const double kResendMin = 0.05;
// A client with info and an empty queue, silent for at least this long, is given a keep-alive rule
// text.
static const double kKeepAliveSeconds = 3;
static const int kRoomForChat = 4; // queue places passages leave free

// Appends to the client's ring of SERVER_OUT_MAX messages and returns 1. It returns 0 and counts
// the refusal when the ring is full or the payload too long. A message goes out at once only when
// it lands inside the in-flight window; later ones wait with sent 0 until pump reaches them.
int reliable_queue(ServerCore *core, int slot, int kind, const uint8_t *payload, int length) {
    ServerClient &c = core->client[slot];
    if (c.out_count == SERVER_OUT_MAX || length > NET_RELIABLE_MAX) {
        core->counts.limited++;
        return 0;
    }
    ServerMessage &m = c.out[(c.out_head + c.out_count) % SERVER_OUT_MAX];
    // sent is 0 before the first send, then the number of sends, and -1 once acknowledged.
    m.sequence = c.next_out++;
    m.length = net_build_server_reliable(m.data, m.sequence, kind, payload, length);
    m.sent = 0;
    m.sent_at = 0;
    c.out_count++;
    // out_count already counts this message, so out_count <= SERVER_IN_FLIGHT means it sits inside
    // the window.
    if (c.out_count <= SERVER_IN_FLIGHT) {
        m.sent = 1;
        m.sent_at = core->now;
        server_send(core, &c.address, m.data, m.length);
    }
    return 1;
}

static double resend_after(const ServerClient &c) {
    double t = 2 * c.round_trip;
    return t < kResendMin ? kResendMin : t > kResendMax ? kResendMax : t;
}

void reliable_acknowledged(ServerCore *core, int slot, uint32_t sequence) {
    ServerClient &c = core->client[slot];
    int flight = c.out_count < SERVER_IN_FLIGHT ? c.out_count : SERVER_IN_FLIGHT;
    // Only the in-flight window is searched, so an acknowledgment of a message not yet sent or
    // already popped changes nothing. A repeated one finds the message at -1 and leaves it there.
    for (int i = 0; i < flight; i++) {
        ServerMessage &m = c.out[(c.out_head + i) % SERVER_OUT_MAX];
        // The round trip moves an eighth of the way to each sample: 0.2 s with a 0.1 s sample
        // becomes 0.1875 s.
        if (m.sequence != sequence || m.sent == 0) continue;
        // Only a message sent once tells the round trip.
        if (m.sent == 1) c.round_trip = 0.875 * c.round_trip + 0.125 * (core->now - m.sent_at);
        m.sent = -1;
        break;
    }
    // The head passes only acknowledged messages, so one acknowledged out of order waits for those
    // before it and the window slides in sequence order.
    while (c.out_count > 0 && c.out[c.out_head].sent == -1) {
        c.out_head = (c.out_head + 1) % SERVER_OUT_MAX;
        c.out_count--;
    }
}

// Sends each window message never sent, and resends each whose last send is at least the wait old.
// sent counts every send, so a resent message no longer feeds the round trip.
static void pump(ServerCore *core, int slot) {
    ServerClient &c = core->client[slot];
    int flight = c.out_count < SERVER_IN_FLIGHT ? c.out_count : SERVER_IN_FLIGHT;
    double wait = resend_after(c);
    for (int i = 0; i < flight; i++) {
        ServerMessage &m = c.out[(c.out_head + i) % SERVER_OUT_MAX];
        if (m.sent < 0 || (m.sent > 0 && core->now - m.sent_at < wait)) continue;
        m.sent++;
        m.sent_at = core->now;
        server_send(core, &c.address, m.data, m.length);
    }
}

void reliable_resend(ServerCore *core) {
    // sizeof minus one leaves the terminating zero out of the payload.
    static const uint8_t keep_alive[] = "keep alive";
    for (int s = 0; s < SERVER_SLOTS; s++) {
        ServerClient &c = core->client[s];
        if (!c.used) continue;
        // Watchers send nothing of their own: a rule text that changes nothing makes them
        // acknowledge.
        if (c.has_info && c.out_count == 0 && core->now - c.last_heard >= kKeepAliveSeconds)
            reliable_queue(core, s, NET_KIND_RULE, keep_alive, (int)sizeof keep_alive - 1);
        // Runs for every used slot, so messages queued behind a full window go out once
        // acknowledgments free places.
        pump(core, s);
    }
}

static void chat_line(ServerCore *core, int slot, const NetClientDatagram *d) {
    char text[NET_CHAT_MAX + 1];
    // Nothing printable left: the line is dropped.
    if (text_take_chat(d->text, d->text_length, text) == 0) return;
    char line[NET_FIELD_MAX + 2 + NET_CHAT_MAX + 1]; // cut to a chat line when sent
    // The name comes from the look in use, not from a pending one.
    snprintf(line, sizeof line, "%s: %s", core->client[slot].look.name, text);
    server_log(core, SERVER_LOG_INFO, "chat %s", line);
    // The sender is among the recipients and gets its own line back.
    reliable_chat_all(core, line);
}

void reliable_receive(ServerCore *core, int slot, const NetClientDatagram *d) {
    ServerClient &c = core->client[slot];
    // The signed difference keeps order across the 32-bit wrap. With next_in 5, value 3 gives -2,
    // a repeat. With next_in 0xFFFFFFFF, value 0 gives 1, one ahead.
    int32_t ahead = (int32_t)(d->value - c.next_in);
    // A later one is neither held nor acknowledged: the client sends it again.
    if (ahead > 0) return;
    uint8_t out[5];
    // A repeat is acknowledged again, as its first acknowledgment may have been lost, but is not
    // acted on.
    server_send(core, &c.address, out, net_build_server_reliable_ack(out, d->value));
    // Before the client has info, the expected message is counted and acknowledged but its content
    // ignored.
    if (ahead < 0 || !c.has_info) {
        if (ahead == 0) c.next_in++;
        return;
    }
    c.next_in++;
    switch (d->kind) {
    case NET_KIND_DESCRIPTION:
        // The parsed look goes to next_look with look_pending set; the look in use is not touched
        // here.
        text_take_description(d->text, d->text_length, slot, &c.next_look);
        c.look_pending = 1;
        break;
    case NET_KIND_TEXT:
        chat_line(core, slot, d);
        break;
    case NET_KIND_EVENTS:
        race_passage(core, slot, net_get32(d->text), net_get32(d->text + 4),
                     net_get32(d->text + 8));
        break;
    default: // rule texts and unknown kinds change nothing
        break;
    }
}

// Text longer than NET_CHAT_MAX bytes is cut. A client whose queue is full misses the line,
// counted as limited.
void reliable_chat_all(ServerCore *core, const char *text) {
    int n = (int)strlen(text);
    if (n > NET_CHAT_MAX) n = NET_CHAT_MAX;
    for (int s = 0; s < SERVER_SLOTS; s++)
        if (core->client[s].used && core->client[s].has_info)
            reliable_queue(core, s, NET_KIND_TEXT, (const uint8_t *)text, n);
}

void reliable_send_rules(ServerCore *core, int slot) {
    char text[64];
    // %g gives the short form: the defaults read "off_course_bias 10" and "off_course_scale 1.5".
    int n = snprintf(text, sizeof text, "off_course_bias %g", core->settings.off_course_bias);
    reliable_queue(core, slot, NET_KIND_RULE, (const uint8_t *)text, n);
    n = snprintf(text, sizeof text, "off_course_scale %g", core->settings.off_course_scale);
    reliable_queue(core, slot, NET_KIND_RULE, (const uint8_t *)text, n);
    // 9 is the length of "no_arcade" without its zero.
    if (core->settings.no_arcade)
        reliable_queue(core, slot, NET_KIND_RULE, (const uint8_t *)"no_arcade", 9);
}

// Every passage a client has not had goes out, several in one message; a client that is
// new to the race gets the whole history this way before the newest ones.
void reliable_send_passages(ServerCore *core) {
    ServerRace &r = core->race;
    if (r.phase == SERVER_PHASE_WARMUP) return;
    // Events per message after the 8-byte header of race id and count; a 200-byte limit with
    // 12-byte events would give 16.
    enum { per_message = (NET_RELIABLE_MAX - 8) / NET_EVENT_BYTES };
    uint8_t payload[8 + per_message * NET_EVENT_BYTES];
    for (int s = 0; s < SERVER_SLOTS; s++) {
        ServerClient &c = core->client[s];
        if (!c.used || !c.has_info || c.race_id != r.id ||
            (c.state != NET_READY && c.state != NET_STATE))
            continue;
        int count = 0;
        // The extra pass past the last racer, flush, queues what is left in the batch.
        for (int g = 0; g <= r.racer_count; g++) {
            int flush = g == r.racer_count;
            // sent_events[g] is the next gate index of racer g this client has not had. Its own
            // racer is skipped, and a gate with a negative tick is passed over but still counted
            // as sent.
            while (!flush && g != c.entry && c.sent_events[g] < r.racer[g].timing.gate_index) {
                int i = c.sent_events[g];
                int tick = racer_gate_tick(&r.racer[g].timing, i);
                if (tick >= 0) {
                    uint8_t *e = payload + 8 + NET_EVENT_BYTES * count;
                    net_put32(e, (uint32_t)g);
                    net_put32(e + 4, (uint32_t)i);
                    net_put32(e + 8, (uint32_t)tick);
                    count++;
                }
                c.sent_events[g] = (uint16_t)(i + 1);
                if (count == per_message) break;
            }
            // A full batch is queued mid-racer, and g-- brings the loop back to the same racer for
            // its remaining gates.
            if (count == per_message || (flush && count > 0)) {
                // kRoomForChat places stay free for other messages. With out_count at
                // SERVER_OUT_MAX minus 4, the batch is not queued and this client waits for the
                // next call.
                if (c.out_count + kRoomForChat >= SERVER_OUT_MAX) {
                    // No room: these go again next time.
                    for (int k = 0; k < count; k++) {
                        const uint8_t *e = payload + 8 + NET_EVENT_BYTES * k;
                        int eg = (int)net_get32(e), ei = (int)net_get32(e + 4);
                        // A racer's events are added in increasing order, so only lowering
                        // restores the earliest unsent index of each racer in the batch.
                        if (c.sent_events[eg] > ei) c.sent_events[eg] = (uint16_t)ei;
                    }
                    break;
                }
                net_put32(payload, r.id);
                net_put32(payload + 4, (uint32_t)count);
                reliable_queue(core, s, NET_KIND_EVENTS, payload, 8 + NET_EVENT_BYTES * count);
                count = 0;
                if (!flush) g--; // the same racer may have more
            }
        }
    }
}
