// The terrain renderer drawing rabbithill on a real OpenGL context (run it under Xvfb, like
// tests/render/gl_under_xvfb.sh does): 1024 x 768, the camera 4 ft above the course
// centreline moving 1 ft a frame for 2,000 ft after 200 ft of warm-up. Prints frames per
// second, triangles, level textures rendered per frame, fallback fans and the share of the
// frame spent in terrain_update_textures, per method and for the High Detail preset.
#include "data/vfile.h"
#include "platform/log.h"
#include "platform/window.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "course_path.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
// Milliseconds since t on the monotonic clock. It gives both the per-frame time of
// terrain_update_textures and the total time of the counted frames.
double since_ms(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int hook_texture_load(const char *path) {
    return (int)texture_load(path);
}
// Asks image_load for 4 components, so tiles and decals both arrive as RGBA. On failure it returns
// 0 and leaves *pixels unset. The const_cast only fits image_load's const result to the hook's
// signature.
int hook_image_load(const char *path, unsigned char **pixels, int *w, int *h) {
    const unsigned char *p = nullptr;
    if (!image_load(path, 4, &p, w, h)) return 0;
    *pixels = const_cast<unsigned char *>(p);
    return 1;
}
unsigned long hook_memory() {
    return (unsigned long)texture_memory;
}
// Discards the track's messages so they don't interleave with the printed figures.
void quiet(const char *) {}

// The view matrix of a camera at eye looking along f (unit), y up.
void look_along(const float eye[3], const float f[3]) {
    // With up = (0, 1, 0), f x up reduces to (-f[2], 0, f[0]). For example, f = (1, 0, 0) gives s
    // = (0, 0, 1), the camera's right.
    float s[3] = {f[1] * 0 - f[2] * 1, f[2] * 0 - f[0] * 0, f[0] * 1 - f[1] * 0}; // f x up
    float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float &v : s) v /= len;
    // u = s x f, the camera's real up, at right angles to both the right vector and the view
    // direction.
    float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // Column-major, as LoadMatrixf expects, with rows s, u and -f, so the camera looks down its
    // own -z axis.
    float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    // The translation column is -(R * eye), which moves the eye to the origin.
    for (int k = 0; k < 3; k++)
        m[12 + k] = -(m[k] * eye[0] + m[4 + k] * eye[1] + m[8 + k] * eye[2]);
    gl.LoadMatrixf(m);
}

struct Config {
    const char *name;
    int method;          // 1, 2, 3
    float ground_detail; // "ground_detail"
    // Holds 10 minus the setting, so the High Detail texture detail of 10 is stored as 0.
    int finest;          // 10 - "ground_texture_detail"
    int size;            // "ground_texture_dim"
};

void ride(const Config &c, int width, int height) {
    // Resets every option to its default before applying the preset, so nothing carries over from
    // the previous Config.
    g_terrain_options = TerrainRenderOptions();
    g_terrain_options.method = c.method;
    // For example, ground_detail 70 gives about 0.00179 and 90 gives about 0.00139: a higher
    // setting gives a smaller value.
    g_terrain_options.detail = 0.125f / c.ground_detail;
    g_terrain_options.finest = c.finest;
    g_terrain_options.texture_size = c.size;
    g_terrain_options.drawable_w = width, g_terrain_options.drawable_h = height;
    // The same Terrain object serves all four presets. It is loaded at the start of each call and
    // released at the end.
    static Terrain t;
    if (!terrain_load(&t, "@rabbithill", c.method)) {
        printf("%s: can't load rabbithill\n", c.name);
        return;
    }
    std::vector<int> tris;
    double update_ms = 0, total_ms = 0;
    int renders_max = 0, fallback_frames = 0;
    double fallbacks = 0;
    Clock::time_point start = Clock::now();
    // Frames -200 to -1 are warm-up: they draw but are not counted, and the timer restarts at
    // frame 0. The counted frames therefore cover course distances 200 to 2,199 ft.
    for (int frame = -200; frame < 2000; frame++) {
        if (frame == 0) start = Clock::now();
        double x, z, dx, dz;
        course_at(frame + 200.0, &x, &z, &dx, &dz);
        float eye[3] = {(float)x, terrain_height(&t, (float)x, (float)z) + 4, (float)z};
        // The course tangent scaled by 0.97, plus 0.24 downward. The length is about 0.9993, so
        // the camera looks slightly down the course, and the horizontal part keeps look_along's
        // cross product from vanishing.
        float dir[3] = {(float)dx * 0.97f, -0.24f, (float)dz * 0.97f};
        int w, h;
        // A frame the window refuses is skipped without being counted. The fps figure divides by
        // the counted frames, not by 2,000.
        if (!window_begin_frame(&w, &h)) continue;
        terrain_set_camera(&t, eye, dir);
        auto u = Clock::now();
        terrain_update_textures(&t);
        double um = since_ms(u);
        gl.Viewport(0, 0, w, h);
        gl.ClearColor(0.5f, 0.7f, 1.0f, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        // top = 0.5 * tan(0.5) at a near plane of 0.5 gives a vertical field of view of 1 radian
        // (about 57°). At 1024 x 768, right = 1.333 * top.
        float top = 0.5f * std::tan(0.5f), right = top * w / h;
        gl.Frustum(-right, right, -top, top, 0.5, 4000);
        gl.MatrixMode(GL_MODELVIEW);
        look_along(eye, dir);
        gl.Enable(GL_DEPTH_TEST);
        terrain_draw(&t, -1);
        window_end_frame();
        if (frame < 0) continue;
        update_ms += um;
        // These render statistics describe the frame just drawn, so they are read after
        // terrain_draw.
        tris.push_back(t.render->triangles);
        renders_max = std::max(renders_max, t.render->level_renders);
        fallbacks += t.render->fallbacks;
        // The bool adds 1 for each frame with at least one fallback fan.
        fallback_frames += t.render->fallbacks > 0;
    }
    // Waits for all queued GL work, so total_ms includes the GPU's share of the last frames.
    gl.Finish();
    total_ms = since_ms(start);
    double mean = 0;
    for (int v : tris) mean += v;
    // The max with 1 avoids dividing by zero if no frame was counted.
    mean /= std::max<size_t>(1, tris.size());
    printf("%-28s T = %d: %.1f fps (aim 60); triangles mean %.0f max %d; level textures per "
           "frame max %d; fallback fans mean %.1f (%d frames); terrain_update_textures %.1f%% "
           "of the frame\n",
           c.name, t.render->ground_texture_size, tris.size() / (total_ms / 1000), mean,
           tris.empty() ? 0 : *std::max_element(tris.begin(), tris.end()), renders_max,
           fallbacks / std::max<size_t>(1, tris.size()), fallback_frames,
           100 * update_ms / total_ms);
    terrain_release(&t);
}

} // namespace

int main() {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_terrain_gl: needs an X display (run under Xvfb)\n");
        return 1;
    }
    // The third argument 1 overwrites any SK_HOME already set, so the data always comes from the
    // build's game directory.
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    const int width = 1024, height = 768;
    if (!window_create_gl("terrain bench", width, height, 24, 0, 16, 0, 0) ||
        !gl_detect_features()) {
        fprintf(stderr, "bench_terrain_gl: no OpenGL context\n");
        return 1;
    }
    set_fixed_gl_state(0);
    printf("renderer: %s\n", g_gl_caps.renderer);
    // The hooks are installed before terrain_render_attach and before any terrain_load in ride.
    g_track_hooks.post = quiet;
    g_track_hooks.texture_load = hook_texture_load;
    g_track_hooks.image_load = hook_image_load;
    g_track_hooks.texture_memory = hook_memory;
    terrain_render_attach();
    // The first three presets share the default ground settings and differ only in method. High
    // Detail raises ground_detail to 90, texture detail to its finest (0) and the texture size to
    // 256.
    const Config configs[] = {
        {"default (method 1, Software)", 1, 70, 1, 64},
        {"method 2 (Hardware/Copy)", 2, 70, 1, 64},
        {"method 3 (Hardware/Direct)", 3, 70, 1, 64},
        {"High Detail (method 3)", 3, 90, 0, 256},
    };
    for (const Config &c : configs) ride(c, width, height);
    window_destroy();
    return 0;
}
