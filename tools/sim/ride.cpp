// The ride: loading, placing and launching the bike, the world tick, and telemetry rows.
#include "ride.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "track/shape_file.h"
#include "race/roost.h"
#include "race/session.h"
#include "race/timing.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Implements the ride. ride_start checks the setup, loads the track into g_track unless a terrain
// is lent, then builds, places and launches one bike and adopts it as a one-bike session with its
// tick at 0. ride_run then alternates ride_apply_controls, which feeds script events and held
// controls to the bike's setters, with ride_step, which runs the world tick core and records gate
// passages, emitting a row every setup.every ticks. ride_end releases the session and frees what
// the ride built. Rows become CSV through the kColumns table.
int ride_ticks(double seconds) {
    return (int)std::lround(seconds / kTickSeconds);
}

// ---- the ride ----

BikeSetup ride_bike_setup() {
    BikeSetup s;
    s.auto_shift = 0;
    return s;
}

// The Stability preset's settings and the setup fields holding them, bit k for row k.
static const struct {
    // The setting in the preset filled by stability_preset.
    float StabilitySettings::*preset;
    // The BikeSetup field that receives it.
    float BikeSetup::*setup;
} kStabilityFields[] = {
    {&StabilitySettings::leveling, &BikeSetup::leveling},
    {&StabilitySettings::roll_damping, &BikeSetup::roll_damping},
    {&StabilitySettings::roll_limit_angle_deg, &BikeSetup::roll_limit_angle_deg},
    {&StabilitySettings::roll_limit_factor, &BikeSetup::roll_limit_factor},
    {&StabilitySettings::steering_damping, &BikeSetup::steering_damping},
    {&StabilitySettings::steering_strength, &BikeSetup::steering_strength},
    {&StabilitySettings::direct_steering, &BikeSetup::direct_steering},
    {&StabilitySettings::max_steering_force, &BikeSetup::max_steering_force},
    {&StabilitySettings::slow_damping_speed, &BikeSetup::slow_damping_speed},
    {&StabilitySettings::slow_damping_factor, &BikeSetup::slow_damping_factor},
    {&StabilitySettings::land_damping_falloff, &BikeSetup::land_damping_falloff},
    {&StabilitySettings::land_damping_factor, &BikeSetup::land_damping_factor},
};

// Looks the field up by member pointer; row k gives bit 1 << k, so the twelve rows use bits 0..11.
// Any other field gives 0, which keep ignores.
unsigned stability_setting_bit(float BikeSetup::*field) {
    for (size_t k = 0; k < sizeof kStabilityFields / sizeof kStabilityFields[0]; k++)
        if (kStabilityFields[k].setup == field) return 1u << k;
    return 0;
}

// Example: keep = stability_setting_bit(&BikeSetup::roll_damping), which is 2, leaves roll_damping
// as set and overwrites the other eleven fields from the preset.
void setup_stability(BikeSetup *setup, float stability, unsigned keep) {
    StabilitySettings preset;
    stability_preset(stability, &preset);
    for (size_t k = 0; k < sizeof kStabilityFields / sizeof kStabilityFields[0]; k++)
        if (!(keep & (1u << k)))
            setup->*kStabilityFields[k].setup = preset.*kStabilityFields[k].preset;
}

// The first start slot when the track has timing (a slot's angle is the heading a bike
// lines up with), else the centreline's first point facing its second.
static void course_start_place(const Ride *ride, double *x, double *z, double *heading) {
    const TrackTiming &timing = ride->track->timing;
    if (timing.slot_count > 0) {
        *x = timing.slot[0].pos[0], *z = timing.slot[0].pos[2], *heading = timing.slot[0].angle;
        return;
    }
    // Reads two points, so the centreline must hold at least two.
    const CentrePoint &a = ride->follower.line[0], &b = ride->follower.line[1];
    *x = a.x, *z = a.z;
    *heading = std::atan2(-(b.x - a.x), -(b.z - a.z));
}

int ride_start(Ride *ride, const RideSetup &setup, Terrain *terrain, std::string *error) {
    *ride = Ride();
    ride->setup = setup;
    const char *model = setup.model.empty() ? default_bike_info()->name : setup.model.c_str();
    if (!find_bike_info(model)) {
        *error = "unknown bike model '" + setup.model + "'";
        return 0;
    }
    if (setup.every < 1) {
        *error = "the row interval must be at least one tick";
        return 0;
    }
    // The negated test also refuses NaN; whole controls such as the gear must hold an integer
    // value.
    for (int c = 0; c < RIDE_CONTROL_COUNT; c++) {
        const RideControlInfo *info = ride_control_info(c);
        float v = setup.controls[c];
        if (!(v >= info->lo && v <= info->hi) || (info->whole && v != std::floor(v))) {
            *error = std::string(info->name) + " is outside its range";
            return 0;
        }
    }
    // The ride's session races on g_track: only what this ride loads may be in it.
    if (g_track.loaded) unload_track(&g_track);
    // With a lent terrain the track stays null, so ride_end frees nothing of it, and g_track stays
    // unloaded.
    if (!terrain) {
        if (setup.track.empty() || !load_track_folder(&g_track, setup.track.c_str(), 1)) {
            // Unloads whatever part of the track did load before the error.
            unload_track(&g_track);
            *error = "can't load the track '" + setup.track + "'";
            return 0;
        }
        ride->track = &g_track;
        terrain = &g_track.terrain;
    }
    ride->terrain = terrain;
    double x = setup.place_given ? setup.x : terrain->extent / 2.0;
    double z = setup.place_given ? setup.z : terrain->extent / 2.0;
    double heading = setup.heading;
    if (setup.follow_course) {
        std::vector<CentrePoint> line;
        // The centreline is read from the loaded track's folder, so a lent terrain can't be
        // followed.
        if (!ride->track) {
            *error = "following the course needs the ride to load its track";
            ride_end(ride);
            return 0;
        }
        if (!load_centreline(ride->track->folder, &line, error)) {
            ride_end(ride);
            return 0;
        }
        course_follower_init(&ride->follower, line);
        // An explicit place keeps setup.heading; only without one do the start slot or the
        // centreline set both.
        if (!setup.place_given) course_start_place(ride, &x, &z, &heading);
    }
    // Checked after the course start is chosen, so a slot off the terrain is caught too; the
    // negated test also refuses NaN.
    if (!(x >= 0 && x <= terrain->extent && z >= 0 && z <= terrain->extent)) {
        char buf[160];
        snprintf(buf, sizeof buf, "the place %g,%g is outside the terrain (0..%g in x and z)", x, z,
                 (double)terrain->extent);
        *error = buf;
        // ride_end here also unloads the track loaded above.
        ride_end(ride);
        return 0;
    }
    if (!physics_world_create()) {
        *error = "can't create the physics world";
        ride_end(ride);
        return 0;
    }
    // The baseline is taken after the world exists, so ride_ode_messages counts only what the ride
    // causes.
    ride->messages_at_start = g_physics.message_count;
    ride->bike = load_bike(model, 0, "1", nullptr, nullptr, nullptr, nullptr);
    // Before placing: the rider mass distribution moves mass between bodies.
    apply_setup(ride->bike, &setup.bike);
    place_bike(ride->bike, terrain, x, z, heading, setup.lean);
    launch_bike(ride->bike, setup.speed);
    ride->ticks = ride_ticks(setup.seconds);
    // Select controls are flagged so the first apply hands them to the bike. A nonzero start shift
    // sets shift_tick 0, so it acts on tick 0.
    for (int c = 0; c < RIDE_CONTROL_COUNT; c++) {
        ride->controls[c] = setup.controls[c];
        int kind = ride_control_info(c)->kind;
        if (kind == RIDE_SELECT) ride->selected |= 1u << c;
        if (kind == RIDE_PULSE && setup.controls[c] != 0) ride->shift_tick = 0;
    }
    // The upright hold's reference is read after placing, from where the frame actually sits.
    V3 frame = body_position(ride->bike->body[BODY_FRAME]);
    ride->hold_x = frame.x, ride->hold_z = frame.z, ride->hold_heading = heading;
    // A one-bike session of its own, its clock at 0 and the roost pool emptied as a reset
    // empties it.
    session_adopt_bikes(&ride->bike, 1, terrain);
    // The race clock restarts, so gate and lap ticks count from this ride's start.
    g_session.tick = 0;
    roost_reset(&g_roost, &g_track.objects, g_track.roost_billboard);
    return 1;
}

void ride_apply_controls(Ride *ride) {
    const std::vector<ControlEvent> &events = ride->setup.script.events;
    // Half a tick of slack so that an event written at a tick's time is not missed by
    // rounding.
    double now = (ride->tick + 0.5) * kTickSeconds;
    // Events are in non-decreasing time order, so every event before now is taken in order; an
    // event at exactly 3 ticks' time is taken on tick 3, because now is 3.5 ticks.
    for (; ride->next_event < events.size() && events[ride->next_event].time < now;
         ride->next_event++) {
        const ControlEvent &ev = events[ride->next_event];
        for (int c = 0; c < RIDE_CONTROL_COUNT; c++) {
            if (!(ev.set & (1u << c))) continue;
            ride->controls[c] = ev.value[c];
            int kind = ride_control_info(c)->kind;
            if (kind == RIDE_SELECT) ride->selected |= 1u << c;
            // A pulse is given to shift on this tick only; on later ticks shift is given 0.
            if (kind == RIDE_PULSE) ride->shift_tick = ride->tick;
        }
    }
    Bike *b = ride->bike;
    set_throttle(b, ride->controls[RIDE_THROTTLE]);
    set_front_brake(b, ride->controls[RIDE_FRONT_BRAKE]);
    set_rear_brake(b, ride->controls[RIDE_REAR_BRAKE]);
    set_steer(b, ride->controls[RIDE_STEER]);
    // The bike's clutch is the inverse of the lever: lever 1, pulled in, gives clutch 0.
    set_clutch(b, 1 - ride->controls[RIDE_CLUTCH_LEVER]);
    // Sticky sit flips on each rise to 0.5 or more: sit inputs 0, 1, 1, 0, 1 flip to sitting on
    // the second value and back to standing on the fifth.
    if (ride->setup.sticky_sit) {
        int high = ride->controls[RIDE_SIT] >= 0.5f;
        if (high && !ride->sit_high) ride->sit_toggled = !ride->sit_toggled;
        ride->sit_high = high;
        set_sit(b, ride->sit_toggled ? 1.0f : 0.0f);
    } else {
        set_sit(b, ride->controls[RIDE_SIT]);
    }
    set_lean(b, ride->controls[RIDE_LEAN]);
    set_back_up(b, ride->controls[RIDE_BACK_UP]);
    // The 1-based gear control becomes the bike's 0-based gear, handed over only when selected.
    if (ride->selected & (1u << RIDE_GEAR)) set_gear(b, (int)ride->controls[RIDE_GEAR] - 1);
    // Cleared after use, so a selected gear is handed over once and later ticks leave the bike's
    // own shifting alone.
    ride->selected = 0;
    // The input of every other tick is 0, so that the next event is a change shift acts on.
    shift(b, ride->tick == ride->shift_tick ? (int)ride->controls[RIDE_SHIFT] : 0);
    // With follow_course, the follower steps on the bike after the controls are handed over.
    if (ride->setup.follow_course) course_follow_step(&ride->follower, b);
}

// Notes the gates the last tick took, and those it skipped on the way.
static void note_passages(Ride *ride, int before) {
    const Bike *b = ride->bike;
    // Nothing to note without a track, or when the tick took no gate.
    if (!ride->track || b->timing.gate_index <= before) return;
    const TrackTiming *timing = &ride->track->timing;
    // Every gate from before up to the new gate index is noted; e.g. before 3 and gate_index 6
    // note gates 3, 4 and 5, skipped ones included.
    for (int g = before; g < b->timing.gate_index; g++) {
        GatePassage p;
        p.gate = g;
        p.checkpoint = gate_checkpoint(timing, g);
        p.tick = gate_tick(b, g);
        // After gate g, g + 1 gates are taken, which fixes the lap count.
        p.lap = laps_for_gate_index(timing, g + 1);
        // The lap time is read only at a lap-ending gate, with the session clock starting at 0.
        p.lap_seconds = is_lap_end(timing, g) ? lap_time(b, timing, p.lap, 0) : 0;
        ride->passages.push_back(p);
    }
}

void ride_step(Ride *ride) {
    // The hold joints are added before the step, so that step applies them.
    if (ride->setup.hold_upright) ride_hold_upright_step(ride);
    // Read before the tick, so note_passages can tell which gates this tick took.
    int before = ride->bike->timing.gate_index;
    world_tick_core();
    ride->tick++;
    note_passages(ride, before);
}

static double wheel_slip(const WheelContact &w) {
    // The contact point's speed counts only while the wheel touches; in the air the slip is 0.
    return w.depth > 0 ? length(v3(w.contact_vel)) : 0;
}

RideRow ride_row(const Ride *ride) {
    const Bike *b = ride->bike;
    dBodyID frame = b->body[BODY_FRAME];
    RideRow r = {};
    r.t = ride->tick * kTickSeconds;
    V3 p = body_position(frame);
    r.x = p.x, r.y = p.y, r.z = p.z;
    // Forward is the frame's −z, and the heading uses the same atan2 as course_start_place.
    V3 fwd = body_axis(frame, 0, 0, -1);
    // The velocity projected on forward, so rolling backwards gives a negative speed.
    r.speed = dot(v3(dBodyGetLinearVel(frame)), fwd);
    r.heading = std::atan2(-fwd.x, -fwd.z);
    r.lean = lean_angle(frame);
    r.steer = dJointGetHingeAngle(b->joint[JOINT_STEERING]);
    r.rpm = engine_rpm(b);
    // Stored 0-based in the bike; reported 1-based like RIDE_GEAR.
    r.gear = b->gear + 1;
    r.fork = dJointGetSliderPosition(b->joint[JOINT_FORK_SLIDER]);
    r.swingarm = dJointGetHingeAngle(b->joint[JOINT_SWINGARM_PIVOT]);
    r.front_slip = wheel_slip(b->front_contact);
    r.rear_slip = wheel_slip(b->rear_contact);
    r.front_depth = b->front_contact.depth;
    r.rear_depth = b->rear_contact.depth;
    r.front_contact = b->front_contact.depth > 0;
    r.rear_contact = b->rear_contact.depth > 0;
    r.crashed = b->crash_timer > 0;
    r.throttle = b->throttle;
    r.front_brake = b->front_brake;
    r.rear_brake = b->rear_brake;
    r.steer_input = b->steer;
    r.clutch_lever = 1 - b->clutch;
    r.sit = b->sit;
    r.rider_lean = b->lean;
    r.back_up = b->back_up;
    r.gate = b->timing.gate_index;
    // Without a track there is no timing, so the lap stays 0.
    r.lap = ride->track ? laps_completed(b, &ride->track->timing) : 0;
    return r;
}

int ride_run(Ride *ride, int (*emit)(const RideRow &row, void *context), void *context) {
    for (;;) {
        ride_apply_controls(ride);
        // A row is taken before the step, so tick 0 is sampled; emit returning 0 ends the ride
        // with 0.
        if (ride->tick % ride->setup.every == 0 && emit && !emit(ride_row(ride), context)) return 0;
        // Checked after the row, so the last tick is sampled when it is a multiple of every; with
        // every 1 a ride gives ticks + 1 rows.
        if (ride->tick >= ride->ticks) return 1;
        // With laps set, the ride also ends once that many laps are completed, checked before each
        // step.
        if (ride->setup.laps > 0 && ride->track &&
            laps_completed(ride->bike, &ride->track->timing) >= ride->setup.laps)
            return 1;
        ride_step(ride);
        // Called after each step's passages are noted, before the next tick's controls are
        // applied.
        if (ride->after_tick) ride->after_tick(ride, ride->after_tick_context);
    }
}

int ride_ode_messages(const Ride *ride) {
    return g_physics.message_count - ride->messages_at_start;
}

void ride_end(Ride *ride) {
    // The session is released only while it still holds this bike, so a session owned by something
    // else is left alone.
    if (ride->bike && g_session.bike[0] == ride->bike) session_release_bikes();
    if (ride->bike) free_bike(ride->bike);
    // The track is non-null only when this ride loaded it, so a lent terrain is never freed here.
    if (ride->track) unload_track(ride->track);
    ride->bike = nullptr;
    ride->terrain = nullptr;
    ride->track = nullptr;
}

int ride_collect_row(const RideRow &row, void *rows) {
    static_cast<std::vector<RideRow> *>(rows)->push_back(row);
    return 1;
}

int run_ride(const RideSetup &setup, Terrain *terrain, std::vector<RideRow> *rows,
             std::string *error) {
    Ride ride;
    if (!ride_start(&ride, setup, terrain, error)) return 0;
    // The rows are cleared only once the start succeeds, so a failed start leaves them as they
    // were.
    rows->clear();
    // The result is ignored because ride_collect_row never stops the ride.
    ride_run(&ride, ride_collect_row, rows);
    int messages = ride_ode_messages(&ride);
    ride_end(&ride);
    // Any ODE message fails the ride, though the collected rows are kept.
    if (messages) {
        *error = "ODE reported " + std::to_string(messages) + " message(s) during the ride";
        return 0;
    }
    return 1;
}

// ---- telemetry as text ----

#define COLUMN(field, format)                                                                      \
    {                                                                                              \
#field, format, [](const RideRow &r) { return (double)r.field; }                           \
    }

// The table order is the CSV column order; each format is applied to the value as a double.
static const RideColumn kColumns[] = {
    COLUMN(t, "%.7f"),
    COLUMN(x, "%.4f"),
    COLUMN(y, "%.4f"),
    COLUMN(z, "%.4f"),
    COLUMN(speed, "%.4f"),
    COLUMN(heading, "%.5f"),
    COLUMN(lean, "%.5f"),
    COLUMN(steer, "%.5f"),
    COLUMN(rpm, "%.1f"),
    COLUMN(gear, "%.0f"),
    COLUMN(fork, "%.5f"),
    COLUMN(swingarm, "%.5f"),
    COLUMN(front_slip, "%.4f"),
    COLUMN(rear_slip, "%.4f"),
    COLUMN(front_depth, "%.5f"),
    COLUMN(rear_depth, "%.5f"),
    COLUMN(front_contact, "%.0f"),
    COLUMN(rear_contact, "%.0f"),
    COLUMN(crashed, "%.0f"),
    COLUMN(throttle, "%.3f"),
    COLUMN(front_brake, "%.3f"),
    COLUMN(rear_brake, "%.3f"),
    COLUMN(steer_input, "%.3f"),
    COLUMN(clutch_lever, "%.3f"),
    COLUMN(sit, "%.3f"),
    COLUMN(rider_lean, "%.3f"),
    COLUMN(back_up, "%.3f"),
    COLUMN(gate, "%.0f"),
    COLUMN(lap, "%.0f"),
};

#undef COLUMN

const RideColumn *ride_columns(int *count) {
    *count = (int)(sizeof kColumns / sizeof kColumns[0]);
    return kColumns;
}

std::string ride_csv_header() {
    std::string s;
    // Column names joined by commas, in table order.
    for (const RideColumn &c : kColumns) {
        if (!s.empty()) s += ",";
        s += c.name;
    }
    return s + "\n";
}

std::string ride_csv_line(const RideRow &row) {
    std::string s;
    char buf[64];
    for (const RideColumn &c : kColumns) {
        double v = c.value(row);
        snprintf(buf, sizeof buf, c.format, v == 0 ? 0.0 : v); // no "-0" for a negative zero
        if (!s.empty()) s += ",";
        s += buf;
    }
    return s + "\n";
}
