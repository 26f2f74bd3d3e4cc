// The world tick with real bikes: contacts, the world step and the bikes' own step.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "track/shape_file.h"
#include "race/session.h"
#include "track/terrain.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class WorldTick : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        shape_cache_clear();
        ASSERT_TRUE(physics_world_create());
        messages_ = g_physics.message_count;
        clear_racer_slots();
        g_session.tick = 0;
        g_session.terrain = &ground_;
    }
    void TearDown() override {
        EXPECT_EQ(g_physics.message_count, messages_) << "ODE reported problems";
        for (int i = 0; i < MAX_RACERS; i++) {
            free_bike(g_session.bike[i]);
            g_session.bike[i] = nullptr;
        }
        g_session.terrain = nullptr;
        physics_world_destroy();
        shape_cache_clear();
    }
    // A bike in the slot, its wheels just above the ground at (x, z).
    Bike *put(int slot, int kind, float x, float z) {
        Bike *b = load_bike("yz250f(2009)", slot, "1", nullptr, nullptr, nullptr, nullptr);
        const float at[3] = {x, 10.1f, z};
        move_bike(b, at);
        g_session.bike[slot] = b;
        g_session.kind[slot] = kind;
        g_session.racer_count = slot + 1;
        return b;
    }
    // Flat ground at height 10 over 160 ft.
    Ground flat_{6, 1.25f, [](double, double) { return 10.0; }};
    Terrain &ground_ = flat_.t;
    int messages_ = 0;
};

double frame_height(const Bike *b) {
    return dBodyGetPosition(b->body[BODY_FRAME])[1];
}

TEST_F(WorldTick, RidersRestOnTheGroundAndRemoteBikesTakeNoContacts) {
    Bike *robot = put(0, RACER_ROBOT, 40, 40);
    Bike *remote = put(1, RACER_REMOTE, 100, 100);
    double rest = 0;
    for (int t = 0; t < 384; t++) {
        world_tick();
        if (t == 255) rest = frame_height(robot);
    }
    EXPECT_EQ(g_session.tick, 384);
    // The bike code sees the tick being run: tick 384's bike step fills the rider velocity
    // ring's slot of 384, not that of 385.
    memset(robot->rider_velocity_ring, 0, sizeof robot->rider_velocity_ring);
    dBodySetLinearVel(robot->body[BODY_RIDER], 0, 7, 0);
    world_tick();
    EXPECT_NE(robot->rider_velocity_ring[384 & 3][1], 0.0f);
    EXPECT_EQ(robot->rider_velocity_ring[385 & 3][1], 0.0f);
    EXPECT_GT(robot->front_contact.depth, 0);
    EXPECT_GT(robot->rear_contact.depth, 0);
    EXPECT_TRUE(robot->touched_ground);
    EXPECT_NEAR(frame_height(robot), rest, 1e-3) << "the resting bike does not drift";
    EXPECT_GT(frame_height(robot), 10.5);
    // A remote bike is moved from outside; here nothing moves it, and it is not simulated:
    // it makes no ground contacts (the roost step only looks up where its wheels touch).
    EXPECT_FALSE(remote->touched_ground);
}

// Two bikes built half a foot apart overlap almost everywhere: the world tick's pair
// contacts push them apart (tire grip and their lean slow it), never pull them together.
TEST_F(WorldTick, OverlappingBikesAreEasedApart) {
    Bike *a = put(0, RACER_ROBOT, 40, 40);
    Bike *b = put(1, RACER_LOCAL, 40.5f, 40);
    g_contact_stats = ContactStats{};
    for (int t = 0; t < 64; t++) world_tick();
    EXPECT_GT(g_contact_stats.pair_joints, 0);
    double gap =
        dBodyGetPosition(b->body[BODY_FRAME])[0] - dBodyGetPosition(a->body[BODY_FRAME])[0];
    EXPECT_GT(gap, 0.65);
    EXPECT_EQ(a->last_bike_contact_tick, 63);
}

} // namespace
