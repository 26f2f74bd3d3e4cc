// Fuzz target: a ".series" file and its standings file together (split at the first NUL
// byte): loaded as start-up loads them, an event recorded from a live order the bytes give,
// rankings and standings, the file written and read back.
#include "fuzz_scratch.h"
#include "bike/bike.h"
#include "data/vfile.h"
#include "race/series.h"
#include "race/series_file.h"
#include "race/session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::string g_home;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string made = fuzz_scratch_folder("fuzz_series_standings");
    setenv("XDG_DATA_HOME", made.c_str(), 1);
    setenv("SK_HOME", "/nonexistent", 1);
    vfile_reset();
    g_home = search_folder(0) ? search_folder(0) : "";
    if (g_home.empty() || system(("mkdir -p '" + g_home + "'").c_str()) != 0) abort();
    // Four racers: the rider and three robots whose plates the bytes choose.
    for (int i = 0; i < 4; i++) {
        g_session.bike[i] = new Bike;
        g_session.kind[i] = i == 0 ? RACER_LOCAL : RACER_ROBOT;
    }
    return 0;
}

static void write(const std::string &path, const uint8_t *data, size_t n) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (n) fwrite(data, 1, n, f);
    fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t *nul = (const uint8_t *)memchr(data, 0, size);
    size_t first = nul ? (size_t)(nul - data) : size;
    size_t rest = nul ? size - first - 1 : 0;
    write(g_home + "f.series", data, first);
    write(g_home + "f.series_standings", nul ? nul + 1 : data, rest);
    remove((g_home + "f.series_standings.bak").c_str());
    const char *names[] = {"f.series", nullptr};
    load_series_list(names, {"proving", "rabbithill"});
    if (g_series.empty()) return 0;
    Series &s = g_series[0];
    if (s.completed < 0 || s.completed > (int)s.events.size()) abort();
    int n = s.rider_count;
    for (int e = 0; e < s.completed; e++)
        for (int p = 0; p <= n; p++)
            if (s.events[(size_t)e].results[p] < 0 || s.events[(size_t)e].results[p] > n) abort();
    // The live order and the robots' plates from the last bytes.
    uint8_t tail = size ? data[size - 1] : 0;
    g_session.standing_count = 4;
    for (int k = 0; k < 4; k++) {
        g_session.standings[k].slot = (k + tail) % 4;
        int plate = n > 0 ? s.plates[(size_t)((tail + k) % n)] : k;
        snprintf(g_session.bike[k]->plate, sizeof g_session.bike[k]->plate, "%d", plate % 1000);
    }
    g_session.bike[0]->timing.finished = tail & 1;
    g_active_series = 0;
    g_active_event = s.completed;
    int before = s.completed;
    record_series_event();
    if (g_active_series != -1) abort();
    if (before < (int)s.events.size() && s.completed != before + 1) abort();
    int order[SERIES_SLOTS], totals[SERIES_SLOTS];
    int parts = series_standings_order(s, order);
    series_championship_points(s, totals);
    for (int k = 0; k < parts; k++)
        if (order[k] < 0 || order[k] > n) abort();
    // What an event's record rewrote reads back the same (a complete series keeps its file).
    Series copy = s;
    VFile *vf =
        before < (int)s.events.size() ? vfile_open(s.standings_path.c_str(), "rb") : nullptr;
    if (vf) {
        std::string why;
        if (!series_read_standings(vf, &copy, &why)) abort();
        vfile_close(vf);
        if (copy.completed != s.completed) abort();
        for (int e = 0; e < s.completed; e++)
            for (int p = 0; p <= n; p++)
                if (copy.events[(size_t)e].results[p] != s.events[(size_t)e].results[p]) abort();
    }
    reset_series_points(0);
    return 0;
}
