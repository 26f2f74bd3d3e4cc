// The world tick's network steps on real bikes: a watcher's view trails the states by 127
// ticks, a racer's view carries remote bikes on by at most 64, a touch keeps their speed;
// a racer gone quiet, the server's off-course rule and the race end.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "race/net_race.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/standings.h"
#include "race/timing.h"
#include "track/shape_file.h"
#include "track/track.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class NetWorldTick : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        shape_cache_clear();
        ASSERT_TRUE(physics_world_create());
        clear_racer_slots();
        net_race_clear();
        net_race_attach_hooks();
        g_session.terrain = &ground_;
        g_session.online = 1;
        remote_ = load_bike("yz250f(2009)", 1, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(remote_, nullptr);
        g_session.bike[1] = remote_;
        g_session.kind[1] = RACER_REMOTE;
        g_session.lineup[1] = LINEUP_NETWORK;
        g_session.racer_count = 2;
        const float start[3] = {0, 10.1f, 80}; // wheels just above the ground
        move_bike(remote_, start);
    }
    void TearDown() override {
        free_bike(remote_);
        g_session.bike[1] = nullptr;
        g_session.lineup[1] = 0;
        g_session.online = 0;
        g_session.terrain = nullptr;
        g_race_hooks = RaceHooks{};
        net_race_clear();
        physics_world_destroy();
        shape_cache_clear();
    }
    // The remote bike's record with it moved along x by x less where it is.
    PackedBikeState at(float x) {
        const float by[3] = {(float)(x - frame_x()), 0, 0};
        move_bike(remote_, by);
        PackedBikeState s;
        EXPECT_TRUE(pack_bike_state(remote_, &ground_, &s));
        return s;
    }
    double frame_x() { return dBodyGetPosition(remote_->body[BODY_FRAME])[0]; }
    Ground flat_{6, 1.25f, [](double, double) { return 10.0; }};
    Terrain &ground_ = flat_.t;
    Bike *remote_ = nullptr;
};

TEST_F(NetWorldTick, WatchingTrailsTheStatesBy127Ticks) {
    g_net_race.racing_slot = NET_NO_SLOT;
    NetHistory &h = g_net_race.racer[1].history;
    PackedBikeState a = at(40), b = at(60);
    net_history_store(&h, 100, a.bytes);
    net_history_store(&h, 200, b.bytes);
    at(0);
    struct Case {
        int tick;
        double x;
    } cases[] = {{327, 60}, {277, 50}, {227, 40}, {500, 60}};
    for (const Case &c : cases) {
        g_session.tick = c.tick;
        net_race_remote_to_state();
        EXPECT_NEAR(frame_x(), c.x, 0.05) << c.tick;
    }
}

TEST_F(NetWorldTick, RacingCarriesOnAtMost64Ticks) {
    g_net_race.racing_slot = 0;
    PackedBikeState a = at(40), b = at(40.25f);
    // Two states one tick apart: a quarter foot a tick.
    unpack_bike_state(remote_, &ground_, a.bytes, PACKED_STATE_VERSION, 0);
    unpack_bike_state(remote_, &ground_, b.bytes, PACKED_STATE_VERSION, 1);
    g_net_race.racer[1].last_applied_tick = 100;
    double start = frame_x();
    struct Case {
        int tick;
        double moved;
    } cases[] = {{100, 0}, {110, 2.5}, {164, 16}, {400, 16}};
    for (const Case &c : cases) {
        g_session.tick = c.tick;
        net_race_remote_to_state();
        EXPECT_NEAR(frame_x() - start, c.moved, 0.05) << c.tick;
    }
}

TEST_F(NetWorldTick, ATouchAroundTheWorldStepKeepsTheSpeed) {
    dBodySetLinearVel(remote_->body[BODY_FRAME], 7, 0, 0);
    g_race_hooks.network_pre_step();
    dBodySetLinearVel(remote_->body[BODY_FRAME], -3, 2, 0); // what a collision might leave
    g_race_hooks.network_post_step();
    EXPECT_NEAR(dBodyGetLinearVel(remote_->body[BODY_FRAME])[0], 7, 1e-6);
    EXPECT_NEAR(dBodyGetLinearVel(remote_->body[BODY_FRAME])[1], 0, 1e-6);
}

TEST_F(NetWorldTick, RemoteBikesCollideWhileTheirStatesAreFresh) {
    Bike *local = load_bike("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(local, nullptr);
    g_session.bike[0] = local;
    g_session.kind[0] = RACER_LOCAL;
    g_session.tick = 1000;
    g_session.standing_count = 0; // no leader: nobody is off course but by finishing
    struct Case {
        int local_finished;
        int heard; // tick of the remote racer's newest state
        int remote_finished;
        int partner;
    } cases[] = {
        {0, 990, 0, 1}, // fresh and running
        {0, 872, 0, 0}, // 128 ticks old: a ghost one passes through
        {0, 873, 0, 1}, // just under a second
        {0, 990, 1, 0}, // finished: out of the way
        {1, 500, 0, 1}, // the local rider finished: everyone is solid
        {1, 990, 1, 1},
    };
    for (const Case &c : cases) {
        local->timing.finished = c.local_finished;
        remote_->timing.finished = c.remote_finished;
        g_net_race.racer[1].last_applied_tick = c.heard;
        EXPECT_EQ(net_race_contact_partner(0, 1), c.partner)
            << c.local_finished << " " << c.heard << " " << c.remote_finished;
    }
    g_session.bike[0] = nullptr;
    free_bike(local);
}

// A racer is gone once no state has come for a second at the tick shown: the session's
// while racing, 127 ticks earlier while watching.
TEST_F(NetWorldTick, ARacerIsGoneAfterASecondWithoutStates) {
    struct Case {
        int racing; // 0: only watching
        int tick;
        int heard; // the racer's newest state; 0: none yet
        int gone;
    } cases[] = {
        {1, 1000, 990, 0},  {1, 1000, 873, 0},  {1, 1000, 872, 1}, {1, 1000, 0, 1},
        {0, 1000, 990, 0},  {0, 1000, 746, 0},  {0, 1000, 745, 1}, {0, 1127, 873, 0},
        {1, 5000, 4873, 0}, {1, 5000, 4500, 1},
    };
    for (const Case &c : cases) {
        g_net_race.racing_slot = c.racing ? 0 : NET_NO_SLOT;
        g_session.tick = c.tick;
        g_net_race.racer[1].last_applied_tick = c.heard;
        EXPECT_EQ(net_race_racer_gone(1), c.gone) << c.racing << " " << c.tick << " " << c.heard;
    }
    EXPECT_EQ(net_race_racer_gone(-1), 0);
    EXPECT_EQ(net_race_racer_gone(MAX_RACERS), 0);
}

// The server's timing events move network racers through the standings.
TEST_F(NetWorldTick, TimingEventsReorderTheStandings) {
    Bike *second = load_bike("yz250f(2009)", 2, "2", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    g_session.bike[2] = second;
    g_session.kind[2] = RACER_REMOTE;
    g_session.lineup[2] = LINEUP_NETWORK;
    g_session.racer_count = 3;
    g_session.results_final = 0;
    g_session.time_limit = 0;
    g_session.finishing_lap = LAP_NOT_FIXED;
    g_session.tick = 200;
    auto order = [] {
        update_standings();
        std::vector<int> slots;
        for (int i = 0; i < g_session.standing_count; i++)
            slots.push_back(g_session.standings[i].slot);
        return slots;
    };
    EXPECT_TRUE(net_race_remote_event(2, 0, 100));
    EXPECT_EQ(order(), std::vector<int>({2, 1}));
    EXPECT_TRUE(net_race_remote_event(1, 1, 150)); // gate 0 missed, gate 1 passed
    EXPECT_EQ(remote_->timing.gate_ticks, std::vector<int>({-1, 150}));
    EXPECT_EQ(order(), std::vector<int>({1, 2}));
    EXPECT_TRUE(net_race_remote_event(1, 0, 90)); // the server takes gate 1 back
    EXPECT_EQ(remote_->timing.gate_ticks, std::vector<int>({90}));
    EXPECT_EQ(order(), std::vector<int>({1, 2})) << "the same gates, the earlier tick";
    EXPECT_FALSE(net_race_remote_event(0, 0, 100)) << "no network racer there";
    g_session.bike[2] = nullptr;
    g_session.lineup[2] = 0;
    free_bike(second);
}

static int g_false_start_posts;

TEST_F(NetWorldTick, FalseStartOnlineOnly) {
    for (int online : {1, 0}) {
        SCOPED_TRACE(online ? "online" : "offline");
        Bike *local = load_bike("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(local, nullptr);
        const float place[3] = {40, 10.1f, 40};
        move_bike(local, place);
        g_session.bike[0] = local;
        g_session.kind[0] = RACER_LOCAL;
        const dReal *p = dBodyGetPosition(local->body[BODY_FRAME]);
        for (int k = 0; k < 3; k++) g_session.start_reference[k] = (float)p[k];
        g_session.false_start_penalty = 0;
        g_session.online = online;
        g_session.tick = 10;
        g_session.start_tick = 1000;
        g_false_start_posts = 0;
        g_race_hooks.post = [](const char *text) {
            if (strcmp(text, "15 second false start penalty") == 0) g_false_start_posts++;
        };
        world_tick_core();
        EXPECT_EQ(g_session.false_start_penalty, 0) << "on the start reference";
        const float ahead[3] = {4, 0, 0}; // rolled 4 ft forward before the drop
        move_bike(local, ahead);
        set_throttle(local, 1);
        world_tick_core();
        world_tick_core();
        if (online) {
            // 15 s after the start: 1920 + (1000 - 11) ticks from the tick it was caught, less
            // the two ticks held since.
            EXPECT_EQ(g_session.false_start_penalty, 1920 + (1000 - 11) - 2);
            EXPECT_EQ(local->throttle, 0.0f);
            EXPECT_EQ(local->front_brake, 1.0f);
            EXPECT_EQ(g_false_start_posts, 1) << "said once";
        } else {
            EXPECT_EQ(g_session.false_start_penalty, 0);
            EXPECT_EQ(g_false_start_posts, 0);
        }
        g_session.bike[0] = nullptr;
        free_bike(local);
    }
    g_session.online = 1;
}

// Gate ticks set by hand: gate index = their count.
static void set_gates(Bike *b, const std::vector<int> &ticks) {
    b->timing.gate_ticks = ticks;
    b->timing.gate_index = (int)ticks.size();
}

// The server's off-course rule decides who is out of the way: the same remote racer, the
// same tick, on course by the built-in rule and a ghost by a stricter one from the server.
TEST_F(NetWorldTick, OffCourseByTheServersValues) {
    float scale = g_session.off_course_scale, bias = g_session.off_course_bias;
    Bike *local = load_bike("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(local, nullptr);
    g_session.bike[0] = local;
    g_session.kind[0] = RACER_LOCAL;
    g_session.start_tick = 0;
    // The local rider leads: section 0 -> 1 took him 200 ticks; the remote racer entered
    // it at tick 110.
    set_gates(local, {100, 300});
    set_gates(remote_, {110});
    g_session.standing_count = 2;
    g_session.standings[0].slot = 0;
    g_session.standings[1].slot = 1;
    struct Case {
        float scale, bias; // as the server's rule sets them
        int tick;
        int off;
    } cases[] = {
        {1.5f, 10, 1000, 0}, // the built-in rule: 110 + 300 + 1280 ticks
        {1.5f, 10, 1689, 0}, {1.5f, 10, 1690, 1}, {1, 1, 1000, 1}, // the server's: 110 + 200 + 128
        {1, 1, 437, 0},      {1, 1, 438, 1},      {0, 0, 310, 1},
    };
    for (const Case &c : cases) {
        g_session.off_course_scale = c.scale;
        g_session.off_course_bias = c.bias;
        g_session.tick = c.tick;
        g_net_race.racer[1].last_applied_tick = c.tick - 4; // heard from just now
        EXPECT_EQ(racer_off_course(1), c.off) << c.scale << " " << c.bias << " " << c.tick;
        EXPECT_EQ(net_race_contact_partner(0, 1), !c.off) << c.scale << " " << c.tick;
        EXPECT_EQ(racer_off_course(0), 0) << "the leader is never off course";
    }
    g_session.standing_count = 0;
    g_session.off_course_scale = scale, g_session.off_course_bias = bias;
    g_session.bike[0] = nullptr;
    free_bike(local);
}

// The race ends when the local rider finishes while a remote racer we have stopped hearing
// from is still out; one heard from within the second holds it.
TEST_F(NetWorldTick, AStaleRacerDoesNotHoldTheRaceEnd) {
    Bike *local = load_bike("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(local, nullptr);
    g_session.bike[0] = local;
    g_session.kind[0] = RACER_LOCAL;
    g_track.timing = TrackTiming();
    g_track.timing.checkpoint_count = 1;
    g_track.timing.first_count = 3;
    g_track.timing.normal_count = 4;
    g_session.time_limit = 1 << 30;
    g_session.finishing_lap = LAP_NOT_FIXED;
    g_session.tick = 1900;
    g_net_race.racing_slot = 0;
    struct Case {
        int heard; // the remote racer's newest state
        int over;
    } cases[] = {{1899, 0}, {1773, 0}, {1772, 1}, {0, 1}};
    for (const Case &c : cases) {
        std::vector<int> ticks;
        for (int k = 0; k < 19; k++) ticks.push_back(100 * (k + 1));
        set_gates(local, ticks);
        local->timing.finished = 1;
        ticks.resize(10);
        set_gates(remote_, ticks);
        remote_->timing.finished = 0;
        g_session.results_final = 0;
        g_net_race.racer[1].last_applied_tick = c.heard;
        update_standings();
        EXPECT_EQ(g_session.results_final, c.over) << c.heard;
    }
    g_track.timing = TrackTiming();
    g_session.bike[0] = nullptr;
    free_bike(local);
}

// A whole world tick with the local rider riding into a remote bike: the contact is real
// (it moves the local rider) and the remote bike leaves the tick with the velocity it had.
TEST_F(NetWorldTick, ATouchedRemoteBikeKeepsItsVelocityThroughARealContact) {
    g_net_race.my_slot = 0;
    g_net_race.racing_slot = 0;
    g_session.start_tick = 0;
    g_session.tick = 500;
    double local_speed[2] = {0, 0};
    for (int touch : {0, 1}) {
        SCOPED_TRACE(touch ? "touching" : "apart");
        Bike *local = load_bike("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(local, nullptr);
        g_session.bike[0] = local;
        g_session.kind[0] = RACER_LOCAL;
        // Side by side with the remote bike, or well apart (move_bike moves by an offset).
        const dReal *r = dBodyGetPosition(remote_->body[BODY_FRAME]);
        const dReal *l = dBodyGetPosition(local->body[BODY_FRAME]);
        const float by[3] = {(float)(r[0] - l[0]) + (touch ? 0.3f : 40.0f), (float)(r[1] - l[1]),
                             (float)(r[2] - l[2])};
        move_bike(local, by);
        for (int b = 0; b < BIKE_BODY_COUNT; b++) {
            if (remote_->body[b]) dBodySetLinearVel(remote_->body[b], 7, 0, 0);
            if (remote_->body[b]) dBodySetAngularVel(remote_->body[b], 0, 0, 0);
        }
        g_net_race.racer[1].last_applied_tick = g_session.tick;
        g_contact_stats = ContactStats{};
        world_tick_core();
        EXPECT_EQ(g_contact_stats.pair_joints + g_contact_stats.pair_forces > 0, touch == 1);
        const dReal *v = dBodyGetLinearVel(remote_->body[BODY_FRAME]);
        EXPECT_NEAR(v[0], 7, 1e-9);
        EXPECT_NEAR(v[1], 0, 1e-9);
        EXPECT_NEAR(v[2], 0, 1e-9);
        const dReal *u = dBodyGetLinearVel(local->body[BODY_FRAME]);
        local_speed[touch] = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        g_session.bike[0] = nullptr;
        free_bike(local);
    }
    EXPECT_GT(local_speed[1], local_speed[0] + 1) << "the touch pushed the local rider";
}

} // namespace
