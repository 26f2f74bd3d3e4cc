// The bike setup: the riding aids and the suspension and gearing adjustments a player
// chooses, applied to a bike in one call, and the physical values the setup menu shows.
#pragma once
#include "bike/bike_info.h"

#include <cstddef>

struct Bike;

// Every choice apply_setup hands to a bike, in the units of the settings and their
// defaults. The Stability preset belongs to the settings: it rewrites the assist values
// here before they are applied.
struct BikeSetup {
    // ---- assist settings ----
    float leveling = 20;
    float roll_damping = 60;
    float roll_limit_angle_deg = 45;
    float roll_limit_factor = 10;
    float steering_damping = 45;
    float steering_strength = 75;
    float max_steering_force = 400;
    float direct_steering = 1;
    float slow_damping_speed = 40; // ft/s
    float slow_damping_factor = 2;
    float land_damping_falloff = 0.25f; // s
    float land_damping_factor = 2;
    float max_dab_speed_mph = 20;
    float auto_clutch_rpm = 5000;
    float front_brake_torque = 250; // lbf ft
    float rear_brake_torque = 250;

    // ---- flags ----
    int arcade = 1;
    int front_antilock = 1;
    int rear_antilock = 0;
    int stop_wheelies = 0; // a StopWheelies value
    int auto_shift = 1;
    int dab_when_stopped = 1;

    // ---- the suspension and gearing adjustments: sliders 0..100 unless noted ----
    float fork_compression = 50;
    float fork_rebound = 50;
    float fork_spring_rate = 50;
    float fork_preload = 50;
    float fork_oil_level = 50;
    float shock_compression = 50;
    float shock_rebound = 50;
    float shock_spring_rate = 50;
    float shock_preload = 50;
    int front_sprocket = 0; // teeth, -2..2 (the countershaft)
    int rear_sprocket = 0;  // teeth, -2..2
    float rider_vertical_spring = 50;
    float rider_vertical_damping = 50;
    float rider_forward_spring = 50;
    float rider_forward_damping = 50;
    float rider_mass_distribution = 0.33f; // 0.33..0.5
};

// The sliders of the "Suspension and Gearing" menu, in menu order.
enum SetupSlider {
    SLIDER_FORK_COMPRESSION,
    SLIDER_FORK_REBOUND,
    SLIDER_FORK_SPRING_RATE,
    SLIDER_FORK_PRELOAD,
    SLIDER_FORK_OIL_LEVEL,
    SLIDER_SHOCK_COMPRESSION,
    SLIDER_SHOCK_REBOUND,
    SLIDER_SHOCK_SPRING_RATE,
    SLIDER_SHOCK_PRELOAD,
    SLIDER_FRONT_SPROCKET,
    SLIDER_REAR_SPROCKET,
    SLIDER_RIDER_VERTICAL_SPRING,
    SLIDER_RIDER_VERTICAL_DAMPING,
    SLIDER_RIDER_FORWARD_SPRING,
    SLIDER_RIDER_FORWARD_DAMPING,
    SLIDER_RIDER_MASS_DISTRIBUTION,
    SETUP_SLIDER_COUNT,
};

// Applies the setup in its order: assist settings, flags, sprockets, fork, shock, rider
// springs, rider dampings, rider mass distribution. Each value is clamped into its range.
// 1 on success; 0 (and nothing changed) for a null bike or setup.
int apply_setup(Bike *bike, const BikeSetup *setup);

// A damping slider's factor on the base damping: 0.5 at 0, 1 at 50, 1.5 at 100.
double setup_damping_factor(double v);
// lo..hi by a slider 0..100, the fraction clamped to 0..1.
double setup_lerp(double lo, double hi, double v);

// The physical values the setup menu shows beside its sliders.
double fork_spring_kg_per_mm(const BikeInfo &info, double v); // per fork leg
double fork_preload_mm(const BikeInfo &info, double v);
double fork_oil_level_mm(const BikeInfo &info, double v); // the air gap
double shock_spring_kg_per_mm(const BikeInfo &info, double v);
double shock_preload_mm(const BikeInfo &info, double v);
// A sprocket's teeth with its adjustment.
double sprocket_teeth(float teeth, int adjustment);

// The text the menu shows beside a slider (a SetupSlider) at value v, e.g. "0.450 kg/mm";
// for the sprockets v is the adjustment. 1 when the slider shows one (seven of them do),
// 0 and an empty text otherwise.
int setup_display_text(const BikeInfo &info, int slider, double v, char *out, size_t n);
