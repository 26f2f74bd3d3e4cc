// The track editor's ground undo: a ring of eight snapshots of the heights and shading,
// the base copy strokes measure from, and the dirty flag.
#pragma once
#include <cstdint>
#include <vector>

struct Terrain;

enum { UNDO_LEVELS = 8 };

struct GroundUndo {
    std::vector<float> heights[UNDO_LEVELS];   // N x N heights per snapshot
    std::vector<uint8_t> shading[UNDO_LEVELS]; // N x N x 3 shading bytes per snapshot
    int write_slot = 0;                        // the slot the next snapshot takes
    int count = 0;                             // snapshots held, 0 .. UNDO_LEVELS
    std::vector<float> base;                   // heights when the current stroke began
    int dirty = 0;                             // the ground changed since the last snapshot
};

// Starts the ring on a loaded terrain: the base copy and a first snapshot of it.
void ground_undo_attach(GroundUndo *u, const Terrain *t);
// Takes a snapshot when dirty (the heights become the next stroke's base); 1 when taken.
int ground_undo_snapshot(GroundUndo *u, const Terrain *t);
// Steps back one snapshot (after taking one when dirty): heights, base and shading from the
// snapshot before the newest. 0 when fewer than two are held ("No more undo levels!").
int ground_undo_back(GroundUndo *u, Terrain *t);
