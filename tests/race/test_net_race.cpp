// The remote racers' histories: the state at a tick and the blend of two records.
#include "race/net_race.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

// A record whose every byte is v, with its first byte marking which one it is.
static PackedBikeState filled(uint8_t v) {
    PackedBikeState s;
    memset(s.bytes, v, sizeof s.bytes);
    return s;
}

static uint32_t field(const uint8_t *p, int n) {
    uint32_t c = 0;
    for (int i = 0; i < n; i++) c |= (uint32_t)p[i] << (8 * i);
    return c;
}

static void set_field(uint8_t *p, uint32_t c, int n) {
    for (int i = 0; i < n; i++) p[i] = (uint8_t)(c >> (8 * i));
}

// A unit quaternion (w, x, y, z) into a record's four 16-bit components.
static void set_quat(uint8_t *p, double w, double x, double y, double z) {
    double c[4] = {w, x, y, z};
    for (int i = 0; i < 4; i++)
        set_field(p + 2 * i, (uint32_t)std::floor((c[i] + 1) / 2 * 65535), 2);
}

static double quat_component(const uint8_t *p, int i) {
    return 2.0 * field(p + 2 * i, 2) / 65535 - 1;
}

TEST(NetHistory, StateAtATick) {
    NetHistory h;
    net_history_clear(&h);
    PackedBikeState out;
    // Empty: no bike to fall back on gives zeros.
    out = filled(9);
    net_history_state_at(&h, 100, nullptr, nullptr, &out);
    EXPECT_EQ(out.bytes[0], 0);
    EXPECT_EQ(out.bytes[38], 0);

    PackedBikeState s10 = filled(10), s20 = filled(20), s30 = filled(30);
    net_history_store(&h, 10, s10.bytes);
    net_history_store(&h, 20, s20.bytes);
    net_history_store(&h, 20, s30.bytes); // the same tick again is not stored twice
    EXPECT_EQ(h.tick[h.newest], 20);
    EXPECT_EQ(h.record[h.newest].bytes[0], 20);

    struct Case {
        int tick;
        int expect; // first byte of the result; -1: interpolated between 10 and 20
    } cases[] = {
        {25, 20}, // all older: the newest
        {20, 20}, // exact newest
        {10, 10}, // exact oldest
        {5, 10},  // all newer, the ring not full: the oldest
        {15, -1}, // between
    };
    for (const Case &c : cases) {
        out = filled(99);
        net_history_state_at(&h, c.tick, nullptr, nullptr, &out);
        if (c.expect >= 0) {
            EXPECT_EQ(out.bytes[0], c.expect) << c.tick;
        } else {
            // Halfway between two 24-bit fields of 0x0a0a0a and 0x141414.
            uint32_t mid = field(out.bytes, 3);
            EXPECT_GT(mid, 0x0a0a0au) << c.tick;
            EXPECT_LT(mid, 0x141414u) << c.tick;
            EXPECT_NEAR((double)mid, (0x0a0a0a + 0x141414) / 2.0, 2) << c.tick;
        }
    }
}

TEST(NetHistory, WrapsAfterAHundredAndTwentyEightStates) {
    NetHistory h;
    net_history_clear(&h);
    for (int t = 1; t <= 300; t++) {
        PackedBikeState s = filled((uint8_t)t);
        set_field(s.bytes, (uint32_t)t * 1000, 3);
        net_history_store(&h, t, s.bytes);
    }
    PackedBikeState out;
    net_history_state_at(&h, 250, nullptr, nullptr, &out);
    EXPECT_EQ(field(out.bytes, 3), 250000u);
    net_history_state_at(&h, 174, nullptr, nullptr, &out);
    EXPECT_EQ(field(out.bytes, 3), 174000u);
    for (int t : {173, 100}) {
        out = filled(9);
        net_history_state_at(&h, t, nullptr, nullptr, &out);
        EXPECT_EQ(field(out.bytes, 3), 0u) << t << ": a full ring all at or after: the bike's pose";
    }
    // Gaps between stored ticks are interpolated across the wrap of the ring's index.
    NetHistory g;
    net_history_clear(&g);
    for (int i = 0; i < 200; i++) {
        PackedBikeState s = filled(0);
        set_field(s.bytes, (uint32_t)i * 4000, 3);
        net_history_store(&g, i * 4, s.bytes);
    }
    // Ticks 504 and 508 sit in the ring's last and first entries.
    ASSERT_EQ(g.tick[NET_HISTORY - 1], 504);
    ASSERT_EQ(g.tick[0], 508);
    net_history_state_at(&g, 506, nullptr, nullptr, &out);
    EXPECT_NEAR((double)field(out.bytes, 3), 506000, 1);
}

// The newest record at or before a tick, found by walking back from the newest entry:
// what the halving look-up must agree with on every ring the store builds.
static void walk_back(const NetHistory &h, int tick, PackedBikeState *out) {
    int a = h.newest, steps = 0;
    while (steps < NET_HISTORY && h.tick[a] >= tick) {
        a = (a + NET_HISTORY - 1) % NET_HISTORY;
        steps++;
    }
    int b = (a + 1) % NET_HISTORY, ta = h.tick[a], tb = h.tick[b];
    memset(out->bytes, 0, sizeof out->bytes);
    if (steps == 0) {
        if (ta >= 0) *out = h.record[a];
    } else if (steps == NET_HISTORY || (ta < 0 && tb < 0)) {
    } else if (ta >= 0 && tick < tb) {
        if (ta < tb && ta < tick)
            packed_state_interpolate(h.record[a].bytes, h.record[b].bytes,
                                     (double)(tick - ta) / (tb - ta), out->bytes);
        else
            *out = h.record[a];
    } else {
        *out = h.record[b];
    }
}

TEST(NetHistory, LookUpAgreesWithAWalkFromTheNewest) {
    NetHistory h;
    for (int stored : {0, 1, 2, 5, 127, 128, 129, 200, 300}) {
        net_history_clear(&h);
        int t = 3;
        for (int i = 0; i < stored; i++) {
            PackedBikeState s = filled(0);
            set_field(s.bytes, (uint32_t)i * 977, 3);
            net_history_store(&h, t, s.bytes);
            t += 1 + (i * 7) % 5; // uneven gaps
        }
        net_history_store(&h, 2, filled(1).bytes); // older than the newest: not kept
        for (int tick = -2; tick <= t + 2; tick++) {
            PackedBikeState got, want;
            net_history_state_at(&h, tick, nullptr, nullptr, &got);
            walk_back(h, tick, &want);
            ASSERT_EQ(memcmp(got.bytes, want.bytes, PACKED_STATE_SIZE), 0)
                << stored << " stored, tick " << tick;
        }
    }
}

TEST(NetHistory, BlendOfTwoRecords) {
    PackedBikeState a = filled(0), b = filled(0), out;
    set_quat(a.bytes + 9, 1, 0, 0, 0);
    set_quat(b.bytes + 9, -1, 0, 0, 0); // the same turn, the other sign
    set_quat(a.bytes + 26, 1, 0, 0, 0);
    set_quat(b.bytes + 26, std::sqrt(0.5), 0, std::sqrt(0.5), 0);
    set_field(a.bytes + 37, 1000, 2);
    set_field(b.bytes + 37, 3000, 2);
    a.bytes[34] = 250, b.bytes[34] = 6;     // a wheel passing round the top
    a.bytes[35] = 6, b.bytes[35] = 250;     // and backwards past it
    a.bytes[36] = 0x06, b.bytes[36] = 0x08; // foot down in one gear, the next gear
    a.bytes[17] = 0, b.bytes[17] = 200;

    packed_state_interpolate(a.bytes, b.bytes, 0, out.bytes);
    EXPECT_EQ(memcmp(out.bytes, a.bytes, PACKED_STATE_SIZE), 0) << "f 0 is a";

    packed_state_interpolate(a.bytes, b.bytes, 0.5, out.bytes);
    EXPECT_NEAR(quat_component(out.bytes + 9, 0), -1, 1e-3) << "no pass through zero";
    double w = quat_component(out.bytes + 26, 0), y = quat_component(out.bytes + 26, 2);
    EXPECT_NEAR(w * w + y * y, 1, 1e-3);
    EXPECT_NEAR(std::atan2(y, w), 3.14159265 / 8, 1e-3) << "half the turn";
    EXPECT_NEAR(field(out.bytes + 37, 2), 2000, 1);
    EXPECT_TRUE(out.bytes[34] >= 253 || out.bytes[34] <= 2) << (int)out.bytes[34];
    EXPECT_TRUE(out.bytes[35] >= 253 || out.bytes[35] <= 2) << (int)out.bytes[35];
    EXPECT_EQ(out.bytes[36], 0x06) << "never the crashed code between two gears";
    EXPECT_NEAR(out.bytes[17], 100, 1);

    // The top wheel code is the same pose as 0 and never comes out of a pack, so a blend
    // that rounds onto it would leave a record no bike packs to again (as 250 to 10 at a
    // third once did).
    for (int from = 0; from < 255; from++)
        for (int to = 0; to < 255; to += 5)
            for (double f : {1 / 3.0, 0.25, 0.5, 2 / 3.0, 0.75, 0.9921875}) {
                a.bytes[34] = (uint8_t)from, b.bytes[34] = (uint8_t)to;
                packed_state_interpolate(a.bytes, b.bytes, f, out.bytes);
                ASSERT_NE(out.bytes[34], 255) << from << " to " << to << " at " << f;
            }
    a.bytes[35] = 250, b.bytes[35] = 10;
    packed_state_interpolate(a.bytes, b.bytes, 1 / 3.0, out.bytes);
    EXPECT_EQ(out.bytes[35], 0) << "250 + 15 / 3 wraps to 0";
}
