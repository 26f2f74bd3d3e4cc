// The gauges layer: tachometer and gear, pit board, lapping bar, lean band, overhead map and
// start text, with the pure rules deciding what each shows.
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/drive_train.h"
#include "data/tick.h"
#include "race/series.h"
#include "race/session.h"
#include "race/timing.h"
#include "render/texture.h"
#include "track/track.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/ui_gl.h"
#include "ui/widgets.h"

#include <cmath>
#include <cstdio>

// Draws the per-rider gauges over the scene: a tachometer with its needle and gear cell, a pit
// board, a bar naming racers about to lap the viewed one, a band showing lean against the ground,
// an overhead map of every bike, and the fading start title. The hud_* rules above the drawing are
// pure functions over standings, gate ticks and times. They reach the session only through
// callbacks, which the drawing helpers bind to g_session and g_track. hud_draw_gauges runs all
// drawing inside ui_state_begin/ui_state_end with an identity modelview, and each piece pushes and
// pops its own matrix. g_hud_textures holds what hud_textures_load loaded; a zero texture makes
// its picture skip.
HudTextures g_hud_textures;
// Optional settings and counters for the HUD; every hook is checked for null here before it is
// called.
HudHooks g_hud_hooks;

static const double kPi = 3.14159265358979323846;

void hud_textures_load() {
    g_hud_textures.tach = texture_load("!@tach.png");
    g_hud_textures.shifter = texture_load("!@shifter.png");
    g_hud_textures.pitboard = texture_load("!@pitboard.png");
}

// ---- pure rules ----

float hud_needle_degrees(float rpm) {
    // Linear in rpm: 8000 rpm gives 0 degrees, 0 rpm gives -135, and each further 1000 rpm adds
    // 16.875. draw_tachometer negates the result, so rising rpm turns the needle clockwise.
    return (rpm * 0.000046875f - 0.375f) * 360;
}

// Picks a cell of a 3 x 3 picture: the column is gear mod 3 and the row is the quotient mod 3.
// Gear 4 gives column 1, row 1; gear -1 gives column 2, row 2.
void hud_gear_cell(int gear, int *column, int *row) {
    // Non-negative remainders: a bad index still names a cell of the picture.
    *column = ((gear % 3) + 3) % 3;
    *row = (((gear - *column) / 3) % 3 + 3) % 3;
}

std::string hud_time_text(double t, int millis) {
    // Truncates to whole milliseconds: t = 83.4567 gives 83456 ms, which is 1 minute 23 seconds.
    // That prints "1:23.456" with millis, or "1:23.4" without, the tenths being truncated.
    long ms = (long)(t * 1000);
    long minutes = ms / 60000, seconds = ms / 1000 - 60 * minutes;
    char s[64];
    if (millis)
        snprintf(s, sizeof s, "%ld:%02ld.%03ld", minutes, seconds, ms % 1000);
    else
        snprintf(s, sizeof s, "%ld:%02ld.%ld", minutes, seconds, (ms % 1000) / 100);
    return s;
}

int hud_viewed_position(const Standing *list, int count, int slot) {
    for (int i = 0; i < count; i++)
        if (list[i].slot == slot) return i;
    // Returns count when the slot has no standing. hud_gap_ticks then gives 0, hud_lapping_text
    // gives empty text, and the pit board shows position count + 1.
    return count;
}

int hud_gap_ticks(const Standing *list, int count, int p, HudGateTick tick, void *ctx) {
    if (count < 2 || p < 0 || p >= count) return 0;
    // n is the racer just ahead, or, for the leader (p = 0), the one just behind.
    const Standing &v = list[p], &n = list[p > 0 ? p - 1 : 1];
    long a, b;
    // At the same gate the standings' own ticks are compared; otherwise both racers' recorded
    // ticks at gate index min(gate_index) - 1 are fetched through the callback.
    if (v.gate_index == n.gate_index) {
        a = v.tick;
        b = n.tick;
    } else {
        int i = (v.gate_index < n.gate_index ? v.gate_index : n.gate_index) - 1;
        a = tick(v.slot, i, ctx);
        b = tick(n.slot, i, ctx);
    }
    // Negative when v trails n: v.tick 1200 against 1150 gives -50, while for the leader it is
    // positive. Any tick below 1, including the -1 of a missing bike, gives 0.
    return a >= 1 && b >= 1 ? (int)(b - a) : 0;
}

double hud_best_lap(int completed, double (*seconds)(int lap, void *ctx), void *ctx, int *lap) {
    double best = 0;
    *lap = 0;
    // Only laps 2 to completed are scanned, so lap 1 is never a candidate. Times of 0 or less are
    // skipped, and a tie keeps the earlier lap because the test is strict. With nothing found,
    // both best and *lap stay 0.
    for (int a = 2; a <= completed; a++) {
        double t = seconds(a, ctx);
        if (t > 0 && (best == 0 || t < best)) {
            best = t;
            *lap = a;
        }
    }
    return best;
}

int hud_laps_for_gate(int gate_index, int first, int normal) {
    if (gate_index < first) return 0;
    // Timing without a normal lap: one lap once the first is done.
    if (normal <= 0) return 1;
    // With first 5 and normal 10, gate 25 gives (25 - 5) / 10 + 1 = 3 laps, and gate 4 gives 0.
    return (gate_index - first) / normal + 1;
}

std::string hud_lapping_text(const Standing *list, int count, int p, int first, int normal,
                             HudGateTick tick, void *ctx, const char *(*plate)(int slot, void *),
                             double dt) {
    std::string text;
    // The leader (p = 0), an absent racer (p = count) and timing with no normal lap all get empty
    // text.
    if (count < 2 || normal <= 0 || p <= 0 || p >= count) return text;
    const Standing &v = list[p];
    int h = v.gate_index;
    for (int i = 0; i < p; i++) {
        int g = list[i].gate_index;
        // Checks only racers ahead in the standings who have passed more gates than the viewed
        // one, and only once the viewed one has passed the first lap's gates.
        if (h < first || g <= h) continue;
        // k is the one gate in h - normal .. h - 1 that differs from g - 1 by a whole multiple of
        // normal. With normal 10, h 23 and g 35, it is 14.
        int k = g - 1 - normal * ((g - h - 1) / normal + 1);
        if (k < 0) continue;
        int t = tick(v.slot, k, ctx);
        if (t < 0) continue;
        // Skipped when the racer ahead reached its gate before the viewed one passed gate k, or
        // when the viewed one passed k more than 15 seconds before its own latest tick.
        if (list[i].tick < t || (v.tick - t) * dt > 15) continue;
        double e = (list[i].tick - t) * dt;
        // e is how many seconds after the viewed racer's pass of gate k the racer ahead reached
        // its own gate; only 0 < e <= 3 is shown.
        if (!(e > 0 && e <= 3)) continue;
        char part[64];
        snprintf(part, sizeof part, " %.5s (%.1f) ", plate ? plate(list[i].slot, ctx) : "", e);
        // Parts are added only while the text is at most 983 characters long.
        if (text.size() + 40 <= 1023) text += part;
    }
    return text;
}

int hud_lean_band(float theta, float *alpha, float *beta, int *n, int *red) {
    const float half = (float)(kPi / 2);
    // One way the band runs from theta - pi/2 to -pi/2, the other way from pi/2 to theta + pi/2,
    // so its width is |theta| either way.
    if (theta >= 0) {
        *alpha = theta - half;
        *beta = -half;
    } else {
        *alpha = half;
        *beta = theta + half;
    }
    *n = (int)(std::fabs(*alpha - *beta) * 9.867606471697512);
    *red = std::fabs(theta) > (float)(kPi / 5);
    // n grows with that width: theta 0.5 gives 0.5 x 9.8676 = 4.93, truncated to 4. red is set
    // beyond pi/5 either way. The result is 0 only for an exact zero theta, which draw_lean_band
    // takes as nothing to draw.
    return theta != 0;
}

float hud_start_alpha(float c) {
    float a = 3 - c;
    // Stays at 1 until c reaches 2, then falls to 0 at 3; c = 2.5 gives 0.5.
    return a < 0 ? 0 : a > 1 ? 1 : a;
}

std::string hud_race_length_text(int time_limit_ticks, int laps, double dt) {
    char s[64];
    // Rounds to the nearest minute: with dt 0.01, 9000 ticks are 90 seconds and show as 2 minutes.
    // Under a minute only laps are shown; with no laps, only minutes.
    int minutes = (int)(time_limit_ticks * dt / 60 + 0.5);
    if (time_limit_ticks * dt < 60)
        snprintf(s, sizeof s, "%d laps", laps);
    else if (laps < 1)
        snprintf(s, sizeof s, "%d minutes", minutes);
    else
        snprintf(s, sizeof s, "%d minutes + %d laps", minutes, laps);
    return s;
}

// ---- drawing ----

namespace {

// Draws one textured rectangle with (s0, t0) at the (x0, y1) corner, so t0 runs along the top edge
// and t1 along the bottom.
void quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(s0, t0);
    gl.Vertex3f(x0, y1, 0);
    gl.TexCoord2f(s0, t1);
    gl.Vertex3f(x0, y0, 0);
    gl.TexCoord2f(s1, t1);
    gl.Vertex3f(x1, y0, 0);
    gl.TexCoord2f(s1, t0);
    gl.Vertex3f(x1, y1, 0);
    gl.End();
}

// A white, blended picture on the rectangle, texture t0 along its top edge.
void picture(unsigned texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
             float t1) {
    if (!texture) return;
    ui_state_changed();
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_TEXTURE_2D);
    gl_bind_texture(0, texture);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Color4f(1, 1, 1, 1);
    quad(x0, y0, x1, y1, s0, t0, s1, t1);
    // Blending stays enabled afterwards; the tachometer needle disables it itself before drawing.
    gl.Disable(GL_TEXTURE_2D);
}

int gate_tick_of(int slot, int i, void *) {
    // A slot outside 0..MAX_RACERS-1, or one without a bike, gives -1. hud_gap_ticks treats that
    // as no gap, and hud_lapping_text skips it.
    const Bike *b = slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
    return b ? gate_tick(b, i) : -1;
}

const char *plate_of(int slot, void *) {
    const Bike *b = slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
    // A missing bike gives an empty plate, so the lapping text still prints a part for it.
    return b ? b->plate : "";
}

double lap_seconds(int lap, void *ctx) {
    // ctx is the Bike being timed, as draw_pit_board passes it to hud_best_lap.
    return lap_time((const Bike *)ctx, &g_track.timing, lap, g_session.start_tick);
}

// The frame's position, and its rotation (row-major 3 x 4 as ODE keeps it) when it has a body.
void frame_pose(const Bike *b, float pos[3], const dReal **rot) {
    dBodyID f = bike_frame(b);
    *rot = nullptr;
    // Without a physics body, the stored frame position is used and *rot stays null, so callers
    // that need orientation must check it.
    if (f) {
        const dReal *p = dBodyGetPosition(f);
        for (int k = 0; k < 3; k++) pos[k] = (float)p[k];
        *rot = dBodyGetRotation(f);
    } else {
        for (int k = 0; k < 3; k++) pos[k] = b->last_pos[BODY_FRAME][k];
    }
}

void draw_tachometer(const Bike *b) {
    ui_state_changed();
    const UiView &v = g_ui_view;
    gl.PushMatrix();
    // Anchored at (tan_x, -tan_y) at depth -1 and scaled by tan_y. The dial spans -1..1 around a
    // centre moved one scaled unit left and up, so its lower-right edge meets that point.
    gl.Translatef(v.tan_x, -v.tan_y, -1);
    float s = (float)(0.23340251273656992 * v.tan_y);
    gl.Scalef(s, s, 1);
    gl.Translatef(-1, 1, 0);
    picture(g_hud_textures.tach, -1, -1, 1, 1, 0, 0, 1, 1);
    gl.PushMatrix();
    float rpm = (float)rpm_from_engine_speed(b->engine_speed);
    // Negated so the needle turns clockwise as rpm rises; the inner push keeps this turn off the
    // shifter drawn afterwards.
    gl.Rotatef(-hud_needle_degrees(rpm), 0, 0, 1);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Color4f(0.75f, 0, 0, 1);
    gl.Begin(GL_TRIANGLES);
    gl.Vertex3f(0, 0.75f, 0);
    gl.Vertex3f(-0.1f, 0.25f, 0);
    gl.Vertex3f(0.1f, 0.25f, 0);
    gl.End();
    gl.PopMatrix();
    int col, row;
    hud_gear_cell(b->gear, &col, &row);
    const float third = 1.0f / 3;
    // The shifter covers the middle third of the dial, cut from the cell hud_gear_cell picked.
    picture(g_hud_textures.shifter, -third, -third, third, third, col * third, row * third,
            col * third + third, row * third + third);
    gl.PopMatrix();
}

void draw_pit_board(const Bike *b, int p) {
    const UiView &v = g_ui_view;
    const TrackTiming &timing = g_track.timing;
    gl.PushMatrix();
    gl.Translatef(-v.tan_x, -v.tan_y, -1);
    float s = (float)(0.6227179039811686 * v.tan_y);
    gl.Scalef(s, s, 1);
    picture(g_hud_textures.pitboard, 0, 0.125f, 1, 0.8125f, 0, 0.1875f, 1, 0.875f);
    gl.Translatef(0.37109375f, 0.6796875f, 0);
    gl.Scalef(0.0703125f, 0.0703125f, 1);
    text_draw(0, 0, 0, 1, b->plate);
    gl.Translatef(0, -2, 0);
    gl.Scalef(1.25f, 1.25f, 1);
    char line[128];
    int completed = laps_completed(b, &timing);
    // A time trial shows the position alone; a race adds the lap being ridden, completed + 1.
    if (g_session.time_trial)
        snprintf(line, sizeof line, "P%d", p + 1);
    else
        snprintf(line, sizeof line, "L%d P%d", completed + 1, p + 1);
    text_draw(0, 0, 0, 1, line);
    gl.Translatef(0, -1, 0);
    int gap =
        hud_gap_ticks(g_session.standings, g_session.standing_count, p, gate_tick_of, nullptr);
    // Converts gap ticks to seconds and keeps the sign: negative behind the racer ahead, and for
    // the leader its lead over second place.
    snprintf(line, sizeof line, "%+.1f ", gap * kTickSeconds);
    text_draw(0, 0, 0, 1, line);
    gl.Translatef(-2, -1, 0);
    double last = 0, best = 0;
    int best_lap = 0;
    // A time trial takes the session's last and best lap ticks. A race times them from the gate
    // record, showing the last lap only once two laps are complete.
    if (g_session.time_trial) {
        last = g_session.last_lap * kTickSeconds;
        best = g_session.best_lap * kTickSeconds;
    } else {
        if (completed >= 2) last = lap_time(b, &timing, completed, g_session.start_tick);
        best = hud_best_lap(completed, lap_seconds, (void *)b, &best_lap);
    }
    // Each line moves the next one down only when it was drawn.
    if (last > 0) {
        text_draw(0, 0, 0, 1, ("Last - " + hud_time_text(last, 0) + " ").c_str());
        gl.Translatef(0, -1, 0);
    }
    if (best > 0) {
        text_draw(0, 0, 0, 1, ("Best - " + hud_time_text(best, 0)).c_str());
        gl.Translatef(0, -1, 0);
    }
    gl.PopMatrix();
}

void draw_lapping_bar(int p) {
    const UiView &v = g_ui_view;
    std::string text = hud_lapping_text(g_session.standings, g_session.standing_count, p,
                                        g_track.timing.first_count, g_track.timing.normal_count,
                                        gate_tick_of, nullptr, plate_of, kTickSeconds);
    // When no racer qualifies, nothing is drawn, not even the background strip.
    if (text.empty()) return;
    gl.PushMatrix();
    gl.Translatef(-v.tan_x, -v.tan_y, -1);
    // One unit is tan_y / 15, and width is the full view width in those units, so the strip is one
    // row tall across the bottom.
    float u = v.tan_y / 15;
    gl.Scalef(u, u, 1);
    float width = 2 * v.tan_x / u;
    fill_rect(WidgetColour{0, 0.5f, 1, 0.5f}, 0, 0, width, 1);
    text_draw_centered(1, 1, 1, 1, 0, width, text.c_str());
    gl.PopMatrix();
}

void draw_lean_band(const Bike *b) {
    // Needs the setting hook to be present and on, plus a loaded track for the terrain normal.
    if (!g_hud_hooks.lean_indicator || !g_hud_hooks.lean_indicator() || !g_track.loaded) return;
    float pos[3];
    const dReal *rot;
    frame_pose(b, pos, &rot);
    // Without a rotation there is no lean to measure.
    if (!rot) return;
    Vec3 n = terrain_normal(&g_track.terrain, pos[0], pos[2]);
    // Into the frame's coordinates: the rotation's transpose.
    float vx = (float)(rot[0] * n.x + rot[4] * n.y + rot[8] * n.z);
    float vy = (float)(rot[1] * n.x + rot[5] * n.y + rot[9] * n.z);
    float alpha, beta;
    int n_seg, red;
    // atan2(vx, vy) is the angle of the ground normal in the frame's x-y plane; it is zero when
    // the normal lines up with the frame's y axis.
    if (!hud_lean_band(std::atan2(vx, vy), &alpha, &beta, &n_seg, &red)) return;
    ui_state_changed();
    const UiView &v = g_ui_view;
    gl.PushMatrix();
    gl.Translatef(0, 0, -1);
    float s = (float)(0.9336100509462797 * v.tan_y);
    gl.Scalef(s, s, 1);
    gl.Disable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    float c = red ? 1.0f : 0.0f;
    gl.Begin(GL_QUAD_STRIP);
    // Draws n_seg + 2 spokes evenly spaced from alpha to beta, each from radius 0.5 (fully
    // transparent) to radius 1 (opacity 0.25).
    for (int i = 0; i <= n_seg + 1; i++) {
        float a = alpha + (beta - alpha) * i / (n_seg + 1);
        gl.Color4f(c, 0, 0, 0);
        gl.Vertex3f(0.5f * std::sin(a), 0.5f * std::cos(a), 0);
        gl.Color4f(c, 0, 0, 0.25f);
        gl.Vertex3f(std::sin(a), std::cos(a), 0);
    }
    gl.End();
    gl.PopMatrix();
}

void map_square(float x, float z, float h) {
    gl.Vertex3f(x - h, 0, z - h);
    gl.Vertex3f(x - h, 0, z + h);
    gl.Vertex3f(x + h, 0, z + h);
    gl.Vertex3f(x + h, 0, z - h);
}

void draw_map(int slot) {
    // Positions are divided by the extent below, so a zero or negative extent draws nothing.
    if (!g_track.loaded || !g_track.map_texture || g_track.terrain.extent <= 0) return;
    ui_state_changed();
    const UiView &v = g_ui_view;
    float e = g_track.terrain.extent;
    gl.PushMatrix();
    gl.Translatef(v.tan_x, v.tan_y, -1);
    float s = (float)(0.46680502547313985 * v.tan_y);
    gl.Scalef(s, s, 1);
    gl.Translatef(-1, 0, 0);
    // Turned about x so the map, laid in the x-z plane, faces the screen.
    gl.Rotatef(90, 1, 0, 0);
    // The map in (x, z): drawn as a quad in the ground plane.
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_TEXTURE_2D);
    gl_bind_texture(0, (unsigned)g_track.map_texture);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Color4f(1, 1, 1, 1);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex3f(0, 0, 0);
    gl.TexCoord2f(0, 1);
    gl.Vertex3f(0, 0, 1);
    gl.TexCoord2f(1, 1);
    gl.Vertex3f(1, 0, 1);
    gl.TexCoord2f(1, 0);
    gl.Vertex3f(1, 0, 0);
    gl.End();
    gl.Disable(GL_TEXTURE_2D);
    float pos[3];
    const dReal *rot;
    gl.Color4f(0, 0, 0, 1);
    gl.Begin(GL_QUADS);
    // Every bike gets a black square of half-size 1/64 in map units, where position / extent spans
    // 0..1 across the map.
    for (int k = 0; k < MAX_RACERS; k++) {
        if (!g_session.bike[k]) continue;
        frame_pose(g_session.bike[k], pos, &rot);
        map_square(pos[0] / e, pos[2] / e, 1.0f / 64);
    }
    gl.End();
    // Then a smaller coloured square per standing, from last to first, so the leader's goes on
    // top: grey when finished, green for the leader, white otherwise.
    for (int i = g_session.standing_count - 1; i >= 0; i--) {
        const Bike *bk = nullptr;
        int sl = g_session.standings[i].slot;
        if (sl >= 0 && sl < MAX_RACERS) bk = g_session.bike[sl];
        if (!bk) continue;
        if (bk->timing.finished)
            gl.Color4f(0.25f, 0.25f, 0.25f, 1);
        else if (i == 0)
            gl.Color4f(0, 1, 0, 1);
        else
            gl.Color4f(1, 1, 1, 1);
        frame_pose(bk, pos, &rot);
        gl.Begin(GL_QUADS);
        map_square(pos[0] / e, pos[2] / e, 1.0f / 128);
        gl.End();
    }
    const Bike *vb = slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
    if (vb) {
        frame_pose(vb, pos, &rot);
        float fx = 0, fz = -1;
        // The heading is the frame's z axis, negated, in world x and z; without a rotation it
        // stays (0, -1).
        if (rot) fx = (float)-rot[2], fz = (float)-rot[10];
        gl.PushMatrix();
        gl.Translatef(pos[0] / e, 0, pos[2] / e);
        gl.Rotatef((float)(std::atan2(-fx, -fz) * 180 / kPi), 0, 1, 0);
        static const float shape[2][2][9] = {
            {{0, 0, -0.03515625f, -0.03515625f, 0, 0.03515625f, 0.03515625f, 0, 0.03515625f},
             {0, 0, -0.03515625f, -0.0234375f, 0, 0.05859375f, 0.0234375f, 0, 0.05859375f}},
            {{0, 0, -0.0234375f, -0.0234375f, 0, 0.0234375f, 0.0234375f, 0, 0.0234375f},
             {0, 0, -0.0234375f, -0.01171875f, 0, 0.046875f, 0.01171875f, 0, 0.046875f}}};
        // The black layer goes first, then the smaller red layer over it, so black borders the red
        // arrow.
        for (int layer = 0; layer < 2; layer++) {
            gl.Color4f(layer ? 1.0f : 0.0f, 0, 0, 1);
            gl.Begin(GL_TRIANGLES);
            for (int t = 0; t < 2; t++)
                for (int k = 0; k < 3; k++)
                    gl.Vertex3f(shape[layer][t][3 * k], shape[layer][t][3 * k + 1],
                                shape[layer][t][3 * k + 2]);
            gl.End();
        }
        gl.PopMatrix();
    }
    gl.PopMatrix();
}

void draw_start_text() {
    float c = (float)(g_session.tick * kTickSeconds);
    // Shown only during the session's first 3 seconds of ticks, fading over the last of them.
    if (c >= 3 || !g_track.loaded) return;
    float a = hud_start_alpha(c);
    gl.PushMatrix();
    gl.Translatef(0, 0, -1);
    gl.Scalef(0.1f, 0.1f, 1);
    const char *event = hud_series_event_title();
    // In a series, the event title replaces both the track title and the race length.
    if (event) {
        text_draw_centered_shadowed(1, 1, 1, a, -10, 10, event);
    } else {
        text_draw_centered_shadowed(1, 1, 1, a, -10, 10, g_track.title);
        gl.Translatef(0, -1, 0);
        std::string length =
            hud_race_length_text(g_session.time_limit, g_session.laps, kTickSeconds);
        text_draw_centered_shadowed(1, 1, 1, a, -10, 10, length.c_str());
    }
    gl.PopMatrix();
}

} // namespace

const char *hud_series_event_title() {
    // Returns nullptr unless both the active series and its event index are in range; the text
    // belongs to g_series.
    if (g_active_series < 0 || g_active_series >= (int)g_series.size()) return nullptr;
    const Series &s = g_series[g_active_series];
    if (g_active_event < 0 || g_active_event >= (int)s.events.size()) return nullptr;
    return s.events[g_active_event].title.c_str();
}

std::string hud_describe(int slot) {
    // Builds one text line with the bike's rpm, gear, plate, lap, position, time and map
    // coordinates, then every rider's map point.
    const Bike *b = slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
    char line[320];
    if (!b) {
        snprintf(line, sizeof line, "slot %d: no bike", slot);
        return line;
    }
    int p = hud_viewed_position(g_session.standings, g_session.standing_count, slot);
    // Falls back to an extent of 1 when it is not positive, so the divisions below stay finite.
    float e = g_track.terrain.extent > 0 ? g_track.terrain.extent : 1;
    // With no leader bike, the leader point stays at (-e, -e) and prints as -1 -1.
    float pos[3], lead[3] = {-e, 0, -e};
    const dReal *rot;
    frame_pose(b, pos, &rot);
    if (g_session.standing_count > 0) {
        int ls = g_session.standings[0].slot;
        if (ls >= 0 && ls < MAX_RACERS && g_session.bike[ls]) frame_pose(g_session.bike[ls], lead, &rot);
    }
    snprintf(line, sizeof line,
             "slot %d: rpm %.0f gear %d plate %s lap %d position %d time %.3f map %.4f %.4f "
             "leader %.4f %.4f",
             slot, rpm_from_engine_speed(b->engine_speed), b->gear, b->plate,
             laps_completed(b, &g_track.timing) + 1, p + 1, g_session.tick * kTickSeconds,
             pos[0] / e, pos[2] / e, lead[0] / e, lead[2] / e);
    std::string text = line;
    int riders = 0;
    std::string points;
    for (int k = 0; k < MAX_RACERS; k++) {
        if (!g_session.bike[k]) continue;
        frame_pose(g_session.bike[k], pos, &rot);
        snprintf(line, sizeof line, " %.4f %.4f", pos[0] / e, pos[2] / e);
        points += line;
        riders++;
    }
    return text + " riders " + std::to_string(riders) + points;
}

void hud_draw_gauges(int slot) {
    if (!gl.loaded) return;
    ui_state_begin();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    // The tachometer, pit board, lapping bar and lean band need a bike in the viewed slot; the map
    // and start text do not.
    const Bike *b = slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
    if (b) {
        int p = hud_viewed_position(g_session.standings, g_session.standing_count, slot);
        draw_tachometer(b);
        draw_pit_board(b, p);
        // The leader (p = 0) never gets a lapping bar.
        if (p > 0) draw_lapping_bar(p);
        draw_lean_band(b);
    }
    draw_map(slot);
    draw_start_text();
    gl.PopMatrix();
    ui_state_end();
}
