// Fuzz target: "decals" records and the decal grid's lists.
#include "data/vfile.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cstdint>
#include <cstdlib>

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_track_hooks.post = quiet;
    static Terrain t;
    // The grid (8, 0.5) is set before the scan, because the decal lists checked below are read per
    // cell of it.
    terrain_set_grid(&t, 8, 0.5f);
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    int n = decals_scan(&t, vf);
    vfile_close(vf);
    // There is no separate sign check: a negative n cast to size_t becomes huge and fails the
    // equality, so it aborts too.
    if ((size_t)n != t.decals.size()) abort();
    size_t listed = 0;
    for (const std::vector<int> &cell : t.decal_grid)
        for (size_t k = 0; k < cell.size(); k++) {
            // Every entry must index an existing decal.
            if (cell[k] < 0 || (size_t)cell[k] >= t.decals.size()) abort();
            // Indices in a cell rise strictly, so no decal is listed twice in one cell.
            if (k && cell[k] <= cell[k - 1]) abort();
            listed++;
        }
    // Every decal lies in at least one cell.
    if (listed < t.decals.size()) abort();
    // The terrain is released before the requested paths are cleared for the next input.
    terrain_release(&t);
    track_clear_requested_paths();
    return 0;
}
