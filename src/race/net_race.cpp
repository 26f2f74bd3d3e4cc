// The remote racers' histories and the state at any tick between their records.
#include "race/net_race.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "data/tick.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/placement.h"
#include "race/race_hooks.h"
#include "race/standings.h"
#include "race/statue_step.h"
#include "track/track.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <initializer_list>

NetRace g_net_race;
// Initialising this constant runs net_race_clear during static initialisation, after g_net_race
// above has been zeroed, so both slot fields begin at NET_NO_SLOT rather than slot 0.
static const int kCleared = (net_race_clear(), 1); // no slots held until a server gives them

void net_history_clear(NetHistory *h) {
    // Every empty entry reads NET_NO_TICK (-1), so net_history_store accepts any tick of 0 or more
    // as newer than an empty ring's newest entry.
    for (int i = 0; i < NET_HISTORY; i++) h->tick[i] = NET_NO_TICK;
    memset(h->record, 0, sizeof h->record);
    h->newest = 0;
}

void net_race_clear() {
    (void)kCleared;
    for (NetRacer &r : g_net_race.racer) {
        memset(&r.description, 0, sizeof r.description);
        r.ping = 0;
        r.last_applied_tick = 0;
        net_history_clear(&r.history);
    }
    g_net_race.racing_slot = NET_NO_SLOT;
    g_net_race.my_slot = NET_NO_SLOT;
}

void net_history_store(NetHistory *h, int tick, const uint8_t record[PACKED_STATE_SIZE]) {
    // Only a newer tick is kept, so that the ring read from its oldest entry rises and
    // the look-up can halve it.
    if (h->tick[h->newest] >= tick) return;
    // The entry after newest is the oldest one, so a full ring overwrites its oldest record.
    h->newest = (h->newest + 1) % NET_HISTORY;
    h->tick[h->newest] = tick;
    memcpy(h->record[h->newest].bytes, record, PACKED_STATE_SIZE);
}

static uint32_t get(const uint8_t *p, int n) {
    uint32_t c = 0;
    // Little-endian: byte 0 is the lowest. With n = 2, the bytes 0x34, 0x12 give 0x1234.
    for (int i = 0; i < n; i++) c |= (uint32_t)p[i] << (8 * i);
    return c;
}

static void put(uint8_t *p, uint32_t c, int n) {
    for (int i = 0; i < n; i++) p[i] = (uint8_t)(c >> (8 * i));
}

static double clamp(double v, double lo, double hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// An unsigned fraction field of n bytes, blended straight.
static void blend_fraction(const uint8_t *a, const uint8_t *b, double f, uint8_t *out, int n) {
    // m is the field's top code, for example 16777215 for n = 3. The blend is clamped to 0..1
    // before it is scaled back, so an f outside 0..1 cannot wrap the field.
    double m = (double)((1ull << (8 * n)) - 1);
    double u = get(a, n) / m, v = get(b, n) / m;
    put(out, (uint32_t)std::floor(clamp(u + f * (v - u), 0, 1) * m), n);
}

// Four 16-bit components in -1..1, blended on the shorter arc and normalised.
static void blend_quaternion(const uint8_t *a, const uint8_t *b, double f, uint8_t *out) {
    double u[4], v[4], dot = 0;
    for (int i = 0; i < 4; i++) {
        // Code 0 decodes to -1 and code 65535 decodes to 1.
        u[i] = 2.0 * get(a + 2 * i, 2) / 65535 - 1;
        v[i] = 2.0 * get(b + 2 * i, 2) / 65535 - 1;
        dot += u[i] * v[i];
    }
    double w[4], length = 0;
    for (int i = 0; i < 4; i++) {
        // A quaternion and its negation give the same orientation. Flipping u when the dot product
        // is negative makes the straight blend follow the shorter arc instead of passing near zero
        // length.
        if (dot < 0) u[i] = -u[i];
        w[i] = u[i] + f * (v[i] - u[i]);
        length += w[i] * w[i];
    }
    length = std::sqrt(length);
    for (int i = 0; i < 4; i++) {
        // A blend that cancels to zero length has no direction, so it falls back to first
        // component 1 and the others 0.
        double c = length > 0 ? w[i] / length : (i == 0 ? 1 : 0);
        put(out + 2 * i, (uint32_t)std::floor((clamp(c, -1, 1) + 1) / 2 * 65535), 2);
    }
}

// A wheel angle blended the short way round the circle, in codes: 255 codes make a turn
// (the top code is the same pose as 0, which is why packing never writes it). A wheel can
// turn most of a turn forwards between two records, so up to 7/8 of a turn forwards and 1/8
// backwards count as the short way.
static uint8_t blend_angle(uint8_t a, uint8_t b, double f) {
    // Example: a = 250, b = 5 gives d = -245. That is below -31, so d becomes 10 and the wheel
    // moves forwards across code 0. Likewise a = 0, b = 240 gives d = 240, which is above 223, so
    // d becomes -15 (backwards).
    int from = a % 255, to = b % 255, d = to - from;
    if (d < -255 / 8)
        d += 255;
    else if (d > 255 * 7 / 8)
        d -= 255;
    // With the example above and f = 0.5, 250 + 5 = 255, and 255 % 255 = 0. The result is kept in
    // 0..254.
    int code = (int)std::floor(from + clamp(f, 0, 1) * d) % 255;
    return (uint8_t)(code < 0 ? code + 255 : code);
}

void packed_state_interpolate(const uint8_t *a, const uint8_t *b, double f, uint8_t *out) {
    // Copying a first returns a exactly when f is 0 and keeps a's status byte. The blends below
    // cover every other byte of the 39.
    memcpy(out, a, PACKED_STATE_SIZE);
    if (f == 0) return;
    for (int at : {0, 3, 6}) blend_fraction(a + at, b + at, f, out + at, 3);
    for (int at : {20, 22, 24, 37}) blend_fraction(a + at, b + at, f, out + at, 2);
    blend_quaternion(a + 9, b + 9, f, out + 9);
    blend_quaternion(a + 26, b + 26, f, out + 26);
    for (int at : {17, 18, 19}) blend_fraction(a + at, b + at, f, out + at, 1);
    out[34] = blend_angle(a[34], b[34], f);
    out[35] = blend_angle(a[35], b[35], f);
    // out[36], the status (gear, foot down, crashed), stays a's.
}

static void own_pose(const Bike *bike, const Terrain *terrain, PackedBikeState *out) {
    memset(out->bytes, 0, sizeof out->bytes);
    if (bike) pack_bike_state(bike, terrain, out);
}

void net_history_state_at(const NetHistory *h, int tick, const Bike *fallback,
                          const Terrain *terrain, PackedBikeState *out) {
    // The entries from the oldest (after newest) to the newest rise (empty ones, tick -1,
    // come first): the first at or after tick is found by halving. steps counts the
    // entries from the newest back that are at or after tick.
    static_assert((NET_HISTORY & (NET_HISTORY - 1)) == 0, "the ring's size is a power of 2");
    // The mask wraps the ring's positions. When newest is 127, oldest is 128 & 127 = 0.
    const unsigned mask = NET_HISTORY - 1, oldest = (unsigned)h->newest + 1;
    int lo = 0, hi = NET_HISTORY;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (h->tick[(oldest + (unsigned)mid) & mask] < tick)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo counts the entries earlier than tick. a is the last of those (or newest when there are
    // none), and b, the next entry in the ring, is the first at or after tick.
    int steps = NET_HISTORY - lo;
    int a = lo > 0 ? (int)((oldest + (unsigned)lo - 1) & mask) : h->newest;
    int b = (a + 1) % NET_HISTORY;
    int ta = h->tick[a], tb = h->tick[b];
    // Every entry is earlier than tick. The newest record is held as it is, with no carrying
    // forward, unless the ring is empty.
    if (steps == 0) {
        if (ta < 0)
            own_pose(fallback, terrain, out);
        else
            *out = h->record[a];
        return;
    }
    // tick is at or before even the oldest entry, so no record precedes it. The bike's own pose
    // stands in.
    if (steps == NET_HISTORY || (ta < 0 && tb < 0)) {
        own_pose(fallback, terrain, out);
        return;
    }
    if (ta >= 0 && tick < tb) {
        if (ta < tb && ta < tick) {
            // Example: ta = 10, tb = 14, tick = 12 gives f = 2 / 4 = 0.5. The int64 casts keep the
            // differences from overflowing.
            double f = (double)((int64_t)tick - ta) / (double)((int64_t)tb - ta);
            packed_state_interpolate(h->record[a].bytes, h->record[b].bytes, f, out->bytes);
        } else {
            *out = h->record[a];
        }
        return;
    }
    *out = h->record[b];
}

void history_state_at(int slot, int tick, PackedBikeState *out) {
    // An out-of-range slot has no history or bike, so it reads as 39 zero bytes.
    if (slot < 0 || slot >= MAX_RACERS) {
        memset(out->bytes, 0, sizeof out->bytes);
        return;
    }
    net_history_state_at(&g_net_race.racer[slot].history, tick, g_session.bike[slot],
                         g_session.terrain, out);
}

static Bike *network_bike(int slot) {
    // Only a remote racer that the server sent and whose bike has a frame body is moved,
    // extrapolated or collided as a network bike.
    if (g_session.kind[slot] != RACER_REMOTE || g_session.lineup[slot] != LINEUP_NETWORK)
        return nullptr;
    Bike *b = g_session.bike[slot];
    return b && b->body[BODY_FRAME] ? b : nullptr;
}

int net_race_remote_event(int slot, int index, int tick) {
    if (slot < 0 || slot >= MAX_RACERS || index < 0) return 0;
    Bike *b = network_bike(slot);
    if (!b) return 0;
    return racer_remote_passage(&b->timing, index, tick);
}

Bike *net_race_build_racer(int slot) {
    const NetDescription &d = g_net_race.racer[slot].description;
    // An empty or unknown model name falls back to the default bike.
    const char *model = d.model[0] && find_bike_info(d.model) ? d.model : default_bike_info()->name;
    const char *paint[5] = {};
    // paint[0] stays null because fields run from 1 to 4. Without the hook, every field keeps the
    // default paint.
    for (int f = 1; f < 5 && g_race_hooks.remote_paint; f++) {
        const char *name = f == 1 ? d.gear : f == 2 ? d.graphics : f == 3 ? d.wheels : d.helmet;
        if (name[0]) paint[f] = g_race_hooks.remote_paint(f, name);
    }
    Bike *b = load_bike(model, slot, d.number[0] ? d.number : "0", paint[1], paint[2], paint[3],
                        paint[4]);
    if (!b) return nullptr;
    demo_note_racer(slot, model, paint[1], paint[2], paint[3], paint[4]);
    // The slot becomes remote only once the bike has loaded, so a failed load leaves the session's
    // kind unchanged.
    g_session.kind[slot] = RACER_REMOTE;
    return b;
}

void net_race_remote_to_state() {
    // With no racing slot this client only watches, so bikes follow their histories instead of
    // being extrapolated.
    int watching = g_net_race.racing_slot == NET_NO_SLOT;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = network_bike(i);
        if (!b) continue;
        if (watching) {
            PackedBikeState s;
            history_state_at(i, g_session.tick - NET_WATCH_DELAY, &s);
            unpack_bike_state(b, g_session.terrain, s.bytes, PACKED_STATE_VERSION, 1);
            continue;
        }
        int last = g_net_race.racer[i].last_applied_tick;
        int64_t gap = (int64_t)g_session.tick - last;
        // Example: at tick 1000 with the last state at 990, the bike is carried 10 ticks. With the
        // last state at 900, it is carried the cap of 64. A last_applied_tick of 0 means no state
        // yet, so the bike is left alone.
        if (last > 0 && gap > 0)
            extrapolate_bike(b, g_session.terrain,
                             gap < NET_EXTRAPOLATE_MAX ? (int)gap : NET_EXTRAPOLATE_MAX);
    }
}

// Around the world step: a touch from another bike never changes the velocity the
// extrapolation of a network bike reads.
static void save_network_velocities() {
    for (int i = 0; i < MAX_RACERS; i++)
        if (Bike *b = network_bike(i)) save_velocities(b);
}

static void restore_network_velocities() {
    for (int i = 0; i < MAX_RACERS; i++)
        if (Bike *b = network_bike(i)) restore_velocities(b);
}

static int state_age(int slot) {
    if (slot < 0 || slot >= MAX_RACERS) return 0;
    // The ticks since the slot's newest applied state.
    return g_session.tick - g_net_race.racer[slot].last_applied_tick;
}

static int racing_slot() {
    return g_net_race.racing_slot;
}

void net_race_attach_hooks() {
    // These hooks stay null until this runs, and with them null the world tick and standings see
    // no network.
    g_race_hooks.remote_to_network_state = net_race_remote_to_state;
    g_race_hooks.network_pre_step = save_network_velocities;
    g_race_hooks.network_post_step = restore_network_velocities;
    g_standings_hooks.state_age = state_age;
    g_standings_hooks.racing_slot = racing_slot;
}

static int racer_finished(int slot) {
    const Bike *b = g_session.bike[slot];
    return b && b->timing.finished;
}

int net_race_contact_partner(int local, int remote) {
    if (racer_off_course(local) || racer_finished(local)) return 1;
    int age = g_session.tick - g_net_race.racer[remote].last_applied_tick;
    // 1 / kTickSeconds is one second in ticks. A local rider who is off course or finished returns
    // 1 before any remote state is checked.
    return age < (int)(1 / kTickSeconds) && !racer_off_course(remote) && !racer_finished(remote);
}

int net_race_racer_gone(int slot) {
    if (slot < 0 || slot >= MAX_RACERS) return 0;
    int last = g_net_race.racer[slot].last_applied_tick;
    int64_t shown = (int64_t)g_session.tick;
    // A watcher shows the race NET_WATCH_DELAY ticks late, so a state is measured against the tick
    // on screen.
    if (g_net_race.racing_slot == NET_NO_SLOT) shown -= NET_WATCH_DELAY;
    return last <= 0 || shown - last >= (int64_t)(1 / kTickSeconds);
}

static double frame_speed(const Bike *b) {
    const dReal *v = dBodyGetLinearVel(b->body[BODY_FRAME]);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void net_race_contacts() {
    int local = -1;
    // Only the first local rider with a frame body takes contacts.
    for (int i = 0; i < MAX_RACERS && local < 0; i++)
        if (g_session.kind[i] == RACER_LOCAL && g_session.bike[i] &&
            g_session.bike[i]->body[BODY_FRAME])
            local = i;
    if (local < 0 || g_net_race.my_slot == NET_NO_SLOT) return;
    Bike *me = g_session.bike[local];
    if (g_session.terrain) {
        bike_ground_contacts(me, g_session.terrain);
        bike_statue_contacts(me, &g_track.objects, g_session.terrain, g_session.tick);
    }
    // Ground and statue contacts still run before the race starts. Only bike-to-bike contact waits
    // for a racing slot.
    if (g_net_race.racing_slot == NET_NO_SLOT) return; // warming up: nobody collides
    Bike *partners[MAX_RACERS];
    int count = 0;
    for (int i = 0; i < MAX_RACERS; i++)
        if (Bike *b = network_bike(i))
            if (net_race_contact_partner(local, i)) partners[count++] = b;
    // Fastest partner first. A stable sort keeps equal speeds in slot order, so the contact order
    // does not change from one tick to the next.
    std::stable_sort(partners, partners + count,
                     [](const Bike *a, const Bike *b) { return frame_speed(a) > frame_speed(b); });
    for (int k = 0; k < count; k++) bike_pair_contacts(me, partners[k], 1, g_session.tick);
}

void net_race_false_start(int slot) {
    Session &s = g_session;
    Bike *b = s.bike[slot];
    if (!b || !b->body[BODY_FRAME]) return;
    if (s.false_start_penalty < 1 && s.tick <= s.start_tick) {
        const dReal *p = dBodyGetPosition(b->body[BODY_FRAME]);
        double d2 = 0;
        for (int k = 0; k < 3; k++)
            d2 += (p[k] - s.start_reference[k]) * (p[k] - s.start_reference[k]);
        // d2 is the squared distance, so a move of 3 or more from the start reference triggers the
        // penalty.
        if (d2 >= 9) {
            // The penalty is 15 seconds of ticks plus the ticks still left before the start, so
            // the hold ends 15 s after the start. A penalty already running (1 or more) blocks a
            // second one.
            s.false_start_penalty = (int)(15 / kTickSeconds) + (s.start_tick - s.tick);
            log_printf("15 second false start penalty\n");
            if (g_race_hooks.post) g_race_hooks.post("15 second false start penalty");
        }
    }
    if (s.false_start_penalty < 1) return;
    // One tick of the hold is used per call. While any remains, the controls are forced to both
    // brakes, no throttle and no clutch.
    s.false_start_penalty--;
    set_front_brake(b, 1);
    set_rear_brake(b, 1);
    set_back_up(b, 0);
    set_clutch(b, 0);
    set_throttle(b, 0);
    set_sit(b, 1);
}
