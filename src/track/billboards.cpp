// Billboards: the "#rrggbb#" colour prefix, the "billboards" reader, the objects' release
// and the helpers the object readers share.
#include "data/atomic_file.h"
#include "data/growable.h"
#include "data/intern.h"
#include "data/vfile.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Height zero when there is no terrain or it has no height samples, so objects can still be placed
// without a ground.
float object_ground_height(const Terrain *t, float x, float z) {
    if (!t || !t->heights || t->samples_per_side <= 0) return 0;
    return terrain_height(t, x, z);
}

// Keeps the cell sorted ascending with no duplicates and returns 1 when index is in it afterwards,
// 0 only when growth fails. The new value is pushed at the end and rotated into place: inserting 7
// into {2,5,9} finds position 2, pushes to {2,5,9,7} and rotates to {2,5,7,9}.
int cell_list_insert(std::vector<int> *cell, int index) {
    auto at = std::lower_bound(cell->begin(), cell->end(), index);
    if (at != cell->end() && *at == index) return 1;
    size_t pos = (size_t)(at - cell->begin());
    if (!growable_push(cell, index)) return 0;
    std::rotate(cell->begin() + (long)pos, cell->end() - 1, cell->end());
    return 1;
}

// -1 for any character that is not a hexadecimal digit.
static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits a "#rrggbb#path" name into its colour and path; any other name is all path.
static const char *split_colour(const char *name, uint8_t colour[4]) {
    // Anything short of '#', six hex digits and '#' leaves colour untouched and returns the whole
    // name. "#ff8000#tree.ppm" sets colour 255,128,0,255 and returns "tree.ppm".
    if (!name || strlen(name) < 8 || name[0] != '#' || name[7] != '#') return name;
    int v[6];
    for (int k = 0; k < 6; k++)
        if ((v[k] = hex_digit(name[1 + k])) < 0) return name;
    for (int c = 0; c < 3; c++) colour[c] = (uint8_t)(v[2 * c] * 16 + v[2 * c + 1]);
    colour[3] = 255;
    return name + 8;
}

int billboard_add(TrackObjects *o, const Terrain *t, float x, float offset, float z, float height,
                  float aspect, const char *texture_name) {
    Billboard b;
    b.x = x;
    b.z = z;
    b.offset = offset;
    // The stored y is the ground height at (x, z) plus offset, so offset is the height above the
    // ground and y follows the terrain.
    b.y = object_ground_height(t, x, z) + offset;
    b.height = height;
    b.aspect = aspect;
    const char *path = split_colour(texture_name, b.colour);
    if (path && *path) b.texture_name = intern_string(path);
    b.texture = track_texture(path);
    // The draw keys run parallel to the billboards, so both grow or neither does.
    if (o->billboard_keys.size() != 2 * o->billboards.size()) return -1;
    if (!growable_push(&o->billboards, b)) return -1;
    if (!growable_push(&o->billboard_keys, 0u) || !growable_push(&o->billboard_keys, 0u)) {
        // When a key cannot be added, the billboard is taken back and the keys trimmed to two per
        // billboard, so the parallel sizes still match.
        o->billboards.pop_back();
        o->billboard_keys.resize(2 * o->billboards.size());
        return -1;
    }
    return (int)o->billboards.size() - 1;
}

static int all_finite(const float *v, int n) {
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return 0;
    return 1;
}

// Reads records until the first malformed or non-finite one, which is noted with its start
// position and the count so far; a failed add ends the scan without a note. Returns how many were
// added.
int billboards_scan(TrackObjects *o, const Terrain *t, VFile *vf) {
    int count = 0;
    for (;;) {
        float v[5];
        char name[1024];
        long start = vfile_tell(vf);
        // A position or size beyond the float range cannot be placed or drawn.
        if (vfile_scan(vf, "[ %f %f %f ] %f %f %1023s ", &v[0], &v[1], &v[2], &v[3], &v[4], name) !=
                6 ||
            !all_finite(v, 5)) {
            track_note_stop(vf, start, "billboards", count);
            break;
        }
        if (billboard_add(o, t, v[0], v[1], v[2], v[3], v[4], name) < 0) break;
        count++;
    }
    return count;
}

int billboards_read(TrackObjects *o, const Terrain *t, const char *path) {
    VFile *vf = vfile_open(path, "rb");
    // A file that cannot be opened reads as no billboards.
    if (!vf) return 0;
    int n = billboards_scan(o, t, vf);
    vfile_close(vf);
    return n;
}

static const char *name_or_null(const char *name) {
    return name && name[0] ? name : "null";
}

int billboards_write(const TrackObjects *o, int first, AtomicFile *af) {
    // A negative first counts as 0.
    for (size_t k = first > 0 ? (size_t)first : 0; k < o->billboards.size(); k++) {
        const Billboard &b = o->billboards[k];
        // The offset is written rather than y, so reading the file back places the billboard on
        // whatever ground is there then.
        atomic_printf(af, "[%f %f %f] %f %f ", (double)b.x, (double)b.offset, (double)b.z,
                      (double)b.height, (double)b.aspect);
        // The colour prefix is written only when some channel differs from 255; an empty or null
        // texture name is written as "null".
        if (b.colour[0] != 255 || b.colour[1] != 255 || b.colour[2] != 255)
            atomic_printf(af, "#%02x%02x%02x#%s\n", b.colour[0], b.colour[1], b.colour[2],
                          name_or_null(b.texture_name));
        else
            atomic_printf(af, "%s\n", name_or_null(b.texture_name));
    }
    // 1 unless the atomic file has recorded a failure, from this call or any earlier write.
    return !af->failed;
}

void track_objects_release(TrackObjects *o) {
    // The shapes belong to the shape cache and the textures to the texture manager.
    std::vector<Billboard>().swap(o->billboards);
    std::vector<uint32_t>().swap(o->billboard_keys);
    std::vector<Flagger>().swap(o->flaggers);
    std::vector<Statue>().swap(o->statues);
    // Each grid cell is emptied but the grid itself keeps its cells.
    for (std::vector<int> &cell : o->statue_grid) std::vector<int>().swap(cell);
    o->start_marshal = StartMarshal();
    o->finish_marshal = FinishMarshal();
}
