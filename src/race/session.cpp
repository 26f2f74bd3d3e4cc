// Session slots and the session reset: the generator, the presets, the track, the
// racers built from the lineup and placed on the grid.
#include "race/session.h"
#include "autopilot/autopilot.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/random.h"
#include "data/tick.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/net_race.h"
#include "race/placement.h"
#include "race/race_hooks.h"
#include "race/rider_presets.h"
#include "race/roost.h"
#include "race/standings.h"
#include "race/time_trial.h"
#include "track/track_load.h"

#include <cmath>
#include <cstdio>
#include <cstring>

Session g_session = [] {
    Session s = {};
    s.off_course_scale = 1.5f;
    s.off_course_bias = 10;
    return s;
}();

void free_racer(int slot) {
    Bike *b = g_session.bike[slot];
    if (!b) return;
    if (g_race_hooks.destroy_voice) g_race_hooks.destroy_voice(b);
    if (b->body[BODY_FRAME])
        free_bike(b);
    else
        delete b;
    g_session.bike[slot] = nullptr;
}

void clear_racer_slots() {
    for (int i = 0; i < MAX_RACERS; i++) {
        free_racer(i);
        g_session.kind[i] = RACER_REMOTE;
        g_session.lineup[i] = 0;
    }
    g_session.racer_count = 0;
}

void free_racers() {
    log_printf("Deallocating bikes\n");
    for (int i = 0; i < MAX_RACERS; i++) free_racer(i);
    g_session.racer_count = 0;
    log_printf("Finished deallocating bikes\n");
}

// Step 2: the presets shuffled with the freshly seeded generator.
static void shuffle_presets() {
    for (int k = 0; k < RIDER_PRESET_COUNT; k++) g_session.preset_order[k] = k;
    for (int k = RIDER_PRESET_COUNT - 1; k >= 1; k--) {
        int j = (int)((random_next() / 65536u) % (unsigned)k);
        int t = g_session.preset_order[k];
        g_session.preset_order[k] = g_session.preset_order[j];
        g_session.preset_order[j] = t;
    }
}

// Step 7: the track, reloaded when it changed or a reload was asked for. 1 when loaded.
static int choose_track(const char *track) {
    const char *folder = track ? track : "";
    int same = g_track.loaded && strcmp(g_track.folder, folder) == 0;
    if (same && !g_session.reload_track) return 1;
    g_session.reload_track = 0;
    unload_track(&g_track);
    g_session.terrain = nullptr;
    g_session.track_loaded = 0;
    if (g_race_hooks.begin_generation) g_race_hooks.begin_generation();
    snprintf(g_track.folder, sizeof g_track.folder, "%s", folder);
    if (!folder[0] || !load_track(&g_track, 1)) return 0;
    return 1;
}

// Step 9: the viewed racer, and the lineup's special cases.
static void choose_viewed_racer() {
    int first = -1;
    for (int i = 0; i < MAX_RACERS && first < 0; i++)
        if (g_session.lineup[i] != 0) first = i;
    if (first < 0) {
        if (demo_racers_pending()) {
            g_session.viewed_racer = 0;
        } else {
            g_session.lineup[0] = 2;
        }
    } else {
        g_session.viewed_racer = first;
    }
    int local = -1;
    for (int i = 0; i < MAX_RACERS; i++) {
        if (g_session.lineup[i] != 1) continue;
        if (local < 0) {
            local = i;
            g_session.viewed_racer = i;
        } else {
            g_session.lineup[i] = 0;
        }
    }
}

// The preset for the robot at shuffle position pos: for codes 3, 4 and 1000 + n the
// remaining presets are searched from the last back to pos for the first that fits, and a
// match is swapped into pos. More robots than presets wrap round the table.
static const RiderPreset *take_preset(int pos, int code) {
    int *order = g_session.preset_order;
    int at = pos % RIDER_PRESET_COUNT;
    char want[16] = "";
    if (code == 3) snprintf(want, sizeof want, "125");
    if (code == 4) snprintf(want, sizeof want, "250");
    if (want[0] || code >= 1000) {
        for (int k = RIDER_PRESET_COUNT - 1; k >= at; k--) {
            const RiderPreset *p = rider_preset(order[k]);
            char plate[16];
            snprintf(plate, sizeof plate, "%d", code - 1000);
            int fits = code >= 1000 ? strcmp(p->plate, plate) == 0 : strstr(p->model, want) != nullptr;
            if (!fits) continue;
            int t = order[k];
            order[k] = order[at];
            order[at] = t;
            break;
        }
    }
    return rider_preset(order[at]);
}

// Step 11, placement: the start slot and row of racer s, or a line across the middle of
// the terrain without start slots.
void session_grid_place(int s, double *x, double *z, double *heading) {
    const TrackTiming &tm = g_track.timing;
    if (tm.slot_count > 0) {
        const StartSlot &slot = tm.slot[s % tm.slot_count];
        int row = s / tm.slot_count;
        double a = slot.angle;
        *x = slot.pos[0] + std::sin(a) * (row + 0.0625) * 10;
        *z = slot.pos[2] + std::cos(a) * (row + 0.0625) * 10;
        *heading = a;
        return;
    }
    double half = g_track.terrain.extent / 2.0;
    *x = s * 5 + half;
    *z = half;
    *heading = 0;
}

static Bike *build_racer(int slot, int code, int *robot_pos) {
    Bike *b;
    if (code == 1) {
        const char *model =
            g_session.local_model[0] ? g_session.local_model : default_bike_info()->name;
        const char *plate = g_race_hooks.local_plate ? g_race_hooks.local_plate() : nullptr;
        if (!plate || !plate[0]) plate = "1";
        b = load_bike(map_old_model_name(model), slot, plate, nullptr, nullptr, nullptr, nullptr);
        demo_note_racer(slot, map_old_model_name(model), nullptr, nullptr, nullptr, nullptr);
        g_session.kind[slot] = RACER_LOCAL;
    } else {
        const RiderPreset *p = take_preset((*robot_pos)++, code);
        b = load_bike(map_old_model_name(p->model), slot, p->plate, p->body, p->bike, p->wheels,
                      p->helmet);
        demo_note_racer(slot, map_old_model_name(p->model), p->body, p->bike, p->wheels, p->helmet);
        b->personality_name = g_session.practice ? "tester" : p->personality;
        g_session.kind[slot] = RACER_ROBOT;
    }
    if (g_race_hooks.create_voice) g_race_hooks.create_voice(b);
    log_printf("Bike '%s' #%s in slot %d (%s)\n", bike_model_name(b), b->plate, slot,
               code == 1 ? "local rider" : "robot");
    double x, z, heading;
    session_grid_place(slot, &x, &z, &heading);
    place_bike(b, &g_track.terrain, x, z, heading);
    if (code == 1) {
        const dReal *p = dBodyGetPosition(b->body[BODY_FRAME]);
        for (int k = 0; k < 3; k++) g_session.start_reference[k] = (float)p[k];
        g_session.false_start_penalty = 0;
    }
    enable_bike(b);
    return b;
}

// A network racer waits parked off the grid, its bodies still, until its states arrive.
static void park_network_racer(int slot) {
    Bike *b = g_session.bike[slot];
    if (g_race_hooks.create_voice) g_race_hooks.create_voice(b);
    place_bike(b, &g_track.terrain, 25 + 25.0 * slot, 25, 0);
    disable_bike(b);
}

// Step 11: every slot filled from its code.
static void build_racers() {
    int robot_pos = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        int code = g_session.lineup[i];
        g_session.kind[i] = RACER_REMOTE;
        int robot = code == 2 || code == 3 || code == 4 || code >= 1000;
        if (code == 0 && demo_build_racer(i)) {
            if (g_session.bike[i]) g_session.racer_count = i + 1;
            continue;
        }
        if (code == LINEUP_NETWORK && g_session.online) { // a racer of the server's lineup
            g_session.bike[i] = net_race_build_racer(i);
            if (g_session.bike[i]) park_network_racer(i), g_session.racer_count = i + 1;
            continue;
        }
        if (code != 1 && !robot) continue; // empty slots stay empty
        g_session.bike[i] = build_racer(i, code, &robot_pos);
        if (g_session.bike[i]) g_session.racer_count = i + 1;
    }
}

// Step 14's gates: upright and solid until the start.
static void raise_start_gates() {
    TrackTiming *tm = &g_track.timing;
    for (int k = 0; k < tm->slot_count; k++) {
        tm->start_gate_tilt[k] = 1;
        int index = tm->start_gate_statue[k];
        if (index >= 0 && index < (int)g_track.objects.statues.size())
            g_track.objects.statues[(size_t)index].solid = 1;
    }
}

// The reset in the steps of docs/frame.md ("reset step 11").
static int do_reset(const char *track, int record_demo, int time_limit, int laps, int skill) {
    race_status("Resetting...");
    // 1. The last session's results to the active series event.
    if (g_race_hooks.enter_series_results) g_race_hooks.enter_series_results();
    // 2. The presets, shuffled by the generator already seeded.
    shuffle_presets();
    // 3. The lines of the previous skill stored.
    race_status("Remembering lines...");
    if (g_track.loaded) store_racing_lines(0);
    // 4. Playback and recording closed, the bikes destroyed.
    race_status("Cleaning up...");
    demo_close_all();
    free_racers();
    // 5. The clock; the gate drops 13 to 15 s after the reset.
    g_session.tick = 0;
    g_session.time_limit = time_limit;
    g_session.laps = laps;
    double u = (double)(random_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
    g_session.start_tick = (int)((13 + 2 * u) / kTickSeconds);
    g_session.skill = skill;
    // 6. A time trial when no lineup was given: the rider alone, the clock past the start.
    g_session.time_trial = time_trial_enter(g_session.no_lineup);
    g_session.no_lineup = 0;
    // 7. The track: the demo's when one is to be played and opens.
    if (g_session.playback && open_demo_playback()) track = g_demo.header.track.c_str();
    if (!choose_track(track)) return 0;
    // 8. The line table for the track's gates; the session's ground.
    line_table_allocate(&g_track.timing);
    g_session.terrain = &g_track.terrain;
    g_session.track_loaded = 1;
    snprintf(g_session.track_folder, sizeof g_session.track_folder, "%s", g_track.folder);
    // 9. The viewed racer.
    choose_viewed_racer();
    // 10. The robots' lines of the chosen skill.
    race_status("Analyzing lines...");
    read_racing_lines(g_track.folder, skill);
    plan_best_laps();
    // 11. The racers.
    race_status("Loading bikes...");
    build_racers();
    // 12. Demo recording, when asked for.
    if (record_demo) start_demo_recording();
    // 13. Roost emptied, line state cleared, unused textures released.
    roost_reset(&g_roost, &g_track.objects, g_track.roost_billboard);
    clear_racing_line_state();
    unsigned long bytes = g_race_hooks.texture_memory ? g_race_hooks.texture_memory() : 0;
    log_printf("%lu MB texture memory used\n", bytes >> 20);
    if (g_race_hooks.purge_unused) g_race_hooks.purge_unused();
    // 14. Halfway and finishing laps; the gates upright.
    // (A demo played back has put its own race into the session.)
    g_session.halfway_lap = race_start_halfway_lap(g_session.time_limit, g_session.laps);
    g_session.finishing_lap = race_start_finishing_lap(g_session.time_limit, g_session.laps);
    g_session.leader_lap = 0;
    raise_start_gates();
    // The time trial's gates lie down; its first attempt starts before the first records.
    if (g_session.time_trial) time_trial_after_reset();
    // 15. Block 0: the state at the reset.
    demo_first_records();
    // 16. Standings, and the leader viewed when the viewed slot is empty.
    g_session.results_final = 0;
    g_session.result_count = 0;
    update_standings();
    int v = g_session.viewed_racer;
    if ((v < 0 || v >= MAX_RACERS || !g_session.bike[v]) && g_session.standing_count > 0)
        g_session.viewed_racer = g_session.standings[0].slot;
    // 17. A clean contact group; the player's setup; the free camera over the viewed bike.
    physics_world_empty_contacts();
    v = g_session.viewed_racer;
    Bike *viewed = v >= 0 && v < MAX_RACERS ? g_session.bike[v] : nullptr;
    if (viewed && g_session.kind[v] == RACER_LOCAL && g_race_hooks.apply_local_setup)
        g_race_hooks.apply_local_setup(viewed);
    if (viewed && g_race_hooks.place_free_camera) {
        const dReal *p = dBodyGetPosition(viewed->body[BODY_FRAME]);
        g_race_hooks.place_free_camera((float)p[0], (float)p[1] + 5, (float)p[2]);
    }
    return 1;
}

int reset_session_seeded(unsigned seed, const char *track, int record_demo, int time_limit,
                         int laps, int skill) {
    random_seed(seed);
    return do_reset(track, record_demo, time_limit, laps, skill);
}

int reset_session(const char *track, int record_demo, int time_limit, int laps, int skill) {
    // The race clock of the session that ends: it depends only on what was played.
    return reset_session_seeded((unsigned)g_session.tick, track, record_demo, time_limit, laps,
                                skill);
}

void session_adopt_bikes(Bike *const *bikes, int count, Terrain *terrain) {
    session_release_bikes();
    for (int i = 0; i < count && i < MAX_RACERS; i++) {
        g_session.bike[i] = bikes[i];
        g_session.kind[i] = RACER_LOCAL;
    }
    g_session.racer_count = count < MAX_RACERS ? count : MAX_RACERS;
    g_session.terrain = terrain;
    g_session.online = 0;
    g_session.playback = 0;
    g_session.start_tick = 0;
    g_session.time_limit = 0;
    g_session.finishing_lap = 0;
    g_session.halfway_lap = 0;
    g_session.leader_lap = 0;
    g_session.results_final = 0;
    g_session.result_count = 0;
    g_session.standing_count = 0;
    g_session.viewed_racer = 0;
}

void session_release_bikes() {
    for (int i = 0; i < MAX_RACERS; i++) {
        g_session.bike[i] = nullptr;
        g_session.kind[i] = RACER_REMOTE;
    }
    g_session.racer_count = 0;
    g_session.standing_count = 0;
    g_session.terrain = nullptr;
}

int viewing_local_rider() {
    int v = g_session.viewed_racer;
    return v >= 0 && v < MAX_RACERS && g_session.kind[v] == RACER_LOCAL && g_session.bike[v];
}

void release_track() {
    free_racers();
    unload_track(&g_track);
    g_session.terrain = nullptr;
    g_session.track_loaded = 0;
}
