// The ride tests' fixture: data folders and the two generated tracks.
#include "track_fixture.h"
#include "bike_fixture.h"
#include "bike/physics_world.h"
#include "track/shape_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

Terrain *TrackRideTest::proving_, *TrackRideTest::rabbithill_;

void TrackRideTest::SetUpTestSuite() {
    point_data_folders();
    proving_ = new Terrain;
    rabbithill_ = new Terrain;
    ASSERT_TRUE(terrain_load(proving_, "@proving", 1));
    ASSERT_TRUE(terrain_load(rabbithill_, "@rabbithill", 1));
}

void TrackRideTest::TearDownTestSuite() {
    terrain_release(proving_);
    terrain_release(rabbithill_);
    delete proving_;
    delete rabbithill_;
    proving_ = rabbithill_ = nullptr;
    physics_world_destroy();
    shape_cache_clear();
}

// An oval round the middle of the flat proving ground: semi-axes 200 ft (x) and 150 ft
// (z), ridden anticlockwise seen from above, with eight gates on it.
static const double kCx = 1024, kCz = 1024, kAx = 200, kAz = 150;

static void oval_point(double u, double *x, double *z) {
    *x = kCx + kAx * std::cos(u);
    *z = kCz - kAz * std::sin(u);
}

static void copy_file(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// Writes the fixture track into a fresh folder: the proving ground's files, the gates
// (checkpoint k at angle 2 pi k / 8, facing along the oval), and a centreline that follows
// the oval, or with cut set, takes a straight chord from just past checkpoint 2 to just
// before checkpoint 5 across the infield.
std::string make_oval_track(int cut, int start_slot) {
    char tmpl[] = "/tmp/sk_oval_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string src = std::string(SK_GAME_DIR) + "/proving/";
    for (const char *name : {"terrain.hf.gz", "tilemap.gz", "tileinfo", "shadingx2.ppm.gz"})
        copy_file(src + name, dir + "/" + name);
    FILE *f = fopen((dir + "/timing_gates").c_str(), "w");
    if (start_slot) {
        // One slot where the centreline starts, heading along the oval (a heading h faces
        // (-sin h, -cos h)).
        double x, z, u = -0.15;
        oval_point(u, &x, &z);
        double dx = -kAx * std::sin(u), dz = -kAz * std::cos(u);
        fprintf(f, "startinggate:\n[%f 0 %f] %f\n", x, z, std::atan2(-dx, -dz));
    }
    fprintf(f, "checkpoints:\n");
    for (int k = 0; k < kOvalGates; k++) {
        double u = 2 * M_PI * k / kOvalGates, x, z;
        oval_point(u, &x, &z);
        // Direction of travel: d/du of the oval point.
        double dx = -kAx * std::sin(u), dz = -kAz * std::cos(u), len = std::hypot(dx, dz);
        fprintf(f, "30 [%f 0 %f] [%f 0 %f]\n", x, z, dx / len, dz / len);
    }
    fprintf(f, "firstlap:\n1 2 3 4 5 6 7 0\nnormallap:\n1 2 3 4 5 6 7 0\n");
    fclose(f);
    f = fopen((dir + "/centreline").c_str(), "w");
    fprintf(f, "# course centreline: x y z per point\n");
    // Start a little before gate 0, so that the ride begins on the line.
    double u0 = -0.15;
    double cut_from = 2 * M_PI * 2.3 / kOvalGates, cut_to = 2 * M_PI * 4.7 / kOvalGates;
    for (int k = 0; k < 400; k++) {
        double u = u0 + 2 * M_PI * k / 400, x, z;
        if (cut && u > cut_from && u < cut_to) {
            double ax, az, bx, bz, w = (u - cut_from) / (cut_to - cut_from);
            oval_point(cut_from, &ax, &az);
            oval_point(cut_to, &bx, &bz);
            x = ax + (bx - ax) * w, z = az + (bz - az) * w;
        } else {
            oval_point(u, &x, &z);
        }
        fprintf(f, "%.3f 0 %.3f\n", x, z);
    }
    fclose(f);
    return dir;
}

