// Ground snapshots and stepping back through them.
#include "editor/editor_undo.h"
#include "track/terrain.h"

#include <cstring>

static size_t sample_count(const Terrain *t) {
    return (size_t)t->samples_per_side * (size_t)t->samples_per_side;
}

void ground_undo_attach(GroundUndo *u, const Terrain *t) {
    *u = GroundUndo();
    u->base.assign(t->heights, t->heights + sample_count(t));
    u->dirty = 1;
    ground_undo_snapshot(u, t);
}

int ground_undo_snapshot(GroundUndo *u, const Terrain *t) {
    if (!u->dirty) return 0;
    u->dirty = 0;
    size_t n = sample_count(t);
    u->base.assign(t->heights, t->heights + n);
    u->heights[u->write_slot].assign(t->heights, t->heights + n);
    u->shading[u->write_slot].assign(t->shading, t->shading + 3 * n);
    u->write_slot = (u->write_slot + 1) % UNDO_LEVELS;
    if (u->count < UNDO_LEVELS) u->count++;
    return 1;
}

int ground_undo_back(GroundUndo *u, Terrain *t) {
    ground_undo_snapshot(u, t);
    if (u->count < 2) return 0;
    u->count--;
    u->write_slot = (u->write_slot + UNDO_LEVELS - 1) % UNDO_LEVELS;
    int from = (u->write_slot + UNDO_LEVELS - 1) % UNDO_LEVELS;
    size_t n = sample_count(t);
    if (u->heights[from].size() != n || u->shading[from].size() != 3 * n) return 0;
    memcpy(t->heights, u->heights[from].data(), n * sizeof(float));
    memcpy(t->shading, u->shading[from].data(), 3 * n);
    u->base = u->heights[from];
    t->modified = 1;
    return 1;
}
