// Where the world tick's time goes: an optional per-phase clock for benchmarks and tools.
// It only measures; nothing in the tick depends on it.
#pragma once

enum TickPhase {
    TICK_GROUND,  // ground contacts
    TICK_STATUES, // statue contacts
    TICK_PAIRS,   // bike-against-bike contacts
    TICK_ROOST,   // roost emission and flight
    TICK_WORLD,   // the physics world step
    TICK_PILOT,   // the auto pilot of the robots
    TICK_BIKES,   // the bikes' own steps
    TICK_GATES,   // gate progress and standings
    TICK_OTHER,   // time trial, start gates, demos
    TICK_NETWORK, // online: remote bikes to their states, their velocities kept
    TICK_PHASES,
};

struct TickProfile {
    int enabled;                 // 0: the tick reads no clock
    double seconds[TICK_PHASES]; // wall seconds per phase since the last clear
    // Called just before the world step, when all of the tick's contacts exist (island
    // counting); may stay null.
    void (*before_world_step)();
};

// enabled and before_world_step are set by the race benchmarks; the world tick adds to
// seconds while enabled. Zero (off) in the game and the tools.
extern TickProfile g_tick_profile;

const char *tick_phase_name(int phase);
void tick_profile_clear();
