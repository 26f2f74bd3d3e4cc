// The track editor's state and frame without GL: the view, the panel's controls, the keys,
// the per-tick strokes and drags, undo and Save; the entry points in editor.cpp drive it.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "editor/editor_brush.h"
#include "editor/editor_gradient.h"
#include "editor/editor_history.h"
#include "editor/editor_objects.h"
#include "editor/editor_undo.h"
#include "settings/settings.h"

struct Track;

// The panel's controls after the 16 tool buttons (items 0 .. 15), in panel order.
enum EditorControl {
    CONTROL_SUBMODE = TOOL_COUNT,
    CONTROL_SAVE,
    CONTROL_ZOOM,
    CONTROL_STRENGTH,
    CONTROL_FOCUS,
    CONTROL_RADIUS,
    CONTROL_BILLBOARD_SPACING,
    CONTROL_HEIGHT,
    CONTROL_NEW_GRADIENT,
    CONTROL_COPY_GRADIENT,
    CONTROL_SEGMENT_TYPE,
    CONTROL_GRANULARITY,
    CONTROL_SET_FROM_TERRAIN,
    CONTROL_FLATTEN,
    CONTROL_TILE,
    CONTROL_DECAL_SPACING,
    CONTROL_ORIENTATION,
    CONTROL_HIDE_DIFFERENT,
    CONTROL_COUNT // 34
};

// The key codes the editor reads by name (resolved by the platform); characters arrive as
// their byte value.
struct EditorKeys {
    uint32_t left, right, up, down, cursor_left, cursor_right;
};

// The renderer's side of an edit; null hooks leave the pictures alone (tests, tools).
struct EditorHooks {
    // Samples i0..i1 x j0..j1 changed height or shading: mark their ground textures and
    // restart the budgeted error pass.
    void (*ground_changed)(Track *track, int i0, int j0, int i1, int j1);
};
// Filled by start-up with "--editor" (see docs/frame.md); read by every edit.
extern EditorHooks g_editor_hooks;

struct Editor {
    Track *track = nullptr; // the loaded track, from attach to release
    // The controls: buttons (items 0 .. 15, Save and the gradient buttons) have no value;
    // the records of sliders and choices point into number and choice.
    SettingRecord control[CONTROL_COUNT];
    double number[CONTROL_COUNT] = {};
    int choice[CONTROL_COUNT] = {};
    int tool = TOOL_RAISE; // EditorTool
    // The view: centre in world x, z; window size in pixels (set by the caller each frame).
    float cx = 0, cz = 0;
    int width = 640, height = 480;
    int pointer_px = 0, pointer_py = 0; // the pointer in window pixels
    float px = 0, pz = 0;               // ... and on the ground (world x, z)
    // Buttons held outside the panel.
    int held = 0;       // cursor-left: a stroke or drag is running
    long held_ticks = 0; // ticks since it began
    int view_drag = 0;  // cursor-right: the view follows the pointer
    int view_drag_px = 0, view_drag_py = 0;
    // Gradients and selections.
    std::vector<Gradient> gradients;
    int gradient = -1; // selected gradient, -1 none
    int point = -1;    // selected profile point, -1 none
    int drag = 0;      // gradient tools: 0 nothing, 1 first end or a point, 2 second end
    ObjectPicks picks;
    DecalPicks decal_picks;
    Brush brush; // the running stroke
    GroundUndo undo;
    // The ground's painted detail per sample (shading less the light's colour, 3 values a
    // sample), noted at attach and on entering the view: a relight puts it back over the
    // new light, so strokes need not note it again each time.
    std::vector<int16_t> detail;
    ObjectHistory history;
    std::string status = "OK";
    std::mt19937 random; // "Random" decal turns and tile variants; seeded at attach
};

// Sets the controls to their defaults and the view to the ground's centre, reads the
// track's "edinfo", removes what an interrupted save left in its home folder, and takes
// the first ground snapshot. seed starts the editor's own random generator.
void editor_state_attach(Editor *ed, Track *track, uint32_t seed);
void editor_state_release(Editor *ed);
// A copy of an editor working on another track of the same ground (the records' values
// point into their own editor).
void editor_state_copy(Editor *to, const Editor *from, Track *track);
// Entering the editor's view: what changed the ground meanwhile (a race's ruts) becomes the
// strokes' base and a snapshot, and the painted detail is noted again.
void editor_state_enter(Editor *ed);

// The world units one window pixel spans, the pick distance u and the pick radius r.
float editor_units_per_pixel(const Editor *ed);
float editor_pick_distance(const Editor *ed);
// The brush's actual radius R (world units) and strength S.
float editor_actual_radius(const Editor *ed);
float editor_actual_strength(const Editor *ed);
// Whether a control is on the panel with the current tool.
int editor_control_shown(int control, int tool);

// The pointer moved to window pixel (x, y): its ground position follows, and a view held
// with cursor-right moves against it.
void editor_pointer(Editor *ed, int x, int y);
// A key or pointer button outside the panel; 1 when the editor consumed it.
int editor_state_key(Editor *ed, uint32_t code, int pressed, const EditorKeys &keys);
// One tick: the held stroke or drag.
void editor_state_tick(Editor *ed);

// The panel: a button pressed, or a slider or choice changed by its widget.
void editor_button(Editor *ed, int control);
void editor_control_changed(Editor *ed, int control);
void editor_select_tool(Editor *ed, int tool);
// Backspace and "z".
void editor_undo_ground(Editor *ed);
void editor_undo_objects(Editor *ed);
