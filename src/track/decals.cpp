// Ground decals: the "decals" reader and the 8 x 8 grid the ground texture composer asks.
#include "data/atomic_file.h"
#include "data/growable.h"
#include "data/intern.h"
#include "data/vfile.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>

// Maps a coordinate to one of 8 cells across [0, extent): extent 800 and coordinate 250 give
// floor(2.5) = 2. Below 0 or NaN gives 0, at or beyond the extent gives 7, and a zero, negative or
// NaN extent puts everything in cell 0.
int decal_grid_cell(float coordinate, float extent) {
    if (!(extent > 0)) return 0;
    double v = std::floor((double)coordinate / extent * 8);
    return !(v >= 0) ? 0 : v >= 7 ? 7 : (int)v;
}

// The axis-aligned box around the turned rectangle, as min x, min z, max x, max z. With size 2,
// aspect 3 and a quarter turn (sin 1, cos 0), hx = 0 + 1 = 1 and hz = 3 + 0 = 3.
void decal_box(const Decal &d, float box[4]) {
    double length = (double)d.size * d.aspect, width = d.size;
    double hx = std::fabs(length * d.cos_angle) / 2 + std::fabs(width * d.sin_angle) / 2;
    double hz = std::fabs(length * d.sin_angle) / 2 + std::fabs(width * d.cos_angle) / 2;
    box[0] = (float)(d.x - hx);
    box[1] = (float)(d.z - hz);
    box[2] = (float)(d.x + hx);
    box[3] = (float)(d.z + hz);
}

void decal_grid_insert(Terrain *t, int index) {
    // An index outside the decal list is ignored.
    if (index < 0 || (size_t)index >= t->decals.size()) return;
    float box[4];
    decal_box(t->decals[(size_t)index], box);
    // Cells clamp at the edges, so a decal partly off the ground still lands in the border cells
    // it overlaps.
    int x0 = decal_grid_cell(box[0], t->extent), x1 = decal_grid_cell(box[2], t->extent);
    int z0 = decal_grid_cell(box[1], t->extent), z1 = decal_grid_cell(box[3], t->extent);
    for (int cz = z0; cz <= z1; cz++)
        for (int cx = x0; cx <= x1; cx++) cell_list_insert(&t->decal_grid[cz * 8 + cx], index);
}

// A decal can sit in several cells, so the gathered indices are sorted and made unique. When x1 or
// z1 falls in a lower cell than x0 or z0, no cells are visited and out stays empty.
void decal_grid_region(const Terrain *t, float x0, float z0, float x1, float z1,
                       std::vector<int> *out) {
    out->clear();
    int cx0 = decal_grid_cell(x0, t->extent), cx1 = decal_grid_cell(x1, t->extent);
    int cz0 = decal_grid_cell(z0, t->extent), cz1 = decal_grid_cell(z1, t->extent);
    for (int cz = cz0; cz <= cz1; cz++)
        for (int cx = cx0; cx <= cx1; cx++) {
            const std::vector<int> &cell = t->decal_grid[cz * 8 + cx];
            out->insert(out->end(), cell.begin(), cell.end());
        }
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
}

static void mark_decal_area(Terrain *t, const Decal &d) {
    // Without a hook nothing is told; with one, it gets the decal's whole box.
    if (!g_track_hooks.terrain_area_changed) return;
    float box[4];
    decal_box(d, box);
    g_track_hooks.terrain_area_changed(t, box[0], box[1], box[2], box[3]);
}

// The decal's own sin_angle and cos_angle are used as given, not recomputed from angle. A
// non-finite angle or box is refused with a console warning; otherwise returns the new index, or
// -1 when the list cannot grow.
int decal_enter(Terrain *t, const Decal &d) {
    float box[4];
    decal_box(d, box);
    int finite = std::isfinite(d.angle) && std::isfinite(d.sin_angle) && std::isfinite(d.cos_angle);
    for (float v : box) finite &= std::isfinite(v) ? 1 : 0;
    if (!finite) {
        track_post("Warning: decal at (%g, %g) skipped", (double)d.x, (double)d.z);
        return -1;
    }
    if (!growable_push(&t->decals, d)) return -1;
    int index = (int)t->decals.size() - 1;
    decal_grid_insert(t, index);
    mark_decal_area(t, d);
    return index;
}

int decal_move(Terrain *t, int index, float x, float z, float angle) {
    if (index < 0 || (size_t)index >= t->decals.size()) return 0;
    // The change is built on a copy, so a non-finite result leaves the stored decal as it was.
    Decal moved = t->decals[(size_t)index];
    moved.x = x, moved.z = z, moved.angle = angle;
    moved.sin_angle = std::sin(angle), moved.cos_angle = std::cos(angle);
    float box[4];
    decal_box(moved, box);
    int finite = std::isfinite(moved.sin_angle) && std::isfinite(moved.cos_angle);
    for (float v : box) finite &= std::isfinite(v) ? 1 : 0;
    if (!finite) return 0;
    // The old area is marked before the change and the new one after, so both places are redrawn.
    mark_decal_area(t, t->decals[(size_t)index]);
    t->decals[(size_t)index] = moved;
    // The whole grid is rebuilt because the cells the old box covered may no longer apply.
    decal_grid_rebuild(t);
    mark_decal_area(t, moved);
    return 1;
}

void decal_remove(Terrain *t, int index) {
    if (index < 0 || (size_t)index >= t->decals.size()) return;
    // Copied before the erase, which moves the later decals down one place.
    Decal gone = t->decals[(size_t)index];
    t->decals.erase(t->decals.begin() + index);
    for (std::vector<int> &cell : t->decal_grid) {
        size_t keep = 0;
        for (int k : cell)
            if (k != index) cell[keep++] = k > index ? k - 1 : k;
        cell.resize(keep);
    }
    mark_decal_area(t, gone);
}

void decal_grid_rebuild(Terrain *t) {
    for (std::vector<int> &cell : t->decal_grid) cell.clear();
    for (size_t k = 0; k < t->decals.size(); k++) decal_grid_insert(t, (int)k);
}

int decals_scan(Terrain *t, VFile *vf) {
    int count = 0;
    for (;;) {
        float v[5];
        char name[1024];
        long start = vfile_tell(vf);
        int got = vfile_scan(vf, "[ %f %f ] %f %f %f %1023s ", &v[0], &v[1], &v[2], &v[3], &v[4],
                             name);
        int finite = 1;
        // The got == 6 test comes first, so values a short read left unset are never examined.
        for (float f : v) finite &= got == 6 && std::isfinite(f) ? 1 : 0;
        if (got != 6 || !finite) {
            track_note_stop(vf, start, "decals", count);
            break;
        }
        Decal d;
        d.x = v[0];
        d.z = v[1];
        d.angle = v[2];
        d.size = v[3];
        d.aspect = v[4];
        d.sin_angle = std::sin(d.angle);
        d.cos_angle = std::cos(d.angle);
        d.texture_name = intern_string(name);
        // The software ground texture blends pixels; the others draw the texture.
        if (t->texture_method == 1 && g_track_hooks.image_load) {
            // A failed load leaves the decal with no pixels and zero size rather than a partial
            // picture.
            if (!g_track_hooks.image_load(name, &d.pixels, &d.pixel_width, &d.pixel_height)) {
                d.pixels = nullptr;
                d.pixel_width = d.pixel_height = 0;
            }
        } else {
            d.texture = track_texture(name);
        }
        // Decals read from the file go into the grid but are not marked as changed areas.
        if (!growable_push(&t->decals, d)) break;
        decal_grid_insert(t, (int)t->decals.size() - 1);
        count++;
    }
    return count;
}

int decals_read(Terrain *t, const char *path) {
    VFile *vf = vfile_open(path, "rb");
    if (!vf) return 0;
    int n = decals_scan(t, vf);
    vfile_close(vf);
    return n;
}

int decals_write(const Terrain *t, AtomicFile *af) {
    for (const Decal &d : t->decals)
        atomic_printf(af, "[%f %f] %f %f %f %s\n", (double)d.x, (double)d.z, (double)d.angle,
                      (double)d.size, (double)d.aspect,
                      d.texture_name && d.texture_name[0] ? d.texture_name : "null");
    return !af->failed;
}
