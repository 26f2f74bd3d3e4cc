// The last scene kept as one texture, drawn 1:1 in its place while nothing in it moves.
#include "render/gl_api.h"
#include "render/scene.h"
#include "render/terrain_render.h"
#include "track/track.h"

namespace {

struct Still {
    unsigned texture = 0;      // GL name; 0 before the first keep
    int tex_w = 0, tex_h = 0;  // its power-of-two size
    int width = 0, height = 0; // the picture kept in its lower-left corner; 0: none
};
Still g_still;

int power_of_two_at_least(int n) {
    int p = 1;
    while (p < n && p < (1 << 14)) p *= 2;
    return p;
}

} // namespace

int scene_settled() {
    const TerrainRender *r = g_track.terrain.render;
    // Ground textures still being composed, or a mesh error pass still running after an
    // edit, change the next frame's picture.
    return !r || (r->level_renders == 0 && r->block_renders == 0 && r->lod.pass_level < 0);
}

int scene_still_keep(int width, int height) {
    g_still.width = g_still.height = 0;
    if (!gl.loaded || width < 1 || height < 1) return 0;
    int w = power_of_two_at_least(width), h = power_of_two_at_least(height);
    if (w < width || h < height) return 0;
    if (!g_still.texture) gl.GenTextures(1, &g_still.texture);
    if (!g_still.texture) return 0;
    gl_bind_texture(0, g_still.texture);
    if (w != g_still.tex_w || h != g_still.tex_h) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        // Texel for pixel: no filtering may blend neighbours.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        g_still.tex_w = w, g_still.tex_h = h;
    }
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    g_still.width = width, g_still.height = height;
    return 1;
}

int scene_still_draw(int width, int height, float tan_x, float tan_y) {
    if (!gl.loaded || !g_still.texture || width != g_still.width || height != g_still.height)
        return 0;
    gl_state_forget();
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, width, 0, height, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl_bind_texture(0, g_still.texture);
    float s = (float)width / g_still.tex_w, t = (float)height / g_still.tex_h;
    gl.Color4f(1, 1, 1, 1);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex3f(0, 0, 0);
    gl.TexCoord2f(s, 0), gl.Vertex3f((float)width, 0, 0);
    gl.TexCoord2f(s, t), gl.Vertex3f((float)width, (float)height, 0);
    gl.TexCoord2f(0, t), gl.Vertex3f(0, (float)height, 0);
    gl.End();
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_CULL_FACE);
    // What follows draws on the scene's projection, as after scene_draw.
    scene_set_projection(width, height, tan_x, tan_y);
    return 1;
}

void scene_still_forget() {
    g_still.width = g_still.height = 0;
}
