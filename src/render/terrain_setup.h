// The terrain renderer's load-time and edit-time decisions that need no OpenGL: method
// choice, ground texture size, low-detail shading contents, and keeping textures in step
// with shading edits.
#pragma once
#include "render/terrain_windows.h"

#include <cstdint>
#include <vector>

struct Terrain;

// The method in use for a requested one (1, 2, 3): method 3 needs a framebuffer object
// (has_fbo: the extension and a non-zero name); anything else, or 3 without it, is 1.
// *unknown is set when the request was none of 1, 2, 3.
int ground_method_choice(int requested, int has_fbo, int *unknown);
// The console line a method writes at load.
const char *ground_method_line(int method);

// Ground texture side for a field of n: T from the settings, capped at 256 for methods 1
// and 2, halved until every block and level texture with its mipmaps fits `budget` bytes
// and, for method 2, until it fits the drawable. *halved counts the halvings for memory.
int ground_texture_fit(int n, int requested, int method, int drawable_w, int drawable_h,
                       long long budget, int *halved);
// Bytes of all ground textures (blocks and 96 level textures) of side T with mipmaps.
long long ground_texture_bytes(int n, int size);

// The shading of low-detail texture (row i, column j): side(j) x side(i) RGB texels, texel
// (x, y) the shading of sample (448 j - 32 + x, 448 i - 32 + y) clamped to the grid.
void low_detail_fill(const Terrain *t, const LowDetailLayout *layout, int i, int j,
                     unsigned char *rgb);

// Shading edits: which low-detail textures need rebuilding, and the round-robin rebuild.
struct ShadingDirt {
    std::vector<uint8_t> dirty; // per low-detail texture (count x count): rebuild it
    int next = 0;               // where the round-robin search starts
};
// Marks sample rectangle [x0, x1] x [z0, z1] relit. Method 1 (no low-detail textures)
// marks the blocks and level textures directly; the others mark low-detail textures.
void shading_mark(ShadingDirt *dirt, const LowDetailLayout *layout, TerrainWindows *w, int method,
                  int x0, int z0, int x1, int z1);
// The next dirty low-detail texture (round-robin), cleared, with the blocks and level
// textures over it marked; its index (i * count + j), or -1 when none is dirty.
int shading_next_dirty(ShadingDirt *dirt, const LowDetailLayout *layout, TerrainWindows *w);
