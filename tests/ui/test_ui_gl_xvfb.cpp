// The generated font and the gauges on a real OpenGL context (Mesa under a virtual X
// display): text pixels stay inside the box text_width predicts, and the tachometer's red
// needle points up at 8000 rpm and down-left at 0. Without a display the binary fails.
#include "bike/bike.h"
#include "bike/drive_train.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/session.h"
#include "track/track.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/ui_gl.h"
#include "../render/gl_test_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int kW = 320, kH = 240; // the window, 4:3

class GlContext : public ::testing::Environment {
  public:
    void SetUp() override {
        gl_test_window("ui tests", kW, kH);
        setenv("SK_HOME", SK_GAME_DIR, 1);
        vfile_reset();
        fonts_load();
        hud_textures_load();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.Viewport(0, 0, kW, kH);
    }
    void TearDown() override { window_destroy(); }
};

// The scene's projection: the plane z = -1 spans -tan_x..tan_x by -tan_y..tan_y.
void begin_frame() {
    g_ui_view.tan_x = 1;
    g_ui_view.tan_y = 0.75f;
    g_ui_view.width = kW;
    g_ui_view.height = kH;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.25, 0.25, -0.1875, 0.1875, 0.25, 100);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<unsigned char> read_frame() {
    std::vector<unsigned char> rgb((size_t)kW * kH * 3);
    gl.ReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

const unsigned char *pixel(const std::vector<unsigned char> &rgb, int x, int y) {
    return &rgb[((size_t)y * kW + x) * 3];
}

TEST(ScreenTextGl, WhitePixelsOnlyInsideThePredictedBox) {
    ASSERT_NE(g_text_font.texture, 0u);
    begin_frame();
    const char *text = "Skarvex 42 {gy}";
    text_grid_begin(10); // 24-pixel lines
    text_draw(1, 1, 1, 1, text);
    text_grid_end();
    std::vector<unsigned char> rgb = read_frame();
    float right = text_width(text) * 24;
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            if (pixel(rgb, x, y)[0] < 100) continue;
            if (x <= right + 1 && y >= kH - 25) {
                inside++;
            } else {
                outside++;
            }
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(right, 100); // fifteen characters at about half a line each
}

TEST(GaugesGl, NeedleUpAt8000DownLeftAt0) {
    std::unique_ptr<Bike> bike(new Bike());
    strcpy(bike->plate, "42");
    g_session.bike[3] = bike.get();
    g_session.tick = 1000;
    // Dial centre: (1 - s, -0.75 + s) with s = 0.2334 x 0.75; 28 pixels per dial unit.
    const float cx = 292, cy = 28, unit = 28;
    struct Case {
        double rpm;
        float dx, dy; // a point on the needle, dial units
    } cases[] = {{8000, 0, 0.45f}, {0, -0.32f, -0.32f}, {16000, 0.32f, -0.32f}};
    for (const Case &c : cases) {
        bike->engine_speed = (float)engine_speed_from_rpm(c.rpm);
        bike->gear = 2;
        begin_frame();
        hud_draw_gauges(3);
        std::vector<unsigned char> rgb = read_frame();
        const unsigned char *p = pixel(rgb, (int)(cx + c.dx * unit), (int)(cy + c.dy * unit));
        EXPECT_GT(p[0], 150) << c.rpm;
        EXPECT_LT(p[1], 60) << c.rpm;
        EXPECT_LT(p[2], 60) << c.rpm;
        // The needle is not where the other rpm points: straight up is clear at 0 rpm.
        const unsigned char *up = pixel(rgb, (int)cx, (int)(cy + 0.45f * unit));
        if (c.rpm != 8000) {
            EXPECT_LT(up[0] - up[1], 100) << c.rpm;
        }
    }
    g_session.bike[3] = nullptr;
    g_session.tick = 0;
}

TEST(GaugesGl, LappingBarAcrossTheBottom) {
    // The viewed racer (slot 3) passed gate 23 at tick 2000; slot 4, a lap ahead, passed the
    // same place 2.5 s later.
    std::unique_ptr<Bike> viewed(new Bike()), leader(new Bike());
    strcpy(viewed->plate, "42");
    strcpy(leader->plate, "7");
    viewed->timing.gate_ticks.assign(25, 100);
    viewed->timing.gate_ticks[23] = 2000;
    g_session.bike[3] = viewed.get();
    g_session.bike[4] = leader.get();
    g_session.standings[0] = Standing{4, 34, 2320};
    g_session.standings[1] = Standing{3, 25, 2200};
    g_session.standing_count = 2;
    g_session.tick = 3000;
    g_track.timing.first_count = 4;
    g_track.timing.normal_count = 10;
    begin_frame();
    hud_draw_gauges(3);
    std::vector<unsigned char> rgb = read_frame();
    // Blue (0, 0.5, 1) at half alpha over black, one thirtieth of the height, full width,
    // away from the dial and the board.
    for (int x : {kW / 2 - 60, kW / 2 + 60}) {
        const unsigned char *p = pixel(rgb, x, 2);
        EXPECT_LT(p[0], 40) << x;
        EXPECT_NEAR(p[1], 64, 20) << x;
        EXPECT_NEAR(p[2], 128, 20) << x;
        const unsigned char *above = pixel(rgb, x, kH / 30 + 2);
        EXPECT_LT(above[2], 40) << x;
    }
    g_session.bike[3] = g_session.bike[4] = nullptr;
    g_session.standing_count = 0;
    g_session.tick = 0;
    g_track.timing.first_count = g_track.timing.normal_count = 0;
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlContext);
    return RUN_ALL_TESTS();
}
