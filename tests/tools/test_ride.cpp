// The ride core in-process on the generated tracks: placement on the ground, the heading
// convention, the row timing, the scripted and constant controls, a dropped bike coming to
// rest on both tires, rides that cannot start, and a ride of the tool against the game's
// own world tick.
#include "track_fixture.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "race/session.h"
#include "ride.h"
#include "sim_process.h"
#include "track/track.h"
#include "track/track_load.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const double kPi = 3.14159265358979323846;

class RideTest : public TrackRideTest {};

double wheel_depth(const Terrain *t, const WheelContact &w) {
    GroundHit hit;
    return find_wheel_contact(t, &w, &hit) ? hit.depth : 0;
}

double angle_difference(double a, double b) {
    return std::remainder(a - b, 2 * kPi);
}

// On flat and on hilly ground, at several headings, the tires are set on the ground:
// neither cutting in nor floating more than one lift step above it.
TEST_F(RideTest, PlacementRestsTheTiresOnTheGround) {
    struct Case {
        Terrain *const *terrain;
        double x, z, heading;
    } cases[] = {
        {&proving_, 1024, 1024, 0},    {&proving_, 300, 1700, 2.2},
        {&rabbithill_, 640, 640, 0},   {&rabbithill_, 400, 900, -1.3},
        {&rabbithill_, 900, 300, 3.0}, {&rabbithill_, 200, 200, kPi / 2},
    };
    for (const Case &c : cases) {
        const Terrain *t = *c.terrain;
        RideSetup setup;
        setup.place_given = 1, setup.x = c.x, setup.z = c.z, setup.heading = c.heading;
        Ride ride;
        std::string err;
        ASSERT_TRUE(ride_start(&ride, setup, *c.terrain, &err)) << err;
        Bike *b = ride.bike;
        RideRow r = ride_row(&ride);
        EXPECT_NEAR(r.x, c.x, 1e-4);
        EXPECT_NEAR(r.z, c.z, 1e-4);
        EXPECT_NEAR(angle_difference(r.heading, c.heading), 0, 1e-5) << c.heading;
        EXPECT_NEAR(r.lean, 0, 1e-5);
        double front = wheel_depth(t, b->front_contact), rear = wheel_depth(t, b->rear_contact);
        EXPECT_LE(front, 0.0100001) << c.x << "," << c.z;
        EXPECT_LE(rear, 0.0100001) << c.x << "," << c.z;
        // 0.3 ft lower, something must cut in: the bike was not left in the air.
        const float down[3] = {0, -0.3f, 0};
        move_bike(b, down);
        EXPECT_GT(std::max(wheel_depth(t, b->front_contact), wheel_depth(t, b->rear_contact)), 0.01)
            << c.x << "," << c.z;
        ride_end(&ride);
    }
}

// Heading h faces (-sin h, 0, -cos h); a launched bike starts with every body at its
// speed, the tires rolling (their lowest points standing still), and moves that way.
TEST_F(RideTest, LaunchedBikeMovesAlongItsHeading) {
    for (double heading : {0.0, kPi / 2, -kPi / 2, 2.5}) {
        RideSetup setup;
        setup.heading = heading;
        setup.speed = 15;
        setup.seconds = 0.5;
        Ride ride;
        std::string err;
        ASSERT_TRUE(ride_start(&ride, setup, proving_, &err)) << err;
        const Bike *bike = ride.bike;
        V3 forward = {-std::sin(heading), 0, -std::cos(heading)};
        for (int i = 0; i < BIKE_BODY_COUNT; i++) {
            V3 v = v3(dBodyGetLinearVel(bike->body[i]));
            EXPECT_NEAR(length(v - forward * 15), 0, 1e-6) << heading << " body " << i;
        }
        for (const WheelContact *w : {&bike->front_contact, &bike->rear_contact}) {
            V3 c = body_position(w->body);
            dVector3 v;
            dBodyGetPointVel(w->body, c.x, c.y - w->ring_radius - w->section_radius, c.z, v);
            EXPECT_NEAR(length(v3(v)), 0, 1e-4) << heading;
        }
        std::vector<RideRow> rows;
        ride_run(&ride, ride_collect_row, &rows);
        EXPECT_EQ(ride_ode_messages(&ride), 0);
        ride_end(&ride);
        const RideRow &a = rows.front(), &b = rows.back();
        EXPECT_DOUBLE_EQ(a.speed, 15);
        double dx = b.x - a.x, dz = b.z - a.z, run = std::hypot(dx, dz);
        EXPECT_GT(run, 6) << heading;
        EXPECT_LT(run, 7.6) << heading;
        EXPECT_NEAR(dx / run, forward.x, 0.01) << heading;
        EXPECT_NEAR(dz / run, forward.z, 0.01) << heading;
        EXPECT_GT(b.speed, 10) << heading;
    }
}

// A row at tick 0 and at every multiple of the interval, the last one included.
TEST_F(RideTest, RowsFollowTheDurationAndInterval) {
    struct Case {
        double seconds;
        int every, rows;
    } cases[] = {{1, 1, 129},   {1, 16, 9}, {1, 38, 4},  {2, 128, 3},
                 {1.5, 100, 2}, {0, 5, 1},  {0.25, 7, 5}};
    for (const Case &c : cases) {
        RideSetup setup;
        setup.seconds = c.seconds;
        setup.every = c.every;
        std::vector<RideRow> rows;
        std::string err;
        ASSERT_TRUE(run_ride(setup, proving_, &rows, &err)) << err;
        ASSERT_EQ((int)rows.size(), c.rows) << c.seconds << " s every " << c.every;
        for (size_t k = 0; k < rows.size(); k++)
            EXPECT_DOUBLE_EQ(rows[k].t, k * c.every * kTickSeconds);
    }
}

// Script events take effect at their tick and hold; constant controls hold until a script
// line changes them; the clutch lever is the complement of the bike's clutch.
TEST_F(RideTest, ControlsReachTheBikeAtTheirTime) {
    RideSetup setup;
    setup.seconds = 2;
    setup.controls[RIDE_REAR_BRAKE] = 0.5f;
    setup.controls[RIDE_CLUTCH_LEVER] = 0.75f;
    std::string err;
    ASSERT_TRUE(control_script_parse("0.5 steer=-0.25 front-brake=1\n1 clutch=0 rear-brake=0\n"
                                     "1 steer=0.5\n",
                                     "test", &setup.script, &err))
        << err;
    Ride ride;
    ASSERT_TRUE(ride_start(&ride, setup, proving_, &err)) << err;
    for (int tick = 0; tick <= 256; tick++) {
        ride_apply_controls(&ride);
        const Bike *b = ride.bike;
        double t = tick * kTickSeconds;
        EXPECT_EQ(b->steer, t < 0.5 ? 0 : t < 1 ? -0.25f : 0.5f) << t;
        EXPECT_EQ(b->front_brake, t < 0.5 ? 0 : 1) << t;
        EXPECT_EQ(b->rear_brake, t < 1 ? 0.5f : 0) << t;
        EXPECT_EQ(b->clutch, t < 1 ? 0.25f : 1) << t;
        RideRow r = ride_row(&ride);
        EXPECT_EQ(r.clutch_lever, t < 1 ? 0.75 : 0) << t;
        if (tick < 256) ride_step(&ride);
    }
    EXPECT_EQ(ride_ode_messages(&ride), 0);
    ride_end(&ride);
}

// gear=N selects at its tick and then leaves the gearbox alone; a shift event is one tick
// of the shift input, so events on neighbouring ticks shift once and events two ticks
// apart twice; a gear past the model's top selects its top.
TEST_F(RideTest, GearAndShiftEventsReachTheGearbox) {
    RideSetup setup;
    setup.model = "yz250f(2009)"; // five gears
    setup.seconds = 1.5;
    setup.controls[RIDE_GEAR] = 2;
    setup.controls[RIDE_CLUTCH_LEVER] = 1;
    std::string err;
    ASSERT_TRUE(control_script_parse("0.25 shift=1\n0.2578125 shift=1\n0.5 shift=+1\n"
                                     "0.515625 shift=1\n0.75 gear=6\n1 shift=-1\n1.25 gear=1\n",
                                     "test", &setup.script, &err))
        << err;
    struct Expect {
        double from;
        int gear, last_shift;
    } expect[] = {{0, 2, 0},    {0.25, 3, 1},      {0.2578125, 3, 1}, {0.265625, 3, 0},
                  {0.5, 4, 1},  {0.5078125, 4, 0}, {0.515625, 5, 1},  {0.5234375, 5, 0},
                  {0.75, 5, 0}, {1, 4, -1},        {1.0078125, 4, 0}, {1.25, 1, 0}};
    Ride ride;
    ASSERT_TRUE(ride_start(&ride, setup, proving_, &err)) << err;
    for (int tick = 0; tick <= ride.ticks; tick++) {
        ride_apply_controls(&ride);
        ride_apply_controls(&ride); // twice in a tick: no second shift
        double t = tick * kTickSeconds;
        const Expect *e = expect;
        for (const Expect &x : expect)
            if (t >= x.from) e = &x;
        EXPECT_EQ(ride_row(&ride).gear, e->gear) << t;
        EXPECT_EQ(ride.bike->last_shift, e->last_shift) << t;
        if (tick < ride.ticks) ride_step(&ride);
    }
    ride_end(&ride);
}

// Automatic shifting, when asked for, takes over from the selected gear.
TEST_F(RideTest, AutomaticShiftingChangesTheSelectedGear) {
    for (int automatic : {0, 1}) {
        RideSetup setup;
        setup.seconds = 6;
        setup.every = ride_ticks(6);
        setup.hold_upright = 1;
        setup.controls[RIDE_THROTTLE] = 1;
        setup.controls[RIDE_GEAR] = 2;
        setup.bike.auto_shift = automatic;
        std::vector<RideRow> rows;
        std::string err;
        ASSERT_TRUE(run_ride(setup, proving_, &rows, &err)) << err;
        EXPECT_EQ(rows.front().gear, 2);
        if (automatic)
            EXPECT_GE(rows.back().gear, 4);
        else
            EXPECT_EQ(rows.back().gear, 2);
    }
}

// The setup reaches the bike through apply_setup: each adjustment at an end of its range
// moves the value it drives there, and the switches set their flags.
TEST_F(RideTest, SetupAdjustmentsReachTheBike) {
    const BikeInfo &in = *default_bike_info();
    struct Case {
        const char *what;
        void (*change)(BikeSetup *s);
        double (*read)(const Bike *b);
        double expect;
    } cases[] = {
        {"fork spring", [](BikeSetup *s) { s->fork_spring_rate = 100; },
         [](const Bike *b) { return (double)b->fork_k; }, in.fork_spring_max},
        {"fork preload", [](BikeSetup *s) { s->fork_preload = 0; },
         [](const Bike *b) { return (double)b->fork_preload; }, in.fork_preload_min},
        {"fork oil", [](BikeSetup *s) { s->fork_oil_level = 100; },
         [](const Bike *b) { return (double)b->fork_gap; }, in.fork_air_gap_max_oil},
        {"fork compression", [](BikeSetup *s) { s->fork_compression = 0; },
         [](const Bike *b) { return (double)b->fork_comp; }, 0.5 * in.fork_compression_damping},
        {"fork rebound", [](BikeSetup *s) { s->fork_rebound = 100; },
         [](const Bike *b) { return (double)b->fork_reb; }, 1.5 * in.fork_rebound_damping},
        {"shock spring", [](BikeSetup *s) { s->shock_spring_rate = 0; },
         [](const Bike *b) { return (double)b->shock_k; }, in.shock_spring_min},
        {"shock preload", [](BikeSetup *s) { s->shock_preload = 100; },
         [](const Bike *b) { return (double)b->shock_preload; }, in.shock_preload_max},
        {"shock compression", [](BikeSetup *s) { s->shock_compression = 100; },
         [](const Bike *b) { return (double)b->shock_comp; }, 1.5 * in.shock_compression_damping},
        {"shock rebound", [](BikeSetup *s) { s->shock_rebound = 0; },
         [](const Bike *b) { return (double)b->shock_reb; }, 0.5 * in.shock_rebound_damping},
        {"sprockets", [](BikeSetup *s) { s->front_sprocket = -2, s->rear_sprocket = 2; },
         [](const Bike *b) { return (double)b->final_ratio; },
         (in.rear_sprocket + 2) / (in.front_sprocket - 2)},
        {"rider springs", [](BikeSetup *s) { s->rider_vertical_spring = 100; },
         [](const Bike *b) { return (double)b->rider_vertical_spring; }, 1},
        {"rider damping", [](BikeSetup *s) { s->rider_forward_damping = 0; },
         [](const Bike *b) { return (double)b->rider_forward_damping; }, 0},
        {"rider mass", [](BikeSetup *s) { s->rider_mass_distribution = 0.5f; },
         [](const Bike *b) { return (double)b->rider_mass_distribution; }, 0.5},
        {"automatic shifting", [](BikeSetup *s) { s->auto_shift = 1; },
         [](const Bike *b) { return (double)bike_flag(b, BIKE_AUTO_SHIFT); }, 1},
        {"front anti-lock off", [](BikeSetup *s) { s->front_antilock = 0; },
         [](const Bike *b) { return (double)bike_flag(b, BIKE_FRONT_ANTILOCK); }, 0},
        {"rear anti-lock", [](BikeSetup *s) { s->rear_antilock = 1; },
         [](const Bike *b) { return (double)bike_flag(b, BIKE_REAR_ANTILOCK); }, 1},
        {"stop wheelies", [](BikeSetup *s) { s->stop_wheelies = STOP_WHEELIES_YES; },
         [](const Bike *b) {
             return (double)bike_flag(b, BIKE_STOP_WHEELIES_POWER | BIKE_STOP_WHEELIES_BRAKE);
         },
         1},
    };
    for (const Case &c : cases) {
        RideSetup setup;
        setup.seconds = 0;
        Ride ride;
        std::string err;
        ASSERT_TRUE(ride_start(&ride, setup, proving_, &err)) << err;
        double before = c.read(ride.bike);
        ride_end(&ride);
        c.change(&setup.bike);
        ASSERT_TRUE(ride_start(&ride, setup, proving_, &err)) << err;
        EXPECT_NEAR(c.read(ride.bike), c.expect, 1e-5) << c.what;
        EXPECT_NE(before, c.read(ride.bike)) << c.what << ": the default must differ";
        ride_end(&ride);
    }
}

// Dropped on the proving ground, a bike lands on both tires and comes to rest where it
// was put, upright and not crashed.
TEST_F(RideTest, DroppedBikeComesToRestOnBothTires) {
    for (const char *model : {"", "crf450(2011)", "cr125", "rs50yz"}) {
        RideSetup setup;
        setup.model = model;
        setup.seconds = 3;
        setup.every = 64;
        std::vector<RideRow> rows;
        std::string err;
        ASSERT_TRUE(run_ride(setup, proving_, &rows, &err)) << err;
        const RideRow &end = rows.back(), &before = rows[rows.size() - 2];
        EXPECT_TRUE(end.front_contact) << model;
        EXPECT_TRUE(end.rear_contact) << model;
        EXPECT_FALSE(end.crashed) << model;
        EXPECT_NEAR(end.y, before.y, 0.01) << "still settling";
        EXPECT_LT(std::fabs(end.speed), 0.05);
        EXPECT_NEAR(end.x, 1024, 0.5);
        EXPECT_NEAR(end.z, 1024, 0.5);
        EXPECT_LT(std::fabs(end.lean), 0.05);
        EXPECT_LT(end.y, rows.front().y) << "it should have come down";
    }
}

// Several bikes share one session tick: each lands on its own tires where it was put
// (within the 1.5 s before a bike left standing without a rider's balance tips over).
TEST_F(RideTest, SessionTickStepsSeveralBikes) {
    ASSERT_TRUE(physics_world_create());
    Bike *bikes[3];
    for (int k = 0; k < 3; k++) {
        bikes[k] = load_bike("yz250f(2009)", k, "1", nullptr, nullptr, nullptr, nullptr);
        place_bike(bikes[k], proving_, 900 + 20 * k, 1000, 0.5 * k);
    }
    int messages = g_physics.message_count;
    if (g_track.loaded) unload_track(&g_track);
    session_adopt_bikes(bikes, 3, proving_);
    g_session.tick = 0;
    for (int tick = 0; tick < 192; tick++) world_tick_core();
    session_release_bikes();
    for (int k = 0; k < 3; k++) {
        Bike *b = bikes[k];
        V3 p = body_position(b->body[BODY_FRAME]);
        EXPECT_NEAR(p.x, 900 + 20 * k, 0.25);
        EXPECT_NEAR(p.z, 1000, 0.25);
        EXPECT_GT(b->front_contact.depth, 0);
        EXPECT_GT(b->rear_contact.depth, 0);
        free_bike(b);
    }
    EXPECT_EQ(g_physics.message_count, messages);
}

// A ride is a one-bike session on the game's tick: skarvex-sim ride and the same bike,
// controls and track ticked here through world_tick (every step of the game's tick, the
// network, demo and time-trial steps doing nothing offline) write the same telemetry to
// the byte. The course follower, automatic shifting and the gates of rabbithill exercise
// what reads the tick: the gate ticks, the shift checks, the contacts and the rider's ring.
TEST_F(RideTest, RideOfTheToolMatchesTheGamesWorldTick) {
    SimRun tool = run_sim({"ride", "--track", "rabbithill", "--follow-course", "--auto-shift",
                           "--seconds", "12", "--every", "8"});
    ASSERT_EQ(tool.status, 0) << tool.err;
    ASSERT_NE(tool.err.find("gate 0 (checkpoint"), std::string::npos)
        << "the ride should take gates:\n" << tool.err;

    RideSetup setup;
    setup.track = "rabbithill";
    setup.follow_course = 1;
    setup.bike.auto_shift = 1;
    setup.seconds = 12;
    setup.every = 8;
    Ride ride;
    std::string err;
    ASSERT_TRUE(ride_start(&ride, setup, nullptr, &err)) << err;
    std::string csv = ride_csv_header();
    for (;;) {
        ride_apply_controls(&ride);
        if (ride.tick % setup.every == 0) csv += ride_csv_line(ride_row(&ride));
        if (ride.tick >= ride.ticks) break;
        world_tick();
        ride.tick++;
    }
    EXPECT_EQ(g_session.tick, ride.ticks) << "the session's clock is the ride's";
    EXPECT_GT(ride.bike->timing.gate_index, 0);
    EXPECT_EQ(ride_ode_messages(&ride), 0);
    ride_end(&ride);
    ASSERT_EQ(csv.size(), tool.out.size());
    EXPECT_TRUE(csv == tool.out) << "the first difference is at byte "
                                 << std::mismatch(csv.begin(), csv.end(), tool.out.begin()).first -
                                        csv.begin();
}

TEST_F(RideTest, RidesThatCannotStart) {
    struct Case {
        const char *track, *model;
        double x, z;
        const char *message;
    } cases[] = {
        {"proving", "no-such-bike", 100, 100, "unknown bike model 'no-such-bike'"},
        {"no-such-track", "", 100, 100, "can't load the track 'no-such-track'"},
        {"proving", "", -1, 100, "outside the terrain"},
        {"proving", "", 100, 2049, "outside the terrain"},
    };
    for (const Case &c : cases) {
        RideSetup setup;
        setup.track = c.track;
        setup.model = c.model;
        setup.place_given = 1, setup.x = c.x, setup.z = c.z;
        Ride ride;
        std::string err;
        EXPECT_FALSE(ride_start(&ride, setup, nullptr, &err)) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(ride.bike, nullptr);
        EXPECT_EQ(ride.terrain, nullptr);
    }
}

// The CSV text carries every row field under its column name.
TEST(RideCsv, HeaderAndLineMatchTheColumns) {
    RideRow r = {};
    r.t = 0.5, r.x = 12.25, r.gear = 3, r.rear_contact = 1, r.lean = -0.125;
    r.steer = -0.0;
    std::string header = ride_csv_header(), line = ride_csv_line(r);
    int count;
    const RideColumn *cols = ride_columns(&count);
    std::vector<std::string> names, values;
    for (std::string *s : {&header, &line}) {
        ASSERT_EQ(s->back(), '\n');
        std::vector<std::string> &out = s == &header ? names : values;
        size_t start = 0;
        for (size_t k = 0; k < s->size(); k++)
            if ((*s)[k] == ',' || (*s)[k] == '\n') {
                out.push_back(s->substr(start, k - start));
                start = k + 1;
            }
    }
    ASSERT_EQ((int)names.size(), count);
    ASSERT_EQ(values.size(), names.size());
    for (int k = 0; k < count; k++) {
        EXPECT_EQ(names[k], cols[k].name);
        EXPECT_DOUBLE_EQ(std::atof(values[k].c_str()), cols[k].value(r)) << names[k];
        if (cols[k].value(r) == 0) {
            EXPECT_NE(values[k][0], '-') << names[k];
        }
    }
    EXPECT_EQ(std::atof(values[1].c_str()), 12.25);
}

} // namespace
