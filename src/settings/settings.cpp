// The settings table in written order, the built-in defaults, the graphics presets and the
// choice lists built at start-up (video modes, bikes, paints).
#include "settings/settings.h"
#include "bike/bike_graphics.h"
#include "bike/bike_info.h"
#include "bike/rider.h"
#include "platform/binding.h"
#include "platform/window.h"
#include "render/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Holds the global settings and a table whose rows each tie a settings-file key, a menu label and
// a kind to one field of g_settings, along with its choice list, number range or text length.
// settings_table builds the table on first use, together with a key-sorted index of rows that
// find_setting searches by binary search. settings_defaults resets the fields, the gate lineup and
// the bindings. The preset functions copy fixed groups of values in and match them back. Choice
// lists whose texts are known only at run time (bikes, video modes, paints) point into vectors
// kept here, so they must be rebuilt through their build functions whenever their source changes.
Settings g_settings;
// add_mode in build_video_mode_table stops at 256 entries, so any further display modes get no
// entry.
VideoModeEntry g_video_modes[256];
int g_video_mode_count = 0;
// One list per paint kind; paths[i] and names[i] go together, and index 0 is "default" with an
// empty path.
PaintList g_paint_lists[PAINT_LIST_COUNT];

// Rows are matched to g_settings.bindings by position, both in build_table and in
// settings_defaults, so their order must follow the binding indices.
struct BindingDefault {
    const char *key;   // settings-file key
    const char *label; // menu label
    const char *name;  // default key name
};
// In settings_defaults each name is stored as the key name as it stands, with an axis range of 0
// to 1.
static const BindingDefault g_binding_defaults[BINDING_COUNT] = {
    {"throttle_key", "Throttle", "x"},
    {"front_brake_key", "Front Brake", "c"},
    {"rear_brake_key", "Rear Brake", "v"},
    {"left_key", "Left", "left"},
    {"right_key", "Right", "right"},
    {"clutch_key", "Clutch", "z"},
    {"upshift_key", "Upshift", "up"},
    {"downshift_key", "Downshift", "down"},
    {"dab_key", "Sit/Dab", "right ctrl"},
    {"back_up_key", "Back up", "b"},
    {"lean_forward_key", "Lean Forward", "n"},
    {"lean_backward_key", "Lean Backward", "m"},
    {"pause_key", "Pause", "pause"},
    {"step_key", "Step", "."},
    {"rewind_key", "Rewind", "\\"},
    {"skip_key", "Skip", "/"},
    {"prev_key", "Previous Bike", "["},
    {"next_key", "Next Bike", "]"},
    {"console_key", "Chat", "t"},
    {"screenshot_key", "Screenshot", "s"},
};

// On the first game controller's "pad-..." names: the left stick steers, the right stick
// leans, the triggers are throttle and front brake, the shoulders rear brake and clutch.
static const BindingDefault g_pad_binding_defaults[PAD_BINDINGS] = {
    {"throttle_pad", "Throttle", "(0.0625,0.9375)pad-right-trigger"},
    {"front_brake_pad", "Front Brake", "(0.0625,0.9375)pad-left-trigger"},
    {"rear_brake_pad", "Rear Brake", "(k)pad-left-shoulder"},
    {"left_pad", "Left", "(-0.0625,-0.9375)pad-left-x"},
    {"right_pad", "Right", "(0.0625,0.9375)pad-left-x"},
    {"clutch_pad", "Clutch", "(k)pad-right-shoulder"},
    {"upshift_pad", "Upshift", "(k)pad-a"},
    {"downshift_pad", "Downshift", "(k)pad-x"},
    {"dab_pad", "Sit/Dab", "(k)pad-b"},
    {"back_up_pad", "Back up", "(k)pad-y"},
    {"lean_forward_pad", "Lean Forward", "(-0.0625,-0.9375)pad-right-y"},
    {"lean_backward_pad", "Lean Backward", "(0.0625,0.9375)pad-right-y"},
};

// ---- choice lists ----

#define LIST(name, ...)                                                                            \
    static const char *const name##_texts[] = {__VA_ARGS__};                                       \
    static const ChoiceList name = {name##_texts, sizeof name##_texts / sizeof *name##_texts}
// Each list's count comes from its array size (kNoYes has 2), and a choice field holds an index
// into these texts, so the order is the meaning: 0 is "No" and 1 is "Yes".
LIST(kNoYes, "No", "Yes");
LIST(kSkill, "Novice", "Amateur", "Expert");
LIST(kGate, "Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)");
LIST(kBrake, "Normal", "Antilock");
LIST(kStopWheelies, "No", "Yes", "Front Only");
// The stored value is an index: the presets' 1, 2 and 3 mean 64x64, 128x128 and 256x256.
LIST(kTextureDim, "32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024");
// The presets use 0 ("Software") for Compatibility and 2 ("Hardware/Direct") for the others.
LIST(kRenderTexture, "Software", "Hardware/Copy", "Hardware/Direct");
LIST(kPlaybackMode, "Playback Only", "Race Against");
#undef LIST

// Lists whose texts are known only at run time; their text arrays live beside them.
static std::vector<const char *> g_bike_texts, g_video_texts, g_paint_texts[PAINT_LIST_COUNT];
// These ChoiceLists point into the vector buffers above, which in turn point at strings held
// elsewhere (catalogue names, g_video_modes names, g_paint_lists names). Any change to a vector
// can move its buffer, so set_list must run after each rebuild.
static ChoiceList g_bike_choices, g_video_choices, g_paint_choices[PAINT_LIST_COUNT];

// Re-points list at the vector's current buffer and size; it must be called after the vector's
// last change, because growth may reallocate.
static void set_list(ChoiceList *list, std::vector<const char *> *texts) {
    list->texts = texts->data();
    list->count = (int)texts->size();
}

// Built only once, since a non-empty vector means the catalogue names are already in;
// settings_bike_name relies on this before it indexes the vector.
static void build_bike_choices() {
    if (!g_bike_texts.empty()) return;
    const BikeInfo *c = bike_catalogue();
    for (int i = 0; i < BIKE_MODEL_COUNT; i++) g_bike_texts.push_back(c[i].name);
    set_list(&g_bike_choices, &g_bike_texts);
}

// Rebuilt on every call because its texts are the names stored in g_video_modes, which
// build_video_mode_table rewrites.
static void build_video_choices() {
    g_video_texts.clear();
    for (int i = 0; i < g_video_mode_count; i++) g_video_texts.push_back(g_video_modes[i].name);
    set_list(&g_video_choices, &g_video_texts);
}

// The texts are c_str pointers into g_paint_lists[k].names, so this must run again after
// paint_list replaces those names.
static void build_paint_choices(int k) {
    g_paint_texts[k].clear();
    for (const std::string &n : g_paint_lists[k].names) g_paint_texts[k].push_back(n.c_str());
    set_list(&g_paint_choices[k], &g_paint_texts[k]);
}

// Until the data index is read a paint list holds only "default".
static void ensure_paint_lists() {
    for (int k = 0; k < PAINT_LIST_COUNT; k++) {
        // Only empty lists are seeded, so lists that build_paint_lists has already filled are left
        // as they are.
        if (!g_paint_lists[k].names.empty()) continue;
        g_paint_lists[k].paths = {""};
        g_paint_lists[k].names = {"default"};
        build_paint_choices(k);
    }
}

// ---- the table ----

static std::vector<SettingRecord> g_table;

// The key is copied into the row's own buffer, where snprintf cuts an over-long key to fit. The
// label and value are stored as pointers. The returned reference is valid only until the next
// push, so each caller sets its extra fields at once.
static SettingRecord &add(const char *key, SettingKind kind, const char *label, void *value) {
    SettingRecord r = {};
    snprintf(r.key, sizeof r.key, "%s", key);
    r.kind = kind;
    r.label = label;
    r.value = value;
    g_table.push_back(r);
    return g_table.back();
}
static void add_int(const char *key, int *v) {
    add(key, SETTING_INT, "", v);
}
static void add_choice(const char *key, const char *label, int *v, const ChoiceList *c) {
    add(key, SETTING_CHOICE, label, v).choices = c;
}
// The range and step are kept on the row; "direct_steering", for example, runs from 0 to 1 in
// steps of 0.125, which gives nine values.
static void add_number(const char *key, const char *label, double *v, double lo, double hi,
                       double step) {
    SettingRecord &r = add(key, SETTING_NUMBER, label, v);
    r.min = lo;
    r.max = hi;
    r.step = step;
}
static void add_text(const char *key, const char *label, char *v, int max_length) {
    add(key, SETTING_TEXT, label, v).max_length = max_length;
}

// The keys use zero-based indexes, so row "slot00" carries the label "Gate 1".
static const char *const kGateLabels[GATE_SLOTS] = {
    "Gate 1",  "Gate 2",  "Gate 3",  "Gate 4",  "Gate 5",  "Gate 6",  "Gate 7",  "Gate 8",
    "Gate 9",  "Gate 10", "Gate 11", "Gate 12", "Gate 13", "Gate 14", "Gate 15", "Gate 16",
    "Gate 17", "Gate 18", "Gate 19", "Gate 20", "Gate 21", "Gate 22", "Gate 23", "Gate 24",
    "Gate 25", "Gate 26", "Gate 27", "Gate 28", "Gate 29", "Gate 30", "Gate 31", "Gate 32",
    "Gate 33", "Gate 34", "Gate 35", "Gate 36", "Gate 37", "Gate 38", "Gate 39", "Gate 40"};

// Rows are added in the settings file's written order. The run-time lists are built first so that
// their rows have texts from the start; later rebuilds change the same ChoiceList objects these
// rows point at.
static void build_table() {
    Settings &s = g_settings;
    build_bike_choices();
    build_video_choices();
    ensure_paint_lists();
    add_int("xres", &s.xres);
    add_int("yres", &s.yres);
    add_int("draw_fps", &s.draw_fps);
    add_int("draw_time", &s.draw_time);
    add_int("draw_ping", &s.draw_ping);
    add_int("spy", &s.spy);
    add_choice("record", "Record Demo", &s.record_demo, &kNoYes);
    add_choice("skill", "Robot Skill", &s.robot_skill, &kSkill);
    add_number("minutes", "Minutes", &s.minutes, 0, 60, 1);
    add_number("laps", "Laps", &s.laps, 0, 50, 1);
    // Keys are zero-padded to two digits: slot00, slot01 and onward.
    for (int i = 0; i < GATE_SLOTS; i++) {
        char key[16];
        snprintf(key, sizeof key, "slot%02d", i);
        add_choice(key, kGateLabels[i], &s.slots[i], &kGate);
    }
    add_number("ghost_fade_distance", "Ghost Fade Distance", &s.ghost_fade_distance, 0, 40, 1);
    add_choice("time_trial_abort", "Backing Up Aborts Attempt", &s.time_trial_abort, &kNoYes);
    add_choice("bike", "Bike", &s.bike, &g_bike_choices);
    add_text("name", "Name", s.name, RIDER_NAME_MAX);
    add_text("number", "Number", s.number, RIDER_NUMBER_MAX);
    add_choice("rider_texture", "Riding Gear", &s.rider_texture,
               &g_paint_choices[PAINT_RIDING_GEAR]);
    add_choice("head_texture", "Helmet", &s.head_texture, &g_paint_choices[PAINT_HELMET]);
    add_choice("bike_texture", "Bike Graphics", &s.bike_texture,
               &g_paint_choices[PAINT_BIKE_GRAPHICS]);
    add_choice("wheel_texture", "Wheel Graphics", &s.wheel_texture,
               &g_paint_choices[PAINT_WHEEL_GRAPHICS]);

    add_number("stability", "Stability", &s.stability, 0, 100, 1);
    add_number("leveling", "Leveling", &s.leveling, 0, 100, 1);
    add_number("roll_damping", "Roll Damping", &s.roll_damping, 0, 100, 1);
    add_number("roll_limit_angle", "Roll Limit Angle", &s.roll_limit_angle, 0, 180, 1);
    add_number("roll_limit_factor", "Roll Limit Factor", &s.roll_limit_factor, 0, 64, 1);
    add_number("steering_damping", "Steering Damping", &s.steering_damping, 0, 100, 1);
    add_number("steering_strength", "Steering Strength", &s.steering_strength, 0, 100, 1);
    add_number("max_steering_force", "Max Steering Force", &s.max_steering_force, 0, 1000, 5);
    add_number("direct_steering", "Direct Steering", &s.direct_steering, 0, 1, 0.125);
    add_number("slow_damping_speed", "Slow Damping Speed", &s.slow_damping_speed, 0, 100, 1);
    add_number("slow_damping_factor", "Slow Damping Factor", &s.slow_damping_factor, 1, 10, 0.25);
    add_number("land_damping_falloff", "Landing Damping Falloff", &s.land_damping_falloff, 0, 0.5,
               0.0625);
    add_number("land_damping_factor", "Landing Damping Factor", &s.land_damping_factor, 1, 3, 0.25);

    add_choice("arcade", "Arcade Physics", &s.arcade, &kNoYes);
    add_choice("front_brake", "Front Brake", &s.front_brake, &kBrake);
    add_choice("rear_brake", "Rear Brake", &s.rear_brake, &kBrake);
    add_choice("stop_wheelies", "Stop Wheelies", &s.stop_wheelies, &kStopWheelies);
    add_choice("auto_shift", "Automatic Shifting", &s.auto_shift, &kNoYes);
    add_choice("auto_dab", "Dab When Stopped", &s.auto_dab, &kNoYes);
    add_choice("sticky_dab", "Sticky Sit/Dab", &s.sticky_dab, &kNoYes);
    add_choice("reverse_steering", "Reversed Steering", &s.reverse_steering, &kNoYes);
    add_choice("lean_indicator", "Lean Indicator", &s.lean_indicator, &kNoYes);
    add_number("auto_clutch_rpms", "Auto Clutch RPMs", &s.auto_clutch_rpms, 0, 5000, 100);
    add_number("brake_torque", "Braking Torque (Front)", &s.brake_torque, 0, 500, 10);
    add_number("rear_brake_torque", "Braking Torque (Rear)", &s.rear_brake_torque, 0, 500, 10);
    add_number("max_dab_speed", "Max Dab Speed (MPH)", &s.max_dab_speed, 5, 20, 1);
    add_number("front_sprocket_adjustment", "Countershaft Sprocket", &s.front_sprocket_adjustment,
               -2, 2, 1);
    add_number("rear_sprocket_adjustment", "Rear Sprocket", &s.rear_sprocket_adjustment, -2, 2, 1);
    add_number("fork_compression_adjustment", "Fork Compression Damping",
               &s.fork_compression_adjustment, 0, 100, 1);
    add_number("fork_rebound_adjustment", "Fork Rebound Damping", &s.fork_rebound_adjustment, 0,
               100, 1);
    add_number("fork_spring_rate_adjustment", "Fork Spring Rate", &s.fork_spring_rate_adjustment, 0,
               100, 1);
    add_number("fork_preload_adjustment", "Fork Preload", &s.fork_preload_adjustment, 0, 100, 1);
    add_number("fork_oil_level_adjustment", "Fork Oil Level", &s.fork_oil_level_adjustment, 0, 100,
               1);
    add_number("shock_compression_adjustment", "Shock Compression Damping",
               &s.shock_compression_adjustment, 0, 100, 1);
    add_number("shock_rebound_adjustment", "Shock Rebound Damping", &s.shock_rebound_adjustment, 0,
               100, 1);
    add_number("shock_spring_rate_adjustment", "Shock Spring Rate", &s.shock_spring_rate_adjustment,
               0, 100, 1);
    add_number("shock_preload_adjustment", "Shock Preload", &s.shock_preload_adjustment, 0, 100, 1);
    add_number("rider_yspring", "Rider Vertical Spring", &s.rider_yspring, 0, 100, 1);
    add_number("rider_ydamping", "Rider Vertical Damping", &s.rider_ydamping, 0, 100, 1);
    add_number("rider_zspring", "Rider Forward Spring", &s.rider_zspring, 0, 100, 1);
    add_number("rider_zdamping", "Rider Forward Damping", &s.rider_zdamping, 0, 100, 1);
    add_number("rider_mass_distribution", "Rider Mass Distribution", &s.rider_mass_distribution,
               0.33, 0.5, 0.01);

    add_choice("video_mode", "Video Mode", &s.video_mode, &g_video_choices);
    add_text("server_name", "Server", s.server_name, SERVER_NAME_MAX);
    // Keys run server_name_hist00, server_name_hist01 and so on, each with an empty label.
    for (int i = 0; i < SERVER_HISTORY; i++) {
        char key[32];
        snprintf(key, sizeof key, "server_name_hist%02d", i);
        add_text(key, "", s.server_name_hist[i], SERVER_HIST_MAX);
    }
    add_number("ground_detail", "Ground Geometric Detail", &s.ground_detail, 0, 100, 1);
    // The file key "ground_texture_detail" differs from the field name ground_texture_levels;
    // renaming the key would make existing settings files miss this row.
    add_number("ground_texture_detail", "Ground Texture Levels", &s.ground_texture_levels, 0, 10,
               1);
    add_choice("ground_texture_dim", "Ground Texture Resolution", &s.ground_texture_dim,
               &kTextureDim);
    add_choice("ground_mipmaps", "Enable Ground Mipmaps", &s.ground_mipmaps, &kNoYes);
    add_choice("render_texture", "Terrain Rendering Method", &s.render_texture, &kRenderTexture);
    add_choice("use_shader", "Use Shader Programs", &s.use_shader, &kNoYes);
    add_number("roost_density", "Roost Density", &s.roost_density, 0, 1000, 10);
    add_choice("lens_flare", "Enable Lens Flares", &s.lens_flare, &kNoYes);
    add_choice("hide_rider", "Hide 1st Person Rider", &s.hide_rider, &kNoYes);
    add_choice("rigid_camera", "Rigid 3rd person camera", &s.rigid_camera, &kNoYes);
    add_number("model_detail", "Model Geometric Detail", &s.model_detail, 0, 100, 1);
    add_number("model_texture_detail", "Model Texture Detail", &s.model_texture_detail, 0, 10, 1);
    add_number("fov", "Field Of View", &s.fov, 10, 170, 1);
    add_number("first_person_height", "1st Person Height", &s.first_person_height, 0, 1, 0.03125);
    add_number("first_person_angle", "1st Person Angle", &s.first_person_angle, 0, 40, 1);
    add_number("volume", "Volume", &s.volume, 0, 10, 1);
    add_choice("playback_mode", "Playback Mode", &s.playback_mode, &kPlaybackMode);
    add_int("billboard_optimize_lookahead", &s.billboard_optimize_lookahead);

    // Binding rows take their key and label from the defaults tables and point at the Binding
    // itself.
    for (int i = 0; i < BINDING_COUNT; i++)
        add(g_binding_defaults[i].key, SETTING_BINDING, g_binding_defaults[i].label,
            &s.bindings[i]);
    for (int i = 0; i < PAD_BINDINGS; i++)
        add(g_pad_binding_defaults[i].key, SETTING_BINDING, g_pad_binding_defaults[i].label,
            &s.pad_bindings[i]);
}

// The table's rows by key, for lookups: a config file or a console line names hundreds of
// keys, each of which a walk of the table would compare with every row.
static std::vector<int> g_by_key;

// The first call builds the table and the key index. stable_sort keeps rows that share a key in
// table order, which lets find_setting return the first of them. count may be null.
const SettingRecord *settings_table(int *count) {
    if (g_table.empty()) {
        build_table();
        g_by_key.resize(g_table.size());
        for (size_t i = 0; i < g_table.size(); i++) g_by_key[i] = (int)i;
        std::stable_sort(g_by_key.begin(), g_by_key.end(),
                         [](int a, int b) { return strcmp(g_table[a].key, g_table[b].key) < 0; });
    }
    if (count) *count = (int)g_table.size();
    return g_table.data();
}

const SettingRecord *find_setting(const char *key) {
    // Called first so that the table and g_by_key exist before the search.
    const SettingRecord *t = settings_table(nullptr);
    // The first row of that key, as a walk in table order would find it.
    auto it = std::lower_bound(g_by_key.begin(), g_by_key.end(), key,
                               [t](int row, const char *k) { return strcmp(t[row].key, k) < 0; });
    // lower_bound stops at the first row whose key is not less than key; if it ran off the end or
    // that row's key differs, no row has this key.
    if (it == g_by_key.end() || strcmp(t[*it].key, key) != 0) return nullptr;
    return &t[*it];
}

// ---- defaults ----

static int bike_index(const char *name) {
    const BikeInfo *c = bike_catalogue();
    for (int i = 0; i < BIKE_MODEL_COUNT; i++)
        if (strcmp(c[i].name, name) == 0) return i;
    // A name not in the catalogue falls back to model 0.
    return 0;
}

void settings_defaults() {
    // Every field goes back to the Settings() defaults before the lineup and bindings below are
    // laid over it.
    g_settings = Settings();
    // The default lineup: the player in gate 20 between five robots.
    static const int kRobots[] = {17, 18, 20, 21, 22};
    // Slots are zero-based and kGate's index 1 is "Human" and 2 is "Robot". Index 19 is the row
    // labelled "Gate 20", and the robots take Gates 18, 19, 21, 22 and 23.
    for (int gate : kRobots) g_settings.slots[gate] = 2;
    g_settings.slots[19] = 1;
    g_settings.bike = bike_index("450sxf(2011)");
    for (int i = 0; i < BINDING_COUNT; i++) {
        Binding &b = g_settings.bindings[i];
        b = Binding();
        b.key = g_binding_defaults[i].key;
        b.label = g_binding_defaults[i].label;
        b.input.key_name = g_binding_defaults[i].name;
        b.input.axis_min = 0;
        b.input.axis_max = 1;
    }
    // Unlike the keyboard rows, pad defaults carry a range prefix, so they go through
    // binding_parse to fill input.
    for (int i = 0; i < PAD_BINDINGS; i++) {
        Binding &b = g_settings.pad_bindings[i];
        b = Binding();
        b.key = g_pad_binding_defaults[i].key;
        b.label = g_pad_binding_defaults[i].label;
        binding_parse(g_pad_binding_defaults[i].name, &b.input);
    }
    // The video mode table is built only if still empty; the paint lists are seeded so each paint
    // choice row has at least "default".
    if (g_video_mode_count == 0) build_video_mode_table();
    ensure_paint_lists();
}

// Derives twelve handling fields from the single stability value through stability_preset,
// overwriting whatever values those fields held.
void apply_stability_setting() {
    StabilitySettings p;
    stability_preset((float)g_settings.stability, &p);
    Settings &s = g_settings;
    s.leveling = p.leveling;
    s.roll_damping = p.roll_damping;
    s.roll_limit_angle = p.roll_limit_angle_deg;
    s.roll_limit_factor = p.roll_limit_factor;
    s.steering_damping = p.steering_damping;
    s.steering_strength = p.steering_strength;
    s.max_steering_force = p.max_steering_force;
    s.direct_steering = p.direct_steering;
    s.slow_damping_speed = p.slow_damping_speed;
    s.slow_damping_factor = p.slow_damping_factor;
    s.land_damping_falloff = p.land_damping_falloff;
    s.land_damping_factor = p.land_damping_factor;
}

// ---- graphics presets ----

struct GraphicsPreset {
    double ground_detail, ground_texture_levels;
    int ground_texture_dim, ground_mipmaps, render_texture, use_shader, lens_flare;
    double model_detail, model_texture_detail, roost_density;
};
// Rows are in preset index order. current_graphics_preset compares all ten values exactly, so
// these numbers are what identifies a preset; Compatibility differs from Normal only in texture
// dim (1 against 2) and render method (0 against 2).
static const GraphicsPreset kPresets[PRESET_COUNT] = {
    {70, 9, 1, 1, 0, 1, 1, 50, 9, 1000},   // Compatibility
    {50, 7, 1, 1, 2, 0, 0, 25, 7, 0},      // High FPS
    {70, 9, 2, 1, 2, 1, 1, 50, 9, 1000},   // Normal
    {90, 10, 3, 1, 2, 1, 1, 75, 10, 1000}, // High Detail
};

void apply_graphics_preset(int preset) {
    // Any value outside 0 to PRESET_COUNT-1 leaves the settings unchanged.
    if (preset < 0 || preset >= PRESET_COUNT) return;
    const GraphicsPreset &p = kPresets[preset];
    Settings &s = g_settings;
    s.ground_detail = p.ground_detail;
    s.ground_texture_levels = p.ground_texture_levels;
    s.ground_texture_dim = p.ground_texture_dim;
    s.ground_mipmaps = p.ground_mipmaps;
    s.render_texture = p.render_texture;
    s.use_shader = p.use_shader;
    s.lens_flare = p.lens_flare;
    s.model_detail = p.model_detail;
    s.model_texture_detail = p.model_texture_detail;
    s.roost_density = p.roost_density;
}

void apply_compatibility_preset() {
    apply_graphics_preset(PRESET_COMPATIBILITY);
}

// Returns the first preset whose ten fields all equal the current ones. A single differing field
// gives PRESET_CUSTOM; for example, Normal with dim set to 1 and render method to 0 reads back as
// Compatibility.
int current_graphics_preset() {
    const Settings &s = g_settings;
    for (int k = 0; k < PRESET_COUNT; k++) {
        const GraphicsPreset &p = kPresets[k];
        if (s.ground_detail == p.ground_detail &&
            s.ground_texture_levels == p.ground_texture_levels &&
            s.ground_texture_dim == p.ground_texture_dim && s.ground_mipmaps == p.ground_mipmaps &&
            s.render_texture == p.render_texture && s.use_shader == p.use_shader &&
            s.lens_flare == p.lens_flare && s.model_detail == p.model_detail &&
            s.model_texture_detail == p.model_texture_detail && s.roost_density == p.roost_density)
            return k;
    }
    return PRESET_CUSTOM;
}

const char *graphics_preset_text() {
    static const char *const kText[PRESET_COUNT + 1] = {
        "Current Settings: Compatibility", "Current Settings: High FPS", "Current Settings: Normal",
        "Current Settings: High Detail", "Current Settings: Custom"};
    // The last text answers PRESET_CUSTOM, the one value beyond the preset rows that
    // current_graphics_preset returns.
    return kText[current_graphics_preset()];
}

// ---- lists built at start-up ----

const char *settings_bike_name() {
    // A bike index outside the catalogue falls back to the first name instead of reading past the
    // list.
    build_bike_choices();
    int i = g_settings.bike;
    return g_bike_texts[i >= 0 && i < BIKE_MODEL_COUNT ? i : 0];
}

void build_paint_lists() {
    // The bike graphics entry is null because its prefix depends on the chosen bike;
    // rebuild_bike_paint_list builds that list separately.
    static const char *const kPrefixes[PAINT_LIST_COUNT] = {"rider_body-", "rider_head-", nullptr,
                                                            "wheels-"};
    for (int k = 0; k < PAINT_LIST_COUNT; k++) {
        if (k == PAINT_BIKE_GRAPHICS) continue;
        paint_list(kPrefixes[k], &g_paint_lists[k].paths, &g_paint_lists[k].names);
        build_paint_choices(k);
    }
    rebuild_bike_paint_list();
}

void rebuild_bike_paint_list() {
    PaintList &l = g_paint_lists[PAINT_BIKE_GRAPHICS];
    int &choice = g_settings.bike_texture;
    // The old name is copied before paint_list clears the lists, so the choice can be found again
    // by name.
    std::string kept = choice >= 0 && choice < (int)l.names.size() ? l.names[choice] : "";
    const BikeInfo *info = find_bike_info(settings_bike_name());
    // An unknown bike uses the default bike's prefix.
    paint_list(bike_graphics_prefix(info ? *info : *default_bike_info()).c_str(), &l.paths,
               &l.names);
    build_paint_choices(PAINT_BIKE_GRAPHICS);
    // The choice is mapped by name: "red" at index 3 before and at index 1 after gives 1, and a
    // name that is gone gives 0, "default". If names repeat, the last match wins.
    choice = 0;
    for (size_t i = 0; i < l.names.size(); i++)
        if (l.names[i] == kept) choice = (int)i;
}

// Starts with two 0x0 entries ("Default Fullscreen", "Windowed"). It then adds each display mode,
// up to the first zero width, that shares the first mode's bits per pixel, named as "WxH", and
// rebuilds the choices that point at these names.
void build_video_mode_table() {
    g_video_mode_count = 0;
    auto add_mode = [](const char *name, int w, int h) {
        if (g_video_mode_count >= 256) return;
        VideoModeEntry &e = g_video_modes[g_video_mode_count++];
        snprintf(e.name, sizeof e.name, "%s", name);
        e.width = w;
        e.height = h;
    };
    add_mode("Default Fullscreen", 0, 0);
    add_mode("Windowed", 0, 0);
    const DisplayMode *modes = window_modes();
    if (modes && modes[0].width) {
        int depth = modes[0].bpp;
        for (const DisplayMode *m = modes; m->width; m++) {
            if (m->bpp != depth) continue;
            char name[32];
            snprintf(name, sizeof name, "%dx%d", m->width, m->height);
            add_mode(name, m->width, m->height);
        }
    }
    build_video_choices();
}
