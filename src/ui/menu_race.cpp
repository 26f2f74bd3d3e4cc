// The race menus: New Race with its lineup and rotation, and the item-choice list.
#include "settings/settings.h"
#include "ui/menu_internal.h"
#include "ui/ui_gl.h"

#include <cstdio>
#include <string>

// Until item_choice_open fills it, the list has no target, and closing returns to the main menu.
ItemChoiceState g_item_choice = {"", nullptr, nullptr, nullptr, 0, MENU_MAIN, nullptr};

static const float kPitch = 1 + 3 * kWidgetMargin;
// Width of the full-width list rows and page buttons.
static const float kFullWidth = 41.99667f;
static const WidgetColour kGreenBack = {0, 1, 0, 0.3f}, kGreenText = {0.9f, 0.9f, 0.9f, 0.8f},
                          kGreenBackSelected = {0, 1, 0, 0.8f},
                          kGreenTextSelected = {0.9f, 0.9f, 0.9f, 1};

// Rounds up and gives at least one page: count 0 gives 1, LIST_ROWS gives 1, and LIST_ROWS + 1
// gives 2.
int list_pages(int count) {
    int pages = (count + LIST_ROWS - 1) / LIST_ROWS;
    return pages < 1 ? 1 : pages;
}

static int selected_item() {
    return g_menu_hooks.selection ? *g_menu_hooks.selection : 0;
}

// Space, Enter and keypad Enter activate. cursor_left counts only while the pointer is inside the
// item's last hit rectangle.
int menu_activation(uint32_t code, const WidgetItem &w) {
    const WidgetKeys &k = g_widget_keys;
    if (code == WIDGET_CODE_SPACE) return 1;
    if (k.enter && code == k.enter) return 1;
    if (k.keypad_enter && code == k.keypad_enter) return 1;
    return k.cursor_left && code == k.cursor_left && point_in_rect(w.hit);
}

// Draws the title box at the top of the setup area and returns a pen two lines below it.
MenuPen menu_title_begin(const char *title) {
    MenuPen pen = menu_setup_begin();
    boxed_text(title, kLabelText, kLabelBack, 15, 0);
    pen_move(&pen, 0, -2);
    return pen;
}

void menu_green_button_draw(MenuItem *it, int selected, const MenuPen &pen) {
    boxed_item_draw(&it->w, pen, 15, 0, selected ? kGreenTextSelected : kGreenText,
                    selected ? kGreenBackSelected : kGreenBack);
}

// ---- New Race (MENU_NEW_RACE) ----

static std::vector<const char *> g_track_texts; // the Track choice's texts

void menu_track_choice(MenuItem *it) {
    g_track_texts.clear();
    if (g_menu_hooks.track_names)
        for (const std::string &s : *g_menu_hooks.track_names) g_track_texts.push_back(s.c_str());
    it->w.choices = g_track_texts.data();
    it->w.choice_count = (int)g_track_texts.size();
    // The Track choice writes the race's track index through the hook's pointer.
    it->w.index = g_menu_hooks.track;
}

void new_race_build(MenuPage *p) {
    // Seven fixed items, then one per gate, keyed "slot00" upward, each bound to its lineup
    // setting.
    p->count = 7 + MENU_GATES;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Main Menu");
    menu_set_item(p, 1, ITEM_BUTTON, "Start");
    menu_track_choice(menu_set_item(p, 2, ITEM_CHOICE, "Track"));
    menu_set_setting(p, 3, "record");
    menu_set_setting(p, 4, "skill");
    menu_set_setting(p, 5, "minutes");
    menu_set_setting(p, 6, "laps");
    for (int g = 0; g < MENU_GATES; g++) {
        char key[16];
        snprintf(key, sizeof key, "slot%02d", g);
        menu_set_setting(p, 7 + g, key);
    }
}

void new_race_draw(MenuPage *p) {
    int sel = selected_item();
    MenuPen pen = menu_title_begin("New Race");
    menu_draw_item(p, 0, pen, 15, 0);
    MenuPen right = pen;
    pen_move(&pen, 0, -kPitch);
    // Start is drawn green and does not go through menu_draw_item.
    menu_green_button_draw(&p->item[1], sel == 1, pen);
    // Track, Record Demo, Robot Skill, Minutes and Laps beside them.
    pen_move(&pen, 15.5f, kPitch);
    right = pen;
    for (int i = 2; i <= 6; i++) {
        menu_draw_item(p, i, right, 27.166668f, 0.375f);
        pen_move(&right, 0, -kPitch);
        pen = right;
    }
    menu_end();
    // The gates: two columns of twenty in a 42-line area.
    MenuPen gates = menu_begin(42, 4.6666665f, kPitch * 20 - 41);
    for (int col = 0; col < 2; col++) {
        for (int r = 0; r < 20; r++) {
            menu_draw_item(p, 7 + col * 20 + r, gates, 18.666666f, 0.33f);
            pen_move(&gates, 0, -kPitch);
        }
        pen_move(&gates, 28, kPitch * 20);
    }
    menu_end();
}

// Returns 0 when the setting is missing or not a number.
double menu_setting_number(const char *key) {
    const SettingRecord *r = g_menu_hooks.find_setting ? g_menu_hooks.find_setting(key) : nullptr;
    return r && r->kind == SETTING_NUMBER ? *(const double *)r->value : 0;
}

// Returns the int behind a choice or int setting, or null for any other kind or a missing key.
int *menu_setting_int(const char *key) {
    const SettingRecord *r = g_menu_hooks.find_setting ? g_menu_hooks.find_setting(key) : nullptr;
    return r && (r->kind == SETTING_CHOICE || r->kind == SETTING_INT) ? (int *)r->value : nullptr;
}

void new_race_start() {
    menu_open(MENU_NONE);
    // Slots past the gates, and gates without a setting, race with code 0.
    int lineup[LINEUP_SLOTS] = {};
    for (int g = 0; g < MENU_GATES; g++) {
        char key[16];
        snprintf(key, sizeof key, "slot%02d", g);
        int *code = menu_setting_int(key);
        lineup[g] = code ? *code : 0;
    }
    menu_leave_server();
    int *record = menu_setting_int("record"), *skill = menu_setting_int("skill");
    // Without a positive tick length, 0.01 s is assumed: 3 minutes give 3 * 60 / 0.01 = 18000
    // ticks.
    double step = g_menu_hooks.tick_seconds > 0 ? g_menu_hooks.tick_seconds : 0.01;
    int time_limit = (int)(menu_setting_number("minutes") * 60 / step);
    if (g_menu_hooks.start_race)
        g_menu_hooks.start_race(lineup, record ? *record : 0, time_limit,
                                (int)menu_setting_number("laps"), skill ? *skill : 0);
    // The next race's lineup: entry i moves to slot (i + r) mod 160, never negative.
    int rotated[LINEUP_SLOTS];
    int r = g_menu_hooks.rotate_lineup % LINEUP_SLOTS;
    for (int i = 0; i < LINEUP_SLOTS; i++)
        rotated[((i + r) % LINEUP_SLOTS + LINEUP_SLOTS) % LINEUP_SLOTS] = lineup[i];
    // Only the gate settings take the rotated lineup; the race has already started with the
    // unrotated one.
    for (int g = 0; g < MENU_GATES; g++) {
        char key[16];
        snprintf(key, sizeof key, "slot%02d", g);
        if (int *code = menu_setting_int(key)) *code = rotated[g];
    }
}

void new_race_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_NEW_RACE];
    if (item < 0 || item >= p->count) return;
    MenuItem *it = &p->item[item];
    // Activating Track opens the full-list chooser instead of cycling. Other keys still reach
    // choice_key.
    if (item == 2 && menu_activation(code, it->w)) {
        item_choice_open("Choose Track", g_menu_hooks.track, nullptr, g_menu_hooks.track_names);
        return;
    }
    int activated = menu_item_key(it, code);
    if (item == 0 && activated) menu_open(MENU_MAIN);
    if (item == 1 && activated) new_race_start();
}

// ---- item-choice list (MENU_ITEM_CHOICE) ----

void item_choice_open(const char *title, int *index, const ChoiceList *list,
                      const std::vector<std::string> *names) {
    // The opener is recorded so Cancel or a choice returns to the menu the list came from. Each
    // open starts at page 0 with no changed flag.
    int opener = g_menu_hooks.menu_id ? *g_menu_hooks.menu_id : MENU_MAIN;
    g_item_choice = ItemChoiceState{title, index, list, names, 0, opener, nullptr};
    menu_open(MENU_ITEM_CHOICE);
}

// A given list takes precedence over names; a list without texts counts as empty.
static int item_choice_count() {
    const ItemChoiceState &c = g_item_choice;
    if (c.list) return c.list->texts && c.list->count > 0 ? c.list->count : 0;
    return c.names ? (int)c.names->size() : 0;
}

// Text i of the list; i is in range.
static const char *item_choice_text(int i) {
    const ItemChoiceState &c = g_item_choice;
    return c.list ? c.list->texts[i] : (*c.names)[(size_t)i].c_str();
}

// Items: 0 Cancel, 1 Prev Page, 2 to LIST_ROWS + 1 the rows of the current page, then Next Page.
// Rows past the end of the list are hidden.
void item_choice_build(MenuPage *p) {
    ItemChoiceState &c = g_item_choice;
    int count = item_choice_count(), pages = list_pages(count);
    if (c.page > pages - 1) c.page = pages - 1;
    if (c.page < 0) c.page = 0;
    p->count = 3 + LIST_ROWS;
    menu_set_item(p, 0, ITEM_BUTTON, "Cancel");
    menu_set_item(p, 1, ITEM_BUTTON, "Prev Page");
    for (int k = 0; k < LIST_ROWS; k++) {
        int i = c.page * LIST_ROWS + k;
        MenuItem *it = menu_set_item(p, 2 + k, ITEM_ROW, "");
        if (i < count)
            it->w.label = item_choice_text(i);
        else
            menu_hide_item(it);
    }
    menu_set_item(p, 2 + LIST_ROWS, ITEM_BUTTON, "Next Page");
}

void item_choice_draw(MenuPage *p) {
    // Cancel sits on the title line. The remaining items form one column, two lines lower and
    // indented by 0.33.
    MenuPen pen = menu_title_begin(g_item_choice.title ? g_item_choice.title : "");
    menu_draw_item(p, 0, pen, 15, 0);
    pen_move(&pen, 0.33f, -2);
    for (int i = 1; i < p->count; i++) {
        menu_draw_item(p, i, pen, kFullWidth, 0);
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}

static void item_choice_close() {
    int back = g_item_choice.opener;
    // Clearing the target makes a later row press write nothing until the list is opened again.
    g_item_choice.index = nullptr;
    menu_open(back);
}

void item_choice_act(int item, uint32_t code) {
    if (!menu_item_key(&g_menu_pages[MENU_ITEM_CHOICE].item[item], code)) return;
    ItemChoiceState &c = g_item_choice;
    int count = item_choice_count(), pages = list_pages(count);
    if (item == 0) {
        item_choice_close();
    } else if (item == 1) {
        // Prev and Next stay within pages 0 to pages - 1.
        c.page = c.page > 0 ? c.page - 1 : 0;
    } else if (item == 2 + LIST_ROWS) {
        c.page = c.page < pages - 1 ? c.page + 1 : pages - 1;
    } else if (item >= 2 && item < 2 + LIST_ROWS) {
        // A row acts only when it holds an entry of this list.
        int i = c.page * LIST_ROWS + (item - 2);
        if (i < 0 || i >= count || !c.index) return;
        *c.index = i;
        if (c.changed) *c.changed = 1;
        item_choice_close();
    }
}

// ---- Playback Race (MENU_PLAYBACK) ----

static int g_demo_page; // kept between visits

static int demo_count() {
    const std::vector<std::string> *paths = g_menu_hooks.demo_paths;
    const std::vector<std::string> *names = g_menu_hooks.demo_names;
    if (!paths || !names) return 0;
    // The shorter of the two lists counts, so every shown row has both a name and a path.
    return (int)(paths->size() < names->size() ? paths->size() : names->size());
}

void playback_build(MenuPage *p) {
    int count = demo_count(), pages = list_pages(count);
    if (g_demo_page > pages - 1) g_demo_page = pages - 1;
    if (g_demo_page < 0) g_demo_page = 0;
    // Like the item-choice list, with the playback_mode setting as item 1, which shifts the rows
    // to items 3 and up.
    p->count = 4 + LIST_ROWS;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Main Menu");
    menu_set_setting(p, 1, "playback_mode");
    menu_set_item(p, 2, ITEM_BUTTON, "Prev Page");
    for (int k = 0; k < LIST_ROWS; k++) {
        int i = g_demo_page * LIST_ROWS + k;
        MenuItem *it = menu_set_item(p, 3 + k, ITEM_ROW, "");
        if (i < count)
            it->w.label = (*g_menu_hooks.demo_names)[(size_t)i].c_str();
        else
            menu_hide_item(it);
    }
    menu_set_item(p, 3 + LIST_ROWS, ITEM_BUTTON, "Next Page");
}

void playback_draw(MenuPage *p) {
    MenuPen pen = menu_title_begin("Playback Race");
    menu_draw_item(p, 0, pen, 15, 0);
    MenuPen right = pen;
    // The mode choice sits 21.99 units right of Back; the list then moves back left and two lines
    // down.
    pen_move(&right, 21.993334f, 0);
    menu_draw_item(p, 1, right, 20.333334f, 0.5f);
    pen_move(&right, -21.993334f + 0.33f, -2);
    for (int i = 2; i < p->count; i++) {
        menu_draw_item(p, i, right, kFullWidth, 0);
        pen_move(&right, 0, -kPitch);
    }
    menu_end();
}

static void play_demo(int index) {
    const MenuHooks &h = g_menu_hooks;
    // The demo path is prefixed with '@' before it is passed to start_playback.
    std::string path = "@" + (*h.demo_paths)[(size_t)index];
    int lineup[LINEUP_SLOTS] = {};
    int *mode = menu_setting_int("playback_mode"), *record_setting = menu_setting_int("record");
    int record = 0;
    // Mode 1 (Race Against) puts a human in one lineup slot and may record; any other mode plays
    // with an all-zero lineup and no recording.
    if (mode && *mode == 1) {
        // Race Against: the local rider takes the first gate set to Human, else slot 0.
        int slot = 0;
        for (int g = 0; g < MENU_GATES; g++) {
            char key[16];
            snprintf(key, sizeof key, "slot%02d", g);
            int *code = menu_setting_int(key);
            if (code && *code == 1) {
                slot = g;
                break;
            }
        }
        lineup[slot] = 1;
        record = record_setting ? *record_setting : 0;
    }
    // Recording is refused when the chosen demo is the default demo file.
    if (record && path == "@demos/default.skdemo") {
        if (h.post_message)
            h.post_message("Can't record and play from same file - recording disabled");
        record = 0;
    }
    menu_open(MENU_NONE);
    menu_leave_server();
    int *skill = menu_setting_int("skill");
    if (h.start_playback) h.start_playback(lineup, path.c_str(), record, skill ? *skill : 0);
}

void playback_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_PLAYBACK];
    if (item < 0 || item >= p->count) return;
    int activated = menu_item_key(&p->item[item], code);
    // Paging and row presses act only on an activating key. A row outside the current list, such
    // as one whose demo vanished since the build, does nothing.
    int pages = list_pages(demo_count());
    if (item == 0 && activated) {
        menu_open(MENU_MAIN);
    } else if (item == 2 && activated) {
        g_demo_page = g_demo_page > 0 ? g_demo_page - 1 : 0;
    } else if (item == 3 + LIST_ROWS && activated) {
        g_demo_page = g_demo_page < pages - 1 ? g_demo_page + 1 : pages - 1;
    } else if (item >= 3 && item < 3 + LIST_ROWS && activated) {
        int i = g_demo_page * LIST_ROWS + (item - 3);
        if (i >= 0 && i < demo_count()) play_demo(i);
    }
}
