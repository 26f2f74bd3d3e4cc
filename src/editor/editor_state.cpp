// The editor's frame: controls, view, keys, the per-tick strokes and drags, undo and Save.
#include "editor/editor_state.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "editor/editor_pov.h"
#include "editor/editor_save.h"
#include "editor/editor_tilemap.h"
#include "platform/log.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

// Shared by every editor; its ground_changed hook is called only when it has been set.
EditorHooks g_editor_hooks;

namespace {

// Indexed by tool number, so the order must match the tool numbers; set_defaults gives controls 0
// .. TOOL_COUNT-1 these labels as buttons.
const char *const kToolLabels[TOOL_COUNT] = {
    "Raise",          "Lower",        "Smooth",          "Smudge",
    "Snap",           "Gradient Linear Paint", "Gradient Linear Add", "Gradient Radial Paint",
    "Gradient Radial Add", "Gradient Placement", "Gradient Edit", "Timing Gate",
    "Billboards",     "Statues",      "Tilemap Edit",    "Decals"};
const char *const kSubModes[] = {"Assign", "Raise Only", "Lower Only"};
const char *const kSegmentTypes[] = {"Line", "Curve"};
const char *const kOrientations[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char *const kNoYes[] = {"No", "Yes"};
// Each count must equal its array's length, because the choice widgets index the strings with it.
const ChoiceList kSubModeList = {kSubModes, 3};
const ChoiceList kSegmentList = {kSegmentTypes, 2};
const ChoiceList kOrientationList = {kOrientations, 5};
const ChoiceList kNoYesList = {kNoYes, 2};

// The generator the decal and tile tools draw from (they take a plain function); points at
// the editor being driven while one of its entry points runs.
std::mt19937 *s_random = nullptr;
// mt19937 yields 32 bits, so shifting right by 17 leaves 15 bits. Outside an entry point, when no
// generator is set, the result is 0.
int editor_random() {
    return s_random ? (int)((*s_random)() >> 17) : 0; // 0 .. 32767
}

void button(SettingRecord *r, const char *label) {
    *r = SettingRecord();
    r->kind = SETTING_INT;
    r->label = label;
    r->value = nullptr; // a button holds nothing
}

// The record points into ed->number, so a copied Editor must point its records at its own numbers
// again (see editor_state_copy).
void slider(Editor *ed, int k, const char *label, double value, double lo, double hi,
            double step) {
    SettingRecord *r = &ed->control[k];
    *r = SettingRecord();
    r->kind = SETTING_NUMBER;
    r->label = label;
    r->value = &ed->number[k];
    r->step = step, r->min = lo, r->max = hi;
    ed->number[k] = value;
}

void choice(Editor *ed, int k, const char *label, const ChoiceList *list, int value) {
    SettingRecord *r = &ed->control[k];
    *r = SettingRecord();
    r->kind = SETTING_CHOICE;
    r->label = label;
    r->value = &ed->choice[k];
    r->choices = list;
    ed->choice[k] = value;
}

void set_defaults(Editor *ed) {
    for (int k = 0; k < TOOL_COUNT; k++) button(&ed->control[k], kToolLabels[k]);
    choice(ed, CONTROL_SUBMODE, "SubMode", &kSubModeList, 0);
    button(&ed->control[CONTROL_SAVE], "Save");
    slider(ed, CONTROL_ZOOM, "Zoom", 1, -3, 8, 0.125);
    slider(ed, CONTROL_STRENGTH, "Strength", 3, -5, 5, 0.25);
    slider(ed, CONTROL_FOCUS, "Focus", 0.5, 0, 1, 0.03125);
    slider(ed, CONTROL_RADIUS, "Radius", 64, 1, 128, 1);
    slider(ed, CONTROL_BILLBOARD_SPACING, "Spacing", 1, 0.25, 1000, 0.25);
    slider(ed, CONTROL_HEIGHT, "Height", 0, -50, 50, 0.25);
    button(&ed->control[CONTROL_NEW_GRADIENT], "New Gradient");
    button(&ed->control[CONTROL_COPY_GRADIENT], "Copy Gradient");
    choice(ed, CONTROL_SEGMENT_TYPE, "Segment Type", &kSegmentList, 0);
    slider(ed, CONTROL_GRANULARITY, "Granularity", 0, 0, 1, 0.0625);
    button(&ed->control[CONTROL_SET_FROM_TERRAIN], "Set From Terrain");
    button(&ed->control[CONTROL_FLATTEN], "Flatten");
    slider(ed, CONTROL_TILE, "Tile", 0, 0, 255, 1);
    slider(ed, CONTROL_DECAL_SPACING, "Spacing", 0.75, 0.25, 4, 0.0625);
    // Choice 2 is "Flow" in kOrientations.
    choice(ed, CONTROL_ORIENTATION, "Orientation", &kOrientationList, 2);
    choice(ed, CONTROL_HIDE_DIFFERENT, "Hide different", &kNoYesList, 0);
}

Terrain *terrain_of(Editor *ed) {
    return &ed->track->terrain;
}

float view_span(const Editor *ed) {
    // Zoom is a power of two: zoom 1 on an extent of 1024 gives a span of 512 world units across
    // the window's height.
    return ed->track->terrain.extent / std::exp2((float)ed->number[CONTROL_ZOOM]);
}

void update_pointer_world(Editor *ed) {
    float k = editor_units_per_pixel(ed);
    // The pointer's pixel offset from the window's centre is scaled to world units and added to
    // the view centre. For example, with k 1, width 800 and pointer x 300, px is cx - 100.
    ed->px = (float)(ed->pointer_px - ed->width * 0.5f) * k + ed->cx;
    ed->pz = (float)(ed->pointer_py - ed->height * 0.5f) * k + ed->cz;
}

Gradient *selected_gradient(Editor *ed) {
    // Returns nullptr for -1 and for any index past the list.
    if (ed->gradient < 0 || ed->gradient >= (int)ed->gradients.size()) return nullptr;
    return &ed->gradients[(size_t)ed->gradient];
}

// Grows the rectangle by one sample on each side, clamped to 0 .. samples_per_side-1.
CellRect widened(const Terrain *t, CellRect r) {
    int last = t->samples_per_side - 1;
    r.i0 = std::max(r.i0 - 1, 0), r.j0 = std::max(r.j0 - 1, 0);
    r.i1 = std::min(r.i1 + 1, last), r.j1 = std::min(r.j1 + 1, last);
    return r;
}

// Statues and billboards standing on samples of r follow the ground's new height.
void replace_objects(Editor *ed, const CellRect &r) {
    Terrain *t = terrain_of(ed);
    TrackObjects *o = &ed->track->objects;
    float sp = t->spacing;
    // Sample indices become world coordinates through the sample spacing; the bounds are
    // inclusive.
    float x0 = (float)r.i0 * sp, x1 = (float)r.i1 * sp, z0 = (float)r.j0 * sp, z1 = (float)r.j1 * sp;
    auto inside = [&](float x, float z) { return x >= x0 && x <= x1 && z >= z0 && z <= z1; };
    int moved = 0;
    for (Statue &s : o->statues)
        if (inside(s.x, s.z)) {
            statue_place(&s, t);
            moved = 1;
        }
    // The statue grid is rebuilt only when some statue was moved.
    if (moved) statue_grid_rebuild(o, t);
    // Starts at first_file_billboard, so the loader's own billboards keep their height.
    for (size_t k = (size_t)ed->track->first_file_billboard; k < o->billboards.size(); k++) {
        Billboard &b = o->billboards[k];
        if (inside(b.x, b.z)) b.y = terrain_height(t, b.x, b.z) + b.offset;
    }
}

void ground_changed(Editor *ed, const CellRect &r) {
    if (g_editor_hooks.ground_changed) g_editor_hooks.ground_changed(ed->track, r.i0, r.j0, r.i1, r.j1);
}

// The painted detail of rows j0..j1 of r, from the editor's note of it.
std::vector<int16_t> detail_rows(const Editor *ed, const CellRect &r, int j0, int j1) {
    // The detail holds three values per sample, row after row of n samples; this copies columns i0
    // .. i1 of each row in j0 .. j1.
    int n = ed->track->terrain.samples_per_side;
    std::vector<int16_t> d;
    d.reserve((size_t)(r.i1 - r.i0 + 1) * (size_t)(j1 - j0 + 1) * 3);
    for (int j = j0; j <= j1; j++) {
        const int16_t *row = &ed->detail[3 * ((size_t)j * n + (size_t)r.i0)];
        d.insert(d.end(), row, row + 3 * (r.i1 - r.i0 + 1));
    }
    return d;
}

// Relights r keeping the painted detail. A large rectangle is split by rows between two
// threads: each sample's light reads only heights and writes only its own shading, so the
// result is the serial one.
void relight(Editor *ed, const CellRect &r) {
    Terrain *t = terrain_of(ed);
    // Noted on entering the view, or here for the first stroke of an editor driven without
    // one (tests, tools): not at load, where most tracks are never edited.
    if (ed->detail.empty()) {
        int last = t->samples_per_side - 1;
        terrain_note_detail(t, 0, 0, last, last, &ed->detail);
    }
    long samples = (long)(r.i1 - r.i0 + 1) * (long)(r.j1 - r.j0 + 1);
    // Under 65536 samples (smaller than 256 × 256), or with fewer than two hardware threads, the
    // rows are relit on this thread.
    if (samples < (1L << 16) || std::thread::hardware_concurrency() < 2) {
        terrain_relight_keeping(t, r.i0, r.j0, r.i1, r.j1, detail_rows(ed, r, r.j0, r.j1));
        return;
    }
    // Each half's detail is copied before the worker starts. The worker relights rows mid+1 .. j1
    // while this thread does j0 .. mid, and the join keeps t, r and high alive for the worker's
    // references.
    int mid = (r.j0 + r.j1) / 2;
    std::vector<int16_t> low = detail_rows(ed, r, r.j0, mid), high = detail_rows(ed, r, mid + 1, r.j1);
    std::thread worker([&] { terrain_relight_keeping(t, r.i0, mid + 1, r.i1, r.j1, high); });
    terrain_relight_keeping(t, r.i0, r.j0, r.i1, mid, low);
    worker.join();
}

// One application of the held brush or Snap at the pointer, with the bookkeeping after it:
// the shading relit keeping its painted colours, the undo ring told, objects re-placed.
void apply_stroke(Editor *ed) {
    Terrain *t = terrain_of(ed);
    Brush &b = ed->brush;
    // The brush is filled from the controls on every application, so a change of slider during a
    // hold takes effect at the next stroke.
    b.x = ed->px, b.z = ed->pz;
    b.radius = editor_actual_radius(ed);
    b.focus = (float)ed->number[CONTROL_FOCUS];
    b.strength = editor_actual_strength(ed);
    b.submode = ed->choice[CONTROL_SUBMODE];
    b.gradient = selected_gradient(ed);
    CellRect cells = ed->tool == TOOL_SNAP ? snap_cells(t, b.x, b.z, b.strength) : brush_cells(t, b);
    // An empty rectangle means the brush covers no sample.
    if (cells.i1 < cells.i0 || cells.j1 < cells.j0) return;
    CellRect wide = widened(t, cells);
    CellRect visited;
    // undo.base is the ground snapshotted at the press; the brush and Snap read it as the heights
    // before the stroke.
    int did = ed->tool == TOOL_SNAP ? snap_apply(t, ed->undo.base.data(), b.x, b.z, b.strength, &visited)
                                    : brush_apply(t, ed->undo.base.data(), &b, &visited);
    // With no sample changed, there is no relighting, no undo note, no status and no hook.
    if (!did) return;
    // Relighting, the undo note, object placement and the hook all use the widened rectangle, not
    // just the samples changed.
    relight(ed, wide);
    ground_undo_note(&ed->undo, t, wide);
    ed->status = "Update needed!";
    replace_objects(ed, wide);
    ground_changed(ed, wide);
}

int history_kind_of_tool(int tool) {
    switch (tool) {
    case TOOL_GRADIENT_PLACEMENT:
    case TOOL_GRADIENT_EDIT: return HISTORY_GRADIENTS;
    case TOOL_TIMING_GATE: return HISTORY_GATES;
    case TOOL_BILLBOARDS: return HISTORY_BILLBOARDS;
    case TOOL_STATUES: return HISTORY_STATUES;
    case TOOL_TILEMAP_EDIT: return HISTORY_TILEMAP;
    case TOOL_DECALS: return HISTORY_DECALS;
    }
    // Returns -1 for the brush tools, which keep their ground undo instead of the object history.
    return -1;
}

void begin_change(Editor *ed, int kind) {
    history_begin(&ed->history, kind, ed->track, ed->gradients, ed->gradient);
}

void end_change(Editor *ed) {
    history_end(&ed->history, ed->track, ed->gradients);
}

DecalOptions decal_options(const Editor *ed) {
    DecalOptions o;
    o.spacing = (float)ed->number[CONTROL_DECAL_SPACING];
    o.orientation = ed->choice[CONTROL_ORIENTATION];
    o.hide_different = ed->choice[CONTROL_HIDE_DIFFERENT];
    return o;
}

int is_brush_tool(int tool) {
    // Depends on the tool numbering: every brush tool comes before Gradient Placement.
    return tool <= TOOL_GRADIENT_RADIAL_ADD; // Raise .. Smudge, Snap and the four painters
}

// A press of cursor-left outside the panel.
void press(Editor *ed) {
    Track *track = ed->track;
    // Objects are picked within half the pick distance.
    float r = editor_pick_distance(ed) * 0.5f;
    ed->held = 1;
    ed->held_ticks = 0;
    if (is_brush_tool(ed->tool)) {
        // Only Raise .. Snap snapshot the ground at the press; the four gradient painters do not.
        if (ed->tool <= TOOL_SNAP) ground_undo_snapshot(&ed->undo, terrain_of(ed));
        // Smudge keeps the press point as its anchor for the whole hold.
        if (ed->tool == TOOL_SMUDGE) ed->brush.anchor[0] = ed->px, ed->brush.anchor[1] = ed->pz;
        ed->brush.tool = ed->tool;
        return;
    }
    // Every non-brush tool opens a history step here, Tilemap Edit included; release closes it.
    begin_change(ed, history_kind_of_tool(ed->tool));
    switch (ed->tool) {
    case TOOL_GRADIENT_PLACEMENT: {
        if (!selected_gradient(ed)) {
            ed->drag = 0;
            break;
        }
        int before = ed->gradient;
        ed->drag = gradient_placement_press(ed->gradients, &ed->gradient, ed->px, ed->pz, r);
        // The edited point is dropped when nothing was grabbed or another gradient became
        // selected.
        if (ed->drag == 0 || ed->gradient != before) ed->point = -1;
        break;
    }
    case TOOL_GRADIENT_EDIT: {
        Gradient *g = selected_gradient(ed);
        ed->drag = g ? gradient_edit_press(g, &ed->point, ed->px, ed->pz, r) : 0;
        // The Segment Type control is set to match the point just picked.
        if (g && ed->point >= 0 && ed->point < (int)g->points.size())
            ed->choice[CONTROL_SEGMENT_TYPE] = g->points[(size_t)ed->point].segment;
        break;
    }
    case TOOL_TIMING_GATE: gate_press(track, &ed->picks, ed->px, ed->pz, r); break;
    case TOOL_BILLBOARDS: {
        float h = (float)ed->number[CONTROL_HEIGHT];
        billboard_press(track, &ed->picks, ed->px, ed->pz, r, &h);
        // billboard_press may replace the height with the picked billboard's offset, and the
        // control shows it.
        ed->number[CONTROL_HEIGHT] = h;
        break;
    }
    case TOOL_STATUES: statue_press(track, &ed->picks, ed->px, ed->pz, r); break;
    case TOOL_DECALS:
        decal_press(terrain_of(ed), &ed->decal_picks, ed->px, ed->pz, r, decal_options(ed),
                    editor_random);
        break;
    }
}

void release(Editor *ed) {
    // A release without a press does nothing, so end_change runs only after begin_change.
    if (!ed->held) return;
    ed->held = 0;
    // Snapshotting again at release makes the undo base the ground as the stroke left it.
    if (ed->tool <= TOOL_SNAP) ground_undo_snapshot(&ed->undo, terrain_of(ed));
    if (ed->tool == TOOL_GRADIENT_PLACEMENT) {
        Gradient *g = selected_gradient(ed);
        if (g) gradient_placement_release(g, ed->drag);
    }
    ed->drag = 0;
    ed->picks.drag = 0;
    ed->decal_picks.drag = 0;
    end_change(ed);
}

// The held button's work on this tick.
void drag(Editor *ed) {
    Track *track = ed->track;
    // t is 0 on the first tick after a press, so Snap and the brushes act at once, then every 16
    // or 32 ticks.
    long t = ed->held_ticks++;
    switch (ed->tool) {
    case TOOL_SNAP:
        if (t % 16 == 0) apply_stroke(ed);
        return;
    case TOOL_GRADIENT_PLACEMENT: {
        Gradient *g = selected_gradient(ed);
        if (g && ed->drag) gradient_placement_drag(g, ed->drag, ed->px, ed->pz);
        return;
    }
    case TOOL_GRADIENT_EDIT: {
        Gradient *g = selected_gradient(ed);
        if (g && ed->drag == 1)
            gradient_edit_drag(g, &ed->point, &ed->drag, ed->px, ed->pz,
                               (float)ed->number[CONTROL_GRANULARITY]);
        return;
    }
    case TOOL_TIMING_GATE:
        gate_drag(track, ed->picks, ed->px, ed->pz, editor_pick_distance(ed) * 0.5f);
        return;
    case TOOL_BILLBOARDS:
        billboard_drag(track, &ed->picks, ed->px, ed->pz,
                       (float)ed->number[CONTROL_BILLBOARD_SPACING], editor_pick_distance(ed) * 0.5f);
        return;
    case TOOL_STATUES: statue_drag(track, ed->picks, ed->px, ed->pz); return;
    case TOOL_TILEMAP_EDIT:
        if (t % 32 == 0) {
            Terrain *ter = terrain_of(ed);
            CellRect relight;
            // The tile is clamped to the table; with no tiles it is 0.
            int tile = std::min((int)ed->number[CONTROL_TILE], std::max(ter->tile_count - 1, 0));
            tilemap_paint(ter, ed->px, ed->pz, editor_actual_radius(ed), tile, editor_random, &relight);
            // Only the hook is told about a tilemap change, and only when the paint reports a
            // non-empty rectangle.
            if (relight.i1 >= relight.i0) ground_changed(ed, relight);
        }
        return;
    case TOOL_DECALS:
        decal_drag(terrain_of(ed), &ed->decal_picks, ed->px, ed->pz, decal_options(ed), editor_random);
        return;
    default:
        if (t % 32 == 0) apply_stroke(ed);
        return;
    }
}

// The tool keys of Billboards, Statues and Decals.
int object_key(Editor *ed, uint32_t code) {
    Track *track = ed->track;
    float r = editor_pick_distance(ed) * 0.5f;
    // Both 'x' and DEL (127) delete.
    int remove = code == 'x' || code == 127;
    if (ed->tool == TOOL_BILLBOARDS && remove) {
        begin_change(ed, HISTORY_BILLBOARDS);
        billboard_delete(track, &ed->picks, ed->px, ed->pz, r);
    } else if (ed->tool == TOOL_STATUES && (remove || code == 'd')) {
        begin_change(ed, HISTORY_STATUES);
        if (remove)
            statue_delete(track, &ed->picks, ed->px, ed->pz, r);
        else
            statue_copy(track, ed->picks, ed->px, ed->pz);
    } else if (ed->tool == TOOL_DECALS && (remove || code == 'd' || code == 'X')) {
        begin_change(ed, HISTORY_DECALS);
        DecalOptions o = decal_options(ed);
        if (code == 'd')
            decal_add_spaced(terrain_of(ed), &ed->decal_picks, ed->px, ed->pz, o, editor_random);
        else
            decal_delete_within(terrain_of(ed), &ed->decal_picks, ed->px, ed->pz,
                                code == 'X' ? 50 : r, o);
    } else {
        // Any other key opens no history step and counts as not handled here.
        return 0;
    }
    end_change(ed);
    return 1;
}

} // namespace

void editor_state_attach(Editor *ed, Track *track, uint32_t seed) {
    *ed = Editor();
    ed->track = track;
    // The same seed gives the same decal and tile randomness, so runs repeat.
    ed->random.seed(seed);
    set_defaults(ed);
    const Terrain *t = &track->terrain;
    // The view starts centred on the ground.
    ed->cx = ed->cz = t->extent * 0.5f;
    ground_undo_attach(&ed->undo, t);
    // A save cut short by a crash may have left temporaries in the home copy.
    const char *home = search_folder(0);
    if (home && track->folder[0]) {
        std::string folder = std::string(home) + track->folder;
        int n = atomic_remove_leftovers(folder.c_str());
        if (n > 0) log_printf("Editor: removed %d files an interrupted save left in %s\n", n, folder.c_str());
    }
    std::string path = std::string("@") + track->folder + "/edinfo";
    if (VFile *vf = vfile_open(path.c_str(), "rb")) {
        // edinfo is optional: without it there are no gradients and the selection keeps its
        // default.
        ed->gradient = edinfo_scan(vf, &ed->gradients);
        vfile_close(vf);
    }
}

void editor_state_release(Editor *ed) {
    *ed = Editor();
}

void editor_state_copy(Editor *to, const Editor *from, Track *track) {
    *to = *from;
    to->track = track;
    // The copied records still point at from's numbers and choices; only number and choice records
    // are repointed, and buttons keep their null value.
    for (int k = 0; k < CONTROL_COUNT; k++) {
        SettingRecord &r = to->control[k];
        if (r.kind == SETTING_NUMBER) r.value = &to->number[k];
        if (r.kind == SETTING_CHOICE) r.value = &to->choice[k];
    }
}

void editor_state_enter(Editor *ed) {
    if (!ed->track) return;
    Terrain *t = terrain_of(ed);
    int last = t->samples_per_side - 1;
    size_t count = (size_t)(last + 1) * (size_t)(last + 1);
    // If the ground changed while outside the editor, the whole grid is noted as one undo step and
    // becomes the new base. An undo base of another size is left alone.
    if (ed->undo.base.size() == count &&
        memcmp(ed->undo.base.data(), t->heights, count * sizeof(float)) != 0) {
        ground_undo_note(&ed->undo, t, CellRect{0, 0, last, last});
        ground_undo_snapshot(&ed->undo, t);
    }
    // The painted detail is noted on every entry, so relighting keeps colours painted since the
    // last one.
    terrain_note_detail(t, 0, 0, last, last, &ed->detail);
}

float editor_units_per_pixel(const Editor *ed) {
    return view_span(ed) / (float)std::max(ed->height, 1);
}

float editor_pick_distance(const Editor *ed) {
    // One percent of the view span, but never under one unit: a span of 512 gives 5.12, so objects
    // are picked within 2.56.
    return std::max(view_span(ed) * 0.01f, 1.0f);
}

float editor_actual_radius(const Editor *ed) {
    // The Radius control is in screen pixels; this turns it into world units at the current zoom.
    return (float)ed->number[CONTROL_RADIUS] * editor_units_per_pixel(ed);
}

float editor_actual_strength(const Editor *ed) {
    // Strength is a power of two: 3 gives 8 and -5 gives 1/32.
    return std::exp2((float)ed->number[CONTROL_STRENGTH]);
}

int editor_control_shown(int control, int tool) {
    if (control < 0 || control >= CONTROL_COUNT) return 0;
    // Every control up to CONTROL_RADIUS shows with every tool.
    if (control <= CONTROL_RADIUS) return 1;
    switch (control) {
    case CONTROL_BILLBOARD_SPACING:
    case CONTROL_HEIGHT: return tool == TOOL_BILLBOARDS;
    case CONTROL_NEW_GRADIENT:
    case CONTROL_COPY_GRADIENT: return tool == TOOL_GRADIENT_PLACEMENT;
    case CONTROL_SEGMENT_TYPE:
    case CONTROL_GRANULARITY:
    case CONTROL_SET_FROM_TERRAIN:
    case CONTROL_FLATTEN: return tool == TOOL_GRADIENT_EDIT;
    case CONTROL_TILE: return tool == TOOL_TILEMAP_EDIT;
    // Any later control not named above shows only with Decals.
    default: return tool == TOOL_DECALS;
    }
}

void editor_pointer(Editor *ed, int x, int y) {
    if (!ed->track) return;
    // While the right button is held, the view centre moves against the pointer, so the ground
    // under the pointer follows it.
    if (ed->view_drag) {
        float k = editor_units_per_pixel(ed);
        ed->cx -= (float)(x - ed->view_drag_px) * k;
        ed->cz -= (float)(y - ed->view_drag_py) * k;
        ed->view_drag_px = x, ed->view_drag_py = y;
    }
    ed->pointer_px = x, ed->pointer_py = y;
    update_pointer_world(ed);
}

void editor_select_tool(Editor *ed, int tool) {
    if (tool < 0 || tool >= TOOL_COUNT) return;
    // Changing tool snapshots the ground, so the next brush undo goes back to the ground as it is
    // at the switch.
    ground_undo_snapshot(&ed->undo, terrain_of(ed));
    ed->tool = tool;
}

void editor_undo_ground(Editor *ed) {
    Terrain *t = terrain_of(ed);
    CellRect back;
    if (!ground_undo_back(&ed->undo, t, &back)) {
        ed->status = "No more undo levels!";
        return;
    }
    // The ground's range still covers every height it held.
    for (int j = back.j0; j <= back.j1; j++)
        for (int i = back.i0; i <= back.i1; i++) {
            // Heights are stored row after row, with samples_per_side samples per row.
            float h = t->heights[i + (long)j * t->samples_per_side];
            t->min_height = std::min(t->min_height, h), t->max_height = std::max(t->max_height, h);
        }
    // Objects standing on the restored rectangle return to the ground's restored height.
    replace_objects(ed, back);
    ground_changed(ed, back);
    ed->status = "Undo!";
}

void editor_undo_objects(Editor *ed) {
    int kind = history_undo(&ed->history, ed->track, &ed->gradients, &ed->gradient);
    if (kind < 0) {
        ed->status = "No more undo levels!";
        return;
    }
    // Undoing a gradient change may remove the edited point, so it is dropped.
    if (kind == HISTORY_GRADIENTS) ed->point = -1;
    // Selections may name objects that are gone now.
    ed->picks = ObjectPicks();
    ed->decal_picks = DecalPicks();
    ed->status = "Undo!";
}

void editor_button(Editor *ed, int control) {
    if (control >= 0 && control < TOOL_COUNT) {
        editor_select_tool(ed, control);
        return;
    }
    Gradient *g = selected_gradient(ed);
    switch (control) {
    // Save opens no history step, and its result shows only in the status.
    case CONTROL_SAVE: editor_save(ed->track, ed->gradients, &ed->status); return;
    case CONTROL_NEW_GRADIENT:
        begin_change(ed, HISTORY_GRADIENTS);
        ed->gradient = gradient_new(&ed->gradients, ed->cx, ed->cz);
        ed->point = -1;
        break;
    case CONTROL_COPY_GRADIENT:
        if (!g) {
            ed->status = "No gradient selected";
            return;
        }
        begin_change(ed, HISTORY_GRADIENTS);
        ed->gradient = gradient_copy(&ed->gradients, ed->gradient);
        ed->point = -1;
        break;
    case CONTROL_FLATTEN:
    case CONTROL_SET_FROM_TERRAIN:
        // Without a selected gradient, Flatten and Set From Terrain do nothing and set no status.
        if (!g) return;
        begin_change(ed, HISTORY_GRADIENTS);
        if (control == CONTROL_FLATTEN)
            gradient_flatten(g);
        else
            gradient_set_from_terrain(g, terrain_of(ed), ed->undo.base.data());
        ed->point = -1;
        break;
    // Other controls open no history step.
    default: return;
    }
    end_change(ed);
}

void editor_control_changed(Editor *ed, int control) {
    // Moving the Height slider changes the selected billboard as one undo step.
    if (control == CONTROL_HEIGHT) {
        begin_change(ed, HISTORY_BILLBOARDS);
        billboard_set_height(ed->track, ed->picks, (float)ed->number[CONTROL_HEIGHT]);
        end_change(ed);
    } else if (control == CONTROL_SEGMENT_TYPE) {
        Gradient *g = selected_gradient(ed);
        if (!g || ed->point < 0 || ed->point >= (int)g->points.size()) return;
        begin_change(ed, HISTORY_GRADIENTS);
        // Choice 0 is Line, any other is Curve.
        g->points[(size_t)ed->point].segment = ed->choice[CONTROL_SEGMENT_TYPE] ? SEGMENT_CURVE : SEGMENT_LINE;
        end_change(ed);
    } else if (control == CONTROL_TILE) {
        // The slider reaches 255; the table may be shorter.
        int last = std::max(terrain_of(ed)->tile_count - 1, 0);
        // The slider can reach 255, but the value is capped at the last tile of the table.
        if (ed->number[CONTROL_TILE] > last) ed->number[CONTROL_TILE] = last;
    } else if (control == CONTROL_ZOOM) {
        // Zoom changes the units per pixel, so the pointer's world position is computed again.
        update_pointer_world(ed);
    }
}

int editor_state_key(Editor *ed, uint32_t code, int pressed, const EditorKeys &keys) {
    if (!ed->track) return 0;
    // editor_random draws from this editor's generator while the key is handled.
    s_random = &ed->random;
    // A key bound to 0 never matches.
    auto is = [](uint32_t c, uint32_t key) { return key != 0 && c == key; };
    if (is(code, keys.cursor_left)) {
        if (pressed)
            press(ed);
        else
            release(ed);
        return 1;
    }
    if (is(code, keys.cursor_right)) {
        ed->view_drag = pressed;
        // The pan starts from where the pointer is now.
        ed->view_drag_px = ed->pointer_px, ed->view_drag_py = ed->pointer_py;
        return 1;
    }
    // Releases of keys other than the two buttons are not handled.
    if (!pressed) return 0;
    // Every code below 256 except tab is shown in the status, even when it does nothing.
    if (code < 256 && code != '\t') {
        char text[48];
        if (code >= 0x20 && code < 0x7f)
            snprintf(text, sizeof text, "Pressed 0x%02x ('%c')", (unsigned)code, (char)code);
        else
            snprintf(text, sizeof text, "Pressed 0x%02x", (unsigned)code);
        ed->status = text;
    }
    // Each arrow key moves the view by a quarter of its span.
    float step = view_span(ed) * 0.25f;
    double &zoom = ed->number[CONTROL_ZOOM];
    double &strength = ed->number[CONTROL_STRENGTH];
    if (is(code, keys.left)) {
        ed->cx -= step;
    } else if (is(code, keys.right)) {
        ed->cx += step;
    } else if (is(code, keys.up)) {
        ed->cz -= step;
    } else if (is(code, keys.down)) {
        ed->cz += step;
    } else if (code == '-') {
        // The key limits match the sliders: zoom -3 .. 8, strength -5 .. 5.
        zoom = std::max(zoom - 0.5, -3.0);
    } else if (code == '=') {
        zoom = std::min(zoom + 0.5, 8.0);
    } else if (code == '[') {
        strength = std::max(strength - 0.25, -5.0);
    } else if (code == ']') {
        strength = std::min(strength + 0.25, 5.0);
    } else if (code >= '1' && code <= '9') {
        // '1' gives Smooth, and so on to '9', which gives Timing Gate.
        static const int kDigitTools[9] = {TOOL_SMOOTH,
                                           TOOL_SNAP,
                                           TOOL_GRADIENT_LINEAR_PAINT,
                                           TOOL_GRADIENT_LINEAR_ADD,
                                           TOOL_GRADIENT_RADIAL_PAINT,
                                           TOOL_GRADIENT_RADIAL_ADD,
                                           TOOL_GRADIENT_PLACEMENT,
                                           TOOL_GRADIENT_EDIT,
                                           TOOL_TIMING_GATE};
        editor_select_tool(ed, kDigitTools[code - '1']);
    } else if (code == 8) {
        editor_undo_ground(ed);
    } else if (code == 'z') {
        editor_undo_objects(ed);
    } else if (code == 'u') {
        ground_undo_snapshot(&ed->undo, terrain_of(ed));
    } else if (code == 's') {
        editor_button(ed, CONTROL_SAVE);
    } else if (code == 'p') {
        editor_export_pov(ed->track, &ed->status);
    } else if (code == 'f') {
        editor_button(ed, CONTROL_FLATTEN);
    } else if (!object_key(ed, code)) {
        // A key this code does not use still counts as handled when it is below 256, except tab
        // and Esc (27).
        return code < 256 && code != '\t' && code != 27;
    }
    // A handled key may have moved or zoomed the view, so the pointer's world position is computed
    // again.
    update_pointer_world(ed);
    return 1;
}

void editor_state_tick(Editor *ed) {
    if (!ed->track) return;
    s_random = &ed->random;
    // The pointer's world position is refreshed before the drag, so a held tool follows view
    // changes even when the mouse stands still.
    update_pointer_world(ed);
    if (ed->held) drag(ed);
}
