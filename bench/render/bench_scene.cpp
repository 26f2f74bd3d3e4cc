// The whole scene on a real OpenGL context (run it under Xvfb, like the game): rabbithill
// at 1024 x 768 with ten robots riding, seen by the chase camera behind the last of them.
// Prints the median frame time split into sky and terrain, bikes, objects (statues and
// billboards) and the rest (glFinish between phases), frames per second, and the ratio
// to a clear-only frame measured in the same run; then the standing scene drawn again
// against its kept picture (a menu over the stopped race), and the track editor's view of
// the same track against the race view. SK_BENCH_NO_SHADERS=1 measures it all with the
// shader programs off.
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "editor/editor.h"
#include "ui/font.h"
#include "ui/ui_gl.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/session.h"
#include "render/bike_draw.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "shell/camera.h"
#include "track/track.h"
#include "track/track_hooks.h"
#include "race/race_hooks.h"
#include "settings/settings.h"

#include <ode/ode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int kWidth = 1024, kHeight = 768;

int texture_hook(const char *path) {
    return (int)texture_load(path);
}
int image_hook(const char *path, unsigned char **pixels, int *width, int *height) {
    const unsigned char *p = nullptr;
    if (!image_load(path, 4, &p, width, height)) return 0;
    *pixels = const_cast<unsigned char *>(p);
    return 1;
}

uint64_t g_phase_start;
double g_phase_us[4];
void phase_done(int phase) {
    gl_finish();
    uint64_t now = clock_us();
    g_phase_us[phase] = (double)(now - g_phase_start);
    g_phase_start = now;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

BodyPose frame_pose(const Bike *bike) {
    BodyPose b = {};
    dBodyID body = bike_frame(bike);
    if (!body) return b;
    const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body),
                *v = dBodyGetLinearVel(body);
    for (int i = 0; i < 3; i++) {
        b.pos[i] = (float)p[i];
        b.vel[i] = (float)v[i];
        for (int j = 0; j < 3; j++) b.rot[i * 3 + j] = (float)r[i * 4 + j];
    }
    return b;
}

} // namespace

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    if (!window_create_gl("scene bench", kWidth, kHeight, 24, 0, 16, 0, 0) ||
        !gl_detect_features()) {
        printf("no OpenGL context (run under Xvfb): %s\n", last_error_text());
        return 1;
    }
    // SK_BENCH_NO_SHADERS=1: as with Use Shader Programs off (the High FPS preset), the
    // shader capabilities cleared and no program built. A new player has them on.
    if (getenv("SK_BENCH_NO_SHADERS"))
        g_gl_caps.has_vertex_shader = g_gl_caps.has_fragment_shader = 0;
    else if (g_gl_caps.has_vertex_shader && g_gl_caps.has_fragment_shader)
        shaders_build();
    set_fixed_gl_state(0);
    g_track_hooks.texture_load = texture_hook;
    g_track_hooks.image_load = image_hook;
    g_track_hooks.uses_shaders = shaders_available();
    g_track_hooks.texture_units = g_gl_caps.texture_units;
    g_race_hooks.begin_generation = texture_new_generation;
    g_race_hooks.purge_unused = texture_purge;
    g_terrain_options.drawable_w = kWidth;
    g_terrain_options.drawable_h = kHeight;
    terrain_render_attach();
    model_draw_attach();
    bike_graphics_install_hooks();
    g_track_hooks.model_load = scene_model_handle;

    settings_defaults();
    physics_world_create();
    clear_racer_slots();
    for (int i = 0; i < 10; i++) g_session.lineup[i] = 2; // robots
    if (!reset_session("rabbithill", 0, 0, 5, 1)) {
        printf("can't start a session on rabbithill\n");
        return 1;
    }
    // Let the gates drop and the pack spread a little.
    while (g_session.tick < g_session.start_tick + 128 * 3) world_tick();

    float tan_x, tan_y;
    projection_extents(g_settings.fov, kWidth, kHeight, &tan_x, &tan_y);
    SceneInput &in = g_scene_input;
    static float fade[MAX_RACERS];
    for (float &f : fade) f = 1;
    in.bikes = g_session.bike;
    in.fade = fade;
    in.bike_count = g_session.racer_count;
    in.width = kWidth, in.height = kHeight;
    in.tan_x = tan_x, in.tan_y = tan_y;
    in.phase_done = phase_done;
    // SK_BENCH_NO_SKY=1 clears instead of drawing the sky box (its share of phase one).
    in.fugly = getenv("SK_BENCH_NO_SKY") != nullptr;

    // The chase camera rides behind the racer in the last slot, looking over the pack.
    const float centre[3] = {0, 2.52f, 0.52f};
    ChaseState chase;
    HeightGrid grid = {g_track.terrain.heights, g_track.terrain.samples_per_side,
                       g_track.terrain.spacing};
    std::vector<double> phase[4], total, clear_only;
    std::vector<int> bikes_seen;
    const int frames = 240;
    CameraPose pose = {};
    for (int f = 0; f < frames; f++) {
        for (int t = 0; t < 4; t++) world_tick();
        Bike *bike = g_session.bike[g_session.racer_count - 1];
        BodyPose b = frame_pose(bike);
        chase_camera(&chase, b, centre, 1, 0, grid, &pose);
        in.tick = g_session.tick;
        scene_set_projection(kWidth, kHeight, tan_x, tan_y);
        gl_finish();
        uint64_t start = clock_us();
        g_phase_start = start;
        scene_draw(pose.pos, pose.rot, -1);
        total.push_back((double)(clock_us() - start));
        for (int p = 0; p < 4; p++) phase[p].push_back(g_phase_us[p]);
        window_end_frame();
        // The baseline: a frame that only clears.
        gl_finish();
        start = clock_us();
        clear_frame(kWidth, kHeight);
        gl_finish();
        clear_only.push_back((double)(clock_us() - start));
        window_end_frame();
    }
    double t = median(total), c = median(clear_only);
    printf("scene at %dx%d on %s, %d robots, %d frames%s%s\n", kWidth, kHeight, g_gl_caps.renderer,
           g_session.racer_count, frames, in.fugly ? ", no sky box" : "",
           shaders_available() ? ", shader programs" : ", no shader programs");
    printf("  sky and terrain  %8.2f ms\n", median(phase[0]) / 1000);
    printf("  bikes            %8.2f ms\n", median(phase[1]) / 1000);
    printf("  objects          %8.2f ms  (%d billboards in the last frame)\n",
           median(phase[2]) / 1000, g_scene_stats.billboards);
    printf("  rest             %8.2f ms\n", median(phase[3]) / 1000);
    printf("  whole frame      %8.2f ms  = %6.1f fps (aim: 60)\n", t / 1000, t > 0 ? 1e6 / t : 0);
    printf("  clear only       %8.2f ms  = %6.1f fps; scene / clear = %.1f\n", c / 1000,
           c > 0 ? 1e6 / c : 0, c > 0 ? t / c : 0);
    // A menu over the stopped race: the scene drawn again each frame against its picture
    // kept as one texture.
    in.phase_done = nullptr;
    std::vector<double> standing, kept;
    for (int f = 0; f < 120; f++) {
        gl_finish();
        uint64_t start = clock_us();
        scene_draw(pose.pos, pose.rot, -1);
        gl_finish();
        standing.push_back((double)(clock_us() - start));
        if (f == 0 && !scene_still_keep(kWidth, kHeight)) printf("  (no picture kept)\n");
        window_end_frame();
    }
    for (int f = 0; f < 120; f++) {
        gl_finish();
        uint64_t start = clock_us();
        scene_still_draw(kWidth, kHeight, tan_x, tan_y);
        gl_finish();
        kept.push_back((double)(clock_us() - start));
        window_end_frame();
    }
    double sd = median(standing), kd = median(kept);
    printf("  standing scene   %8.2f ms; kept picture %6.2f ms = %.2f x clear (aim: menu <= 2 ms "
           "over it)\n",
           sd / 1000, kd / 1000, c > 0 ? kd / c : 0);
    // The track editor's view of the same track (ground from above, overlays, the panel),
    // against the race view measured above.
    editor_install();
    g_track_hooks.editor_attach(&g_track);
    fonts_load();
    g_ui_view.tan_x = tan_x, g_ui_view.tan_y = tan_y;
    g_ui_view.width = kWidth, g_ui_view.height = kHeight;
    std::vector<double> editor;
    for (int f = 0; f < 120; f++) {
        gl_finish();
        uint64_t start = clock_us();
        editor_draw(kWidth, kHeight);
        gl_finish();
        editor.push_back((double)(clock_us() - start));
        window_end_frame();
    }
    double e = median(editor);
    printf("  editor view      %8.2f ms  = %6.1f fps; editor / scene = %.2f\n", e / 1000,
           e > 0 ? 1e6 / e : 0, t > 0 ? e / t : 0);
    g_track_hooks.editor_release(&g_track);
    free_racers();
    release_track();
    physics_world_destroy();
    window_destroy();
    return 0;
}
