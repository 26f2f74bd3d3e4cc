// The game executable as a process: exit statuses, messages, a headless run and shutdown.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/udp.h"

namespace {

struct GameRun {
    int status;      // exit status, or -1 when it did not exit normally
    std::string err; // standard error
};

std::string make_temp_dir() {
    std::string t = std::string(testing::TempDir()) + "skgame.XXXXXX";
    char *d = mkdtemp(&t[0]);
    return d ? std::string(d) : std::string();
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the game with args and environment overrides; sends SIGTERM after kill_after s
// when that is positive, counted from when until_file (if named) first holds data, so a
// slow start-up (sanitizers, a busy machine) still gets its running time.
GameRun run_game(std::vector<std::string> args, std::vector<std::string> env, double kill_after = 0,
                 const std::string &until_file = "") {
    std::string err_path = make_temp_dir() + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        for (std::string &e : env) putenv(&e[0]);
        unsetenv("DISPLAY");
        std::string game = std::string(SK_GAME_DIR) + "/skarvex";
        std::vector<char *> argv = {&game[0]};
        for (std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(game.c_str(), argv.data());
        _exit(127);
    }
    if (kill_after > 0) {
        struct stat fs;
        for (int i = 0; !until_file.empty() && i < 1200; i++) {
            if (stat(until_file.c_str(), &fs) == 0 && fs.st_size > 0) break;
            if (waitpid(pid, nullptr, WNOHANG) == pid) return GameRun{-1, read_file(err_path)};
            usleep(50000);
        }
        usleep((useconds_t)(kill_after * 1e6));
        kill(pid, SIGTERM);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return GameRun{WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(err_path)};
}

class GameProcess : public ::testing::Test {
  protected:
    void SetUp() override { home = make_temp_dir(); }
    std::vector<std::string> env() {
        return {"XDG_DATA_HOME=" + home,
                "VELK_OPTIONS=[video-null:yes][audio-null:yes][msgbox:off]", "VELK_LOGFILE="};
    }
    std::string log() { return read_file(home + "/Skarvex/lastlog.txt"); }
    std::string home;
};

TEST_F(GameProcess, CommandLineErrorsExitOne) {
    struct Case {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"--texture-detail", "x"}, "Bad arg for --texture-detail\n"},
        {{"--bogus"}, "bad option '--bogus'\n"},
        {{"a", "b"}, "Too many files!\n"},
    };
    for (const Case &c : cases) {
        GameRun r = run_game(c.args, env());
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST_F(GameProcess, HeadlessRunShutsDownInFullOnSigterm) {
    std::string audio = home + "/capture.raw";
    GameRun r = run_game({"--record-audio", audio}, env(), 1.0, audio);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = log();
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        count++;
        unsigned h, m, s, cs;
        EXPECT_EQ(sscanf(line.c_str(), "[%u:%2u:%2u.%2u] ", &h, &m, &s, &cs), 4) << line;
    }
    EXPECT_GT(count, 3);
    EXPECT_NE(text.find("VELK 0.31"), std::string::npos);
    size_t dealloc = text.find("Deallocating bikes");
    size_t done = text.find("Finished deallocating bikes");
    size_t window = text.find("Window shutdown complete");
    ASSERT_NE(dealloc, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    ASSERT_NE(window, std::string::npos);
    EXPECT_LT(dealloc, done);
    EXPECT_LT(done, window);
    EXPECT_NE(text.find("Frame histogram:"), std::string::npos);
    // The attract session ran: every tick appended one block of 690 stereo s16 frames.
    struct stat st;
    ASSERT_EQ(stat(audio.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(st.st_size % 2760, 0);
}

TEST_F(GameProcess, UnwritableAudioCaptureFails) {
    GameRun r = run_game({"--record-audio", home + "/no/such/dir/a.raw"}, env());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--record-audio"), std::string::npos);
}

TEST_F(GameProcess, MissingOrAlteredGameDataStopsStartUp) {
    std::string install = make_temp_dir();
    std::vector<std::string> e = env();
    e.push_back("SK_HOME=" + install);
    GameRun r = run_game({}, e);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Can't find game data"), std::string::npos);

    std::string archive = read_file(std::string(SK_GAME_DIR) + "/zzzz.saf");
    ASSERT_FALSE(archive.empty());
    // The check covers the archive's first megabyte, whatever its size.
    archive[std::min<size_t>(archive.size() / 2, 1000000)] ^= 1;
    std::ofstream(install + "/zzzz.saf", std::ios::binary) << archive;
    r = run_game({}, e);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Can't find game data"), std::string::npos);

    // The real archive but no tracks at all.
    std::ofstream(install + "/zzzz.saf", std::ios::binary)
        << read_file(std::string(SK_GAME_DIR) + "/zzzz.saf");
    r = run_game({}, e);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No tracks found\n");
}

// The game headless with "--connect" to a server scripted here on loopback: it says hello,
// sends its info, takes the race on "rabbithill", finds the track's digest not the one the
// server names, says goodbye and hears the server's answer, all in its log.
TEST_F(GameProcess, ConnectsToAServerAndLogsTheHandshake) {
    UdpAddress address;
    int server = udp_open_loopback(UDP_FAMILY_V4, &address);
    ASSERT_GE(server, 0);
    std::string marker = home + "/answered";
    std::vector<int> heard;
    std::thread script([&] {
        auto u32 = [](std::vector<uint8_t> *d, uint32_t v) {
            for (int i = 0; i < 4; i++) d->push_back((uint8_t)(v >> (8 * i)));
        };
        for (int waits = 0; waits < 600; waits++) { // at most a minute
            if (!udp_wait(server, 100)) continue;
            uint8_t in[2048];
            UdpAddress from;
            int n = udp_receive(server, in, sizeof in, &from);
            if (n < 1) continue;
            heard.push_back(in[0]);
            std::vector<uint8_t> out;
            if (in[0] == 0) {
                out = {2};
                u32(&out, 3), u32(&out, 77), u32(&out, 5);
            } else if (in[0] == 3) {
                out = {4};
                u32(&out, 9), u32(&out, 0), u32(&out, 3), u32(&out, 1000);
                out.insert(out.end(), 20, 0); // no track has this digest
                for (const char *c = "rabbithill"; *c; c++) out.push_back((uint8_t)*c);
            } else if (in[0] == 5) {
                out = {8};
                u32(&out, 9), u32(&out, 3);
            } else if (in[0] == 15) {
                out = {15};
            }
            if (!out.empty()) udp_send_to(server, out.data(), (int)out.size(), &from);
            if (in[0] == 15) {
                std::ofstream(marker) << "done";
                return;
            }
        }
    });
    std::string target = "127.0.0.1:" + std::to_string(address.port);
    GameRun r = run_game({"--connect", target}, env(), 0.5, marker);
    script.join();
    udp_close(server);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = log();
    size_t at = 0;
    for (const char *line : {"Contacting server", "Sending client info",
                             "Sending track acknowledgment",
                             "Client track modified - does not match server's track (rabbithill)",
                             "Disconnecting", "Disconnected"}) {
        size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << text;
        if (found != std::string::npos) at = found;
    }
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), 0);
    EXPECT_EQ(heard.back(), 15);
}

} // namespace
