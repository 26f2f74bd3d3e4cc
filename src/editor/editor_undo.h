// The track editor's ground undo: a ring of eight snapshots of the heights and shading,
// the base copy strokes measure from, and the dirty flag.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor_brush.h"

struct Terrain;

enum { UNDO_LEVELS = 8 };

// One step back: what the samples of rect held before the snapshot that followed it.
struct UndoStep {
    CellRect rect;
    std::vector<float> heights;   // rect's heights, row by row
    std::vector<uint8_t> shading; // rect's shading bytes, 3 per sample
};

// The ring holds the newest count states; state 0 is the ground as it was at attach or as
// far back as the ring reaches. Each later state keeps only the rectangle it changed, as
// it was before (eight whole copies of a large ground would take a gigabyte).
struct GroundUndo {
    UndoStep steps[UNDO_LEVELS]; // steps[(write_slot - k) mod 8] undoes the k-th newest state
    int write_slot = 0;          // the slot the next snapshot takes
    int count = 0;               // states held, 0 .. UNDO_LEVELS
    std::vector<float> base;     // heights at the last snapshot: the current stroke's base
    std::vector<uint8_t> base_shading; // shading at the last snapshot
    int dirty = 0;                     // the ground changed since the last snapshot
    CellRect changed;                // where it changed (with dirty)
};

// Starts the ring on a loaded terrain: the base copy and the first state.
void ground_undo_attach(GroundUndo *u, const Terrain *t);
// Notes that samples of r (heights or shading) changed: the ground is dirty.
void ground_undo_note(GroundUndo *u, const Terrain *t, const CellRect &r);
// Takes a snapshot when dirty (the heights become the next stroke's base); 1 when taken.
int ground_undo_snapshot(GroundUndo *u, const Terrain *t);
// Steps back one state (after taking a snapshot when dirty): heights, base and shading of
// the changed rectangle as they were, which *restored receives. 0 when fewer than two
// states are held ("No more undo levels!").
int ground_undo_back(GroundUndo *u, Terrain *t, CellRect *restored);
