// Benchmark: microseconds per bike per tick of the race's per-bike steps beside the physics
// on rabbithill: the statue step (grid cells, candidates, contacts) against the track's
// statues and start gates, and the gate progress against its "timing_gates"; for a field
// spread along the course and for a field of bikes each against a statue; the median of
// several runs.
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "race/statue_step.h"
#include "race/timing.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Rabbithill's centreline (x, z) and track width, in lap order, as the data generator
// lays the course.
const double kCourse[][3] = {
    {205, 1150, 110}, {290, 1150, 150}, {380, 1150, 150}, {470, 1148, 100}, {565, 1143, 42},
    {655, 1118, 36},  {702, 1058, 34},  {675, 998, 32},   {592, 982, 32},   {460, 988, 30},
    {330, 994, 30},   {240, 975, 32},   {204, 915, 32},   {236, 858, 32},   {322, 838, 30},
    {470, 834, 30},   {620, 840, 30},   {770, 846, 30},   {900, 840, 30},   {1010, 815, 32},
    {1080, 750, 32},  {1112, 660, 30},  {1120, 540, 30},  {1115, 420, 30},  {1100, 300, 30},
    {1060, 205, 32},  {980, 150, 32},   {880, 134, 30},   {760, 140, 30},   {640, 150, 30},
    {530, 160, 30},   {440, 196, 32},   {400, 272, 32},   {420, 362, 30},   {500, 420, 30},
    {620, 440, 30},   {740, 420, 30},   {840, 452, 32},   {882, 532, 32},   {830, 612, 32},
    {720, 650, 30},   {580, 664, 30},   {440, 670, 30},   {320, 662, 30},   {200, 690, 32},
    {122, 760, 32},   {100, 870, 30},   {100, 980, 30},   {112, 1075, 32},  {145, 1132, 40},
};
const int kCoursePoints = sizeof kCourse / sizeof kCourse[0];

// A point of the closed centreline at arc length s: position, unit heading, width.
struct CoursePlace {
    double x, z, dx, dz, width;
};

double course_length() {
    double len = 0;
    for (int i = 0; i < kCoursePoints; i++) {
        const double *a = kCourse[i], *b = kCourse[(i + 1) % kCoursePoints];
        len += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    return len;
}

CoursePlace course_at(double s) {
    for (int i = 0;; i = (i + 1) % kCoursePoints) {
        const double *a = kCourse[i], *b = kCourse[(i + 1) % kCoursePoints];
        double seg = std::hypot(b[0] - a[0], b[1] - a[1]);
        if (s <= seg) {
            double u = s / seg, dx = (b[0] - a[0]) / seg, dz = (b[1] - a[1]) / seg;
            return CoursePlace{a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1]), dx, dz,
                               a[2] + u * (b[2] - a[2])};
        }
        s -= seg;
    }
}

// A hay bale 4 ft long, 2 ft high and 2 ft deep, for a track without statues.
std::vector<ShapeSphere> g_bale_spheres;
Shape g_bale;

void make_bale() {
    for (float x : {-1.5f, -0.5f, 0.5f, 1.5f})
        g_bale_spheres.push_back(ShapeSphere{{x, 1, 0}, 1, 0.8f, 10000, 1000});
    g_bale = Shape{(int)g_bale_spheres.size(), g_bale_spheres.data(), std::hypot(1.5f, 1.0f) + 1};
}

// Bales lining both edges of the course, count of them, turned along it.
void lay_bales(TrackObjects *o, const Terrain *t, int count) {
    double len = course_length();
    for (int k = 0; k < count; k++) {
        CoursePlace p = course_at(len * k / count);
        double side = (k % 2 ? 1 : -1) * (p.width / 2 + 2);
        Statue s;
        s.shape = &g_bale;
        s.x = (float)(p.x - p.dz * side);
        s.z = (float)(p.z + p.dx * side);
        s.y = terrain_height(t, s.x, s.z);
        // Local x along the course, y up, z across.
        const float x[3] = {(float)p.dx, 0, (float)p.dz};
        const float z[3] = {(float)-p.dz, 0, (float)p.dx};
        for (int k2 = 0; k2 < 3; k2++) {
            s.orient[0][k2] = x[k2];
            s.orient[1][k2] = k2 == 1;
            s.orient[2][k2] = z[k2];
        }
        o->statues.push_back(s);
    }
    statue_grid_rebuild(o, t);
}

// Bikes at rest facing -z, spread evenly along the centreline, or each with its front
// tire a fifth of a foot into the statue sphere that lies farthest towards +z.
std::vector<Bike *> make_field(const TrackObjects *o, const Terrain *t, int count, int at_statues) {
    std::vector<Bike *> bikes;
    std::vector<int> shaped;
    for (int k = 0; k < (int)o->statues.size(); k++)
        if (o->statues[(size_t)k].shape && o->statues[(size_t)k].shape->count) shaped.push_back(k);
    double len = course_length();
    for (int i = 0; i < count; i++) {
        Bike *b = load_bike("yz250f(2009)", i, "1", nullptr, nullptr, nullptr, nullptr);
        double x, z;
        if (at_statues && !shaped.empty()) {
            const Statue &s = o->statues[(size_t)shaped[(size_t)i % shaped.size()]];
            const Shape *shape = s.shape;
            int turned = s.facing_distance <= 0;
            double best = -1e9;
            x = s.x;
            for (int k = 0; k < shape->count; k++) {
                const ShapeSphere &p = shape->spheres[k];
                const float *c = p.centre;
                double sx = s.x + (turned ? s.orient[0][0] * c[0] + s.orient[1][0] * c[1] +
                                                s.orient[2][0] * c[2]
                                          : c[0]);
                double sz = s.z + (turned ? s.orient[0][2] * c[0] + s.orient[1][2] * c[1] +
                                                s.orient[2][2] * c[2]
                                          : c[2]);
                if (sz + p.radius > best) best = sz + p.radius, x = sx;
            }
            const WheelContact &w = b->front_contact;
            z = best + w.ring_radius + w.section_radius - 0.2;
            z -= dBodyGetPosition(w.body)[2]; // the bike rests with its origin behind the axle
        } else {
            CoursePlace p = course_at(len * (i + 0.5) / count);
            x = p.x, z = p.z;
        }
        const float at[3] = {(float)x, terrain_height(t, (float)x, (float)z) + 0.1f, (float)z};
        move_bike(b, at);
        bikes.push_back(b);
    }
    return bikes;
}

struct Figures {
    double statue_us, gate_us; // per bike and tick
    double joints_per_tick;
    double touching; // share of bike-ticks with a statue contact
};

// One run of both steps over the field, timed apart. The contact joints are let go after
// each tick, outside the timing, as the world step does.
Figures time_steps(std::vector<Bike *> &bikes, TrackObjects *o, const Terrain *t,
                   const TrackTiming *timing, int ticks) {
    double statue_s = 0, gate_s = 0;
    int touching = 0;
    g_contact_stats = ContactStats{};
    for (Bike *b : bikes) set_gate_index(b, 0);
    for (int tick = 0; tick < ticks; tick++) {
        auto start = Clock::now();
        for (Bike *b : bikes) touching += bike_statue_contacts(b, o, t, tick) != 0;
        auto mid = Clock::now();
        for (Bike *b : bikes) update_gate_progress(b, timing, tick);
        auto end = Clock::now();
        statue_s += std::chrono::duration<double>(mid - start).count();
        gate_s += std::chrono::duration<double>(end - mid).count();
        dJointGroupEmpty(g_physics.contacts);
    }
    double bike_ticks = (double)ticks * bikes.size();
    return Figures{statue_s * 1e6 / bike_ticks, gate_s * 1e6 / bike_ticks,
                   (double)g_contact_stats.statue_joints / ticks, touching / bike_ticks};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    if (!physics_world_create()) return 1;
    Terrain t;
    if (!terrain_load(&t, "@rabbithill", 1)) {
        fprintf(stderr, "can't load rabbithill from %s\n", SK_GAME_DIR);
        return 1;
    }
    TrackObjects objects;
    static TrackTiming timing;
    int read = statues_read(&objects, &t, "@rabbithill/statues");
    if (!load_timing_gates(&timing, &objects, &t, "@rabbithill/timing_gates"))
        printf("No timing gates on rabbithill: the gate progress does nothing.\n");
    make_bale();
    if (read == 0) {
        printf("No statues on rabbithill: bales laid along the course instead.\n");
        lay_bales(&objects, &t, 80);
    }
    // The start gates joined the list after the file's statues; the loader's grid holds all.
    statue_grid_rebuild(&objects, &t);
    int shaped = 0;
    for (const Statue &s : objects.statues) shaped += s.shape && s.shape->count > 0;

    const int runs = 9, ticks = 512;
    printf("Microseconds per bike per tick (median of %d runs of %d ticks) on rabbithill,\n"
           "%d statues (%d with shapes), %d timing gates\n",
           runs, ticks, (int)objects.statues.size(), shaped, timing.checkpoint_count);
    printf("%-6s %-11s %8s %8s %8s %9s %12s\n", "bikes", "place", "statues", "gates", "both",
           "touching", "joints/tick");
    double spread_both = 0;
    for (int count : {10, 40})
        for (int at_statues : {0, 1}) {
            std::vector<Bike *> bikes = make_field(&objects, &t, count, at_statues);
            std::vector<double> statue_us, gate_us, both_us;
            Figures f = {};
            for (int r = 0; r < runs; r++) {
                f = time_steps(bikes, &objects, &t, &timing, ticks);
                statue_us.push_back(f.statue_us);
                gate_us.push_back(f.gate_us);
                both_us.push_back(f.statue_us + f.gate_us);
            }
            double both = median(both_us);
            if (count == 40 && !at_statues) spread_both = both;
            printf("%-6d %-11s %8.3f %8.3f %8.3f %8.0f%% %12.1f\n", count,
                   at_statues ? "at statues" : "spread", median(statue_us), median(gate_us), both,
                   100 * f.touching, f.joints_per_tick);
            for (Bike *b : bikes) free_bike(b);
        }
    printf("40 bikes spread: statues and gates together %.3f us per bike-tick (aim: < 1)\n",
           spread_both);
    clear_timing_gates(&timing);
    track_objects_release(&objects);
    terrain_release(&t);
    physics_world_destroy();
    return 0;
}
