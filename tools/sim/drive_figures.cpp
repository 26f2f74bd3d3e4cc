// Drive figures: the held and the ridden setups, the full-throttle run, the full stop and
// the gearing's top speed.
#include "drive_figures.h"
#include "bike/bike.h"
#include "bike/drive_train.h"
#include "bike/physics_world.h"
#include "ride.h"

#include <algorithm>
#include <cmath>

static const double kMphPerFtPerS = 3600.0 / 5280.0;
// Slower than this the bike counts as stopped: the brakes hold it, nothing rolls it on.
static const double kStoppedSpeed = 0.1; // ft/s
static const double kStopRunSeconds = 20;
// Enough to need the assists from the first tick, small enough that the recovery costs
// the runs next to nothing.
const double kDynoLean = 0.05;

RideSetup held_drive_setup(const char *model) {
    RideSetup s;
    s.model = model;
    s.hold_upright = 1;
    return s;
}

RideSetup dyno_drive_setup(const char *model) {
    RideSetup s;
    s.model = model;
    s.lean = kDynoLean;
    s.bike.arcade = 0;
    setup_stability(&s.bike, 100, 0);
    s.bike.dab_when_stopped = 1;
    return s;
}

// The upright record of a run: a crash at any tick, and the deepest lean.
static void note_upright(const RideRow &row, DriveFigures *out) {
    if (row.crashed) out->crashed = 1;
    out->max_lean = std::fmax(out->max_lean, std::fabs(row.lean));
}

double rev_limit_rpm(const BikeInfo &in) {
    for (int i = 0; i + 1 < TORQUE_POINTS; i++) {
        double a = in.torque_open[i], b = in.torque_open[i + 1];
        if (a > 0 && b <= 0) return 500 * (i + a / (a - b));
    }
    return 0;
}

int rev_limit_gear(const BikeInfo &in, double final) {
    double rpm = rev_limit_rpm(in);
    int g = 0;
    for (;;) {
        double ratio = total_ratio(in, g, final);
        if (!(ratio > 0)) return g;
        int next = auto_shift_gear(in, g, final, engine_speed_from_rpm(rpm) / ratio);
        if (next <= g) return g;
        g = next;
    }
}

double road_speed(const BikeInfo &in, int gear, double final, double rpm, double radius) {
    double ratio = total_ratio(in, gear, final);
    return ratio > 0 ? engine_speed_from_rpm(rpm) / ratio * radius : 0;
}

// The time a quantity rising from a to b over one tick ending at t crossed the level.
static double crossing_time(double t, double a, double b, double level) {
    double f = b > a ? (level - a) / (b - a) : 1;
    return t - (1 - f) * kTickSeconds;
}

int full_throttle_run(const RideSetup &base, Terrain *terrain, double seconds, double stop_mph,
                      DriveFigures *out, std::string *error) {
    RideSetup setup = base;
    setup.seconds = seconds;
    setup.speed = 0;
    std::fill(setup.controls, setup.controls + RIDE_CONTROL_COUNT, 0.0f);
    setup.controls[RIDE_GEAR] = 1;
    setup.controls[RIDE_THROTTLE] = 1;
    setup.bike.auto_shift = 1;
    Ride ride;
    if (!ride_start(&ride, setup, terrain, error)) return 0;
    int window_start = ride.ticks - ride_ticks(1);
    double last_mph = 0, sum_mph = 0;
    int samples = 0;
    RideRow row;
    for (;;) {
        ride_apply_controls(&ride);
        row = ride_row(&ride);
        double mph = row.speed * kMphPerFtPerS;
        if (out->t30 < 0 && mph >= 30) out->t30 = crossing_time(row.t, last_mph, mph, 30);
        if (out->t60 < 0 && mph >= 60) out->t60 = crossing_time(row.t, last_mph, mph, 60);
        last_mph = mph;
        note_upright(row, out);
        if (ride.tick > window_start) {
            sum_mph += mph;
            samples++;
        }
        if (ride.tick >= ride.ticks || (stop_mph > 0 && mph >= stop_mph)) break;
        ride_step(&ride);
    }
    out->top_mph = samples ? sum_mph / samples : last_mph;
    out->top_gear = row.gear;
    out->top_rpm = row.rpm;
    out->messages += ride_ode_messages(&ride);
    ride_end(&ride);
    return 1;
}

int full_stop_run(const RideSetup &base, Terrain *terrain, double from_mph, DriveFigures *out,
                  std::string *error) {
    RideSetup setup = base;
    setup.seconds = kStopRunSeconds;
    setup.speed = from_mph / kMphPerFtPerS;
    std::fill(setup.controls, setup.controls + RIDE_CONTROL_COUNT, 0.0f);
    setup.controls[RIDE_GEAR] = 1;
    setup.controls[RIDE_FRONT_BRAKE] = 1;
    setup.controls[RIDE_REAR_BRAKE] = 1;
    setup.controls[RIDE_CLUTCH_LEVER] = 1;
    Ride ride;
    if (!ride_start(&ride, setup, terrain, error)) return 0;
    RideRow start = ride_row(&ride);
    double fx = -std::sin(setup.heading), fz = -std::cos(setup.heading);
    for (;;) {
        ride_apply_controls(&ride);
        RideRow row = ride_row(&ride);
        note_upright(row, out);
        if (std::fabs(row.speed) < kStoppedSpeed) {
            out->brake_s = row.t;
            out->brake_ft = (row.x - start.x) * fx + (row.z - start.z) * fz;
            break;
        }
        if (ride.tick >= ride.ticks) break;
        ride_step(&ride);
    }
    out->messages += ride_ode_messages(&ride);
    ride_end(&ride);
    return 1;
}

int measure_drive_figures(const RideSetup &base, Terrain *terrain, double seconds,
                          DriveFigures *out, std::string *error) {
    *out = DriveFigures();
    const BikeInfo *in = find_bike_info(base.model.c_str());
    if (!in) {
        *error = "unknown bike model '" + base.model + "'";
        return 0;
    }
    if (!full_throttle_run(base, terrain, seconds, 0, out, error) ||
        !full_stop_run(base, terrain, 40, out, error))
        return 0;
    double final = final_ratio(*in, 0, 0);
    int gear = rev_limit_gear(*in, final);
    // The tire grips at its deepest point in the ground, a whole outer radius below the
    // axle however deep it sinks: that is the rolling radius.
    double radius = in->rear_wheel.ring_radius + in->rear_wheel.section_radius;
    out->expected_gear = gear + 1;
    out->expected_top_mph =
        road_speed(*in, gear, final, rev_limit_rpm(*in), radius) * kMphPerFtPerS;
    return 1;
}
