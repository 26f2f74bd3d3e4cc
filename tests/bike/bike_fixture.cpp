// The bike test fixture: world, data folders, console capture, the session tick and joint
// errors.
#include "bike_fixture.h"
#include "bike/bike_hooks.h"
#include "bike/physics_world.h"
#include "race/session.h"
#include "track/shape_file.h"
#include "data/vfile.h"

#include <cstdlib>
#include <unistd.h>

std::vector<std::string> g_posted;

static void capture_post(const char *text) {
    g_posted.push_back(text);
}

// The home folder is made once per process and kept in the static, so every test shares the same
// empty folder; vfile_reset comes after the environment changes so file lookups use the new
// folders.
void point_data_folders() {
    static std::string home;
    if (home.empty()) {
        char tmpl[] = "/tmp/sk_bike_test_XXXXXX";
        home = mkdtemp(tmpl);
    }
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
}

// The hooks are replaced before the world is created so any console line goes to g_posted, and the
// message count is read last so TearDown checks only what the test itself caused.
void BikeWorld::SetUp() {
    point_data_folders();
    shape_cache_clear();
    g_posted.clear();
    g_bike_hooks = BikeHooks{};
    g_bike_hooks.post = capture_post;
    ASSERT_TRUE(physics_world_create());
    // Drops any bikes the session still holds, so the first tick_bike adopts the test's bike
    // afresh.
    session_release_bikes();
    g_session.tick = 0;
    messages_at_start_ = g_physics.message_count;
}

// The session lets go of the bikes before they are freed, and the bikes are freed while their
// physics world still exists.
void BikeWorld::TearDown() {
    EXPECT_EQ(g_physics.message_count, messages_at_start_) << "ODE reported problems";
    session_release_bikes();
    free_bikes();
    physics_world_destroy();
    shape_cache_clear();
    g_bike_hooks = BikeHooks{};
}

void BikeWorld::free_bikes() {
    for (Bike *b : bikes_) free_bike(b);
    bikes_.clear();
}

// Each body gains w × (position − about), the velocity of a rigid turn, plus w as spin, so the
// bodies keep their relative motion. For example, with w = (0, 0, 1) a body one foot along +x from
// `about` gains (0, 1, 0) ft/s.
void add_rigid_spin(Bike *b, V3 w, V3 about) {
    for (dBodyID body : b->body) {
        V3 v = v3(dBodyGetLinearVel(body)) + cross(w, body_position(body) - about);
        V3 spin = v3(dBodyGetAngularVel(body)) + w;
        dBodySetLinearVel(body, v.x, v.y, v.z);
        dBodySetAngularVel(body, spin.x, spin.y, spin.z);
    }
}

// Heights are stored row by row with x fastest: with N = 3, sample (i = 2, j = 1) goes to index 5
// and holds h(2a, a). t points into the vectors, which is why copying is deleted.
Ground::Ground(int n, float a, const std::function<double(double, double)> &h) {
    terrain_set_grid(&t, n, a);
    int N = t.samples_per_side, S = t.tiles_per_side;
    heights.resize((size_t)N * N);
    for (int j = 0; j < N; j++)
        for (int i = 0; i < N; i++) heights[(size_t)i + (size_t)j * N] = (float)h(i * a, j * a);
    tilemap.assign((size_t)S * S, 0);
    t.heights = heights.data();
    t.tilemap = tilemap.data();
    for (Tile &tile : t.tiles) tile_reset(&tile);
    t.tile_count = TILE_MAX;
}

// Clears t's pointers into the vectors, which are freed with the Ground.
Ground::~Ground() {
    t.heights = nullptr;
    t.tilemap = nullptr;
}

// The slot is the number of bikes made so far, so the first bike takes slot 0.
Bike *BikeWorld::make(const char *model) {
    Bike *b = load_bike(model, (int)bikes_.size(), "7", nullptr, nullptr, nullptr, nullptr);
    bikes_.push_back(b);
    return b;
}

static double hinge_error(dJointID j) {
    dVector3 a, b;
    dJointGetHingeAnchor(j, a);
    dJointGetHingeAnchor2(j, b);
    return length(v3(a) - v3(b));
}

// A twist between fork head and lower counts as an arc: a 0.1 rad turn with a 3 ft fork length
// gives 0.3.
double joint_error(const Bike *bike) {
    double worst = 0;
    const int hinges[] = {JOINT_FRONT_AXLE, JOINT_REAR_AXLE, JOINT_STEERING, JOINT_SWINGARM_PIVOT};
    for (int j : hinges) worst = std::max(worst, hinge_error(bike->joint[j]));
    if (rider_attached(bike)) {
        dVector3 a, b;
        dJointGetHinge2Anchor(bike->joint[JOINT_RIDER_MOUNT], a);
        dJointGetHinge2Anchor2(bike->joint[JOINT_RIDER_MOUNT], b);
        // The mount's suspension lets the rider move along its first axis.
        dVector3 axis1;
        dJointGetHinge2Axis1(bike->joint[JOINT_RIDER_MOUNT], axis1);
        V3 d = v3(a) - v3(b), along = v3(axis1);
        // Removing the part of the gap along the first axis leaves only the error across it.
        worst = std::max(worst, length(d - along * dot(d, along)));
    }
    // The fork lower may only slide along the fork axis and must keep the head's turn.
    const BikeInfo &in = bike->info;
    dBodyID head = bike->body[BODY_FORK_UPPER], lower = bike->body[BODY_FORK_LOWER];
    Quat qh = body_quaternion(head), ql = body_quaternion(lower);
    V3 rest = v3(in.fork_upper_pos) - v3(in.fork_lower_pos);
    V3 axis = rotate(qh, unit(rest));
    V3 off = body_position(lower) - (body_position(head) - rotate(qh, rest));
    V3 across = off - axis * dot(off, axis);
    worst = std::max(worst, length(across));
    Quat rel = conjugate(qh) * ql;
    double turn =
        2 * std::asin(std::min(1.0, std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z)));
    worst = std::max(worst, turn * in.fork_length);
    return worst;
}

void tick_bike(Bike *bike, Terrain *ground) {
    // A new session only when the bike or the ground changes: the clock runs on.
    if (g_session.racer_count != 1 || g_session.bike[0] != bike || g_session.terrain != ground)
        session_adopt_bikes(&bike, 1, ground);
    world_tick_core();
}

void run_ticks(Bike *bike, int ticks) {
    for (int i = 0; i < ticks; i++) tick_bike(bike, nullptr);
}

double body_mass(const Bike *bike, int body) {
    dMass m;
    dBodyGetMass(bike->body[body], &m);
    return m.mass;
}
