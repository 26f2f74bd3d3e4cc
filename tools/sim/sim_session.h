// What the modes of skarvex-sim share around their work: the start every mode makes once
// its options are read, the track the figure modes load and their end, and the race time
// and finishing order the session modes print.
#pragma once
#include <cstdio>
#include <string>

struct Track;
struct TrackTiming;

// Finds the game data (SK_HOME, else the game/ folder beside bin/) and sends the track's
// and bikes' console lines to standard error.
void sim_mode_start();
// A track folder of the game data by NAME, or a real folder when it holds a "/". 0 and
// the message when it fails to load.
int sim_load_track(const char *mode, const std::string &track, Track *loaded);
// The end of a mode that ran per-model figures: frees what it loaded and turns a failure
// or ODE's messages into the exit status.
int sim_end_figures(const char *mode, Track *loaded, int ok, const std::string &error,
                    int messages);
// The start of a mode that runs the game's session (race, teach, play): the physics world
// and empty racer slots; with default_setup the local rider rides the settings' default
// setup, as a new player would. 0 and the message when the world cannot be made.
int sim_session_open(const char *mode, int default_setup);
// The session's end: racer slots emptied, g_track unloaded, the world and the shape cache
// freed.
void sim_session_close();
// A race time as M:SS.mmm.
void sim_print_time(FILE *out, double seconds);
// The finishing order of the session's results, as the race and play modes print it; with
// crash counts per racer slot (race mode) a last column tells how often each went down.
void sim_print_finishing_order(const TrackTiming *timing, const int *crashes = nullptr);
