// The bike setup: apply_setup and the physical values of the setup menu.
#include "bike/bike_setup.h"
#include "bike/bike_math.h"
#include "bike/bike.h"
#include "bike/drive_train.h"

#include <cmath>
#include <cstdio>

static const double kPi = 3.14159265358979323846;

// Per fork leg: lbf/ft for both legs to kg/mm for one.
static const double kForkKgPerMm = 0.0007440819724;
// Exactly twice kForkKgPerMm, because the single shock takes the whole rate instead of sharing it
// between two legs.
static const double kShockKgPerMm = 0.0014881639448;
static const double kMmPerFoot = 304.8;
// 5280 feet per mile over 3600 seconds per hour.
static const double kFeetPerSecondPerMph = 1.4666667;

// Clamped to 0..2, so these ends are only reached outside the 0..100 slider range: v = -60 gives
// -0.1, clamped to 0, and v = 150 gives 2.
double setup_damping_factor(double v) {
    return clampd(0.5 + 0.01 * v, 0, 2);
}

// With lo 2 and hi 4, v = 25 gives 2.5, while v = 120 clamps the fraction to 1 and gives 4.
double setup_lerp(double lo, double hi, double v) {
    return lo + clampd(0.01 * v, 0, 1) * (hi - lo);
}

// Limits an adjustment to -2..2 teeth, so 5 becomes 2.
static int sprocket_adjustment(int v) {
    return v < -2 ? -2 : v > 2 ? 2 : v;
}

// The setup's units are converted here: the roll limit goes from degrees to radians, and the dab
// speed from mph to ft/s, so 20 mph becomes about 29.3 ft/s.
static void apply_assists(Bike *b, const BikeSetup &s) {
    set_leveling(b, s.leveling);
    set_roll_damping(b, s.roll_damping);
    set_roll_limit_angle(b, (float)(s.roll_limit_angle_deg * kPi / 180));
    set_roll_limit_factor(b, s.roll_limit_factor);
    set_steering_damping(b, s.steering_damping);
    set_steering_strength(b, s.steering_strength);
    set_max_steering_force(b, s.max_steering_force);
    set_direct_steering(b, s.direct_steering);
    set_slow_damping_speed(b, s.slow_damping_speed);
    set_slow_damping_factor(b, s.slow_damping_factor);
    set_land_damping_falloff(b, s.land_damping_falloff);
    set_land_damping_factor(b, s.land_damping_factor);
    set_max_dab_speed(b, (float)(s.max_dab_speed_mph * kFeetPerSecondPerMph));
    set_auto_clutch_rpm(b, s.auto_clutch_rpm);
    set_front_brake_torque(b, s.front_brake_torque);
    set_rear_brake_torque(b, s.rear_brake_torque);
}

static void apply_flags(Bike *b, const BikeSetup &s) {
    set_arcade_physics(b, s.arcade);
    set_front_antilock(b, s.front_antilock);
    set_rear_antilock(b, s.rear_antilock);
    set_stop_wheelies(b, s.stop_wheelies);
    set_auto_shift(b, s.auto_shift);
    set_dab_when_stopped(b, s.dab_when_stopped);
}

int apply_setup(Bike *b, const BikeSetup *setup) {
    if (!b || !setup) return 0;
    const BikeSetup &s = *setup;
    const BikeInfo &in = b->info;
    apply_assists(b, s);
    apply_flags(b, s);

    b->front_sprocket_adjustment = sprocket_adjustment(s.front_sprocket);
    b->rear_sprocket_adjustment = sprocket_adjustment(s.rear_sprocket);
    // Computed only after both sprocket adjustments are stored on the bike that final_ratio is
    // given.
    b->final_ratio = final_ratio(b);

    // Each damping is the bike's base damping scaled by the slider factor, so slider 50 keeps the
    // base value and slider 0 halves it.
    b->fork_comp = (float)(setup_damping_factor(s.fork_compression) * in.fork_compression_damping);
    b->fork_reb = (float)(setup_damping_factor(s.fork_rebound) * in.fork_rebound_damping);
    // Springs, preloads and the air gap lie between the bike's min and max values, placed by the
    // slider.
    b->fork_k = (float)setup_lerp(in.fork_spring_min, in.fork_spring_max, s.fork_spring_rate);
    b->fork_preload = (float)setup_lerp(in.fork_preload_min, in.fork_preload_max, s.fork_preload);
    b->fork_gap =
        (float)setup_lerp(in.fork_air_gap_min_oil, in.fork_air_gap_max_oil, s.fork_oil_level);

    b->shock_comp =
        (float)(setup_damping_factor(s.shock_compression) * in.shock_compression_damping);
    b->shock_reb = (float)(setup_damping_factor(s.shock_rebound) * in.shock_rebound_damping);
    b->shock_k = (float)setup_lerp(in.shock_spring_min, in.shock_spring_max, s.shock_spring_rate);
    b->shock_preload =
        (float)setup_lerp(in.shock_preload_min, in.shock_preload_max, s.shock_preload);

    // The rider sliders become fractions of 0..1, so 50 becomes 0.5 and 130 is clamped to 1.
    b->rider_vertical_spring = (float)clampd(0.01 * s.rider_vertical_spring, 0, 1);
    b->rider_forward_spring = (float)clampd(0.01 * s.rider_forward_spring, 0, 1);
    b->rider_vertical_damping = (float)clampd(0.01 * s.rider_vertical_damping, 0, 1);
    b->rider_forward_damping = (float)clampd(0.01 * s.rider_forward_damping, 0, 1);

    // Outside its range the split would leave a body without mass.
    set_rider_mass_distribution(b, (float)clampd(s.rider_mass_distribution, 0.33, 0.5));
    return 1;
}

// Each value reuses setup_lerp, so the menu shows exactly what apply_setup sets. The lengths are
// in feet and are scaled to mm, so 0.01 ft shows as 3.048 mm.
double fork_spring_kg_per_mm(const BikeInfo &in, double v) {
    return setup_lerp(in.fork_spring_min, in.fork_spring_max, v) * kForkKgPerMm;
}

double fork_preload_mm(const BikeInfo &in, double v) {
    return setup_lerp(in.fork_preload_min, in.fork_preload_max, v) * kMmPerFoot;
}

double fork_oil_level_mm(const BikeInfo &in, double v) {
    return setup_lerp(in.fork_air_gap_min_oil, in.fork_air_gap_max_oil, v) * kMmPerFoot;
}

double shock_spring_kg_per_mm(const BikeInfo &in, double v) {
    return setup_lerp(in.shock_spring_min, in.shock_spring_max, v) * kShockKgPerMm;
}

double shock_preload_mm(const BikeInfo &in, double v) {
    return setup_lerp(in.shock_preload_min, in.shock_preload_max, v) * kMmPerFoot;
}

// The adjustment is clamped as apply_setup clamps it, so 13 teeth with an adjustment of 5 shows
// 15.
double sprocket_teeth(float teeth, int adjustment) {
    return teeth + sprocket_adjustment(adjustment);
}

// The text is emptied first, so the sliders without a display value return an empty string. For
// the sprockets, v is rounded to the nearest whole adjustment, so 1.6 becomes 2.
int setup_display_text(const BikeInfo &in, int slider, double v, char *out, size_t n) {
    if (!out || n == 0) return 0;
    out[0] = 0;
    switch (slider) {
    case SLIDER_FORK_SPRING_RATE:
        snprintf(out, n, "%.3f kg/mm", fork_spring_kg_per_mm(in, v));
        return 1;
    case SLIDER_FORK_PRELOAD:
        snprintf(out, n, "%.2f mm", fork_preload_mm(in, v));
        return 1;
    case SLIDER_FORK_OIL_LEVEL:
        snprintf(out, n, "%.2f mm", fork_oil_level_mm(in, v));
        return 1;
    case SLIDER_SHOCK_SPRING_RATE:
        snprintf(out, n, "%.2f kg/mm", shock_spring_kg_per_mm(in, v));
        return 1;
    case SLIDER_SHOCK_PRELOAD:
        snprintf(out, n, "%.2f mm", shock_preload_mm(in, v));
        return 1;
    case SLIDER_FRONT_SPROCKET:
        snprintf(out, n, "%.2f teeth", sprocket_teeth(in.front_sprocket, (int)std::lround(v)));
        return 1;
    case SLIDER_REAR_SPROCKET:
        snprintf(out, n, "%.2f teeth", sprocket_teeth(in.rear_sprocket, (int)std::lround(v)));
        return 1;
    default:
        return 0;
    }
}
