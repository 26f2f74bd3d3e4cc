// Controllers and the relative mouse over SDL2: the roll call, hot-plug and their events.
#pragma once
#include <cstdint>

union SDL_Event;

// Opens SDL's controller support and attaches every controller present, unless the
// option "dinput" is off; with "dinputsticksonly" off the relative "Mouse" joins them.
// Without a window the layer pumps SDL's events itself. 1 when controllers are on.
int input_sdl_open();
// Closes every device and SDL's controller support.
void input_sdl_close();
// Takes a controller, hot-plug or mouse event. 1 when the event is used up; mouse
// events also go on to the window.
int input_sdl_handle_event(const SDL_Event *ev);
// SDL's event stamp (milliseconds) as a time on the platform clock.
double input_sdl_event_time(uint32_t stamp);
// The PC set-1 scan code (bit 8 for extended keys) of an SDL scan code, or -1.
int input_sdl_set1_code(int sdl_scancode);
