// The terrain renderer: draws the loaded ground as one level-of-detail mesh with ground
// textures composed from tiles, decals and shading (OpenGL backend over the plain-C++ core).
#pragma once
#include "render/terrain_lod.h"
#include "render/terrain_setup.h"
#include "render/terrain_skirt.h"
#include "render/terrain_windows.h"

#include <vector>

struct Terrain;

// Settings that reach the renderer; start-up fills them from the settings and options.
struct TerrainRenderOptions {
    int method = 0;        // "render_texture" + 1; 0 takes the loader's request
    float detail = 0.02f;  // 0.125 / "ground_detail" (or "--detail")
    int finest = 1;        // F: finest level texture in use, 0..10; above 5 blocks only
    int texture_size = 64; // T asked for by "ground_texture_dim"
    int mipmaps = 1;       // "ground_mipmaps": method 2 may generate mipmaps
    int vertex_arrays = 1; // 0 with "--novertexarrays": immediate-mode drawing
    int drawable_w = 640, drawable_h = 480; // method 2 composes in the back buffer
    long long memory_budget = 256ll << 20;  // ground textures with mipmaps must fit this
};
// Filled from the settings and options by start-up step 17, before terrain_render_attach;
// read at every track load. Defaults before then (tools and tests).
extern TerrainRenderOptions g_terrain_options;

// The render-side fields of a Terrain (Terrain::render), from terrain_load to release.
struct TerrainRender {
    int texture_method = 1;       // 1 TexSubImage, 2 CopyTexSubImage, 3 framebuffer object
    unsigned framebuffer = 0;     // method 3's framebuffer object
    int ground_texture_size = 64; // T: side of every block and level texture
    float camera_pos[3] = {0, 0, 0}, camera_dir[3] = {0, 0, -1}; // set before each frame
    int camera_cell[2] = {-1000000, -1000000};                   // -1000000: no frame drawn yet
    TerrainLod lod;                                              // error pass, radii, refine bits
    TerrainWindows windows;                    // level windows and block textures with their state
    LowDetailLayout low_detail;                // methods 2 and 3: the shading textures' layout
    std::vector<unsigned> low_detail_textures; // count x count, row by row
    float low_detail_scale = 1.0f / 512;       // 1 / K
    ShadingDirt shading_dirt;                  // low-detail textures to rebuild after edits
    int frame_counter = 0;                     // draws so far; wraps from the largest int to 1
    int ati_workaround = 0;                    // split wide decals (one driver's bug)
    int first_update_done = 0;                 // the renderer string was read
    TerrainMesh mesh;                          // this frame's fans
    std::vector<int> order;                    // this frame's fan order, batched by texture
    std::vector<MeshVertex> run_vertices;      // ... its fans copied run by run of one texture
    std::vector<unsigned> run_indices;         // ... their triangles
    std::vector<unsigned> run_textures;        // ... each run's texture
    std::vector<int> run_ends;                 // ... where each run's triangles end
    std::vector<unsigned char> compose_buffer; // method 1: T x T RGB and its mipmaps
    std::vector<SkirtQuad> skirt;              // this frame's ground beyond the edge
    std::vector<SkirtVertex> skirt_vertices;   // ... its corners as drawn
    std::vector<unsigned> skirt_textures;      // method 1: tile textures made for the skirt
    // Figures of the last frame, for the heads-up display and the benchmark.
    int triangles = 0, fallbacks = 0, level_renders = 0, block_renders = 0;
};

// Fills the terrain hooks of g_track_hooks (load-time steps, release, area marking).
// Start-up calls it once the GL context exists.
void terrain_render_attach();
// The load-time steps as the hooks run them (tests and tools may call them directly).
void terrain_render_heights_loaded(Terrain *t);
int terrain_render_choose_method(Terrain *t, int requested);
void terrain_render_tiles_loaded(Terrain *t);
void terrain_render_finish_load(Terrain *t);
void terrain_render_released(Terrain *t);

// The scene renderer's per-frame calls: camera, then the texture update, then the draw.
void terrain_set_camera(Terrain *t, const float pos[3], const float dir[3]);
void terrain_update_textures(Terrain *t);
// Draws the ground; finest overrides F for this draw (the editor draws at 6), -1 keeps it.
// Needs depth function GL_LEQUAL.
void terrain_draw(Terrain *t, int finest);
// The ground beyond the terrain's edge, out to `reach` beyond it, after terrain_draw: the
// border heights carried outward with the edge tiles' textures and shading, so a rider
// who strays off the grid still sees the ground the physics rides on. Needs GL_LEQUAL.
void terrain_draw_skirt(Terrain *t, float reach);
// Main loop: continue the error pass (budget 1000), rebuild one dirty low-detail texture.
void terrain_refresh(Terrain *t);
// Leaving the editor's camera: finish the pass, rebuild one, invalidate every window.
void terrain_refresh_all(Terrain *t);
// The shading of samples [x0, x1] x [z0, z1] changed (the editor's relight).
void terrain_mark_samples(Terrain *t, int x0, int z0, int x1, int z1);
// Heights of samples [x0, x1] x [z0, z1] changed (the editor's strokes, Snap and undo):
// marked as above, and the budgeted error pass starts again.
void terrain_heights_edited(Terrain *t, int x0, int z0, int x1, int z1);
