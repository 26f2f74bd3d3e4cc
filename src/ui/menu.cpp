// The loop's grid text, drawn centred across the screen.
#include "ui/font.h"
#include "ui/menu.h"
#include "ui/ui_gl.h"

void draw_centered_text(const char *text, int line, int lines) {
    if (lines <= 0) return;
    float across = g_ui_view.height > 0 ? (float)lines * g_ui_view.tan_x / g_ui_view.tan_y : 0;
    text_grid_begin((float)lines);
    text_origin(0, -(float)line, 1);
    text_draw_centered_shadowed(1, 1, 1, 1, 0, across, text);
    text_origin(0, 0, 1);
    text_grid_end();
}
