// The object tools on a small track in memory: gates grabbed by their handle, statues that
// cannot or must not turn, the loader's own objects kept, billboards painted apart.
#include "editor/editor_objects.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track_fixture.h"

#include <cmath>
#include <memory>

namespace {

class ObjectTools : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        track_ = std::make_unique<Track>();
        terrain_fill(&track_->terrain, 7, 1.0f, [](int i, int) { return 0.1f * i; });
    }
    void TearDown() override {
        track_objects_release(&track_->objects);
        terrain_release(&track_->terrain);
        track_.reset();
        TrackTest::TearDown();
    }
    std::unique_ptr<Track> track_;
    ObjectPicks picks_;
};

TEST_F(ObjectTools, GateHandleSetsDirectionAndRadiusFlat) {
    TrackTiming &tm = track_->timing;
    tm.checkpoint_count = 2;
    tm.checkpoint[0] = Checkpoint{{10, 1, 10}, {1, 0, 0}, 5};
    tm.checkpoint[1] = Checkpoint{{40, 2, 40}, {0, 0.5f, 2}, 6};
    gate_press(track_.get(), &picks_, 40.2f, 45.9f, 0.5f); // the second gate's handle
    EXPECT_EQ(picks_.gate, 1);
    EXPECT_EQ(picks_.drag, 2);
    gate_drag(track_.get(), picks_, 43, 44, 0.5f);
    EXPECT_FLOAT_EQ(tm.checkpoint[1].radius, 5);
    EXPECT_FLOAT_EQ(tm.checkpoint[1].dir[0], 3);
    EXPECT_FLOAT_EQ(tm.checkpoint[1].dir[1], 0);
    EXPECT_FLOAT_EQ(tm.checkpoint[1].dir[2], 4);
    gate_press(track_.get(), &picks_, 10, 10.2f, 0.5f);
    EXPECT_EQ(picks_.drag, 1);
    track_->terrain.write_protected = 1;
    gate_drag(track_.get(), picks_, 20, 20, 0.5f);
    EXPECT_FLOAT_EQ(tm.checkpoint[0].pos[0], 10);
    track_->terrain.write_protected = 0;
    gate_drag(track_.get(), picks_, 20, 21, 0.5f);
    EXPECT_FLOAT_EQ(tm.checkpoint[0].pos[2], 21);
    EXPECT_FLOAT_EQ(tm.checkpoint[0].pos[1], 0);
    gate_press(track_.get(), &picks_, 90, 90, 0.5f);
    EXPECT_EQ(picks_.gate, -1);
}

TEST_F(ObjectTools, StatuesTurnUnlessCameraFacingAndUprightOnesStayUpright) {
    TrackObjects &o = track_->objects;
    Terrain *t = &track_->terrain;
    statue_add(&o, t, 20, 0, 20, 0.5f, nullptr, nullptr, nullptr); // the loader's own
    track_->first_file_statue = 1;
    statue_add(&o, t, 50, 0, 50, 4, nullptr, nullptr, nullptr);  // faces the camera
    statue_add(&o, t, 80, 0, 80, -7, nullptr, nullptr, nullptr); // kept upright
    const float r = 0.5f, u = 2 * r;
    // The camera-facing statue's handle: grabbed, but it does not turn.
    statue_press(track_.get(), &picks_, 50 - 4 * u * std::sin(4.0f), 50 - 4 * u * std::cos(4.0f),
                 r);
    ASSERT_EQ(picks_.statue, 1);
    ASSERT_EQ(picks_.drag, 2);
    statue_drag(track_.get(), picks_, 60, 60);
    EXPECT_FLOAT_EQ(o.statues[1].angle, 4);
    statue_press(track_.get(), &picks_, 80 - 4 * u * std::sin(-7.0f), 80 - 4 * u * std::cos(-7.0f),
                 r);
    ASSERT_EQ(picks_.statue, 2);
    statue_drag(track_.get(), picks_, 90, 80); // pointer to +x: faces -x
    EXPECT_LE(o.statues[2].angle, -6.2831855f);
    EXPECT_NEAR(std::fmod(o.statues[2].angle + 8 * 3.14159265f, 2 * 3.14159265f),
                3 * 3.14159265f / 2, 1e-4);
    EXPECT_FLOAT_EQ(o.statues[2].orient[1][1], 1); // still upright on the slope
    // Moving sets it on the ground there.
    statue_press(track_.get(), &picks_, 80, 80.3f, r);
    statue_drag(track_.get(), picks_, 30, 70);
    EXPECT_FLOAT_EQ(o.statues[2].y, 3);
    // Delete never takes the loader's own; copy adds one at the pointer.
    statue_delete(track_.get(), &picks_, 20, 20, r);
    EXPECT_EQ(o.statues.size(), 3u);
    statue_copy(track_.get(), picks_, 100, 10);
    ASSERT_EQ(o.statues.size(), 4u);
    EXPECT_FLOAT_EQ(o.statues[3].x, 100);
    statue_delete(track_.get(), &picks_, 30, 70, r);
    EXPECT_EQ(o.statues.size(), 3u);
    EXPECT_EQ(picks_.statue, -1);
}

TEST_F(ObjectTools, BillboardsPickPaintAndKeepTheLoadersOwn) {
    TrackObjects &o = track_->objects;
    Terrain *t = &track_->terrain;
    float height = 0;
    billboard_press(track_.get(), &picks_, 10, 10, 0.5f, &height); // none at all: nothing
    EXPECT_TRUE(o.billboards.empty());
    billboard_add(&o, t, 10, 0, 10, 2, 1, nullptr); // the loader's own
    track_->first_file_billboard = 1;
    billboard_add(&o, t, 30, 0.5f, 30, 2, 1, "#ff0000#@tree.png");
    billboard_press(track_.get(), &picks_, 30.1f, 30, 0.5f, &height);
    EXPECT_EQ(picks_.billboard, 1);
    EXPECT_FLOAT_EQ(height, 0.5f);
    // On empty ground: a copy of the selected one, which painting then spaces from.
    billboard_press(track_.get(), &picks_, 60, 60, 0.5f, &height);
    ASSERT_EQ(o.billboards.size(), 3u);
    EXPECT_EQ(picks_.placed, 2);
    EXPECT_EQ(o.billboards[2].colour[0], 255);
    EXPECT_EQ(o.billboards[2].colour[1], 0);
    EXPECT_FLOAT_EQ(o.billboards[2].offset, 0.5f);
    EXPECT_EQ(o.billboard_keys.size(), 6u);
    billboard_drag(track_.get(), &picks_, 63, 60, 2, 0.5f); // 3 from it, spacing 2 x width 2 = 4
    EXPECT_EQ(o.billboards.size(), 3u);
    billboard_drag(track_.get(), &picks_, 64.5f, 60, 2, 0.5f);
    EXPECT_EQ(o.billboards.size(), 4u);
    billboard_set_height(track_.get(), picks_, 2);
    EXPECT_FLOAT_EQ(o.billboards[1].y, 3 + 2);
    // Delete: never the loader's own.
    billboard_delete(track_.get(), &picks_, 10, 10, 0.5f);
    EXPECT_EQ(o.billboards.size(), 4u);
    billboard_delete(track_.get(), &picks_, 60, 60, 0.5f);
    EXPECT_EQ(o.billboards.size(), 3u);
    EXPECT_EQ(o.billboard_keys.size(), 6u);
    EXPECT_FLOAT_EQ(o.billboards[2].x, 64.5f);
}

} // namespace

namespace {

int g_draw = 0;
int fixed_random() {
    return g_draw;
}

class DecalTool : public ObjectTools {
  protected:
    int add(float x, float z, int texture, float angle = 0) {
        Decal d;
        d.x = x, d.z = z, d.size = 2, d.aspect = 1, d.texture = texture, d.angle = angle;
        d.sin_angle = std::sin(angle), d.cos_angle = std::cos(angle);
        return decal_enter(&track_->terrain, d);
    }
    Terrain &t() { return track_->terrain; }
    DecalPicks picks_;
    DecalOptions opts_;
};

TEST_F(DecalTool, PressPicksOrAddsAndADragPaintsATrail) {
    add(20, 20, 1, 0.3f);
    opts_.orientation = DECAL_COPY;
    opts_.spacing = 1.5f;                                          // 3 units apart at size 2
    decal_press(&t(), &picks_, 30, 30, 0.5f, opts_, fixed_random); // nothing selected: nothing
    EXPECT_EQ(t().decals.size(), 1u);
    decal_press(&t(), &picks_, 20.2f, 20, 0.5f, opts_, fixed_random);
    ASSERT_EQ(picks_.selected, 0);
    EXPECT_EQ(picks_.drag, 1);
    decal_drag(&t(), &picks_, 25, 22, opts_, fixed_random); // moved in place
    EXPECT_EQ(t().decals.size(), 1u);
    EXPECT_FLOAT_EQ(t().decals[0].x, 25);
    std::vector<int> found;
    decal_grid_region(&t(), 24, 21, 26, 23, &found);
    EXPECT_EQ(found, std::vector<int>{0});
    // On empty ground: a copy there, then a trail at least 3 apart, each from the last.
    decal_press(&t(), &picks_, 40, 40, 0.5f, opts_, fixed_random);
    ASSERT_EQ(t().decals.size(), 2u);
    EXPECT_EQ(picks_.selected, 1);
    EXPECT_EQ(picks_.drag, 0);
    EXPECT_FLOAT_EQ(t().decals[1].angle, 0.3f);
    for (float x = 40.5f; x <= 52; x += 0.5f) decal_drag(&t(), &picks_, x, 40, opts_, fixed_random);
    ASSERT_EQ(t().decals.size(), 5u);
    for (size_t k = 2; k < 5; k++)
        EXPECT_NEAR(t().decals[k].x - t().decals[k - 1].x, 3.5f, 0.01f) << k;
    // "d": spaced from the selected one towards the pointer, turned along the way.
    opts_.orientation = DECAL_FLOW;
    float sx = t().decals[4].x;
    decal_add_spaced(&t(), &picks_, sx, 60, opts_, fixed_random);
    ASSERT_EQ(t().decals.size(), 6u);
    EXPECT_FLOAT_EQ(t().decals[5].x, sx);
    EXPECT_NEAR(t().decals[5].z, 43, 1e-4);
    EXPECT_NEAR(std::fabs(t().decals[5].angle), 3.14159265f, 1e-5); // facing -z, away from +z
    // Random: the editor's own draw, 0 .. 32767 over -pi .. pi.
    opts_.orientation = DECAL_RANDOM;
    g_draw = 32767;
    decal_press(&t(), &picks_, 80, 80, 0.5f, opts_, fixed_random);
    EXPECT_NEAR(t().decals.back().angle, 3.14159265f, 1e-5);
}

TEST_F(DecalTool, DeletingWithinFiftyCountsOnlyTheSamePictureWhenAsked) {
    add(10, 10, 1);
    add(12, 10, 2);
    add(30, 10, 1);
    add(100, 100, 1);
    picks_.selected = 2;
    opts_.hide_different = 1;
    decal_delete_within(&t(), &picks_, 10, 10, 50, opts_); // texture 1 only, within 50
    ASSERT_EQ(t().decals.size(), 2u);
    EXPECT_EQ(t().decals[0].texture, 2);
    EXPECT_FLOAT_EQ(t().decals[1].x, 100);
    EXPECT_EQ(picks_.selected, 1); // the selected one went: the last decal instead
    opts_.hide_different = 0;
    decal_delete_within(&t(), &picks_, 12, 10, 0.5f, opts_);
    ASSERT_EQ(t().decals.size(), 1u);
    EXPECT_EQ(picks_.selected, 0); // shifted down past the removed one
}

} // namespace
