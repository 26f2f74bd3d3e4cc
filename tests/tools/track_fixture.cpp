// The ride tests' fixture: data folders and the two generated tracks.
#include "track_fixture.h"
#include "bike_fixture.h"
#include "bike/physics_world.h"
#include "track/shape_file.h"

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
