// Loading the rotation: the whole track goes through the game's loader (the digest covers
// its surface files and the timing data needs the terrain), then only the digest and the
// timing data are kept.
#include "server/server_tracks.h"
#include "data/vfile.h"
#include "track/track_hooks.h"
#include "track/track_list.h"
#include "track/track_load.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

static char g_problem[256]; // the loader's last complaint about the track being loaded

static void note_problem(const char *text) {
    snprintf(g_problem, sizeof g_problem, "%s", text);
    size_t n = strlen(g_problem);
    while (n > 0 && (g_problem[n - 1] == '\n' || g_problem[n - 1] == '\r')) g_problem[--n] = 0;
}

void server_tracks_use_data(const std::string &folder) {
    // The search folders follow SK_HOME as they do for the game; an empty setting goes
    // back to what the environment said at the first call (or the program's folder).
    static int saved = 0;
    static std::string original;
    static int had_original = 0;
    if (!saved) {
        const char *env = getenv("SK_HOME");
        had_original = env != nullptr;
        original = env ? env : "";
        saved = 1;
    }
    if (!folder.empty())
        setenv("SK_HOME", folder.c_str(), 1);
    else if (had_original)
        setenv("SK_HOME", original.c_str(), 1);
    else
        unsetenv("SK_HOME");
    vfile_reset();
}

std::vector<std::string> server_tracks_available() {
    NamedList list;
    build_track_list(vfile_list_names(), read_track_desc, &list);
    return list.paths;
}

static void say(void (*log)(void *, int, const char *), void *context, int level, const char *fmt,
                ...) __attribute__((format(printf, 4, 5)));
static void say(void (*log)(void *, int, const char *), void *context, int level, const char *fmt,
                ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    log(context, level, text);
}

int server_tracks_load(const std::vector<std::string> &rotation, std::vector<ServerTrack> *out,
                       void (*log)(void *context, int level, const char *text), void *context) {
    out->clear();
    std::vector<std::string> names = rotation.empty() ? server_tracks_available() : rotation;
    if (names.empty()) say(log, context, SERVER_LOG_WARNING, "no track in the data folders");
    TrackHooks saved = g_track_hooks;
    g_track_hooks.problem = note_problem;
    g_track_hooks.post = note_problem;
    // Track is large (its object tables); one on the heap serves every load.
    std::unique_ptr<Track> track(new Track());
    for (const std::string &name : names) {
        g_problem[0] = 0;
        if (!load_track_folder(track.get(), name.c_str(), 1)) {
            say(log, context, SERVER_LOG_WARNING, "track '%s' dropped: it does not load%s%s",
                name.c_str(), g_problem[0] ? ": " : "", g_problem);
            unload_track(track.get());
            continue;
        }
        if (track->timing.checkpoint_count == 0) {
            say(log, context, SERVER_LOG_WARNING, "track '%s' dropped: it has no timing%s%s",
                name.c_str(), g_problem[0] ? ": " : "", g_problem);
        } else {
            ServerTrack t;
            t.name = track->folder;
            memcpy(t.digest, track->digest, sizeof t.digest);
            t.timing = track->timing;
            out->push_back(t);
        }
        unload_track(track.get());
    }
    g_track_hooks = saved;
    return (int)out->size();
}
