// Shared set-up of the bike tests: the physics world, the generated game data as the
// installation folder, a captured console, and pose and joint-error helpers.
#pragma once
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "track/terrain.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The installation folder is the generated game folder; the home folder is a temporary
// folder that stays empty, so nothing of the user's is read.
void point_data_folders();

// A fresh physics world per test, the game folder's data, and the console lines posted.
class BikeWorld : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A bike of the named model, freed at tear-down.
    Bike *make(const char *model);
    // Frees every bike made so far.
    void free_bikes();
    std::vector<Bike *> bikes_;
    int messages_at_start_ = 0;
};

// Console lines posted through the bike hooks since the last clear.
extern std::vector<std::string> g_posted;

// The largest separation, in feet, between what the six joints hold together.
double joint_error(const Bike *bike);
// One tick of a one-bike session on the ground (null: none), through the world tick's
// core; the session's clock (0 at set-up) runs on from tick to tick.
void tick_bike(Bike *bike, Terrain *ground);
// Ticks the bike in the air (no ground) for the given number of ticks.
void run_ticks(Bike *bike, int ticks);
// The mass of one body.
double body_mass(const Bike *bike, int body);
// Adds a rigid turn at w (rad/s, world axes) about the point `about` to every body's
// motion, as a push that is not quite straight would.
void add_rigid_spin(Bike *bike, V3 w, V3 about);

// A terrain built in memory: heights from a function of the sample's world (x, z), every
// tile at its defaults and tile 0 everywhere on the map.
struct Ground {
    Terrain t;
    std::vector<float> heights;
    std::vector<unsigned char> tilemap;

    Ground(int n, float a, const std::function<double(double, double)> &h);
    ~Ground();
    Ground(const Ground &) = delete;
    Ground &operator=(const Ground &) = delete;
};
