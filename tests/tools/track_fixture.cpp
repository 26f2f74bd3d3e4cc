// The ride tests' fixture: data folders and the two generated tracks.
#include "track_fixture.h"
#include "bike/physics_world.h"
#include "bike/shape_file.h"
#include "data/vfile.h"

#include <cstdlib>
#include <string>

Terrain *TrackRideTest::proving_, *TrackRideTest::rabbithill_;

void TrackRideTest::SetUpTestSuite() {
    static std::string home;
    if (home.empty()) {
        char tmpl[] = "/tmp/sk_ride_test_XXXXXX";
        home = mkdtemp(tmpl);
    }
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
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
