// The text overlay: the results table with its penalty lines, the statistics lines and the
// newest on-screen messages.
#include "bike/bike.h"
#include "data/tick.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/track.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/ui_gl.h"
#include "ui/widgets.h"

#include <cstdio>

// Draws the text overlay: a results table once the first listed racer has finished, then a column
// of statistics lines beside or under it, ending with the newest messages. The hud_* helpers are
// pure formatters for penalties, frame rate, drawing counts, ping and message ring slots. Drawing
// reads g_session and g_track, and reaches settings and counters only through g_hud_hooks,
// skipping any hook that is null. hud_draw_overlay reads the longest frame time for the FPS line
// before hud_frame_times_reset clears it. g_hud_render_max keeps running maxima across frames
// until hud_render_stats_reset. All lines are placed with text_origin inside one 50-line text
// grid.
std::string hud_penalty_line(const char *plate, int laps_lost, double seconds) {
    char s[256];
    std::string line;
    snprintf(s, sizeof s, "%3s penalized ", plate ? plate : "");
    line = s;
    if (laps_lost > 0) {
        snprintf(s, sizeof s, "%d %s ", laps_lost, laps_lost == 1 ? "lap" : "laps");
        line += s;
    }
    snprintf(s, sizeof s, "%.2f seconds for cutting track", seconds);
    return line + s;
}

// A longest frame of 0.02 seconds gives 50. Very short times are capped at 1e9, and NaN, zero or
// negative values give 0.
int hud_fps(double longest) {
    // Before a frame was measured there is no rate to show.
    if (!(longest > 0)) return 0;
    double f = 1 / longest;
    return f > 1e9 ? 1000000000 : (int)f;
}

// The highest count seen for each statistic, in the order of hud_render_stat_lines' names; cleared
// by hud_render_stats_reset.
int g_hud_render_max[6];

void hud_render_stats_reset() {
    for (int &m : g_hud_render_max) m = 0;
}

std::vector<std::string> hud_render_stat_lines(const int counts[6], int maxima[6]) {
    static const char *const names[6] = {"Ground polygons", "Model polygons",  "Billboards",
                                         "Decals",          "Texture Changes", "Shader Changes"};
    std::vector<std::string> lines;
    char s[96];
    for (int i = 0; i < 6; i++) {
        // Raises the maximum before printing, so a line's max is never below its count.
        if (counts[i] > maxima[i]) maxima[i] = counts[i];
        snprintf(s, sizeof s, "%s - %d max=%d", names[i], counts[i], maxima[i]);
        lines.push_back(s);
    }
    return lines;
}

std::string hud_ping_text(int ping_ticks, int server_tick, int tick, double dt) {
    char s[96];
    // Ticks become truncated milliseconds: 5 ping ticks at dt 0.01 are 50 ms. The offset is the
    // server tick minus ours, negative when ours is ahead.
    snprintf(s, sizeof s, "Ping - %dms (%dms offset)", (int)(ping_ticks * dt * 1000),
             (int)((server_tick - tick) * dt * 1000));
    return s;
}

// Gives at most the 5 newest ring slots before w, oldest first, wrapped into 0..999: w = 2 with k
// = 3 gives 999, 0, 1. A k of 0 or less gives none.
std::vector<int> hud_message_lines(int w, int k) {
    std::vector<int> lines;
    if (k > 5) k = 5;
    for (int i = k; i >= 1; i--) lines.push_back((((w - i) % 1000) + 1000) % 1000);
    return lines;
}

namespace {

const Bike *bike_in(int slot) {
    return slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
}

int gate_tick_of(int slot, int i, void *) {
    const Bike *b = bike_in(slot);
    return b ? gate_tick(b, i) : -1;
}

double lap_seconds(int lap, void *ctx) {
    return lap_time((const Bike *)ctx, &g_track.timing, lap, g_session.start_tick);
}

// The table with its top-left at (x, y) in grid lines, the backgrounds first so that all
// its text goes out as one batch; 1 when it was drawn.
int draw_results(int slot, float x, float y) {
    // Final results are copied from g_session.results; otherwise the live standings are used.
    std::vector<Standing> list;
    int final_results = g_session.results_final;
    if (final_results)
        for (int i = 0; i < g_session.result_count; i++)
            list.push_back({g_session.results[i].slot, g_session.results[i].gate_index,
                            g_session.results[i].tick});
    else
        list.assign(g_session.standings, g_session.standings + g_session.standing_count);
    if (list.empty()) return 0;
    const Bike *first = bike_in(list[0].slot);
    // No table is drawn until the first listed racer has finished.
    if (!first || !first->timing.finished) return 0;
    const TrackTiming &timing = g_track.timing;
    int count = (int)list.size();
    x += 0.25f;
    y -= 0.25f;
    fill_rect(WidgetColour{0, 0, 0, 0.25f}, x, y + 1, x + 17, y - 0.5f);
    float row_y = y - 1;
    int shown = 0;
    // Shades every second finished rider's row. Unfinished riders get no row, here or below, so
    // the shading stays aligned with the text.
    for (int j = 0; j < count; j++) {
        const Bike *b = bike_in(list[j].slot);
        if (!b || !b->timing.finished) continue;
        if (++shown % 2 == 0) fill_rect(WidgetColour{1, 1, 1, 0.25f}, x, row_y, x + 17, row_y + 1);
        row_y -= 1;
    }

    text_origin(x, y, 1);
    text_draw_centered_shadowed(1, 1, 1, 1, 0, 17,
                                final_results ? "Final Results" : "Unofficial Results");
    static const struct {
        const char *text;
        float x0, x1;
    } heads[] = {{"No.", 0, 4},
                 {"Lap", 4, 8.5f},
                 {"Gap", 8.5f, 19},
                 {"Best Time", 19, 29},
                 {"BLap", 29, 34}};
    text_origin(x, y - 0.5f, 0.5f);
    for (const auto &h : heads) text_draw_centered_shadowed(1, 1, 1, 1, h.x0, h.x1, h.text);
    y -= 1;
    for (int j = 0; j < count; j++) {
        const Bike *b = bike_in(list[j].slot);
        if (!b || !b->timing.finished) continue;
        text_origin(x, y, 1);
        // The viewed rider's row is bright white; the others are dimmer.
        float c = list[j].slot == slot ? 1.0f : 0.75f;
        char cell[64];
        snprintf(cell, sizeof cell, "%3s", b->plate);
        text_draw_right(c, c, c, 1, 2, cell);
        snprintf(cell, sizeof cell, "L%d",
                 hud_laps_for_gate(list[j].gate_index, timing.first_count, timing.normal_count));
        text_draw_right(c, c, c, 1, 4.25f, cell);
        // hud_gap_ticks is negative behind the racer ahead, so it is negated. The first row and
        // any unknown gap show 0.
        int gap = j > 0 ? -hud_gap_ticks(list.data(), count, j, gate_tick_of, nullptr) : 0;
        snprintf(cell, sizeof cell, "%7.3f", (gap > 0 ? gap : 0) * kTickSeconds);
        text_draw_right(c, c, c, 1, 9, cell);
        int lap = 0;
        // Best lap over laps 2 onward, with its lap number in brackets; with none it prints
        // 0:00.000 and (0).
        double best = hud_best_lap(laps_completed(b, &timing), lap_seconds, (void *)b, &lap);
        text_draw_right(c, c, c, 1, 14.5f, hud_time_text(best, 1).c_str());
        snprintf(cell, sizeof cell, "(%d)", lap);
        text_draw_right(c, c, c, 1, 17, cell);
        y -= 1;
    }
    if (final_results) {
        // Total time runs from the session start to the first listed racer's standing tick.
        double total = (list[0].tick - g_session.start_tick) * kTickSeconds;
        text_origin(x, y, 1);
        text_draw_shadowed(0.75f, 0.75f, 0.75f, 1,
                           ("Total Race Time: " + hud_time_text(total, 1)).c_str());
        y -= 2;
        for (int j = 0; j < count; j++) {
            const Bike *b = bike_in(list[j].slot);
            if (!b || b->timing.gate_ticks.empty()) continue;
            int t = b->timing.gate_ticks.back();
            // A standing tick later than the rider's last gate tick gives a penalty line. Its
            // seconds are the difference, and the laps lost are completed laps minus those the
            // standing's gate counts.
            if (t < list[j].tick) {
                int lost =
                    laps_completed(b, &timing) -
                    hud_laps_for_gate(list[j].gate_index, timing.first_count, timing.normal_count);
                std::string line =
                    hud_penalty_line(b->plate, lost, (list[j].tick - t) * kTickSeconds);
                text_origin(x, y, 0.5f);
                text_draw_shadowed(1, 0, 0, 1, line.c_str());
            }
            // Each rider with gate ticks takes half a line, whether or not a penalty line was
            // drawn.
            y -= 0.5f;
        }
    }
    text_origin(0, 0, 1);
    return 1;
}

// One statistics line at the column's next line.
void stat_line(float x, float *y, const char *text) {
    text_origin(x, *y, 1);
    text_draw_shadowed_white(text);
    *y -= 1;
}

// The frame rate line shows while its setting is on.
int fps_shown() {
    const HudHooks &h = g_hud_hooks;
    return h.draw_fps && h.draw_fps();
}

// The drawing statistics show when asked for and counted.
int stats_shown() {
    const HudHooks &h = g_hud_hooks;
    return h.draw_render_stats && h.draw_render_stats() && h.render_counts;
}

// The ping line shows for a racer while a socket is open.
int ping_shown() {
    const HudHooks &h = g_hud_hooks;
    // Needs the ping setting on, an open socket and a hook naming the local slot.
    if (!(h.draw_ping && h.draw_ping() && h.socket_open && h.socket_open() && h.my_slot)) return 0;
    int me = h.my_slot();
    return me >= 0 && me < MAX_RACERS;
}

} // namespace

// Returns 1 only when none of the FPS, statistics and ping lines would show.
int hud_overlay_stands() {
    return !fps_shown() && !stats_shown() && !ping_shown();
}

void hud_frame_times_reset() {
    const HudHooks &h = g_hud_hooks;
    if (h.frame_time_longest) *h.frame_time_longest = 0;
    if (h.frame_time_shortest) *h.frame_time_shortest = 1.0;
}

void hud_draw_overlay(int slot) {
    if (!gl.loaded) return;
    const HudHooks &h = g_hud_hooks;
    ui_state_begin();
    text_grid_begin(50);
    // After a table the statistics stand beside it, from the top.
    float x = draw_results(slot, 0, 0) ? 17.5f : 0, y = 0;
    char line[160];
    // Read before the reset below, so it covers the frames since the previous reset.
    int fps = hud_fps(h.frame_time_longest ? *h.frame_time_longest : 0);
    if (fps_shown()) {
        snprintf(line, sizeof line, "FPS - %d", fps);
        stat_line(x, &y, line);
    }
    hud_frame_times_reset();
    if (h.draw_time && h.draw_time()) {
        // Time counts from the session start; before the start it shows 0:00.0.
        int ticks = g_session.tick - g_session.start_tick;
        std::string t = hud_time_text((ticks > 0 ? ticks : 0) * kTickSeconds, 0);
        snprintf(line, sizeof line, "Time - %s ", t.c_str());
        stat_line(x, &y, line);
    }
    if (ping_shown()) {
        int me = h.my_slot();
        stat_line(x, &y,
                  hud_ping_text(h.ping_ticks ? h.ping_ticks(me) : 0,
                                h.server_tick ? h.server_tick() : 0, g_session.tick, kTickSeconds)
                      .c_str());
    }
    if (stats_shown()) {
        int counts[6] = {0, 0, 0, 0, 0, 0};
        // The hook fills the six counts in the order of the statistic names.
        h.render_counts(counts);
        for (const std::string &l : hud_render_stat_lines(counts, g_hud_render_max))
            stat_line(x, &y, l.c_str());
    }
    // All three message hooks are needed; the lines come oldest first from hud_message_lines.
    if (h.message_count && h.message_write_index && h.message_at)
        for (int i : hud_message_lines(h.message_write_index(), h.message_count()))
            stat_line(x, &y, h.message_at(i));
    text_origin(0, 0, 1);
    text_grid_end();
    ui_state_end();
}
