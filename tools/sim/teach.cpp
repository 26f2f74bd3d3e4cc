// The bootstrap rider: lays a path of LinePoints along the centreline, a lap at a time
// with that lap's offset and pace, and drives it with the auto pilot's driving code, so
// that every line the recorder keeps is one the physics really rode.
#include "teach.h"
#include "autopilot/autopilot.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPointEvery = 0.25; // s between path points, as the recorder samples
const double kBlendFeet = 150;   // a new lap's offset is reached over this distance
const int kKeepBehind = 30;      // path points kept behind the look-ahead point
const int kLayAhead = 12;        // path points kept laid beyond the look-ahead point

const double kSkillPace[3] = {0.8, 0.9, 1.0};

// A 32-bit mix of the seed and a lap (the generator's own state is left to the race).
unsigned mix(unsigned x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

double unit(unsigned seed, int lap, unsigned salt) {
    return (mix(mix(seed ^ salt) + (unsigned)lap * 0x9e3779b9u) >> 8) * (1.0 / 16777216.0);
}

double smooth(double t) {
    t = std::max(0.0, std::min(1.0, t));
    return t * t * (3 - 2 * t);
}

// The lateral offset and pace of the path at distance s (not wrapped).
void path_plan(const TeachRider *t, double s, double *offset, double *factor) {
    double travelled = s - t->start_s;
    int lap = (int)std::floor(travelled / t->course.length);
    if (lap < 0) lap = 0;
    TeachLap now = teach_lap(t->seed, t->skill, lap);
    double before = lap > 0 ? teach_lap(t->seed, t->skill, lap - 1).offset : t->start_offset;
    double into = travelled - lap * t->course.length;
    *offset = before + (now.offset - before) * smooth(into / kBlendFeet);
    *factor = now.factor;
}

// Lays path points until kLayAhead lie beyond the look-ahead point.
void lay_path(TeachRider *t, Bike *b) {
    std::vector<LinePoint> &path = b->line_path;
    while ((int)path.size() < b->look_ahead + kLayAhead) {
        double offset, factor;
        path_plan(t, t->next_s, &offset, &factor);
        double speed = course_target_speed(&t->course, t->next_s) * factor;
        CentrePoint p = course_point(&t->course, t->next_s, offset);
        LinePoint q;
        q.x = (float)p.x, q.y = (float)p.y, q.z = (float)p.z;
        q.speed = (float)speed, q.lean = 0;
        path.push_back(q);
        t->next_s += speed * kPointEvery;
    }
}

// The signed distance of (x, z) to the right of the centreline at s.
double lateral_of(const TeachRider *t, double s, double x, double z) {
    CentrePoint c = course_point(&t->course, s, 0), r = course_point(&t->course, s, 1);
    return (x - c.x) * (r.x - c.x) + (z - c.z) * (r.z - c.z);
}

} // namespace

TeachLap teach_lap(unsigned seed, int skill, int lap) {
    skill = std::max(0, std::min(2, skill));
    TeachLap l;
    l.offset = -6 + 12 * unit(seed, lap, 0x51a3u);
    l.factor = kSkillPace[skill] * (0.94 + 0.08 * unit(seed, lap, 0xc0f7u));
    return l;
}

int teach_rider_init(TeachRider *t, const std::vector<CentrePoint> &line, unsigned seed, int skill) {
    if (!course_follower_init(&t->course, line)) return 0;
    t->seed = seed;
    t->skill = skill;
    t->started = 0;
    return 1;
}

void teach_rider_step(TeachRider *t, Bike *b, int tick, int start_tick) {
    dBodyID frame = b->body[BODY_FRAME];
    if (!frame) return;
    if (!t->started) {
        V3 p = body_position(frame);
        t->start_s = course_distance_near(&t->course, p.x, p.z);
        t->start_offset = std::max(-12.0, std::min(12.0, lateral_of(t, t->start_s, p.x, p.z)));
        t->next_s = t->start_s;
        b->line_path.clear();
        b->look_ahead = 0;
        b->recovery = 0;
        t->started = 1;
    }
    // What the driver reads of the race, as the race tick fills it for its robots.
    AutopilotWorld &w = g_autopilot_world;
    w.tick = tick;
    w.start_tick = start_tick;
    set_robot_flags(b);
    lay_path(t, b);
    // The robots' own start: revs against the brakes at the gate, the clutch let out in
    // second gear once it drops.
    if (start_step(b, tick * kTickSeconds, start_tick * kTickSeconds)) {
        b->look_ahead_tick = tick; // the stall timer starts when the rider is let go
        return;
    }
    if (b->crash_timer > 0 && !t->was_crashed) t->crashes++;
    if (b->crash_timer == 0 && t->was_crashed) {
        // Back on the bike, wherever the crash left it: the path is laid afresh from the
        // nearest stretch of the course, as a rider finds the line again, rather than
        // left to the recovery manoeuvres towards a point that may lie far behind.
        V3 p = body_position(frame);
        double near = course_distance_near(&t->course, p.x, p.z), L = t->course.length;
        double laps = std::floor((t->next_s - near) / L + 0.5);
        t->next_s = std::max(t->start_s, near + laps * L + 10);
        t->relaunch_tick = tick;
        t->course.near = -1;
        b->line_path.clear();
        b->look_ahead = 0;
        b->recovery = 0;
        b->look_ahead_tick = tick;
    }
    t->was_crashed = b->crash_timer > 0;
    advance_look_ahead(b);
    // The points the bike has left well behind are dropped, as the robots' path does.
    if (b->look_ahead > kKeepBehind) {
        int drop = b->look_ahead - kKeepBehind;
        b->line_path.erase(b->line_path.begin(), b->line_path.begin() + drop);
        b->look_ahead = kKeepBehind;
    }
    lay_path(t, b);
    double since = (tick - t->relaunch_tick) * kTickSeconds;
    double v = length(v3(dBodyGetLinearVel(frame)));
    if (t->relaunch_tick >= 0 && (since < 2 || (since < 15 && v < 25))) {
        // The driver does not get going from a stand off its line (first gear spins the
        // rear wheel, and its recovery circles a point it cannot reach): the course
        // follower takes the rider up to speed on the course, and the path is laid
        // afresh from where that leaves it.
        course_follow_step(&t->course, b);
        set_auto_shift(b, 0);
        set_gear(b, 1);
        V3 p = body_position(frame);
        double near = course_distance_near(&t->course, p.x, p.z), L = t->course.length;
        double laps = std::floor((t->next_s - near) / L + 0.5);
        t->next_s = std::max(t->start_s, near + laps * L + v * kPointEvery);
        b->line_path.clear();
        b->look_ahead = 0;
        b->recovery = 0;
        b->look_ahead_tick = tick;
        b->previous_throttle = b->throttle;
        return;
    }
    if (b->recovery > 0) recovery_step(b);
    else drive_step(b);
}
