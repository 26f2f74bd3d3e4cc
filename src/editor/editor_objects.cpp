// Timing gates, billboards and statues moved, turned, placed and deleted by the editor.
#include "editor/editor_objects.h"
#include "track/terrain.h"
#include "track/track.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Distance on the ground plane, ignoring height.
static float planar(float ax, float az, float bx, float bz) {
    return std::hypot(ax - bx, az - bz);
}

void gate_press(Track *track, ObjectPicks *picks, float x, float z, float r) {
    TrackTiming &tm = track->timing;
    picks->gate = -1, picks->drag = 0;
    for (int k = 0; k < tm.checkpoint_count; k++) {
        const Checkpoint &c = tm.checkpoint[k];
        float dl = std::hypot(c.dir[0], c.dir[2]);
        // The handle lies radius units from the centre along the gate's direction flattened to the
        // ground; a direction with no ground part puts it on the centre.
        float hx = c.pos[0] + (dl > 0 ? c.dir[0] / dl : 0) * c.radius;
        float hz = c.pos[2] + (dl > 0 ? c.dir[2] / dl : 0) * c.radius;
        // The first gate in order whose centre or handle is within r is taken; a centre hit wins
        // over that gate's handle.
        if (planar(x, z, c.pos[0], c.pos[2]) < r)
            picks->drag = 1;
        else if (planar(x, z, hx, hz) < r)
            picks->drag = 2;
        else
            continue;
        picks->gate = k;
        return;
    }
}

void gate_drag(Track *track, const ObjectPicks &picks, float x, float z, float r) {
    TrackTiming &tm = track->timing;
    if (track->terrain.write_protected || picks.gate < 0 || picks.gate >= tm.checkpoint_count)
        return;
    Checkpoint &c = tm.checkpoint[picks.gate];
    if (picks.drag == 1) {
        // Drag 1 moves the centre, with its height set to 0.
        c.pos[0] = x, c.pos[1] = 0, c.pos[2] = z;
    } else if (picks.drag == 2) {
        // Within r of the centre, the pointer is ignored, so the direction never becomes zero and
        // the radius stays at least r.
        if (planar(x, z, c.pos[0], c.pos[2]) < r) return;
        // The direction points at the pointer and the radius becomes that distance, so the handle
        // sits under the pointer.
        c.dir[0] = x - c.pos[0], c.dir[1] = 0, c.dir[2] = z - c.pos[2];
        c.radius = std::hypot(c.dir[0], c.dir[2]);
    } else {
        return;
    }
    track->terrain.modified = 1;
}

// The billboard after `from` (wrapping) whose base lies within r, or -1.
static int next_billboard_within(const TrackObjects &o, int from, float x, float z, float r) {
    int n = (int)o.billboards.size();
    if (n == 0) return -1;
    // Searching starts after `from`, so repeated presses over overlapping billboards cycle through
    // them; with n = 3 and from = 1 it tests 2, 0, then 1.
    int start = from < 0 ? 0 : from >= n ? n - 1 : from;
    for (int step = 1; step <= n; step++) {
        int k = (start + step) % n;
        if (planar(x, z, o.billboards[(size_t)k].x, o.billboards[(size_t)k].z) < r) return k;
    }
    return -1;
}

static int copy_billboard(Track *track, int from, float x, float z) {
    TrackObjects &o = track->objects;
    Billboard b = o.billboards[(size_t)from]; // copied: the add may grow the list
    // An empty name is passed on as nullptr.
    std::string name = b.texture_name ? b.texture_name : "";
    int k = billboard_add(&o, &track->terrain, x, b.offset, z, b.height, b.aspect,
                          name.empty() ? nullptr : name.c_str());
    // The three colour components are set on the new billboard after it is added.
    for (int c = 0; c < 3; c++) o.billboards[(size_t)k].colour[c] = b.colour[c];
    return k;
}

void billboard_press(Track *track, ObjectPicks *picks, float x, float z, float r, float *height) {
    TrackObjects &o = track->objects;
    if (o.billboards.empty()) return;
    int hit = next_billboard_within(o, picks->billboard, x, z, r);
    // A hit selects that billboard, ends any placing run, and hands its offset back through
    // height.
    if (hit >= 0) {
        picks->billboard = hit, picks->placed = -1;
        *height = o.billboards[(size_t)hit].offset;
        return;
    }
    if (picks->billboard < 0 || picks->billboard >= (int)o.billboards.size()) return;
    // A miss with a valid selection places a copy of it under the pointer and starts a run from
    // that copy.
    picks->placed = copy_billboard(track, picks->billboard, x, z);
}

void billboard_drag(Track *track, ObjectPicks *picks, float x, float z, float spacing, float r) {
    TrackObjects &o = track->objects;
    int n = (int)o.billboards.size();
    if (picks->billboard < 0 || picks->billboard >= n || picks->placed < 0 || picks->placed >= n)
        return;
    const Billboard &last = o.billboards[(size_t)picks->placed];
    // The spacing needed, e.g. spacing 1.5, aspect 2 and height 4 give 12, never less than r.
    float d = std::max(spacing * last.aspect * last.height, r);
    if (planar(x, z, last.x, last.z) < d) return;
    // A new copy is laid only where no billboard at all lies within that distance, so a drag lays
    // a spaced row.
    for (const Billboard &b : o.billboards)
        if (planar(x, z, b.x, b.z) < d) return;
    picks->placed = copy_billboard(track, picks->billboard, x, z);
}

void billboard_delete(Track *track, ObjectPicks *picks, float x, float z, float r) {
    TrackObjects &o = track->objects;
    int k = next_billboard_within(o, picks->billboard, x, z, r);
    // Billboards below first_file_billboard are never deleted.
    if (k < 0 || k < track->first_file_billboard) return;
    o.billboards.erase(o.billboards.begin() + k);
    // Each billboard has two keys, removed together so they stay paired by index.
    o.billboard_keys.erase(o.billboard_keys.begin() + 2 * k, o.billboard_keys.begin() + 2 * k + 2);
    // Later handles move down by one; a removed selection goes.
    for (int *pick : {&picks->billboard, &picks->placed}) {
        if (*pick == k)
            *pick = -1;
        else if (*pick > k)
            (*pick)--;
    }
}

void billboard_set_height(Track *track, const ObjectPicks &picks, float height) {
    TrackObjects &o = track->objects;
    if (picks.billboard < 0 || picks.billboard >= (int)o.billboards.size()) return;
    Billboard &b = o.billboards[(size_t)picks.billboard];
    b.offset = height;
    // The offset is stored, and y is recomputed from the ground under the billboard.
    b.y = terrain_height(&track->terrain, b.x, b.z) + height;
}

void statue_press(Track *track, ObjectPicks *picks, float x, float z, float r) {
    const TrackObjects &o = track->objects;
    picks->statue = -1, picks->drag = 0;
    for (size_t k = 0; k < o.statues.size(); k++)
        if (planar(x, z, o.statues[k].x, o.statues[k].z) < r) {
            picks->statue = (int)k, picks->drag = 1;
            return;
        }
    // Turning handles lie 4u = 8r behind each statue along its facing (sin, cos); with r = 1 that
    // is 8 units. Bodies are tried for every statue before any handle.
    float u = 2 * r;
    for (size_t k = 0; k < o.statues.size(); k++) {
        const Statue &s = o.statues[k];
        float hx = s.x - 4 * u * std::sin(s.angle), hz = s.z - 4 * u * std::cos(s.angle);
        if (planar(x, z, hx, hz) < r) {
            picks->statue = (int)k, picks->drag = 2;
            return;
        }
    }
}

void statue_drag(Track *track, const ObjectPicks &picks, float x, float z) {
    TrackObjects &o = track->objects;
    if (track->terrain.write_protected || picks.statue < 0 || picks.statue >= (int)o.statues.size())
        return;
    Statue &s = o.statues[(size_t)picks.statue];
    if (picks.drag == 1) {
        s.x = x, s.y = 0, s.z = z;
        statue_place(&s, &track->terrain);
        statue_grid_rebuild(&o, &track->terrain);
    } else if (picks.drag == 2) {
        if (!(s.angle < 3.25f)) return; // faces the camera: nothing to turn
        // The angle that puts the handle on the line from the statue towards the pointer.
        float a = std::atan2(-(x - s.x), -(z - s.z));
        // A statue kept upright (angle at or below -2 pi) stays so.
        if (s.angle <= -6.2831855f) a -= 4 * 3.14159265f;
        s.angle = a;
        statue_place(&s, &track->terrain);
    } else {
        return;
    }
    track->terrain.modified = 1;
}

void statue_delete(Track *track, ObjectPicks *picks, float x, float z, float r) {
    TrackObjects &o = track->objects;
    if (track->terrain.write_protected) return;
    // Statues below first_file_statue are skipped; only the first in reach is removed per call.
    for (size_t k = track->first_file_statue > 0 ? (size_t)track->first_file_statue : 0;
         k < o.statues.size(); k++) {
        if (!(planar(x, z, o.statues[k].x, o.statues[k].z) < r)) continue;
        o.statues.erase(o.statues.begin() + (long)k);
        statue_grid_rebuild(&o, &track->terrain);
        // The selection follows the shift of indices, and is dropped if it was the removed one.
        if (picks->statue == (int)k)
            picks->statue = -1, picks->drag = 0;
        else if (picks->statue > (int)k)
            picks->statue--;
        track->terrain.modified = 1;
        return;
    }
}

void statue_copy(Track *track, const ObjectPicks &picks, float x, float z) {
    TrackObjects &o = track->objects;
    if (track->terrain.write_protected || picks.statue < 0 || picks.statue >= (int)o.statues.size())
        return;
    Statue s = o.statues[(size_t)picks.statue];
    // The copy keeps the offset, angle and names, at the pointer's position.
    statue_add(&o, &track->terrain, x, s.offset, z, s.angle, s.model_name, s.texture_name,
               s.shape_name);
    statue_grid_rebuild(&o, &track->terrain);
    track->terrain.modified = 1;
}

// ---- decals ----

static const float kPi = 3.14159265f;

// Counted by the tool: every decal, or with hide_different only those showing the
// selected one's picture (none without a selection).
static int decal_counted(const Terrain *t, const DecalPicks &p, int k, const DecalOptions &o) {
    if (!o.hide_different) return 1;
    if (p.selected < 0 || p.selected >= (int)t->decals.size()) return 0;
    const Decal &a = t->decals[(size_t)k], &s = t->decals[(size_t)p.selected];
    // The same picture means the same texture and the same pixels.
    return a.texture == s.texture && a.pixels == s.pixels;
}

static float random_angle(int (*random)()) {
    // A value v gives v / 32767 × 2π − π, so 0 gives −π and 32767 gives π; without a function the
    // angle is −π.
    return (float)(random ? random() : 0) / 32767 * 2 * kPi - kPi;
}

// A copy of the selected decal placed for a pointer at p; with spaced, set spacing x size
// from the selected one ("d").
static void add_decal(Terrain *t, DecalPicks *picks, float px, float pz, int spaced,
                      const DecalOptions &o, int (*random)()) {
    if (picks->selected < 0 || picks->selected >= (int)t->decals.size()) return;
    Decal d = t->decals[(size_t)picks->selected];
    const float sx = d.x, sz = d.z, sa = d.angle, step = o.spacing * d.size;
    float x = px, z = pz;
    if (spaced) {
        float dx = px - sx, dz = pz - sz, len = std::hypot(dx, dz);
        // Spaced placement puts the copy exactly step from the selected decal towards the pointer
        // (spacing 2 and size 3 make it 6 units); a pointer on the selected decal gives no
        // direction, and nothing is added.
        if (!(len > 0)) return;
        x = sx + dx / len * step, z = sz + dz / len * step;
    }
    float a = sa;
    switch (o.orientation) {
    case DECAL_RANDOM:
        a = random_angle(random);
        break;
    case DECAL_FLOW:
        // The angle whose (sin a, cos a) points from the pointer back to the selected decal.
        a = std::atan2(-(px - sx), -(pz - sz));
        break;
    case DECAL_FLOW2: {
        // b lies half a step behind the selected decal along its facing; the new angle is taken
        // from b, and the new decal sits half a step from b towards the pointer (spaced) or half a
        // step back from the pointer towards b.
        float bx = sx - std::sin(sa) * step * 0.5f, bz = sz - std::cos(sa) * step * 0.5f;
        a = std::atan2(-(px - bx), -(pz - bz));
        if (spaced)
            x = bx - std::sin(a) * step * 0.5f, z = bz - std::cos(a) * step * 0.5f;
        else
            x += std::sin(a) * step * 0.5f, z += std::cos(a) * step * 0.5f;
        break;
    }
    case DECAL_UPHILL: {
        Vec3 n = terrain_normal(t, x, z);
        // The angle follows the ground normal's horizontal part; ground nearly flat (that part
        // squared below 1/1024) takes a random angle.
        a = n.x * n.x + n.z * n.z < 1.0f / 1024 ? random_angle(random) : std::atan2(n.x, n.z);
        break;
    }
    default:
        break;
    }
    d.x = x, d.z = z, d.angle = a, d.sin_angle = std::sin(a), d.cos_angle = std::cos(a);
    int k = decal_enter(t, d);
    // A negative index from decal_enter leaves the selection as it was.
    if (k >= 0) picks->selected = k;
}

void decal_press(Terrain *t, DecalPicks *picks, float x, float z, float r, const DecalOptions &o,
                 int (*random)()) {
    int n = (int)t->decals.size();
    float u = 2 * r;
    // Pass 1 tests the decals' centres, pass 2 their turning handles, 8r behind each along its
    // facing; only decals the tool counts are tried.
    for (int pass = 1; pass <= 2; pass++) {
        for (int k = 0; k < n; k++) {
            if (!decal_counted(t, *picks, k, o)) continue;
            const Decal &d = t->decals[(size_t)k];
            float hx = pass == 1 ? d.x : d.x - 4 * u * std::sin(d.angle);
            float hz = pass == 1 ? d.z : d.z - 4 * u * std::cos(d.angle);
            if (planar(x, z, hx, hz) < r) {
                picks->selected = k, picks->drag = pass;
                return;
            }
        }
    }
    // A miss places a copy at the pointer and sets drag 0, so the drag that follows lays a trail.
    picks->drag = 0;
    add_decal(t, picks, x, z, 0, o, random);
}

void decal_drag(Terrain *t, DecalPicks *picks, float x, float z, const DecalOptions &o,
                int (*random)()) {
    if (picks->selected < 0 || picks->selected >= (int)t->decals.size()) return;
    const Decal d = t->decals[(size_t)picks->selected];
    if (picks->drag == 1) {
        // Moves under 0.001 on both axes leave the decal where it is.
        if (std::fabs(x - d.x) >= 0.001f || std::fabs(z - d.z) >= 0.001f)
            decal_move(t, picks->selected, x, z, d.angle);
    } else if (picks->drag == 2) {
        // Turns the decal so its handle lies towards the pointer.
        float a = std::atan2(d.x - x, d.z - z);
        if (std::fabs(a - d.angle) >= 0.001f) decal_move(t, picks->selected, d.x, d.z, a);
    } else {
        // Drag 0 paints: a new copy once the pointer is more than a step from the decal last
        // placed, which add_decal has made the selection.
        float step = o.spacing * d.size, gap = planar(x, z, d.x, d.z);
        if (o.orientation == DECAL_FLOW2) {
            float bx = d.x - std::sin(d.angle) * step * 0.5f;
            float bz = d.z - std::cos(d.angle) * step * 0.5f;
            // With FLOW2 the gap is also measured from half a step behind the decal, the point its
            // copies turn about.
            gap = std::fmin(gap, planar(x, z, bx, bz));
        }
        if (gap > step) add_decal(t, picks, x, z, 0, o, random);
    }
}

void decal_add_spaced(Terrain *t, DecalPicks *picks, float x, float z, const DecalOptions &o,
                      int (*random)()) {
    add_decal(t, picks, x, z, 1, o, random);
}

void decal_delete_within(Terrain *t, DecalPicks *picks, float x, float z, float radius,
                         const DecalOptions &o) {
    // Which go is decided before any goes: the picture compared is the selected one's.
    std::vector<int> gone;
    for (int k = 0; k < (int)t->decals.size(); k++)
        if (decal_counted(t, *picks, k, o) &&
            planar(x, z, t->decals[(size_t)k].x, t->decals[(size_t)k].z) < radius)
            gone.push_back(k);
    int selected_gone = 0;
    // Removed from the highest index down, so indices still to be removed stay valid, and the
    // selection shifts once per removal below it.
    for (size_t g = gone.size(); g-- > 0;) {
        int k = gone[g];
        decal_remove(t, k);
        if (picks->selected == k)
            selected_gone = 1;
        else if (picks->selected > k)
            picks->selected--;
    }
    // A removed selection passes to the last decal, or to −1 when none are left.
    if (selected_gone) picks->selected = (int)t->decals.size() - 1, picks->drag = 0;
}
