// Building the track and demo lists.
#include "shell/track_list.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "shell/game_options.h"

#include <cstring>

NamedList g_tracks;
NamedList g_demos;

// True when s ends with tail; a tail longer than s gives false rather than reading outside the
// string.
static int ends_with(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void build_demo_list(const char *const *names, NamedList *out) {
    // Both lists are cleared first and then grown together, so each path stays paired with its
    // display name at the same index.
    out->paths.clear();
    out->names.clear();
    // names is a null-terminated array; a null array leaves both lists empty.
    for (const char *const *n = names; n && *n; n++) {
        std::string s = *n;
        if (s.compare(0, 6, "demos/") != 0 || !ends_with(s, ".skdemo")) continue;
        std::string base = s.substr(s.rfind('/') + 1);
        size_t dot = base.rfind('.');
        // For "demos/cup/final.skdemo" the base is "final.skdemo" and the display name is "final".
        std::string display = dot == std::string::npos ? base : base.substr(0, dot);
        out->paths.push_back(s);
        out->names.push_back(display);
        if (g_start.debug_level >= 1) log_printf("%s -> %s\n", s.c_str(), display.c_str());
    }
}
