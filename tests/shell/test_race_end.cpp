// A race started from the menus with keys, run to its end: once the leading robot has done
// its lap, the overlay shows the results table with the finished racers.
#include "bike/bike.h"
#include "race/session.h"
#include "shell/track_list.h"
#include "shell_fixture.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/ui_gl.h"
#include "../render/fake_gl.h"

#include <cmath>

double FakeClock::now;

namespace {

// The table's backdrop: an untextured black rectangle of alpha 0.25, 17 lines wide.
int results_table_drawn(int slot) {
    EXPECT_EQ(fake_gl_start(), 1);
    hud_draw_overlay(slot);
    for (const FakePrim &p : g_fake.prims)
        if (!p.texture && p.v.size() == 4 && p.v[0].rgba[0] == 0 && p.v[0].rgba[3] == 0.25f &&
            std::fabs(p.v[1].x - p.v[0].x) + std::fabs(p.v[2].x - p.v[0].x) > 0.5f)
            return 1;
    return 0;
}

TEST_F(ShellTest, AMenuStartedRaceShowsTheResultsTableWhenTheLeaderFinishes) {
    start_local_session();
    build_track_list(vfile_list_names(), read_track_desc, &g_tracks);
    int rabbithill = find_track(g_tracks, "rabbithill");
    ASSERT_GE(rabbithill, 0);
    set_menu_track(rabbithill);
    // New Race's settings: one expert robot in gate 1, the player in gate 2, one lap.
    for (int &s : g_settings.slots) s = 0;
    g_settings.slots[0] = 2;
    g_settings.slots[1] = 1;
    g_settings.laps = 1;
    g_settings.minutes = 0;
    g_settings.robot_skill = 2;
    double t = FakeClock::now;
    for (const char *k : {"esc", "enter", "down", "enter"}) {
        input_add_event(key(k), 1, t);
        input_add_event(key(k), 0, t);
        run_tick(t, t);
    }
    ASSERT_EQ(g_game.menu_id, MENU_NONE);
    ASSERT_STREQ(g_session.track_folder, "rabbithill");
    ASSERT_EQ(g_session.laps, 1);
    ASSERT_TRUE(g_session.bike[0] && g_session.bike[1]);

    font_clear(&g_text_font);
    g_text_font.texture = 5; // a stand-in font: every character a quad
    g_ui_view.tan_x = 1.0f;
    g_ui_view.tan_y = 0.75f;
    EXPECT_FALSE(results_table_drawn(1));
    // The robot's lap: the gate drops at 13 to 15 s, an expert lap takes about 2:20.
    int ticks = 0;
    while (!g_session.bike[0]->timing.finished && ticks < 128 * 240) {
        run_tick(t, t);
        ticks++;
    }
    ASSERT_TRUE(g_session.bike[0]->timing.finished) << "the robot did not finish in 4 minutes";
    // A real lap: the gate drop and a lap of the course take well over two minutes.
    EXPECT_GT(ticks, 128 * 120);
    EXPECT_FALSE(g_session.bike[1]->timing.finished);
    EXPECT_TRUE(results_table_drawn(1));
    fake_gl_stop();
    font_clear(&g_text_font);
    g_ui_view = UiView();
}

} // namespace
