// The session reset on the generated tracks: the shuffle and start tick, the lineup codes,
// the grid, the bikes set down on the ground, the start gates; and the viewed-racer keys.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "bike/bike_setup.h"
#include "race/race_hooks.h"
#include "race/race_view.h"
#include "race/rider_presets.h"
#include "race/session.h"
#include "track/shape_file.h"
#include "track/track.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The preset order and start tick a seed gives, from the standard generator driven here:
// the shuffle's 79 draws first, then the start tick's.
struct SeedDraw {
    int order[RIDER_PRESET_COUNT];
    int start_tick;
};

SeedDraw draw_for_seed(unsigned seed) {
    SeedDraw d;
    std::mt19937 g(seed);
    for (int k = 0; k < RIDER_PRESET_COUNT; k++) d.order[k] = k;
    for (int k = RIDER_PRESET_COUNT - 1; k >= 1; k--) {
        int j = (int)((g() / 65536u) % (unsigned)k);
        std::swap(d.order[k], d.order[j]);
    }
    double u = (double)(g() & 0x7fffffffu) * std::ldexp(1.0, -31);
    d.start_tick = (int)((13 + 2 * u) / (1.0 / 128));
    return d;
}

V3 frame_position(const Bike *b) {
    return body_position(b->body[BODY_FRAME]);
}

class SessionReset : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        shape_cache_clear();
        ASSERT_TRUE(physics_world_create());
        messages_ = g_physics.message_count;
        clear_racer_slots();
        g_session.practice = 0;
        g_session.online = 0;
        g_session.local_model[0] = 0;
        g_session.tick = 0;
    }
    void TearDown() override {
        EXPECT_EQ(g_physics.message_count, messages_) << "ODE reported problems";
        // The statues' shapes belong to the shape cache, which is cleared below: the track
        // goes with it.
        release_track();
        clear_racer_slots();
        physics_world_destroy();
        shape_cache_clear();
    }
    // A reset onto the track with the lineup (slot, code) pairs, everything else empty.
    void reset(const char *track, const std::vector<std::pair<int, int>> &lineup,
               unsigned seed = 7) {
        for (int i = 0; i < MAX_RACERS; i++) g_session.lineup[i] = 0;
        for (const auto &e : lineup) g_session.lineup[e.first] = e.second;
        ASSERT_TRUE(reset_session_seeded(seed, track, 0, 0, 3, 0));
    }
    int bike_count() const {
        int n = 0;
        for (Bike *b : g_session.bike) n += b != nullptr;
        return n;
    }
    int messages_ = 0;
};

TEST_F(SessionReset, ShuffleAndStartTickFollowTheSeededGenerator) {
    for (unsigned seed : {1u, 4000u, 0xdeadbeefu}) {
        SCOPED_TRACE(seed);
        SeedDraw want = draw_for_seed(seed);
        reset("proving", {}, seed);
        for (int k = 0; k < RIDER_PRESET_COUNT; k++)
            ASSERT_EQ(g_session.preset_order[k], want.order[k]) << "position " << k;
        EXPECT_EQ(g_session.start_tick, want.start_tick);
        EXPECT_GE(g_session.start_tick, 13 * 128);
        EXPECT_LT(g_session.start_tick, 15 * 128);
        EXPECT_EQ(g_session.tick, 0);
        // The lone robot of an empty lineup rides the first preset of the order.
        ASSERT_NE(g_session.bike[0], nullptr);
        EXPECT_STREQ(bike_plate(g_session.bike[0]), rider_preset(want.order[0])->plate);
    }
}

// Which slots hold what after the reset, and which one is viewed.
struct LineupCase {
    const char *name;
    std::vector<std::pair<int, int>> lineup; // (slot, code); other slots 0
    std::vector<std::pair<int, int>> racers; // (slot, kind) of every slot with a bike
    int viewed;
};

TEST_F(SessionReset, LineupCodesFillTheSlots) {
    const LineupCase cases[] = {
        {"all zeros: one robot", {}, {{0, RACER_ROBOT}}, 0},
        {"two locals: the first keeps it", {{0, 1}, {1, 1}}, {{0, RACER_LOCAL}}, 0},
        {"the local rider is viewed before a robot",
         {{2, 2}, {5, 1}, {9, 1}},
         {{2, RACER_ROBOT}, {5, RACER_LOCAL}},
         5},
        {"the first non-zero slot is viewed",
         {{4, 3}, {7, 4}, {8, 1042}},
         {{4, RACER_ROBOT}, {7, RACER_ROBOT}, {8, RACER_ROBOT}},
         4},
        {"codes without a racer leave slots empty",
         {{0, 2}, {1, 5}, {2, 6}, {3, 999}, {4, -3}},
         {{0, RACER_ROBOT}},
         0},
    };
    for (const LineupCase &c : cases) {
        SCOPED_TRACE(c.name);
        clear_racer_slots();
        reset("proving", c.lineup);
        EXPECT_EQ(bike_count(), (int)c.racers.size());
        for (const auto &r : c.racers) {
            EXPECT_NE(g_session.bike[r.first], nullptr) << "slot " << r.first;
            EXPECT_EQ(g_session.kind[r.first], r.second) << "slot " << r.first;
        }
        for (int i = 0; i < MAX_RACERS; i++) {
            if (!g_session.bike[i]) {
                EXPECT_EQ(g_session.kind[i], RACER_REMOTE) << "slot " << i;
            }
        }
        EXPECT_EQ(g_session.viewed_racer, c.viewed);
    }
    // The cleared second local rider stays cleared for the next reset.
    clear_racer_slots();
    reset("proving", {{0, 1}, {1, 1}});
    EXPECT_EQ(g_session.lineup[1], 0);
}

TEST_F(SessionReset, TwoStrokeRobotsTakeThe125sUntilNoneAreLeft) {
    std::vector<std::pair<int, int>> lineup;
    for (int i = 0; i < 21; i++) lineup.push_back({i, 3});
    reset("proving", lineup, 99);
    for (int i = 0; i < 20; i++) {
        ASSERT_NE(g_session.bike[i], nullptr);
        EXPECT_NE(strstr(bike_model_name(g_session.bike[i]), "125"), nullptr) << "slot " << i;
        EXPECT_EQ(g_session.preset_order[i] / 20, 0) << "slot " << i << ": a 125 preset";
    }
    // The 21st finds no 125 left and rides the preset at its own position in the order.
    ASSERT_NE(g_session.bike[20], nullptr);
    const RiderPreset *p = rider_preset(g_session.preset_order[20]);
    EXPECT_EQ(strstr(p->model, "125"), nullptr);
    EXPECT_STREQ(bike_plate(g_session.bike[20]), p->plate);
    EXPECT_STREQ(bike_model_name(g_session.bike[20]), map_old_model_name(p->model));
    // The swaps leave the order a permutation of the presets.
    std::vector<int> seen(RIDER_PRESET_COUNT, 0);
    for (int k : g_session.preset_order) seen[(size_t)k]++;
    EXPECT_EQ(seen, std::vector<int>(RIDER_PRESET_COUNT, 1));
}

TEST_F(SessionReset, PlateCodeTakesThatPresetOnce) {
    reset("proving", {{0, 1042}, {1, 1042}, {2, 4}}, 5);
    Bike *b = g_session.bike[0];
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(bike_plate(b), "42");
    EXPECT_STREQ(b->personality_name, "kosp");
    EXPECT_STREQ(bike_model_name(b), "crf250(2008)");
    // Plate 42 is taken: the second asks in vain and rides its own position's preset.
    ASSERT_NE(g_session.bike[1], nullptr);
    const RiderPreset *second = rider_preset(g_session.preset_order[1]);
    EXPECT_STRNE(second->plate, "42");
    EXPECT_STREQ(bike_plate(g_session.bike[1]), second->plate);
    EXPECT_STREQ(g_session.bike[1]->personality_name, second->personality);
    // Code 4 wants a four-stroke.
    ASSERT_NE(g_session.bike[2], nullptr);
    EXPECT_NE(strstr(bike_model_name(g_session.bike[2]), "250"), nullptr);
}

TEST_F(SessionReset, PracticeRobotsRideTheTester) {
    g_session.practice = 1;
    reset("proving", {{0, 2}, {1, 1042}});
    g_session.practice = 0;
    EXPECT_STREQ(g_session.bike[0]->personality_name, "tester");
    EXPECT_STREQ(g_session.bike[1]->personality_name, "tester");
    EXPECT_STREQ(bike_plate(g_session.bike[1]), "42");
}

// More robots than presets go round the shuffled table again.
TEST_F(SessionReset, MoreRobotsThanPresetsWrapRoundTheOrder) {
    const unsigned seed = 31337;
    SeedDraw want = draw_for_seed(seed);
    std::vector<std::pair<int, int>> lineup;
    for (int i = 0; i < 90; i++) lineup.push_back({i, 2});
    reset("proving", lineup, seed);
    ASSERT_EQ(bike_count(), 90);
    EXPECT_EQ(g_session.racer_count, 90);
    for (int i = 0; i < 90; i++) {
        const RiderPreset *p = rider_preset(want.order[i % RIDER_PRESET_COUNT]);
        ASSERT_NE(g_session.bike[i], nullptr);
        EXPECT_STREQ(bike_plate(g_session.bike[i]), p->plate) << "slot " << i;
        EXPECT_STREQ(bike_model_name(g_session.bike[i]), map_old_model_name(p->model))
            << "slot " << i;
        EXPECT_EQ(g_session.kind[i], RACER_ROBOT);
    }
}

// Placement sets the frame above the wanted (x, z) to within float rounding.
constexpr double kPlaceTolerance = 1e-3;

// The frame's forward direction on the ground against heading a (0 faces -z).
void expect_heading(const Bike *b, double a) {
    V3 f = body_axis(b->body[BODY_FRAME], 0, 0, -1);
    double len = std::hypot(f.x, f.z);
    ASSERT_GT(len, 0.5);
    EXPECT_NEAR(f.x / len, -std::sin(a), 1e-3);
    EXPECT_NEAR(f.z / len, -std::cos(a), 1e-3);
}

TEST_F(SessionReset, RacersLineUpInRowsBehindTheStartSlots) {
    const int slots[] = {0, 1, 23, 39, 40, 81};
    std::vector<std::pair<int, int>> lineup;
    for (int s : slots) lineup.push_back({s, s == 0 ? 1 : 2});
    reset("rabbithill", lineup);
    const TrackTiming &tm = g_track.timing;
    ASSERT_EQ(tm.slot_count, 40);
    for (int s : slots) {
        SCOPED_TRACE(s);
        const StartSlot &slot = tm.slot[s % 40];
        double row = s / 40, a = slot.angle;
        Bike *b = g_session.bike[s];
        ASSERT_NE(b, nullptr);
        V3 p = frame_position(b);
        EXPECT_NEAR(p.x, slot.pos[0] + std::sin(a) * (row + 0.0625) * 10, kPlaceTolerance);
        EXPECT_NEAR(p.z, slot.pos[2] + std::cos(a) * (row + 0.0625) * 10, kPlaceTolerance);
        expect_heading(b, a);
    }
    // Slot 81 stands two rows behind slot 1: 20 ft along the slot's (sin a, cos a).
    V3 d = frame_position(g_session.bike[81]) - frame_position(g_session.bike[1]);
    EXPECT_NEAR(std::hypot(d.x, d.z), 20, kPlaceTolerance);
    // The local rider's start reference is its frame where it was placed.
    V3 p = frame_position(g_session.bike[0]);
    EXPECT_EQ(g_session.start_reference[0], (float)p.x);
    EXPECT_EQ(g_session.start_reference[1], (float)p.y);
    EXPECT_EQ(g_session.start_reference[2], (float)p.z);
    EXPECT_EQ(g_session.false_start_penalty, 0);
}

TEST_F(SessionReset, WithoutStartSlotsRacersLineUpAcrossTheMiddle) {
    reset("proving", {{0, 2}, {3, 1}, {7, 2}});
    ASSERT_EQ(g_track.timing.slot_count, 0);
    double half = g_track.terrain.extent / 2.0;
    ASSERT_GT(half, 0);
    for (int s : {0, 3, 7}) {
        SCOPED_TRACE(s);
        ASSERT_NE(g_session.bike[s], nullptr);
        V3 p = frame_position(g_session.bike[s]);
        EXPECT_NEAR(p.x, s * 5 + half, kPlaceTolerance);
        EXPECT_NEAR(p.z, half, kPlaceTolerance);
        expect_heading(g_session.bike[s], 0);
    }
}

// Set down on the sloping start pad the bikes neither cut into the ground nor drop onto it.
TEST_F(SessionReset, PlacedBikesRestOnTheGround) {
    reset("rabbithill", {{0, 1}, {1, 2}, {45, 2}});
    const int slots[] = {0, 1, 45};
    for (int s : slots) {
        Bike *b = g_session.bike[s];
        ASSERT_NE(b, nullptr);
        for (const WheelContact *w : {&b->front_contact, &b->rear_contact}) {
            GroundHit hit;
            if (find_wheel_contact(&g_track.terrain, w, &hit)) {
                EXPECT_LE(hit.depth, 0.011) << "slot " << s << ": a wheel cut into the ground";
            }
        }
    }
    // Half a second later they sit on their tires and suspension: the soft ground contact
    // gives about a tenth of a foot, the sag a few inches, and nothing is still falling.
    double y0[3], y32[3];
    for (int i = 0; i < 3; i++) y0[i] = frame_position(g_session.bike[slots[i]]).y;
    for (int t = 0; t < 64; t++) {
        world_tick();
        if (t == 31)
            for (int i = 0; i < 3; i++) y32[i] = frame_position(g_session.bike[slots[i]]).y;
    }
    // Robots hold at the gate sitting with a foot down and both brakes on, which may take
    // the weight off the front tire and keep the frame rocking a little; the local rider,
    // given no controls, just sits on both tires.
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(slots[i]);
        Bike *b = g_session.bike[slots[i]];
        int robot = g_session.kind[slots[i]] == RACER_ROBOT;
        if (!robot) {
            EXPECT_GT(b->front_contact.depth, 0);
        }
        EXPECT_GT(b->rear_contact.depth, 0);
        EXPECT_LT(b->front_contact.depth, 0.15);
        EXPECT_LT(b->rear_contact.depth, 0.15);
        EXPECT_EQ(b->crash_timer, 0);
        double y = frame_position(b).y;
        EXPECT_GT(y, y0[i] - 0.4) << "set down too high: it dropped";
        EXPECT_LT(y, y0[i] + 0.05) << "set down too low: it was thrown up";
        EXPECT_NEAR(y, y32[i], robot ? 0.1 : 0.05) << "still moving";
    }
}

// The angle between a gate's own y axis and the y axis it has standing on its heading.
double gate_turn(const Statue &s) {
    Statue base = s;
    statue_place(&base, &g_track.terrain);
    double dot = 0;
    for (int k = 0; k < 3; k++) dot += (double)s.orient[1][k] * base.orient[1][k];
    return std::acos(std::min(1.0, std::max(-1.0, dot)));
}

TEST_F(SessionReset, StartGatesStandUntilTheStartThenFallInSixteenTicks) {
    // A local rider without controls stays on the pad, away from the gates.
    reset("rabbithill", {{0, 1}});
    TrackTiming &tm = g_track.timing;
    ASSERT_EQ(tm.slot_count, 40);
    std::vector<Statue> &statues = g_track.objects.statues;
    for (int k = 0; k < tm.slot_count; k++) {
        ASSERT_GE(tm.start_gate_statue[k], 0);
        ASSERT_LT(tm.start_gate_statue[k], (int)statues.size());
        EXPECT_EQ(tm.start_gate_tilt[k], 1.0f);
        EXPECT_EQ(statues[(size_t)tm.start_gate_statue[k]].solid, 1);
    }
    // The drop is the same whenever the start falls; an early one keeps the test short.
    // The parked rider leans on the gate of its slot, which then falls at half speed in
    // each tick it is touched; every other gate follows the plain drop of 8 dt a tick.
    g_session.start_tick = 20;
    const double turn_up = 3 * M_PI / 16;
    std::vector<double> want((size_t)tm.slot_count, 1.0);
    int held = 0;
    for (int t = 0; t <= 20 + 17; t++) {
        world_tick();                    // runs tick t
        int after = t > 20 ? t - 20 : 0; // ticks of the drop run so far
        double plain = std::max(0.0, 1 - after * 8.0 / 128);
        for (int k = 0; k < tm.slot_count; k++) {
            const Statue &s = statues[(size_t)tm.start_gate_statue[k]];
            if (t > 20) {
                int leaning = s.last_contact_tick == t;
                held += leaning && want[(size_t)k] > 0;
                want[(size_t)k] = std::max(0.0, want[(size_t)k] - (leaning ? 4.0 : 8.0) / 128);
            }
            if (s.last_contact_tick < 0) {
                ASSERT_EQ(want[(size_t)k], plain) << "an untouched gate drops plainly";
            }
            double w = want[(size_t)k];
            ASSERT_NEAR(tm.start_gate_tilt[k], w, 1e-6) << "tick " << t << " gate " << k;
            ASSERT_EQ(s.solid, w > 0 ? 1 : 0) << "tick " << t << " gate " << k;
            ASSERT_NEAR(gate_turn(s), w * turn_up, 1e-3) << "tick " << t << " gate " << k;
            // The turn is about the gate's own x axis, which stays where its heading put it.
            Statue base = s;
            statue_place(&base, &g_track.terrain);
            for (int c = 0; c < 3; c++) ASSERT_NEAR(s.orient[0][c], base.orient[0][c], 1e-5);
        }
    }
    EXPECT_GE(held, 1) << "the rider no longer leans on its gate: the hold went untested";
    EXPECT_LE(held, 2) << "a parked rider slows its gate for a tick, not for good";
    // Soon after the start every gate lies flat, down and not solid.
    for (int k = 0; k < tm.slot_count; k++) {
        EXPECT_EQ(tm.start_gate_tilt[k], 0.0f);
        EXPECT_EQ(statues[(size_t)tm.start_gate_statue[k]].solid, 0);
    }
    // The next reset stands them up again.
    reset("rabbithill", {{0, 1}});
    for (int k = 0; k < tm.slot_count; k++) {
        EXPECT_EQ(tm.start_gate_tilt[k], 1.0f);
        EXPECT_EQ(statues[(size_t)tm.start_gate_statue[k]].solid, 1);
    }
}

// The local rider rides with the player's number; without one (tools, an empty setting)
// the plate reads "1". Robots keep their presets' plates.
TEST_F(SessionReset, TheLocalRiderRidesWithThePlayersNumber) {
    struct Case {
        const char *(*plate)();
        const char *want;
    };
    const Case cases[] = {
        {[] { return "42"; }, "42"},
        {[] { return ""; }, "1"},
        {nullptr, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        g_race_hooks.local_plate = c.plate;
        reset("rabbithill", {{0, 1}, {1, 1042}});
        ASSERT_NE(g_session.bike[0], nullptr);
        EXPECT_STREQ(g_session.bike[0]->plate, c.want);
        ASSERT_NE(g_session.bike[1], nullptr);
        EXPECT_STREQ(g_session.bike[1]->plate, "42");
    }
    g_race_hooks.local_plate = nullptr;
}

// ---- the start as a player makes it ----

// How a rider holds the controls through the start: the throttle open from 3 s before the
// drop, and for the clutch start the lever pulled until the drop, then let out.
struct StartStyle {
    const char *name;
    int clutch_start;
};
void PrintTo(const StartStyle &s, std::ostream *os) { *os << s.name; }

class RevvingStart : public SessionReset, public ::testing::WithParamInterface<StartStyle> {
  protected:
    void SetUp() override {
        SessionReset::SetUp();
        // The local rider rides with the default setup, as a new player does.
        g_race_hooks.apply_local_setup = [](Bike *b) {
            BikeSetup setup;
            apply_setup(b, &setup);
        };
    }
    void TearDown() override {
        g_race_hooks.apply_local_setup = nullptr;
        SessionReset::TearDown();
    }
    // How far the frame is past the gate of its slot along the slot's heading (negative:
    // still behind it).
    double past_gate(const Bike *b) const {
        const TrackTiming &tm = g_track.timing;
        const Statue &gate = g_track.objects.statues[(size_t)tm.start_gate_statue[0]];
        double a = tm.slot[0].angle;
        V3 p = frame_position(b);
        return -(p.x - gate.x) * std::sin(a) - (p.z - gate.z) * std::cos(a);
    }
};

// A rider who revs against the gate before it drops starts when it drops: the gate falls
// within a quarter of a second whatever leans on it, and the bike is through within 2 s.
TEST_P(RevvingStart, TheGateFallsAndTheRiderIsAwayWithTheDrop) {
    const StartStyle style = GetParam();
    reset("rabbithill", {{0, 1}});
    ASSERT_EQ(g_session.kind[0], RACER_LOCAL);
    Bike *b = g_session.bike[0];
    const int start = 4 * 128; // an early drop keeps the test short; the rule is the same
    g_session.start_tick = start;
    const int gate = g_track.timing.start_gate_statue[0];
    ASSERT_GE(gate, 0);
    int down_at = -1, through_at = -1, touched = 0;
    while (g_session.tick < start + 3 * 128) {
        int t = g_session.tick;
        if (t >= start - 3 * 128) set_throttle(b, 1);
        // Untouched, the lever is out; let go, it comes out over a quarter second, as the
        // game's controls let it.
        double lever_out =
            style.clutch_start ? std::min(1.0, std::max(0.0, (t - start) / 32.0)) : 1;
        set_clutch(b, (float)lever_out);
        world_tick();
        touched += g_track.objects.statues[(size_t)gate].last_contact_tick == t && t <= start;
        ASSERT_EQ(b->crash_timer, 0) << "tick " << t;
        if (t < start) {
            ASSERT_LT(past_gate(b), 0) << "through the standing gate at tick " << t;
        }
        if (down_at < 0 && g_track.timing.start_gate_tilt[0] == 0) down_at = t;
        if (through_at < 0 && past_gate(b) > 1) through_at = t;
    }
    EXPECT_GT(touched, 0) << "the bike never pressed on its gate: the case went untested";
    ASSERT_GE(down_at, 0) << "the gate never fell";
    EXPECT_LE(down_at - start, 32) << "down within a quarter of a second of the drop";
    ASSERT_GE(through_at, 0) << "the rider never got past the gate";
    EXPECT_LE(through_at - start, 2 * 128) << "away within 2 s of the drop";
}

INSTANTIATE_TEST_SUITE_P(Starts, RevvingStart,
                         ::testing::Values(StartStyle{"throttle", 0}, StartStyle{"clutch", 1}),
                         [](const ::testing::TestParamInfo<StartStyle> &i) {
                             return std::string(i.param.name);
                         });

// Against the standing gate a bike at full throttle for 10 s stays behind it: not pushed
// through, not thrown, the rider still on.
TEST_F(RevvingStart, TheStandingGateHoldsABikeAtFullThrottle) {
    reset("rabbithill", {{0, 1}});
    Bike *b = g_session.bike[0];
    g_session.start_tick = 1 << 20;
    const int gate = g_track.timing.start_gate_statue[0];
    for (int t = 0; t < 64; t++) world_tick(); // settle on the pad
    double y0 = frame_position(b).y;
    int touched = 0;
    for (int t = 0; t < 10 * 128; t++) {
        set_throttle(b, 1);
        int tick = g_session.tick;
        world_tick();
        touched += g_track.objects.statues[(size_t)gate].last_contact_tick == tick;
        ASSERT_EQ(b->crash_timer, 0) << "thrown at tick " << tick;
        ASSERT_LT(past_gate(b), 0) << "through the gate at tick " << tick;
        ASSERT_NEAR(frame_position(b).y, y0, 1.0) << "lifted at tick " << tick;
    }
    EXPECT_GT(touched, 5 * 128) << "the bike did not keep pressing on its gate";
    EXPECT_EQ(g_track.timing.start_gate_tilt[0], 1.0f);
}

// The same track is kept over a reset, and loaded afresh when a reload is asked for: a mark
// on a statue tells a kept track from a new one.
TEST_F(SessionReset, SameTrackIsKeptUnlessAReloadIsAsked) {
    reset("rabbithill", {{0, 2}});
    ASSERT_FALSE(g_track.objects.statues.empty());
    g_track.objects.statues[0].last_contact_tick = 123456;
    reset("rabbithill", {{0, 2}});
    EXPECT_EQ(g_track.objects.statues[0].last_contact_tick, 123456);
    g_session.reload_track = 1;
    reset("rabbithill", {{0, 2}});
    EXPECT_EQ(g_session.reload_track, 0);
    EXPECT_EQ(g_track.objects.statues[0].last_contact_tick, -1);
}

// ---- the viewed-racer keys ----

class ViewAdjacent : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = g_session; }
    void TearDown() override {
        g_session.viewed_racer = saved_.viewed_racer;
        g_session.standing_count = saved_.standing_count;
        memcpy(g_session.standings, saved_.standings, sizeof saved_.standings);
    }
    void set_standings(const std::vector<int> &slots) {
        g_session.standing_count = (int)slots.size();
        for (size_t i = 0; i < slots.size(); i++) g_session.standings[i] = {slots[i], 0, 0};
    }
    Session saved_;
};

struct ViewCase {
    int viewed, direction, expected;
};

TEST_F(ViewAdjacent, StepsThroughTheStandingsNotTheSlots) {
    // The order 7, 2, 9, 0: slot order would give other neighbours everywhere.
    const ViewCase cases[] = {
        {2, +1, 9}, {2, -1, 7}, {9, +1, 0}, {9, -1, 2}, {7, +1, 2}, {7, -1, 7}, // the leader stays
        {0, +1, 0},                                                             // the last stays
        {5, +1, 7}, // not in the standings: the leader
        {5, -1, 7},
    };
    for (const ViewCase &c : cases) {
        set_standings({7, 2, 9, 0});
        g_session.viewed_racer = c.viewed;
        view_adjacent_racer(c.direction);
        EXPECT_EQ(g_session.viewed_racer, c.expected)
            << "from " << c.viewed << " direction " << c.direction;
    }
}

TEST_F(ViewAdjacent, WalksTheWholeOrderAndBack) {
    set_standings({4, 1, 3});
    g_session.viewed_racer = 4;
    std::vector<int> seen;
    for (int i = 0; i < 4; i++) {
        view_adjacent_racer(+1);
        seen.push_back(g_session.viewed_racer);
    }
    for (int i = 0; i < 4; i++) {
        view_adjacent_racer(-1);
        seen.push_back(g_session.viewed_racer);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 3, 3, 1, 4, 4, 4}));
}

TEST_F(ViewAdjacent, EmptyOrOversizedStandingsReadNothingWrong) {
    set_standings({});
    g_session.viewed_racer = 3;
    view_adjacent_racer(+1);
    EXPECT_EQ(g_session.viewed_racer, 3) << "no standings: the view stays";
    // A count beyond the table is read only as far as the table goes.
    set_standings({});
    for (int i = 0; i < MAX_RACERS; i++) g_session.standings[i] = {MAX_RACERS - 1 - i, 0, 0};
    g_session.standing_count = MAX_RACERS + 50;
    g_session.viewed_racer = 0; // last of the table
    view_adjacent_racer(+1);
    EXPECT_EQ(g_session.viewed_racer, 0);
    view_adjacent_racer(-1);
    EXPECT_EQ(g_session.viewed_racer, 1);
}

} // namespace
