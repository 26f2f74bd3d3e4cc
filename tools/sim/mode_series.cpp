// skarvex-sim series: a points series raced headless event by event through the game's
// series start, session reset and world tick: the robots of the series and the course
// follower as the rider; grids, finishing orders and standings.
#include "bike/bike.h"
#include "course_follow.h"
#include "data/tick.h"
#include "data/vfile.h"
#include "race/race_hooks.h"
#include "race/series.h"
#include "race/series_file.h"
#include "race/session.h"
#include "race/standings.h"
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "track/track.h"
#include "track/track_list.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Command-line values for series mode. An empty series is treated as a missing --series by
// series_mode_run.
struct SeriesOptions {
    std::string series;     // a ".series" name of the data, or a real path with '/'
    double quit_after = -1; // seconds after the reset at which each event is quit; < 0 never
    unsigned seed = 1;      // the first event's generator seed; each later one adds 1
    // Per-event cap in simulated seconds, counted from each event's reset tick.
    double max_seconds = 3600;
};

static const OptionDef<SeriesOptions> kSeriesOptions[] = {
    {"series", "NAME",
     "the series: its title (\"Rabbit Hill Cup\", any case), a file of the data by name "
     "(\"rabbithill_cup\" or "
     "\"series/rabbithill_cup.series\"), or a real path with '/'",
     [](SeriesOptions *o, const char *v, std::string *e) {
         // Refused because an empty name would read as "--series not given".
         if (!v[0]) {
             *e = "empty series name";
             return 0;
         }
         o->series = v;
         return 1;
     }},
    {"quit-after", "S", "end each event S seconds after its reset, as quitting the game does",
     [](SeriesOptions *o, const char *v, std::string *e) {
         return set_number(&o->quit_after, v, 0, 1e6, "a time in 0..1000000 s", e);
     }},
    {"seed", "S", "the generator seed of the first event, one more for each later one (default 1)",
     [](SeriesOptions *o, const char *v, std::string *e) { return set_seed(&o->seed, v, e); }},
    {"max-seconds", "T", "hard cap on each event's simulated time (default 3600)",
     [](SeriesOptions *o, const char *v, std::string *e) {
         return set_number(&o->max_seconds, v, 1, 1e6, "a time in 1..1000000 s", e);
     }},
};

// Built once, on first use, and shared by parsing and the usage text.
static const std::vector<OptionTable<SeriesOptions>> &series_option_tables() {
    static const std::vector<OptionTable<SeriesOptions>> tables = {
        option_table("Options", kSeriesOptions)};
    return tables;
}

void series_mode_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim series --series NAME [options]\n"
                 "Races every remaining event of a points series through the game's series\n"
                 "start, session reset and world tick: the series' robots and the course\n"
                 "follower as the rider. Prints each grid and finishing order and the\n"
                 "standings; the standings file is kept as the game keeps it.\n");
    print_options(out, series_option_tables());
}

// The track folders of the data in the game's order, which the series' track indices count.
static std::vector<std::string> data_tracks() {
    NamedList list;
    build_track_list(vfile_list_names(), read_track_desc, &list);
    return list.paths;
}

// Track paths indexed by a series' track number. They are filled before the series is loaded,
// because the series readers take this list and sim_reset_event uses it.
static std::vector<std::string> g_sim_tracks;
// Seed for the next reset. It starts at --seed and is increased by 1 after each recorded event.
static unsigned g_event_seed;

// Installed as g_series_hooks.reset_event. A track index outside g_sim_tracks returns 0 before the
// session is touched. Otherwise, all MAX_RACERS lineup entries are copied, so lineup must hold
// that many.
static int sim_reset_event(const int *lineup, int track, int time_limit, int laps, int skill) {
    if (track < 0 || track >= (int)g_sim_tracks.size()) return 0;
    for (int i = 0; i < MAX_RACERS; i++) g_session.lineup[i] = lineup[i];
    g_session.playback = 0;
    return reset_session_seeded(g_event_seed, g_sim_tracks[(size_t)track].c_str(), 0, time_limit,
                                laps, skill);
}

// Loads the named series alone into g_series; 0 with why.
static int load_named_series(const std::string &name, std::string *why) {
    std::vector<std::string> names;
    // A name with '/' that does not start with "series/" is a real path. "series/x.series" is
    // looked up in the data instead.
    if (name.find('/') != std::string::npos && name.compare(0, 7, "series/") != 0) {
        names.push_back(name); // a real path: read as given, its standings beside it
    } else {
        for (const char *const *n = vfile_list_names(); n && *n; n++) {
            // When there is no '/', rfind returns npos and npos+1 wraps to 0, so base is the whole
            // name. "rabbithill_cup" matches "series/rabbithill_cup.series" through the ".series"
            // suffix.
            std::string s = *n, base = s.substr(s.rfind('/') + 1);
            if (s == name || base == name || base == name + ".series") names.push_back(s);
        }
    }
    // Title lookup: every "series/" file is loaded, and the first title equal to name, ignoring
    // case, is kept.
    if (names.empty()) {
        // Not a file name: the series' own title, as the menu shows it, ignoring case.
        std::vector<std::string> files;
        for (const char *const *n = vfile_list_names(); n && *n; n++) {
            std::string s = *n;
            if (s.compare(0, 7, "series/") == 0) files.push_back(s);
        }
        std::vector<const char *> all;
        for (const std::string &f : files) all.push_back(f.c_str());
        all.push_back(nullptr);
        load_series_list(all.data(), g_sim_tracks);
        std::string known;
        for (const Series &s : g_series) {
            if (strcasecmp(s.title.c_str(), name.c_str()) == 0) {
                // Copied first, because s refers into g_series, which assign overwrites.
                Series found = s;
                g_series.assign(1, found);
                return 1;
            }
            // Collects the titles for the error text, for example "'A', 'B'".
            known += (known.empty() ? "" : ", ") + ("'" + s.title + "'");
        }
        g_series.clear();
        *why = "no series '" + name + "'" + (known.empty() ? "" : " (there are " + known + ")");
        return 0;
    }
    // Of several matching data files, only the first is used.
    names.resize(1);
    std::vector<const char *> list = {names[0].c_str(), nullptr};
    if (names[0].find('/') != std::string::npos && names[0].compare(0, 7, "series/") != 0) {
        // load_series_list reads "@" names; a real path is read the same way without it.
        Series s;
        std::vector<std::string> warnings;
        VFile *vf = vfile_open(names[0].c_str(), "rb");
        // A file that cannot be opened gets its own message. A file that opens but fails
        // series_read keeps the reason series_read wrote.
        if (!vf || !series_read(vf, g_sim_tracks, &s, why, &warnings)) {
            if (vf) vfile_close(vf);
            if (!vf) *why = "can't open '" + names[0] + "'";
            return 0;
        }
        vfile_close(vf);
        for (const std::string &w : warnings) fprintf(stderr, "warning: %s\n", w.c_str());
        s.standings_path = names[0] + "_standings";
        VFile *st = vfile_open(s.standings_path.c_str(), "rb");
        if (st) {
            // Damaged standings do not stop the load; the series is only marked with
            // standings_damaged.
            if (!series_read_standings(st, &s, why)) s.standings_damaged = 1;
            vfile_close(st);
        }
        g_series.assign(1, s);
        return 1;
    }
    load_series_list(list.data(), g_sim_tracks);
    // The file loaded without an error, but an empty g_series means the list rejected it.
    if (g_series.empty()) {
        *why = "the series '" + names[0] + "' was dropped";
        return 0;
    }
    return 1;
}

// Prints each occupied slot as index:plate, with the local rider marked, for example " 0:rider#12
// 1:#7".
static void print_grid() {
    printf("grid:");
    for (int i = 0; i < MAX_RACERS; i++) {
        const Bike *b = g_session.bike[i];
        if (!b) continue;
        printf(" %d:%s%s", i, g_session.kind[i] == RACER_LOCAL ? "rider#" : "#", b->plate);
    }
    printf("\n");
}

// The recorded event's places: participants from first to last by their result.
static void print_event_order(const Series &s, int e) {
    const SeriesEvent &ev = s.events[(size_t)e];
    int n = s.rider_count;
    printf("order:");
    for (int place = 0; place <= n; place++)
        for (int p = 0; p <= n; p++)
            if (ev.results[p] == place || (place == n && (ev.results[p] < 0 || ev.results[p] > n)))
                p < n ? printf(" #%d", s.plates[(size_t)p]) : printf(" rider");
    printf("\n");
}

// series_standings_order fills order and returns how many entries it holds. totals is indexed by
// participant, and an index of rider_count or more is the rider.
static void print_standings(const Series &s) {
    int order[SERIES_SLOTS], totals[SERIES_SLOTS];
    int parts = series_standings_order(s, order);
    series_championship_points(s, totals);
    printf("standings after %d of %d events:\n", s.completed, (int)s.events.size());
    for (int k = 0; k < parts; k++) {
        int p = order[k];
        char who[32];
        if (p < s.rider_count)
            snprintf(who, sizeof who, "#%d", s.plates[(size_t)p]);
        else
            snprintf(who, sizeof who, "rider");
        printf("%3d  %-6s %4d\n", k + 1, who, totals[p]);
    }
}

// Rides one started event to its end, the cap or the quit; 1 when it was recorded.
static int ride_event(const SeriesOptions &o, int event) {
    // The course follower drives only the local bike, and only when the track's centreline loads.
    // Otherwise the local bike gets no controls from here.
    Bike *local = nullptr;
    for (int i = 0; i < MAX_RACERS && !local; i++)
        if (g_session.bike[i] && g_session.kind[i] == RACER_LOCAL) local = g_session.bike[i];
    CourseFollower follower;
    std::vector<CentrePoint> line;
    std::string why;
    int follow = local && load_centreline(g_track.folder, &line, &why) &&
                 course_follower_init(&follower, line);
    int reset_tick = g_session.tick;
    // The quit tick is counted from the reset. With 1/128 s ticks, --quit-after 2.5 quits 320
    // ticks later. The cap truncates rather than rounds.
    int quit = o.quit_after >= 0 ? reset_tick + (int)std::lround(o.quit_after / kTickSeconds) : -1;
    int cap = reset_tick + (int)(o.max_seconds / kTickSeconds);
    while (g_active_event == event && !g_session.results_final) {
        if (g_session.tick == quit || g_session.tick >= cap) {
            // Quitting the game records the event from the live standings.
            record_series_event();
            break;
        }
        if (follow) {
            // Before the start tick, the bike is held at zero throttle with the front brake on.
            if (g_session.tick >= g_session.start_tick) {
                course_follow_step(&follower, local);
            } else {
                set_throttle(local, 0);
                set_front_brake(local, 1);
            }
        }
        world_tick();
    }
    // The event counts as recorded once the series has moved its active event on. A loop that
    // ended only through results_final returns 0.
    return g_active_event != event;
}

// Order: parse options, open the session, list the tracks, load the series, install the hooks,
// then race each remaining event until the series is complete or one fails. The standings are
// printed even after a failure, and the hooks are cleared before the session closes.
int series_mode_run(int argc, char **argv) {
    SeriesOptions o;
    std::string error;
    if (!parse_options(argc, argv, series_option_tables(), &o, &error) || o.series.empty()) {
        fprintf(stderr, "skarvex-sim series: %s\n",
                error.empty() ? "--series is needed" : error.c_str());
        series_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    if (!sim_session_open("series", 1)) return EXIT_USAGE;
    g_sim_tracks = data_tracks();
    // Race messages go to standard error, so standard output holds only grids, orders and
    // standings.
    g_race_hooks.post = [](const char *text) { fprintf(stderr, "%s\n", text); };
    if (!load_named_series(o.series, &error)) {
        fprintf(stderr, "skarvex-sim series: %s\n", error.c_str());
        sim_session_close();
        return EXIT_USAGE;
    }
    // The hooks are installed only after the series is loaded. Event results are recorded through
    // record_series_event, and resets go through sim_reset_event with the current seed.
    g_race_hooks.enter_series_results = record_series_event;
    g_series_hooks.leave_server = nullptr;
    g_series_hooks.reset_event = sim_reset_event;
    const Series &s = g_series[0];
    printf("series %s: %d robots, %d events, %d done\n", s.title.c_str(), s.rider_count,
           (int)s.events.size(), s.completed);
    int status = EXIT_OK;
    g_event_seed = o.seed;
    // Each pass starts event number completed, so a partly raced series continues from its first
    // event that is not done.
    while (g_series[0].completed < (int)g_series[0].events.size()) {
        int e = g_series[0].completed;
        char why[256];
        if (!start_next_event(0, 1, why, (int)sizeof why)) {
            fprintf(stderr, "skarvex-sim series: event %d not started: %s\n", e + 1,
                    why[0] ? why : "the track did not load");
            status = EXIT_USAGE;
            break;
        }
        printf("event %d: %s on %s\n", e + 1, g_series[0].events[(size_t)e].title.c_str(),
               g_track.folder);
        print_grid();
        if (!ride_event(o, e)) {
            fprintf(stderr, "skarvex-sim series: event %d was not recorded\n", e + 1);
            status = EXIT_USAGE;
            break;
        }
        // A race that ended has its results, as "results.txt" holds them.
        if (g_session.results_final) sim_print_finishing_order(&g_track.timing);
        print_event_order(g_series[0], e);
        // With --seed 5 and three events left, the events use seeds 5, 6 and 7.
        g_event_seed++;
    }
    print_standings(g_series[0]);
    g_race_hooks.enter_series_results = nullptr;
    // The hooks are reset to their default values so that none of this mode's callbacks outlive
    // it.
    g_series_hooks = SeriesHooks{};
    g_series.clear();
    sim_session_close();
    return status;
}
