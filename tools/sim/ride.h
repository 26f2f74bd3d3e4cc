// The ride core of skarvex-sim: one bike on a track, driven by constant or scripted
// controls through the riding setters, ridden as a one-bike session through the world tick's
// core, read back as rows.
#pragma once
#include "bike/bike_setup.h"
#include "course_follow.h"
#include "race/placement.h"

#include <cstddef>
#include <string>
#include <vector>

struct Bike;
struct Terrain;
struct Track;

// ---- controls ----

// The riding controls a ride drives.
enum RideControl {
    RIDE_THROTTLE = 0,
    RIDE_FRONT_BRAKE,
    RIDE_REAR_BRAKE,
    RIDE_STEER,
    RIDE_CLUTCH_LEVER, // the lever: 1 = pulled in (the bike's clutch is 1 - lever)
    RIDE_GEAR,         // 1-based gear, handed to set_gear
    RIDE_SHIFT,        // -1 down, +1 up, handed to shift
    RIDE_SIT,          // 0..1: sit down, put a foot down
    RIDE_LEAN,         // -1..1: the rider's weight forward / backward (set_lean)
    RIDE_BACK_UP,      // 0..1: walk the bike backwards
    RIDE_CONTROL_COUNT,
};

// How a control reaches the bike.
enum RideControlKind {
    RIDE_HELD = 0, // handed to its setter before every tick
    // Handed to its setter at the start and at each script event naming it only; in
    // between the bike may change what it set (the gear by automatic shifting or a shift).
    RIDE_SELECT,
    // shift acts once per change of its held input, so an event is one tick of the input,
    // which then returns to 0: events on neighbouring ticks shift once, two ticks apart twice.
    RIDE_PULSE,
};

// A control's name (as options and scripts spell it), its accepted range and its kind.
struct RideControlInfo {
    const char *name;
    float lo, hi;
    int whole; // 1 when only whole numbers are accepted
    int kind;  // a RideControlKind
};

const RideControlInfo *ride_control_info(int control);
// The control of a name ("front-brake"; "front_brake" is accepted too), or -1.
int ride_control_find(const char *name);

// One line of a control script: from `time` on, each control in `set` holds its value.
struct ControlEvent {
    double time = 0;                      // seconds from the start of the ride
    int line = 0;                         // line number in the script, for messages
    unsigned set = 0;                     // bit (1 << control) for each control given
    float value[RIDE_CONTROL_COUNT] = {}; // meaningful where set has the bit
};

// Timed controls, in non-decreasing time order.
struct ControlScript {
    std::vector<ControlEvent> events;
};

// One script line: "TIME NAME=VALUE [NAME=VALUE ...]", with "#" starting a comment.
// *has_event is 0 for a blank or comment-only line. 0 and a message naming the line
// number on a bad line.
int control_script_parse_line(const char *text, int line, ControlEvent *out, int *has_event,
                              std::string *error);
// A whole script's text; `name` prefixes the messages ("name:LINE: ..."). Times must not
// decrease from one line to the next. 1 on success.
int control_script_parse(const char *text, const char *name, ControlScript *out,
                         std::string *error);
// Reads and parses a script file. 1 on success.
int control_script_load(const char *path, ControlScript *out, std::string *error);

// ---- the ride ----

static_assert(RIDE_CONTROL_COUNT == 10, "RideSetup::controls starts every control");

// The setup a ride applies unless told otherwise: the settings' defaults, except that
// automatic shifting is off so that the gears a ride selects hold.
BikeSetup ride_bike_setup();

// The bit of a BikeSetup assist setting among those the Stability preset writes; 0 for
// any other field.
unsigned stability_setting_bit(float BikeSetup::*field);
// Writes the Stability preset of stability (0..100, clamped) into the setup's twelve
// preset settings, except those whose bits are in keep (set individually, which wins).
void setup_stability(BikeSetup *setup, float stability, unsigned keep);

// What to ride, where, how and for how long.
struct RideSetup {
    std::string track = "proving"; // a track folder of the data, or a real path with a "/"
    std::string model;             // catalogue name; empty for the default model
    int place_given = 0;           // 0: the middle of the terrain
    double x = 0, z = 0;           // where the frame is put, ft
    double heading = 0;            // rotation about +y, rad; 0 faces world -z, pi/2 faces -x
    double lean = 0;               // roll about the bike's forward axis, rad; positive: left
    double speed = 0;              // initial forward speed, ft/s (negative rolls backwards)
    double seconds = 10;           // duration; rounded to whole ticks
    // In force from the start until the script changes them (first gear unless told); a
    // nonzero shift acts at tick 0.
    float controls[RIDE_CONTROL_COUNT] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    ControlScript script;
    int every = 1; // ticks between rows; a row is taken at every multiple, tick 0 included
    // The settings and adjustments handed to apply_setup once the bike is built.
    BikeSetup bike = ride_bike_setup();
    // A test and diagnostic aid, not riding: the frame is kept upright on its starting
    // heading and line (no roll, no yaw, no sideways motion), free to pitch, heave and move
    // forward, so that the drive train and suspension can be measured before anything
    // balances the bike.
    int hold_upright = 0;
    // As the game's Sticky Sit/Dab: the sit control toggles, each rise from below 0.5 to
    // 0.5 or more flipping between sitting (1) and standing (0).
    int sticky_sit = 0;
    // Steer, throttle and brake along the track's centreline instead of the constant and
    // scripted riding controls; without a place given, start from the first start slot.
    int follow_course = 0;
    int laps = 0; // end the ride once this many laps are completed; 0: by duration only
};

// One telemetry sample. Lengths in ft, speeds in ft/s, angles in rad.
struct RideRow {
    double t;                        // seconds since the start
    double x, y, z;                  // frame position
    double speed;                    // forward speed (along the frame's -z)
    double heading;                  // of the frame's forward direction, as RideSetup::heading
    double lean;                     // lean_angle of the frame; positive leaning left
    double steer;                    // steering hinge angle; positive turns the front wheel left
    double rpm;                      // engine_rpm
    int gear;                        // 1-based
    double fork;                     // fork slider position: 0 extended, negative compressed
    double swingarm;                 // swingarm pivot angle: 0 extended, negative compressed
    double front_slip, rear_slip;    // speed of the tire at its contact point; 0 off the ground
    double front_depth, rear_depth;  // penetration found by the last tick's contact test
    int front_contact, rear_contact; // depth > 0
    int crashed;                     // crash_timer > 0
    // The inputs as the bike holds them; clutch_lever is 1 - the bike's clutch.
    double throttle, front_brake, rear_brake, steer_input, clutch_lever;
    double sit, rider_lean, back_up; // the rider's inputs as the bike holds them
    int gate;                        // gates passed (the index of the next gate)
    int lap;                         // laps completed
};

// A gate taken during a ride: its index in the gate sequence, its checkpoint and tick.
// Gates skipped on the way (left at -1) are reported with tick -1.
struct GatePassage {
    int gate;
    int checkpoint;
    int tick;    // -1 for a skipped gate
    int lap;     // laps completed once it was taken
    double lap_seconds; // the lap time when this gate ended a lap, else 0
};

// A ride in progress. Start it with ride_start, end it with ride_end.
struct Ride {
    RideSetup setup;
    Terrain *terrain = nullptr;
    Track *track = nullptr;     // g_track when the ride loaded it (timing, statues), else null
    CourseFollower follower;    // with setup.follow_course
    std::vector<GatePassage> passages; // gates taken and skipped, in order
    Bike *bike = nullptr;
    int tick = 0;                            // ticks run so far
    int ticks = 0;                           // ticks in the whole ride
    size_t next_event = 0;                   // first script event not yet applied
    float controls[RIDE_CONTROL_COUNT] = {}; // the values in force
    unsigned selected = 0;                   // RIDE_SELECT controls still to hand to the bike
    int shift_tick = -1;                     // the tick the shift input is given on
    int sit_high = 0;                        // the sit control was at 0.5 or more last time
    int sit_toggled = 0;                     // sticky sit: the flag the toggle holds
    int messages_at_start = 0;               // g_physics.message_count when the ride started
    // The upright hold's reference: the frame's place and heading at the start.
    double hold_x = 0, hold_z = 0, hold_heading = 0;
    // Called by ride_run after every tick (the audio capture); null: none.
    void (*after_tick)(Ride *ride, void *context) = nullptr;
    void *after_tick_context = nullptr;
};

// Loads the track into g_track (unless a loaded terrain is given, which the ride then only
// borrows, with g_track left empty), checks the model and the place, creates the physics
// world when needed, builds the bike and puts it on the ground with its initial speed. A
// ride is a one-bike session of its own (session_adopt_bikes): the race tick starts again
// at 0. 0 and a message when anything is wrong.
int ride_start(Ride *ride, const RideSetup &setup, Terrain *terrain, std::string *error);
// Takes the script events due by the current tick (those whose time rounds to it or
// earlier) and hands the controls to their setters, each as its kind says. Calling it
// again within the same tick changes nothing.
void ride_apply_controls(Ride *ride);
// One tick of the ride's session, world_tick_core (with the upright hold's joints before
// it when the setup asks for it).
void ride_step(Ride *ride);
// The upright hold's joints for the coming world step, in the contact group: an angular
// motor on the world's up and the starting heading, and a linear motor across the
// heading, each driving its drift back to the start. Pitch, heave and forward motion stay
// free.
void ride_hold_upright_step(const Ride *ride);
// The sample of the bike's state now.
RideRow ride_row(const Ride *ride);
// Runs the remaining ticks: before each tick and at the end, applies the controls and,
// at every multiple of setup.every, hands a row to emit (which may be null). emit
// returning 0 stops the ride early. 1 when the ride ran to its end.
int ride_run(Ride *ride, int (*emit)(const RideRow &row, void *context), void *context);
// An emit for ride_run that appends each row to the std::vector<RideRow> at rows.
int ride_collect_row(const RideRow &row, void *rows);
// Messages ODE reported since the ride started.
int ride_ode_messages(const Ride *ride);
// Frees the bike and the terrain the ride loaded. The physics world stays.
void ride_end(Ride *ride);
// A whole ride in one call, collecting its rows. 1 on success; 0 and a message when it
// cannot start or ODE reported anything.
int run_ride(const RideSetup &setup, Terrain *terrain, std::vector<RideRow> *rows,
             std::string *error);

// ---- the pieces a ride is made of, for other modes ----

// The number of ticks a duration rounds to.
int ride_ticks(double seconds);

// ---- telemetry as text ----

// One CSV column: its header name and its value in a row.
struct RideColumn {
    const char *name;
    const char *format; // printf format of the value
    double (*value)(const RideRow &row);
};

const RideColumn *ride_columns(int *count);
// The header line and one row line, each ending in a line feed.
std::string ride_csv_header();
std::string ride_csv_line(const RideRow &row);
