// The course follower: a pursuit point on the centreline for the steering, a speed plan
// from the curvature ahead for throttle and brakes.
#include "course_follow.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/rider.h"
#include "data/vfile.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int load_centreline(const char *folder, std::vector<CentrePoint> *out, std::string *error) {
    out->clear();
    std::string path = track_file_path(folder, "centreline");
    VFile *vf = vfile_open(path.c_str(), "r");
    if (!vf) {
        *error = "can't open '" + path + "'";
        return 0;
    }
    char line[256];
    while (vfile_gets(vf, line, sizeof line)) {
        CentrePoint p;
        if (line[0] == '#') continue;
        if (sscanf(line, "%lf %lf %lf", &p.x, &p.y, &p.z) != 3 || !std::isfinite(p.x) ||
            !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        out->push_back(p);
    }
    vfile_close(vf);
    if (out->size() < 3) {
        *error = "'" + path + "' holds fewer than three points";
        return 0;
    }
    return 1;
}

int course_follower_init(CourseFollower *f, const std::vector<CentrePoint> &line) {
    if (line.size() < 3) return 0;
    f->line = line;
    f->distance.assign(line.size(), 0);
    for (size_t k = 1; k < line.size(); k++)
        f->distance[k] =
            f->distance[k - 1] + std::hypot(line[k].x - line[k - 1].x, line[k].z - line[k - 1].z);
    const CentrePoint &a = line.back(), &b = line.front();
    f->length = f->distance.back() + std::hypot(b.x - a.x, b.z - a.z);
    f->near = -1;
    // Over a crest of curvature k the ground falls away at v^2 k: above the speed where
    // that passes crest_accel the bike leaves the ground (a jump, or a whoop that throws
    // the rider), so the plan takes crests and whoops at about that speed.
    int n = (int)line.size();
    f->crest_limit.assign(line.size(), f->top_speed);
    for (int k = 0; k < n; k++) {
        const CentrePoint &a = line[(size_t)((k + n - 1) % n)], &b = line[(size_t)k],
                          &c = line[(size_t)((k + 1) % n)];
        double d0 = std::hypot(b.x - a.x, b.z - a.z), d1 = std::hypot(c.x - b.x, c.z - b.z);
        if (d0 <= 0 || d1 <= 0) continue;
        double bend = (c.y - b.y) / d1 - (b.y - a.y) / d0; // change of slope, negative over a crest
        double curvature = -bend / ((d0 + d1) / 2);
        if (curvature > 1e-6)
            f->crest_limit[(size_t)k] = std::max(
                f->min_speed, std::min(f->top_speed, std::sqrt(f->crest_accel / curvature)));
    }
    return 1;
}

static int wrap(const CourseFollower *f, int k) {
    int n = (int)f->line.size();
    return ((k % n) + n) % n;
}

// The point at distance s along the loop (horizontal).
static void point_at(const CourseFollower *f, double s, double *x, double *z) {
    s = std::fmod(s, f->length);
    if (s < 0) s += f->length;
    size_t k = std::upper_bound(f->distance.begin(), f->distance.end(), s) - f->distance.begin();
    int i = (int)k - 1;
    const CentrePoint &a = f->line[(size_t)i], &b = f->line[(size_t)wrap(f, i + 1)];
    double seg = (k < f->distance.size() ? f->distance[k] : f->length) - f->distance[(size_t)i];
    double u = seg > 0 ? (s - f->distance[(size_t)i]) / seg : 0;
    *x = a.x + (b.x - a.x) * u;
    *z = a.z + (b.z - a.z) * u;
}

// The heading of the line at distance s, from points a few feet either side.
static double heading_at(const CourseFollower *f, double s) {
    double x0, z0, x1, z1;
    point_at(f, s - 4, &x0, &z0);
    point_at(f, s + 4, &x1, &z1);
    return std::atan2(x1 - x0, z1 - z0);
}

static double angle_diff(double a, double b) {
    double d = std::fmod(a - b, 2 * M_PI);
    if (d > M_PI) d -= 2 * M_PI;
    if (d < -M_PI) d += 2 * M_PI;
    return d;
}

CentrePoint course_point(const CourseFollower *f, double s, double lateral) {
    double x, z, h = heading_at(f, s);
    point_at(f, s, &x, &z);
    // The heading is atan2(dx, dz): its right-hand side (seen from above, y up) is (-dz, dx).
    x += -std::cos(h) * lateral;
    z += std::sin(h) * lateral;
    double w = std::fmod(s, f->length);
    if (w < 0) w += f->length;
    size_t k = std::upper_bound(f->distance.begin(), f->distance.end(), w) - f->distance.begin();
    int i = (int)k - 1;
    const CentrePoint &a = f->line[(size_t)i], &b = f->line[(size_t)wrap(f, i + 1)];
    double seg = (k < f->distance.size() ? f->distance[k] : f->length) - f->distance[(size_t)i];
    double u = seg > 0 ? (w - f->distance[(size_t)i]) / seg : 0;
    return CentrePoint{x, a.y + (b.y - a.y) * u, z};
}

double course_distance_near(const CourseFollower *f, double x, double z) {
    size_t best = 0;
    double best_d = 1e300;
    for (size_t k = 0; k < f->line.size(); k++) {
        double d = std::hypot(f->line[k].x - x, f->line[k].z - z);
        if (d < best_d) best_d = d, best = k;
    }
    return f->line.empty() ? 0 : f->distance[best];
}

// Visits the course points from s on, nearest first, with their distance ahead, up to
// `reach`; visit returns 1 to stop early. The walk starts at the first point at or beyond s:
// the point just passed lies behind, and wrapped it would count a lap ahead and end the walk
// before anything was seen.
template <class Visit>
static void each_point_ahead(const CourseFollower *f, double s, double reach, Visit visit) {
    double w = std::fmod(s, f->length);
    if (w < 0) w += f->length;
    size_t k = std::lower_bound(f->distance.begin(), f->distance.end(), w) - f->distance.begin();
    int n = (int)f->line.size();
    for (int step = 0; step < n; step++) {
        int i = wrap(f, (int)k + step);
        double ahead = f->distance[(size_t)i] - w;
        if (ahead < 0) ahead += f->length;
        if (ahead > reach || visit(i, ahead)) return;
    }
}

double course_target_speed(const CourseFollower *f, double s) {
    return course_target_speed_turning(f, s, f->lateral_accel);
}

double course_target_speed_turning(const CourseFollower *f, double s, double lateral_accel) {
    double v = f->top_speed;
    // Each stretch ahead limits the speed now by what it allows plus what braking over
    // the distance to it can take off.
    for (double ahead = 0; ahead <= 160; ahead += 4) {
        double turn =
            std::fabs(angle_diff(heading_at(f, s + ahead + 6), heading_at(f, s + ahead - 6)));
        double curvature = turn / 12;
        double allowed = curvature > 1e-6 ? std::sqrt(lateral_accel / curvature) : f->top_speed;
        allowed = std::max(f->min_speed, std::min(f->top_speed, allowed));
        v = std::min(v, std::sqrt(allowed * allowed + 2 * f->braking * ahead));
    }
    // The crests ahead, each with the braking distance to it.
    each_point_ahead(f, s, 160, [&](int i, double ahead) {
        double allowed = f->crest_limit[(size_t)i];
        v = std::min(v, std::sqrt(allowed * allowed + 2 * f->braking * ahead));
        return 0;
    });
    return v;
}

// 1 when a crest or whoop within the next second of travel lifts the bike at its speed: a
// wheel landing on the ground leaning over digs in, so the rider goes over it upright.
static int light_ahead(const CourseFollower *f, double s, double speed) {
    double v = std::fabs(speed);
    int light = 0;
    each_point_ahead(f, s, v * f->light_seconds, [&](int i, double) {
        light = f->crest_limit[(size_t)i] < v + f->light_margin;
        return light;
    });
    return light;
}

// The speed for the sharp crests ahead (whoops, jump faces), which lift the bike even at
// light_speed: that speed on them, with the braking distance to each. Beyond its own
// braking distance and a second of travel a crest limits nothing.
static double light_speed_plan(const CourseFollower *f, double s, double speed) {
    double v = std::fabs(speed), plan = f->top_speed, light = f->light_speed;
    double reach = v * f->light_seconds + std::max(0.0, v * v - light * light) / (2 * f->braking);
    each_point_ahead(f, s, reach, [&](int i, double ahead) {
        if (f->crest_limit[(size_t)i] < light + f->light_margin)
            plan = std::min(plan, std::sqrt(light * light + 2 * f->braking * ahead));
        return 0;
    });
    return plan;
}

// In normal physics the steering input asks for a lean (through the lean controller) or is
// a torque on the bars (direct steering): either way the bike turns by leaning, so the
// follower wants the lean of the arc through its aim point and steers for it.
static double normal_steer(CourseFollower *f, Bike *b, double cross, double along, double speed,
                           int light) {
    dBodyID frame = b->body[BODY_FRAME];
    double lean = lean_angle(frame);
    double v = std::fabs(speed);
    // The arc that leaves along the bike's heading and passes through the aim point; its
    // curvature is positive to the left, as the lean is.
    double d2 = cross * cross + along * along;
    double curvature = along > 0 && d2 > 0 ? 2 * cross / d2 : (cross >= 0 ? 0.1 : -0.1);
    f->curvature = curvature;
    double wanted = std::atan(v * v * curvature / 32);
    double most = light ? f->light_lean : f->max_lean;
    wanted = std::max(-most, std::min(most, wanted));
    if (b->direct_steering < 1) {
        double allowed = allowed_lean(b, v, 4);
        if (allowed < 0.05) return 0;
        return std::max(-1.0, std::min(1.0, -wanted / allowed));
    }
    // Direct steering: the bars are a torque. In the air they are left to the assists,
    // which centre them, so that the front wheel lands pointing where the bike goes.
    if (b->front_contact.depth <= 0) return 0;
    // On the ground, the roll rate towards the wanted lean, made by steering against the
    // roll it lacks (the bars turned right roll the bike left); a full bar at speed turns
    // the front wheel across its travel and tucks it.
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    double rate = std::max(-2.0, std::min(2.0, f->rate_gain * (wanted - lean)));
    double bar = v < 15 ? 1.0 : f->max_bar;
    return std::max(-bar, std::min(bar, -f->roll_gain * (rate - local[2])));
}

// In normal physics nothing holds the bike's pitch in the air: a whoop that kicks the rear
// up lands it on the front wheel, which digs in and throws the bike over the bars. The
// rider moves his weight forward while the nose drops and back while it rises (the springs
// that carry him push the frame the other way, damping the pitching; a weight held back
// let it land nose first), and in the air works the rear wheel: the throttle spinning it
// up lifts the front, the rear brake stopping it drops the front.
static void normal_pitch(const CourseFollower *f, Bike *b) {
    rider_answer_pitch(b, f->pitch_damping);
    if (b->front_contact.depth > 0 || b->rear_contact.depth > 0) return;
    dBodyID frame = b->body[BODY_FRAME];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    double pitch_rate = local[0]; // negative while the nose drops
    double front = dBodyGetPosition(b->body[BODY_FRONT_WHEEL])[1];
    double rear = dBodyGetPosition(b->body[BODY_REAR_WHEEL])[1];
    set_front_brake(b, 0);
    set_rear_brake(b, 0);
    if ((rear > front && pitch_rate < 0) || pitch_rate < -M_PI / 4) {
        set_throttle(b, 1);
        set_lean(b, -1);
    } else if (front > rear + 1 && pitch_rate >= -M_PI / 8) {
        set_throttle(b, 0);
        set_rear_brake(b, 1);
        set_lean(b, 0);
    } else {
        set_throttle(b, 0);
    }
}

// The nearest point: a global search the first time, then a search near the last one,
// so that a course passing close to itself does not make the follower jump across.
static int find_near(CourseFollower *f, double x, double z) {
    int n = (int)f->line.size();
    int from = 0, count = n;
    if (f->near >= 0) from = f->near - 8, count = 40;
    int best = f->near >= 0 ? f->near : 0;
    double best_d = 1e300;
    for (int k = 0; k < count; k++) {
        int i = wrap(f, from + k);
        double d = std::hypot(f->line[(size_t)i].x - x, f->line[(size_t)i].z - z);
        if (d < best_d) best_d = d, best = i;
    }
    f->near = best;
    return best;
}

void course_follow_step(CourseFollower *f, Bike *b) {
    dBodyID frame = b->body[BODY_FRAME];
    if (!frame || f->line.size() < 3) return;
    V3 p = body_position(frame);
    V3 fwd = body_axis(frame, 0, 0, -1);
    double speed = dot(v3(dBodyGetLinearVel(frame)), fwd);
    int i = find_near(f, p.x, p.z);
    double s = f->distance[(size_t)i];
    if (b->crash_timer > 0) {
        set_throttle(b, 0);
        set_front_brake(b, 0);
        set_rear_brake(b, 0);
        set_steer(b, 0);
        return;
    }
    // A bike that stands still leaning on its side, not crashed, does not right itself
    // under power: the rider puts a foot down, pushes off and rides on.
    f->stuck_ticks = std::fabs(speed) < 1 ? f->stuck_ticks + 1 : 0;
    if (f->stuck_ticks > 256) {
        set_throttle(b, 0.3f);
        set_front_brake(b, 0);
        set_rear_brake(b, 0);
        set_steer(b, lean_angle(frame) > 0 ? -1.0f : 1.0f);
        set_sit(b, 1);
        if (f->stuck_ticks > 512) f->stuck_ticks = 0;
        return;
    }
    // In normal physics a bike lying over at walking pace does not come up by steering:
    // nothing but the rider holds it. He puts a foot down and turns the bars to the low
    // side, which lets the foot push it up, and rides on once it stands.
    double lean = lean_angle(frame);
    if (!bike_flag(b, BIKE_ARCADE)) {
        if (std::fabs(lean) > f->pick_up_lean && std::fabs(speed) < f->pick_up_speed)
            f->picking_up = 1;
        if (f->picking_up && (std::fabs(lean) < 0.15 || std::fabs(speed) > f->pick_up_speed + 5))
            f->picking_up = 0;
        if (f->picking_up) {
            set_sit(b, 1);
            set_steer(b, lean > 0 ? 1.0f : -1.0f);
            set_throttle(b, (float)f->pick_up_throttle);
            set_front_brake(b, 0);
            set_rear_brake(b, 0);
            set_clutch(b, 1);
            return;
        }
    }
    set_sit(b, 0);
    // Leaning into a turn takes longer than the arcade lean motor does: in normal physics
    // the aim lies farther ahead, or the bike weaves about the line.
    double look = bike_flag(b, BIKE_ARCADE) ? std::max(14.0, 0.7 * std::fabs(speed))
                                            : std::max(20.0, f->look_seconds * std::fabs(speed));
    double tx, tz;
    point_at(f, s + look, &tx, &tz);
    // Positive error: the aim point lies to the left of the bike's heading.
    double dx = tx - p.x, dz = tz - p.z;
    double cross = fwd.z * dx - fwd.x * dz, along = fwd.x * dx + fwd.z * dz;
    double error = std::atan2(cross, along);
    // A positive steering input turns the bike right.
    if (bike_flag(b, BIKE_ARCADE))
        set_steer(b, (float)std::max(-1.0, std::min(1.0, -2.2 * error)));
    else
        set_steer(b, (float)normal_steer(f, b, cross, along, speed, light_ahead(f, s, speed)));

    int arcade = bike_flag(b, BIKE_ARCADE);
    double target =
        course_target_speed_turning(f, s, arcade ? f->lateral_accel : f->normal_lateral_accel) *
        f->pace;
    // Over whoops and crests the bike is light and lands on whichever wheel comes down
    // first: at a walking pace it rolls over them instead.
    if (!arcade) target = std::min(target, light_speed_plan(f, s, speed));
    // Off its line or heading across it, the arc back asks more lean than the rider gives:
    // he slows to the speed at which that lean rides the arc, rather than run wide.
    if (!arcade && std::fabs(f->curvature) > 1e-6)
        target = std::min(target, std::max(f->turn_speed, std::sqrt(32 * std::tan(f->max_lean) /
                                                                    std::fabs(f->curvature))));
    double gap = target - speed;
    set_throttle(b, (float)std::max(0.0, std::min(1.0, 0.15 + 0.12 * gap)));
    float brake = (float)std::max(0.0, std::min(1.0, -0.12 * (gap + 2)));
    set_front_brake(b, brake);
    set_rear_brake(b, brake);
    set_clutch(b, 1);
    // A landing on the rear wheel with the nose high loops the bike over backwards under
    // power: off the throttle until the front wheel is down again.
    int wheelie =
        b->front_contact.depth <= 0 && b->rear_contact.depth > 0 && fwd.y > 0.35 && speed > 15;
    if (wheelie) set_throttle(b, 0);
    if (!arcade) normal_pitch(f, b);
}
