// Racing lines from riding: sampling, the start check, offering at gates through the gate
// progress, robots' reports and the finish taper of a robot.
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike_fixture.h"
#include "race/session.h"
#include "race/timing.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Checkpoint k at x = 10 k on the z = 0 line, open towards +x. First lap: plain 0,
// timing-only 1, plain 2, plain 3 (the lap end); normal lap: plain 4, timing-only 5, plain 0.
TrackTiming gate_line() {
    TrackTiming t;
    t.checkpoint_count = 6;
    for (int k = 0; k < 6; k++) t.checkpoint[k] = Checkpoint{{10.0f * k, 5, 0}, {1, 0, 0}, 3};
    int first[] = {0, TIMING_ONLY_FLAG + 1, 2, 3};
    int normal[] = {4, TIMING_ONLY_FLAG + 5, 0};
    t.first_count = 4;
    t.normal_count = 3;
    for (int i = 0; i < 4; i++) t.first_lap[i] = first[i];
    for (int i = 0; i < 3; i++) t.normal_lap[i] = normal[i];
    t.first_real = 3;
    t.normal_real = 2;
    return t;
}

// Passes the bike's front wheel through checkpoint k at the tick.
int pass(Bike *b, const TrackTiming *t, int k, int tick) {
    return update_gate_progress_at(b, t, tick, 10.0f * k + 1, 0);
}

std::vector<LinePoint> points(float z, int n) {
    std::vector<LinePoint> p;
    for (int i = 0; i < n; i++) p.push_back(LinePoint{(float)i, 1, z, 20, 0});
    return p;
}

// A line stored in row `segment` of the table; returns its id.
int store_line(int segment, float z) {
    std::vector<LinePoint> p = points(z, 4);
    LineSlot *row = line_row(segment);
    int i = offer_line(row, 0, p.data(), 4, 0, 100, 200);
    return i >= 0 ? row[i].id : 0;
}

LineSlot *slot_with_id(int segment, int id) {
    LineSlot *row = line_row(segment);
    for (int i = 0; i < LINE_SLOTS; i++)
        if (row[i].count > 0 && row[i].id == id) return &row[i];
    return nullptr;
}

class Riding : public BikeWorld {
  protected:
    void SetUp() override {
        BikeWorld::SetUp();
        timing_ = gate_line();
        line_table_allocate(&timing_);
    }
    void TearDown() override {
        line_table_allocate(nullptr);
        BikeWorld::TearDown();
    }
    void set_velocity(Bike *b, float x, float y, float z) {
        dBodySetLinearVel(b->body[BODY_FRAME], x, y, z);
    }
    TrackTiming timing_;
};

TEST_F(Riding, HumansSampleEvery32TicksIntoTheirSegmentsList) {
    Bike *b = make("yz250f(2009)");
    b->personality = -1;
    set_velocity(b, 3, 0, 4);
    b->front_contact.depth = b->rear_contact.depth = 0;
    const dReal *p = dBodyGetPosition(b->body[BODY_FRAME]);
    record_lines(b, &timing_, 64, -1, 0, 0);
    record_lines(b, &timing_, 65, -1, 0, 0);
    ASSERT_EQ(b->line_samples[0].size(), 1u);
    const LinePoint &s = b->line_samples[0][0];
    EXPECT_FLOAT_EQ(s.x, (float)p[0]);
    EXPECT_FLOAT_EQ(s.y, (float)p[1]);
    EXPECT_FLOAT_EQ(s.z, (float)p[2]);
    EXPECT_FLOAT_EQ(s.speed, -5); // neither wheel touches: airborne
    EXPECT_FLOAT_EQ(s.lean, lean_angle(b->body[BODY_FRAME]));

    b->rear_contact.depth = 0.01f;
    record_lines(b, &timing_, 96, -1, 0, 0);
    ASSERT_EQ(b->line_samples[0].size(), 2u);
    EXPECT_FLOAT_EQ(b->line_samples[0][1].speed, 5);

    b->timing.gate_index = 1; // past gate 0: segment 1
    record_lines(b, &timing_, 128, -1, 0, 0);
    EXPECT_EQ(b->line_samples[0].size(), 2u);
    EXPECT_EQ(b->line_samples[1].size(), 1u);

    Bike *robot = make("yz250f(2009)");
    robot->personality = 1;
    record_lines(robot, &timing_, 128, -1, 0, 0);
    EXPECT_TRUE(robot->line_samples[0].empty() && robot->line_samples[1].empty());
}

TEST_F(Riding, StartCheckFailsTheRobotsLinesWhenItStops) {
    struct Case {
        int gate0_tick;      // when the gate ending the previous segment was passed
        int previous_failed; // that segment's line gets a failure too
    } cases[] = {{1200, 1}, {1100, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gate0_tick);
        clear_lines();
        Bike *b = make("yz250f(2009)");
        b->personality = 1;
        b->timing.gate_ticks = {c.gate0_tick, c.gate0_tick + 10};
        b->timing.gate_index = 2; // segment 1, after the timing-only gate 1
        int cur = store_line(1, 0), prev = store_line(0, 0);
        b->recent_line_ids[1] = cur;
        b->recent_line_ids[0] = prev;
        b->recent_line_ids[2] = 99;
        // Standing still, but only 2 s after the start: nothing yet.
        record_lines(b, &timing_, 1256, -1, 0, 1000);
        EXPECT_EQ(b->start_check, 0);
        record_lines(b, &timing_, 1257, -1, 0, 1000);
        EXPECT_EQ(b->start_check, 1);
        EXPECT_EQ(slot_with_id(1, cur)->failures, 0);
        record_lines(b, &timing_, 1258, -1, 0, 1000);
        EXPECT_EQ(b->start_check, 2);
        EXPECT_EQ(slot_with_id(1, cur)->failures, 1);
        EXPECT_EQ(slot_with_id(0, prev)->failures, c.previous_failed);
        for (int id : b->recent_line_ids) EXPECT_EQ(id, 0);
        record_lines(b, &timing_, 1259, -1, 0, 1000);
        EXPECT_EQ(b->start_check, 2);
        EXPECT_EQ(slot_with_id(1, cur)->failures, 1);
    }
    // A moving bike is no stopped bike.
    Bike *b = make("yz250f(2009)");
    set_velocity(b, 0, 0, 6);
    record_lines(b, &timing_, 5000, -1, 0, 1000);
    EXPECT_EQ(b->start_check, 0);
}

TEST_F(Riding, GatesOfferTheSegmentBeforeTheOneJustCompleted) {
    Bike rider; // controls only: the samples are put in by hand
    ASSERT_TRUE(pass(&rider, &timing_, 0, 100));
    rider.line_samples[1] = points(3, 5); // riding segment 1
    ASSERT_TRUE(pass(&rider, &timing_, 1, 150));
    ASSERT_TRUE(pass(&rider, &timing_, 2, 200)); // segment 2: too early to offer
    EXPECT_EQ(line_row(0)[0].count, 0);
    EXPECT_EQ(rider.line_samples[1].size(), 5u);
    EXPECT_TRUE(rider.line_samples[0].empty());
    rider.line_samples[0] = points(4, 2);
    ASSERT_TRUE(pass(&rider, &timing_, 3, 300)); // segment 1 offered with its two times
    const LineSlot &s = line_row(1)[0];
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.points[0].z, 3);
    EXPECT_EQ(s.rec_time1, 100); // gate 0 to gate 2
    EXPECT_EQ(s.rec_time2, 200); // gate 0 to gate 3
    EXPECT_TRUE(rider.line_samples[1].empty());
    EXPECT_EQ(rider.line_samples[0].size(), 2u);
    EXPECT_EQ(rider.line_gate_offset, 1);

    // Skipping the timing-only gate empties both lists and offers nothing over it.
    Bike skipper;
    ASSERT_TRUE(pass(&skipper, &timing_, 0, 100));
    skipper.line_samples[1] = points(7, 5);
    skipper.line_samples[0] = points(8, 5);
    ASSERT_TRUE(pass(&skipper, &timing_, 2, 200));
    EXPECT_EQ(skipper.line_gate_offset, 2);
    EXPECT_TRUE(skipper.line_samples[0].empty() && skipper.line_samples[1].empty());
    skipper.line_samples[1] = points(9, 5);
    ASSERT_TRUE(pass(&skipper, &timing_, 3, 300));
    EXPECT_EQ(line_row(1)[1].count, 0);
}

TEST_F(Riding, RobotsReportOnTheLineTheyUsed) {
    struct Case {
        const char *name;
        float side;  // the path's offset from the frame, ft
        float speed; // the frame's speed, ft/s (the path's is 20)
        int success;
    } cases[] = {
        {"on the path", 3.9f, 20, 1},
        {"too far off", 4.1f, 20, 0},
        {"much faster than the path", 0, 21.4f, 0},
        {"a little faster", 0, 21.3f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_lines();
        Bike *b = make("yz250f(2009)");
        b->personality = 2;
        set_velocity(b, c.speed, 0, 0);
        const dReal *p = dBodyGetPosition(b->body[BODY_FRAME]);
        for (int i = -1; i <= 1; i++)
            b->line_path.push_back(
                LinePoint{(float)p[0] + 5 * i, (float)p[1], (float)p[2] + c.side, 20, 0});
        b->look_ahead = 1;
        int used = store_line(1, 0), current = store_line(3, 0);
        b->recent_line_ids[1] = used;
        b->recent_line_ids[3] = current;
        // Gates 0 .. 3 passed; gate 3 ends segment 2 and starts segment 3.
        b->timing.gate_ticks = {1000, 1040, 1100, 1250};
        b->timing.gate_index = 4;
        record_lines(b, &timing_, 1250, 3, 1, 0);
        const LineSlot *u = slot_with_id(1, used);
        const LineSlot *f = slot_with_id(3, current);
        EXPECT_EQ(u->tests, c.success);
        EXPECT_EQ(f->failures, 1 - c.success);
        if (c.success) {
            EXPECT_EQ(u->best_time1, 100);
            EXPECT_EQ(u->best_time2, 250);
            EXPECT_EQ(u->sum_time1, 100);
            EXPECT_EQ(u->sum_time2, 250);
            EXPECT_EQ(b->recent_line_ids[3], current);
        } else {
            EXPECT_EQ(u->sum_time2, 0);
            for (int id : b->recent_line_ids) EXPECT_EQ(id, 0);
        }
    }
}

TEST_F(Riding, AFinishingRobotTapersItsPathButAHumanKeepsIt) {
    int saved = g_session.finishing_lap;
    g_session.finishing_lap = 1;
    for (int personality : {1, -1}) {
        SCOPED_TRACE(personality);
        Bike b;
        b.personality = personality;
        b.line_path = points(0, 5);
        b.look_ahead = 1;
        for (int k = 0; k < 4; k++) ASSERT_TRUE(pass(&b, &timing_, k, 100 + 50 * k));
        EXPECT_TRUE(b.timing.finished);
        float last = personality > 0 ? 20 * (0.25f + 0.75f / 4) : 20;
        EXPECT_FLOAT_EQ(b.line_path[4].speed, last);
        EXPECT_FLOAT_EQ(b.line_path[1].speed, 20);
    }
    g_session.finishing_lap = saved;
}

} // namespace
