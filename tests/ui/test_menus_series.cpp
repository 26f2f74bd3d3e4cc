// The Points Series list, the series standings and the Time Trial menu over fake seams:
// paging with undrawn page buttons, empty lists, stale rows under the pointer, the event
// starts and the time trial's start.
#include "race/race_hooks.h"
#include "race/series.h"
#include "settings/settings.h"
#include "ui/menu.h"
#include "ui/ui_gl.h"
#include "ui/widgets.h"
#include "../render/fake_gl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint32_t { K_UP = 2001, K_DOWN, K_LEFT, K_RIGHT, K_ENTER, K_ESC, K_CLICK };

struct Fakes {
    int skill = 1, abort_choice = 1;
    double fade = 10;
    char number[4] = "77";
    std::vector<SettingRecord> table;
    // The race start seam.
    int starts = 0, had_lineup = -1, record = -1, time_limit = -1, laps = -1;
    int connected = 0, left = 0;
    // The series reset seam.
    int resets = 0, reset_track = -1;
    std::string message;
};
Fakes g_f;
const char *const kSkill[] = {"Novice", "Amateur", "Expert"};
const char *const kNoYes[] = {"No", "Yes"};
const ChoiceList kSkillList = {kSkill, 3}, kNoYesList = {kNoYes, 2};

SettingRecord record(const char *key, SettingKind kind, void *v, const ChoiceList *c,
                     double hi = 0) {
    SettingRecord r = {};
    snprintf(r.key, sizeof r.key, "%s", key);
    r.kind = kind, r.label = key, r.value = v, r.choices = c;
    r.max = hi, r.step = 1, r.max_length = 3;
    return r;
}

const SettingRecord *fake_find(const char *key) {
    for (const SettingRecord &r : g_f.table)
        if (strcmp(r.key, key) == 0) return &r;
    return nullptr;
}

Series series_named(const std::string &title, int robots) {
    Series s;
    s.title = title;
    s.rider_count = robots;
    for (int i = 0; i < robots; i++) s.plates.push_back(10 + i);
    SeriesEvent ev;
    ev.title = title + " opener";
    ev.track = 1, ev.minutes = 1, ev.laps = 2;
    ev.round_points[0] = 25;
    s.events.assign(9, ev); // nine one-event rounds: two blocks of the table
    return s;
}

class SeriesMenus : public ::testing::Test {
  protected:
    int id = MENU_MAIN, sel = 0, quit = 0, track = 0;
    std::vector<std::string> tracks{"Alpha Hill", "Beta Valley"};

    void SetUp() override {
        fake_gl_stop();
        g_ui_view = UiView();
        g_widget_keys =
            WidgetKeys{K_UP, K_DOWN, K_LEFT, K_RIGHT, K_ENTER, 0, K_ESC, 0, K_CLICK, 0, 0, 0};
        g_f = Fakes();
        g_f.table.push_back(record("skill", SETTING_CHOICE, &g_f.skill, &kSkillList));
        g_f.table.push_back(record("ghost_fade_distance", SETTING_NUMBER, &g_f.fade, nullptr, 40));
        g_f.table.push_back(
            record("time_trial_abort", SETTING_CHOICE, &g_f.abort_choice, &kNoYesList));
        g_f.table.push_back(record("number", SETTING_TEXT, g_f.number, nullptr));
        MenuHooks h = {};
        h.menu_id = &id, h.selection = &sel, h.quit = &quit;
        h.find_setting = fake_find;
        h.track_names = &tracks, h.track = &track;
        h.tick_seconds = 1.0 / 128;
        h.net_socket_open = [] { return g_f.connected; };
        h.net_leave = [] { g_f.left++; };
        h.start_race = [](const int *lineup, int record_demo, int time_limit, int laps, int) {
            g_f.starts++;
            g_f.had_lineup = lineup != nullptr;
            g_f.record = record_demo, g_f.time_limit = time_limit, g_f.laps = laps;
        };
        h.post_message = [](const char *text) { g_f.message = text; };
        g_menu_hooks = h;
        g_series_hooks.reset_event = [](const int *, int t, int, int, int) {
            g_f.resets++;
            g_f.reset_track = t;
            return 1;
        };
        g_series.clear();
        g_active_series = g_active_event = g_selected_series = -1;
    }
    void TearDown() override {
        g_menu_hooks = MenuHooks();
        g_series_hooks = SeriesHooks();
        g_series.clear();
        g_active_series = g_active_event = g_selected_series = -1;
        fake_gl_stop();
    }
    void press(uint32_t code, int times = 1) {
        for (int i = 0; i < times; i++) menu_key(code);
    }
    void make_list(int n) {
        g_series.clear();
        for (int i = 0; i < n; i++) g_series.push_back(series_named("Cup " + std::to_string(i), 3));
    }
    // Opens the list on its first page.
    void open_list() {
        id = MENU_SERIES_LIST, sel = 0;
        for (int i = 0; i < 5; i++) { // back to page 1 from wherever an earlier test left it
            sel = 1;
            press(K_ENTER);
        }
        sel = 0;
    }
    void point_at(int menu, int item) {
        const WidgetRect *r = menu_item_rects(menu)[item];
        g_pointer_x = (r->left + r->right) / 2;
        g_pointer_y = (r->top + r->bottom) / 2;
    }
};

} // namespace

TEST_F(SeriesMenus, ListPagesSkipTheUndrawnPageButtons) {
    make_list(25);
    open_list();
    press(K_DOWN); // "Prev Page" is not on the first page
    EXPECT_EQ(sel, 2);
    press(K_UP);
    EXPECT_EQ(sel, 0);
    press(K_DOWN, 30);
    EXPECT_EQ(sel, 22); // "Next Page" after the twentieth row
    press(K_ENTER);     // page 2 holds five: "Next Page" is gone, its row takes over
    EXPECT_EQ(sel, 6);
    press(K_DOWN);
    EXPECT_EQ(sel, 6);
    press(K_UP, 5);
    EXPECT_EQ(sel, 1); // "Prev Page" is on this page
    press(K_ENTER);    // back on page 1: the first series takes over from it
    EXPECT_EQ(sel, 2);
    press(K_DOWN, 3);
    press(K_ENTER); // the fourth series
    EXPECT_EQ(id, MENU_SERIES);
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(g_selected_series, 3);
    press(K_ENTER); // "Back to Points Series List"
    EXPECT_EQ(id, MENU_SERIES_LIST);
}

TEST_F(SeriesMenus, AnEmptyListHasOneEmptyPageWithNothingToSelect) {
    open_list();
    press(K_DOWN, 3);
    EXPECT_EQ(sel, 0);
    for (int item : {1, 2, 10, 22}) {
        sel = item; // forced onto undrawn items: nothing happens
        press(K_ENTER);
        EXPECT_EQ(id, MENU_SERIES_LIST) << item;
    }
    EXPECT_EQ(g_selected_series, -1);
    menu_draw();
    const WidgetRect *const *rects = menu_item_rects(MENU_SERIES_LIST);
    EXPECT_GT(rects[0]->right, rects[0]->left);
    for (int i = 1; i < 23; i++) EXPECT_EQ(rects[i]->right, 0) << i;
}

TEST_F(SeriesMenus, AStaleRowUnderThePointerSelectsNothing) {
    make_list(23);
    open_list();
    menu_draw();
    point_at(MENU_SERIES_LIST, 12);
    menu_hover();
    EXPECT_EQ(sel, 12);
    sel = 22;
    press(K_ENTER); // page 2: three series
    menu_draw();
    int before = sel;
    point_at(MENU_SERIES_LIST, 12);
    menu_hover();
    EXPECT_EQ(sel, before);
    // The list shrank behind the menu's back: a row past its end does nothing.
    make_list(21);
    sel = 3;
    press(K_ENTER);
    EXPECT_EQ(id, MENU_SERIES_LIST);
    EXPECT_EQ(g_selected_series, -1);
}

TEST_F(SeriesMenus, EnterNextEventOnlyWhenNotAlreadyActive) {
    make_list(2);
    g_series[1].completed = 4;
    g_selected_series = 1;
    g_active_series = 1, g_active_event = 4;
    id = MENU_SERIES, sel = 1;
    press(K_ENTER);
    EXPECT_EQ(g_f.resets, 0);
    EXPECT_EQ(id, MENU_SERIES);
    g_active_series = 0; // another series runs: this one may start
    press(K_ENTER);
    EXPECT_EQ(g_f.resets, 1);
    EXPECT_EQ(g_f.reset_track, 1);
    EXPECT_EQ(id, MENU_NONE);
    EXPECT_EQ(g_active_series, 1);
    EXPECT_EQ(g_active_event, 4);
    // Practice always starts, and counts for nothing.
    id = MENU_SERIES, sel = 2;
    press(K_ENTER);
    EXPECT_EQ(g_f.resets, 2);
    EXPECT_EQ(g_active_series, -1);
    // Reset Points.
    id = MENU_SERIES, sel = 3;
    press(K_ENTER);
    EXPECT_EQ(g_series[1].completed, 0);
    EXPECT_EQ(id, MENU_SERIES);
}

TEST_F(SeriesMenus, ARefusedOrFinishedSeriesKeepsTheMenuOpen) {
    g_series = {series_named("Big Cup", 40), series_named("Done Cup", 3)};
    g_series[1].completed = 9;
    for (int s = 0; s < 2; s++) {
        g_selected_series = s;
        id = MENU_SERIES, sel = 2;
        g_f.message.clear();
        press(K_ENTER);
        EXPECT_EQ(g_f.resets, 0) << s;
        EXPECT_EQ(id, MENU_SERIES) << s;
        EXPECT_EQ(sel, 2) << s;
        EXPECT_EQ(g_f.message.find("Big Cup") != std::string::npos, s == 0) << g_f.message;
    }
    // A selection that points nowhere acts on nothing.
    g_selected_series = 7;
    for (int item = 1; item < 4; item++) {
        id = MENU_SERIES, sel = item;
        press(K_ENTER);
        EXPECT_EQ(id, MENU_SERIES) << item;
    }
    EXPECT_EQ(g_f.resets, 0);
}

TEST_F(SeriesMenus, StandingsTableStripesEveryOtherRowInBlocksOfEightRounds) {
    g_series = {series_named("Cup", 4)}; // five participants, nine rounds: two blocks
    g_series[0].completed = 2;
    g_selected_series = 0;
    id = MENU_SERIES, sel = 0;
    ASSERT_EQ(fake_gl_start(), 1);
    menu_draw();
    int white = 0, black_wide = 0;
    for (const FakePrim &p : g_fake.prims) {
        if (p.texture || p.v.empty()) continue;
        const float *c = p.v[0].rgba;
        if (c[0] == 1 && c[1] == 1 && c[2] == 1 && c[3] == 0.25f) white++;
        if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0.5f) black_wide++;
    }
    EXPECT_EQ(white, 2 * 2);      // rows 2 and 4 of each block
    EXPECT_EQ(black_wide, 1 + 2); // the event band and one heading band per block
    EXPECT_EQ(g_fake.depth, 0);
}

TEST_F(SeriesMenus, TimeTrialStartIsTheResetWithNoLineup) {
    for (int connected = 0; connected < 2; connected++) {
        SetUp();
        g_f.connected = connected;
        id = MENU_TIME_TRIAL, sel = 0;
        press(K_DOWN);
        press(K_ENTER);
        ASSERT_EQ(g_f.starts, 1);
        EXPECT_EQ(g_f.had_lineup, 0);
        EXPECT_EQ(g_f.record, 0);
        EXPECT_EQ(g_f.time_limit, 0);
        EXPECT_EQ(g_f.laps, 1000);
        EXPECT_EQ(g_f.left, connected);
        EXPECT_EQ(id, MENU_NONE);
    }
    // Track opens the track list and comes back; the slider and the choice edit their
    // settings.
    id = MENU_TIME_TRIAL, sel = 2;
    press(K_ENTER);
    EXPECT_EQ(id, MENU_ITEM_CHOICE);
    press(K_DOWN, 3); // the second track
    press(K_ENTER);
    EXPECT_EQ(id, MENU_TIME_TRIAL);
    EXPECT_EQ(track, 1);
    sel = 3;
    press(K_RIGHT);
    EXPECT_EQ(g_f.fade, 11);
    sel = 4;
    press(K_LEFT);
    EXPECT_EQ(g_f.abort_choice, 0);
    sel = 0;
    press(K_ENTER);
    EXPECT_EQ(id, MENU_MAIN);
}
