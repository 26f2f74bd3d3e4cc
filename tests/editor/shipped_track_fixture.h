// A test's own copy of the game: the generated rabbithill loaded, with a scratch home
// folder that the editor's saves and exports go into.
#pragma once
#include "data/vfile.h"
#include "track/shape_file.h"
#include "track/track.h"
#include "track/track_load.h"
#include "track_fixture.h"

#include <cstdlib>
#include <memory>
#include <string>

class ShippedTrackTest : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        xdg_ = dir_ + "/xdg";
        setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
        setenv("SK_HOME", SK_GAME_DIR, 1);
        vfile_reset();
        shape_cache_clear();
        before_load();
        track_ = std::make_unique<Track>();
        ASSERT_EQ(load_track_folder(track_.get(), "rabbithill", 1), 1);
        home_ = xdg_ + "/Skarvex/rabbithill";
    }
    void TearDown() override {
        unload_track(track_.get());
        track_.reset();
        shape_cache_clear();
        TrackTest::TearDown();
    }
    // What a test sets up before the track loads (hooks that should see the load).
    virtual void before_load() {}
    std::string xdg_;  // the scratch XDG_DATA_HOME
    std::string home_; // rabbithill's home copy in it
    std::unique_ptr<Track> track_;
};
