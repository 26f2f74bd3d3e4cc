// The menu widgets: layout, boxes, item drawing, hit rectangles and key handling.
#include "ui/widgets.h"
#include "platform/input.h"
#include "ui/font.h"
#include "ui/text_field.h"
#include "ui/ui_gl.h"

#include <cmath>
#include <cstdio>
#include <string>

// Shared colours; selected items invert to dark text on a light box.
const WidgetColour kLabelBack = {0, 0, 0, 0.25f}, kLabelText = {0.9f, 0.9f, 0.9f, 1},
                   kItemBack = {0.5f, 0.5f, 0.5f, 0.25f}, kItemText = {0.9f, 0.9f, 0.9f, 0.8f},
                   kSelectedBack = {0.9f, 0.9f, 0.9f, 0.8f}, kSelectedText = {0, 0, 0, 1},
                   kEvenRowBack = {0.3f, 0.3f, 0.3f, 0.25f},
                   kOddRowBack = {0.2f, 0.2f, 0.2f, 0.25f};
// The slider bar inverts the same way when selected.
static const WidgetColour kBarOutline = {0.5f, 0.5f, 0.5f, 0.25f},
                          kBarFill = {0.9f, 0.9f, 0.9f, 0.8f},
                          kBarOutlineSelected = {0.9f, 0.9f, 0.9f, 0.8f},
                          kBarFillSelected = {0, 0, 0, 1};

WidgetKeys g_widget_keys;
int g_pointer_x, g_pointer_y;

// Unknown names give 0, which is never matched by is, so an unresolved key does nothing.
static uint32_t code_of(const char *name) {
    uint32_t code;
    return input_code_for_name(name, &code) ? code : 0;
}

// Until this runs, every field is 0 from static initialisation and no fixed key matches.
void widget_keys_resolve() {
    WidgetKeys &k = g_widget_keys;
    k.up = code_of("up");
    k.down = code_of("down");
    k.left = code_of("left");
    k.right = code_of("right");
    k.enter = code_of("enter");
    k.keypad_enter = code_of("keypad enter");
    k.esc = code_of("esc");
    k.pause = code_of("pause");
    k.cursor_left = code_of("cursor-left");
    k.cursor_right = code_of("cursor-right");
    k.page_up = code_of("page up");
    k.page_down = code_of("page down");
}

// A code matches a key only when the key is known.
static int is(uint32_t code, uint32_t key) {
    return key != 0 && code == key;
}

// Fits a 4:3 area into the view. When the view is wider than 4:3, the area takes the full height
// and is centred across. With tan_x 1, tan_y 0.5 and 30 lines, the view is 60 lines wide and the
// area 40, so pen.x moves right by (1 − 2/3) × 30 = 10 lines and px = height / 30. Otherwise the
// area takes the full width and is centred vertically. py = −px because lines run up while pixels
// run down.
MenuPen menu_pen_for(int lines, float x0, float y0, float tan_x, float tan_y, int width,
                     int height) {
    MenuPen pen;
    float n = (float)lines;
    if (tan_x / tan_y > 4.0f / 3) {
        pen.x = x0 + (tan_x - 4.0f / 3 * tan_y) * n / (2 * tan_y);
        pen.y = y0;
        pen.px = height / n;
    } else {
        pen.x = x0;
        pen.y = y0 - (tan_y - 0.75f * tan_x) * n / (1.5f * tan_x);
        pen.px = 0.75f * width / n;
    }
    pen.py = -pen.px;
    return pen;
}

// lines is clamped to 1 so that no scale divides by zero. The matrix puts the line origin at the
// area's top-left on z = −1 and scales one line to 2·tan_y/lines (or 1.5·tan_x/lines), matching
// menu_pen_for. Without GL only the pen is returned, so hit rectangles can still be computed.
MenuPen menu_begin(int lines, float x0, float y0) {
    const UiView &v = g_ui_view;
    if (lines < 1) lines = 1;
    MenuPen pen = menu_pen_for(lines, x0, y0, v.tan_x, v.tan_y, v.width, v.height);
    if (!gl.loaded) return pen;
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    float n = (float)lines;
    if (v.tan_x / v.tan_y > 4.0f / 3) {
        gl.Translatef(-4.0f / 3 * v.tan_y, v.tan_y, -1);
        gl.Scalef(2 * v.tan_y / n, 2 * v.tan_y / n, 1);
    } else {
        gl.Translatef(-v.tan_x, 0.75f * v.tan_x, -1);
        gl.Scalef(1.5f * v.tan_x / n, 1.5f * v.tan_x / n, 1);
    }
    gl.Translatef(x0, y0, 0);
    return pen;
}

// Pops the matrix that menu_begin pushed; the two calls must pair.
void menu_end() {
    if (!gl.loaded) return;
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
}

// The pen and the matrix move together, so the pen always names the current origin in line units.
void pen_move(MenuPen *pen, float dx, float dy) {
    pen->x += dx;
    pen->y += dy;
    if (gl.loaded) gl.Translatef(dx, dy, 0);
}

void fill_rect(WidgetColour c, float x0, float y0, float x1, float y1) {
    if (!gl.loaded) return;
    // Texturing is switched off here, so the text state cache is dropped first.
    ui_state_changed();
    gl.Disable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Color4f(c.r, c.g, c.b, c.a);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(x0, y0, 0);
    gl.Vertex3f(x0, y1, 0);
    gl.Vertex3f(x1, y1, 0);
    gl.Vertex3f(x1, y0, 0);
    gl.End();
}

// At z = −1 the view spans ±tan_x by ±tan_y, so this rectangle fills it exactly whatever matrix
// the caller set.
void fill_screen(WidgetColour c) {
    if (!gl.loaded) return;
    const UiView &v = g_ui_view;
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Translatef(0, 0, -1);
    fill_rect(c, -v.tan_x, -v.tan_y, v.tan_x, v.tan_y);
    gl.PopMatrix();
}

// The box around x0..x1, y 0..1: four border bands and the whole, so the border shows
// darker than the inside.
static void box_rects(WidgetColour c, float x0, float x1) {
    const float m = kWidgetMargin;
    // The top and bottom bands span the corners; the side bands fill between them.
    fill_rect(c, x0 - m, 1, x1 + m, 1 + m);
    fill_rect(c, x0 - m, 0, x1 + m, -m);
    fill_rect(c, x0 - m, 1, x0, 0);
    fill_rect(c, x1, 1, x1 + m, 0);
    // The whole box, margins included, is drawn last over the bands.
    fill_rect(c, x0 - m, -m, x1 + m, 1 + m);
}

// Text drawn moved right by dx.
static void text_at(float dx, WidgetColour c, const char *text) {
    if (!gl.loaded) return;
    gl.PushMatrix();
    gl.Translatef(dx, 0, 0);
    text_draw(c.r, c.g, c.b, c.a, text);
    gl.PopMatrix();
}

void boxed_text(const char *text, WidgetColour text_colour, WidgetColour back, float width,
                float k) {
    // The box widens to fit text longer than width. The text shifts by the spare space times k, so
    // width 10, text 4 and k 0.5 give an offset of 3.
    float t = text_width(text);
    float w = width > t ? width : t;
    box_rects(back, 0, w);
    text_at((w - t) * k, text_colour, text);
}

// Converts the pen's one-line box to pixels, negating y because lines run up. pen.y −2 with px 16
// gives top 16 and bottom 32. No margin is included.
WidgetRect widget_hit_rect(const MenuPen &pen, float width) {
    float p = pen.px;
    return WidgetRect{(int)(pen.x * p), (int)(-(pen.y + 1) * p), (int)((pen.x + width) * p),
                      (int)(-pen.y * p)};
}

void boxed_item_draw(WidgetItem *item, const MenuPen &pen, float width, float k, WidgetColour text,
                     WidgetColour back) {
    // The hit rectangle is updated even when GL is not loaded.
    item->hit = widget_hit_rect(pen, width);
    boxed_text(item->label, text, back, width, k);
}

void button_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k) {
    boxed_item_draw(item, pen, width, k, selected ? kSelectedText : kItemText,
                    selected ? kSelectedBack : kItemBack);
}

void list_row_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                   int row) {
    // Unselected rows alternate their backs by row parity.
    if (selected)
        boxed_item_draw(item, pen, width, k, kSelectedText, kSelectedBack);
    else
        boxed_item_draw(item, pen, width, k, kItemText, row % 2 ? kOddRowBack : kEvenRowBack);
}

void choice_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                 float label_fraction) {
    // The label takes label_fraction of the width less a margin; the value box starts one margin
    // past it.
    const float m = kWidgetMargin, L = width * label_fraction;
    item->hit = widget_hit_rect(pen, width);
    boxed_text(item->label, kLabelText, kLabelBack, L - m, k);
    const char *text = "";
    // A missing index, or one outside the choices, shows an empty value box.
    if (item->choices && item->index && *item->index >= 0 && *item->index < item->choice_count)
        text = item->choices[*item->index];
    if (!gl.loaded) return;
    gl.PushMatrix();
    gl.Translatef(L + m, 0, 0);
    boxed_text(text, selected ? kSelectedText : kItemText, selected ? kSelectedBack : kItemBack,
               width * (1 - label_fraction) - m, k);
    gl.PopMatrix();
}

void slider_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                 float label_fraction) {
    const float m = kWidgetMargin, L = width * label_fraction;
    item->hit = widget_hit_rect(pen, width);
    double value = item->value ? *item->value : 0;
    char text[64], widest[64];
    snprintf(text, sizeof text, "%.2f", value);
    // The number box is sized for the larger of maximum and 1000 at two decimals, so its width
    // does not change as the value changes.
    snprintf(widest, sizeof widest, "%.2f", item->maximum > 1000 ? item->maximum : 1000.0);
    float v = text_width(widest);
    float X = L + m;
    // The bar edges are stored in pixels for slider_key's pointer mapping.
    item->bar_left = (int)((pen.x + X) * pen.px);
    item->bar_right = (int)((pen.x + width) * pen.px);
    // The label box gives up the number's width and three margins.
    boxed_text(item->label, kLabelText, kLabelBack, L - v - 3 * m, k);
    if (!gl.loaded) return;
    gl.PushMatrix();
    gl.Translatef(L - v - m, 0, 0);
    boxed_text(text, kLabelText, kLabelBack, v, 1);
    gl.PopMatrix();
    double range = item->maximum - item->minimum;
    // A range of zero or less shows an empty bar; the fill fraction is clamped to 0..1.
    double f = range > 0 ? (value - item->minimum) / range : 0;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    box_rects(selected ? kBarOutlineSelected : kBarOutline, X, width);
    fill_rect(selected ? kBarFillSelected : kBarFill, X, 0, X + (width - X) * (float)f, 1);
}

void text_field_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                     float label_fraction) {
    const float m = kWidgetMargin, L = width * label_fraction;
    item->hit = widget_hit_rect(pen, width);
    boxed_text(item->label, kLabelText, kLabelBack, L - m, k);
    if (!gl.loaded) return;
    gl.PushMatrix();
    gl.Translatef(L + m, 0, 0);
    box_rects(selected ? kSelectedBack : kItemBack, 0, width * (1 - label_fraction) - m);
    const char *text = item->field ? item->field->text : "";
    if (selected && item->field) {
        int len = 0;
        while (text[len]) len++;
        // The cursor is clamped into the text, so a stale cursor still draws inside it.
        int cursor = item->field->cursor < 0     ? 0
                     : item->field->cursor > len ? len
                                                 : item->field->cursor;
        std::string before(text, (size_t)cursor);
        // The block covers the character at the cursor, or a space's width at the end.
        char under[2] = {cursor < len ? text[cursor] : ' ', 0};
        float x0 = text_width(before.c_str()), x1 = x0 + text_width(under);
        // The block is drawn opaque and untextured, so the text cache is dropped; the text is then
        // drawn over it.
        ui_state_changed();
        gl.Disable(GL_TEXTURE_2D);
        gl.Disable(GL_BLEND);
        gl.Color4f(0.5f, 0.5f, 0.5f, 1);
        gl.Begin(GL_QUADS);
        gl.Vertex3f(x0, 0, 0);
        gl.Vertex3f(x1, 0, 0);
        gl.Vertex3f(x1, 1, 0);
        gl.Vertex3f(x0, 1, 0);
        gl.End();
    }
    WidgetColour c = selected ? kSelectedText : kItemText;
    text_draw(c.r, c.g, c.b, c.a, text);
    gl.PopMatrix();
}

// A pointer on an edge counts as outside.
int point_in_rect(const WidgetRect &r) {
    return g_pointer_x > r.left && g_pointer_x < r.right && g_pointer_y > r.top &&
           g_pointer_y < r.bottom;
}

// The list ends at a null pointer. The first match wins, so earlier rectangles take any overlaps.
int item_under_pointer(const WidgetRect *const *rects) {
    if (!rects) return -1;
    for (int i = 0; rects[i]; i++)
        if (point_in_rect(*rects[i])) return i;
    return -1;
}

int button_key(const WidgetItem *item, uint32_t code) {
    const WidgetKeys &k = g_widget_keys;
    // Enter, keypad enter and space always activate. Cursor-left activates only with the pointer
    // inside the button's last-drawn rectangle.
    if (is(code, k.enter) || is(code, k.keypad_enter) || code == WIDGET_CODE_SPACE) return 1;
    return is(code, k.cursor_left) && point_in_rect(item->hit);
}

void choice_key(WidgetItem *item, uint32_t code) {
    const WidgetKeys &k = g_widget_keys;
    // With no index or no choices, nothing changes.
    if (!item->index || item->choice_count <= 0) return;
    int i = *item->index;
    if (is(code, k.enter) || is(code, k.keypad_enter) || code == WIDGET_CODE_SPACE ||
        is(code, k.right) || (is(code, k.cursor_left) && point_in_rect(item->hit)))
        i++;
    else if (is(code, k.left))
        i--;
    else
        return;
    // Stepping wraps: with three choices, right at 2 gives 0 and left at 0 gives 2.
    if (i < 0) i = item->choice_count - 1;
    if (i >= item->choice_count) i = 0;
    *item->index = i;
}

void slider_key(WidgetItem *item, uint32_t code) {
    const WidgetKeys &k = g_widget_keys;
    // With no value pointer, the key is ignored.
    if (!item->value) return;
    double v = *item->value;
    if (is(code, k.left)) {
        v -= item->step;
    } else if (is(code, k.right)) {
        v += item->step;
    } else if ((is(code, k.cursor_left) || code == WIDGET_CODE_DRAG) && point_in_rect(item->hit) &&
               g_pointer_x >= item->bar_left - 15 && g_pointer_x <= item->bar_right + 15) {
        // A bar of no width or a zero step gives no value: it stays.
        int span = item->bar_right - item->bar_left;
        if (span == 0 || item->step == 0) return;
        // The pointer may be up to 15 pixels past either end, so at can fall outside 0..1; the
        // result is clamped afterwards.
        double at = (double)(g_pointer_x - item->bar_left) / span;
        // Snaps to the nearest step from minimum. With min 0, max 10, step 1, a bar at 100..200
        // and the pointer at 145, the value is 4.5 steps, which rounds to 5.
        v = item->minimum +
            item->step * std::floor(at * (item->maximum - item->minimum) / item->step + 0.5);
    } else {
        return;
    }
    // The value passes through float before clamping and storing, so it keeps only float
    // precision.
    float f = (float)v;
    if (f < (float)item->minimum) f = (float)item->minimum;
    if (f > (float)item->maximum) f = (float)item->maximum;
    *item->value = f;
}
