// Points series files: the ".series" reader, the standings file, the series list, recording
// an event's result and Reset Points.
#include "race/series_file.h"
#include "bike/bike.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "race/race_hooks.h"
#include "race/rider_presets.h"
#include "race/series.h"
#include "race/session.h"
#include "race/standings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// When non-zero, load_series_list also logs each loaded series' title and every event's track name
// and title.
int g_series_debug = 0;

// Messages go to the log always, and to the race's post hook only when the shell has set one.
static void series_post(const char *text) {
    log_printf("%s\n", text);
    if (g_race_hooks.post) g_race_hooks.post(text);
}

// A text item: a double-quoted string of up to 1023 characters, else one word.
static int read_text_item(VFile *vf, std::string *out) {
    // The quoted form is tried first, skipping leading white space, so a title may hold spaces;
    // failing that, one white-space-delimited word is taken.
    char buf[1024];
    if (vfile_scan(vf, " \"%1023[^\"]\"", buf) == 1 || vfile_scan(vf, "%1023s", buf) == 1) {
        *out = buf;
        return 1;
    }
    return 0;
}

// Stores the reason and returns 0, so a reader can fail with a single return statement.
static int fail(std::string *why, const std::string &text) {
    *why = text;
    return 0;
}

// Plates are compared as decimal text against each preset's plate string; a miss only produces a
// warning in series_read.
static int preset_has_plate(int plate) {
    char text[16];
    snprintf(text, sizeof text, "%d", plate);
    for (int k = 0; k < RIDER_PRESET_COUNT; k++)
        if (strcmp(rider_preset(k)->plate, text) == 0) return 1;
    return 0;
}

// Reads in this order: title, track name, minutes and laps, 160 moto points, then 160 round
// points. The track name must match an entry of tracks exactly, and its index is stored. Reasons
// count events from 1, so index 0 is reported as "event 1".
static int read_event(VFile *vf, const std::vector<std::string> &tracks, int index, SeriesEvent *ev,
                      std::string *why) {
    std::string at = "event " + std::to_string(index + 1);
    std::string track;
    if (!read_text_item(vf, &ev->title)) return fail(why, at + ": no title");
    if (!read_text_item(vf, &track)) return fail(why, at + ": no track");
    auto found = std::find(tracks.begin(), tracks.end(), track);
    if (found == tracks.end()) return fail(why, at + ": no track '" + track + "'");
    ev->track = (int)(found - tracks.begin());
    if (vfile_scan(vf, "%d %d", &ev->minutes, &ev->laps) != 2)
        return fail(why, at + ": no minutes and laps");
    for (int k = 0; k < SERIES_SLOTS; k++)
        if (vfile_scan(vf, "%d", &ev->moto_points[k]) != 1)
            return fail(why, at + ": moto points missing");
    for (int k = 0; k < SERIES_SLOTS; k++)
        if (vfile_scan(vf, "%d", &ev->round_points[k]) != 1)
            return fail(why, at + ": round points missing");
    return 1;
}

// Builds into a local Series and copies it to out only at the end, so a failure leaves out
// untouched. Unknown or repeated plates are warnings, not failures; the robots keep their file
// order as participants 0 .. N - 1.
int series_read(VFile *vf, const std::vector<std::string> &tracks, Series *out, std::string *why,
                std::vector<std::string> *warnings) {
    Series s;
    char skill[1024];
    if (!read_text_item(vf, &s.title)) return fail(why, "no title");
    if (vfile_scan(vf, "%d %1023s", &s.rider_count, skill) != 2)
        return fail(why, "no rider count and skill");
    // 159 robots plus the rider fill all 160 slots; a count of 160 is refused.
    if (s.rider_count < 0 || s.rider_count + 1 > SERIES_SLOTS)
        return fail(why, "rider count " + std::to_string(s.rider_count) + " outside 0..159");
    // Any word other than "Novice" or "Amateur" gives skill 2.
    s.skill = !strcmp(skill, "Novice") ? 0 : !strcmp(skill, "Amateur") ? 1 : 2;
    for (int k = 0; k < s.rider_count; k++) {
        int plate;
        if (vfile_scan(vf, "%d", &plate) != 1)
            return fail(why, "plate " + std::to_string(k + 1) + " missing");
        if (!preset_has_plate(plate))
            warnings->push_back("no rider preset has plate " + std::to_string(plate));
        if (std::find(s.plates.begin(), s.plates.end(), plate) != s.plates.end())
            warnings->push_back("plate " + std::to_string(plate) + " repeats");
        s.plates.push_back(plate);
    }
    int events;
    if (vfile_scan(vf, "%d", &events) != 1) return fail(why, "no event count");
    if (events < 0) return fail(why, "event count " + std::to_string(events));
    // Events are added as they are read: a huge count in a short file costs nothing.
    for (int e = 0; e < events; e++) {
        s.events.emplace_back();
        if (!read_event(vf, tracks, e, &s.events.back(), why)) return 0;
    }
    // Events after the last closing event form a round that never closes, and
    // series_championship_points skips them.
    if (!s.events.empty() && s.events.back().round_points[0] == 0)
        warnings->push_back("the last event closes no round: its points never count");
    int parts = s.rider_count + 1;
    // Every participant starts unplaced: with 5 robots, results[0..5] are all 5.
    for (SeriesEvent &ev : s.events)
        for (int p = 0; p < parts; p++) ev.results[p] = s.rider_count;
    *out = s;
    return 1;
}

// The standings are read as groups of N + 1 positions counted from 1, one group per completed
// event. Numbers are read with %d, so line breaks are not checked. Reading stops at the first
// short or out-of-range group; the groups before it are kept and completed counts them. Returns 0
// on damage and sets why.
int series_read_standings(VFile *vf, Series *s, std::string *why) {
    int n = s->rider_count, parts = n + 1, whole = 1;
    s->completed = 0;
    why->clear();
    for (int e = 0; e < (int)s->events.size(); e++) {
        int position[SERIES_SLOTS];
        int got = 0, bad = 0;
        for (; got < parts; got++) {
            if (vfile_scan(vf, "%d", &position[got]) != 1) break;
            if (position[got] < 1 || position[got] > parts) {
                bad = 1;
                break;
            }
        }
        // An empty group is accepted as the end only when nothing but white space remains; any
        // other text falls through and is reported as damage.
        if (got == 0 && !bad) {
            // Nothing but white space left is the end of the file, not damage.
            vfile_scan(vf, " ");
            if (vfile_getc(vf) == -1) break;
        }
        if (got < parts) {
            *why = "line " + std::to_string(e + 1) + " is damaged";
            whole = 0;
            break;
        }
        SeriesEvent &ev = s->events[(size_t)e];
        // Positions are stored from 0: a 1 in the file becomes the winner, 0.
        for (int p = 0; p < parts; p++) ev.results[p] = position[p] - 1;
        s->completed = e + 1;
    }
    // More lines than events are more than this series can hold.
    if (whole && s->completed == (int)s->events.size()) {
        int extra;
        if (vfile_scan(vf, "%d", &extra) == 1) {
            *why = "more lines than events";
            whole = 0;
        }
    }
    series_compute_round_rankings(s);
    return whole;
}

// The damaged file kept beside it before it is rewritten.
static void keep_backup(const Series &s) {
    // Copies the current standings byte for byte to the same path plus ".bak". Nothing is kept
    // when the standings can't be opened; a failed commit is only logged.
    VFile *in = vfile_open(s.standings_path.c_str(), "rb");
    if (!in) return;
    AtomicFile af;
    std::string backup = s.standings_path + ".bak";
    if (atomic_open(backup.c_str(), &af)) {
        char buf[4096];
        size_t got;
        while ((got = vfile_read(in, buf, sizeof buf)) > 0) atomic_write(&af, buf, got);
        if (!atomic_commit(&af)) log_printf("Can't keep '%s'\n", backup.c_str());
    }
    vfile_close(in);
}

// Writes positions plus 1, and any result outside 0 .. N - 1 is written as N + 1. For example,
// with N = 2 and results {1, 0, 2} the line is "2 1 3 ". A malformed rider list writes an empty
// file. The old file is replaced only by the commit.
int series_write_standings(const Series &s) {
    AtomicFile af;
    if (!atomic_open(s.standings_path.c_str(), &af)) return 0;
    int parts = series_participants(s);
    // completed is clamped to 0 .. E before use.
    int done = std::min<int>(std::max(s.completed, 0), (int)s.events.size());
    for (int e = 0; e < done && parts > 0; e++) {
        const SeriesEvent &ev = s.events[(size_t)e];
        for (int p = 0; p < parts; p++) {
            int position =
                ev.results[p] >= 0 && ev.results[p] < s.rider_count ? ev.results[p] : s.rider_count;
            atomic_printf(&af, "%d ", position + 1);
        }
        atomic_puts(&af, "\n");
    }
    return atomic_commit(&af);
}

// Rewrites the standings, keeping a damaged file first; a failure is posted and the old
// file stays.
static int rewrite_standings(Series *s) {
    // The backup is taken before the overwrite. The damaged flag is cleared only after a
    // successful write, so a failed write takes a backup again next time.
    if (s->standings_damaged) keep_backup(*s);
    if (series_write_standings(*s)) {
        s->standings_damaged = 0;
        return 1;
    }
    char text[1200];
    snprintf(text, sizeof text, "Can't save the standings '%.1000s'", s->standings_path.c_str());
    series_post(text);
    return 0;
}

static int ends_with(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Series and active indices are cleared first, since indices into the old list would be stale.
// names ends at a null entry, and only names ending in ".series" are read. A series that fails to
// read is posted and dropped. Missing standings mean no results. Damaged standings keep what was
// read and mark the series for a backup at its next rewrite.
void load_series_list(const char *const *names, const std::vector<std::string> &tracks) {
    g_series.clear();
    g_active_series = g_active_event = -1;
    g_selected_series = -1;
    for (const char *const *n = names; n && *n; n++) {
        std::string name = *n;
        if (!ends_with(name, ".series")) continue;
        std::string path = "@" + name, why;
        std::vector<std::string> warnings;
        Series s;
        VFile *vf = vfile_open(path.c_str(), "rb");
        int ok = vf && series_read(vf, tracks, &s, &why, &warnings);
        if (vf) vfile_close(vf);
        if (!vf) why = "can't open it";
        char text[1400];
        for (const std::string &w : warnings) {
            snprintf(text, sizeof text, "Warning: series %.600s: %.600s", name.c_str(), w.c_str());
            log_printf("%s\n", text);
        }
        if (!ok) {
            snprintf(text, sizeof text, "Series %.600s dropped: %.600s", name.c_str(), why.c_str());
            series_post(text);
            continue;
        }
        if (g_series_debug) {
            log_printf("series %s (%s)\n", name.c_str(), s.title.c_str());
            for (const SeriesEvent &ev : s.events)
                log_printf("  event %s (%s)\n", tracks[(size_t)ev.track].c_str(), ev.title.c_str());
        }
        s.standings_path = path + "_standings";
        VFile *st = vfile_open(s.standings_path.c_str(), "rb");
        if (st) {
            if (!series_read_standings(st, &s, &why)) {
                log_printf("Standings %s: %s; read up to it\n", s.standings_path.c_str(),
                           why.c_str());
                s.standings_damaged = 1;
            }
            vfile_close(st);
        }
        series_compute_round_rankings(&s);
        g_series.push_back(s);
    }
}

// The first participant not yet placed that rides with plate (compared as text).
static int robot_participant(const Series &s, const char *plate, const int *placed) {
    char text[16];
    for (int p = 0; p < s.rider_count; p++) {
        snprintf(text, sizeof text, "%d", s.plates[(size_t)p]);
        if (!placed[p] && strcmp(text, plate) == 0) return p;
    }
    return -1;
}

// Records the result only when the active event is the next one to complete (its index equals
// completed); otherwise the active event is dropped. Final results are used when the session has
// them, else the live standings. Positions are handed out in list order to matched bikes only. For
// example, with N = 3 and a final list of plate 7, the local rider, then an unknown plate, the
// robot with plate 7 gets 0, participant 3 gets 1, and the others stay at 3.
void record_series_event() {
    int si = g_active_series, ei = g_active_event;
    if (si < 0 || si >= (int)g_series.size()) return;
    Series &s = g_series[(size_t)si];
    if (ei < 0 || ei >= (int)s.events.size() || s.completed != ei || !series_participants(s)) {
        g_active_series = g_active_event = -1;
        return;
    }
    SeriesEvent &ev = s.events[(size_t)ei];
    int n = s.rider_count, over = g_session.results_final;
    int placed[SERIES_SLOTS] = {};
    for (int p = 0; p <= n; p++) ev.results[p] = n;
    int count = over ? g_session.result_count : g_session.standing_count, next = 0;
    for (int k = 0; k < count; k++) {
        int slot = over ? g_session.results[k].slot : g_session.standings[k].slot;
        const Bike *b = slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
        if (!b) continue;
        int p = -1;
        if (g_session.kind[slot] == RACER_LOCAL) {
            // Before the results are final, the local rider is placed only after finishing with no
            // cutting penalty.
            if (over || (b->timing.finished && cutting_penalty(b) == 0)) p = n;
        } else {
            p = robot_participant(s, b->plate, placed);
        }
        // Each participant takes only its first entry in the list, such as the local rider
        // appearing twice.
        if (p < 0 || placed[p]) continue;
        placed[p] = 1;
        ev.results[p] = next++;
    }
    // The rankings are recomputed before the rewrite, and the active indices are cleared so the
    // same event is not recorded twice.
    s.completed = ei + 1;
    series_compute_round_rankings(&s);
    g_active_series = g_active_event = -1;
    rewrite_standings(&s);
}

// Sets completed to 0 and rewrites the standings as an empty file. Old results stay in the events
// but are ignored. Returns whether the rewrite succeeded.
int reset_series_points(int series) {
    if (series < 0 || series >= (int)g_series.size()) return 0;
    Series &s = g_series[(size_t)series];
    // An entered event of this series is dropped with its points.
    if (g_active_series == series) g_active_series = g_active_event = -1;
    reset_series(&s);
    return rewrite_standings(&s);
}
