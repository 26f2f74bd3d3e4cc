// The menu widgets: the pen-based layout in a 4:3 area, boxed labels, buttons, list rows,
// choices and sliders, each with its drawing, hit rectangle and key handling.
#pragma once
#include <cstdint>

struct TextField;

// Window pixels, origin top-left; rewritten every time its item is drawn.
struct WidgetRect {
    int left, top, right, bottom;
};

// A menu item as the widgets see it; the menus own the records and their values.
struct WidgetItem {
    const char *label;             // button text or the label before a choice or slider
    const char *const *choices;    // choice: its texts
    int choice_count;              // choice: number of texts
    int *index;                    // choice: the current text (owned by the setting)
    double *value;                 // slider: the value (owned by the setting)
    double step, minimum, maximum; // slider: increment and range
    WidgetRect hit;                // where the item was last drawn
    int bar_left, bar_right;       // slider: the bar's pixel edges when last drawn
    TextField *field;              // text: the field (text, cursor, limit), owned by the menu
};

// The drawing position in line units (x right, y up, from the area's top-left) and the
// window pixels per line unit (y negative), kept with the GL matrix.
struct MenuPen {
    float x, y;
    float px, py;
};

// RGBA colours of the widgets.
struct WidgetColour {
    float r, g, b, a;
};
// Constant colours of the labels, items, selection and list rows; read by every widget
// as it draws.
extern const WidgetColour kLabelBack, kLabelText, kItemBack, kItemText, kSelectedBack,
    kSelectedText, kEvenRowBack, kOddRowBack;

// The codes of the fixed menu keys, resolved by name once the bindings are attached;
// 0 for a name the platform does not know.
struct WidgetKeys {
    uint32_t up, down, left, right, enter, keypad_enter, esc, pause, cursor_left, cursor_right,
        page_up, page_down;
};
// Written by widget_keys_resolve (from attach_menu_keys, start-up step 20, and when a
// controller comes or goes); 0 codes until then. Read by every widget's key handling.
extern WidgetKeys g_widget_keys;
void widget_keys_resolve();
// The pointer in window pixels (origin top-left), written by the main loop's read_cursor
// (frame step 5) when it moves; the widgets' hit tests read it.
extern int g_pointer_x, g_pointer_y;

enum { WIDGET_CODE_SPACE = 32, WIDGET_CODE_DRAG = 16 };
// Box margin in lines; the item pitch is 1 + 3 margins.
const float kWidgetMargin = 0.125f;

// The pen a menu area of `lines` lines starts with (pure: the view's extents and window).
MenuPen menu_pen_for(int lines, float x0, float y0, float tan_x, float tan_y, int width,
                     int height);
// Sets up a menu area (pushes the matrix) and returns its pen; menu_end pops the matrix.
MenuPen menu_begin(int lines, float x0, float y0);
void menu_end();
void pen_move(MenuPen *pen, float dx, float dy);
// An untextured, blended quad.
void fill_rect(WidgetColour c, float x0, float y0, float x1, float y1);
// Covers the whole screen with a blended colour (the menus' backdrop, the chat view).
void fill_screen(WidgetColour c);
// Text in a box at least width wide, aligned by k (0 left, 0.5 centred, 1 right).
void boxed_text(const char *text, WidgetColour text_colour, WidgetColour back, float width,
                float k);
// The hit rectangle of an item drawn at the pen with the given width.
WidgetRect widget_hit_rect(const MenuPen &pen, float width);

void button_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k);
void boxed_item_draw(WidgetItem *item, const MenuPen &pen, float width, float k, WidgetColour text,
                     WidgetColour back);
void list_row_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                   int row);
void choice_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                 float label_fraction);
void slider_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                 float label_fraction);
// The label, then the field's box and text; when selected, the cursor block over the
// character at the cursor (a space at the end).
void text_field_draw(WidgetItem *item, int selected, const MenuPen &pen, float width, float k,
                     float label_fraction);

// Whether the pointer lies strictly inside r.
int point_in_rect(const WidgetRect &r);
// The first rectangle of a null-terminated list strictly containing the pointer, or -1.
int item_under_pointer(const WidgetRect *const *rects);

// Key handling: 1 when the button is activated; choices and sliders change their value.
int button_key(const WidgetItem *item, uint32_t code);
void choice_key(WidgetItem *item, uint32_t code);
void slider_key(WidgetItem *item, uint32_t code);
