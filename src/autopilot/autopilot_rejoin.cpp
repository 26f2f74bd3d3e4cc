// Getting a robot that no longer reaches its gates back onto its line: stop, turn, ride back
// to the start of a line of its segment and race on from there.
#include "autopilot/autopilot.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "data/tick.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double h = kTickSeconds;
const double kApproachFeet = 25;  // the run-up behind the line's start, to leave along it
const double kArriveFeet = 10;    // near enough to a waypoint
const double kStoppedSpeed = 2;   // ft/s: stopped enough to turn round
const double kStopSeconds = 3;    // the most the stop may take
const double kWalkSeconds = 25;   // riding back longer than this: the bike is walked
const double kGiveUpSeconds = 60; // and from this the return starts over

const double kRideSpeed = 12;   // ft/s riding back, pointed at the waypoint
const double kTurnSpeed = 6;    // ft/s turning towards it
const double kStuckSpeed = 1.5; // ft/s below which a bike ridden back is not getting on

double horizontal_gap(const V3 &a, const float *p) {
    return std::hypot(p[0] - a.x, p[2] - a.z);
}

// Riding to a waypoint at walking pace. With arcade physics the bars turn the bike
// directly, and aiming them at the point is what a rider does; the lean steering of the
// recovery manoeuvre lags the bars by so much at these speeds that the bike ran on past
// its point and circled it 40 ft wide. Other physics turn by leaning, as that manoeuvre
// asks.
void ride_towards(Bike *b, const float *to) {
    if (!bike_flag(b, BIKE_ARCADE)) {
        manoeuvre_towards(b, to, nullptr, nullptr);
        return;
    }
    dBodyID frame = b->body[BODY_FRAME];
    V3 pos = body_position(frame), fwd = body_axis(frame, 0, 0, -1);
    double dx = to[0] - pos.x, dz = to[2] - pos.z;
    // Positive error: the point lies to the left of the heading; positive steer turns right.
    double error = std::atan2(fwd.z * dx - fwd.x * dz, fwd.x * dx + fwd.z * dz);
    set_steer(b, (float)clampd(-2.2 * error, -1, 1));
    set_sit(b, 0);
    double v = length(v3(dBodyGetLinearVel(frame)));
    speed_controller(b, v, std::fabs(error) < 0.5 ? kRideSpeed : kTurnSpeed);
}

void hold_bars(Bike *b) {
    set_steer(b, 0);
    set_sit(b, 0);
}

} // namespace

int last_gate_tick(const Bike *b, int start_tick) {
    const std::vector<int> &ticks = b->timing.gate_ticks;
    for (int k = std::min(b->timing.gate_index, (int)ticks.size()) - 1; k >= 0; k--)
        if (ticks[(size_t)k] >= 0) return ticks[(size_t)k];
    return start_tick;
}

int rejoin_due(const Bike *b, int tick, int start_tick) {
    if (b->rejoin || b->timing.finished || b->attempt_closed || b->crash_timer > 0) return 0;
    int since = std::max(last_gate_tick(b, start_tick), std::max(b->rejoin_tick, start_tick));
    return tick - since > (int)(kRejoinSeconds / h);
}

int rejoin_begin(Bike *b) {
    int tick = g_autopilot_world.tick;
    b->rejoin_tick = tick; // a failed start waits another while too
    dBodyID frame = b->body[BODY_FRAME];
    if (!frame) return 0;
    // The first return goes back to the start of the segment the robot is in. A robot that
    // got stuck again on the way from there has met something its line does not take it
    // over from a standing start: every other return goes on to the next segment's start,
    // at the gate it did not reach.
    if (b->rejoin_gate == b->timing.gate_index)
        b->rejoin_count++;
    else
        b->rejoin_gate = b->timing.gate_index, b->rejoin_count = 0;
    int segment =
        segment_of_gate(g_autopilot_world.timing, b->timing.gate_index) + (b->rejoin_count & 1);
    const LineSlot *row = line_row(segment);
    if (!row) return 0;
    // The line of the segment whose start lies nearest: all start at its first gate, and
    // the nearest is the one the robot reaches soonest.
    V3 pos = body_position(frame);
    int best = -1;
    double best_d = 0;
    for (int i = 0; i < LINE_SLOTS; i++) {
        if (row[i].count < 2) continue;
        const LinePoint &p = row[i].points[0];
        double d = std::hypot(p.x - pos.x, p.z - pos.z);
        if (best < 0 || d < best_d) best = i, best_d = d;
    }
    if (best < 0) return 0;
    const LineSlot &line = row[best];
    V3 start{line.points[0].x, line.points[0].y, line.points[0].z};
    // The line's way out of its start: to its first point a few feet on.
    double dx = 0, dz = -1;
    for (int i = 1; i < line.count; i++) {
        double ex = line.points[i].x - start.x, ez = line.points[i].z - start.z;
        double el = std::hypot(ex, ez);
        if (el > 1) {
            dx = ex / el, dz = ez / el;
            break;
        }
    }
    put(b->rejoin_point[0],
        V3{start.x - kApproachFeet * dx, start.y, start.z - kApproachFeet * dz});
    put(b->rejoin_point[1], start);
    b->rejoin_segment = segment;
    b->rejoin = 1;
    b->line_path.clear();
    b->look_ahead = 0;
    b->recovery = 0;
    return 1;
}

void rejoin_step(Bike *b) {
    int tick = g_autopilot_world.tick;
    dBodyID frame = b->body[BODY_FRAME];
    if (!frame) return;
    if (b->crash_timer > 0) {
        hold_still(b); // the rider is down; the bike is put back up in time
        return;
    }
    double riding = (tick - b->rejoin_tick) * h;
    if (riding > kGiveUpSeconds) {
        b->rejoin = 0;
        if (!rejoin_begin(b)) return;
        riding = 0;
    }
    V3 pos = body_position(frame);
    double v = length(v3(dBodyGetLinearVel(frame)));
    const float *to = b->rejoin_point[b->rejoin == 3 ? 1 : 0];
    put(b->line_target, V3{to[0], to[1], to[2]});
    b->has_line_target = 1;
    if (b->rejoin == 1) {
        // Stop before turning round: a robot that rode off its line is often still moving.
        hold_bars(b);
        speed_controller(b, v, 0);
        if (v < kStoppedSpeed || riding > kStopSeconds) b->rejoin = 2;
        return;
    }
    if (b->rejoin == 2 && horizontal_gap(pos, to) < kArriveFeet) {
        b->rejoin = 3;
        to = b->rejoin_point[1];
    }
    if (b->rejoin == 3) {
        // On the start, or just past it and heading along the line: the line takes over.
        const float *from = b->rejoin_point[0];
        double lx = to[0] - from[0], lz = to[2] - from[2], ll = std::hypot(lx, lz);
        V3 fwd = body_axis(frame, 0, 0, -1);
        double past = ll > 0 ? ((pos.x - to[0]) * lx + (pos.z - to[2]) * lz) / ll : 0;
        double along = ll > 0 ? (fwd.x * lx + fwd.z * lz) / ll : 0;
        double d = horizontal_gap(pos, to);
        if (d < kArriveFeet || (d < 2 * kArriveFeet && past > 0 && along > 0.5)) {
            b->rejoin = 0;
            b->rejoin_tick = tick;
            b->next_segment = b->rejoin_segment;
            b->line_path.clear();
            b->look_ahead = 0;
            b->look_ahead_tick = tick;
            b->recovery = 0;
            b->previous_throttle = 0;
            return;
        }
    }
    // A bike that does not move under power (stuck on a bank, in a rut) is walked off it.
    if (riding > kWalkSeconds || (v < kStuckSpeed && riding > kStopSeconds + 2))
        walk_towards(b, to);
    else
        ride_towards(b, to);
}
