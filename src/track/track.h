// The loaded track: its terrain, timing data, objects (billboards, marshals, statues),
// lighting and digest. One instance, g_track, replaced on every track load.
#pragma once
#include "track/terrain.h"
#include "track/track_objects.h"

#include <cstdint>
#include <vector>

enum {
    TIMING_MAX_SLOTS = 160,        // start slots of "timing_gates"
    TIMING_MAX_CHECKPOINTS = 256,  // checkpoints of "timing_gates"
    TIMING_MAX_LIST = 256,         // entries of each lap list
    TIMING_ONLY_FLAG = 100000,     // a list entry of 100000 + k: checkpoint k, timing only
};

// One starting position of "timing_gates".
struct StartSlot {
    float pos[3]; // x, y, z
    float angle;  // heading in radians, normalised into [-pi, pi]
};

// One timing gate: a half-disc of the radius around the position, on the side the
// direction points to. Only x, z, dx, dz and the radius take part in the gate test.
struct Checkpoint {
    float pos[3];
    float dir[3];
    float radius;
};

// The track's timing data from "timing_gates"; written by the timing reader (race code),
// read by the race, the auto pilot and the heads-up display. checkpoint_count 0 means the
// track has no timing.
struct TrackTiming {
    StartSlot slot[TIMING_MAX_SLOTS];
    int slot_count = 0;
    int start_gate_statue[TIMING_MAX_SLOTS]; // statue index of each slot's start gate
    float start_gate_tilt[TIMING_MAX_SLOTS]; // 1 upright .. 0 dropped; animated by the race
    Checkpoint checkpoint[TIMING_MAX_CHECKPOINTS];
    int checkpoint_count = 0;
    int first_lap[TIMING_MAX_LIST]; // gate entries of lap 1
    int first_count = 0;            // F
    int normal_lap[TIMING_MAX_LIST]; // gate entries of every later lap
    int normal_count = 0;            // N
    int first_real = 0;              // entries below 100000 in first_lap
    int normal_real = 0;             // entries below 100000 in normal_lap
};

struct Track {
    char folder[256] = {};     // folder name relative to the data roots; empty when none
    char title[256] = {};      // display name from the track list, else the folder name
    uint8_t digest[20] = {};   // RIPEMD-160 of the racing-surface files; zero until loaded
    int loaded = 0;            // 1 between a successful load_track and unload_track
    Terrain terrain;           // the ground
    TrackTiming timing;        // "timing_gates"
    TrackObjects objects;      // billboards, marshals, statues and their grid
    Lighting lighting;         // "lighting"
    int map_texture = 0;       // "map.png" through the texture seam, 0 when absent
    int first_file_billboard = 0; // billboard count before "billboards" was read
    int first_file_statue = 0;    // statue count before "statues" was read (the start gates)
    char timing_refused[128] = {}; // why "timing_gates" was refused at load; empty when read or absent
    int roost_billboard[2000] = {}; // billboard handle of each roost particle slot
};

// Loaded and unloaded only by the session reset (step 7) and release_track; the world
// tick turns the start gates and notes statue contacts. Valid while loaded is set.
extern Track g_track;
