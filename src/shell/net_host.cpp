// The race-server client's view of the game: the server's race becomes a session reset
// with its lineup, the local bike's state and timing go out, remote states and timing
// events come in, and the settings describe the rider.
#include "shell/net_host.h"
#include "bike/bike.h"
#include "bike/bike_info.h"
#include "net/client.h"
#include "platform/clock.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/standings.h"
#include "settings/settings.h"
#include "shell/config.h"
#include "shell/main_loop.h"
#include "shell/track_list.h"
#include "track/track.h"
#include "ui/menu.h"

#include <cstdio>
#include <cstring>

// The paint list of a description field (1 gear .. 4 helmet).
static int paint_list_of(int field) {
    // Field 0 is the bike model and has no paint list, so it and any value outside 1..4 give -1,
    // which the callers read as "no paint".
    switch (field) {
    case 1:
        return PAINT_RIDING_GEAR;
    case 2:
        return PAINT_BIKE_GRAPHICS;
    case 3:
        return PAINT_WHEEL_GRAPHICS;
    case 4:
        return PAINT_HELMET;
    default:
        return -1;
    }
}

// Looks the name up by exact string match in the field's paint list and returns its position; a
// repeated name resolves to its lowest index, and -1 means the field has no list or the name is
// missing.
static int paint_index(int field, const char *name) {
    int list = paint_list_of(field);
    if (list < 0) return -1;
    const PaintList &p = g_paint_lists[list];
    for (size_t i = 0; i < p.names.size(); i++)
        if (p.names[i] == name) return (int)i;
    return -1;
}

static int item_known(int field, const char *name) {
    // The model is known when a bike info of that name exists; paint fields are known when their
    // list holds the name.
    if (field == 0) return find_bike_info(name) != nullptr;
    return paint_index(field, name) >= 0;
}

// A remote racer's paint as a file path; null for the default.
static const char *remote_paint(int field, const char *name) {
    int i = paint_index(field, name);
    // A match at index 0 counts as the default paint, so it gives null just like an unknown name,
    // and the racer keeps the default look.
    if (i <= 0) return nullptr;
    return g_paint_lists[paint_list_of(field)].paths[(size_t)i].c_str();
}

static const char *paint_name(int list, int index) {
    const PaintList &p = g_paint_lists[list];
    // Index 0 and any index outside the list both give "", so the default paint and a setting past
    // the end of a shorter list are sent the same way; e.g. helmet index 3 in a three-name list
    // sends "".
    return index > 0 && index < (int)p.names.size() ? p.names[(size_t)index].c_str() : "";
}

static void describe_self(NetDescription *d) {
    // Each snprintf truncates to its fixed buffer and always ends the text, so a long name or
    // number is cut rather than overrunning the description.
    snprintf(d->model, sizeof d->model, "%s", settings_bike_name());
    snprintf(d->gear, sizeof d->gear, "%s",
             paint_name(PAINT_RIDING_GEAR, g_settings.rider_texture));
    snprintf(d->graphics, sizeof d->graphics, "%s",
             paint_name(PAINT_BIKE_GRAPHICS, g_settings.bike_texture));
    snprintf(d->wheels, sizeof d->wheels, "%s",
             paint_name(PAINT_WHEEL_GRAPHICS, g_settings.wheel_texture));
    snprintf(d->helmet, sizeof d->helmet, "%s", paint_name(PAINT_HELMET, g_settings.head_texture));
    snprintf(d->number, sizeof d->number, "%s", g_settings.number);
    snprintf(d->name, sizeof d->name, "%s", g_settings.name);
}

static int track_installed(const char *folder) {
    return find_track(g_tracks, folder) >= 0;
}

static int track_digest(const char *folder, uint8_t digest[20]) {
    // A digest is known only for the track currently loaded; for any other folder this returns 0
    // and leaves the caller's buffer untouched.
    if (!g_track.loaded || strcmp(g_track.folder, folder) != 0) return 0;
    memcpy(digest, g_track.digest, 20);
    return 1;
}

static void rules_changed(float bias, float scale) {
    g_session.off_course_bias = bias;
    g_session.off_course_scale = scale;
}

static int reset_from_server(const NetRaceSetup *setup) {
    int t = find_track(g_tracks, setup->track);
    // An unknown track fails before any session state changes.
    if (t < 0) return 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        int code = setup->lineup[i];
        // Server codes become lineup values: local to 1, remote to LINEUP_NETWORK, any other code
        // to an empty slot (0).
        g_session.lineup[i] = code == NET_LINEUP_LOCAL    ? 1
                              : code == NET_LINEUP_REMOTE ? LINEUP_NETWORK
                                                          : 0;
    }
    g_session.playback = 0;
    g_session.online = 1; // the reset builds the server's racers
    g_session.viewed_racer = setup->local_slot;
    int ok = reset_session(g_tracks.paths[(size_t)t].c_str(), g_settings.record_demo,
                           setup->time_limit, setup->laps, g_settings.robot_skill);
    // Set after reset_session, so the session keeps the server's start tick rather than whatever
    // the reset left there.
    g_session.start_tick = setup->start_tick;
    // The off-course rules are reapplied from the connection's values after every reset.
    rules_changed(g_net.off_course_bias, g_net.off_course_scale);
    // Set again after the reset so the server's slot stays the viewed racer whatever the reset did
    // to it.
    g_session.viewed_racer = setup->local_slot;
    return ok;
}

static int local_tick() {
    return g_session.tick;
}
static void set_local_tick(int tick) {
    g_session.tick = tick;
}

static Bike *own_bike() {
    int s = g_net_race.racing_slot;
    // The racing slot counts only when it is in range and holds a local racer; otherwise there is
    // no own bike, and the state and timing hooks report nothing.
    if (s < 0 || s >= MAX_RACERS || g_session.kind[s] != RACER_LOCAL) return nullptr;
    return g_session.bike[s];
}

static int own_state(uint8_t record[PACKED_STATE_SIZE]) {
    Bike *b = own_bike();
    PackedBikeState s;
    // Returns 0 without touching the record when there is no own bike or packing fails.
    if (!b || !pack_bike_state(b, g_session.terrain, &s)) return 0;
    memcpy(record, s.bytes, PACKED_STATE_SIZE);
    return 1;
}

static int own_event_count() {
    Bike *b = own_bike();
    return b ? (int)b->timing.gate_ticks.size() : 0;
}

static int own_event_tick(int index) {
    Bike *b = own_bike();
    // No bike or an index outside the gate list gives tick 0.
    return b && index >= 0 && index < (int)b->timing.gate_ticks.size()
               ? b->timing.gate_ticks[(size_t)index]
               : 0;
}

static Bike *remote_bike(int slot) {
    // Only slots holding a remote racer qualify, so states and checks for local, robot or empty
    // slots find no bike.
    if (slot < 0 || slot >= MAX_RACERS || g_session.kind[slot] != RACER_REMOTE) return nullptr;
    return g_session.bike[slot];
}

static int remote_has_bike(int slot) {
    return remote_bike(slot) != nullptr;
}

static void remote_apply(int slot, const uint8_t *record, int gap) {
    Bike *b = remote_bike(slot);
    // States for slots without a remote bike are dropped; the record is always read as the current
    // packed version.
    if (b) unpack_bike_state(b, g_session.terrain, record, PACKED_STATE_VERSION, gap);
}

static void remote_event(int slot, int index, int tick) {
    net_race_remote_event(slot, index, tick);
}

static int gates_per_lap() {
    const TrackTiming &t = g_track.timing;
    // The larger of the first-lap and normal-lap gate counts, e.g. 12 and 10 give 12.
    return t.first_count > t.normal_count ? t.first_count : t.normal_count;
}

static int arcade_off() {
    for (int i = 0; i < MAX_RACERS; i++)
        if (g_session.kind[i] == RACER_LOCAL && g_session.bike[i])
            apply_settings_setup(g_session.bike[i]); // the setup obeys the server's flag
    return g_settings.arcade;
}

static int appearance_menu_open() {
    // True only in the item-choice and bike-setup menus.
    return g_game.menu_id == MENU_ITEM_CHOICE || g_game.menu_id == MENU_BIKE_SETUP;
}

static void left_server() {
    g_session.online = 0;
}

void net_host_attach() {
    NetHost &h = g_net_host;
    h.clock = timer_seconds;
    h.track_installed = track_installed;
    h.track_digest = track_digest;
    h.reset_session = reset_from_server;
    h.local_tick = local_tick;
    h.set_local_tick = set_local_tick;
    h.own_state = own_state;
    h.own_event_count = own_event_count;
    h.own_event_tick = own_event_tick;
    h.remote_has_bike = remote_has_bike;
    h.remote_apply = remote_apply;
    h.remote_event = remote_event;
    h.standings_changed = update_standings;
    h.gates_per_lap = gates_per_lap;
    h.arcade_off = arcade_off;
    h.appearance_menu_open = appearance_menu_open;
    h.describe_self = describe_self;
    h.item_known = item_known;
    h.left = left_server;
    h.rules_changed = rules_changed;
    // The race's paint lookup is set before net_race_attach_hooks runs.
    g_race_hooks.remote_paint = remote_paint;
    net_race_attach_hooks();
}

void net_host_connect(const char *address, const char *password, double fake_lag_seconds,
                      int fake_loss) {
    // Seconds become milliseconds, e.g. 0.25 gives 250.
    net_set_fake_lag(fake_lag_seconds * 1000, fake_loss);
    // A null password is stored as empty text; a long one is truncated to the buffer.
    snprintf(g_net.password, sizeof g_net.password, "%s", password ? password : "");
    // Without an address only the lag and the password are set and no connection starts.
    if (address) net_connect(address);
}
