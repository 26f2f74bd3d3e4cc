// J6/J7 files, mip chains (plain, alpha-weighted, maximum alpha, custom levels), the
// power-of-two resampling and the levels the texture detail drops.
#include "../data/data_fixture.h"
#include "data/vfile.h"
#include "image/image.h"

#include <cstring>

namespace {

typedef std::vector<uint8_t> Px;

// Reads bytes as a J image with the wanted component count.
int read_j_bytes(const std::string &bytes, int components, Image *out) {
    VFile *vf = vfile_open_memory(bytes.data(), bytes.size(), 0);
    int ok = read_j_image(vf, components, out);
    vfile_close(vf);
    return ok;
}

// Writes pixels as J6/J7 into a file and returns its bytes.
std::string write_j_bytes(const std::string &dir, const Px &px, int w, int h, int c) {
    std::string path = dir + "img.j";
    VFile *vf = vfile_open(path.c_str(), "wb");
    EXPECT_EQ(write_j_image(vf, px.data(), w, h, c), 1);
    vfile_close(vf);
    return read_file(path);
}

class ImageFormats : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_folder();
        image_init(&img_);
    }
    void TearDown() override {
        image_free(&img_);
        remove_tree(dir_);
    }
    std::string dir_;
    Image img_;
};

TEST_F(ImageFormats, OneGreyJ6PixelIsItsOwnDifference) {
    std::string file = write_j_bytes(dir_, Px{100, 100, 100}, 1, 1, 3);
    EXPECT_EQ(file, std::string("J6\n1 1\n") + "ddd"); // 'd' is 100
    ASSERT_EQ(read_j_bytes("J6\n# grey\n1\n# one\n1 ddd", 3, &img_), 1) << image_error();
    EXPECT_EQ(Px(img_.pixels, img_.pixels + 3), (Px{100, 100, 100}));
}

// Every size shape and both conversions: J7 read as 3 drops alpha, J6 read as 4 gives the
// prediction alone (0) as alpha.
TEST_F(ImageFormats, JRoundTripsInEveryShapeAndConversion) {
    struct Case {
        int w, h, file_c, want_c;
    } cases[] = {{1, 9, 3, 3}, {9, 1, 4, 4}, {1, 1, 4, 3}, {7, 5, 3, 3},
                 {7, 5, 4, 4}, {6, 4, 4, 3}, {6, 4, 3, 4}, {1, 7, 3, 4}};
    for (const Case &c : cases) {
        Px px((size_t)c.w * c.h * c.file_c);
        // Steep edges and noise, so predictions clamp and wrap both ways.
        for (size_t k = 0; k < px.size(); k++)
            px[k] = (uint8_t)((k * 97 + (k % 7) * 60) ^ (k >> 3));
        std::string file = write_j_bytes(dir_, px, c.w, c.h, c.file_c);
        image_free(&img_);
        ASSERT_EQ(read_j_bytes(file, c.want_c, &img_), 1) << c.w << "x" << c.h;
        ASSERT_EQ(img_.width, c.w);
        ASSERT_EQ(img_.height, c.h);
        ASSERT_EQ(img_.components, c.want_c);
        for (int p = 0; p < c.w * c.h; p++) {
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(img_.pixels[p * c.want_c + k], px[(size_t)p * c.file_c + k]) << p;
            if (c.want_c == 4) {
                ASSERT_EQ(img_.pixels[p * 4 + 3], c.file_c == 4 ? px[(size_t)p * 4 + 3] : 0);
            }
        }
    }
}

TEST_F(ImageFormats, BrokenJFilesFailBeforeAllocating) {
    struct Case {
        std::string text;
        const char *reason;
    } cases[] = {
        {"J5 1 1\nabc", "Can't parse J header"},   {"P6 1 1\nabc", "Can't parse J header"},
        {"J6 1", "Can't get J dimensions"},        {"J6 0 3\n", "Bad J dimensions"},
        {"J7 -2 3\n", "Bad J dimensions"},         {"J6 16385 1\n", "Bad J dimensions"},
        {"J7 16384 16384\n", "Bad J dimensions"},  {"J6 2147483648 1\n", "Bad J dimensions"},
        {"J6 1 1", "Short J pixel data"},          {"J6 1 1xabc", "Short J pixel data"},
        {"J7 2 2\nabcdefg", "Short J pixel data"}, {"J6 9000 5000\nabc", "Short J pixel data"},
    };
    for (const Case &c : cases) {
        image_free(&img_);
        EXPECT_EQ(read_j_bytes(c.text, 4, &img_), 0) << c.text;
        EXPECT_STREQ(image_error(), c.reason) << c.text;
        EXPECT_EQ(img_.pixels, nullptr);
    }
}

TEST_F(ImageFormats, ChainLayoutAndSizes) {
    struct Case {
        int w, h, levels;
        unsigned long texels;
    } cases[] = {
        {1, 1, 1, 1}, {4, 2, 3, 11}, {1, 8, 4, 15}, {256, 1, 9, 511}, {3, 5, 3, 15 + 2 + 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(mip_level_count(c.w, c.h), c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(mip_chain_bytes(c.w, c.h, 3), c.texels * 3) << c.w << "x" << c.h;
    }
    EXPECT_EQ(mip_chain_bytes(0, 4, 3), 0ul);
    EXPECT_EQ(mip_chain_bytes(16384, 16384, 4), 0ul);
    EXPECT_EQ(mip_level_offset(4, 2, 4, 2), (8ul + 2) * 4);
}

// Hand-computed levels: a one-wide RGB column, and RGBA blocks whose alpha sums are 0,
// 1020 and in between, with the average and the maximum rule.
TEST_F(ImageFormats, MipLevelsByTheTable) {
    Px col = {10, 20, 30, 11, 21, 31, 100, 0, 255, 3, 0, 254};
    col.resize(mip_chain_bytes(1, 4, 3));
    mip_chain_build(col.data(), 1, 4, 3, 0);
    EXPECT_EQ(Px(col.begin() + 12, col.end()),
              (Px{10, 20, 30, 51, 0, 254, (10 + 51) >> 1, (20 + 0) >> 1, (30 + 254) >> 1}));

    struct Case {
        Px block; // 2 x 2 RGBA
        int max_alpha;
        Px want;
    } cases[] = {
        // All clear: plain average of the colours.
        {{200, 0, 0, 0, 0, 200, 0, 0, 0, 0, 200, 0, 100, 100, 100, 0}, 0, {75, 75, 75, 0}},
        // All opaque: plain average too.
        {{200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 201, 255, 100, 100, 100, 255},
         0,
         {75, 75, 75, 255}},
        // One visible texel carries the colour; alpha averages or takes the maximum.
        {{200, 40, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {200, 40, 0, 32}},
        {{200, 40, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, {200, 40, 0, 128}},
        // Weighted: (100 x 255 + 200 x 85) / 340 = 125.
        {{100, 0, 0, 255, 200, 0, 0, 85, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {125, 0, 0, 85}},
    };
    for (const Case &c : cases) {
        Px chain = c.block;
        chain.resize(mip_chain_bytes(2, 2, 4));
        mip_chain_build(chain.data(), 2, 2, 4, c.max_alpha);
        EXPECT_EQ(Px(chain.begin() + 16, chain.end()), c.want);
    }
}

// An image of W x 3h/2 whose levels sit in the custom layout, level k filled with grey 10k.
Image custom_image(int w, int h0, int height) {
    Image im;
    image_init(&im);
    im.width = w;
    im.height = height;
    im.components = 3;
    im.mip_custom = 1;
    im.pixels = (unsigned char *)calloc((size_t)w * height * 3, 1);
    int x = 0, y = 0, pw = 0, ph = 0;
    for (int k = 0; k < mip_level_count(w, h0); k++) {
        int lw = mip_level_width(w, k), lh = mip_level_width(h0, k);
        if (k > 0) {
            if (y + ph + lh <= height) {
                y += ph;
            } else {
                x += pw;
            }
        }
        for (int j = 0; j < lh && y + j < height; j++)
            for (int i = 0; i < lw && x + i < w; i++)
                memset(im.pixels + ((size_t)(y + j) * w + x + i) * 3, 10 * (k + 1), 3);
        pw = lw;
        ph = lh;
    }
    return im;
}

TEST_F(ImageFormats, CustomMipsGoodAndBad) {
    struct Case {
        int w, h0, height;
        int good;
    } cases[] = {{8, 8, 12, 1},
                 {16, 4, 6, 1},
                 {4, 8, 12, 1},
                 {8, 2, 3, 1},
                 // Not one and a half times level 0; a column whose small levels would lie
                 // outside its width.
                 {8, 8, 13, 0},
                 {8, 8, 11, 0},
                 {1, 4, 6, 0}};
    for (const Case &c : cases) {
        image_free(&img_);
        img_ = custom_image(c.w, c.h0, c.height);
        EXPECT_EQ(image_build_chain(&img_), c.good) << c.w << "x" << c.height;
        EXPECT_EQ(img_.chain, 1);
        if (c.good) {
            ASSERT_EQ(img_.height, c.h0);
            for (int k = 0; k < mip_level_count(c.w, c.h0); k++) {
                const unsigned char *p = img_.pixels + mip_level_offset(c.w, c.h0, 3, k);
                size_t n = (size_t)mip_level_width(c.w, k) * mip_level_width(c.h0, k) * 3;
                for (size_t i = 0; i < n; i++) ASSERT_EQ(p[i], 10 * (k + 1)) << "level " << k;
            }
        } else {
            // An ordinary chain over the whole image.
            EXPECT_EQ(img_.height, c.height);
            EXPECT_EQ(img_.pixels[0], 10);
        }
    }
}

TEST_F(ImageFormats, ResamplingToPowersOfTwoTakesTheNearestTexel) {
    img_.width = 300;
    img_.height = 200;
    img_.components = 3;
    img_.pixels = (unsigned char *)malloc(300 * 200 * 3);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 300; x++) {
            unsigned char *p = img_.pixels + (y * 300 + x) * 3;
            p[0] = (unsigned char)x;
            p[1] = (unsigned char)(x >> 8);
            p[2] = (unsigned char)y;
        }
    ASSERT_EQ(image_resample_pow2(&img_), 1);
    ASSERT_EQ(img_.width, 512);
    ASSERT_EQ(img_.height, 256);
    for (int y : {0, 1, 100, 255})
        for (int x : {0, 1, 255, 256, 511}) {
            const unsigned char *p = img_.pixels + (y * 512 + x) * 3;
            int sx = x * 300 / 512, sy = y * 200 / 256;
            EXPECT_EQ(p[0] | p[1] << 8, sx) << x;
            EXPECT_EQ(p[2], sy) << y;
        }
    EXPECT_EQ(image_resample_pow2(&img_), 0);
    // A size whose power-of-two is refused leaves the image alone.
    image_free(&img_);
    img_.width = 9000;
    img_.height = 9000;
    img_.components = 4;
    img_.pixels = (unsigned char *)malloc(4);
    EXPECT_EQ(image_resample_pow2(&img_), -1);
    EXPECT_EQ(img_.width, 9000);
}

TEST_F(ImageFormats, DetailDropsLevelsOnlyWhileBothSidesExceed128) {
    struct Case {
        int w, h, detail, dropped;
    } cases[] = {{1024, 1024, 2, 2}, {256, 128, 2, 0},  {256, 256, 4, 1},
                 {4096, 2048, 4, 4}, {64, 64, 3, 0},    {512, 1024, 0, 0},
                 {1024, 129, 4, 1},  {1024, 258, 4, 2}, {1024, 128, 4, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(mip_levels_to_drop(c.w, c.h, c.detail), c.dropped) << c.w << "x" << c.h;
}

TEST_F(ImageFormats, ConversionsBetweenComponentCounts) {
    img_.width = 2;
    img_.height = 1;
    img_.components = 3;
    img_.pixels = (unsigned char *)malloc(6);
    memcpy(img_.pixels, "\x01\x02\x03\x04\x05\x06", 6);
    image_convert(&img_, 4);
    EXPECT_EQ(Px(img_.pixels, img_.pixels + 8), (Px{1, 2, 3, 255, 4, 5, 6, 255}));
    img_.pixels[3] = 7;
    image_convert(&img_, 3);
    EXPECT_EQ(Px(img_.pixels, img_.pixels + 6), (Px{1, 2, 3, 4, 5, 6}));
}

// The PNG writer replaces its target through a temporary file, and writes the text chunk
// the mip rules read.
TEST_F(ImageFormats, PngWritesReplaceTheirTargetWhole) {
    std::string path = dir_ + "shot.png";
    write_file(path, std::string("old contents"));
    Px rgb(4 * 4 * 3, 9);
    ASSERT_EQ(write_png_rgb(path.c_str(), rgb.data(), 4, 4), 1);
    Bytes b = to_bytes(read_file(path));
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(b[1], 'P');
    EXPECT_FALSE(file_exists(path + ".~new~")); // no temporary left behind
    // The text chunk reaches the reader.
    ASSERT_EQ(image_write_png_text(path.c_str(), rgb.data(), 4, 4, IMAGE_RGB8, "[mip_custom]"), 1);
    VFile *vf = vfile_open(path.c_str(), "rb");
    ASSERT_EQ(read_png_rgb(vf, &img_), 1);
    vfile_close(vf);
    EXPECT_EQ(img_.mip_custom, 1);
    EXPECT_EQ(img_.mip_max_alpha, 0);
}

} // namespace
