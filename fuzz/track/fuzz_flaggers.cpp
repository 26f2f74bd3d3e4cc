// Fuzz target: "flaggers" records and the marshal updates over the marshals read.
#include "data/vfile.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_track_hooks.post = quiet;
    static TrackObjects o;
    // The first byte picks the gate count, -2 .. 29.
    int gates = size ? (int)(data[0] % 32) - 2 : 10;
    // The gate byte is not passed to the scan; an empty input opens an empty buffer.
    VFile *vf = vfile_open_memory(size ? data + 1 : data, size ? size - 1 : 0, 0);
    if (!vf) return 0;
    flaggers_scan(&o, nullptr, vf, gates);
    vfile_close(vf);
    // With no gates, last is -1, so a section may only be -1; with 10 gates the range is -1..9.
    int last = gates > 0 ? gates - 1 : -1;
    for (const Flagger &f : o.flaggers) {
        // Each flagger must refer to a billboard that is in the object lists.
        if (f.billboard < 0 || (size_t)f.billboard >= o.billboards.size()) abort();
        for (int s : f.section)
            if (s < -1 || s > last) abort();
    }
    // A fixed down pattern for up to 32 gates; a non-positive gate count is passed as 0.
    uint8_t down[32] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1,
                        0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1};
    course_marshals_update(&o, down, gates > 0 ? gates : 0);
    const StartMarshal &m = o.start_marshal;
    if (m.billboard >= 0) {
        if ((size_t)m.billboard >= o.billboards.size()) abort();
        // Times around the 10.5 start: well before, just before, at, after, at the end of the
        // walk, and far after.
        for (double now : {0.0, 10.05, 10.5, 11.0, 11.0 + m.walk_time, 1e9}) {
            int k = start_marshal_texture(&m, now, 10.5);
            if (k < 0 || k > 4) abort();
            float p[3];
            start_marshal_position(&m, nullptr, now, 10.5, p);
            // Only a non-finite x when both ends and their difference are finite aborts; infinite
            // ends may give NaN.
            if (!std::isfinite(p[0]) && std::isfinite(m.a[0]) && std::isfinite(m.b[0]) &&
                std::isfinite(m.b[0] - m.a[0]))
                abort();
        }
    }
    track_objects_release(&o);
    track_clear_requested_paths();
    return 0;
}
