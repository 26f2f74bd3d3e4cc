// The world tick: one fixed step of every racer, contact and race rule, in this order; its
// core (steps 3-11) is also the tick of the tools' and tests' sessions of their own bikes.
#include "autopilot/autopilot.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "race/demo.h"
#include "race/net_race.h"
#include "race/race_hooks.h"
#include "race/roost.h"
#include "race/session.h"
#include "race/statue_step.h"
#include "race/tick_profile.h"
#include "race/time_trial.h"
#include "race/timing.h"
#include "track/track.h"

#include <chrono>
#include <cmath>

TickProfile g_tick_profile = {};

const char *tick_phase_name(int phase) {
    static const char *const kNames[TICK_PHASES] = {"ground", "statue", "pairs", "roost", "world",
                                                    "pilot",  "bikes",  "gates", "other",  "network"};
    return phase >= 0 && phase < TICK_PHASES ? kNames[phase] : "";
}

void tick_profile_clear() {
    for (double &s : g_tick_profile.seconds) s = 0;
}

// The profile's clock: read only while profiling.
static double profile_clock() {
    if (!g_tick_profile.enabled) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Adds the time since `from` to a phase and returns now (0 while not profiling).
static double profile_add(int phase, double from) {
    if (!g_tick_profile.enabled) return 0;
    double now = profile_clock();
    g_tick_profile.seconds[phase] += now - from;
    return now;
}

// A bike is off course once it has finished, or once the leader is ahead of it and it has
// taken far longer over its current section than the leader did. Less than the bias after
// its last gate a bike is never off course.
int racer_off_course(int slot) {
    const Bike *b = slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
    if (!b) return 0;
    if (b->timing.finished) return 1;
    if (g_session.standing_count < 2) return 0;
    const Bike *leader = g_session.bike[g_session.standings[0].slot];
    if (!leader || leader->timing.gate_index <= b->timing.gate_index) return 0;
    int last = b->timing.gate_index - 1, next = b->timing.gate_index;
    int leader_last = last < 0 ? g_session.start_tick : gate_tick(leader, last);
    int leader_next = gate_tick(leader, next);
    if (leader_last < 0 || leader_next < 0) return 0;
    int own_last = last >= 0 ? gate_tick(b, last) : -1;
    if (own_last < 0) own_last = g_session.start_tick;
    double section = (leader_next - leader_last) * kTickSeconds;
    double now = g_session.tick * kTickSeconds;
    return now >= own_last * kTickSeconds + section * g_session.off_course_scale +
                      g_session.off_course_bias;
}

// Step 3, offline: every bike that is not remote (demo bikes never collide) against the
// ground and the track's statues in slot order, then every pair, fastest first, so that
// the bikes that touch first in a tick are the quickest ones. Online only the local rider
// takes contacts (net_race_contacts).
static void make_contacts() {
    if (g_session.online) {
        net_race_contacts();
        return;
    }
    Bike *order[MAX_RACERS];
    int count = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b || g_session.kind[i] == RACER_REMOTE || !b->body[BODY_FRAME]) continue;
        if (g_session.terrain) {
            double t = profile_clock();
            bike_ground_contacts(b, g_session.terrain);
            t = profile_add(TICK_GROUND, t);
            bike_statue_contacts(b, &g_track.objects, g_session.terrain, g_session.tick);
            profile_add(TICK_STATUES, t);
        }
        order[count++] = b;
    }
    double t = profile_clock();
    field_pair_contacts(order, count, g_session.tick);
    profile_add(TICK_PAIRS, t);
}

// Step 4: roost from every racer's wheels, starting at the (tick mod bikes)-th bike.
static void throw_roost() {
    if (!g_session.terrain) return;
    Bike *bikes[MAX_RACERS];
    int simulated[MAX_RACERS];
    int count = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b || !b->body[BODY_FRAME]) continue;
        bikes[count] = b;
        simulated[count++] = g_session.kind[i] != RACER_REMOTE;
    }
    roost_all_wheels(bikes, simulated, count, g_session.terrain, g_session.tick);
}

// Step 8: each racer in slot order: the auto pilot for robots, the bike's own step, then
// its gate progress (offline every bike is timed).
static void step_racers() {
    // What the robots see of the race this tick; the local rider is their reference.
    AutopilotWorld &w = g_autopilot_world;
    w.tick = g_session.tick;
    w.start_tick = g_session.start_tick;
    w.bikes = g_session.bike;
    w.count = MAX_RACERS;
    w.reference = nullptr;
    for (int i = 0; i < MAX_RACERS && !w.reference; i++)
        if (g_session.kind[i] == RACER_LOCAL && g_session.bike[i]) w.reference = g_session.bike[i];
    w.terrain = g_session.terrain;
    w.timing = &g_track.timing;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b) continue;
        double t = profile_clock();
        if (g_session.kind[i] == RACER_ROBOT) autopilot_drive(b);
        if (g_session.online && g_session.kind[i] == RACER_REMOTE) disable_bike(b);
        if (g_session.online && g_session.kind[i] == RACER_LOCAL) net_race_false_start(i);
        t = profile_add(TICK_PILOT, t);
        bike_step(b, g_session.tick, g_session.kind[i] != RACER_REMOTE);
        t = profile_add(TICK_BIKES, t);
        int timed = !g_session.online || g_session.kind[i] == RACER_LOCAL;
        if (timed && b->body[BODY_FRAME]) update_gate_progress(b, &g_track.timing, g_session.tick);
        profile_add(TICK_GATES, t);
    }
}

// A start gate's pose: its heading on the ground, then turned about its own x axis by
// tilt x 3 pi / 16.
static void turn_start_gate(Statue *s, const Terrain *t, float tilt) {
    statue_place(s, t);
    double a = tilt * 3 * M_PI / 16, c = std::cos(a), sn = std::sin(a);
    float y[3], z[3];
    for (int k = 0; k < 3; k++) {
        y[k] = (float)(c * s->orient[1][k] + sn * s->orient[2][k]);
        z[k] = (float)(c * s->orient[2][k] - sn * s->orient[1][k]);
    }
    for (int k = 0; k < 3; k++) s->orient[1][k] = y[k], s->orient[2][k] = z[k];
}

// Step 10: for 10 s after the start the gates fall by 8 dt a tick, a gate that is down is
// no longer turned. A gate a bike touched this tick falls at half that rate, as if resting
// on the wheel, but it still falls: a rider who revs against the gate at the drop would
// otherwise hold it up for as long as the throttle stays open. Every gate is down within
// a quarter of a second of the start.
static void animate_start_gates() {
    if (g_session.tick * kTickSeconds > g_session.start_tick * kTickSeconds + 10) return;
    TrackTiming *tm = &g_track.timing;
    for (int k = 0; k < tm->slot_count; k++) {
        int index = tm->start_gate_statue[k];
        if (index < 0 || index >= (int)g_track.objects.statues.size()) continue;
        Statue *s = &g_track.objects.statues[(size_t)index];
        float &tilt = tm->start_gate_tilt[k];
        if (tilt <= 0) continue;
        if (g_session.tick > g_session.start_tick) {
            int leaning = s->last_contact_tick == g_session.tick;
            tilt -= (float)((leaning ? 4 : 8) * kTickSeconds);
            if (tilt < 0) tilt = 0;
        }
        if (g_session.terrain) turn_start_gate(s, g_session.terrain, tilt);
        // Once down it lies flat in its slot in the start pad and is ridden over.
        s->solid = tilt > 0;
    }
}

void world_tick_core() {
    // 3. Contacts.
    make_contacts();
    // 4. Roost.
    double t = profile_clock();
    throw_roost();
    t = profile_add(TICK_ROOST, t);
    // 5-7. The world step, between the remote bikes' network steps.
    if (g_tick_profile.enabled && g_tick_profile.before_world_step) {
        g_tick_profile.before_world_step();
        t = profile_clock();
    }
    if (g_session.online && g_race_hooks.network_pre_step) g_race_hooks.network_pre_step();
    t = profile_add(TICK_NETWORK, t);
    physics_world_step();
    t = profile_add(TICK_WORLD, t);
    if (g_session.online && g_race_hooks.network_post_step) g_race_hooks.network_post_step();
    profile_add(TICK_NETWORK, t);
    // 8. Robots, bike steps and gates.
    step_racers();
    // 9. Roost particles move.
    t = profile_clock();
    if (g_session.terrain) roost_step(g_session.terrain);
    t = profile_add(TICK_ROOST, t);
    // 10. The start gates.
    animate_start_gates();
    // 11.
    g_session.tick++;
    profile_add(TICK_OTHER, t);
}

void world_tick() {
    // The shading dither follows the race tick.
    if (g_session.terrain) g_session.terrain->tick = (unsigned)g_session.tick;
    double t = profile_clock();
    // 1. Online: remote bikes to their network state.
    if (g_session.online && g_race_hooks.remote_to_network_state)
        g_race_hooks.remote_to_network_state();
    t = profile_add(TICK_NETWORK, t);
    // 2. Time trial: the laps of the rider and the ghost.
    time_trial_note_laps();
    profile_add(TICK_OTHER, t);
    // 3-11. Contacts, roost, the world step, robots, bike steps, gates, start gates, tick.
    world_tick_core();
    // 12-13.
    t = profile_clock();
    demo_tick();
    time_trial_tick();
    profile_add(TICK_OTHER, t);
}
