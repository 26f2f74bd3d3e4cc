// The Time Trial menu (MENU_TIME_TRIAL): the track, the ghost's fade and the abort rule, and
// the start of a time trial (the reset given no lineup).
#include "settings/settings.h"
#include "ui/menu_internal.h"

static const float kPitch = 1 + 3 * kWidgetMargin;
static const float kFullWidth = 41.99667f;

enum { TRIAL_BACK, TRIAL_START, TRIAL_TRACK, TRIAL_FADE, TRIAL_ABORT, TRIAL_ITEMS };

void time_trial_build(MenuPage *p) {
    p->count = TRIAL_ITEMS;
    menu_set_item(p, TRIAL_BACK, ITEM_BUTTON, "Back to Main Menu");
    menu_set_item(p, TRIAL_START, ITEM_BUTTON, "Start");
    menu_track_choice(menu_set_item(p, TRIAL_TRACK, ITEM_CHOICE, "Track"));
    menu_set_setting(p, TRIAL_FADE, "ghost_fade_distance");
    menu_set_setting(p, TRIAL_ABORT, "time_trial_abort");
}

void time_trial_draw(MenuPage *p) {
    int sel = g_menu_hooks.selection ? *g_menu_hooks.selection : 0;
    MenuPen pen = menu_title_begin("Time Trial");
    menu_draw_item(p, TRIAL_BACK, pen, 15, 0);
    pen_move(&pen, 0, -kPitch);
    menu_green_button_draw(&p->item[TRIAL_START], sel == TRIAL_START, pen);
    pen_move(&pen, 0.33f, -kPitch);
    for (int i = TRIAL_TRACK; i < p->count; i++) {
        menu_draw_item(p, i, pen, kFullWidth, 0.4f);
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}

// A time trial: no lineup, no playback, no recording, no time limit and 1000 laps.
static void time_trial_start() {
    const MenuHooks &h = g_menu_hooks;
    menu_open(MENU_NONE);
    menu_leave_server();
    int *skill = menu_setting_int("skill");
    if (h.start_race) h.start_race(nullptr, 0, 0, 1000, skill ? *skill : 0);
}

void time_trial_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_TIME_TRIAL];
    if (item < 0 || item >= p->count) return;
    MenuItem *it = &p->item[item];
    if (item == TRIAL_TRACK && menu_activation(code, it->w)) {
        item_choice_open("Choose Track", g_menu_hooks.track, nullptr, g_menu_hooks.track_names);
        return;
    }
    int activated = menu_item_key(it, code);
    if (item == TRIAL_BACK && activated) menu_open(MENU_MAIN);
    if (item == TRIAL_START && activated) time_trial_start();
}
