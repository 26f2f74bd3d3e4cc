// The fork and rear shock force laws as plain functions of the joint readings.
#pragma once

// What the fork law needs from the bike's setup and record.
struct ForkSetting {
    double travel;      // N, ft
    double spring;      // fork_k, lbf/ft
    double preload;     // ft
    double gap;         // air gap above the oil at full extension, ft
    double compression; // damping while compressing, lbf s/ft
    double rebound;     // damping while extending
};

// What the shock law needs.
struct ShockSetting {
    double max_angle;    // beta: swingarm angle at full compression, rad
    double ratio_top;    // shock displacement per unit of travel fraction at the top
    double ratio_bottom; // and at the bottom
    double spring;       // shock_k
    double preload;      // ft
    double compression;
    double rebound;
};

// The fork's air spring, lbf: the force it adds each time the trapped air's volume halves.
constexpr double kForkAirForce = 82.46169;

// Fork force along the slider, lbf, at slider position p (<= 0 compressed) and rate p';
// positive extends.
double fork_force(const ForkSetting &f, double position, double rate);
// Rear shock torque about the swingarm pivot, lbf ft, at hinge angle a (<= 0 compressed) and
// rate a'; positive extends.
double shock_torque(const ShockSetting &s, double angle, double rate);

struct Bike;
ForkSetting bike_fork_setting(const Bike *bike);
ShockSetting bike_shock_setting(const Bike *bike);
