// The fonts: marker-grid parsing, text widths, screen text quads, the generated atlases and
// the plate rasteriser.
#include "data/vfile.h"
#include "render/texture.h"
#include "ui/font.h"
#include "ui/ui_gl.h"
#include "../render/fake_gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned char KEY[4] = {255, 0, 255, 255};
const unsigned char CLEAR[4] = {255, 255, 255, 0};

void put(std::vector<unsigned char> &img, int w, int x, int y, const unsigned char p[4]) {
    memcpy(&img[((size_t)y * w + x) * 4], p, 4);
}
std::vector<int> px(const std::vector<unsigned char> &img, int w, int x, int y) {
    const unsigned char *p = &img[((size_t)y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A 64 x 64 atlas with markers at x = 0, 10, 25 of row 0 and at y = 16 of column 0, and a
// key-coloured pixel inside a cell that is no marker.
std::vector<unsigned char> small_atlas() {
    std::vector<unsigned char> img(64 * 64 * 4, 0);
    const unsigned char grey[4] = {90, 90, 90, 200};
    for (int k = 0; k < 64 * 64; k++) put(img, 64, k % 64, k / 64, grey);
    put(img, 64, 0, 0, KEY);
    put(img, 64, 10, 0, KEY);
    put(img, 64, 25, 0, KEY);
    put(img, 64, 0, 16, KEY);
    put(img, 64, 5, 30, KEY);
    return img;
}

TEST(FontAtlas, MarkerCellsAdvancesWrapAndClearedMarkers) {
    Font f;
    font_clear(&f);
    std::vector<unsigned char> img = small_atlas();
    font_parse(&f, img.data(), 64, 64, "a-c");
    struct Case {
        unsigned char c;
        float s0, t0, s1, t1, advance;
    } cases[] = {
        {'a', 0, 0, 10 / 64.f, 16 / 64.f, 10 / 16.f},
        {'-', 10 / 64.f, 0, 25 / 64.f, 16 / 64.f, 15 / 16.f},
        // Row 0 is used up after "-": the next cell starts at y = 16 and runs to the edges.
        {'c', 0, 16 / 64.f, 1, 1, 64 / 48.f},
        {' ', 0, 0, 0, 0, 15 / 16.f}, // the space takes the advance of "-"
        {'z', 0, 0, 0, 0, 2 / 3.f},   // outside the set
        {200, 0, 0, 0, 0, 2 / 3.f},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(f.glyph[c.c][0], c.s0) << c.c;
        EXPECT_FLOAT_EQ(f.glyph[c.c][1], c.t0) << c.c;
        EXPECT_FLOAT_EQ(f.glyph[c.c][2], c.s1) << c.c;
        EXPECT_FLOAT_EQ(f.glyph[c.c][3], c.t1) << c.c;
        EXPECT_FLOAT_EQ(f.advance[c.c], c.advance) << c.c;
    }
    std::vector<int> clear(CLEAR, CLEAR + 4), key(KEY, KEY + 4), grey{90, 90, 90, 200};
    for (auto at : {std::make_pair(0, 0), std::make_pair(10, 0), std::make_pair(25, 0),
                    std::make_pair(0, 16)})
        EXPECT_EQ(px(img, 64, at.first, at.second), clear) << at.first << "," << at.second;
    EXPECT_EQ(px(img, 64, 5, 30), key); // not on a marker row
    EXPECT_EQ(px(img, 64, 11, 0), grey);
}

TEST(FontAtlas, DegenerateImagesGiveRectanglesInsideTheImage) {
    // No markers at all, a single pixel, and a key colour filling everything.
    struct Case {
        int w, h;
        int fill_key;
    } cases[] = {{8, 8, 0}, {1, 1, 0}, {4, 2, 1}, {1, 5, 1}};
    for (const Case &c : cases) {
        std::vector<unsigned char> img((size_t)c.w * c.h * 4, 7);
        if (c.fill_key)
            for (int k = 0; k < c.w * c.h; k++) put(img, c.w, k % c.w, k / c.w, KEY);
        Font f;
        font_clear(&f);
        font_parse(&f, img.data(), c.w, c.h, "0123456789");
        for (int ch = '0'; ch <= '9'; ch++) {
            for (int k = 0; k < 4; k++) {
                EXPECT_GE(f.glyph[ch][k], 0) << c.w << "x" << c.h;
                EXPECT_LE(f.glyph[ch][k], 1) << c.w << "x" << c.h;
            }
            EXPECT_GT(f.advance[ch], 0);
            EXPECT_LT(f.advance[ch], 1e6f);
        }
    }
}

class ScreenText : public ::testing::Test {
  protected:
    void SetUp() override {
        font_clear(&g_text_font);
        atlas_ = small_atlas();
        font_parse(&g_text_font, atlas_.data(), 64, 64, "a-c");
        g_text_font.texture = 7;
        ASSERT_EQ(fake_gl_start(), 1);
    }
    void TearDown() override {
        font_clear(&g_text_font);
        fake_gl_stop();
    }
    std::vector<unsigned char> atlas_;
};

TEST_F(ScreenText, WidthsOfLinesTabsAndHighBytes) {
    const float a = 10 / 16.f, s = 15 / 16.f, u = 2 / 3.f; // "a", space and "-", unknown
    struct Case {
        const char *text;
        float width;
    } cases[] = {
        {"", 0},
        {"a-", a + s},
        {"aa\nc-", 64 / 48.f + s}, // the last line only
        {"aa\n", 0},
        {"a-\ra", a},
        {"\t", 8 * s}, // a tab at 0 moves to 8 spaces
        {" \t", 8 * s},
        {"--------\t", 16 * s}, // on a stop it moves a full tab
        {"\xc3\xa9z", 3 * u},   // bytes outside the set, high ones included
        {"\xff\x80", 2 * u},
    };
    for (const Case &c : cases) EXPECT_FLOAT_EQ(text_width(c.text), c.width) << c.text;
}

TEST_F(ScreenText, QuadsPerCharacterWithLineFeedsAndTexture) {
    text_draw(1, 0.5f, 0.25f, 1, "a c\na");
    ASSERT_EQ(g_fake.prims.size(), 1u);
    const FakePrim &p = g_fake.prims[0];
    EXPECT_EQ(p.mode, (GLenum)GL_QUADS);
    EXPECT_EQ(p.texture, 7u);
    EXPECT_EQ(p.blend, 1);
    ASSERT_EQ(p.v.size(), 12u); // three glyphs, the space draws nothing
    float sp = 15 / 16.f;
    // "c" after "a" and the space, on the first line: x from 10/16 + s, y 0..1.
    EXPECT_FLOAT_EQ(p.v[4].x, 10 / 16.f + sp);
    EXPECT_FLOAT_EQ(p.v[4].y, 1);
    EXPECT_FLOAT_EQ(p.v[5].y, 0);
    EXPECT_FLOAT_EQ(p.v[6].x, 10 / 16.f + sp + 64 / 48.f);
    // Texture: left/top at the quad's top-left corner, right/bottom opposite.
    EXPECT_FLOAT_EQ(p.v[4].s, 0);
    EXPECT_FLOAT_EQ(p.v[4].t, 16 / 64.f);
    EXPECT_FLOAT_EQ(p.v[6].s, 1);
    EXPECT_FLOAT_EQ(p.v[6].t, 1);
    // The second line starts again at x = 0, one unit down.
    EXPECT_FLOAT_EQ(p.v[8].x, 0);
    EXPECT_FLOAT_EQ(p.v[8].y, 0);
    EXPECT_FLOAT_EQ(p.v[9].y, -1);
    EXPECT_FLOAT_EQ(p.v[0].rgba[1], 0.5f);
}

TEST_F(ScreenText, ShadowCentredAndRightAlignedPlacement) {
    float w = text_width("a-");
    struct Case {
        int kind; // 0 shadowed, 1 centred shadowed, 2 right
        float x_text;
    } cases[] = {{0, 0}, {1, 2 + (6 - 2 - w) / 2}, {2, 5 - w}};
    for (const Case &c : cases) {
        ASSERT_EQ(fake_gl_start(), 1);
        if (c.kind == 0) text_draw_shadowed(1, 1, 1, 0.8f, "a-");
        if (c.kind == 1) text_draw_centered_shadowed(1, 1, 1, 0.8f, 2, 6, "a-");
        if (c.kind == 2) text_draw_right(1, 1, 1, 0.8f, 5, "a-");
        ASSERT_EQ(g_fake.prims.size(), 2u) << c.kind;
        const FakeVertex &shadow = g_fake.prims[0].v[0], &text = g_fake.prims[1].v[0];
        EXPECT_FLOAT_EQ(text.x, c.x_text) << c.kind;
        EXPECT_FLOAT_EQ(shadow.x, c.x_text + 0.0625f) << c.kind;
        EXPECT_FLOAT_EQ(shadow.y, text.y - 0.0625f) << c.kind;
        EXPECT_FLOAT_EQ(shadow.rgba[0], 0);
        EXPECT_FLOAT_EQ(shadow.rgba[3], 0.4f);
        EXPECT_FLOAT_EQ(text.rgba[3], 0.8f);
    }
    ASSERT_EQ(fake_gl_start(), 1);
    text_draw_centered(1, 1, 1, 1, -10, 10, "a-");
    ASSERT_EQ(g_fake.prims.size(), 1u);
    EXPECT_FLOAT_EQ(g_fake.prims[0].v[0].x, -w / 2);
}

TEST_F(ScreenText, NoTextureOrNoTextDrawsNothing) {
    text_draw(1, 1, 1, 1, nullptr);
    g_text_font.texture = 0;
    text_draw(1, 1, 1, 1, "a");
    text_draw_right(1, 1, 1, 1, 3, "a");
    EXPECT_TRUE(g_fake.prims.empty());
}

TEST_F(ScreenText, GridMapsLinesOntoTheScreenHeight) {
    g_ui_view.tan_x = 1.25f;
    g_ui_view.tan_y = 0.75f;
    text_grid_begin(50);
    text_draw(1, 1, 1, 1, "a\na");
    text_grid_end();
    EXPECT_EQ(g_fake.depth, 0);
    ASSERT_EQ(g_fake.prims.size(), 1u);
    float u = 1.5f / 50;
    const std::vector<FakeVertex> &v = g_fake.prims[0].v;
    EXPECT_FLOAT_EQ(v[0].x, -1.25f);
    EXPECT_FLOAT_EQ(v[0].y, 0.75f); // the first line's top at the screen's top
    EXPECT_FLOAT_EQ(v[1].y, 0.75f - u);
    EXPECT_FLOAT_EQ(v[5].y, 0.75f - 2 * u);
    EXPECT_FLOAT_EQ(v[0].z, -1);
    g_ui_view = UiView();
}

// Points the data search at the generated game data for one test.
class GeneratedFonts : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *old = getenv("SK_HOME");
        had_ = old != nullptr;
        if (old) saved_ = old;
        setenv("SK_HOME", SK_GAME_DIR, 1);
        vfile_reset();
        texture_manager_reset();
    }
    void TearDown() override {
        texture_manager_reset();
        font_clear(&g_plate_digits);
        font_clear(&g_plate_digits_condensed);
        if (had_)
            setenv("SK_HOME", saved_.c_str(), 1);
        else
            unsetenv("SK_HOME");
        vfile_reset();
    }
    int had_ = 0;
    std::string saved_;
};

TEST_F(GeneratedFonts, TheTextFontHas94SaneGlyphsAndNoMarkersLeft) {
    std::string set;
    for (int c = '!'; c <= '~'; c++) set += (char)c;
    Font f;
    ASSERT_EQ(font_load(&f, "@font.png", set.c_str(), 0), 1);
    EXPECT_EQ(f.width & (f.width - 1), 0);
    EXPECT_EQ(f.height & (f.height - 1), 0);
    for (int c = '!'; c <= '~'; c++) {
        EXPECT_GT(f.glyph[c][2], f.glyph[c][0]) << (char)c;
        EXPECT_GT(f.glyph[c][3], f.glyph[c][1]) << (char)c;
        EXPECT_GT(f.advance[c], 0.15f) << (char)c;
        EXPECT_LT(f.advance[c], 1.3f) << (char)c;
        // Every printable glyph but none has ink in its cell.
        int x0 = (int)(f.glyph[c][0] * f.width), x1 = (int)(f.glyph[c][2] * f.width);
        int y0 = (int)(f.glyph[c][1] * f.height), y1 = (int)(f.glyph[c][3] * f.height);
        int ink = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) ink += f.pixels[((size_t)y * f.width + x) * 4 + 3] > 128;
        EXPECT_GT(ink, 10) << (char)c;
    }
    EXPECT_GT(f.advance['W'], 2 * f.advance['i']);
    EXPECT_NEAR(f.advance['0'], f.advance['8'], 0.05f);
    EXPECT_FLOAT_EQ(f.advance[' '], f.advance['-']);
    for (int k = 0; k < f.width * f.height; k++)
        ASSERT_FALSE(f.pixels[4 * k] == 255 && f.pixels[4 * k + 1] == 0 &&
                     f.pixels[4 * k + 2] == 255 && f.pixels[4 * k + 3] == 255)
            << "marker left at " << k;
}

// Ink (alpha > 128) bounds of a plate image; 0 when blank.
int ink_box(const std::vector<unsigned char> &img, int w, int h, int box[4]) {
    int any = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (img[((size_t)y * w + x) * 4 + 3] <= 128) continue;
            if (!any) box[0] = box[2] = x, box[1] = box[3] = y;
            box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
            any = 1;
        }
    return any;
}

TEST_F(GeneratedFonts, PlatesAreCentredAndThreeDigitsAreCondensed) {
    ASSERT_EQ(font_load(&g_plate_digits, "@numbers.png", "0123456789", 0), 1);
    ASSERT_EQ(font_load(&g_plate_digits_condensed, "@numbers-condensed.png", "0123456789", 0), 1);
    struct Case {
        const char *text;
        int condensed;
    } cases[] = {{"42", 0}, {"7", 0}, {"99", 0}, {"999", 1}, {"128", 1}};
    for (const Case &c : cases) {
        std::vector<unsigned char> img(128 * 128 * 4, 0);
        for (size_t k = 0; k < img.size(); k += 4) img[k] = img[k + 1] = img[k + 2] = 255;
        draw_text_into_image(img.data(), 128, 128, 1, 1, 1, 1, c.text);
        int box[4];
        ASSERT_TRUE(ink_box(img, 128, 128, box)) << c.text;
        // Ink about the middle, edges clear.
        EXPECT_NEAR((box[0] + box[2]) / 2.0, 63.5, 6) << c.text;
        EXPECT_NEAR((box[1] + box[3]) / 2.0, 63.5, 6) << c.text;
        EXPECT_GT(box[0], 2) << c.text;
        EXPECT_LT(box[2], 125) << c.text;
        EXPECT_GT(box[1], 2) << c.text;
        EXPECT_LT(box[3], 125) << c.text;
        int height = box[3] - box[1];
        if (c.condensed)
            EXPECT_LT(height, 60) << c.text;
        else
            EXPECT_GT(height, 60) << c.text;
    }
}

// A 4 x 2 digit font whose "1" is the whole image; pixel (x, y) is (60x, 100y, 0, 255).
void tiny_digit_font() {
    font_clear(&g_plate_digits);
    font_clear(&g_plate_digits_condensed);
    g_plate_digits.width = 4;
    g_plate_digits.height = 2;
    g_plate_digits.pixels.assign(4 * 2 * 4, 0);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) {
            unsigned char *p = &g_plate_digits.pixels[((size_t)y * 4 + x) * 4];
            p[0] = (unsigned char)(60 * x), p[1] = (unsigned char)(100 * y), p[2] = 0, p[3] = 255;
        }
    g_plate_digits.glyph['1'][2] = g_plate_digits.glyph['1'][3] = 1;
}

TEST(PlateRaster, CentringClippingAndTheBlend) {
    tiny_digit_font();
    // Centred: x = 10/2 - 4/2 = 3, y = 6/2 - 2/2 = 2.
    std::vector<unsigned char> img(10 * 6 * 4, 0);
    draw_text_into_image(img.data(), 10, 6, 1, 1, 1, 1, "1");
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++) {
            int inside = x >= 3 && x < 7 && y >= 2 && y < 4;
            EXPECT_EQ(img[((size_t)y * 10 + x) * 4 + 3], inside ? 255 : 0) << x << "," << y;
        }
    EXPECT_NEAR(img[((size_t)3 * 10 + 5) * 4], 120, 1); // font pixel (2, 1)
    EXPECT_NEAR(img[((size_t)3 * 10 + 5) * 4 + 1], 100, 1);
    // Clipped on every side: a 3 x 1 image starts at (-1, -1) and shows row 1, columns 1..3.
    std::vector<unsigned char> small(3 * 1 * 4, 0);
    draw_text_into_image(small.data(), 3, 1, 1, 1, 1, 1, "1");
    for (int x = 0; x < 3; x++) {
        EXPECT_NEAR(small[(size_t)x * 4], 60 * (x + 1), 1) << x;
        EXPECT_NEAR(small[(size_t)x * 4 + 1], 100, 1) << x;
    }
    // The blend on a known pixel: font (180, 100, 0, 128) over (100, 100, 100, 200) in
    // colour (1, 0.5, 1, 1): a = 128/255; red = 180/255 a + 100/255 (1 - a), alpha = a a + ...
    unsigned char *s = &g_plate_digits.pixels[0];
    s[0] = 180, s[1] = 100, s[2] = 0, s[3] = 128;
    g_plate_digits.width = g_plate_digits.height = 1;
    std::vector<unsigned char> one = {100, 100, 100, 200};
    draw_text_into_image(one.data(), 1, 1, 1, 0.5f, 1, 1, "1");
    EXPECT_EQ(std::vector<int>(one.begin(), one.end()), (std::vector<int>{140, 74, 49, 163}));
    // Nothing without digits, text, or with an unknown character's empty rectangle.
    std::vector<unsigned char> same = {1, 2, 3, 4};
    draw_text_into_image(same.data(), 1, 1, 1, 1, 1, 1, "");
    draw_text_into_image(same.data(), 1, 1, 1, 1, 1, 1, "x");
    font_clear(&g_plate_digits);
    draw_text_into_image(same.data(), 1, 1, 1, 1, 1, 1, "1");
    EXPECT_EQ(std::vector<int>(same.begin(), same.end()), (std::vector<int>{1, 2, 3, 4}));
}

TEST(PlateRaster, ArbitraryTextAndSizesStayInsideTheImage) {
    tiny_digit_font();
    g_plate_digits.glyph['2'][0] = 0.5f, g_plate_digits.glyph['2'][2] = 1,
    g_plate_digits.glyph['2'][3] = 0.5f;
    const char *texts[] = {"1", "12121212121212",
                           "\xff\x01"
                           "2",
                           "21"};
    for (int w = 1; w <= 9; w += 4)
        for (int h = 1; h <= 9; h += 4)
            for (const char *t : texts) {
                // A guard band after the image catches writes past its end.
                std::vector<unsigned char> img((size_t)w * h * 4 + 16, 9);
                draw_text_into_image(img.data(), w, h, 1, 1, 1, 1, t);
                for (size_t k = (size_t)w * h * 4; k < img.size(); k++) ASSERT_EQ(img[k], 9);
            }
    font_clear(&g_plate_digits);
}

} // namespace

namespace {

int alpha_at(const unsigned char *p, int w, int x, int y) {
    return p[((size_t)y * w + x) * 4 + 3];
}

TEST_F(GeneratedFonts, HudPicturesKeepTheirFixedLayout) {
    const unsigned char *p;
    int w, h;
    // The dial: clear centre third, face beyond it, the red zone from 13000 rpm on the
    // needle's arc (clockwise from straight up by (rpm / 16000 x 270 - 135) degrees).
    ASSERT_EQ(image_load("@tach.png", 4, &p, &w, &h), 1);
    ASSERT_EQ(w, h);
    EXPECT_EQ(alpha_at(p, w, w / 2, h / 2), 0);
    EXPECT_EQ(alpha_at(p, w, w / 2 + w / 8, h / 2), 0);   // radius 0.25
    EXPECT_GT(alpha_at(p, w, w / 2 + w / 4, h / 2), 100); // radius 0.5
    EXPECT_EQ(alpha_at(p, w, 1, 1), 0);                   // outside the round dial
    auto dial = [&](double rpm, double r) {
        double a = (rpm * 0.000046875 - 0.375) * 2 * 3.14159265358979;
        int x = (int)((1 + r * std::sin(a)) * 0.5 * w), y = (int)((1 - r * std::cos(a)) * 0.5 * h);
        return &p[((size_t)y * w + x) * 4];
    };
    const unsigned char *red = dial(14600, 0.85), *low = dial(9700, 0.85);
    EXPECT_GT(red[0], 180);
    EXPECT_LT(red[1], 80);
    EXPECT_LT(low[0] - low[1], 40); // no red below 13000
    // The gear digits: ink near the middle of each of the 3 x 3 cells.
    ASSERT_EQ(image_load("@shifter.png", 4, &p, &w, &h), 1);
    for (int k = 0; k < 9; k++) {
        int cx = (int)((k % 3 + 0.5) * w / 3), cy = (int)((k / 3 + 0.5) * h / 3);
        int ink = 0;
        for (int y = cy - w / 12; y < cy + w / 12; y++)
            for (int x = cx - w / 12; x < cx + w / 12; x++) ink += alpha_at(p, w, x, y) > 200;
        EXPECT_GT(ink, 50) << "cell " << k;
    }
    // The pit board: opaque in the rows 0.1875 to 0.875, clear above and below.
    ASSERT_EQ(image_load("@pitboard.png", 4, &p, &w, &h), 1);
    struct Row {
        double t;
        int opaque;
    } rows[] = {{0.1, 0}, {0.19, 1}, {0.5, 1}, {0.87, 1}, {0.9, 0}};
    for (const Row &r : rows) {
        int y = (int)(r.t * h);
        for (int x : {2, w / 2, w - 3})
            EXPECT_EQ(alpha_at(p, w, x, y) > 200, r.opaque != 0) << r.t << " " << x;
    }
}

} // namespace
