// Riding a track's course centreline with a simple closed-loop controller: steering at a
// point ahead on the line, throttle and brakes towards a speed the curvature ahead allows.
// Lap tests ride with it, so that they do not depend on an open-loop script that any
// change of the physics breaks.
#pragma once
#include <string>
#include <vector>

struct Bike;

struct CentrePoint {
    double x, y, z;
};

// The closed centreline of a track folder (its "centreline" file: "x y z" per line in
// riding order, "#" starting a comment). 1 on success; 0 and a message when the file is
// missing or holds fewer than three points.
int load_centreline(const char *folder, std::vector<CentrePoint> *out, std::string *error);

struct CourseFollower {
    std::vector<CentrePoint> line;
    std::vector<double> distance;    // along the line from point 0 to each point
    std::vector<double> crest_limit; // per point: the speed at which a crest there lifts the bike
    double length = 0;               // of the closed loop
    int near = -1;             // the point nearest the bike at the last step; -1 not yet found
    int stuck_ticks = 0;       // ticks in a row the bike has stood still, not crashed
    double lateral_accel = 20; // ft/s^2 the speed plan allows in turns
    double braking = 18;       // ft/s^2 the speed plan allows for slowing down
    double top_speed = 70;     // ft/s
    double min_speed = 26;     // ft/s, the slowest any turn or crest is taken
    double crest_accel = 16;   // ft/s^2 of downward pull a crest may ask for (gravity is 32)
    double pace = 1;           // the planned speed is ridden at this share of itself
    // ---- normal physics, where the bike turns by leaning and nothing holds its pitch ----
    double normal_lateral_accel = 12; // ft/s^2 the speed plan allows in turns
    double look_seconds = 1.5;        // s of travel to the aim point
    double max_lean = 0.45;           // rad, the most lean asked for
    double turn_speed = 8;            // ft/s, the slowest the arc back to the line is ridden at
    double light_lean = 0.3;          // rad, the most lean asked where the bike goes light
    double light_seconds = 1;         // s of travel ahead searched for such a crest
    double light_margin = 5;    // ft/s: crests that lift the bike up to this above its speed count
    double light_speed = 22;    // ft/s, the most speed planned where the bike goes light
    double pitch_damping = 0.4; // the rider's lean (-1..1) against the pitch rate, per rad/s
    double pick_up_lean = 0.6;  // rad: leaning further at walking pace, the rider picks it up
    double pick_up_speed = 4;   // ft/s below which a bike over that far is picked up
    double pick_up_throttle = 0.2; // while the foot pushes the bike up
    double rate_gain = 3;          // direct: rad/s of roll rate asked per rad of lean lacking
    double roll_gain = 0.3;        // direct: steering per rad/s of roll rate lacking
    double max_bar = 0.4;          // direct: the most steering input above 15 ft/s
    int picking_up = 0;            // 1 while the rider's foot is bringing the bike upright
    double curvature = 0;          // 1/ft, of the arc to the aim point at the last step (left +)
};

// Prepares the follower for a line (distances, no nearest point yet). 0 for fewer than
// three points.
int course_follower_init(CourseFollower *f, const std::vector<CentrePoint> &line);
// The speed the course allows at distance s along the loop, looking ahead for turns.
double course_target_speed(const CourseFollower *f, double s);
// The same with turns taken at lateral_accel (ft/s^2) instead of the follower's own.
double course_target_speed_turning(const CourseFollower *f, double s, double lateral_accel);
// The point at distance s along the loop moved `lateral` ft to the right of the line's
// heading there, with the line's height.
CentrePoint course_point(const CourseFollower *f, double s, double lateral);
// The distance along the loop of the line point nearest (x, z) (a search of every point).
double course_distance_near(const CourseFollower *f, double x, double z);
// Sets throttle, brakes and steering of the bike for this tick.
void course_follow_step(CourseFollower *f, Bike *bike);
