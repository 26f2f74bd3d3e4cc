// Demo recording and playback: the recorded racers, one block of packed states a tick,
// the demo racers built at the reset, skip and rewind, and naming the recording.
#include "race/demo.h"
#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "race/net_race.h"
#include "race/placement.h"
#include "race/race_hooks.h"
#include "race/rider_presets.h"
#include "race/roost.h"
#include "race/session.h"
#include "race/standings.h"
#include "race/timing.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

DemoState g_demo;

static const char kDefaultDemo[] = "@demos/default.skdemo";
static const char kSuffix[] = ".skdemo";

const char *demo_default_path() {
    return kDefaultDemo;
}

static void demo_post(const char *text) {
    log_printf("%s\n", text);
    if (g_race_hooks.post) g_race_hooks.post(text);
}

int demo_track_of(const char *path, std::string *track) {
    VFile *vf = path ? vfile_open(path, "rb") : nullptr;
    if (!vf) return 0;
    DemoHeader h;
    int ok = demo_read_header(vf, &h);
    vfile_close(vf);
    if (ok) *track = h.track;
    return ok;
}

void demo_close_all() {
    close_demo_playback();
    close_demo_recording();
}

// ---- recording ----

void demo_note_racer(int slot, const char *model, const char *rider, const char *bike,
                     const char *wheels, const char *helmet) {
    if (slot < 0 || slot >= DEMO_MAX_RACERS) return;
    RacerLook &l = g_demo.look[slot];
    l.model = model ? model : "";
    l.rider = rider ? rider : "";
    l.bike = bike ? bike : "";
    l.wheels = wheels ? wheels : "";
    l.helmet = helmet ? helmet : "";
}

// 1 when the racer in slot is recorded: offline every local rider and robot; online every
// bike while racing, and every bike but the local rider's while only watching.
static int recorded(int i) {
    if (!g_session.online)
        return g_session.kind[i] == RACER_LOCAL || g_session.kind[i] == RACER_ROBOT;
    return g_net_race.racing_slot != NET_NO_SLOT || g_session.kind[i] != RACER_LOCAL;
}

// The recorded racers, in slot order.
static void choose_recorded_racers(DemoHeader *h) {
    g_demo.record_slots.clear();
    for (int i = 0; i < MAX_RACERS; i++) {
        const Bike *b = g_session.bike[i];
        if (!b || !recorded(i)) continue;
        g_demo.record_slots.push_back(i);
        DemoRacer r;
        const RacerLook &l = g_demo.look[i];
        r.model = l.model.empty() ? bike_model_name(b) : l.model;
        r.rider = l.rider, r.bike = l.bike, r.wheels = l.wheels, r.helmet = l.helmet;
        snprintf(r.plate, sizeof r.plate, "%.7s", b->plate);
        h->racers.push_back(r);
    }
}

int start_demo_recording_to(const char *path) {
    close_demo_recording();
    if (!atomic_open(path, &g_demo.record)) {
        log_printf("Can't record demo '%s'\n", path);
        return 0;
    }
    DemoHeader h;
    h.time_limit = g_session.time_limit;
    h.laps = g_session.laps;
    h.start_tick = g_session.start_tick;
    h.track = g_session.track_folder;
    choose_recorded_racers(&h);
    g_demo.recording = 1;
    // Online the session's clock is the server's: the header waits for block 0 to learn
    // the tick playback counts from.
    g_demo.header_pending = g_session.online;
    if (g_demo.header_pending) g_demo.pending_header = h;
    else if (!demo_write_header(&g_demo.record, &h)) log_printf("Can't write demo '%s'\n", path);
    return 1;
}

int start_demo_recording() {
    return start_demo_recording_to(kDefaultDemo);
}

int close_demo_recording() {
    if (!g_demo.recording) return 1;
    g_demo.recording = 0;
    g_demo.record_slots.clear();
    std::string target = g_demo.record.target;
    std::string name;
    name.swap(g_demo.pending_name);
    if (!atomic_commit(&g_demo.record)) {
        char text[1200];
        snprintf(text, sizeof text, "Can't save demo '%.1100s'", target.c_str());
        demo_post(text);
        return 0;
    }
    if (name.empty() || target != kDefaultDemo) return 1;
    std::string to = std::string("@demos/") + name;
    if (!vfile_rename(kDefaultDemo, to.c_str())) {
        char text[1200];
        snprintf(text, sizeof text, "Can't rename demo to '%.1100s'", name.c_str());
        demo_post(text);
        return 0;
    }
    log_printf("Demo saved as '%s'\n", to.c_str());
    return 1;
}

// Online, a block holds the racers' states of NET_WATCH_DELAY ticks ago, when every remote
// state of that tick has arrived. A racer heard from 1 s or more before stands nowhere
// with its engine off. The first block writes the header, its clock moved so that the
// block is tick 0.
static const int kStaleTicks = (int)(1 / kTickSeconds);

static void write_online_demo_tick(AtomicFile *af) {
    int tick = g_session.tick - NET_WATCH_DELAY;
    if (tick < 0) return;
    if (g_demo.header_pending) {
        g_demo.header_pending = 0;
        DemoHeader &h = g_demo.pending_header;
        h.start_tick -= tick;
        if (h.time_limit > 0) h.time_limit = h.time_limit > tick ? h.time_limit - tick : 1;
        if (!demo_write_header(af, &h)) af->failed = 1;
    }
    for (int slot : g_demo.record_slots) {
        PackedBikeState s;
        history_state_at(slot, tick, &s);
        int local = g_session.kind[slot] == RACER_LOCAL;
        if (!local && g_session.tick - g_net_race.racer[slot].last_applied_tick >= kStaleTicks) {
            memset(s.bytes, 0, 9);
            memset(s.bytes + 37, 0, 2);
        }
        if (!atomic_write(af, s.bytes, PACKED_STATE_SIZE)) return;
    }
    if (!vfile_flush(af->vf)) af->failed = 1;
}

void write_demo_tick() {
    AtomicFile *af = &g_demo.record;
    // After a failed write the file is refused anyway: nothing more is written to it.
    if (!g_demo.recording || !af->vf || af->failed) return;
    if (g_session.online) {
        write_online_demo_tick(af);
        return;
    }
    for (int slot : g_demo.record_slots) {
        PackedBikeState s;
        memset(&s, 0, sizeof s);
        const Bike *b = g_session.bike[slot];
        if (b) pack_bike_state(b, g_session.terrain, &s);
        if (!atomic_write(af, s.bytes, PACKED_STATE_SIZE)) return;
    }
    if (!vfile_flush(af->vf)) af->failed = 1;
}

// ---- playback ----

void close_demo_playback() {
    if (g_demo.play) vfile_close(g_demo.play);
    g_demo.play = nullptr;
    g_demo.header = DemoHeader();
    g_demo.record_size = 0;
    g_demo.first_record = 0;
    g_demo.next_racer = 0;
    g_demo.ran_out = 0;
    g_demo.last_block.clear();
}

// Opens path for playback with its header checked; 1 with g_demo holding it.
static int open_playback_file(const char *path) {
    close_demo_playback();
    VFile *vf = vfile_open(path, "rb");
    if (!vf) {
        log_printf("Can't open demo '%s'\n", path);
        return 0;
    }
    DemoHeader h;
    if (!demo_read_header(vf, &h)) {
        log_printf("Bad demo header in '%s'\n", path);
        vfile_close(vf);
        return 0;
    }
    g_demo.play = vf;
    g_demo.first_record = vfile_tell(vf);
    g_demo.record_size = demo_record_size(h.version);
    g_demo.header = h;
    return 1;
}

int open_ghost_playback(const char *path, const char *track) {
    if (!open_playback_file(path)) return 0;
    if (g_demo.header.track != (track ? track : "")) {
        log_printf("Ghost '%s' is of track '%s', not '%s'\n", path, g_demo.header.track.c_str(),
                   track ? track : "");
        close_demo_playback();
        return 0;
    }
    return 1;
}

int open_demo_playback() {
    const char *path = g_demo.playback_file.empty() ? kDefaultDemo : g_demo.playback_file.c_str();
    if (!open_playback_file(path)) return 0;
    const DemoHeader &h = g_demo.header;
    g_session.time_limit = h.time_limit;
    // A header without a lap count leaves the session's laps.
    if (h.has_laps) g_session.laps = h.laps;
    g_session.start_tick = h.start_tick;
    log_printf("Playing demo '%s': %d racers on '%s'\n", path, (int)h.racers.size(),
               h.track.c_str());
    return 1;
}

int demo_racers_pending() {
    return g_demo.play && g_demo.next_racer < (int)g_demo.header.racers.size();
}

int demo_build_racer(int slot) {
    if (!demo_racers_pending()) return 0;
    DemoRacer &r = g_demo.header.racers[(size_t)g_demo.next_racer++];
    const char *model = r.model.empty() ? default_bike_info()->name : r.model.c_str();
    auto texture = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
    Bike *b = load_bike(map_old_model_name(model), slot, r.plate, texture(r.rider), texture(r.bike),
                        texture(r.wheels), texture(r.helmet));
    g_session.kind[slot] = RACER_REMOTE;
    g_session.bike[slot] = b;
    if (!b) return 1; // the slot stays empty; the racer's records are read and discarded
    r.slot = slot;
    demo_note_racer(slot, model, texture(r.rider), texture(r.bike), texture(r.wheels),
                    texture(r.helmet));
    if (g_race_hooks.create_voice) g_race_hooks.create_voice(b);
    // The first record poses it; until then it waits at the middle of the ground.
    double half = g_session.terrain ? g_session.terrain->extent / 2.0 : 0;
    place_bike(b, g_session.terrain, half + slot * 5, half, 0);
    disable_bike(b);
    return 1;
}

int read_demo_tick(int ticks) {
    if (!g_demo.play) return 0;
    int size = g_demo.record_size, all = 1;
    g_demo.last_block.assign(g_demo.header.racers.size() * (size_t)size, 0);
    uint8_t *record = g_demo.last_block.data();
    for (const DemoRacer &r : g_demo.header.racers) {
        int complete = vfile_read(g_demo.play, record, (size_t)size) == (size_t)size;
        record += size;
        Bike *b = r.slot >= 0 && r.slot < MAX_RACERS ? g_session.bike[r.slot] : nullptr;
        if (!complete) all = 0;
        if (!b) continue;
        if (complete)
            unpack_bike_state(b, g_session.terrain, record - size, g_demo.header.version, ticks);
        if (g_race_hooks.demo_racer_sound) g_race_hooks.demo_racer_sound(b, complete);
    }
    g_demo.ran_out = !all;
    return all;
}

void demo_first_records() {
    if (g_demo.recording) write_demo_tick();
    if (g_demo.play) read_demo_tick(0);
}

void demo_tick() {
    if (g_demo.recording) write_demo_tick();
    if (g_demo.play) read_demo_tick(1);
}

// Drops every gate a bike reached at or after tick: a rewind to tick runs that tick again.
static void rewind_gates(int tick) {
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b) continue;
        while (b->timing.gate_index > 0) {
            int t = gate_tick(b, b->timing.gate_index - 1);
            if (t != -1 && t < tick) break;
            set_gate_index(b, b->timing.gate_index - 1);
        }
    }
    g_session.results_final = 0;
    g_session.result_count = 0;
    update_standings();
}

int demo_skip(double seconds, int accurate) {
    if (!g_demo.play || g_demo.recording || !std::isfinite(seconds)) return 0;
    for (int i = 0; i < MAX_RACERS; i++)
        if (g_session.bike[i] && g_session.kind[i] != RACER_REMOTE) return 0;
    double ticks = std::floor(seconds / kTickSeconds + 0.5);
    double want = (double)g_session.tick + ticks;
    if (want < 0) want = 0;
    if (want > INT_MAX - 1) want = INT_MAX - 1;
    int target = (int)want;
    if (accurate && ticks > 0) {
        int saved = g_roost.frequency;
        g_roost.frequency = 0;
        while (g_session.tick < target) world_tick();
        g_roost.frequency = saved;
        return 1;
    }
    // Two blocks, target - 1 and target, so that the bikes move off with the velocity
    // between them; at tick 0 there is only block 0 and they stand still.
    long long first = target > 0 ? target - 1 : 0;
    long long block = (long long)g_demo.header.racers.size() * g_demo.record_size;
    long long offset = g_demo.first_record + first * block;
    if (offset > LONG_MAX || !vfile_seek(g_demo.play, (long)offset)) return 0;
    if (target < g_session.tick) rewind_gates(target);
    g_session.tick = target;
    // A dab fades over a quarter second of consecutive records; after a jump there is no
    // earlier record, so the foot is where the landing blocks put it.
    for (const DemoRacer &r : g_demo.header.racers)
        if (r.slot >= 0 && g_session.bike[r.slot]) g_session.bike[r.slot]->foot_down = 0;
    read_demo_tick(0);
    if (target > 0) read_demo_tick(1);
    return 1;
}

// ---- naming ----

int demo_set_pending_name(const char *text) {
    if (!g_demo.recording || g_session.time_trial) return DEMO_NAME_NOT_RECORDING;
    const char *p = text ? text : "";
    while (*p == ' ' || *p == '\t') p++;
    size_t len = strcspn(p, " \t\r\n");
    std::string name(p, len);
    size_t s = sizeof kSuffix - 1;
    if (name.size() < s || name.compare(name.size() - s, s, kSuffix) != 0) name += kSuffix;
    if (name.size() + 1 > DEMO_NAME_MAX) return DEMO_NAME_TOO_LONG;
    // The name is a file in the demos folder: it may not climb out of it or be empty.
    if (len == 0 || name == kSuffix || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
        return DEMO_NAME_BAD;
    g_demo.pending_name = name;
    return DEMO_NAME_UPDATED;
}

const char *demo_name_message(int result) {
    switch (result) {
    case DEMO_NAME_UPDATED:
        return "Demo name updated";
    case DEMO_NAME_TOO_LONG:
        return "Name too long";
    case DEMO_NAME_NOT_RECORDING:
        return "Not currently recording a demo";
    default:
        return "Bad demo name";
    }
}
