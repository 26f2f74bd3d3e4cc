// What the modes of skarvex-sim share around their work: the start (game data, console
// lines), the tracks and sessions they open and close, and the times and finishing order
// they print.
#include "sim_session.h"
#include "bike/bike.h"
#include "bike/bike_hooks.h"
#include "bike/physics_world.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/timing.h"
#include "sim_options.h"
#include "track/shape_file.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static void print_to_stderr(const char *text) {
    size_t len = strlen(text);
    fprintf(stderr, "%s%s", text, len && text[len - 1] == '\n' ? "" : "\n");
}

static int file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The build puts the tools in bin/ and the generated data in game/ beside it; a tool run
// from there would otherwise search only its own folder. SK_HOME, when set, wins.
static void find_game_data() {
    const char *home = getenv("SK_HOME");
    if (home && home[0]) return;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return;
    buf[n] = 0;
    std::string dir(buf);
    dir = dir.substr(0, dir.rfind('/'));
    if (file_exists(dir + "/zzzz.saf")) return;
    std::string game = dir + "/../game";
    if (file_exists(game + "/zzzz.saf")) setenv("SK_HOME", game.c_str(), 1);
}

// What every mode does once its options are read: find the game data and send the
// track's and bikes' console lines to standard error.
void sim_mode_start() {
    find_game_data();
    g_track_hooks.post = print_to_stderr;
    g_bike_hooks.post = print_to_stderr;
}

// A track folder of the game data by NAME, or a real folder when it holds a "/". 0 and
// the message when it fails to load.
int sim_load_track(const char *mode, const std::string &track, Track *loaded) {
    if (load_track_folder(loaded, track.c_str(), 1)) return 1;
    fprintf(stderr, "skarvex-sim %s: can't load the track '%s'\n", mode, track.c_str());
    return 0;
}

// The end of a mode that ran per-model figures: frees what it loaded and turns a failure
// or ODE's messages into the exit status.
int sim_end_figures(const char *mode, Track *loaded, int ok, const std::string &error,
                    int messages) {
    unload_track(loaded);
    physics_world_destroy();
    shape_cache_clear();
    if (!ok) {
        fprintf(stderr, "skarvex-sim %s: %s\n", mode, error.c_str());
        return EXIT_USAGE;
    }
    if (messages) {
        fprintf(stderr,
                "skarvex-sim %s: warning: ODE reported %d message(s) "
                "(set VELK_LOGFILE to read them)\n",
                mode, messages);
        return EXIT_ODE;
    }
    return EXIT_OK;
}

int sim_session_open(const char *mode, int default_setup) {
    if (!physics_world_create()) {
        fprintf(stderr, "skarvex-sim %s: can't create the physics world\n", mode);
        return 0;
    }
    if (default_setup)
        g_race_hooks.apply_local_setup = [](Bike *b) {
            BikeSetup setup;
            apply_setup(b, &setup);
        };
    clear_racer_slots();
    return 1;
}

void sim_session_close() {
    clear_racer_slots();
    unload_track(&g_track);
    physics_world_destroy();
    shape_cache_clear();
}

void sim_print_time(FILE *out, double seconds) {
    int ms = (int)(seconds * 1000);
    fprintf(out, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
}

// The finishing order of the session's results, as the race and play modes print it; with
// crash counts per racer slot (race mode) a last column tells how often each went down.
void sim_print_finishing_order(const TrackTiming *timing, const int *crashes) {
    printf("pos  no.  bike          laps  total       best lap%s\n",
           crashes ? "       crashes" : "");
    for (int k = 0; k < g_session.result_count; k++) {
        const RaceResult &r = g_session.results[k];
        const Bike *b = g_session.bike[r.slot];
        if (!b) continue;
        int laps = laps_for_gate_index(timing, r.gate_index);
        int best = 0;
        double best_time = 0;
        for (int a = 2; a <= laps_completed(b, timing); a++) {
            double t = lap_time(b, timing, a, g_session.start_tick);
            if (t > 0 && (best_time == 0 || t < best_time)) best = a, best_time = t;
        }
        printf("%3d  %4s %-13s %4d  ", k + 1, b->plate, bike_model_name(b), laps);
        // A racer that passed no gate has no time.
        if (r.gate_index > 0)
            sim_print_time(stdout, (r.tick - g_session.start_tick) * kTickSeconds);
        else
            printf("   -    ");
        printf("  %s", b->timing.finished ? "" : "(not finished) ");
        if (best) {
            printf("lap %d ", best);
            sim_print_time(stdout, best_time);
        }
        if (crashes) printf("  %d", crashes[r.slot]);
        printf("\n");
    }
}
