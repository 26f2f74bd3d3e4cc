// The auto pilot driver: a robot's controls for the coming tick, from the learned lines.
#pragma once

struct Bike;
struct LineSlot;
struct Terrain;
struct TrackTiming;

enum { PERSONALITY_COUNT = 5 };

struct Personality {
    const char *name;
    int strategy_near, strategy_far;
    float gap;                        // seconds
    float reaction_min, reaction_max; // seconds
};

const Personality *personality(int index);
// Sets the robot's personality by name (entries 1-4); an unknown name logs and takes 1.
void set_personality(Bike *bike, const char *name);
// A strategy's cost of a line in ticks (lower is better; 1000000 = unusable).
int strategy_cost(int strategy, const LineSlot *line);
// At session start after the lines are loaded: the cheapest chains per strategy 0..2.
void plan_best_laps();
// The line id plan_best_laps chose for a table row and strategy 0..2; 0 for none.
int planned_line_id(int strategy, int row);
// The signed radius of the arc from the bike along its motion through target (x, z of W),
// for the current turning radius r_now.
double arc_radius(const Bike *bike, const float target[3], double r_now);
// Every tick for every robot, before bike_step.
void autopilot_drive(Bike *bike);

// What the robots need of the race, filled by the race once per tick before they drive
// (the autopilot library does not depend on the race code).
struct AutopilotWorld {
    int tick = 0;                  // race tick now
    int start_tick = 0;            // tick at which the gates drop
    Bike *const *bikes = nullptr;  // every racer slot's bike (slots may be null)
    int count = 0;                 // slots in bikes
    const Bike *reference = nullptr; // the local rider while racing, else none
    const Terrain *terrain = nullptr;
    const TrackTiming *timing = nullptr;
};
// Filled by the world tick (step 8) before the robots drive; valid during that step
// (tests fill it themselves).
extern AutopilotWorld g_autopilot_world;

// A body's horizontal-plane motion as the driver sees it (world ft, ft/s).
struct Motion {
    double pos[3];
    double vel[3];
};

// A straight-on bike's current turning radius (no circle to push the target from).
const double kStraightRadius = 1e9;

// arc_radius for a bike at `own` (its motion axis from the velocity).
double arc_radius_at(const Motion &own, const float target[3], double r_now);
// The current turning radius -v^2 / (32 k tan lean), kStraightRadius when upright.
double current_radius(double v, double k, double lean);

// The target speed u after slowing for the bike `other` ahead, at race time seconds since
// the start; *slowed is set when the gap rule (not the close cap) lowered it, for which the
// robot's recent line ids are dropped.
double avoid_speed(const Motion &own, const Motion &other, double r_now, double race_time,
                   double u, int *slowed);

// Normal physics: the feet to the right of its line (negative: to the left) that a robot at
// `own` moves its aim to keep its room from the bike `other` alongside; 0 when that bike is
// ahead, behind or far enough to the side, its drift towards the robot counted in.
double beside_offset(const Motion &own, const Motion &other);

// Normal physics, while the field is bunched after the start: the most lean a robot at
// speed v asks for towards its target speed u, less the harder it brakes.
double braking_lean(double v, double u);

// The speed controller's view of the bike, and its outputs.
struct SpeedInputs {
    int rear_down;           // the rear wheel touches the ground
    int first_gear;          // the gear box is in first
    double rpm;              // engine rpm
    double downshift_rpm;    // the model's automatic downshift rpm
    double rear_y, front_y;  // wheel centre heights
    double pitch_rate;       // frame's angular velocity about its own x axis
    int front_down = 1;      // the front wheel touches the ground
};
struct SpeedControls {
    double throttle, clutch, front_brake, rear_brake;
};
// Throttle, clutch and brakes for speed s towards target u.
SpeedControls speed_control(const SpeedInputs &in, double s, double u);
// The same read from the bike and stored through its setters.
void speed_controller(Bike *bike, double s, double u);

// The robot's controls for the race start, at race clock `now` seconds with the gates
// dropping at `start` seconds. 1 while the start sequence set them; 0 once it is over.
int start_step(Bike *bike, double now, double start);
// Holding still: sit, no shifting, clutch out, both brakes, bars straight, second gear.
void hold_start(Bike *bike);
// No path: throttle and clutch 0, both brakes, bars straight, sit.
void hold_still(Bike *bike);
// The option flags every robot rides with.
void set_robot_flags(Bike *bike);

// Extends the robot's path by one line when the look-ahead nears its end. 1 when a line
// was added.
int extend_path(Bike *bike);
// Moves the look-ahead point on when the bike came near it.
void advance_look_ahead(Bike *bike);
// Normal driving (recovery 0, path present) and the recovery manoeuvres.
void drive_step(Bike *bike);
void recovery_step(Bike *bike);
// The recovery's slow riding towards a point: lean, steering and a walking-pace speed;
// the point's place in the frame's axes (x right, z back) goes to *x, *z when given.
void manoeuvre_towards(Bike *bike, const float point[3], double *x, double *z);
// The bike walked towards a point: the front wheel pushed at 5 ft/s, half its weight lifted.
void walk_towards(Bike *bike, const float point[3]);

// A robot that has not passed a gate for kRejoinSeconds goes back to its line: it stops,
// turns and rides to a point behind the start of a line of the segment it is in, then onto
// that start, and races on from there with a fresh path.
const double kRejoinSeconds = 20;
// The tick of the last gate the bike passed, or start_tick when it has passed none.
int last_gate_tick(const Bike *bike, int start_tick);
// 1 when the robot should return to its line at this tick (racing, not finished, not down).
int rejoin_due(const Bike *bike, int tick, int start_tick);
// Starts the return: 1 when the segment has a line to go back to.
int rejoin_begin(Bike *bike);
// One tick of the return; ends it (a fresh path from the line's start) on arrival.
void rejoin_step(Bike *bike);
