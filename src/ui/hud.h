// The heads-up display: the rider's gauges, the text overlay, and the pure rules that
// decide what they show (tested without GL).
#pragma once
#include <string>
#include <vector>

struct Standing;

// The HUD pictures, loaded once at start-up at full resolution; 0 until then or when missing.
struct HudTextures {
    unsigned tach;     // "!@tach.png": the dial
    unsigned shifter;  // "!@shifter.png": gear digits in a 3 x 3 grid
    unsigned pitboard; // "!@pitboard.png": the board behind the timing text
};
// Written once by hud_textures_load (start-up step 19); read by the gauges every frame.
// Each picture is 0 until then, and stays 0 when its file is missing.
extern HudTextures g_hud_textures;
// Loads the three pictures (start-up, after the fonts and before the title picture).
void hud_textures_load();

// What the overlay reads from the shell (settings, frame timing, message ring); each may stay
// null, which shows nothing of that line.
struct HudHooks {
    int (*draw_fps)();                    // the "draw_fps" setting
    int (*draw_time)();                   // "draw_time"
    int (*lean_indicator)();              // "lean_indicator" is "Yes"
    double *frame_time_longest;           // seconds; the overlay resets it to 0
    double *frame_time_shortest;          // seconds; the overlay resets it to 1
    int (*message_count)();               // visible on-screen messages (at most 5 are shown)
    int (*message_write_index)();         // the ring's next write position
    const char *(*message_at)(int index); // ring line 0..999
    int (*draw_ping)();                   // "draw_ping"
    int (*socket_open)();                 // a server socket is open
    int (*my_slot)();                     // the slot the server gave us; MAX_RACERS and up: none
    int (*ping_ticks)(int slot);          // a slot's ping in ticks
    int (*server_tick)();                 // the server's tick as estimated here
    int (*draw_render_stats)();           // "renderstats" turned the statistics on
    // This frame's counts, in the order of the render-statistics lines: ground polygons,
    // model polygons, billboards, decals, texture changes, shader changes.
    void (*render_counts)(int counts[6]);
};
// Filled by the shell's attach_hud_hooks (start-up step 19); read by the overlay each
// frame. Valid from then on; an empty hook leaves its line out.
extern HudHooks g_hud_hooks;

// ---- pure rules ----

// Degrees the needle turns clockwise from straight up at rpm.
float hud_needle_degrees(float rpm);
// Column and row of gear index g's cell in the shifter picture.
void hud_gear_cell(int gear, int *column, int *row);
// "%d:%02d.%d" (tenths) or, with millis, "%d:%02d.%03d" of t seconds.
std::string hud_time_text(double t, int millis);
// Gate ticks of a racer's bike: tick of its gate i, below 0 when not passed.
typedef int (*HudGateTick)(int slot, int i, void *ctx);
// Index of a racer in the list, or count when not listed.
int hud_viewed_position(const Standing *list, int count, int slot);
// Gap between entry p and its neighbour (the entry before, the second when p leads), in ticks
// b - a: positive for a leader ahead, negative behind; 0 with fewer than two entries.
int hud_gap_ticks(const Standing *list, int count, int p, HudGateTick tick, void *ctx);
// The best lap among laps 2..completed by seconds(lap) (smallest non-zero, the earlier on
// ties): its time, and its number in *lap (0 when none).
double hud_best_lap(int completed, double (*seconds)(int lap, void *ctx), void *ctx, int *lap);
// Laps shown for a gate index with F first-lap and N normal-lap gates.
int hud_laps_for_gate(int gate_index, int first, int normal);
// The bottom bar's text: racers ahead by laps who passed the viewed racer's place at most
// 3 s after it (" %.5s (%.1f) " each); empty when nobody. plate(slot) names each racer.
std::string hud_lapping_text(const Standing *list, int count, int p, int first, int normal,
                             HudGateTick tick, void *ctx, const char *(*plate)(int slot, void *),
                             double dt);
// The lean band's angle range (from alpha to beta) and whether it is red; 0 when nothing
// shows (upright). n is the number of strip segments.
int hud_lean_band(float theta, float *alpha, float *beta, int *n, int *red);
// Alpha of the start text c seconds after the reset (0 from 3 s on).
float hud_start_alpha(float c);
// The race length line of the start text.
std::string hud_race_length_text(int time_limit_ticks, int laps, double dt);
// One penalty line of the final results; empty when the penalty cost nothing.
std::string hud_penalty_line(const char *plate, int laps_lost, double seconds);
// "FPS - %d" value from the longest frame time (0 before any was measured).
int hud_fps(double longest);
// The six render-statistics lines for this frame's counts; raises the maxima first.
std::vector<std::string> hud_render_stat_lines(const int counts[6], int maxima[6]);
// The maxima the overlay keeps since the last "renderstats": raised by the overlay each
// frame (hud_render_stat_lines), cleared by hud_render_stats_reset. Valid all run.
extern int g_hud_render_max[6];
void hud_render_stats_reset();
// "Ping - %dms (%dms offset)" for a ping in ticks and the server tick's lead over ours.
std::string hud_ping_text(int ping_ticks, int server_tick, int tick, double dt);
// Ring positions of the k newest of 1000 message lines before write index w, oldest first.
std::vector<int> hud_message_lines(int w, int k);

// The title of the points-series event being raced, or null (the start text shows it in
// place of the track and the race length).
const char *hud_series_event_title();
// What the gauges show for a slot, as one line for the debug log (so a screenshot can be
// checked against it): rpm, gear index, plate, lap and position, race seconds, and the
// map points (x / extent, z / extent) of the viewed racer, the leader and every rider.
std::string hud_describe(int slot);

// ---- drawing ----

// The gauges layer for the viewed racer's slot: tachometer, gear, pit board, lapping bar,
// lean band, overhead map and start text.
void hud_draw_gauges(int slot);
// The text overlay: results table, statistics lines and the newest messages.
void hud_draw_overlay(int slot);
// 1 when the overlay shows nothing that changes from frame to frame while the race stands:
// no frame rate, no ping line and no drawing statistics. The messages change only with the
// message ring's count and write index.
int hud_overlay_stands();
// Starts the next frame-time measurement (the overlay does so after showing the rate).
void hud_frame_times_reset();
