// The game window: display modes, the OpenGL context and frame bracketing.
#pragma once
#include <vector>

struct DisplayMode {
    int width, height; // pixels
    int bpp;           // colour depth in bits
};

enum {
    WINDOW_FULLSCREEN = 0x200, // flag: full screen; the low byte of the flags is the colour depth
    WINDOW_MAX_SIDE = 16384,   // larger window sides are cut to this
};

// A mode as the display reports it.
struct ReportedMode {
    int width, height, bpp; // pixels and colour depth
    int refresh;            // Hz, for the log
};

// The display modes, the desktop's first, ended by an all-zero entry.
const DisplayMode *window_modes();

// Creates the one window with an OpenGL context. The backend is SDL2 unless the
// option "video" is "null" (no window, no GL: frames are drawable but draw nothing).
// Returns 1 on success.
int window_create_gl(const char *title, int width, int height, int flags, int alpha_bits,
                     int depth_bits, int stencil_bits, int accum_bits);
// Asks to switch between full screen and windowed at the given size (0 x 0: the
// desktop's). The switch happens at the next pump of the window's messages, outside a
// frame; until then no frame is drawn.
void window_switch_mode(int width, int height, int flags);
// 1 with the size to draw at, when the window can be drawn; the window lock is then
// held until window_end_frame.
int window_begin_frame(int *width, int *height);
// Swaps the buffers and releases the window lock. 1 on success.
int window_end_frame();
void window_destroy();
// 1 when a real OpenGL context exists.
int window_has_gl();
// An OpenGL entry point by name, or 0.
void *window_gl_proc(const char *name);
// 1 when the window is full screen now.
int window_fullscreen();

// Builds the mode list from what the display reports: depths 8, 15, 16, 24 and 32 are
// accepted, the desktop's mode first (when given and accepted), each size and depth once,
// ended by an all-zero entry. Every mode is logged, with "(ignored)" when refused.
std::vector<DisplayMode> window_build_mode_list(const ReportedMode *desktop,
                                                const ReportedMode *found, int count);
// A requested window size made safe: a side of 0 or less means the desktop's size (both
// sides become 0); a side above WINDOW_MAX_SIDE is cut to it, and that is logged.
void window_check_size(int *width, int *height);
// 1 when a frame may be drawn: a GL context, something visible, not busy, and a client
// area with both sides above 0 (the projection divides by the height).
int window_frame_allowed(int has_gl, int visible, int busy, int width, int height);

// Picks the listed mode for a full-screen request of w x h: the smallest mode at
// least that big (least width + height excess, first on a tie), or 0 for the desktop's.
const DisplayMode *choose_fullscreen_mode(const DisplayMode *modes, int w, int h);

// What entering full screen at w x h does: the size the window takes (the chosen mode's,
// else the desktop's) and whether the display changes mode for it (not for the desktop's
// own size).
struct FullscreenPlan {
    int width, height; // the window's size in full screen
    int change_mode;   // 1: the display switches to width x height
};
FullscreenPlan plan_fullscreen(const DisplayMode *modes, int w, int h, int desktop_w,
                               int desktop_h);
