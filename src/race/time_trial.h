// Time trial: the reset's steps for the mode, the attempt and its restart, the lap handling
// at the end of each world tick, the ghost of the best lap per track and bike, and the copy
// of a new best lap over the stored ghost.
#pragma once
#include <string>

enum {
    TIME_TRIAL_START_TICK = 38400, // the clock at the reset: 300 s, far past any start tick
    TIME_TRIAL_MAX_GHOSTS = 159,   // ghost racers take slots 1 .. 159
};

// The mode's state besides the session's flag and lap times; reset with each attempt.
struct TimeTrialState {
    int rider_laps = 0;       // the rider's completed laps at the start of this world tick
    int ghost_laps = 0;       // the ghost's (slot 1) completed laps at the start of this tick
    int recording = 0;        // a lap recording to "lastlap.skdemo" started in this attempt
    int untimed = 0;          // the track has no usable timing: nothing is timed
    int ghost_lap = 0;        // ticks of the ghost's last timed lap this session, 0 none
    int laps_ended = 0;       // finish-line passes of the rider in this session
    int ghost_replaced = 0;   // the last pass copied its lap over the ghost
    std::string ghost_folder; // the track's home folder for the rider's bike, with '/'
};

// Written by the reset's time-trial steps, restart_attempt and the lap handling; read by the
// HUD, the scene's fading and the simulator. Valid while g_session.time_trial is set.
extern TimeTrialState g_time_trial;

// 1 while a time-trial session runs.
int time_trial_active();
// The folder ghosts of this track and bike model live in: "@" + track folder + "/" + model
// + "/" (a track given as a real folder keeps its ghosts inside it).
std::string time_trial_folder(const char *track_folder, const char *model);
// The reset's steps: with the mode requested (no lineup), best and last lap 0, the rider
// alone in slot 0 and the clock at TIME_TRIAL_START_TICK. 1 when this reset is a time trial.
int time_trial_enter(int requested);
// After the reset has built the bikes and raised the gates: the gates laid down and the
// first attempt started.
void time_trial_after_reset();
// Puts the rider back at the gate before the finish line with no ghost and no recording,
// as the reset places it (speed and crash gone); on a track without timing at its grid
// slot, with a message.
void restart_attempt();
// The world tick's time-trial steps: the laps noted before the contacts, the lap handling
// after the tick.
void time_trial_note_laps();
void time_trial_tick();

// What the lap handling does with a finished lap's recording.
struct GhostCopyCase {
    int fastlap_exists; // "fastlap.skdemo" is there
    int lap_ticks;      // the lap's time, 0 when not valid
    int recorded;       // "lastlap.skdemo" was recorded in this attempt and saved whole
    int beyond_ghost;   // the rider's gate index is beyond the ghost's (always without one)
};
// 1 when the recorded lap is to replace the ghost.
int ghost_copy_wanted(const GhostCopyCase &c);
// Copies the file from over to through the atomic writer: 1 on success; on failure the old
// file stays and why says what failed.
int ghost_copy_file(const char *from, const char *to, std::string *why);
