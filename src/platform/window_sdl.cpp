// The SDL2 window backend: window, OpenGL context, display modes and input messages.
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/input_sdl.h"
#include "platform/log.h"
#include "platform/window_backend.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// At most one switch waits; a second request before the pump replaces the first.
struct WindowRequest {
    int set;                // a switch is waiting for the next pump
    int width, height;      // asked size (0 x 0: the desktop's)
    int flags;              // WINDOW_FULLSCREEN or not
};

// State of the one SDL window, shared by the pump, the frame calls and the mode switch; size
// changes and switches happen under window_lock, which a frame holds from begin to end.
struct SdlWindow {
    SDL_Window *window = nullptr;      // the one window, or none
    SDL_GLContext context = nullptr;   // its GL context
    SDL_Cursor *cursor = nullptr;      // the cross-hair shown over the window
    int width = 0, height = 0;         // client size, updated on every resize
    int fullscreen = 0;                // full screen now
    int busy = 0;                      // frames are skipped while set (mode switches)
    int desktop_w = 0, desktop_h = 0;  // the desktop's mode
    WindowRequest pending = {};        // posted by window_switch_mode, done by the pump
    char held_keys[512] = {};          // scan codes pressed now, by the window's messages
    char held_buttons[3] = {};         // mouse left, middle, right pressed now
    std::mutex window_lock;            // held from begin-frame to end-frame
    std::vector<DisplayMode> modes;    // built once, ended by a zero entry
};

// Static storage, so every field starts null or zero before the first window.
static SdlWindow g_sdl;

static int init_video() {
    // A second call, such as sdl_create after sdl_modes, does nothing.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return 1;
    // Without a display server SDL's probing only prints noise to standard error.
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER")) {
        log_error("No display (DISPLAY is not set)");
        return 0;
    }
    // Events come up with video so the pump has messages to poll; sdl_destroy quits both together.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_error(SDL_GetError());
        return 0;
    }
    return 1;
}

// Keys and mouse buttons seen pressed, so a window that loses the keyboard (hidden,
// minimised, switched away from) lets go of them instead of leaving a control held.
static void note_held(uint32_t code, int pressed) {
    // Codes outside the 512 key slots and the three buttons are not tracked.
    if (code >= CODE_KEY && code < CODE_KEY + 512) g_sdl.held_keys[code - CODE_KEY] = (char)pressed;
    else if (code >= CODE_MOUSE_LEFT && code <= CODE_MOUSE_RIGHT)
        g_sdl.held_buttons[code - CODE_MOUSE_LEFT] = (char)pressed;
}

// Each held key or button gets a release at the time of the window message, then all are
// forgotten, so the next press starts fresh.
static void release_held(double t) {
    for (int i = 0; i < 512; i++)
        if (g_sdl.held_keys[i]) input_add_event(CODE_KEY + (uint32_t)i, 0, t);
    for (int i = 0; i < 3; i++)
        if (g_sdl.held_buttons[i]) input_add_event(CODE_MOUSE_LEFT + (uint32_t)i, 0, t);
    memset(g_sdl.held_keys, 0, sizeof g_sdl.held_keys);
    memset(g_sdl.held_buttons, 0, sizeof g_sdl.held_buttons);
}

static void add_key(uint32_t code, int pressed, double t) {
    note_held(code, pressed);
    input_add_event(code, pressed, t);
}

static void do_switch_mode(int w, int h, int flags);

// Installed as the input pump by sdl_create; a waiting mode switch runs before any message is
// read.
static void sdl_pump() {
    if (g_sdl.pending.set) {
        // Posted by window_switch_mode; the pump runs between frames, never inside one.
        WindowRequest r = g_sdl.pending;
        g_sdl.pending.set = 0;
        do_switch_mode(r.width, r.height, r.flags);
    }
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // Events taken by input_sdl_handle_event are not handled again here.
        if (input_sdl_handle_event(&ev)) continue;
        switch (ev.type) {
        case SDL_QUIT: input_add_event(CODE_CLOSE, 1, input_sdl_event_time(ev.quit.timestamp)); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int pressed = ev.type == SDL_KEYDOWN;
            double t = input_sdl_event_time(ev.key.timestamp);
            // A negative result gives no key event, though a control character is still added
            // below.
            int scan = input_sdl_set1_code(ev.key.keysym.scancode);
            // Auto-repeat presses of a key already held are dropped, so a hold gives one press and
            // one release; after release_held has cleared it, a repeat counts as a new press.
            if (scan >= 0 && !(pressed && ev.key.repeat && g_sdl.held_keys[scan]))
                add_key(CODE_KEY + (uint32_t)scan, pressed, t);
            // Control characters arrive as typed characters too, as menus expect.
            if (pressed) {
                // These SDL key codes equal their ASCII control codes, so they go in unchanged;
                // keypad Enter becomes 13, Return's code.
                SDL_Keycode k = ev.key.keysym.sym;
                if (k == SDLK_TAB || k == SDLK_RETURN || k == SDLK_BACKSPACE || k == SDLK_ESCAPE ||
                    k == SDLK_DELETE)
                    input_add_event((uint32_t)k, 1, t);
                else if (k == SDLK_KP_ENTER)
                    input_add_event(13u, 1, t);
            }
            break;
        }
        case SDL_TEXTINPUT: {
            // Latin-1 characters only: the event code range for characters is 0..255.
            const unsigned char *s = (const unsigned char *)ev.text.text;
            double t = input_sdl_event_time(ev.text.timestamp);
            // The text is UTF-8: ASCII bytes pass unchanged, a two-byte sequence with lead
            // 0xC0..0xC3 decodes to a value up to 0xFF (C3 A9 gives (0x03 << 6) | 0x29 = 0xE9),
            // and any other multibyte character is skipped with its continuation bytes.
            while (*s) {
                unsigned c = *s++;
                if (c >= 0xC0 && c <= 0xC3 && (*s & 0xC0) == 0x80) {
                    c = ((c & 0x1F) << 6) | (*s++ & 0x3F);
                } else if (c >= 0x80) {
                    while ((*s & 0xC0) == 0x80) s++;
                    continue;
                }
                input_add_event(c, 1, t);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Only the three main buttons are reported; any other maps to 0 and is ignored.
            uint32_t code = ev.button.button == SDL_BUTTON_LEFT     ? CODE_MOUSE_LEFT
                            : ev.button.button == SDL_BUTTON_MIDDLE ? CODE_MOUSE_MIDDLE
                            : ev.button.button == SDL_BUTTON_RIGHT  ? CODE_MOUSE_RIGHT
                                                                    : 0;
            if (code)
                add_key(code, ev.type == SDL_MOUSEBUTTONDOWN,
                        input_sdl_event_time(ev.button.timestamp));
            break;
        }
        case SDL_MOUSEMOTION: input_set_cursor(ev.motion.x, ev.motion.y); break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                // Taken so the size never changes while a frame holds the lock.
                std::lock_guard<std::mutex> guard(g_sdl.window_lock);
                g_sdl.width = ev.window.data1;
                g_sdl.height = ev.window.data2;
                log_printf("WM_SIZE message %dx%d\n", g_sdl.width, g_sdl.height);
                break;
            }
            case SDL_WINDOWEVENT_CLOSE:
                input_add_event(CODE_CLOSE, 1, input_sdl_event_time(ev.window.timestamp));
                break;
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Losing the window releases every held control, as note_held records them.
                release_held(input_sdl_event_time(ev.window.timestamp));
                break;
            default: break;
            }
            break;
        default: break;
        }
    }
}

static const DisplayMode *sdl_modes() {
    // The list always holds at least its zero entry, so once built it is returned as is, even when
    // video could not be started the first time.
    if (!g_sdl.modes.empty()) return g_sdl.modes.data();
    std::vector<ReportedMode> found;
    ReportedMode desktop = {};
    int have_desktop = 0;
    if (init_video()) {
        SDL_DisplayMode desk;
        // Records the desktop size used for the default window size and by full-screen planning;
        // sdl_create calls this before anything reads them.
        if (SDL_GetDesktopDisplayMode(0, &desk) == 0) {
            desktop = ReportedMode{desk.w, desk.h, (int)SDL_BITSPERPIXEL(desk.format), desk.refresh_rate};
            g_sdl.desktop_w = desk.w;
            g_sdl.desktop_h = desk.h;
            have_desktop = 1;
        }
        int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; i++) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0)
                found.push_back(ReportedMode{m.w, m.h, (int)SDL_BITSPERPIXEL(m.format), m.refresh_rate});
        }
    }
    // Display 0 only; filtering, removing repeats and the zero end are left to
    // window_build_mode_list.
    g_sdl.modes = window_build_mode_list(have_desktop ? &desktop : nullptr, found.data(),
                                         (int)found.size());
    return g_sdl.modes.data();
}

static void sdl_show_box(const char *title, const char *text) {
    // The text always goes to standard error; the box follows only when the option "msgbox" is on,
    // as it is by default.
    fprintf(stderr, "%s: %s", title, text);
    if (!option_flag("msgbox", 1)) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, g_sdl.window);
}

static void enter_fullscreen(int w, int h) {
    FullscreenPlan plan = plan_fullscreen(sdl_modes(), w, h, g_sdl.desktop_w, g_sdl.desktop_h);
    if (!plan.change_mode) {
        // The desktop's own size needs no mode change.
        SDL_SetWindowFullscreen(g_sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_DisplayMode want = {};
        want.w = plan.width;
        want.h = plan.height;
        SDL_DisplayMode got;
        // When SDL finds no close mode, the window's display mode stays as it was and it still
        // goes full screen.
        if (SDL_GetClosestDisplayMode(0, &want, &got)) SDL_SetWindowDisplayMode(g_sdl.window, &got);
        // SDL minimises a real full-screen window when it loses the focus and restores
        // the desktop's mode meanwhile; returning re-enters this mode.
        SDL_SetWindowFullscreen(g_sdl.window, SDL_WINDOW_FULLSCREEN);
    }
    g_sdl.fullscreen = 1;
    // Frames draw at the drawable size, not the requested one.
    SDL_GL_GetDrawableSize(g_sdl.window, &g_sdl.width, &g_sdl.height);
}

static void sdl_destroy();

static int sdl_create(const char *title, int w, int h, int flags, int alpha, int depth, int stencil,
                      int accum) {
    sdl_modes();
    log_printf("Options:\n");
    log_printf("%10s [%s]\n", "threaded:", option_flag("threaded", 0) ? "on" : "off");
    // SDL wants the window's messages on the thread that made it, so the window stays on
    // the main thread whatever the option says.
    if (option_flag("threaded", 0)) log_printf("Messages are processed on the main thread\n");
    if (!init_video()) return 0;
    // 32 asks for 24 colour bits, alpha being set on its own; 16 gives 5, 6 and 5 bits, 15 gives 5
    // each, any other depth 8 each.
    int bpp = flags & 0xFF;
    int fullscreen = (flags & WINDOW_FULLSCREEN) != 0;
    int bits = bpp == 32 ? 24 : bpp;
    int r = 8, g = 8, b = 8;
    if (bits == 16) r = 5, g = 6, b = 5;
    if (bits == 15) r = g = b = 5;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    // A side of 0 or less takes the desktop's size, or 640 x 480 when no desktop mode was found.
    if (w <= 0 || h <= 0) {
        w = g_sdl.desktop_w ? g_sdl.desktop_w : 640;
        h = g_sdl.desktop_h ? g_sdl.desktop_h : 480;
    }
    log_printf("Creating window\n");
    // The window starts windowed and goes full screen afterwards through the same path a later
    // switch uses.
    g_sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!g_sdl.window) {
        log_error("Can't create window!\n");
        log_printf("%s\n", SDL_GetError());
        return 0;
    }
    g_sdl.width = w;
    g_sdl.height = h;
    if (fullscreen) enter_fullscreen(w, h);
    // From here fatal errors show a box over this window; sdl_destroy removes the hook.
    g_fatal_hooks.show_box = sdl_show_box;
    if ((g_sdl.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR))) SDL_SetCursor(g_sdl.cursor);
    input_define_fixed_aliases();
    input_sdl_open();
    // Installed before the context exists; if the context fails, sdl_destroy removes it again with
    // the window.
    g_input_pump = sdl_pump;
    log_printf("Choosing pixel format\n");
    log_printf("Setting pixel format %d\n", 1);
    log_printf("Creating OpenGL context\n");
    g_sdl.context = SDL_GL_CreateContext(g_sdl.window);
    if (!g_sdl.context) {
        log_error("Couldn't create OpenGL context\n");
        log_printf("%s\n", SDL_GetError());
        // sdl_destroy frees only what was set, so a half-made window is undone fully.
        sdl_destroy();
        return 0;
    }
    SDL_GL_MakeCurrent(g_sdl.window, g_sdl.context);
    SDL_GL_SetSwapInterval(0); // the main loop paces frames itself
    // The drawable size can differ from the window size set above.
    SDL_GL_GetDrawableSize(g_sdl.window, &g_sdl.width, &g_sdl.height);
    SDL_StartTextInput();
    return 1;
}

static void do_switch_mode(int w, int h, int flags) {
    if (!g_sdl.window) return;
    // Waits for a frame in progress to end; busy is set for the whole switch.
    std::lock_guard<std::mutex> guard(g_sdl.window_lock);
    g_sdl.busy = 1;
    if (flags & WINDOW_FULLSCREEN) {
        enter_fullscreen(w, h);
    } else {
        SDL_SetWindowFullscreen(g_sdl.window, 0);
        // Leaving full screen at 0 x 0 restores the desktop's size; if that is unknown too, the
        // size is kept.
        if (w <= 0 || h <= 0) w = g_sdl.desktop_w, h = g_sdl.desktop_h;
        if (w > 0 && h > 0) SDL_SetWindowSize(g_sdl.window, w, h);
        g_sdl.fullscreen = 0;
        SDL_GL_GetDrawableSize(g_sdl.window, &g_sdl.width, &g_sdl.height);
    }
    g_sdl.busy = 0;
}

static void sdl_switch_mode(int w, int h, int flags) {
    if (!g_sdl.window) return;
    // Only records the request; the switch runs in the next sdl_pump, and begin-frame refuses
    // frames until then.
    g_sdl.pending = WindowRequest{1, w, h, flags};
}

static int sdl_begin_frame(int *w, int *h) {
    if (!g_sdl.context) return 0;
    // Checked before locking, so a minimised or hidden window takes no lock.
    Uint32 f = SDL_GetWindowFlags(g_sdl.window);
    int visible = !(f & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
    if (!visible) return 0;
    g_sdl.window_lock.lock();
    // On success the lock stays held and the caller must call window_end_frame; each refusal after
    // locking releases it.
    if (!window_frame_allowed(1, visible, g_sdl.busy || g_sdl.pending.set, g_sdl.width,
                              g_sdl.height)) {
        g_sdl.window_lock.unlock();
        return 0;
    }
    *w = g_sdl.width;
    *h = g_sdl.height;
    return 1;
}

static int sdl_end_frame() {
    // Valid only after a successful begin-frame, whose lock it releases.
    SDL_GL_SwapWindow(g_sdl.window);
    g_sdl.window_lock.unlock();
    return 1;
}

static void sdl_destroy() {
    // Removed first so no message is handled while the window goes away.
    g_input_pump = nullptr;
    if (g_sdl.context) {
        log_printf("Deleting OpenGL context\n");
        SDL_GL_DeleteContext(g_sdl.context);
        g_sdl.context = nullptr;
    }
    input_sdl_close();
    // A waiting switch and held controls are dropped so a later window starts clean; the mode list
    // and desktop size are kept.
    g_sdl.pending.set = 0;
    memset(g_sdl.held_keys, 0, sizeof g_sdl.held_keys);
    memset(g_sdl.held_buttons, 0, sizeof g_sdl.held_buttons);
    if (g_sdl.cursor) SDL_FreeCursor(g_sdl.cursor);
    g_sdl.cursor = nullptr;
    if (g_sdl.window) {
        log_printf("Destroying window\n");
        SDL_DestroyWindow(g_sdl.window);
        g_sdl.window = nullptr;
        g_fatal_hooks.show_box = nullptr;
        log_printf("Window shutdown complete\n");
    }
    // Quitting video lets a later create start SDL again through init_video.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

static int sdl_has_gl() { return g_sdl.context != nullptr; }
static void *sdl_gl_proc(const char *name) {
    // Without a context no entry point is looked up.
    return g_sdl.context ? SDL_GL_GetProcAddress(name) : nullptr;
}
static int sdl_fullscreen() { return g_sdl.fullscreen; }

// The entries must follow the order of WindowBackend's fields.
const WindowBackend g_sdl_window_backend = {
    "sdl",          sdl_modes,      sdl_create, sdl_switch_mode, sdl_begin_frame, sdl_end_frame,
    sdl_destroy,    sdl_has_gl,     sdl_gl_proc, sdl_fullscreen,
};
