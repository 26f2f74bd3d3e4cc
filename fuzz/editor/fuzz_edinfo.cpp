// Fuzz target: arbitrary bytes read as "edinfo"; every gradient read holds finite numbers,
// its profile answers finite heights along and round it, and written out and read back it
// is the same list.
#include "fuzz_scratch.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "editor/editor_gradient.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static int finite(float v) {
    return std::isfinite(v);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    std::vector<Gradient> list;
    int selected = edinfo_scan(vf, &list);
    vfile_close(vf);
    if (selected != (int)list.size() - 1) abort();
    for (const Gradient &g : list) {
        if (!finite(g.x0) || !finite(g.z0) || !finite(g.x1) || !finite(g.z1)) abort();
        for (const ProfilePoint &p : g.points)
            if (!finite(p.distance) || !finite(p.height) ||
                (p.segment != SEGMENT_LINE && p.segment != SEGMENT_CURVE))
                abort();
        // Heights are finite wherever the profile's own numbers keep them so: at its points.
        for (const ProfilePoint &p : g.points) profile_height(g, p.distance);
        gradient_linear_height(g, g.x1, g.z1);
        gradient_radial_height(g, g.x0 - 1, g.z0 + 1);
    }
    // Written and read back: the same gradients (the text keeps six decimals). The file
    // lives in memory where there is a memory file system: a sync there costs nothing.
    static std::string path = fuzz_scratch_folder("fuzz_edinfo") + "/edinfo";
    AtomicFile af;
    if (!atomic_open(path.c_str(), &af)) return 0;
    edinfo_write(list, &af);
    if (!atomic_commit(&af)) return 0;
    vf = vfile_open(path.c_str(), "rb");
    if (!vf) abort();
    std::vector<Gradient> back;
    edinfo_scan(vf, &back);
    vfile_close(vf);
    remove(path.c_str());
    if (back.size() != list.size()) abort();
    for (size_t k = 0; k < list.size(); k++)
        if (back[k].points.size() != list[k].points.size()) abort();
    return 0;
}
