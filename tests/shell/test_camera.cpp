// The camera maths: projection extents, mode settling and Tab, free camera flight and
// tracking, chase direction, orbit steering, smoothed ground height, the rider camera,
// re-settling and finiteness for any pose; and Tab through the main loop's ticks.
#include "bike/bike.h"
#include "race/net_race.h"
#include "render/scene.h"
#include "shell/camera.h"
#include "shell_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

double FakeClock::now;

namespace {

const float kDt = 1.0f / 128;
const float kPi = 3.14159265f;

BodyPose level_body(float x, float y, float z) {
    BodyPose b = {{x, y, z}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    return b;
}

// A body turned by yaw about the world's y axis (its forward -z turns with it).
BodyPose yawed_body(float yaw) {
    BodyPose b = level_body(0, 0, 0);
    float c = std::cos(yaw), s = std::sin(yaw);
    const float r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    for (int k = 0; k < 9; k++) b.rot[k] = r[k];
    return b;
}

void expect_orthonormal(const float m[9]) {
    for (int a = 0; a < 3; a++) {
        for (int b = 0; b < 3; b++) {
            float d = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
            EXPECT_NEAR(d, a == b ? 1 : 0, 1e-4) << a << " " << b;
        }
    }
}

TEST(Projection, FieldOfViewIsTheHorizontalAngleOfFourByThree) {
    struct Case {
        float fov;
        int w, h;
        float tan_x, tan_y;
    } cases[] = {
        {90, 1920, 1080, 1.33333f, 0.75f}, // wider: more to the sides
        {90, 640, 480, 1, 0.75f},          // 4:3
        {90, 480, 640, 1, 1.33333f},       // portrait: tanX stays tan(fov/2)
        {60, 800, 800, 0.57735f, 0.57735f},
    };
    for (const Case &c : cases) {
        float tx, ty;
        projection_extents(c.fov, c.w, c.h, &tx, &ty);
        EXPECT_NEAR(tx, c.tan_x, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR(ty, c.tan_y, 1e-4) << c.w << "x" << c.h;
    }
}

TEST(CameraModes, SettleAndTabTable) {
    struct Case {
        int mode;
        ModeFacts facts;
        int settled;
    } settle[] = {
        {5, {1, 1, 1}, 0},                    // a track has just loaded
        {4, {1, 1, 1}, 0},                    // the local rider is never seen in the free camera
        {3, {1, 1, 1}, 3},                    // the local rider's chase camera stays
        {2, {1, 1, 1}, 2},                    // the editor view stays
        {1, {1, 1, 1}, 0},                    // the unused mode
        {0, {1, 0, 0}, 4},                    // a racer without a bike: free camera
        {3, {1, 0, 1}, 3},                    // orbit around a robot
        {4, {1, 0, 1}, 4}, {0, {0, 0, 0}, 5}, // no track: title
        {3, {0, 1, 1}, 5},
    };
    for (const Case &c : settle)
        EXPECT_EQ(camera_mode_settled(c.mode, c.facts), c.settled) << "mode " << c.mode;

    struct Tab {
        int mode, editor, next;
    } tab[] = {{0, 0, 3}, {0, 1, 2}, {2, 1, 3}, {3, 0, 4}, {4, 0, 0}, {5, 0, 5}, {5, 1, 5}};
    for (const Tab &t : tab) EXPECT_EQ(camera_mode_after_tab(t.mode, t.editor), t.next);

    // Tab cycles a viewed robot through every mode and back without ever entering mode 1.
    int mode = 0;
    ModeFacts robot = {1, 0, 1};
    std::vector<int> seen;
    for (int k = 0; k < 4; k++) {
        mode = camera_mode_settled(camera_mode_after_tab(mode, 0), robot);
        seen.push_back(mode);
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 0, 3}));
}

TEST(FreeCamera, ThrottleGainsTwentyPerSecondAndLevelsOffBelowOneHundred) {
    FreeCamera cam;
    cam.pos[1] = 100;
    HeightGrid none = {nullptr, 0, 0};
    CameraControls throttle = {0, 1, 0, 0, 0};
    for (int t = 0; t < 128; t++) free_camera_steer(&cam, throttle, nullptr, 0, kDt, none);
    EXPECT_NEAR(cam.speed, 20, 0.01);
    for (int t = 0; t < 128 * 10; t++) free_camera_steer(&cam, throttle, nullptr, 0, kDt, none);
    EXPECT_GT(cam.speed, 99);
    EXPECT_LT(cam.speed, 100);
    float before = cam.speed;
    CameraControls idle = {0, 0, 0, 0, 0};
    for (int t = 0; t < 128; t++) free_camera_steer(&cam, idle, nullptr, 0, kDt, none);
    EXPECT_NEAR(cam.speed, before - 60, 0.01);
    for (int t = 0; t < 128 * 2; t++) free_camera_steer(&cam, idle, nullptr, 0, kDt, none);
    EXPECT_EQ(cam.speed, 0);
    // It flew along its view direction (yaw 0, pitch 0: +z).
    EXPECT_GT(cam.pos[2], 100);
    EXPECT_NEAR(cam.pos[0], 0, 1e-3);
}

TEST(FreeCamera, RatesStepAtMostPiDtAndSitTracksTheBike) {
    HeightGrid none = {nullptr, 0, 0};
    FreeCamera cam;
    cam.pos[1] = 10;
    CameraControls steer = {1, 0, 0, 0, 0};
    float last = cam.yaw_rate;
    for (int t = 0; t < 200; t++) {
        free_camera_steer(&cam, steer, nullptr, 0, kDt, none);
        EXPECT_LE(std::fabs(cam.yaw_rate - last), kPi * kDt + 1e-5);
        last = cam.yaw_rate;
    }
    EXPECT_NEAR(cam.yaw_rate, 3 * kPi / 8, 1e-4);

    // Paused, Sit/Dab turns the camera onto a standing bike off to its right, without
    // feed-forward (a moving bike changes nothing while paused).
    FreeCamera track;
    track.pos[1] = 10;
    BodyPose bike = level_body(50, 10, 0); // yaw to the bike: atan2(50, 0) = pi/2
    bike.vel[0] = 0, bike.vel[2] = 40;
    CameraControls sit = {0, 0, 0, 0, 1};
    last = 0;
    for (int t = 0; t < 128 * 6; t++) {
        free_camera_steer(&track, sit, &bike, 1, kDt, none);
        EXPECT_LE(std::fabs(track.yaw_rate - last), kPi * kDt + 1e-5);
        last = track.yaw_rate;
    }
    EXPECT_NEAR(track.yaw, kPi / 2, 0.02);
    EXPECT_NEAR(track.pitch, 0, 0.02);
    EXPECT_EQ(track.pos[0], 0); // no throttle: it turns in place

    // Without a bike, Sit/Dab steers nothing.
    FreeCamera lone;
    free_camera_steer(&lone, sit, nullptr, 0, kDt, none);
    EXPECT_EQ(lone.yaw_rate, 0);
}

TEST(FreeCamera, StaysTwoFeetAboveTheSmoothedGround) {
    std::vector<float> h(9 * 9, 50.0f);
    HeightGrid grid = {h.data(), 9, 4};
    FreeCamera cam;
    cam.pos[0] = 16, cam.pos[1] = 40, cam.pos[2] = 16;
    cam.speed = 10;
    CameraControls idle = {0, 0, 0, 0, 0};
    free_camera_steer(&cam, idle, nullptr, 0, kDt, grid);
    EXPECT_FLOAT_EQ(cam.pos[1], 52);
}

TEST(ChaseCamera, DirectionFollowsTravelAboveTenFeetPerSecond) {
    HeightGrid none = {nullptr, 0, 0};
    const float centre[3] = {0, 0, 0};
    // The bike heads -z; it travels along +x.
    struct Case {
        float speed;
        int rigid;
        float expect_x; // camera x relative to the centre (behind the chosen direction)
    } cases[] = {
        {5, 0, 0},    // below 10: the bike's own heading
        {20, 0, 0},   // blended; set below
        {30, 0, -10}, // 30 and above: the direction of travel
        {60, 1, 0},   // rigid: always the heading
    };
    // At 20 ft/s: d = (0,-1) + ((20,0) - (0,-1)) x 0.5 = (10, -0.5); the camera sits at
    // -d/|d| x 10.
    float dx = 10, dz = -0.5f, dl = std::sqrt(dx * dx + dz * dz);
    cases[1].expect_x = -dx / dl * 10;
    for (const Case &c : cases) {
        ChaseState s;
        BodyPose frame = level_body(0, 0, 0);
        frame.vel[0] = c.speed;
        CameraPose pose = {};
        chase_camera(&s, frame, centre, 1, c.rigid, none, &pose);
        EXPECT_NEAR(pose.pos[0], c.expect_x, 1e-3) << c.speed;
        EXPECT_NEAR(pose.pos[1], 5, 1e-4);
        float back_along = pose.rot[2] * pose.pos[0] + pose.rot[8] * pose.pos[2];
        EXPECT_GT(back_along, 0) << "looks at the centre";
        expect_orthonormal(pose.rot);
    }
}

TEST(ChaseCamera, VerticalFrameAtLowSpeedKeepsTheLastDirection) {
    HeightGrid none = {nullptr, 0, 0};
    const float centre[3] = {0, 0, 0};
    ChaseState s;
    BodyPose frame = yawed_body(kPi / 2); // forward is -x
    CameraPose pose = {};
    chase_camera(&s, frame, centre, 1, 0, none, &pose);
    EXPECT_NEAR(pose.pos[0], 10, 1e-4);
    // Standing on its tail: the forward axis points straight up.
    BodyPose up = level_body(0, 0, 0);
    const float r[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    for (int k = 0; k < 9; k++) up.rot[k] = r[k];
    chase_camera(&s, up, centre, 1, 0, none, &pose);
    EXPECT_NEAR(pose.pos[0], 10, 1e-4);
    EXPECT_NEAR(pose.pos[2], 0, 1e-4);
    for (float v : pose.rot) EXPECT_TRUE(std::isfinite(v));
}

TEST(ChaseCamera, OrbitSteeringAndPlacement) {
    ChaseState s;
    CameraControls steer = {1, 0, 0, 0, 0};
    for (int t = 0; t < 256; t++) orbit_steer(&s, steer, kDt);
    EXPECT_NEAR(s.orbit_angle, kPi / 2, 1e-4);
    for (int t = 0; t < 256; t++) orbit_steer(&s, steer, kDt);
    EXPECT_NEAR(std::fabs(s.orbit_angle), kPi, 1e-3);
    for (int t = 0; t < 256; t++) orbit_steer(&s, steer, kDt);
    EXPECT_NEAR(s.orbit_angle, -kPi / 2, 1e-3); // wrapped into [-pi, pi]
    CameraControls in = {0, 1, 0, 0, 0}, out = {0, 0, 1, 0, 0}, lift = {0, 0, 0, 1, 0};
    for (int t = 0; t < 64 * 20; t++) orbit_steer(&s, in, kDt);
    EXPECT_FLOAT_EQ(s.orbit_distance, 0.25f);
    for (int t = 0; t < 64; t++) orbit_steer(&s, out, kDt);
    EXPECT_FLOAT_EQ(s.orbit_distance, 1.25f);
    for (int t = 0; t < 128; t++) orbit_steer(&s, lift, kDt);
    EXPECT_NEAR(s.orbit_height, 6, 1e-4);

    ChaseState o;
    o.orbit_angle = kPi / 2;
    HeightGrid none = {nullptr, 0, 0};
    const float centre[3] = {0, 2, 0};
    BodyPose frame = level_body(100, 0, 100);
    CameraPose pose = {};
    chase_camera(&o, frame, centre, 0, 0, none, &pose);
    EXPECT_NEAR(pose.pos[0], 110, 1e-3);
    EXPECT_NEAR(pose.pos[1], 7, 1e-3);
    EXPECT_NEAR(pose.pos[2], 100, 1e-3);
}

TEST(SmoothedGround, FlatSlopedAndEdgeGrids) {
    const int n = 33;
    const float a = 2;
    std::vector<float> flat(n * n, 7), slope(n * n);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) slope[i + j * n] = 0.5f * i * a;
    HeightGrid gf = {flat.data(), n, a}, gs = {slope.data(), n, a};
    EXPECT_NEAR(smoothed_ground_height(gf, 30, 30), 7, 1e-5);
    EXPECT_NEAR(smoothed_ground_height(gf, -500, 9000), 7, 1e-5); // clamped far outside
    // A plane is its own mean on a symmetric stencil (at a grid point, away from edges).
    EXPECT_NEAR(smoothed_ground_height(gs, 32, 32), 16, 1e-3);
    // At the low edge the clamped samples weigh towards the border height.
    float edge = smoothed_ground_height(gs, 0, 32);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 2.5f);
    // A lone peak: the mean over about pi r^2 / a^2 samples.
    std::vector<float> peak(n * n, 0);
    peak[16 + 16 * n] = 100;
    HeightGrid gp = {peak.data(), n, a};
    float h = smoothed_ground_height(gp, 32, 32);
    EXPECT_GT(h, 100.0f / 120);
    EXPECT_LT(h, 100.0f / 60);
}

TEST(RiderCamera, HeightAndAngle) {
    BodyPose body = level_body(10, 20, 30);
    CameraPose low = {}, high = {}, down = {};
    rider_camera(body, 0, 0, &low);
    rider_camera(body, 1, 0, &high);
    EXPECT_NEAR(low.pos[1], 20.5f, 1e-5);
    EXPECT_NEAR(low.pos[2], 29.6f, 1e-5);
    EXPECT_NEAR(high.pos[1], 21.0584f, 1e-5);
    EXPECT_NEAR(high.pos[2], 30 - 1.1934f, 1e-5);
    rider_camera(body, 0, 30, &down);
    // The view direction (minus the backward axis) points below the horizon by 30 degrees.
    EXPECT_NEAR(-down.rot[5], -std::sin(30 * kPi / 180), 1e-5);
    expect_orthonormal(down.rot);
    // On a turned body the eye moves with the body.
    BodyPose turned = yawed_body(kPi / 2);
    rider_camera(turned, 0, 0, &low);
    EXPECT_NEAR(low.pos[0], -0.4f, 1e-5);
    EXPECT_NEAR(low.pos[2], 0, 1e-5);
}

TEST(Listener, FollowsTheCamera) {
    CameraPose pose = {};
    FreeCamera cam;
    cam.yaw = kPi / 2;
    cam.pos[0] = 3;
    free_camera_pose(cam, &pose);
    const float vel[3] = {1, 2, 3};
    CameraListener l = camera_listener(pose, vel);
    EXPECT_EQ(l.pos[0], 3);
    // Looking along +x, the right is +z.
    EXPECT_NEAR(l.right[0], 0, 1e-5);
    EXPECT_NEAR(l.right[2], 1, 1e-5);
    EXPECT_EQ(l.vel[2], 3);
}

struct Ground {
    float bottom; // the bike's lowest point before lifting
    float ground;
};
int under(float lift, void *ctx) {
    Ground *g = (Ground *)ctx;
    return g->bottom + lift < g->ground;
}

TEST(Resettle, LiftsClearAndStopsAtTheCap) {
    Ground g = {0, 1};
    int capped = 1;
    float lift = resettle_lift(under, &g, 100, &capped);
    EXPECT_EQ(capped, 0);
    EXPECT_FLOAT_EQ(lift, 1.0f); // 0.125 + 4 x 0.25 = 1.125 clears, less 0.125
    Ground never = {0, 1e9f};    // intersects for ever (a broken shape)
    lift = resettle_lift(under, &never, 50, &capped);
    EXPECT_EQ(capped, 1);
    EXPECT_LE(lift, 50);
    EXPECT_GT(lift, 49);
}

TEST(CameraProperties, RandomPosesStayFinite) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> h(17 * 17);
    for (float &v : h) v = u(rng) * 50;
    HeightGrid grid = {h.data(), 17, 8};
    ChaseState chase;
    FreeCamera cam;
    const float centre[3] = {0, 2.52f, 0.52f};
    for (int k = 0; k < 2000; k++) {
        BodyPose b;
        float q[4] = {u(rng), u(rng), u(rng), u(rng)};
        if (k % 7 == 0) q[1] = q[2] = q[3] = 0; // level and zero cases too
        float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (ql == 0) q[0] = ql = 1;
        for (float &v : q) v /= ql;
        float w = q[0], x = q[1], y = q[2], z = q[3];
        const float r[9] = {
            1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
        for (int i = 0; i < 9; i++) b.rot[i] = r[i];
        for (int i = 0; i < 3; i++) {
            b.pos[i] = u(rng) * (k % 3 ? 200 : 1e6f);
            b.vel[i] = k % 5 ? u(rng) * 100 : 0;
        }
        CameraPose pose = {};
        chase_camera(&chase, b, centre, k & 1, k % 4 == 0, grid, &pose);
        CameraControls c = {u(rng), u(rng) + 0.5f, u(rng) + 0.5f, u(rng), u(rng) + 0.5f};
        orbit_steer(&chase, c, kDt);
        free_camera_steer(&cam, c, k % 3 ? &b : nullptr, k % 11 == 0, kDt, grid);
        CameraPose fp = {}, rp = {};
        free_camera_pose(cam, &fp);
        rider_camera(b, (u(rng) + 1) / 2, (u(rng) + 1) * 20, &rp);
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(std::isfinite(pose.pos[i])) << k;
            ASSERT_TRUE(std::isfinite(fp.pos[i])) << k;
            ASSERT_TRUE(std::isfinite(rp.pos[i])) << k;
        }
        for (int i = 0; i < 9; i++) {
            ASSERT_TRUE(std::isfinite(pose.rot[i])) << k;
            ASSERT_TRUE(std::isfinite(fp.rot[i])) << k;
            ASSERT_TRUE(std::isfinite(rp.rot[i])) << k;
        }
        expect_orthonormal(pose.rot);
    }
}

} // namespace

// ---- the shell's cameras through the main loop's ticks ----

namespace {

class CameraShellTest : public ShellTest {
  protected:
    // One Tab press and release, then the frame's settling.
    void tab() {
        input_add_event(9, 1, FakeClock::now);
        input_add_event(9, 0, FakeClock::now);
        run_tick(FakeClock::now, FakeClock::now);
        settle_camera_mode();
    }
};

TEST_F(CameraShellTest, TabCyclesOncePerPressAndOnlyWithTheMenuClosed) {
    start_local_session();
    g_session.viewed_racer = 1; // the robot
    settle_camera_mode();
    std::vector<int> modes;
    for (int k = 0; k < 4; k++) {
        tab();
        modes.push_back(g_game.camera_mode);
    }
    EXPECT_EQ(modes, (std::vector<int>{3, 4, 0, 3}));
    g_game.menu_id = MENU_MAIN;
    tab();
    EXPECT_EQ(g_game.camera_mode, 3) << "Tab belongs to the menu while it is open";
    g_game.menu_id = MENU_NONE;
    // The local rider has the chase camera, and is put back into his own view after it.
    g_session.viewed_racer = 0;
    settle_camera_mode();
    EXPECT_EQ(g_game.camera_mode, 3);
    tab();
    EXPECT_EQ(g_game.camera_mode, 0);
    free_racers();
    physics_world_destroy();
}

// Online the scene hides a remote racer gone from the race for a second, and only online.
TEST_F(ShellTest, SceneHidesOnlineRacersGoneForASecond) {
    static Bike bikes[3];
    for (int online : {1, 0}) {
        clear_racer_slots();
        net_race_clear();
        g_session.online = online;
        g_session.racer_count = 3;
        g_session.tick = 2000;
        g_net_race.racing_slot = 0;
        g_session.kind[0] = RACER_LOCAL;
        for (int s = 0; s < 3; s++) g_session.bike[s] = &bikes[s];
        g_session.kind[1] = g_session.kind[2] = RACER_REMOTE;
        g_net_race.racer[1].last_applied_tick = 1990; // riding
        g_net_race.racer[2].last_applied_tick = 1800; // left a while ago
        fill_scene_input(640, 480);
        ASSERT_NE(g_scene_input.fade, nullptr);
        EXPECT_EQ(g_scene_input.fade[0], 1.0f) << online;
        EXPECT_EQ(g_scene_input.fade[1], 1.0f) << online;
        EXPECT_EQ(g_scene_input.fade[2], online ? 0.0f : 1.0f) << online;
        for (Bike *&b : g_session.bike) b = nullptr; // not the session's to free
    }
    net_race_clear();
    g_session.online = 0;
}

} // namespace
