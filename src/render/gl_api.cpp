// Fetching the OpenGL entry points and the fixed start-up state.
#include "render/gl_api.h"
#include "platform/log.h"

GlApi gl;

template <typename T>
static int fetch_proc(void *(*lookup)(const char *), T *slot, const char *name) {
    *slot = reinterpret_cast<T>(lookup(name));
    return *slot != nullptr;
}

int load_gl_core(void *(*lookup)(const char *name)) {
    gl = GlApi();
    auto fetch = [lookup](auto *slot, const char *name) { return fetch_proc(lookup, slot, name); };
    int ok = 1;
    ok &= fetch(&gl.Clear, "glClear");
    ok &= fetch(&gl.ClearColor, "glClearColor");
    ok &= fetch(&gl.Enable, "glEnable");
    ok &= fetch(&gl.Disable, "glDisable");
    ok &= fetch(&gl.CullFace, "glCullFace");
    ok &= fetch(&gl.PixelStorei, "glPixelStorei");
    ok &= fetch(&gl.ShadeModel, "glShadeModel");
    ok &= fetch(&gl.GetString, "glGetString");
    ok &= fetch(&gl.Finish, "glFinish");
    ok &= fetch(&gl.ReadPixels, "glReadPixels");
    ok &= fetch(&gl.Viewport, "glViewport");
    ok &= fetch(&gl.ReadBuffer, "glReadBuffer");
    ok &= fetch(&gl.GetError, "glGetError");
    ok &= fetch(&gl.GetIntegerv, "glGetIntegerv");
    ok &= fetch(&gl.GenTextures, "glGenTextures");
    ok &= fetch(&gl.DeleteTextures, "glDeleteTextures");
    ok &= fetch(&gl.BindTexture, "glBindTexture");
    ok &= fetch(&gl.TexParameteri, "glTexParameteri");
    ok &= fetch(&gl.TexParameterfv, "glTexParameterfv");
    ok &= fetch(&gl.TexImage2D, "glTexImage2D");
    ok &= fetch(&gl.TexSubImage2D, "glTexSubImage2D");
    if (!ok) {
        log_printf("Missing OpenGL entry points\n");
        gl = GlApi();
        return 0;
    }
    gl.loaded = 1;
    return 1;
}

void set_fixed_gl_state(int flat_shading) {
    if (!gl.loaded) return;
    gl.ClearColor(0.196078f, 0.6f, 0.8f, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_CULL_FACE);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flat_shading) gl.ShadeModel(GL_FLAT);
}

int read_frame_rgb(int width, int height, unsigned char *rgb) {
    if (!gl.loaded || width <= 0 || height <= 0) return 0;
    gl.ReadBuffer(GL_BACK);
    gl.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return 1;
}

void clear_frame(int width, int height) {
    if (!gl.loaded) return;
    gl.Viewport(0, 0, width, height);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void gl_finish() {
    if (gl.loaded) gl.Finish();
}
