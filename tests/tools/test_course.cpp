// Laps ridden by the course follower: gate passages, lap times and a cut section, on a
// fixture track (the proving ground's ground with an oval course of our own) and on
// rabbithill.
#include "bike/bike.h"
#include "bike_fixture.h"
#include "race/timing.h"
#include "ride.h"
#include "track/track.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An oval round the middle of the flat proving ground: semi-axes 200 ft (x) and 150 ft
// (z), ridden anticlockwise seen from above, with eight gates on it.
const double kCx = 1024, kCz = 1024, kAx = 200, kAz = 150;
const int kGates = 8;

void oval_point(double u, double *x, double *z) {
    *x = kCx + kAx * std::cos(u);
    *z = kCz - kAz * std::sin(u);
}

void copy_file(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    ASSERT_TRUE(in.good() || in.eof()) << from;
}

// Writes the fixture track into a fresh folder: the proving ground's files, the gates
// (checkpoint k at angle 2 pi k / 8, facing along the oval), and a centreline that follows
// the oval, or with cut set, takes a straight chord from just past checkpoint 2 to just
// before checkpoint 5 across the infield.
std::string make_oval_track(int cut) {
    char tmpl[] = "/tmp/sk_oval_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string src = std::string(SK_GAME_DIR) + "/proving/";
    for (const char *name : {"terrain.hf.gz", "tilemap.gz", "tileinfo", "shadingx2.ppm.gz"})
        copy_file(src + name, dir + "/" + name);
    FILE *f = fopen((dir + "/timing_gates").c_str(), "w");
    fprintf(f, "checkpoints:\n");
    for (int k = 0; k < kGates; k++) {
        double u = 2 * M_PI * k / kGates, x, z;
        oval_point(u, &x, &z);
        // Direction of travel: d/du of the oval point.
        double dx = -kAx * std::sin(u), dz = -kAz * std::cos(u), len = std::hypot(dx, dz);
        fprintf(f, "30 [%f 0 %f] [%f 0 %f]\n", x, z, dx / len, dz / len);
    }
    fprintf(f, "firstlap:\n1 2 3 4 5 6 7 0\nnormallap:\n1 2 3 4 5 6 7 0\n");
    fclose(f);
    f = fopen((dir + "/centreline").c_str(), "w");
    fprintf(f, "# course centreline: x y z per point\n");
    // Start a little before gate 0, so that the ride begins on the line.
    double u0 = -0.15;
    double cut_from = 2 * M_PI * 2.3 / kGates, cut_to = 2 * M_PI * 4.7 / kGates;
    for (int k = 0; k < 400; k++) {
        double u = u0 + 2 * M_PI * k / 400, x, z;
        if (cut && u > cut_from && u < cut_to) {
            double ax, az, bx, bz, w = (u - cut_from) / (cut_to - cut_from);
            oval_point(cut_from, &ax, &az);
            oval_point(cut_to, &bx, &bz);
            x = ax + (bx - ax) * w, z = az + (bz - az) * w;
        } else {
            oval_point(u, &x, &z);
        }
        fprintf(f, "%.3f 0 %.3f\n", x, z);
    }
    fclose(f);
    return dir;
}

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
    ride_lap(make_oval_track(0), &ride);
    const TrackTiming *timing = &ride.track->timing;
    EXPECT_EQ(laps_completed(ride.bike, timing), 1);
    ASSERT_EQ(ride.passages.size(), (size_t)kGates);
    for (int g = 0; g < kGates; g++) {
        SCOPED_TRACE(g);
        EXPECT_EQ(ride.passages[(size_t)g].gate, g);
        EXPECT_EQ(ride.passages[(size_t)g].checkpoint, (g + 1) % kGates);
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
    ride_lap(make_oval_track(1), &ride);
    const TrackTiming *timing = &ride.track->timing;
    EXPECT_EQ(laps_completed(ride.bike, timing), 1) << "the lap end cannot be skipped";
    // Checkpoints 3 and 4 (gate indices 2 and 3: lap 1 starts at checkpoint 1) lie on the
    // arc the chord cuts off.
    for (int g = 0; g < kGates; g++) {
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

// The generated start track: from the first start slot the follower completes a lap with
// every gate taken in order (none skipped) and a lap time.
TEST_F(CourseTest, FollowerCompletesARabbithillLapThroughEveryGate) {
    Ride ride;
    ride_lap("rabbithill", &ride);
    const TrackTiming *timing = &ride.track->timing;
    ASSERT_EQ(laps_completed(ride.bike, timing), 1);
    ASSERT_EQ((int)ride.passages.size(), timing->first_count);
    for (int g = 0; g < timing->first_count; g++) {
        SCOPED_TRACE(g);
        EXPECT_EQ(ride.passages[(size_t)g].gate, g);
        EXPECT_GT(ride.passages[(size_t)g].tick, 0);
    }
    double lap = ride.passages.back().lap_seconds;
    EXPECT_GT(lap, 60) << "a 5300 ft lap with jumps and turns";
    EXPECT_LT(lap, 240);
    ride_end(&ride);
}

} // namespace
