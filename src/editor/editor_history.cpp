// Copies of the editor's object collections taken before a change, and putting them back.
#include "editor/editor_history.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cstring>

static size_t tilemap_size(const Terrain *t) {
    // One byte per tile, tiles_per_side squared, or 0 when there is no tile map.
    return t->tilemap ? (size_t)t->tiles_per_side * (size_t)t->tiles_per_side : 0;
}

static void copy_of(HistoryStep *s, int kind, const Track *track,
                    const std::vector<Gradient> &gradients, int gradient) {
    *s = HistoryStep();
    s->kind = kind;
    const Terrain *t = &track->terrain;
    switch (kind) {
    case HISTORY_GRADIENTS: s->gradients = gradients, s->gradient = gradient; break;
    case HISTORY_GATES:
        s->gates.assign(track->timing.checkpoint,
                        track->timing.checkpoint + track->timing.checkpoint_count);
        break;
    case HISTORY_BILLBOARDS: s->billboards = track->objects.billboards; break;
    case HISTORY_STATUES: s->statues = track->objects.statues; break;
    case HISTORY_TILEMAP: s->tilemap.assign(t->tilemap, t->tilemap + tilemap_size(t)); break;
    case HISTORY_DECALS: s->decals = t->decals; break;
    }
}

// Byte equality of two lists of plain records (copies keep every byte, padding included).
template <class T> static int same(const std::vector<T> &a, const std::vector<T> &b) {
    // Empty lists are equal without touching their data; memcmp needs both buffers only when there
    // are bytes.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Gradient holds a vector, so it is compared field by field rather than by bytes.
static int same_gradients(const std::vector<Gradient> &a, const std::vector<Gradient> &b) {
    if (a.size() != b.size()) return 0;
    for (size_t k = 0; k < a.size(); k++) {
        const Gradient &x = a[k], &y = b[k];
        if (x.x0 != y.x0 || x.z0 != y.z0 || x.x1 != y.x1 || x.z1 != y.z1) return 0;
        if (x.points.size() != y.points.size()) return 0;
        for (size_t p = 0; p < x.points.size(); p++)
            if (x.points[p].distance != y.points[p].distance ||
                x.points[p].height != y.points[p].height ||
                x.points[p].segment != y.points[p].segment)
                return 0;
    }
    return 1;
}

void history_begin(ObjectHistory *h, int kind, const Track *track,
                   const std::vector<Gradient> &gradients, int gradient) {
    // Any pending copy from an earlier begin without an end is replaced.
    copy_of(&h->pending, kind, track, gradients, gradient);
    h->open = 1;
}

void history_end(ObjectHistory *h, const Track *track, const std::vector<Gradient> &gradients) {
    if (!h->open) return;
    h->open = 0;
    HistoryStep now;
    // The present state of the same kind, with the selection saved at the start, so the gradient
    // field cannot differ.
    copy_of(&now, h->pending.kind, track, gradients, h->pending.gradient);
    const HistoryStep &p = h->pending;
    int unchanged = same_gradients(p.gradients, now.gradients) && same(p.gates, now.gates) &&
                    same(p.billboards, now.billboards) && same(p.statues, now.statues) &&
                    same(p.tilemap, now.tilemap) && same(p.decals, now.decals);
    // An action that changed nothing leaves no step, so undo never spends a press on it.
    if (unchanged) return;
    h->steps[h->write_slot] = std::move(h->pending);
    h->pending = HistoryStep();
    // A ring of eight: after nine changes write_slot is 1, count stays 8, steps[0] is the newest
    // and the first change has been overwritten.
    h->write_slot = (h->write_slot + 1) % HISTORY_LEVELS;
    if (h->count < HISTORY_LEVELS) h->count++;
}

static void mark_decals(Terrain *t, const std::vector<Decal> &decals) {
    // With no hook installed there is nobody to tell, so the boxes are not even worked out.
    if (!g_track_hooks.terrain_area_changed) return;
    for (const Decal &d : decals) {
        float box[4];
        decal_box(d, box);
        g_track_hooks.terrain_area_changed(t, box[0], box[1], box[2], box[3]);
    }
}

int history_undo(ObjectHistory *h, Track *track, std::vector<Gradient> *gradients, int *gradient) {
    if (h->count == 0) return -1;
    h->count--;
    // Steps back to the newest slot; from write_slot 0 it goes to 7.
    h->write_slot = (h->write_slot + HISTORY_LEVELS - 1) % HISTORY_LEVELS;
    HistoryStep s = std::move(h->steps[h->write_slot]);
    // The slot is emptied so it holds no copy once undone.
    h->steps[h->write_slot] = HistoryStep();
    Terrain *t = &track->terrain;
    TrackObjects *o = &track->objects;
    switch (s.kind) {
    case HISTORY_GRADIENTS:
        *gradients = s.gradients;
        *gradient = s.gradient;
        break;
    case HISTORY_GATES:
        // Restored only when the gate count still matches; otherwise the step is used up with
        // nothing restored.
        if (s.gates.size() == (size_t)track->timing.checkpoint_count)
            std::copy(s.gates.begin(), s.gates.end(), track->timing.checkpoint);
        break;
    case HISTORY_BILLBOARDS:
        o->billboards = s.billboards;
        // The keys are reset to zeros, two per billboard.
        o->billboard_keys.assign(2 * o->billboards.size(), 0);
        break;
    case HISTORY_STATUES:
        o->statues = s.statues;
        statue_grid_rebuild(o, t);
        break;
    case HISTORY_TILEMAP:
        // Copied back only when the map is the same size and not empty; then the whole extent is
        // marked changed.
        if (s.tilemap.size() == tilemap_size(t) && !s.tilemap.empty()) {
            memcpy(t->tilemap, s.tilemap.data(), s.tilemap.size());
            if (g_track_hooks.terrain_area_changed)
                g_track_hooks.terrain_area_changed(t, 0, 0, t->extent, t->extent);
        }
        break;
    case HISTORY_DECALS:
        // The old decals' areas are marked before the swap and the new ones' after, so both where
        // decals vanish and where they return are redrawn.
        mark_decals(t, t->decals);
        t->decals = s.decals;
        decal_grid_rebuild(t);
        mark_decals(t, t->decals);
        break;
    }
    // Set for every kind, gradients included, and even when a size check restored nothing.
    t->modified = 1;
    return s.kind;
}
