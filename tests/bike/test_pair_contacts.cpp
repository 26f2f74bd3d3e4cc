// Bike against bike: bump timers over the part masks, joints that push apart, force mode,
// the remote test, the whole-bike early exit, and contact islands of at most two bikes.
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "track/shape_file.h"
#include "bike_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Fixture whose helpers place yz250f bikes at chosen offsets, set their forward speed and sum
// their forces and momenta, so each test can read how bike_pair_contacts changed the bodies.
class PairContacts : public BikeWorld {
  protected:
    // Every bike made here is the same model. Offsets are in feet, and bikes 0.3 or 0.6 ft apart
    // in x overlap in the tests below.
    Bike *bike_at(double dx, double dy, double dz) {
        Bike *b = make("yz250f(2009)");
        const float offset[3] = {(float)dx, (float)dy, (float)dz};
        move_bike(b, offset);
        return b;
    }
    // The distance from the front to the rear axle of a bike at rest, probed on a bike of
    // its own; every bike made so far is freed, so callers start with none.
    double wheelbase() {
        Bike *probe = make("yz250f(2009)");
        // The difference is positive because the front wheel lies at smaller z. The bike faces -z,
        // as set_frame_speed and the placement ahead at -base also assume.
        double base = body_position(probe->body[BODY_REAR_WHEEL]).z -
                      body_position(probe->body[BODY_FRONT_WHEEL]).z;
        free_bikes();
        return base;
    }
    // Only the frame body gets the velocity, along -z (forward). The speed thresholds in the
    // bump-timer table are read against this frame speed.
    static void set_frame_speed(Bike *b, double v) {
        dBodySetLinearVel(b->body[BODY_FRAME], 0, 0, -v);
    }
    // Sums each body's accumulated force. It is read before any world step, because an ODE step
    // clears these accumulators.
    static V3 total_force(const Bike *b) {
        V3 f = {0, 0, 0};
        for (dBodyID body : b->body) f = f + v3(dBodyGetForce(body));
        return f;
    }
    // Sum of velocity times mass over every body; dividing by total_mass gives the centre-of-mass
    // velocity.
    static V3 momentum(const Bike *b) {
        V3 p = {0, 0, 0};
        for (int i = 0; i < BIKE_BODY_COUNT; i++)
            p = p + v3(dBodyGetLinearVel(b->body[i])) * body_mass(b, i);
        return p;
    }
};

// ---- bump timers ----

TEST_F(PairContacts, BumpTimersOverThePartMasks) {
    // The table fixes the rules. A front-end bit present in both masks, with the bike at 5 ft/s or
    // more, raises that bike's timer to 192 unless it is already larger: at 10 and 10 ft/s from 0
    // each gets 192, and 300 stays while 100 becomes 192. Without a shared bit, if A's mask holds
    // a front end only A is raised to 256, even when B's holds one too. Otherwise B's front end
    // raises only B. A speed under 5 (4.9 here) leaves that bike's timer as it was.
    Bike *a = make("yz250f(2009)");
    Bike *b = make("yz250f(2009)");
    struct Case {
        const char *name;
        int mask_a, mask_b;
        double speed_a, speed_b;
        float timer_a, timer_b; // before
        float want_a, want_b;
    } cases[] = {
        {"front wheels together", PART_FRONT_WHEEL, PART_FRONT_WHEEL, 10, 10, 0, 0, 192, 192},
        {"fork lowers together", PART_FORK_LOWER | PART_FRAME, PART_FORK_LOWER, 10, 10, 0, 0, 192,
         192},
        {"both front ends, A slow", PART_FRONT_WHEEL, PART_FRONT_WHEEL, 4, 10, 0, 0, 0, 192},
        {"both front ends, B slow", PART_FRONT_END, PART_FRONT_END, 10, 4.9, 0, 0, 192, 0},
        {"both front ends, at 5 ft/s", PART_FRONT_WHEEL, PART_FRONT_WHEEL, 5, 5, 0, 0, 192, 192},
        {"both front ends, larger timers kept", PART_FRONT_WHEEL, PART_FRONT_WHEEL, 10, 10, 300,
         100, 300, 192},
        // Only a bit both masks share counts as both front ends.
        {"A's wheel on B's fork lower", PART_FRONT_WHEEL, PART_FORK_LOWER, 10, 10, 0, 0, 256, 0},
        {"A's front end only", PART_FRONT_WHEEL, PART_REAR_WHEEL, 10, 10, 0, 0, 256, 0},
        {"A's front end only, A slow", PART_FORK_LOWER, PART_FRAME, 3, 10, 0, 0, 0, 0},
        {"A's front end only, larger timer kept", PART_FRONT_WHEEL, PART_RIDER, 10, 10, 400, 50,
         400, 50},
        {"B's front end only", PART_RIDER, PART_FORK_LOWER, 10, 10, 0, 0, 0, 256},
        {"B's front end only, B slow", PART_FRAME, PART_FRONT_WHEEL, 10, 2, 0, 0, 0, 0},
        {"no front end", PART_FRAME | PART_RIDER, PART_SWINGARM | PART_REAR_WHEEL, 10, 10, 7, 9, 7,
         9},
        {"steering heads are no front end", PART_FORK_UPPER, PART_FORK_UPPER, 10, 10, 0, 0, 0, 0},
    };
    // The two bikes are reused, so every row sets both speeds and both timers before the call.
    for (const Case &c : cases) {
        set_frame_speed(a, c.speed_a);
        set_frame_speed(b, c.speed_b);
        a->bump_timer = c.timer_a;
        b->bump_timer = c.timer_b;
        update_bump_timers(a, b, c.mask_a, c.mask_b);
        EXPECT_EQ(a->bump_timer, c.want_a) << c.name;
        EXPECT_EQ(b->bump_timer, c.want_b) << c.name;
    }
}

// ---- two overlapping bikes ----

TEST_F(PairContacts, OverlappingBikesArePushedApartByJoints) {
    Bike *a = bike_at(0, 0, 0);
    Bike *b = bike_at(0.6, 0, 0);
    // Stats are cleared so the joint and force counts below belong to this call alone.
    g_contact_stats = ContactStats{};
    // The third argument 0 asks for the local test, and the fourth is the tick. The returned mask
    // holds A's parts in its low 8 bits and B's parts above them.
    int mask = bike_pair_contacts(a, b, 0, 0);
    ASSERT_NE(mask, 0);
    EXPECT_NE(mask & 0xff, 0);
    EXPECT_NE(mask >> 8, 0);
    // Fresh bikes carry a last contact tick of -1, not 0, so this first contact of the tick uses
    // joints and applies no forces.
    EXPECT_GT(g_contact_stats.pair_joints, 0);
    EXPECT_EQ(g_contact_stats.pair_forces, 0);
    physics_world_step();
    // B lies on A's +x side: after the step it must move away in +x, A in -x.
    double apart = momentum(b).x / b->total_mass - momentum(a).x / a->total_mass;
    EXPECT_GT(apart, 0.01) << "relative speed along the separation, ft/s";
    // The joints act only between the two bikes, so their total x momentum stays zero after the
    // step.
    EXPECT_NEAR(momentum(a).x + momentum(b).x, 0, 1e-6 * (std::fabs(momentum(a).x) + 1));
}

// A bike whose last_bike_contact_tick equals the call's tick has already touched a bike this tick.
// If either one has, the pair gets forces instead of new joints; 39 marks an earlier tick.
TEST_F(PairContacts, SecondContactInATickUsesForcesThatPushApart) {
    struct Case {
        const char *name;
        int a_touched, b_touched;
    } cases[] = {{"A touched another bike this tick", 1, 0},
                 {"B touched another bike this tick", 0, 1}};
    for (const Case &c : cases) {
        free_bikes();
        Bike *a = bike_at(0, 0, 0);
        Bike *b = bike_at(0.6, 0, 0);
        a->last_bike_contact_tick = c.a_touched ? 40 : 39;
        b->last_bike_contact_tick = c.b_touched ? 40 : 39;
        g_contact_stats = ContactStats{};
        // The joint count on A's frame is taken before the call to show that force mode adds no
        // joints.
        int joints_a = dBodyGetNumJoints(a->body[BODY_FRAME]);
        ASSERT_NE(bike_pair_contacts(a, b, 0, 40), 0) << c.name;
        EXPECT_EQ(g_contact_stats.pair_joints, 0) << c.name;
        EXPECT_GT(g_contact_stats.pair_forces, 0) << c.name;
        EXPECT_EQ(dBodyGetNumJoints(a->body[BODY_FRAME]), joints_a) << c.name;
        V3 fa = total_force(a), fb = total_force(b);
        EXPECT_LT(fa.x, 0) << c.name;
        EXPECT_GT(fb.x, 0) << c.name;
        // Equal and opposite, each contact's force within its clamp.
        EXPECT_NEAR(length(fa + fb), 0, 1e-9 * length(fa)) << c.name;
        // The sphere test clamps each contact at 1000, so the total is at most 1000 times the
        // number of force contacts.
        EXPECT_LE(length(fb), 1000.0 * g_contact_stats.pair_forces + 1e-6) << c.name;
        // Contact joints left in the group are emptied before the next row builds its bikes.
        dJointGroupEmpty(g_physics.contacts);
    }
}

// A's tick equals the call's tick, so this pair uses forces. The disabled bike gets none, while A
// still receives its push in -x.
TEST_F(PairContacts, DisabledBikeReceivesNoForce) {
    Bike *a = bike_at(0, 0, 0);
    Bike *b = bike_at(0.6, 0, 0);
    a->last_bike_contact_tick = 5;
    disable_bike(b);
    ASSERT_NE(bike_pair_contacts(a, b, 0, 5), 0);
    for (dBodyID body : b->body) EXPECT_EQ(length(v3(dBodyGetForce(body))), 0);
    EXPECT_LT(total_force(a).x, 0);
    EXPECT_FALSE(dBodyIsEnabled(b->body[BODY_FRAME])) << "a force must not wake it";
}

// ---- hand-made spheres: the force law ----

class SpherePair : public BikeWorld {
  protected:
    // Two free bodies, each a sphere of mass 1 and radius 1, are driven by hand in place of bikes.
    void SetUp() override {
        BikeWorld::SetUp();
        for (int k = 0; k < 2; k++) {
            body_[k] = dBodyCreate(g_physics.world);
            dMass m;
            dMassSetSphereTotal(&m, 1.0, 1.0);
            dBodySetMass(body_[k], &m);
        }
    }
    // The bodies are destroyed before the base TearDown runs.
    void TearDown() override {
        for (dBodyID b : body_) dBodyDestroy(b);
        BikeWorld::TearDown();
    }
    // The sphere sits at the body origin. The Shape keeps a pointer to the caller's ShapeSphere,
    // which must outlive it.
    static Shape one_sphere(ShapeSphere *s, float radius, float friction, float kp, float kd) {
        *s = ShapeSphere{{0, 0, 0}, radius, friction, kp, kd};
        return Shape{1, s, radius};
    }
    dBodyID body_[2] = {};
};

// With radii 1 and 1 and a gap of 1.5, the overlap is 0.5. The force on B is the smaller kp times
// the overlap plus the smaller kd times the closing speed va - vb, clamped to ±1000. For example,
// closing gives 400·0.5 + 10·2 = 220; separating fast gives 200 - 400 = -200; and clamped while
// separating gives 1000·0.1 - 50·1000 = -49900, which becomes -1000.
TEST_F(SpherePair, ForceModeFollowsStiffnessDampingAndClamp) {
    struct Case {
        const char *name;
        double gap;       // centre distance, radii 1 and 1
        double va, vb;    // velocities along +x
        float kp_a, kp_b; // the smaller stiffness acts
        float kd_a, kd_b; // the smaller damping acts
        int enabled_a, enabled_b;
        double w; // the force on B along +x (A gets the opposite)
    } cases[] = {
        {"at rest", 1.5, 0, 0, 400, 1000, 50, 10, 1, 1, 400 * 0.5},
        {"closing", 1.5, 1, -1, 400, 1000, 50, 10, 1, 1, 400 * 0.5 + 10 * 2},
        {"separating fast", 1.5, -20, 20, 400, 1000, 50, 10, 1, 1, 400 * 0.5 - 10 * 40},
        {"clamped", 1.5, 0, 0, 1e5, 1e6, 50, 50, 1, 1, 1000},
        {"clamped while separating", 1.9, -500, 500, 1000, 1000, 50, 50, 1, 1, -1000},
        {"B disabled", 1.5, 0, 0, 400, 1000, 50, 10, 1, 0, 400 * 0.5},
        {"A disabled", 1.5, 0, 0, 400, 1000, 50, 10, 0, 1, 400 * 0.5},
    };
    for (const Case &c : cases) {
        ShapeSphere sa, sb;
        Shape shape_a = one_sphere(&sa, 1, 0.5f, c.kp_a, c.kd_a);
        Shape shape_b = one_sphere(&sb, 1, 0.7f, c.kp_b, c.kd_b);
        // The centres lie on a line along +x, so the whole force is in x and passes through both
        // centres.
        dBodySetPosition(body_[0], 3, 2, 1);
        dBodySetPosition(body_[1], 3 + c.gap, 2, 1);
        dBodySetLinearVel(body_[0], c.va, 0, 0);
        dBodySetLinearVel(body_[1], c.vb, 0, 0);
        // Forces and torques accumulate without a world step, so each row clears them and
        // re-enables both bodies first.
        for (int k = 0; k < 2; k++) {
            dBodySetForce(body_[k], 0, 0, 0);
            dBodySetTorque(body_[k], 0, 0, 0);
            dBodyEnable(body_[k]);
        }
        if (!c.enabled_a) dBodyDisable(body_[0]);
        if (!c.enabled_b) dBodyDisable(body_[1]);
        g_contact_stats = ContactStats{};
        // The last argument 1 selects force mode: one force contact and no joint.
        ASSERT_TRUE(bike_bike_contacts(&shape_a, body_[0], &shape_b, body_[1], 1)) << c.name;
        EXPECT_EQ(g_contact_stats.pair_forces, 1) << c.name;
        EXPECT_EQ(g_contact_stats.pair_joints, 0) << c.name;
        V3 fa = v3(dBodyGetForce(body_[0])), fb = v3(dBodyGetForce(body_[1]));
        V3 want_b = V3{c.enabled_b ? c.w : 0, 0, 0}, want_a = V3{c.enabled_a ? -c.w : 0, 0, 0};
        EXPECT_NEAR(fb.x, want_b.x, 1e-9) << c.name;
        EXPECT_NEAR(fa.x, want_a.x, 1e-9) << c.name;
        EXPECT_NEAR(fb.y, 0, 1e-12) << c.name;
        EXPECT_NEAR(fa.z, 0, 1e-12) << c.name;
        // Applied on the line between the centres: no torque.
        EXPECT_NEAR(length(v3(dBodyGetTorque(body_[0]))), 0, 1e-9) << c.name;
        EXPECT_NEAR(length(v3(dBodyGetTorque(body_[1]))), 0, 1e-9) << c.name;
    }
    // The last row left A disabled, so both bodies are enabled again.
    for (dBodyID b : body_) dBodyEnable(b);
}

TEST_F(SpherePair, JointPushesApartAndApartSpheresMakeNothing) {
    ShapeSphere sa, sb;
    Shape shape_a = one_sphere(&sa, 1, 1, 2500, 250);
    Shape shape_b = one_sphere(&sb, 1, 1, 2500, 250);
    // Apart: nothing.
    dBodySetPosition(body_[0], 0, 5, 0);
    // A centre distance of 2.0001 is just over the radii sum of 2, so neither mode makes a
    // contact.
    dBodySetPosition(body_[1], 0, 5, 2.0001);
    g_contact_stats = ContactStats{};
    EXPECT_FALSE(bike_bike_contacts(&shape_a, body_[0], &shape_b, body_[1], 0));
    EXPECT_FALSE(bike_bike_contacts(&shape_a, body_[0], &shape_b, body_[1], 1));
    EXPECT_EQ(g_contact_stats.pair_joints + g_contact_stats.pair_forces, 0);
    // Overlapping along z, in both orders of the two bodies.
    for (int order = 0; order < 2; order++) {
        dBodyID first = body_[order], second = body_[1 - order];
        dBodySetPosition(first, 0, 5, 0);
        // With centres 1.6 apart the overlap is 0.4. The call in joint mode (0) is followed by a
        // step that must separate the bodies.
        dBodySetPosition(second, 0, 5, 1.6);
        for (dBodyID b : body_) dBodySetLinearVel(b, 0, 0, 0), dBodySetAngularVel(b, 0, 0, 0);
        ASSERT_TRUE(bike_bike_contacts(&shape_a, body_[0], &shape_b, body_[1], 0));
        physics_world_step();
        double apart = dBodyGetLinearVel(second)[2] - dBodyGetLinearVel(first)[2];
        EXPECT_GT(apart, 0.01) << "order " << order;
    }
}

// ---- the remote test, the early exit and the records ----

TEST_F(PairContacts, RemoteTestsOnlyAsFrontWheel) {
    // Side by side, everything overlaps.
    {
        // The bikes are 0.3 ft apart. The remote call (third argument 1) tests only A's front
        // wheel, against B's front wheel and fork parts.
        Bike *a = bike_at(0, 0, 0);
        Bike *b = bike_at(0.3, 0, 0);
        int remote = bike_pair_contacts(a, b, 1, 0);
        ASSERT_NE(remote, 0);
        EXPECT_EQ(remote & 0xff, PART_FRONT_WHEEL);
        EXPECT_EQ((remote >> 8) & ~(PART_FRONT_WHEEL | PART_FORK_UPPER | PART_FORK_LOWER), 0);
        // This call's joints are emptied so the local call starts from an empty group.
        dJointGroupEmpty(g_physics.contacts);
        int local = bike_pair_contacts(a, b, 0, 1);
        EXPECT_NE(local & 0xff & ~PART_FRONT_WHEEL, 0);
        EXPECT_NE((local >> 8) & (PART_FRAME | PART_REAR_WHEEL | PART_RIDER | PART_SWINGARM), 0);
        dJointGroupEmpty(g_physics.contacts);
    }
    // B ahead of A by a wheelbase: A's front wheel sits in B's rear wheel, A's rear is clear.
    {
        free_bikes();
        double base = wheelbase();
        Bike *a = bike_at(0, 0, 0);
        // The -z offset of one wheelbase puts B ahead, with its rear wheel over A's front wheel;
        // the 0.1 ft x offset keeps them slightly apart sideways.
        Bike *b = bike_at(0.1, 0, -base);
        EXPECT_EQ(bike_pair_contacts(a, b, 1, 2), 0) << "B's rear wheel is not tested remotely";
        int local = bike_pair_contacts(a, b, 0, 3);
        EXPECT_NE(local & PART_FRONT_WHEEL, 0);
        EXPECT_NE((local >> 8) & PART_REAR_WHEEL, 0);
        dJointGroupEmpty(g_physics.contacts);
    }
}

// A's front wheel meets B's rear wheel, so B's half of the mask has no front-end bit. By the
// table's one-sided rule, A at 20 ft/s gets 256 and B keeps 0.
TEST_F(PairContacts, FrontWheelIntoAnotherBikesRearSetsOnlyItsOwnTimer) {
    double base = wheelbase();
    Bike *a = bike_at(0, 0, 0);
    Bike *b = bike_at(0.1, 0, -base);
    set_frame_speed(a, 20);
    set_frame_speed(b, 15);
    int mask = bike_pair_contacts(a, b, 0, 0);
    ASSERT_NE(mask, 0);
    EXPECT_EQ((mask >> 8) & PART_FRONT_END, 0) << "B is hit from behind";
    EXPECT_EQ(a->bump_timer, 256.0f);
    EXPECT_EQ(b->bump_timer, 0.0f);
}

// At 100 ft apart nothing must change. The recent line ids are made nonzero so that a clearing
// would show.
TEST_F(PairContacts, FarApartBikesChangeNothing) {
    Bike *a = bike_at(0, 0, 0);
    Bike *b = bike_at(100, 0, 0);
    const int lines[4] = {11, 12, 13, 14};
    memcpy(a->recent_line_ids, lines, sizeof lines);
    memcpy(b->recent_line_ids, lines, sizeof lines);
    set_frame_speed(a, 30);
    g_contact_stats = ContactStats{};
    EXPECT_EQ(bike_pair_contacts(a, b, 0, 9), 0);
    EXPECT_EQ(bike_pair_contacts(a, b, 1, 9), 0);
    EXPECT_EQ(g_contact_stats.pair_joints + g_contact_stats.pair_forces, 0);
    // -1 is a fresh bike's value, so no tick was stamped.
    EXPECT_EQ(a->last_bike_contact_tick, -1);
    EXPECT_EQ(b->last_bike_contact_tick, -1);
    EXPECT_EQ(a->bump_timer, 0.0f);
    EXPECT_EQ(memcmp(a->recent_line_ids, lines, sizeof lines), 0);
    // Even bikes whose bounding spheres nearly touch make nothing if no part does.
    EXPECT_EQ(bike_pair_contacts(a, bike_at(0, 30, 0), 0, 9), 0);
}

// A contact stamps the call's tick on both bikes and zeroes all four recent line ids of each.
TEST_F(PairContacts, ContactStampsTheTickAndClearsRecentLines) {
    Bike *a = bike_at(0, 0, 0);
    Bike *b = bike_at(0.6, 0, 0);
    const int lines[4] = {1, 2, 3, 4};
    memcpy(a->recent_line_ids, lines, sizeof lines);
    memcpy(b->recent_line_ids, lines, sizeof lines);
    ASSERT_NE(bike_pair_contacts(a, b, 0, 77), 0);
    EXPECT_EQ(a->last_bike_contact_tick, 77);
    EXPECT_EQ(b->last_bike_contact_tick, 77);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(a->recent_line_ids[k], 0);
        EXPECT_EQ(b->recent_line_ids[k], 0);
    }
    dJointGroupEmpty(g_physics.contacts);
}

TEST_F(PairContacts, WheelWithoutGroundTakesTheDeepestBikeContact) {
    Bike *a = bike_at(0, 0, 0);
    Bike *b = bike_at(0.3, 0, 0);
    // B's front wheel is in the air; its rear wheel stands on the ground.
    b->front_contact.depth = 0;
    b->front_contact.ground_touch = 0;
    b->rear_contact.depth = 0.05f;
    b->rear_contact.ground_touch = 1;
    const float rear_normal[3] = {0, 1, 0};
    memcpy(b->rear_contact.normal, rear_normal, sizeof rear_normal);
    int mask = bike_pair_contacts(a, b, 0, 0);
    ASSERT_NE((mask >> 8) & PART_FRONT_WHEEL, 0);
    ASSERT_NE((mask >> 8) & PART_REAR_WHEEL, 0);
    const WheelContact &f = b->front_contact;
    // Because the front wheel has no ground contact, the bike contact fills its record with a
    // depth and a unit normal.
    EXPECT_GT(f.depth, 0);
    EXPECT_NEAR(length(v3(f.normal)), 1, 1e-6);
    EXPECT_EQ(b->rear_contact.depth, 0.05f) << "the ground's contact stays";
    EXPECT_EQ(b->rear_contact.normal[1], 1.0f);
    // The record's feedback belongs to one of this tick's joints.
    physics_world_step();
    EXPECT_GT(length(v3(f.feedback.f1)), 0);
}

// ---- three bikes ----

TEST_F(PairContacts, ThreeTouchingBikesJoinOnlyOnePair) {
    // The bikes are 0.3 ft apart, so every pair overlaps, with bikes 0 and 2 at 0.6 ft.
    Bike *bikes[3] = {bike_at(0, 0, 0), bike_at(0.3, 0, 0), bike_at(0.6, 0, 0)};
    g_contact_stats = ContactStats{};
    // The race tick's order of pairs.
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // All three pairs run at tick 3. The first pair, 0 and 1, gets joints and stamps both bikes.
    // Each later pair includes an already stamped bike, so it gets forces, which is why both
    // counts are positive.
    for (const auto &p : pairs)
        EXPECT_NE(bike_pair_contacts(bikes[p[0]], bikes[p[1]], 0, 3), 0) << p[0] << p[1];
    EXPECT_GT(g_contact_stats.pair_joints, 0);
    EXPECT_GT(g_contact_stats.pair_forces, 0);

    // Maps each body to its bike's index, so that each contact joint can be traced to the bikes it
    // links.
    std::map<dBodyID, int> owner;
    for (int k = 0; k < 3; k++)
        for (dBodyID body : bikes[k]->body) owner[body] = k;
    std::set<std::pair<int, int>> joined;
    for (int k = 0; k < 3; k++)
        for (dBodyID body : bikes[k]->body)
            for (int j = 0; j < dBodyGetNumJoints(body); j++) {
                dJointID joint = dBodyGetJoint(body, j);
                if (dJointGetType(joint) != dJointTypeContact) continue;
                dBodyID b0 = dJointGetBody(joint, 0), b1 = dJointGetBody(joint, 1);
                // Every contact joint found must join two bike bodies, never a body and the static
                // world.
                ASSERT_TRUE(owner.count(b0) && owner.count(b1));
                int o0 = owner[b0], o1 = owner[b1];
                if (o0 != o1) joined.insert({std::min(o0, o1), std::max(o0, o1)});
            }
    // Joints link only bikes 0 and 1, so no contact island holds more than two bikes.
    EXPECT_EQ(joined, (std::set<std::pair<int, int>>{{0, 1}}));
    physics_world_step();
}

} // namespace
