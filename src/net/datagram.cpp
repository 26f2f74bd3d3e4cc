// The race protocol's datagrams.
#include "net/datagram.h"
#include "data/ripemd160.h"

#include <cstdio>
#include <cstring>

// Builds and checks the race protocol's datagrams, every 32-bit field little-endian at a fixed
// offset. Client datagrams start with type, slot and cookie; most reuse the 13-byte head of
// net_build_short and add fields after it. Server datagrams start with type and then a race id,
// sequence or value. net_datagram_fits checks a server datagram's length before the client reads
// any field, and net_parse_client checks a client datagram's exact length for the server. The
// description text of client info and racer datagrams is written by net_description_format and
// read back by net_description_parse.
uint32_t net_get32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Byte i holds bits 8i to 8i+7, so 0x01020304 is written 04 03 02 01.
void net_put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Bytes 5-8 stay zero from the memset; the server's parse wants exactly these 13 bytes.
int net_build_hello(uint8_t *out, int with_password) {
    memset(out, 0, 13);
    out[0] = NET_HELLO;
    net_put32(out + 1, with_password ? 1 : 0);
    net_put32(out + 9, NET_CLIENT_VERSION);
    return 13;
}

int net_build_client_info(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t proof,
                          const char *description) {
    memset(out, 0, 41); // bytes 13-40 stay zero: no build fingerprint is sent
    out[0] = NET_CLIENT_INFO;
    net_put32(out + 1, slot);
    net_put32(out + 5, cookie);
    net_put32(out + 9, proof);
    size_t n = strlen(description);
    // Cut to NET_INFO_ROOM, so the datagram is at most 41 + 982 = 1023 bytes; the text has no
    // terminator and the length carries its end.
    if (n > NET_INFO_ROOM) n = NET_INFO_ROOM;
    memcpy(out + 41, description, n);
    return 41 + (int)n;
}

// Writes every one of the 13 bytes, so out needs no clearing first.
int net_build_short(uint8_t *out, int type, uint32_t slot, uint32_t cookie, uint32_t value) {
    out[0] = (uint8_t)type;
    net_put32(out + 1, slot);
    net_put32(out + 5, cookie);
    net_put32(out + 9, value);
    return 13;
}

// The race id goes in the short head's value field; the server's parse wants exactly 17 bytes.
int net_build_bike_ack(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t race_id,
                       uint32_t highest_slot) {
    net_build_short(out, NET_BIKE_ACK, slot, cookie, race_id);
    net_put32(out + 13, highest_slot);
    return 17;
}

// The length 21 + PACKED_STATE_SIZE is the one net_parse_client demands for a state datagram.
int net_build_state(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t race_id,
                    uint32_t server_tick, uint32_t local_tick, const uint8_t *record) {
    net_build_short(out, NET_STATE, slot, cookie, race_id);
    net_put32(out + 13, server_tick);
    net_put32(out + 17, local_tick);
    memcpy(out + 21, record, PACKED_STATE_SIZE);
    return 21 + PACKED_STATE_SIZE;
}

// No value field: 9 bytes, the exact length the server accepts for a disconnect.
int net_build_disconnect(uint8_t *out, uint32_t slot, uint32_t cookie) {
    out[0] = NET_DISCONNECT;
    net_put32(out + 1, slot);
    net_put32(out + 5, cookie);
    return 9;
}

// The sequence goes in the value field and the kind in byte 13. Length is not cut here, so out
// must hold 14 + length bytes, and the server refuses anything over 14 + NET_RELIABLE_MAX.
int net_build_reliable(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t sequence, int kind,
                       const uint8_t *payload, int length) {
    net_build_short(out, NET_RELIABLE, slot, cookie, sequence);
    out[13] = (uint8_t)kind;
    memcpy(out + 14, payload, (size_t)length);
    return 14 + length;
}

int net_build_reliable_ack(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t sequence) {
    return net_build_short(out, NET_RELIABLE_ACK, slot, cookie, sequence);
}

// The password bytes are hashed without a terminator, then the cookie as four little-endian bytes.
uint32_t net_password_proof(const char *password, uint32_t cookie) {
    Ripemd160 ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, password, strlen(password));
    uint8_t c[4];
    net_put32(c, cookie);
    ripemd160_update(&ctx, c, 4);
    uint8_t digest[20];
    ripemd160_final(&ctx, digest);
    // Reading the reversed bytes little-endian puts digest[0] in the top byte: the first four
    // digest bytes read big-endian.
    uint8_t wire[4] = {digest[3], digest[2], digest[1], digest[0]};
    return net_get32(wire);
}

int net_datagram_fits(const uint8_t *data, int length) {
    // Lengths outside 1-1023 fail for every type, known or not.
    if (length < 1 || length > 1023) return 0;
    switch (data[0]) {
    case NET_WELCOME:
        return length >= 13;
    case NET_RACE_INFO:
        return length >= 37;
    case NET_RACER:
    case NET_YOUR_ENTRY:
        return length >= 9;
    case NET_RACE_RUNNING:
        return length >= 13;
    case NET_STATE:
        return length >= 17; // records beyond the end are reported, not read
    case NET_NOTICE:
    case NET_RESTART:
        return length >= 5;
    case NET_RELIABLE:
        // A server reliable carries its sequence at bytes 1-4 and its kind at byte 5, so 6 bytes
        // are the least.
        if (length < 6) return 0;
        if (data[5] == NET_KIND_EVENTS) {
            if (length < 14) return 0;
            uint32_t n = net_get32(data + 10);
            // The event count is at bytes 10-13 and the 12-byte entries follow from 14. With
            // length 50, (50 - 14) / 12 = 3 entries fit. Dividing the room, rather than
            // multiplying n, keeps a huge count from overflowing.
            return n <= (uint32_t)(length - 14) / 12;
        }
        return 1;
    case NET_RELIABLE_ACK:
        return length >= 5;
    default:
        return 1;
    }
}

int net_description_format(const NetDescription *d, char *out, int room) {
    // Measures the long form without writing it, to choose the form.
    int n = snprintf(nullptr, 0, "%s|%s|%s|%s|%s\n%s\n%s", d->model, d->gear, d->graphics,
                     d->wheels, d->helmet, d->number, d->name);
    // The long form is used only with 6 bytes to spare. With room 465, a 458-character text fits
    // (464 < 465) and a 459-character one falls back to the short form, which drops gear,
    // graphics, wheels and helmet.
    if (n + 6 < room)
        return snprintf(out, (size_t)room, "%s|%s|%s|%s|%s\n%s\n%s", d->model, d->gear, d->graphics,
                        d->wheels, d->helmet, d->number, d->name);
    n = snprintf(out, (size_t)room, "%s\n%s\n%s", d->model, d->number, d->name);
    // snprintf reports the untruncated length; a cut text returns room - 1, the count actually
    // written.
    return n < room ? n : room - 1;
}

// Copies [from, to) into out when every byte is printable, not "|", and it fits max.
static void take_field(const char *from, const char *to, int max, int field, NetItemKnownFn known,
                       char *out) {
    // Cleared first, so every refusal below leaves an empty field.
    out[0] = 0;
    // out must hold max + 1 bytes.
    if (to - from > max) return;
    for (const char *p = from; p < to; p++)
        if ((unsigned char)*p < 32 || (unsigned char)*p > 126 || *p == '|') return;
    memcpy(out, from, (size_t)(to - from));
    out[to - from] = 0;
    // Only the five line-one fields are checked against the known items, and only when not empty.
    if (known && field >= 0 && out[0] && !known(field, out)) out[0] = 0;
}

void net_description_parse(const char *text, int length, NetItemKnownFn known,
                           NetDescription *out) {
    // Zeroed first, so any line or field the text lacks stays empty.
    memset(out, 0, sizeof *out);
    const char *end = text + length;
    const char *line2 = (const char *)memchr(text, '\n', (size_t)length);
    const char *line1_end = line2 ? line2 : end;
    char *fields[5] = {out->model, out->gear, out->graphics, out->wheels, out->helmet};
    const char *p = text;
    // The test p <= line1_end still admits the empty field after a trailing "|", so "a|" sets
    // model "a" and an empty gear. After five fields, any further "|" and text are ignored.
    for (int f = 0; f < 5 && p <= line1_end; f++) {
        const char *bar = (const char *)memchr(p, '|', (size_t)(line1_end - p));
        const char *stop = bar ? bar : line1_end;
        take_field(p, stop, NET_FIELD_MAX, f, known, fields[f]);
        if (!bar) break; // a line without "|" sets only the model
        p = bar + 1;
    }
    if (!line2) return;
    const char *number = line2 + 1;
    const char *line3 = (const char *)memchr(number, '\n', (size_t)(end - number));
    const char *number_end = line3 ? line3 : end;
    // The number is cut before the check, so an overlong number is shortened rather than emptied,
    // unlike a line-one field.
    if (number_end - number > NET_NUMBER_MAX) number_end = number + NET_NUMBER_MAX;
    take_field(number, number_end, NET_NUMBER_MAX, -1, nullptr, out->number);
    if (!line3) return;
    const char *name = line3 + 1;
    // The name ends at a further newline; whatever follows it is ignored.
    const char *name_end = (const char *)memchr(name, '\n', (size_t)(end - name));
    if (!name_end) name_end = end;
    // Cut in the same way as the number, so a long name keeps its first NET_FIELD_MAX characters.
    if (name_end - name > NET_FIELD_MAX) name_end = name + NET_FIELD_MAX;
    take_field(name, name_end, NET_FIELD_MAX, -1, nullptr, out->name);
}

int net_build_server_full(uint8_t *out) {
    out[0] = NET_SERVER_FULL;
    return 1;
}

// 13 bytes, the least net_datagram_fits accepts for a welcome; the version goes at bytes 9-12.
int net_build_welcome(uint8_t *out, uint32_t slot, uint32_t cookie) {
    out[0] = NET_WELCOME;
    net_put32(out + 1, slot);
    net_put32(out + 5, cookie);
    net_put32(out + 9, NET_SERVER_VERSION);
    return 13;
}

// Appends at most room bytes of text at out; the count.
static int put_text(uint8_t *out, const char *text, int room) {
    // No terminator is written; the caller counts the returned bytes into the length.
    size_t n = strlen(text);
    if (n > (size_t)room) n = (size_t)room;
    memcpy(out, text, n);
    return (int)n;
}

int net_build_race_info(uint8_t *out, uint32_t race_id, uint32_t time_limit, uint32_t laps,
                        uint32_t start_tick, const uint8_t digest[20], const char *track) {
    out[0] = NET_RACE_INFO;
    net_put32(out + 1, race_id);
    net_put32(out + 5, time_limit);
    net_put32(out + 9, laps);
    net_put32(out + 13, start_tick);
    memcpy(out + 17, digest, 20);
    // The track folder gets at most 1023 - 37 = 986 bytes after the 37-byte fixed part.
    return 37 + put_text(out + 37, track, NET_DATAGRAM_MAX - 37);
}

int net_build_racer(uint8_t *out, int type, uint32_t race_id, uint32_t slot,
                    const char *description) {
    out[0] = (uint8_t)type;
    net_put32(out + 1, race_id);
    net_put32(out + 5, slot);
    // The description gets at most 1014 bytes after the race id and slot.
    return 9 + put_text(out + 9, description, NET_DATAGRAM_MAX - 9);
}

int net_build_race_running(uint8_t *out, uint32_t race_id, uint32_t server_tick, uint32_t echo) {
    out[0] = NET_RACE_RUNNING;
    net_put32(out + 1, race_id);
    net_put32(out + 5, server_tick);
    // The echo goes at bytes 9-12, right after the server tick.
    net_put32(out + 9, echo);
    return 13;
}

int net_build_server_state(uint8_t *out, uint32_t race_id, uint32_t server_tick, uint32_t echo) {
    // Shares the race-running head; only the type changes. Bytes 13-16 are the record count,
    // starting at 0.
    net_build_race_running(out, race_id, server_tick, echo);
    out[0] = NET_STATE;
    net_put32(out + 13, 0);
    return 17;
}

int net_state_add(uint8_t *out, int length, uint32_t slot, uint32_t ping, uint32_t tick,
                  const uint8_t *record) {
    uint8_t *r = out + length;
    // Only the low 6 bits of the slot survive (slot 70 is written as 6), and ping bits past 26 are
    // shifted out.
    net_put32(r, (slot & (NET_STATE_SLOTS - 1)) | ping << 6);
    net_put32(r + 4, tick);
    memcpy(r + 8, record, PACKED_STATE_SIZE);
    // Reads and increments the count at byte 13 in place. The caller stops at NET_STATE_RECORDS:
    // 17 + 21 * 47 = 1004 bytes.
    net_put32(out + 13, net_get32(out + 13) + 1);
    return length + NET_RECORD_BYTES;
}

int net_build_notice(uint8_t *out, uint32_t value) {
    out[0] = NET_NOTICE;
    net_put32(out + 1, value);
    return 5;
}

int net_build_restart(uint8_t *out, uint32_t race_id) {
    out[0] = NET_RESTART;
    net_put32(out + 1, race_id);
    return 5;
}

int net_build_disconnected(uint8_t *out) {
    // The server's disconnect is the type byte alone, unlike the client's 9-byte one.
    out[0] = NET_DISCONNECT;
    return 1;
}

int net_build_refusal(uint8_t *out, const char *text) {
    out[0] = NET_REFUSAL;
    // The refusal text gets at most 1022 bytes after the type byte.
    return 1 + put_text(out + 1, text, NET_DATAGRAM_MAX - 1);
}

int net_build_server_reliable(uint8_t *out, uint32_t sequence, int kind, const uint8_t *payload,
                              int length) {
    // Cut to 1017 bytes, so 6 + length stays within 1023.
    if (length > NET_DATAGRAM_MAX - 6) length = NET_DATAGRAM_MAX - 6;
    out[0] = NET_RELIABLE;
    net_put32(out + 1, sequence);
    out[5] = (uint8_t)kind;
    memcpy(out + 6, payload, (size_t)length);
    return 6 + length;
}

int net_build_server_reliable_ack(uint8_t *out, uint32_t sequence) {
    out[0] = NET_RELIABLE_ACK;
    net_put32(out + 1, sequence);
    return 5;
}

int net_parse_client(const uint8_t *data, int length, NetClientDatagram *out) {
    // Zeroed first, so fields a type does not carry read as 0 or null.
    memset(out, 0, sizeof *out);
    if (length < 1 || length > NET_DATAGRAM_MAX) return 0;
    out->type = data[0];
    if (out->type == NET_HELLO) {
        if (length != 13) return 0;
        out->value = net_get32(data + 1);
        out->extra = net_get32(data + 9);
        return 1;
    }
    // Every type but hello needs slot and cookie at bytes 1-8.
    if (length < 9) return 0;
    out->slot = net_get32(data + 1);
    out->cookie = net_get32(data + 5);
    switch (out->type) {
    case NET_CLIENT_INFO:
        if (length < 41 || length > 41 + NET_INFO_ROOM) return 0;
        out->value = net_get32(data + 9);
        out->text = data + 41;
        out->text_length = length - 41;
        return 1;
    case NET_TRACK_ACK:
    case NET_READY:
    // NET_RESTART_REQUEST has the same value as NET_NOTICE (13); both arrive as 13 bytes.
    case NET_RESTART_REQUEST:
    case NET_RESTART:
    case NET_RELIABLE_ACK:
        if (length != 13) return 0;
        out->value = net_get32(data + 9);
        return 1;
    case NET_BIKE_ACK:
        if (length != 17) return 0;
        out->value = net_get32(data + 9);
        out->extra = net_get32(data + 13);
        return 1;
    case NET_STATE:
        if (length != 21 + PACKED_STATE_SIZE) return 0;
        out->value = net_get32(data + 9);
        out->server_tick = net_get32(data + 13);
        out->local_tick = net_get32(data + 17);
        out->record = data + 21;
        return 1;
    case NET_DISCONNECT:
        return length == 9;
    case NET_RELIABLE:
        if (length < 14 || length > 14 + NET_RELIABLE_MAX) return 0;
        out->value = net_get32(data + 9);
        out->kind = data[13];
        out->text = data + 14;
        out->text_length = length - 14;
        // A client's timing events come one per message, exactly 12 bytes of payload.
        if (out->kind == NET_KIND_EVENTS && out->text_length != NET_EVENT_BYTES) return 0;
        return 1;
    default:
        // Unknown types are refused here, whereas net_datagram_fits lets them pass.
        return 0;
    }
}
