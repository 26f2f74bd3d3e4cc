// Tile painting with corner-matched transitions.
#include "editor/editor_tilemap.h"
#include "editor/editor_brush.h"
#include "track/terrain.h"

#include <cmath>

// Bits 8..15 hold the tile a set corner shows and bits 16..23 the tile an unset corner shows; e.g.
// transition 0x050301 shows 3 at corner 1 and 5 at corners 2, 4 and 8.
int tile_corner_shows(int32_t transition, int corner) {
    return (transition & corner) ? (transition >> 8) & 255 : (transition >> 16) & 255;
}

static int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Both match_cell and the painter check this before writing, so neighbours off the map's edge are
// skipped rather than wrapped.
static int writable_cell(const Terrain *t, int u, int v) {
    int s = t->tiles_per_side;
    return !t->write_protected && u >= 0 && v >= 0 && u < s && v < s;
}

// Gives cell (u, v) the first tile whose corners show `shows` at the corners in mask and
// the cell's present corners elsewhere.
static void match_cell(Terrain *t, int u, int v, int mask, int shows) {
    int s = t->tiles_per_side;
    if (!writable_cell(t, u, v)) return;
    int present = t->tilemap[clamp_int(u, 0, s - 1) + clamp_int(v, 0, s - 1) * s];
    // A tilemap entry past the tile table has no transition code to read, so that cell is left as
    // it is.
    if (present >= t->tile_count) return;
    int32_t code = t->tiles[present].transition;
    int want[4], done = 1;
    for (int c = 0; c < 4; c++) {
        int corner = 1 << c;
        want[c] = (mask & corner) ? shows : tile_corner_shows(code, corner);
        // done stays 1 only when every masked corner already shows the painted tile, and then the
        // cell keeps its tile.
        if ((mask & corner) && tile_corner_shows(code, corner) != shows) done = 0;
    }
    if (done) return;
    // The search runs in table order, so the lowest-numbered fitting tile wins.
    for (int k = 0; k < t->tile_count; k++) {
        int fits = 1;
        for (int c = 0; c < 4 && fits; c++)
            fits = tile_corner_shows(t->tiles[k].transition, 1 << c) == want[c];
        if (fits) {
            t->tilemap[u + v * s] = (unsigned char)k;
            t->modified = 1;
            return;
        }
    }
}

void tilemap_paint(Terrain *t, float x, float z, float radius, int tile, int (*random)(),
                   CellRect *relight) {
    int n = t->samples_per_side, s = t->tiles_per_side;
    float sp = t->spacing;
    // The sample range is clamped to 0 .. n-2, so a brush partly off the ground still gives an
    // in-range rectangle.
    int i0 = clamp_int((int)std::floor((x - radius) / sp), 0, n - 2);
    int i1 = clamp_int((int)std::ceil((x + radius) / sp), 0, n - 2);
    int j0 = clamp_int((int)std::floor((z - radius) / sp), 0, n - 2);
    int j1 = clamp_int((int)std::ceil((z + radius) / sp), 0, n - 2);
    // The rectangle is written before the tile checks, so the caller receives it even when nothing
    // is painted.
    relight->i0 = i0, relight->i1 = i1, relight->j0 = j0, relight->j1 = j1;
    if (tile < 0 || tile >= t->tile_count || !t->tilemap) return;
    // The tile's variants: every tile of the table with its transition code.
    int32_t code = t->tiles[tile].transition;
    int variants = 0;
    for (int k = 0; k < t->tile_count; k++) variants += t->tiles[k].transition == code;
    int shows = tile_corner_shows(code, 1);
    // Each row holds a neighbour's offset in cells and the mask of its corners that touch the
    // painted cell; e.g. the cell at (0, -1) touches with its +z corners 1 and 2.
    static const int kNeighbour[8][3] = {{-1, -1, 1},    {0, -1, 1 + 2}, {1, -1, 2},
                                         {-1, 0, 1 + 4}, {1, 0, 2 + 8},  {-1, 1, 4},
                                         {0, 1, 4 + 8},  {1, 1, 8}};
    // Cell centres sit on odd samples, so sample i belongs to cell i / 2; e.g. samples 5 and 7 are
    // the centres of cells 2 and 3.
    for (int j = j0 | 1; j < j1; j += 2) {
        for (int i = i0 | 1; i < i1; i += 2) {
            if (std::hypot((float)i * sp - x, (float)j * sp - z) > radius) continue;
            int u = i / 2, v = j / 2;
            int chosen = tile;
            if (variants >= 2) {
                // With 3 variants and random() returning 7, pick is 1, so the second tile in table
                // order with this code is chosen.
                int pick = (random ? random() : 0) % variants;
                for (int k = 0; k < t->tile_count; k++)
                    if (t->tiles[k].transition == code && pick-- == 0) {
                        chosen = k;
                        break;
                    }
            }
            if (writable_cell(t, u, v)) {
                t->tilemap[u + v * s] = (unsigned char)chosen;
                t->modified = 1;
            }
            for (const int *nb : kNeighbour) match_cell(t, u + nb[0], v + nb[1], nb[2], shows);
        }
    }
}
