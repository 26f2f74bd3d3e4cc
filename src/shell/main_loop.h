// The main loop: frames, fixed ticks, input routing and gating.
#pragma once
#include "shell/frame_timing.h"
#include <csignal>
#include <cstdint>
#include <cstdio>

struct Binding;

struct GameState {
    int quit;               // the loop ends when set
    int paused;             // offline only
    int camera_mode;        // CAMERA_RIDER .. CAMERA_TITLE (shell/camera.h)
    int editor_view;        // the track editor view is active
    int menu_id;            // MenuId (ui/menu.h): MENU_NONE, or MENU_CHAT for the chat line
    int menu_item;          // selected item of the open menu
    int menu_changed;       // the menu changed during this tick
    int pointer_held;       // the pointer's main button is down
    Binding *capture;       // binding waiting for a new key or axis, or none
    int screenshot_pending; // taken at the next drawn frame, before the swap
    int cursor_x, cursor_y; // cursor position at the last check
    FILE *audio_capture;    // --record-audio file, or none
    FILE *video_out;        // where --record-video frames go
    long long ticks_run;    // ticks run since start (statistics)
    long long frames_run;   // frames run since start
    long long events_run;   // input events and pointer moves so far: any may change the scene
};

// Written by the main loop, start-up and the camera code; the menus write menu_id,
// menu_item and quit through g_menu_hooks. Valid all run.
extern GameState g_game;
// Started by run_main_loop, advanced by frame steps 4 and 6; the overlay resets the
// longest and shortest frame. Valid while the main loop runs.
extern FrameClock g_frame_clock;
// Set by SIGTERM and SIGINT (handlers installed at start-up step 13); the loop reads it
// at the top of every frame and treats it as a quit request.
extern volatile sig_atomic_t g_signal_quit;

// The menus' Track choice (an index into the track list; -1 none): start-up sets it to the
// track it loads.
void set_menu_track(int index);
// Resolves the fixed menu key codes ("esc", ...) once bindings are attached.
void attach_menu_keys();
// The menu key a pad button stands for while a menu is open (its d-pad and A), or the
// code itself.
uint32_t menu_code_for_pad(uint32_t code);
// Starts waiting for a new key or axis for a binding, watching the given axes
// (null-terminated names).
void start_binding_capture(Binding *binding, const char *const *axis_names);
// Runs the loop until quit. Returns when the quit flag is set or a swap fails.
void run_main_loop();
// One frame's worth of ticks (frame step 6): runs ticks while simulated time is
// below the target. now is the current time on the loop's clock.
void run_ticks(FrameClock *fc, double now);
// One tick, with the real time it stands for.
void run_tick(double tick_time, double now);
// The engine-sound volume for this frame: Volume x 0.1, silenced or lowered by menus.
float frame_volume_factor();
// The loop's clock: the system clock unless a test or benchmark points it at its own
// before run_main_loop. Read every frame.
extern const LoopClock *g_loop_clock;
// Called after every tick when set; only tests and benchmarks set it (to watch the
// ticks). Null in the game.
extern void (*g_after_tick)();
