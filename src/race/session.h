// The race session: racer slots, lineup, race clock, and the world tick.
#pragma once
#include "race/race_rules.h"

struct Bike;
struct Terrain;

enum RacerKind { RACER_LOCAL = 0, RACER_REMOTE = 1, RACER_ROBOT = 2 };

struct Session {
    Bike *bike[MAX_RACERS]; // the bike in each slot, or none; owned from reset to reset
    int kind[MAX_RACERS];   // RacerKind of each slot
    int lineup[MAX_RACERS]; // what each slot holds after the next reset
    int racer_count;        // slots in use
    int tick;               // race clock in ticks since the reset
    int start_tick;         // tick at which the gates drop
    int time_limit;         // ticks; 0 for a race by laps
    int laps;               // laps of the race
    int halfway_lap;        // (laps + 1) div 2, or LAP_NOT_FIXED until a timed race fixes it
    int finishing_lap;      // the leader's lap that ends the race, or LAP_NOT_FIXED
    int leader_lap;         // laps completed by the leader (from the standings)
    int skill;              // robot skill: 0 novice, 1 amateur, 2 expert
    int online;             // 1 while racing through the network client
    int false_start_penalty;   // online: ticks the local rider's bike is still held
    float start_reference[3];  // the local rider's frame position at placement
    Standing standings[MAX_RACERS]; // the live order; kept by the standings code
    int standing_count;
    RaceResult results[MAX_RACERS]; // the final results, built once the race is over
    int result_count;
    int results_final;      // set once the race is over: standings and results frozen
    int time_trial;         // the reset was given no lineup
    int no_lineup;          // set by the caller: the next reset is a time trial (cleared by it)
    int best_lap, last_lap; // time trial, ticks
    int practice;           // "--practice": robots ride the "tester" personality
    int reload_track;       // set to reload the track at the next reset
    int preset_order[80];   // the rider presets in this session's shuffled order
    float off_course_scale; // off-course test: the leader's section time times this...
    float off_course_bias;  // ...plus this many seconds (the server may change both)
    char local_model[64];   // the local rider's bike model (the shell's choice); empty: default
    int viewed_racer;       // slot shown by the camera
    int playback;           // racers come from a demo
    int track_loaded;       // a track is loaded for this session
    char track_folder[256]; // folder name of the loaded track
    Terrain *terrain;       // the loaded track's ground, or none; owned by the track (roost erodes it)
};

// Written by the session reset (race/session.cpp), the world tick and the standings; the
// shell sets lineup, playback and local_model before a reset. Slots valid reset to reset.
extern Session g_session;

// Empties every racer slot (no bike, kind remote, lineup 0).
void clear_racer_slots();
// Starts a session on the named track (the Track setting) with the current lineup, a
// time limit in ticks (0: a race by laps), the laps and the robot skill. The generator is
// seeded with the current tick. 1 on success; 0 when the track failed to load (the old
// racers are gone, no new ones are built).
int reset_session(const char *track, int record_demo, int time_limit, int laps, int skill);
// The same with the generator seeded with seed (tools that choose a race's seed).
int reset_session_seeded(unsigned seed, const char *track, int record_demo, int time_limit,
                         int laps, int skill);
// 1 when the racer in slot is off course (see the world tick's contacts).
int racer_off_course(int slot);
// Advances the world by one tick (steps 1-13 of world_tick.cpp).
void world_tick();
// Steps 3-11 of the world tick on the session's racers, ground and g_track: contacts, roost,
// the world step between the network steps, robots / bike steps / gate progress in slot
// order at the current tick, roost particles, the start gates, then the tick counts up.
// The tools' and tests' sessions of their own bikes tick through it alone.
void world_tick_core();
// A session of bikes built elsewhere (tools and tests), without a reset: slots 0 to count-1
// hold them as local riders on `terrain` (which may be null: no ground, statues or roost),
// every other slot is emptied without freeing what it held; offline, no playback, the start
// at tick 0 and no finishing lap. The clock and g_track are left as they are. The caller
// keeps the bikes and ends with session_release_bikes.
void session_adopt_bikes(Bike *const *bikes, int count, Terrain *terrain);
// Empties every slot without freeing its bike, and forgets the ground.
void session_release_bikes();
// Frees every racer's bike.
void free_racers();
// Frees the bike in slot with its engine voice; the slot stays empty.
void free_racer(int slot);
// Where the reset puts racer slot s: its start slot and row, or a line across the middle
// of the ground on a track without start slots.
void session_grid_place(int s, double *x, double *z, double *heading);
// 1 when the viewed racer is the local rider.
int viewing_local_rider();
// Releases the loaded track.
void release_track();
// Standings after a gate passage; filled by the standings code.
void update_standings();
