// The bike set-up menus: Bike Setup (bike, rider, paints, assists and aids), Suspension and
// Gearing, and Advanced Stability Setup. Edits of the bike's settings go to the viewed
// racer's bike through the shell's hook, which applies them only to the local rider's bike.
#include "bike/bike_info.h"
#include "bike/bike_setup.h"
#include "settings/settings.h"
#include "ui/font.h"
#include "ui/menu_internal.h"
#include "ui/text_field.h"
#include "ui/ui_gl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Vertical step between rows: one line plus three widget margins. Every layout below moves the pen
// by this between items.
static const float kPitch = 1 + 3 * kWidgetMargin;
// Layout sizes in pen_move units: kRightX is the x offset of the right column and kRightWidth the
// width of an item drawn there.
static const float kFullWidth = 41.99667f, kRightX = 21.993334f, kRightWidth = 20.333334f;

// ---- Bike Setup (MENU_BIKE_SETUP) ----

static const char *const kBikeKeys[24] = {nullptr,
                                          nullptr,
                                          nullptr,
                                          "bike",
                                          "name",
                                          "number",
                                          "rider_texture",
                                          "head_texture",
                                          "bike_texture",
                                          "wheel_texture",
                                          "stability",
                                          "auto_clutch_rpms",
                                          "brake_torque",
                                          "rear_brake_torque",
                                          "max_dab_speed",
                                          "arcade",
                                          "front_brake",
                                          "rear_brake",
                                          "stop_wheelies",
                                          "auto_shift",
                                          "auto_dab",
                                          "sticky_dab",
                                          "reverse_steering",
                                          "lean_indicator"};
// Titles of the four paint lists, indexed by item - 6. Items 6 to 9 use the keys rider_texture,
// head_texture, bike_texture and wheel_texture, in that order.
static const char *const kPaintTitles[4] = {"Choose Riding Gear", "Choose Helmet",
                                            "Choose Bike Graphics", "Choose Wheel Graphics"};
// These fields are static because the page is rebuilt before every draw and key, and the field
// must outlive each rebuild to keep its cursor and text.
static TextField g_name_field, g_number_field; // the rider's Name and Number while edited

// The field shows the setting's text; the cursor stays while the text is unchanged.
static void field_follow(TextField *f, const SettingRecord *r) {
    // A missing or non-text setting leaves the field as it was.
    if (!r || r->kind != SETTING_TEXT) return;
    const char *text = (const char *)r->value;
    // The text and length are unchanged, so the field is kept as is. Re-initialising it on every
    // rebuild would reset the cursor while the user types.
    if (f->max_length == r->max_length && strcmp(f->text, text) == 0) return;
    // Clears the field with the setting's length, then loads the setting's text. This also resets
    // the cursor.
    text_field_init(f, "", r->max_length);
    text_field_set(f, text);
}

// Makes item i a text item over the field. When the key is unknown the label is empty and the
// field pointer is null, and bike_setup_act then ignores keys on that item.
static void text_item(MenuPage *p, int i, const char *key, TextField *f) {
    const SettingRecord *r = g_menu_hooks.find_setting ? g_menu_hooks.find_setting(key) : nullptr;
    MenuItem *it = menu_set_item(p, i, ITEM_TEXT, r ? r->label : "");
    field_follow(f, r);
    it->w.field = r ? f : nullptr;
}

// Items 0 to 2 are buttons and items 3 to 23 follow kBikeKeys. Items 4 and 5 are text fields, and
// the null keys of items 0 to 2 are never looked up.
void bike_setup_build(MenuPage *p) {
    // Matches the 24 entries of kBikeKeys, which bike_setup_act also indexes by item.
    p->count = 24;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Main Menu");
    menu_set_item(p, 1, ITEM_BUTTON, "Suspension and Gearing");
    menu_set_item(p, 2, ITEM_BUTTON, "Advanced Stability Setup");
    for (int i = 3; i < 24; i++) {
        if (i == 4)
            text_item(p, i, "name", &g_name_field);
        else if (i == 5)
            text_item(p, i, "number", &g_number_field);
        else
            menu_set_setting(p, i, kBikeKeys[i]);
    }
}

static void appearance_changed() {
    // Raises the flag the shell points to. Without that pointer nothing happens.
    if (g_menu_hooks.appearance_changed) *g_menu_hooks.appearance_changed = 1;
}

static void apply_bike() {
    if (g_menu_hooks.apply_bike_setup) g_menu_hooks.apply_bike_setup();
}

// Dispatches by item: the navigation buttons, the Name and Number fields, the paint lists, the '*'
// shortcut on Stability, and then the generic widget key with a before-and-after check that
// decides what to apply.
void bike_setup_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_BIKE_SETUP];
    // An out-of-range item is ignored.
    if (item < 0 || item >= p->count) return;
    MenuItem *it = &p->item[item];
    const MenuHooks &h = g_menu_hooks;
    if (item <= 2) {
        // Indexed by item: Back, Suspension and Gearing, and Advanced Stability Setup.
        static const int kTargets[3] = {MENU_MAIN, MENU_SUSPENSION, MENU_STABILITY};
        if (menu_item_key(it, code)) menu_open(kTargets[item]);
        return;
    }
    // The key edits the field first. The setting is written and the hooks run only when the
    // field's text now differs from it.
    if (item == 4 || item == 5) {
        TextField *f = it->w.field;
        const SettingRecord *r = h.find_setting ? h.find_setting(kBikeKeys[item]) : nullptr;
        if (!f || !r) return;
        text_field_key(f, code);
        char *text = (char *)r->value;
        if (strcmp(text, f->text) != 0) {
            // The bound of max_length + 1 keeps at most max_length characters plus the terminator.
            // For example, with max_length 8 a 12-character field text is stored as its first 8
            // characters.
            snprintf(text, (size_t)r->max_length + 1, "%s", f->text);
            appearance_changed();
            // Only Number has its own hook. A Name edit only raises the appearance flag.
            if (item == 5 && h.number_changed) h.number_changed();
        }
        return;
    }
    // Activation opens a list over the paint choice. Other keys on items 6 to 9 fall through to
    // the generic handling below.
    if (item >= 6 && item <= 9 && menu_activation(code, it->w)) {
        const SettingRecord *r = h.find_setting ? h.find_setting(kBikeKeys[item]) : nullptr;
        if (!r || r->kind != SETTING_CHOICE) return;
        // The list edits the setting's int directly. Names are null, so its texts come from the
        // setting's choice list.
        item_choice_open(kPaintTitles[item - 6], (int *)r->value, r->choices, nullptr);
        // Set after item_choice_open has written g_item_choice, so that choosing a row raises the
        // shell's appearance flag.
        g_item_choice.changed = h.appearance_changed;
        return;
    }
    // '*' on the Stability item opens the advanced page instead of passing the key to the slider.
    if (item == 10 && code == '*') {
        menu_open(MENU_STABILITY);
        return;
    }
    // Values are snapshotted before the key. An item without an index or value pointer compares as
    // 0 and never counts as changed.
    int before_index = it->w.index ? *it->w.index : 0;
    double before_value = it->w.value ? *it->w.value : 0;
    menu_item_key(it, code);
    int changed = (it->w.index && *it->w.index != before_index) ||
                  (it->w.value && *it->w.value != before_value);
    // A key that leaves the value as it was (for example, one that changes nothing) applies
    // nothing.
    if (!changed) return;
    // A new bike model runs the bike hook and also raises the appearance flag.
    if (item == 3) {
        if (h.bike_changed) h.bike_changed();
        appearance_changed();
    } else if (item <= 9) {
        appearance_changed();
    } else if (item == 10) {
        // The preset follows the whole number only: a finer move keeps the assists as set.
        if (std::floor(*it->w.value) != std::floor(before_value) && h.apply_stability_preset)
            h.apply_stability_preset();
        // Runs after the preset, so the bike gets the preset's assists together with the new
        // stability value.
        apply_bike();
    } else if (item <= 20) {
        apply_bike();
    }
}

void bike_setup_draw(MenuPage *p) {
    MenuPen pen = menu_title_begin("Bike Setup");
    // Three buttons are stacked. The pen stops on item 2's row because it does not move after the
    // last button.
    for (int i = 0; i <= 2; i++) {
        menu_draw_item(p, i, pen, 15, 0);
        if (i < 2) pen_move(&pen, 0, -kPitch);
    }
    // Bike, Name and Number in the right column, from a little above "Advanced Stability".
    MenuPen right = pen;
    // The right column starts 0.875 + 2 * kPitch above item 2's row. Each draw is preceded by a
    // one-pitch drop, so item 3 sits 0.875 + kPitch above it, item 4 sits 0.875 above it, and item
    // 5 sits 0.875 - kPitch above it.
    pen_move(&right, kRightX, 0.875f + 2 * kPitch);
    for (int i = 3; i <= 5; i++) {
        pen_move(&right, 0, -kPitch);
        menu_draw_item(p, i, right, kRightWidth, 0.33f);
    }
    // Returns to the left edge but keeps item 5's row height, so the paints start under Number.
    pen_move(&right, -kRightX, 0);
    pen = right;
    // Indents by 0.33 and drops one row plus a half-line gap below item 5.
    pen_move(&pen, 0.33f, -kPitch - 0.5f);
    for (int i = 6; i <= 9; i++) {
        menu_draw_item(p, i, pen, kFullWidth, 0.33f);
        pen_move(&pen, 0, -kPitch);
    }
    // Half-line gap between the paints and the stability and brake settings.
    pen_move(&pen, 0, -0.5f);
    for (int i = 10; i <= 14; i++) {
        menu_draw_item(p, i, pen, kFullWidth, 0.5f);
        pen_move(&pen, 0, -kPitch);
    }
    pen_move(&pen, 0, -0.5f);
    // The left half of the aids, drawn at the right column's width.
    for (int i = 15; i <= 19; i++) {
        menu_draw_item(p, i, pen, kRightWidth, 0.67f);
        pen_move(&pen, 0, -kPitch);
    }
    // Back up beside item 15 with the same pen: the drawing follows the last pen moved, so a
    // second pen would draw where the first one stopped while its rectangles lie elsewhere.
    pen_move(&pen, kRightX - 0.33f, 5 * kPitch);
    for (int i = 20; i <= 23; i++) {
        menu_draw_item(p, i, pen, kRightWidth, 0.67f);
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}

// ---- Suspension and Gearing (MENU_SUSPENSION), Advanced Stability Setup (MENU_STABILITY) ----

static const char *const kSuspensionKeys[16] = {"fork_compression_adjustment",
                                                "fork_rebound_adjustment",
                                                "fork_spring_rate_adjustment",
                                                "fork_preload_adjustment",
                                                "fork_oil_level_adjustment",
                                                "shock_compression_adjustment",
                                                "shock_rebound_adjustment",
                                                "shock_spring_rate_adjustment",
                                                "shock_preload_adjustment",
                                                "front_sprocket_adjustment",
                                                "rear_sprocket_adjustment",
                                                "rider_yspring",
                                                "rider_ydamping",
                                                "rider_zspring",
                                                "rider_zdamping",
                                                "rider_mass_distribution"};
// Items 1 to 12 of the stability page, in order.
static const char *const kStabilityKeys[12] = {
    "leveling",           "roll_damping",        "roll_limit_angle",     "roll_limit_factor",
    "steering_damping",   "steering_strength",   "max_steering_force",   "direct_steering",
    "slow_damping_speed", "slow_damping_factor", "land_damping_falloff", "land_damping_factor"};

void suspension_build(MenuPage *p) {
    // The back button plus 16 sliders, where item i uses kSuspensionKeys[i - 1].
    p->count = 17;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Bike Setup Menu");
    for (int i = 0; i < 16; i++) menu_set_setting(p, 1 + i, kSuspensionKeys[i]);
}

void stability_build(MenuPage *p) {
    // The back button plus 12 sliders, where item i uses kStabilityKeys[i - 1].
    p->count = 13;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Bike Setup Menu");
    for (int i = 0; i < 12; i++) menu_set_setting(p, 1 + i, kStabilityKeys[i]);
}

// Both pages: the back button, then sliders applied to the bike on every change.
static void slider_page_act(int id, int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[id];
    if (item < 0 || item >= p->count) return;
    MenuItem *it = &p->item[item];
    // Before the key, the value is snapshotted, or 0 when the item has no value pointer.
    double before = it->w.value ? *it->w.value : 0;
    int activated = menu_item_key(it, code);
    if (item == 0) {
        if (activated) menu_open(MENU_BIKE_SETUP);
        return;
    }
    // Applies the bike only on a real change, so a key that leaves the slider where it was does
    // nothing.
    if (it->w.value && *it->w.value != before) apply_bike();
}

void suspension_act(int item, uint32_t code) {
    slider_page_act(MENU_SUSPENSION, item, code);
}

void stability_act(int item, uint32_t code) {
    slider_page_act(MENU_STABILITY, item, code);
}

// A page of sliders under its back button, half a line more before the listed items.
static void slider_page_draw(MenuPage *p, const char *title, const int *gaps_before, int gaps) {
    MenuPen pen = menu_title_begin(title);
    menu_draw_item(p, 0, pen, 15, 0);
    // Indents the list by 0.33 and starts it one row under the back button.
    pen_move(&pen, 0.33f, -kPitch);
    for (int i = 1; i < p->count; i++) {
        // gaps_before lists item numbers that each get a half-line gap before them, and a number
        // listed twice gets two gaps. With gaps set to 0 the pointer is never read, so null is
        // allowed.
        for (int g = 0; g < gaps; g++)
            if (gaps_before[g] == i) pen_move(&pen, 0, -0.5f);
        menu_draw_item(p, i, pen, kFullWidth, 0.5f);
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}

// The catalogue entry of the model chosen in the Bike setting, or none.
static const BikeInfo *chosen_bike_info() {
    const SettingRecord *r =
        g_menu_hooks.find_setting ? g_menu_hooks.find_setting("bike") : nullptr;
    // Any missing hook, wrong kind or missing choice texts gives none.
    if (!r || r->kind != SETTING_CHOICE || !r->choices || !r->choices->texts) return nullptr;
    int i = *(const int *)r->value;
    // An index outside the choice list gives none rather than reading past it.
    if (i < 0 || i >= r->choices->count) return nullptr;
    return find_bike_info(r->choices->texts[i]);
}

void stability_draw(MenuPage *p) {
    // No gaps: twelve evenly spaced sliders.
    slider_page_draw(p, "Advanced Stability Setup", nullptr, 0);
}

void suspension_draw(MenuPage *p) {
    // Half-line gaps come before item 6 (shock compression), item 10 (front sprocket), item 12
    // (rider y spring) and item 14 (rider z spring).
    static const int kGaps[4] = {6, 10, 12, 14};
    slider_page_draw(p, "Suspension and Gearing", kGaps, 4);
    const BikeInfo *info = chosen_bike_info();
    // Without a known model, only the sliders are drawn.
    if (!info) return;
    // The physical values beside seven sliders, on the rows the sliders were drawn on.
    MenuPen pen = menu_setup_begin();
    // A second pass over the same rows. The -2 matches the title pen's two lines, the pitch
    // matches the back button's row, and the same gaps keep each value on its slider's row.
    pen_move(&pen, 0.33f, -2 - kPitch);
    for (int i = 1; i < p->count; i++) {
        for (int gap : kGaps)
            if (gap == i) pen_move(&pen, 0, -0.5f);
        char text[64];
        const double *v = p->item[i].w.value;
        // i - 1 is the slider's index into kSuspensionKeys. setup_display_text chooses which
        // sliders get a value, and drawing is skipped when it returns false.
        if (v && setup_display_text(*info, i - 1, *v, text, sizeof text))
            text_draw_centered(0.5f, 0.5f, 0.5f, 0.8f, 20.998335f, kFullWidth, text);
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}
