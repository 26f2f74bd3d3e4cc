// The auto pilot's tick: option flags, the race start, and the choice between normal
// driving, recovery and holding still.
#include "autopilot/autopilot.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "data/random.h"
#include "data/tick.h"

#include <algorithm>

AutopilotWorld g_autopilot_world;

namespace {

// A fresh number in [0, 1) from the shared generator.
double random_unit() {
    return (double)(random_next() & 0x7fffffffu) * (1.0 / 2147483648.0);
}

} // namespace

void set_robot_flags(Bike *b) {
    set_stop_wheelies(b, STOP_WHEELIES_YES);
    set_front_antilock(b, 1);
    set_rear_antilock(b, 1);
    set_auto_shift(b, 1);
    // Robots ride the physics their lines were ridden on: the bootstrap rider, like a
    // player with the default settings, rides with arcade physics. In normal physics the
    // same driver still falls about once in eight laps, most of the falls in the whoops (a
    // landing on the front wheel there goes over the bars), on the taught lines and on the
    // taught path alike.
    set_arcade_physics(b, 1);
}

void hold_start(Bike *b) {
    set_sit(b, 1);
    set_auto_shift(b, 0);
    set_clutch(b, 0);
    set_front_brake(b, 1);
    set_rear_brake(b, 1);
    set_steer(b, 0);
    set_gear(b, 1); // second, or first on a model without one
}

void hold_still(Bike *b) {
    set_throttle(b, 0);
    set_clutch(b, 0);
    set_front_brake(b, 1);
    set_rear_brake(b, 1);
    set_steer(b, 0);
    set_sit(b, 1);
}

int start_step(Bike *b, double now, double start) {
    if (now >= start + 5) return 0;
    float &L = b->launch_time;
    if (L == 0) L = (float)(2 * random_unit());
    if (now < 5) {
        // Blips of the throttle against the brakes while the field waits.
        hold_start(b);
        if (L < 0) {
            set_throttle(b, 1);
            if (now > -L) L = (float)std::min(now + 2 + 0.5 * random_unit(), 5.0);
        } else {
            set_throttle(b, 0);
            if (now > L) L = (float)-(now + 0.25 + 0.5 * random_unit());
        }
        return 1;
    }
    if (L <= 5) L = (float)(5 + 0.125 + 0.375 * random_unit());
    if (L < start && now > L) {
        const Personality *p = personality(b->personality);
        L = (float)(start + p->reaction_min + random_unit() * (p->reaction_max - p->reaction_min));
    }
    if (now < L) {
        hold_start(b);
        set_throttle(b, 1); // full revs against the brakes
        return 1;
    }
    if (now < L + 2) {
        double clutch = clampd(4 * (now - L), 0, 1);
        set_clutch(b, (float)clutch);
        set_throttle(b, 1);
        set_sit(b, (float)(1 - clutch));
        set_front_brake(b, 0);
        set_rear_brake(b, 0);
        set_steer(b, 0);
        if (clutch < 0.75) {
            set_auto_shift(b, 0);
            set_gear(b, 1);
        } else {
            set_auto_shift(b, 1);
        }
        b->previous_throttle = 1;
        return 1;
    }
    return 0;
}

void autopilot_drive(Bike *b) {
    if (b->personality <= 0) set_personality(b, b->personality_name);
    set_robot_flags(b);
    if (!b->body[BODY_FRAME]) {
        hold_still(b);
        return;
    }
    const AutopilotWorld &w = g_autopilot_world;
    if (!b->rejoin) {
        advance_look_ahead(b);
        extend_path(b);
    }
    if (start_step(b, w.tick * kTickSeconds, w.start_tick * kTickSeconds)) {
        // The stall timer starts when the robot is let go.
        b->look_ahead_tick = w.tick;
        return;
    }
    // A fallen rider lets go. In normal physics the bike the recovery kept driving dragged
    // him along on his tethers, faster than the 2 ft/s at which his rest counts down, and
    // he stayed down for minutes while it wandered off the track.
    if (b->crash_timer > 0 && !bike_flag(b, BIKE_ARCADE)) {
        hold_still(b);
        return;
    }
    if (rejoin_due(b, w.tick, w.start_tick)) rejoin_begin(b);
    if (b->rejoin) {
        rejoin_step(b);
        return;
    }
    if (b->line_path.empty()) {
        hold_still(b);
        return;
    }
    if (b->recovery > 0) recovery_step(b);
    else drive_step(b);
}
