// The fixture of the in-process ride tests: the generated proving ground and rabbithill,
// loaded once per suite, with the data folders pointed at the generated game.
#pragma once
#include "track/terrain.h"

#include <gtest/gtest.h>
#include <string>

class TrackRideTest : public ::testing::Test {
  protected:
    // The data folders as point_data_folders sets them, then both tracks.
    static void SetUpTestSuite();
    // Frees both terrains, the physics world and the shape cache.
    static void TearDownTestSuite();
    static Terrain *proving_, *rabbithill_; // owned by the fixture, loaded for each suite
};

// The oval fixture track: the proving ground's ground with an oval course of its own
// round the middle (semi-axes 200 ft in x, 150 ft in z, ridden anticlockwise from above)
// and kOvalGates gates on it, written into a new temporary folder whose path is returned.
// With cut, the "centreline" takes a chord across the infield past checkpoints 3 and 4;
// with start_slot, "timing_gates" has one start slot where the centreline begins.
enum { kOvalGates = 8 };
std::string make_oval_track(int cut, int start_slot);
