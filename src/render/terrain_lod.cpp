// The ground mesh's error pass, per-frame refinement and fan emission (no OpenGL).
#include "render/terrain_lod.h"
#include "render/terrain_windows.h"

#include <algorithm>
#include <cmath>

// floor(x / 2^k) for any sign of x.
static int floor_shift(int x, int k) {
    return x >= 0 ? x >> k : -(int)((((unsigned)-(long long)x) + (1u << k) - 1) >> k);
}

void lod_init(TerrainLod *lod, int n, float spacing, float detail, const float *heights) {
    lod->n = n;
    lod->samples = (2 << n) + 1;
    lod->spacing = spacing;
    lod->extent = (float)(2 << n) * spacing;
    lod->detail = detail > 0 ? detail : 0.02f;
    lod->heights = heights;
    int count = lod_node_count(n);
    lod->node_radius.assign((size_t)count, 0.0f);
    lod->node_error.assign((size_t)count, 0.0f);
    lod->refine.assign((size_t)count, 0);
    for (std::vector<int> &list : lod->refined) list.clear();
    lod->crack_reported = 0;
    lod_pass_start(lod);
}

void lod_pass_start(TerrainLod *lod) {
    lod->pass_level = lod->n;
    lod->pass_node = 0;
    lod->pass_row = 0;
    lod->pass_h = 0;
}

// Largest |line[lx] - (c + k lx / side)| over lx in [from, to]: one plane along a row.
static float segment_error(const float *line, int from, int to, float inv, float c, float k) {
    float worst = 0;
    for (int lx = from; lx <= to; lx++) {
        float d = std::fabs(line[lx] - (c + (float)lx * inv * k));
        worst = d > worst ? d : worst;
    }
    return worst;
}

// Largest error of one sample row of node (i, a, b) against the node's two triangles: the
// ones its parent draws, cut along (x0, z0)-(x1, z1) when a + b is even, else along
// (x1, z0)-(x0, z1).
static float row_error(const TerrainLod *lod, int i, int a, int b, int row) {
    int f = 1 << (lod->n - i), side = 2 * f, x0 = 2 * a * f, z0 = 2 * b * f, N = lod->samples;
    const float *h = lod->heights;
    float h00 = h[x0 + z0 * N], h10 = h[x0 + side + z0 * N];
    float h01 = h[x0 + (z0 + side) * N], h11 = h[x0 + side + (z0 + side) * N];
    float inv = 1.0f / (float)side, v = (float)row * inv;
    const float *line = h + (size_t)(z0 + row) * N + x0;
    if (((a + b) & 1) == 0) // cut from (x0, z0) to (x1, z1): the row meets it at lx = row
        return std::max(segment_error(line, 0, row - 1, inv, h00 + v * (h01 - h00), h11 - h01),
                        segment_error(line, row, side, inv, h00 + v * (h11 - h10), h10 - h00));
    // cut from (x1, z0) to (x0, z1): the row meets it at lx = side - row
    return std::max(segment_error(line, 0, side - row, inv, h00 + v * (h01 - h00), h10 - h00),
                    segment_error(line, side - row + 1, side, inv,
                                  h11 + (h01 - h11) + (1 - v) * (h10 - h11), h11 - h01));
}

static float own_radius(const TerrainLod *lod, int i, float error) {
    float s = lod->extent * std::ldexp(1.0f, -i);
    float r = error / lod->detail + s * 0.70710678f;
    return r * r;
}

float lod_node_error(const TerrainLod *lod, int i, int a, int b) {
    float worst = 0;
    for (int row = 0; row <= 2 << (lod->n - i); row++)
        worst = std::max(worst, row_error(lod, i, a, b, row));
    return own_radius(lod, i, worst);
}

// The radius a node's parent-level rule adds: its children and the finer nodes touching
// them across the node's edges, so that neighbours stay within one level.
static float finished_radius(const TerrainLod *lod, int i, int a, int b, float own) {
    const std::vector<float> &next = lod->node_error;
    if (i == lod->n) return own;
    int c = i + 1, per = 1 << c, ca = 2 * a, cb = 2 * b;
    float best = own;
    for (int k = 0; k < 4; k++)
        best = std::max(best, next[(size_t)lod_node(c, ca + (k & 1), cb + (k >> 1))]);
    static const int around[8][2] = {{0, -1}, {1, -1}, {2, 0},  {2, 1},
                                     {1, 2},  {0, 2},  {-1, 1}, {-1, 0}};
    float touching = 0;
    for (const int *d : around) {
        int x = ca + d[0], z = cb + d[1];
        if (x < 0 || z < 0 || x >= per || z >= per) continue;
        touching = std::max(touching, next[(size_t)lod_node(c, x, z)]);
    }
    float s = lod->extent * std::ldexp(1.0f, -i);
    float r = std::sqrt(touching) + s * 3.1622777f * 0.50048828125f;
    return std::max(best, r * r);
}

int lod_pass_run(TerrainLod *lod, long budget) {
    if (lod->pass_level < 0) return 1;
    if (!lod->heights) return 0;
    while (lod->pass_level >= 0) {
        int i = lod->pass_level, per = 1 << i, side = 2 << (lod->n - i);
        while (lod->pass_node < per * per) {
            int a = lod->pass_node & (per - 1), b = lod->pass_node >> i;
            while (lod->pass_row <= side) {
                if (budget >= 0 && budget <= 0) return 0;
                lod->pass_h = std::max(lod->pass_h, row_error(lod, i, a, b, lod->pass_row));
                lod->pass_row++;
                if (budget >= 0) budget = std::max(0L, budget - (side + 1));
            }
            float own = own_radius(lod, i, lod->pass_h);
            lod->node_error[(size_t)lod_node(i, a, b)] = finished_radius(lod, i, a, b, own);
            lod->pass_node++;
            lod->pass_row = 0;
            lod->pass_h = 0;
        }
        lod->pass_level--;
        lod->pass_node = 0;
    }
    lod->node_radius.swap(lod->node_error);
    return 1;
}

int lod_camera_cell(const TerrainLod *lod, const float pos[3], int cell[2]) {
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2]) ||
        !(lod->spacing > 0)) {
        cell[0] = cell[1] = -1000000;
        return 0;
    }
    for (int k = 0; k < 2; k++) {
        double c = std::floor((double)pos[2 * k] / lod->spacing);
        cell[k] = (int)std::max(-16777216.0, std::min(16777216.0, c));
    }
    return 1;
}

int lod_window_origin(int n, int level, int cell) {
    if (level > n) return 0;
    int origin = floor_shift(cell - (1 << level), level + 1) - 1;
    int top = (1 << (n - level)) - 4;
    return std::max(0, std::min(std::max(top, 0), origin));
}

static void mark(TerrainLod *lod, int i, int a, int b) {
    int idx = lod_node(i, a, b);
    if (lod->refine[(size_t)idx]) return;
    lod->refine[(size_t)idx] = 1;
    lod->refined[i].push_back(idx);
}

// Every refined node's parent, and the parent's neighbours across the two edges the node
// touches, are refined too: a drawn edge then never meets a fan two levels coarser.
static void close_refinement(TerrainLod *lod) {
    for (int i = lod->n; i >= 1; i--) {
        int start = lod_node(i, 0, 0), per = 1 << i, up = per / 2;
        for (size_t k = 0; k < lod->refined[i].size(); k++) {
            int local = lod->refined[i][k] - start, a = local & (per - 1), b = local >> i;
            int pa = a >> 1, pb = b >> 1;
            int na = (a & 1) ? pa + 1 : pa - 1, nb = (b & 1) ? pb + 1 : pb - 1;
            mark(lod, i - 1, pa, pb);
            if (na >= 0 && na < up) mark(lod, i - 1, na, pb);
            if (nb >= 0 && nb < up) mark(lod, i - 1, pa, nb);
        }
    }
}

static void walk(TerrainLod *lod, int i, int a, int b, float cx, float cz) {
    int idx = lod_node(i, a, b);
    float half = lod->extent * std::ldexp(1.0f, -i - 1);
    float dx = (float)(2 * a + 1) * half - cx, dz = (float)(2 * b + 1) * half - cz;
    if (!lod->refine[(size_t)idx]) {
        if (!(dx * dx + dz * dz < lod->node_radius[(size_t)idx])) return;
        mark(lod, i, a, b);
    }
    if (i == lod->n) return;
    for (int k = 0; k < 4; k++) walk(lod, i + 1, 2 * a + (k & 1), 2 * b + (k >> 1), cx, cz);
}

void lod_refine(TerrainLod *lod, const float camera[3], const int cell[2]) {
    for (int i = 0; i <= lod->n; i++) {
        for (int idx : lod->refined[i]) lod->refine[(size_t)idx] = 0;
        lod->refined[i].clear();
    }
    if (lod->refine.empty()) return;
    for (int level = 0; level <= lod->n; level++) {
        int i = lod->n - level, per = 1 << i;
        int ox = per <= 4 ? 0 : lod_window_origin(lod->n, level, cell[0]);
        int oz = per <= 4 ? 0 : lod_window_origin(lod->n, level, cell[1]);
        for (int b = oz; b < std::min(per, oz + 4); b++)
            for (int a = ox; a < std::min(per, ox + 4); a++) mark(lod, i, a, b);
        // Wider than a block texture: its fan would overhang any one ground texture.
        if (level > 6)
            for (int b = 0; b < per; b++)
                for (int a = 0; a < per; a++) mark(lod, i, a, b);
    }
    close_refinement(lod);
    walk(lod, 0, 0, 0, camera[0], camera[2]);
    close_refinement(lod);
}

// ---- emission ----

namespace {

const int ring[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
// Quadrants in ring order and the first ring direction of each.
const int quad_ring[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Children nearest the camera first, by q.
const int near_order[4][4][2] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                 {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
                                 {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
                                 {{1, 1}, {0, 1}, {1, 0}, {0, 0}}};

struct FanTexture {
    int key;       // see MeshFan::texture
    int corner[2]; // sample of the texture's corner
    int size;      // samples per texture side
};

struct Emitter {
    const TerrainLod *lod;
    const TerrainWindows *windows;
    int finest;
    const float *camera, *view;
    const int *cell;
    float min_height, max_height;
    TerrainMesh *mesh;
};

// Whether the node across an edge is refined; beyond the border there is no fan to meet,
// so border midpoints are kept (the finest fans then match the height triangulation).
int refined(const TerrainLod *lod, int i, int a, int b) {
    int per = 1 << i;
    if (a < 0 || b < 0 || a >= per || b >= per) return 1;
    return lod->refine[(size_t)lod_node(i, a, b)];
}

// The texture a fan over node (i, a, b) is drawn with: the finest level from its own up to
// 5 whose window holds the node and is rendered, else its block texture.
FanTexture fan_texture(const Emitter &e, int i, int a, int b) {
    int w = e.lod->n - i; // log2 of the node's side in tiles
    FanTexture tex;
    int own = std::max(w, e.finest), waiting = 0;
    if (e.windows) {
        for (int level = own; level < TERRAIN_TEXTURE_LEVELS; level++) {
            int tx = a >> (level - w), tz = b >> (level - w);
            int slot = windows_slot(e.windows, level, tx, tz);
            if (slot < 0) continue;
            if (!e.windows->valid[level][slot]) {
                waiting = 1; // not rendered yet: the next coarser valid one stands in
                continue;
            }
            e.mesh->fallbacks += waiting;
            tex.key = level * 16 + slot;
            tex.size = 2 << level;
            tex.corner[0] = tx * tex.size;
            tex.corner[1] = tz * tex.size;
            return tex;
        }
    }
    e.mesh->fallbacks += waiting;
    int blocks = std::max(1, (1 << e.lod->n) / TERRAIN_BLOCK_TILES);
    int bx = (a << w) / TERRAIN_BLOCK_TILES, bz = (b << w) / TERRAIN_BLOCK_TILES;
    tex.key = TERRAIN_BLOCK_KEY + bz * blocks + bx;
    tex.size = 2 * TERRAIN_BLOCK_TILES;
    tex.corner[0] = bx * tex.size;
    tex.corner[1] = bz * tex.size;
    return tex;
}

void push_vertex(const Emitter &e, const FanTexture &tex, int x, int z) {
    const TerrainLod *lod = e.lod;
    MeshVertex v;
    v.x = (float)x * lod->spacing;
    v.y = lod->heights[(size_t)x + (size_t)z * lod->samples];
    v.z = (float)z * lod->spacing;
    v.u = (float)(x - tex.corner[0]) / (float)tex.size;
    v.v = (float)(z - tex.corner[1]) / (float)tex.size;
    e.mesh->vertices.push_back(v);
}

// One fan around node (i, a, b)'s centre over ring directions first..last (last may pass
// 8; it wraps). Inner edge midpoints appear only where the neighbour across is refined.
void emit_fan(const Emitter &e, int i, int a, int b, int first, int last, const FanTexture &tex) {
    int f = 1 << (e.lod->n - i), cx = (2 * a + 1) * f, cz = (2 * b + 1) * f;
    MeshFan fan;
    fan.first = (int)e.mesh->vertices.size();
    fan.texture = tex.key;
    push_vertex(e, tex, cx, cz);
    for (int k = first; k <= last; k++) {
        const int *d = ring[k & 7];
        // A piece's ends border a refined quadrant, whose corner they are.
        if ((d[0] == 0 || d[1] == 0) && k != first && k != last &&
            !refined(e.lod, i, a + d[0], b + d[1]))
            continue;
        push_vertex(e, tex, cx + d[0] * f, cz + d[1] * f);
    }
    fan.count = (int)e.mesh->vertices.size() - fan.first;
    e.mesh->fans.push_back(fan);
}

int behind_camera(const Emitter &e, int i, int a, int b) {
    float side = e.lod->extent * std::ldexp(1.0f, -i);
    float x = (float)(a + (e.view[0] >= 0 ? 1 : 0)) * side;
    float z = (float)(b + (e.view[2] >= 0 ? 1 : 0)) * side;
    float y = e.view[1] >= 0 ? e.max_height : e.min_height;
    float dot = (x - e.camera[0]) * e.view[0] + (y - e.camera[1]) * e.view[1] +
                (z - e.camera[2]) * e.view[2];
    return dot < 0;
}

void emit_node(const Emitter &e, int i, int a, int b) {
    if (behind_camera(e, i, a, b)) return;
    const TerrainLod *lod = e.lod;
    int open[4] = {0, 0, 0, 0}, any = 0; // per ring quadrant: child refined
    if (i < lod->n)
        for (int r = 0; r < 4; r++) {
            open[r] = refined(lod, i + 1, 2 * a + quad_ring[r][0], 2 * b + quad_ring[r][1]);
            any |= open[r];
        }
    if (!any) {
        emit_fan(e, i, a, b, 1, 9, fan_texture(e, i, a, b));
        return;
    }
    int wide = lod->n - i > 6; // quadrants lie in different block textures
    int f = 1 << (lod->n - i);
    int q = (e.cell[0] >= (2 * a + 1) * f ? 1 : 0) + (e.cell[1] >= (2 * b + 1) * f ? 2 : 0);
    for (const int *child : near_order[q]) {
        int r = 0;
        while (quad_ring[r][0] != child[0] || quad_ring[r][1] != child[1]) r++;
        int ca = 2 * a + child[0], cb = 2 * b + child[1];
        if (open[r]) {
            emit_node(e, i + 1, ca, cb);
            continue;
        }
        if (wide) {
            emit_fan(e, i, a, b, 2 * r, 2 * r + 2, fan_texture(e, i + 1, ca, cb));
            continue;
        }
        if (!open[(r + 3) & 3]) continue; // inside a run that starts earlier in the ring
        int k = 1;
        while (k < 4 && !open[(r + k) & 3]) k++;
        emit_fan(e, i, a, b, 2 * r, 2 * (r + k), fan_texture(e, i, a, b));
    }
}

} // namespace

void lod_emit(const TerrainLod *lod, const TerrainWindows *windows, int finest,
              const float camera[3], const float view[3], const int cell[2], float min_height,
              float max_height, TerrainMesh *mesh) {
    mesh->vertices.clear();
    mesh->fans.clear();
    mesh->fallbacks = 0;
    if (lod->refine.empty() || !lod->heights) return;
    Emitter e{lod, windows, finest, camera, view, cell, min_height, max_height, mesh};
    emit_node(e, 0, 0, 0);
}

void mesh_batches(const TerrainMesh *mesh, std::vector<int> *order) {
    order->clear();
    int top = 0;
    for (const MeshFan &fan : mesh->fans) top = std::max(top, fan.texture + 1);
    std::vector<int> rank((size_t)top, -1), count;
    for (const MeshFan &fan : mesh->fans)
        if (rank[(size_t)fan.texture] < 0) {
            rank[(size_t)fan.texture] = (int)count.size();
            count.push_back(0);
        }
    for (const MeshFan &fan : mesh->fans) count[(size_t)rank[(size_t)fan.texture]]++;
    std::vector<int> start(count.size() + 1, 0);
    for (size_t k = 0; k < count.size(); k++) start[k + 1] = start[k] + count[k];
    order->resize(mesh->fans.size());
    for (size_t k = 0; k < mesh->fans.size(); k++)
        (*order)[(size_t)start[(size_t)rank[(size_t)mesh->fans[k].texture]]++] = (int)k;
}
