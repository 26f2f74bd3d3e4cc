// The chat line's view (MENU_CHAT): fifty lines of the message log over the darkened screen
// (menu_draw_under) and the field being typed under them. Its keys belong to the console.
#include "ui/font.h"
#include "ui/menu_internal.h"
#include "ui/text_field.h"
#include "ui/ui_gl.h"

enum { CHAT_VIEW_LINES = 50, RING_LINES = 1000 };

int chat_view_slot(int w, int i, int s) {
    int slot = (w + i - s - CHAT_VIEW_LINES) % RING_LINES;
    return slot < 0 ? slot + RING_LINES : slot;
}

void chat_view_draw() {
    const MenuHooks &h = g_menu_hooks;
    const float across = 70.666664f;
    MenuPen pen = menu_begin(53, 0.67f, -1);
    int w = h.message_ring_next ? h.message_ring_next() : 0;
    int s = h.message_scroll ? h.message_scroll() : 0;
    for (int i = 0; i < CHAT_VIEW_LINES; i++) {
        if (i == CHAT_VIEW_LINES - 1 && s > 0) {
            text_draw_centered_shadowed(0.75f, 0.75f, 0.75f, 1, 0, across, "^    ^    ^    ^    ^");
        } else if (h.message_ring_line) {
            const char *line = h.message_ring_line(chat_view_slot(w, i, s));
            if (line) text_draw_shadowed(0.75f, 0.75f, 0.75f, 1, line);
        }
        pen_move(&pen, 0, -1);
    }
    pen_move(&pen, 0, -0.375f);
    if (h.chat_field) {
        static WidgetItem item;
        item.label = "> ";
        item.field = h.chat_field;
        text_field_draw(&item, 1, pen, across, 1, 0.009481132f);
    }
    menu_end();
}
