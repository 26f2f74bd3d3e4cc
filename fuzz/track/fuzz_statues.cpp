// Fuzz target: "statues" records, their orientation and the collision grid.
#include "data/vfile.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_track_hooks.post = quiet;
    static TrackObjects o;
    static Terrain t;
    // The grid (7, 1.0) is set before the scan and the rebuild below.
    terrain_set_grid(&t, 7, 1.0f);
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    statues_scan(&o, &t, vf);
    vfile_close(vf);
    for (const Statue &s : o.statues) {
        // Each row of orient must have unit length within 1e-3; a NaN row fails through the
        // negated compare.
        for (int r = 0; r < 3; r++) {
            float len = 0;
            for (int c = 0; c < 3; c++) len += s.orient[r][c] * s.orient[r][c];
            if (!(std::fabs(len - 1) < 1e-3f)) abort();
        }
        // The facing distance may be infinite but must not be negative or NaN.
        if (s.facing_distance < 0 || std::isnan(s.facing_distance)) abort();
    }
    // The grid is rebuilt from the statues just read before its cells are checked.
    statue_grid_rebuild(&o, &t);
    for (const std::vector<int> &cell : o.statue_grid)
        for (size_t k = 0; k < cell.size(); k++) {
            if (cell[k] < 0 || (size_t)cell[k] >= o.statues.size()) abort();
            // Indices in a cell rise strictly, so no statue is listed twice in one cell.
            if (k && cell[k] <= cell[k - 1]) abort();
        }
    track_objects_release(&o);
    track_clear_requested_paths();
    return 0;
}
