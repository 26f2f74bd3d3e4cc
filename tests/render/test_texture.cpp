// The texture manager over recording GL fakes: uploads, detail, wrap and border colour,
// the clamp-to-edge error path, caches and case warnings, memory, generations and the
// purge, ".seq" animations, plates and paint lists.
#include "../data/data_fixture.h"
#include "data/vfile.h"
#include "fake_gl.h"
#include "image/image.h"
#include "render/gl_api.h"
#include "render/texture.h"

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// Every line the texture manager posts through g_texture_hooks.post lands here in order; SetUp
// clears it, so each test compares only the lines of its own loads.
std::vector<std::string> g_console;
void capture(const char *text) {
    g_console.push_back(text);
}

// "P6" bytes of w x h whose pixel (x, y) is colour(x, y).
std::string ppm(int w, int h, std::function<void(int, int, unsigned char *)> colour) {
    // This builds a binary PPM: the header "P6", width, height and maximum 255, then w x h RGB
    // triples row by row with y outermost; ppm(2, 1, f) is the 11-byte header "P6\n2 1\n255\n"
    // followed by 6 pixel bytes.
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char p[3];
            colour(x, y, p);
            s.append((const char *)p, 3);
        }
    return s;
}
std::string ppm_fill(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    return ppm(w, h, [=](int, int, unsigned char *p) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    });
}

// "J7" bytes of one RGBA colour.
std::string j7_fill(const std::string &dir, int w, int h, const unsigned char rgba[4]) {
    // k % 4 walks the four channels, so px holds w x h packed RGBA texels, each a copy of rgba.
    std::vector<unsigned char> px((size_t)w * h * 4);
    for (size_t k = 0; k < px.size(); k++) px[k] = rgba[k % 4];
    // The image goes through write_j_image to a scratch file under dir and comes back as bytes;
    // every call reuses the same j7.tmp, so its bytes must be read, as here, before the next call
    // overwrites it.
    std::string path = dir + "j7.tmp";
    VFile *vf = vfile_open(path.c_str(), "wb");
    write_j_image(vf, px.data(), w, h, 4);
    vfile_close(vf);
    return read_file(path);
}

class TextureManager : public DataFolders {
  protected:
    void SetUp() override {
        DataFolders::SetUp();
        // fake_gl_reset comes before gl_load, so the loaded table points at freshly emptied fakes
        // whose records the tests read; detail 0 keeps every level, and the hooks are rebuilt with
        // only the console capture set.
        fake_gl_reset();
        ASSERT_EQ(gl_load(fake_gl_lookup), 1);
        texture_manager_reset();
        texture_detail = 0;
        g_texture_hooks = TextureHooks();
        g_texture_hooks.post = capture;
        g_console.clear();
    }
    void TearDown() override {
        // The manager is reset while the fake GL table is still loaded, and only then is the table
        // cleared.
        texture_manager_reset();
        g_texture_hooks = TextureHooks();
        gl = GlApi();
        DataFolders::TearDown();
    }
    void put(const std::string &name, const std::string &bytes) {
        // Files put here are the ones the tests load by names starting with "@".
        write_file(install_ + name, bytes);
    }
    std::string dir() const { return root_; }
};

TEST_F(TextureManager, NonPowerOfTwoPngIsResampledWithAWarning) {
    std::vector<unsigned char> rgb(300 * 200 * 3, 77);
    ASSERT_EQ(write_png_rgb((install_ + "odd.png").c_str(), rgb.data(), 300, 200), 1);
    // 300 x 200 is rounded up to the next powers of two, 512 x 256, and its chain 512 x 256, 256 x
    // 128, ..., 2 x 1, 1 x 1 is 10 uploads of 3 components each.
    unsigned t = texture_load("@odd.png");
    ASSERT_NE(t, 0u);
    std::vector<FakeUpload> up = fake_uploads(t);
    ASSERT_EQ(up.size(), 10u); // 512 x 256 down to 1 x 1
    EXPECT_EQ(up[0].width, 512);
    EXPECT_EQ(up[0].height, 256);
    EXPECT_EQ(up[0].internal, 3);
    EXPECT_EQ(up[9].width, 1);
    EXPECT_EQ(g_console, std::vector<std::string>{"Warning: Non power of 2 texture '@odd.png'"});
}

// A custom chain that does not fit its image warns and gets an ordinary chain over the
// whole picture; one that fits uploads its own levels.
TEST_F(TextureManager, CustomMipLayoutsThatDoNotFitWarn) {
    std::vector<unsigned char> column(1 * 6 * 3, 50), good(4 * 6 * 3, 60);
    ASSERT_EQ(image_write_png_text((install_ + "col.png").c_str(), column.data(), 1, 6, IMAGE_RGB8,
                                   "[mip_custom]"),
              1);
    ASSERT_EQ(image_write_png_text((install_ + "ok.png").c_str(), good.data(), 4, 6, IMAGE_RGB8,
                                   "x [mip_custom] y"),
              1);
    // The 4 x 6 picture marked "[mip_custom]" anywhere in its text loads without a line, and its
    // uploaded top level is only 4 high, not 6.
    unsigned ok = texture_load("@ok.png");
    EXPECT_TRUE(g_console.empty());
    EXPECT_EQ(fake_uploads(ok)[0].height, 4);
    // The 1 x 6 column gets the custom warning first, then the power-of-two one, and its 6 rows
    // are rounded up to 8.
    unsigned col = texture_load("@col.png");
    ASSERT_NE(col, 0u);
    EXPECT_EQ(g_console,
              (std::vector<std::string>{"Warning: Invalid height for custom MIP map in '@col.png'",
                                        "Warning: Non power of 2 texture '@col.png'"}));
    EXPECT_EQ(fake_uploads(col)[0].height, 8); // the whole 1 x 6 picture, resampled
}

TEST_F(TextureManager, DetailDropsTopLevelsUnlessFullResolution) {
    // first_w and first_h are level 0 after detail. In these cases at most detail levels go, and
    // none go once the wider side is 256 or less: a (1024, detail 2) becomes 256, d (512 x 256,
    // detail 4) stops at 256 x 128, and b and e keep their size.
    struct Case {
        const char *name;
        int w, h, detail, full;
        int first_w, first_h; // level 0 as uploaded
    } cases[] = {
        {"a.ppm", 1024, 1024, 2, 0, 256, 256},   {"b.ppm", 256, 128, 2, 0, 256, 128},
        {"c.ppm", 1024, 1024, 2, 1, 1024, 1024}, {"d.ppm", 512, 256, 4, 0, 256, 128},
        {"e.ppm", 64, 64, 4, 0, 64, 64},
    };
    for (const Case &c : cases) put(c.name, ppm_fill(c.w, c.h, 1, 2, 3));
    for (const Case &c : cases) {
        texture_detail = c.detail;
        // A leading "!" asks for full resolution, so c keeps 1024 x 1024 whatever the detail.
        std::string path = std::string(c.full ? "!@" : "@") + c.name;
        unsigned t = texture_load(path.c_str());
        std::vector<FakeUpload> up = fake_uploads(t);
        ASSERT_FALSE(up.empty()) << c.name;
        EXPECT_EQ(up[0].level, 0);
        EXPECT_EQ(up[0].width, c.first_w) << c.name;
        EXPECT_EQ(up[0].height, c.first_h) << c.name;
        EXPECT_EQ(up.back().width * up.back().height, 1);
        // In every case the chain runs from the kept level 0 down to 1 x 1 with no level missing.
        EXPECT_EQ((int)up.size(), mip_level_count(c.first_w, c.first_h));
        // "!" is no part of the cache key.
        EXPECT_EQ(texture_load(std::string("@").append(c.name).c_str()), t);
        EXPECT_STREQ(texture_name_of(t), (std::string("@") + c.name).c_str());
    }
}

TEST_F(TextureManager, WrapFlagsFromThePathAndTheClampToEdgeErrorPath) {
    // The wrap is picked by a suffix "-repeat", "-hrepeat" (S only) or "-vrepeat" (T only) just
    // before the extension; "-repeatx" counts as none. edge_fails makes the fake refuse
    // clamp-to-edge.
    struct Case {
        const char *name;
        int edge_fails;
        GLint s, t, min_filter;
    } cases[] = {
        {"a-repeat.ppm", 0, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST},
        {"b-hrepeat.ppm", 0, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST},
        {"c-vrepeat.ppm", 0, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST},
        {"d.ppm", 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST},
        {"e-repeatx.ppm", 0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST},
        // Without clamp-to-edge the texture keeps GL_CLAMP and samples the nearest level.
        {"f.ppm", 1, GL_CLAMP, GL_CLAMP, GL_NEAREST_MIPMAP_NEAREST},
        {"g-repeat.ppm", 1, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST},
    };
    for (const Case &c : cases) put(c.name, ppm_fill(4, 4, 9, 9, 9));
    for (const Case &c : cases) {
        // This is set for each case because the flag stays on the fake between loads; g shows that
        // a repeating texture keeps GL_REPEAT and its linear filter even when clamp-to-edge fails.
        g_fake.clamp_to_edge_fails = c.edge_fails;
        unsigned t = texture_load((std::string("@") + c.name).c_str());
        ASSERT_NE(t, 0u) << c.name;
        GLint s = 0, tt = 0, min = 0, mag = 0;
        // Parameters come in the order they were set, so the last value of each name wins, as it
        // does in GL.
        for (auto p : fake_tex_params(t)) {
            if (p.first == GL_TEXTURE_WRAP_S) s = p.second;
            if (p.first == GL_TEXTURE_WRAP_T) tt = p.second;
            if (p.first == GL_TEXTURE_MIN_FILTER) min = p.second;
            if (p.first == GL_TEXTURE_MAG_FILTER) mag = p.second;
        }
        EXPECT_EQ(s, c.s) << c.name;
        EXPECT_EQ(tt, c.t) << c.name;
        EXPECT_EQ(min, c.min_filter) << c.name;
        // Magnification is linear in every case, including the failing ones.
        EXPECT_EQ(mag, GL_LINEAR);
    }
}

TEST_F(TextureManager, BorderColourIsTheCommonestEdgeColourAtEightLevels) {
    struct Case {
        const char *name;
        std::string bytes;
        // want is the expected border colour, and its alpha is 0 for these RGB files.
        float want[4];
    } cases[] = {
        // Red edges round a green middle.
        {"a.ppm",
         ppm(8, 8,
             [](int x, int y, unsigned char *p) {
                 int edge = x == 0 || y == 0 || x == 7 || y == 7;
                 p[0] = edge ? 255 : 0;
                 p[1] = edge ? 0 : 255;
                 p[2] = 0;
             }),
         {1, 0, 0, 0}},
        // Channels reduced as v x 7 / 255: 128 -> 3, 64 -> 1, 200 -> 5; a few odd texels.
        {"b.ppm",
         ppm(4, 4,
             [](int x, int y, unsigned char *p) {
                 int odd = x == 1 && y == 0;
                 // 140 x 7 / 255 = 3.84 also truncates to 3, so the 128 and 140 texels fall in one
                 // bin and the edge is uniform after reduction; the single red-0 texel at (1, 0)
                 // cannot outvote it.
                 p[0] = odd ? 0 : (x + y) % 2 ? 128 : 140;
                 p[1] = 64;
                 p[2] = 200;
             }),
         {3.f / 7, 1.f / 7, 5.f / 7, 0}},
    };
    for (const Case &c : cases) put(c.name, c.bytes);
    unsigned char rgba[4] = {255, 255, 255, 255};
    put("c.j7", j7_fill(dir(), 4, 4, rgba));
    for (const Case &c : cases) {
        unsigned t = texture_load((std::string("@") + c.name).c_str());
        ASSERT_EQ(g_fake.borders.size() > 0, true);
        // Each border record is the texture id followed by the four channels; the last one belongs
        // to the load just made.
        const std::vector<float> &b = g_fake.borders.back();
        ASSERT_EQ((unsigned)b[0], t);
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(b[1 + k], c.want[k]) << c.name << k;
    }
    texture_load("@c.j7");
    // c.j7's id is not kept, so the texture bound on unit 0 after its load identifies it: a white,
    // opaque RGBA picture gets an all-zero border and uploads with 4 components.
    EXPECT_EQ(g_fake.borders.back(), (std::vector<float>{(float)g_fake.bound[0], 0, 0, 0, 0}));
    EXPECT_EQ(fake_uploads(g_fake.bound[0])[0].internal, 4);
}

TEST_F(TextureManager, CaseMismatchWarnsOnEveryRequest) {
    put("Dirt.ppm", ppm_fill(2, 2, 5, 5, 5));
    unsigned t = texture_load("@Dirt.ppm");
    ASSERT_NE(t, 0u);
    // Lookup ignores case. The stored spelling gives no line, each other spelling warns when it is
    // asked for, and the file is uploaded once.
    EXPECT_EQ(texture_load("@dirt.ppm"), t);
    EXPECT_EQ(texture_load("@DIRT.ppm"), t);
    EXPECT_EQ(texture_load("@Dirt.ppm"), t);
    EXPECT_EQ(g_console, (std::vector<std::string>{"Warning: case mismatch on '@dirt.ppm'",
                                                   "Warning: case mismatch on '@DIRT.ppm'"}));
    EXPECT_EQ(fake_uploads(t).size(), 2u); // one upload of 2 x 2 and 1 x 1
}

TEST_F(TextureManager, MemoryCountsUploadedLevelsPerGeneration) {
    put("a.ppm", ppm_fill(4, 4, 1, 1, 1));
    put("b.ppm", ppm_fill(512, 256, 1, 1, 1));
    texture_new_generation();
    texture_load("@a.ppm");
    // A 4 x 4 RGB chain is 16 + 4 + 1 texels of 3 bytes, 63 bytes; loading it again in the same
    // generation adds nothing.
    EXPECT_EQ(texture_memory, (16 + 4 + 1) * 3);
    texture_load("@a.ppm");
    EXPECT_EQ(texture_memory, (16 + 4 + 1) * 3);
    texture_detail = 1;
    // With detail 1 the 512 x 256 picture starts at 256 x 128, so only that shorter chain is
    // counted.
    texture_load("@b.ppm"); // from 256 x 128 down
    EXPECT_EQ(texture_memory, (16 + 4 + 1) * 3 + (long)mip_chain_bytes(256, 128, 3));
    texture_new_generation();
    EXPECT_EQ(texture_memory, 0);
    texture_load("@a.ppm"); // re-stamped: counted again, not uploaded again
    EXPECT_EQ(texture_memory, (16 + 4 + 1) * 3);
    // This is 3 uploads for the 4 x 4 chain plus 9 for 256 x 128 down to 1 x 1; the re-stamp of a
    // made no upload.
    EXPECT_EQ(g_fake.uploads.size(), 3u + 9u);
    EXPECT_EQ(texture_memory_bytes(), (unsigned long)texture_memory);
}

// Stamp 0 survives every purge; a texture used again is re-stamped; a reset that keeps its
// track starts no generation, so its textures stay.
TEST_F(TextureManager, GenerationsAndThePurge) {
    // debug_level 1 makes the purge post one line per deleted texture and per deleted image.
    g_texture_hooks.debug_level = 1;
    for (const char *n : {"perm.ppm", "old.ppm", "again.ppm", "now.ppm"})
        put(n, ppm_fill(2, 2, 3, 3, 3));
    // perm is loaded before any texture_new_generation, so it has stamp 0.
    unsigned perm = texture_load("@perm.ppm");
    texture_new_generation();
    unsigned old = texture_load("@old.ppm");
    unsigned again = texture_load("@again.ppm");
    const unsigned char *px;
    int w, h;
    // This pixel image of the same file is made in old's generation; the purge removes it too, and
    // its pointer is then no longer known by name.
    ASSERT_EQ(image_load("@old.ppm", 3, &px, &w, &h), 1);
    texture_new_generation(); // a new track
    unsigned now = texture_load("@now.ppm");
    // Loading again in the new generation re-stamps again, so it survives the purge below while
    // old does not.
    EXPECT_EQ(texture_load("@again.ppm"), again);
    g_console.clear();
    texture_purge();
    EXPECT_EQ(g_fake.deleted_textures, std::vector<GLuint>{old});
    EXPECT_EQ(texture_name_of(old), nullptr);
    EXPECT_EQ(image_name_of(px), nullptr);
    EXPECT_EQ(g_console,
              (std::vector<std::string>{"deleting tid " + std::to_string(old) + " (@old.ppm)",
                                        "deleting image @old.ppm"}));
    // The same track again: no new generation, nothing of it goes.
    texture_purge();
    EXPECT_EQ(g_fake.deleted_textures.size(), 1u);
    for (unsigned t : {perm, again, now}) EXPECT_NE(texture_name_of(t), nullptr);
    texture_new_generation();
    // After two more generations, again and now are no longer current and go, which brings the
    // deletions to 3; perm, at stamp 0, stays by name.
    texture_new_generation();
    texture_purge();
    EXPECT_EQ(g_fake.deleted_textures.size(), 3u);
    EXPECT_STREQ(texture_name_of(perm), "@perm.ppm");
}

TEST_F(TextureManager, PixelImagesByComponentCount) {
    put("decal.ppm", ppm_fill(4, 2, 10, 20, 30));
    const unsigned char *rgb, *rgba;
    int w, h;
    ASSERT_EQ(image_load("@decal.ppm", 3, &rgb, &w, &h), 1);
    ASSERT_EQ(image_load("@decal.ppm", 4, &rgba, &w, &h), 1);
    // The same file with 3 and with 4 components gives two distinct buffers, each cached on its
    // own.
    EXPECT_NE(rgb, rgba);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // Every level of the RGBA chain is opaque and of the file's colour.
    for (unsigned long k = 0; k < mip_chain_bytes(4, 2, 4) / 4; k++)
        ASSERT_EQ(std::vector<int>(rgba + 4 * k, rgba + 4 * k + 4),
                  (std::vector<int>{10, 20, 30, 255}));
    const unsigned char *again;
    // A second request with the same component count returns the cached pointer, not a new buffer.
    ASSERT_EQ(image_load("@decal.ppm", 4, &again, &w, &h), 1);
    EXPECT_EQ(again, rgba);
    EXPECT_STREQ(image_name_of(rgb), "@decal.ppm");
    EXPECT_EQ(image_load("@missing.ppm", 3, &again, &w, &h), 0);
    // Pixel images never touch GL: nothing was uploaded by any of these loads.
    EXPECT_TRUE(g_fake.uploads.empty());
}

// A ".seq" header and body put together: F I P loop, the frame list, then the images.
std::string seq(const std::string &head, const std::string &frames, const std::string &images) {
    // The header line carries frame count, image count, ticks per frame and the loop flag, as the
    // error cases bear out; the images follow as J7 bytes or as "PNG name" lines.
    return "ANIM1\n" + head + "\n" + frames + "\n" + images;
}

TEST_F(TextureManager, SeqErrorsCreateNothing) {
    const unsigned char red[4] = {255, 0, 0, 255};
    std::string j = j7_fill(dir(), 2, 2, red);
    std::string j4 = j7_fill(dir(), 4, 4, red);
    std::vector<unsigned char> rgb(2 * 2 * 3, 1);
    ASSERT_EQ(write_png_rgb((install_ + "rgb.png").c_str(), rgb.data(), 2, 2), 1);
    struct Case {
        std::string text;
        const char *line;
    } cases[] = {
        {seq("2 1 0 1", "0 0", j), "Bad ticks per frame 0 reading .seq"},
        {seq("2 1 -3 1", "0 0", j), "Bad ticks per frame -3 reading .seq"},
        {seq("2 1 5 1", "0 1", j), "Bad image 1 for frame 1 reading .seq"},
        {seq("2 1 5 1", "-1 0", j), "Bad image -1 for frame 0 reading .seq"},
        {seq("0 1 5 1", "", j), "Bad frame or image count reading .seq"},
        {seq("1 2 5 1", "0", j + "GIF x\n"), "Error reading .seq frame 1"},
        {seq("1 2 5 1", "0", j), "EOF while reading .seq"},
        {seq("1 1 5", "", ""), "EOF while reading .seq"},
        {seq("1 1 5 0", "0", "PNG   nothere.png  \n"), "Can't read nothere.png"},
        {seq("1 2 5 0", "0", j + j4), "Width/height mismatch reading .seq"},
        {seq("1 2 5 0", "0", j + "PNG " + install_ + "rgb.png\n"), "Depth mismatch reading .seq"},
    };
    // Each broken file must give 0 and exactly one console line. Image indexes run from 0 to the
    // image count minus 1, a frame count of 0 is refused, a missing loop flag reads as EOF, the
    // PNG name is quoted without its surrounding spaces, and RGBA J7 against an RGB PNG is a depth
    // mismatch.
    for (const Case &c : cases) {
        put("x.seq", c.text);
        g_console.clear();
        EXPECT_EQ(texture_load("@x.seq"), 0u) << c.line;
        EXPECT_EQ(g_console, std::vector<std::string>{c.line});
    }
    // No case gets as far as an upload, so a failed .seq leaves nothing in GL.
    EXPECT_TRUE(g_fake.uploads.empty());
}

TEST_F(TextureManager, SeqFramesFollowTheRaceClock) {
    const unsigned char colours[4][4] = {
        {10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}};
    std::string images;
    for (auto &c : colours) images += j7_fill(dir(), 2, 2, c);
    put("once.seq", seq("4 4 10 0", "0 1 2 3", images));
    put("loop.seq", seq("4 4 10 1", "3 2 1 0", images));
    // once plays images 0 to 3 a single time; loop plays them backwards and repeats; both use 10
    // ticks per frame.
    unsigned once = texture_load("@once.seq"), loop = texture_load("@loop.seq");
    ASSERT_NE(once, 0u);
    // The first load shows frame 0: image 0 (red 10) for once, and image 3 (red 40) for loop.
    ASSERT_EQ(fake_uploads(once, 0)[0].data[0], 10); // frame 0's image
    EXPECT_EQ(fake_uploads(loop, 0)[0].data[0], 40);
    // Which image each texture shows after an update: its latest sub-image upload.
    auto shown = [](unsigned t) {
        std::vector<FakeUpload> sub = fake_uploads(t, 1);
        return sub.empty() ? -1 : (int)sub.back().data[0];
    };
    // Both start at tick 100; the frame is the ticks since the start divided by 10.
    texture_animation_start(once, 100);
    texture_animation_start(loop, 100);
    // So far there are only the 2 + 2 level uploads of the two loads; a negative tick changes
    // nothing.
    texture_animations_update(-5);
    EXPECT_EQ(g_fake.uploads.size(), 4u);
    texture_animations_update(50); // before the start: frame 0
    EXPECT_EQ(shown(once), -1);
    // Tick 129 is 29 past the start, frame 2: once shows image 2 (30), and loop shows image 1
    // (20).
    texture_animations_update(129);
    EXPECT_EQ(shown(once), 30);
    EXPECT_EQ(shown(loop), 20);
    // Tick 130 is frame 3, once's last image.
    texture_animations_update(130);
    EXPECT_EQ(shown(once), 40);
    size_t once_subs = fake_uploads(once, 1).size();
    texture_animations_update(100000); // stays on the last frame: no upload
    EXPECT_EQ(fake_uploads(once, 1).size(), once_subs);
    EXPECT_EQ(shown(once), 40);
    texture_animations_update(141); // loop: k = 4 mod 4 = 0 -> image 3
    EXPECT_EQ(shown(loop), 40);
    // After the stop, tick 155 would be frame 5 mod 4 = 1, image 2, but loop keeps showing 40.
    texture_animation_stop(loop);
    texture_animations_update(155);
    EXPECT_EQ(shown(loop), 40);
    // Each sub upload carries the whole chain, 2 x 2 and 1 x 1.
    std::vector<FakeUpload> sub = fake_uploads(once, 1);
    ASSERT_EQ(sub.size() % 2, 0u);
    EXPECT_EQ(sub[0].width, 2);
    EXPECT_EQ(sub[1].width, 1);
    EXPECT_EQ(sub[1].level, 1);
}

// Frames of a size that is no power of two, with levels dropped: every frame is resampled
// and cut like frame 0, so each sub upload matches the texture's levels.
TEST_F(TextureManager, SeqFramesShareFrameZerosResamplingAndDroppedLevels) {
    const unsigned char a[4] = {1, 2, 3, 255}, b[4] = {4, 5, 6, 255};
    // The file has two frames, two images, one tick per frame and looping; both images are 300 x
    // 150, so each is resampled to 512 x 256.
    put("big.seq",
        seq("2 2 1 1", "0 1", j7_fill(dir(), 300, 150, a) + j7_fill(dir(), 300, 150, b)));
    texture_detail = 1;
    unsigned t = texture_load("@big.seq");
    ASSERT_NE(t, 0u);
    // There is one warning per frame image, both under the .seq's own name.
    EXPECT_EQ(g_console, std::vector<std::string>(2, "Warning: Non power of 2 texture '@big.seq'"));
    std::vector<FakeUpload> whole = fake_uploads(t, 0);
    ASSERT_EQ(whole[0].width, 256); // 512 x 256 with one level dropped
    ASSERT_EQ(whole[0].height, 128);
    // Started at 0, tick 1 is frame 1, image b, whose red channel is 4.
    texture_animation_start(t, 0);
    texture_animations_update(1);
    std::vector<FakeUpload> sub = fake_uploads(t, 1);
    // The sub uploads match the first load level for level, so frame 1 was cut to 256 x 128 just
    // as frame 0 was.
    ASSERT_EQ(sub.size(), whole.size());
    for (size_t k = 0; k < sub.size(); k++) {
        EXPECT_EQ(sub[k].level, whole[k].level);
        EXPECT_EQ(sub[k].width, whole[k].width);
        EXPECT_EQ(sub[k].height, whole[k].height);
        EXPECT_EQ(sub[k].data[0], 4);
    }
}

TEST_F(TextureManager, PlatesAreClearAtTheEdgesOfEveryLevel) {
    // The rasteriser paints the whole image opaque black.
    g_texture_hooks.draw_text = [](const char *, unsigned char *rgba, int w, int h) {
        for (int k = 0; k < w * h; k++) {
            rgba[4 * k] = rgba[4 * k + 1] = rgba[4 * k + 2] = 0;
            rgba[4 * k + 3] = 255;
        }
    };
    // 128 x 128 gives 8 RGBA levels, 128 down to 1.
    unsigned t = texture_from_text("17", 128, 128);
    std::vector<FakeUpload> up = fake_uploads(t);
    ASSERT_EQ(up.size(), 8u);
    // At every level the ring of edge texels is white with alpha 0 and the inside keeps the drawn
    // black; at 2 x 2 and 1 x 1 every texel is edge.
    for (const FakeUpload &u : up) {
        ASSERT_EQ(u.internal, 4);
        for (int y = 0; y < u.height; y++)
            for (int x = 0; x < u.width; x++) {
                const unsigned char *p = &u.data[((size_t)y * u.width + x) * 4];
                int edge = x == 0 || y == 0 || x == u.width - 1 || y == u.height - 1;
                std::vector<int> want =
                    edge ? std::vector<int>{255, 255, 255, 0} : std::vector<int>{0, 0, 0, 255};
                ASSERT_EQ(std::vector<int>(p, p + 4), want) << u.width << " " << x << "," << y;
            }
    }
    for (auto p : fake_tex_params(t))
        if (p.first == GL_TEXTURE_WRAP_S || p.first == GL_TEXTURE_WRAP_T) {
            EXPECT_NE(p.second, GL_REPEAT);
        }
    // Plates are no cache rows: only their owner deletes them.
    EXPECT_EQ(texture_name_of(t), nullptr);
    texture_new_generation();
    texture_purge();
    EXPECT_TRUE(g_fake.deleted_textures.empty());
    texture_delete(t);
    EXPECT_EQ(g_fake.deleted_textures, std::vector<GLuint>{t});
    // Without a rasteriser the plate is blank.
    g_texture_hooks.draw_text = nullptr;
    unsigned blank = texture_from_text("17", 8, 8);
    // Texel 9 of an 8 x 8 plate is (1, 1), inside the ring; with nothing drawn its alpha stays 0.
    EXPECT_EQ(fake_uploads(blank)[0].data[4 * 9 + 3], 0);
}

TEST_F(TextureManager, PaintListsFromTheDataIndex) {
    // Only names count, since each file holds just "x". Files of the prefix ending in _norm or
    // _spec, the .ppm, the name with letters before the prefix and the other prefix are left out,
    // and the one in a subfolder is kept.
    for (const char *n : {"rider_body-blue.png", "rider_body-red_norm.png",
                          "rider_body-red_spec.png", "bikes/rider_body-green.png",
                          "xrider_body-no.png", "rider_body-old.ppm", "rider_head-white.png"})
        write_file(install_ + n, std::string("x"));
    std::vector<std::string> paths = {"stale"}, names;
    // paths and names are replaced, not appended to: "stale" is gone, and the list opens with
    // "default" and an empty path.
    paint_list("rider_body-", &paths, &names);
    EXPECT_EQ(names, (std::vector<std::string>{"default", "green", "blue"}));
    EXPECT_EQ(paths, (std::vector<std::string>{"", "@bikes/rider_body-green.png",
                                               "@rider_body-blue.png"}));
}

} // namespace

#include "bike/bike_graphics.h"
#include "bike/bike_info.h"

namespace {

TEST(PaintPrefix, TheDefaultPaintNamesTheBikeGraphicsChoices) {
    struct Case {
        const char *bike, *prefix;
    } cases[] = {{"rs50kx", "kx125-"}, {"kx125", "kx125-"}, {"yz250f(2009)", "yz250f-"}};
    for (const Case &c : cases) {
        // The prefix need not come from the bike's own name: rs50kx shares kx125-, and
        // yz250f(2009) maps to yz250f-.
        const BikeInfo *info = find_bike_info(c.bike);
        ASSERT_NE(info, nullptr) << c.bike;
        EXPECT_EQ(bike_graphics_prefix(*info), c.prefix) << c.bike;
    }
}

} // namespace

namespace {

// Every picture the generator ships loads through the manager without a console line.
TEST(GeneratedPictures, EveryOneLoadsWithoutWarnings) {
    // Environment changes outlive the test, so both variables are saved and at the end restored,
    // or unset when they were unset.
    const char *old = getenv("SK_HOME");
    std::string saved = old ? old : "";
    setenv("SK_HOME", SK_GAME_DIR, 1);
    // Only the shipped data: an empty home folder, so a player's screenshots are not listed.
    const char *old_home = getenv("XDG_DATA_HOME");
    std::string saved_home = old_home ? old_home : "";
    // mkdtemp fills in the XXXXXX in place, so home names a fresh, empty folder, which is removed
    // at the end.
    char home[] = "/tmp/sk_texture_home_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    setenv("XDG_DATA_HOME", home, 1);
    // This plain TEST has no fixture, so these resets do by hand what the fixture's SetUp does.
    vfile_reset();
    fake_gl_reset();
    ASSERT_EQ(gl_load(fake_gl_lookup), 1);
    texture_manager_reset();
    g_texture_hooks = TextureHooks();
    g_texture_hooks.post = capture;
    // With debug_level 1 any debug line also reaches the console capture, so the final empty check
    // fails on it too.
    g_texture_hooks.debug_level = 1;
    g_console.clear();
    int count = 0;
    for (const char *const *p = vfile_list_names(); p && *p; p++) {
        std::string name = *p;
        // Names shorter than 4 characters are skipped before substr, which would throw
        // std::out_of_range for them.
        if (name.size() < 4) continue;
        std::string ext = name.substr(name.size() - 4);
        if (ext != ".png" && ext != ".ppm" && ext != ".seq") continue;
        std::string path = "@" + name;
        EXPECT_NE(texture_load(path.c_str()), 0u) << path;
        count++;
    }
    EXPECT_GT(count, 0);
    EXPECT_EQ(g_console, std::vector<std::string>());
    // The manager is reset before the GL table is cleared, as in the fixture's TearDown.
    texture_manager_reset();
    gl = GlApi();
    g_texture_hooks = TextureHooks();
    if (old) {
        setenv("SK_HOME", saved.c_str(), 1);
    } else {
        unsetenv("SK_HOME");
    }
    if (old_home) {
        setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    std::filesystem::remove_all(home);
    vfile_reset();
}

} // namespace
