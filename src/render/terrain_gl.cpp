// The terrain renderer's OpenGL side: ground textures (placeholders, uploads, mipmaps,
// copy and framebuffer composition), the per-frame update and the mesh draw.
#include "platform/log.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/terrain_compose.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cmath>
#include <cstring>

// Global options read at load and every frame: a nonzero method overrides the track's request,
// finest is the default for terrain_draw, and mipmaps, texture_size, memory_budget and
// vertex_arrays steer texture setup and drawing.
TerrainRenderOptions g_terrain_options;

namespace {

// True only when GL is loaded, the framebuffer-object capability is reported and every EXT entry
// point the framebuffer path calls (generate, bind, attach, status, mipmap generation, delete) was
// resolved; method 3 and framebuffer deletion both depend on it.
int fbo_usable() {
    return gl.loaded && g_gl_caps.has_framebuffer_object && gl.GenFramebuffersEXT &&
           gl.BindFramebufferEXT && gl.FramebufferTexture2DEXT && gl.CheckFramebufferStatusEXT &&
           gl.GenerateMipmapEXT && gl.DeleteFramebuffersEXT;
}

// Creates the per-terrain render state on first use; the load-time hooks go through here, while
// the per-frame entry points read t->render directly and return when it is null.
TerrainRender *render_of(Terrain *t) {
    if (!t->render) t->render = new TerrainRender();
    return t->render;
}

// ---- texture creation ----

// A T x T texture from level 0 (mipmaps built here), filters per method.
unsigned make_texture(TerrainRender *r, std::vector<unsigned char> *chain, int size, int nearest) {
    // The caller fills only level 0; the smaller levels are computed in place so that the whole
    // chain goes to texture_create in one call.
    ground_mip_chain(chain->data(), size);
    unsigned name = texture_create(chain->data(), size, size, 3, 0, 0, 0);
    if (!name || !gl.loaded) return name;
    gl_bind_texture(0, name);
    int min = GL_LINEAR_MIPMAP_NEAREST;
    // Method 2 later copies only level 0 from the screen, so without driver mipmap generation the
    // lower levels would go stale and minification drops to GL_NEAREST.
    if (r->texture_method == 2 && !(g_gl_caps.has_generate_mipmap && g_terrain_options.mipmaps))
        min = GL_NEAREST;
    // Placeholders made with nearest set keep GL_NEAREST for both filters until a composition
    // resets them through set_filters_after_render.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : min);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    // With the generate-mipmap flag on, each later write to level 0 (CopyTexSubImage2D under
    // method 2) makes the driver rebuild the lower levels.
    if (r->texture_method == 2 && g_gl_caps.has_generate_mipmap && g_terrain_options.mipmaps)
        gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    return name;
}

// Fills a buffer the size of a whole mip chain (zero past level 0) with a size x size RGB checker;
// e.g. with square 64, texel (70, 10) gives 1 + 0 = odd, so it takes the dark value.
void checkerboard(std::vector<unsigned char> *chain, int size, int square, unsigned char bright,
                  unsigned char dark) {
    // assign both resizes and zeroes, so one vector can be reused across many calls.
    chain->assign((size_t)ground_chain_bytes(size), 0);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            unsigned char v = ((x / square + y / square) & 1) ? dark : bright;
            std::memset(&(*chain)[((size_t)y * size + x) * 3], v, 3);
        }
}

// Deletes only a nonzero name while GL is loaded; the handle is zeroed either way.
void delete_texture(unsigned *name) {
    if (*name && gl.loaded) gl.DeleteTextures(1, name);
    *name = 0;
}

// ---- composition ----

void set_filters_after_render(TerrainRender *r, unsigned texture) {
    // After a composition, minification goes back to GL_LINEAR_MIPMAP_NEAREST, except under method
    // 2 without generated mipmaps, where only level 0 holds current pixels.
    int min = GL_LINEAR_MIPMAP_NEAREST;
    if (r->texture_method == 2 && !(g_gl_caps.has_generate_mipmap && g_terrain_options.mipmaps))
        min = GL_NEAREST;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    (void)texture;
}

// Method 1: composes on the CPU into a buffer sized for the whole chain, builds every mip level,
// then overwrites each level of the existing texture with TexSubImage2D.
void compose_software(Terrain *t, TerrainRender *r, unsigned texture, int x0, int z0, int tiles) {
    int size = r->ground_texture_size;
    // Sized for the full chain because ground_mip_chain appends the smaller levels after level 0
    // in the same buffer.
    r->compose_buffer.resize((size_t)ground_chain_bytes(size));
    compose_ground(t, x0, z0, tiles, size, r->compose_buffer.data());
    ground_mip_chain(r->compose_buffer.data(), size);
    // Without GL the composition still runs, so compose_buffer stays filled.
    if (!texture || !gl.loaded) return;
    gl_bind_texture(0, texture);
    const unsigned char *level = r->compose_buffer.data();
    // Levels go size, size/2, ... 1, and each step moves past an s x s x 3 block; e.g. size 256
    // uploads nine levels, 0 to 8.
    for (int s = size, m = 0; s >= 1; s /= 2, m++) {
        gl.TexSubImage2D(GL_TEXTURE_2D, m, 0, 0, s, s, GL_RGB, GL_UNSIGNED_BYTE, level);
        level += (size_t)s * s * 3;
    }
    set_filters_after_render(r, texture);
}

// Region position (tiles from the region's corner) to clip space [-1, 1].
float clip(double tiles_from_corner, int tiles) {
    // Maps 0..tiles onto -1..1; e.g. with tiles 4, position 1 gives -1 + 2/4 = -0.5.
    return (float)(-1 + 2 * tiles_from_corner / tiles);
}

// Must be called inside an open GL_QUADS block. The frustum set in compose_hardware spans ±0.5 at
// the near plane 0.5, so at z = -1 it spans ±1 and clip values fill the viewport exactly.
void draw_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    gl.TexCoord2f(u0, v0), gl.Vertex3f(x0, y0, -1);
    gl.TexCoord2f(u1, v0), gl.Vertex3f(x1, y0, -1);
    gl.TexCoord2f(u1, v1), gl.Vertex3f(x1, y1, -1);
    gl.TexCoord2f(u0, v1), gl.Vertex3f(x0, y1, -1);
}

// Draws one region into the current viewport in three layers: each tile's texture, then the
// decals, then the low-detail shading multiplied in. compose_hardware sets up the matrices and
// state beforehand.
void draw_region(Terrain *t, TerrainRender *r, int x0, int z0, int tiles) {
    int S = t->tiles_per_side;
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    gl.Color4f(1, 1, 1, 1);
    for (int v = 0; v < tiles; v++)
        for (int u = 0; u < tiles; u++) {
            // Tiles past the last row or column repeat the edge tile, so a region reaching past
            // the map still gets textured.
            int tx = std::min(S - 1, x0 + u), tz = std::min(S - 1, z0 + v);
            gl_bind_texture(0, (unsigned)t->tiles[t->tilemap[(size_t)tx + (size_t)tz * S]].texture);
            gl.Begin(GL_QUADS);
            // Coordinates 1/16 to 15/16 draw the middle 7/8 of each tile image, matching the
            // software composer's crop.
            draw_quad(clip(u, tiles), clip(v, tiles), clip(u + 1, tiles), clip(v + 1, tiles),
                      0.0625f, 0.0625f, 0.9375f, 0.9375f);
            gl.End();
        }
    // Decals, in file order, blended with their alpha.
    std::vector<int> list;
    double cell = t->tile_size;
    // The decal grid is queried with the region's world rectangle, tile indices times tile_size.
    decal_grid_region(t, (float)(x0 * cell), (float)(z0 * cell), (float)((x0 + tiles) * cell),
                      (float)((z0 + tiles) * cell), &list);
    if (!list.empty()) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        for (int index : list) {
            const Decal &d = t->decals[(size_t)index];
            if (!d.texture) continue;
            // hl is the half extent along the decal's rotated x axis, hw the half extent along its
            // z axis.
            double hl = d.size * d.aspect / 2, hw = d.size / 2;
            // Wide decals are split for one driver: 2^k x 2^k pieces of at most 256 texels.
            int pieces = 1;
            // Decal width in ground-texture texels. E.g. 2 max(hl, hw) = 40 over a region of 4
            // tiles of 10 units at size 1024 gives 1024 texels; with the workaround on, pieces
            // doubles to 4, so each piece spans 256 texels.
            double width_texels = 2 * std::max(hl, hw) / (tiles * cell) * r->ground_texture_size;
            if (r->ati_workaround)
                while (width_texels / pieces > 256 && pieces < 64) pieces *= 2;
            gl_bind_texture(0, (unsigned)d.texture);
            gl.Begin(GL_QUADS);
            for (int pv = 0; pv < pieces; pv++)
                for (int pu = 0; pu < pieces; pu++) {
                    // Piece (pu, pv) covers [a0, a1] x [b0, b1] of the decal texture, so
                    // neighbouring pieces share their edges exactly.
                    double a0 = (double)pu / pieces, a1 = (double)(pu + 1) / pieces;
                    double b0 = (double)pv / pieces, b1 = (double)(pv + 1) / pieces;
                    double us[4] = {a0, a1, a1, a0}, vs[4] = {b0, b0, b1, b1};
                    for (int k = 0; k < 4; k++) {
                        // Offsets from the decal centre are rotated by the stored cosine and sine
                        // into world x and z, then mapped into the region's clip space.
                        double lx = (us[k] - 0.5) * 2 * hl, lz = (vs[k] - 0.5) * 2 * hw;
                        double wx = d.x + lx * d.cos_angle - lz * d.sin_angle;
                        double wz = d.z + lx * d.sin_angle + lz * d.cos_angle;
                        gl.TexCoord2f((float)us[k], (float)vs[k]);
                        gl.Vertex3f(clip(wx / cell - x0, tiles), clip(wz / cell - z0, tiles), -1);
                    }
                }
            gl.End();
        }
        // GL_DECAL is restored because the tile pass and terrain_draw rely on it.
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    }
    // Shading: result = 2 x texture x shading, by low-detail texture.
    if (r->low_detail.count > 0 && !r->low_detail_textures.empty()) {
        // With DST_COLOR and SRC_COLOR the result is dst x src + src x dst = 2 x ground x shading,
        // so a shading value of 128 leaves the ground about unchanged.
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // Shading coordinates count samples, two per tile, so the region covers samples 2 x0 up to
        // 2 (x0 + tiles) on each axis.
        int s0x = 2 * x0, s0z = 2 * z0, span = 2 * tiles, count = r->low_detail.count;
        for (int za = s0z; za < s0z + span;) {
            int i = std::min(count - 1, za / 448);
            // Each low-detail texture serves a band of 448 samples, and the last band takes
            // everything beyond. E.g. count 3, s0z 400, span 200: first i = 0 and zb = 448, then
            // za = 448, i = 1 and zb = 600.
            int zb = i == count - 1 ? s0z + span : std::min(s0z + span, 448 * (i + 1));
            for (int xa = s0x; xa < s0x + span;) {
                int j = std::min(count - 1, xa / 448);
                int xb = j == count - 1 ? s0x + span : std::min(s0x + span, 448 * (j + 1));
                // A sample's texture coordinate is its offset in the band plus 32.5, divided by
                // that texture's side; e.g. xa = 448 with j = 1 gives 32.5 / side.
                float sx = 1.0f / r->low_detail.side[(size_t)j],
                      sz = 1.0f / r->low_detail.side[(size_t)i];
                // Row-major index, the same layout terrain_render_tiles_loaded creates.
                gl_bind_texture(0, r->low_detail_textures[(size_t)(i * count + j)]);
                gl.Begin(GL_QUADS);
                draw_quad(clip((xa - s0x) / 2.0, tiles), clip((za - s0z) / 2.0, tiles),
                          clip((xb - s0x) / 2.0, tiles), clip((zb - s0z) / 2.0, tiles),
                          (xa - 448 * j + 32 + 0.5f) * sx, (za - 448 * i + 32 + 0.5f) * sz,
                          (xb - 448 * j + 32 + 0.5f) * sx, (zb - 448 * i + 32 + 0.5f) * sz);
                gl.End();
                xa = xb;
            }
            za = zb;
        }
    }
}

// Method 3 draws straight into the texture through the framebuffer object and then generates
// mipmaps. Method 2 draws into the current framebuffer and copies its lower-left size x size
// pixels into level 0.
void compose_hardware(Terrain *t, TerrainRender *r, unsigned texture, int x0, int z0, int tiles) {
    if (!texture || !gl.loaded) return;
    int size = r->ground_texture_size;
    if (r->texture_method == 3) {
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, r->framebuffer);
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                   texture, 0);
        GLenum status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        // On an incomplete framebuffer the texture keeps its earlier contents and the default
        // framebuffer is bound again.
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            track_post("Framebuffer error %x", (unsigned)status);
            gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            return;
        }
    }
    // Everything changed here is put back: viewport, enables, depth mask, blend, matrices.
    gl.PushAttrib(GL_ALL_ATTRIB_BITS);
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Frustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    // Depth, culling, lighting, fog and blending are turned off so quads land purely in draw
    // order; draw_region enables blending itself where it needs it.
    gl.Disable(GL_DEPTH_TEST);
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
    gl.Disable(GL_BLEND);
    gl.Enable(GL_TEXTURE_2D);
    // The viewport is exactly the texture's side, so clip space -1..1 covers every texel once.
    gl.Viewport(0, 0, size, size);
    draw_region(t, r, x0, z0, tiles);
    // Copying and mipmap generation both act on the bound texture.
    gl_bind_texture(0, texture);
    if (r->texture_method == 2) {
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size, size);
    } else {
        // The framebuffer is unbound before GenerateMipmapEXT so the texture is no longer the
        // render target.
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        gl.GenerateMipmapEXT(GL_TEXTURE_2D);
    }
    set_filters_after_render(r, texture);
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.PopAttrib();
    // PopAttrib changed the bindings behind the cached state, so the cache is dropped.
    gl_state_forget(); // the pop restored the bindings
}

// Passed as the composer's user pointer so compose_one can reach both the terrain and its render
// state.
struct ComposeContext {
    Terrain *t;
    TerrainRender *r;
};

// Called back by windows_update for each window texture it recomposes: method 1 composes on the
// CPU, the other methods through GL.
void compose_one(void *user, int texture, int x0, int z0, int tiles) {
    ComposeContext *c = (ComposeContext *)user;
    if (c->r->texture_method == 1)
        compose_software(c->t, c->r, (unsigned)texture, x0, z0, tiles);
    else
        compose_hardware(c->t, c->r, (unsigned)texture, x0, z0, tiles);
}

// Refills one low-detail texture, index = i x count + j, from the current heights; a negative
// index, meaning nothing is dirty, does nothing.
void rebuild_low_detail(Terrain *t, TerrainRender *r, int index) {
    if (index < 0 || r->low_detail_textures.empty() || !gl.loaded) return;
    // Column j sets the width and row i the height, as in the creation loop.
    int count = r->low_detail.count, i = index / count, j = index % count;
    int w = r->low_detail.side[(size_t)j], h = r->low_detail.side[(size_t)i];
    std::vector<unsigned char> chain(mip_chain_bytes(w, h, 3));
    low_detail_fill(t, &r->low_detail, i, j, chain.data());
    mip_chain_build(chain.data(), w, h, 3, 0);
    gl_bind_texture(0, r->low_detail_textures[(size_t)index]);
    const unsigned char *level = chain.data();
    // Each side halves and clamps at 1 until both are 1; e.g. 64 x 32 uploads 64x32, 32x16, ...,
    // 2x1, 1x1.
    for (int m = 0, lw = w, lh = h;; m++) {
        gl.TexSubImage2D(GL_TEXTURE_2D, m, 0, 0, lw, lh, GL_RGB, GL_UNSIGNED_BYTE, level);
        level += (size_t)lw * lh * 3;
        if (lw == 1 && lh == 1) break;
        lw = std::max(1, lw / 2), lh = std::max(1, lh / 2);
    }
}

void area_changed(Terrain *t, float x0, float z0, float x1, float z1) {
    // Ignored before render state exists, or when spacing is zero, negative or NaN.
    if (!t->render || !(t->spacing > 0)) return;
    float inv = 1.0f / t->spacing, top = (float)(t->samples_per_side - 1);
    auto sample = [&](float v, float extra) {
        // The lower corner floors and the upper corner floors after adding 1, so a partly covered
        // sample counts. E.g. spacing 2, x1 = 5 gives floor(2.5 + 1) = 3. Results clamp to [-1,
        // samples_per_side], and non-finite ones become 0.
        float s = std::floor(v * inv + extra);
        return (int)(std::isfinite(s) ? std::max(-1.0f, std::min(top + 1, s)) : 0);
    };
    windows_mark(&t->render->windows, sample(x0, 0), sample(z0, 0), sample(x1, 1), sample(z1, 1));
}

} // namespace

// ---- load-time steps ----

void terrain_render_heights_loaded(Terrain *t) {
    // Sets up the level-of-detail state with the new heights and runs the whole error pass at once
    // (a negative budget is unbounded), then resets the windows for this map size.
    TerrainRender *r = render_of(t);
    lod_init(&r->lod, t->size_log2, t->spacing, g_terrain_options.detail, t->heights);
    lod_pass_run(&r->lod, -1);
    windows_init(&r->windows, t->size_log2);
}

int terrain_render_choose_method(Terrain *t, int requested) {
    TerrainRender *r = render_of(t);
    if (g_terrain_options.method) requested = g_terrain_options.method;
    int has_fbo = 0;
    // A framebuffer object is created only when method 3 is asked for and all its entry points
    // exist; ground_method_choice is told whether one was obtained.
    if (requested == 3 && fbo_usable()) {
        gl.GenFramebuffersEXT(1, &r->framebuffer);
        has_fbo = r->framebuffer != 0;
    }
    int unknown = 0;
    r->texture_method = ground_method_choice(requested, has_fbo, &unknown);
    if (unknown) track_post("Something went wrong setting up terrain texture rendering!");
    track_post("%s", ground_method_line(r->texture_method));
    int halved = 0;
    // The side depends on map size, option, method, drawable size and memory budget; halved
    // reports a reduction.
    r->ground_texture_size =
        ground_texture_fit(t->size_log2, g_terrain_options.texture_size, r->texture_method,
                           g_terrain_options.drawable_w, g_terrain_options.drawable_h,
                           g_terrain_options.memory_budget, &halved);
    if (halved)
        log_printf("Ground textures reduced to %dx%d to fit texture memory\n",
                   r->ground_texture_size, r->ground_texture_size);
    // Copied into the terrain so code outside the renderer sees the chosen size.
    t->ground_texture_size = r->ground_texture_size;
    return r->texture_method;
}

void terrain_render_tiles_loaded(Terrain *t) {
    TerrainRender *r = render_of(t);
    // Method 1 makes no low-detail textures, since it multiplies the shading in on the CPU.
    if (r->texture_method == 1) return;
    low_detail_layout(t->size_log2, &r->low_detail);
    r->low_detail_scale = 1.0f / (float)r->low_detail.last;
    int count = r->low_detail.count;
    log_printf("%dx%d low detail textures needed for %dx%d field\n", count, count,
               t->samples_per_side, t->samples_per_side);
    // count x count names, row-major with i as the row.
    r->low_detail_textures.assign((size_t)(count * count), 0);
    for (int i = 0; i < count; i++)
        for (int j = 0; j < count; j++) {
            int w = r->low_detail.side[(size_t)j], h = r->low_detail.side[(size_t)i];
            std::vector<unsigned char> chain(mip_chain_bytes(w, h, 3));
            low_detail_fill(t, &r->low_detail, i, j, chain.data());
            mip_chain_build(chain.data(), w, h, 3, 0);
            r->low_detail_textures[(size_t)(i * count + j)] =
                texture_create(chain.data(), w, h, 3, 0, 0, 0);
        }
    // One dirty flag per low-detail texture, all clean at load.
    r->shading_dirt.dirty.assign((size_t)(count * count), 0);
}

void terrain_render_finish_load(Terrain *t) {
    TerrainRender *r = render_of(t);
    int size = r->ground_texture_size;
    static const unsigned char bright[6] = {255, 212, 170, 127, 85, 42};
    std::vector<unsigned char> chain;
    for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++) {
        for (int s = 0; s < 16; s++) {
            // Window placeholders: the square side is max(1, 64 >> level) and brightness steps
            // down by level; e.g. level 2 draws 16-texel squares of 170 and black.
            checkerboard(&chain, size, std::max(1, 64 >> level), bright[level], 0);
            r->windows.texture[level][s] = (int)make_texture(r, &chain, size, 1);
        }
    }
    windows_init(&r->windows, t->size_log2); // keeps the handles, every block dirty
    for (int &block : r->windows.block_texture) {
        // Block placeholders: a dim checker of 16-texel squares with mipmapped filtering.
        checkerboard(&chain, size, 16, 0, 24);
        block = (int)make_texture(r, &chain, size, 0);
    }
    // The sentinel is the one lod_camera_cell writes for a non-finite camera; while it stands,
    // each terrain_update_textures calls windows_forget.
    r->camera_cell[0] = r->camera_cell[1] = -1000000;
    r->frame_counter = 0;
}

void terrain_render_released(Terrain *t) {
    TerrainRender *r = t->render;
    // Nothing to free before render state exists.
    if (!r) return;
    for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++)
        for (int s = 0; s < 16; s++) {
            // The window arrays are read through copies, so they keep their old names until the
            // whole state is deleted below.
            unsigned name = (unsigned)r->windows.texture[level][s];
            delete_texture(&name);
        }
    for (int block : r->windows.block_texture) {
        unsigned name = (unsigned)block;
        delete_texture(&name);
    }
    for (unsigned &name : r->low_detail_textures) delete_texture(&name);
    for (unsigned &name : r->skirt_textures) delete_texture(&name);
    // The framebuffer is deleted only when its entry points exist.
    if (r->framebuffer && fbo_usable()) gl.DeleteFramebuffersEXT(1, &r->framebuffer);
    delete r;
    t->render = nullptr;
}

// Installs the hooks the track loader calls for heights, method choice, tiles, load finish,
// release and area changes.
void terrain_render_attach() {
    g_track_hooks.terrain_heights_loaded = terrain_render_heights_loaded;
    g_track_hooks.terrain_choose_method = terrain_render_choose_method;
    g_track_hooks.terrain_tiles_loaded = terrain_render_tiles_loaded;
    g_track_hooks.terrain_finish_load = terrain_render_finish_load;
    g_track_hooks.terrain_released = terrain_render_released;
    g_track_hooks.terrain_area_changed = area_changed;
}

// ---- per frame ----

void terrain_set_camera(Terrain *t, const float pos[3], const float dir[3]) {
    // Ignored before render state exists; the stored pose is read by the next update and draw.
    if (!t->render) return;
    std::copy(pos, pos + 3, t->render->camera_pos);
    std::copy(dir, dir + 3, t->render->camera_dir);
}

void terrain_update_textures(Terrain *t) {
    TerrainRender *r = t->render;
    if (!r || !t->heights) return;
    // The renderer string is checked once, on the first update, for one driver that needs decals
    // split in draw_region.
    if (!r->first_update_done) {
        r->first_update_done = 1;
        const char *renderer = g_gl_caps.renderer ? g_gl_caps.renderer : "";
        if (std::strstr(renderer, "ATI Radeon X1270")) {
            log_printf("Working around ATI Radeon X1270 bug\n");
            r->ati_workaround = 1;
        }
    }
    int cell[2];
    // A non-finite camera leaves every window as it is.
    if (!lod_camera_cell(&r->lod, r->camera_pos, cell)) return;
    if (r->camera_cell[0] == -1000000) windows_forget(&r->windows);
    ComposeContext context{t, r};
    TerrainComposer composer{&context, compose_one};
    // windows_update calls compose_one for each window texture it recomposes and returns how many
    // level renders it made.
    r->level_renders = windows_update(&r->windows, cell, g_terrain_options.finest, &composer);
    r->block_renders = r->windows.rendered_blocks;
}

namespace {

// Keys below TERRAIN_BLOCK_KEY hold level x 16 + slot into the window textures, higher keys index
// the block textures; e.g. key 37 is level 2, slot 5.
unsigned fan_texture(const TerrainRender *r, int key) {
    return (unsigned)(key < TERRAIN_BLOCK_KEY
                          ? r->windows.texture[key / 16][key % 16]
                          : r->windows.block_texture[(size_t)(key - TERRAIN_BLOCK_KEY)]);
}

// The fans in drawing order, one draw per run of one texture: a run's fans are copied side
// by side, so that a draw's vertices are its own only, and each fan is split as the driver
// splits one, (centre, i + 1, i + 2), so that the pixels are the same. A draw per fan costs
// the software rasteriser more than the triangles themselves.
void draw_fan_runs(TerrainRender *r) {
    std::vector<MeshVertex> &verts = r->run_vertices;
    std::vector<unsigned> &tri = r->run_indices;
    verts.clear();
    tri.clear();
    r->run_textures.clear();
    r->run_ends.clear();
    int bound = -1;
    for (int k : r->order) {
        const MeshFan &fan = r->mesh.fans[(size_t)k];
        if (fan.texture != bound) {
            // A texture change closes the previous run at the current index count.
            if (bound != -1) r->run_ends.push_back((int)tri.size());
            bound = fan.texture;
            r->run_textures.push_back(fan_texture(r, fan.texture));
        }
        unsigned base = (unsigned)verts.size();
        const MeshVertex *from = r->mesh.vertices.data() + fan.first;
        verts.insert(verts.end(), from, from + fan.count);
        // A fan of count vertices gives count - 2 triangles; e.g. count 6 gives (b, b+1, b+2)
        // through (b, b+4, b+5).
        for (int c = 1; c + 1 < fan.count; c++) {
            tri.push_back(base);
            tri.push_back(base + (unsigned)c);
            tri.push_back(base + (unsigned)c + 1);
        }
    }
    // Closes the last run; with no fans there is no run and nothing is drawn.
    if (bound != -1) r->run_ends.push_back((int)tri.size());
    const MeshVertex *v = verts.data();
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The pointers point into verts, which stays unchanged until the draws below are done.
    gl.VertexPointer(3, GL_FLOAT, sizeof(MeshVertex), &v->x);
    gl.TexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), &v->u);
    int first = 0;
    for (size_t i = 0; i < r->run_textures.size(); i++) {
        gl_bind_texture(0, r->run_textures[i]);
        g_frame_stats.textures_bound++;
        // run_ends hold cumulative index counts, so each run draws from the previous end.
        int count = r->run_ends[i] - first;
        if (count > 0) {
            gl.DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, tri.data() + first);
            g_frame_stats.draw_calls++;
        }
        first = r->run_ends[i];
    }
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
}

} // namespace

void terrain_draw(Terrain *t, int finest) {
    TerrainRender *r = t->render;
    if (!r || !t->heights) return;
    // A negative finest takes the option's value.
    if (finest < 0) finest = g_terrain_options.finest;
    // camera_cell is refreshed here, and the next terrain_update_textures reads it.
    if (!lod_camera_cell(&r->lod, r->camera_pos, r->camera_cell)) {
        r->triangles = 0;
        return; // a non-finite camera draws nothing
    }
    // Each frame: lod_refine marks nodes, lod_emit builds fans textured from the windows, and
    // mesh_batches orders the fans so those with one texture are adjacent.
    lod_refine(&r->lod, r->camera_pos, r->camera_cell);
    lod_emit(&r->lod, &r->windows, finest, r->camera_pos, r->camera_dir, r->camera_cell,
             t->min_height, t->max_height, &r->mesh);
    mesh_batches(&r->mesh, &r->order);
    r->fallbacks = r->mesh.fallbacks;
    r->triangles = 0;
    for (const MeshFan &fan : r->mesh.fans) r->triangles += fan.count - 2;
    g_frame_stats.triangles += r->triangles;
    // Wraps from 0x7fffffff to 1, so the counter is not 0 again after the first draw.
    r->frame_counter = r->frame_counter == 0x7fffffff ? 1 : r->frame_counter + 1;
    // Without GL the mesh is still built and counted.
    if (!gl.loaded) return;
    gl.Enable(GL_TEXTURE_2D);
    gl.DepthFunc(GL_LEQUAL);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    gl.Color4f(1, 1, 1, 1);
    if (g_terrain_options.vertex_arrays) {
        draw_fan_runs(r);
        return;
    }
    const MeshVertex *v = r->mesh.vertices.data();
    int bound = -1;
    for (int k : r->order) {
        const MeshFan &fan = r->mesh.fans[(size_t)k];
        if (fan.texture != bound) {
            bound = fan.texture;
            gl_bind_texture(0, fan_texture(r, fan.texture));
            g_frame_stats.textures_bound++;
        }
        g_frame_stats.draw_calls++;
        // The immediate-mode path: one draw per fan, rebinding only when the texture changes.
        gl.Begin(GL_TRIANGLE_FAN);
        for (int c = 0; c < fan.count; c++) {
            const MeshVertex &p = v[fan.first + c];
            gl.TexCoord2f(p.u, p.v);
            gl.Vertex3f(p.x, p.y, p.z);
        }
        gl.End();
    }
}

// ---- beyond the edge ----

namespace {

// The texture a skirt strip repeats: the tile's own texture under the hardware methods;
// the software method keeps tiles as pixels, so the first strip of a tile uploads them.
unsigned skirt_texture(const Terrain *t, TerrainRender *r, int index) {
    // Out-of-range tile indices draw untextured.
    if (index < 0 || index >= TILE_MAX) return 0;
    const Tile &tile = t->tiles[index];
    if (tile.texture) return (unsigned)tile.texture;
    if (!tile.pixels || tile.width <= 0 || tile.height <= 0) return 0;
    // Created on first need with one slot per tile index.
    if (r->skirt_textures.empty()) r->skirt_textures.assign(TILE_MAX, 0);
    unsigned &name = r->skirt_textures[(size_t)index];
    if (!name)
        name = texture_create(tile.pixels, tile.width, tile.height, TILE_COMPONENTS, 1, 1, 0);
    return name;
}

} // namespace

void terrain_draw_skirt(Terrain *t, float reach) {
    TerrainRender *r = t->render;
    if (!r || !t->heights) return;
    // The skirt geometry is built even without GL.
    terrain_skirt_build(t, reach, &r->skirt);
    if (!gl.loaded) return;
    terrain_skirt_vertices(r->skirt, t->tile_size, &r->skirt_vertices);
    gl.Enable(GL_TEXTURE_2D);
    gl.DepthFunc(GL_LEQUAL);
    // The shading modulates the tile as the composer's texel x shading / 128 does, up to
    // full brightness.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const SkirtVertex *v = r->skirt_vertices.data();
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, sizeof(SkirtVertex), &v->x);
    gl.TexCoordPointer(2, GL_FLOAT, sizeof(SkirtVertex), &v->u);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SkirtVertex), v->rgba);
    // One draw for each run of quads that continue the same tile.
    const std::vector<SkirtQuad> &quads = r->skirt;
    for (size_t first = 0, end; first < quads.size(); first = end) {
        int tile = quads[first].tile;
        // E.g. tiles 3, 3, 5 give two draws, of 8 and then 4 vertices.
        for (end = first + 1; end < quads.size() && quads[end].tile == tile;) end++;
        gl_bind_texture(0, skirt_texture(t, r, tile));
        // Wrapping is set on each bind because a strip repeats its tile texture across its length.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        g_frame_stats.textures_bound++;
        gl.DrawArrays(GL_QUADS, (int)first * 4, (int)(end - first) * 4);
        g_frame_stats.draw_calls++;
    }
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    // DECAL mode and white colour are restored for terrain_draw.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    gl.Color4f(1, 1, 1, 1);
}

// ---- edits ----

void terrain_refresh(Terrain *t) {
    TerrainRender *r = t->render;
    if (!r) return;
    // The budget is charged side + 1 per row, so each call does about 1000 samples of the error
    // pass and rebuilds at most one dirty low-detail texture.
    lod_pass_run(&r->lod, 1000);
    if (r->texture_method != 1)
        rebuild_low_detail(t, r, shading_next_dirty(&r->shading_dirt, &r->low_detail, &r->windows));
}

void terrain_refresh_all(Terrain *t) {
    TerrainRender *r = t->render;
    if (!r) return;
    // The whole error pass runs at once, then every window is forgotten so all are recomposed.
    lod_pass_run(&r->lod, -1);
    if (r->texture_method != 1)
        rebuild_low_detail(t, r, shading_next_dirty(&r->shading_dirt, &r->low_detail, &r->windows));
    r->camera_cell[0] = r->camera_cell[1] = -1000000;
    windows_forget(&r->windows);
}

void terrain_mark_samples(Terrain *t, int x0, int z0, int x1, int z1) {
    TerrainRender *r = t->render;
    if (!r) return;
    // Marks the low-detail textures and windows over the changed samples for rebuilding.
    shading_mark(&r->shading_dirt, &r->low_detail, &r->windows, r->texture_method, x0, z0, x1, z1);
}

void terrain_heights_edited(Terrain *t, int x0, int z0, int x1, int z1) {
    TerrainRender *r = t->render;
    if (!r) return;
    // Old radii stay in use until later terrain_refresh calls finish the restarted pass.
    terrain_mark_samples(t, x0, z0, x1, z1);
    // The mesh's refinement radii follow the new heights once the pass has run again.
    lod_pass_start(&r->lod);
}
