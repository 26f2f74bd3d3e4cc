// The "Stability" master preset: its table of the twelve assist settings and their blend.
#include "bike/bike.h"
#include "bike/rider.h"

#include <cmath>

namespace {

// One column per stability step of 20, from 0 to 100.
const int kColumns = 6;

struct PresetRow {
    float StabilitySettings::*field;
    float value[kColumns];
};

// Low stability leaves the rider the bike's own behaviour: little damping, a loose roll
// limit and no slow-speed help. High stability damps the roll harder, limits it earlier
// and at 100 hands the steering input wholly to the lean controller.
const PresetRow kPreset[] = {
    {&StabilitySettings::leveling, {20, 20, 20, 20, 20, 20}},
    {&StabilitySettings::roll_damping, {40, 50, 60, 70, 75, 80}},
    {&StabilitySettings::roll_limit_angle_deg, {90, 45, 45, 40, 35, 35}},
    {&StabilitySettings::roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&StabilitySettings::steering_damping, {45, 45, 45, 45, 45, 45}},
    {&StabilitySettings::steering_strength, {75, 75, 75, 75, 75, 75}},
    {&StabilitySettings::direct_steering, {1, 1, 1, 1, 1, 0}},
    {&StabilitySettings::max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&StabilitySettings::slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&StabilitySettings::slow_damping_factor, {1, 1, 1.5f, 2, 2, 2}},
    {&StabilitySettings::land_damping_falloff, {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f}},
    {&StabilitySettings::land_damping_factor, {1, 1.5f, 2, 2, 2, 2}},
};

} // namespace

void stability_preset(float stability, StabilitySettings *out) {
    double s = stability / 20.0;
    // NaN fails the first test and lands on the low end.
    s = !(s >= 0) ? 0 : s > kColumns - 1 ? kColumns - 1 : s;
    int i = (int)std::floor(s);
    if (i > kColumns - 2) i = kColumns - 2;
    double u = s - i;
    for (const PresetRow &row : kPreset)
        out->*row.field = (float)(row.value[i] + u * (row.value[i + 1] - row.value[i]));
}

void apply_stability_settings(Bike *b, const StabilitySettings &s) {
    set_leveling(b, s.leveling);
    set_roll_damping(b, s.roll_damping);
    set_roll_limit_angle(b, s.roll_limit_angle_deg * (float)(M_PI / 180));
    set_roll_limit_factor(b, s.roll_limit_factor);
    set_steering_damping(b, s.steering_damping);
    set_steering_strength(b, s.steering_strength);
    set_direct_steering(b, s.direct_steering);
    set_max_steering_force(b, s.max_steering_force);
    set_slow_damping_speed(b, s.slow_damping_speed);
    set_slow_damping_factor(b, s.slow_damping_factor);
    set_land_damping_falloff(b, s.land_damping_falloff);
    set_land_damping_factor(b, s.land_damping_factor);
}

void apply_stability(Bike *b, float stability) {
    StabilitySettings s;
    stability_preset(stability, &s);
    apply_stability_settings(b, s);
}
