// The level windows, block dirty bits, change stamps and low-detail layout (no OpenGL).
#include "render/terrain_windows.h"
#include "render/terrain_lod.h"

#include <algorithm>

// Reinitialises the windows for a field of size_log2 n while keeping the backend's texture
// handles: the 6 x 16 level handles and the block handles are saved, the struct is reset, then the
// handles are put back. Existing block handles keep their places; blocks added by a larger field
// get handle 0.
void windows_init(TerrainWindows *w, int n) {
    int handles[TERRAIN_TEXTURE_LEVELS][16];
    std::copy(&w->texture[0][0], &w->texture[0][0] + 96, &handles[0][0]);
    std::vector<int> blocks = w->block_texture;
    *w = TerrainWindows();
    std::copy(&handles[0][0], &handles[0][0] + 96, &w->texture[0][0]);
    w->n = n;
    // Blocks per side is S / 64 with S = 1 << n, and at least 1. For example, n = 10 gives 16 x 16
    // blocks, and n = 5 gives 1.
    w->blocks = std::max(1, (1 << n) / TERRAIN_BLOCK_TILES);
    w->block_texture = blocks;
    w->block_texture.resize((size_t)(w->blocks * w->blocks), 0);
    // Every block starts dirty, so the first windows_update renders each block texture once.
    w->block_dirty.assign((size_t)(w->blocks * w->blocks), 1);
}

// Clearing placed sends the next place_window down its first-placement branch, so each level takes
// its new origin without rotating. The texture handles stay where they are.
void windows_forget(TerrainWindows *w) {
    for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++) {
        w->placed[level] = 0;
        for (int s = 0; s < 16; s++) w->valid[level][s] = 0, w->stamp[level][s] = 0;
    }
}

// (tx, tz) is in level-L texture cells, the same unit as origin_x and origin_z. The slot is
// row-major: row (tz - origin_z) times 4 plus column (tx - origin_x).
int windows_slot(const TerrainWindows *w, int level, int tx, int tz) {
    if (level < 0 || level >= TERRAIN_TEXTURE_LEVELS || !w->placed[level]) return -1;
    int c = tx - w->origin_x[level], r = tz - w->origin_z[level];
    if (c < 0 || c > 3 || r < 0 || r > 3) return -1;
    return r * 4 + c;
}

// Moves the level's window to its new origin; textures that still cover their area keep
// it (new slot (r, c) takes old slot ((r + dz) mod 4, (c + dx) mod 4)).
static void place_window(TerrainWindows *w, int level, int ox, int oz) {
    if (!w->placed[level]) {
        w->placed[level] = 1;
        w->origin_x[level] = ox;
        w->origin_z[level] = oz;
        for (int s = 0; s < 16; s++) w->valid[level][s] = 0, w->stamp[level][s] = 0;
        return;
    }
    // dx and dz are in level textures. For dx = 1, new column 0 takes old column 1, which covers
    // the same area, so it stays valid. New column 3 takes old column 0, which wrapped round: its
    // handle is reused but marked invalid.
    int dx = ox - w->origin_x[level], dz = oz - w->origin_z[level];
    if (dx == 0 && dz == 0) return;
    int texture[16], stamp_old[16];
    uint8_t valid_old[16];
    for (int s = 0; s < 16; s++) {
        texture[s] = w->texture[level][s];
        valid_old[s] = w->valid[level][s];
        stamp_old[s] = (int)w->stamp[level][s];
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            int orow = r + dz, ocol = c + dx;
            // The double modulo keeps the index in 0..3 for negative shifts. Because the mapping
            // is a permutation of the 16 slots, no handle is lost or duplicated.
            int from = (((orow % 4) + 4) % 4) * 4 + (((ocol % 4) + 4) % 4);
            // A slot is kept only when its old row and column lay inside the old window. Only then
            // does it cover the same area after the move.
            int kept = orow >= 0 && orow < 4 && ocol >= 0 && ocol < 4;
            w->texture[level][r * 4 + c] = texture[from];
            w->valid[level][r * 4 + c] = kept ? valid_old[from] : 0;
            w->stamp[level][r * 4 + c] = kept ? (unsigned)stamp_old[from] : 0;
        }
    w->origin_x[level] = ox;
    w->origin_z[level] = oz;
}

int windows_update(TerrainWindows *w, const int cell[2], int finest, const TerrainComposer *c) {
    w->rendered_levels = w->rendered_blocks = 0;
    // Every dirty block is rendered on each call, without limit. Block b sits at column b % blocks
    // and row b / blocks, 64 tiles a side.
    for (int b = 0; b < w->blocks * w->blocks; b++) {
        if (!w->block_dirty[(size_t)b]) continue;
        w->block_dirty[(size_t)b] = 0;
        if (c && c->compose)
            c->compose(c->user, w->block_texture[(size_t)b], (b % w->blocks) * TERRAIN_BLOCK_TILES,
                       (b / w->blocks) * TERRAIN_BLOCK_TILES, TERRAIN_BLOCK_TILES);
        w->rendered_blocks++;
    }
    // Windows are placed coarsest first. Placement only moves bookkeeping; no rendering happens
    // here.
    for (int level = TERRAIN_TEXTURE_LEVELS - 1; level >= 0; level--)
        place_window(w, level, lod_window_origin(w->n, level, cell[0]),
                     lod_window_origin(w->n, level, cell[1]));
    int first = std::max(0, finest);
    auto render = [&](int level, int s) {
        int tiles = 1 << level;
        if (c && c->compose)
            c->compose(c->user, w->texture[level][s], (w->origin_x[level] + (s & 3)) * tiles,
                       (w->origin_z[level] + (s >> 2)) * tiles, tiles);
        w->valid[level][s] = 1;
        w->stamp[level][s] = 0;
        w->rendered_levels = 1;
    };
    // Missing textures come first: the first invalid slot, scanning from the coarsest level down
    // to `first`, is rendered and the call ends.
    for (int level = TERRAIN_TEXTURE_LEVELS - 1; level >= first; level--)
        for (int s = 0; s < 16; s++)
            if (!w->valid[level][s]) {
                render(level, s);
                return 1;
            }
    // When every slot is valid, the stamped slot with the smallest nonzero change number is
    // rendered again. Rendering clears that slot's stamp.
    int best_level = -1, best_slot = 0;
    for (int level = TERRAIN_TEXTURE_LEVELS - 1; level >= first; level--)
        for (int s = 0; s < 16; s++) {
            unsigned st = w->stamp[level][s];
            if (st && (best_level < 0 || st < w->stamp[best_level][best_slot]))
                best_level = level, best_slot = s;
        }
    if (best_level < 0) return 0;
    render(best_level, best_slot);
    return 1;
}

void windows_mark(TerrainWindows *w, int x0, int z0, int x1, int z1) {
    if (x1 < x0 || z1 < z0 || w->blocks <= 0) return;
    // Marks use sample coordinates: a block spans 2 * 64 = 128 samples, and a level-L texture
    // spans 2 << L samples.
    int block = 2 * TERRAIN_BLOCK_TILES, last = w->blocks - 1;
    // Block indices are clamped to 0..blocks-1. The extra checks on the next two lines cover
    // negative x0 or z0, where integer division truncates toward zero.
    int bx0 = std::max(0, x0 / block), bx1 = std::min(last, x1 / block);
    int bz0 = std::max(0, z0 / block), bz1 = std::min(last, z1 / block);
    if (x0 < 0) bx0 = 0;
    if (z0 < 0) bz0 = 0;
    for (int bz = bz0; bz <= bz1; bz++)
        for (int bx = bx0; bx <= bx1; bx++) w->block_dirty[(size_t)(bz * w->blocks + bx)] = 1;
    // Each mark takes a fresh change number. Number 0 is skipped when the counter wraps, because a
    // stamp of 0 means the slot has no pending edit.
    unsigned number = ++w->change;
    if (!number) number = ++w->change; // 0 means untouched
    for (int level = 0; level < TERRAIN_TEXTURE_LEVELS; level++) {
        if (!w->placed[level]) continue;
        int size = 2 << level;
        for (int s = 0; s < 16; s++) {
            int sx = (w->origin_x[level] + (s & 3)) * size,
                sz = (w->origin_z[level] + (s >> 2)) * size;
            // A slot is stamped when its sample square [sx, sx + size] overlaps the rectangle on
            // both axes.
            if (sx > x1 || sx + size < x0 || sz > z1 || sz + size < z0) continue;
            w->stamp[level][s] = number;
        }
    }
}

// Returns the smallest power of two that is at least v. Any v of 1 or less gives 1.
static int power_of_two_at_least(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

void low_detail_layout(int n, LowDetailLayout *out) {
    int span = 2 << n; // 2S
    // For 2S = 512: 512 / 64 = 8, and (8 + 6) / 7 = 2 textures per side.
    out->count = (span / 64 + 6) / 7;
    out->side.assign((size_t)out->count, 0);
    for (int j = 0; j < out->count; j++)
        out->side[(size_t)j] = std::min(512, power_of_two_at_least(span - 448 * j + 64));
    out->last = std::min(512, power_of_two_at_least(span - 448 * (out->count - 1) + 64));
}
