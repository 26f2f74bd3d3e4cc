// Fuzz target: "billboards" records, then the lists' invariants.
#include "data/vfile.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Scan messages go to a no-op, so malformed records produce no output for each input.
    g_track_hooks.post = quiet;
    static TrackObjects o;
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    int n = billboards_scan(&o, nullptr, vf);
    vfile_close(vf);
    // The returned count must be non-negative and equal to the number of records kept.
    if (n < 0 || (size_t)n != o.billboards.size()) abort();
    // Each billboard owns exactly two entries in billboard_keys.
    if (o.billboard_keys.size() != 2 * o.billboards.size()) abort();
    for (const Billboard &b : o.billboards) {
        if (!std::isfinite(b.x) || !std::isfinite(b.z) || !std::isfinite(b.height)) abort();
        // Alpha must come out fully opaque, whatever colour the record gives.
        if (b.colour[3] != 255) abort();
        // A texture name, when present, is at most 1023 characters.
        if (b.texture_name && strlen(b.texture_name) > 1023) abort();
    }
    track_objects_release(&o);
    track_clear_requested_paths();
    return 0;
}
