// Driving along the path: look-ahead, lean and steering, the speed controller, avoiding
// other bikes, and recovery when the robot got stuck or lost its line.
#include "autopilot/autopilot.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "data/tick.h"
#include "track/terrain.h"
#include "track/tileinfo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double h = kTickSeconds;
const double kNoJump = 1000000;
const int kPositionSteps = 30;   // path steps searched for the bike's place, as many as kept behind
const double kBrakingDecel = 24; // ft/s^2 the target speed is planned to fall at, ahead
const double kAimSeconds = 1.25; // the look-ahead target lies at least this much travel ahead
const double kAimFeet = 30;      // and at least this far
const double kWheelieRise = 1.5; // ft the front wheel may stand above the rear under power
const double kRecoveryWidening = 4; // ridden turning circle over the lean's, with margin

// The recorded speeds are the teacher's at each point, and the speed controller reaches a
// target only from below (full throttle stops a foot per second short of it, the brakes
// come on at it): robots riding the recorded speeds themselves fell 10 % behind the
// teacher's pace. They aim this share above them.
const double kLinePace = 1.1;
const double kCrestPull = 16;  // ft/s^2 of downward pull a crest may ask before the bike lifts
const double kCrestStep = 3;   // ft between ground samples along the path (whoops lie 12 ft apart)
const double kSharpCrest = 27; // ft/s: a crest lifting the bike below this is a whoop or a face
// Normal physics turns the bike only by its lean and holds nothing of its pitch: a crest
// that lifts the bike lands it on whichever wheel comes down first, and a wheel landing
// leaned over digs in. These figures are the rider's answers there.
const double kLightSeconds = 1;    // s of travel searched for a crest that lifts the bike
const double kLightMargin = 5;     // ft/s: crests lifting the bike up to this above its speed
const double kLightLean = 0.1;     // rad, the most lean over such a crest
const double kLightSpeed = 22;     // ft/s over the sharp crests
const double kLightBraking = 18;   // ft/s^2 planned for slowing to them
const double kNormalLean = 0.45;   // rad, the most lean asked for on the ground
const double kNormalTurnSpeed = 8; // ft/s, the slowest a turn is slowed to for that lean
// The rider's weight moves forward while the nose drops and back while it rises: the springs
// that carry him push the frame the other way, so his movement damps the pitching that the
// whoops' faces start, where a weight held back let the bike land nose first and roll over.
const double kPitchDamping = 0.4; // rider lean (-1..1) per rad/s of pitch rate
const double kAirLean = 0.2;      // rad, the most lean asked for in the air (arcade physics)
// A bike slowed on a steep face stalls there: its rear wheel spins and it cannot climb
// from a standstill, and the bikes behind queue at the foot. A rider carries speed into
// such a climb and past a slower bike rather than braking behind it.
const double kClimbRise = 0.5; // rise over run (about 27 degrees) that makes a face a climb
const double kClimbReach = 30; // ft of path searched for one, or a second of travel if more
const double kClimbSpeed = 20; // ft/s the robot keeps into and up the climb behind a bike
const double kPassBeside = 5;  // ft beside the bike ahead the robot aims, passing it
// A bike stopped ahead (fallen, or stuck against a bank) would hold the robot behind it
// for good: once the field has spread out the robot rides round it at a walking pace.
const double kStoppedSpeed = 5;      // ft/s below which the bike ahead counts as stopped
const double kPassStoppedSpeed = 12; // ft/s the robot passes it at
const double kSpreadSeconds = 20;    // s into the race from which the field counts as spread
// Closer than this the bars cannot take the robot round it: pushing on, the two bikes lock
// together side by side; the robot waits for the other to ride clear.
const double kPassRoom = 8; // ft
// Normal physics: a bike touched by another alongside is pushed over (every fall in the
// bunched start followed a touch), and the lines from a full gate converge on one line
// into the first turn, each robot steering into its neighbour. The rider keeps his room
// from a bike alongside, counting in how fast it drifts towards him.
const double kBesideLength = 8;    // ft along the robot's motion within which a bike is alongside
const double kBesideRoom = 6;      // ft across its motion kept from a bike alongside
const double kBesideSeconds = 0.5; // s of the other's drift across counted in
const double kBesideGain = 2;      // ft the aim moves aside per ft of room missing
const double kBesideMost = 8;      // ft the aim moves aside at most, for all the bikes about
// While the field is bunched the robots brake for the bikes about them as they turn in from
// the gate, and a bike braking leaned over, touched, falls: the rider stands it up to brake.
const double kUprightBraking = 10; // ft/s over the target at which the lean is least
const double kUprightShare = 0.3;  // of kNormalLean, the least lean left braking

V3 point_pos(const LinePoint &p) {
    return V3{p.x, p.y, p.z};
}

Motion motion_of(dBodyID body) {
    Motion m;
    const dReal *p = dBodyGetPosition(body), *v = dBodyGetLinearVel(body);
    for (int k = 0; k < 3; k++) m.pos[k] = p[k], m.vel[k] = v[k];
    return m;
}

// The motion axes: back along -velocity and side to its right; a bike at rest faces -z.
void motion_axes(const Motion &m, V3 *back, V3 *side) {
    V3 v{m.vel[0], m.vel[1], m.vel[2]};
    double s = length(v);
    if (!(s > 1e-9)) {
        *back = V3{0, 0, 1}, *side = V3{1, 0, 0};
        return;
    }
    *back = v * (-1 / s);
    *side = V3{back->z, 0, -back->x};
}

// The frame's angular velocity in its own axes: x pitch, z roll.
V3 frame_spin(dBodyID frame) {
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    return v3(local);
}

int clamp_index(const std::vector<LinePoint> &path, long i) {
    if (i < 0) return 0;
    long last = (long)path.size() - 1;
    return (int)(i > last ? last : i);
}

V3 path_at(const std::vector<LinePoint> &path, double q) {
    double top = (double)path.size() - 1;
    q = clampd(q, 0, top);
    int i = (int)std::floor(q);
    int j = clamp_index(path, i + 1);
    double t = q - i;
    return point_pos(path[(size_t)i]) * (1 - t) + point_pos(path[(size_t)j]) * t;
}

double horizontal_distance(V3 a, V3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// horizontal_distance(a, b) < d, decided as it decides: the squares settle all but a
// hair's breadth about d, where the library's hypot does, at a fraction of its cost.
int horizontally_nearer(V3 a, V3 b, double d) {
    double dx = a.x - b.x, dz = a.z - b.z, s2 = dx * dx + dz * dz, d2 = d * d;
    if (s2 < d2 * (1 - 1e-9)) return 1;
    if (s2 > d2 * (1 + 1e-9)) return 0;
    return horizontal_distance(a, b) < d;
}

// The fractional path index of the frame's projection onto the path before the look-ahead
// point: the nearest of the steps up to it. The look-ahead point runs up to 60 ft ahead,
// several points beyond the bike, so the last step alone lies wholly ahead: the bike would
// take the speed of a point it has not reached and aim points further on still, cutting
// every corner by the look-ahead distance.
double path_position(const Bike *b, V3 pos) {
    const std::vector<LinePoint> &path = b->line_path;
    int la = clamp_index(path, b->look_ahead);
    if (la == 0) return 0;
    double best = la, best_d = -1;
    for (int i = std::max(1, la - kPositionSteps); i <= la; i++) {
        V3 a = point_pos(path[(size_t)i - 1]), c = point_pos(path[(size_t)i]);
        double dx = c.x - a.x, dz = c.z - a.z, len2 = dx * dx + dz * dz;
        double t = len2 > 0 ? clampd(((pos.x - a.x) * dx + (pos.z - a.z) * dz) / len2, 0, 1) : 1;
        double px = a.x + t * dx - pos.x, pz = a.z + t * dz - pos.z, d = px * px + pz * pz;
        if (best_d < 0 || d <= best_d) best = i - 1 + t, best_d = d; // ties: the later step
    }
    return best;
}

// The recorded speeds are what the rider had at each point, not what it aimed for: the
// speed controller brakes only once the bike is faster than its target, so a robot taking
// the speed of the point it is at arrives at every corner too fast and runs wide of it.
// The target is held to what braking at kBrakingDecel can still take off before each point
// up to the look-ahead point.
double braking_envelope(const std::vector<LinePoint> &path, double P, int look_ahead, V3 pos,
                        double u) {
    int last = clamp_index(path, look_ahead);
    double along = 0;
    V3 from = pos;
    for (int i = (int)std::floor(P) + 1; i <= last; i++) {
        V3 p = point_pos(path[(size_t)i]);
        along += horizontal_distance(from, p);
        from = p;
        double s = std::fabs(path[(size_t)i].speed);
        u = std::min(u, std::sqrt(s * s + 2 * kBrakingDecel * along));
    }
    return u;
}

// The fractional path index of the look-ahead target: `steps` points beyond P, and on to
// at least kAimSeconds of travel or kAimFeet from the bike. The points lie a quarter second
// apart, so two or three of them are only 10 to 15 ft ahead at corner speeds; the arc to a
// target that near, its lateral offset tripled by the push off the current turn, asks a
// full lean for a foot of error and the bike weaves from lock to lock about its line, the
// lean lagging the command, until it falls.
double aim_index(const std::vector<LinePoint> &path, double P, double steps, V3 pos, double v) {
    double want = std::max(kAimFeet, kAimSeconds * v);
    double q = P + steps, top = (double)path.size() - 1;
    while (q < top && horizontally_nearer(path_at(path, q), pos, want)) q += 0.25;
    return std::min(q, top);
}

// The first of two consecutive airborne path points from n on, within 20 points; -1 if none.
int jump_ahead(const std::vector<LinePoint> &path, int n, int within) {
    int end = std::min(n + within, (int)path.size());
    for (int i = n; i < end && i + 1 < (int)path.size(); i++)
        if (path[(size_t)i].speed < 0 && path[(size_t)i + 1].speed < 0) return i;
    return -1;
}

// Visits the ground's height along the path from the bike's place P, every kCrestStep ft
// up to `reach` ft ahead, with the distance of each sample.
template <class Visit>
void each_ground_sample_ahead(const Terrain *ground, const std::vector<LinePoint> &path, double P,
                              V3 pos, double reach, Visit visit) {
    double along = 0, next = 0;
    V3 from = pos;
    double q = P;
    int last = (int)path.size() - 1;
    while (along <= reach && q < last) {
        int i = (int)std::floor(q) + 1;
        V3 to = point_pos(path[(size_t)i]);
        double seg = horizontal_distance(from, to);
        while (next <= along + seg && next <= reach) {
            double t = seg > 0 ? (next - along) / seg : 0;
            V3 p = from + (to - from) * t;
            visit(next, (double)terrain_height(ground, (float)p.x, (float)p.z));
            next += kCrestStep;
        }
        along += seg;
        from = to;
        q = i;
    }
}

// Visits the ground along the path from the bike's place P, every kCrestStep ft up to
// `reach` ft ahead, with the speed at which the ground's bend there lifts the bike (a
// large number where it does not bend down): v^2 k past kCrestPull leaves the ground.
template <class Visit>
void each_crest_ahead(const Terrain *ground, const std::vector<LinePoint> &path, double P, V3 pos,
                      double reach, Visit visit) {
    double h0 = 0, h1 = 0;
    int have = 0;
    each_ground_sample_ahead(ground, path, P, pos, reach, [&](double at, double h2) {
        if (have >= 2) {
            double bend = -(h2 - 2 * h1 + h0) / (kCrestStep * kCrestStep);
            double lift = bend > 1e-6 ? std::sqrt(kCrestPull / bend) : 1e9;
            visit(at - kCrestStep, lift);
        }
        h0 = h1, h1 = h2, have++;
    });
}

// The steepest rise over run of the ground along the path from the bike's place P up to
// `reach` ft ahead, over spans of two kCrestStep.
double steepest_climb(const Terrain *ground, const std::vector<LinePoint> &path, double P, V3 pos,
                      double reach) {
    double steepest = 0, h0 = 0, h1 = 0;
    int have = 0;
    each_ground_sample_ahead(ground, path, P, pos, reach, [&](double, double h2) {
        if (have >= 2) steepest = std::max(steepest, (h2 - h0) / (2 * kCrestStep));
        h0 = h1, h1 = h2, have++;
    });
    return steepest;
}

void set_controls(Bike *b, const SpeedControls &c) {
    set_throttle(b, (float)c.throttle);
    set_clutch(b, (float)c.clutch);
    set_front_brake(b, (float)c.front_brake);
    set_rear_brake(b, (float)c.rear_brake);
}

// Oriented rectangles in the horizontal plane: 2 ft to each side, 4 ft behind, 4 + speed
// ahead. The separating-axis test on the four edge directions.
struct Rect {
    double cx, cz; // centre
    double fx, fz; // unit forward
    double half_len, half_width;
};

Rect bike_rect(const Motion &m) {
    V3 back, side;
    motion_axes(m, &back, &side);
    double fx = -back.x, fz = -back.z, fl = std::hypot(fx, fz);
    if (fl > 1e-9) fx /= fl, fz /= fl;
    else fx = 0, fz = -1;
    double speed = std::sqrt(m.vel[0] * m.vel[0] + m.vel[1] * m.vel[1] + m.vel[2] * m.vel[2]);
    double ahead = 4 + speed, behind = 4, mid = (ahead - behind) / 2;
    return Rect{m.pos[0] + fx * mid, m.pos[2] + fz * mid, fx, fz, (ahead + behind) / 2, 2};
}

double rect_extent(const Rect &r, double ax, double az) {
    return r.half_len * std::fabs(r.fx * ax + r.fz * az) +
           r.half_width * std::fabs(-r.fz * ax + r.fx * az);
}

int rects_overlap(const Rect &a, const Rect &b) {
    double axes[4][2] = {{a.fx, a.fz}, {-a.fz, a.fx}, {b.fx, b.fz}, {-b.fz, b.fx}};
    for (auto &ax : axes) {
        double d = std::fabs((b.cx - a.cx) * ax[0] + (b.cz - a.cz) * ax[1]);
        if (d > rect_extent(a, ax[0], ax[1]) + rect_extent(b, ax[0], ax[1])) return 0;
    }
    return 1;
}

} // namespace

double current_radius(double v, double k, double lean) {
    double t = std::tan(lean);
    if (!(std::fabs(t) >= 1e-6)) return kStraightRadius;
    return -v * v / (32 * k * t);
}

double arc_radius_at(const Motion &own, const float target[3], double r_now) {
    V3 back, side;
    motion_axes(own, &back, &side);
    V3 d = V3{target[0] - own.pos[0], target[1] - own.pos[1], target[2] - own.pos[2]};
    double f = -dot(d, back), l = dot(d, side);
    if (f <= 0) return l > 0 ? 10 : -10;
    // Push the target away from the current turning circle, so that the arc through it
    // leads out of the turn the bike is in.
    double cl, cf;
    if (!(std::fabs(r_now) < 1e6)) {
        cl = 0, cf = f;
    } else {
        double dl = l - r_now, df = f, len = std::hypot(dl, df);
        if (len > 1e-12) cl = r_now + dl / len * std::fabs(r_now), cf = df / len * std::fabs(r_now);
        else cl = 0, cf = 0;
    }
    l += 2 * (l - cl), f += 2 * (f - cf);
    if (std::fabs(l) < 1e-6) l = l < 0 ? -1e-6 : 1e-6;
    return (l * l + f * f) / (2 * l);
}

double arc_radius(const Bike *b, const float target[3], double r_now) {
    return arc_radius_at(motion_of(b->body[BODY_FRAME]), target, r_now);
}

double avoid_speed(const Motion &own, const Motion &other, double r_now, double race_time,
                   double u, int *slowed) {
    double d = std::min(race_time, 100.0);
    double w = clampd((d - 3) / 2, 0, 1) * clampd((120 - d) / 100, 0, 1);
    V3 back, side;
    motion_axes(own, &back, &side);
    double X = std::sqrt((other.pos[0] - own.pos[0]) * (other.pos[0] - own.pos[0]) +
                         (other.pos[1] - own.pos[1]) * (other.pos[1] - own.pos[1]) +
                         (other.pos[2] - own.pos[2]) * (other.pos[2] - own.pos[2]));
    // The other's speed along the robot's own turn, when it goes the same way. A turn
    // tighter than the gap (a slow bike leans into a radius of a few feet) has its centre
    // between the two, and a bike riding straight away ahead would move along the radius
    // with no speed around it: the robot would stop dead behind it. Then the other's speed
    // along the robot's own motion serves, as on a straight.
    double vx = other.vel[0], vz = other.vel[2];
    if (std::fabs(r_now) >= X) {
        double cx = own.pos[0] + r_now * side.x, cz = own.pos[2] + r_now * side.z;
        double rx = other.pos[0] - cx, rz = other.pos[2] - cz, rl = std::hypot(rx, rz);
        if (rl > 0) {
            double radial = (vx * rx + vz * rz) / rl;
            vx -= radial * rx / rl, vz -= radial * rz / rl;
        }
    } else {
        double along = -(vx * back.x + vz * back.z);
        vx = -along * back.x, vz = -along * back.z;
    }
    double V = vx * back.x + vz * back.z <= 0 ? std::hypot(vx, vz) : 0;
    double near = 12 + 8 * w;
    if (X < near) return std::min(u, V * (1 - w / 4));
    if (u > V) {
        double v = std::sqrt(own.vel[0] * own.vel[0] + own.vel[1] * own.vel[1] +
                             own.vel[2] * own.vel[2]);
        double a = (v - V) / 5; // seconds to match speeds braking at 5 ft/s^2
        double g = X - 2.5 * a * a;
        if (g < near) {
            u += clampd((near - g) / 3, 0, 1) * (V - u);
            if (slowed) *slowed = 1;
        }
    }
    return u;
}

double beside_offset(const Motion &own, const Motion &other) {
    V3 back, side;
    motion_axes(own, &back, &side);
    V3 d{other.pos[0] - own.pos[0], 0, other.pos[2] - own.pos[2]};
    double f = -dot(d, back), l = dot(d, side);
    // The robot's own motion has nothing across it: the other's is the drift between them.
    double drift = other.vel[0] * side.x + other.vel[2] * side.z;
    double later = l + drift * kBesideSeconds;
    if ((later > 0) == (l > 0) && std::fabs(later) < std::fabs(l)) l = later;
    // A stopped bike is not alongside but in the way: avoidance waits behind it or rides
    // round it.
    if (!(std::hypot(other.vel[0], other.vel[2]) >= kStoppedSpeed)) return 0;
    if (!(std::fabs(f) < kBesideLength) || !(std::fabs(l) < kBesideRoom)) return 0;
    double aside = kBesideGain * (kBesideRoom - std::fabs(l));
    return l > 0 ? -aside : aside;
}

double braking_lean(double v, double u) {
    return kNormalLean * clampd(1 - (v - u) / kUprightBraking, kUprightShare, 1);
}

SpeedControls speed_control(const SpeedInputs &in, double s, double u) {
    SpeedControls c{0, 1, 0, 0};
    if (in.rear_down) {
        if (s < u - 1) c.throttle = 1;
        else if (s < u) c.throttle = 1 - (s - (u - 1));
        else c.front_brake = c.rear_brake = clampd(s - u, 0, 1);
        // Power on the rear wheel alone with the nose well up (a whoop's face kicked it
        // up) lifts the front further until the bike loops over or falls to the side,
        // the bars having no ground to steer it upright: off the throttle until the front
        // is down again.
        if (!in.front_down && in.front_y > in.rear_y + kWheelieRise) c.throttle = 0;
        if (in.first_gear) c.clutch = clampd((in.rpm - (in.downshift_rpm - 1000)) / 1000, 0, 1);
        return c;
    }
    if ((in.rear_y > in.front_y && in.pitch_rate < 0) || in.pitch_rate < -kPi / 4) {
        c.throttle = 1, c.clutch = 0.125; // the engine's reaction lifts the front
    } else if (in.front_y > in.rear_y + 1 && in.pitch_rate >= -kPi / 8) {
        c.clutch = 0, c.rear_brake = 1; // the stopping wheel drops the front
    } else {
        c.clutch = 0.125;
    }
    return c;
}

void speed_controller(Bike *b, double s, double u) {
    SpeedInputs in{};
    in.rear_down = b->rear_contact.depth > 0;
    in.front_down = b->front_contact.depth > 0;
    in.first_gear = b->gear == 0;
    in.rpm = engine_rpm(b);
    in.downshift_rpm = b->info.downshift_rpm;
    if (b->body[BODY_FRAME]) {
        in.rear_y = dBodyGetPosition(b->body[BODY_REAR_WHEEL])[1];
        in.front_y = dBodyGetPosition(b->body[BODY_FRONT_WHEEL])[1];
        in.pitch_rate = frame_spin(b->body[BODY_FRAME]).x;
    }
    set_controls(b, speed_control(in, s, u));
}

void advance_look_ahead(Bike *b) {
    std::vector<LinePoint> &path = b->line_path;
    dBodyID frame = b->body[BODY_FRAME];
    if (path.empty() || !frame) return;
    int la = clamp_index(path, b->look_ahead);
    b->look_ahead = la;
    V3 pos = body_position(frame), p = point_pos(path[(size_t)la]);
    double d = horizontal_distance(pos, p);
    if (!(d < (b->recovery == 3 ? 30 : 60))) return;
    if (d > 4 && la > 0) {
        // Do not pass a point whose path runs against the bike's heading.
        V3 q = point_pos(path[(size_t)la - 1]), fwd = body_axis(frame, 0, 0, -1);
        double dx = p.x - q.x, dz = p.z - q.z;
        if (dx * fwd.x + dz * fwd.z < 0 && std::hypot(dx, dz) > 1) return;
    }
    b->look_ahead = la + 1;
    b->look_ahead_tick = g_autopilot_world.tick;
    if (b->recovery > 0) b->recovery--;
    if (b->look_ahead >= (int)path.size()) path.clear(), b->look_ahead = 0;
}

void drive_step(Bike *b) {
    const std::vector<LinePoint> &path = b->line_path;
    dBodyID frame = b->body[BODY_FRAME];
    int tick = g_autopilot_world.tick;
    // 1. Stuck for 3 s: recovery takes over.
    if (tick - b->look_ahead_tick > (int)(3 / h)) {
        b->recovery = 3;
        return;
    }
    set_sit(b, 0);
    Motion own = motion_of(frame);
    V3 pos{own.pos[0], own.pos[1], own.pos[2]}, vel{own.vel[0], own.vel[1], own.vel[2]};
    double v = length(vel), lambda = lean_angle(frame), roll_rate = frame_spin(frame).z;

    // 2. Where the bike is along the path, and the speed wanted there.
    double P = path_position(b, pos);
    int N = clamp_index(path, (long)std::floor(P)), N1 = clamp_index(path, N + 1);
    double sN = std::fabs(path[(size_t)N].speed);
    double u = sN + (P - N) * (std::fabs(path[(size_t)N1].speed) - sN);
    u = braking_envelope(path, P, b->look_ahead, pos, u * kLinePace);
    int arcade = bike_flag(b, BIKE_ARCADE);
    double race_time = (tick - g_autopilot_world.start_tick) * h;
    const Terrain *ground = g_autopilot_world.terrain;

    // 3. A jump ahead and the time to its take-off.
    int J = jump_ahead(path, N, 20);
    double T = kNoJump;
    if (J >= 0 && v >= 1e-3) T = length(point_pos(path[(size_t)N]) - pos) / v + (J - N) * 0.25;

    // 4-5. Motion axes, load factor and the current turn.
    V3 back, side;
    motion_axes(own, &back, &side);
    double load = (b->front_contact.feedback.f1[1] + b->rear_contact.feedback.f1[1]) /
                  (32.0 * (b->total_mass > 0 ? b->total_mass : 1));
    double k = std::max(1.0, load - 1);
    double r_now = current_radius(v, k, lambda);
    double U = kPi / k, G = 4;

    // 6. Slow for the nearest bike the robot follows whose rectangle touches its own; in
    // normal physics, the room kept from the bikes alongside.
    Rect mine = bike_rect(own);
    const Bike *nearest = nullptr;
    double nearest_d = 1000;
    Motion nearest_m{};
    double aside = 0; // ft to the right of the path, away from the bikes alongside
    for (int i = 0; i < g_autopilot_world.count; i++) {
        const Bike *o = g_autopilot_world.bikes[i];
        if (!o || o == b || !o->body[BODY_FRAME]) continue;
        Motion om = motion_of(o->body[BODY_FRAME]);
        if (!arcade) aside += beside_offset(own, om);
        V3 opos{om.pos[0], om.pos[1], om.pos[2]};
        double dist = horizontal_distance(pos, opos);
        // Each rectangle lies within 6 ft + its bike's speed of the bike (4 + speed ahead, 2
        // aside): bikes further apart than both cannot touch, and most are.
        double reach = 12 + v + length(V3{om.vel[0], om.vel[1], om.vel[2]});
        if (!(dist < nearest_d) || !(dist <= reach) || !rects_overlap(mine, bike_rect(om)))
            continue;
        V3 oback, oside;
        motion_axes(om, &oback, &oside);
        if (!(dot(opos - pos, back) < dot(pos - opos, oback))) continue;
        nearest = o, nearest_d = dist, nearest_m = om;
    }
    double pass = 0; // ft to the right of the path the robot aims: past a slower bike, or aside
    if (nearest) {
        int slowed = 0;
        double free_u = u;
        u = avoid_speed(own, nearest_m, r_now, race_time, u, &slowed);
        if (slowed)
            for (int &id : b->recent_line_ids) id = 0;
        // Into and up a steep face the robot keeps its way on beside the slower bike, and
        // round a stopped one once the field has spread.
        double keep = -1;
        if (ground && u < std::min(free_u, kClimbSpeed) &&
            steepest_climb(ground, path, P, pos, std::max(kClimbReach, v)) > kClimbRise)
            keep = std::min(free_u, kClimbSpeed);
        double other_v =
            std::sqrt(nearest_m.vel[0] * nearest_m.vel[0] + nearest_m.vel[2] * nearest_m.vel[2]);
        if (race_time > kSpreadSeconds && other_v < kStoppedSpeed && nearest_d > kPassRoom)
            keep = std::max(keep, std::min(free_u, kPassStoppedSpeed));
        if (u < keep) {
            u = keep;
            double l = dot(V3{nearest_m.pos[0], nearest_m.pos[1], nearest_m.pos[2]} - pos, side);
            pass = l > 0 ? -kPassBeside : kPassBeside;
        }
    }

    // 7. The look-ahead target.
    V3 W;
    if (b->timing.gate_index == 0) {
        W = path_at(path, P + 4);
    } else {
        int n = 0;
        for (int i = N + 1; i <= N + 6 && i < (int)path.size(); i++) {
            V3 d = point_pos(path[(size_t)i]) - pos;
            double fwd = -dot(d, back), lat = dot(d, side);
            n += fwd > 0 && std::fabs(lat) <= fwd / 8;
        }
        double straight = clampd((20.0 - n) / 17, 0, 1);
        G *= straight, U *= straight;
        if (T < 2) {
            double z = clampd(2 * (2 - T), 0, 1);
            V3 a = point_pos(path[(size_t)clamp_index(path, N + 3)]);
            V3 take_off = point_pos(path[(size_t)clamp_index(path, J + 3)]) -
                          point_pos(path[(size_t)J]);
            W = a + ((pos + take_off) - a) * z; // aim along the take-off direction
        } else if (n < 5 || std::fabs(lambda) >= kPi / 8) {
            W = path_at(path, aim_index(path, P, 2, pos, v));
        } else {
            W = path_at(path, aim_index(path, P, 3, pos, v));
        }
    }
    pass += clampd(aside, -kBesideMost, kBesideMost);
    W = W + side * pass;
    put(b->line_target, W);
    b->has_line_target = 1;

    // 8. The arc to the target and the lean it takes.
    float target[3];
    put(target, W);
    double R = arc_radius_at(own, target, r_now);
    double theta = std::atan2(-v * v / R, 32 * k);

    // 9. The lean the ground's slope and grip allow on the coming points and under the
    // rear wheel a quarter second ahead.
    if (const Terrain *ground = g_autopilot_world.terrain) {
        V3 probes[6];
        int count = 0;
        for (int i = 4; i >= 0; i--) probes[count++] = point_pos(path[(size_t)clamp_index(path, N + i)]);
        dBodyID rear = b->body[BODY_REAR_WHEEL];
        probes[count++] = body_position(rear) + v3(dBodyGetLinearVel(rear)) * 0.25;
        int limited = 0;
        for (int i = 0; i < count; i++) {
            Vec3 nw = terrain_normal(ground, (float)probes[i].x, (float)probes[i].z);
            dVector3 nl;
            dBodyVectorFromWorld(frame, nw.x, nw.y, nw.z, nl);
            double beta = std::atan2(nl[0], nl[1]);
            const Tile *tile = terrain_surface_at(ground, (float)probes[i].x, (float)probes[i].z);
            double mu = tile ? tile->friction[0].coefficient : 1;
            double gamma = std::min(std::atan(mu), 3 * kPi / 8);
            double was = theta;
            theta = clampd(theta, (lambda - beta) - gamma, (lambda - beta) + gamma);
            if (theta != was) limited = 1;
        }
        if (limited) {
            u = std::min(u, std::sqrt(std::tan(std::fabs(theta)) * k * std::fabs(R) * 32));
            b->grip_limit_tick = tick;
        }
    }

    // Normal physics: the most lean the rider asks for on the ground, the turn slowed to
    // the speed at which that lean rides the arc, and the lean held small where a crest
    // ahead lifts the bike.
    double light_u = 1e9;
    if (!arcade) {
        rider_answer_pitch(b, kPitchDamping);
        theta = clampd(theta, -kNormalLean, kNormalLean);
        u = std::min(u, std::max(kNormalTurnSpeed,
                                 std::sqrt(32 * k * std::tan(kNormalLean) * std::fabs(R))));
        int light = 0;
        if (ground) {
            double reach = v * kLightSeconds +
                           std::max(0.0, v * v - kLightSpeed * kLightSpeed) / (2 * kLightBraking);
            each_crest_ahead(ground, path, P, pos, reach, [&](double ahead, double lift) {
                if (ahead <= v * kLightSeconds && lift < v + kLightMargin) light = 1;
                if (lift < kSharpCrest)
                    light_u = std::min(
                        light_u, std::sqrt(kLightSpeed * kLightSpeed + 2 * kLightBraking * ahead));
            });
        }
        if (light) theta = clampd(theta, -kLightLean, kLightLean);
    }

    // 10-11. Throttle scale from front slip; at low speed no lean.
    double front_slip = length(v3(b->front_contact.contact_vel));
    double ts = clampd((16 - front_slip) / 16, 0, 1);
    if (v < 7.5) {
        theta = 0, ts = 1;
    } else if (v < 10) {
        double a = 0.4 * (v - 7.5);
        theta *= a, ts = 1 - a * (1 - ts);
    }
    // A rear wheel spinning on the ground drives nothing: in first gear at full throttle it
    // spins up to the limiter and the bike stands (the low speed rule above asks for full
    // throttle just there), so the throttle is taken back while the rear slips.
    if (b->rear_contact.depth > 0)
        ts = std::min(ts, clampd((16 - length(v3(b->rear_contact.contact_vel))) / 8, 0, 1));

    // 12. Approaching a jump: throttle on, no slowing, the bike upright.
    if (T < 3) {
        double a = clampd((3 - T) / 2, 0, 1);
        ts += a * (1 - ts);
        u += a * (std::max(sN + 2, v) - u);
        double lim = kPi / 2 - 7 * kPi / 16 * a;
        theta = clampd(theta, -lim, lim);
        U += clampd((3 - T) / 3, 0, 1) * (kPi / 8 - U);
    }

    // Over whoops and jump faces the bike lands on whichever wheel comes down first:
    // in normal physics the rider rolls over them at a steady kLightSpeed instead, the jump
    // approach's speed notwithstanding.
    u = std::min(u, light_u);
    if (!arcade && race_time < kSpreadSeconds) {
        double most = braking_lean(v, u);
        theta = clampd(theta, -most, most);
    }

    // 13-14. Roll rate command and the steering that makes it.
    double e = G * (theta - lambda);
    if ((lambda >= 0 && e < 0) || (lambda < 0 && e >= 0)) U *= 2;
    double r = clampd(e, -U, U);
    double delta = r - roll_rate;
    double s_lean = 0;
    if (delta > 0.125) s_lean = -4 * (delta - 0.125);
    else if (delta < -0.125) s_lean = -4 * (delta + 0.125);

    // 15. Caster steering, with the lean steering blended in while the front grips.
    double s_caster = caster_steer_command(b);
    double steer = s_caster;
    if (b->front_contact.depth > 0) {
        double wgt = clampd((4 - front_slip) / 4, 0, 1);
        steer = s_caster + wgt * (s_lean - s_caster);
    }
    // With arcade physics the steering input is the lean the bike is driven to (a quarter
    // turn at full input), not a torque on the bars: the wanted lean is asked for as it is.
    // Steering for the roll rate, the lean followed that rate's error and lagged the turn.
    // Off the ground altogether it asks for little lean, ready for the landing: the caster
    // steering there follows a wheel that rolls on nothing, and as a lean it laid the bike
    // over in the air and landed it leaned into the next face.
    if (arcade && b->front_contact.depth > 0) steer = -theta * 4 / kPi;
    else if (arcade && !(b->rear_contact.depth > 0))
        steer = -clampd(theta, -kAirLean, kAirLean) * 4 / kPi;
    set_steer(b, (float)clampd(steer, -1, 1));

    // 16-17. Speed controller, then the throttle's rate limits.
    speed_controller(b, v, u);
    double t = ts * b->throttle, prev = b->previous_throttle;
    double thr = tick - b->grip_limit_tick <= (int)(0.125 / h) ? clampd(t, 0, prev + 1.0 / 32)
                                                                : clampd(t, prev - 1.0 / 32, 1);
    b->previous_throttle = (float)thr;
    set_throttle(b, b->crash_timer > 0 ? 0 : (float)thr);
}

void recovery_step(Bike *b) {
    std::vector<LinePoint> &path = b->line_path;
    dBodyID frame = b->body[BODY_FRAME];
    int tick = g_autopilot_world.tick;
    if (path.empty() || !frame) {
        hold_still(b);
        return;
    }
    int stalled = tick - b->look_ahead_tick;
    // 1. Lost for 40 s: sweep the look-ahead along the path until a point is near.
    if (stalled > (int)(40 / h)) {
        b->recovery = 3;
        b->look_ahead = tick % (int)path.size();
    }
    V3 pos = body_position(frame), la = point_pos(path[(size_t)clamp_index(path, b->look_ahead)]);
    // 2. Stuck for 19 s: the front wheel is walked towards the look-ahead point with the
    // bike half lifted.
    if (stalled > (int)(19 / h)) {
        float to[3];
        put(to, la);
        walk_towards(b, to);
        return;
    }
    // 3. Manoeuvre towards the look-ahead point.
    float to[3];
    put(to, la);
    double x, z;
    manoeuvre_towards(b, to, &x, &z);
    int N = clamp_index(path, (long)std::floor(path_position(b, pos)));
    int J = jump_ahead(path, N, 20);
    if (-z < 4 * std::fabs(x) || (J >= 0 && J <= N + 8)) b->recovery = 3;
}

void walk_towards(Bike *b, const float point[3]) {
    dBodyID frame = b->body[BODY_FRAME];
    V3 pos = body_position(frame);
    double dx = point[0] - pos.x, dz = point[2] - pos.z, dl = std::hypot(dx, dz);
    float want[3] = {0, 0, 0};
    if (dl > 0) want[0] = (float)(5 * dx / dl), want[2] = (float)(5 * dz / dl);
    hold_horizontal_velocity(b->body[BODY_FRONT_WHEEL], 2000, want);
    dBodyAddForce(frame, 0, 16.0 * b->total_mass, 0);
    double angle = b->joint[JOINT_STEERING] ? dJointGetHingeAngle(b->joint[JOINT_STEERING]) : 0;
    double rate = b->joint[JOINT_STEERING] ? dJointGetHingeAngleRate(b->joint[JOINT_STEERING]) : 0;
    set_steer(b, (float)clampd(-(angle + rate) / 4, -1, 1));
    set_sit(b, 1);
    set_throttle(b, 0), set_clutch(b, 0), set_front_brake(b, 0), set_rear_brake(b, 0);
}

void manoeuvre_towards(Bike *b, const float point[3], double *x_out, double *z_out) {
    dBodyID frame = b->body[BODY_FRAME];
    double v = length(v3(dBodyGetLinearVel(frame))), lambda = lean_angle(frame);
    dVector3 local;
    dBodyGetPosRelPoint(frame, point[0], point[1], point[2], local);
    double x = local[0], z = local[2];
    double max_lean, target;
    if (v < 10) {
        max_lean = 1.0 / 6;
        set_sit(b, 1);
        target = std::fabs(lambda) > 1.0 / 6 ? 5 : 15;
    } else {
        max_lean = v < 20 ? 0.5 * (1.0 / 3 + (v - 10) / 15) : 0.5;
        set_sit(b, 0);
        target = 15;
    }
    // At 15 ft/s and the greatest lean the bike turns on a circle of about 13 ft: a point
    // closer than that to its side is never reached, the robot circles it for good. The
    // speed is held to one whose tightest circle passes through the point (5 ft/s at least).
    // The circle the bike really rides is wider than the lean's (arcade grip falls with the
    // lean, rough ground throws the bike up): about twice as wide in the whoops, where a
    // robot stalled on a face circled its point 40 ft off for minutes. So the speed is
    // that of a circle a quarter of the point's.
    double reach = (x * x + z * z) / (2 * std::max(std::fabs(x), 1e-6));
    double circle_speed = std::sqrt(32 * std::tan(max_lean) * reach / kRecoveryWidening);
    target = std::min(target, std::max(5.0, circle_speed));
    double wanted = std::fabs(x) > -z ? (x >= 0 ? -max_lean : max_lean)
                                      : clampd(0.5 * x / z, -max_lean, max_lean);
    double steer = 2 * (frame_spin(frame).z - clampd(4 * (wanted - lambda), -4, 4));
    set_steer(b, (float)clampd(steer, -1, 1));
    speed_controller(b, v, target);
    if (x_out) *x_out = x;
    if (z_out) *z_out = z;
}
