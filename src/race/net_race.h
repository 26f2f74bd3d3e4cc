// What the network client leaves for the race to read: each remote slot's description,
// ping and history of states, and the slots this client holds. The race reads it; only
// the client writes it.
#pragma once
#include "bike/bike_description.h"
#include "bike/packed_state.h"
#include "race/session.h"
#include <cstdint>

enum {
    NET_SLOTS = MAX_RACERS,   // racer slots the server numbers, 0..159
    NET_NO_SLOT = NET_SLOTS,  // racing_slot / my_slot: none
    NET_HISTORY = 128,        // state records each slot keeps
    NET_NO_TICK = -1,         // tick of an empty history entry
    NET_WATCH_DELAY = 127,    // ticks a watcher's view trails the newest states
    NET_EXTRAPOLATE_MAX = 64, // ticks a remote bike is carried on past its last state
    LINEUP_NETWORK = 5        // session lineup code of a racer the server sends
};

// The newest states of one slot, a ring of NET_HISTORY entries.
struct NetHistory {
    int tick[NET_HISTORY];               // tick of each entry; NET_NO_TICK when empty
    PackedBikeState record[NET_HISTORY]; // the state at that tick
    int newest;                          // entry written last
};

struct NetRacer {
    NetDescription description; // empty fields until the server describes the slot
    int ping;                   // ticks, as the server reports it
    int last_applied_tick;      // tick of the newest state applied to the bike; 0 = none
    NetHistory history;         // states as they came
};

struct NetRace {
    int racing_slot;            // our bike's slot; NET_NO_SLOT while only watching
    int my_slot;                // the slot the server gave this client; NET_NO_SLOT for none
    NetRacer racer[MAX_RACERS]; // per slot
};

// Written by the network client (net/client.cpp) between handshake and race, and on each
// state it takes; read by the world tick, the demos and the displays. Valid for the run;
// cleared on every new race and on disconnect.
extern NetRace g_net_race;

// Forgets every slot (empty histories, no descriptions, pings 0) and both slots.
void net_race_clear();
void net_history_clear(NetHistory *h);
// Stores (tick, record) as the newest entry when tick is after the newest's.
void net_history_store(NetHistory *h, int tick, const uint8_t record[PACKED_STATE_SIZE]);
// The state of a history at tick: the newest record at or before it, interpolated towards
// the next one when the tick falls between two. With nothing usable the bike's own pose
// (fallback; null gives 39 zero bytes). Always fills out.
void net_history_state_at(const NetHistory *h, int tick, const Bike *fallback,
                          const Terrain *terrain, PackedBikeState *out);
// The same for a session slot: its history, its bike and the session's ground.
void history_state_at(int slot, int tick, PackedBikeState *out);
// Builds the bike of a network racer in slot from its description (kind remote); null
// when its model cannot be loaded. The reset parks it.
Bike *net_race_build_racer(int slot);
// Fills the world tick's network steps (step 1 and the velocities kept across the world
// step) and the standings' view of the network.
void net_race_attach_hooks();
// World tick step 1 online: watching, every network bike takes its state of 127 ticks ago;
// racing, each is carried on from its last state by at most 64 ticks.
void net_race_remote_to_state();

// A timing event of a network racer from the server: its gate `index` passed at `tick`;
// gates missing below it count as skipped (-1) and later ones are dropped
// (racer_remote_passage). 0 for a slot without a network racer's bike, and for an index more
// than 2 above the racer's known gates or a negative tick, which change nothing.
int net_race_remote_event(int slot, int index, int tick);

// World tick step 3 online: the local rider's contacts with the ground and the statues
// (once the server gave us a slot) and, racing, with every remote bike that is its partner
// now, fastest first, as remote pairs. Remote bikes take no contacts of their own.
void net_race_contacts();
// 1 when the network racer in slot remote is a collision partner of the local rider in
// slot local: the local rider off course or finished, or the remote racer on course,
// running and heard from within the last second.
int net_race_contact_partner(int local, int remote);
// 1 when the network racer in slot has been gone from the race for a second or more: no
// state for that long at the tick shown (a watcher's view trails by NET_WATCH_DELAY), or
// none ever. The scene hides such a bike.
int net_race_racer_gone(int slot);
// World tick step 8 online, for the local rider: moving 3 ft from the start reference
// before the start holds the bike until 15 s after the start ("15 second false start
// penalty", once); while held, both brakes and no throttle.
void net_race_false_start(int slot);

// The record between a (f = 0) and b (f = 1): positions and engine speed straight,
// orientations on the shorter way round, wheel angles around the circle; the status byte
// comes from a (a blend of gears could read as crashed).
void packed_state_interpolate(const uint8_t *a, const uint8_t *b, double f, uint8_t *out);
