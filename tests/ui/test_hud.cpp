// The heads-up display's rules (needle, gear cell, gap, best lap, lapping bar, lean band,
// start text, penalty lines, messages) and the gauges drawn over the recording GL stand-in.
#include "bike/bike.h"
#include "bike/drive_train.h"
#include "race/series.h"
#include "race/session.h"
#include "track/track.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/ui_gl.h"
#include "../render/fake_gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

const double kDt = 1.0 / 128;

TEST(HudRules, NeedleAnglesAndGearCells) {
    EXPECT_FLOAT_EQ(hud_needle_degrees(0), -135);
    EXPECT_FLOAT_EQ(hud_needle_degrees(8000), 0);
    EXPECT_FLOAT_EQ(hud_needle_degrees(16000), 135);
    struct Case {
        int gear, column, row;
    } cases[] = {{0, 0, 0}, {4, 1, 1}, {5, 2, 1}, {8, 2, 2}, {9, 0, 0}, {-1, 2, 2}};
    for (const Case &c : cases) {
        int col = -9, row = -9;
        hud_gear_cell(c.gear, &col, &row);
        EXPECT_EQ(col, c.column) << c.gear;
        EXPECT_EQ(row, c.row) << c.gear;
    }
}

TEST(HudRules, TimesLapsAndRaceLength) {
    EXPECT_EQ(hud_time_text(83.456, 0), "1:23.4");
    EXPECT_EQ(hud_time_text(83.456, 1), "1:23.456");
    EXPECT_EQ(hud_time_text(0, 1), "0:00.000");
    // Laps from the gate index, also for timing without a normal lap.
    struct Case {
        int gate, first, normal, laps;
    } cases[] = {{3, 4, 10, 0}, {4, 4, 10, 1}, {23, 4, 10, 2}, {24, 4, 10, 3},
                 {2, 4, 0, 0},  {4, 4, 0, 1},  {9, 4, 0, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(hud_laps_for_gate(c.gate, c.first, c.normal), c.laps)
            << c.gate << " " << c.normal;
    EXPECT_EQ(hud_race_length_text(0, 5, kDt), "5 laps");
    EXPECT_EQ(hud_race_length_text(128 * 59, 5, kDt), "5 laps");
    EXPECT_EQ(hud_race_length_text(128 * 600, 0, kDt), "10 minutes");
    EXPECT_EQ(hud_race_length_text(128 * 630, 2, kDt), "11 minutes + 2 laps");
}

// Gate ticks by (slot, gate).
std::map<std::pair<int, int>, int> g_ticks;
int tick_of(int slot, int i, void *) {
    auto it = g_ticks.find({slot, i});
    return it == g_ticks.end() ? -1 : it->second;
}
const char *plate_of(int slot, void *) {
    static const char *plates[] = {"7", "12", "123456", "99"};
    return slot >= 0 && slot < 4 ? plates[slot] : "";
}

TEST(HudRules, GapSignsForLeaderFollowerAndLoneRacer) {
    g_ticks = {{{0, 4}, 1000}, {{1, 4}, 1128}};
    // Same gate: the entry ticks; a different gate: the ticks at the lower gate.
    Standing same[2] = {{0, 5, 1000}, {1, 5, 1064}};
    EXPECT_EQ(hud_gap_ticks(same, 2, 0, tick_of, nullptr), 64);
    EXPECT_EQ(hud_gap_ticks(same, 2, 1, tick_of, nullptr), -64);
    Standing apart[2] = {{0, 7, 1500}, {1, 5, 1128}};
    EXPECT_EQ(hud_gap_ticks(apart, 2, 0, tick_of, nullptr), 128);
    EXPECT_EQ(hud_gap_ticks(apart, 2, 1, tick_of, nullptr), -128);
    EXPECT_EQ(hud_gap_ticks(same, 1, 0, tick_of, nullptr), 0);
    // Not listed, or a tick below 1: no gap.
    EXPECT_EQ(hud_gap_ticks(same, 2, 2, tick_of, nullptr), 0);
    Standing early[2] = {{0, 1, 0}, {1, 1, 30}};
    EXPECT_EQ(hud_gap_ticks(early, 2, 1, tick_of, nullptr), 0);
    EXPECT_EQ(hud_viewed_position(same, 2, 1), 1);
    EXPECT_EQ(hud_viewed_position(same, 2, 9), 2);
}

double g_laps[8];
double lap_of(int lap, void *) {
    return g_laps[lap];
}

TEST(HudRules, BestLapSkipsTheFirstLapAndZeroTimes) {
    int lap = -1;
    double l1[8] = {0, 50, 0, 0};
    memcpy(g_laps, l1, sizeof l1);
    EXPECT_EQ(hud_best_lap(1, lap_of, nullptr, &lap), 0);
    EXPECT_EQ(lap, 0);
    double l2[8] = {0, 20, 41, 0, 39.5, 39.5, 40};
    memcpy(g_laps, l2, sizeof l2);
    EXPECT_DOUBLE_EQ(hud_best_lap(6, lap_of, nullptr, &lap), 39.5);
    EXPECT_EQ(lap, 4); // the earlier on ties; lap 1 and lap 3's 0 never count
}

TEST(HudRules, LappingBarListsRacersWithinThreeSeconds) {
    // F = 4, N = 10. The viewed racer (slot 1) passed gate 23 at tick 2000 and has gate
    // index 25 (last gate 24 at 2200). Slot 0 has gate index 34: its last gate 33 is the
    // same place as gate 23, one lap on.
    struct Case {
        double after; // seconds slot 0 passed after the viewed racer
        int listed;
    } cases[] = {{2.5, 1}, {3.5, 0}, {3.0, 1}, {0, 0}};
    for (const Case &c : cases) {
        g_ticks = {{{1, 23}, 2000}};
        int other = 2000 + (int)(c.after * 128);
        Standing list[3] = {{0, 34, other}, {3, 30, other - 10}, {1, 25, 2200}};
        std::string text = hud_lapping_text(list, 3, 2, 4, 10, tick_of, nullptr, plate_of, kDt);
        if (c.listed) {
            char want[64];
            snprintf(want, sizeof want, " 7 (%.1f) ", c.after);
            EXPECT_EQ(text, want) << c.after;
        } else {
            EXPECT_EQ(text, "") << c.after;
        }
    }
    Standing list[2] = {{0, 34, 2320}, {1, 25, 2200}};
    g_ticks = {{{1, 23}, 2000}};
    EXPECT_EQ(hud_lapping_text(list, 2, 1, 4, 10, tick_of, nullptr, plate_of, kDt), " 7 (2.5) ");
    EXPECT_EQ(hud_lapping_text(list, 1, 0, 4, 10, tick_of, nullptr, plate_of, kDt), "");
    // No normal lap: no warning (and no division).
    EXPECT_EQ(hud_lapping_text(list, 2, 1, 4, 0, tick_of, nullptr, plate_of, kDt), "");
    // The viewed racer still on the first lap (h < F): nothing.
    Standing early[2] = {{0, 14, 2320}, {1, 3, 2200}};
    EXPECT_EQ(hud_lapping_text(early, 2, 1, 4, 10, tick_of, nullptr, plate_of, kDt), "");
}

TEST(HudRules, LeanBandUprightDarkAndRed) {
    float a, b;
    int n, red;
    EXPECT_EQ(hud_lean_band(0, &a, &b, &n, &red), 0);
    const float deg = 3.14159265f / 180;
    ASSERT_EQ(hud_lean_band(30 * deg, &a, &b, &n, &red), 1);
    EXPECT_EQ(red, 0);
    EXPECT_NEAR(a, -60 * deg, 1e-5);
    EXPECT_NEAR(b, -90 * deg, 1e-5);
    EXPECT_EQ(n, (int)(30 * deg * 9.867606471697512));
    ASSERT_EQ(hud_lean_band(-40 * deg, &a, &b, &n, &red), 1);
    EXPECT_EQ(red, 1);
    EXPECT_NEAR(a, 90 * deg, 1e-5);
    EXPECT_NEAR(b, 50 * deg, 1e-5);
    hud_lean_band(37 * deg, &a, &b, &n, &red);
    EXPECT_EQ(red, 1);
    hud_lean_band(35 * deg, &a, &b, &n, &red);
    EXPECT_EQ(red, 0);
}

TEST(HudRules, StartTextFpsPenaltiesAndMessages) {
    EXPECT_FLOAT_EQ(hud_start_alpha(1.9f), 1);
    EXPECT_FLOAT_EQ(hud_start_alpha(2.5f), 0.5f);
    EXPECT_FLOAT_EQ(hud_start_alpha(3), 0);
    EXPECT_EQ(hud_fps(0), 0);
    EXPECT_EQ(hud_fps(0.02), 50);
    EXPECT_EQ(hud_penalty_line("7", 1, 2.5), "  7 penalized 1 lap 2.50 seconds for cutting track");
    EXPECT_EQ(hud_penalty_line("123", 2, 0.25),
              "123 penalized 2 laps 0.25 seconds for cutting track");
    EXPECT_EQ(hud_penalty_line("12", 0, 4), " 12 penalized 4.00 seconds for cutting track");
    EXPECT_EQ(hud_message_lines(2, 5), (std::vector<int>{997, 998, 999, 0, 1}));
    EXPECT_EQ(hud_message_lines(500, 2), (std::vector<int>{498, 499}));
    EXPECT_EQ(hud_message_lines(0, 9).size(), 5u);
    EXPECT_TRUE(hud_message_lines(3, 0).empty());
}

// The gauges of a lone racer over the recorder: dial, needle, gear cell and pit board.
class HudDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(fake_gl_start(), 1);
        g_ui_view.tan_x = 1.0f;
        g_ui_view.tan_y = 0.75f;
        bike_.reset(new Bike());
        strcpy(bike_->plate, "42");
        g_session.bike[3] = bike_.get();
        g_session.standings[0] = Standing{3, 0, 0};
        g_session.standing_count = 1;
        g_session.tick = 1000; // past the start text
        g_hud_textures = HudTextures{11, 12, 13};
    }
    void TearDown() override {
        g_session.bike[3] = nullptr;
        g_session.standing_count = 0;
        g_session.tick = 0;
        g_hud_textures = HudTextures();
        g_ui_view = UiView();
        fake_gl_stop();
    }
    // The needle's tip relative to the dial centre, in dial units.
    void needle_tip(float *dx, float *dy) {
        float s = 0.23340251273656992f * 0.75f;
        float cx = 1 - s, cy = -0.75f + s;
        for (const FakePrim &p : g_fake.prims)
            if (p.mode == GL_TRIANGLES && p.v.size() == 3 && p.v[0].rgba[0] == 0.75f) {
                *dx = (p.v[0].x - cx) / s;
                *dy = (p.v[0].y - cy) / s;
                return;
            }
        ADD_FAILURE() << "no needle";
    }
    std::unique_ptr<Bike> bike_;
};

TEST_F(HudDraw, NeedleFollowsTheRpmAndTheGearCellTheGear) {
    struct Case {
        double rpm;
        float dx, dy;
    } cases[] = {{8000, 0, 0.75f},
                 {0, -0.75f * 0.70710678f, -0.75f * 0.70710678f},
                 {16000, 0.75f * 0.70710678f, -0.75f * 0.70710678f}};
    for (const Case &c : cases) {
        ASSERT_EQ(fake_gl_start(), 1);
        bike_->engine_speed = (float)engine_speed_from_rpm(c.rpm);
        bike_->gear = 4;
        hud_draw_gauges(3);
        float dx = 9, dy = 9;
        needle_tip(&dx, &dy);
        EXPECT_NEAR(dx, c.dx, 1e-3) << c.rpm;
        EXPECT_NEAR(dy, c.dy, 1e-3) << c.rpm;
        EXPECT_EQ(g_fake.depth, 0);
        EXPECT_EQ(g_fake.attrib_depth, 0);
    }
    // The dial fills the bottom-right corner; the gear cell is (1, 1) of the shifter.
    int dial = 0, gear = 0, board = 0;
    for (const FakePrim &p : g_fake.prims) {
        if (p.texture == 11) {
            dial++;
            EXPECT_NEAR(p.v[2].x, 1, 1e-5);
            EXPECT_NEAR(p.v[2].y, -0.75f, 1e-5);
        }
        if (p.texture == 12) {
            gear++;
            EXPECT_NEAR(p.v[0].s, 1 / 3.f, 1e-6);
            EXPECT_NEAR(p.v[0].t, 1 / 3.f, 1e-6);
            EXPECT_NEAR(p.v[2].s, 2 / 3.f, 1e-6);
            EXPECT_NEAR(p.v[2].t, 2 / 3.f, 1e-6);
        }
        if (p.texture == 13) {
            board++;
            EXPECT_NEAR(p.v[0].x, -1, 1e-5); // left edge of the screen
            EXPECT_NEAR(p.v[0].t, 0.1875f, 1e-6);
            EXPECT_NEAR(p.v[1].t, 0.875f, 1e-6);
        }
    }
    EXPECT_EQ(dial, 1);
    EXPECT_EQ(gear, 1);
    EXPECT_EQ(board, 1);
}

TEST_F(HudDraw, NoBikeNoGaugesAndAloneNoLappingBar) {
    hud_draw_gauges(5);
    EXPECT_TRUE(g_fake.prims.empty());
    hud_draw_gauges(3);
    for (const FakePrim &p : g_fake.prims)
        for (const FakeVertex &v : p.v)
            EXPECT_FALSE(v.rgba[2] == 1 && v.rgba[0] == 0) << "blue bar";
}

} // namespace

namespace {

double g_longest = 0.02, g_shortest = 0.01;
int fps_on() {
    return 1;
}
int three() {
    return 3;
}
int write_at_one() {
    return 1;
}
const char *ring_line(int i) {
    static const char *names[] = {"zero", "one"};
    return i == 999 ? "last" : i == 998 ? "before" : names[i % 2];
}

// The start text: the track's name and the race length, or a series event's title alone;
// gone from 3 s on.
TEST_F(HudDraw, StartTextNamesTheTrackOrTheSeriesEvent) {
    font_clear(&g_text_font);
    g_text_font.texture = 5;
    for (int k = 0; k < 128; k++) g_text_font.advance[k] = 0.5f;
    g_track.loaded = 1;
    snprintf(g_track.title, sizeof g_track.title, "%s", "Rabbit Hill");
    g_session.laps = 5;
    g_session.time_limit = 0;
    Series series;
    series.events.resize(2);
    series.events[1].title = "Round 2";
    // Lines of opaque white text (the shadows are black at half the alpha).
    auto white_lines = [] {
        int n = 0;
        for (const FakePrim &p : g_fake.prims)
            n += p.texture == 5 && !p.v.empty() && p.v[0].rgba[0] == 1 && p.v[0].rgba[3] == 1;
        return n;
    };
    struct Case {
        int active_series, active_event, tick, lines;
    } cases[] = {{-1, -1, 100, 2}, {0, 1, 100, 1}, {0, 2, 100, 2}, {3, 0, 100, 2}, {-1, -1, 384, 0}};
    for (const Case &c : cases) {
        g_series.assign(1, series);
        g_active_series = c.active_series;
        g_active_event = c.active_event;
        g_session.tick = c.tick;
        ASSERT_EQ(fake_gl_start(), 1);
        hud_draw_gauges(3);
        // The pit board's white text is none: its text is black.
        EXPECT_EQ(white_lines(), c.lines) << c.active_series << " " << c.active_event;
    }
    EXPECT_STREQ(hud_series_event_title(), nullptr);
    g_active_series = 0, g_active_event = 1;
    EXPECT_STREQ(hud_series_event_title(), "Round 2");
    g_series.clear();
    g_active_series = g_active_event = -1;
    g_track.loaded = 0;
    g_track.title[0] = 0;
    font_clear(&g_text_font);
}

// The pit board's lines as drawn: each glyph's s coordinate is set to its own byte, so the
// black runs read back as text (spaces draw nothing). A time trial shows "P" and the time
// trial's own last and best laps; a race its laps, and no lap times before a lap is done.
TEST_F(HudDraw, PitBoardShowsTheTimeTrialsLastAndBestLaps) {
    font_clear(&g_text_font);
    g_text_font.texture = 5;
    for (int k = 0; k < 256; k++) {
        g_text_font.advance[k] = 0.5f;
        g_text_font.glyph[k][0] = (float)k;
    }
    auto black_runs = [] {
        std::vector<std::string> runs;
        for (const FakePrim &p : g_fake.prims) {
            if (p.texture != 5 || p.mode != GL_QUADS || p.v.empty() || p.v[0].rgba[0] != 0 ||
                p.v[0].rgba[3] != 1)
                continue;
            std::string text;
            for (size_t i = 0; i + 3 < p.v.size(); i += 4) text += (char)(int)p.v[i].s;
            runs.push_back(text);
        }
        return runs;
    };
    struct Case {
        int time_trial, last_lap, best_lap;
        std::vector<std::string> lines; // the board's black runs after the plate
    } cases[] = {
        {1, 0, 0, {"P1", "+0.0"}},
        {1, 125 * 128 + 64, 0, {"P1", "+0.0", "Last-2:05.5"}},
        {1, 125 * 128 + 64, 123 * 128, {"P1", "+0.0", "Last-2:05.5", "Best-2:03.0"}},
        {0, 125 * 128 + 64, 123 * 128, {"L1P1", "+0.0"}},
    };
    for (const Case &c : cases) {
        g_session.time_trial = c.time_trial;
        g_session.last_lap = c.last_lap;
        g_session.best_lap = c.best_lap;
        ASSERT_EQ(fake_gl_start(), 1);
        hud_draw_gauges(3);
        std::vector<std::string> runs = black_runs();
        ASSERT_GE(runs.size(), 1u);
        EXPECT_EQ(runs[0], "42");
        std::vector<std::string> board(runs.begin() + 1, runs.end());
        EXPECT_EQ(board, c.lines) << c.time_trial << " " << c.last_lap << " " << c.best_lap;
    }
    g_session.time_trial = g_session.last_lap = g_session.best_lap = 0;
}

// The overlay with a stand-in font: every character is a quad, so lines show as runs.
class HudOverlay : public ::testing::Test {
  protected:
    void SetUp() override {
        font_clear(&g_text_font);
        g_text_font.texture = 5;
        ASSERT_EQ(fake_gl_start(), 1);
        g_hud_hooks = HudHooks();
        g_hud_hooks.draw_fps = fps_on;
        g_hud_hooks.frame_time_longest = &g_longest;
        g_hud_hooks.frame_time_shortest = &g_shortest;
        g_hud_hooks.message_count = three;
        g_hud_hooks.message_write_index = write_at_one;
        g_hud_hooks.message_at = ring_line;
    }
    void TearDown() override {
        font_clear(&g_text_font);
        g_hud_hooks = HudHooks();
        fake_gl_stop();
        for (int k = 0; k < 2; k++) g_session.bike[k] = nullptr;
        g_session.result_count = g_session.standing_count = 0;
        g_session.results_final = 0;
    }
};

TEST_F(HudOverlay, StatisticsAndMessagesOldestFirstThenTheFrameTimesReset) {
    hud_draw_overlay(0);
    EXPECT_EQ(g_fake.depth, 0);
    // Shadow and text per line: "FPS - 50", then "before", "last", "zero".
    ASSERT_EQ(g_fake.prims.size(), 8u);
    size_t lengths[4] = {8, 6, 4, 4};
    const char *texts[4] = {"FPS - 50", "before", "last", "zero"};
    float top = g_fake.prims[1].v[0].y;
    float u = 2 * g_ui_view.tan_y / 50;
    for (int k = 0; k < 4; k++) {
        const FakePrim &text = g_fake.prims[2 * k + 1];
        size_t spaces = 0;
        for (const char *c = texts[k]; *c; c++) spaces += *c == ' ';
        EXPECT_EQ(text.v.size(), 4 * (lengths[k] - spaces)) << texts[k];
        EXPECT_NEAR(text.v[0].y, top - k * u, 1e-5) << texts[k];
    }
    EXPECT_EQ(g_longest, 0);
    EXPECT_EQ(g_shortest, 1.0);
    // Before any frame was measured the rate shows 0 rather than dividing by zero.
    ASSERT_EQ(fake_gl_start(), 1);
    g_hud_hooks.message_count = nullptr;
    hud_draw_overlay(0);
    ASSERT_EQ(g_fake.prims.size(), 2u);
    EXPECT_EQ(g_fake.prims[1].v.size(), 4u * 5); // "FPS - 0"
}

TEST(HudRules, PingTextAndRenderStatisticsKeepTheirMaxima) {
    // 6 ticks of ping, the server 64 ticks ahead: 46 ms, 500 ms offset.
    EXPECT_EQ(hud_ping_text(6, 1064, 1000, 1.0 / 128), "Ping - 46ms (500ms offset)");
    EXPECT_EQ(hud_ping_text(0, 990, 1000, 1.0 / 128), "Ping - 0ms (-78ms offset)");
    int maxima[6] = {0, 0, 0, 0, 0, 0};
    int first[6] = {900, 7000, 12, 0, 40, 3};
    int second[6] = {800, 7100, 12, 0, 30, 5};
    hud_render_stat_lines(first, maxima);
    std::vector<std::string> lines = hud_render_stat_lines(second, maxima);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Ground polygons - 800 max=900");
    EXPECT_EQ(lines[1], "Model polygons - 7100 max=7100");
    EXPECT_EQ(lines[3], "Decals - 0 max=0");
    EXPECT_EQ(lines[4], "Texture Changes - 30 max=40");
    EXPECT_EQ(lines[5], "Shader Changes - 5 max=5");
}

static int slot_three() { return 3; }
static int no_slot() { return 160; }
static int ping_of(int slot) { return slot == 3 ? 13 : 99; }
static void counts_of_frame(int c[6]) {
    for (int i = 0; i < 6; i++) c[i] = 10 + i;
}

// The overlay stands still with the race unless it shows the frame rate, a ping line or the
// drawing statistics; the frame times restart as the overlay's own drawing restarts them.
TEST_F(HudOverlay, StandsWithoutFrameRatePingOrStatistics) {
    g_hud_hooks.draw_ping = fps_on;
    g_hud_hooks.render_counts = counts_of_frame;
    struct Case {
        int (*fps)();
        int (*socket)();
        int (*slot)();
        int (*stats)();
        int stands;
    } cases[] = {
        {nullptr, nullptr, slot_three, nullptr, 1}, {fps_on, nullptr, slot_three, nullptr, 0},
        {nullptr, fps_on, slot_three, nullptr, 0},  {nullptr, fps_on, no_slot, nullptr, 1},
        {nullptr, nullptr, slot_three, fps_on, 0},
    };
    for (const Case &c : cases) {
        g_hud_hooks.draw_fps = c.fps;
        g_hud_hooks.socket_open = c.socket;
        g_hud_hooks.my_slot = c.slot;
        g_hud_hooks.draw_render_stats = c.stats;
        EXPECT_EQ(hud_overlay_stands(), c.stands) << (c.fps != nullptr) << (c.socket != nullptr)
                                                  << (c.slot == slot_three) << (c.stats != nullptr);
    }
    g_longest = 0.05, g_shortest = 0.001;
    hud_frame_times_reset();
    EXPECT_EQ(g_longest, 0);
    EXPECT_EQ(g_shortest, 1.0);
}

// The ping line needs the setting, an open socket and a slot; statistics need "renderstats".
TEST_F(HudOverlay, PingOnlyWithASocketAndASlotStatisticsOnlyWhenAskedFor) {
    g_hud_hooks.draw_fps = nullptr;
    g_hud_hooks.message_count = nullptr;
    g_hud_hooks.draw_ping = fps_on;
    g_hud_hooks.ping_ticks = ping_of;
    g_hud_hooks.render_counts = counts_of_frame;
    struct Case {
        int (*socket)();
        int (*slot)();
        int (*stats)();
        size_t lines;
    } cases[] = {
        {nullptr, slot_three, nullptr, 0}, {fps_on, slot_three, nullptr, 1},
        {fps_on, no_slot, nullptr, 0},     {fps_on, slot_three, fps_on, 7},
        {nullptr, slot_three, fps_on, 6},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(fake_gl_start(), 1);
        g_hud_hooks.socket_open = c.socket;
        g_hud_hooks.my_slot = c.slot;
        g_hud_hooks.draw_render_stats = c.stats;
        hud_render_stats_reset();
        hud_draw_overlay(0);
        // A shadow and a text quad batch per line.
        EXPECT_EQ(g_fake.prims.size(), 2 * c.lines) << c.lines;
    }
    EXPECT_EQ(g_hud_render_max[5], 15);
}

TEST_F(HudOverlay, FinalResultsShowARedLineOnlyForThePenalisedRider) {
    std::unique_ptr<Bike> a(new Bike()), b(new Bike());
    strcpy(a->plate, "7");
    strcpy(b->plate, "12");
    a->timing.finished = b->timing.finished = 1;
    a->timing.gate_ticks = {100, 200, 300};
    b->timing.gate_ticks = {110, 210, 320};
    g_session.bike[0] = a.get();
    g_session.bike[1] = b.get();
    g_session.results[0] = RaceResult{0, 3, 300, 0, 0};
    g_session.results[1] = RaceResult{1, 3, 320 + 256, 256, 0}; // 2 s for cutting
    g_session.result_count = 2;
    g_session.results_final = 1;
    g_hud_hooks.message_count = nullptr;
    hud_draw_overlay(0);
    EXPECT_EQ(g_fake.depth, 0);
    int red_runs = 0;
    size_t red_quads = 0;
    for (const FakePrim &p : g_fake.prims)
        if (p.texture && !p.v.empty() && p.v[0].rgba[0] == 1 && p.v[0].rgba[1] == 0) {
            red_runs++;
            red_quads = p.v.size() / 4;
        }
    EXPECT_EQ(red_runs, 1);
    // " 12 penalized 2.00 seconds for cutting track" without its blanks.
    std::string line = hud_penalty_line("12", 0, 2.0);
    size_t ink = 0;
    for (char c : line) ink += c != ' ';
    EXPECT_EQ(red_quads, ink);
    // The statistics ("FPS - 0", drawn last) move beside the table, from the top.
    float u = 2 * g_ui_view.tan_y / 50;
    const FakeVertex &fps = g_fake.prims.back().v[0];
    EXPECT_NEAR(fps.x, -g_ui_view.tan_x + 17.5f * u, 1e-5);
    EXPECT_NEAR(fps.y, g_ui_view.tan_y, 1e-5);
}

} // namespace
