// The menus over fake seams: selection rules, the main menu and quit screen, New Race's
// start and lineup rotation, the item-choice list's pages, and the pointer's hover.
#include "settings/settings.h"
#include "ui/font.h"
#include "ui/menu.h"
#include "ui/ui_gl.h"
#include "ui/widgets.h"
#include "../render/fake_gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint32_t { K_UP = 1001, K_DOWN, K_LEFT, K_RIGHT, K_ENTER, K_ESC, K_CLICK, K_PGUP, K_PGDN };

// The race settings the menus read, in a table of their own.
struct FakeSettings {
    int record = 0, skill = 0;
    double minutes = 0, laps = 5;
    int slots[40] = {};
    std::vector<SettingRecord> table;
};
FakeSettings g_fake_settings;
const char *const kNoYes[] = {"No", "Yes"};
const char *const kSkill[] = {"Novice", "Amateur", "Expert"};
const char *const kGate[] = {"Empty", "Human", "Robot", "Net", "Demo"};
const ChoiceList kNoYesList = {kNoYes, 2}, kSkillList = {kSkill, 3}, kGateList = {kGate, 5};

SettingRecord record(const char *key, SettingKind kind, const char *label, void *v,
                     const ChoiceList *c, double lo = 0, double hi = 0, double step = 0) {
    SettingRecord r = {};
    snprintf(r.key, sizeof r.key, "%s", key);
    r.kind = kind, r.label = label, r.value = v, r.choices = c;
    r.min = lo, r.max = hi, r.step = step;
    return r;
}

const SettingRecord *fake_find(const char *key) {
    for (const SettingRecord &r : g_fake_settings.table)
        if (strcmp(r.key, key) == 0) return &r;
    return nullptr;
}

// What the start seam and the network seam were given.
struct StartCall {
    int calls = 0;
    int lineup[LINEUP_SLOTS] = {};
    int record = -1, time_limit = -1, laps = -1, skill = -1;
    int had_lineup = -1; // 0: a time trial
};
StartCall g_start_call;
int g_connected, g_left;
int fake_connected() {
    return g_connected;
}
void fake_leave() {
    g_left++;
}
void fake_start(const int *lineup, int record_demo, int time_limit, int laps, int skill) {
    g_start_call.calls++;
    g_start_call.had_lineup = lineup != nullptr;
    if (lineup) memcpy(g_start_call.lineup, lineup, sizeof g_start_call.lineup);
    g_start_call.record = record_demo, g_start_call.time_limit = time_limit;
    g_start_call.laps = laps, g_start_call.skill = skill;
}

class Menus : public ::testing::Test {
  protected:
    int id = MENU_MAIN, sel = 0, quit = 0, track = 0;
    std::vector<std::string> tracks{"Alpha Hill", "Beta Valley"};

    void SetUp() override {
        fake_gl_stop();
        g_ui_view = UiView();
        g_widget_keys = WidgetKeys{K_UP,  K_DOWN, K_LEFT,  K_RIGHT, K_ENTER, 0,
                                   K_ESC, 0,      K_CLICK, 0,       K_PGUP,  K_PGDN};
        g_fake_settings = FakeSettings();
        FakeSettings &f = g_fake_settings;
        f.table.push_back(record("record", SETTING_CHOICE, "Record Demo", &f.record, &kNoYesList));
        f.table.push_back(record("skill", SETTING_CHOICE, "Robot Skill", &f.skill, &kSkillList));
        f.table.push_back(
            record("minutes", SETTING_NUMBER, "Minutes", &f.minutes, nullptr, 0, 60, 1));
        f.table.push_back(record("laps", SETTING_NUMBER, "Laps", &f.laps, nullptr, 0, 50, 1));
        static char keys[40][8];
        for (int g = 0; g < 40; g++) {
            snprintf(keys[g], sizeof keys[g], "slot%02d", g);
            f.table.push_back(record(keys[g], SETTING_CHOICE, "Gate", &f.slots[g], &kGateList));
        }
        g_start_call = StartCall();
        g_connected = 0, g_left = 0;
        MenuHooks h = {};
        h.menu_id = &id, h.selection = &sel, h.quit = &quit;
        h.find_setting = fake_find;
        h.track_names = &tracks, h.track = &track;
        h.tick_seconds = 1.0 / 128;
        h.net_socket_open = fake_connected, h.net_leave = fake_leave;
        h.start_race = fake_start;
        g_menu_hooks = h;
        menu_take_drop_keys();
    }
    void TearDown() override { g_menu_hooks = MenuHooks(); }

    void press(uint32_t code, int times = 1) {
        for (int i = 0; i < times; i++) menu_key(code);
    }
    // Points the pointer at the middle of an item's last drawn rectangle.
    void point_at(int menu, int item) {
        const WidgetRect *r = menu_item_rects(menu)[item];
        g_pointer_x = (r->left + r->right) / 2;
        g_pointer_y = (r->top + r->bottom) / 2;
    }
    // Opens the item-choice list over n texts from New Race.
    std::vector<std::string> texts_store;
    int chosen = 0;
    void open_list(int n) {
        texts_store.clear();
        for (int i = 0; i < n; i++) texts_store.push_back("entry " + std::to_string(i));
        id = MENU_NEW_RACE, sel = 2;
        chosen = -5;
        item_choice_open_for_test();
    }
    void item_choice_open_for_test();
};

} // namespace

// The list menus' opener and the binding rows' text are internal to the menus; tests reach
// them through their declarations.
void item_choice_open(const char *title, int *index, const ChoiceList *list,
                      const std::vector<std::string> *names);
void binding_text(const Binding *b, int capturing, char *out, int size);
void Menus::item_choice_open_for_test() {
    item_choice_open("Choose Thing", &chosen, nullptr, &texts_store);
}

TEST_F(Menus, SelectionStopsAtBothEndsOfEveryMenu) {
    struct Case {
        int menu, last;
    } cases[] = {{MENU_MAIN, 8}, {MENU_NEW_RACE, 46}, {MENU_SERIES, 3}, {MENU_TIME_TRIAL, 4}};
    for (const Case &c : cases) {
        id = c.menu, sel = 0;
        press(K_UP);
        EXPECT_EQ(sel, 0) << c.menu;
        press(K_DOWN, 100);
        EXPECT_EQ(sel, c.last) << c.menu; // Gate 40 for New Race
        press(K_DOWN);
        EXPECT_EQ(sel, c.last) << c.menu;
        EXPECT_EQ(id, c.menu);
    }
    open_list(45);
    press(K_UP);
    EXPECT_EQ(sel, 0);
    press(K_DOWN, 100);
    EXPECT_EQ(sel, 22);
}

TEST_F(Menus, MainMenuButtonsOpenTheirMenus) {
    const int targets[9] = {1, 3, 4, 6, 13, 7, 11, 10, 18};
    for (int i = 0; i < 9; i++) {
        id = MENU_MAIN, sel = 0;
        press(K_DOWN, i);
        press(K_ENTER);
        EXPECT_EQ(id, targets[i]) << i;
        EXPECT_EQ(sel, 0) << i;
    }
    // A selection out of range is clamped onto the last item before it acts.
    id = MENU_MAIN, sel = 99;
    press(K_ENTER);
    EXPECT_EQ(id, MENU_QUIT);
}

TEST_F(Menus, QuitShowsTheQuitScreenAndTheNextKeyEndsTheGame) {
    id = MENU_MAIN, sel = 0;
    press(K_DOWN, 8);
    press(K_ENTER);
    EXPECT_EQ(id, MENU_QUIT);
    EXPECT_EQ(quit, 0);
    EXPECT_EQ(menu_take_drop_keys(), 1); // the frame's remaining keys go nowhere
    EXPECT_EQ(menu_take_drop_keys(), 0);
    menu_draw();
    press(WIDGET_CODE_DRAG); // the pointer dragged: no key
    EXPECT_EQ(quit, 0);
    press('x');
    EXPECT_EQ(quit, 1);
    // Other buttons ask for nothing to be dropped.
    id = MENU_MAIN, sel = 0, quit = 0;
    press(K_ENTER);
    EXPECT_EQ(menu_take_drop_keys(), 0);
}

TEST_F(Menus, NewRaceStartBuildsTheLineupAndRotatesIt) {
    struct Case {
        int rotate, connected;
        int gate_of_human; // where Gate 1's Human goes for the next race (-1: out of the gates)
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {-1, 0, -1}, {161, 1, 1}, {-161, 0, -1}};
    for (const Case &c : cases) {
        SetUp();
        g_menu_hooks.rotate_lineup = c.rotate;
        g_connected = c.connected;
        g_fake_settings.slots[0] = 1, g_fake_settings.slots[4] = 2, g_fake_settings.slots[39] = 3;
        g_fake_settings.minutes = 3, g_fake_settings.laps = 7, g_fake_settings.skill = 2,
        g_fake_settings.record = 1;
        id = MENU_NEW_RACE, sel = 0;
        press(K_DOWN);
        press(K_ENTER);
        ASSERT_EQ(g_start_call.calls, 1) << c.rotate;
        EXPECT_EQ(id, MENU_NONE);
        EXPECT_EQ(g_left, c.connected) << "leaves the server only when connected";
        EXPECT_EQ(g_start_call.lineup[0], 1);
        EXPECT_EQ(g_start_call.lineup[4], 2);
        EXPECT_EQ(g_start_call.lineup[39], 3);
        for (int i = 40; i < LINEUP_SLOTS; i++) ASSERT_EQ(g_start_call.lineup[i], 0) << i;
        EXPECT_EQ(g_start_call.time_limit, 3 * 60 * 128);
        EXPECT_EQ(g_start_call.laps, 7);
        EXPECT_EQ(g_start_call.skill, 2);
        EXPECT_EQ(g_start_call.record, 1);
        // Gate 40's code moves to slot 0 with r = 1 (39 + 1 = 40 is past the gates; 159 -> 0
        // comes from slot 159, which holds 0), Gate 1's Human moves by r.
        int humans = 0;
        for (int g = 0; g < 40; g++) humans += g_fake_settings.slots[g] == 1;
        if (c.gate_of_human >= 0) {
            EXPECT_EQ(g_fake_settings.slots[c.gate_of_human], 1) << c.rotate;
            EXPECT_EQ(humans, 1);
        } else {
            EXPECT_EQ(humans, 0) << c.rotate; // rotated to slot 159
            EXPECT_EQ(g_fake_settings.slots[38], 3) << c.rotate;
            EXPECT_EQ(g_fake_settings.slots[3], 2) << c.rotate;
        }
    }
}

TEST_F(Menus, TrackOpensTheChoiceListAndSteps) {
    id = MENU_NEW_RACE, sel = 2;
    press(K_RIGHT);
    EXPECT_EQ(track, 1);
    press(K_RIGHT);
    EXPECT_EQ(track, 0); // wraps like every choice
    press(K_ENTER);
    EXPECT_EQ(id, MENU_ITEM_CHOICE);
    EXPECT_EQ(sel, 0);
    press(K_DOWN, 3); // Prev Page, then the two tracks
    EXPECT_EQ(sel, 3);
    press(K_ENTER);
    EXPECT_EQ(track, 1);
    EXPECT_EQ(id, MENU_NEW_RACE);
    EXPECT_EQ(sel, 0);
}

TEST_F(Menus, ChoiceListPagesAndSkipsEmptyRows) {
    open_list(45);
    // To the third page: Next Page twice, then a third time stays on it.
    press(K_DOWN, 22);
    ASSERT_EQ(sel, 22);
    press(K_ENTER, 3);
    // Page three holds entries 40..44 in rows 2..6; "down" from the fifth row reaches Next Page.
    sel = 6;
    press(K_DOWN);
    EXPECT_EQ(sel, 22);
    press(K_ENTER);
    press(K_UP);
    EXPECT_EQ(sel, 6);
    press(K_ENTER);
    EXPECT_EQ(chosen, 44);
    EXPECT_EQ(id, MENU_NEW_RACE);
    EXPECT_EQ(sel, 0);

    // Cancel chooses nothing and returns to the opener.
    open_list(45);
    press(K_ENTER);
    EXPECT_EQ(chosen, -5);
    EXPECT_EQ(id, MENU_NEW_RACE);
    EXPECT_EQ(sel, 0);
}

TEST_F(Menus, AnEmptyListHasOneEmptyPage) {
    open_list(0);
    press(K_DOWN);
    EXPECT_EQ(sel, 1);
    press(K_DOWN);
    EXPECT_EQ(sel, 22); // no row to stop on
    press(K_ENTER);     // Next Page stays on the only page
    press(K_UP);
    EXPECT_EQ(sel, 1);
    press(K_ENTER); // Prev Page likewise
    sel = 5;        // a row that holds nothing does nothing
    press(K_ENTER);
    EXPECT_EQ(chosen, -5);
    EXPECT_EQ(id, MENU_ITEM_CHOICE);
    menu_draw();
    const WidgetRect *const *rects = menu_item_rects(MENU_ITEM_CHOICE);
    for (int i = 2; i < 22; i++) EXPECT_EQ(rects[i]->right, 0) << i;
}

TEST_F(Menus, PointerHoverSelectsDrawnItemsOnly) {
    id = MENU_MAIN, sel = 0;
    menu_draw();
    point_at(MENU_MAIN, 3);
    menu_hover();
    EXPECT_EQ(sel, 3);
    point_at(MENU_MAIN, 8);
    press(K_CLICK); // the click goes to the selected item, which the pointer is not over
    EXPECT_EQ(id, MENU_MAIN);
    menu_hover();
    press(K_CLICK);
    EXPECT_EQ(id, MENU_QUIT);

    // A row drawn on page 1 is empty on page 3: its old rectangle selects nothing.
    open_list(45);
    menu_draw();
    point_at(MENU_ITEM_CHOICE, 12);
    menu_hover();
    EXPECT_EQ(sel, 12);
    sel = 22;
    press(K_ENTER, 2);
    menu_draw();
    point_at(MENU_ITEM_CHOICE, 12);
    menu_hover();
    EXPECT_EQ(sel, 22);
    sel = 12;
    press(K_CLICK);
    EXPECT_EQ(chosen, -5);
    EXPECT_EQ(id, MENU_ITEM_CHOICE);
}

TEST_F(Menus, HitRectanglesFollowTheLayout) {
    id = MENU_NEW_RACE;
    menu_draw();
    const WidgetRect *const *r = menu_item_rects(MENU_NEW_RACE);
    int n = 0;
    while (r[n]) n++;
    ASSERT_EQ(n, 47);
    // Start under Back, the right column beside them, Gate 21 right of Gate 1.
    EXPECT_GT(r[1]->top, r[0]->top);
    EXPECT_GT(r[2]->left, r[0]->right);
    EXPECT_EQ(r[2]->top, r[0]->top);
    EXPECT_EQ(r[27]->top, r[7]->top);
    EXPECT_GT(r[27]->left, r[7]->right);
    EXPECT_GT(r[7]->top, r[6]->bottom);
    for (int i = 0; i < n; i++) {
        EXPECT_LT(r[i]->left, r[i]->right) << i;
        EXPECT_GE(r[i]->left, 0) << i;
        EXPECT_LE(r[i]->right, g_ui_view.width) << i;
        EXPECT_LE(r[i]->bottom, g_ui_view.height) << i;
    }
    // An unknown menu has an empty item order.
    EXPECT_EQ(menu_item_rects(17)[0], nullptr);
    EXPECT_EQ(menu_item_rects(-1)[0], nullptr);
}

// ---- set-up menus ----

namespace {

struct SetupFakes {
    int bike = 0, gear = 0;
    double stability = 100, brake = 250, volume = 10;
    char name[64] = "Rookie";
    Binding throttle = {}, left = {};
    int preset = -1, presets = 0, stability_presets = 0, bike_applied = 0, bike_changed = 0;
    int appearance = 0, number_changed = 0;
    char number[4] = "999";
    Binding *captured = nullptr;
    Binding *capture = nullptr;
};
SetupFakes g_set;
const char *const kBikes[] = {"one", "two"};
const char *const kGear[] = {"default", "red", "blue"};
const ChoiceList kBikeList = {kBikes, 2}, kGearList = {kGear, 3};

class SetupMenus : public Menus {
  protected:
    void SetUp() override {
        Menus::SetUp();
        g_set = SetupFakes();
        g_set.throttle.label = "Throttle";
        g_set.throttle.input.key_name = "x";
        FakeSettings &f = g_fake_settings;
        f.table.push_back(record("bike", SETTING_CHOICE, "Bike", &g_set.bike, &kBikeList));
        f.table.push_back(
            record("rider_texture", SETTING_CHOICE, "Riding Gear", &g_set.gear, &kGearList));
        f.table.push_back(
            record("stability", SETTING_NUMBER, "Stability", &g_set.stability, nullptr, 0, 100, 1));
        f.table.push_back(record("brake_torque", SETTING_NUMBER, "Braking Torque (Front)",
                                 &g_set.brake, nullptr, 0, 500, 10));
        f.table.push_back(
            record("volume", SETTING_NUMBER, "Volume", &g_set.volume, nullptr, 0, 10, 1));
        SettingRecord name = record("name", SETTING_TEXT, "Name", g_set.name, nullptr);
        name.max_length = 63;
        f.table.push_back(name);
        SettingRecord number = record("number", SETTING_TEXT, "Number", g_set.number, nullptr);
        number.max_length = 3;
        f.table.push_back(number);
        f.table.push_back(
            record("throttle_key", SETTING_BINDING, "Throttle", &g_set.throttle, nullptr));
        MenuHooks &h = g_menu_hooks;
        h.apply_graphics_preset = [](int p) { g_set.preset = p, g_set.presets++; };
        h.apply_stability_preset = [] { g_set.stability_presets++; };
        h.apply_bike_setup = [] { g_set.bike_applied++; };
        h.bike_changed = [] { g_set.bike_changed++; };
        h.appearance_changed = &g_set.appearance;
        h.number_changed = [] { g_set.number_changed++; };
        h.start_binding_capture = [](Binding *b) { g_set.captured = b; };
        h.capture = &g_set.capture;
    }
};

} // namespace

TEST_F(SetupMenus, StabilityStarAndPreset) {
    id = MENU_BIKE_SETUP, sel = 10;
    press('*');
    EXPECT_EQ(id, MENU_STABILITY);
    EXPECT_EQ(sel, 0);

    id = MENU_BIKE_SETUP, sel = 10;
    press(K_LEFT); // 100 -> 99: a new whole number
    EXPECT_DOUBLE_EQ(g_set.stability, 99);
    EXPECT_EQ(g_set.stability_presets, 1);
    EXPECT_EQ(g_set.bike_applied, 1);
    // A move within one whole number keeps the assists as they are.
    const_cast<SettingRecord *>(fake_find("stability"))->step = 0.25;
    g_set.stability = 99.25;
    press(K_RIGHT);
    EXPECT_DOUBLE_EQ(g_set.stability, 99.5);
    EXPECT_EQ(g_set.stability_presets, 1);
    EXPECT_EQ(g_set.bike_applied, 2);
    // At the end of the range nothing changes and nothing is applied.
    g_set.stability = 100;
    press(K_RIGHT);
    EXPECT_EQ(g_set.bike_applied, 2);
}

TEST_F(SetupMenus, BikeChoiceAndRidingGearMarkTheLooksChanged) {
    id = MENU_BIKE_SETUP, sel = 3;
    press(K_RIGHT);
    EXPECT_EQ(g_set.bike, 1);
    EXPECT_EQ(g_set.bike_changed, 1);
    EXPECT_EQ(g_set.appearance, 1);
    EXPECT_EQ(g_set.bike_applied, 0);

    g_set.appearance = 0;
    sel = 6;
    press(K_ENTER);
    ASSERT_EQ(id, MENU_ITEM_CHOICE);
    press(K_DOWN, 3); // Prev Page, "default", "red"
    press(K_ENTER);
    EXPECT_EQ(g_set.gear, 1);
    EXPECT_EQ(g_set.appearance, 1);
    EXPECT_EQ(id, MENU_BIKE_SETUP);
    EXPECT_EQ(sel, 0);

    // The Name field edits the setting itself.
    g_set.appearance = 0;
    sel = 4;
    press('X');
    EXPECT_STREQ(g_set.name, "RookieX");
    EXPECT_EQ(g_set.appearance, 1);
    EXPECT_EQ(g_set.number_changed, 0);

    // The Number field edits the setting, and the plate the player rides with follows.
    g_set.appearance = 0;
    sel = 5;
    press(8); // backspace
    press('7');
    EXPECT_STREQ(g_set.number, "997");
    EXPECT_EQ(g_set.appearance, 1);
    EXPECT_EQ(g_set.number_changed, 2) << "once for each key that changed it";
}

TEST_F(SetupMenus, GraphicsPresetButtonsAndVolume) {
    for (int i = 0; i < 4; i++) {
        id = MENU_GRAPHICS, sel = 2 + i;
        press(K_ENTER);
        EXPECT_EQ(g_set.preset, i);
    }
    EXPECT_EQ(g_set.presets, 4);
    id = MENU_GRAPHICS, sel = 13;
    press(K_LEFT);
    EXPECT_DOUBLE_EQ(g_set.volume, 9);
    id = MENU_GRAPHICS, sel = 1;
    press(K_ENTER);
    EXPECT_EQ(id, MENU_ADVANCED_GRAPHICS);
    press(K_ENTER);
    EXPECT_EQ(id, MENU_GRAPHICS);
}

TEST_F(SetupMenus, ControlsRowsStartTheCapture) {
    id = MENU_CONTROLS, sel = 0;
    press(K_DOWN);
    press(' '); // a bindable key: no capture
    EXPECT_EQ(g_set.captured, nullptr);
    press(K_ENTER);
    EXPECT_EQ(g_set.captured, &g_set.throttle);
    // A row whose binding the table lacks does nothing.
    g_set.captured = nullptr;
    sel = 5;
    press(K_ENTER);
    EXPECT_EQ(g_set.captured, nullptr);
    press(K_DOWN, 40);
    EXPECT_EQ(sel, 32); // the last of the pad rows under the twenty key rows
}

TEST_F(SetupMenus, ControlsPadRowsFollowTheKeyRows) {
    Binding pad_throttle = {}, pad_lean = {};
    pad_throttle.label = "Throttle", pad_throttle.input.axis_name = "pad-right-trigger";
    pad_throttle.input.axis_max = 0.9375f;
    pad_lean.label = "Lean Backward", pad_lean.input.axis_name = "pad-right-y";
    pad_lean.input.axis_max = -0.9375f;
    g_fake_settings.table.push_back(
        record("throttle_pad", SETTING_BINDING, "Throttle", &pad_throttle, nullptr));
    g_fake_settings.table.push_back(
        record("lean_backward_pad", SETTING_BINDING, "Lean Backward", &pad_lean, nullptr));
    id = MENU_CONTROLS, sel = 20; // Screenshot, the last key row
    press(K_DOWN);
    EXPECT_EQ(sel, 21);
    press(K_ENTER);
    EXPECT_EQ(g_set.captured, &pad_throttle);
    sel = 32;
    press(K_DOWN);
    EXPECT_EQ(sel, 32);
    press(K_ENTER);
    EXPECT_EQ(g_set.captured, &pad_lean);

    // Thirty-two rows do not fit: the list scrolls to the selected row. Rows out of view
    // have nothing for the pointer; rows in view lie inside the window, in item order.
    g_ui_view.width = 800, g_ui_view.height = 600, g_ui_view.tan_x = 1, g_ui_view.tan_y = 0.75f;
    menu_draw();
    const WidgetRect *const *r = menu_item_rects(MENU_CONTROLS);
    int shown = 0;
    for (int i = 1; i <= 32; i++) {
        if (r[i]->right <= r[i]->left) continue;
        shown++;
        EXPECT_GE(r[i]->top, 0) << i;
        EXPECT_LE(r[i]->bottom, 600) << i;
        if (r[i - 1]->right > r[i - 1]->left && i > 1) {
            EXPECT_GT(r[i]->top, r[i - 1]->top) << i;
        }
    }
    EXPECT_EQ(shown, 20);
    EXPECT_LT(r[32]->left, r[32]->right);
    EXPECT_EQ(r[1]->right, r[1]->left); // Throttle's key row scrolled out
    // The pointer over the Throttle pad row selects it, and a click there starts its capture.
    point_at(MENU_CONTROLS, 21);
    menu_hover();
    EXPECT_EQ(sel, 21);
    g_set.captured = nullptr;
    press(K_CLICK);
    EXPECT_EQ(g_set.captured, &pad_throttle);
    // Back on the button, the list shows the key rows again.
    sel = 0;
    menu_draw();
    EXPECT_LT(r[1]->left, r[1]->right);
    EXPECT_EQ(r[32]->right, r[32]->left);
}

TEST(BindingText, KeyAxisDirectionCaptureAndNone) {
    Binding key = {}, pos = {}, neg = {}, none = {};
    key.input.key_name = "right ctrl";
    pos.input.axis_name = "pad-left-x", pos.input.axis_min = 0.0625f, pos.input.axis_max = 0.9375f;
    neg.input.axis_name = "pad-left-x", neg.input.axis_min = -0.0625f, neg.input.axis_max = -1;
    struct Case {
        const Binding *b;
        int capturing;
        const char *text;
    } cases[] = {{&key, 0, "right ctrl"},
                 {&pos, 0, "pad-left-x (Positive)"},
                 {&neg, 0, "pad-left-x (Negative)"},
                 {&none, 0, "None"},
                 {&key, 1, "<<PRESS A KEY>>"}};
    for (const Case &c : cases) {
        char out[1100];
        binding_text(c.b, c.capturing, out, (int)sizeof out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(SetupMenus, EveryMenuKeepsItsSelectionInRange) {
    const int ids[] = {MENU_MAIN,      MENU_NEW_RACE, MENU_BIKE_SETUP, MENU_SUSPENSION,
                       MENU_STABILITY, MENU_CONTROLS, MENU_GRAPHICS,   MENU_ADVANCED_GRAPHICS};
    for (int m : ids) {
        id = m, sel = 0;
        menu_draw();
        int n = 0;
        while (menu_item_rects(m)[n]) n++;
        press(K_UP);
        EXPECT_EQ(sel, 0) << m;
        press(K_DOWN, 60);
        EXPECT_EQ(sel, n - 1) << m;
        EXPECT_EQ(id, m);
    }
}

// Where an item is drawn is where the pointer finds it: with each item selected in turn,
// a box in the selected colours (grey, or green for Start) lies inside its hit rectangle.
// A menu is its darkened screen and then the menu itself: the screen-wide dark quad (the
// chat line's darker) only in the first part, and the two parts together are the whole
// menu in order, so that a frame may keep the first in its picture.
TEST_F(SetupMenus, TheDarkenedScreenComesFirstAndOnlyUnderTheMenu) {
    font_clear(&g_text_font);
    g_text_font.texture = 9;
    for (int k = 0; k < 256; k++) g_text_font.advance[k] = 0.5f;
    const UiView &v = g_ui_view;
    // The quads covering the whole screen in the colour, untextured.
    auto screens = [&](float grey, float alpha) {
        int n = 0;
        for (const FakePrim &p : g_fake.prims) {
            if (p.texture || p.v.size() != 4 || p.v[0].rgba[0] != grey || p.v[0].rgba[3] != alpha)
                continue;
            float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
            for (const FakeVertex &q : p.v) {
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
                y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            }
            n += x0 <= -v.tan_x && x1 >= v.tan_x && y0 <= -v.tan_y && y1 >= v.tan_y;
        }
        return n;
    };
    struct Case {
        int menu;
        float grey, alpha; // the darkening
    } cases[] = {{MENU_MAIN, 0.2f, 0.5f},
                 {MENU_QUIT, 0.2f, 0.5f},
                 {MENU_NEW_RACE, 0.2f, 0.5f},
                 {MENU_CHAT, 0, 0.75f}};
    for (const Case &c : cases) {
        id = c.menu, sel = 0;
        ASSERT_EQ(fake_gl_start(), 1);
        menu_draw_under();
        ASSERT_FALSE(g_fake.prims.empty()) << c.menu;
        EXPECT_EQ(screens(c.grey, c.alpha), 1) << c.menu;
        std::vector<FakePrim> parts = g_fake.prims;
        g_fake.prims.clear();
        menu_draw_over();
        EXPECT_EQ(screens(c.grey, c.alpha), 0) << c.menu;
        // The items, or the quit screen's text (the chat line here has no log to show).
        if (c.menu != MENU_CHAT) EXPECT_FALSE(g_fake.prims.empty()) << c.menu;
        parts.insert(parts.end(), g_fake.prims.begin(), g_fake.prims.end());
        g_fake.prims.clear();
        menu_draw();
        ASSERT_EQ(g_fake.prims.size(), parts.size()) << c.menu;
        for (size_t i = 0; i < parts.size(); i++) {
            ASSERT_EQ(g_fake.prims[i].v.size(), parts[i].v.size()) << c.menu << " " << i;
            EXPECT_EQ(g_fake.prims[i].texture, parts[i].texture) << c.menu << " " << i;
            if (!parts[i].v.empty())
                EXPECT_EQ(g_fake.prims[i].v[0].x, parts[i].v[0].x) << c.menu << " " << i;
        }
        EXPECT_EQ(g_fake.depth, 0);
        EXPECT_EQ(g_fake.attrib_depth, 0);
    }
    // No menu open: neither part draws.
    id = MENU_NONE;
    ASSERT_EQ(fake_gl_start(), 1);
    menu_draw_under();
    menu_draw_over();
    EXPECT_TRUE(g_fake.prims.empty());
    fake_gl_stop();
    font_clear(&g_text_font);
}

TEST_F(SetupMenus, SelectedItemsDrawInsideTheirHitRectangles) {
    font_clear(&g_text_font); // no text: labels never widen their boxes
    ASSERT_EQ(fake_gl_start(), 1);
    const UiView &v = g_ui_view;
    const float slack = v.height / 32.0f * 0.125f + 2; // the box margin and rounding
    auto near = [](float a, float b) { return a > b - 0.01f && a < b + 0.01f; };
    const int ids[] = {MENU_MAIN,       MENU_NEW_RACE,          MENU_BIKE_SETUP,
                       MENU_SUSPENSION, MENU_STABILITY,         MENU_CONTROLS,
                       MENU_GRAPHICS,   MENU_ADVANCED_GRAPHICS, MENU_MULTIPLAYER};
    for (int m : ids) {
        id = m, sel = 0;
        menu_draw();
        int n = 0;
        while (menu_item_rects(m)[n]) n++;
        for (int i = 0; i < n; i++) {
            id = m, sel = i;
            g_fake.prims.clear();
            menu_draw();
            if (sel != i) continue; // not selectable
            const WidgetRect &r = *menu_item_rects(m)[i];
            int inside = 0;
            for (const FakePrim &p : g_fake.prims) {
                if (p.texture || p.v.empty()) continue;
                const float *c = p.v[0].rgba;
                int grey = near(c[0], 0.9f) && near(c[1], 0.9f) && near(c[2], 0.9f);
                int green = near(c[0], 0) && near(c[1], 1) && near(c[2], 0) && c[3] > 0.5f;
                if (!grey && !green) continue;
                float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
                for (const FakeVertex &q : p.v) {
                    float x = (q.x / v.tan_x + 1) / 2 * v.width;
                    float y = (1 - q.y / v.tan_y) / 2 * v.height;
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
                inside |= x0 >= r.left - slack && x1 <= r.right + slack && y0 >= r.top - slack &&
                          y1 <= r.bottom + slack;
            }
            EXPECT_TRUE(inside) << "menu " << m << " item " << i;
        }
    }
    fake_gl_stop();
}

// ---- Playback Race ----

namespace {

struct PlaybackCall {
    int calls = 0;
    int lineup[LINEUP_SLOTS] = {};
    std::string path, message;
    int record = -1;
};
PlaybackCall g_play;
const char *const kModes[] = {"Playback Only", "Race Against"};
const ChoiceList kModeList = {kModes, 2};

class PlaybackMenu : public Menus {
  protected:
    int mode = 0;
    std::vector<std::string> paths, names;
    void SetUp() override {
        Menus::SetUp();
        g_play = PlaybackCall();
        g_fake_settings.table.push_back(
            record("playback_mode", SETTING_CHOICE, "Playback Mode", &mode, &kModeList));
        for (int i = 0; i < 23; i++) {
            std::string n = i == 0 ? "default" : "race" + std::to_string(i);
            paths.push_back("demos/" + n + ".skdemo");
            names.push_back(n);
        }
        g_menu_hooks.demo_paths = &paths, g_menu_hooks.demo_names = &names;
        g_menu_hooks.start_playback = [](const int *lineup, const char *path, int rec, int) {
            g_play.calls++;
            memcpy(g_play.lineup, lineup, sizeof g_play.lineup);
            g_play.path = path, g_play.record = rec;
        };
        g_menu_hooks.post_message = [](const char *text) { g_play.message = text; };
    }
};

} // namespace

TEST_F(PlaybackMenu, RaceAgainstPutsTheRiderInTheFirstHumanGate) {
    struct Case {
        int mode, human_gate, record, row; // row: 0 is "default"
        int slot, recorded;
        const char *message;
    } cases[] = {
        {1, 4, 1, 1, 4, 1, ""},  // Gate 5 Human: slot 4, recording as chosen
        {1, -1, 0, 1, 0, 0, ""}, // no Human gate: slot 0
        {0, 4, 1, 1, -1, 0, ""}, // Playback Only: nobody joins, nothing recorded
        {1, 4, 1, 0, 4, 0, "Can't record and play from same file - recording disabled"},
    };
    for (const Case &c : cases) {
        SetUp();
        mode = c.mode;
        g_fake_settings.record = c.record;
        if (c.human_gate >= 0) g_fake_settings.slots[c.human_gate] = 1;
        id = MENU_PLAYBACK, sel = 3 + c.row;
        press(K_ENTER);
        ASSERT_EQ(g_play.calls, 1);
        EXPECT_EQ(id, MENU_NONE);
        EXPECT_EQ(g_play.path, "@" + paths[(size_t)c.row]);
        int joined = 0;
        for (int i = 0; i < LINEUP_SLOTS; i++) joined += g_play.lineup[i];
        EXPECT_EQ(joined, c.slot >= 0 ? 1 : 0);
        if (c.slot >= 0) {
            EXPECT_EQ(g_play.lineup[c.slot], 1);
        }
        EXPECT_EQ(g_play.record, c.recorded);
        EXPECT_EQ(g_play.message, c.message);
    }
}

TEST_F(PlaybackMenu, PagesOfTwentyAndEmptyRows) {
    id = MENU_PLAYBACK, sel = 0;
    press(K_DOWN, 30);
    EXPECT_EQ(sel, 23);
    press(K_ENTER); // page 2: three demos
    press(K_UP);
    EXPECT_EQ(sel, 5);
    sel = 10; // an empty row does nothing
    press(K_ENTER);
    EXPECT_EQ(g_play.calls, 0);
    sel = 5;
    press(K_ENTER);
    EXPECT_EQ(g_play.path, "@demos/race22.skdemo");
    // With no demos at all: one empty page.
    paths.clear(), names.clear();
    id = MENU_PLAYBACK, sel = 2;
    press(K_DOWN);
    EXPECT_EQ(sel, 23);
    press(K_ENTER);
    sel = 3;
    press(K_ENTER);
    EXPECT_EQ(g_play.calls, 1);
}

// ---- Multiplayer ----

namespace {

struct NetFakes {
    int open = 0, state = 0, asked = -1, disconnects = 0, restarts = 0;
    std::vector<std::string> connects;
    std::string message;
    char server[128] = "";
    char hist[16][127] = {};
};
NetFakes g_net_fake;

class MultiplayerMenu : public Menus {
  protected:
    void SetUp() override {
        Menus::SetUp();
        g_net_fake = NetFakes();
        SettingRecord s = record("server_name", SETTING_TEXT, "Server", g_net_fake.server, nullptr);
        s.max_length = 127;
        g_fake_settings.table.push_back(s);
        static char keys[16][24];
        for (int i = 0; i < 16; i++) {
            snprintf(keys[i], sizeof keys[i], "server_name_hist%02d", i);
            SettingRecord h = record(keys[i], SETTING_TEXT, "", g_net_fake.hist[i], nullptr);
            h.max_length = 126;
            g_fake_settings.table.push_back(h);
        }
        MenuHooks &h = g_menu_hooks;
        h.net_socket_open = [] { return g_net_fake.open; };
        h.net_state = [] { return g_net_fake.state; };
        h.net_set_state = [](int s) { g_net_fake.asked = s; };
        h.net_connect = [](const char *s) {
            g_net_fake.connects.push_back(s), g_net_fake.open = 1;
        };
        h.net_disconnect = [] { g_net_fake.disconnects++, g_net_fake.open = 0; };
        h.net_request_restart = [] { g_net_fake.restarts++; };
        h.post_message = [](const char *t) { g_net_fake.message = t; };
        // The history cursor back on the user's own text, whatever an earlier test left.
        id = MENU_MULTIPLAYER, sel = 3;
        press(K_PGDN, 17);
        id = MENU_MAIN, sel = 0;
        g_net_fake.server[0] = 0;
    }
    void connect_to(const char *server) {
        strcpy(g_net_fake.server, server);
        id = MENU_MULTIPLAYER, sel = 1;
        press(K_ENTER);
        g_net_fake.open = 0;
    }
};

} // namespace

TEST_F(MultiplayerMenu, HistoryKeepsEachServerOnce) {
    connect_to("A");
    connect_to("B");
    connect_to("B");
    EXPECT_STREQ(g_net_fake.hist[0], "B");
    EXPECT_STREQ(g_net_fake.hist[1], "A");
    EXPECT_STREQ(g_net_fake.hist[2], "");
    ASSERT_EQ(g_net_fake.connects.size(), 3u);
    EXPECT_EQ(id, MENU_NONE);
    // "page up" skips entry 0 while it equals the text, then stops at the last entry.
    id = MENU_MULTIPLAYER, sel = 3;
    press(K_PGUP);
    EXPECT_STREQ(g_net_fake.server, "A");
    press(K_PGUP);
    EXPECT_STREQ(g_net_fake.server, "A");
    press(K_PGDN);
    EXPECT_STREQ(g_net_fake.server, "B");
    press(K_PGDN);
    EXPECT_STREQ(g_net_fake.server, "B");
}

TEST_F(MultiplayerMenu, PageUpWithAnEmptyHistoryKeepsTheText) {
    strcpy(g_net_fake.server, "mine");
    id = MENU_MULTIPLAYER, sel = 3;
    press(K_PGUP);
    EXPECT_STREQ(g_net_fake.server, "mine");
    press('!');
    EXPECT_STREQ(g_net_fake.server, "mine!");
}

TEST_F(MultiplayerMenu, ConnectAndDisconnectByConnectionState) {
    struct Case {
        int open, state;
        int connects, asked, disconnects;
        const char *message;
    } cases[] = {{0, 0, 1, -1, 0, ""}, {1, 0, 0, -1, 1, "Disconnected\n"}, {1, 11, 0, 15, 0, ""}};
    for (const Case &c : cases) {
        SetUp();
        strcpy(g_net_fake.server, "host");
        g_net_fake.open = c.open, g_net_fake.state = c.state;
        id = MENU_MULTIPLAYER, sel = 1;
        press(K_ENTER);
        EXPECT_EQ((int)g_net_fake.connects.size(), c.connects);
        if (c.connects) {
            EXPECT_EQ(g_net_fake.connects[0], "host");
        }
        EXPECT_EQ(g_net_fake.asked, c.asked);
        EXPECT_EQ(g_net_fake.disconnects, c.disconnects);
        EXPECT_EQ(g_net_fake.message, c.message);
        EXPECT_EQ(id, c.connects ? MENU_NONE : MENU_MULTIPLAYER); // stays open to disconnect
    }
    // Request Restart only while connected and racing.
    SetUp();
    id = MENU_MULTIPLAYER, sel = 2;
    press(K_ENTER);
    EXPECT_EQ(g_net_fake.restarts, 0);
    g_net_fake.open = 1, g_net_fake.state = 11;
    press(K_ENTER);
    EXPECT_EQ(g_net_fake.restarts, 1);
    EXPECT_EQ(id, MENU_NONE);
}

// The riders table shows only while connected and racing: its heading band, and a light band
// under every second line.
TEST_F(MultiplayerMenu, RidersTableOnlyWhileConnectedAndRacing) {
    font_clear(&g_text_font);
    ASSERT_EQ(fake_gl_start(), 1);
    g_menu_hooks.lineup_code = [](int slot) { return slot < 2 ? 5 : slot == 7 ? 1 : 0; };
    auto bands = [](float grey) {
        int n = 0;
        for (const FakePrim &p : g_fake.prims)
            if (!p.texture && !p.v.empty() && p.v[0].rgba[0] == grey && p.v[0].rgba[3] == 0.25f)
                n++;
        return n;
    };
    id = MENU_MULTIPLAYER, sel = 0;
    g_fake.prims.clear();
    menu_draw();
    const int dark = bands(0); // the label boxes' backgrounds
    struct Case {
        int open, state, heading, light;
    } cases[] = {{1, 11, 1, 1}, {1, 9, 0, 0}, {0, 11, 0, 0}};
    for (const Case &c : cases) {
        g_net_fake.open = c.open, g_net_fake.state = c.state;
        g_fake.prims.clear();
        menu_draw();
        EXPECT_EQ(bands(0) - dark, c.heading) << c.open << " " << c.state;
        EXPECT_EQ(bands(1), c.light) << c.open << " " << c.state; // three lines: one light band
    }
    fake_gl_stop();
}

// The riders table while racing on a server: network racers (5) and the local rider (1)
// only, ping in whole milliseconds (ticks of 1/128 s), unknown texts empty.
TEST(RiderTable, NetworkAndLocalSlotsWithTruncatedPing) {
    MenuHooks h = {};
    h.tick_seconds = 1.0 / 128;
    // Slot 0 the local rider, 3, 9 and 159 network racers, 4 a robot (not listed); slot 9's
    // ping is the largest the server can send (26 bits of ticks).
    h.lineup_code = [](int slot) {
        return slot == 0 ? 1 : slot == 4 ? 2 : slot == 3 || slot == 9 || slot == 159 ? 5 : 0;
    };
    h.ping_ticks = [](int slot) {
        return slot == 3 ? 3 : slot == 9 ? 0x3ffffff : slot == 159 ? 13 : 0;
    };
    h.racer_plate = [](int slot) { return slot == 0 ? "42" : slot == 3 ? "7" : nullptr; };
    h.racer_model = [](int slot) { return slot == 159 ? nullptr : "yz250f(2009)"; };
    h.racer_name = [](int slot) { return slot == 0 ? "Rookie" : nullptr; };
    std::vector<RiderTableRow> rows = rider_table_rows(h);
    struct Want {
        const char *slot, *ping, *number, *model, *name;
    } want[] = {{"0", "0", "42", "yz250f(2009)", "Rookie"},
                {"3", "23", "7", "yz250f(2009)", ""},   // 3 x 7.8125 ms
                {"9", "99999", "", "yz250f(2009)", ""}, // clamped
                {"159", "101", "", "", ""}};            // 13 x 7.8125 = 101.5625
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_STREQ(rows[i].slot, want[i].slot);
        EXPECT_STREQ(rows[i].ping, want[i].ping);
        EXPECT_STREQ(rows[i].number, want[i].number);
        EXPECT_STREQ(rows[i].model, want[i].model);
        EXPECT_STREQ(rows[i].name, want[i].name);
    }
    h.lineup_code = nullptr; // no race: no lines
    EXPECT_TRUE(rider_table_rows(h).empty());
}

TEST(ChatView, RingSlotsNeverNegative) {
    struct Case {
        int w, i, s, slot;
    } cases[] = {{100, 0, 0, 50},  {100, 49, 0, 99},  {10, 0, 0, 960}, {0, 0, 950, 0},
                 {0, 49, 950, 49}, {999, 49, 0, 998}, {5, 3, 900, 58}};
    for (const Case &c : cases)
        EXPECT_EQ(chat_view_slot(c.w, c.i, c.s), c.slot) << c.w << " " << c.i;
}
