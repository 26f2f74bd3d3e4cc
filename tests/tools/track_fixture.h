// The fixture of the in-process ride tests: the generated proving ground and rabbithill,
// loaded once per suite, with the data folders pointed at the generated game.
#pragma once
#include "track/terrain.h"

#include <gtest/gtest.h>

class TrackRideTest : public ::testing::Test {
  protected:
    // The data folders as point_data_folders sets them, then both tracks.
    static void SetUpTestSuite();
    // Frees both terrains, the physics world and the shape cache.
    static void TearDownTestSuite();
    static Terrain *proving_, *rabbithill_; // owned by the fixture, loaded for each suite
};
