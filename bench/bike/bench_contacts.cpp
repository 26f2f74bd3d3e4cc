// Benchmark: microseconds per bike per tick of the whole simulation step, phase by phase
// (ground contacts, bike-against-bike contacts, the world step, the bikes' own step with
// drive train, suspension and rider), with 1, 10 and 40 ridden bikes on rabbithill, spread
// out or bunched on the start straight; then the world step on one and on two threads.
#include "bike/bike.h"
#include "bike/bike_setup.h"
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "data/vfile.h"
#include "ride.h"
#include "track/terrain.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ode/threading_impl.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Phases {
    double ground, pairs, step, bike; // seconds in all
};

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bikes on the start straight riding east at 30 ft/s with the game's default setup
// (arcade physics, automatic shifting, the assists) and a steady part throttle. Spread:
// two lanes, 20 ft between bikes; bunched: rows of ten, 3.5 ft apart, 7 ft between rows.
std::vector<Bike *> make_field(const Terrain *t, int count, int bunched) {
    std::vector<Bike *> bikes;
    BikeSetup setup;
    for (int i = 0; i < count; i++) {
        double x, z;
        if (bunched) {
            x = 290 - 7.0 * (i / 10);
            z = 1150 - 15.75 + 3.5 * (i % 10);
        } else {
            x = 300 + 20.0 * (i / 2);
            z = 1140 + 20.0 * (i % 2);
        }
        Bike *b = load_bike("yz250f(2009)", i, "1", nullptr, nullptr, nullptr, nullptr);
        apply_setup(b, &setup);
        place_bike(b, t, x, z, -M_PI / 2);
        launch_bike(b, 30);
        bikes.push_back(b);
    }
    return bikes;
}

void drive(std::vector<Bike *> &bikes, int tick) {
    for (Bike *b : bikes) {
        set_throttle(b, 0.3f);
        set_clutch(b, 1);
        set_steer(b, 0.05f * (float)std::sin(0.05 * tick + b->slot));
    }
}

// One run; returns the phase times per bike per tick and counts the crashes at the end.
Phases run(const Terrain *t, int count, int bunched, int ticks, int *crashed) {
    std::vector<Bike *> bikes = make_field(t, count, bunched);
    const int warm = 16;
    Phases p = {};
    std::vector<Bike *> order;
    for (int tick = 0; tick < warm + ticks; tick++) {
        drive(bikes, tick);
        Phases q = {};
        auto start = Clock::now();
        for (Bike *b : bikes) bike_ground_contacts(b, t);
        q.ground = since(start);
        start = Clock::now();
        order = bikes; // the world tick sorts its own list
        field_pair_contacts(order.data(), count, tick);
        q.pairs = since(start);
        start = Clock::now();
        physics_world_step();
        q.step = since(start);
        start = Clock::now();
        for (Bike *b : bikes) bike_step(b, tick, 1);
        q.bike = since(start);
        if (tick >= warm)
            p.ground += q.ground, p.pairs += q.pairs, p.step += q.step, p.bike += q.bike;
    }
    *crashed = 0;
    for (Bike *b : bikes) {
        *crashed += b->crash_timer > 0;
        free_bike(b);
    }
    double per = 1.0 / ((double)ticks * count);
    return Phases{p.ground * per, p.pairs * per, p.step * per, p.bike * per};
}

void print(int count, const char *place, const Phases &p, int crashed) {
    double all = p.ground + p.pairs + p.step + p.bike;
    printf(
        "%-6d %-9s %7.2f %7.2f %7.2f %7.2f %7.2f   %3.0f%% %3.0f%% %3.0f%% %3.0f%%   %5.1fx  %d\n",
        count, place, p.ground * 1e6, p.pairs * 1e6, p.step * 1e6, p.bike * 1e6, all * 1e6,
        100 * p.ground / all, 100 * p.pairs / all, 100 * p.step / all, 100 * p.bike / all,
        kTickSeconds / (all * count), crashed);
}

// The world stepped by ODE's own thread pool, up to `threads` islands at once.
struct IslandThreads {
    dThreadingImplementationID impl = nullptr;
    dThreadingThreadPoolID pool = nullptr;
};

void start_island_threads(IslandThreads *it, unsigned threads) {
    it->impl = dThreadingAllocateMultiThreadedImplementation();
    it->pool = dThreadingAllocateThreadPool(threads, 0, dAllocateFlagBasicData, nullptr);
    dThreadingThreadPoolServeMultiThreadedImplementation(it->pool, it->impl);
    dWorldSetStepIslandsProcessingMaxThreadCount(g_physics.world, threads);
    dWorldSetStepThreadingImplementation(g_physics.world,
                                         dThreadingImplementationGetFunctions(it->impl), it->impl);
}

void stop_island_threads(IslandThreads *it) {
    dThreadingImplementationShutdownProcessing(it->impl);
    dThreadingThreadPoolWaitIdleState(it->pool);
    dWorldSetStepThreadingImplementation(g_physics.world, nullptr, nullptr);
    dWorldSetStepIslandsProcessingMaxThreadCount(g_physics.world, 1);
    dThreadingFreeThreadPool(it->pool);
    dThreadingFreeImplementation(it->impl);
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
    const int ticks = 512;
    printf("Microseconds per bike per tick, %d ticks of riding from 30 ft/s on rabbithill\n",
           ticks);
    printf("%-6s %-9s %7s %7s %7s %7s %7s   %4s %4s %4s %4s   %6s  %s\n", "bikes", "place",
           "ground", "pairs", "world", "bike", "all", "gnd", "pair", "wrld", "bike", "speed",
           "crashed");
    for (int count : {1, 10, 40})
        for (int bunched : {0, 1}) {
            int crashed;
            Phases p = run(&t, count, bunched, ticks, &crashed);
            print(count, bunched ? "bunched" : "spread", p, crashed);
        }
    printf("\nThe same with the world's islands stepped on two threads:\n");
    IslandThreads it;
    start_island_threads(&it, 2);
    for (int count : {10, 40})
        for (int bunched : {0, 1}) {
            int crashed;
            Phases p = run(&t, count, bunched, ticks, &crashed);
            print(count, bunched ? "bunched" : "spread", p, crashed);
        }
    stop_island_threads(&it);
    printf("(speed: times faster than real time; ODE messages: %d)\n", g_physics.message_count);
    terrain_release(&t);
    physics_world_destroy();
    return 0;
}
