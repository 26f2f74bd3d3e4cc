// The statue step of one bike: grid cells around the frame, the candidate statues merged
// from their lists, the contacts, and the fall of a rider who hit one hard.
#include "race/statue_step.h"
#include "bike/bike.h"
#include "bike/bike_steps.h"
#include "bike/ground_contact.h"
#include "bike/statue_contacts.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <iterator>

StatueCells statue_cells_around(float x, float z, float extent) {
    const float r = kStatueSearchReach;
    return StatueCells{statue_grid_cell(x - r, extent), statue_grid_cell(x + r, extent),
                       statue_grid_cell(z - r, extent), statue_grid_cell(z + r, extent)};
}

namespace {

// Room for need entries, growing by doubling from 16 so that the lists settle at the
// size a track needs and stop allocating.
void reserve_doubling(std::vector<int> &list, size_t need) {
    size_t room = list.capacity() < 16 ? 16 : list.capacity();
    while (room < need) room *= 2;
    if (room > list.capacity()) list.reserve(room);
}

} // namespace

const std::vector<int> &statue_candidates(const TrackObjects *o, StatueCells c) {
    if (c.col0 == c.col1 && c.row0 == c.row1) return o->statue_grid[c.row0 * 8 + c.col0];
    // Two lists used alternately: each cell is merged with the union so far into the other.
    static std::vector<int> work[2];
    work[0].clear();
    const std::vector<int> *merged = &work[0];
    int into = 1;
    for (int row = c.row0; row <= c.row1; row++)
        for (int col = c.col0; col <= c.col1; col++) {
            const std::vector<int> &cell = o->statue_grid[row * 8 + col];
            if (cell.empty()) continue;
            std::vector<int> &out = work[into];
            out.clear();
            reserve_doubling(out, merged->size() + cell.size());
            std::set_union(merged->begin(), merged->end(), cell.begin(), cell.end(),
                           std::back_inserter(out));
            merged = &out;
            into ^= 1;
        }
    return *merged;
}

int bike_statue_contacts(Bike *b, TrackObjects *o, const Terrain *t, int tick) {
    dBodyID frame = b->body[BODY_FRAME];
    if (!frame || !o || !t || o->statues.empty()) return 0;
    // The grid divides the extent; a terrain without one has no grid to search.
    if (!(t->extent > 0) || !std::isfinite(t->extent)) return 0;
    const dReal *p = dBodyGetPosition(frame);
    const std::vector<int> &candidates =
        statue_candidates(o, statue_cells_around((float)p[0], (float)p[2], t->extent));
    if (candidates.empty()) return 0;

    // The bike's bound once: most candidates are a comparison away from being skipped.
    V3 centre;
    double radius;
    bike_contact_bound(b, &centre, &radius);
    int mask = 0;
    const int count = (int)o->statues.size();
    for (int index : candidates) {
        if (index < 0 || index >= count) continue;
        Statue &s = o->statues[(size_t)index];
        if (!s.shape || s.shape->count == 0 || !s.solid) continue;
        const float pos[3] = {s.x, s.y, s.z};
        if (!bike_bounds_overlap(centre, radius, v3(pos), s.shape->bounding_radius)) continue;
        // A statue that turns to face the camera has no heading of its own to collide with.
        ShapePlacement at = shape_placement(pos, s.facing_distance > 0 ? nullptr : s.orient);
        int hit = bike_fixed_shape_contacts(b, s.shape, at);
        if (!hit) continue;
        s.last_contact_tick = tick;
        mask |= hit;
    }

    if ((mask & PART_RIDER) && b->crash_timer == 0 && b->bump_timer >= 0) {
        V3 v = v3(dBodyGetLinearVel(b->body[BODY_RIDER]));
        if (dot(v, v) > 400) start_crash(b);
    }
    return mask;
}
