// Brush applications: no piling up within a stroke, the falloff from the focus to the
// radius, the sub-modes, write protection, the gradient tools' rate and Smudge's anchor.
#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "track/terrain.h"
#include "track_fixture.h"

#include <cmath>
#include <vector>

namespace {

class BrushTest : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        // 129 x 129 samples 1 unit apart, a gentle slope along x.
        terrain_fill(t_, 7, 1.0f, [](int i, int) { return 0.05f * i; });
        n_ = t_->samples_per_side;
        base_.assign(t_->heights, t_->heights + n_ * n_);
    }
    float h(int i, int j) const { return t_->heights[i + j * n_]; }
    float rise(int i, int j) const { return h(i, j) - base_[(size_t)(i + j * n_)]; }
    Brush brush(int tool, float strength, float focus = 0.5f) {
        Brush b;
        b.tool = tool, b.x = 64, b.z = 64, b.radius = 10, b.focus = focus, b.strength = strength;
        return b;
    }
    int n_ = 0;
    std::vector<float> base_;
};

TEST_F(BrushTest, HoldingARaiseOverOneSpotDoesNotPileUp) {
    Brush b = brush(TOOL_RAISE, 8);
    CellRect r;
    for (int k = 0; k < 5; k++) ASSERT_EQ(brush_apply(t_, base_.data(), &b, &r), 1);
    EXPECT_FLOAT_EQ(rise(64, 64), 8);
    EXPECT_EQ(r.i0, 54);
    EXPECT_EQ(r.i1, 74);
    EXPECT_EQ(t_->modified, 1);
    EXPECT_GE(t_->max_height, h(64, 64));
    // Lowering in the same stroke cannot undo the raise: it is no further from the base.
    Brush lower = brush(TOOL_LOWER, 4);
    brush_apply(t_, base_.data(), &lower, &r);
    EXPECT_FLOAT_EQ(rise(64, 64), 8);
}

TEST_F(BrushTest, FalloffRunsFromTheFocusToTheRadius) {
    struct Case {
        float focus;
        int offset;   // cells from the centre along x
        float weight; // expected share of S
    } cases[] = {
        {1, 0, 1},    {1, 9, 1},    {1, 10, 0},                         // a hard edge
        {0, 0, 1},    {0, 5, 0.5f}, {0, 9, 2 * 0.729f - 3 * 0.81f + 1}, // 2t^3 - 3t^2 + 1
        {0.5f, 4, 1}, {0.5f, 5, 1}, {0.5f, 10, 0},
    };
    for (const Case &c : cases) {
        terrain_fill(t_, 7, 1.0f, [](int i, int) { return 0.05f * i; });
        Brush b = brush(TOOL_RAISE, 2, c.focus);
        CellRect r;
        brush_apply(t_, base_.data(), &b, &r);
        EXPECT_NEAR(rise(64 + c.offset, 64), 2 * c.weight, 1e-4)
            << "focus " << c.focus << " offset " << c.offset;
    }
}

TEST_F(BrushTest, SubModesAndWriteProtection) {
    // Smoothing a lone spike with Raise Only lifts its neighbours and never lowers it.
    t_->heights[64 + 64 * n_] += 20;
    base_[(size_t)(64 + 64 * n_)] += 20;
    Brush b = brush(TOOL_SMOOTH, 3);
    b.submode = SUBMODE_RAISE_ONLY;
    CellRect r;
    brush_apply(t_, base_.data(), &b, &r);
    for (int j = 50; j < 78; j++)
        for (int i = 50; i < 78; i++) ASSERT_GE(rise(i, j), 0) << i << "," << j;
    EXPECT_GT(rise(65, 64), 0);
    // Lower Only with Raise changes nothing.
    std::vector<float> before(t_->heights, t_->heights + n_ * n_);
    Brush up = brush(TOOL_RAISE, 3);
    up.submode = SUBMODE_LOWER_ONLY;
    brush_apply(t_, before.data(), &up, &r);
    EXPECT_EQ(std::vector<float>(t_->heights, t_->heights + n_ * n_), before);
    // A write-protected terrain keeps every height.
    t_->write_protected = 1;
    Brush down = brush(TOOL_LOWER, 3);
    EXPECT_EQ(brush_apply(t_, before.data(), &down, &r), 1);
    EXPECT_EQ(std::vector<float>(t_->heights, t_->heights + n_ * n_), before);
}

TEST_F(BrushTest, SmoothTakesTheDiscMeanOfTheBaseUpToTheGridsEdge) {
    // A rough ground, and a brush over the corner so discs reach past the edge.
    for (int j = 0; j < n_; j++)
        for (int i = 0; i < n_; i++) {
            float v = (float)((i * 37 + j * 91) % 23) * 0.5f;
            t_->heights[i + j * n_] = v;
            base_[(size_t)(i + j * n_)] = v;
        }
    for (float strength : {1.0f, 4.5f, 12.0f}) {
        std::vector<float> before = base_;
        for (int s = 0; s < n_ * n_; s++) t_->heights[s] = base_[(size_t)s];
        Brush b = brush(TOOL_SMOOTH, strength, 1.0f); // focus 1: full weight inside R
        b.x = 3, b.z = 2, b.radius = 9;
        CellRect r;
        brush_apply(t_, base_.data(), &b, &r);
        int checked = 0;
        for (int j = 0; j <= 11; j++)
            for (int i = 0; i <= 12; i++) {
                if (!(std::hypot(i - 3.0f, j - 2.0f) < 9)) continue;
                // The disc of floor(strength) rows, each row floor(sqrt(r^2 - k^2)) wide.
                double sum = 0;
                long count = 0;
                int rows = (int)std::floor(strength);
                for (int k = -rows; k <= rows; k++) {
                    int half = (int)std::floor(std::sqrt(strength * strength - (float)(k * k)));
                    for (int m = -half; m <= half; m++) {
                        int ci = std::min(std::max(i + m, 0), n_ - 1), cj = std::min(std::max(j + k, 0), n_ - 1);
                        sum += before[(size_t)(ci + cj * n_)];
                        count++;
                    }
                }
                float mean = (float)(sum / (double)count), b0 = before[(size_t)(i + j * n_)];
                float want = std::fabs(mean - b0) > 0 ? mean : b0;
                ASSERT_NEAR(h(i, j), want, 1e-4f) << strength << " at " << i << "," << j;
                checked++;
            }
        EXPECT_GT(checked, 50);
    }
}

TEST_F(BrushTest, GradientToolsStepAtTheirRateAndNeedAGradient) {
    Gradient g;
    g.x0 = 0, g.z0 = 64, g.x1 = 128, g.z1 = 64;
    g.points = {{0, 10, SEGMENT_LINE}, {128, 10, SEGMENT_LINE}};
    Brush b = brush(TOOL_GRADIENT_LINEAR_PAINT, 0.5f, 1);
    CellRect r;
    EXPECT_EQ(brush_apply(t_, base_.data(), &b, &r), 0); // no gradient selected
    b.gradient = &g;
    float start = h(64, 64);
    brush_apply(t_, base_.data(), &b, &r);
    EXPECT_NEAR(h(64, 64), start + (10 - start) * 0.5f, 1e-4);
    brush_apply(t_, base_.data(), &b, &r);
    EXPECT_NEAR(h(64, 64), 10, 1e-4);
    brush_apply(t_, base_.data(), &b, &r); // never past the painted height
    EXPECT_NEAR(h(64, 64), 10, 1e-4);
    // Adding puts the profile on top of the ground as it was.
    terrain_fill(t_, 7, 1.0f, [](int i, int) { return 0.05f * i; });
    Brush add = brush(TOOL_GRADIENT_RADIAL_ADD, 1, 1);
    add.gradient = &g;
    brush_apply(t_, base_.data(), &add, &r);
    EXPECT_NEAR(rise(60, 62), 10, 1e-4);
}

TEST_F(BrushTest, SmudgePullsFromTheAnchorsSide) {
    // A step: high ground for x < 60. Dragging from the high side pulls height over.
    terrain_fill(t_, 7, 1.0f, [](int i, int) { return i < 60 ? 5.0f : 0.0f; });
    base_.assign(t_->heights, t_->heights + n_ * n_);
    Brush b = brush(TOOL_SMUDGE, 8, 1);
    b.radius = 4;
    b.anchor[0] = 64.5f, b.anchor[1] = 64;
    CellRect r;
    EXPECT_EQ(brush_apply(t_, base_.data(), &b, &r), 0); // within a unit of its anchor
    b.anchor[0] = 58, b.anchor[1] = 64;
    EXPECT_EQ(brush_apply(t_, base_.data(), &b, &r), 1);
    EXPECT_FLOAT_EQ(b.anchor[0], 63); // trails a unit behind the pointer
    EXPECT_GT(h(62, 64), 0.5f);       // pulled up from the high side
    EXPECT_FLOAT_EQ(h(69, 64), 0);    // outside the radius
}

} // namespace

namespace {

// Snap with S = 8 on 1-unit cells: the 8-cell block under the pointer becomes two planes
// through its corners, meeting along the diagonal the ground's coarse levels use there.
TEST_F(BrushTest, SnapFlattensTheBlockIntoTwoTriangles) {
    terrain_fill(t_, 7, 1.0f, [](int i, int j) {
        return std::sin(0.3f * i) + std::cos(0.2f * j) + 0.1f * i * j / 8;
    });
    base_.assign(t_->heights, t_->heights + n_ * n_);
    CellRect r;
    ASSERT_EQ(snap_apply(t_, base_.data(), 21.5f, 13.2f, 8, &r), 1);
    EXPECT_EQ(r.i0, 16);
    EXPECT_EQ(r.j0, 8);
    EXPECT_EQ(r.i1, 24);
    EXPECT_EQ(r.j1, 16);
    // Block (2, 1): odd, so the cut runs from (24, 8) to (16, 16). Corners stay; every
    // sample lies on the plane of its triangle, which is what terrain_height interpolates
    // over a grid of the block's corners.
    for (int j = 8; j <= 16; j++)
        for (int i = 16; i <= 24; i++) {
            float u = (i - 16) / 8.0f, v = (j - 8) / 8.0f;
            float c00 = base_[16 + 8 * n_], c10 = base_[24 + 8 * n_], c01 = base_[16 + 16 * n_],
                  c11 = base_[24 + 16 * n_];
            float want = u + v <= 1 ? c00 + u * (c10 - c00) + v * (c01 - c00)
                                    : c11 + (1 - u) * (c01 - c11) + (1 - v) * (c10 - c11);
            ASSERT_NEAR(h(i, j), want, 1e-5) << i << "," << j;
        }
    EXPECT_FLOAT_EQ(h(25, 10), base_[25 + 10 * n_]); // outside the block
    // A small S snaps a single cell; write protection keeps the ground.
    t_->write_protected = 1;
    std::vector<float> before(t_->heights, t_->heights + n_ * n_);
    snap_apply(t_, before.data(), 70, 70, 0.5f, &r);
    EXPECT_EQ(r.i1 - r.i0, 1);
    EXPECT_EQ(std::vector<float>(t_->heights, t_->heights + n_ * n_), before);
}

} // namespace
