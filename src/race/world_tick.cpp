// The world tick: one fixed step of every racer, contact and race rule.
#include "race/session.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "race/statue_step.h"
#include "track/track.h"

// Each step below is filled by the subsystem that owns it; the order is fixed here.
static void bring_remote_bikes_to_network_state() {}

// Offline contacts: every bike that is not remote against the ground and the track's
// statues, then every pair, fastest first, so that the bikes that touch first in a tick
// are the quickest ones.
static void make_contacts() {
    Bike *order[MAX_RACERS];
    int count = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b || g_session.kind[i] == RACER_REMOTE || !b->body[BODY_FRAME]) continue;
        if (g_session.terrain) {
            bike_ground_contacts(b, g_session.terrain);
            bike_statue_contacts(b, &g_track.objects, g_session.terrain, g_session.tick);
        }
        order[count++] = b;
    }
    field_pair_contacts(order, count);
}
static void throw_roost() {}
static void step_physics_world() {
    physics_world_step();
}

static void step_bikes() {
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (b) bike_step(b, g_session.kind[i] != RACER_REMOTE);
    }
}
static void update_gates_and_standings() {}
static void animate_start_gates() {}
static void record_or_play_demo() {}
static void handle_time_trial() {}

void world_tick() {
    // The bike code reads the race tick through the physics world.
    g_physics.tick = g_session.tick;
    bring_remote_bikes_to_network_state();
    make_contacts();
    throw_roost();
    step_physics_world();
    step_bikes();
    update_gates_and_standings();
    animate_start_gates();
    g_session.tick++;
    record_or_play_demo();
    handle_time_trial();
}
