// Fuzz target: arbitrary bytes read as a demo: the header, then blocks of records posed
// onto two demo bikes (a third racer has no bike), with skips and rewinds between them.
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/demo.h"
#include "race/session.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static Terrain g_ground;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!physics_world_create()) abort();
    for (int i = 0; i < 2; i++) {
        g_session.bike[i] = load_bike("yz250f(2009)", i, "1", nullptr, nullptr, nullptr, nullptr);
        g_session.kind[i] = RACER_REMOTE;
    }
    g_ground.extent = 1024;
    g_ground.min_height = -20;
    g_session.terrain = &g_ground;
    return 0;
}

static void check_header(const DemoHeader &h) {
    if (h.version != 4 && h.version != 5) abort();
    if (h.racers.size() > DEMO_MAX_RACERS) abort();
    for (const DemoRacer &r : h.racers)
        if (strlen(r.plate) > 3) abort();
}

static void check_finite(const Bike *b) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        const dReal *p = dBodyGetPosition(b->body[i]), *v = dBodyGetLinearVel(b->body[i]);
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(p[k]) || !std::isfinite(v[k])) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    DemoHeader h;
    if (!demo_read_header(vf, &h)) {
        vfile_close(vf);
        return 0;
    }
    check_header(h);
    // What open_demo_playback does, over the memory handle.
    g_demo.play = vf;
    g_demo.header = h;
    g_demo.first_record = vfile_tell(vf);
    g_demo.record_size = demo_record_size(h.version);
    for (size_t k = 0; k < g_demo.header.racers.size(); k++)
        g_demo.header.racers[k].slot = (int)(k % 3);
    g_session.tick = 0;
    for (int i = 0; i < 2; i++) reset_bike_pose(g_session.bike[i]);
    read_demo_tick(0);
    for (int t = 0; t < 6 && !g_demo.ran_out; t++) {
        g_session.tick++;
        read_demo_tick(1);
    }
    // Skips by a few ticks either way, the last before the start.
    const double dt = 1.0 / 128;
    const double skips[] = {3 * dt, -2 * dt, 40 * dt, -100 * dt};
    for (double s : skips) {
        demo_skip(s, 0);
        if (g_session.tick < 0) abort();
    }
    for (int i = 0; i < 2; i++) check_finite(g_session.bike[i]);
    close_demo_playback();
    return 0;
}
