// The scene renderer on a real OpenGL context (Mesa under a virtual X display, 160 x 120):
// every sky face shows where the camera looks, unmirrored; from below the ground only sky
// shows; looking down the tiles lie where the tile map puts them; a hill hides the ground
// behind it; the nearer of two billboards wins in either list order and a "#ff0000#" name
// tints red; a lit statue matches the lighting formula with and without shaders; the
// ground fades as GL_EXP fog predicts; a flare shows against white sky and hides behind
// white ground and behind a statue; the generated sky has its sun where the lighting
// points and haze of the fog colour at the horizon; the status screen shows the title
// picture upright; a kept picture draws the scene again pixel for pixel. Without a
// display the whole binary fails.
#include "platform/log.h"
#include "platform/window.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/scene.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"
#include "data/vfile.h"
#include "../track/track_fixture.h"
#include "gl_test_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int kW = 160, kH = 120;

class GlContext : public ::testing::Environment {
  public:
    void SetUp() override {
        gl_test_window("scene tests", kW, kH);
        set_fixed_gl_state(0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        terrain_render_attach();
        model_draw_attach();
    }
    void TearDown() override { window_destroy(); }
};

// A 64 x 64 texture of one colour with, optionally, a mark colour over the top-left
// 24 x 24 texels (rows counted from the image's top).
unsigned face_texture(const unsigned char *colour, const unsigned char *mark, int components = 3) {
    const int n = 64;
    std::vector<unsigned char> chain(mip_chain_bytes(n, n, components));
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            for (int c = 0; c < components; c++)
                chain[(size_t)(y * n + x) * components + c] = c == 3 ? 255
                                                              : (mark && x < 24 && y < 24)
                                                                  ? mark[c]
                                                                  : colour[c];
    mip_chain_build(chain.data(), n, n, components, 255);
    return texture_create(chain.data(), n, n, components, 0, 0, 0);
}

const unsigned char kFace[SKY_COUNT][3] = {
    {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}, {200, 40, 200}};
const unsigned char kMark[3] = {250, 250, 250};

// The camera looking at a sky face: columns right, up, back.
void face_camera(int face, float rot[9]) {
    static const float cams[SKY_COUNT][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},    // north: looks along -z
        {0, 0, -1, 0, 1, 0, 1, 0, 0},   // east: looks along +x, right is +z
        {-1, 0, 0, 0, 1, 0, 0, 0, -1},  // south: looks along +z, right is -x
        {0, 0, 1, 0, 1, 0, -1, 0, 0},   // west: looks along -x, right is -z
        {-1, 0, 0, 0, 0, -1, 0, -1, 0}, // up, north at the top of the view: right is west
    };
    for (int k = 0; k < 9; k++) rot[k] = cams[face][k];
}

// Draws the scene and reads it back, top row first.
std::vector<unsigned char> draw(const float pos[3], const float rot[9]) {
    SceneInput &in = g_scene_input;
    in = SceneInput();
    in.width = kW, in.height = kH;
    in.tan_x = 1, in.tan_y = 0.75f; // fov 90 at 4:3
    scene_draw(pos, rot, -1);
    std::vector<unsigned char> rows((size_t)kW * kH * 3), top(rows.size());
    gl.ReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    for (int r = 0; r < kH; r++)
        std::memcpy(&top[(size_t)r * kW * 3], &rows[(size_t)(kH - 1 - r) * kW * 3], (size_t)kW * 3);
    return top;
}

// The pixel at view position (sx, sy) in units of the extents (-1..1, +y up).
const unsigned char *at(const std::vector<unsigned char> &img, float sx, float sy) {
    int x = (int)((sx + 1) / 2 * kW), y = (int)((1 - sy) / 2 * kH);
    x = x < 0 ? 0 : x >= kW ? kW - 1 : x;
    y = y < 0 ? 0 : y >= kH ? kH - 1 : y;
    return &img[((size_t)y * kW + x) * 3];
}

bool near(const unsigned char *p, const unsigned char *c, int tolerance) {
    for (int k = 0; k < 3; k++)
        if (std::abs(p[k] - c[k]) > tolerance) return false;
    return true;
}

std::string rgb(const unsigned char *p) {
    char s[32];
    snprintf(s, sizeof s, "(%d, %d, %d)", p[0], p[1], p[2]);
    return s;
}

void set_sky(const unsigned char colour[SKY_COUNT][3], const unsigned char *mark) {
    for (int f = 0; f < SKY_COUNT; f++)
        g_track.lighting.sky[f] = (int)face_texture(colour[f], mark);
}

void clear_track() {
    for (int &s : g_track.lighting.sky) s = 0;
    g_track.lighting.flares.clear();
    g_track.lighting.fog_density = 0;
    g_track.objects.billboards.clear();
    g_track.objects.billboard_keys.clear();
    g_track.objects.statues.clear();
    g_track.first_file_billboard = 0;
    if (g_track.terrain.heights) terrain_release(&g_track.terrain);
}

// A flat 256 ft square of one ground colour at height 0 as the track's terrain.
struct Ground {
    std::vector<unsigned char> pixels;
    explicit Ground(const unsigned char *colour) {
        Terrain &t = g_track.terrain;
        terrain_fill(&t, 7, 1.0f, [](int, int) { return 0.0f; });
        std::memset(t.shading, 128, (size_t)t.samples_per_side * t.samples_per_side * 3);
        pixels.assign(mip_chain_bytes(16, 16, 4), 255);
        for (size_t p = 0; p < pixels.size(); p++)
            if (p % 4 != 3) pixels[p] = colour[p % 4];
        t.tiles[0].pixels = pixels.data();
        t.tiles[0].width = t.tiles[0].height = 16;
        t.tiles[0].texture = (int)face_texture(colour, nullptr);
        t.tile_count = 1;
        g_terrain_options = TerrainRenderOptions();
        g_terrain_options.method = 1;
        g_terrain_options.finest = 6;
        g_terrain_options.texture_size = 64;
        g_terrain_options.drawable_w = kW, g_terrain_options.drawable_h = kH;
        terrain_render_heights_loaded(&t);
        t.texture_method = terrain_render_choose_method(&t, 1);
        terrain_render_tiles_loaded(&t);
        terrain_render_finish_load(&t);
    }
    // Tile 1 in one colour over tile columns [u0, u1) and rows [v0, v1), and the renderer set
    // up again. Without a texture the tile has only its pixels, as the software method has.
    std::vector<unsigned char> marker;
    void paint(const unsigned char *colour, int u0, int u1, int v0, int v1, int with_texture) {
        Terrain &t = g_track.terrain;
        marker.assign(mip_chain_bytes(16, 16, 4), 255);
        for (size_t p = 0; p < marker.size(); p++)
            if (p % 4 != 3) marker[p] = colour[p % 4];
        t.tiles[1].pixels = marker.data();
        t.tiles[1].width = t.tiles[1].height = 16;
        t.tiles[1].texture = with_texture ? (int)face_texture(colour, nullptr) : 0;
        t.tile_count = 2;
        for (int v = v0; v < v1; v++)
            for (int u = u0; u < u1; u++) t.tilemap[u + v * t.tiles_per_side] = 1;
        terrain_render_released(&t);
        terrain_render_heights_loaded(&t);
        t.texture_method = terrain_render_choose_method(&t, 1);
        terrain_render_tiles_loaded(&t);
        terrain_render_finish_load(&t);
    }
    ~Ground() {
        Terrain &t = g_track.terrain;
        for (Tile &tile : t.tiles) {
            tile.pixels = nullptr;
            tile.texture = 0;
        }
        terrain_release(&t);
    }
};

TEST(SceneGl, EachSkyFaceShowsWhereTheCameraLooksUnmirrored) {
    clear_track();
    set_sky(kFace, kMark);
    const float eye[3] = {0, 0, 0};
    for (int f = 0; f < SKY_COUNT; f++) {
        float rot[9];
        face_camera(f, rot);
        std::vector<unsigned char> img = draw(eye, rot);
        // The face fills the view; its mark is in the view's top-left, nowhere else.
        EXPECT_TRUE(near(at(img, 0, 0), kFace[f], 6)) << f << " centre " << rgb(at(img, 0, 0));
        EXPECT_TRUE(near(at(img, -0.7f, 0.6f), kMark, 6))
            << f << " mark " << rgb(at(img, -0.7f, 0.6f));
        EXPECT_TRUE(near(at(img, 0.7f, 0.6f), kFace[f], 6)) << f << " top right";
        EXPECT_TRUE(near(at(img, -0.7f, -0.6f), kFace[f], 6)) << f << " bottom left";
    }
    clear_track();
}

TEST(SceneGl, FromBelowTheGroundOnlySkyShows) {
    clear_track();
    const unsigned char grass[3] = {60, 160, 60};
    std::unique_ptr<Ground> ground(new Ground(grass));
    set_sky(kFace, nullptr);
    float rot[9];
    face_camera(0, rot); // north
    const float above[3] = {128, 20, 200}, below[3] = {128, -20, 200};
    // From above, the lower half shows the ground (so the check below can fail).
    std::vector<unsigned char> img = draw(above, rot);
    EXPECT_TRUE(near(at(img, 0, -0.5f), grass, 30)) << rgb(at(img, 0, -0.5f));
    EXPECT_TRUE(near(at(img, 0, 0.5f), kFace[0], 6));
    img = draw(below, rot);
    int ground_pixels = 0;
    for (size_t k = 0; k < img.size(); k += 3) ground_pixels += !near(&img[k], kFace[0], 6);
    EXPECT_EQ(ground_pixels, 0);
    ground.reset();
    clear_track();
}

// A rider who strays off the grid still sees ground: 100 ft beyond the west edge, looking
// back east and down, nothing of the clear colour shows, and beyond the edge lies the
// edge's own tile. Under the hardware methods the skirt repeats the tile's texture; under
// the software method it makes one from the tile's pixels.
TEST(SceneGl, BeyondTheEdgeTheBorderGroundGoesOn) {
    for (int from_pixels = 0; from_pixels < 2; from_pixels++) {
        SCOPED_TRACE(from_pixels ? "tile pixels" : "tile texture");
        clear_track();
        const unsigned char grass[3] = {60, 160, 60}, red[3] = {220, 40, 40};
        const unsigned char clear[3] = {255, 0, 255};
        std::unique_ptr<Ground> ground(new Ground(grass));
        // The westmost four tile columns (x below 8 ft) are red.
        ground->paint(red, 0, 4, 0, g_track.terrain.tiles_per_side, !from_pixels);
        gl.ClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, 1);
        // Looking east, 40 degrees down: the horizon lies above the view, so every pixel
        // looks at the ground, the near ones beyond the edge, the top ones past the far edge.
        const double p = 40 * M_PI / 180;
        const float rot[9] = {0, (float)std::sin(p), (float)-std::cos(p), 0, (float)std::cos(p),
                              (float)std::sin(p), 1, 0, 0};
        const float eye[3] = {-100, 20, 128};
        std::vector<unsigned char> img = draw(eye, rot);
        set_fixed_gl_state(0);
        int cleared = 0;
        for (size_t k = 0; k < img.size(); k += 3) cleared += near(&img[k], clear, 40);
        EXPECT_EQ(cleared, 0) << "pixels of the clear colour below the horizon";
        EXPECT_TRUE(near(at(img, 0, -0.9f), red, 30)) << rgb(at(img, 0, -0.9f));
        EXPECT_TRUE(near(at(img, 0, 0.95f), grass, 30)) << rgb(at(img, 0, 0.95f));
        ground.reset();
        clear_track();
    }
}

// Reads the whole window back, bottom row first.
std::vector<unsigned char> read_window() {
    std::vector<unsigned char> rows((size_t)kW * kH * 3);
    gl.ReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    return rows;
}

// A scene with ground, red tiles and sky in view is kept, the window cleared to another
// colour, and the kept picture drawn back: every pixel is the scene's own. A picture of
// another size, or one forgotten, is not drawn.
TEST(SceneGl, TheKeptPictureDrawsTheSceneAgainPixelForPixel) {
    clear_track();
    const unsigned char grass[3] = {60, 160, 60}, red[3] = {220, 40, 40};
    std::unique_ptr<Ground> ground(new Ground(grass));
    ground->paint(red, 0, 64, 0, 64, 1);
    set_sky(kFace, kMark);
    float rot[9];
    face_camera(0, rot);
    const float eye[3] = {150, 12, 180};
    draw(eye, rot);
    std::vector<unsigned char> scene = read_window();
    ASSERT_TRUE(scene_still_keep(kW, kH));
    int distinct = 0;
    for (size_t k = 3; k < scene.size(); k += 3) distinct += memcmp(&scene[k], &scene[0], 3) != 0;
    ASSERT_GT(distinct, kW * kH / 4) << "the scene is too plain to tell pixels apart";

    gl.ClearColor(1, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(scene_still_draw(kW, kH, 1, 0.75f));
    std::vector<unsigned char> again = read_window();
    int differ = 0;
    for (size_t k = 0; k < scene.size(); k++) differ += scene[k] != again[k];
    EXPECT_EQ(differ, 0);

    EXPECT_FALSE(scene_still_draw(kW / 2, kH, 1, 0.75f));
    scene_still_forget();
    EXPECT_FALSE(scene_still_draw(kW, kH, 1, 0.75f));
    gl.ClearColor(0, 0, 0, 1);
    set_fixed_gl_state(0);
    ground.reset();
    clear_track();
}

unsigned g_white_sprite;
int white_sprite(const char *) {
    return (int)g_white_sprite;
}

TEST(SceneGl, LookingDownTilesLieWhereTheTileMapPutsThem) {
    clear_track();
    const unsigned char grass[3] = {60, 160, 60}, red[3] = {220, 40, 40};
    std::unique_ptr<Ground> ground(new Ground(grass));
    // Red tiles over x < 128, z < 128: north-west of the field's middle.
    ground->paint(red, 0, 64, 0, 64, 1);
    const unsigned char blue[SKY_COUNT][3] = {
        {40, 40, 200}, {40, 40, 200}, {40, 40, 200}, {40, 40, 200}, {40, 40, 200}};
    set_sky(blue, nullptr);
    // Straight down over the middle, north at the top of the view and east on the right.
    const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    const float eye[3] = {128, 60, 128};
    std::vector<unsigned char> img = draw(eye, down);
    EXPECT_TRUE(near(at(img, -0.5f, 0.5f), red, 30)) << rgb(at(img, -0.5f, 0.5f));
    EXPECT_TRUE(near(at(img, 0.5f, 0.5f), grass, 30)) << rgb(at(img, 0.5f, 0.5f));
    EXPECT_TRUE(near(at(img, -0.5f, -0.5f), grass, 30)) << rgb(at(img, -0.5f, -0.5f));
    EXPECT_TRUE(near(at(img, 0.5f, -0.5f), grass, 30)) << rgb(at(img, 0.5f, -0.5f));
    ground.reset();
    clear_track();
}

TEST(SceneGl, TheNearerBillboardWinsInEitherOrderAndHashNamesTint) {
    clear_track();
    const unsigned char grey[SKY_COUNT][3] = {
        {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}};
    set_sky(grey, nullptr);
    const unsigned char white[4] = {255, 255, 255, 255};
    g_white_sprite = face_texture(white, nullptr, 4);
    g_track_hooks.texture_load = white_sprite;
    const float eye[3] = {0, 1, 0};
    float rot[9];
    face_camera(0, rot);
    const unsigned char red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    for (int order = 0; order < 2; order++) {
        g_track.objects.billboards.clear();
        g_track.objects.billboard_keys.clear();
        // A wide red sprite 10 ft ahead and a blue one 20 ft ahead, both covering the centre.
        for (int k = 0; k < 2; k++) {
            int red_one = (k == order);
            billboard_add(&g_track.objects, nullptr, 0, 0, red_one ? -10.0f : -20.0f, 2, 2,
                          red_one ? "#ff0000#sprite.png" : "#0000ff#sprite.png");
        }
        ASSERT_EQ(g_track.objects.billboards.size(), 2u);
        std::vector<unsigned char> img = draw(eye, rot);
        EXPECT_TRUE(near(at(img, 0, 0), red, 6)) << "order " << order << " " << rgb(at(img, 0, 0));
        // The red one covers the blue one completely: blue shows nowhere.
        int blue_pixels = 0;
        for (size_t p = 0; p < img.size(); p += 3) blue_pixels += near(&img[p], blue, 6);
        EXPECT_EQ(blue_pixels, 0) << order;
    }
    g_track_hooks.texture_load = nullptr;
    clear_track();
}

TEST(SceneGl, AFlareShowsAgainstWhiteSkyAndHidesBehindTheGround) {
    clear_track();
    // Dark sky with a white patch where the flare's direction meets the north face.
    const unsigned char dark[3] = {40, 40, 40}, white[3] = {255, 255, 255};
    for (int f = 0; f < SKY_COUNT; f++) g_track.lighting.sky[f] = (int)face_texture(dark, nullptr);
    const int n = 64;
    std::vector<unsigned char> chain(mip_chain_bytes(n, n, 3));
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            for (int c = 0; c < 3; c++) {
                // The patch covers view x 0.2..0.6 at the horizon (face u 0.6..0.8).
                int patch = x >= 38 && x < 52 && y >= 24 && y < 40;
                chain[(size_t)(y * n + x) * 3 + c] = patch ? white[c] : dark[c];
            }
    mip_chain_build(chain.data(), n, n, 3, 255);
    g_track.lighting.sky[SKY_N] = (int)texture_create(chain.data(), n, n, 3, 0, 0, 0);
    g_white_sprite = face_texture(white, nullptr, 4);
    Flare flare;
    flare.kind = 1;
    flare.pos[0] = 0.4f, flare.pos[1] = 0, flare.pos[2] = -1; // towards the patch
    flare.element_count = 1;
    flare.element[0].b = -1; // mirrored through the centre, onto dark sky
    flare.element[0].colour[0] = 1, flare.element[0].colour[1] = 1, flare.element[0].colour[2] = 0;
    flare.element[0].half_size = 0.1f;
    flare.element[0].texture = (int)g_white_sprite;
    g_track.lighting.flares.push_back(flare);
    float rot[9];
    face_camera(0, rot);
    const float eye[3] = {0, 0, 0};
    std::vector<unsigned char> img = draw(eye, rot);
    EXPECT_EQ(g_scene_stats.flares_seen, 1);
    const unsigned char lit[3] = {255, 255, 40};
    EXPECT_TRUE(near(at(img, -0.4f, 0), lit, 8)) << rgb(at(img, -0.4f, 0));
    EXPECT_TRUE(near(at(img, -0.4f, 0.5f), dark, 4)); // outside the element
    // The same with the "lens_flare" setting off: nothing drawn.
    g_scene_input = SceneInput();
    {
        SceneInput &in = g_scene_input;
        in.width = kW, in.height = kH, in.tan_x = 1, in.tan_y = 0.75f, in.lens_flare = 0;
        scene_draw(eye, rot, -1);
        EXPECT_EQ(g_scene_stats.flares_seen, 0);
    }
    // White ground between the eye and the flare: the pixel stays white, but it is near,
    // so the flare hides.
    {
        Ground ground(white);
        Flare low = flare;
        low.pos[1] = -0.3f; // below the horizon, onto the ground
        g_track.lighting.flares.assign(1, low);
        const float above[3] = {128, 5, 200};
        img = draw(above, rot);
        EXPECT_TRUE(near(at(img, 0.4f, -0.4f), white, 40)) << rgb(at(img, 0.4f, -0.4f));
        EXPECT_EQ(g_scene_stats.flares_seen, 0);
        EXPECT_FALSE(near(at(img, -0.4f, 0.4f), lit, 40));
    }
    clear_track();
}

TEST(SceneGl, GroundFadesAsExponentialFogPredicts) {
    clear_track();
    const unsigned char grass[3] = {60, 160, 60};
    std::unique_ptr<Ground> ground(new Ground(grass));
    set_sky(kFace, nullptr);
    // Looking straight down from h ft: the eye distance of the centre pixel is h.
    const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    const float fog[3] = {0.9f, 0.8f, 0.7f};
    for (float h : {20.0f, 60.0f}) {
        const float eye[3] = {128, h, 128};
        g_track.lighting.fog_density = 0;
        std::vector<unsigned char> clear = draw(eye, down);
        g_track.lighting.fog_density = 0.02f;
        for (int k = 0; k < 3; k++) g_track.lighting.fog_colour[k] = fog[k];
        std::vector<unsigned char> foggy = draw(eye, down);
        float f = std::exp(-0.02f * h);
        for (int k = 0; k < 3; k++) {
            float expect = f * at(clear, 0, 0)[k] + (1 - f) * fog[k] * 255;
            EXPECT_NEAR(at(foggy, 0, 0)[k], expect, 4) << "height " << h << " channel " << k;
        }
    }
    ground.reset();
    clear_track();
}

TEST(SceneGl, AHillHidesTheGroundBehindIt) {
    clear_track();
    const unsigned char grass[3] = {60, 160, 60}, red[3] = {220, 40, 40};
    Terrain &t = g_track.terrain;
    // A ridge 20 ft high across rows 60..68 (z 60..68 ft); red ground beyond it (z < 56).
    std::unique_ptr<Ground> ground(new Ground(grass));
    for (int j = 0; j < t.samples_per_side; j++)
        for (int i = 0; i < t.samples_per_side; i++)
            t.heights[i + j * t.samples_per_side] = (j >= 60 && j <= 68) ? 20.0f : 0.0f;
    std::vector<unsigned char> marker(mip_chain_bytes(16, 16, 4), 255);
    for (size_t p = 0; p < marker.size(); p++)
        if (p % 4 != 3) marker[p] = red[p % 4];
    t.tiles[1].pixels = marker.data();
    t.tiles[1].width = t.tiles[1].height = 16;
    t.tiles[1].texture = (int)face_texture(red, nullptr);
    t.tile_count = 2;
    for (int v = 0; v < 28; v++)
        for (int u = 0; u < t.tiles_per_side; u++) t.tilemap[u + v * t.tiles_per_side] = 1;
    terrain_render_released(&t);
    terrain_render_heights_loaded(&t);
    t.texture_method = terrain_render_choose_method(&t, 1);
    terrain_render_tiles_loaded(&t);
    terrain_render_finish_load(&t);
    const unsigned char blue[SKY_COUNT][3] = {
        {40, 40, 200}, {40, 40, 200}, {40, 40, 200}, {40, 40, 200}, {40, 40, 200}};
    set_sky(blue, nullptr);
    float rot[9];
    face_camera(0, rot); // north, towards the ridge and the red ground beyond
    // From 5 ft up the ridge fills the view up to its crest; the red ground lies behind it.
    const float low[3] = {128, 5, 120};
    std::vector<unsigned char> img = draw(low, rot);
    int red_pixels = 0;
    for (size_t k = 0; k < img.size(); k += 3) red_pixels += near(&img[k], red, 40);
    EXPECT_EQ(red_pixels, 0);
    // From 60 ft up the red ground shows over the crest (so the check above can fail).
    const float high[3] = {128, 60, 120};
    img = draw(high, rot);
    red_pixels = 0;
    for (size_t k = 0; k < img.size(); k += 3) red_pixels += near(&img[k], red, 40);
    EXPECT_GT(red_pixels, 100);
    ground.reset();
    clear_track();
}

int load_texture_hook(const char *path) {
    return (int)texture_load(path);
}

TEST(SceneGl, TheGeneratedSkyHasItsSunWhereTheLightingPointsAndHazeAtTheHorizon) {
    clear_track();
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    g_track_hooks.texture_load = load_texture_hook;
    Terrain none;
    ASSERT_TRUE(lighting_read(&g_track.lighting, &none, "@rabbithill/lighting"));
    const Lighting &l = g_track.lighting;
    ASSERT_EQ(l.flares.size(), 1u);
    ASSERT_GT(l.fog_density, 0);
    for (int f = 0; f < SKY_COUNT; f++) ASSERT_NE(l.sky[f], 0) << f;
    // Looking straight at the sun: the disc is brighter than 223 in every channel and
    // the flare shows.
    const float eye[3] = {0, 0, 0};
    float back[3] = {-l.sun_dir[0], -l.sun_dir[1], -l.sun_dir[2]};
    float right[3] = {-back[2], 0, back[0]};
    float rl = std::sqrt(right[0] * right[0] + right[2] * right[2]);
    for (float &v : right) v /= rl;
    float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                   back[0] * right[1] - back[1] * right[0]};
    const float rot[9] = {right[0], up[0],    back[0], right[1], up[1],
                          back[1],  right[2], up[2],   back[2]};
    // Without flares first, to see the sky itself.
    std::vector<Flare> flares = l.flares;
    g_track.lighting.flares.clear();
    std::vector<unsigned char> img = draw(eye, rot);
    for (int k = 0; k < 3; k++) EXPECT_GT(at(img, 0, 0)[k], 223) << "sun disc channel " << k;
    g_track.lighting.flares = flares;
    img = draw(eye, rot);
    EXPECT_EQ(g_scene_stats.flares_seen, 1);
    // At the horizon, in each direction, the sky meets the fog colour.
    for (int f = 0; f < 4; f++) {
        float cam[9];
        face_camera(f, cam);
        img = draw(eye, cam);
        const unsigned char *p = at(img, 0.5f, -0.01f); // the row just below the horizon
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(p[k], l.fog_colour[k] * 255, 10) << "face " << f << " channel " << k;
    }
    g_track_hooks.texture_load = nullptr;
    clear_track();
}

// One statue of the generated block with a white texture, and the top of its box.
struct Block {
    float top = 0, cx = 0, cz = 0;
    const ModelPiece *piece = nullptr;
    Block() {
        setenv("SK_HOME", SK_GAME_DIR, 1);
        vfile_reset();
        const char *path = "@objects/tuffblock.qm";
        Model *m = model_load(path);
        if (!m || m->pieces.empty()) return;
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const ModelPiece &p : m->pieces)
            for (size_t v = 0; v < p.positions.size(); v += 3)
                for (int k = 0; k < 3; k++) {
                    lo[k] = std::fmin(lo[k], p.positions[v + k]);
                    hi[k] = std::fmax(hi[k], p.positions[v + k]);
                }
        top = hi[1], cx = (lo[0] + hi[0]) / 2, cz = (lo[2] + hi[2]) / 2;
        piece = &m->pieces[0];
        const unsigned char white[4] = {255, 255, 255, 255};
        Statue st;
        st.model = scene_model_handle(path);
        st.texture = (int)face_texture(white, nullptr, 4);
        g_track.objects.statues.push_back(st);
    }
};

TEST(SceneGl, ALitStatueMatchesTheFixedFunctionFormulaWithAndWithoutShaders) {
    clear_track();
    Block block;
    ASSERT_TRUE(block.piece);
    const unsigned char white[SKY_COUNT][3] = {
        {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    set_sky(white, nullptr);
    Lighting &l = g_track.lighting;
    const float sun[3] = {0.4472136f, 0.8944272f, 0}; // (1, 2, 0) normalised
    for (int k = 0; k < 3; k++) {
        l.sun_dir[k] = sun[k];
        l.sun_colour[k] = 0.3f;
        l.ambient[k] = 0.1f;
        l.global_ambient[k] = 0.05f;
    }
    // Straight above the block's top face: normal up, the viewer along the normal.
    const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    const float eye[3] = {block.cx, block.top + 20, block.cz};
    float n_l = sun[1];
    float hx = sun[0], hy = sun[1] + 1, hl = std::sqrt(hx * hx + hy * hy);
    float n_h = hy / hl;
    float shine = std::fmin(std::fmax(block.piece->shininess, 0.125f), 128.0f);
    for (int shaders = 0; shaders < 2; shaders++) {
        if (shaders) {
            if (!g_gl_caps.has_vertex_shader || !g_gl_caps.has_fragment_shader || !shaders_build())
                break;
        } else {
            shaders_reset();
            g_gl_caps.shaders_built = 0;
        }
        std::vector<unsigned char> img = draw(eye, down);
        for (int k = 0; k < 3; k++) {
            float c = block.piece->colour[k];
            // Ambient and diffuse agree; the fixed pipeline's highlight uses the half vector
            // (n . h), the "lit" program the reflected view ray (r . l, here r = n).
            float highlight = shaders ? n_l : n_h;
            float lit = c * (0.05f + 0.1f + 0.3f * n_l) + 0.3f * std::pow(highlight, shine);
            float expect = std::fmin(lit, 1.0f) * 255;
            EXPECT_NEAR(at(img, 0, 0)[k], expect, 6) << "shaders " << shaders << " channel " << k;
        }
    }
    shaders_reset();
    g_gl_caps.shaders_built = 0;

    // A flare towards the block hides behind it even where the lit block is white; beside
    // the block, against the white sky, it shows.
    for (int k = 0; k < 3; k++) l.ambient[k] = 1;
    const float level[3] = {block.cx, block.top * 0.5f, block.cz + 30}; // 30 ft south
    float rot[9];
    face_camera(0, rot); // north, at the block
    Flare flare;
    flare.kind = 1;
    flare.pos[2] = -1;
    flare.element_count = 1;
    flare.element[0].half_size = 0.05f;
    l.flares.assign(1, flare);
    std::vector<unsigned char> img = draw(level, rot);
    for (int k = 0; k < 3; k++) EXPECT_GT(at(img, 0, 0)[k], 223) << "the block's face is white";
    EXPECT_EQ(g_scene_stats.flares_seen, 0);
    l.flares[0].pos[0] = 0.8f; // well beside the block
    draw(level, rot);
    EXPECT_EQ(g_scene_stats.flares_seen, 1);
    clear_track();
}

TEST(SceneGl, TheStatusScreenShowsTheTitlePictureUpright) {
    clear_track();
    const unsigned char green[3] = {40, 160, 40};
    g_scene_input = SceneInput();
    g_scene_input.width = kW, g_scene_input.height = kH;
    g_scene_input.title_texture = face_texture(green, kMark);
    draw_status_screen("");
    std::vector<unsigned char> rows((size_t)kW * kH * 3);
    gl.ReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // Read back bottom row first: the mark must sit in the top-left corner.
    const unsigned char *top_left = &rows[((size_t)(kH - 10) * kW + 10) * 3];
    const unsigned char *bottom_right = &rows[((size_t)10 * kW + kW - 10) * 3];
    const unsigned char *top_right = &rows[((size_t)(kH - 10) * kW + kW - 10) * 3];
    EXPECT_TRUE(near(top_left, kMark, 6)) << rgb(top_left);
    EXPECT_TRUE(near(top_right, green, 6)) << rgb(top_right);
    EXPECT_TRUE(near(bottom_right, green, 6)) << rgb(bottom_right);
    g_scene_input = SceneInput();
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlContext);
    return RUN_ALL_TESTS();
}
