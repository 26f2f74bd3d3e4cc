// Benchmark: microseconds per bike per tick for the ground contacts, the bike-against-bike
// contacts, the world step and the bike step, with 1, 10 and 40 bikes on rabbithill,
// spread out round the course or bunched on the start straight.
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "track/terrain.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Phases {
    double ground, pairs, step, bike; // seconds in all
};

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A bike standing on the ground at (x, z) facing heading (radians about +y), rolling
// forward at speed ft/s with its wheels turning to match.
Bike *place(const Terrain *t, int slot, double x, double z, double heading, double speed) {
    Bike *b = load_bike("yz250f(2009)", slot, "1", nullptr, nullptr, nullptr, nullptr);
    const float up[3] = {0, 1, 0};
    rotate_bike(b, up, (float)heading);
    const float at[3] = {(float)x, terrain_height(t, (float)x, (float)z) + 0.1f, (float)z};
    move_bike(b, at);
    double vx = -std::sin(heading) * speed, vz = -std::cos(heading) * speed;
    for (int i = 0; i < BIKE_BODY_COUNT; i++) dBodySetLinearVel(b->body[i], vx, 0, vz);
    return b;
}

void run(const Terrain *t, int count, int bunched) {
    std::vector<Bike *> bikes;
    for (int i = 0; i < count; i++) {
        double x, z;
        if (bunched) {
            // Rows of ten at the start gate, 3.5 ft apart across, 7 ft between rows.
            x = 290 - 7.0 * (i / 10);
            z = 1150 - 15.75 + 3.5 * (i % 10);
        } else {
            // Round the course: a ring through the infield, far enough apart never to touch.
            double a = 2 * M_PI * i / count;
            x = 640 + 330 * std::cos(a);
            z = 640 + 330 * std::sin(a);
        }
        // Riding east at 30 ft/s.
        bikes.push_back(place(t, i, x, z, -M_PI / 2, 30));
    }
    const int warm = 16, ticks = 256;
    Phases p = {};
    g_contact_stats = ContactStats{};
    for (int tick = 0; tick < warm + ticks; tick++) {
        Phases q = {};
        auto start = Clock::now();
        for (Bike *b : bikes) bike_ground_contacts(b, t);
        q.ground = since(start);
        start = Clock::now();
        for (size_t i = 0; i < bikes.size(); i++)
            for (size_t j = i + 1; j < bikes.size(); j++) bike_pair_contacts(bikes[i], bikes[j], 0);
        q.pairs = since(start);
        start = Clock::now();
        physics_world_step();
        q.step = since(start);
        g_physics.tick++;
        start = Clock::now();
        for (Bike *b : bikes) bike_step(b, 1);
        q.bike = since(start);
        if (tick >= warm)
            p.ground += q.ground, p.pairs += q.pairs, p.step += q.step, p.bike += q.bike;
    }
    double per = 1e6 / ((double)ticks * count);
    printf("%-6d %-9s %8.2f %8.2f %8.2f %8.2f %8.2f   %d/%d/%d\n", count,
           bunched ? "bunched" : "spread", p.ground * per, p.pairs * per, p.step * per,
           p.bike * per, (p.ground + p.pairs + p.step + p.bike) * per,
           g_contact_stats.ground_joints / (warm + ticks),
           g_contact_stats.pair_joints / (warm + ticks),
           g_contact_stats.pair_forces / (warm + ticks));
    for (Bike *b : bikes) free_bike(b);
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
    printf("us per bike per tick over %d ticks of riding at 30 ft/s\n", 256);
    printf("%-6s %-9s %8s %8s %8s %8s %8s   %s\n", "bikes", "place", "ground", "pairs", "step",
           "bike", "all", "joints a tick: ground/pair/forces");
    for (int count : {1, 10, 40})
        for (int bunched : {0, 1}) run(&t, count, bunched);
    terrain_release(&t);
    physics_world_destroy();
    return 0;
}
