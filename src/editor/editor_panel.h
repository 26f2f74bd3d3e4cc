// The editor panel's layout: which rows the left-hand panel shows for a tool and where, as
// a pure function of the window's size and the tool, so it tests without a window.
#pragma once
#include <vector>

// What a row shows.
enum PanelRowKind {
    ROW_CONTROL,         // one of the 34 controls (its widget)
    ROW_ACTUAL_RADIUS,   // "Actual Radius: %.2f (%.2f)"
    ROW_ACTUAL_STRENGTH, // "Actual Strength: %.3f"
    ROW_TOOL_INFO,       // the tool's own lines: texture name, length, slope and height
    ROW_TILE_PICTURE,    // Tilemap Edit: the picture of the "Tile" value (a square)
    ROW_POSITION,        // the pointer's world position and the ground height there
    ROW_STATUS           // the status line
};

struct PanelRow {
    int kind;                         // PanelRowKind
    int control;                      // ROW_CONTROL: the control; ROW_TOOL_INFO: line 0, 1
    float x, y, width, lines;         // pen position in line units (y up, negative below the top) and size
    int left, top, right, bottom;     // window pixels, origin top-left
};

// Rows of the panel in drawing order, for a window of width x height pixels. The panel is
// kPanelLines tall and 20 lines wide at the window's left edge.
const int kPanelLines = 46;
const float kPanelWidth = 20;
std::vector<PanelRow> editor_panel_layout(int width, int height, int tool);
// Window pixels per line unit.
float editor_panel_pixels_per_line(int height);
// The row containing window pixel (x, y), or -1; and whether (x, y) lies on the panel.
int editor_panel_row_at(const std::vector<PanelRow> &rows, int x, int y);
int editor_panel_covers(const std::vector<PanelRow> &rows, int x, int y);
