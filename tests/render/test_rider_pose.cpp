// The rider's drawn pose: the limb solver, the skeleton that skins the rider models (hands on
// the grips, boots on the feet, limbs their own length) and the head's look.
#include "../bike/bike_fixture.h"
#include "bike/rider.h"
#include "bike/rider_pose.h"

#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

V3 vf(const float *p) {
    return V3{p[0], p[1], p[2]};
}

// A rest point of the rider models moved by bone b, as skinning moves it.
V3 skin(const Bike *bike, const RiderSkeleton &s, int b, V3 rest) {
    const float *pivot = bike->info.rider_skeleton[b], *r = s.rotation[b];
    V3 d = rest - vf(pivot);
    return vf(s.position[b]) + vf(r) * d.x + vf(r + 3) * d.y + vf(r + 6) * d.z;
}

void expect_rotation(const float *r, const char *what) {
    V3 x = vf(r), y = vf(r + 3), z = vf(r + 6);
    EXPECT_NEAR(length(x), 1, 1e-5) << what;
    EXPECT_NEAR(length(y), 1, 1e-5) << what;
    EXPECT_NEAR(length(z), 1, 1e-5) << what;
    EXPECT_NEAR(dot(x, y), 0, 1e-5) << what;
    EXPECT_NEAR(dot(y, z), 0, 1e-5) << what;
    EXPECT_NEAR(dot(x, z), 0, 1e-5) << what;
    EXPECT_NEAR(dot(cross(x, y), z), 1, 1e-5) << what; // right-handed
}

TEST(TwoBoneSolve, ReachFoldAndDegenerateInputs) {
    struct Case {
        const char *what;
        float root[3], end[3], hint[3];
        float a, b;
    } cases[] = {
        {"in reach", {0, 0, 0}, {1.5f, 0, 0}, {0.5f, 1, 0}, 0.9f, 1.15f},
        {"beyond reach", {0, 0, 0}, {5, 0, 0}, {0.5f, -1, 0}, 0.9f, 1.15f},
        {"nearer than the difference", {0, 0, 0}, {0.1f, 0, 0}, {0, 1, 0}, 0.9f, 1.15f},
        {"end on the root", {1, 2, 3}, {1, 2, 3}, {1, 3, 3}, 1.328f, 1.701f},
        {"end and hint on the root", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 1.328f, 1.701f},
        {"hint on the line", {0, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}, 0.9f, 1.15f},
    };
    for (const Case &c : cases) {
        float j[3];
        two_bone_solve(c.root, c.a, c.end, c.b, c.hint, j);
        ASSERT_TRUE(std::isfinite(j[0]) && std::isfinite(j[1]) && std::isfinite(j[2])) << c.what;
        // The first bone keeps its length whatever the target.
        EXPECT_NEAR(length(vf(j) - vf(c.root)), c.a, 1e-5) << c.what;
    }
    // In reach the second bone reaches the end, and the joint bends towards the hint.
    float j[3];
    two_bone_solve(cases[0].root, 0.9f, cases[0].end, 1.15f, cases[0].hint, j);
    EXPECT_NEAR(length(vf(j) - vf(cases[0].end)), 1.15, 1e-5);
    EXPECT_GT(j[1], 0);
    EXPECT_NEAR(j[2], 0, 1e-6);
    // Beyond reach: placed as for a target at 95% of the reach along the same line.
    two_bone_solve(cases[1].root, 0.9f, cases[1].end, 1.15f, cases[1].hint, j);
    const float near_end[3] = {0.95f * 2.05f, 0, 0};
    float j2[3];
    two_bone_solve(cases[1].root, 0.9f, near_end, 1.15f, cases[1].hint, j2);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(j[k], j2[k], 1e-5);
    EXPECT_LT(j[1], 0);
}

class RiderPose : public BikeWorld {
  protected:
    Ground flat_{8, 1.25f, [](double, double) { return 0.0; }};

    // A yz250f standing in the middle of the flat ground, turned as the case asks.
    Bike *put() {
        for (Bike *old : bikes_) disable_bike(old);
        Bike *b = make("yz250f(2009)");
        const float at[3] = {320, 0.05f, 320};
        move_bike(b, at);
        b->terrain = &flat_.t;
        return b;
    }
};

// Turns one body about a world point.
void turn_body(dBodyID body, V3 axis, double angle, V3 about) {
    Quat q = axis_angle(unit(axis), angle);
    set_position(body, about + rotate(q, body_position(body) - about));
    set_quaternion(body, q * body_quaternion(body));
}

TEST_F(RiderPose, HandsOnGripsFeetOnPegsLimbsWhole) {
    struct Case {
        const char *what;
        int kind; // 0 rest, 1 lean, 2 full lock, 3 wheelie, 4 dab, 5 crashed far off
    } cases[] = {{"rest", 0},    {"lean", 1}, {"full lock", 2},
                 {"wheelie", 3}, {"dab", 4},  {"crashed far off", 5}};
    for (const Case &c : cases) {
        Bike *b = put();
        const BikeInfo &in = b->info;
        V3 frame_at = body_position(b->body[BODY_FRAME]);
        if (c.kind == 1) {
            const float z[3] = {0, 0, 1};
            rotate_bike(b, z, 0.6f);
        } else if (c.kind == 2) {
            // The bars at full lock: the steering head turned about its own hinge.
            dVector3 axis;
            dJointGetHingeAxis(b->joint[JOINT_STEERING], axis);
            turn_body(b->body[BODY_FORK_UPPER], v3(axis), 0.6,
                      body_position(b->body[BODY_FORK_UPPER]));
        } else if (c.kind == 3) {
            const float x[3] = {1, 0, 0};
            rotate_bike(b, x, 0.7f);
        } else if (c.kind == 4) {
            b->foot_down = 1;
        } else if (c.kind == 5) {
            b->crash_timer = 300;
            dBodyID rider = b->body[BODY_RIDER];
            set_position(rider, frame_at + V3{12, 1, 5});
            turn_body(rider, V3{0, 0, 1}, kPi / 2, body_position(rider));
            for (int side = 0; side < 2; side++) {
                V3 foot = frame_at + V3{12.0 + side, 0.2, 7};
                ::put(b->loose_foot[side].pos, foot);
            }
        }
        RiderSkeleton s;
        ASSERT_EQ(pose_rider_skeleton(b, &s), 1) << c.what;
        for (int k = 0; k < RIDER_BONES; k++) expect_rotation(s.rotation[k], c.what);

        BodyPose rider;
        ASSERT_EQ(rider_draw_pose(b, &rider), 1);
        float feet[2][3], weight[2];
        foot_points(b, feet, weight);
        for (int side = 0; side < 2; side++) {
            SCOPED_TRACE(std::string(c.what) + (side ? " right" : " left"));
            double sign = side ? 1 : -1;
            V3 shoulder = vf(s.position[2 + side]), elbow = vf(s.position[side]);
            V3 hip = vf(s.position[6 + side]), knee = vf(s.position[4 + side]);
            // Each elbow and knee is one point from both of its bones.
            V3 rest_elbow = vf(in.rider_skeleton[side]),
               rest_knee = vf(in.rider_skeleton[4 + side]);
            EXPECT_LT(length(skin(b, s, 2 + side, rest_elbow) - elbow), 1e-4);
            EXPECT_LT(length(skin(b, s, 6 + side, rest_knee) - knee), 1e-4);
            // The torso carries the shoulders and hips to where the upper arms and thighs
            // start.
            // (the models' torso is 1.755 ft, the record's 1.7554: within half a thousandth)
            EXPECT_LT(length(skin(b, s, 8, vf(in.rider_skeleton[2 + side])) - shoulder), 1e-3);
            EXPECT_LT(length(skin(b, s, 8, vf(in.rider_skeleton[6 + side])) - hip), 1e-4);
            EXPECT_NEAR(length(elbow - shoulder), in.upper_arm, 1e-4);
            EXPECT_NEAR(length(knee - hip), in.thigh, 1e-4);
            // The hand (the forearm's rest end) and the boot sole (the shin's).
            V3 hand = skin(b, s, side, V3{sign * (0.556 + in.upper_arm + in.forearm), 0.875, 0.01});
            V3 sole = skin(b, s, 4 + side, V3{sign * 0.269, -2.208 - in.shin, 0.01});
            V3 grip = point_world(b->body[BODY_FORK_UPPER], vf(in.grip_point[side]));
            V3 foot = vf(feet[side]);
            EXPECT_NEAR(length(hand - elbow), in.forearm, 1e-4);
            EXPECT_NEAR(length(sole - knee), in.shin, 1e-4);
            double arm_reach = length(grip - shoulder), leg_reach = length(foot - hip);
            if (arm_reach < 0.95 * (in.upper_arm + in.forearm)) {
                EXPECT_LT(length(hand - grip), 1e-3);
            } else {
                // Out of reach the hand points at the grip.
                EXPECT_GT(dot(unit(hand - elbow), unit(grip - elbow)), 0.999);
            }
            if (leg_reach < 0.95 * (in.thigh + in.shin)) {
                EXPECT_LT(length(sole - foot), 1e-3);
            } else {
                EXPECT_GT(dot(unit(sole - knee), unit(foot - knee)), 0.999);
            }
            // On the bike the pegs and grips are in reach; a dab may stretch to the ground.
            if (c.kind < 4) {
                EXPECT_LT(arm_reach, 0.95 * (in.upper_arm + in.forearm));
                EXPECT_LT(leg_reach, 0.95 * (in.thigh + in.shin));
            }
            if (c.kind == 0) {
                // Elbows out, knees forward and out.
                EXPECT_GT(sign * (elbow.x - shoulder.x), 0);
                EXPECT_LT(knee.z, hip.z);
                EXPECT_GT(sign * (knee.x - hip.x), 0);
            }
        }
    }
}

TEST_F(RiderPose, LeanedBackOnlyWhenCrowdingTheBar) {
    Bike *b = put();
    const BikeInfo &in = b->info;
    dBodyID rider = b->body[BODY_RIDER], head = b->body[BODY_FORK_UPPER];
    V3 shoulder = (vf(in.shoulder_point[0]) + vf(in.shoulder_point[1])) * 0.5;
    V3 grip_c = point_world(head, (vf(in.grip_point[0]) + vf(in.grip_point[1])) * 0.5);
    struct Case {
        double gap; // shoulder centre to grip centre
        double pitch;
    } cases[] = {{2.0, 0},
                 {1.25, 0},
                 {0.75, std::atan(0.375 * 0.5)},
                 {0.25, std::atan(0.375)},
                 {0.05, std::atan(0.375)}};
    V3 rest = body_position(rider);
    for (const Case &c : cases) {
        // Move the rider along the line from the grips to his shoulders.
        set_position(rider, rest);
        V3 sc = point_world(rider, shoulder);
        V3 dir = unit(sc - grip_c);
        set_position(rider, rest + (grip_c + dir * c.gap - sc));
        Quat q_before = body_quaternion(rider);
        V3 hip = point_world(rider, vf(in.hip_point[0]));
        BodyPose p;
        ASSERT_EQ(rider_draw_pose(b, &p), 1);
        double angle = std::acos(std::fmin(1.0, dot(vf(p.axis[1]), body_axis(rider, 0, 1, 0))));
        EXPECT_NEAR(angle, c.pitch, 1e-4) << c.gap;
        // Leaned back (y towards +z), about the left hip, x kept; the body untouched.
        if (c.pitch > 0) {
            EXPECT_GT(dot(vf(p.axis[1]), body_axis(rider, 0, 0, 1)), 0);
        }
        V3 moved_hip = vf(p.pos) + vf(p.axis[0]) * in.hip_point[0][0] +
                       vf(p.axis[1]) * in.hip_point[0][1] + vf(p.axis[2]) * in.hip_point[0][2];
        EXPECT_LT(length(moved_hip - hip), 1e-4);
        EXPECT_LT(length(vf(p.axis[0]) - body_axis(rider, 1, 0, 0)), 1e-6);
        Quat q_after = body_quaternion(rider);
        EXPECT_EQ(q_after.w, q_before.w);
        EXPECT_EQ(q_after.x, q_before.x);
    }
}

double elevation(V3 v) {
    return std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
}

TEST_F(RiderPose, HeadLooksWhereHeGoes) {
    struct Case {
        const char *what;
        V3 velocity;
        int lying; // on his back, still
        double min_nose_down, max_nose_down;
    } cases[] = {
        {"still", {0, 0, 0}, 0, 27, 31},
        {"forward 30 ft/s", {0, 0, -30}, 0, 0, 31},
        {"turning left at speed", {-20, 0, -20}, 0, -90, 90},
        {"riding backwards", {0, 0, 10}, 0, 27, 31},
        {"lying still", {0, 0, 0}, 1, -90, 90},
        {"falling", {0, -60, 0}, 0, -90, 90},
    };
    for (const Case &c : cases) {
        Bike *b = put();
        dBodyID rider = b->body[BODY_RIDER];
        if (c.lying) turn_body(rider, V3{1, 0, 0}, kPi / 2, body_position(rider));
        dBodySetLinearVel(rider, c.velocity.x, c.velocity.y, c.velocity.z);
        float pos[3], rot[9];
        ASSERT_EQ(head_frame(b, pos, rot), 1);
        for (float v : rot) ASSERT_TRUE(std::isfinite(v)) << c.what;
        expect_rotation(rot, c.what);
        // At the head point of the drawn (possibly leaned-back) rider body.
        BodyPose drawn;
        ASSERT_EQ(rider_draw_pose(b, &drawn), 1);
        const float *hp = b->info.head_point;
        V3 want = vf(drawn.pos) + vf(drawn.axis[0]) * hp[0] + vf(drawn.axis[1]) * hp[1] +
                  vf(drawn.axis[2]) * hp[2];
        EXPECT_LT(length(vf(pos) - want), 1e-4) << c.what;
        // The face looks along -z of the head frame.
        double nose_down = -elevation(vf(rot + 6) * -1) * 180 / kPi;
        EXPECT_GE(nose_down, c.min_nose_down) << c.what;
        EXPECT_LE(nose_down, c.max_nose_down) << c.what;
        // Turned towards the left, where he goes: the face (-z) has x < 0.
        if (c.velocity.x < 0) {
            EXPECT_GT(rot[6], 0) << c.what;
        }
    }
}

} // namespace
