// skarvex-server as a process on loopback: its exit statuses, its log of port and
// rotation, a hello answered, a reload on SIGHUP, and a clean stop on SIGTERM that tells
// the client.
#include "net/datagram.h"
#include "platform/udp.h"
#include "child_process.h"
#include "loopback_client.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <cstring>
#include <regex>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class ServerProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/sk_server_program_XXXXXX";
        dir = mkdtemp(name);
        config = dir + "/server.conf";
        // With "port 0" the port is chosen when the socket binds, and the tests learn it from the
        // "listening on" log line.
        write(config, "# test server\nport 0\nbind 127.0.0.1\ntracks rabbithill\n"
                      "max-clients 4\nlog-level debug\n");
    }
    // Removes the scratch folder, the config and any results written there.
    void TearDown() override { system(("rm -rf '" + dir + "'").c_str()); }
    // Overwrites the whole file, which is how the reload test swaps in a new config.
    static void write(const std::string &path, const std::string &text) {
        FILE *f = fopen(path.c_str(), "wb");
        fputs(text.c_str(), f);
        fclose(f);
    }
    // --config, --data and --results always come first, then the test's own arguments, so an extra
    // option can override the file.
    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> a = {"--config", config, "--data", SK_GAME_DIR, "--results", dir};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    std::string dir, config;
};

// Short runs that end on their own: the status and a piece of text each must print. An empty out
// or err is found in any output, so it checks nothing.
TEST_F(ServerProgram, ExitStatusesOfShortRuns) {
    write(dir + "/bad.conf", "port 1\n\nlapz 3\n");
    std::string bad_line = dir + "/bad.conf:3: unknown setting 'lapz'";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *out; // in standard output
        const char *err; // in standard error
    } kCases[] = {
        {args({"--help"}), 0, "--max-clients N", ""},
        {args({"--version"}), 0, "skarvex-server", ""},
        {args({"--check-config"}), 0, "rotation rabbithill", ""},
        // The example config shipped beside the program runs as it is.
        {{"--config", std::string(SK_GAME_DIR) + "/server.conf", "--check-config"},
         0,
         "port 19800\n",
         ""},
        {args({"--check-config", "--tracks", "proving"}), 2, "rotation (no track loads)",
         "track 'proving' dropped: it has no timing"},
        {args({"--tracks", "proving,nosuch"}), 1, "no track of the rotation loads", ""},
        {args({"--max-clients", "65"}), 2, "", "--max-clients 65: not a whole number in 1..64"},
        {args({"--bogus"}), 2, "", "unknown option '--bogus'"},
        {{"--config", dir + "/bad.conf"}, 2, "", bad_line.c_str()},
        {{"--config", dir + "/bad.conf", "--check-config"}, 2, "", "bad.conf:3: unknown setting"},
    };
    // Each case runs to completion with a 30-second limit; out is searched in the standard output
    // and err in standard error.
    for (const Case &c : kCases) {
        ChildProcess p;
        std::string joined;
        for (const std::string &a : c.args) joined += a + " ";
        EXPECT_EQ(server_run(&p, c.args, 30), c.status) << joined << p.log << p.errors;
        EXPECT_NE(p.log.find(c.out), std::string::npos) << joined << p.log;
        EXPECT_NE(p.errors.find(c.err), std::string::npos) << joined << p.errors;
    }
}

// A loopback client of the test: sends datagrams to the server and takes its answers.
int port_of(const std::string &line) {
    // Takes the number after the last colon, so an IPv6 address in the line does not matter; -1
    // when there is no colon. atoi stops at the first non-digit.
    size_t colon = line.rfind(':');
    return colon == std::string::npos ? -1 : atoi(line.c_str() + colon + 1);
}

// One running server: it logs its port and rotation, welcomes a hello, reloads on SIGHUP, and on
// SIGTERM tells the client and exits 0.
TEST_F(ServerProgram, AnswersReloadsAndStopsCleanly) {
    ChildProcess p;
    ASSERT_EQ(server_start(&p, args({})), 1);
    size_t at = 0;
    std::string listening = server_wait_line(&p, "info: listening on 127.0.0.1:", 30, &at);
    ASSERT_NE(listening, "") << p.log << p.errors;
    // Searching from at, which the previous wait moved, so this line must come after the listening
    // line.
    EXPECT_NE(server_wait_line(&p, "info: rotation: rabbithill", 5, &at), "") << p.log;
    int port = port_of(listening);
    ASSERT_GT(port, 0);

    TestClient client;
    ASSERT_EQ(client.open(port), 1);
    uint8_t hello[64], answer[1024];
    int n = net_build_hello(hello, 0);
    client.send(hello, n);
    // A welcome is at least 13 bytes: a type byte, then 32-bit slot at offset 1, cookie at 5 and
    // server version at 9.
    ASSERT_GE(client.take(NET_WELCOME, answer, 5), 13) << p.log;
    uint32_t slot = net_get32(answer + 1), cookie = net_get32(answer + 5);
    EXPECT_LT(slot, 64u);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(net_get32(answer + 9), (uint32_t)NET_SERVER_VERSION);

    // A good reload, then a bad one that is refused while the server goes on.
    kill(p.pid, SIGHUP);
    EXPECT_NE(server_wait_line(&p, "reloaded; rotation from the next race: rabbithill", 30, &at),
              "")
        << p.log;
    write(config, "port 0\nlapz 2\n");
    kill(p.pid, SIGHUP);
    std::string refused = server_wait_line(&p, "error: reload refused, settings kept: ", 30, &at);
    EXPECT_NE(refused.find(config + ":2: unknown setting 'lapz'"), std::string::npos) << p.log;
    // After the refused reload the same hello gets the same slot and cookie, so the client was
    // kept.
    client.send(hello, n); // the same hello again: the same welcome
    ASSERT_GE(client.take(NET_WELCOME, answer, 5), 13) << p.log;
    EXPECT_EQ(net_get32(answer + 1), slot);
    EXPECT_EQ(net_get32(answer + 5), cookie);

    // On SIGTERM the client must receive NET_DISCONNECT within 10 seconds, before the exit status
    // is checked.
    kill(p.pid, SIGTERM);
    EXPECT_GE(client.take(NET_DISCONNECT, answer, 10), 1) << p.log;
    EXPECT_EQ(server_wait_exit(&p, 20), 0) << p.log << p.errors;
    EXPECT_NE(p.log.find("info: exiting: "), std::string::npos) << p.log;
    // Every line carries its time and level.
    std::regex stamped("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (error|warning|info|debug): .+");
    // Every line of standard output must match the stamp pattern, and there must be at least 6 of
    // them.
    std::istringstream lines(p.log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        count++;
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
    EXPECT_GE(count, 6);
}

// Resident memory in kB from the VmRSS line of /proc/PID/status; atol skips the spaces after the
// colon. -1 if the line is not found.
long resident_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
    return -1;
}

// A million malformed datagrams on loopback during a race: junk of every length, hellos
// from many ports, states with wrong cookies. The racer's states still flow both ways, its
// passage is taken, the server's memory stays put, and a new client joins afterwards.
TEST_F(ServerProgram, AFloodOfMalformedDatagramsLeavesTheRaceRunning) {
    // min-racers 1 lets the single racer start races, and 5 laps keeps one race running through
    // the flood.
    write(config, "port 0\nbind 127.0.0.1\ntracks rabbithill\nmin-racers 1\n"
                  "warmup-seconds 1\nstart-seconds 1\nlaps 5\n");
    ChildProcess p;
    ASSERT_EQ(server_start(&p, args({})), 1);
    size_t at = 0;
    std::string listening = server_wait_line(&p, "info: listening on 127.0.0.1:", 30, &at);
    ASSERT_NE(listening, "") << p.log << p.errors;
    int port = port_of(listening);
    LoopbackRacer racer;
    ASSERT_EQ(racer.link.open(port), 1);
    // Steps the racer for up to 30 seconds until it is in state 11, on race 2 or later, and the
    // server's tick is more than 64 past the race's start tick.
    double until = seconds_now() + 30;
    while (seconds_now() < until &&
           !(racer.state == 11 && racer.race >= 2 && racer.server_tick > racer.start_tick + 64)) {
        udp_wait(racer.link.socket, 5);
        racer.step(seconds_now());
    }
    ASSERT_EQ(racer.state, 11) << p.log;
    ASSERT_GE(racer.race, 2u) << p.log;
    long before = resident_kb(p.pid);

    // The flood, from 32 sockets of its own; the racer's passage goes out with it.
    std::vector<TestClient> flooders(32);
    for (TestClient &f : flooders) ASSERT_EQ(f.open(port), 1);
    // The passage payload is three 32-bit values: the race, 0 and the tick just after the start,
    // wrapped as a reliable NET_KIND_EVENTS message from the racer's slot and cookie.
    uint8_t passage[12], d[1024];
    net_put32(passage, racer.race);
    net_put32(passage + 4, 0);
    net_put32(passage + 8, racer.start_tick + 1);
    int passage_length =
        net_build_reliable(d, racer.slot, racer.cookie, 0, NET_KIND_EVENTS, passage, 12);
    std::vector<uint8_t> reliable(d, d + passage_length);
    int heard_before = racer.states_heard;
    // A xorshift32 generator with a fixed seed, so each run sends the same flood.
    uint32_t x = 2463534242u;
    for (long i = 0; i < 1000000; i++) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        TestClient &f = flooders[i % 32];
        int n;
        // i % 3 rotates through junk of 0..99 bytes taken from shifts of x, a hello from the
        // flooder's port, and a state for the racer's slot with its cookie mixed with x.
        if (i % 3 == 0) {
            n = (int)(x % 100);
            for (int k = 0; k < n; k++) d[k] = (uint8_t)(x >> (k % 24));
        } else if (i % 3 == 1) {
            n = net_build_hello(d, 0);
        } else {
            uint8_t record[PACKED_STATE_SIZE] = {};
            n = net_build_state(d, racer.slot, racer.cookie ^ x, racer.race, 1, 4, record);
        }
        f.send(d, n);
        // Every 2000 datagrams the racer handles its traffic; every 20000 it also resends the
        // passage until it is acked.
        if (i % 2000 == 0) {
            racer.step(seconds_now());
            if (!racer.passage_acked && i % 20000 == 0)
                racer.link.send(reliable.data(), (int)reliable.size());
        }
    }
    // After the flood the passage is resent for up to 5 more seconds until the ack arrives.
    until = seconds_now() + 5;
    while (seconds_now() < until && !racer.passage_acked) {
        udp_wait(racer.link.socket, 5);
        racer.step(seconds_now());
        if (!racer.passage_acked) racer.link.send(reliable.data(), (int)reliable.size());
    }
    EXPECT_GT(racer.states_heard, heard_before) << "states stopped during the flood";
    EXPECT_TRUE(racer.passage_acked) << p.log;
    EXPECT_EQ(racer.state, 11);
    long after = resident_kb(p.pid);
    // Resident memory may grow by less than 2048 kB over the whole flood.
    EXPECT_LT(after - before, 2048) << before << " KB before, " << after << " KB after";

    // A newcomer is still welcome.
    TestClient newcomer;
    ASSERT_EQ(newcomer.open(port), 1);
    uint8_t hello[16], answer[1024];
    int n = net_build_hello(hello, 0);
    int welcomed = -1;
    // Up to 10 hellos, waiting one second for a welcome after each.
    for (int k = 0; k < 10 && welcomed < 0; k++) {
        newcomer.send(hello, n);
        welcomed = newcomer.take(NET_WELCOME, answer, 1);
    }
    EXPECT_GE(welcomed, 13) << p.log;

    kill(p.pid, SIGTERM);
    EXPECT_EQ(server_wait_exit(&p, 20), 0) << p.log << p.errors;
}

} // namespace
