// The race server with real game clients on loopback: two headless games with the right
// password reach the race, one with a wrong password is refused, and stopping the server
// leaves both racers disconnected.
#include "child_process.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// One headless game in its own home folder.
struct Game {
    std::string home;
    ChildProcess process;
    std::string log() const { return read_file(home + "/Skarvex/lastlog.txt"); }
    // Waits at most seconds for the log to hold text after offset from; its offset or -1.
    long wait_log(const std::string &text, double seconds, size_t from = 0) const {
        for (int k = 0; k < seconds * 10; k++) {
            size_t at = log().find(text, from);
            if (at != std::string::npos) return (long)at;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
};

TEST(ServerLoopback, TwoGamesRaceSeeTheResultsAndGoOnWrongPasswordRefusedStopDisconnects) {
    char name[] = "/tmp/sk_server_loopback_XXXXXX";
    std::string dir = mkdtemp(name);
    ChildProcess server;
    ASSERT_EQ(server_start(&server, {"--port",
                                     "0",
                                     "--bind",
                                     "127.0.0.1",
                                     "--data",
                                     SK_GAME_DIR,
                                     "--tracks",
                                     "rabbithill",
                                     "--password",
                                     "open sesame",
                                     "--min-racers",
                                     "2",
                                     "--warmup-seconds",
                                     "1",
                                     "--start-seconds",
                                     "1",
                                     "--laps",
                                     "1",
                                     "--results",
                                     dir,
                                     "--race-cap-minutes",
                                     "0.1",
                                     "--results-seconds",
                                     "2"}),
              1);
    size_t at = 0;
    std::string listening = server_wait_line(&server, "info: listening on 127.0.0.1:", 30, &at);
    ASSERT_NE(listening, "") << server.log << server.errors;
    std::string target = "127.0.0.1:" + listening.substr(listening.rfind(':') + 1);

    const char *kPasswords[] = {"open sesame", "open sesame", "let me in"};
    Game games[3];
    for (int g = 0; g < 3; g++) {
        games[g].home = dir + "/home" + std::to_string(g);
        std::vector<std::string> env = {"XDG_DATA_HOME=" + games[g].home,
                                        "VELK_OPTIONS=[video-null:yes][audio-null:yes][msgbox:off]",
                                        "VELK_LOGFILE="};
        ASSERT_EQ(child_start(&games[g].process, "skarvex",
                              {"--connect", target, "--password", kPasswords[g]}, env, 0),
                  1);
    }

    // The wrong password is refused and the game hears the answer to its goodbye.
    EXPECT_GE(games[2].wait_log("Wrong password", 60), 0) << games[2].log();
    EXPECT_GE(games[2].wait_log("Disconnected", 30), 0) << games[2].log();

    // Both others are in the race's lineup, and each game hears the start.
    std::string race = server_wait_line(&server, ": 2 racers", 90, &at);
    EXPECT_NE(race.find("on rabbithill"), std::string::npos) << server.log;
    long started[2];
    for (int g = 0; g < 2; g++) {
        started[g] = games[g].wait_log(": 2 racers", 60);
        EXPECT_GE(started[g], 0) << games[g].log();
    }
    // Nobody rides these games' bikes: the race runs to its cap, both see the server's
    // results, and the next race of the rotation starts for both.
    std::string next = server_wait_line(&server, ": 2 racers", 60, &at);
    EXPECT_NE(next.find("on rabbithill"), std::string::npos) << server.log;
    EXPECT_NE(next, race) << server.log;
    for (int g = 0; g < 2; g++) {
        long results = games[g].wait_log("Results:", 30, (size_t)std::max(started[g], 0L));
        EXPECT_GE(results, 0) << games[g].log();
        EXPECT_GE(games[g].wait_log(": 2 racers", 30, (size_t)std::max(results, 0L)), 0)
            << games[g].log();
    }

    size_t before[2] = {games[0].log().size(), games[1].log().size()};
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server_wait_exit(&server, 30), 0) << server.log << server.errors;
    for (int g = 0; g < 2; g++)
        EXPECT_GE(games[g].wait_log("Disconnected", 30, before[g]), 0) << games[g].log();

    for (Game &g : games) {
        kill(g.process.pid, SIGTERM);
        EXPECT_EQ(server_wait_exit(&g.process, 30), 0) << g.home;
    }
    system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
