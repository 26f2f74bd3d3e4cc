// The ground mesh without OpenGL: the load-time error pass, per-frame refinement and the
// crack-free triangle fans, written into a mesh record that the GL backend draws.
#pragma once
#include <cstdint>
#include <vector>

struct TerrainWindows;

// The refinement state of one terrain's quadtree (levels 0..n, level i has 2^i x 2^i nodes,
// stored level after level). Owned by the terrain renderer, built at load.
struct TerrainLod {
    int n = 0;                      // size_log2 of the terrain
    int samples = 0;                // N = 2^(n+1) + 1 samples per side
    float spacing = 0;              // world distance between samples
    float extent = 0;               // side of the terrain in world units
    float detail = 0.02f;           // 0.125 / "ground_detail": height error per unit of distance
    const float *heights = nullptr; // the terrain's N x N samples (not owned)
    std::vector<float> node_radius; // squared refinement distance per node, used for drawing
    std::vector<float> node_error;  // radii an unfinished error pass is writing
    int pass_level = -1;            // level the running error pass is at, -1 when none runs
    int pass_node = 0;              // node within that level
    int pass_row = 0;               // sample row within that node
    float pass_h = 0;               // largest error found so far in that node
    std::vector<uint8_t> refine;    // per node: 1 when refined this frame
    std::vector<int> refined[16];   // per level: the nodes refined this frame (to clear them)
    int crack_reported = 0;         // 1 once "Found a crack!" was logged
};

// Index of node (a, b) of quadtree level i.
inline int lod_node(int i, int a, int b) {
    return (int)((((uint64_t)1 << (2 * i)) - 1) / 3) + (b << i) + a;
}
// Number of nodes of a quadtree of levels 0..n.
inline int lod_node_count(int n) {
    return (int)((((uint64_t)1 << (2 * (n + 1))) - 1) / 3);
}

// Sizes the arrays for a field of n and starts an unbudgeted pass over heights. The
// heights must stay valid while the pass and the drawing use them.
void lod_init(TerrainLod *lod, int n, float spacing, float detail, const float *heights);
// Starts a new error pass (the radii in use stay until it completes).
void lod_pass_start(TerrainLod *lod);
// Runs the error pass; budget < 0 runs to the end, else it charges each visited sample and
// stops when the budget is spent. 1 when the pass is complete (radii exchanged), else 0.
int lod_pass_run(TerrainLod *lod, long budget);
// Squared refinement radius a node gets from its own error alone (steps 1 and 2).
float lod_node_error(const TerrainLod *lod, int i, int a, int b);

// The camera's cell: floor(position / spacing), clamped in floating point first. 0 for a
// non-finite position (nothing is drawn then).
int lod_camera_cell(const TerrainLod *lod, const float pos[3], int cell[2]);
// Origin (in nodes of that level) of the 4 x 4 window of level-L textures / level n - L
// nodes around the camera cell, clamped to the field.
int lod_window_origin(int n, int level, int cell);

// Marks the nodes to refine this frame: the forced windows around the camera cell, every
// node wider than 64 tiles, the nodes within their radius of the camera, and the parents
// and edge neighbours that keep neighbouring fans within one level of each other.
void lod_refine(TerrainLod *lod, const float camera[3], const int cell[2]);

// A vertex of the drawn mesh: world position, texture coordinates.
struct MeshVertex {
    float x, y, z;
    float u, v;
};
// A triangle fan: its vertices and the ground texture it is drawn with.
struct MeshFan {
    int first, count; // range in TerrainMesh::vertices
    int texture;      // texture key: level L * 16 + slot for L 0..5, else 96 + block index
};
// The mesh sink one draw fills.
struct TerrainMesh {
    std::vector<MeshVertex> vertices;
    std::vector<MeshFan> fans;
    int fallbacks = 0; // fans whose own level texture is not rendered yet (a coarser one stands in)
};
enum { TERRAIN_BLOCK_KEY = 96 };

// Emits the refined mesh as fans, near the camera first. windows gives the level textures
// (null: block textures only); finest is F. view is the view direction. Fans of nodes
// culled behind the camera are left out.
void lod_emit(const TerrainLod *lod, const TerrainWindows *windows, int finest,
              const float camera[3], const float view[3], const int cell[2], float min_height,
              float max_height, TerrainMesh *mesh);
// The fan order of a draw: grouped by texture in order of first use, near-first within.
void mesh_batches(const TerrainMesh *mesh, std::vector<int> *order);
