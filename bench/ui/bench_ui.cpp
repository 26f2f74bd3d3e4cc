// The heads-up display's and the menus' cost on the OpenGL at hand (run under Xvfb at
// 1024 x 768, e.g. xvfb-run -s "-screen 0 1024x768x24"): median milliseconds per frame for a
// cleared frame (the baseline), with the gauges, and with the gauges and an overlay of a
// 40-row final results table, the statistics lines and five messages; then the menus'
// backdrop alone (the quit screen), New Race (47 items), Customize Controls, Bike Setup and
// the chat line over 50 log lines, each over a cleared frame, and again without the darkened
// screen that a standing race keeps in its picture; with ratios to the baseline.
// Given a folder, it also writes each case's last frame there as a PPM, so that two builds'
// pictures can be compared byte for byte.
#include "bike/bike.h"
#include "bike/drive_train.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/session.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "settings/settings.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/menu.h"
#include "ui/text_field.h"
#include "ui/ui_gl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kW = 1024, kH = 768, kFrames = 120;
const char *g_shot_folder = nullptr; // where each case's last frame goes; null: nowhere

// The frame just drawn as a binary PPM named after the case, rows from the top.
void shot_write(const char *name) {
    if (!g_shot_folder) return;
    std::vector<unsigned char> rgb((size_t)kW * kH * 3);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::string path = std::string(g_shot_folder) + "/" + name + ".ppm";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    for (int y = kH - 1; y >= 0; y--) fwrite(&rgb[(size_t)y * kW * 3], 1, (size_t)kW * 3, f);
    fclose(f);
}

double g_longest = 0.016, g_shortest = 0.01;
int on() {
    return 1;
}
int five() {
    return 5;
}
int write_index() {
    return 3;
}
const char *message(int) {
    return "Saved \"screenshot001.png\"";
}

void begin_frame() {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.25 * g_ui_view.tan_x, 0.25 * g_ui_view.tan_x, -0.25 * g_ui_view.tan_y,
               0.25 * g_ui_view.tan_y, 0.25, 5000);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Median milliseconds of kFrames frames drawn by what (0: nothing over the cleared frame).
double median_ms(int what) {
    std::vector<double> ms;
    for (int f = 0; f < kFrames; f++) {
        auto t0 = std::chrono::steady_clock::now();
        begin_frame();
        if (what >= 1) {
            g_session.bike[0]->engine_speed = (float)engine_speed_from_rpm(100.0 * f);
            hud_draw_gauges(0);
        }
        if (what >= 2) {
            g_longest = 0.016;
            hud_draw_overlay(0);
        }
        gl.Finish();
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    static const char *const names[3] = {"cleared", "gauges", "overlay"};
    shot_write(names[what]);
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The menus over the built-in settings, with a full message log for the chat line.
int g_menu_id = MENU_NONE, g_menu_item = 0, g_quit = 0, g_track = 1;
std::vector<std::string> g_track_names = {"Rabbit Hill", "Proving Ground"};
char g_log[1000][96];
TextField g_chat;
const char *log_line(int slot) {
    return slot >= 0 && slot < 1000 ? g_log[slot] : nullptr;
}
int log_next() {
    return 50;
}
int no_scroll() {
    return 0;
}

void menus_attach() {
    settings_defaults();
    MenuHooks &h = g_menu_hooks;
    h.menu_id = &g_menu_id;
    h.selection = &g_menu_item;
    h.quit = &g_quit;
    h.find_setting = find_setting;
    h.track_names = &g_track_names;
    h.track = &g_track;
    h.tick_seconds = 1.0 / 128;
    h.message_ring_line = log_line;
    h.message_ring_next = log_next;
    h.message_scroll = no_scroll;
    for (int i = 0; i < 1000; i++)
        snprintf(g_log[i], sizeof g_log[i], "Rider %d: line %d of the chat, with some words", i % 7,
                 i);
    text_field_init(&g_chat, "> ", 200);
    text_field_set(&g_chat, "a line being typed");
    h.chat_field = &g_chat;
}

// Median milliseconds of kFrames frames of a menu (selecting item sel) over a cleared frame;
// with over_only, the menu without its darkened screen, as it draws over a kept picture.
double menu_median_ms(int id, int sel, int over_only = 0) {
    char name[32];
    snprintf(name, sizeof name, "menu%d", id);
    std::vector<double> ms;
    g_menu_id = id;
    for (int f = 0; f < kFrames; f++) {
        g_menu_item = sel;
        auto t0 = std::chrono::steady_clock::now();
        begin_frame();
        if (over_only)
            menu_draw_over();
        else
            menu_draw();
        gl.Finish();
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    if (!over_only) shot_write(name);
    g_menu_id = MENU_NONE;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_shot_folder = argv[1];
    if (!window_create_gl("bench ui", kW, kH, 24, 0, 16, 0, 0) || !gl_detect_features()) {
        fprintf(stderr, "No OpenGL context: %s\n", last_error_text());
        return 1;
    }
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    fonts_load();
    hud_textures_load();
    gl.Viewport(0, 0, kW, kH);
    g_ui_view.tan_x = 1;
    g_ui_view.tan_y = 0.75f;
    g_ui_view.width = kW;
    g_ui_view.height = kH;

    // Forty finished riders in the final results, each with a few laps recorded.
    std::vector<std::unique_ptr<Bike>> bikes;
    for (int k = 0; k < 40; k++) {
        bikes.emplace_back(new Bike());
        Bike *b = bikes.back().get();
        snprintf(b->plate, sizeof b->plate, "%d", k + 1);
        b->timing.finished = 1;
        b->gear = k % 6;
        for (int g = 0; g < 30; g++) b->timing.gate_ticks.push_back(1000 + g * 500 + k * 37);
        b->timing.gate_index = 30;
        g_session.bike[k] = b;
        int penalty = k % 7 == 3 ? 200 : 0;
        g_session.results[k] = RaceResult{k, 30, b->timing.gate_ticks.back() + penalty, penalty, 0};
    }
    g_session.result_count = 40;
    g_session.results_final = 1;
    for (int k = 0; k < 40; k++) g_session.standings[k] = Standing{k, 30, 1000 + 29 * 500 + k * 37};
    g_session.standing_count = 40;
    g_session.tick = 20000;
    g_hud_hooks.draw_fps = on;
    g_hud_hooks.draw_time = on;
    g_hud_hooks.frame_time_longest = &g_longest;
    g_hud_hooks.frame_time_shortest = &g_shortest;
    g_hud_hooks.message_count = five;
    g_hud_hooks.message_write_index = write_index;
    g_hud_hooks.message_at = message;

    median_ms(2); // warm-up: textures resident, caches filled
    double base = median_ms(0), gauges = median_ms(1), overlay = median_ms(2);
    printf("HUD at %d x %d, median of %d frames\n", kW, kH, kFrames);
    printf("  cleared frame (baseline)         %7.3f ms  1.00\n", base);
    printf("  + gauges                         %7.3f ms  %.2f\n", gauges, gauges / base);
    printf("  + gauges, overlay (40 rows, stats, 5 messages) %7.3f ms  %.2f\n", overlay,
           overlay / base);
    printf("  HUD alone                        %7.3f ms\n", overlay - base);

    menus_attach();
    struct MenuCase {
        const char *name;
        int id, sel;
    } menus[] = {{"backdrop alone (quit screen)", MENU_QUIT, 0},
                 {"New Race (47 items)", MENU_NEW_RACE, 20},
                 {"Customize Controls (33 items)", MENU_CONTROLS, 5},
                 {"Bike Setup (24 items)", MENU_BIKE_SETUP, 10},
                 {"chat line (50 lines)", MENU_CHAT, 0}};
    for (const MenuCase &m : menus) menu_median_ms(m.id, m.sel); // warm-up
    base = median_ms(0);
    printf("Menus at %d x %d, median of %d frames\n", kW, kH, kFrames);
    printf("  cleared frame (baseline)         %7.3f ms  1.00\n", base);
    for (const MenuCase &m : menus) {
        double t = menu_median_ms(m.id, m.sel);
        printf("  %-32s %7.3f ms  %.2f  (menu alone %.3f ms)\n", m.name, t, t / base, t - base);
    }
    // Over a standing race the darkened screen is part of the kept picture.
    printf("Menus without their darkened screen (over a kept picture)\n");
    for (const MenuCase &m : menus) {
        double t = menu_median_ms(m.id, m.sel, 1);
        printf("  %-32s %7.3f ms  %.2f  (menu alone %.3f ms)\n", m.name, t, t / base, t - base);
    }
    for (int k = 0; k < 40; k++) g_session.bike[k] = nullptr;
    window_destroy();
    return 0;
}
