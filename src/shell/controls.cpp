// Control values from bindings, and the setters they drive.
#include "shell/controls.h"
#include "bike/bike.h"
#include "data/tick.h"
#include "platform/binding.h"
#include "platform/input.h"
#include "race/time_trial.h"
#include "settings/settings.h"
#include "shell/frame_timing.h"

ControlState g_controls;

struct ControlMap {
    int control; // index into the nine control values
    float weight; // +1 or -1
};
// By binding index: Throttle, Front Brake, Rear Brake, Left, Right, Clutch, Upshift,
// Downshift, Sit/Dab, Back up, Lean Forward, Lean Backward.
static const ControlMap g_control_map[RIDING_BINDINGS] = {
    {CTRL_THROTTLE, 1}, {CTRL_FRONT_BRAKE, 1}, {CTRL_REAR_BRAKE, 1}, {CTRL_STEER, 1},
    {CTRL_STEER, -1},   {CTRL_CLUTCH, 1},      {CTRL_SHIFT, 1},      {CTRL_SHIFT, -1},
    {CTRL_SIT, 1},      {CTRL_BACK_UP, 1},     {CTRL_LEAN, -1},      {CTRL_LEAN, 1},
};

static void attach_one(Binding &b, float *current) {
    uint32_t old_code = b.input.key_code;
    binding_attach(&b.input);
    // A key held on a device that went away sends no release to the new code.
    if (current && b.input.key_code != old_code) *current = 0;
}

void attach_bindings() {
    for (int i = 0; i < BINDING_COUNT; i++)
        attach_one(g_settings.bindings[i], i < RIDING_BINDINGS ? &g_controls.current[i] : nullptr);
    for (int i = 0; i < PAD_BINDINGS; i++)
        attach_one(g_settings.pad_bindings[i], &g_controls.pad_current[i]);
}

void release_bindings() {
    for (Binding &b : g_settings.bindings) binding_release(&b.input);
    for (Binding &b : g_settings.pad_bindings) binding_release(&b.input);
}

void controls_key_event(uint32_t code, int pressed) {
    if (!code) return;
    for (int i = 0; i < RIDING_BINDINGS; i++) {
        if (g_settings.bindings[i].input.key_code == code)
            g_controls.current[i] = pressed ? 1.0f : 0.0f;
        if (g_settings.pad_bindings[i].input.key_code == code)
            g_controls.pad_current[i] = pressed ? 1.0f : 0.0f;
    }
}

// An axis binding follows its axis; one whose axis is gone gives 0.
static void read_axis_binding(const Binding &b, float *current) {
    if (!b.input.axis_name) return;
    *current = binding_axis_value(&b.input);
}

static float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void rebuild_controls() {
    for (float &v : g_controls.value) v = 0;
    for (int i = 0; i < RIDING_BINDINGS; i++) {
        read_axis_binding(g_settings.bindings[i], &g_controls.current[i]);
        read_axis_binding(g_settings.pad_bindings[i], &g_controls.pad_current[i]);
        float sum = g_controls.current[i] + g_controls.pad_current[i];
        g_controls.value[g_control_map[i].control] += g_control_map[i].weight * sum;
    }
}

void apply_controls(Bike *bike) {
    const float *c = g_controls.value;
    if (c[CTRL_BACK_UP] > 0.5f && time_trial_active() && g_settings.time_trial_abort)
        restart_attempt();
    set_steer(bike, g_settings.reverse_steering ? -c[CTRL_STEER] : c[CTRL_STEER]);
    set_front_brake(bike, c[CTRL_FRONT_BRAKE]);
    set_rear_brake(bike, c[CTRL_REAR_BRAKE]);
    set_throttle(bike, c[CTRL_THROTTLE]);
    if (g_settings.sticky_dab) {
        if (g_controls.previous_sit < 0.5f && c[CTRL_SIT] >= 0.5f)
            g_controls.sticky_sit = !g_controls.sticky_sit;
        set_sit(bike, g_controls.sticky_sit ? 1.0f : 0.0f);
    } else {
        set_sit(bike, c[CTRL_SIT]);
    }
    g_controls.previous_sit = c[CTRL_SIT];
    set_back_up(bike, c[CTRL_BACK_UP]);
    set_lean(bike, c[CTRL_LEAN]);
    // Letting the lever out takes a quarter second; pulling it in is immediate.
    float target = clampf(1 - c[CTRL_CLUTCH] * 8.0f / 7.0f, 0, 1);
    if (target > bike->clutch) {
        float rise = bike->clutch + (float)(4 * kTickSeconds);
        set_clutch(bike, target < rise ? target : rise);
    } else {
        set_clutch(bike, target);
    }
    shift(bike, c[CTRL_SHIFT] > 0.5f ? 1 : c[CTRL_SHIFT] < -0.5f ? -1 : 0);
}

uint32_t bound_code(int binding) {
    if (binding < 0 || binding >= BINDING_COUNT) return 0;
    return g_settings.bindings[binding].input.key_code;
}
