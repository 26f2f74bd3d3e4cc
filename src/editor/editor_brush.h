// The track editor's brushes: one application of a stroke of Raise, Lower, Smooth, Smudge
// or a gradient tool to the ground's heights, measured from the heights the stroke began on.
#pragma once

struct Gradient;
struct Terrain;

// The editor's tools, in the order of its panel's buttons.
enum EditorTool {
    TOOL_RAISE,
    TOOL_LOWER,
    TOOL_SMOOTH,
    TOOL_SMUDGE,
    TOOL_SNAP,
    TOOL_GRADIENT_LINEAR_PAINT,
    TOOL_GRADIENT_LINEAR_ADD,
    TOOL_GRADIENT_RADIAL_PAINT,
    TOOL_GRADIENT_RADIAL_ADD,
    TOOL_GRADIENT_PLACEMENT,
    TOOL_GRADIENT_EDIT,
    TOOL_TIMING_GATE,
    TOOL_BILLBOARDS,
    TOOL_STATUES,
    TOOL_TILEMAP_EDIT,
    TOOL_DECALS,
    TOOL_COUNT
};

// What a stroke may do to a cell: anything, or only raise it, or only lower it.
enum EditorSubMode { SUBMODE_ASSIGN, SUBMODE_RAISE_ONLY, SUBMODE_LOWER_ONLY };

// A stroke in progress; the editor fills it from its controls and the pointer.
struct Brush {
    int tool = TOOL_RAISE; // EditorTool: Raise to Smudge or one of the gradient tools
    int submode = SUBMODE_ASSIGN;
    float x = 0, z = 0;                 // the pointer on the ground, world units
    float radius = 1;                   // R, world units
    float focus = 0.5f;                 // full weight inside R x focus, falling off to 0 at R
    float strength = 1;                 // S
    float anchor[2] = {0, 0};           // Smudge: the trailing point, moved by each application
    const Gradient *gradient = nullptr; // the gradient tools' selected gradient, or none
};

// The cells a brush application visited, inclusive, within the grid.
struct CellRect {
    int i0 = 0, j0 = 0, i1 = -1, j1 = -1;
};

// The cells a brush at its place would visit (the box of its radius, clamped to the grid).
CellRect brush_cells(const Terrain *t, const Brush &b);
// One application: every cell within R moves towards its target (Raise b + S, Lower b - S,
// Smooth the mean of the base over a disc of S cells, Smudge the mean along the pull
// towards the anchor, a gradient's painted or added height) weighted by the falloff, but
// never back: a cell changes only when that takes it further from its base than it is
// already, so holding a brush over one spot does not pile up. The gradient tools move at
// most clamp(S, 0, 1) of the way each time. Nothing changes on a write-protected terrain.
// Returns 1 when it visited cells (then *visited holds them), 0 when it did nothing
// (Smudge within a unit of its anchor, no cells, or a gradient tool without a gradient).
int brush_apply(Terrain *t, const float *base, Brush *b, CellRect *visited);

// Snap: the block of 2^p cells round the pointer (p the fewest levels with spacing x 2^p
// at least S, from the multiple of 2^p at or below the pointer's sample) becomes the two
// flat triangles the ground's coarser levels of detail draw there, cut as they cut it.
// Returns 1 with the block in *visited; nothing changes on a write-protected terrain.
CellRect snap_cells(const Terrain *t, float x, float z, float strength);
int snap_apply(Terrain *t, const float *base, float x, float z, float strength, CellRect *visited);
