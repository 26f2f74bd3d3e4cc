// The race server's rotation over the generated game folder: tracks with timing load with
// their digest and gates, the others are dropped with a warning that names them.
#include "server/server_tracks.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct LogLine {
    int level;
    std::string text;
};

void keep_line(void *context, int level, const char *text) {
    ((std::vector<LogLine> *)context)->push_back({level, text});
}

class ServerTracks : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the game folder: no player's own data folder joins the search.
        setenv("XDG_DATA_HOME", "/nonexistent-sk-user-data", 1);
        // The game folder as the environment names it, which an empty setting keeps.
        setenv("SK_HOME", SK_GAME_DIR, 1);
        server_tracks_use_data("");
    }
    std::vector<LogLine> lines;
    std::vector<ServerTrack> tracks;
    int load(const std::vector<std::string> &rotation) {
        lines.clear();
        return server_tracks_load(rotation, &tracks, keep_line, &lines);
    }
    std::string warnings() const {
        std::string all;
        for (const LogLine &l : lines)
            if (l.level == SERVER_LOG_WARNING) all += l.text + "\n";
        return all;
    }
};

TEST_F(ServerTracks, DefaultRotationKeepsTracksWithTiming) {
    std::vector<std::string> all = server_tracks_available();
    ASSERT_NE(std::find(all.begin(), all.end(), "rabbithill"), all.end());
    ASSERT_NE(std::find(all.begin(), all.end(), "saltdunes"), all.end());
    ASSERT_NE(std::find(all.begin(), all.end(), "ironbowl"), all.end());
    ASSERT_NE(std::find(all.begin(), all.end(), "proving"), all.end());
    EXPECT_EQ(load({}), 3);
    ASSERT_EQ(tracks.size(), 3u);
    // In the order of the track list, which sorts by the names the players see.
    EXPECT_EQ(tracks[0].name, "ironbowl");
    EXPECT_EQ(tracks[1].name, "rabbithill");
    EXPECT_EQ(tracks[2].name, "saltdunes");
    EXPECT_EQ(warnings(), "track 'proving' dropped: it has no timing\n");
}

TEST_F(ServerTracks, LoadedTrackCarriesTheLoadersDigestAndGates) {
    ASSERT_EQ(load({"rabbithill", "rabbithill"}), 2); // a rotation may repeat a track
    std::unique_ptr<Track> direct(new Track());
    ASSERT_EQ(load_track_folder(direct.get(), "rabbithill", 1), 1);
    for (const ServerTrack &t : tracks) {
        EXPECT_EQ(memcmp(t.digest, direct->digest, 20), 0);
        EXPECT_GT(t.timing.checkpoint_count, 0);
        EXPECT_EQ(t.timing.checkpoint_count, direct->timing.checkpoint_count);
        EXPECT_EQ(t.timing.normal_count, direct->timing.normal_count);
        EXPECT_EQ(t.timing.slot_count, direct->timing.slot_count);
    }
    unload_track(direct.get());
    uint8_t zero[20] = {};
    EXPECT_NE(memcmp(tracks[0].digest, zero, 20), 0);
    EXPECT_EQ(warnings(), "");
}

TEST_F(ServerTracks, BadTracksAreDroppedByNameAndNoneLeftIsAFailure) {
    const char *kMissing = "track 'nosuch' dropped: it does not load";
    const char *kUntimed = "track 'proving' dropped: it has no timing";
    struct Case {
        std::vector<std::string> rotation;
        int loaded;
        std::vector<std::string> warnings; // each warning starts so (the loader may add why)
    } kCases[] = {
        {{"nosuch", "rabbithill"}, 1, {kMissing}},
        {{"proving", "rabbithill", "proving"}, 1, {kUntimed, kUntimed}},
        {{"proving"}, 0, {kUntimed}},
        {{"nosuch"}, 0, {kMissing}},
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(load(c.rotation), c.loaded) << c.rotation[0];
        EXPECT_EQ((int)tracks.size(), c.loaded);
        for (const ServerTrack &t : tracks) EXPECT_EQ(t.name, "rabbithill");
        std::vector<std::string> got;
        for (const LogLine &l : lines)
            if (l.level == SERVER_LOG_WARNING) got.push_back(l.text);
        ASSERT_EQ(got.size(), c.warnings.size()) << warnings();
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_EQ(got[k].compare(0, c.warnings[k].size(), c.warnings[k]), 0) << got[k];
    }
}

TEST_F(ServerTracks, AnotherDataFolderIsSearchedAfterTheSwitch) {
    char name[] = "/tmp/sk_server_tracks_XXXXXX";
    std::string dir = mkdtemp(name);
    server_tracks_use_data(dir);
    EXPECT_TRUE(server_tracks_available().empty());
    EXPECT_EQ(load({}), 0);
    EXPECT_EQ(warnings(), "no track in the data folders\n");
    // An empty setting (a reload without --data) goes back to the environment's folder.
    server_tracks_use_data("");
    EXPECT_EQ(load({}), 3);
    rmdir(dir.c_str());
}

} // namespace
