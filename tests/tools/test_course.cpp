// Laps ridden by the course follower: gate passages, lap times and a cut section, on a
// fixture track (the proving ground's ground with an oval course of our own) and on the
// generated tracks.
#include "bike/bike.h"
#include "bike_fixture.h"
#include "course_follow.h"
#include "race/timing.h"
#include "ride.h"
#include "track/track.h"
#include "track_fixture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class CourseTest : public ::testing::Test {
  protected:
    void SetUp() override { point_data_folders(); }
    // One lap on the course follower from the centreline's first point.
    void ride_lap(const std::string &track, Ride *ride) {
        RideSetup setup;
        setup.track = track;
        setup.follow_course = 1;
        setup.laps = 1;
        setup.seconds = 240;
        std::string error;
        ASSERT_TRUE(ride_start(ride, setup, nullptr, &error)) << error;
        ride_run(ride, nullptr, nullptr);
    }
};

TEST_F(CourseTest, FollowerRidesTheOvalThroughEveryGateInOrder) {
    Ride ride;
    ride_lap(make_oval_track(0, 0), &ride);
    const TrackTiming *timing = &ride.track->timing;
    EXPECT_EQ(laps_completed(ride.bike, timing), 1);
    ASSERT_EQ(ride.passages.size(), (size_t)kOvalGates);
    for (int g = 0; g < kOvalGates; g++) {
        SCOPED_TRACE(g);
        EXPECT_EQ(ride.passages[(size_t)g].gate, g);
        EXPECT_EQ(ride.passages[(size_t)g].checkpoint, (g + 1) % kOvalGates);
        EXPECT_GT(ride.passages[(size_t)g].tick, g ? ride.passages[(size_t)g - 1].tick : 0);
    }
    // The lap from the start to the last gate: about one oval (~1110 ft) at riding speed.
    double lap = lap_time(ride.bike, timing, 1, 0);
    EXPECT_EQ(ride.passages.back().lap_seconds, lap);
    EXPECT_GT(lap, 15);
    EXPECT_LT(lap, 90);
    EXPECT_EQ(ride.bike->crash_timer, 0);
    ride_end(&ride);
}

TEST_F(CourseTest, ACutSectionLeavesItsGatesSkipped) {
    Ride ride;
    ride_lap(make_oval_track(1, 0), &ride);
    const TrackTiming *timing = &ride.track->timing;
    EXPECT_EQ(laps_completed(ride.bike, timing), 1) << "the lap end cannot be skipped";
    // Checkpoints 3 and 4 (gate indices 2 and 3: lap 1 starts at checkpoint 1) lie on the
    // arc the chord cuts off.
    for (int g = 0; g < kOvalGates; g++) {
        SCOPED_TRACE(g);
        if (g == 2 || g == 3)
            EXPECT_EQ(gate_tick(ride.bike, g), -1);
        else
            EXPECT_GT(gate_tick(ride.bike, g), 0);
    }
    int skipped = 0;
    for (const GatePassage &p : ride.passages) skipped += p.tick < 0;
    EXPECT_EQ(skipped, 2);
    ride_end(&ride);
}

} // namespace

namespace {

// The generated tracks: from the first start slot the follower completes a lap with every
// gate taken in order (none skipped) and a lap time: rabbithill's 5300 ft of hard-pack with
// jumps and turns, saltdunes' 5100 ft of deep sand, slower going, and ironbowl's short
// stadium lap of about 2200 ft.
TEST_F(CourseTest, FollowerCompletesALapOfEachTrackThroughEveryGate) {
    struct Case {
        const char *track;
        double lap_least, lap_most; // seconds
    } cases[] = {{"rabbithill", 60, 240}, {"saltdunes", 60, 240}, {"ironbowl", 25, 150}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.track);
        Ride ride;
        ride_lap(c.track, &ride);
        const TrackTiming *timing = &ride.track->timing;
        ASSERT_EQ(laps_completed(ride.bike, timing), 1);
        ASSERT_EQ((int)ride.passages.size(), timing->first_count);
        for (int g = 0; g < timing->first_count; g++) {
            SCOPED_TRACE(g);
            EXPECT_EQ(ride.passages[(size_t)g].gate, g);
            EXPECT_GT(ride.passages[(size_t)g].tick, 0);
        }
        double lap = ride.passages.back().lap_seconds;
        EXPECT_GT(lap, c.lap_least);
        EXPECT_LT(lap, c.lap_most);
        ride_end(&ride);
    }
}

// Counts the rider's falls, one per start of a crash.
int count_falls(const RideRow &row, void *context) {
    int *falls = (int *)context; // [0] falls, [1] crashed at the last row
    if (row.crashed && !falls[1]) falls[0]++;
    falls[1] = row.crashed != 0;
    return 1;
}

// Normal physics, with either steering the settings give: the lean controller of the
// Stability preset a player starts with, and the bare torque on the bars (direct steering,
// the assists' own defaults). Rabbithill's jumps, turns and whoops are ridden for a lap
// through every gate in order, the rider thrown off at most twice. Riding normal physics
// as the arcade follower does (its steering a lean target, the plan's speed over whoops,
// no hand on the pitch) falls about once every half minute here and never finishes a lap.
TEST_F(CourseTest, FollowerRidesALapOfRabbithillInNormalPhysics) {
    if (SK_SANITIZED) GTEST_SKIP() << "two rides of three to four minutes: normal build only";
    struct Case {
        const char *name;
        int preset; // 1: the Stability 100 preset; 0: the assists as a bike starts with them
    } cases[] = {{"lean controller", 1}, {"direct steering", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RideSetup setup;
        setup.track = "rabbithill";
        setup.follow_course = 1;
        setup.laps = 1;
        setup.seconds = 300;
        setup.bike.arcade = 0;
        if (c.preset) setup_stability(&setup.bike, 100, 0);
        Ride ride;
        std::string error;
        ASSERT_TRUE(ride_start(&ride, setup, nullptr, &error)) << error;
        int falls[2] = {0, 0};
        ride_run(&ride, count_falls, falls);
        const TrackTiming *timing = &ride.track->timing;
        EXPECT_EQ(laps_completed(ride.bike, timing), 1);
        EXPECT_EQ((int)ride.passages.size(), timing->first_count);
        for (size_t g = 0; g < ride.passages.size(); g++)
            EXPECT_GT(ride.passages[g].tick, 0) << "gate " << g << " was skipped";
        EXPECT_LE(falls[0], 2);
        printf("%s: lap %.1f s, %d fall(s)\n", c.name,
               ride.passages.empty() ? 0.0 : ride.passages.back().lap_seconds, falls[0]);
        ride_end(&ride);
    }
}

} // namespace

// The speed plan over a crest: a flat straight with one sharp crest takes the crest at
// the slowest speed from every place within reach of it, including between the points
// before it, and ignores it from far off.
TEST(CourseSpeedPlan, CrestAheadLimitsTheSpeedFromEveryPlaceBeforeIt) {
    std::vector<CentrePoint> line;
    for (int i = 0; i < 100; i++) line.push_back(CentrePoint{0, i == 50 ? 3.0 : 0.0, 6.0 * i});
    CourseFollower f;
    ASSERT_TRUE(course_follower_init(&f, line));
    double crest = f.distance[50];
    struct Case {
        double s;     // place along the course
        double ahead; // its distance to the crest
    } cases[] = {{crest, 0}, {crest - 1, 1}, {crest - 5, 5}, {crest - 6, 6}, {crest - 40, 40}};
    for (const Case &c : cases) {
        double most = std::sqrt(f.min_speed * f.min_speed + 2 * f.braking * c.ahead);
        EXPECT_NEAR(course_target_speed(&f, c.s), most, 1e-6) << "at " << c.s;
    }
    // Well before it (beyond 160 ft) and past it, the straight is taken at the top speed.
    EXPECT_DOUBLE_EQ(course_target_speed(&f, crest - 200), f.top_speed);
    EXPECT_DOUBLE_EQ(course_target_speed(&f, crest + 1), f.top_speed);
}
