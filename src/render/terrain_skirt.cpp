// The ground beyond the terrain's edge as flat strips carried outward from the border.
#include "render/terrain_skirt.h"
#include "track/terrain.h"

#include <algorithm>
#include <cstring>

namespace {

struct Border {
    const Terrain *t;
    int last; // N - 1
    float height(int i, int j) const { return t->heights[(long)i + (long)j * t->samples_per_side]; }
    const unsigned char *shade(int i, int j) const {
        static const unsigned char kFull[3] = {128, 128, 128};
        return t->shading ? t->shading + ((size_t)i + (size_t)j * t->samples_per_side) * 3 : kFull;
    }
    // The tile of sample (i, j), border samples belonging to the last tile row or column.
    int tile(int i, int j) const {
        int S = t->tiles_per_side;
        int u = i / 2 < S ? i / 2 : S - 1, v = j / 2 < S ? j / 2 : S - 1;
        return t->tilemap ? t->tilemap[(size_t)u + (size_t)v * S] : 0;
    }
};

void set_corner(SkirtQuad *q, int k, float x, float y, float z, const unsigned char *rgb) {
    q->x[k] = x, q->y[k] = y, q->z[k] = z;
    std::memcpy(q->rgb[k], rgb, 3);
}

// Turns the quad counterclockwise as seen from above, so its front faces up and culling
// hides it from below like the ground it continues.
void face_up(SkirtQuad *q) {
    double ax = q->x[1] - q->x[0], az = q->z[1] - q->z[0];
    double bx = q->x[2] - q->x[0], bz = q->z[2] - q->z[0];
    if (az * bx - ax * bz >= 0) return;
    SkirtQuad c = *q;
    for (int k : {1, 3}) {
        q->x[k] = c.x[4 - k], q->y[k] = c.y[4 - k], q->z[k] = c.z[4 - k];
        std::memcpy(q->rgb[k], c.rgb[4 - k], 3);
    }
}

} // namespace

void terrain_skirt_vertices(const std::vector<SkirtQuad> &quads, float tile_size,
                            std::vector<SkirtVertex> *out) {
    out->resize(quads.size() * 4);
    const float inv = 1.0f / tile_size;
    SkirtVertex *v = out->data();
    for (const SkirtQuad &q : quads)
        for (int k = 0; k < 4; k++, v++) {
            *v = SkirtVertex{q.x[k], q.y[k], q.z[k], q.x[k] * inv, q.z[k] * inv, {0, 0, 0, 255}};
            for (int c = 0; c < 3; c++) v->rgba[c] = (unsigned char)std::min(255, q.rgb[k][c] * 2);
        }
}

void terrain_skirt_build(const Terrain *t, float reach, std::vector<SkirtQuad> *out) {
    out->clear();
    if (!t->heights || t->samples_per_side < 2) return;
    Border b{t, t->samples_per_side - 1};
    const float a = t->spacing;
    // Each side walks its border samples; (di, dj) steps along it, (ox, oz) points out.
    struct Side {
        int i0, j0, di, dj;
        float ox, oz;
    };
    const Side sides[4] = {
        {0, 0, 1, 0, 0, -1},     // z = 0, outward -z
        {b.last, 0, 0, 1, 1, 0}, // x = extent, outward +x
        {0, b.last, 1, 0, 0, 1}, // z = extent, outward +z
        {0, 0, 0, 1, -1, 0},     // x = 0, outward -x
    };
    for (const Side &s : sides) {
        for (int k = 0; k < b.last; k++) {
            int i[2] = {s.i0 + s.di * k, s.i0 + s.di * (k + 1)};
            int j[2] = {s.j0 + s.dj * k, s.j0 + s.dj * (k + 1)};
            SkirtQuad q;
            for (int c = 0; c < 2; c++) {
                float x = i[c] * a, z = j[c] * a, y = b.height(i[c], j[c]);
                const unsigned char *rgb = b.shade(i[c], j[c]);
                set_corner(&q, c, x, y, z, rgb);
                set_corner(&q, 3 - c, x + s.ox * reach, y, z + s.oz * reach, rgb);
            }
            // The strip continues the edge tile its border cell lies in.
            q.tile = b.tile(s.di ? k : s.i0, s.dj ? k : s.j0);
            face_up(&q);
            out->push_back(q);
        }
    }
    // The corners beyond two sides at once take the corner sample's height.
    const int corner[4][2] = {{0, 0}, {b.last, 0}, {b.last, b.last}, {0, b.last}};
    for (const auto &c : corner) {
        float x = c[0] * a, z = c[1] * a, y = b.height(c[0], c[1]);
        float sx = c[0] ? 1.0f : -1.0f, sz = c[1] ? 1.0f : -1.0f;
        const unsigned char *rgb = b.shade(c[0], c[1]);
        SkirtQuad q;
        set_corner(&q, 0, x, y, z, rgb);
        set_corner(&q, 1, x + sx * reach, y, z, rgb);
        set_corner(&q, 2, x + sx * reach, y, z + sz * reach, rgb);
        set_corner(&q, 3, x, y, z + sz * reach, rgb);
        q.tile = b.tile(c[0], c[1]);
        face_up(&q);
        out->push_back(q);
    }
}
