// Fuzz target: "lighting" lines, then the sun, skies and flares it leaves.
#include "data/vfile.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_track_hooks.post = quiet;
    static Lighting l;
    static Terrain t;
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    // The scan fills both l and the terrain's light.
    lighting_scan(&l, &t, vf);
    vfile_close(vf);
    double len = 0;
    for (float c : l.sun_dir) len += (double)c * c;
    // The negated test also aborts on NaN; for example, (0, 0, 1) gives a length of 1 and passes.
    if (!(std::fabs(len - 1) < 1e-4)) abort();
    // The terrain copy must match the scanned direction exactly.
    for (int c = 0; c < 3; c++)
        if (t.light.sun_dir[c] != l.sun_dir[c]) abort();
    // Each sky name must be set even when the input gives none.
    for (const char *name : l.sky_name)
        if (!name) abort();
    if (!l.environment_name) abort();
    // Element counts must lie in [0, FLARE_MAX_ELEMENTS], and kind must be 0 or 1.
    for (const Flare &f : l.flares)
        if (f.element_count < 0 || f.element_count > FLARE_MAX_ELEMENTS ||
            (f.kind != 0 && f.kind != 1))
            abort();
    lighting_release(&l);
    track_clear_requested_paths();
    return 0;
}
