// The terrain renderer through the track loader's hooks, without a window: method choice
// and its console lines, the per-frame update and draw, edits and release.
#include "render/terrain_render.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "../track/track_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TerrainPipeline : TrackTest {
    void SetUp() override {
        TrackTest::SetUp();
        terrain_render_attach();
        g_terrain_options = TerrainRenderOptions();
        g_terrain_options.finest = 0;
        write_track(dir_, 7, 1, [](int i, int j) { return (uint16_t)((i * 37 + j * 91) & 1023); });
    }
    int load(int method) { return terrain_load(t_, dir_.c_str(), method); }
    bool said(const char *line) {
        for (const std::string &s : console_)
            if (s == line) return true;
        return false;
    }
    void frame(float x, float z) {
        float pos[3] = {x, t_->max_height + 4, z}, dir[3] = {0.6f, -0.2f, 0.77f};
        terrain_set_camera(t_, pos, dir);
        terrain_update_textures(t_);
        terrain_draw(t_, -1);
    }
};

} // namespace

TEST_F(TerrainPipeline, EachMethodWritesItsLineAndUnknownOnesFallBackToSoftware) {
    struct Case {
        int requested, method;
        const char *line;
    } cases[] = {
        {1, 1, "Terrain texture rendering with TexSubImage"},
        {2, 2, "Terrain texture rendering with CopyTexSubImage"},
        {3, 1, "Terrain texture rendering with TexSubImage"}, // no framebuffer objects here
        {7, 1, "Terrain texture rendering with TexSubImage"}};
    for (const Case &c : cases) {
        console_.clear();
        ASSERT_EQ(load(c.requested), 1);
        ASSERT_NE(t_->render, nullptr);
        EXPECT_EQ(t_->texture_method, c.method);
        EXPECT_EQ(t_->render->texture_method, c.method);
        EXPECT_TRUE(said(c.line)) << c.requested;
        EXPECT_EQ(said("Something went wrong setting up terrain texture rendering!"),
                  c.requested == 7);
        EXPECT_EQ(t_->render->low_detail.count, c.method == 1 ? 0 : 1);
        terrain_release(t_);
        EXPECT_EQ(t_->render, nullptr);
    }
}

TEST_F(TerrainPipeline, FramesRenderOneLevelTextureEachUntilNoFanFallsBack) {
    ASSERT_EQ(load(1), 1);
    frame(100, 120);
    EXPECT_EQ(t_->render->block_renders, 4);
    EXPECT_GT(t_->render->fallbacks, 0);
    EXPECT_GT(t_->render->triangles, 0);
    int frames = 1;
    while (t_->render->level_renders && frames < 200) {
        frame(100, 120);
        EXPECT_EQ(t_->render->block_renders, 0);
        frames++;
    }
    EXPECT_EQ(frames, 97); // 96 level textures, then a frame with nothing to do
    EXPECT_EQ(t_->render->fallbacks, 0);
    // A jump leaves the far level textures to render again; until then fans fall back.
    frame(230, 30);
    EXPECT_EQ(t_->render->level_renders, 1);
    EXPECT_GT(t_->render->fallbacks, 0);
    // A relight under the software method marks blocks and level textures directly.
    for (int k = 0; k < 200 && t_->render->level_renders; k++) frame(230, 30);
    terrain_mark_samples(t_, 220, 20, 230, 40);
    frame(230, 30);
    EXPECT_EQ(t_->render->block_renders, 1);
    EXPECT_EQ(t_->render->level_renders, 1);
    // A camera that is not a number draws nothing.
    float bad[3] = {NAN, 0, 0}, dir[3] = {0, -1, 0};
    terrain_set_camera(t_, bad, dir);
    terrain_update_textures(t_);
    terrain_draw(t_, -1);
    EXPECT_EQ(t_->render->triangles, 0);
}

TEST_F(TerrainPipeline, HardwareRelightRebuildsOneLowDetailTextureAndItsGround) {
    ASSERT_EQ(load(2), 1);
    for (int k = 0; k < 120; k++) frame(200, 200);
    ASSERT_EQ(t_->render->level_renders, 0);
    terrain_mark_samples(t_, 10, 10, 12, 12);
    frame(200, 200);
    EXPECT_EQ(t_->render->block_renders, 0); // nothing before the refresh
    terrain_refresh(t_);
    frame(200, 200);
    EXPECT_EQ(t_->render->block_renders, 4); // the one low-detail texture covers the field
    EXPECT_EQ(t_->render->level_renders, 1);
    terrain_refresh_all(t_);
    frame(200, 200);
    EXPECT_EQ(t_->render->level_renders, 1);
    EXPECT_GT(t_->render->fallbacks, 0);
}
