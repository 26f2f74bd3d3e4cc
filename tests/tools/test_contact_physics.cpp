// Tires on the ground through the ride core: a dropped bike coming to rest, a pushed bike
// rolling out on its rolling resistance and falling over, and grip deciding how far a
// falling bike slides.
#include "bike_fixture.h"
#include "track_fixture.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "ride.h"
#include "track/terrain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ContactPhysics : public TrackRideTest {};

// Normal physics without the dab: nothing but the steering assists keeps the bike up, and
// those only while the front wheel rolls.
RideSetup free_bike_setup(double heading, double speed, double seconds) {
    RideSetup s;
    s.heading = heading;
    s.speed = speed;
    s.seconds = seconds;
    s.bike.arcade = 0;
    s.bike.dab_when_stopped = 0;
    s.controls[RIDE_CLUTCH_LEVER] = 1; // pulled in: the wheel is free of the engine
    return s;
}

struct Rows {
    std::vector<RideRow> rows;
    double total_mass = 0;
};

// Runs a ride with an optional roll nudge at the start; every tick is a row.
int ride(const RideSetup &setup, Terrain *t, double nudge, Rows *out, std::string *err) {
    Ride r;
    if (!ride_start(&r, setup, t, err)) return 0;
    out->total_mass = r.bike->total_mass;
    // Rolled about the frame's forward axis, as a push that is not quite straight would.
    dBodyID frame = r.bike->body[BODY_FRAME];
    if (nudge != 0)
        add_rigid_spin(r.bike, body_axis(frame, 0, 0, -1) * nudge, body_position(frame));
    int ok = ride_run(&r, ride_collect_row, &out->rows);
    if (ride_ode_messages(&r) != 0) {
        *err = "ODE reported problems";
        ok = 0;
    }
    ride_end(&r);
    return ok;
}

const RideRow &at(const Rows &r, double t) {
    size_t i = (size_t)ride_ticks(t);
    return r.rows[i < r.rows.size() ? i : r.rows.size() - 1];
}

// Dropped onto flat ground, and onto the sloping start area of rabbithill with the brakes
// on, a foot down and arcade physics (the game's default setup), the bike settles on both tires
// within three seconds and then stays put: the tires' and the suspension's sag do not creep. (A
// bike standing alone is balanced on a knife edge; on the slope it starts to tip after a few
// seconds.)
TEST_F(ContactPhysics, DroppedBikeComesToRestOnBothTires) {
    struct Case {
        const char *what;
        Terrain *const *t;
        double x, z, heading, brakes;
        int dab;
    } cases[] = {
        {"proving", &proving_, 1024, 1024, 0.5, 0, 0},
        {"rabbithill start", &rabbithill_, 290, 1150, -M_PI / 2, 1, 1},
    };
    for (const Case &c : cases) {
        RideSetup s = free_bike_setup(c.heading, 0, 6);
        s.place_given = 1, s.x = c.x, s.z = c.z;
        s.controls[RIDE_FRONT_BRAKE] = s.controls[RIDE_REAR_BRAKE] = (float)c.brakes;
        s.bike.dab_when_stopped = s.bike.arcade = c.dab;
        Rows out;
        std::string err;
        ASSERT_TRUE(ride(s, *c.t, 0, &out, &err)) << c.what << ": " << err;
        const RideRow &settled = at(out, 3), &end = at(out, 6);
        EXPECT_LT(at(out, 0.5).y, out.rows[0].y) << c.what << ": it dropped";
        for (const RideRow *r : {&settled, &end}) {
            EXPECT_TRUE(r->front_contact && r->rear_contact) << c.what << " at " << r->t;
            EXPECT_GT(r->front_depth, 0.05) << c.what;
            EXPECT_LT(r->front_depth, 0.2) << c.what;
            // Sagged, neither topped out nor bottomed.
            EXPECT_LT(r->fork, -0.05) << c.what;
            EXPECT_GT(r->fork, -0.6) << c.what;
            EXPECT_LT(r->swingarm, -0.02) << c.what;
            EXPECT_FALSE(r->crashed) << c.what;
        }
        EXPECT_NEAR(end.y, settled.y, 2e-3) << c.what;
        EXPECT_NEAR(end.x, settled.x, 2e-3) << c.what;
        EXPECT_NEAR(end.z, settled.z, 2e-3) << c.what;
        EXPECT_NEAR(end.fork, settled.fork, 2e-3) << c.what;
        EXPECT_NEAR(end.swingarm, settled.swingarm, 2e-3) << c.what;
        EXPECT_NEAR(end.front_depth, settled.front_depth, 1e-3) << c.what;
        EXPECT_NEAR(end.rear_depth, settled.rear_depth, 1e-3) << c.what;
        EXPECT_LT(std::fabs(end.lean), 0.01) << c.what;
    }
}

// Pushed at 20 ft/s with the clutch pulled in, the bike rolls upright on its assists and
// slows at the rate its two tires' rolling resistance gives, until it is too slow to be
// held up and falls over.
TEST_F(ContactPhysics, PushedBikeRollsOutOnRollingResistanceAndFallsOver) {
    Rows out;
    std::string err;
    ASSERT_TRUE(ride(free_bike_setup(0.5, 20, 14), proving_, 0.05, &out, &err)) << err;
    const RideRow &a = at(out, 1), &b = at(out, 6);
    // Above 1 ft/s the resistance of each tire is fixed by its compression.
    const Tile &tile = proving_->tiles[0];
    double resistance = 0;
    for (double depth : {a.front_depth, a.rear_depth}) {
        float low, high;
        tile_roll_resist(&tile, 10, &low, &high);
        double share = std::fmin(1, depth / 0.333333);
        resistance += low + (high - low) * share;
    }
    double expected = resistance / out.total_mass, measured = (a.speed - b.speed) / (b.t - a.t);
    EXPECT_NEAR(measured, expected, 0.1 * expected);
    for (double t = 0.5; t < 6; t += 0.5) {
        EXPECT_LT(std::fabs(at(out, t).lean), 0.05) << t;
        EXPECT_TRUE(at(out, t).front_contact && at(out, t).rear_contact) << t;
        EXPECT_LT(at(out, t + 0.5).speed, at(out, t).speed) << t;
    }
    const RideRow &end = out.rows.back();
    EXPECT_GT(std::fabs(end.lean), 1.2) << "lying on its side";
    EXPECT_LT(std::fabs(end.speed), 0.05);
}

// Without the assists the pushed bike falls at once and slides on: on ground of less grip
// its tires slip faster and it comes to rest farther along.
TEST_F(ContactPhysics, LessGripLetsAFallingBikeSlideFurther) {
    double travel[2], slip[2];
    const double scale[2] = {1.0, 0.3};
    for (int k = 0; k < 2; k++) {
        Terrain copy = *proving_; // the same ground, with its own surface table
        for (int i = 0; i < copy.tile_count; i++)
            for (FrictionPoint &f : copy.tiles[i].friction) f.coefficient *= (float)scale[k];
        RideSetup s = free_bike_setup(0.5, 20, 4);
        s.bike.leveling = s.bike.roll_damping = s.bike.steering_strength = 0;
        Rows out;
        std::string err;
        ASSERT_TRUE(ride(s, &copy, 0.05, &out, &err)) << err;
        const RideRow &start = out.rows.front(), &end = out.rows.back();
        EXPECT_GT(std::fabs(at(out, 2.5).lean), 1.2) << scale[k] << ": fallen";
        EXPECT_LT(std::fabs(end.speed), 0.05) << scale[k];
        travel[k] = std::hypot(end.x - start.x, end.z - start.z);
        slip[k] = 0;
        for (const RideRow &r : out.rows) slip[k] = std::fmax(slip[k], r.front_slip);
    }
    EXPECT_GT(travel[1], travel[0] + 0.5);
    EXPECT_GT(slip[1], slip[0]);
}

} // namespace
