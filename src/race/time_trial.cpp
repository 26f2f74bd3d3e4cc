// Time trial: the reset's steps, the attempt and its restart, lap handling with the ghost of
// the best lap, and the copy of a new best lap over the stored ghost.
#include "race/time_trial.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/placement.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/track.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

TimeTrialState g_time_trial;

static const char kFastLap[] = "fastlap.skdemo";
static const char kLastLap[] = "lastlap.skdemo";

static void trial_post(const char *text) {
    log_printf("%s\n", text);
    if (g_race_hooks.post) g_race_hooks.post(text);
}

int time_trial_active() {
    return g_session.time_trial;
}

std::string time_trial_folder(const char *track_folder, const char *model) {
    std::string track = track_folder ? track_folder : "";
    // A track given as a real folder keeps its ghosts inside that folder.
    std::string root = strchr(track.c_str(), '/') ? track : "@" + track;
    return root + "/" + (model ? model : "") + "/";
}

static int timing_usable(const TrackTiming *t) {
    return t->checkpoint_count > 0 && t->first_count > 0 && t->normal_count > 0;
}

// A bike set to start at gate index `gate`, every gate before it counted as passed: a gate
// without a tick would be taken again by the search for skipped gates as soon as the bike
// nears its checkpoint, which the gates round the finish line share.
static void start_at_gate(Bike *b, int gate) {
    set_gate_index(b, gate);
    for (int &tick : b->timing.gate_ticks)
        if (tick < 0) tick = g_session.tick;
    b->timing.gate_ticks.resize((size_t)gate, g_session.tick);
}

int time_trial_enter(int requested) {
    if (!requested) return 0;
    g_session.best_lap = 0;
    g_session.last_lap = 0;
    g_session.playback = 0;
    for (int i = 0; i < MAX_RACERS; i++) g_session.lineup[i] = i == 0 ? 1 : 0;
    // Far past any start tick: the gates are down and there is no start procedure.
    g_session.tick = TIME_TRIAL_START_TICK;
    g_time_trial = TimeTrialState();
    return 1;
}

// The start gates as loaded: flat in their slots and ridden over. At a clock this far past
// the start the world tick never turns them, so the reset's upright pose would stay.
static void lay_start_gates_down() {
    TrackTiming *tm = &g_track.timing;
    for (int k = 0; k < tm->slot_count; k++) {
        tm->start_gate_tilt[k] = 0;
        int index = tm->start_gate_statue[k];
        if (index < 0 || index >= (int)g_track.objects.statues.size()) continue;
        Statue *s = &g_track.objects.statues[(size_t)index];
        if (g_session.terrain) statue_place(s, g_session.terrain);
        s->solid = 0;
    }
}

void time_trial_after_reset() {
    lay_start_gates_down();
    Bike *rider = g_session.bike[0];
    g_time_trial.ghost_folder =
        time_trial_folder(g_session.track_folder, rider ? bike_model_name(rider) : "");
    restart_attempt();
}

// Ghost playback and the recording closed and every bike but the rider's freed. 1 when the
// recording of this attempt was saved whole.
static int close_lap_files() {
    close_demo_playback();
    int recorded = 0;
    if (g_demo.recording) recorded = close_demo_recording() && g_time_trial.recording;
    g_time_trial.recording = 0;
    for (int i = 1; i < MAX_RACERS; i++) free_racer(i);
    g_session.racer_count = g_session.bike[0] ? 1 : 0;
    return recorded;
}

void restart_attempt() {
    close_lap_files();
    g_session.last_lap = 0;
    Bike *rider = g_session.bike[0];
    if (!rider || !g_session.terrain) return;
    const TrackTiming *t = &g_track.timing;
    g_time_trial.untimed = !timing_usable(t);
    double x, z, heading;
    int gate = 0;
    if (g_time_trial.untimed) {
        session_grid_place(0, &x, &z, &heading);
        trial_post("This track has no timing gates: laps are not timed");
    } else {
        gate = t->first_count >= 2 ? t->first_count - 2 : 0;
        const Checkpoint &c = t->checkpoint[gate_checkpoint(t, gate)];
        x = c.pos[0], z = c.pos[2];
        heading = std::atan2(-c.dir[0], -c.dir[2]);
    }
    place_bike(rider, g_session.terrain, x, z, heading);
    enable_bike(rider);
    physics_world_empty_contacts();
    start_at_gate(rider, gate);
    g_time_trial.rider_laps = laps_completed(rider, t);
    g_time_trial.ghost_laps = 0;
    update_standings();
}

void time_trial_note_laps() {
    if (!g_session.time_trial) return;
    const TrackTiming *t = &g_track.timing;
    const Bike *rider = g_session.bike[0], *ghost = g_session.bike[1];
    g_time_trial.rider_laps = rider ? laps_completed(rider, t) : 0;
    g_time_trial.ghost_laps = ghost ? laps_completed(ghost, t) : 0;
}

// A bike's lap from the finish-line pass at gate F - 1 to the one at F + N - 1, in ticks;
// 0 unless every gate between was reached.
static int trial_lap_ticks(const Bike *b, const TrackTiming *t) {
    int from = t->first_count - 1, to = t->first_count + t->normal_count - 1;
    if (from < 0) return 0;
    for (int k = from; k <= to; k++)
        if (gate_tick(b, k) < 0) return 0;
    int ticks = gate_tick(b, to) - gate_tick(b, from);
    return ticks > 0 ? ticks : 0;
}

static void take_best(int lap) {
    if (lap > 0 && (g_session.best_lap == 0 || lap < g_session.best_lap)) g_session.best_lap = lap;
}

int ghost_copy_wanted(const GhostCopyCase &c) {
    // Only a lap recorded in this attempt: an aborted attempt's file is stale.
    if (!c.recorded) return 0;
    if (!c.fastlap_exists) return 1;
    return c.lap_ticks > 0 && c.beyond_ghost;
}

int ghost_copy_file(const char *from, const char *to, std::string *why) {
    VFile *in = vfile_open(from, "rb");
    if (!in) {
        *why = std::string("can't read '") + from + "'";
        return 0;
    }
    AtomicFile af;
    if (!atomic_open(to, &af)) {
        vfile_close(in);
        *why = std::string("can't create '") + to + "'";
        return 0;
    }
    char buf[65536];
    size_t n;
    while ((n = vfile_read(in, buf, sizeof buf)) > 0)
        if (!atomic_write(&af, buf, n)) break;
    vfile_close(in);
    if (!atomic_commit(&af)) {
        *why = std::string("can't write '") + to + "'";
        return 0;
    }
    return 1;
}

static int file_exists(const std::string &path) {
    VFile *vf = vfile_open(path.c_str(), "rb");
    if (vf) vfile_close(vf);
    return vf != nullptr;
}

// The ghost of the best lap in slots 1, 2, ... (at most 159), waiting at the finish line.
static void build_ghosts(const std::string &fast) {
    if (!file_exists(fast) || !open_ghost_playback(fast.c_str(), g_session.track_folder)) return;
    const TrackTiming *t = &g_track.timing;
    int built = 0;
    for (int slot = 1; slot <= TIME_TRIAL_MAX_GHOSTS && demo_racers_pending(); slot++) {
        if (!demo_build_racer(slot) || !g_session.bike[slot]) continue;
        start_at_gate(g_session.bike[slot], t->first_count >= 1 ? t->first_count - 1 : 0);
        g_session.racer_count = slot + 1;
        built++;
    }
    log_printf("Ghost '%s': %d racer%s\n", fast.c_str(), built, built == 1 ? "" : "s");
}

// The rider passed the finish line: its lap timed, the ghost replaced when it was beaten, a
// fresh ghost and a fresh recording for the next lap.
static void end_rider_lap(Bike *rider) {
    const TrackTiming *t = &g_track.timing;
    const Bike *ghost = g_session.bike[1];
    int beyond = !ghost || rider->timing.gate_index > ghost->timing.gate_index;
    int recorded = close_lap_files();
    int lap = trial_lap_ticks(rider, t);
    take_best(lap);
    g_session.last_lap = lap;
    g_time_trial.laps_ended++;
    g_time_trial.ghost_replaced = 0;
    std::string fast = g_time_trial.ghost_folder + kFastLap;
    std::string last = g_time_trial.ghost_folder + kLastLap;
    GhostCopyCase c = {file_exists(fast), lap, recorded, beyond};
    if (ghost_copy_wanted(c)) {
        std::string why;
        if (ghost_copy_file(last.c_str(), fast.c_str(), &why)) {
            g_time_trial.ghost_replaced = 1;
        } else {
            char text[1200];
            snprintf(text, sizeof text, "Best lap not kept: %.1100s", why.c_str());
            trial_post(text);
        }
    }
    build_ghosts(fast);
    g_time_trial.recording = start_demo_recording_to(last.c_str());
    set_gate_index(rider, t->first_count >= 1 ? t->first_count - 1 : 0);
    update_gate_progress(rider, t, g_session.tick);
    g_time_trial.rider_laps = laps_completed(rider, t);
    update_standings();
}

void time_trial_tick() {
    if (!g_session.time_trial || g_time_trial.untimed) return;
    const TrackTiming *t = &g_track.timing;
    Bike *ghost = g_session.bike[1];
    if (ghost && laps_completed(ghost, t) > g_time_trial.ghost_laps) {
        // Only a valid lap: a ghost's first pass of the line times nothing.
        int lap = trial_lap_ticks(ghost, t);
        if (lap > 0) g_time_trial.ghost_lap = lap;
        take_best(lap);
        g_time_trial.ghost_laps = laps_completed(ghost, t);
    }
    Bike *rider = g_session.bike[0];
    if (rider && laps_completed(rider, t) > g_time_trial.rider_laps) end_rider_lap(rider);
}
