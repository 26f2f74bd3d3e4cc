// The ground textures' bookkeeping without OpenGL: the 4 x 4 level windows that follow the
// camera, the block textures' dirty bits, change stamps, and the low-detail shading layout.
#pragma once
#include <cstdint>
#include <vector>

enum {
    TERRAIN_TEXTURE_LEVELS = 6, // level textures 0..5; level L covers 2^L x 2^L tiles
    TERRAIN_BLOCK_TILES = 64,   // a block texture covers 64 x 64 tiles
};

// Renders one ground texture: tiles x tiles tiles from tile (x0, z0) into the texture
// handle. Filled by the GL backend (or a test's fake).
struct TerrainComposer {
    void *user;
    void (*compose)(void *user, int texture, int x0, int z0, int tiles);
};

// The level windows and block textures of one terrain. Texture handles are the backend's.
struct TerrainWindows {
    int n = 0;                               // size_log2
    int placed[TERRAIN_TEXTURE_LEVELS] = {}; // 1 once the window has an origin
    int origin_x[TERRAIN_TEXTURE_LEVELS] = {}, origin_z[TERRAIN_TEXTURE_LEVELS] = {}; // in textures
    int texture[TERRAIN_TEXTURE_LEVELS][16] = {};    // handle per slot, moved with its content
    uint8_t valid[TERRAIN_TEXTURE_LEVELS][16] = {};  // 1 once rendered for its current place
    unsigned stamp[TERRAIN_TEXTURE_LEVELS][16] = {}; // 0, or the change number of an edit
    unsigned change = 0;                             // last change number given out
    int blocks = 0;                                  // block textures per side: max(1, S / 64)
    std::vector<int> block_texture;                  // handle per block, row by row
    std::vector<uint8_t> block_dirty;                // 1: render the block again
    int rendered_levels = 0;                         // level textures rendered by the last update
    int rendered_blocks = 0;                         // block textures rendered by the last update
};

// Sizes the windows for a field of n: every block dirty, every window unplaced.
void windows_init(TerrainWindows *w, int n);
// Forgets the window places (all level textures invalid), as after a camera jump.
void windows_forget(TerrainWindows *w);
// Places the windows around the camera cell (rotating textures that keep covering their
// area), renders the dirty blocks and at most one level texture of levels finest..5.
// Returns the number of level textures rendered (0 or 1).
int windows_update(TerrainWindows *w, const int cell[2], int finest, const TerrainComposer *c);
// Slot of the level-L window holding level-L texture cell (tx, tz), or -1.
int windows_slot(const TerrainWindows *w, int level, int tx, int tz);
// Marks sample rectangle [x0, x1] x [z0, z1]: blocks dirty, level textures over it stamped
// with the next change number.
void windows_mark(TerrainWindows *w, int x0, int z0, int x1, int z1);

// The low-detail shading textures of the hardware methods: count x count textures, texture
// (i, j) covering samples from 448 j - 32 in x and 448 i - 32 in z.
struct LowDetailLayout {
    int count = 0;         // L = ((2S / 64) + 6) / 7
    int last = 0;          // K: side of the last row and column (power of two, <= 512)
    std::vector<int> side; // side of column j (also of row j)
};
void low_detail_layout(int n, LowDetailLayout *out);
// First sample covered by texture index j (x for a column, z for a row).
inline int low_detail_start(int j) {
    return 448 * j - 32;
}
