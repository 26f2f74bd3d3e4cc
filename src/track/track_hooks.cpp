// The loaders' hooks and their console line.
#include "track/track_hooks.h"
#include "data/intern.h"
#include "data/vfile.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Every hook starts null and debug_level starts at 0 until start-up fills them in.
TrackHooks g_track_hooks = {};

void track_post(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    post_line_v(g_track_hooks.post, fmt, ap);
    va_end(ap);
}

static std::vector<const char *> g_requested;

// A null path, an empty path and the word "null" all mean no asset.
static int wants_nothing(const char *path) { return !path || !*path || strcmp(path, "null") == 0; }

int track_texture(const char *path) {
    if (wants_nothing(path)) return 0;
    if (g_track_hooks.texture_load) return g_track_hooks.texture_load(path);
    // The path is recorded on every request, so a path asked for twice appears twice in the list.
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

void track_problem(const char *fmt, ...) {
    // Longer text is cut to 1023 characters. The problem hook takes precedence over the log.
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (g_track_hooks.problem)
        g_track_hooks.problem(text);
    else if (g_track_hooks.debug_level >= 1)
        log_printf("%s\n", text);
}

void track_note_stop(VFile *vf, long record_start, const char *file, int records) {
    // A reader that stopped exactly at the record start, at the end of the file, ended cleanly.
    // Having moved past record_start, or having bytes left, means the record failed.
    if (vfile_tell(vf) > record_start || vfile_peekc(vf) != -1)
        track_problem("%s: record %d is cut short or does not parse; it and the rest of the "
                      "file are ignored",
                      file, records + 1);
}
