// The fork and rear shock: their force laws, applied every tick as joint motors.
#include "bike/suspension.h"
#include "bike/bike_math.h"
#include "bike/bike.h"
#include "bike/bike_steps.h"

#include <algorithm>
#include <cmath>

double fork_force(const ForkSetting &f, double p, double rate) {
    double n = f.travel;
    if (!(n > 0)) return 0;
    double m = clampd(-p, 0, n);
    double damping = rate * (rate >= 0 ? f.rebound : f.compression);
    // The trapped air is the gap plus the travel left; the slider's low stop keeps it at
    // least the gap. A record without a gap would divide by nothing at the stop, so the
    // air keeps at least a hundredth of its full-extension volume.
    double volume = n + f.gap, air = 0;
    if (volume > 0)
        air = volume / std::max(volume - m, 0.01 * volume) * kForkAirForce - kForkAirForce;
    double force = (f.preload - p) * f.spring - damping + air;
    // No push at full extension, full push after 1/32 of the travel, so that a fork
    // hanging at its stop does not throw the wheel off it.
    return force * clampd(p / (-n / 32), 0, 1);
}

double shock_torque(const ShockSetting &s, double a, double rate) {
    double beta = s.max_angle;
    if (!(beta > 0)) return 0;
    double t = -a / beta;
    double slope = (s.ratio_bottom - s.ratio_top) / beta * t;
    double ratio = s.ratio_top + slope;
    double x = s.ratio_top * t + 0.5 * t * slope;
    double spring = (x + s.preload) * s.spring * ratio;
    double damping = -rate * ratio * ratio * (rate >= 0 ? s.rebound : s.compression);
    return (spring + damping) * clampd(a / (-beta / 32), 0, 1);
}

ForkSetting bike_fork_setting(const Bike *b) {
    ForkSetting f;
    f.travel = b->info.fork_travel;
    f.spring = b->fork_k;
    f.preload = b->fork_preload;
    f.gap = b->fork_gap;
    f.compression = b->fork_comp;
    f.rebound = b->fork_reb;
    return f;
}

ShockSetting bike_shock_setting(const Bike *b) {
    ShockSetting s;
    s.max_angle = b->info.swingarm_max_angle;
    s.ratio_top = b->info.shock_ratio_top;
    s.ratio_bottom = b->info.shock_ratio_bottom;
    s.spring = b->shock_k;
    s.preload = b->shock_preload;
    s.compression = b->shock_comp;
    s.rebound = b->shock_reb;
    return s;
}

// The joint moves with exactly the computed force: its motor aims at a speed it can never
// reach in one tick, so it always pushes with its whole allowance.
void suspension_step(Bike *b) {
    if (!b->body[BODY_FRAME]) return;
    dJointID slider = b->joint[JOINT_FORK_SLIDER], pivot = b->joint[JOINT_SWINGARM_PIVOT];
    double f = fork_force(bike_fork_setting(b), dJointGetSliderPosition(slider),
                          dJointGetSliderPositionRate(slider));
    dJointSetSliderParam(slider, dParamVel, f >= 0 ? 1000 : -1000);
    dJointSetSliderParam(slider, dParamFMax, std::fabs(f));
    double t = shock_torque(bike_shock_setting(b), dJointGetHingeAngle(pivot),
                            dJointGetHingeAngleRate(pivot));
    dJointSetHingeParam(pivot, dParamVel, t >= 0 ? 1000 : -1000);
    dJointSetHingeParam(pivot, dParamFMax, std::fabs(t));
}
