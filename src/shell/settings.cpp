// Built-in setting defaults, the Compatibility preset and the Video Mode table.
#include "shell/settings.h"
#include "platform/binding.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

Settings g_settings;
// Holds at most 256 entries; the add lambda drops any beyond that.
VideoModeEntry g_video_modes[256];
int g_video_mode_count = 0;

struct BindingDefault {
    const char *key;   // settings-file key
    const char *label; // menu label
    const char *name;  // default key name
};
// Indexed by the BIND_ order, so entry i fills bindings[i].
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

// Resets every member to its declared default, then rebuilds both binding arrays from the static
// tables. Keyboard bindings get their key name and the range 0..1, and pad bindings take their key
// name, axis name and range from binding_parse of the default text.
void settings_defaults() {
    g_settings = Settings();
    for (int i = 0; i < BINDING_COUNT; i++) {
        Binding &b = g_settings.bindings[i];
        // Binding() zeroes every field, so key_code, axis_name and axis start unresolved.
        b = Binding();
        b.key = g_binding_defaults[i].key;
        b.label = g_binding_defaults[i].label;
        b.key_name = g_binding_defaults[i].name;
        b.axis_min = 0;
        b.axis_max = 1;
    }
    for (int i = 0; i < PAD_BINDINGS; i++) {
        Binding &b = g_settings.pad_bindings[i];
        // Starts zeroed, so any field binding_parse does not set reaches the binding as 0.
        InputBinding parsed = {};
        binding_parse(g_pad_binding_defaults[i].name, &parsed);
        b = Binding();
        b.key = g_pad_binding_defaults[i].key;
        b.label = g_pad_binding_defaults[i].label;
        b.key_name = parsed.key_name;
        b.axis_name = parsed.axis_name;
        b.axis_min = parsed.axis_min;
        b.axis_max = parsed.axis_max;
    }
}

void apply_compatibility_preset() {
    // These ten values equal the member defaults in Settings, so right after settings_defaults the
    // preset changes nothing.
    g_settings.ground_detail = 70;
    g_settings.ground_texture_levels = 9;
    g_settings.ground_texture_dim = 1;
    g_settings.ground_mipmaps = 1;
    g_settings.render_texture = 0;
    g_settings.use_shader = 1;
    g_settings.lens_flare = 1;
    g_settings.model_detail = 50;
    g_settings.model_texture_detail = 9;
    g_settings.roost_density = 1000;
}

// Always starts with two size-0 entries, "Default Fullscreen" and "Windowed", then lists display
// modes up to the first mode with width 0. Only modes with the first mode's bpp are listed: with
// 1920x1080 and 1280x720 at 32 bits and 800x600 at 16, entries 2 and 3 are added and 800x600 is
// skipped.
void build_video_mode_table() {
    g_video_mode_count = 0;
    auto add = [](const char *name, int w, int h) {
        if (g_video_mode_count >= 256) return;
        VideoModeEntry &e = g_video_modes[g_video_mode_count++];
        snprintf(e.name, sizeof e.name, "%s", name);
        e.width = w;
        e.height = h;
    };
    add("Default Fullscreen", 0, 0);
    add("Windowed", 0, 0);
    const DisplayMode *modes = window_modes();
    // A null or empty mode list leaves only the two fixed entries.
    if (!modes || !modes[0].width) return;
    int depth = modes[0].bpp;
    for (const DisplayMode *m = modes; m->width; m++) {
        if (m->bpp != depth) continue;
        char name[32];
        snprintf(name, sizeof name, "%dx%d", m->width, m->height);
        add(name, m->width, m->height);
    }
}
