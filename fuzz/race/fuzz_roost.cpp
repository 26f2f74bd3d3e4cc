// Fuzz target: roost emission and flight with arbitrary roost records, wheel poses and
// contact records on a small ground with erosion: every flying particle stays finite, the
// pool never loses or doubles a slot, and the ground stays finite.
//
// Input: a settings byte (erode, seed), the frequency (one byte or a raw int32), the erode
// factor (raw, when the settings say so), the tile's four roost records (a flag
// byte, then per field either four raw bytes, NaN and infinities included, or one byte
// mapped onto a usual range), then operations of one byte each with their arguments:
// a wheel tick (pose, velocities, contact record, simulated or not), steps of the flight,
// a direct emission, or the turn of several bikes.
//
// A step costs one move per live particle, and a full pool is 2000 of them: each input gets
// a budget of particle moves (kMoveBudget), after which the flight stands still. Landings,
// losses and a full pool all come within it; what it cuts is the thousandth identical tick.
// Erosion reshades the ground around every throw, and instrumented that is most of the
// time of an input: the first kErodeBudget particles of an input erode (a 9 x 9 ground is
// worn through well before), the later ones fly and fill the pool on an unchanging ground.
#include "fuzz_reader.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "data/random.h"
#include "race/roost.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const long kMoveBudget = 1 << 12; // particle moves per input, over every step
const int kErodeBudget = 64;      // particles thrown with erosion per input

// The ODE world and the wheel bodies live for the whole run.
struct World {
    Bike bike[3];
    World() {
        physics_world_create();
        for (Bike &b : bike) {
            for (WheelContact *w : {&b.front_contact, &b.rear_contact}) {
                w->body = dBodyCreate(g_physics.world);
                w->ring_radius = 1;
                w->section_radius = 0.25f;
            }
        }
    }
};

void check(const RoostPool *pool, const TrackObjects *objects, const Terrain *t) {
    if (!roost_pool_valid(pool)) __builtin_trap();
    for (int i = pool->live_head; i != ROOST_NONE; i = pool->particle[i].next) {
        const RoostParticle &p = pool->particle[i];
        for (int c = 0; c < 3; c++)
            if (!std::isfinite(p.pos[c]) || !std::isfinite(p.vel[c])) __builtin_trap();
        if (!std::isfinite(objects->billboards[(size_t)p.billboard].height)) __builtin_trap();
        if (p.dig > 255) __builtin_trap();
    }
    int n = t->samples_per_side;
    for (int k = 0; k < n * n; k++)
        if (!std::isfinite(t->heights[k])) __builtin_trap();
}

void fill_record(FuzzReader &in, RoostType *r) {
    roost_reset(r);
    uint8_t flags = in.byte();
    uint8_t raw = in.byte(); // which groups of fields come raw
    r->kind = flags & 3;
    r->texture = 1 + (flags >> 2 & 3);
    r->count = in.value(raw & 1, 0, 12.5f);
    r->dig = in.value(raw & 2, -0.5f, 2);
    r->slip_threshold = in.value(raw & 4, 0, 20);
    r->slow_angle = in.value(raw & 8, -1, 4);
    r->fast_angle = in.value(raw & 8, -1, 4);
    r->slow_speed = in.value(raw & 16, 0, 80);
    r->fast_speed = (flags & 16) ? r->slow_speed : in.value(raw & 16, 0, 80);
    r->size = in.value(raw & 32, 0, 2);
    r->grow = in.value(raw & 32, -8, 8);
    r->drag = in.value(raw & 64, -1, 300);
    r->vscale = in.value(raw & 128, 0, 3);
    r->randomize = in.value(raw & 128, 0, 40);
    r->fade_a = (int8_t)in.byte();
    r->fade_r = (int8_t)(flags & 0x80 ? 127 : -128);
}

void set_wheel(FuzzReader &in, WheelContact *w, float extent) {
    uint8_t flags = in.byte();
    int raw = flags & 1;
    double x = in.value(raw, -4, extent + 4), z = in.value(raw, -4, extent + 4);
    double y = in.value(raw, 7, 13);
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
        dBodySetPosition(w->body, x, y, z);
    static const float axes[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    dMatrix3 r;
    const float *a = axes[flags >> 1 & 3];
    dRFromAxisAndAngle(r, a[0], a[1], a[2], in.value(0, -3.2f, 3.2f));
    dBodySetRotation(w->body, r);
    int fast = flags & 8;
    float lo = fast ? -1e6f : -60, hi = fast ? 1e6f : 60;
    float lin[3], spin[3];
    for (float &v : lin) v = in.value(0, lo, hi);
    for (float &v : spin) v = in.value(0, lo, hi);
    dBodySetLinearVel(w->body, lin[0], lin[1], lin[2]);
    dBodySetAngularVel(w->body, spin[0], spin[1], spin[2]);
    // The contact record as the contact step would leave it, or garbage.
    int raw_contact = flags & 16;
    for (int c = 0; c < 3; c++) {
        w->contact_pos[c] = in.value(raw_contact, c == 1 ? 8 : -4, c == 1 ? 12 : extent + 4);
        w->contact_vel[c] = in.value(raw_contact, -80, 80);
        w->normal[c] = in.value(raw_contact, -1, 1);
    }
    if (!(flags & 32)) w->normal[0] = 0, w->normal[1] = 1, w->normal[2] = 0;
    w->depth = in.value(raw_contact, -0.05f, 0.3f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static World world;
    static RoostPool pool;
    static TrackObjects objects;
    FuzzReader in = {data, size};

    Terrain t;
    terrain_set_grid(&t, 2, 1.25f);
    int N = t.samples_per_side, S = t.tiles_per_side;
    std::vector<float> heights((size_t)N * N, 10);
    std::vector<unsigned char> tilemap((size_t)S * S, 0), shading((size_t)N * N * 3, 128),
        shadows((size_t)N * N, 0);
    t.heights = heights.data();
    t.tilemap = tilemap.data();
    t.shading = shading.data();
    t.shadows = shadows.data();
    t.min_height = t.max_height = 10;
    tile_reset(&t.tiles[0]);
    t.tile_count = 1;

    uint8_t settings = in.byte();
    pool.frequency = (settings & 0x80) ? in.raw_int() : in.byte() * 4 - 10;
    // Erosion reshades the ground at every throw and landing, the slow part: one input in
    // four erodes fully, and raw factors try everything else.
    pool.erode = (settings & 0x40) ? in.raw_float() : (settings & 3) == 3 ? 1.0f : 0.0f;
    random_seed(settings & 0x3F);
    objects.billboards.assign(ROOST_MAX, Billboard{});
    static int slots[ROOST_MAX];
    for (int i = 0; i < ROOST_MAX; i++) slots[i] = i;
    roost_reset(&pool, &objects, slots);
    for (RoostType &r : t.tiles[0].roost) fill_record(in, &r);

    long moves = 0;
    int thrown = 0; // particles made so far: operations other than steps only add
    for (int op = 0; op < 64 && in.left > 0; op++) {
        uint8_t code = in.byte();
        int tick = in.byte() - 8;
        int live_before = pool.live_count;
        switch (code & 3) {
        case 0: {
            Bike *b = &world.bike[code >> 2 & 1];
            set_wheel(in, &b->front_contact, t.extent);
            set_wheel(in, &b->rear_contact, t.extent);
            roost_wheels(&pool, b, code >> 3 & 1, &t, tick);
            break;
        }
        case 1:
            // Only a step can free a particle that should never have been made, so the pool
            // is checked before the flight moves on rather than after every operation.
            check(&pool, &objects, &t);
            for (int k = 1 + (code >> 2); k > 0 && moves < kMoveBudget; k--) {
                moves += pool.live_count;
                roost_step(&pool, &t);
            }
            break;
        case 2: {
            int raw = code >> 2 & 1;
            float pos[3], vel[3];
            for (int c = 0; c < 3; c++) pos[c] = in.value(raw, -4, t.extent + 4);
            for (float &v : vel) v = in.value(raw, -100, 100);
            float dig = in.value(raw, -0.1f, 0.5f);
            roost_emit(&pool, &t, pos, vel, dig, &t.tiles[0].roost[code >> 3 & 3]);
            break;
        }
        default: {
            Bike *list[3] = {&world.bike[0], &world.bike[1], &world.bike[2]};
            const int simulated[3] = {code >> 2 & 1, code >> 3 & 1, code >> 4 & 1};
            roost_all_wheels(&pool, list, simulated, (code >> 5) % 4, &t, tick);
        }
        }
        if ((code & 3) != 1 && pool.live_count > live_before)
            thrown += pool.live_count - live_before;
        if (thrown >= kErodeBudget) pool.erode = 0;
    }
    check(&pool, &objects, &t);
    // A long flight after the last operation: landings and losses keep the lists whole.
    for (int k = 0; k < 1024 && pool.live_count && moves < kMoveBudget; k++) {
        moves += pool.live_count;
        roost_step(&pool, &t);
    }
    check(&pool, &objects, &t);
    return 0;
}
