// The race protocol's datagrams of both sides: each built byte by byte, and the checks a
// datagram passes before any field of it is read.
#pragma once
#include "bike/bike_description.h"
#include "bike/packed_state.h"
#include <cstdint>

enum {
    NET_CLIENT_VERSION = 11,  // sent in the hello
    NET_SERVER_VERSION = 5,   // the welcome must carry it
    NET_RECORD_BYTES = 47,    // one racer's entry in a server state datagram
    NET_STATE_SLOTS = 64,     // slots a state entry can name (its low 6 bits)
    NET_RELIABLE_MAX = 484,   // bytes of one queued reliable message
    NET_CHAT_MAX = 466,       // bytes of a chat line sent
    NET_INFO_ROOM = 982,      // room for the description in the client info
    NET_DESCRIBE_ROOM = 465,  // room for the description in a reliable message
    NET_TICK_LIMIT = 1 << 30, // wire ticks, limits and indexes at or above it are refused
    NET_DATAGRAM_MAX = 1023,  // bytes of the largest datagram either side reads
    NET_STATE_RECORDS = 21,   // records of one server state datagram: 17 + 21 * 47 fits
    NET_EVENT_BYTES = 12      // one timing event entry: slot, index, tick
};

// Datagram types; the state a client is in has the number of the datagram it sends.
enum {
    NET_HELLO = 0,
    NET_SERVER_FULL = 1,
    NET_WELCOME = 2,
    NET_CLIENT_INFO = 3,
    NET_RACE_INFO = 4,
    NET_TRACK_ACK = 5,
    NET_RACER = 6,
    NET_BIKE_ACK = 7,
    NET_YOUR_ENTRY = 8,
    NET_READY = 9,
    NET_RACE_RUNNING = 10,
    NET_STATE = 11,
    NET_NOTICE = 13,
    NET_RESTART_REQUEST = 13,
    NET_RESTART = 14,
    NET_DISCONNECT = 15,
    NET_REFUSAL = 16,
    NET_RELIABLE = 17,
    NET_RELIABLE_ACK = 18
};

// Reliable message kinds.
enum { NET_KIND_DESCRIPTION = 3, NET_KIND_TEXT = 19, NET_KIND_EVENTS = 21, NET_KIND_RULE = 24 };

uint32_t net_get32(const uint8_t *p);
void net_put32(uint8_t *p, uint32_t v);

// Each builder writes into out (room for 1023 bytes) and returns the length.
int net_build_hello(uint8_t *out, int with_password);
int net_build_client_info(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t proof,
                          const char *description);
// Track, bike and restart acknowledgments, ready: slot, cookie and race id (and for the
// bike acknowledgment the highest racer slot).
int net_build_short(uint8_t *out, int type, uint32_t slot, uint32_t cookie, uint32_t value);
int net_build_bike_ack(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t race_id,
                       uint32_t highest_slot);
int net_build_state(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t race_id,
                    uint32_t server_tick, uint32_t local_tick, const uint8_t *record);
int net_build_disconnect(uint8_t *out, uint32_t slot, uint32_t cookie);
int net_build_reliable(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t sequence, int kind,
                       const uint8_t *payload, int length);
int net_build_reliable_ack(uint8_t *out, uint32_t slot, uint32_t cookie, uint32_t sequence);
// The password proof: digest bytes 3, 2, 1, 0 of RIPEMD-160 over the password and the
// cookie (little-endian), as the 32-bit value the client info carries.
uint32_t net_password_proof(const char *password, uint32_t cookie);

// 1 when a server datagram of this length may be read: long enough for every fixed field
// of its type, its counts within it, at most 1023 bytes. Unknown types pass (and are
// ignored by the client).
int net_datagram_fits(const uint8_t *data, int length);

// The description text: "%s|%s|%s|%s|%s\n%s\n%s", or the short "%s\n%s\n%s" when the
// long one and 6 more would not fit room. Returns its length.
int net_description_format(const NetDescription *d, char *out, int room);
// Reads a description text of length bytes. A field that is not printable, too long or
// (for the paint names) not one known here (known null: all are) is left empty; the
// number keeps 3 characters and the name 63.
typedef int (*NetItemKnownFn)(int field, const char *name); // field 0 model .. 4 helmet
void net_description_parse(const char *text, int length, NetItemKnownFn known, NetDescription *out);

// The server's datagrams. Each builder writes into out (room for NET_DATAGRAM_MAX bytes)
// and returns the length; texts are cut where they would not fit.
int net_build_server_full(uint8_t *out);
int net_build_welcome(uint8_t *out, uint32_t slot, uint32_t cookie);
int net_build_race_info(uint8_t *out, uint32_t race_id, uint32_t time_limit, uint32_t laps,
                        uint32_t start_tick, const uint8_t digest[20], const char *track);
// A racer of the lineup, or (type NET_YOUR_ENTRY) the receiver's own entry.
int net_build_racer(uint8_t *out, int type, uint32_t race_id, uint32_t slot,
                    const char *description);
int net_build_race_running(uint8_t *out, uint32_t race_id, uint32_t server_tick, uint32_t echo);
// A state datagram without records; net_state_add appends one (slot in the low 6 bits,
// ping in the upper 26) and counts it. Room for NET_STATE_RECORDS.
int net_build_server_state(uint8_t *out, uint32_t race_id, uint32_t server_tick, uint32_t echo);
int net_state_add(uint8_t *out, int length, uint32_t slot, uint32_t ping, uint32_t tick,
                  const uint8_t *record);
int net_build_notice(uint8_t *out, uint32_t value);
int net_build_restart(uint8_t *out, uint32_t race_id);
int net_build_disconnected(uint8_t *out);
int net_build_refusal(uint8_t *out, const char *text);
int net_build_server_reliable(uint8_t *out, uint32_t sequence, int kind, const uint8_t *payload,
                              int length);
int net_build_server_reliable_ack(uint8_t *out, uint32_t sequence);

// One client datagram, read by the server. Pointers point into the datagram.
struct NetClientDatagram {
    int type;              // NET_HELLO .. NET_RELIABLE_ACK
    uint32_t slot;         // every type but hello
    uint32_t cookie;       // every type but hello
    uint32_t value;        // race id (5, 7, 9, 11, 14), proof (3), sequence (17, 18), 1 (13),
                           // password flag (0)
    uint32_t extra;        // hello: version; bike ack: highest racer slot
    uint32_t server_tick;  // state: the server tick the client echoes
    uint32_t local_tick;   // state: the client's race tick of the record
    const uint8_t *record; // state: PACKED_STATE_SIZE bytes
    int kind;              // reliable: its kind
    const uint8_t *text;   // client info: description; reliable: payload
    int text_length;       // bytes of text
};

// Reads a client datagram: 1 when its type is known and its length is exactly what the
// type carries (client info: 41 to 41 + NET_INFO_ROOM; reliable: its payload up to
// NET_RELIABLE_MAX, a timing event exactly 12 bytes), else 0 and nothing is to be read.
int net_parse_client(const uint8_t *data, int length, NetClientDatagram *out);
