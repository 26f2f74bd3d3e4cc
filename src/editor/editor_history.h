// The track editor's "z" undo: the last eight changes to the gradients, timing gates,
// billboards, statues, tile map or decals, each kept as a copy of what it changed.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/editor_gradient.h"
#include "track/decal.h"
#include "track/track.h"

enum EditorHistoryKind {
    HISTORY_GRADIENTS,
    HISTORY_GATES,
    HISTORY_BILLBOARDS,
    HISTORY_STATUES,
    HISTORY_TILEMAP,
    HISTORY_DECALS
};

// The copy of one collection as it was before a change.
struct HistoryStep {
    int kind = HISTORY_GRADIENTS; // EditorHistoryKind
    std::vector<Gradient> gradients;
    int gradient = -1; // the selected gradient then
    std::vector<Checkpoint> gates;
    std::vector<Billboard> billboards;
    std::vector<Statue> statues;
    std::vector<uint8_t> tilemap;
    std::vector<Decal> decals;
};

enum { HISTORY_LEVELS = 8 };

struct ObjectHistory {
    HistoryStep steps[HISTORY_LEVELS]; // steps[(write_slot - 1) mod 8] is the newest
    int write_slot = 0;
    int count = 0;       // steps held, 0 .. HISTORY_LEVELS
    HistoryStep pending; // taken by history_begin, kept by history_end when it changed
    int open = 0;        // a change is under way
};

// Before an action that may change collection `kind`: copies it.
void history_begin(ObjectHistory *h, int kind, const Track *track,
                   const std::vector<Gradient> &gradients, int gradient);
// After it: keeps the copy as a step when the collection differs from it now.
void history_end(ObjectHistory *h, const Track *track, const std::vector<Gradient> &gradients);
// Puts the newest step's copy back (the statue and decal grids rebuilt, the decals' areas
// and a changed tile map marked for the ground textures). Returns its kind, or -1 when
// there is nothing to undo.
int history_undo(ObjectHistory *h, Track *track, std::vector<Gradient> *gradients, int *gradient);
