// Gradients: the profile's lines and curves and their slopes, the linear and radial
// heights, the buttons (New, Copy, Flatten, Set From Terrain), and "edinfo" written and read
// back, with the lines a reader must pass over.
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "editor/editor_gradient.h"
#include "track/terrain.h"
#include "track_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

Gradient make(std::vector<ProfilePoint> points) {
    Gradient g;
    g.x0 = 10, g.z0 = 20, g.x1 = 10 + 30, g.z1 = 20 + 40; // 50 long along (0.6, 0.8)
    g.points = points;
    return g;
}

TEST(GradientProfile, LinesCurvesAndTheEnds) {
    Gradient g = make({{0, 2, SEGMENT_LINE}, {10, 12, SEGMENT_LINE}, {20, 12, SEGMENT_LINE}});
    struct Case {
        float u, height;
    } cases[] = {{-5, 2}, {0, 2}, {5, 7}, {10, 12}, {15, 12}, {20, 12}, {99, 12}};
    for (const Case &c : cases) EXPECT_FLOAT_EQ(profile_height(g, c.u), c.height) << c.u;
    EXPECT_FLOAT_EQ(profile_height(Gradient(), 3), 0);

    // A curve between two lines takes their slopes at its ends (1 and 0 here) and meets
    // both ends' heights: smooth where a straight line would kink.
    Gradient c = make({{0, 0, SEGMENT_LINE},
                       {10, 10, SEGMENT_CURVE},
                       {20, 15, SEGMENT_LINE},
                       {30, 15, SEGMENT_LINE}});
    EXPECT_FLOAT_EQ(profile_slope(c, 1), 1);
    EXPECT_FLOAT_EQ(profile_slope(c, 2), 0);
    EXPECT_NEAR(profile_height(c, 10), 10, 1e-5);
    EXPECT_NEAR(profile_height(c, 20), 15, 1e-5);
    const float e = 0.01f;
    EXPECT_NEAR((profile_height(c, 10 + e) - profile_height(c, 10)) / e, 1, 0.01);
    EXPECT_NEAR((profile_height(c, 20) - profile_height(c, 20 - e)) / e, 0, 0.01);
    EXPECT_GT(profile_height(c, 15), 12.5f); // above the chord: it rounds over
    // Two curves in a row: the inner point takes the mean of its segments' slopes.
    Gradient cc = make({{0, 0, SEGMENT_CURVE}, {10, 10, SEGMENT_CURVE}, {20, 0, SEGMENT_LINE}});
    EXPECT_FLOAT_EQ(profile_slope(cc, 1), 0);
    EXPECT_FLOAT_EQ(profile_slope(cc, 0), 1);
    EXPECT_FLOAT_EQ(profile_slope(cc, 2), -1);
}

TEST(GradientProfile, LinearAndRadialHeights) {
    Gradient g = make({{0, 0, SEGMENT_LINE}, {50, 5, SEGMENT_LINE}});
    // Along the axis and across it the linear height follows the distance along only.
    EXPECT_NEAR(gradient_linear_height(g, 10 + 0.6f * 20, 20 + 0.8f * 20), 2, 1e-4);
    EXPECT_NEAR(gradient_linear_height(g, 10 + 0.6f * 20 + 8, 20 + 0.8f * 20 - 6), 2, 1e-4);
    // Radial: ahead of the first end, the distance from it in any direction.
    EXPECT_NEAR(gradient_radial_height(g, 10 + 0.8f * 30, 20 - 0.6f * 30), 3, 1e-4);
    EXPECT_NEAR(gradient_radial_height(g, 10 + 0.6f * 40, 20 + 0.8f * 40), 4, 1e-4);
    // Behind it, the distance from the axis line.
    EXPECT_NEAR(gradient_radial_height(g, 10 - 0.6f * 30 + 0.8f * 20, 20 - 0.8f * 30 - 0.6f * 20),
                2, 1e-4);
    EXPECT_NEAR(gradient_length(g), 50, 1e-4);
    EXPECT_TRUE(gradient_is_fresh(make({{0, 0, SEGMENT_LINE}, {50, 0, SEGMENT_LINE}})));
    EXPECT_FALSE(gradient_is_fresh(g));
    EXPECT_FALSE(gradient_is_fresh(make({{0, 0}, {1, 0}, {2, 0}})));
}

std::string temp_path(const char *name) {
    return std::string(testing::TempDir()) + name + std::to_string(getpid());
}

TEST(GradientProfile, EndsThatMeetPaintFiniteHeightsAlongX) {
    // Ends a millionth apart or on one spot: the axis is +x, heights finite.
    for (float gap : {0.0f, 1e-7f, 1e-30f}) {
        Gradient g = make({{0, 0, SEGMENT_LINE}, {10, 5, SEGMENT_CURVE}, {20, 0, SEGMENT_LINE}});
        g.x0 = 3, g.z0 = 4, g.x1 = 3 + gap, g.z1 = 4;
        EXPECT_FLOAT_EQ(gradient_linear_height(g, 13, 100), 5) << gap;
        for (float x : {-50.0f, 3.0f, 8.0f, 40.0f}) {
            EXPECT_TRUE(std::isfinite(gradient_linear_height(g, x, 7))) << gap;
            EXPECT_TRUE(std::isfinite(gradient_radial_height(g, x, 7))) << gap;
        }
    }
    // Two points at one distance (Flatten of a gradient of no length): no NaN either.
    Gradient flat = make({{0, 0, SEGMENT_CURVE}, {0, 0, SEGMENT_CURVE}});
    EXPECT_EQ(profile_height(flat, 0), 0);
    EXPECT_EQ(profile_slope(flat, 1), 0);
}

TEST(Edinfo, WrittenGradientsReadBackAndOddLinesArePassedOver) {
    std::vector<Gradient> saved = {
        make({{0, 1.5f, SEGMENT_CURVE}, {25, -2.25f, SEGMENT_LINE}, {50, 0, SEGMENT_LINE}}),
        make({})};
    saved[1].x0 = -3;
    std::string path = temp_path("edinfo");
    AtomicFile af;
    ASSERT_NE(atomic_open(path.c_str(), &af), nullptr);
    EXPECT_EQ(edinfo_write(saved, &af), 1);
    ASSERT_EQ(atomic_commit(&af), 1);
    // Lines a reader passes over: a point before any gradient, blank and unknown lines, a
    // keyword run into its number, a short line, numbers that are not finite.
    std::string text;
    {
        std::ifstream f(path);
        std::stringstream ss;
        ss << f.rdbuf();
        text = ss.str();
    }
    std::string odd = "add_point 0 1 1\n\n  # note\nadd_gradient1 2 3 4\nadd_gradient 1 2 3\n"
                      "add_gradient nan 0 1 1\n";
    {
        std::ofstream f(path);
        // ... and, in a third gradient, points not past the one before.
        f << odd << text << "  add_point 1 60 nan\nadd_pointless 1 2 3\n"
          << "add_gradient 0 0 10 0\nadd_point 0 0 1\nadd_point 0 0 2\nadd_point 1 -1 5\n"
          << "add_point 0 4 1\n";
    }
    VFile *vf = vfile_open(path.c_str(), "rb");
    ASSERT_NE(vf, nullptr);
    std::vector<Gradient> back;
    EXPECT_EQ(edinfo_scan(vf, &back), 2);
    vfile_close(vf);
    ASSERT_EQ(back.size(), 3u);
    ASSERT_EQ(back[2].points.size(), 2u);
    EXPECT_EQ(back[2].points[0].height, 1);
    EXPECT_EQ(back[2].points[1].distance, 4);
    for (size_t k = 0; k < 2; k++) {
        EXPECT_FLOAT_EQ(back[k].x0, saved[k].x0);
        EXPECT_FLOAT_EQ(back[k].z1, saved[k].z1);
        ASSERT_EQ(back[k].points.size(), saved[k].points.size());
        for (size_t p = 0; p < saved[k].points.size(); p++) {
            EXPECT_FLOAT_EQ(back[k].points[p].distance, saved[k].points[p].distance);
            EXPECT_FLOAT_EQ(back[k].points[p].height, saved[k].points[p].height);
            EXPECT_EQ(back[k].points[p].segment, saved[k].points[p].segment);
        }
    }
    remove(path.c_str());
}

} // namespace

namespace {

TEST(GradientButtons, NewCopyAndFlatten) {
    std::vector<Gradient> list;
    EXPECT_EQ(gradient_copy(&list, 0), -1); // nothing selected: nothing added
    EXPECT_TRUE(list.empty());
    int a = gradient_new(&list, 5, 7);
    ASSERT_EQ(a, 0);
    EXPECT_FLOAT_EQ(list[0].x1, 55);
    EXPECT_TRUE(gradient_is_fresh(list[0]));
    list[0].points[1].height = 3;
    int b = gradient_copy(&list, a);
    ASSERT_EQ(b, 1);
    // Along +x, the side is -z; profile and length kept.
    EXPECT_FLOAT_EQ(list[1].x0, 5);
    EXPECT_FLOAT_EQ(list[1].z0, -3);
    EXPECT_FLOAT_EQ(list[1].z1, -3);
    EXPECT_FLOAT_EQ(list[1].points[1].height, 3);
    list[1].x1 = 5 + 30, list[1].z1 = -3 + 40;
    gradient_flatten(&list[1]);
    ASSERT_EQ(list[1].points.size(), 2u);
    EXPECT_FLOAT_EQ(list[1].points[1].distance, 50);
    EXPECT_TRUE(gradient_is_fresh(list[1]));
}

// A fresh gradient's ends go where they are dragged and its profile follows the length;
// once a point has height, dragging the second end only turns it about the first.
TEST(GradientPlacement, FreshEndsMoveFreelyShapedOnesTurn) {
    std::vector<Gradient> list;
    int sel = gradient_new(&list, 0, 0);
    int state = gradient_placement_press(list, &sel, 50.5f, 0.2f, 1);
    ASSERT_EQ(state, 2);
    gradient_placement_drag(&list[0], state, 0, 80);
    gradient_placement_release(&list[0], state);
    EXPECT_FLOAT_EQ(list[0].z1, 80);
    EXPECT_FLOAT_EQ(list[0].points.back().distance, 80);
    list[0].points[1].height = 2;
    gradient_placement_drag(&list[0], 2, 30, 0);
    EXPECT_FLOAT_EQ(list[0].x1, 80); // turned to +x, still 80 long
    EXPECT_FLOAT_EQ(list[0].z1, 0);
    // State 1 on a shaped gradient moves it whole.
    gradient_placement_drag(&list[0], 1, 10, 10);
    EXPECT_FLOAT_EQ(list[0].x1, 90);
    EXPECT_FLOAT_EQ(list[0].z1, 10);
    // Away from the selected one's ends: the last gradient with an end there is selected.
    gradient_new(&list, 200, 0);
    gradient_new(&list, 250, 0); // its first end is the second one's second end
    sel = 0;
    EXPECT_EQ(gradient_placement_press(list, &sel, 250, 0.5f, 1), 0);
    EXPECT_EQ(sel, 2);
    // No selection: the press does nothing.
    sel = -1;
    EXPECT_EQ(gradient_placement_press(list, &sel, 250, 0, 1), 0);
    EXPECT_EQ(sel, -1);
}

TEST(GradientEdit, InsertDragRoundAndRemove) {
    Gradient g;
    g.x0 = 100, g.z0 = 100, g.x1 = 150, g.z1 = 100;
    g.points = {{0, 0, SEGMENT_CURVE}, {50, 0, SEGMENT_LINE}};
    int point = -1;
    // Between the two points: a new point at the pointer, with the left one's type.
    ASSERT_EQ(gradient_edit_press(&g, &point, 120, 97, 1), 1);
    ASSERT_EQ(point, 1);
    ASSERT_EQ(g.points.size(), 3u);
    EXPECT_FLOAT_EQ(g.points[1].distance, 20);
    EXPECT_FLOAT_EQ(g.points[1].height, 3);
    EXPECT_EQ(g.points[1].segment, SEGMENT_CURVE);
    int state = 1;
    gradient_edit_drag(&g, &point, &state, 130.1f, 95.9f, 0.25f);
    EXPECT_FLOAT_EQ(g.points[1].distance, 30);
    EXPECT_FLOAT_EQ(g.points[1].height, 4);
    // The last point takes only the height.
    int last = 2;
    gradient_edit_drag(&g, &last, &state, 170, 98, 0);
    EXPECT_FLOAT_EQ(g.points[2].distance, 50);
    EXPECT_FLOAT_EQ(g.points[2].height, 2);
    // Dragged past its neighbour, the inner point goes.
    gradient_edit_drag(&g, &point, &state, 160, 95, 0);
    EXPECT_EQ(g.points.size(), 2u);
    EXPECT_EQ(point, -1);
    EXPECT_EQ(state, 0);
    // Outside every segment: nothing selected.
    EXPECT_EQ(gradient_edit_press(&g, &point, 90, 100 - 5, 1), 0);
    EXPECT_EQ(point, -1);
}

class GradientFromTerrain : public TrackTest {};

TEST_F(GradientFromTerrain, FlatGroundLeavesTwoPointsAndABumpKeepsItsShape) {
    terrain_fill(t_, 6, 1.0f, [](int, int) { return 2.0f; });
    int n = t_->samples_per_side;
    std::vector<float> base(t_->heights, t_->heights + n * n);
    Gradient g;
    g.x0 = 4, g.z0 = 10, g.x1 = 44, g.z1 = 10;
    gradient_set_from_terrain(&g, t_, base.data());
    ASSERT_EQ(g.points.size(), 2u);
    EXPECT_FLOAT_EQ(g.points[1].distance, 40);
    EXPECT_EQ(g.points[0].segment, SEGMENT_LINE);
    EXPECT_FLOAT_EQ(profile_height(g, 17), 2);

    // A ramp up and a flat top: the kinks stay, the straight runs between them go.
    terrain_fill(t_, 6, 1.0f, [](int i, int) {
        return i < 20 ? 0.0f : i < 30 ? (i - 20) * 0.5f : 5.0f;
    });
    base.assign(t_->heights, t_->heights + n * n);
    g.x0 = 10, g.x1 = 40;
    gradient_set_from_terrain(&g, t_, base.data());
    EXPECT_LE(g.points.size(), 6u);
    for (float d : {0.0f, 5.0f, 10.0f, 15.0f, 20.0f, 25.0f, 30.0f})
        EXPECT_NEAR(profile_height(g, d), terrain_height_of(t_, base.data(), 10 + d, 10), 0.07f)
            << d;
    // No length: a single point at the start.
    g.x1 = g.x0, g.z1 = g.z0;
    gradient_set_from_terrain(&g, t_, base.data());
    EXPECT_EQ(g.points.size(), 1u);
}

} // namespace
