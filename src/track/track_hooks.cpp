// The loaders' hooks and their console line.
#include "track/track_hooks.h"
#include "data/intern.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

TrackHooks g_track_hooks = {};

void track_post(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    post_line_v(g_track_hooks.post, fmt, ap);
    va_end(ap);
}

static std::vector<const char *> g_requested;

static int wants_nothing(const char *path) { return !path || !*path || strcmp(path, "null") == 0; }

int track_texture(const char *path) {
    if (wants_nothing(path)) return 0;
    if (g_track_hooks.texture_load) return g_track_hooks.texture_load(path);
    g_requested.push_back(intern_string(path));
    return 0;
}

int track_model(const char *path) {
    if (wants_nothing(path)) return 0;
    if (g_track_hooks.model_load) return g_track_hooks.model_load(path);
    g_requested.push_back(intern_string(path));
    return 0;
}

const std::vector<const char *> &track_requested_paths() { return g_requested; }
void track_clear_requested_paths() { g_requested.clear(); }
