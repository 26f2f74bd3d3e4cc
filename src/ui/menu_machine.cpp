// The menu machine: selection rules, the table of menus, the backdrop, the item order for
// the pointer, the main menu and the quit screen.
#include "platform/version.h"
#include "settings/settings.h"
#include "ui/font.h"
#include "ui/menu_internal.h"
#include "ui/ui_gl.h"

#include <cstring>

MenuHooks g_menu_hooks;
MenuPage g_menu_pages[MENU_ID_COUNT];
// Set only by main_menu_act when Quit is activated, and cleared by menu_take_drop_keys, so the
// drop applies once.
static int g_drop_keys; // "Quit" was activated: the frame's remaining keys are dropped

static int current_id() {
    return g_menu_hooks.menu_id ? *g_menu_hooks.menu_id : MENU_NONE;
}

// Without a selection hook, reads and writes go to a local static, so callers need no null check.
static int *selection() {
    static int none;
    return g_menu_hooks.selection ? g_menu_hooks.selection : &none;
}

int menu_socket_open() {
    return g_menu_hooks.net_socket_open && g_menu_hooks.net_socket_open();
}

void menu_leave_server() {
    if (menu_socket_open() && g_menu_hooks.net_leave) g_menu_hooks.net_leave();
}

void menu_open(int id) {
    if (g_menu_hooks.menu_id) *g_menu_hooks.menu_id = id;
    *selection() = 0;
}

// Resets item i to a selectable item of the given kind. The hit rectangle written by the last draw
// is kept, because the page is rebuilt on every key and frame, and menu_hover must still find the
// item under the pointer.
MenuItem *menu_set_item(MenuPage *p, int i, int kind, const char *label) {
    MenuItem *it = &p->item[i];
    WidgetRect hit = it->w.hit; // the last frame's rectangle stays for the pointer
    *it = MenuItem();
    it->kind = kind;
    it->selectable = 1;
    it->w.label = label;
    it->w.hit = hit;
    return it;
}

// Builds item i from the setting named key. A number becomes a slider bound to the setting's
// double, with its step and range. Any other kind becomes a choice, which is bound to an index and
// texts only for SETTING_CHOICE with a list. An unknown key gives an empty-labelled button.
MenuItem *menu_set_setting(MenuPage *p, int i, const char *key) {
    const SettingRecord *r = g_menu_hooks.find_setting ? g_menu_hooks.find_setting(key) : nullptr;
    if (!r) return menu_set_item(p, i, ITEM_BUTTON, "");
    if (r->kind == SETTING_NUMBER) {
        MenuItem *it = menu_set_item(p, i, ITEM_SLIDER, r->label);
        it->w.value = (double *)r->value;
        it->w.step = r->step, it->w.minimum = r->min, it->w.maximum = r->max;
        return it;
    }
    MenuItem *it = menu_set_item(p, i, ITEM_CHOICE, r->label);
    if (r->kind == SETTING_CHOICE && r->choices) {
        it->w.index = (int *)r->value;
        it->w.choices = r->choices->texts;
        it->w.choice_count = r->choices->count;
    }
    return it;
}

// Clearing the rectangle keeps item_under_pointer from landing on an item that is not drawn.
void menu_hide_item(MenuItem *it) {
    it->selectable = 0;
    it->w.hit = WidgetRect{0, 0, 0, 0};
}

// One menu with a page of items: how the page is built, drawn and how it takes a key. The
// chat line and the quit screen have no page and so no record.
struct MenuRecord {
    int id;                               // MenuId
    void (*build)(MenuPage *p);           // fills the page's items from the settings
    void (*draw)(MenuPage *p);            // draws the built page
    void (*act)(int item, uint32_t code); // a key for the selected item
};

// menu_record searches this table by id, so the order of its entries does not matter; ids without
// an entry build an empty page.
static const MenuRecord kMenus[] = {
    {MENU_MAIN, main_menu_build, main_menu_draw, main_menu_act},
    {MENU_NEW_RACE, new_race_build, new_race_draw, new_race_act},
    {MENU_ITEM_CHOICE, item_choice_build, item_choice_draw, item_choice_act},
    {MENU_PLAYBACK, playback_build, playback_draw, playback_act},
    {MENU_SERIES_LIST, series_list_build, series_list_draw, series_list_act},
    {MENU_SERIES, series_build, series_draw, series_act},
    {MENU_TIME_TRIAL, time_trial_build, time_trial_draw, time_trial_act},
    {MENU_BIKE_SETUP, bike_setup_build, bike_setup_draw, bike_setup_act},
    {MENU_SUSPENSION, suspension_build, suspension_draw, suspension_act},
    {MENU_STABILITY, stability_build, stability_draw, stability_act},
    {MENU_CONTROLS, controls_build, controls_draw, controls_act},
    {MENU_GRAPHICS, graphics_build, graphics_draw, graphics_act},
    {MENU_ADVANCED_GRAPHICS, advanced_graphics_build, advanced_graphics_draw,
     advanced_graphics_act},
    {MENU_MULTIPLAYER, multiplayer_build, multiplayer_draw, multiplayer_act},
};

// The record of a menu id, or none.
static const MenuRecord *menu_record(int id) {
    for (const MenuRecord &r : kMenus)
        if (r.id == id) return &r;
    return nullptr;
}

// Rebuilds the page from the current settings before each key and each draw, so labels such as
// Connect/Disconnect follow state. rects becomes a null-terminated list of the items' hit
// rectangles, so it needs room for count + 1 entries.
void menu_build(int id) {
    if (id < 0 || id >= MENU_ID_COUNT) return;
    MenuPage *p = &g_menu_pages[id];
    p->count = 0;
    const MenuRecord *r = menu_record(id);
    if (r) r->build(p);
    for (int i = 0; i < p->count; i++) p->rects[i] = &p->item[i].w.hit;
    p->rects[p->count] = nullptr;
}

// Up or down scans from the next item in that direction to the first selectable one; if there is
// none, the selection stays. For example, with 9 items at 8, down starts at 9, finds nothing and
// keeps 8. Code 0 only clamps. With count 0 the clamp gives -1, then 0.
int menu_move_selection(const MenuPage &p, int selection, uint32_t code) {
    int dir = 0;
    if (code && code == g_widget_keys.down) dir = 1;
    if (code && code == g_widget_keys.up) dir = -1;
    if (dir) {
        for (int i = selection + dir; i >= 0 && i < p.count; i += dir)
            if (p.item[i].selectable) {
                selection = i;
                break;
            }
    }
    if (selection > p.count - 1) selection = p.count - 1;
    if (selection < 0) selection = 0;
    return selection;
}

// Buttons and rows return whether the code activated them; choices and sliders change their value
// and report 0, so acts only treat button activation as a command.
int menu_item_key(MenuItem *it, uint32_t code) {
    switch (it->kind) {
    case ITEM_BUTTON:
    case ITEM_ROW:
        return button_key(&it->w, code);
    case ITEM_CHOICE:
        choice_key(&it->w, code);
        return 0;
    case ITEM_SLIDER:
        slider_key(&it->w, code);
        return 0;
    default:
        return 0;
    }
}

// Returns 1 when the key was taken by a selectable item or by the quit screen. On the quit screen,
// any code but a drag sets the quit flag.
int menu_key(uint32_t code) {
    int id = current_id();
    if (id == MENU_QUIT) {
        // A drag of the pointer is no key.
        if (code == WIDGET_CODE_DRAG) return 0;
        if (g_menu_hooks.quit) *g_menu_hooks.quit = 1;
        return 1;
    }
    if (id < 0 || id >= MENU_ID_COUNT) return 0;
    // Building first makes the selection and the act see the same items the last draw showed.
    menu_build(id);
    MenuPage *p = &g_menu_pages[id];
    if (p->count == 0) return 0;
    int *sel = selection();
    *sel = menu_move_selection(*p, *sel, code);
    MenuItem *it = &p->item[*sel];
    // The selection can land on a hidden item when no selectable item remains after clamping; such
    // a key is not taken.
    if (!it->selectable) return 0;
    const MenuRecord *r = menu_record(id);
    if (r) r->act(*sel, code);
    return 1;
}

// A page that was never built, or is empty, yields a list holding only the terminator.
const WidgetRect *const *menu_item_rects(int id) {
    static const WidgetRect *const kNone[1] = {nullptr};
    if (id < 0 || id >= MENU_ID_COUNT || g_menu_pages[id].count == 0) return kNone;
    return g_menu_pages[id].rects;
}

// Pointer movement selects only a selectable item of the shown page; a negative index or one past
// count leaves the selection alone.
void menu_hover() {
    int id = current_id();
    if (id < 0 || id >= MENU_ID_COUNT) return;
    const MenuPage &p = g_menu_pages[id];
    int i = item_under_pointer(menu_item_rects(id));
    if (i >= 0 && i < p.count && p.item[i].selectable) *selection() = i;
}

int menu_take_drop_keys() {
    int d = g_drop_keys;
    g_drop_keys = 0;
    return d;
}

void menu_backdrop() {
    const UiView &v = g_ui_view;
    if (!gl.loaded) return;
    // A 32-line grid: text a 32nd of the screen high, the last line at the bottom.
    float across = 32 * v.tan_x / v.tan_y;
    text_grid_begin(32);
    text_origin(0, -31, 1);
    text_draw_right(0.75f, 0.75f, 0.75f, 1, across, program_version());
    // The origin is reset before the grid ends so later text starts from the top-left again.
    text_origin(0, 0, 1);
    text_grid_end();
}

// The pen starts one line plus a margin below the top of a 32-line area.
MenuPen menu_setup_begin() {
    return menu_begin(32, 0, -(1 + kWidgetMargin));
}

// Draws item i at the pen, highlighted when it is the selection. An unselectable item is not drawn
// and loses its rectangle. label_fraction is passed to choices, sliders and text fields only.
void menu_draw_item(MenuPage *p, int i, const MenuPen &pen, float width, float label_fraction) {
    if (i < 0 || i >= p->count) return;
    MenuItem *it = &p->item[i];
    if (!it->selectable) {
        menu_hide_item(it);
        return;
    }
    int sel = *selection() == i;
    switch (it->kind) {
    case ITEM_BUTTON:
        button_draw(&it->w, sel, pen, width, 0);
        break;
    case ITEM_ROW:
        list_row_draw(&it->w, sel, pen, width, 0, i);
        break;
    case ITEM_CHOICE:
        choice_draw(&it->w, sel, pen, width, 0, label_fraction);
        break;
    case ITEM_SLIDER:
        slider_draw(&it->w, sel, pen, width, 0, label_fraction);
        break;
    case ITEM_TEXT:
        text_field_draw(&it->w, sel, pen, width, 0, label_fraction);
        break;
    default:
        break;
    }
}

void menu_draw() {
    menu_draw_under();
    menu_draw_over();
}

// Darkens the screen under the menu: 75% black for the chat line, otherwise a half-transparent
// grey with the version backdrop.
void menu_draw_under() {
    int id = current_id();
    if (id < 0 || id >= MENU_ID_COUNT || !gl.loaded) return;
    ui_state_begin();
    // The chat line darkens more: its fifty lines stand over the race.
    if (id == MENU_CHAT) {
        fill_screen(WidgetColour{0, 0, 0, 0.75f});
    } else {
        fill_screen(WidgetColour{0.2f, 0.2f, 0.2f, 0.5f});
        menu_backdrop();
    }
    ui_state_end();
}

void menu_draw_over() {
    int id = current_id();
    if (id < 0 || id >= MENU_ID_COUNT) return;
    // Without GL (tests) the items still lay out and write their hit rectangles.
    int drawing = gl.loaded;
    if (drawing) ui_state_begin();
    if (id == MENU_CHAT) {
        chat_view_draw();
        if (drawing) ui_state_end();
        return;
    }
    if (id == MENU_QUIT) {
        quit_screen_draw();
    } else {
        menu_build(id);
        MenuPage *p = &g_menu_pages[id];
        *selection() = menu_move_selection(*p, *selection(), 0);
        const MenuRecord *r = menu_record(id);
        if (r) r->draw(p);
    }
    if (drawing) ui_state_end();
}

// ---- main menu (MENU_MAIN) ----

static const char *const kMainLabels[9] = {
    "New Race",   "Playback Race",        "Points Series",      "Time Trial", "Multiplayer",
    "Bike Setup", "Graphics/Sound Setup", "Customize Controls", "Quit"};
// Entry i is the menu opened by the button labelled kMainLabels[i].
static const int kMainTargets[9] = {MENU_NEW_RACE,   MENU_PLAYBACK,    MENU_SERIES_LIST,
                                    MENU_TIME_TRIAL, MENU_MULTIPLAYER, MENU_BIKE_SETUP,
                                    MENU_GRAPHICS,   MENU_CONTROLS,    MENU_QUIT};

void main_menu_build(MenuPage *p) {
    p->count = 9;
    for (int i = 0; i < 9; i++) menu_set_item(p, i, ITEM_BUTTON, kMainLabels[i]);
}

void main_menu_act(int item, uint32_t code) {
    if (item < 0 || item >= 9) return;
    // Only an activating key opens the target; other codes on a button do nothing here.
    if (!menu_item_key(&g_menu_pages[MENU_MAIN].item[item], code)) return;
    menu_open(kMainTargets[item]);
    if (kMainTargets[item] == MENU_QUIT) g_drop_keys = 1;
}

void main_menu_draw(MenuPage *p) {
    const float pitch = 1 + 3 * kWidgetMargin;
    MenuPen pen = menu_begin(32, 0, -4.5f);
    for (int i = 0; i < p->count; i++) {
        menu_draw_item(p, i, pen, 15, 0);
        pen_move(&pen, 0, -pitch);
    }
    menu_end();
    // The disclaimer shows for nine seconds and fades out during the tenth.
    double t = g_menu_hooks.clock_seconds ? g_menu_hooks.clock_seconds() : 0;
    // a is 10 minus the clock, clamped to [0, 1]: 1 up to second 9, 0.5 at 9.5, and 0 from second
    // 10, when nothing is drawn.
    float a = (float)(10 - t);
    a = a < 0 ? 0 : a > 1 ? 1 : a;
    if (a <= 0) return;
    const UiView &v = g_ui_view;
    float across = 40 * v.tan_x / v.tan_y;
    text_grid_begin(40);
    text_origin(0, -37, 1);
    text_draw_centered_shadowed(
        1, 1, 1, a, 0, across, "Although this software depicts real objects and places, it is not");
    text_origin(0, -38, 1);
    text_draw_centered_shadowed(1, 1, 1, a, 0, across,
                                "endorsed by or affiliated with any of the subjects depicted.");
    text_origin(0, 0, 1);
    text_grid_end();
}

// ---- quit screen (MENU_QUIT) ----

void quit_screen_draw() {
    menu_begin(25, 16.666666f, -10);
    text_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Skarvex");
    // The second line is moved four units down only when GL is loaded; without it, both texts
    // share the first line.
    if (gl.loaded) gl.Translatef(0, -4, 0);
    text_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f,
                                "Press any key to exit or ESC to keep playing");
    menu_end();
}
