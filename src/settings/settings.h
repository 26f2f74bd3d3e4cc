// The settings table: every user choice with its key, label, default and range, the
// values themselves, the graphics presets and the choice lists built at start-up.
#pragma once
#include "platform/binding.h"

#include <cstdint>
#include <string>
#include <vector>

// One control's setting: its names, and the key or axis it is bound to.
struct Binding {
    const char *key;    // settings-file key, e.g. "throttle_key"
    const char *label;  // menu label
    InputBinding input; // the bound key or axis, attached and read by the platform
};

enum {
    BIND_THROTTLE,
    BIND_FRONT_BRAKE,
    BIND_REAR_BRAKE,
    BIND_LEFT,
    BIND_RIGHT,
    BIND_CLUTCH,
    BIND_UPSHIFT,
    BIND_DOWNSHIFT,
    BIND_DAB,
    BIND_BACK_UP,
    BIND_LEAN_FORWARD,
    BIND_LEAN_BACKWARD,
    BIND_PAUSE,
    BIND_STEP,
    BIND_REWIND,
    BIND_SKIP,
    BIND_PREV,
    BIND_NEXT,
    BIND_CHAT,
    BIND_SCREENSHOT,
    BINDING_COUNT,
    RIDING_BINDINGS = 12, // the first twelve drive the bike
};

// The pad's bindings: one per riding control, in the order of the first twelve above,
// summed with the key bindings. Same text form; "config" keys after the key bindings.
enum { PAD_BINDINGS = 12 };

enum {
    GATE_SLOTS = 40,       // "slot00" .. "slot39": Gate 1 .. Gate 40
    SERVER_HISTORY = 16,   // "server_name_hist00" .. "server_name_hist15"
    RIDER_NAME_MAX = 63,   // characters of the rider's name
    RIDER_NUMBER_MAX = 3,  // characters of the rider's number
    SERVER_NAME_MAX = 127, // characters of the server's name
    SERVER_HIST_MAX = 126, // a history entry longer than this is not taken
};

// Video Mode choices: 0 "Default Fullscreen", 1 "Windowed", then one per display mode.
struct VideoModeEntry {
    char name[32]; // "Default Fullscreen", "Windowed" or "%dx%d"
    int width, height;
};

// Every value the table describes. Choices hold their current index, numbers their value,
// texts their characters; owned by g_settings, edited by "config", the menus and the
// console.
struct Settings {
    // ---- plain ints ----
    int xres = 640, yres = 480;
    int draw_fps = 0, draw_time = 0, draw_ping = 1, spy = 0;
    int billboard_optimize_lookahead = 8;
    int draw_render_stats = 0; // not saved: "renderstats" and the command line turn it on
    // ---- race and rider ----
    int record_demo = 0; // "Record Demo" No/Yes
    int robot_skill = 0; // Novice, Amateur, Expert
    double minutes = 0, laps = 5;
    int slots[GATE_SLOTS] = {}; // lineup codes 0..4 of the start gates
    double ghost_fade_distance = 10;
    int time_trial_abort = 1; // "Backing Up Aborts Attempt"
    int bike = 0;             // index into the catalogue names
    char name[RIDER_NAME_MAX + 1] = "Rookie";
    char number[RIDER_NUMBER_MAX + 1] = "999";
    int rider_texture = 0, head_texture = 0, bike_texture = 0, wheel_texture = 0; // paint lists
    // ---- riding assists (the Stability preset overwrites the twelve after it) ----
    double stability = 100;
    double leveling = 20, roll_damping = 60, roll_limit_angle = 45, roll_limit_factor = 10;
    double steering_damping = 45, steering_strength = 75, max_steering_force = 400;
    double direct_steering = 1, slow_damping_speed = 40, slow_damping_factor = 2;
    double land_damping_falloff = 0.25, land_damping_factor = 2;
    // ---- rider aids and bike setup ----
    int arcade = 1, front_brake = 1, rear_brake = 0, stop_wheelies = 0, auto_shift = 1;
    int auto_dab = 1;
    int sticky_dab = 0;       // "Sticky Sit/Dab"
    int reverse_steering = 1; // "Reversed Steering"
    int lean_indicator = 1;
    double auto_clutch_rpms = 5000, brake_torque = 250, rear_brake_torque = 250;
    double max_dab_speed = 20;
    double front_sprocket_adjustment = 0, rear_sprocket_adjustment = 0;
    double fork_compression_adjustment = 50, fork_rebound_adjustment = 50;
    double fork_spring_rate_adjustment = 50, fork_preload_adjustment = 50;
    double fork_oil_level_adjustment = 50;
    double shock_compression_adjustment = 50, shock_rebound_adjustment = 50;
    double shock_spring_rate_adjustment = 50, shock_preload_adjustment = 50;
    double rider_yspring = 50, rider_ydamping = 50, rider_zspring = 50, rider_zdamping = 50;
    double rider_mass_distribution = 0.33;
    // ---- display, network and graphics ----
    int video_mode = 0; // index into g_video_modes
    char server_name[SERVER_NAME_MAX + 1] = "localhost";
    char server_name_hist[SERVER_HISTORY][SERVER_HIST_MAX + 1] = {};
    double ground_detail = 70; // Ground Geometric Detail
    double ground_texture_levels = 9;
    int ground_texture_dim = 1; // index: 32x32 .. 1024x1024
    int ground_mipmaps = 1;
    int render_texture = 0; // Software, Hardware/Copy, Hardware/Direct
    int use_shader = 1;
    double roost_density = 1000;
    int lens_flare = 1;
    int hide_rider = 0, rigid_camera = 0; // read by the cameras
    double model_detail = 50;
    double model_texture_detail = 9;
    double fov = 110, first_person_height = 0, first_person_angle = 0; // read by the cameras
    double volume = 10;
    int playback_mode = 0; // Playback Only, Race Against
    // ---- bindings ----
    Binding bindings[BINDING_COUNT];
    Binding pad_bindings[PAD_BINDINGS]; // "throttle_pad" ... "lean_backward_pad"
};

// Defaults at start-up step 3, then "config" (step 6) and the command line (step 8); the
// menus and the console change it at any time; written to "config" at shutdown.
extern Settings g_settings;
// Built once by build_video_mode_table (start-up step 3) from the display's modes;
// unchanged afterwards.
extern VideoModeEntry g_video_modes[256];
extern int g_video_mode_count;

// ---- the table ----

enum SettingKind { SETTING_INT, SETTING_CHOICE, SETTING_NUMBER, SETTING_TEXT, SETTING_BINDING };

// The texts of a choice setting; lists built at start-up are rebuilt in place.
struct ChoiceList {
    const char *const *texts; // count texts
    int count;
};

// One setting: what it is, where its value lives and what it may hold.
struct SettingRecord {
    char key[32]; // the "config" key
    SettingKind kind;
    const char *label;         // menu label; empty for plain ints and the server history
    void *value;               // int*, double*, char* (text) or Binding* in g_settings
    const ChoiceList *choices; // choice: its texts
    double step, min, max;     // number: the menu's increment and the range
    int max_length;            // text: characters kept
};

// The table in written order; *count records.
const SettingRecord *settings_table(int *count);
// The record of a key (exact match), or 0.
const SettingRecord *find_setting(const char *key);

// Fills the settings with their built-in defaults (bindings included).
void settings_defaults();
// Builds the Video Mode table from the platform's display modes.
void build_video_mode_table();

// ---- choice lists built at start-up ----

// The choices of one paint setting (paint_list): entry 0 is "default" with no path.
struct PaintList {
    std::vector<std::string> paths; // "@" paths of the paint files
    std::vector<std::string> names; // the names the menu shows
};
enum {
    PAINT_RIDING_GEAR,
    PAINT_HELMET,
    PAINT_BIKE_GRAPHICS,
    PAINT_WHEEL_GRAPHICS,
    PAINT_LIST_COUNT
};
// Built at start-up step 5 and kept for the whole run; Bike Graphics is rebuilt whenever
// the bike changes.
extern PaintList g_paint_lists[PAINT_LIST_COUNT];
// Builds the four paint lists from the data index; Bike Graphics for the chosen bike.
void build_paint_lists();
// Rebuilds Bike Graphics for the chosen bike; the current choice is kept by name when the
// new list has it, else it falls back to "default".
void rebuild_bike_paint_list();
// The chosen bike's catalogue name.
const char *settings_bike_name();

// ---- graphics presets ----

enum {
    PRESET_COMPATIBILITY,
    PRESET_HIGH_FPS,
    PRESET_NORMAL,
    PRESET_HIGH_DETAIL,
    PRESET_COUNT,
    PRESET_CUSTOM = PRESET_COUNT,
};
// Copies one column into the ten graphics settings.
void apply_graphics_preset(int preset);
// Applies the Compatibility preset to the ten graphics settings.
void apply_compatibility_preset();
// The column the current values equal, or PRESET_CUSTOM.
int current_graphics_preset();
// "Current Settings: Compatibility" ... "Current Settings: Custom".
const char *graphics_preset_text();

// Overwrites the twelve assists with the Stability preset of the current stability.
void apply_stability_setting();
