// Bike drawing figures on the OpenGL at hand (run it under Xvfb for Mesa's llvmpipe):
// ms per 1024 x 768 frame for 0, 1 and 10 bikes of a start grid seen from behind at the
// default model detail, shaders off and on, as ratios to the empty frame; and one bike at
// each detail level.
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "platform/window.h"
#include "render/bike_draw.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/shaders.h"
#include "render/texture.h"

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int kW = 1024, kH = 768;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Median ms of frames drawing the first `count` bikes, the camera 30 ft behind the grid's
// middle and 8 ft up; scale is the model detail scale (1 is the default detail).
double frame_ms(std::vector<Bike *> &bikes, int count, float scale, unsigned sky) {
    const float back = 30;
    std::vector<double> t;
    for (int f = 0; f < 40; f++) {
        int w = kW, h = kH;
        if (!window_begin_frame(&w, &h)) return -1;
        double a = now();
        gl.Viewport(0, 0, kW, kH);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Frustum(-0.5, 0.5, -0.375, 0.375, 1, 2000);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Rotatef(12, 1, 0, 0);
        gl.Translatef(-16, -8, -(4 + back));
        const float sun[4] = {-0.5f, 0.8f, -0.3f, 0};
        gl.Enable(GL_LIGHT0);
        gl.Lightfv(GL_LIGHT0, GL_POSITION, sun);
        gl.Fogf(GL_FOG_DENSITY, 0);
        BikeView view = {};
        view.model.camera[0] = 16, view.model.camera[1] = 8, view.model.camera[2] = 4 + back;
        view.model.lod_scale = scale;
        view.model.alpha = 1;
        for (int k = 0; k < 9; k += 4) view.model.env_matrix[k] = 1;
        view.sky_env = sky;
        for (int k = 0; k < count; k++) draw_bike(bikes[k], 0, view);
        gl_finish();
        t.push_back((now() - a) * 1e3);
        window_end_frame();
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    if (!window_create_gl("bench", kW, kH, 24, 0, 16, 0, 0) || !gl_detect_features()) {
        fprintf(stderr, "bench_bike_draw: no OpenGL context (run under Xvfb)\n");
        return 1;
    }
    model_draw_attach();
    set_fixed_gl_state(0);
    physics_world_create();
    bike_graphics_install_hooks();
    std::vector<Bike *> bikes;
    for (int k = 0; k < 10; k++) {
        Bike *b = load_bike("yz250f(2009)", k, "1", nullptr, nullptr, nullptr, nullptr);
        const float at[3] = {3.5f * k, 0.08f, 0};
        move_bike(b, at);
        bikes.push_back(b);
    }
    unsigned sky = texture_load("@sky-env.ppm");
    printf("%s\n", g_gl_caps.renderer);
    for (int shaders = 0; shaders < 2; shaders++) {
        if (shaders && !shaders_build()) {
            printf("shaders: not built\n");
            break;
        }
        double empty = frame_ms(bikes, 0, 1, sky), one = frame_ms(bikes, 1, 1, sky);
        double ten = frame_ms(bikes, 10, 1, sky);
        printf("shaders %s: empty %.2f ms, 1 bike %.2f ms (%.2f x), 10 bikes %.2f ms (%.2f x)\n",
               shaders ? "on " : "off", empty, one, one / empty, ten, ten / empty);
        // Ten bikes with every model at one level (the detail scale picks it at ~30 ft).
        const float scales[3] = {0.01f, 1, 10};
        for (int l = 0; l < 3; l++)
            printf("  10 bikes at level %d: %.2f ms over the empty frame\n", l,
                   frame_ms(bikes, 10, scales[l], sky) - empty);
    }
    for (Bike *b : bikes) free_bike(b);
    physics_world_destroy();
    window_destroy();
    return 0;
}
