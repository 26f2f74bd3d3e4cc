// The rider's public pieces: foot placement, the Stability presets and the assists' helpers.
#pragma once
#include <ode/ode.h>

struct Bike;

// ---- rider pose (rider_pose.cpp) ----

// Where the rider's feet are, in world coordinates, and how far each is planted (0..1):
// index 0 is the left foot, 1 the right. On the pegs with weight 0 while riding without a
// foot down; towards the ground on the side(s) the dab puts down; at the loose foot points
// while crashed (blended back to the pegs over the last 128 ticks of the rest).
void foot_points(const Bike *bike, float feet[2][3], float weight[2]);
// A point given in a body's own frame, in the world.
void body_point_world(dBodyID body, const float point[3], float out[3]);

// ---- Stability presets (stability.cpp) ----

// The twelve assist settings the "Stability" slider overwrites, in the units of the
// settings (the roll limit angle in degrees).
struct StabilitySettings {
    float leveling;
    float roll_damping;
    float roll_limit_angle_deg;
    float roll_limit_factor;
    float steering_damping;
    float steering_strength;
    float direct_steering;
    float max_steering_force;
    float slow_damping_speed;
    float slow_damping_factor;
    float land_damping_falloff;
    float land_damping_factor;
};

// The settings of a stability 0..100 (clamped), interpolated between the table's columns
// at 0, 20, 40, 60, 80 and 100.
void stability_preset(float stability, StabilitySettings *out);
// Stores the settings through the bike's setters (degrees converted to radians).
void apply_stability_settings(Bike *bike, const StabilitySettings &s);
// stability_preset, then apply_stability_settings.
void apply_stability(Bike *bike, float stability);

// ---- assist helpers (rider_assists.cpp) ----

// Pushes a body's horizontal velocity towards target (world, ft/s): nothing within 1/4
// ft/s; beyond, a horizontal force against the error that grows to max_force by 1.5 ft/s.
void hold_horizontal_velocity(dBodyID body, float max_force, const float target[3]);
// The arcade steering's bar command (-2/3..2/3, before the steering strength) that lets
// the bars follow the front wheel's travel: the auto pilot's caster steering.
double caster_steer_command(const Bike *bike);
// A one-step rope: when the two points (each in its body's frame) are farther apart than
// length, a soft contact joint pulls body_a's point towards body_b's. body_b may be null
// (the static world, point_b then in world coordinates).
void tether(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3],
            float length);
// The lean this speed allows the lean controller (rad), D being the maximum dab speed: 0 at
// rest; 2 pi at D and above; below 15 ft/s the roll limit angle x (1 - (1 - v^2/D^2)^exponent);
// from 15 ft/s up to D rising from the roll limit angle to 2 pi with v^2.
double allowed_lean(const Bike *bike, double speed, int exponent);
// A rider's answer to the pitching that whoops and faces start, for controllers riding
// normal physics: his weight moves against the frame's pitch rate (pitch_damping of full
// lean per rad/s: forward while the nose drops; the springs that carry him push the frame
// the other way), and below the dab speed he sits with a foot out, whose support holds up
// a bike landing on one wheel. Sets the bike's lean and sit inputs.
void rider_answer_pitch(Bike *bike, double pitch_damping);
// Starts the rider's velocity history at his present velocity, so that a bike put in
// motion by hand (tests, tools, a warp) is not taken for a rider hitting something.
void settle_rider_history(Bike *bike);
