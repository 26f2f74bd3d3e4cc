// The ground beyond the terrain's edge: flat strips at the border heights, out to a reach.
#pragma once
#include <vector>

struct Terrain;

// One quad of the skirt, its corners counterclockwise seen from above (front face up).
// The ground beyond the grid is the border sample carried straight outward (as the height
// query answers there), so each strip is flat across and follows the border along it.
struct SkirtQuad {
    float x[4], y[4], z[4];
    unsigned char rgb[4][3]; // the border sample's shading (128 = full brightness)
    int tile;                // surface-table index of the edge tile the strip continues
};

// One corner of a skirt quad as the renderer draws it: position, the tile texture's
// coordinates (one repeat per tile), and the shading as a colour (128 -> 255, saturating).
struct SkirtVertex {
    float x, y, z, u, v;
    unsigned char rgba[4];
};

// The quads that cover the ring from the terrain's edge out to `reach` beyond it: one per
// border cell on each side (2S per side) and one per corner. Clears *out first; nothing
// for a terrain without heights.
void terrain_skirt_build(const Terrain *t, float reach, std::vector<SkirtQuad> *out);
// The quads' corners in order, four a quad, for drawing as GL_QUADS from vertex arrays.
void terrain_skirt_vertices(const std::vector<SkirtQuad> &quads, float tile_size,
                            std::vector<SkirtVertex> *out);
