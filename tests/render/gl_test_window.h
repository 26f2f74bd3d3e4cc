// Shared start of the OpenGL test binaries: a window with a context in the virtual display.
#pragma once
#include "platform/log.h"
#include "platform/window.h"
#include "render/gl_features.h"

#include <cstdio>
#include <cstdlib>

// Opens a w x h window and detects the driver's features; without a display or a context
// the binary ends with status 1 (a failure, never a skip). The gl table is then loaded.
inline void gl_test_window(const char *title, int w, int h) {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "No display: these tests need an X server (run under Xvfb)\n");
        exit(1);
    }
    if (!window_create_gl(title, w, h, 24, 0, 16, 0, 0) || !gl_detect_features()) {
        fprintf(stderr, "No OpenGL context: %s\n", last_error_text());
        exit(1);
    }
}
