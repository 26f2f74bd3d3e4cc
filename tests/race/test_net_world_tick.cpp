// The world tick's network steps on real bikes: a watcher's view trails the states by 127
// ticks, a racer's view carries remote bikes on by at most 64, a touch keeps their speed.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "race/net_race.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "track/shape_file.h"

#include <gtest/gtest.h>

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

} // namespace
