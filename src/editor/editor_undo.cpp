// Ground snapshots kept as the rectangles they changed, and stepping back through them.
#include "editor/editor_undo.h"
#include "track/terrain.h"

#include <algorithm>
#include <cstring>

// Widened to size_t before multiplying, so a large side cannot overflow int; a side of 513 gives
// 263169 samples.
static size_t sample_count(const Terrain *t) {
    return (size_t)t->samples_per_side * (size_t)t->samples_per_side;
}

// Resets every field, then copies the whole height grid and all shading bytes (three per sample)
// as the base. Setting count to 1 makes the loaded ground state 0, which ground_undo_back can
// never undo past.
void ground_undo_attach(GroundUndo *u, const Terrain *t) {
    *u = GroundUndo();
    u->base.assign(t->heights, t->heights + sample_count(t));
    u->base_shading.assign(t->shading, t->shading + 3 * sample_count(t));
    u->count = 1;
}

void ground_undo_note(GroundUndo *u, const Terrain *t, const CellRect &r) {
    int last = t->samples_per_side - 1;
    // Clamps r to the grid. For example, {-3, 5, 600, 10} on a side of 513 becomes {0, 5, 512,
    // 10}.
    CellRect c{std::max(r.i0, 0), std::max(r.j0, 0), std::min(r.i1, last), std::min(r.j1, last)};
    // A rectangle lying wholly outside the grid is empty after clamping and leaves the dirty state
    // unchanged.
    if (c.i1 < c.i0 || c.j1 < c.j0) return;
    CellRect &d = u->changed;
    if (!u->dirty) {
        d = c;
    } else {
        // Grows the pending rectangle to the bounding box of both. For example, {2,2,5,5} and
        // {4,0,9,3} give {2,0,9,5}.
        d.i0 = std::min(d.i0, c.i0), d.j0 = std::min(d.j0, c.j0);
        d.i1 = std::max(d.i1, c.i1), d.j1 = std::max(d.j1, c.j1);
    }
    u->dirty = 1;
}

// Copies rect between a whole grid (row pitch n) and a packed rectangle, either way.
template <class T>
static void copy_rect(const CellRect &r, int n, int per, T *grid, std::vector<T> *packed,
                      int to_grid) {
    // Elements per packed row: the rectangle's width times the elements per sample.
    size_t w = (size_t)(r.i1 - r.i0 + 1) * per;
    // Only the grid-to-packed direction sizes the vector; copying back relies on it already
    // holding the rectangle.
    if (!to_grid) packed->resize(w * (size_t)(r.j1 - r.j0 + 1));
    for (int j = r.j0; j <= r.j1; j++) {
        T *row = grid + ((size_t)j * n + r.i0) * per;
        T *box = packed->data() + (size_t)(j - r.j0) * w;
        if (to_grid)
            memcpy(row, box, w * sizeof(T));
        else
            memcpy(box, row, w * sizeof(T));
    }
}

// Must come after the stroke's ground_undo_note calls. The step stores the base's old contents of
// the rectangle, and the base then takes the terrain's new contents, so the next stroke measures
// from here.
int ground_undo_snapshot(GroundUndo *u, const Terrain *t) {
    if (!u->dirty) return 0;
    u->dirty = 0;
    const CellRect &r = u->changed;
    int n = t->samples_per_side;
    UndoStep &s = u->steps[u->write_slot];
    s.rect = r;
    // The state before this one, from the base copies, then the base follows the ground.
    copy_rect(r, n, 1, u->base.data(), &s.heights, 0);
    copy_rect(r, n, 3, u->base_shading.data(), &s.shading, 0);
    for (int j = r.j0; j <= r.j1; j++) {
        size_t a = (size_t)j * n + r.i0, w = (size_t)(r.i1 - r.i0 + 1);
        memcpy(&u->base[a], t->heights + a, w * sizeof(float));
        memcpy(&u->base_shading[3 * a], t->shading + 3 * a, 3 * w);
    }
    // Once count reaches UNDO_LEVELS, each snapshot overwrites the oldest step, and the ring
    // reaches back no further.
    u->write_slot = (u->write_slot + 1) % UNDO_LEVELS;
    if (u->count < UNDO_LEVELS) u->count++;
    return 1;
}

int ground_undo_back(GroundUndo *u, Terrain *t, CellRect *restored) {
    // Unsaved changes first become a state of their own, so the first undo removes them.
    ground_undo_snapshot(u, t);
    if (u->count < 2) return 0;
    u->count--;
    // The newest step lies one slot behind write_slot; the snapshot that follows reuses this slot.
    u->write_slot = (u->write_slot + UNDO_LEVELS - 1) % UNDO_LEVELS;
    UndoStep &s = u->steps[u->write_slot];
    int n = t->samples_per_side;
    copy_rect(s.rect, n, 1, t->heights, &s.heights, 1);
    copy_rect(s.rect, n, 3, t->shading, &s.shading, 1);
    // The base gets the same old samples, so it matches the ground again for the next stroke.
    copy_rect(s.rect, n, 1, u->base.data(), &s.heights, 1);
    copy_rect(s.rect, n, 3, u->base_shading.data(), &s.shading, 1);
    if (restored) *restored = s.rect;
    // Frees the step's vectors; a later snapshot in this slot fills it afresh.
    s = UndoStep();
    t->modified = 1;
    return 1;
}
