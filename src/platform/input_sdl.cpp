// The SDL2 controller backend: game controllers in the standard pad layout, other
// joysticks with their hats as buttons, the relative mouse, and hot-plug.
#include "platform/input_sdl.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/log.h"

#include <SDL.h>
#include <vector>

struct SdlController {
    SDL_GameController *pad; // open as a game controller, or none
    SDL_Joystick *joystick;  // the joystick under it (owned when pad is none)
    SDL_JoystickID instance; // SDL's id for its events
    int hat_base;            // button number of the first hat's "up"
    InputDevice *device;     // its record in the device list
};

struct SdlInput {
    int open;                                 // SDL's controller support is initialised
    std::vector<SdlController *> controllers; // attached now
    InputDevice *mouse;                       // the relative mouse, or none
};

static SdlInput g_sdl_input;

// SDL stamps a whole batch of events with one millisecond when it reads them from the
// display. Mapping each stamp through the clocks read at that call would jitter by up to a
// millisecond from call to call, and the queue, which sorts by time, would then swap keys
// typed within one batch. So the two clocks' offset is taken once: equal stamps give equal
// times, SDL's order survives, and a time is never later than now.
double input_sdl_event_time(uint32_t stamp) {
    static double offset;   // platform clock minus SDL's, in seconds; set at the first call
    static int offset_set;  // written by the event pump's thread only
    Uint64 now_ticks = SDL_GetTicks64();
    double now = timer_seconds();
    if (!offset_set) {
        offset = now - (double)now_ticks * 0.001;
        offset_set = 1;
    }
    Uint32 age = (Uint32)now_ticks - stamp; // unsigned: correct across the stamp's wrap
    if (age > 60000 || age > now_ticks) age = 0; // from the future or far past: take it as now
    double t = offset + (double)(now_ticks - age) * 0.001;
    return t < now ? t : now;
}

static void destroy_controller(InputDevice *d) {
    SdlController *c = (SdlController *)d->backend;
    if (!c) return;
    if (c->pad)
        SDL_GameControllerClose(c->pad);
    else if (c->joystick)
        SDL_JoystickClose(c->joystick);
    std::vector<SdlController *> &list = g_sdl_input.controllers;
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == c) {
            list.erase(list.begin() + (long)i);
            break;
        }
    delete c;
}

static void destroy_mouse(InputDevice *) {
    g_sdl_input.mouse = nullptr;
}

static const InputDeviceOps g_controller_ops = {nullptr, nullptr, nullptr, destroy_controller};
static const InputDeviceOps g_mouse_ops = {nullptr, nullptr, nullptr, destroy_mouse};

static SdlController *find_controller(SDL_JoystickID instance) {
    for (SdlController *c : g_sdl_input.controllers)
        if (c->instance == instance) return c;
    return nullptr;
}

static void attach_controller(int index) {
    if (find_controller(SDL_JoystickGetDeviceInstanceID(index))) return;
    SdlController c = {};
    InputDeviceDesc desc = {};
    desc.ops = &g_controller_ops;
    if (SDL_IsGameController(index) && (c.pad = SDL_GameControllerOpen(index))) {
        c.joystick = SDL_GameControllerGetJoystick(c.pad);
        desc.product = SDL_GameControllerName(c.pad);
        desc.kind = DEVICE_PAD;
        desc.axis_count = SDL_CONTROLLER_AXIS_MAX;
        desc.button_count = SDL_CONTROLLER_BUTTON_MAX;
    } else if ((c.joystick = SDL_JoystickOpen(index))) {
        desc.product = SDL_JoystickName(c.joystick);
        desc.kind = DEVICE_JOYSTICK;
        desc.axis_count = SDL_JoystickNumAxes(c.joystick);
        c.hat_base = SDL_JoystickNumButtons(c.joystick);
        desc.button_count = c.hat_base + 4 * SDL_JoystickNumHats(c.joystick);
    } else {
        log_printf("Can't create \"%s\"\n", SDL_JoystickNameForIndex(index));
        return;
    }
    c.instance = SDL_JoystickInstanceID(c.joystick);
    log_printf("%s (%s)\n", desc.product ? desc.product : "",
               desc.kind == DEVICE_PAD ? "game controller" : "joystick");
    if (desc.axis_count <= 0 && desc.button_count <= 0) {
        log_printf("Ignoring Dunsel device\n");
        if (c.pad)
            SDL_GameControllerClose(c.pad);
        else
            SDL_JoystickClose(c.joystick);
        return;
    }
    log_printf("%d axes, %d keys\n", desc.axis_count, desc.button_count);
    SdlController *record = new SdlController(c);
    desc.backend = record;
    record->device = input_add_device(&desc);
    if (!record->device) {
        if (c.pad)
            SDL_GameControllerClose(c.pad);
        else
            SDL_JoystickClose(c.joystick);
        delete record;
        return;
    }
    g_sdl_input.controllers.push_back(record);
    InputDevice *d = record->device;
    for (int i = 0; i < d->axis_count; i++) {
        log_printf("Adding axis \"%s axis %d\"\n", d->name, i);
        int v = c.pad ? SDL_GameControllerGetAxis(c.pad, (SDL_GameControllerAxis)i)
                      : SDL_JoystickGetAxis(c.joystick, i);
        input_device_axis(d, i, v);
    }
}

static void attach_mouse() {
    InputDeviceDesc desc = {"Mouse", DEVICE_MOUSE, 3, 3, 1, &g_mouse_ops, nullptr};
    g_sdl_input.mouse = input_add_device(&desc);
}

static void pump_alone() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) input_sdl_handle_event(&ev);
}

int input_sdl_open() {
    if (g_sdl_input.open) return 1;
    if (!option_flag("dinput", 1)) {
        log_printf("Controllers disabled\n");
        return 0;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        log_printf("Can't open controllers: %s\n", SDL_GetError());
        return 0;
    }
    g_sdl_input.open = 1;
    log_printf("Controller roll call...\n");
    for (int i = 0; i < SDL_NumJoysticks(); i++) attach_controller(i);
    log_printf("End of controller roll call\n");
    if (!option_flag("dinputsticksonly", 1)) attach_mouse();
    if (!g_input_pump) g_input_pump = pump_alone;
    return 1;
}

void input_sdl_close() {
    if (g_input_pump == pump_alone) g_input_pump = nullptr;
    input_close_devices();
    if (g_sdl_input.open) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    g_sdl_input.open = 0;
}

static void hat_buttons(SdlController *c, int hat, int value, double t) {
    static const int bits[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};
    for (int i = 0; i < 4; i++)
        input_device_button(c->device, c->hat_base + 4 * hat + i, (value & bits[i]) != 0, t);
}

int input_sdl_handle_event(const SDL_Event *ev) {
    if (!g_sdl_input.open) return 0;
    SdlController *c;
    switch (ev->type) {
    case SDL_JOYDEVICEADDED:
        attach_controller(ev->jdevice.which);
        return 1;
    case SDL_JOYDEVICEREMOVED:
        // The device's destroy operation closes SDL's handles and frees the record.
        if ((c = find_controller(ev->jdevice.which)))
            input_remove_device(c->device, input_sdl_event_time(ev->jdevice.timestamp));
        return 1;
    case SDL_CONTROLLERAXISMOTION:
        if ((c = find_controller(ev->caxis.which)) && c->pad)
            input_device_axis(c->device, ev->caxis.axis, ev->caxis.value);
        return 1;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if ((c = find_controller(ev->cbutton.which)) && c->pad)
            input_device_button(c->device, ev->cbutton.button, ev->cbutton.state == SDL_PRESSED,
                                input_sdl_event_time(ev->cbutton.timestamp));
        return 1;
    case SDL_JOYAXISMOTION:
        if ((c = find_controller(ev->jaxis.which)) && !c->pad)
            input_device_axis(c->device, ev->jaxis.axis, ev->jaxis.value);
        return 1;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if ((c = find_controller(ev->jbutton.which)) && !c->pad)
            input_device_button(c->device, ev->jbutton.button, ev->jbutton.state == SDL_PRESSED,
                                input_sdl_event_time(ev->jbutton.timestamp));
        return 1;
    case SDL_JOYHATMOTION:
        if ((c = find_controller(ev->jhat.which)) && !c->pad)
            hat_buttons(c, ev->jhat.hat, ev->jhat.value, input_sdl_event_time(ev->jhat.timestamp));
        return 1;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_JOYBATTERYUPDATED:
        return 1; // the joystick events above cover these
    case SDL_MOUSEMOTION:
        input_device_axis(g_sdl_input.mouse, 0, ev->motion.xrel);
        input_device_axis(g_sdl_input.mouse, 1, ev->motion.yrel);
        return 0;
    case SDL_MOUSEWHEEL:
        input_device_axis(g_sdl_input.mouse, 2, ev->wheel.y);
        return 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int b = ev->button.button == SDL_BUTTON_LEFT     ? 0
                : ev->button.button == SDL_BUTTON_RIGHT  ? 1
                : ev->button.button == SDL_BUTTON_MIDDLE ? 2
                                                         : -1;
        input_device_button(g_sdl_input.mouse, b, ev->type == SDL_MOUSEBUTTONDOWN,
                            input_sdl_event_time(ev->button.timestamp));
        return 0;
    }
    default:
        return 0;
    }
}
