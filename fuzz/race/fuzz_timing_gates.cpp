// Fuzz target: "timing_gates" parsing, the accepted data's invariants, and a bike ridden
// through the first gates of the sequence it describes.
#include "bike/bike.h"
#include "data/vfile.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_hooks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Swallows the messages posted through g_track_hooks, so that rejected inputs print nothing.
static void quiet(const char *) {}

static void check_data(const TrackTiming *t, const TrackObjects *o, int accepted) {
    if (t->slot_count < 0 || t->slot_count > TIMING_MAX_SLOTS) abort();
    if ((int)o->statues.size() != t->slot_count) abort();
    for (int i = 0; i < t->slot_count; i++) {
        float a = t->slot[i].angle;
        // Written as a negated range so that NaN fails too; the bound lies just past pi.
        if (!(a >= -3.1416f && a <= 3.1416f)) abort();
        // The gates lie down, passable, until a race raises them.
        if (t->start_gate_statue[i] != i || t->start_gate_tilt[i] != 0.0f) abort();
        if (o->statues[(size_t)i].solid) abort();
    }
    // A rejected read still keeps its slot data but must leave every lap list empty.
    if (!accepted) {
        if (t->checkpoint_count || t->first_count || t->normal_count) abort();
        return;
    }
    if (t->checkpoint_count < 1 || t->checkpoint_count > TIMING_MAX_CHECKPOINTS) abort();
    if (t->first_count < 1 || t->first_count > TIMING_MAX_LIST) abort();
    if (t->normal_count < 1 || t->normal_count > TIMING_MAX_LIST) abort();
    if (t->first_real < 1 || t->normal_real < 1) abort();
    for (int i = 0; i < t->first_count + t->normal_count; i++) {
        int e = i < t->first_count ? t->first_lap[i] : t->normal_lap[i - t->first_count];
        // An entry is a checkpoint index plus at most one TIMING_ONLY_FLAG: the modulo strips the
        // flag before the index check, and the upper bound rejects a second flag.
        if (e < 0 || e % TIMING_ONLY_FLAG >= t->checkpoint_count || e >= 2 * TIMING_ONLY_FLAG)
            abort();
    }
}

// Rides into each gate's checkpoint in turn (at its position, a little along its
// direction) and checks the progress bookkeeping.
static void ride(const TrackTiming *t) {
    Bike bike;
    // The step cap ends the ride even when the gate sequence never sets finished.
    for (int step = 0; step < 3 * TIMING_MAX_LIST && !bike.timing.finished; step++) {
        const Checkpoint &c = t->checkpoint[gate_checkpoint(t, bike.timing.gate_index)];
        float len = std::sqrt(c.dir[0] * c.dir[0] + c.dir[2] * c.dir[2]);
        // Puts the point a hundredth of the radius along the gate's direction; a zero or
        // non-finite length leaves it at the centre.
        float k = len > 0 && std::isfinite(len) ? 0.01f * c.radius / len : 0;
        float x = c.pos[0] + k * c.dir[0], z = c.pos[2] + k * c.dir[2];
        int before = bike.timing.gate_index;
        int took = update_gate_progress_at(&bike, t, step, x, z);
        // A taken gate may move the index back by up to two or forward by up to three; an untaken
        // one must leave it unchanged.
        if (took && (bike.timing.gate_index < before - 2 || bike.timing.gate_index > before + 3))
            abort();
        if (!took && bike.timing.gate_index != before) abort();
        if ((int)bike.timing.gate_ticks.size() < bike.timing.gate_index) abort();
        int laps = laps_completed(&bike, t);
        // At most one lap can be completed per step, so after step s the count is at most s + 1.
        if (laps < 0 || laps > step + 1) abort();
        int in_lap = gate_in_lap(&bike, t);
        if (in_lap < 0 ||
            in_lap > (t->first_count > t->normal_count ? t->first_count : t->normal_count))
            abort();
        double last = lap_time(&bike, t, -1, 0);
        if (!std::isfinite(last)) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_track_hooks.post = quiet;
    g_session.finishing_lap = 3;
    g_session.leader_lap = 0;
    // The statics keep their storage from input to input; the objects are released at the end of
    // each input.
    static TrackTiming timing;
    static TrackObjects objects;
    static Terrain terrain;
    terrain_set_grid(&terrain, 7, 1.0f);
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    char why[128];
    int accepted = read_timing_gates(&timing, &objects, &terrain, vf, why, sizeof why);
    vfile_close(vf);
    check_data(&timing, &objects, accepted);
    // The gate sequence is ridden only when the read accepted it, since only then do the lap lists
    // hold valid entries.
    if (accepted) ride(&timing);
    track_objects_release(&objects);
    track_clear_requested_paths();
    return 0;
}
