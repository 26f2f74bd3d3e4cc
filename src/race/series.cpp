// Points series rules over the plain series records: grids, round rankings, championship
// points, the standings order and cells, and the start of the next event.
#include "race/series.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "race/standings.h"

#include <algorithm>
#include <cstdio>
#include <string>

std::vector<Series> g_series;
int g_active_series = -1, g_active_event = -1;
int g_selected_series = -1;
SeriesHooks g_series_hooks;

int series_participants(const Series &s) {
    int n = s.rider_count;
    if (n < 0 || n + 1 > SERIES_SLOTS || (int)s.plates.size() < n) return 0;
    return n + 1;
}

// Events with results, within the event list.
static int completed_events(const Series &s) {
    int c = s.completed, e = (int)s.events.size();
    return c < 0 ? 0 : c > e ? e : c;
}

// A finishing position as the tables index it: anything outside 0 .. n - 1 is unplaced (n).
static int placed(int position, int n) {
    return position >= 0 && position < n ? position : n;
}

static void say(char *why, int why_size, const char *text) {
    if (why && why_size > 0) snprintf(why, (size_t)why_size, "%s", text);
}

int series_grid_order(int rider_count, int order[SERIES_GRID_LARGE]) {
    if (rider_count < 15) {
        for (int j = 0; j < SERIES_GRID_SMALL; j++) order[j] = 6 + 2 * j;
        return SERIES_GRID_SMALL;
    }
    // The middle of the grid first, spreading out to both sides, then the back rows.
    for (int j = 0; j < 20; j++) order[j] = j % 2 == 0 ? 10 + j / 2 : 9 - j / 2;
    for (int j = 20; j < SERIES_GRID_LARGE; j++) order[j] = j;
    return SERIES_GRID_LARGE;
}

static int participant_code(const Series &s, int p) {
    return p < s.rider_count ? SERIES_ROBOT_CODE + s.plates[(size_t)p] : SERIES_LOCAL_CODE;
}

int series_event_lineup(const Series &s, int lineup[SERIES_SLOTS], char *why, int why_size) {
    say(why, why_size, "");
    for (int i = 0; i < SERIES_SLOTS; i++) lineup[i] = 0;
    int done = completed_events(s);
    if (done >= (int)s.events.size()) return 0;
    int parts = series_participants(s);
    if (parts == 0) {
        char text[256];
        snprintf(text, sizeof text, "Series %.150s has a bad list of riders", s.title.c_str());
        say(why, why_size, text);
        return 0;
    }
    int order[SERIES_GRID_LARGE];
    int slots = series_grid_order(s.rider_count, order);
    // A series that cannot grid every event is refused from its first one, so that it never
    // stops half way.
    if (parts > slots) {
        char text[256];
        snprintf(text, sizeof text, "Series %.150s has %d riders: its grid holds %d",
                 s.title.c_str(), parts, slots);
        say(why, why_size, text);
        return 0;
    }
    if (done == 0) {
        for (int p = 0; p < parts; p++) lineup[p] = participant_code(s, p);
        return 1;
    }
    // The previous event's last takes the first grid slot, its winner the last.
    const SeriesEvent &prev = s.events[(size_t)done - 1];
    int n = s.rider_count, j = 0;
    for (int position = n; position >= 0; position--)
        for (int p = 0; p < parts; p++)
            if (placed(prev.results[p], n) == position) lineup[order[j++]] = participant_code(s, p);
    return 1;
}

void series_compute_round_rankings(Series *s) {
    int parts = series_participants(*s);
    if (parts == 0) return;
    int n = s->rider_count, done = completed_events(*s);
    // 64-bit totals: no points table can reach a value that a round's ranking would mistake.
    long long total[SERIES_SLOTS] = {};
    for (int e = 0; e < done; e++) {
        SeriesEvent &ev = s->events[(size_t)e];
        for (int p = 0; p < parts; p++) total[p] += ev.moto_points[placed(ev.results[p], n)];
        if (ev.round_points[0] == 0) continue;
        // The round closes: highest moto total first, ties to the better finish here.
        int taken[SERIES_SLOTS] = {};
        for (int k = 0; k < parts; k++) {
            int best = -1;
            for (int p = 0; p < parts; p++) {
                if (taken[p]) continue;
                if (best < 0 || total[p] > total[best] ||
                    (total[p] == total[best] &&
                     placed(ev.results[p], n) < placed(ev.results[best], n)))
                    best = p;
            }
            taken[best] = 1;
            ev.round_ranking[best] = k;
        }
        // The next round starts even.
        for (int p = 0; p < parts; p++) total[p] = 0;
    }
}

// Round points at a round position, none outside the table.
static int round_points_at(const SeriesEvent &ev, int position) {
    return position >= 0 && position < SERIES_SLOTS ? ev.round_points[position] : 0;
}

void series_championship_points(const Series &s, int totals[SERIES_SLOTS]) {
    for (int p = 0; p < SERIES_SLOTS; p++) totals[p] = 0;
    int parts = series_participants(s), done = completed_events(s);
    for (int e = 0; e < done; e++) {
        const SeriesEvent &ev = s.events[(size_t)e];
        if (ev.round_points[0] == 0) continue;
        for (int p = 0; p < parts; p++) totals[p] += round_points_at(ev, ev.round_ranking[p]);
    }
}

int series_standings_order(const Series &s, int order[SERIES_SLOTS]) {
    int parts = series_participants(s), done = completed_events(s);
    int totals[SERIES_SLOTS];
    series_championship_points(s, totals);
    const SeriesEvent *latest = nullptr; // the latest completed round's closing event
    for (int e = 0; e < done; e++)
        if (s.events[(size_t)e].round_points[0] != 0) latest = &s.events[(size_t)e];
    for (int p = 0; p < parts; p++) order[p] = p;
    std::stable_sort(order, order + parts, [&](int a, int b) {
        if (totals[a] != totals[b]) return totals[a] > totals[b];
        return latest && latest->round_ranking[a] < latest->round_ranking[b];
    });
    return parts;
}

std::vector<SeriesRound> series_rounds(const Series &s) {
    std::vector<SeriesRound> rounds;
    int first = 0, e = (int)s.events.size();
    for (int i = 0; i < e; i++) {
        if (s.events[(size_t)i].round_points[0] == 0) continue;
        rounds.push_back(SeriesRound{first, i - first + 1, 1});
        first = i + 1;
    }
    if (first < e) rounds.push_back(SeriesRound{first, e - first, 0});
    return rounds;
}

void series_round_cell(const Series &s, const SeriesRound &r, int participant, char *out,
                       int size) {
    if (!out || size <= 0) return;
    snprintf(out, (size_t)size, "-");
    int parts = series_participants(s), done = completed_events(s), e = (int)s.events.size();
    if (participant < 0 || participant >= parts || r.first < 0 || r.count < 1 ||
        r.first + r.count > e)
        return;
    int n = s.rider_count, last = r.first + r.count - 1;
    // Finishing positions are shown counted from 1.
    auto shown = [&](int event) {
        return placed(s.events[(size_t)event].results[participant], n) + 1;
    };
    if (r.closed && last < done) {
        const SeriesEvent &closing = s.events[(size_t)last];
        std::string text =
            std::to_string(round_points_at(closing, closing.round_ranking[participant])) + " (";
        for (int i = r.first; i <= last; i++) {
            if (i > r.first) text += "-";
            text += std::to_string(shown(i));
        }
        text += ")";
        snprintf(out, (size_t)size, "%s", text.c_str());
    } else if (r.count == 2 && r.first < done) {
        snprintf(out, (size_t)size, "- (%d-)", shown(r.first));
    }
}

void reset_series(Series *s) {
    s->completed = 0;
}

int start_next_event(int series, int enter, char *why, int why_size) {
    say(why, why_size, "");
    if (series < 0 || series >= (int)g_series.size()) return 0;
    const Series &s = g_series[(size_t)series];
    int lineup[SERIES_SLOTS];
    if (!series_event_lineup(s, lineup, why, why_size)) return 0;
    // The running event's result is entered before the next event is chosen (the reset
    // would enter it too, but after the choice): practising the series being raced then
    // starts the event after the recorded one.
    enter_series_results();
    if (!series_event_lineup(s, lineup, why, why_size)) return 0;
    int index = completed_events(s);
    const SeriesEvent &ev = s.events[(size_t)index];
    if (g_series_hooks.leave_server) g_series_hooks.leave_server();
    int time_limit = (int)(ev.minutes * 60 / kTickSeconds);
    int ok = g_series_hooks.reset_event &&
             g_series_hooks.reset_event(lineup, ev.track, time_limit, ev.laps, s.skill);
    // The reset has entered any result still pending; the new event counts only when
    // entered.
    g_active_series = ok && enter ? series : -1;
    g_active_event = ok && enter ? index : -1;
    return ok;
}
