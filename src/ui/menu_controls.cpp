// Customize Controls: one row per binding showing its key or axis, the twenty key bindings
// then the twelve game-controller ones; activating a row starts the capture of a new one.
#include "settings/settings.h"
#include "ui/menu_internal.h"
#include "ui/ui_gl.h"

#include <cstdio>

static const float kPitch = 1 + 3 * kWidgetMargin;
static const float kFullWidth = 41.99667f;
static const char *const kBindingKeys[20] = {
    "throttle_key",     "front_brake_key",   "rear_brake_key", "left_key",    "right_key",
    "clutch_key",       "upshift_key",       "downshift_key",  "dab_key",     "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key",      "step_key",    "rewind_key",
    "skip_key",         "prev_key",          "next_key",       "console_key", "screenshot_key"};
static const char *const kPadKeys[PAD_BINDINGS] = {
    "throttle_pad", "front_brake_pad", "rear_brake_pad",   "left_pad",
    "right_pad",    "clutch_pad",      "upshift_pad",      "downshift_pad",
    "dab_pad",      "back_up_pad",     "lean_forward_pad", "lean_backward_pad"};
enum {
    KEY_ROWS = 20,
    BINDING_ROWS = KEY_ROWS + PAD_BINDINGS,
    VISIBLE_ROWS = 20, // the rows that fit under the back button in the 32-line area
};
static Binding *g_row_binding[BINDING_ROWS]; // the binding of each row, from the last build
static char g_pad_labels[PAD_BINDINGS][48];  // "Pad: Throttle", ...
static int g_first_row;                      // the first binding row shown (scrolled list)

static Binding *binding_of(const char *key) {
    const SettingRecord *r = g_menu_hooks.find_setting ? g_menu_hooks.find_setting(key) : nullptr;
    return r && r->kind == SETTING_BINDING ? (Binding *)r->value : nullptr;
}

void binding_text(const Binding *b, int capturing, char *out, int size) {
    if (capturing)
        snprintf(out, (size_t)size, "<<PRESS A KEY>>");
    else if (b && b->input.key_name)
        snprintf(out, (size_t)size, "%.1023s", b->input.key_name);
    else if (b && b->input.axis_name)
        snprintf(out, (size_t)size, "%.1000s %s", b->input.axis_name,
                 b->input.axis_max >= 0 ? "(Positive)" : "(Negative)");
    else
        snprintf(out, (size_t)size, "None");
}

void controls_build(MenuPage *p) {
    p->count = 1 + BINDING_ROWS;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Main Menu");
    for (int i = 0; i < KEY_ROWS; i++) {
        Binding *b = binding_of(kBindingKeys[i]);
        g_row_binding[i] = b;
        menu_set_item(p, 1 + i, ITEM_BUTTON, b && b->label ? b->label : "");
    }
    // The pad's labels repeat the keys' ones; the prefix tells the two lists apart.
    for (int i = 0; i < PAD_BINDINGS; i++) {
        Binding *b = binding_of(kPadKeys[i]);
        g_row_binding[KEY_ROWS + i] = b;
        snprintf(g_pad_labels[i], sizeof g_pad_labels[i], "Pad: %.40s",
                 b && b->label ? b->label : "");
        menu_set_item(p, 1 + KEY_ROWS + i, ITEM_BUTTON, g_pad_labels[i]);
    }
}

// The first binding row shown so that the selected one is in view, moving as little as
// possible from the first row shown before.
static int controls_first_row(int first, int selection) {
    int row = selection - 1; // the selected binding row; -1 on the back button
    if (row < 0) return 0;
    if (row < first) first = row;
    if (row >= first + VISIBLE_ROWS) first = row - VISIBLE_ROWS + 1;
    if (first > BINDING_ROWS - VISIBLE_ROWS) first = BINDING_ROWS - VISIBLE_ROWS;
    return first < 0 ? 0 : first;
}

void controls_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_CONTROLS];
    if (item < 0 || item >= p->count) return;
    const WidgetKeys &k = g_widget_keys;
    MenuItem *it = &p->item[item];
    if (item == 0) {
        if (menu_item_key(it, code)) menu_open(MENU_MAIN);
        return;
    }
    // Space is a key that may be bound: only Enter and the pointer start a capture.
    int start = (k.enter && code == k.enter) || (k.keypad_enter && code == k.keypad_enter) ||
                (k.cursor_left && code == k.cursor_left && point_in_rect(it->w.hit));
    Binding *b = item - 1 < BINDING_ROWS ? g_row_binding[item - 1] : nullptr;
    if (start && b && g_menu_hooks.start_binding_capture) g_menu_hooks.start_binding_capture(b);
}

void controls_draw(MenuPage *p) {
    MenuPen pen = menu_title_begin("Customize Controls");
    menu_draw_item(p, 0, pen, 15, 0);
    pen_move(&pen, 0, -kPitch - 0.5f);
    int sel = g_menu_hooks.selection ? *g_menu_hooks.selection : 0;
    const Binding *capturing = g_menu_hooks.capture ? *g_menu_hooks.capture : nullptr;
    const float m = kWidgetMargin, L = kFullWidth * 0.25f;
    // More rows than fit: the list scrolls to keep the selected row in view, and rows out of
    // view stay selectable by the keys but give the pointer nothing to hit.
    g_first_row = controls_first_row(g_first_row, sel);
    for (int i = 1; i < p->count; i++) {
        MenuItem *it = &p->item[i];
        int row = i - 1;
        if (row < g_first_row || row >= g_first_row + VISIBLE_ROWS) {
            it->w.hit = WidgetRect{0, 0, 0, 0};
            continue;
        }
        it->w.hit = widget_hit_rect(pen, kFullWidth);
        boxed_text(it->w.label, kLabelText, kLabelBack, L - m, 0);
        char text[1100];
        const Binding *b = g_row_binding[i - 1];
        binding_text(b, b && b == capturing, text, (int)sizeof text);
        if (gl.loaded) {
            gl.PushMatrix();
            gl.Translatef(L + m, 0, 0);
            boxed_text(text, sel == i ? kSelectedText : kItemText,
                       sel == i ? kSelectedBack : kItemBack, kFullWidth * 0.75f - 0.125f, 0);
            gl.PopMatrix();
        }
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}
