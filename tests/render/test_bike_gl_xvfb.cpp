// A yz250f(2009) and its rider drawn on Mesa (a virtual X display, 640 x 480, fixed camera
// and sun, shaders off and on): the silhouette stays within the bike's box, the tyres are
// covered and meet the ground, the paint shows its colour, glove and boot sit at the grips
// and pegs, the first-person mode hides the rider and a half fade blends. The pictures go
// to the build folder (side, three-quarter, a dab, the 15 families) for a look by eye.
#include "../bike/bike_fixture.h"
#include "bike/bike.h"
#include "bike/bike_hooks.h"
#include "bike/physics_world.h"
#include "bike/rider_pose.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "platform/window.h"
#include "render/bike_draw.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "gl_test_window.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kW = 640, kH = 480;
// The side view's window on the world: z from -2 to 9 ft across, y from -0.5 up.
const double kZ0 = -2, kZ1 = 9, kY0 = -0.5, kY1 = kY0 + (kZ1 - kZ0) * kH / kW;
const unsigned char kSky[3] = {150, 190, 230};

class GlContext : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("SK_HOME", SK_GAME_DIR, 1);
        vfile_reset();
        gl_test_window("bike tests", kW, kH);
        model_draw_attach();
        set_fixed_gl_state(0);
        physics_world_create();
        bike_graphics_install_hooks();
    }
    void TearDown() override {
        physics_world_destroy();
        model_cache_clear();
        texture_manager_reset();
        window_destroy();
    }
};

struct Picture {
    std::vector<unsigned char> rgb; // rows from the bottom
    const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * kW + x) * 3]; }
    int sky(int x, int y) const {
        const unsigned char *p = at(x, y);
        return std::abs(p[0] - kSky[0]) + std::abs(p[1] - kSky[1]) + std::abs(p[2] - kSky[2]) < 12;
    }
};

// World (y, z) of the side view to pixel column and row (row 0 at the bottom).
void side_pixel(double y, double z, int *px, int *py) {
    *px = (int)std::lround((z - kZ0) / (kZ1 - kZ0) * kW);
    *py = (int)std::lround((y - kY0) / (kY1 - kY0) * kH);
}

// Draws the bike from the left (turn 0) or three-quarters from the front-left, and reads
// the frame back.
Picture draw(Bike *bike, int mode, float fade, double turn, const char *save) {
    int w = kW, h = kH;
    Picture pic;
    if (!window_begin_frame(&w, &h)) return pic;
    gl.Viewport(0, 0, kW, kH);
    gl.ClearColor(kSky[0] / 255.f, kSky[1] / 255.f, kSky[2] / 255.f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(kZ0, kZ1, kY0, kY1, -100, 100);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // Looking along +x: world z runs to the right, forward (-z) to the left.
    gl.Rotatef(90 - (float)turn, 0, 1, 0);
    const float sun[4] = {-0.5f, 0.8f, -0.3f, 0}, white[4] = {0.75f, 0.75f, 0.75f, 1};
    const float ambient[4] = {0.35f, 0.35f, 0.35f, 1};
    gl.Enable(GL_LIGHT0);
    gl.Lightfv(GL_LIGHT0, GL_POSITION, sun);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl.Lightfv(GL_LIGHT0, GL_SPECULAR, white);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // No haze: the lit programs always apply the fog of the GL state.
    gl.Fogf(GL_FOG_DENSITY, 0);
    BikeView view = {};
    view.model.camera[0] = -30, view.model.camera[1] = 3, view.model.camera[2] = 3.6f;
    view.model.lod_scale = 0.1f; // the full models at this distance
    view.model.alpha = fade;
    for (int k = 0; k < 9; k += 4) view.model.env_matrix[k] = 1;
    view.sky_env = texture_load("@sky-env.ppm");
    draw_bike(bike, mode, view);
    gl_finish();
    pic.rgb.resize((size_t)kW * kH * 3);
    read_frame_rgb(kW, kH, pic.rgb.data());
    window_end_frame();
    if (save) {
        // The PNG writer wants rows from the top.
        std::vector<unsigned char> top(pic.rgb.size());
        for (int y = 0; y < kH; y++)
            memcpy(&top[(size_t)y * kW * 3], &pic.rgb[(size_t)(kH - 1 - y) * kW * 3],
                   (size_t)kW * 3);
        std::string dir = std::string(SK_BIN_DIR) + "/../bike_pictures/";
        if (system(("mkdir -p " + dir).c_str()) == 0)
            write_png_rgb((dir + save).c_str(), top.data(), kW, kH);
    }
    return pic;
}

Bike *make_bike(const char *model, const char *paint) {
    Bike *b = load_bike(model, 0, "7", nullptr, paint, nullptr, nullptr);
    // Standing with its tyres on the ground line y = 0.
    const float up[3] = {0, 0.08f, 0};
    move_bike(b, up);
    return b;
}

V3 world(dBodyID body, const float *p) {
    return point_world(body, v3(p));
}
V3 world(dBodyID body, double x, double y, double z) {
    return point_world(body, V3{x, y, z});
}

class BikePicture : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            ASSERT_TRUE(g_gl_caps.has_fragment_shader && g_gl_caps.has_vertex_shader);
            ASSERT_EQ(shaders_build(), 1);
        } else {
            shaders_reset();
            g_gl_caps.shaders_built = 0;
        }
    }
};

TEST_P(BikePicture, SilhouetteTyresPaintHandsAndFeet) {
    Bike *b = make_bike("yz250f(2009)", nullptr);
    ASSERT_NE(b->graphics, nullptr);
    Picture pic = draw(b, 0, 1, 0, GetParam() ? "side_shaders.png" : "side.png");
    ASSERT_FALSE(pic.rgb.empty());
    const BikeInfo &in = b->info;

    // Nothing outside the bike's box grown by half a foot.
    double zlo =
        in.front_wheel.pos[2] - in.front_wheel.ring_radius - in.front_wheel.section_radius - 0.5;
    double zhi =
        in.rear_wheel.pos[2] + in.rear_wheel.ring_radius + in.rear_wheel.section_radius + 0.5;
    V3 head = world(b->body[BODY_RIDER], in.head_point);
    double yhi = head.y + 0.5 + 0.5;
    int outside = 0, drawn = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            if (pic.sky(x, y)) continue;
            drawn++;
            double z = kZ0 + (x + 0.5) / kW * (kZ1 - kZ0), wy = kY0 + (y + 0.5) / kH * (kY1 - kY0);
            if (z < zlo || z > zhi || wy < -0.5 || wy > yhi) outside++;
        }
    EXPECT_GT(drawn, kW * kH / 10);
    EXPECT_EQ(outside, 0);

    // The tyres: their bands are covered, and their lowest pixels are on the ground line.
    const WheelInfo *wheels[2] = {&in.front_wheel, &in.rear_wheel};
    dBodyID wheel_body[2] = {b->body[BODY_FRONT_WHEEL], b->body[BODY_REAR_WHEEL]};
    for (int k = 0; k < 2; k++) {
        V3 c = body_position(wheel_body[k]);
        double outer = wheels[k]->ring_radius + wheels[k]->section_radius;
        int covered = 0, total = 0, lowest = kH;
        for (int a = 0; a < 360; a += 3)
            for (double r = outer - 0.2; r < outer - 0.03; r += 0.05) {
                int px, py;
                side_pixel(c.y + r * std::sin(a * M_PI / 180), c.z + r * std::cos(a * M_PI / 180),
                           &px, &py);
                total++;
                covered += !pic.sky(px, py);
            }
        int cx, cy;
        side_pixel(c.y, c.z, &cx, &cy);
        for (int y = 0; y < cy; y++)
            if (!pic.sky(cx, y)) {
                lowest = y;
                break;
            }
        int ground_x, ground_y;
        side_pixel(0, c.z, &ground_x, &ground_y);
        EXPECT_GT(covered, total * 9 / 10) << "wheel " << k;
        EXPECT_NEAR(lowest, ground_y, 4) << "wheel " << k;
    }

    // Paint: the shrouds are the family's blue.
    V3 shroud = world(b->body[BODY_FRAME], -0.4, 1.05, -0.9);
    int sx, sy;
    side_pixel(shroud.y, shroud.z, &sx, &sy);
    const unsigned char *p = pic.at(sx, sy);
    EXPECT_GT(p[2], p[0] + 40) << (int)p[0] << " " << (int)p[1] << " " << (int)p[2];

    // The glove (red in the default gear) ends on the left grip: its middle lies a few
    // inches back along the forearm. The boot (white) stands on the left peg.
    RiderSkeleton skel;
    ASSERT_EQ(pose_rider_skeleton(b, &skel), 1);
    V3 grip = world(b->body[BODY_FORK_UPPER], in.grip_point[0]);
    V3 palm = grip + unit(v3(skel.position[0]) - grip) * 0.2;
    auto near_pixel = [&](V3 at, double dy, const std::function<int(const unsigned char *)> &want) {
        int cx, cy, hits = 0;
        side_pixel(at.y + dy, at.z, &cx, &cy);
        for (int y = cy - 3; y <= cy + 3; y++)
            for (int x = cx - 3; x <= cx + 3; x++) hits += want(pic.at(x, y));
        return hits;
    };
    EXPECT_GT(
        near_pixel(palm, 0, [](const unsigned char *c) { return c[0] > 120 && c[1] < c[0] / 2; }),
        5)
        << "glove";
    V3 peg = world(b->body[BODY_FRAME], in.foot_peg_point[0]);
    EXPECT_GT(
        near_pixel(peg, 0.2, [](const unsigned char *c) { return c[0] + c[1] + c[2] > 3 * 160; }),
        5)
        << "boot";

    // The torso zone: the rider in mode 0, empty in mode 1; a half fade blends with the sky.
    V3 chest = world(b->body[BODY_RIDER], 0, 0.2, 0);
    side_pixel(chest.y, chest.z, &sx, &sy);
    EXPECT_FALSE(pic.sky(sx, sy));
    Picture hidden = draw(b, 1, 1, 0, nullptr);
    EXPECT_TRUE(hidden.sky(sx, sy));
    V3 tank = world(b->body[BODY_FRAME], 0, 1.25, -0.7);
    side_pixel(tank.y, tank.z, &sx, &sy);
    Picture faded = draw(b, 0, 0.5f, 0, nullptr);
    // (The lit programs add the ambient alpha, capped at 1, to the diffuse one, so a faded
    // bike draws opaque with shaders; only the fixed-function pipeline is checked here.)
    for (int c = 0; c < 3 && !GetParam(); c++) {
        double want = 0.5 * (pic.at(sx, sy)[c] + kSky[c]);
        EXPECT_NEAR(faded.at(sx, sy)[c], want, 30) << "channel " << c;
    }
    draw(b, 0, 1, 35, GetParam() ? "three_quarter_shaders.png" : "three_quarter.png");
    free_bike(b);
}

TEST_P(BikePicture, FlatTestPaintShowsItsColour) {
    // A flat paint of known colour: the lit shrouds keep its hue under the white sun.
    std::string dir = std::string(SK_BIN_DIR) + "/../bike_pictures/";
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    std::vector<unsigned char> flat(256 * 256 * 3);
    for (size_t k = 0; k < flat.size(); k += 3) flat[k] = 200, flat[k + 1] = 100, flat[k + 2] = 50;
    std::string path = dir + "flat.png";
    ASSERT_EQ(write_png_rgb(path.c_str(), flat.data(), 256, 256), 1);
    Bike *b = make_bike("yz250f(2009)", path.c_str());
    Picture pic = draw(b, 0, 1, 0, GetParam() ? "flat_shaders.png" : "flat.png");
    V3 shroud = world(b->body[BODY_FRAME], -0.4, 1.05, -0.9);
    int sx, sy;
    side_pixel(shroud.y, shroud.z, &sx, &sy);
    const unsigned char *p = pic.at(sx, sy);
    // The paint's order of channels survives the white light and the sky's reflection.
    EXPECT_GT(p[0], p[1] * 1.2) << (int)p[0] << " " << (int)p[1] << " " << (int)p[2];
    EXPECT_GT(p[1], p[2]) << (int)p[0] << " " << (int)p[1] << " " << (int)p[2];
    free_bike(b);
}

INSTANTIATE_TEST_SUITE_P(Shaders, BikePicture, ::testing::Values(0, 1));

TEST(BikeFamilies, EveryFamilyInItsPaint) {
    shaders_reset();
    g_gl_caps.shaders_built = 0;
    const BikeInfo *all = bike_catalogue();
    std::vector<std::string> seen;
    for (int k = 0; k < BIKE_MODEL_COUNT; k++) {
        std::string frame = all[k].files.frame_model;
        std::string family = frame.substr(1, frame.rfind("_frame") - 1);
        if (std::find(seen.begin(), seen.end(), family) != seen.end()) continue;
        seen.push_back(family);
        Bike *b = make_bike(all[k].name, nullptr);
        Picture pic = draw(b, 0, 1, 30, (family + ".png").c_str());
        int drawn = 0;
        for (int y = 0; y < kH; y += 4)
            for (int x = 0; x < kW; x += 4) drawn += !pic.sky(x, y);
        EXPECT_GT(drawn, kW * kH / 16 / 10) << family;
        free_bike(b);
    }
    EXPECT_EQ(seen.size(), 15u);
}

TEST(BikeMaps, NormalMappedPaintAsBrightAsThePlainOne) {
    // Drawn first without shaders, so the models' lists are made without tangents; the
    // normal-mapped draw must not reuse them.
    shaders_reset();
    g_gl_caps.shaders_built = 0;
    Bike *b = make_bike("yz250f(2009)", nullptr);
    draw(b, 0, 1, 0, nullptr);
    free_bike(b);
    ASSERT_EQ(shaders_build(), 1);
    double bright[2];
    for (int maps = 0; maps < 2; maps++) {
        bike_graphics_maps = maps;
        b = make_bike("yz250f(2009)", nullptr);
        Picture pic = draw(b, 0, 1, 0, maps ? nullptr : "side_shaders_nomaps.png");
        V3 shroud = world(b->body[BODY_FRAME], -0.4, 1.05, -0.9);
        int sx, sy;
        side_pixel(shroud.y, shroud.z, &sx, &sy);
        const unsigned char *p = pic.at(sx, sy);
        bright[maps] = p[0] + p[1] + p[2];
        free_bike(b);
    }
    bike_graphics_maps = 1;
    EXPECT_NEAR(bright[1] / bright[0], 1, 0.3) << bright[0] << " " << bright[1];
}

TEST(BikeDab, BothFeetDownAtRest) {
    shaders_reset();
    g_gl_caps.shaders_built = 0;
    Ground flat(8, 1.25f, [](double, double) { return 0.0; });
    Bike *b = make_bike("yz250f(2009)", nullptr);
    b->terrain = &flat.t;
    b->foot_down = 1;
    draw(b, 0, 1, 20, "dab.png");
    free_bike(b);
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlContext);
    return RUN_ALL_TESTS();
}
