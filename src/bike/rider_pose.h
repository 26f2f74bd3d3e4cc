// The rider's drawn pose: the two-bone limb solver, the nine-bone skeleton that skins the
// rider models, the head's look and the leaned-back drawing copy of the rider body.
#pragma once

struct Bike;

enum { RIDER_BONES = 9 }; // forearms, upper arms, shins, thighs (left, right each), torso

// A body's place: its position and its own x, y, z axes in the world.
struct BodyPose {
    float pos[3];
    float axis[3][3]; // axis[k] = the body's k-th axis, unit length
};

// The skeleton in the bone order of the rider models: per bone where its pivot goes and its
// rotation, column-major (the images of the bone's own x, y, z axes).
struct RiderSkeleton {
    float position[RIDER_BONES][3];
    float rotation[RIDER_BONES][9];
};

// The joint of a two-bone limb from root (bone length a) to end (bone length b), bent
// towards hint. Beyond 95% of the reach the joint is placed as for a target at that
// distance along the same line; nearer than |a - b|, or with a hint on the line, the joint
// is still finite.
void two_bone_solve(const float root[3], float a, const float end[3], float b, const float hint[3],
                    float joint[3]);

// The rider body as drawn: the simulated pose, leaned back when the shoulders come within
// 1.25 ft of the grips, turned about the left hip point. A copy; the body is not touched.
// 0 when the bike has no bodies.
int rider_draw_pose(const Bike *bike, BodyPose *rider);

// The nine bones for the drawn rider pose: torso on the rider body, arms from the
// shoulders to the grips, legs from the hips to foot_points. 0 without bodies.
int pose_rider_skeleton(const Bike *bike, RiderSkeleton *out);
// The same for a given rider body pose (tests and callers that already have it).
int pose_rider_skeleton_at(const Bike *bike, const BodyPose &rider, RiderSkeleton *out);

// The head: at the rider body's head point, looking where the rider goes. rotation is
// column-major like the bones'. 0 without bodies.
int head_frame(const Bike *bike, float position[3], float rotation[9]);
int head_frame_at(const Bike *bike, const BodyPose &rider, float position[3], float rotation[9]);
