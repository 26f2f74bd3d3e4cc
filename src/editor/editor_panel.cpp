// The editor panel's rows and their places.
#include "editor/editor_panel.h"
#include "editor/editor_brush.h"
#include "editor/editor_state.h"

namespace {

// Each row moves the pen down by its own height plus 0.375 line units, so a one-line row takes
// 1.375 lines of the panel.
const float kPitch = 1.375f; // the menus' item pitch: a line and three margins
const float kLeft = 0.25f;

// Places a row at the pen's current height in line units and moves the pen below it. For example,
// with px 20 (a 920-pixel window) and the pen at -0.25, a one-line row gets y -1.25, top 5 and
// bottom 25, and the pen moves to -1.625.
void add(std::vector<PanelRow> *rows, float px, int kind, int control, float *y, float lines) {
    PanelRow r;
    r.kind = kind, r.control = control;
    r.x = kLeft, r.width = kPanelWidth, r.lines = lines;
    r.y = *y - lines;
    // As the widgets compute a hit rectangle from the pen (its box spans y .. y + lines).
    r.left = (int)(r.x * px), r.right = (int)((r.x + r.width) * px);
    // Line units grow upward and pixels grow downward, so the pen's negative y is negated to give
    // the pixel rows.
    r.top = (int)(-(r.y + lines) * px), r.bottom = (int)(-r.y * px);
    rows->push_back(r);
    *y -= lines + (kPitch - 1);
}

} // namespace

float editor_panel_pixels_per_line(int height) {
    // A height of zero or less counts as 1, so the scale stays positive.
    return (float)(height > 1 ? height : 1) / kPanelLines;
}

std::vector<PanelRow> editor_panel_layout(int width, int height, int tool) {
    (void)width; // the panel keeps its size; the view takes what is left
    std::vector<PanelRow> rows;
    float px = editor_panel_pixels_per_line(height);
    // The first row starts a quarter line below the panel's top.
    float y = -0.25f;
    // Controls 0 .. CONTROL_RADIUS are always listed, then the two readouts, then each later
    // control only if the tool shows it.
    for (int k = 0; k <= CONTROL_RADIUS; k++) add(&rows, px, ROW_CONTROL, k, &y, 1);
    add(&rows, px, ROW_ACTUAL_RADIUS, -1, &y, 1);
    add(&rows, px, ROW_ACTUAL_STRENGTH, -1, &y, 1);
    for (int k = CONTROL_RADIUS + 1; k < CONTROL_COUNT; k++)
        if (editor_control_shown(k, tool)) add(&rows, px, ROW_CONTROL, k, &y, 1);
    switch (tool) {
    case TOOL_BILLBOARDS:
    case TOOL_GRADIENT_PLACEMENT: add(&rows, px, ROW_TOOL_INFO, 0, &y, 1); break;
    case TOOL_GRADIENT_EDIT:
        add(&rows, px, ROW_TOOL_INFO, 0, &y, 1);
        add(&rows, px, ROW_TOOL_INFO, 1, &y, 1);
        break;
    // The tile picture is four lines tall, so the rows after it move down by 4.375 lines.
    case TOOL_TILEMAP_EDIT: add(&rows, px, ROW_TILE_PICTURE, -1, &y, 4); break;
    }
    add(&rows, px, ROW_POSITION, -1, &y, 1);
    add(&rows, px, ROW_STATUS, -1, &y, 1);
    return rows;
}

int editor_panel_row_at(const std::vector<PanelRow> &rows, int x, int y) {
    for (size_t k = 0; k < rows.size(); k++) {
        const PanelRow &r = rows[k];
        // The bounds are strict, so a pixel on a row's edge belongs to no row; the first row that
        // contains the pixel wins.
        if (x > r.left && x < r.right && y > r.top && y < r.bottom) return (int)k;
    }
    return -1;
}

int editor_panel_covers(const std::vector<PanelRow> &rows, int x, int y) {
    if (rows.empty()) return 0;
    const PanelRow &last = rows.back();
    // The panel reaches past the last row's right edge by kLeft line units in pixels (for example,
    // a 400-pixel row gives 0.25 × 400 / 20 = 5 pixels) and down to 2 pixels below its bottom.
    return x >= 0 && x <= last.right + (int)(kLeft * (last.right - last.left) / kPanelWidth) &&
           y >= 0 && y <= last.bottom + 2;
}
