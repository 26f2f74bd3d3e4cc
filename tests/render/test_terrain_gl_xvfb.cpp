// The terrain renderer on a real OpenGL context (Mesa under a virtual X display): the
// three ground texture methods compose the same picture, tiles sit in place seen from
// above, half shading halves the brightness, nothing shows from below, and after a camera
// jump no placeholder shows. Without a display the whole binary fails.
#include "platform/log.h"
#include "platform/window.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "../track/track_fixture.h"
#include "gl_test_window.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kSize = 128; // window side in pixels; the 256 ft field shows 2 ft a pixel

class GlContext : public ::testing::Environment {
  public:
    void SetUp() override {
        gl_test_window("terrain tests", kSize, kSize);
        set_fixed_gl_state(0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        terrain_render_attach();
    }
    void TearDown() override { window_destroy(); }
};

const unsigned char kGround[3] = {90, 160, 70}, kMarker[3] = {220, 40, 40};

// A flat 256 ft field whose tiles are plain green, but for a red marker over tiles
// x 0..15, z 0..7 (wider along x than along z, so a swapped axis shows).
struct Field {
    Terrain t;
    std::vector<unsigned char> pixels[2];
    void build(int method, int finest, unsigned char shade) {
        terrain_fill(&t, 7, 1.0f, [](int, int) { return 0.0f; });
        std::memset(t.shading, shade, (size_t)t.samples_per_side * t.samples_per_side * 3);
        t.tile_count = 2;
        for (int v = 0; v < 8; v++)
            for (int u = 0; u < 16; u++) t.tilemap[u + v * 128] = 1;
        for (int k = 0; k < 2; k++) {
            const unsigned char *c = k ? kMarker : kGround;
            pixels[k].assign(mip_chain_bytes(16, 16, 4), 255);
            for (size_t p = 0; p < pixels[k].size(); p++)
                if (p % 4 != 3) pixels[k][p] = c[p % 4];
            std::vector<unsigned char> rgb(mip_chain_bytes(16, 16, 3));
            for (size_t p = 0; p < rgb.size(); p++) rgb[p] = c[p % 3];
            t.tiles[k].pixels = pixels[k].data();
            t.tiles[k].width = t.tiles[k].height = 16;
            t.tiles[k].texture = (int)texture_create(rgb.data(), 16, 16, 3, 1, 1, 0);
        }
        g_terrain_options = TerrainRenderOptions();
        g_terrain_options.method = method;
        g_terrain_options.finest = finest;
        g_terrain_options.texture_size = 128;
        g_terrain_options.drawable_w = g_terrain_options.drawable_h = kSize;
        terrain_render_heights_loaded(&t);
        t.texture_method = terrain_render_choose_method(&t, method);
        terrain_render_tiles_loaded(&t);
        terrain_render_finish_load(&t);
    }
    ~Field() {
        for (Tile &tile : t.tiles) {
            unsigned name = (unsigned)tile.texture;
            if (name) gl.DeleteTextures(1, &name);
            tile.pixels = nullptr;
            tile.texture = 0;
        }
        terrain_release(&t);
    }
};

// Updates the textures (frames times) and draws the field seen from straight above (or
// below); returns the pixels, top row first (z = 0 at the top, x = 0 at the left).
std::vector<unsigned char> draw(Field *f, int frames, bool below = false) {
    float pos[3] = {128, below ? -500.0f : 500.0f, 128}, dir[3] = {0, below ? 1.0f : -1.0f, 0};
    terrain_set_camera(&f->t, pos, dir);
    for (int k = 0; k < frames; k++) terrain_update_textures(&f->t);
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    if (below)
        gl.Ortho(0, 256, 0, 256, -2000, 2000);
    else
        gl.Ortho(0, 256, -256, 0, -2000, 2000);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Rotatef(below ? -90.0f : 90.0f, 1, 0, 0);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_CULL_FACE);
    terrain_draw(&f->t, -1);
    std::vector<unsigned char> rows((size_t)kSize * kSize * 3), top(rows.size());
    gl.ReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    for (int r = 0; r < kSize; r++)
        std::memcpy(&top[(size_t)r * kSize * 3], &rows[(size_t)(kSize - 1 - r) * kSize * 3],
                    (size_t)kSize * 3);
    return top;
}

const unsigned char *at(const std::vector<unsigned char> &img, float x, float z) {
    return &img[((size_t)(z / 2) * kSize + (size_t)(x / 2)) * 3];
}

bool near(const unsigned char *p, const unsigned char *c, int tolerance) {
    for (int k = 0; k < 3; k++)
        if (std::abs(p[k] - c[k]) > tolerance) return false;
    return true;
}

std::vector<int> methods() {
    std::vector<int> m = {1, 2};
    if (g_gl_caps.has_framebuffer_object) m.push_back(3);
    return m;
}

} // namespace

TEST(TerrainGl, FromAboveTheTilesSitInPlaceUnderEveryMethod) {
    std::vector<std::vector<unsigned char>> pictures;
    for (int method : methods()) {
        Field f;
        f.build(method, 6, 128);
        ASSERT_EQ(f.t.render->texture_method, method);
        std::vector<unsigned char> img = draw(&f, 1);
        EXPECT_TRUE(near(at(img, 17, 9), kMarker, 12)) << method; // inside the marker
        EXPECT_TRUE(near(at(img, 9, 25), kGround, 12)) << method; // beyond it along z
        EXPECT_TRUE(near(at(img, 41, 9), kGround, 12)) << method; // beyond it along x
        EXPECT_TRUE(near(at(img, 200, 180), kGround, 12)) << method;
        pictures.push_back(img);
    }
    // The methods agree but for a few texels along the marker's edges.
    for (size_t m = 1; m < pictures.size(); m++) {
        int off = 0;
        for (size_t k = 0; k < pictures[0].size(); k += 3)
            off += !near(&pictures[0][k], &pictures[m][k], 12);
        EXPECT_LT(off, 64) << "method " << methods()[m] << " against method 1";
    }
}

TEST(TerrainGl, HalfShadingHalvesTheBrightnessAndBelowNothingShows) {
    for (int method : methods()) {
        Field full, half;
        full.build(method, 6, 128);
        std::vector<unsigned char> bright = draw(&full, 1);
        half.build(method, 6, 64);
        std::vector<unsigned char> dim = draw(&half, 1);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(at(dim, 200, 180)[c], at(bright, 200, 180)[c] / 2.0, 3) << method;
        std::vector<unsigned char> under = draw(&half, 1, true);
        const unsigned char clear[3] = {0, 0, 255};
        int shown = 0;
        for (size_t k = 0; k < under.size(); k += 3) shown += !near(&under[k], clear, 0);
        EXPECT_EQ(shown, 0) << method;
    }
}

TEST(TerrainGl, AfterACameraJumpNoPlaceholderShows) {
    for (int method : methods()) {
        Field f;
        f.build(method, 0, 128);
        std::vector<unsigned char> img = draw(&f, 1); // blocks and one level texture only
        int wrong = 0;
        for (size_t k = 0; k < img.size(); k += 3)
            wrong += !near(&img[k], kGround, 12) && !near(&img[k], kMarker, 12);
        EXPECT_LT(wrong, 40) << method; // the marker's blended edge at most
        img = draw(&f, 100);
        EXPECT_EQ(f.t.render->fallbacks, 0) << method;
    }
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlContext);
    return RUN_ALL_TESTS();
}
