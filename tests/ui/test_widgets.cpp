// The menu widgets: the 4:3 area's pen at three screen shapes, hit rectangles that match
// the drawn quads, and the key handling of buttons, choices and sliders.
#include "ui/ui_gl.h"
#include "ui/widgets.h"
#include "../render/fake_gl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Screen {
    const char *name;
    float tan_x, tan_y;
    int width, height;
    float pen_x, pen_y_shift, px; // expected pen for x0 = 0 (y0 minus the shift) and pixels
};
const Screen kScreens[] = {
    {"4:3", 1, 0.75f, 640, 480, 0, 0, 15},
    {"16:9", 4.0f / 3, 0.75f, 1280, 720, (4.0f / 3 - 1) * 32 / 1.5f, 0, 22.5f},
    {"5:4", 1, 0.8f, 1280, 1024, 0, 0.05f * 32 / 1.5f, 30},
};

TEST(MenuArea, PenAndPixelsPerLineAtThreeScreenShapes) {
    for (const Screen &s : kScreens) {
        MenuPen pen = menu_pen_for(32, 0, -1.125f, s.tan_x, s.tan_y, s.width, s.height);
        EXPECT_NEAR(pen.x, s.pen_x, 1e-4) << s.name;
        EXPECT_NEAR(pen.y, -1.125f - s.pen_y_shift, 1e-4) << s.name;
        EXPECT_FLOAT_EQ(pen.px, s.px) << s.name;
        EXPECT_FLOAT_EQ(pen.py, -s.px) << s.name;
    }
}

TEST(MenuArea, HitRectanglesCoverTheDrawnItem) {
    for (const Screen &s : kScreens) {
        ASSERT_EQ(fake_gl_start(), 1);
        g_ui_view.tan_x = s.tan_x, g_ui_view.tan_y = s.tan_y;
        g_ui_view.width = s.width, g_ui_view.height = s.height;
        MenuPen pen = menu_begin(32, 0, -1.125f);
        pen_move(&pen, 3, -4);
        fill_rect(kItemBack, 0, 0, 10, 1);
        menu_end();
        EXPECT_EQ(g_fake.depth, 0);
        WidgetRect hit = widget_hit_rect(pen, 10);
        ASSERT_EQ(g_fake.prims.size(), 1u);
        // Screen units to window pixels (origin top-left).
        float xs[2], ys[2];
        for (int k = 0; k < 2; k++) {
            const FakeVertex &v = g_fake.prims[0].v[2 * k]; // (x0, y0) then (x1, y1)
            xs[k] = (v.x / s.tan_x + 1) / 2 * s.width;
            ys[k] = (1 - v.y / s.tan_y) / 2 * s.height;
        }
        EXPECT_NEAR(hit.left, xs[0], 1.01) << s.name;
        EXPECT_NEAR(hit.right, xs[1], 1.01) << s.name;
        EXPECT_NEAR(hit.bottom, ys[0], 1.01) << s.name;
        EXPECT_NEAR(hit.top, ys[1], 1.01) << s.name;
    }
    g_ui_view = UiView();
    fake_gl_stop();
}

class WidgetKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_widget_keys = WidgetKeys{301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312};
        g_pointer_x = g_pointer_y = 0;
    }
    void TearDown() override { g_widget_keys = WidgetKeys(); }
};

TEST_F(WidgetKeysTest, SliderClicksKeysClampAndDegenerateBars) {
    struct Case {
        double value;
        uint32_t code;
        int pointer_x;
        int bar_left, bar_right;
        double step;
        double want;
    } cases[] = {
        {50, 309, 182, 100, 300, 5, 40},  // 41 % of the bar
        {50, 16, 182, 100, 300, 5, 40},   // dragging there
        {50, 309, 90, 100, 300, 5, 0},    // 10 px left of the bar
        {50, 309, 80, 100, 300, 5, 50},   // 20 px left: outside the tolerance
        {50, 309, 314, 100, 300, 5, 100}, // 14 px right
        {50, 303, 0, 100, 300, 5, 45},    // "left"
        {100, 304, 0, 100, 300, 5, 100},  // "right" stops at the maximum
        {50, 305, 182, 100, 300, 5, 50},  // another key changes nothing
        {50, 309, 100, 100, 100, 5, 50},  // a bar of no width
        {50, 309, 182, 100, 300, 0, 50},  // a zero step
    };
    for (const Case &c : cases) {
        double v = c.value;
        WidgetItem item{};
        item.value = &v;
        item.step = c.step;
        item.minimum = 0;
        item.maximum = 100;
        item.hit = WidgetRect{60, 0, 340, 20};
        item.bar_left = c.bar_left;
        item.bar_right = c.bar_right;
        g_pointer_x = c.pointer_x;
        g_pointer_y = 10;
        slider_key(&item, c.code);
        EXPECT_DOUBLE_EQ(v, c.want) << c.code << " at " << c.pointer_x;
    }
    // Stored in single precision.
    double v = 0.2;
    WidgetItem item{};
    item.value = &v;
    item.step = 0.1;
    item.maximum = 1;
    slider_key(&item, 304);
    EXPECT_EQ(v, (double)(float)0.3);
}

TEST_F(WidgetKeysTest, ChoicesWrapAndButtonsActivate) {
    static const char *const texts[] = {"Off", "Low", "High"};
    struct Case {
        int index;
        uint32_t code;
        int pointer_inside;
        int want;
    } cases[] = {{2, 304, 0, 0}, {0, 303, 0, 2}, {1, 305, 0, 2}, {1, 306, 0, 2},
                 {1, 32, 0, 2},  {1, 309, 1, 2}, {1, 309, 0, 1}, {1, 301, 0, 1}};
    for (const Case &c : cases) {
        int index = c.index;
        WidgetItem item{};
        item.choices = texts;
        item.choice_count = 3;
        item.index = &index;
        item.hit = WidgetRect{10, 10, 50, 30};
        g_pointer_x = c.pointer_inside ? 20 : 10; // on the edge is outside
        g_pointer_y = 20;
        choice_key(&item, c.code);
        EXPECT_EQ(index, c.want) << c.code;
    }
    WidgetItem button{};
    button.hit = WidgetRect{10, 10, 50, 30};
    g_pointer_x = 20, g_pointer_y = 20;
    EXPECT_EQ(button_key(&button, 305), 1);
    EXPECT_EQ(button_key(&button, 32), 1);
    EXPECT_EQ(button_key(&button, 309), 1);
    EXPECT_EQ(button_key(&button, 304), 0);
    g_pointer_y = 30;
    EXPECT_EQ(button_key(&button, 309), 0);
    g_widget_keys = WidgetKeys();
    EXPECT_EQ(button_key(&button, 0), 0); // unknown keys never match code 0
}

TEST_F(WidgetKeysTest, ItemUnderThePointerIsTheFirstStrictlyContaining) {
    WidgetRect a{0, 0, 10, 10}, b{5, 5, 20, 20};
    const WidgetRect *list[] = {&a, &b, nullptr};
    const WidgetRect *empty[] = {nullptr};
    struct Case {
        int x, y, want;
    } cases[] = {{7, 7, 0}, {15, 15, 1}, {10, 7, 1}, {0, 3, -1}, {30, 30, -1}};
    for (const Case &c : cases) {
        g_pointer_x = c.x, g_pointer_y = c.y;
        EXPECT_EQ(item_under_pointer(list), c.want) << c.x << "," << c.y;
    }
    EXPECT_EQ(item_under_pointer(empty), -1);
    EXPECT_EQ(item_under_pointer(nullptr), -1);
}

} // namespace

#include "ui/font.h"

namespace {

// Boxes and sliders over the recorder, with a font whose every character is 0.5 wide.
class WidgetDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        font_clear(&g_text_font);
        for (int c = 0; c < 256; c++) g_text_font.advance[c] = 0.5f;
        g_text_font.texture = 3;
        ASSERT_EQ(fake_gl_start(), 1);
    }
    void TearDown() override {
        font_clear(&g_text_font);
        fake_gl_stop();
    }
};

TEST_F(WidgetDraw, BoxedTextBandsAndAlignment) {
    struct Case {
        float width, k, text_x, box_right;
    } cases[] = {{4, 0, 0, 4}, {4, 0.5f, 1, 4}, {4, 1, 2, 4}, {1, 1, 0, 2}};
    for (const Case &c : cases) {
        ASSERT_EQ(fake_gl_start(), 1);
        boxed_text("abcd", kLabelText, kLabelBack, c.width, c.k); // 2 lines wide
        ASSERT_EQ(g_fake.prims.size(), 6u);
        // The whole box, last of the five, spans the margins around 0..max(width, text).
        const FakePrim &whole = g_fake.prims[4];
        EXPECT_FLOAT_EQ(whole.v[0].x, -0.125f);
        EXPECT_FLOAT_EQ(whole.v[2].x, c.box_right + 0.125f);
        EXPECT_FLOAT_EQ(whole.v[0].rgba[3], 0.25f);
        EXPECT_FLOAT_EQ(g_fake.prims[5].v[0].x, c.text_x) << c.width << " " << c.k;
        EXPECT_EQ(g_fake.prims[5].texture, 3u);
    }
}

TEST_F(WidgetDraw, SliderStoresItsBarAndFillsByValue) {
    double v = 25;
    WidgetItem item{};
    item.label = "Volume";
    item.value = &v;
    item.step = 5;
    item.maximum = 100;
    MenuPen pen{2, -3, 10, -10};
    slider_draw(&item, 0, pen, 20, 0, 0.5f);
    // The bar from L + m = 10.125 to the width 20, in window pixels from the pen.
    EXPECT_EQ(item.bar_left, (int)((2 + 10.125f) * 10));
    EXPECT_EQ(item.bar_right, 220);
    EXPECT_EQ(item.hit.left, 20);
    EXPECT_EQ(item.hit.top, 20);
    EXPECT_EQ(item.hit.bottom, 30);
    // The fill, the last quad, covers a quarter of the bar.
    const FakePrim &fill = g_fake.prims.back();
    EXPECT_FLOAT_EQ(fill.v[0].x, 10.125f);
    EXPECT_FLOAT_EQ(fill.v[2].x, 10.125f + (20 - 10.125f) * 0.25f);
    EXPECT_FLOAT_EQ(fill.v[0].rgba[0], 0.9f);
}

} // namespace

#include "ui/text_field.h"

namespace {

TEST_F(WidgetDraw, TextFieldCursorBlockOverTheCharacterAtTheCursor) {
    TextField f;
    text_field_init(&f, "", 3);
    text_field_set(&f, "12");
    struct Case {
        int cursor, selected;
        float x0, x1; // the block, field units
    } cases[] = {{0, 1, 0, 0.5f}, {2, 1, 1, 1.5f}, {1, 0, -1, -1}};
    for (const Case &c : cases) {
        ASSERT_EQ(fake_gl_start(), 1);
        f.cursor = c.cursor;
        WidgetItem item{};
        item.label = "Number";
        item.field = &f;
        MenuPen pen{0, -2, 10, -10};
        text_field_draw(&item, c.selected, pen, 20, 0, 0.5f);
        int blocks = 0;
        for (const FakePrim &p : g_fake.prims)
            if (!p.texture && !p.blend && p.v[0].rgba[0] == 0.5f) {
                blocks++;
                // The field starts at L + m = 10.125.
                EXPECT_FLOAT_EQ(p.v[0].x - 10.125f, c.x0) << c.cursor;
                EXPECT_FLOAT_EQ(p.v[1].x - 10.125f, c.x1) << c.cursor;
            }
        EXPECT_EQ(blocks, c.selected) << c.cursor;
        EXPECT_EQ(g_fake.depth, 0);
    }
}

} // namespace
