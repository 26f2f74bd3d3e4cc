// Benchmark: what input costs each 1/128 s tick (take the tick's events, rebuild 24
// bindings), keyboard only and with two SDL virtual pads moving, against the tick's
// length; and 256 queue insertions in reverse time order against in order.
#include "platform/binding.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/input_sdl.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The tick length every percentage is measured against; time_ticks advances its clock by exactly
// this much per tick.
const double TICK = 1.0 / 128;
// The bench's 24 binding texts, parsed in order into Rig::binding; the printout counts the first
// 12 as key bindings and the last 12 as pad bindings.
const char *const g_texts[24] = {"x",
                                 "c",
                                 "v",
                                 "left",
                                 "right",
                                 "z",
                                 "up",
                                 "down",
                                 "right ctrl",
                                 "b",
                                 "n",
                                 "m",
                                 "(0.0625,0.9375)pad-right-trigger",
                                 "(0.0625,0.9375)pad-left-trigger",
                                 "(k)pad-left-shoulder",
                                 "(-0.0625,-0.9375)pad-left-x",
                                 "(0.0625,0.9375)pad-left-x",
                                 "(k)pad-right-shoulder",
                                 "(k)pad-a",
                                 "(k)pad-x",
                                 "(k)pad-b",
                                 "(k)pad-y",
                                 "(-0.0625,-0.9375)pad-right-y",
                                 "(0.0625,0.9375)pad-right-y"};

struct Rig {
    InputBinding binding[24]; // the riding keys and the pad's bindings
    float current[24];        // each binding's value this tick
};

// Releases each binding before parsing it again, so main can call this a second time after the
// pads are attached and each binding is rebuilt in place; every value restarts at 0.
void attach(Rig *r) {
    for (int i = 0; i < 24; i++) {
        binding_release(&r->binding[i]);
        binding_parse(g_texts[i], &r->binding[i]);
        binding_attach(&r->binding[i]);
        r->current[i] = 0;
    }
}

// One tick's input as the main loop does it.
void input_tick(Rig *r, double t) {
    uint32_t code;
    int pressed;
    // Takes only events stamped up to t. Each event sets every binding whose key_code matches to 1
    // or 0, so two bindings sharing a code both follow it.
    while (input_next_event_until(&code, &pressed, t))
        for (int i = 0; i < 24; i++)
            if (r->binding[i].key_code == code) r->current[i] = (float)pressed;
    // Axis bindings are then read directly, so for them this value replaces whatever an event
    // wrote above.
    for (int i = 0; i < 24; i++)
        if (r->binding[i].axis_name) r->current[i] = binding_axis_value(&r->binding[i]);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median microseconds per tick over rounds of ticks; move() runs before each tick.
template <class F> double time_ticks(Rig *r, F move) {
    std::vector<double> rounds;
    double t = 0;
    for (int round = 0; round < 15; round++) {
        const int ticks = 500;
        double start = timer_seconds();
        for (int k = 0; k < ticks; k++) {
            t += TICK;
            move(k, t);
            input_tick(r, t);
        }
        rounds.push_back((timer_seconds() - start) * 1e6 / ticks);
    }
    return median(rounds);
}

// Builds a virtual game controller with every controller axis and button, and returns nullptr if
// attaching fails.
SDL_Joystick *attach_pad(const char *name) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Shifting 1 by the count and subtracting 1 sets one bit per button or axis; a count of 4
    // gives 0b1111.
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = name;
    int index = SDL_JoystickAttachVirtualEx(&d);
    return index >= 0 ? SDL_JoystickOpen(index) : nullptr;
}

// Each fill empties the queue, then adds INPUT_QUEUE_SIZE events stamped 0 to N-1, or in reverse N
// down to 1. The result is the median microseconds per fill over 41 rounds. The queue is left
// empty.
double time_insertions(int reverse) {
    std::vector<double> rounds;
    for (int round = 0; round < 41; round++) {
        const int fills = 50;
        double start = timer_seconds();
        for (int f = 0; f < fills; f++) {
            input_clear_queue();
            for (int i = 0; i < INPUT_QUEUE_SIZE; i++)
                input_add_event(CODE_KEY + 30, i & 1, reverse ? INPUT_QUEUE_SIZE - i : i);
        }
        rounds.push_back((timer_seconds() - start) * 1e6 / fills);
    }
    input_clear_queue();
    return median(rounds);
}

} // namespace

int main() {
    Rig rig = {};
    input_define_fixed_aliases();
    attach(&rig);
    // The timed ticks toggle this key and the code after it, one pressed while the other is
    // released.
    uint32_t x = rig.binding[0].key_code;
    // Keyboard only: a press or release of two keys every tick.
    double keys = time_ticks(&rig, [&](int k, double t) {
        // Both stamps fall after the previous tick's t and before this one. At t = 2/128 they land
        // at 1.5/128 and 1.75/128, so this tick's input_tick takes both.
        input_add_event(x, k & 1, t - TICK / 2);
        input_add_event(x + 1, !(k & 1), t - TICK / 4);
    });

    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0 || !input_sdl_open()) {
        fprintf(stderr, "no SDL controllers: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Joystick *pads[2] = {attach_pad("Bench Pad"), attach_pad("Bench Pad")};
    if (!pads[0] || !pads[1]) {
        fprintf(stderr, "no virtual pads: %s\n", SDL_GetError());
        return 1;
    }
    uint32_t code;
    int pressed;
    // Drains whatever the queue holds after the pads open, so none of it is counted in the timed
    // ticks.
    while (input_next_event(&code, &pressed, nullptr)) {
    }
    attach(&rig);
    // Both pads move every axis and change a button each tick; the keys go on as before.
    double with_pads = time_ticks(&rig, [&](int k, double t) {
        input_add_event(x, k & 1, t - TICK / 2);
        input_add_event(x + 1, !(k & 1), t - TICK / 4);
        for (SDL_Joystick *j : pads) {
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++)
                SDL_JoystickSetVirtualAxis(j, a, (Sint16)((k * 977 + a * 4001) % 65536 - 32768));
            // One button per tick, cycling through all of them, pressed on odd ticks and released
            // on even ones.
            SDL_JoystickSetVirtualButton(j, k % SDL_CONTROLLER_BUTTON_MAX, k & 1);
        }
    });
    double in_order = time_insertions(0), reversed = time_insertions(1);

    printf("input per tick, 12 key + 12 pad bindings (median of 15 x 500 ticks):\n");
    printf("  keyboard only      %8.2f us  (%.3f %% of a tick)\n", keys, keys / (TICK * 1e6) * 100);
    printf("  with two pads      %8.2f us  (%.3f %% of a tick)\n", with_pads,
           with_pads / (TICK * 1e6) * 100);
    printf("  ratio pads/keys    %8.2f\n", with_pads / keys);
    printf("256 queue insertions (median of 41 x 50 fills):\n");
    printf("  in time order      %8.2f us\n", in_order);
    printf("  reverse time order %8.2f us\n", reversed);
    printf("  ratio reverse/order %7.2f\n", reversed / in_order);
    // Bindings are released and the pads closed before input_sdl_close and the joystick subsystem
    // shut down.
    for (InputBinding &b : rig.binding) binding_release(&b);
    for (SDL_Joystick *j : pads) SDL_JoystickClose(j);
    input_sdl_close();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return 0;
}
