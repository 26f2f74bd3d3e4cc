// Fuzz target of the terrain renderer's plain-C++ side: arbitrary small fields, decals and
// cameras through the error pass, refinement, fan emission, level windows and the software
// composer; the mesh seen from above must tile the field counter-clockwise without cracks.
#include "render/terrain_compose.h"
#include "render/terrain_lod.h"
#include "render/terrain_windows.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t *data;
    size_t size, at;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float raw_float() { // any bit pattern, non-finite ones included
        uint32_t v = 0;
        for (int k = 0; k < 4; k++) v |= (uint32_t)byte() << (8 * k);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    float small(float scale) { return ((int)byte() - 128) * scale; }
};

void check(bool ok) {
    if (!ok) abort();
}

// From above: counter-clockwise triangles whose area is the field's, every inner edge shared
// by two triangles in opposite directions. The edges are sorted once by their two ends
// regardless of direction, the direction in the lowest bit: an edge alone in its group must
// lie on the border, a group of two must run both ways, and a larger one holds a direction
// twice. The vector is kept from input to input, so the sort needs no fresh allocation.
void check_tiling(const TerrainMesh &mesh, int E) {
    long long area = 0;
    static std::vector<uint64_t> edges;
    edges.clear();
    auto point = [](int x, int z) { return (uint64_t)x << 16 | (uint64_t)z; };
    for (const MeshFan &fan : mesh.fans)
        for (int k = 1; k + 1 < fan.count; k++) {
            int x[3], z[3];
            int idx[3] = {fan.first, fan.first + k, fan.first + k + 1};
            for (int c = 0; c < 3; c++) {
                const MeshVertex &v = mesh.vertices[(size_t)idx[c]];
                x[c] = (int)std::lround(v.x), z[c] = (int)std::lround(v.z);
                check(x[c] >= 0 && x[c] <= E && z[c] >= 0 && z[c] <= E);
                check(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1);
            }
            long long a =
                (long long)(z[1] - z[0]) * (x[2] - x[0]) - (long long)(x[1] - x[0]) * (z[2] - z[0]);
            check(a > 0);
            area += a;
            for (int c = 0; c < 3; c++) {
                uint64_t p = point(x[c], z[c]), q = point(x[(c + 1) % 3], z[(c + 1) % 3]);
                edges.push_back(p < q ? (p << 32 | q) << 1 : (q << 32 | p) << 1 | 1);
            }
        }
    check(area == 2LL * E * E);
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size();) {
        size_t j = i + 1;
        while (j < edges.size() && edges[j] >> 1 == edges[i] >> 1) j++;
        check(j - i <= 2);
        if (j - i == 2) check(edges[i] != edges[i + 1]);
        if (j - i == 1) {
            uint64_t e = edges[i] >> 1;
            int px = (int)(e >> 48), pz = (int)(e >> 32 & 0xffff), qx = (int)(e >> 16 & 0xffff),
                qz = (int)(e & 0xffff);
            check((px == qx && (px == 0 || px == E)) || (pz == qz && (pz == 0 || pz == E)));
        }
        i = j;
    }
}

// Texels a side of a composed window: with the 16-pixel tile one window of a tile matches
// it, windows of more tiles shrink them; larger windows only repeat the per-texel loops.
const int kTexels = 16;

struct Compose {
    const Terrain *t;
    std::vector<unsigned char> buffer;
};
void compose(void *user, int, int x0, int z0, int tiles) {
    Compose *c = (Compose *)user;
    compose_ground(c->t, x0, z0, tiles, kTexels, c->buffer.data());
}

unsigned char g_tile[(16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4];
unsigned char g_decal[(8 * 8 + 4 * 4 + 2 * 2 + 1) * 4];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size, 0};
    int n = 1 + in.byte() % 5, N = (2 << n) + 1, E = N - 1;
    static Terrain t;
    terrain_set_grid(&t, n, 1.0f);
    t.heights = (float *)calloc((size_t)N * N, sizeof(float));
    t.tilemap = (unsigned char *)calloc((size_t)(1 << n) * (1 << n), 1);
    t.shading = (unsigned char *)malloc((size_t)N * N * 3);
    t.shadows = (unsigned char *)calloc((size_t)N * N, 1);
    int kind = in.byte() % 3;
    float lo = 1e30f, hi = -1e30f;
    for (int k = 0; k < N * N; k++) {
        float h = kind == 0 ? 0.0f : kind == 1 ? in.small(0.25f) : (float)(in.byte() % 3) * 10;
        t.heights[k] = h;
        lo = std::min(lo, h), hi = std::max(hi, h);
    }
    for (int k = 0; k < N * N * 3; k++) t.shading[k] = (unsigned char)(k * 37 + in.byte());
    t.min_height = lo, t.max_height = hi;
    t.tile_count = 1;
    for (size_t k = 0; k < sizeof g_tile; k++) g_tile[k] = (unsigned char)(k * 13);
    for (size_t k = 0; k < sizeof g_decal; k++) g_decal[k] = (unsigned char)(k * 29);
    t.tiles[0].pixels = g_tile;
    t.tiles[0].width = t.tiles[0].height = 16;
    int decals = in.byte() % 4;
    for (int k = 0; k < decals; k++) {
        Decal d;
        d.pixels = g_decal;
        d.pixel_width = d.pixel_height = 8;
        d.x = in.raw_float(), d.z = in.raw_float(), d.angle = in.small(0.05f);
        d.size = std::fabs(in.small(0.2f)), d.aspect = std::fabs(in.small(0.02f));
        d.sin_angle = std::sin(d.angle), d.cos_angle = std::cos(d.angle);
        decal_enter(&t, d);
    }

    // The quadtree and the mesh keep their arrays from input to input: lod_init sets every
    // field and lod_emit empties the mesh, as on a track change in the game.
    static TerrainLod lod;
    float detail = 0.001f + in.byte() * 0.002f;
    lod_init(&lod, n, 1.0f, detail, t.heights);
    long budget = in.byte() % 2 ? -1 : 1 + in.byte() * 8;
    int calls = 0;
    while (!lod_pass_run(&lod, budget)) check(++calls < 1000000);
    TerrainWindows windows;
    windows_init(&windows, n);
    Compose c{&t, std::vector<unsigned char>((size_t)kTexels * kTexels * 3)};
    TerrainComposer composer{&c, compose};
    static TerrainMesh mesh;
    int frames = 1 + in.byte() % 4;
    for (int f = 0; f < frames; f++) {
        float cam[3] = {in.raw_float(), in.raw_float(), in.raw_float()};
        float view[3] = {in.small(0.01f), in.small(0.01f), in.small(0.01f)};
        int finest = in.byte() % 8, cell[2];
        if (!lod_camera_cell(&lod, cam, cell)) continue;
        check(windows_update(&windows, cell, finest, &composer) <= 1);
        lod_refine(&lod, cam, cell);
        lod_emit(&lod, &windows, finest, cam, view, cell, lo, hi, &mesh);
        // From above the whole field shows; the view's culling is checked only for crashes.
        float above[3] = {cam[0], hi + 1, cam[2]}, down[3] = {0, -1, 0};
        if (std::isfinite(cam[0]) && std::isfinite(cam[2])) {
            lod_emit(&lod, &windows, finest, above, down, cell, lo, hi, &mesh);
            check_tiling(mesh, E);
        }
    }
    // What the input set up goes, the rest of the record as it was: terrain_release would
    // also reset all the surface table, of which the field uses one tile, at every input.
    free(t.heights), free(t.tilemap), free(t.shading), free(t.shadows);
    t.heights = nullptr, t.tilemap = t.shading = t.shadows = nullptr;
    t.tiles[0].pixels = nullptr;
    t.decals.clear();
    for (std::vector<int> &cell : t.decal_grid) cell.clear();
    return 0;
}
