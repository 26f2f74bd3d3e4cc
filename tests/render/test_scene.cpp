// The scene's plain rules: billboard keys, the radix sort against std::stable_sort, texture
// batching that never reorders overlapping sprites, flare visibility and pixels, fading.
#include "render/scene.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

TEST(BillboardKeys, OrderByDistanceAlongTheBackAxisAndStayInRange) {
    const float back[3] = {0, 0, 1}; // camera looks along -z
    const float near_p[3] = {0, 0, -5}, far_p[3] = {0, 0, -50}, cam[3] = {0, 0, 0};
    int kn = billboard_sort_key(back, near_p, 0), kf = billboard_sort_key(back, far_p, 0);
    int kc = billboard_sort_key(back, cam, 0);
    EXPECT_LT(kf, kn); // farther first: back to front in ascending order
    EXPECT_LT(kn, kc); // both in front of the camera
    EXPECT_EQ(kc, 1 << 24);
    EXPECT_EQ(kn, (1 << 24) - 5 * 1024);
    // The roost sprites' width is added before scaling.
    EXPECT_EQ(billboard_sort_key(back, near_p, 2), (1 << 24) - 3 * 1024);
    // Any pose gives a usable key.
    const float huge[3] = {0, 0, -1e30f}, nan_p[3] = {NAN, 0, 0}, big[3] = {0, 0, 1e30f};
    EXPECT_EQ(billboard_sort_key(back, huge, 0), 0);
    EXPECT_EQ(billboard_sort_key(back, nan_p, 0), 0);
    EXPECT_EQ(billboard_sort_key(back, big, 0), 2147483647);
}

TEST(RadixSort, EqualsStableSortOnManyTies) {
    std::mt19937 rng(3);
    for (int round = 0; round < 20; round++) {
        int n = round == 0 ? 0 : (int)(rng() % 3000) + 1;
        std::vector<int> keys(n);
        // Few distinct values in every byte, so ties abound across all four passes.
        for (int &k : keys)
            k = (int)((rng() % 4) << 24 | (rng() % 3) << 16 | (rng() % 5) << 8 | rng() % 2);
        std::vector<uint32_t> order, scratch;
        for (int i = 0; i < n; i++)
            if (rng() % 4) order.push_back((uint32_t)i); // a subset, as the kept ones are
        std::vector<uint32_t> expect = order;
        std::stable_sort(expect.begin(), expect.end(),
                         [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        billboard_radix_sort(&order, keys.data(), &scratch);
        EXPECT_EQ(order, expect) << "round " << round;
    }
}

// A camera at the origin looking along -z with +x to the right.
SpriteView front_view() {
    SpriteView v = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0}};
    return v;
}

Billboard sprite(float x, float z, int texture) {
    Billboard b;
    b.x = x, b.y = -1, b.z = z;
    b.height = 2, b.aspect = 1;
    b.texture = texture;
    return b;
}

TEST(Batching, MovesOnlyPastSpritesItDoesNotOverlap) {
    SpriteView v = front_view();
    // Back to front: A1 at x -10, B at x 10 (apart), A2 at x -10 nearer (overlaps A1 only).
    std::vector<Billboard> bb = {sprite(-10, -40, 1), sprite(10, -39, 2), sprite(-9, -38, 1)};
    std::vector<uint32_t> order = {0, 1, 2};
    EXPECT_EQ(billboard_batch(&order, bb.data(), v, 8), 1);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 2, 1}));
    // B in between overlaps A2 on screen: nothing moves.
    bb[1] = sprite(-9.5f, -39, 2);
    order = {0, 1, 2};
    EXPECT_EQ(billboard_batch(&order, bb.data(), v, 8), 0);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2}));
    // A lookahead of 2 sees only the next entry; 1 or less turns batching off.
    bb[1] = sprite(10, -39, 2);
    for (int n : {2, 1, 0}) {
        order = {0, 1, 2};
        EXPECT_EQ(billboard_batch(&order, bb.data(), v, n), 0) << n;
    }
    // A sprite reaching behind the eye counts as overlapping everything.
    bb[1] = sprite(10, 0.5f, 2);
    order = {0, 1, 2};
    EXPECT_EQ(billboard_batch(&order, bb.data(), v, 8), 0);
}

TEST(Batching, NeverReordersOverlappingSpritesAndSavesBinds) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    SpriteView v = front_view();
    for (int round = 0; round < 50; round++) {
        std::vector<Billboard> bb;
        int n = 60;
        for (int i = 0; i < n; i++) {
            Billboard b = sprite(u(rng) * 60, -5 - (u(rng) + 1) * 100, 1 + (int)(rng() % 3));
            b.height = 1 + (u(rng) + 1) * 3;
            bb.push_back(b);
        }
        std::vector<uint32_t> order(n);
        for (int i = 0; i < n; i++) order[i] = (uint32_t)i;
        std::sort(order.begin(), order.end(),
                  [&bb](uint32_t a, uint32_t b) { return bb[a].z < bb[b].z; });
        std::vector<uint32_t> before = order;
        billboard_batch(&order, bb.data(), v, 8);
        std::vector<uint32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; i++) ASSERT_EQ(sorted[i], (uint32_t)i); // a permutation
        std::vector<int> pos_before(n), pos_after(n);
        for (int i = 0; i < n; i++) pos_before[before[i]] = i, pos_after[order[i]] = i;
        for (int a = 0; a < n; a++) {
            for (int b = a + 1; b < n; b++) {
                float a0, a1, b0, b1;
                int ea = billboard_screen_extent(bb[a], v, &a0, &a1);
                int eb = billboard_screen_extent(bb[b], v, &b0, &b1);
                int overlap = !ea || !eb || !(a1 < b0 || b1 < a0);
                if (!overlap) continue;
                EXPECT_EQ(pos_before[a] < pos_before[b], pos_after[a] < pos_after[b])
                    << "round " << round << " sprites " << a << " " << b;
            }
        }
        auto changes = [&bb](const std::vector<uint32_t> &o) {
            int c = 0;
            for (size_t i = 1; i < o.size(); i++) c += bb[o[i]].texture != bb[o[i - 1]].texture;
            return c;
        };
        EXPECT_LE(changes(order), changes(before));
    }
}

TEST(SpriteRight, HorizontalAndPerpendicularForAnyPose) {
    const float look_down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0}; // back axis straight up
    float r[3];
    sprite_right(look_down, r);
    EXPECT_NEAR(r[0], 1, 1e-6);
    EXPECT_EQ(r[1], 0);
    const float yawed[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}; // back axis +x: looking along -x
    sprite_right(yawed, r);
    EXPECT_NEAR(r[0], 0, 1e-6); // perpendicular to the view, the camera's own right
    EXPECT_NEAR(r[2], -1, 1e-6);
}

TEST(FadeFactor, Table) {
    struct Case {
        float x, d, fade;
    } cases[] = {
        {0, 10, 0},
        {5, 10, 0},
        {7.5f, 10, 0.5f},
        {10, 10, 1},
        {40, 10, 1},
        {3, 0, 1},
        {0, 0, 1}, // no fade distance: nothing fades (no division by
                   // zero)
        {1, -4, 1},
        {20, 40, 0},
        {30, 40, 0.5f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(bike_fade_factor(c.x, c.d), c.fade) << c.x << " " << c.d;
}

TEST(Flares, OnScreenPixelClampAndVisibility) {
    const float tx = 1, ty = 0.75f;
    float s[2];
    const float ahead[3] = {0.5f, 0.25f, -1}, behind[3] = {0, 0, 1}, wide[3] = {2, 0, -1};
    EXPECT_TRUE(flare_on_screen(ahead, tx, ty, s));
    EXPECT_FLOAT_EQ(s[0], 0.5f);
    EXPECT_FALSE(flare_on_screen(behind, tx, ty, s));
    EXPECT_FALSE(flare_on_screen(wide, tx, ty, s));
    // The right and top edges fall on the last column and row, not one beyond.
    const float edge[2] = {tx, ty};
    int px, py;
    flare_pixel(edge, tx, ty, 160, 120, &px, &py);
    EXPECT_EQ(px, 159);
    EXPECT_EQ(py, 119);
    const float centre[2] = {0, 0};
    flare_pixel(centre, tx, ty, 160, 120, &px, &py);
    EXPECT_EQ(px, 80);
    EXPECT_EQ(py, 60);

    const unsigned char white[3] = {255, 255, 255}, grey[3] = {223, 255, 255};
    const unsigned char blue[3] = {224, 224, 223};
    struct Case {
        const unsigned char *rgb;
        float depth;
        int kind;
        float view_depth;
        float sx;
        float expect;
    } cases[] = {
        {white, 1, 1, 1, 0, 1}, // a sun over open sky
        {grey, 1, 1, 1, 0, 0},  // 223 is not bright enough
        {blue, 1, 1, 1, 0, 0},
        {white, 0.9f, 1, 1, 0, 0},     // something in front (r about 0.0025)
        {white, 0.99995f, 1, 1, 0, 1}, // r about 0.5: far enough for the sun
        {white, 0.9999f, 1, 1, 0, 0},  // r about 0.33: a hill in front of the sun
        {white, 0.999f, 0, 10, 0, 1},  // a point flare at 10 ft, the pixel's depth ~250 ft
        {white, 0.9f, 0, 100, 0, 0},   // covered by something nearer than the flare
        {white, 1, 1, 1, tx - ty / 64,
         0.5f},                  // half way into the edge margin (min(tanX, tanY) / 32)
        {white, 1, 1, 1, tx, 0}, // at the very edge
    };
    for (const Case &c : cases) {
        const float sc[2] = {c.sx, 0};
        EXPECT_NEAR(flare_visibility(c.rgb, c.depth, c.kind, c.view_depth, sc, tx, ty), c.expect,
                    1e-3)
            << (int)c.rgb[0] << " depth " << c.depth << " kind " << c.kind << " sx " << c.sx;
    }
}

} // namespace

namespace {

TEST(StatueFacing, TurnsBeyondItsDistanceAndKeepsItFromStraightAbove) {
    Statue s;
    s.x = 0, s.y = 0, s.z = 0;
    s.angle = 4;
    s.facing_distance = 16;
    const float near_cam[3] = {10, 0, 0}, far_cam[3] = {0, 0, 20}, above[3] = {0, 500, 0};
    EXPECT_EQ(statue_face_camera(&s, near_cam, 1, 0), 0); // within 16: stays as it was
    EXPECT_EQ(s.orient[2][2], 1);
    EXPECT_EQ(statue_face_camera(&s, far_cam, 1, 0), 1);
    EXPECT_FLOAT_EQ(s.orient[2][2], 1); // local z towards the camera at +z
    const float side[3] = {30, 5, 0};
    EXPECT_EQ(statue_face_camera(&s, side, 1, 0), 1);
    EXPECT_FLOAT_EQ(s.orient[2][0], 1);
    EXPECT_FLOAT_EQ(s.orient[0][2], -1); // x = y cross z
    // Straight above there is no horizontal direction: the last orientation stays, finite.
    EXPECT_EQ(statue_face_camera(&s, above, 1, 0), 0);
    EXPECT_FLOAT_EQ(s.orient[2][0], 1);
    for (auto &row : s.orient)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));
    // The detail scale and bias move the switch distance.
    Statue t = s;
    const float at20[3] = {20, 0, 0};
    EXPECT_EQ(statue_face_camera(&t, at20, 0.5f, 0), 0); // 16 < 20 x 0.5 fails
    EXPECT_EQ(statue_face_camera(&t, at20, 0.5f, 8), 1); // (16 - 8) < 10
    Statue fixed;
    EXPECT_EQ(statue_face_camera(&fixed, far_cam, 1, 0), 0); // no facing distance
}

TEST(RiderView, PrintsTheOrientationToStandardErrorWhileVideoUsesStandardOutput) {
    const float pos[3] = {1, 2, 3}, rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    g_scene_input = SceneInput();
    g_scene_input.print_orientation = 1;
    for (int video = 0; video < 2; video++) {
        g_scene_input.orientation_to_stderr = video;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        draw_rider_view(pos, rot, 1.5, -1);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        const std::string line = "t=1.500000 p0=1.000000 p1=2.000000 p2=3.000000 x0=1.000000 "
                                 "x1=0.000000 x2=0.000000 z0=0.000000 z1=0.000000 z2=1.000000\n";
        EXPECT_EQ(video ? err : out, line);
        EXPECT_EQ(video ? out : err, "");
    }
    g_scene_input = SceneInput();
}

} // namespace

namespace {

TEST(SceneProperties, KeysExtentsAndFlaresStayFiniteForAnyPose) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1, 1);
    const float specials[] = {0.0f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e-30f};
    auto pick = [&](int k) { return k % 9 == 0 ? specials[rng() % 7] : u(rng) * 1e4f; };
    for (int k = 0; k < 5000; k++) {
        float rot[9], pos[3], p[3];
        for (float &v : rot) v = k % 5 ? u(rng) : pick(k);
        for (int i = 0; i < 3; i++) pos[i] = pick(k), p[i] = pick(k + 1);
        const float back[3] = {rot[2], rot[5], rot[8]};
        int key = billboard_sort_key(back, p, pick(k));
        ASSERT_GE(key, 0);
        float right[3];
        sprite_right(rot, right);
        for (float v : right) ASSERT_TRUE(std::isfinite(v)) << k;
        EXPECT_NEAR(right[0] * right[0] + right[2] * right[2], 1, 1e-4) << k;
        Billboard b;
        b.x = p[0], b.y = p[1], b.z = p[2];
        SpriteView view;
        for (int i = 0; i < 3; i++) view.pos[i] = pos[i], view.right[i] = right[i];
        for (int i = 0; i < 9; i++) view.rot[i] = rot[i];
        float x0, x1;
        if (billboard_screen_extent(b, view, &x0, &x1)) {
            ASSERT_TRUE(std::isfinite(x0) && std::isfinite(x1)) << k;
            ASSERT_LE(x0, x1);
        }
        float s[2];
        const float v[3] = {pick(k), pick(k), pick(k)};
        if (flare_on_screen(v, 1, 0.75f, s)) {
            int px, py;
            flare_pixel(s, 1, 0.75f, 160, 120, &px, &py);
            ASSERT_TRUE(px >= 0 && px < 160 && py >= 0 && py < 120) << k;
        }
        EXPECT_TRUE(std::isfinite(bike_fade_factor(pick(k), pick(k + 2))));
    }
}

} // namespace
