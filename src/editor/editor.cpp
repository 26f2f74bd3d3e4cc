// The track editor in the game: the loaded track's editor, its keys through the panel's
// widgets, and the top-down view with overlays and the panel.
#include "editor/editor.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "platform/log.h"
#include "render/gl_api.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_hooks.h"
#include "ui/font.h"
#include "ui/ui_gl.h"
#include "ui/widgets.h"

#include <cmath>
#include <cstdio>

namespace {

// The editor of the loaded track: made by the track hook at load_track's end (with
// "--editor" only), released at unload_track; valid while attached is set.
Editor g_editor;
int g_attached = 0;
// The panel's widgets, rebuilt from the controls before each use; their hit rectangles and
// slider bars are where the panel last drew them.
WidgetItem g_items[CONTROL_COUNT];

// Called through the track hook at the end of load_track. The editor state gets the track and the
// fixed seed given here, and the log line reports how many gradients it holds.
void attach(Track *track) {
    editor_state_attach(&g_editor, track, 5489u);
    g_attached = 1;
    log_printf("Editor attached to '%s': %d gradients\n", track->folder, (int)g_editor.gradients.size());
}

// Only the track the editor was attached to releases it, so an unload of any other track leaves
// the editor as it is.
void release(Track *track) {
    if (!g_attached || g_editor.track != track) return;
    editor_state_release(&g_editor);
    g_attached = 0;
}

// Installed as the editor hook for edited ground: it hands the changed cell rectangle (i0, j0 to
// i1, j1) to the terrain, so the terrain can bring that part of its heights up to date.
void ground_changed(Track *track, int i0, int j0, int i1, int j1) {
    terrain_heights_edited(&track->terrain, i0, j0, i1, j1);
}

// Points each widget at its control's record, so a widget change writes the control's value in
// place. Choice controls get the texts, count and int index, number controls get the double value,
// and every other kind (buttons) gets neither. Hit rectangles are zeroed first, so a control
// missing from the current layout cannot be hit.
void sync_items(const std::vector<PanelRow> &rows) {
    for (int k = 0; k < CONTROL_COUNT; k++) {
        const SettingRecord &r = g_editor.control[k];
        WidgetItem &w = g_items[k];
        w.label = r.label;
        w.choices = r.kind == SETTING_CHOICE ? r.choices->texts : nullptr;
        w.choice_count = r.kind == SETTING_CHOICE ? r.choices->count : 0;
        w.index = r.kind == SETTING_CHOICE ? (int *)r.value : nullptr;
        w.value = r.kind == SETTING_NUMBER ? (double *)r.value : nullptr;
        w.step = r.step, w.minimum = r.min, w.maximum = r.max;
        w.hit = WidgetRect{0, 0, 0, 0};
    }
    // Only control rows carry a widget, so only they set a hit rectangle; info and status rows
    // stay unhittable.
    for (const PanelRow &row : rows)
        if (row.kind == ROW_CONTROL)
            g_items[row.control].hit = WidgetRect{row.left, row.top, row.right, row.bottom};
}

// Copies the widget key bindings into the editor's own key set, field by field in this order.
EditorKeys editor_keys() {
    const WidgetKeys &k = g_widget_keys;
    return EditorKeys{k.left, k.right, k.up, k.down, k.cursor_left, k.cursor_right};
}

// A press while the pointer is over the panel: the row's widget takes it.
int panel_key(const std::vector<PanelRow> &rows, uint32_t code) {
    // Away from a control row the answer is whether the panel covers the pointer, so a press on an
    // info row is still kept from the ground tools.
    int at = editor_panel_row_at(rows, g_pointer_x, g_pointer_y);
    if (at < 0 || rows[(size_t)at].kind != ROW_CONTROL) return editor_panel_covers(rows, g_pointer_x, g_pointer_y);
    int c = rows[(size_t)at].control;
    const SettingRecord &r = g_editor.control[c];
    WidgetItem *w = &g_items[c];
    if (r.kind == SETTING_CHOICE) {
        // The value is compared before and after, so a key that leaves it unchanged (say at a
        // slider's limit) does not report a change.
        int before = *w->index;
        choice_key(w, code);
        if (*w->index != before) editor_control_changed(&g_editor, c);
    } else if (r.kind == SETTING_NUMBER) {
        double before = *w->value;
        slider_key(w, code);
        if (*w->value != before) editor_control_changed(&g_editor, c);
    } else if (button_key(w, code)) {
        editor_button(&g_editor, c);
    }
    // Once the pointer is on a control row the press is consumed, even when the widget ignored the
    // key.
    return 1;
}

// ---- drawing ----

float g_top = 0; // the overlays' height: above the highest ground

// Every overlay vertex sits at the height g_top, so the outlines lie flat above the ground in the
// top-down view.
void vertex(float x, float z) {
    gl.Vertex3f(x, g_top, z);
}

// Draws a closed polygon of the given number of segments; with 12 segments the corners are 30
// degrees apart.
void circle(float x, float z, float radius, int segments) {
    gl.Begin(GL_LINE_LOOP);
    for (int k = 0; k < segments; k++) {
        float a = 6.2831853f * (float)k / (float)segments;
        vertex(x + radius * std::cos(a), z + radius * std::sin(a));
    }
    gl.End();
}

// An axis-aligned square outline whose sides are 2 * half long.
void square(float x, float z, float half) {
    gl.Begin(GL_LINE_LOOP);
    vertex(x - half, z - half), vertex(x + half, z - half);
    vertex(x + half, z + half), vertex(x - half, z + half);
    gl.End();
}

void line(float x0, float z0, float x1, float z1) {
    gl.Begin(GL_LINES);
    vertex(x0, z0), vertex(x1, z1);
    gl.End();
}

// Handle sizes follow editor_pick_distance: r is half of it, so the handles keep their size on
// screen as the view zooms.
void draw_overlays(const Editor &ed) {
    const Track *track = ed.track;
    const Terrain *t = &track->terrain;
    float u = editor_pick_distance(&ed), r = u * 0.5f;
    // Gradients: the line, its ends, and with Gradient Edit the selected profile's graph.
    for (size_t k = 0; k < ed.gradients.size(); k++) {
        const Gradient &g = ed.gradients[k];
        int selected = (int)k == ed.gradient;
        gl.Color4f(selected ? 1.0f : 0.6f, selected ? 0.9f : 0.6f, 0.1f, 1);
        line(g.x0, g.z0, g.x1, g.z1);
        square(g.x0, g.z0, r);
        circle(g.x1, g.z1, r, 12);
        // The profile graph is laid flat from the gradient's start, with distance along x and
        // height toward negative z. It is drawn only for the selected gradient, under Gradient
        // Edit, when it has points.
        if (selected && ed.tool == TOOL_GRADIENT_EDIT && !g.points.empty()) {
            float a0 = g.points.front().distance, a1 = g.points.back().distance;
            gl.Color4f(0.2f, 1, 1, 1);
            gl.Begin(GL_LINE_STRIP);
            // 65 samples span the first point's distance to the last; with distances 0 and 32 they
            // fall every 0.5.
            for (int s = 0; s <= 64; s++) {
                float d = a0 + (a1 - a0) * (float)s / 64;
                vertex(g.x0 + d, g.z0 - profile_height(g, d));
            }
            gl.End();
            for (size_t p = 0; p < g.points.size(); p++) {
                gl.Color4f((int)p == ed.point ? 1.0f : 0.2f, 1, (int)p == ed.point ? 0.2f : 1.0f, 1);
                square(g.x0 + g.points[p].distance, g.z0 - g.points[p].height, r);
            }
        }
    }
    // Timing gates: the half-disc riders pass, its handle.
    const TrackTiming &tm = track->timing;
    for (int k = 0; k < tm.checkpoint_count; k++) {
        const Checkpoint &c = tm.checkpoint[k];
        // The gate's direction is reduced to a unit vector in x and z; a direction with no
        // horizontal length falls back to +x.
        float dl = std::hypot(c.dir[0], c.dir[2]);
        float dx = dl > 0 ? c.dir[0] / dl : 1, dz = dl > 0 ? c.dir[2] / dl : 0;
        int selected = k == ed.picks.gate && ed.tool == TOOL_TIMING_GATE;
        gl.Color4f(1, selected ? 1.0f : 0.3f, 0.3f, 1);
        // The crossing line runs through the gate's position across its direction, radius to each
        // side. With direction (1, 0) it runs from (x, z + radius) to (x, z - radius).
        line(c.pos[0] - dz * c.radius, c.pos[2] + dx * c.radius, c.pos[0] + dz * c.radius,
             c.pos[2] - dx * c.radius);
        line(c.pos[0], c.pos[2], c.pos[0] + dx * c.radius, c.pos[2] + dz * c.radius);
        square(c.pos[0] + dx * c.radius, c.pos[2] + dz * c.radius, r);
    }
    const TrackObjects &o = track->objects;
    if (ed.tool == TOOL_STATUES) {
        for (size_t k = 0; k < o.statues.size(); k++) {
            const Statue &s = o.statues[k];
            int selected = (int)k == ed.picks.statue;
            gl.Color4f(selected ? 1.0f : 0.8f, selected ? 1.0f : 0.5f, 1, 1);
            circle(s.x, s.z, r, 10);
            if (s.angle < 3.25f) line(s.x, s.z, s.x - 4 * u * std::sin(s.angle), s.z - 4 * u * std::cos(s.angle));
        }
    }
    if (ed.tool == TOOL_BILLBOARDS) {
        // Only billboards from track->first_file_billboard onward are drawn and can show as
        // selected.
        for (size_t k = (size_t)track->first_file_billboard; k < o.billboards.size(); k++) {
            const Billboard &b = o.billboards[k];
            int selected = (int)k == ed.picks.billboard;
            gl.Color4f(selected ? 1.0f : 0.3f, 1, 0.3f, 1);
            square(b.x, b.z, r * 0.5f);
        }
    }
    if (ed.tool == TOOL_DECALS) {
        for (size_t k = 0; k < t->decals.size(); k++) {
            const Decal &d = t->decals[k];
            // Under the decal tool only the selected decal gets an outline.
            if ((int)k != ed.decal_picks.selected) continue;
            gl.Color4f(1, 0.5f, 1, 1);
            circle(d.x, d.z, r, 12);
            line(d.x, d.z, d.x - 4 * u * d.sin_angle, d.z - 4 * u * d.cos_angle);
        }
    }
    // The brush: its radius and the inner radius of full strength.
    if (ed.tool <= TOOL_GRADIENT_RADIAL_ADD || ed.tool == TOOL_TILEMAP_EDIT) {
        float radius = editor_actual_radius(&ed);
        gl.Color4f(1, 1, 1, 0.8f);
        circle(ed.px, ed.pz, radius, 48);
        if (ed.tool != TOOL_TILEMAP_EDIT) circle(ed.px, ed.pz, radius * (float)ed.number[CONTROL_FOCUS], 48);
    }
}

// The view is span world units tall, widened by the aspect ratio. At 0.5 units per pixel, 800 by
// 600 pixels, span is 300, half_h is 150 and half_w is 200.
void draw_ground(const Editor &ed, int width, int height) {
    Terrain *t = &ed.track->terrain;
    float span = editor_units_per_pixel(&ed) * (float)height;
    float half_w = span * 0.5f * (float)width / (float)height, half_h = span * 0.5f;
    // The camera sits 10 units above the highest ground, so all of it lies in front of the near
    // plane.
    g_top = t->max_height + 10;
    float pos[3] = {ed.cx, g_top, ed.cz}, dir[3] = {0, -1, 0};
    // The tracked GL state is forgotten here and again at the end, around the terrain's and the
    // overlays' own state changes.
    gl_state_forget();
    terrain_set_camera(t, pos, dir);
    terrain_update_textures(t);
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // The far plane reaches from the camera down past the lowest ground, with 20 units to spare.
    gl.Ortho(-half_w, half_w, -half_h, half_h, 0.5, (double)(g_top - t->min_height) + 20);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Translatef(0, 0, -1); // keeps the overlays just inside the near plane
    gl.Rotatef(90, 1, 0, 0); // looking straight down, world z down the screen
    gl.Translatef(-ed.cx, -g_top, -ed.cz);
    gl.ClearColor(0.18f, 0.2f, 0.22f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.DepthMask(GL_TRUE);
    // Ground is drawn only when the terrain has heights. The second argument differs only under
    // the decal tool.
    if (t->heights) terrain_draw(t, ed.tool == TOOL_DECALS ? -1 : 6);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth testing is off for the overlays. They are drawn one unit below the camera's height,
    // still 9 above the highest ground.
    g_top -= 1;
    draw_overlays(ed);
    gl.Enable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl_state_forget();
}

// Draws the text in a box as wide as the row, in label colours.
void row_text(const PanelRow &row, const char *text) {
    boxed_text(text, kLabelText, kLabelBack, row.width, 0);
}

void draw_panel(Editor &ed, const std::vector<PanelRow> &rows, int width, int height) {
    const UiView &v = g_ui_view;
    // The frustum the 2D layers draw on, with one line unit = the panel's pixels per line.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // The near plane at 0.25 has extents tan * 0.25, so at depth 1 the view spans ±tan_x by
    // ±tan_y. The translation below moves the origin to its top-left corner.
    gl.Frustum(-v.tan_x * 0.25, v.tan_x * 0.25, -v.tan_y * 0.25, v.tan_y * 0.25, 0.25, 5000);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    ui_state_begin();
    float px = editor_panel_pixels_per_line(height);
    gl.Translatef(-v.tan_x, v.tan_y, -1);
    // kPanelLines lines fill the full height 2 * tan_y, so one unit after this scale is one panel
    // line.
    float s = 2 * v.tan_y / (float)kPanelLines;
    gl.Scalef(s, s, 1);
    int hover = editor_panel_row_at(rows, g_pointer_x, g_pointer_y);
    const Terrain *t = &ed.track->terrain;
    char text[160];
    for (size_t k = 0; k < rows.size(); k++) {
        const PanelRow &row = rows[k];
        MenuPen pen{row.x, row.y, px, -px};
        gl.PushMatrix();
        gl.Translatef(row.x, row.y, 0);
        int lit = (int)k == hover;
        switch (row.kind) {
        case ROW_CONTROL: {
            WidgetItem *w = &g_items[row.control];
            const SettingRecord &r = ed.control[row.control];
            // A button also lights when its control index equals the current tool, which keeps
            // tool buttons highlighted while their tool is active.
            if (r.kind == SETTING_CHOICE)
                choice_draw(w, lit, pen, row.width, 0, 0.5f);
            else if (r.kind == SETTING_NUMBER)
                slider_draw(w, lit, pen, row.width, 0, 0.5f);
            else
                button_draw(w, lit || row.control == ed.tool, pen, row.width, 0);
            break;
        }
        case ROW_ACTUAL_RADIUS:
            // Shows the brush radius and, in brackets, the inner full-strength radius (radius
            // times focus).
            snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", (double)editor_actual_radius(&ed),
                     (double)(editor_actual_radius(&ed) * (float)ed.number[CONTROL_FOCUS]));
            row_text(row, text);
            break;
        case ROW_ACTUAL_STRENGTH:
            snprintf(text, sizeof text, "Actual Strength: %.3f", (double)editor_actual_strength(&ed));
            row_text(row, text);
            break;
        case ROW_TOOL_INFO: {
            text[0] = 0;
            // g stays null when no valid gradient is selected, so the gradient branches below
            // print nothing.
            const Gradient *g = ed.gradient >= 0 && ed.gradient < (int)ed.gradients.size()
                                    ? &ed.gradients[(size_t)ed.gradient]
                                    : nullptr;
            if (ed.tool == TOOL_BILLBOARDS) {
                const auto &b = ed.track->objects.billboards;
                int sel = ed.picks.billboard;
                // An out-of-range or negative selection shows "[none]".
                const char *name = sel >= 0 && sel < (int)b.size() ? b[(size_t)sel].texture_name : nullptr;
                snprintf(text, sizeof text, "%s", name ? name : "[none]");
            } else if (ed.tool == TOOL_GRADIENT_PLACEMENT && g) {
                snprintf(text, sizeof text, "Length: %.2f", (double)gradient_length(*g));
            } else if (ed.tool == TOOL_GRADIENT_EDIT && g && ed.point >= 0 && ed.point < (int)g->points.size()) {
                const ProfilePoint &p = g->points[(size_t)ed.point];
                // The slope shown is taken at the point itself on a curve segment, otherwise at
                // the next point, clamped to the last. With 3 points and point 2 selected, min(3,
                // 2) gives 2.
                int k2 = p.segment == SEGMENT_CURVE ? ed.point : std::min(ed.point + 1, (int)g->points.size() - 1);
                // Two info rows share this kind and are told apart by row.control: 0 shows the
                // slope, any other value the height.
                if (row.control == 0)
                    snprintf(text, sizeof text, "Slope: %.3f", (double)profile_slope(*g, k2));
                else
                    snprintf(text, sizeof text, "Height: %.2f", (double)p.height);
            }
            // When no branch applies the text stays empty and the row is left blank.
            if (text[0]) row_text(row, text);
            break;
        }
        case ROW_TILE_PICTURE: {
            // The tile number is truncated to an int; an index outside the tile list draws
            // nothing.
            int tile = (int)ed.number[CONTROL_TILE];
            // The tile's picture through the texture cache (the software ground method
            // keeps only its pixels).
            unsigned texture = tile >= 0 && tile < t->tile_count ? texture_load(t->tiles[tile].name.c_str()) : 0;
            if (texture) {
                // The UI state is marked changed before the direct bind and enable, and the
                // tracked GL state is forgotten after them.
                ui_state_changed();
                gl_bind_texture(0, texture);
                gl.Enable(GL_TEXTURE_2D);
                gl.Color4f(1, 1, 1, 1);
                gl.Begin(GL_QUADS);
                // A square row.lines on each side; the top edge (y = row.lines) takes texture v =
                // 0.
                gl.TexCoord2f(0, 0), gl.Vertex3f(0, row.lines, 0);
                gl.TexCoord2f(0, 1), gl.Vertex3f(0, 0, 0);
                gl.TexCoord2f(1, 1), gl.Vertex3f(row.lines, 0, 0);
                gl.TexCoord2f(1, 0), gl.Vertex3f(row.lines, row.lines, 0);
                gl.End();
                gl_state_forget();
            }
            break;
        }
        case ROW_POSITION:
            // Pointer x, the ground height under it, and pointer z.
            snprintf(text, sizeof text, "%.2f %.2f %.2f", (double)ed.px,
                     (double)terrain_height(t, ed.px, ed.pz), (double)ed.pz);
            row_text(row, text);
            break;
        case ROW_STATUS: row_text(row, ed.status.c_str()); break;
        }
        gl.PopMatrix();
    }
    // The width is not used for the panel; its rows already carry their placement.
    ui_state_end();
    (void)width;
}

} // namespace

// Must run before a track loads, since attach is only reached through these hooks.
void editor_install() {
    g_track_hooks.editor_attach = attach;
    g_track_hooks.editor_release = release;
    g_editor_hooks.ground_changed = ground_changed;
}

Editor *editor_active() {
    return g_attached ? &g_editor : nullptr;
}

// The pointer is updated and the panel laid out for the current size and tool before the key is
// routed.
int editor_key(uint32_t code, int pressed) {
    if (!g_attached) return 0;
    Editor &ed = g_editor;
    editor_pointer(&ed, g_pointer_x, g_pointer_y);
    std::vector<PanelRow> rows = editor_panel_layout(ed.width, ed.height, ed.tool);
    // A stroke ends wherever the button comes up; presses over the panel go to its widgets.
    if (pressed && !ed.held && code != '\t' && code != 27 && code != g_widget_keys.esc &&
        editor_panel_covers(rows, g_pointer_x, g_pointer_y)) {
        sync_items(rows);
        if (panel_key(rows, code)) return 1;
    }
    return editor_state_key(&ed, code, pressed, editor_keys());
}

void editor_tick() {
    if (!g_attached) return;
    editor_pointer(&g_editor, g_pointer_x, g_pointer_y);
    editor_state_tick(&g_editor);
}

// Width and height are kept at least 1, since the view divides by the height for its aspect ratio.
// The items are synced before the GL check, so widget hit rectangles follow the layout even when
// nothing is drawn.
void editor_draw(int width, int height) {
    if (!g_attached) return;
    Editor &ed = g_editor;
    ed.width = width > 0 ? width : 1;
    ed.height = height > 0 ? height : 1;
    editor_pointer(&ed, g_pointer_x, g_pointer_y);
    std::vector<PanelRow> rows = editor_panel_layout(ed.width, ed.height, ed.tool);
    sync_items(rows);
    if (!gl.loaded) return;
    draw_ground(ed, ed.width, ed.height);
    draw_panel(ed, rows, ed.width, ed.height);
}

void editor_enter_view() {
    if (g_attached) editor_state_enter(&g_editor);
}

// Leaving the view asks the terrain to refresh everything at once.
void editor_leave_view() {
    if (g_attached) terrain_refresh_all(&g_editor.track->terrain);
}
