// Window service front end: backend choice, frame bracketing and full-screen mode choice.
#include "platform/window.h"
#include "platform/log.h"
#include "platform/window_backend.h"

#include <cstring>

// Chosen on first use and kept for the rest of the run, so every call goes to the same backend.
static const WindowBackend *g_backend = nullptr;

// Every window call goes through here, so whichever of them comes first makes the choice.
static const WindowBackend *backend() {
    if (!g_backend) {
        // "[video:null]" runs without a display: tests and headless runs use it.
        g_backend = option_flag("video-null", 0) ? &g_null_window_backend : &g_sdl_window_backend;
    }
    return g_backend;
}

const DisplayMode *window_modes() { return backend()->modes(); }

int window_create_gl(const char *title, int width, int height, int flags, int alpha_bits,
                     int depth_bits, int stencil_bits, int accum_bits) {
    // Checked before the backend sees it, so the backend gets 0 x 0 or sides within
    // WINDOW_MAX_SIDE.
    window_check_size(&width, &height);
    return backend()->create(title, width, height, flags, alpha_bits, depth_bits, stencil_bits,
                             accum_bits);
}

void window_switch_mode(int width, int height, int flags) {
    window_check_size(&width, &height);
    backend()->switch_mode(width, height, flags);
}
int window_begin_frame(int *width, int *height) { return backend()->begin_frame(width, height); }
int window_end_frame() { return backend()->end_frame(); }
void window_destroy() { backend()->destroy(); }
int window_has_gl() { return backend()->has_gl(); }
void *window_gl_proc(const char *name) { return backend()->gl_proc(name); }
int window_fullscreen() { return backend()->fullscreen(); }

// The list ends at the first entry of width 0. Example: modes 800x600 and 1024x768 with a 1000x700
// request give 1024x768; a request larger than every mode gives null. The strict comparison keeps
// the first mode on a tie.
const DisplayMode *choose_fullscreen_mode(const DisplayMode *modes, int w, int h) {
    if (w <= 0 || h <= 0 || !modes) return nullptr;
    const DisplayMode *best = nullptr;
    for (const DisplayMode *m = modes; m->width; m++) {
        if (m->width < w || m->height < h) continue;
        if (!best || m->width + m->height < best->width + best->height) best = m;
    }
    return best;
}

static int accepted_depth(int bpp) {
    return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
}

std::vector<DisplayMode> window_build_mode_list(const ReportedMode *desktop,
                                                const ReportedMode *found, int count) {
    std::vector<DisplayMode> modes;
    if (desktop) {
        const ReportedMode &d = *desktop;
        // The desktop's mode goes in first, so a reported mode of the same size and depth is then
        // dropped as already listed.
        if (accepted_depth(d.bpp)) {
            log_printf("Registry mode is %dx%dx%d@%dhz\n", d.width, d.height, d.bpp, d.refresh);
            modes.push_back(DisplayMode{d.width, d.height, d.bpp});
        } else {
            log_printf("Registry mode is %dx%dx%d@%dhz (ignored)\n", d.width, d.height, d.bpp,
                       d.refresh);
        }
    }
    for (int i = 0; i < count; i++) {
        const ReportedMode &m = found[i];
        if (!accepted_depth(m.bpp) || m.width <= 0 || m.height <= 0) {
            log_printf("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bpp, m.refresh);
            continue;
        }
        int listed = 0;
        for (const DisplayMode &d : modes)
            if (d.width == m.width && d.height == m.height && d.bpp == m.bpp) listed = 1;
        if (listed) continue;
        log_printf("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bpp, m.refresh);
        modes.push_back(DisplayMode{m.width, m.height, m.bpp});
    }
    // The zero entry is present even when nothing was accepted, so readers of the list always find
    // its end.
    modes.push_back(DisplayMode{0, 0, 0});
    return modes;
}

void window_check_size(int *width, int *height) {
    if (*width <= 0 || *height <= 0) {
        *width = *height = 0;
        return;
    }
    if (*width <= WINDOW_MAX_SIDE && *height <= WINDOW_MAX_SIDE) return;
    // Each side is cut on its own: 20000 x 1000 becomes 16384 x 1000.
    int w = *width < WINDOW_MAX_SIDE ? *width : WINDOW_MAX_SIDE;
    int h = *height < WINDOW_MAX_SIDE ? *height : WINDOW_MAX_SIDE;
    log_printf("Window size %dx%d cut to %dx%d\n", *width, *height, w, h);
    *width = w;
    *height = h;
}

int window_frame_allowed(int has_gl, int visible, int busy, int width, int height) {
    return has_gl && visible && !busy && width > 0 && height > 0;
}

FullscreenPlan plan_fullscreen(const DisplayMode *modes, int w, int h, int desktop_w,
                               int desktop_h) {
    // Example: modes 800x600 and 1024x768 on a 1920x1080 desktop; a 1000x700 request gives
    // 1024x768 with change_mode 1, while 4000x3000 finds no mode and keeps 1920x1080 with
    // change_mode 0. With a 0 x 0 desktop and no mode found the width stays 0 and nothing changes.
    FullscreenPlan p = {desktop_w, desktop_h, 0};
    const DisplayMode *m = choose_fullscreen_mode(modes, w, h);
    if (m) p.width = m->width, p.height = m->height;
    // An unknown desktop size cannot be compared: switch to be sure.
    p.change_mode = p.width > 0 && (p.width != desktop_w || p.height != desktop_h || !desktop_w);
    return p;
}
