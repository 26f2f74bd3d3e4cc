// The records the menu files share: one page of items per menu and the common rules.
#pragma once
#include "settings/settings.h"
#include "ui/menu.h"

enum MenuItemKind { ITEM_BUTTON, ITEM_CHOICE, ITEM_SLIDER, ITEM_TEXT, ITEM_ROW };
enum { MENU_MAX_ITEMS = 48, LIST_ROWS = 20 };

// One item of a menu; the widget record keeps its hit rectangle between frames.
struct MenuItem {
    int kind;       // MenuItemKind
    int selectable; // 0: not drawn this frame and skipped by the selection
    WidgetItem w;   // label, value pointers and hit rectangle
};

// A menu's items in item order, rebuilt from the settings before every draw and key.
struct MenuPage {
    int count;
    MenuItem item[MENU_MAX_ITEMS];
    const WidgetRect *rects[MENU_MAX_ITEMS + 1]; // item order for the pointer, null-ended
};
// One page per menu id, rebuilt by that menu's code before each draw and key; the last
// frame's item rectangles stay valid for the pointer until the next rebuild.
extern MenuPage g_menu_pages[MENU_ID_COUNT];

// Every menu's record of its items, filled for one menu id.
void menu_build(int id);
// Sets item i of a page: kind, label; returns it for the value pointers.
MenuItem *menu_set_item(MenuPage *p, int i, int kind, const char *label);
// A choice or slider item from the setting of a key (left empty when the key is unknown).
MenuItem *menu_set_setting(MenuPage *p, int i, const char *key);
// Marks an item undrawn: no selection, an empty hit rectangle.
void menu_hide_item(MenuItem *it);
// Rule 1: "up"/"down" move to the next selectable item; the selection stays in range.
int menu_move_selection(const MenuPage &p, int selection, uint32_t code);
// The selected item's own key handling; 1 when a button or row was activated.
int menu_item_key(MenuItem *it, uint32_t code);
// 1 while a socket to a server is open.
int menu_socket_open();
// Before a local race: leaves the server when connected.
void menu_leave_server();
// Opens a menu with its first item selected.
void menu_open(int id);
// What all menus but the chat line show over the darkened screen: the program's version.
void menu_backdrop();
// The pen of the set-up menus' 32-line area.
MenuPen menu_setup_begin();
// Draws item i at the pen with the given width, alignment and label fraction.
void menu_draw_item(MenuPage *p, int i, const MenuPen &pen, float width, float label_fraction);

// The 32-line area with the title box at the top-left; the pen two lines below it.
MenuPen menu_title_begin(const char *title);

// Per menu (menu_machine.cpp, menu_race.cpp, menu_graphics.cpp, ...).
void graphics_build(MenuPage *p);
void graphics_draw(MenuPage *p);
void graphics_act(int item, uint32_t code);
void advanced_graphics_build(MenuPage *p);
void advanced_graphics_draw(MenuPage *p);
void advanced_graphics_act(int item, uint32_t code);
void controls_build(MenuPage *p);
void controls_draw(MenuPage *p);
void controls_act(int item, uint32_t code);
void bike_setup_build(MenuPage *p);
void bike_setup_draw(MenuPage *p);
void bike_setup_act(int item, uint32_t code);
void suspension_build(MenuPage *p);
// The sliders, and beside seven of them their physical values for the chosen model.
void suspension_draw(MenuPage *p);
void suspension_act(int item, uint32_t code);
void stability_build(MenuPage *p);
void stability_draw(MenuPage *p);
void stability_act(int item, uint32_t code);
void playback_build(MenuPage *p);
void playback_draw(MenuPage *p);
void playback_act(int item, uint32_t code);
void multiplayer_build(MenuPage *p);
void multiplayer_draw(MenuPage *p);
void multiplayer_act(int item, uint32_t code);
// The chat line's view: the message log and the field under it (the dark screen is
// menu_draw_under's).
void chat_view_draw();
// A binding row's text: "<<PRESS A KEY>>", the key, the axis with its direction, or "None".
void binding_text(const Binding *b, int capturing, char *out, int size);
void main_menu_build(MenuPage *p);
void main_menu_draw(MenuPage *p);
void main_menu_act(int item, uint32_t code);
void quit_screen_draw();
void new_race_build(MenuPage *p);
void new_race_draw(MenuPage *p);
void new_race_act(int item, uint32_t code);
void new_race_start();
void item_choice_build(MenuPage *p);
void item_choice_draw(MenuPage *p);
void item_choice_act(int item, uint32_t code);
// Opens the item-choice list over a choice value, on page 0, returning to the current menu.
// Its texts are read from the choice list or the names at every use, so a list rebuilt
// while it is open is never read stale.
void item_choice_open(const char *title, int *index, const ChoiceList *list,
                      const std::vector<std::string> *names);

// Shared by the race menus (menu_race.cpp): activation of a choice by enter, keypad enter,
// space or a click on it; the green Start button; the Track choice over the track names;
// a number, choice or int setting's value by key (0 or none when unknown).
int menu_activation(uint32_t code, const WidgetItem &w);
void menu_green_button_draw(MenuItem *it, int selected, const MenuPen &pen);
void menu_track_choice(MenuItem *it);
double menu_setting_number(const char *key);
int *menu_setting_int(const char *key);
// Points Series list, series standings and Time Trial (menu_series.cpp, menu_time_trial.cpp).
void series_list_build(MenuPage *p);
void series_list_draw(MenuPage *p);
void series_list_act(int item, uint32_t code);
void series_build(MenuPage *p);
void series_draw(MenuPage *p);
void series_act(int item, uint32_t code);
void time_trial_build(MenuPage *p);
void time_trial_draw(MenuPage *p);
void time_trial_act(int item, uint32_t code);

// The item-choice list's state: what it edits, its page and where it returns to.
struct ItemChoiceState {
    const char *title;                     // "Choose Track", ...
    int *index;                            // the choice being picked; none when closed
    const ChoiceList *list;                // its texts: a setting's choices, or
    const std::vector<std::string> *names; // names (the tracks)
    int page;                              // current page, 0 .. pages - 1
    int opener;                            // the menu returned to
    int *changed;                          // set when a row is chosen, or none
};
// Written by item_choice_open (menu_race.cpp) when a menu opens the item-choice list, and
// by that list's keys; valid while the item-choice menu is open.
extern ItemChoiceState g_item_choice;
// Pages of a list: at least one, so an empty list has one empty page.
int list_pages(int count);
