// The shell's cameras: the mode kept by the main loop, Tab, steering, the listener and
// the view drawn for each mode.
#include "bike/bike.h"
#include "data/tick.h"
#include "editor/editor.h"
#include "platform/log.h"
#include "platform/version.h"
#include "platform/window.h"
#include "race/net_race.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/timing.h"
#include "render/bike_draw.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/texture.h"
#include "settings/settings.h"
#include "shell/camera.h"
#include "shell/console.h"
#include "shell/controls.h"
#include "shell/frame_timing.h"
#include "shell/game_options.h"
#include "shell/main_loop.h"
#include "ui/font.h"
#include "ui/menu.h"
#include "ui/ui_gl.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include <string>

ChaseState g_chase;
FreeCamera g_free_camera;
CameraListener g_listener = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
float g_tan_x = 1, g_tan_y = 0.75f;

namespace {

CameraPose g_last_pose = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};

Bike *viewed() {
    int v = g_session.viewed_racer;
    return v >= 0 && v < MAX_RACERS ? g_session.bike[v] : nullptr;
}

int body_pose(const Bike *bike, int which, BodyPose *out) {
    if (!bike) return 0;
    dBodyID body = bike->body[which];
    if (!body) body = bike_frame(bike);
    if (!body) return 0;
    const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body);
    const dReal *v = dBodyGetLinearVel(body);
    for (int i = 0; i < 3; i++) {
        out->pos[i] = (float)p[i];
        out->vel[i] = (float)v[i];
        for (int j = 0; j < 3; j++) out->rot[i * 3 + j] = (float)r[i * 4 + j];
    }
    return 1;
}

HeightGrid ground_grid() {
    const Terrain &t = g_track.terrain;
    if (!g_session.track_loaded) return HeightGrid{nullptr, 0, 0};
    return HeightGrid{t.heights, t.samples_per_side, t.spacing};
}

CameraControls controls_now() {
    const float *v = g_controls.value;
    return CameraControls{v[CTRL_STEER], v[CTRL_THROTTLE], v[CTRL_FRONT_BRAKE], v[CTRL_SHIFT],
                          v[CTRL_SIT]};
}

void aim_free_camera(float yaw, float pitch) {
    g_free_camera.yaw = yaw;
    g_free_camera.pitch = pitch;
    g_free_camera.yaw_rate = g_free_camera.pitch_rate = 0;
}

void place_free_camera_at(float x, float y, float z) {
    g_free_camera.pos[0] = x, g_free_camera.pos[1] = y, g_free_camera.pos[2] = z;
}

// The status screen's texts on a grid of 30 lines: the message on the middle line, the
// version in grey on the last (line feeds move the text grid's origin down).
void status_texts(const char *message) {
    const int lines = 30;
    text_grid_begin((float)lines);
    if (*message) {
        std::string centred = std::string(lines / 2 - 1, '\n') + message;
        text_draw_centered_shadowed(1, 1, 1, 1, 0, lines * g_tan_x / g_tan_y, centred.c_str());
    }
    std::string version = std::string(lines - 1, '\n') + program_version();
    text_draw(0.75f, 0.75f, 0.75f, 1, version.c_str());
    text_grid_end();
}

// Reset and load texts: the race and the loader log them themselves.
void status_screen_now(const char *text) {
    int width, height;
    if (!window_begin_frame(&width, &height)) return;
    set_projection(width, height);
    g_scene_input.width = width, g_scene_input.height = height;
    g_scene_input.title_texture = g_title_texture;
    draw_status_picture(text);
    window_end_frame();
}

// The time trial's ghosts: each by its distance from the viewed rider and the Ghost Fade
// Distance setting.
static void fade_ghosts(float fade[MAX_RACERS]) {
    int v = g_session.viewed_racer;
    if (!g_session.time_trial || v < 0 || v >= MAX_RACERS || !g_session.bike[v]) return;
    const Bike *viewed = g_session.bike[v];
    if (!viewed->body[BODY_FRAME]) return;
    const dReal *p = dBodyGetPosition(viewed->body[BODY_FRAME]);
    for (int slot = 0; slot < MAX_RACERS; slot++) {
        const Bike *b = g_session.bike[slot];
        if (slot == v || !b || g_session.kind[slot] != RACER_REMOTE || !b->body[BODY_FRAME])
            continue;
        const dReal *q = dBodyGetPosition(b->body[BODY_FRAME]);
        double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        float x = (float)std::sqrt(dx * dx + dy * dy + dz * dz);
        fade[slot] = bike_fade_factor(x, (float)g_settings.ghost_fade_distance);
    }
}

// Online, a racer gone from the race for a second is hidden rather than left standing
// where his last state put him.
static void hide_gone_racers(float fade[MAX_RACERS]) {
    if (!g_session.online || g_session.playback) return;
    for (int slot = 0; slot < MAX_RACERS; slot++)
        if (g_session.bike[slot] && g_session.kind[slot] == RACER_REMOTE &&
            net_race_racer_gone(slot))
            fade[slot] = 0;
}

} // namespace

void fill_scene_input(int width, int height) {
    static float fade[MAX_RACERS];
    SceneInput &in = g_scene_input;
    // In a time trial the ghosts fade as they near the followed rider, so that the ghost
    // never hides the road ahead; online a racer gone from the race is hidden; every
    // other bike is opaque.
    for (float &f : fade) f = 1;
    fade_ghosts(fade);
    hide_gone_racers(fade);
    in.bikes = g_session.bike;
    in.fade = fade;
    in.bike_count = g_session.racer_count;
    in.tick = g_session.tick;
    in.now = g_session.tick * kTickSeconds;
    in.start_seconds = (double)(int)(g_session.start_tick * kTickSeconds);
    // A crashed rider flags the section he is in: the one after the last gate he passed.
    static uint8_t section_down[TIMING_MAX_CHECKPOINTS];
    const TrackTiming &timing = g_track.timing;
    for (uint8_t &d : section_down) d = 0;
    for (int slot = 0; slot < g_session.racer_count && slot < MAX_RACERS; slot++) {
        const Bike *b = g_session.bike[slot];
        if (!b || b->crash_timer <= 0 || b->timing.gate_index <= 0 || timing.checkpoint_count <= 0)
            continue;
        int c = gate_checkpoint(&timing, b->timing.gate_index - 1);
        if (c >= 0 && c < timing.checkpoint_count) section_down[c] = 1;
    }
    in.section_down = section_down;
    in.gate_count = timing.checkpoint_count;
    in.leader_laps_next = g_session.leader_lap;
    in.finishing_lap = g_session.finishing_lap;
    in.halfway_lap = g_session.halfway_lap;
    in.hide_rider = g_settings.hide_rider;
    in.lookahead = g_settings.billboard_optimize_lookahead;
    in.fugly = g_start.flat_shading;
    in.lens_flare = g_settings.lens_flare;
    in.debug_level = g_start.debug_level;
    in.print_orientation = g_start.print_orientation;
    in.orientation_to_stderr = g_start.record_video;
    in.title_texture = g_title_texture;
    in.lod_scale = g_tuning.lod_scale;
    in.lod_bias = g_tuning.lod_bias;
    in.tan_x = g_tan_x, in.tan_y = g_tan_y;
    in.width = width, in.height = height;
}

void settle_camera_mode() {
    Bike *bike = viewed();
    ModeFacts facts = {g_session.track_loaded, viewing_local_rider(), bike != nullptr};
    int mode = camera_mode_settled(g_game.camera_mode, facts);
    g_game.camera_mode = mode;
    g_game.editor_view = mode == CAMERA_EDITOR;
}

void set_projection(int width, int height) {
    projection_extents(g_settings.fov, width, height, &g_tan_x, &g_tan_y);
    // The 2D layers draw on the same frustum.
    g_ui_view.tan_x = g_tan_x, g_ui_view.tan_y = g_tan_y;
    g_ui_view.width = width, g_ui_view.height = height;
    scene_set_projection(width, height, g_tan_x, g_tan_y);
}

namespace {

// What a scene picture depends on beyond the world, which stands while the tick does. A
// menu over a stopped race draws the same picture frame after frame: the second is kept
// as one texture (with the HUD and the darkened screen drawn over the scene) and drawn in
// their place until any of this changes.
struct StillKey {
    long long tick, events, layers;
    int width, height, mode, viewed;
    float tan_x, tan_y, pos[3], rot[9];
};
// Written by the frame's camera view only (main thread), read by the next frame's.
StillKey g_still_key; // what the last drawn scene showed
int g_still_seen = 0; // g_still_key holds a frame
int g_still_kept = 0; // the kept picture shows the frame of g_still_key
int g_still_same = 0; // this frame's key is the last frame's: camera_view_keep may keep it

// 1 when the kept picture was drawn; otherwise the caller draws the scene and the layers
// and then calls camera_view_keep.
int still_instead_of_scene(const CameraPose &pose, int width, int height, long long layers) {
    StillKey k;
    memset(&k, 0, sizeof k); // compared bytewise
    k.tick = g_session.tick;
    k.events = g_game.events_run;
    k.layers = layers;
    k.width = width, k.height = height;
    k.mode = g_game.camera_mode, k.viewed = g_session.viewed_racer;
    k.tan_x = g_tan_x, k.tan_y = g_tan_y;
    memcpy(k.pos, pose.pos, sizeof k.pos);
    memcpy(k.rot, pose.rot, sizeof k.rot);
    int standing = g_game.menu_id != MENU_NONE && layers >= 0 && !g_start.print_orientation &&
                   !g_start.record_video;
    int same = standing && g_still_seen && memcmp(&k, &g_still_key, sizeof k) == 0;
    g_still_key = k;
    g_still_seen = 1;
    if (same && g_still_kept && scene_still_draw(width, height, g_tan_x, g_tan_y)) return 1;
    g_still_kept = 0;
    g_still_same = same;
    return 0;
}

} // namespace

void camera_view_keep(int width, int height) {
    g_still_kept = g_still_same && scene_settled() && scene_still_keep(width, height);
    g_still_same = 0;
}

int draw_camera_view(int width, int height, long long layers) {
    g_still_same = 0;
    fill_scene_input(width, height);
    int mode = g_game.camera_mode;
    Bike *bike = viewed();
    BodyPose frame;
    int have_frame = body_pose(bike, BODY_FRAME, &frame);
    CameraPose pose = g_last_pose;
    if (mode == CAMERA_TITLE || !g_session.track_loaded) {
        draw_status_screen("");
        return 0;
    }
    if (mode == CAMERA_EDITOR && editor_active()) {
        editor_draw(width, height);
        return 0;
    }
    if (mode == CAMERA_RIDER && have_frame) {
        BodyPose rider;
        body_pose(bike, BODY_RIDER, &rider);
        rider_camera(rider, g_settings.first_person_height, g_settings.first_person_angle, &pose);
        g_listener = camera_listener(pose, rider.vel);
        g_last_pose = pose;
        if (still_instead_of_scene(pose, width, height, layers)) return 1;
        draw_rider_view(pose.pos, pose.rot, g_session.tick * kTickSeconds, g_session.viewed_racer);
        return 0;
    }
    if (mode == CAMERA_CHASE && have_frame) {
        chase_camera(&g_chase, frame, g_start.chase_center, viewing_local_rider(),
                     g_settings.rigid_camera, ground_grid(), &pose);
        g_listener = camera_listener(pose, frame.vel);
    } else {
        free_camera_pose(g_free_camera, &pose);
        float s = g_free_camera.speed;
        float vel[3] = {-pose.rot[2] * s, -pose.rot[5] * s, -pose.rot[8] * s};
        g_listener = camera_listener(pose, vel);
    }
    g_last_pose = pose;
    if (still_instead_of_scene(pose, width, height, layers)) return 1;
    scene_draw(pose.pos, pose.rot, -1);
    return 0;
}

namespace {

// Leaving the editor view: every bike is lifted clear of the possibly edited ground.
int bike_hits_ground(float lift, void *ctx) {
    Bike *bike = (Bike *)ctx;
    const Terrain *t = &g_track.terrain;
    for (int b = 0; b < BIKE_BODY_COUNT; b++) {
        if (!bike->body[b]) continue;
        const dReal *p = dBodyGetPosition(bike->body[b]);
        if ((float)p[1] + lift - 0.5f < terrain_height(t, (float)p[0], (float)p[2])) return 1;
    }
    return 0;
}

void resettle_bikes() {
    const Terrain *t = &g_track.terrain;
    for (int s = 0; s < MAX_RACERS; s++) {
        Bike *bike = g_session.bike[s];
        dBodyID frame = bike ? bike_frame(bike) : nullptr;
        if (!frame) continue;
        float cap = t->max_height + 10 - (float)dBodyGetPosition(frame)[1];
        int capped = 0;
        float lift = resettle_lift(bike_hits_ground, bike, cap, &capped);
        if (capped)
            log_printf("Bike %d stopped 10 ft above the ground's top while re-settling\n", s);
        for (int b = 0; b < BIKE_BODY_COUNT; b++) {
            if (!bike->body[b]) continue;
            const dReal *p = dBodyGetPosition(bike->body[b]);
            dBodySetPosition(bike->body[b], p[0], p[1] + lift, p[2]);
        }
    }
}

} // namespace

void cycle_camera_mode() {
    int mode = g_game.camera_mode;
    int next = camera_mode_after_tab(mode, g_start.editor_enabled);
    if (mode == CAMERA_EDITOR && next != CAMERA_EDITOR && g_session.track_loaded) {
        resettle_bikes();
        editor_leave_view();
    }
    if (next == CAMERA_EDITOR && mode != CAMERA_EDITOR) editor_enter_view();
    g_game.camera_mode = next;
    g_game.editor_view = next == CAMERA_EDITOR;
}

void steer_orbit_camera() {
    orbit_steer(&g_chase, controls_now(), (float)kTickSeconds);
}

void steer_free_camera() {
    BodyPose frame;
    int have = body_pose(viewed(), BODY_FRAME, &frame);
    free_camera_steer(&g_free_camera, controls_now(), have ? &frame : nullptr, g_game.paused,
                      (float)kTickSeconds, ground_grid());
}

void place_free_camera() {
    BodyPose frame;
    if (body_pose(viewed(), BODY_FRAME, &frame))
        place_free_camera_at(frame.pos[0], frame.pos[1] + 5, frame.pos[2]);
}

void camera_attach() {
    // Statues and bikes draw their models through the model renderer.
    model_draw_attach();
    bike_graphics_install_hooks();
    g_track_hooks.model_load = scene_model_handle;
    g_scene_input.status_text = status_texts;
    g_race_hooks.place_free_camera = place_free_camera_at;
    g_console_hooks.aim_camera = aim_free_camera;
    g_race_hooks.status = status_screen_now;
    g_track_hooks.status_screen = status_screen_now;
}
