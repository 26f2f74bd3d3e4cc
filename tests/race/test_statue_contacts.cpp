// Bikes against the track's statues: the grid cells and candidates around a bike, the
// contacts with turned and camera-facing statues, and riders thrown off by hard hits.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "race/session.h"
#include "race/statue_step.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// ---- the grid cells and the candidate lists ----

// Flat ground of 160 ft: the grid covers 20..140 ft in cells of 15 ft.
TEST(StatueGrid, SquareAroundTheFrameCoversOneTwoOrFourCells) {
    const float extent = 160;
    struct Case {
        float x, z;
        StatueCells want;
    } cases[] = {
        {27.5f, 27.5f, {0, 0, 0, 0}}, // the middle of the first cell
        {35, 27.5f, {0, 1, 0, 0}},    // across a column border
        {80, 35, {3, 4, 0, 1}},       // across a column and a row border
        {5, 150, {0, 0, 7, 7}},       // outside the covered middle: the border cells
        {-400, 900, {0, 0, 7, 7}},    // far outside the terrain
        {138, 139, {7, 7, 7, 7}},     // the square's far side past the last border
    };
    for (const Case &c : cases) {
        StatueCells got = statue_cells_around(c.x, c.z, extent);
        EXPECT_EQ(got.col0, c.want.col0) << c.x << ", " << c.z;
        EXPECT_EQ(got.col1, c.want.col1) << c.x << ", " << c.z;
        EXPECT_EQ(got.row0, c.want.row0) << c.x << ", " << c.z;
        EXPECT_EQ(got.row1, c.want.row1) << c.x << ", " << c.z;
    }
}

TEST(StatueGrid, FramesThatAreNotNumbersSearchCellsInsideTheGrid) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {nan, inf, -inf, 1e30f}) {
        StatueCells c = statue_cells_around(x, x, 160);
        for (int v : {c.col0, c.col1, c.row0, c.row1}) {
            EXPECT_GE(v, 0) << x;
            EXPECT_LE(v, 7) << x;
        }
        EXPECT_LE(c.col0, c.col1);
        EXPECT_LE(c.row0, c.row1);
    }
}

class StatueCandidates : public ::testing::Test {
  protected:
    void SetUp() override {
        cell(0, 0) = {1, 4, 7};
        cell(1, 0) = {2, 4, 9};
        cell(0, 1) = {0, 7, 9};
        cell(1, 1) = {3, 4, 12};
        // Column 2 stays empty.
        cell(3, 0) = {4};
    }
    std::vector<int> &cell(int col, int row) { return objects_.statue_grid[row * 8 + col]; }
    TrackObjects objects_;
};

TEST_F(StatueCandidates, MergedAscendingWithoutRepeats) {
    struct Case {
        StatueCells cells;
        std::vector<int> want;
    } cases[] = {
        {{0, 0, 0, 0}, {1, 4, 7}},
        {{0, 1, 0, 0}, {1, 2, 4, 7, 9}},
        {{0, 0, 0, 1}, {0, 1, 4, 7, 9}},
        {{0, 1, 0, 1}, {0, 1, 2, 3, 4, 7, 9, 12}},
        {{1, 3, 0, 0}, {2, 4, 9}}, // an empty cell between two lists
        {{2, 2, 0, 1}, {}},        // empty cells only
        {{2, 2, 0, 0}, {}},        // one empty cell
    };
    for (const Case &c : cases) {
        EXPECT_EQ(statue_candidates(&objects_, c.cells), c.want)
            << c.cells.col0 << ".." << c.cells.col1 << " x " << c.cells.row0 << ".."
            << c.cells.row1;
    }
}

TEST_F(StatueCandidates, OneCellIsItsOwnListAndManyMergeWithoutNewStorageOnceWarm) {
    EXPECT_EQ(&statue_candidates(&objects_, {0, 0, 0, 0}), &cell(0, 0));
    // Eight cells of twenty statues, every second one shared with the next cell: the work
    // lists grow past their first 16 entries.
    std::vector<int> want;
    for (int k = 0; k < 8; k++) {
        cell(k, 5).clear();
        for (int i = 0; i < 20; i++) cell(k, 5).push_back(10 * k + i);
    }
    for (int i = 0; i < 90; i++) want.push_back(i);
    const StatueCells row5 = {0, 7, 5, 5};
    const std::vector<int> &first = statue_candidates(&objects_, row5);
    ASSERT_EQ(first, want);
    const int *data = first.data();
    size_t room = first.capacity();
    const std::vector<int> &again = statue_candidates(&objects_, row5);
    EXPECT_EQ(again, want);
    EXPECT_EQ(again.data(), data) << "the second tick reallocated its work list";
    EXPECT_EQ(again.capacity(), room);
}

// ---- bikes against statues ----

// Statues built by hand: the shape and the record, entered into g_track's grid.
class StatueContacts : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        shape_cache_clear();
        ASSERT_TRUE(physics_world_create());
        messages_ = g_physics.message_count;
        clear_racer_slots();
        g_session.tick = 0;
        g_session.terrain = &ground_;
        clear_objects();
        g_contact_stats = ContactStats{};
        // A hay bale 4 ft across (x), 2 ft high and 2 ft deep, resting on its origin.
        for (float x : {-1.5f, -0.5f, 0.5f, 1.5f}) bale_spheres_.push_back(sphere(x, 1, 0, 1));
        bale_ = make_shape(bale_spheres_);
    }
    void TearDown() override {
        EXPECT_EQ(g_physics.message_count, messages_) << "ODE reported problems";
        for (int i = 0; i < MAX_RACERS; i++) {
            free_bike(g_session.bike[i]);
            g_session.bike[i] = nullptr;
        }
        g_session.terrain = nullptr;
        clear_objects();
        physics_world_destroy();
        shape_cache_clear();
    }
    static ShapeSphere sphere(float x, float y, float z, float r) {
        return ShapeSphere{{x, y, z}, r, 0.8f, 10000, 1000};
    }
    static Shape make_shape(std::vector<ShapeSphere> &spheres) {
        float bound = 0;
        for (const ShapeSphere &s : spheres)
            bound = std::fmax(bound, (float)length(v3(s.centre)) + s.radius);
        return Shape{(int)spheres.size(), spheres.data(), bound};
    }
    static void clear_objects() {
        g_track.objects.statues.clear();
        for (std::vector<int> &cell : g_track.objects.statue_grid) cell.clear();
    }
    // A statue on the ground at (x, z), entered into the grid as the track loader does.
    Statue &add_statue(const Shape *shape, float x, float z) {
        Statue s;
        s.shape = shape;
        s.x = x, s.y = 10, s.z = z;
        TrackObjects &o = g_track.objects;
        o.statues.push_back(s);
        statue_grid_insert(&o, &ground_, (int)o.statues.size() - 1);
        return o.statues.back();
    }
    // A bike in slot 0 facing -z, its wheels just above the ground at (x, z).
    Bike *put(float x, float z) {
        Bike *b = load_bike("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        const float at[3] = {x, 10.1f, z};
        move_bike(b, at);
        g_session.bike[0] = b;
        g_session.kind[0] = RACER_LOCAL;
        g_session.racer_count = 1;
        return b;
    }
    // Every body moving at speed towards -z, the wheels rolling.
    static void push(Bike *b, double speed) {
        for (dBodyID body : b->body) dBodySetLinearVel(body, 0, 0, -speed);
        for (WheelContact *w : {&b->front_contact, &b->rear_contact})
            dBodySetAngularVel(w->body, -speed / w->ring_radius, 0, 0);
        settle_rider_history(b);
    }
    static V3 frame_position(const Bike *b) { return body_position(b->body[BODY_FRAME]); }

    Ground flat_{6, 1.25f, [](double, double) { return 10.0; }};
    Terrain &ground_ = flat_.t;
    std::vector<ShapeSphere> bale_spheres_;
    Shape bale_ = {};
    int messages_ = 0;
};

// Riding into a bale across the path at speed stops the bike dead and the rider falls; at
// walking pace the front wheel stops against it and the rider stays on. A rail at chest
// height, which the bike passes under, throws a fast rider the moment his shape meets it
// and only pushes a walking one back. Every touch is recorded on the statue, and what
// hits it is held on its side (the fast rider alone may be dragged under by his bike).
TEST_F(StatueContacts, RidersHitBalesAndRailsFastAndAtWalkingPace) {
    // The rail: balls of 0.4 ft along x, 6 ft wide.
    std::vector<ShapeSphere> rail_spheres;
    for (int k = 0; k < 9; k++) rail_spheres.push_back(sphere(-3 + 0.75f * k, 0, 0, 0.4f));
    Shape rail = make_shape(rail_spheres);
    struct Case {
        const char *what;
        int is_rail;
        double speed;
        int falls;
        double clearance; // least gap between the leading part and the near face (< 0: in)
    } cases[] = {
        {"bale at 35 ft/s", 0, 35, 1, -1},
        {"bale at 4 ft/s", 0, 4, 0, -0.25},
        {"rail at 35 ft/s", 1, 35, 1, -1e9},
        {"rail at 4 ft/s", 1, 4, 0, -0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_objects();
        g_session.tick = 0;
        g_contact_stats = ContactStats{};
        Bike *b = put(60, 90);
        // The near face 1.5 ft ahead of the front tire, or of the rider's chest.
        dBodyID rider = b->body[BODY_RIDER];
        const float chest_local[3] = {0, 0.35f, -0.45f};
        float chest[3];
        body_point_world(rider, chest_local, chest);
        WheelContact &front = b->front_contact;
        double axle_z = body_position(front.body).z;
        dBodyID lead = c.is_rail ? rider : front.body;
        double lead_z =
            c.is_rail ? chest[2] - 0.5 : axle_z - front.ring_radius - front.section_radius;
        double half_depth = c.is_rail ? 0.4 : 1;
        const float at_z = (float)(lead_z - 1.5 - half_depth);
        if (c.is_rail) {
            add_statue(&rail, 60, at_z).y = chest[1];
        } else {
            add_statue(&bale_, 60, at_z);
        }
        double lead_offset = body_position(lead).z - lead_z; // body centre to its front
        push(b, c.speed);
        int first_touch = -1, crash_tick = -1;
        double nearest = 1e9;
        for (int t = 0; t < 256; t++) {
            world_tick();
            if (first_touch < 0 && g_track.objects.statues[0].last_contact_tick >= 0)
                first_touch = g_track.objects.statues[0].last_contact_tick;
            if (crash_tick < 0 && b->crash_timer > 0) crash_tick = t;
            nearest = std::fmin(nearest, body_position(lead).z - lead_offset - at_z - half_depth);
        }
        ASSERT_GE(first_touch, 0) << "never touched";
        EXPECT_GT(g_contact_stats.statue_joints, 0);
        if (c.falls) {
            EXPECT_GE(crash_tick, 0) << "the rider stayed on";
            EXPECT_GE(crash_tick, first_touch) << "fell before touching";
            // The rail's own rule throws him as he meets it, before the world step.
            if (c.is_rail) {
                EXPECT_EQ(crash_tick, first_touch);
            }
        } else {
            EXPECT_EQ(crash_tick, -1) << "the rider fell at walking pace";
        }
        // Soft contacts give a little, but the leading part stays on its side.
        EXPECT_GT(nearest, c.clearance) << "passed into the statue";
        free_bike(b);
        g_session.bike[0] = nullptr;
    }
}

// The rider's own shape hitting a statue throws him off only while he rides, moves faster
// than 20 ft/s and has no negative bump timer; other parts never do.
TEST_F(StatueContacts, RiderFallsOffOnlyWhenHisShapeHitsFastWhileRiding) {
    Bike *b = put(60, 90);
    dBodyID rider = b->body[BODY_RIDER];
    float head[3];
    body_point_world(rider, b->info.head_point, head);
    V3 front = body_position(b->front_contact.body);
    // One small ball just above the helmet, one in front of the front tire.
    std::vector<ShapeSphere> ball = {sphere(0, 0, 0, 0.3f)};
    Shape ball_shape = make_shape(ball);
    struct Case {
        const char *what;
        V3 at;        // the ball's world position
        double speed; // of the rider body
        float bump;   // bump_timer
        int crash;    // crash_timer before
        int part;     // the part expected to touch
        int crash_after;
    } cases[] = {
        {"fast rider", {head[0], head[1] + 0.6, head[2]}, 25, 0, 0, PART_RIDER, 512},
        {"below 20 ft/s", {head[0], head[1] + 0.6, head[2]}, 19.9, 0, 0, PART_RIDER, 0},
        {"exactly 20 ft/s", {head[0], head[1] + 0.6, head[2]}, 20, 0, 0, PART_RIDER, 0},
        {"bump timer negative", {head[0], head[1] + 0.6, head[2]}, 25, -1, 0, PART_RIDER, 0},
        {"already crashed", {head[0], head[1] + 0.6, head[2]}, 25, 0, 300, PART_RIDER, 300},
        {"front tire only", {front.x, front.y, front.z - 1.1}, 25, 0, 0, PART_FRONT_WHEEL, 0},
    };
    int tick = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_objects();
        Statue &s = add_statue(&ball_shape, (float)c.at.x, (float)c.at.z);
        s.y = (float)c.at.y;
        dBodySetLinearVel(rider, 0, 0, -c.speed);
        b->bump_timer = c.bump;
        b->crash_timer = c.crash;
        int mask = bike_statue_contacts(b, &g_track.objects, &ground_, tick);
        EXPECT_EQ(mask, c.part);
        EXPECT_EQ(s.last_contact_tick, tick);
        EXPECT_EQ(b->crash_timer, c.crash_after);
        if (c.crash_after == 512) {
            EXPECT_FALSE(rider_attached(b)) << "the crash did not start";
            remount_rider(b);
        }
        dJointGroupEmpty(g_physics.contacts);
        tick++;
    }
}

// A statue that turns to face the camera collides unturned; any other statue is turned by
// its orientation. A bike out of reach makes no joints.
TEST_F(StatueContacts, CameraFacingStatuesCollideUnturnedAndFarBikesMakeNoJoints) {
    Bike *b = put(60, 90);
    V3 f = frame_position(b);
    // One ball 3 ft out along the statue's own x axis.
    std::vector<ShapeSphere> arm = {sphere(3, 0, 0, 0.5f)};
    Shape arm_shape = make_shape(arm);
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float quarter_turn[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}; // local x along +z
    struct Case {
        const char *what;
        V3 origin;
        const float (*orient)[3];
        float facing;
        int touches;
    } cases[] = {
        // Turned, the ball lies 3 ft beside the frame, clear of the whole bike.
        {"turned", {f.x - 3, f.y, f.z}, quarter_turn, 0, 0},
        {"facing the camera", {f.x - 3, f.y, f.z}, quarter_turn, 16, 1},
        {"turned onto the frame", {f.x, f.y, f.z - 3}, quarter_turn, 0, 1},
        {"not turned", {f.x - 3, f.y, f.z}, identity, 0, 1},
        {"out of reach", {f.x - 3, f.y, f.z + 12}, identity, 0, 0},
        {"in another cell", {f.x - 40, f.y, f.z}, identity, 0, 0},
    };
    int tick = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_objects();
        g_contact_stats = ContactStats{};
        Statue &s = add_statue(&arm_shape, (float)c.origin.x, (float)c.origin.z);
        s.y = (float)c.origin.y;
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) s.orient[r][k] = c.orient[r][k];
        s.facing_distance = c.facing;
        int mask = bike_statue_contacts(b, &g_track.objects, &ground_, tick);
        if (c.touches) {
            EXPECT_TRUE(mask & PART_FRAME);
            EXPECT_GT(g_contact_stats.statue_joints, 0);
            EXPECT_EQ(s.last_contact_tick, tick);
        } else {
            EXPECT_EQ(mask, 0);
            EXPECT_EQ(g_contact_stats.statue_joints, 0);
            EXPECT_EQ(s.last_contact_tick, -1);
        }
        dJointGroupEmpty(g_physics.contacts);
        tick++;
    }
    // Without a terrain there is no grid, and a bike in a statue's middle touches nothing.
    clear_objects();
    add_statue(&arm_shape, (float)f.x - 3, (float)f.z).y = (float)f.y;
    EXPECT_EQ(bike_statue_contacts(b, &g_track.objects, nullptr, tick), 0);
    Terrain none;
    EXPECT_EQ(bike_statue_contacts(b, &g_track.objects, &none, tick), 0);
    EXPECT_EQ(g_track.objects.statues[0].last_contact_tick, -1);
}

} // namespace
