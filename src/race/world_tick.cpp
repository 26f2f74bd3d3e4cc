// The world tick: one fixed step of every racer, contact and race rule.
#include "race/session.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"

#include <utility>

// Heap sort of the bikes by descending key.
static void sift_down(Bike **order, double *key, int root, int end) {
    while (2 * root + 1 < end) {
        int child = 2 * root + 1;
        if (child + 1 < end && key[child + 1] < key[child]) child++;
        if (!(key[child] < key[root])) return;
        std::swap(key[child], key[root]);
        std::swap(order[child], order[root]);
        root = child;
    }
}

static void sort_fastest_first(Bike **order, double *key, int count) {
    // A min-heap, emptied from the back, leaves the largest keys first.
    for (int i = count / 2 - 1; i >= 0; i--) sift_down(order, key, i, count);
    for (int end = count - 1; end > 0; end--) {
        std::swap(key[0], key[end]);
        std::swap(order[0], order[end]);
        sift_down(order, key, 0, end);
    }
}

// Each step below is filled by the subsystem that owns it; the order is fixed here.
static void bring_remote_bikes_to_network_state() {}

// Offline contacts: every bike that is not remote against the ground, then every pair,
// fastest first, so that the bikes that touch first in a tick are the quickest ones.
static void make_contacts() {
    Bike *order[MAX_RACERS];
    double key[MAX_RACERS];
    int count = 0;
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        if (!b || g_session.kind[i] == RACER_REMOTE || !b->body[BODY_FRAME]) continue;
        if (g_session.terrain) bike_ground_contacts(b, g_session.terrain);
        const dReal *v = dBodyGetLinearVel(b->body[BODY_FRAME]);
        key[count] = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        order[count++] = b;
    }
    sort_fastest_first(order, key, count);
    // Each bike's bound once, so that the many pairs far apart cost a comparison each.
    V3 centre[MAX_RACERS];
    double radius[MAX_RACERS];
    for (int i = 0; i < count; i++) bike_contact_bound(order[i], &centre[i], &radius[i]);
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (bike_bounds_overlap(centre[i], radius[i], centre[j], radius[j]))
                bike_pair_contacts(order[i], order[j], 0);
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
