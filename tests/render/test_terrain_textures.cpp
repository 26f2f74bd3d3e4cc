// The ground textures without OpenGL: level windows against a recording backend, the
// fans' texture coordinates, the software composer, the low-detail layout, the decal grid.
#include "image/image.h"
#include "render/terrain_compose.h"
#include "render/terrain_lod.h"
#include "render/terrain_setup.h"
#include "render/terrain_windows.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"
#include "../track/track_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// A backend that remembers what each texture handle was last composed from.
struct Recorder {
    // Each composer call overwrites the entry for its handle, so the map holds only the latest
    // composition; comparing it with a slot's place shows whether a texture still carries the
    // right picture after windows rotate.
    std::map<int, std::vector<int>> content; // handle -> (x0, z0, tiles)
    std::vector<std::vector<int>> calls;     // (handle, x0, z0, tiles) in order
};

// Matches the composer's callback: the user pointer is the Recorder given to the TerrainComposer,
// and each call is both stored as current content and appended to the ordered log.
void record(void *user, int texture, int x0, int z0, int tiles) {
    Recorder *r = (Recorder *)user;
    r->content[texture] = {x0, z0, tiles};
    r->calls.push_back({texture, x0, z0, tiles});
}

// Level windows built for n = 8, with every slot and block texture given its own handle so a
// recorded call identifies exactly which texture was composed.
struct WindowsTest : ::testing::Test {
    TerrainWindows w;
    Recorder rec;
    TerrainComposer composer{&rec, record};
    void SetUp() override {
        // Handles 1000 + level * 16 + slot, so level 2 slot 5 is 1037; block handles start at 1
        // and stay below this range.
        for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++)
            for (int s = 0; s < 16; s++) w.texture[level][s] = 1000 + level * 16 + s;
        windows_init(&w, 8);
        // Block handles are 1 + block index; the first update composes all of them, which accounts
        // for the 16 extra calls counted in the first test.
        for (size_t b = 0; b < w.block_texture.size(); b++) w.block_texture[b] = 1 + (int)b;
    }
    // Updates until nothing is left to render; the number of frames that rendered.
    int settle(const int cell[2], int finest) {
        int frames = 0;
        // Runs updates while windows_update returns nonzero, requiring each of those frames to
        // render exactly one level texture; the cap of 1000 frames stops a window that never
        // settles from hanging the test.
        while (windows_update(&w, cell, finest, &composer)) {
            frames++;
            EXPECT_EQ(w.rendered_levels, 1);
            if (frames > 1000) break;
        }
        return frames;
    }
    // Every valid slot holds the content of its place.
    void expect_content_in_place() {
        for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++)
            for (int s = 0; s < 16; s++) {
                if (!w.valid[level][s]) continue;
                // Slot s sits at column s & 3 and row s >> 2 of the 4 x 4 window; shifting by the
                // level gives composer coordinates, so level 2 with origin_x 10 and slot 6 expects
                // x0 = (10 + 2) << 2 = 48 and 4 tiles.
                std::vector<int> want = {(w.origin_x[level] + (s & 3)) << level,
                                         (w.origin_z[level] + (s >> 2)) << level, 1 << level};
                EXPECT_EQ(rec.content[w.texture[level][s]], want)
                    << "level " << level << " slot " << s;
            }
    }
    // Counts the slots of one level, out of 16, that are waiting to be rendered.
    int invalid(int level) {
        int count = 0;
        for (int s = 0; s < 16; s++) count += !w.valid[level][s];
        return count;
    }
};

} // namespace

TEST_F(WindowsTest, OneTextureMoveInvalidatesOneColumnRenderedOnePerFrame) {
    int cell[2] = {257, 301};
    int frames = settle(cell, 0);
    // Every slot starts invalid, and one level texture renders per frame, so a fresh window takes
    // 96 rendering frames to fill.
    EXPECT_EQ(frames, 96);
    EXPECT_EQ(rec.calls.size(), 96u + 16u); // and the 4 x 4 block textures on the first frame
    expect_content_in_place();
    for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++) {
        // A step of 2 << level cells, for example 8 cells at level 2, moves that level's window
        // origin by exactly one, as the next assertion confirms.
        int moved[2] = {cell[0] + (2 << level), cell[1]};
        int before = lod_window_origin(8, level, cell[0]);
        ASSERT_EQ(lod_window_origin(8, level, moved[0]), before + 1);
        size_t calls = rec.calls.size();
        // With the composer null the update can only move windows; the call count taken just
        // before is compared once the window settles again.
        windows_update(&w, moved, 6, nullptr); // place only: F = 6 renders no level texture
        EXPECT_EQ(invalid(level), 4) << level;
        // The column entering on the leading side (column 3) is invalid, while the other 12 slots
        // keep their textures and content through the rotation.
        for (int r = 0; r < 4; r++) EXPECT_FALSE(w.valid[level][r * 4 + 3]) << level;
        expect_content_in_place();
        // Move back: the textures rotate back with their content, the column stays invalid.
        windows_update(&w, cell, 6, nullptr);
        EXPECT_EQ(invalid(level), 4) << level;
        // After moving back, the still-invalid column is the one at the trailing side, column 0.
        for (int r = 0; r < 4; r++) EXPECT_FALSE(w.valid[level][r * 4]) << level;
        expect_content_in_place();
        // At least the four slots of that column must render again, and every composer call since
        // the move is one of those level renders, with no block textures redone.
        int again = settle(cell, 0);
        EXPECT_GE(again, 4);
        EXPECT_EQ(rec.calls.size() - calls, (size_t)again);
        expect_content_in_place();
    }
}

TEST_F(WindowsTest, FarCamerasClampAndCoarseFinestLevelUsesBlocksOnly) {
    // Coordinates far outside the field in both directions; the windows must clamp instead of
    // leaving the field.
    int far[2] = {-5000000, 9000000};
    settle(far, 0);
    for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++) {
        EXPECT_EQ(w.origin_x[level], 0);
        // The last valid origin leaves four slots inside the 1 << (8 - level) units of a level,
        // for example 64 - 4 = 60 at level 2.
        EXPECT_EQ(w.origin_z[level], (1 << (8 - level)) - 4);
    }
    TerrainWindows blocks_only;
    // A fresh window set updated with finest level 6, where no level texture exists and only
    // blocks are drawn.
    windows_init(&blocks_only, 8);
    Recorder r2;
    TerrainComposer c2{&r2, record};
    int cell[2] = {100, 100};
    // The return stays 0 although the 16 block textures of 64 tiles each are composed, so the
    // return does not count block renders.
    EXPECT_EQ(windows_update(&blocks_only, cell, 6, &c2), 0);
    EXPECT_EQ(r2.calls.size(), 16u);
    for (const std::vector<int> &call : r2.calls) EXPECT_EQ(call[3], 64);
    // Blocks once composed stay valid, so a second update at the same cell composes nothing more.
    EXPECT_EQ(windows_update(&blocks_only, cell, 6, &c2), 0);
    EXPECT_EQ(r2.calls.size(), 16u);
}

TEST_F(WindowsTest, MarkedAreasRenderAgainOldestFirst) {
    int cell[2] = {200, 200};
    settle(cell, 0);
    // Marks are in camera-cell units; the first lies near the camera, the second farther off.
    windows_mark(&w, 230, 180, 231, 181); // first change
    windows_mark(&w, 150, 150, 150, 150); // second change
    size_t calls = rec.calls.size();
    int frames = settle(cell, 0);
    ASSERT_GT(frames, 2);
    // Blocks under both marks first, then the first change's textures, then the second's.
    int last_first = -1, first_second = 1 << 30, k = 0;
    for (size_t c = calls; c < rec.calls.size(); c++, k++) {
        const std::vector<int> &call = rec.calls[c];
        // Calls of 64 tiles are block textures, which come first and are not part of the ordering
        // checked here.
        if (call[3] == 64) continue;
        // Composer units are doubled to reach the cells used by windows_mark, so a call (x0 56, z0
        // 44, 4 tiles) covers cells 112 to 120 by 88 to 96.
        int x0 = 2 * call[1], z0 = 2 * call[2], side = 2 * call[3];
        // Closed-interval overlap, so a texture that merely touches a marked cell counts as
        // covering it.
        bool a = x0 <= 231 && x0 + side >= 230 && z0 <= 181 && z0 + side >= 180;
        bool b = x0 <= 150 && x0 + side >= 150 && z0 <= 150 && z0 + side >= 150;
        ASSERT_TRUE(a || b);
        // Textures under both marks may render anywhere; only those under one mark alone fix the
        // order.
        if (a && !b) last_first = k;
        if (b && !a) first_second = std::min(first_second, k);
    }
    // Every texture of the first change renders before any texture belonging only to the second.
    EXPECT_LT(last_first, first_second);
    // After settling, a further update at the finest level has nothing left to render.
    EXPECT_EQ(windows_update(&w, cell, 0, &composer), 0);
}

TEST_F(WindowsTest, FansUseTheirWindowsTexturesWithCoordinatesInside) {
    // n = 8 gives N = (2 << 8) + 1 = 513 height samples per side.
    int n = 8, N = (2 << n) + 1;
    std::vector<float> heights((size_t)N * N);
    for (size_t k = 0; k < heights.size(); k++) heights[k] = (float)((k * 2654435761u) >> 28);
    TerrainLod lod;
    lod_init(&lod, n, 1.0f, 0.05f, heights.data());
    lod_pass_run(&lod, -1);
    std::mt19937 rng(3);
    for (int frame = 0; frame < 40; frame++) {
        // Random cameras, some at negative coordinates outside the field's low edge, each looking
        // straight down.
        float cam[3] = {(float)(rng() % 600) - 40, 20, (float)(rng() % 600) - 40},
              down[3] = {0, -1, 0};
        int cell[2];
        lod_camera_cell(&lod, cam, cell);
        // Windows are updated before refining and emitting so the fans see this frame's slots;
        // with one level texture per update many slots are still invalid, and the finest level
        // cycles through 0, 1 and 2.
        windows_update(&w, cell, frame % 3, &composer);
        lod_refine(&lod, cam, cell);
        TerrainMesh mesh;
        lod_emit(&lod, &w, frame % 3, cam, down, cell, 0, 16, &mesh);
        ASSERT_FALSE(mesh.fans.empty());
        for (const MeshFan &fan : mesh.fans) {
            int corner[2], size;
            // Keys below TERRAIN_BLOCK_KEY encode level * 16 + slot; keys above it are a block
            // index offset by that key.
            if (fan.texture < TERRAIN_BLOCK_KEY) {
                int level = fan.texture / 16, s = fan.texture % 16;
                ASSERT_TRUE(w.valid[level][s]);
                ASSERT_GE(level, frame % 3);
                // A level texture spans 2 << level cells, so level 1 with origin_x 30 and slot 5
                // (column 1) starts at x = 31 * 4 = 124.
                size = 2 << level;
                corner[0] = (w.origin_x[level] + (s & 3)) * size;
                corner[1] = (w.origin_z[level] + (s >> 2)) * size;
            } else {
                // Blocks are laid out w.blocks to a row, 128 cells on a side each.
                int b = fan.texture - TERRAIN_BLOCK_KEY;
                size = 128;
                corner[0] = (b % w.blocks) * size;
                corner[1] = (b / w.blocks) * size;
            }
            // Each vertex's u and v lie in [0, 1] and map linearly onto the texture's square, so x
            // = corner + u * size.
            for (int k = 0; k < fan.count; k++) {
                const MeshVertex &v = mesh.vertices[(size_t)(fan.first + k)];
                ASSERT_GE(v.u, 0.0f);
                ASSERT_LE(v.u, 1.0f);
                ASSERT_GE(v.v, 0.0f);
                ASSERT_LE(v.v, 1.0f);
                EXPECT_FLOAT_EQ(v.x, corner[0] + v.u * size);
                EXPECT_FLOAT_EQ(v.z, corner[1] + v.v * size);
            }
        }
        // Batches keep every fan once, grouped by texture.
        std::vector<int> order;
        // order must be a permutation of the fan indices in which each texture's fans are
        // contiguous.
        mesh_batches(&mesh, &order);
        ASSERT_EQ(order.size(), mesh.fans.size());
        std::vector<int> seen;
        for (size_t k = 0; k < order.size(); k++) {
            int tex = mesh.fans[(size_t)order[k]].texture;
            // A texture that reappears after a different one would already be in seen, which fails
            // the count check.
            if (k && tex == mesh.fans[(size_t)order[k - 1]].texture) continue;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), tex), 0);
            seen.push_back(tex);
        }
    }
}

// ---- composer ----

namespace {

// A 2 << 3 sample field, flat at height 0, whose tile and decal images are supplied by the tests.
struct ComposeTest : ::testing::Test {
    Terrain t;
    std::vector<unsigned char> tile_chain;
    void SetUp() override {
        terrain_fill(&t, 3, 1.0f, [](int, int) { return 0.0f; });
    }
    void TearDown() override {
        // Tile and decal pixels point into vectors owned by the test, so the pointers are cleared
        // before the terrain is released.
        for (Tile &tile : t.tiles) tile.pixels = nullptr;
        for (Decal &d : t.decals) d.pixels = nullptr;
        terrain_release(&t);
    }
    // Every tile shows a w x w image: colour inside, border colour in the outer 1/16.
    void set_tile(int w, const unsigned char inside[3], const unsigned char border[3]) {
        // The chain starts all 255 so bytes past the written level 0 have a known value before the
        // mip levels are built from it.
        tile_chain.assign((size_t)mip_chain_bytes(w, w, TILE_COMPONENTS), 255);
        // The border is one sixteenth of the width, so a 64-texel tile has a 4-texel frame in the
        // border colour.
        int edge = w / 16;
        for (int y = 0; y < w; y++)
            for (int x = 0; x < w; x++) {
                bool b = x < edge || y < edge || x >= w - edge || y >= w - edge;
                std::memcpy(&tile_chain[((size_t)y * w + x) * TILE_COMPONENTS], b ? border : inside,
                            3);
            }
        mip_chain_build(tile_chain.data(), w, w, TILE_COMPONENTS, 0);
        // Only tile 0 receives an image; the other tiles keep no pixels.
        t.tiles[0].pixels = tile_chain.data();
        t.tiles[0].width = t.tiles[0].height = w;
    }
    void set_shading(unsigned char v) {
        std::memset(t.shading, v, (size_t)t.samples_per_side * t.samples_per_side * 3);
    }
};

} // namespace

TEST_F(ComposeTest, ShadingScalesTexelsAndSaturates) {
    const unsigned char inside[3] = {200, 100, 50}, border[3] = {255, 0, 0};
    set_tile(64, inside, border);
    // A shade of 128 leaves texels unchanged and results are truncated, so 255 gives 200 * 255 /
    // 128 = 398 saturating to 255, 100 * 255 / 128 = 199.2 becoming 199, and 50 becoming 99.
    struct Case {
        unsigned char shade;
        unsigned char want[3];
    } cases[] = {{128, {200, 100, 50}}, {64, {100, 50, 25}}, {255, {255, 199, 99}}};
    std::vector<unsigned char> rgb(64 * 64 * 3);
    for (const Case &c : cases) {
        set_shading(c.shade);
        // One tile at (2, 3) composed into 64 texels, the tile's own width, so the whole output
        // must be the inside colour scaled by the shade.
        compose_ground(&t, 2, 3, 1, 64, rgb.data());
        for (size_t k = 0; k < rgb.size(); k++)
            ASSERT_EQ(rgb[k], c.want[k % 3]) << "shade " << (int)c.shade << " texel " << k / 3;
    }
}

TEST_F(ComposeTest, TileBordersNeverShowAtAnyScale) {
    const unsigned char inside[3] = {20, 200, 20}, border[3] = {250, 0, 0};
    set_tile(64, inside, border);
    set_shading(128);
    struct Case {
        int tiles, size;
    } cases[] = {{1, 256}, {1, 64}, {2, 64}, {4, 64}, {8, 128}, {1, 32}};
    for (const Case &c : cases) {
        std::vector<unsigned char> rgb((size_t)c.size * c.size * 3);
        // The cases cover magnification (1 tile into 256 texels), one to one, and minification
        // down to 8 tiles into 128 texels; only the red channel is checked, where the border's 250
        // differs from the inside's 20.
        compose_ground(&t, 0, 0, c.tiles, c.size, rgb.data());
        for (size_t k = 0; k < rgb.size(); k += 3)
            ASSERT_EQ(rgb[k], 20) << c.tiles << " tiles into " << c.size << " texel " << k / 3;
    }
}

TEST_F(ComposeTest, LaterDecalsCoverEarlierOnesAndClearPixelsLeaveTheGround) {
    const unsigned char inside[3] = {10, 10, 10}, border[3] = {10, 10, 10};
    set_tile(16, inside, border);
    set_shading(128);
    // Two 8 x 8 decal images: opaque red, then opaque blue with a clear left half.
    std::vector<unsigned char> red(8 * 8 * 4 * 2, 0), blue(8 * 8 * 4 * 2, 0);
    // Red is opaque everywhere; blue is opaque only in image columns 4 to 7, its right half.
    for (int k = 0; k < 64; k++) {
        red[(size_t)k * 4] = 255, red[(size_t)k * 4 + 3] = 255;
        blue[(size_t)k * 4 + 2] = 255, blue[(size_t)k * 4 + 3] = (k % 8) < 4 ? 0 : 255;
    }
    Decal a, b;
    a.pixels = red.data(), b.pixels = blue.data();
    a.pixel_width = a.pixel_height = b.pixel_width = b.pixel_height = 8;
    a.x = 8, a.z = 8, a.size = 8;  // covers world [4, 12]^2
    b.x = 10, b.z = 8, b.size = 8; // world [6, 14] x [4, 12]; opaque for x in [10, 14]
    // decal_enter returns each decal's index in entry order, and the later index is composed over
    // the earlier.
    ASSERT_EQ(decal_enter(&t, a), 0);
    ASSERT_EQ(decal_enter(&t, b), 1);
    std::vector<unsigned char> rgb(32 * 32 * 3);
    compose_ground(&t, 0, 0, 8, 32, rgb.data()); // the whole field: 2 world units a texel
    // Texel index is world coordinate / 0.5, so (11, 8) reads column 22, row 16.
    auto at = [&](float x, float z) {            // texel at world (x, z)
        return &rgb[((size_t)(z / 0.5f) * 32 + (size_t)(x / 0.5f)) * 3];
    };
    EXPECT_EQ(at(5, 8)[0], 255);  // red alone
    EXPECT_EQ(at(7, 8)[0], 255);  // red under blue's clear half
    EXPECT_EQ(at(11, 8)[2], 255); // blue over red
    EXPECT_EQ(at(11, 8)[0], 0);
    EXPECT_EQ(at(13, 8)[2], 255); // blue alone
    EXPECT_EQ(at(2, 2)[0], 10);   // ground
    EXPECT_EQ(at(11, 13)[0], 10);
}

TEST(TerrainCompose, SpansEqualTheirPerTexelReferences) {
    std::mt19937 rng(5);
    auto bytes = [&](size_t n) {
        std::vector<unsigned char> v(n);
        for (unsigned char &c : v) c = (unsigned char)rng();
        return v;
    };
    // Random fixed-point start and step values, including negative ones, for the span and
    // per-texel paths to agree on.
    auto fixed = [&](int range) {
        return (fixed32)(((int64_t)(rng() % (2u * range * 65536)) - range * 65536) * 65536);
    };
    for (int round = 0; round < 300; round++) {
        // Image sides are powers of two from 1 to 64 with 1 to 40 texels a span.
        int w = 1 << (rng() % 7), h = 1 << (rng() % 7), count = 1 + (int)(rng() % 40);
        std::vector<unsigned char> img = bytes((size_t)w * h * 4), dst = bytes((size_t)count * 3);
        fixed32 u = fixed(w + 4), du = fixed(3), v = fixed(h + 4), dv = fixed(3);
        // Bounds satisfy 0 <= lo <= hi <= side - 1 on each axis.
        int lo_x = (int)(rng() % w), hi_x = lo_x + (int)(rng() % (w - lo_x));
        int lo_z = (int)(rng() % h), hi_z = lo_z + (int)(rng() % (h - lo_z));
        for (int comp = 3; comp <= 4; comp++)
            for (int bilinear = 0; bilinear < 2; bilinear++) {
                // Span and reference start from the same random bytes, so texels left untouched by
                // either path are compared as well.
                std::vector<unsigned char> span = dst, ref = dst;
                span_image(span.data(), count, img.data(), w, h, comp, u, du, v, lo_x, hi_x, lo_z,
                           hi_z, bilinear);
                for (int k = 0; k < count; k++)
                    texel_image(&ref[(size_t)k * 3], img.data(), w, h, comp, u + k * du, v, lo_x,
                                hi_x, lo_z, hi_z, bilinear);
                ASSERT_EQ(span, ref) << "image round " << round << " bilinear " << bilinear;
            }
        // Decals step v along the span as well as u, so the reference advances both per texel.
        std::vector<unsigned char> span = dst, ref = dst;
        span_decal(span.data(), count, img.data(), w, h, u, du, v, dv);
        for (int k = 0; k < count; k++)
            texel_decal(&ref[(size_t)k * 3], img.data(), w, h, u + k * du, v + k * dv);
        ASSERT_EQ(span, ref) << "decal round " << round;
        int last = w - 1, wz = (int)(rng() % 256);
        std::vector<unsigned char> r0 = bytes((size_t)w * 3), r1 = bytes((size_t)w * 3);
        span = dst, ref = dst;
        span_shade(span.data(), count, r0.data(), r1.data(), last, u, du, wz);
        for (int k = 0; k < count; k++)
            texel_shade(&ref[(size_t)k * 3], r0.data(), r1.data(), last, u + k * du, wz);
        ASSERT_EQ(span, ref) << "shade round " << round;
    }
}

TEST(TerrainCompose, MipLevelsAverageTwoByTwo) {
    std::mt19937 rng(9);
    int size = 8;
    std::vector<unsigned char> chain((size_t)ground_chain_bytes(size));
    ASSERT_EQ(chain.size(), (size_t)(64 + 16 + 4 + 1) * 3);
    for (int k = 0; k < 64 * 3; k++) chain[(size_t)k] = (unsigned char)rng();
    ground_mip_chain(chain.data(), size);
    const unsigned char *src = chain.data();
    // Each level starts right after the previous s x s level, so 8 x 8 is followed by 4 x 4, 2 x 2
    // and 1 x 1, which totals (64 + 16 + 4 + 1) * 3 bytes.
    for (int s = size; s > 1; s /= 2) {
        const unsigned char *dst = src + (size_t)s * s * 3;
        for (int y = 0; y < s / 2; y++)
            for (int x = 0; x < s / 2; x++)
                for (int c = 0; c < 3; c++) {
                    int sum = 0;
                    for (int d = 0; d < 4; d++)
                        sum += src[((size_t)(2 * y + d / 2) * s + 2 * x + d % 2) * 3 + c];
                    // Each texel is the truncated mean of its 2 x 2 source block, per channel.
                    ASSERT_EQ(dst[((size_t)y * (s / 2) + x) * 3 + c], sum / 4);
                }
        src = dst;
    }
}

TEST(TerrainLowDetail, LayoutCoversEveryFieldSize) {
    struct Case {
        int n, count, last;
    } cases[] = {{7, 1, 512}, {8, 2, 128}, {9, 3, 256}, {10, 5, 512}, {11, 10, 128}};
    for (const Case &c : cases) {
        LowDetailLayout layout;
        // The layout gives, per field size n, the number of low-detail textures and their sides,
        // the last side stored separately.
        low_detail_layout(c.n, &layout);
        EXPECT_EQ(layout.count, c.count) << c.n;
        EXPECT_EQ(layout.last, c.last) << c.n;
        int span = 2 << c.n;
        for (int j = 0; j < layout.count; j++) {
            int side = layout.side[(size_t)j];
            // A power of two has no bit in common with itself minus one.
            EXPECT_EQ(side & (side - 1), 0);
            EXPECT_LE(side, 512);
            // Each texture reaches the next one's first interior sample, the last the border.
            int end = low_detail_start(j) + side - 1;
            // Overlap of at least 32 samples into the next texture, while the last reaches span +
            // 1 past the field's far border.
            if (j + 1 < layout.count)
                EXPECT_GE(end, low_detail_start(j + 1) + 32) << c.n << " texture " << j;
            else
                EXPECT_GE(end, span + 1) << c.n;
        }
        EXPECT_EQ(layout.side.back(), layout.last);
    }
}

// ---- decal grid ----

namespace {
// The hook takes no user pointer, so the marked rectangles are collected in a global.
std::vector<float> g_marked; // rectangles the grid marked, four floats each
void mark_hook(Terrain *, float x0, float z0, float x1, float z1) {
    g_marked.insert(g_marked.end(), {x0, z0, x1, z1});
}
} // namespace

TEST(TerrainDecalGrid, RegionQueriesMatchBruteForceThroughEntersAndRemoves) {
    Terrain t;
    // Positions from -10 to 74 let decals straddle and lie outside both edges of the 64-wide
    // field.
    terrain_fill(&t, 4, 2.0f, [](int, int) { return 0.0f; }); // extent 64
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> pos(-10, 74), ang(-4, 4), size(0.5f, 20);
    g_track_hooks.terrain_area_changed = mark_hook;
    for (int k = 0; k < 60; k++) {
        Decal d;
        d.x = pos(rng), d.z = pos(rng), d.angle = ang(rng), d.size = size(rng),
        d.aspect = size(rng) / 10;
        d.sin_angle = std::sin(d.angle), d.cos_angle = std::cos(d.angle);
        g_marked.clear();
        // Each accepted decal gets the next index and reports its bounding box once through the
        // area-changed hook.
        ASSERT_EQ(decal_enter(&t, d), k);
        ASSERT_EQ(g_marked.size(), 4u);
        float box[4];
        decal_box(d, box);
        EXPECT_EQ(std::vector<float>(box, box + 4), g_marked);
    }
    Decal bad;
    // A decal at an infinite position is refused with -1 and leaves the list unchanged.
    bad.x = INFINITY;
    EXPECT_EQ(decal_enter(&t, bad), -1);
    EXPECT_EQ(t.decals.size(), 60u);
    auto check = [&](const char *when) {
        for (int q = 0; q < 200; q++) {
            float x0 = pos(rng), z0 = pos(rng), x1 = x0 + size(rng) * 2, z1 = z0 + size(rng);
            std::vector<int> got;
            decal_grid_region(&t, x0, z0, x1, z1, &got);
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << when;
            ASSERT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << when;
            // The brute force lists a decal exactly when the cell ranges of its box and of the
            // query overlap, so the grid answers at cell granularity.
            int cx0 = decal_grid_cell(x0, 64), cx1 = decal_grid_cell(x1, 64);
            int cz0 = decal_grid_cell(z0, 64), cz1 = decal_grid_cell(z1, 64);
            std::vector<int> want;
            for (size_t k = 0; k < t.decals.size(); k++) {
                float b[4];
                decal_box(t.decals[k], b);
                int bx0 = decal_grid_cell(b[0], 64), bx1 = decal_grid_cell(b[2], 64);
                int bz0 = decal_grid_cell(b[1], 64), bz1 = decal_grid_cell(b[3], 64);
                bool cells = bx0 <= cx1 && cx0 <= bx1 && bz0 <= cz1 && cz0 <= bz1;
                if (cells) want.push_back((int)k);
                // Every decal whose box truly meets the rectangle is listed.
                if (b[0] <= x1 && x0 <= b[2] && b[1] <= z1 && z0 <= b[3]) {
                    // Cell granularity may list extra decals but must never miss one whose box
                    // really meets the query.
                    ASSERT_TRUE(cells) << when;
                }
            }
            ASSERT_EQ(got, want) << when;
        }
    };
    check("entered");
    // Each removal marks the removed decal's box once; later indices refer to the list as it
    // stands after the earlier removals.
    for (int index : {0, 17, 57, 3, 30}) {
        g_marked.clear();
        decal_remove(&t, index);
        EXPECT_EQ(g_marked.size(), 4u);
    }
    EXPECT_EQ(t.decals.size(), 55u);
    check("after removes");
    std::vector<int> before[64];
    for (int c = 0; c < 64; c++) before[c] = t.decal_grid[c];
    // Rebuilding from scratch must give the same 64 cell lists that the entries and removals kept
    // up incrementally.
    decal_grid_rebuild(&t);
    for (int c = 0; c < 64; c++) EXPECT_EQ(before[c], t.decal_grid[c]) << c;
    // The hook is global, so it is reset to keep it from reaching other tests.
    g_track_hooks.terrain_area_changed = nullptr;
    terrain_release(&t);
}

TEST(TerrainSetup, GroundTextureSizeFitsMemoryAndTheDrawable) {
    struct Case {
        int n, requested, method, w, h, want, halved;
    } cases[] = {
        {11, 1024, 3, 1024, 768, 128, 3}, // 1120 textures: 4.7 GB at 1024, 294 MB at 256 > 256 MiB
        {7, 1024, 3, 1024, 768, 512, 1},  {7, 1024, 1, 1024, 768, 256, 0}, // 100 textures: 419 MB
        {11, 256, 1, 1024, 768, 128, 1},  {9, 512, 2, 640, 480, 256, 0},
        {8, 1024, 2, 200, 150, 128, 0},   {7, 32, 1, 10, 10, 32, 0},
    };
    for (const Case &c : cases) {
        int halved = -1;
        // Budget 256 MiB; halved receives the count of memory halvings, while other reductions,
        // such as 1024 to 256 under method 1 at n = 7 or the small-drawable cases, leave it at 0.
        int size = ground_texture_fit(c.n, c.requested, c.method, c.w, c.h, 256ll << 20, &halved);
        EXPECT_EQ(size, c.want) << c.n << " " << c.requested << " method " << c.method;
        EXPECT_EQ(halved, c.halved) << c.n << " " << c.requested << " method " << c.method;
        // Whatever size is chosen, all ground textures of that field size fit the budget.
        EXPECT_LE(ground_texture_bytes(c.n, size), 256ll << 20);
    }
    int unknown = 0;
    // Method 3 is kept only when the second argument is 1; otherwise it falls back to method 1.
    EXPECT_EQ(ground_method_choice(3, 0, &unknown), 1);
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(ground_method_choice(3, 1, &unknown), 3);
    // Method 0 is not recognised, so the choice falls back to 1 and sets the unknown flag.
    EXPECT_EQ(ground_method_choice(0, 1, &unknown), 1);
    EXPECT_EQ(unknown, 1);
}
