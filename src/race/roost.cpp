// The roost particles: pool, emission from the wheel contacts, flight and erosion.
#include "race/roost.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "data/random.h"
#include "data/tick.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/track_objects.h"

#include <cmath>

RoostPool g_roost;

static const float ROOST_GRAVITY = 32;             // ft/s^2, pulling down
static const double FRONT_ANGLE_LIMIT = 0.3926991; // pi/8: the fork hides the rest
static const double REAR_ANGLE_LIMIT = 6.2831855;  // 2 pi: the rear wheel throws anywhere
static const double SLIDE_ANGLE = 0.049087387;     // pi/64: a sliding tire drags, not throws
static const double HALF_SQRT2 = 0.70710677;

// (the low 24 bits of the next output) x 2^-24, in [0, 1).
static inline double draw_u24() {
    return (double)(random_next() & 0xFFFFFFu) * (1.0 / 16777216.0);
}
// (the low 31 bits of the next output) x 2^-31, in [0, 1); double keeps it below 1.
static inline double draw_u31() {
    return (double)(random_next() & 0x7FFFFFFFu) * (1.0 / 2147483648.0);
}

static inline int finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The erode factor as used: 0..1, and 0 for anything unreadable.
static float erode_factor(const RoostPool *pool) {
    float e = pool->erode;
    return !(e > 0) ? 0 : e > 1 ? 1 : e;
}

// A terrain read from a track has every array; a partial one cannot be reshaded, so it is
// left alone rather than crashed on.
static int can_deform(const Terrain *t) {
    return t && t->heights && t->shading && t->shadows;
}

// Moves ground by the particle's dig byte: sign -1 where it is thrown up, +1 where it lands.
// The amount is bounded (at most 0.25 ft) and the point finite, so the ground stays finite.
static void move_ground(const RoostPool *pool, Terrain *t, const RoostParticle *p, float sign) {
    float amount = sign * (float)p->dig * erode_factor(pool) / 1020;
    if (amount != 0 && can_deform(t)) terrain_deform(t, p->pos[0], p->pos[2], amount);
}

static Billboard *particle_billboard(RoostPool *pool, const RoostParticle *p) {
    if (!pool->objects || p->billboard < 0 || p->billboard >= (int)pool->objects->billboards.size())
        return nullptr;
    return &pool->objects->billboards[(size_t)p->billboard];
}

void roost_reset(RoostPool *pool, TrackObjects *objects, const int billboard_of_slot[ROOST_MAX]) {
    pool->objects = objects;
    for (int i = 0; i < ROOST_MAX; i++) {
        RoostParticle &p = pool->particle[i];
        p = RoostParticle{};
        p.billboard = billboard_of_slot ? billboard_of_slot[i] : -1;
        p.type = nullptr;
        p.next = i + 1 < ROOST_MAX ? i + 1 : ROOST_NONE;
        if (Billboard *b = particle_billboard(pool, &p)) b->texture = 0;
    }
    pool->free_head = 0;
    pool->live_head = ROOST_NONE;
    pool->live_count = 0;
}

int roost_emit(RoostPool *pool, Terrain *t, const float pos[3], const float vel[3], float dig,
               const RoostType *type) {
    if (pool->free_head == ROOST_NONE) return 0;
    // A particle that cannot be drawn or moved is not made at all: its ground stays put.
    if (!type || !finite3(pos) || !finite3(vel) || !std::isfinite(type->size)) return 0;
    int index = pool->free_head;
    RoostParticle *p = &pool->particle[index];
    pool->free_head = p->next;
    for (int c = 0; c < 3; c++) p->pos[c] = pos[c], p->vel[c] = vel[c];
    float d = !(dig > 0) ? 0 : dig > 0.25f ? 0.25f : dig;
    int byte = (int)(d * 1020);
    p->dig = (uint8_t)(byte > 255 ? 255 : byte);
    p->type = type;
    move_ground(pool, t, p, -1);
    if (Billboard *b = particle_billboard(pool, p)) {
        b->x = pos[0], b->y = pos[1], b->z = pos[2];
        b->height = type->size;
        b->texture = type->texture;
        b->colour[0] = type->r, b->colour[1] = type->g;
        b->colour[2] = type->b, b->colour[3] = type->a;
    }
    p->next = pool->live_head;
    pool->live_head = index;
    pool->live_count++;
    return 1;
}

// Particles of one roost record this tick: floor(count), one more with the chance of the
// fraction, at most the cap. The draw happens whatever the count.
static int particle_count(float count, int cap) {
    double whole = std::floor((double)count);
    double n = whole + (draw_u31() < (double)count - whole ? 1 : 0);
    return !(n > 0) ? 0 : n >= cap ? cap : (int)n;
}

static inline void put3(float out[3], V3 v) {
    out[0] = (float)v.x, out[1] = (float)v.y, out[2] = (float)v.z;
}

// Splash: two sheets at 45 degrees up and out to either side of the wheel's ground motion.
static void throw_splash(RoostPool *pool, Terrain *t, const WheelContact *w, const RoostType *type,
                         int n, int tick, float dig) {
    V3 v = v3(dBodyGetLinearVel(w->body)), m = v3(w->normal);
    V3 vt = v - m * dot(v, m);
    double s = length(vt);
    // A wheel standing still on the ground has no direction along it: both sheets then
    // leave with the zero launch speed and only the random spread moves the drops.
    V3 v0 = {0, 0, 0}, v1 = {0, 0, 0};
    if (s > 0) {
        V3 b = cross(m, vt * (1 / s));
        v0 = (m + b) * (s * HALF_SQRT2);
        v1 = (m - b) * (s * HALF_SQRT2);
    }
    V3 contact = v3(w->contact_pos);
    for (int k = 0; k < n; k++) {
        V3 launch = ((k ^ tick) & 1) == 0 ? v0 : v1;
        V3 pos = contact + launch * ((double)k * (float)kTickSeconds / n);
        double rx = draw_u24() - 0.5;
        double ry = draw_u24() - 0.5;
        double rz = draw_u24() - 0.5;
        double scale = (double)type->vscale * draw_u31();
        V3 vel = (launch + V3{rx, ry, rz} * (double)type->randomize) * scale;
        float p[3], u[3];
        put3(p, pos), put3(u, vel);
        roost_emit(pool, t, p, u, dig, type);
    }
}

// Spray angle of a roost record: a sliding tire (moving with its slip) throws close to the
// contact; a spinning one further round the tire the faster it spins.
static double spray_angle(const WheelContact *w, const RoostType *type, double limit) {
    V3 lin = v3(dBodyGetLinearVel(w->body)), slip = v3(w->contact_vel);
    if (dot(lin, slip) >= 0) return SLIDE_ANGLE;
    V3 spin = v3(dBodyGetAngularVel(w->body));
    double w2 = dot(spin, spin);
    double slow2 = (double)type->slow_speed * type->slow_speed;
    double fast2 = (double)type->fast_speed * type->fast_speed;
    // Equal speeds make a step at that speed instead of a division by zero.
    double f = fast2 != slow2 ? (w2 - slow2) / (fast2 - slow2) : w2 > slow2 ? 1 : 0;
    f = !(f > 0) ? 0 : f > 1 ? 1 : f;
    double a = type->slow_angle + f * ((double)type->fast_angle - type->slow_angle);
    return a < limit ? a : limit;
}

// Roost: drops leave the tire surface turned back from the contact by up to the spray angle.
static void throw_roost(RoostPool *pool, Terrain *t, const WheelContact *w, const RoostType *type,
                        int n, double limit, float dig) {
    V3 slip = v3(w->contact_vel);
    double threshold = type->slip_threshold;
    if (!(threshold * threshold <= dot(slip, slip))) return;
    double angle = spray_angle(w, type, limit);
    const dReal *r = dBodyGetRotation(w->body);
    V3 axis = {r[0], r[4], r[8]}; // the wheel's x axis: its axle
    V3 centre = v3(dBodyGetPosition(w->body));
    V3 arm = v3(w->contact_pos) - centre;
    for (int k = 0; k < n; k++) {
        double turn = -(draw_u24() * angle);
        double c = std::cos(turn), s = std::sin(turn);
        V3 p = centre + arm * c + cross(axis, arm) * s + axis * (dot(axis, arm) * (1 - c));
        dVector3 pv;
        dBodyGetPointVel(w->body, p.x, p.y, p.z, pv);
        V3 v = v3(pv);
        V3 pos = p + v * ((double)k * (float)kTickSeconds / n);
        double rx = draw_u24() - 0.5;
        double ry = draw_u24() - 0.5;
        double rz = draw_u24() - 0.5;
        V3 vel = (v + V3{rx, ry, rz} * (double)type->randomize) * (double)type->vscale;
        float pf[3], uf[3];
        put3(pf, pos), put3(uf, vel);
        roost_emit(pool, t, pf, uf, dig, type);
    }
}

// One wheel's roost with the tick's cap and the wheel's spray angle limit.
static void wheel_roost(RoostPool *pool, WheelContact *w, int simulated, Terrain *t, int tick,
                        int cap, double limit) {
    if (!w->body) return;
    if (!simulated) {
        // Remote bikes make no contacts; their roost comes from a search of their pose now.
        GroundHit hit;
        w->ground_touch = find_wheel_contact(t, w, &hit);
        if (!w->ground_touch) {
            w->depth = 0;
        } else {
            dVector3 pv;
            dBodyGetPointVel(w->body, hit.point.x, hit.point.y, hit.point.z, pv);
            put3(w->contact_pos, hit.point);
            put3(w->contact_vel, v3(pv));
            put3(w->normal, hit.normal);
            w->depth = (float)hit.depth;
        }
    }
    if (!(w->depth > 0)) return;
    const Tile *tile = terrain_surface_at(t, w->contact_pos[0], w->contact_pos[2]);
    float dig_depth = w->depth < 0.1f ? w->depth : 0.1f;
    for (const RoostType &type : tile->roost) {
        if (type.kind == 0) break;
        int n = particle_count(type.count, cap);
        float dig = type.dig * dig_depth;
        if (type.kind == 2)
            throw_splash(pool, t, w, &type, n, tick, dig);
        else if (type.kind == 1)
            throw_roost(pool, t, w, &type, n, limit, dig);
    }
}

void roost_wheels(RoostPool *pool, Bike *bike, int simulated, Terrain *t, int tick) {
    if (!bike || !t || !t->heights || !t->tilemap) return;
    int f = pool->frequency < 0 ? 0 : pool->frequency > 1000 ? 1000 : pool->frequency;
    int cap = f / 100 + ((int)(random_next() % 100) < f % 100 ? 1 : 0);
    if (cap == 0) return;
    wheel_roost(pool, &bike->front_contact, simulated, t, tick, cap, FRONT_ANGLE_LIMIT);
    wheel_roost(pool, &bike->rear_contact, simulated, t, tick, cap, REAR_ANGLE_LIMIT);
}

void roost_all_wheels(RoostPool *pool, Bike *const *bikes, const int *simulated, int count,
                      Terrain *t, int tick) {
    if (!bikes || count <= 0) return;
    int start = tick % count;
    if (start < 0) start += count;
    for (int i = 0; i < count; i++) {
        int k = (start + i) % count;
        roost_wheels(pool, bikes[k], simulated ? simulated[k] : 1, t, tick);
    }
}

// Unlinks particle index (after prev on the live list) and frees it.
static void free_particle(RoostPool *pool, int prev, int index) {
    RoostParticle *p = &pool->particle[index];
    if (prev == ROOST_NONE)
        pool->live_head = p->next;
    else
        pool->particle[prev].next = p->next;
    p->next = pool->free_head;
    pool->free_head = index;
    pool->live_count--;
    if (Billboard *b = particle_billboard(pool, p)) b->texture = 0;
}

void roost_step(RoostPool *pool, Terrain *t) {
    if (!t || !t->heights) return;
    int prev = ROOST_NONE;
    for (int index = pool->live_head; index != ROOST_NONE;) {
        RoostParticle *p = &pool->particle[index];
        int next = p->next;
        const RoostType *type = p->type;
        for (int c = 0; c < 3; c++) p->pos[c] += p->vel[c] * (float)kTickSeconds;
        // Above a factor of 1 the drag would turn the particle round instead of stopping it.
        float drag = type->drag * (float)kTickSeconds;
        drag = !(drag > 0) ? 0 : drag > 1 ? 1 : drag;
        for (int c = 0; c < 3; c++) p->vel[c] -= p->vel[c] * drag;
        p->vel[1] -= ROOST_GRAVITY * (float)kTickSeconds;
        int finite = finite3(p->pos) && finite3(p->vel);
        if (Billboard *b = particle_billboard(pool, p)) {
            b->x = p->pos[0], b->y = p->pos[1], b->z = p->pos[2];
            // Most roost keeps its size and colour in flight: nothing to add then.
            if (type->grow != 0) b->height += type->grow * (float)kTickSeconds;
            const int8_t fade[4] = {type->fade_r, type->fade_g, type->fade_b, type->fade_a};
            if (fade[0] | fade[1] | fade[2] | fade[3])
                for (int c = 0; c < 4; c++) {
                    int v = b->colour[c] + fade[c];
                    b->colour[c] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            finite = finite && std::isfinite(b->height);
        }
        if (!finite) {
            // Lost in flight: its ground is not put back anywhere.
            free_particle(pool, prev, index);
        } else if (p->vel[1] < 0 && terrain_height(t, p->pos[0], p->pos[2]) > p->pos[1]) {
            move_ground(pool, t, p, +1);
            free_particle(pool, prev, index);
        } else {
            prev = index;
        }
        index = next;
    }
}

int roost_pool_valid(const RoostPool *pool) {
    unsigned char seen[ROOST_MAX] = {};
    int live = 0, total = 0;
    for (int list = 0; list < 2; list++) {
        int index = list == 0 ? pool->free_head : pool->live_head;
        while (index != ROOST_NONE) {
            if (index < 0 || index >= ROOST_MAX || seen[index]) return 0;
            seen[index] = 1;
            total++;
            live += list;
            index = pool->particle[index].next;
        }
    }
    return total == ROOST_MAX && live == pool->live_count;
}

int roost_emit(Terrain *t, const float pos[3], const float vel[3], float dig,
               const RoostType *type) {
    return roost_emit(&g_roost, t, pos, vel, dig, type);
}

void roost_wheels(Bike *bike, int simulated, Terrain *t, int tick) {
    roost_wheels(&g_roost, bike, simulated, t, tick);
}

void roost_all_wheels(Bike *const *bikes, const int *simulated, int count, Terrain *t, int tick) {
    roost_all_wheels(&g_roost, bikes, simulated, count, t, tick);
}

void roost_step(Terrain *t) {
    roost_step(&g_roost, t);
}
