// The roost particles: dirt, sand and water thrown up by the wheels, their pool, emission
// (which draws from the game's one generator), flight, landing and ground erosion.
#pragma once
#include <cstdint>

struct Bike;
struct RoostType;
struct Terrain;
struct TrackObjects;
struct WheelContact;

enum {
    ROOST_MAX = 2000, // particles in the pool (and roost billboards of a track)
    ROOST_NONE = -1,  // end of a particle list
};

// One particle. Owned by its pool; the billboard is the track's.
struct RoostParticle {
    float pos[3];          // world position (ft)
    float vel[3];          // world velocity (ft/s)
    int billboard;         // handle of its billboard in the track's list
    uint8_t dig;           // ground it carries: 255 is 0.25 ft of erosion amount
    const RoostType *type; // its material, in the terrain's surface table
    int next;              // next particle of the free or live list, ROOST_NONE
};

// The particle pool with its two lists. One instance, g_roost; the session reset empties
// it, the world tick emits into it and moves it.
struct RoostPool {
    RoostParticle particle[ROOST_MAX];
    int free_head = ROOST_NONE;      // first free particle
    int live_head = ROOST_NONE;      // first flying particle
    int live_count = 0;              // particles on the live list
    TrackObjects *objects = nullptr; // where the billboards live; set by roost_reset
    // Settings, kept across resets; the shell copies them from its tuning.
    int frequency = 1000; // roost frequency 0..1000: hundredths of the per-tick cap
    float erode = 0;      // erode factor 0..1: share of the thrown dig taken from the ground
};

// Emptied by the reset (step 13), thrown and moved by the world tick (steps 4 and 9);
// frequency and erode set at start-up step 21 and by Roost Density. Valid all run.
extern RoostPool g_roost;

// Hides every particle billboard (texture 0), remembers each slot's billboard handle and
// the track's objects, and puts all particles onto the free list in slot order.
void roost_reset(RoostPool *pool, TrackObjects *objects, const int billboard_of_slot[ROOST_MAX]);

// Takes a free particle at the position with the velocity, digs the ground under it and
// shows its billboard. 0 when no particle is free, or when the position or velocity is not
// finite (nothing is taken then).
int roost_emit(RoostPool *pool, Terrain *t, const float pos[3], const float vel[3], float dig,
               const RoostType *type);
// The roost of one bike's wheels for this tick: front wheel, then rear. A bike that is not
// simulated here has its contacts searched now. Always draws the cap from the generator.
void roost_wheels(RoostPool *pool, Bike *bike, int simulated, Terrain *t, int tick);
// Every bike's roost, starting at bike (tick mod count) and wrapping round; simulated[i]
// belongs to bikes[i]. Nothing (and no draw) for no bikes.
void roost_all_wheels(RoostPool *pool, Bike *const *bikes, const int *simulated, int count,
                      Terrain *t, int tick);
// One simulation step of every flying particle: flight, fading, and landing, which heaps
// the carried ground where it comes down.
void roost_step(RoostPool *pool, Terrain *t);

// 1 when the free and live lists hold every particle exactly once and live_count agrees.
int roost_pool_valid(const RoostPool *pool);

// The same on g_roost.
int roost_emit(Terrain *t, const float pos[3], const float vel[3], float dig,
               const RoostType *type);
void roost_wheels(Bike *bike, int simulated, Terrain *t, int tick);
void roost_all_wheels(Bike *const *bikes, const int *simulated, int count, Terrain *t, int tick);
void roost_step(Terrain *t);
