// The graphics menus: Graphics/Sound Setup (presets, video mode, cameras, volume) and
// Advanced Graphics Setup (ground, models, roost, lens flares).
#include "render/gl_features.h"
#include "ui/font.h"
#include "ui/menu_internal.h"
#include "ui/ui_gl.h"

// One line plus three widget margins between rows.
static const float kPitch = 1 + 3 * kWidgetMargin;
static const float kFullWidth = 41.99667f;

// ---- Graphics/Sound Setup (MENU_GRAPHICS) ----

static const char *const kPresetLabels[4] = {"Use Compatibility Settings", "Use High FPS Settings",
                                             "Use Normal Settings", "Use High Detail Settings"};
// Entry 0 is item 6. Entries 1 to 6 are items 8 to 13. The trailing null is never read.
static const char *const kGraphicsKeys[8] = {
    "video_mode",          "hide_rider",         "rigid_camera", "fov",
    "first_person_height", "first_person_angle", "volume",       nullptr};

// 0 and 1 are navigation buttons, 2 to 5 are presets, 6 is the video mode, and 7 switches to it.
// Items 8 to 13 are settings.
void graphics_build(MenuPage *p) {
    p->count = 14;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Main Menu");
    menu_set_item(p, 1, ITEM_BUTTON, "Advanced Graphics Setup");
    for (int i = 0; i < 4; i++) menu_set_item(p, 2 + i, ITEM_BUTTON, kPresetLabels[i]);
    menu_set_setting(p, 6, kGraphicsKeys[0]);
    menu_set_item(p, 7, ITEM_BUTTON, "Switch To Selected Mode Now");
    for (int i = 1; i < 7; i++) menu_set_setting(p, 7 + i, kGraphicsKeys[i]);
}

void graphics_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_GRAPHICS];
    if (item < 0 || item >= p->count) return;
    // Only activation acts on this page. Key changes to the choices and sliders are fully handled
    // inside menu_item_key.
    int activated = menu_item_key(&p->item[item], code);
    if (!activated) return;
    const MenuHooks &h = g_menu_hooks;
    if (item == 0) menu_open(MENU_MAIN);
    if (item == 1) menu_open(MENU_ADVANCED_GRAPHICS);
    // The preset index runs from 0 to 3, in the order of kPresetLabels.
    if (item >= 2 && item <= 5 && h.apply_graphics_preset) h.apply_graphics_preset(item - 2);
    if (item == 7 && h.switch_video_mode) h.switch_video_mode();
}

void graphics_draw(MenuPage *p) {
    MenuPen pen = menu_title_begin("Graphics/Sound Setup");
    menu_draw_item(p, 0, pen, 15, 0);
    pen_move(&pen, 0, -kPitch);
    menu_draw_item(p, 1, pen, 15, 0);
    // The presets, under the line naming the current one.
    MenuPen col = pen;
    // An indented column with a gap of 1.5 lines under Advanced Graphics Setup, where the current
    // preset's name is shown.
    pen_move(&col, 10.666667f, -1.5f - kPitch);
    const char *current =
        g_menu_hooks.graphics_preset_text ? g_menu_hooks.graphics_preset_text() : "";
    // The current preset's name, or an empty box when the hook is absent.
    boxed_text(current, kLabelText, kLabelBack, 20.663334f, 0.5f);
    for (int i = 2; i <= 5; i++) {
        pen_move(&col, 0, -kPitch);
        menu_draw_item(p, i, col, 20.663334f, 0);
    }
    // Back to the left edge, one row below the last preset.
    pen_move(&col, -10.666667f, -kPitch);
    for (int i = 6; i <= 13; i++) {
        // Half-line gaps come before item 8 (hide rider) and item 10 (field of view).
        if (i == 8 || i == 10) pen_move(&col, 0, -0.5f);
        menu_draw_item(p, i, col, kFullWidth, 0.5f);
        pen_move(&col, 0, -kPitch);
    }
    // Moves under the last setting, toward the page's middle, for the centred warning.
    pen_move(&col, 21.003334f, -1.5f);
    text_draw_centered_shadowed(1, 0, 0, 1, -12.5f, 12.5f,
                                "Some settings will not take effect until next restart");
    // The driver lines are drawn only when GL is loaded. Translate(0, -1) happens before the
    // scale, so it moves one full line, and each later translate moves 0.75 of a line.
    if (gl.loaded) {
        gl.Translatef(0, -1, 0);
        gl.Scalef(0.75f, 0.75f, 1);
        const char *lines[4] = {"Driver info:", g_gl_caps.vendor, g_gl_caps.renderer,
                                g_gl_caps.version};
        for (const char *line : lines) {
            // The span is divided by 0.75 to cancel the scale. For example, -12.5 / 0.75 ≈ -16.67
            // scaled units is -12.5 on screen, so these lines match the warning's width.
            text_draw_centered_shadowed(1, 1, 1, 1, -12.5f / 0.75f, 12.5f / 0.75f,
                                        line ? line : "NULL");
            gl.Translatef(0, -1, 0);
        }
    }
    menu_end();
}

// ---- Advanced Graphics Setup (MENU_ADVANCED_GRAPHICS) ----

static const char *const kAdvancedKeys[10] = {"ground_detail",      "ground_texture_detail",
                                              "ground_texture_dim", "ground_mipmaps",
                                              "render_texture",     "use_shader",
                                              "model_detail",       "model_texture_detail",
                                              "roost_density",      "lens_flare"};

void advanced_graphics_build(MenuPage *p) {
    // The back button plus 10 settings, where item i uses kAdvancedKeys[i - 1].
    p->count = 11;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Graphics/Sound Menu");
    for (int i = 0; i < 10; i++) menu_set_setting(p, 1 + i, kAdvancedKeys[i]);
}

void advanced_graphics_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_ADVANCED_GRAPHICS];
    if (item < 0 || item >= p->count) return;
    MenuItem *it = &p->item[item];
    // Snapshot so that only a real change of roost density runs its hook.
    double before = it->w.value ? *it->w.value : 0;
    int activated = menu_item_key(it, code);
    if (item == 0 && activated) menu_open(MENU_GRAPHICS);
    // Item 9 is roost_density (kAdvancedKeys[8]).
    if (item == 9 && it->w.value && *it->w.value != before && g_menu_hooks.roost_density_changed)
        g_menu_hooks.roost_density_changed();
}

// "Available" or "Not Available" beside Terrain Rendering Method and Use Shader Programs.
static void availability_box(int available, const MenuPen &pen) {
    MenuPen at = pen;
    // A copy of the pen is moved past the 31.67-wide item plus a small margin, so the box sits to
    // the item's right.
    pen_move(&at, 31.67f + 0.375f, 0);
    // Green when available and red when not, both half transparent.
    const WidgetColour back = available ? WidgetColour{0, 1, 0, 0.5f} : WidgetColour{1, 0, 0, 0.5f};
    const WidgetColour text =
        available ? WidgetColour{0.9f, 0.9f, 0.9f, 1} : WidgetColour{0, 0, 0, 1};
    // The width fills the remaining space on the row after the item, its margin and a right
    // margin.
    boxed_text(available ? "Available" : "Not Available", text, back, 10.996668f - 0.375f - 0.67f,
               0.5f);
    // Drawing follows the last pen moved, so moving the copy back returns the drawing position to
    // the caller's pen.
    pen_move(&at, -(31.67f + 0.375f), 0);
}

void advanced_graphics_draw(MenuPage *p) {
    MenuPen pen = menu_title_begin("Advanced Graphics Setup");
    menu_draw_item(p, 0, pen, 15, 0);
    pen_move(&pen, 0.33f, -kPitch - 0.5f);
    for (int i = 1; i <= 10; i++) {
        // Items 5 and 6 are render_texture and use_shader. They are drawn narrower to leave room
        // for the availability box.
        if (i == 5 || i == 6) {
            menu_draw_item(p, i, pen, 31.67f, 0.66303545f);
            int available = 1;
            const int *choice = p->item[i].w.index;
            if (i == 5)
                available = !(choice && *choice == 2) || g_gl_caps.has_framebuffer_object;
            else
                available = g_gl_caps.has_fragment_shader && g_gl_caps.has_vertex_shader;
            availability_box(available, pen);
        } else {
            menu_draw_item(p, i, pen, kFullWidth, 0.5f);
        }
        // One row down after every item, including the narrow ones.
        pen_move(&pen, 0, -kPitch);
    }
    menu_end();
}
