// Drive figures of a model on flat ground, held upright or ridden through the assists: a
// full-throttle run with automatic shifting, a full stop on both brakes, and what the
// gearing promises.
#pragma once
#include "ride.h"

#include <string>

struct BikeInfo;
struct Terrain;

// What the two runs measure, and what the gearing says the first should reach.
struct DriveFigures {
    // Full throttle from rest, lever out, automatic shifting. -1 when not reached.
    double t30 = -1, t60 = -1; // seconds to 30 and 60 mph
    double top_mph = 0;        // mean forward speed over the run's last second
    int top_gear = 0;          // 1-based, at the end of the run
    double top_rpm = 0;        // engine rpm at the end of the run
    // The rev limit in the gear the shift rule ends in, on the rear tire's outer radius
    // (its rolling radius: the tire grips at its deepest point, however deep it sinks).
    double expected_top_mph = 0;
    int expected_gear = 0; // 1-based
    // Both brakes full on from 40 mph with the lever pulled in. -1 when it did not stop.
    double brake_ft = -1, brake_s = -1;
    int messages = 0; // ODE messages during both runs
    // Over both runs: whether the rider crashed at any tick, and the largest |lean| (rad).
    int crashed = 0;
    double max_lean = 0;
};

// The ride the drive-table measures: the model with the ride's default setup and the frame
// held upright.
RideSetup held_drive_setup(const char *model);
// The ride the dyno measures: nothing holds the frame, the assists alone keep it up:
// normal physics with the Stability 100 preset (the setting's default), dab when stopped,
// and a start rolled by kDynoLean so that the bike is not balanced by symmetry alone.
RideSetup dyno_drive_setup(const char *model);
extern const double kDynoLean; // rad, leaning left

// The engine speed where the full-throttle table first falls from above zero to zero or
// below, linear between its entries (rpm); 0 when it never does.
double rev_limit_rpm(const BikeInfo &info);
// The gear index the shift rule settles in with the engine held at the rev limit:
// upshifting while the implied speed is above the upshift speed and a higher gear exists.
int rev_limit_gear(const BikeInfo &info, double final);
// Road speed (ft/s) with the engine at rpm in gear index gear, on a rolling radius (ft).
double road_speed(const BikeInfo &info, int gear, double final, double rpm, double radius);

// Full throttle for up to `seconds`, stopping early once the speed passes stop_mph (0:
// never), on the base ride (its model, setup, hold and lean; controls, speed and duration
// are the run's, and automatic shifting is on). Fills the run's part of *out. terrain is
// borrowed (flat ground: the proving track). 1 on success; 0 and a message when the ride
// cannot start.
int full_throttle_run(const RideSetup &base, Terrain *terrain, double seconds, double stop_mph,
                      DriveFigures *out, std::string *error);
// Both brakes from from_mph, lever in, until the forward speed drops under 0.1 ft/s (up
// to 20 s), on the base ride as above.
int full_stop_run(const RideSetup &base, Terrain *terrain, double from_mph, DriveFigures *out,
                  std::string *error);
// Both runs on the base ride (the full-throttle one for `seconds`) and the expected top
// speed; *out is cleared first.
int measure_drive_figures(const RideSetup &base, Terrain *terrain, double seconds,
                          DriveFigures *out, std::string *error);
