// Roost particles: the per-tick cap and counts with their generator draws, splash and roost
// throws from hand-set wheel contacts, the pool, flight, landing and erosion.
#include "bike_fixture.h"
#include "bike/physics_world.h"
#include "data/random.h"
#include "race/roost.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

const float kGround = 10;     // height of the flat test ground
const double kRing = 1.0;     // wheel ring radius
const double kSection = 0.25; // tire tube radius

double u24(std::mt19937 &g) {
    return (double)(g() & 0xFFFFFFu) / 16777216.0;
}
double u31(std::mt19937 &g) {
    return (double)(g() & 0x7FFFFFFFu) / 2147483648.0;
}

class Roost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(physics_world_create());
        // The flat ground with the shading a loaded track has, so that erosion can act.
        shading_.assign((size_t)ground_.t.samples_per_side * ground_.t.samples_per_side * 3, 128);
        shadows_.assign((size_t)ground_.t.samples_per_side * ground_.t.samples_per_side, 0);
        ground_.t.shading = shading_.data();
        ground_.t.shadows = shadows_.data();
        objects_.billboards.assign(ROOST_MAX, Billboard{});
        for (Billboard &b : objects_.billboards) b.texture = 7;
        for (int i = 0; i < ROOST_MAX; i++) slots_[i] = i;
        pool_ = new RoostPool;
        pool_->erode = 0;
        roost_reset(pool_, &objects_, slots_);
        for (int w = 0; w < 2; w++) {
            WheelContact &c = wheel(w);
            c.body = dBodyCreate(g_physics.world);
            c.ring_radius = (float)kRing;
            c.section_radius = (float)kSection;
        }
        random_seed(5489);
        reference_.seed(5489);
    }
    void TearDown() override {
        for (int w = 0; w < 2; w++) dBodyDestroy(wheel(w).body);
        delete pool_;
        ground_.t.shading = nullptr;
        ground_.t.shadows = nullptr;
        physics_world_destroy();
    }
    WheelContact &wheel(int w) { return w == 0 ? bike_.front_contact : bike_.rear_contact; }
    // Wheel w (0 front, 1 rear) centred above (x, z) with its lowest point 0.1 ft into the
    // ground, moving and spinning as given; its record as this tick's contact step leaves
    // it. The other wheel is off the ground.
    void touch(int w, double x, double z, V3 lin, V3 spin) {
        WheelContact &c = wheel(w);
        double y = kGround + kRing + kSection - 0.1;
        dBodySetPosition(c.body, x, y, z);
        dBodySetLinearVel(c.body, lin.x, lin.y, lin.z);
        dBodySetAngularVel(c.body, spin.x, spin.y, spin.z);
        c.contact_pos[0] = (float)x, c.contact_pos[1] = kGround, c.contact_pos[2] = (float)z;
        dVector3 pv;
        dBodyGetPointVel(c.body, x, kGround, z, pv);
        for (int i = 0; i < 3; i++) c.contact_vel[i] = (float)pv[i];
        c.normal[0] = 0, c.normal[1] = 1, c.normal[2] = 0;
        c.depth = 0.1f;
        wheel(1 - w).depth = 0;
    }
    // Tile 0's first roost record, with defaults for the rest of its fields.
    RoostType &record(int kind, float count) {
        RoostType &r = ground_.t.tiles[0].roost[0];
        roost_reset(&r);
        r.kind = kind;
        r.count = count;
        r.texture = 3;
        return r;
    }
    // Particles emitted by one call of roost_wheels on an emptied pool.
    int emitted(int simulated, int tick) {
        roost_reset(pool_, &objects_, slots_);
        roost_wheels(pool_, &bike_, simulated, &ground_.t, tick);
        return pool_->live_count;
    }
    double height_sum() const {
        double s = 0;
        for (float h : ground_.heights) s += h;
        return s;
    }
    // Sum of the height changes at the samples within three cells of (x, z).
    double change_near(const std::vector<float> &before, double x, double z) const {
        int n = ground_.t.samples_per_side;
        double a = ground_.t.spacing, s = 0;
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                if (std::fabs(i * a - x) <= 3 * a && std::fabs(j * a - z) <= 3 * a)
                    s += (double)ground_.heights[(size_t)i + (size_t)j * n] -
                         before[(size_t)i + (size_t)j * n];
        return s;
    }

    Ground ground_{5, 1.25f, [](double, double) { return (double)kGround; }}; // 80 ft square
    std::vector<unsigned char> shading_, shadows_;
    TrackObjects objects_;
    int slots_[ROOST_MAX];
    RoostPool *pool_ = nullptr;
    Bike bike_;
    std::mt19937 reference_; // the generator's expected stream, driven by the test
};

// The cap comes first from the generator; every splash particle then takes four draws
// after its record's count draw. The reference stream predicts each tick's cap exactly.
TEST_F(Roost, CapFollowsTheFrequencyDrawByDraw) {
    struct Case {
        int frequency;
        int lowest, highest;
    } cases[] = {{1000, 10, 10}, {0, 0, 0}, {150, 1, 2}, {1049, 10, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frequency);
        record(2, 40);
        touch(0, 20, 20, V3{0, 0, -10}, V3{10, 0, 0});
        random_seed(77);
        reference_.seed(77);
        int highs = 0, ticks = 1000;
        for (int tick = 0; tick < ticks; tick++) {
            pool_->frequency = c.frequency;
            int n = emitted(1, tick);
            int f = c.frequency > 1000 ? 1000 : c.frequency;
            int cap = f / 100 + ((int)(reference_() % 100) < f % 100 ? 1 : 0);
            ASSERT_EQ(n, cap) << "tick " << tick;
            if (cap) reference_.discard(1 + 4 * (unsigned long long)cap);
            ASSERT_TRUE(g_random == reference_) << "tick " << tick;
            ASSERT_GE(n, c.lowest);
            ASSERT_LE(n, c.highest);
            highs += n == c.highest;
        }
        if (c.lowest != c.highest) {
            EXPECT_GT(highs, ticks * 42 / 100);
            EXPECT_LT(highs, ticks * 58 / 100);
        }
    }
}

// Both wheels throw with the same cap, front first.
TEST_F(Roost, BothWheelsThrowFrontFirst) {
    record(2, 40);
    touch(1, 30, 20, V3{0, 0, -10}, V3{10, 0, 0});
    touch(0, 20, 20, V3{0, 0, -10}, V3{10, 0, 0});
    wheel(1).depth = 0.1f;
    pool_->frequency = 1000;
    EXPECT_EQ(emitted(1, 0), 20);
    // The live list is newest first: its tail is the first particle, from the front wheel.
    int last = pool_->live_head;
    while (pool_->particle[last].next != ROOST_NONE) last = pool_->particle[last].next;
    EXPECT_NEAR(pool_->particle[last].pos[0], 20, 1e-4);
    EXPECT_NEAR(pool_->particle[pool_->live_head].pos[0], 30, 1.5);
}

// A count's fraction is the chance of one more particle; the cap still bounds the count.
TEST_F(Roost, FractionalCountAddsOneByChanceBelowTheCap) {
    struct Case {
        int frequency;
        int lowest, highest;
        bool mixed;
    } cases[] = {{1000, 2, 3, true}, {200, 2, 2, false}, {100, 1, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frequency);
        record(2, 2.5f);
        touch(0, 20, 20, V3{0, 0, -10}, V3{10, 0, 0});
        pool_->frequency = c.frequency;
        int threes = 0, ticks = 1000;
        for (int tick = 0; tick < ticks; tick++) {
            int n = emitted(1, tick);
            ASSERT_GE(n, c.lowest);
            ASSERT_LE(n, c.highest);
            threes += n == 3;
        }
        if (c.mixed) {
            EXPECT_GT(threes, ticks * 42 / 100);
            EXPECT_LT(threes, ticks * 58 / 100);
        }
    }
}

// A splash particle's velocity from the launch sheet (chosen by k XOR tick) and the draws
// in their order: x, y, z spread, then the scale. A wheel with no speed along the ground
// launches with zero speed, so only the spread moves its drops.
TEST_F(Roost, SplashTakesItsSheetAndDrawsInOrder) {
    const double h = 0.70710677 * 6;
    struct Case {
        const char *name;
        V3 lin;
        int tick;
        V3 launch;
    } cases[] = {
        {"even tick: first sheet", {6, 0, 0}, 4, {0, h, -h}},
        {"odd tick: second sheet", {6, 0, 0}, 5, {0, h, h}},
        {"motion into the ground only", {0, -6, 0}, 4, {0, 0, 0}},
        {"standing still", {0, 0, 0}, 5, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoostType &r = record(2, 1);
        r.vscale = 0.75f;
        r.randomize = 3;
        touch(0, 20, 20, c.lin, V3{0, 0, 0});
        random_seed(99);
        reference_.seed(99);
        pool_->frequency = 1000;
        ASSERT_EQ(emitted(1, c.tick), 1);
        reference_.discard(2); // the cap and the count
        double rx = u24(reference_) - 0.5, ry = u24(reference_) - 0.5, rz = u24(reference_) - 0.5;
        double scale = 0.75 * u31(reference_);
        const RoostParticle &p = pool_->particle[pool_->live_head];
        EXPECT_NEAR(p.vel[0], (c.launch.x + 3 * rx) * scale, 1e-4);
        EXPECT_NEAR(p.vel[1], (c.launch.y + 3 * ry) * scale, 1e-4);
        EXPECT_NEAR(p.vel[2], (c.launch.z + 3 * rz) * scale, 1e-4);
        EXPECT_FLOAT_EQ(p.pos[0], 20);
        EXPECT_FLOAT_EQ(p.pos[1], kGround);
        EXPECT_TRUE(g_random == reference_);
    }
}

// Roost starts at the slip threshold; below it the record still draws its count.
TEST_F(Roost, RoostNeedsSlipAtTheThreshold) {
    struct Case {
        double slip;
        int particles;
    } cases[] = {{3.9, 0}, {4.1, 10}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slip);
        record(1, 40);
        // A locked wheel sliding: its contact slips at the body's speed.
        touch(0, 20, 20, V3{0, 0, -c.slip}, V3{0, 0, 0});
        random_seed(3);
        reference_.seed(3);
        pool_->frequency = 1000;
        EXPECT_EQ(emitted(1, 0), c.particles);
        reference_.discard(2 + 4 * (unsigned long long)c.particles);
        EXPECT_TRUE(g_random == reference_);
    }
}

// Where round the tire the drops leave: within pi/64 for a sliding tire; for a spinning one
// between the slow and fast angles by spin, limited to pi/8 on the front wheel. A bike
// rides towards -z, so the drops leave behind the contact (towards +z).
TEST_F(Roost, SprayAngleBySlideSpinAndWheel) {
    const double pi = 3.14159265358979;
    struct Case {
        const char *name;
        int wheel;
        V3 lin, spin;
        float slow_angle, fast_angle, slow_speed, fast_speed;
        double limit;
    } cases[] = {
        {"front sliding", 0, {0, 0, -20}, {0, 0, 0}, 1, 1, 0, 64, pi / 64},
        {"rear sliding", 1, {3, 0, -20}, {-5, 0, 0}, 1, 1, 0, 64, pi / 64},
        {"rear spinning", 1, {0, 0, -5}, {-60, 0, 0}, 1, 1, 0, 64, 1.0},
        {"front spinning, limited", 0, {0, 0, -5}, {-60, 0, 0}, 1, 1, 0, 64, pi / 8},
        {"equal speeds, spin above", 1, {0, 0, -5}, {-60, 0, 0}, 0.05f, 1, 30, 30, 1.0},
        {"equal speeds, spin below", 1, {0, 0, -5}, {-20, 0, 0}, 0.05f, 1, 30, 30, 0.05},
        {"blended by spin", 1, {0, 0, -5}, {-32, 0, 0}, 0, 1, 0, 64, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoostType &r = record(1, 1);
        r.slow_angle = c.slow_angle, r.fast_angle = c.fast_angle;
        r.slow_speed = c.slow_speed, r.fast_speed = c.fast_speed;
        touch(c.wheel, 20, 20, c.lin, c.spin);
        pool_->frequency = 1000;
        double lowest = 1e9, highest = -1e9;
        for (int tick = 0; tick < 400; tick++) {
            ASSERT_EQ(emitted(1, tick), 1);
            const RoostParticle &p = pool_->particle[pool_->live_head];
            const dReal *centre = dBodyGetPosition(wheel(c.wheel).body);
            double angle = std::atan2(p.pos[2] - centre[2], centre[1] - p.pos[1]);
            lowest = std::min(lowest, angle), highest = std::max(highest, angle);
        }
        EXPECT_GE(lowest, -1e-5);
        EXPECT_LE(highest, c.limit + 1e-5);
        EXPECT_GT(highest, 0.9 * c.limit) << "the whole angle is used";
    }
}

// A bike that is not simulated here has its contact searched now: the stale record is
// replaced, and a wheel in the air throws nothing.
TEST_F(Roost, UnsimulatedWheelSearchesItsContact) {
    record(2, 40);
    touch(0, 20, 20, V3{0, 0, -10}, V3{-8, 0, 0});
    dBodySetPosition(wheel(1).body, 25, kGround + 5, 20); // the rear wheel in the air
    WheelContact &w = wheel(0);
    for (float &v : w.contact_vel) v = 99;
    w.contact_pos[1] = 55;
    w.depth = 0;
    pool_->frequency = 1000;
    EXPECT_EQ(emitted(0, 0), 10);
    EXPECT_NEAR(w.depth, 0.1, 1e-3);
    EXPECT_NEAR(w.contact_pos[1], kGround - 0.05, 0.06) << "on the tire, in the ground";
    EXPECT_NEAR(w.normal[1], 1, 1e-5);
    // The slip is the tire's own velocity at the found point.
    dVector3 pv;
    dBodyGetPointVel(w.body, w.contact_pos[0], w.contact_pos[1], w.contact_pos[2], pv);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(w.contact_vel[i], pv[i], 1e-4);
    EXPECT_LT(std::fabs(w.contact_vel[2]), 1.5) << "rolling nearly without slip";

    dBodySetPosition(w.body, 20, kGround + 5, 20);
    w.depth = 0.1f; // stale
    wheel(1).depth = 0.1f;
    EXPECT_EQ(emitted(0, 1), 0);
    EXPECT_EQ(w.depth, 0);
    EXPECT_EQ(wheel(1).depth, 0);
}

// Bikes take turns starting at (tick mod count); no bikes is no work and no draw.
TEST_F(Roost, AllWheelsStartAtTheTicksBike) {
    record(2, 1);
    pool_->frequency = 1000;
    Bike bikes[3];
    for (int i = 0; i < 3; i++) {
        bikes[i].front_contact = bike_.front_contact;
        bikes[i].front_contact.contact_pos[0] = 10.0f + 20 * i;
        bikes[i].front_contact.depth = 0.1f;
        bikes[i].rear_contact.depth = 0;
    }
    Bike *list[3] = {&bikes[0], &bikes[1], &bikes[2]};
    const int simulated[3] = {1, 1, 1};
    roost_all_wheels(pool_, list, simulated, 3, &ground_.t, 7);
    ASSERT_EQ(pool_->live_count, 3);
    // Slots are taken in order: slot 0 went to the first bike served.
    EXPECT_FLOAT_EQ(pool_->particle[0].pos[0], 30);
    EXPECT_FLOAT_EQ(pool_->particle[1].pos[0], 50);
    EXPECT_FLOAT_EQ(pool_->particle[2].pos[0], 10);

    roost_reset(pool_, &objects_, slots_);
    random_seed(1);
    reference_.seed(1);
    roost_all_wheels(pool_, list, simulated, 0, &ground_.t, 7);
    roost_all_wheels(pool_, nullptr, nullptr, 0, &ground_.t, -3);
    EXPECT_EQ(pool_->live_count, 0);
    EXPECT_TRUE(g_random == reference_);
}

// The pool: the reset hides every billboard and frees every slot; a full pool refuses,
// and so does a particle that could never be drawn or moved.
TEST_F(Roost, PoolFillsEmptiesAndRefuses) {
    for (const Billboard &b : objects_.billboards) ASSERT_EQ(b.texture, 0);
    ASSERT_TRUE(roost_pool_valid(pool_));
    RoostType &r = record(1, 1);
    r.r = 10, r.g = 20, r.b = 30, r.a = 40, r.size = 0.5f;
    const float pos[3] = {20, 11, 20}, vel[3] = {0, 5, 0};
    for (int i = 0; i < ROOST_MAX; i++) ASSERT_TRUE(roost_emit(pool_, &ground_.t, pos, vel, 0, &r));
    EXPECT_FALSE(roost_emit(pool_, &ground_.t, pos, vel, 0, &r));
    EXPECT_EQ(pool_->live_count, ROOST_MAX);
    EXPECT_TRUE(roost_pool_valid(pool_));
    const Billboard &b = objects_.billboards[0];
    EXPECT_EQ(b.texture, 3);
    EXPECT_FLOAT_EQ(b.height, 0.5f);
    EXPECT_FLOAT_EQ(b.y, 11);
    EXPECT_EQ(b.colour[0] + b.colour[1] + b.colour[2] + b.colour[3], 100);
    // The wheels find no room either, and the lists stay whole.
    record(2, 40);
    touch(0, 20, 20, V3{0, 0, -10}, V3{10, 0, 0});
    roost_wheels(pool_, &bike_, 1, &ground_.t, 0);
    EXPECT_EQ(pool_->live_count, ROOST_MAX);
    EXPECT_TRUE(roost_pool_valid(pool_));

    roost_reset(pool_, &objects_, slots_);
    const float inf = std::numeric_limits<float>::infinity();
    const float bad_pos[3] = {20, NAN, 20}, bad_vel[3] = {0, inf, 0};
    EXPECT_FALSE(roost_emit(pool_, &ground_.t, bad_pos, vel, 0, &r));
    EXPECT_FALSE(roost_emit(pool_, &ground_.t, pos, bad_vel, 0, &r));
    EXPECT_EQ(pool_->live_count, 0);
    EXPECT_EQ(pool_->free_head, 0);
}

// A particle flies, fades and grows, and on landing disappears; with erosion the ground it
// carries leaves its start and heaps up where it lands, and without erosion nothing moves.
TEST_F(Roost, FlightLandingAndErosion) {
    const std::vector<float> flat = ground_.heights;
    for (float erode : {1.0f, 0.0f}) {
        SCOPED_TRACE(erode);
        std::copy(flat.begin(), flat.end(), ground_.heights.begin());
        pool_->erode = erode;
        roost_reset(pool_, &objects_, slots_);
        std::vector<float> start = ground_.heights;
        double sum = height_sum();
        RoostType &r = record(1, 1);
        const float pos[3] = {30, kGround + 0.05f, 30}, vel[3] = {12, 12, 0};
        ASSERT_TRUE(roost_emit(pool_, &ground_.t, pos, vel, 1.0f * 0.1f, &r));
        const RoostParticle &p = pool_->particle[0];
        EXPECT_EQ(p.dig, 102);
        EXPECT_NEAR(height_sum() - sum, -0.1 * erode, 1e-4);
        EXPECT_NEAR(change_near(start, 30, 30), -0.1 * erode, 1e-4);
        const Billboard &b = objects_.billboards[0];
        int steps = 0;
        while (pool_->live_count && steps < 1000) {
            roost_step(pool_, &ground_.t);
            steps++;
            if (pool_->live_count) {
                ASSERT_EQ(b.x, p.pos[0]);
                ASSERT_EQ(b.y, p.pos[1]);
                EXPECT_EQ(b.colour[3], std::max(0, 255 - 2 * steps));
                EXPECT_NEAR(b.height, r.size + steps * r.grow / 128, 1e-4);
            }
        }
        ASSERT_EQ(pool_->live_count, 0) << "landed";
        EXPECT_GT(steps, 64);
        EXPECT_EQ(b.texture, 0);
        EXPECT_LT(p.pos[1], kGround + 0.1 * erode);
        EXPECT_GT(p.pos[0], 37) << "far enough that the two bumps are apart";
        EXPECT_NEAR(height_sum(), sum, 1e-4);
        EXPECT_NEAR(change_near(start, p.pos[0], p.pos[2]), 0.1 * erode, 1e-4);
        if (erode == 0) {
            EXPECT_TRUE(ground_.heights == start);
        }
        EXPECT_TRUE(roost_pool_valid(pool_));
    }
}

// A drag that would turn a particle round within one step stops it instead.
TEST_F(Roost, HeavyDragStopsWithoutReversing) {
    RoostType &r = record(1, 1);
    r.drag = 1000;
    const float pos[3] = {20, 15, 20}, vel[3] = {10, 5, -3};
    ASSERT_TRUE(roost_emit(pool_, &ground_.t, pos, vel, 0, &r));
    roost_step(pool_, &ground_.t);
    const RoostParticle &p = pool_->particle[0];
    EXPECT_EQ(p.vel[0], 0);
    EXPECT_EQ(p.vel[2], 0);
    EXPECT_FLOAT_EQ(p.vel[1], -32.0f / 128);
}

// Records with unreadable numbers never leave a non-finite particle in flight, never
// lose a slot and never move the ground by a non-finite amount.
TEST_F(Roost, ExtremeRecordsStayFiniteOrAreFreed) {
    const float inf = std::numeric_limits<float>::infinity(), nan = NAN;
    struct Case {
        const char *name;
        float RoostType::*field;
        float value;
    } cases[] = {
        {"count inf", &RoostType::count, inf},
        {"count nan", &RoostType::count, nan},
        {"count -inf", &RoostType::count, -inf},
        {"dig inf", &RoostType::dig, inf},
        {"dig nan", &RoostType::dig, nan},
        {"randomize huge", &RoostType::randomize, 3e38f},
        {"vscale inf", &RoostType::vscale, inf},
        {"vscale nan", &RoostType::vscale, nan},
        {"drag -inf", &RoostType::drag, -inf},
        {"drag nan", &RoostType::drag, nan},
        {"grow inf", &RoostType::grow, inf},
        {"grow -3e38", &RoostType::grow, -3e38f},
        {"size nan", &RoostType::size, nan},
        {"slow_angle nan", &RoostType::slow_angle, nan},
        {"fast_angle inf", &RoostType::fast_angle, inf},
        {"fast_speed inf", &RoostType::fast_speed, inf},
        {"slow_speed nan", &RoostType::slow_speed, nan},
        {"slip_threshold nan", &RoostType::slip_threshold, nan},
    };
    pool_->erode = 1;
    pool_->frequency = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        roost_reset(pool_, &objects_, slots_);
        for (int kind = 1; kind <= 2; kind++) {
            RoostType &r = ground_.t.tiles[0].roost[kind - 1];
            roost_reset(&r);
            r.kind = kind;
            r.*c.field = c.value;
        }
        for (int tick = 0; tick < 160; tick++) {
            touch(tick & 1, 20, 20, V3{0, 0, -5}, V3{-60, 0, 0});
            roost_wheels(pool_, &bike_, 1, &ground_.t, tick);
            roost_step(pool_, &ground_.t);
            ASSERT_TRUE(roost_pool_valid(pool_));
            for (int i = pool_->live_head; i != ROOST_NONE; i = pool_->particle[i].next) {
                const RoostParticle &p = pool_->particle[i];
                for (int k = 0; k < 3; k++) {
                    ASSERT_TRUE(std::isfinite(p.pos[k]) && std::isfinite(p.vel[k]));
                }
                ASSERT_TRUE(std::isfinite(objects_.billboards[(size_t)p.billboard].height));
            }
        }
        for (float h : ground_.heights) ASSERT_TRUE(std::isfinite(h));
    }
}

} // namespace
