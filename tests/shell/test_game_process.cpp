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

#include "data/vfile.h"
#include "platform/udp.h"
#include "track/track.h"
#include "track/track_load.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

struct GameRun {
    int status;      // exit status, or -1 when it did not exit normally
    std::string err; // standard error
    std::string out; // standard output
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
    std::string out_path = err_path.substr(0, err_path.size() - 3) + "out";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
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
            if (waitpid(pid, nullptr, WNOHANG) == pid) return GameRun{-1, read_file(err_path), read_file(out_path)};
            usleep(50000);
        }
        usleep((useconds_t)(kill_after * 1e6));
        kill(pid, SIGTERM);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return GameRun{WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(err_path), read_file(out_path)};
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

// Without a display and without the null video backend, a window would fail the run; the
// home folder must not even be made.
TEST_F(GameProcess, HelpAndVersionAnswerWithoutAWindowOrHomeFolder) {
    std::vector<std::string> bare = {"XDG_DATA_HOME=" + home, "VELK_OPTIONS=[msgbox:off]"};
    GameRun help = run_game({"--width", "640", "--help", "--track"}, bare);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("usage: skarvex"), std::string::npos);
    EXPECT_NE(help.out.find("  --connect HOST[:PORT] "), std::string::npos) << help.out;
    GameRun version = run_game({"--version"}, bare);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("Skarvex " SK_VERSION "\nbuild fingerprint ", 0), 0u)
        << version.out;
    size_t hex = version.out.find("fingerprint ") + 12;
    EXPECT_EQ(version.out.size(), hex + 41) << version.out;
    EXPECT_EQ(version.out.find_first_not_of("0123456789abcdef", hex), hex + 40);
    struct stat st;
    EXPECT_NE(stat((home + "/Skarvex").c_str(), &st), 0) << "the home folder was made";
}

TEST_F(GameProcess, HeadlessRunShutsDownInFullOnSigterm) {
    std::string audio = home + "/capture.raw";
    GameRun r = run_game({"--record-audio", audio}, env(), 1.0, audio);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = log();
    std::istringstream lines(text);
    std::string line;
    int count = 0, freeing = 0;
    while (std::getline(lines, line)) {
        count++;
        // Each freeing of the bikes is logged once, start and end in pairs.
        if (line.find("Finished deallocating bikes") != std::string::npos) {
            EXPECT_EQ(freeing--, 1) << text;
        } else if (line.find("Deallocating bikes") != std::string::npos) {
            EXPECT_EQ(freeing++, 0) << text;
        }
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
    for (const char *line :
         {"Contacting server", "Sending client info", "Sending track acknowledgment",
          "Client track modified - does not match server's track (rabbithill)", "Disconnecting",
          "Disconnected"}) {
        size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << text;
        if (found != std::string::npos) at = found;
    }
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), 0);
    EXPECT_EQ(heard.back(), 15);
}

typedef std::vector<uint8_t> Bytes;

void put32(Bytes *d, uint32_t v) {
    for (int i = 0; i < 4; i++) d->push_back((uint8_t)(v >> (8 * i)));
}
uint32_t get32(const uint8_t *p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void put_text(Bytes *d, const char *text) {
    d->insert(d->end(), text, text + strlen(text));
}

// rabbithill's digest as the game works it out: the generated folder through the loader.
int rabbithill_digest(uint8_t digest[20]) {
    std::string home = make_temp_dir();
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    std::unique_ptr<Track> track(new Track());
    if (!load_track_folder(track.get(), "rabbithill", 1)) return 0;
    memcpy(digest, track->digest, 20);
    unload_track(track.get());
    return 1;
}

// A race server for one client on loopback, run on a thread by the wall clock: the
// handshake into a race on rabbithill with two remote racers that ride the client's own
// last state, states every fourth tick, five chat lines sent reliably until acknowledged.
struct RaceServerScript {
    int socket = -1;
    UdpAddress address = {}, client = {};
    uint8_t digest[20] = {};
    uint32_t race = 9;
    int running = 0;                // the client said it is ready
    Bytes last_record;              // the client's last state record
    int client_states = 0;          // state datagrams heard
    int client_tick_misaligned = 0; // ... whose tick is not a multiple of 4
    int chat_acked[5] = {};         // per line
    std::vector<int> heard;         // datagram types, in order
    std::string marker;             // written once chat is through and states flow
    std::atomic<bool> stop{false};

    void send(const Bytes &d) { udp_send_to(socket, d.data(), (int)d.size(), &client); }
    void racer(uint32_t slot, const char *text) {
        Bytes d = {6};
        put32(&d, race), put32(&d, slot), put_text(&d, text);
        send(d);
    }
    void answer(const uint8_t *in, int n, int server_tick) {
        Bytes out;
        switch (in[0]) {
        case 0:
            out = {2};
            put32(&out, 0), put32(&out, 77), put32(&out, 5);
            send(out);
            break;
        case 3:
        case 14:
            out = {4};
            put32(&out, race), put32(&out, 0), put32(&out, 3), put32(&out, 1000);
            out.insert(out.end(), digest, digest + 20);
            put_text(&out, "rabbithill");
            send(out);
            break;
        case 5:
            racer(1, "MX|||| \n12\nBo");
            racer(2, "MX\n31\nCy");
            break;
        case 7: // the racers above the highest the client holds, then its own entry
            if (n >= 17 && get32(in + 13) < 2) {
                racer(2, "MX\n31\nCy");
            } else {
                out = {8};
                put32(&out, race), put32(&out, 0), put_text(&out, "MX|||| \n7\nAnn");
                send(out);
            }
            break;
        case 9:
            running = 1;
            out = {10};
            put32(&out, race), put32(&out, (uint32_t)server_tick), put32(&out, 0);
            send(out);
            break;
        case 11:
            if (n < 60) break;
            client_states++;
            if (get32(in + 17) % 4) client_tick_misaligned++;
            last_record.assign(in + 21, in + 60);
            break;
        case 15:
            send(Bytes{15});
            break;
        case 17:
            out = {18};
            put32(&out, get32(in + 9));
            send(out);
            break;
        case 18:
            if (get32(in + 9) < 5) chat_acked[get32(in + 9)] = 1;
            break;
        default:
            break;
        }
    }
    void run() {
        auto start = std::chrono::steady_clock::now();
        int last_state_tick = 0, chat_tick = -1000, marked = 0;
        while (!stop) {
            double t =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (t > 90) return;
            int server_tick = 5000 + (int)(t * 128);
            if (udp_wait(socket, 4)) {
                uint8_t in[2048];
                UdpAddress from;
                int n;
                while ((n = udp_receive(socket, in, sizeof in, &from)) > 0) {
                    client = from;
                    heard.push_back(in[0]);
                    answer(in, n, server_tick);
                }
            }
            if (!running || last_record.empty()) continue;
            if (server_tick / 4 != last_state_tick / 4) {
                last_state_tick = server_tick;
                Bytes d = {11};
                put32(&d, race), put32(&d, (uint32_t)server_tick), put32(&d, 0), put32(&d, 2);
                for (uint32_t slot : {1u, 2u}) {
                    put32(&d, slot | 9u << 6), put32(&d, (uint32_t)server_tick - 2);
                    d.insert(d.end(), last_record.begin(), last_record.end());
                }
                send(d);
            }
            int all_acked = 1;
            for (int a : chat_acked) all_acked &= a;
            if (!all_acked && server_tick - chat_tick >= 64) {
                chat_tick = server_tick;
                for (uint32_t i = 0; i < 5; i++) {
                    if (chat_acked[i]) continue;
                    Bytes d = {17};
                    put32(&d, i);
                    d.push_back(19);
                    put_text(&d, ("Cy: chat line " + std::to_string(i)).c_str());
                    send(d);
                }
            }
            if (all_acked && client_states >= 96 && !marked) {
                marked = 1;
                std::ofstream(marker) << "racing";
            }
        }
    }
};

// The game headless joins the scripted server under lag and loss with the track the
// server names, races against its two remote racers with states both ways, shows the chat
// once and in order, and records an online demo that then replays headless.
TEST_F(GameProcess, RacesOnAServerUnderLagAndLossAndItsDemoReplays) {
    RaceServerScript server;
    ASSERT_TRUE(rabbithill_digest(server.digest));
    server.socket = udp_open_loopback(UDP_FAMILY_V4, &server.address);
    ASSERT_GE(server.socket, 0);
    server.marker = home + "/racing";
    std::string folder = home + "/Skarvex";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/config") << "record=Yes\n";
    std::thread script([&] { server.run(); });
    std::string target = "127.0.0.1:" + std::to_string(server.address.port);
    GameRun r = run_game({"--connect", target, "--fake-lag", "100", "--fake-loss", "20"}, env(),
                         0.3, server.marker);
    server.stop = true;
    script.join();
    udp_close(server.socket);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = log();
    EXPECT_EQ(text.find("does not match"), std::string::npos) << text;
    EXPECT_GE(server.client_states, 96) << text;
    EXPECT_EQ(server.client_tick_misaligned, 0);
    for (int a : server.chat_acked) EXPECT_EQ(a, 1);
    // Each line once, in order.
    size_t at = 0;
    for (int i = 0; i < 5; i++) {
        std::string line = "Cy: chat line " + std::to_string(i);
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find(line, found + 1), std::string::npos) << line << " twice";
        at = found;
    }
    ASSERT_FALSE(server.heard.empty());
    EXPECT_EQ(server.heard.front(), 0);

    // The online demo: the local rider and the two remote racers, played to its end.
    std::string demo = folder + "/demos/default.skdemo";
    struct stat st;
    ASSERT_EQ(stat(demo.c_str(), &st), 0) << text;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    std::string command = std::string(SK_BIN_DIR) + "/skarvex-sim play " + demo + " --check 2>&1";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    double seconds = 0;
    size_t replayed = out.find("replayed ");
    ASSERT_NE(replayed, std::string::npos) << out;
    sscanf(out.c_str() + replayed, "replayed %lf", &seconds);
    EXPECT_GT(seconds, 0.5) << out;
    // The finishing order holds the local rider and the remote racers by their numbers.
    std::istringstream order(out.substr(replayed));
    std::string line;
    std::vector<int> numbers;
    while (std::getline(order, line)) {
        int pos, number;
        if (sscanf(line.c_str(), " %d %d ", &pos, &number) == 2) numbers.push_back(number);
    }
    ASSERT_EQ(numbers.size(), 3u) << out;
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 12), 1) << out;
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 31), 1) << out;
}

// A closed port: the game says there is no race server there and goes on running until
// asked to stop.
TEST_F(GameProcess, AClosedPortGivesAClearMessageAndTheGameGoesOn) {
    UdpAddress address;
    int s = udp_open_loopback(UDP_FAMILY_V4, &address);
    ASSERT_GE(s, 0);
    udp_close(s); // nothing listens there now
    std::string target = "127.0.0.1:" + std::to_string(address.port);
    std::string marker = home + "/refused";
    std::atomic<bool> stop{false};
    std::thread watch([&] {
        for (int i = 0; i < 3000 && !stop; i++) { // at most a minute
            if (log().find("No race server at " + target) != std::string::npos) {
                std::ofstream(marker) << "refused";
                return;
            }
            usleep(20000);
        }
    });
    GameRun r = run_game({"--connect", target}, env(), 0.5, marker);
    stop = true;
    watch.join();
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = log();
    EXPECT_NE(text.find("No race server at " + target), std::string::npos) << text;
    EXPECT_NE(text.find("Window shutdown complete"), std::string::npos) << text;
}

} // namespace
