// skarvex-server as a process on loopback: its exit statuses, its log of port and
// rotation, a hello answered, a reload on SIGHUP, and a clean stop on SIGTERM that tells
// the client.
#include "net/datagram.h"
#include "platform/udp.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <csignal>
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
        write(config, "# test server\nport 0\nbind 127.0.0.1\ntracks rabbithill\n"
                      "max-clients 4\nlog-level debug\n");
    }
    void TearDown() override { system(("rm -rf '" + dir + "'").c_str()); }
    static void write(const std::string &path, const std::string &text) {
        FILE *f = fopen(path.c_str(), "wb");
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> a = {"--config", config, "--data", SK_GAME_DIR, "--results", dir};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    std::string dir, config;
};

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
struct TestClient {
    int socket = -1;
    UdpAddress self, server;
    int open(int port) {
        socket = udp_open_loopback(UDP_FAMILY_V4, &self);
        udp_address_parse("127.0.0.1", port, &server);
        return socket >= 0;
    }
    ~TestClient() { udp_close(socket); }
    void send(const uint8_t *data, int length) { udp_send_to(socket, data, length, &server); }
    // The next datagram of type within seconds; its length, or -1.
    int take(int type, uint8_t *out, double seconds) {
        for (int waited = 0; waited < seconds * 1000; waited += 50) {
            if (!udp_wait(socket, 50)) continue;
            UdpAddress from;
            int n;
            while ((n = udp_receive(socket, out, 1024, &from)) >= 0)
                if (n > 0 && out[0] == type && udp_address_equal(&from, &server)) return n;
        }
        return -1;
    }
};

int port_of(const std::string &line) {
    size_t colon = line.rfind(':');
    return colon == std::string::npos ? -1 : atoi(line.c_str() + colon + 1);
}

TEST_F(ServerProgram, AnswersReloadsAndStopsCleanly) {
    ChildProcess p;
    ASSERT_EQ(server_start(&p, args({})), 1);
    size_t at = 0;
    std::string listening = server_wait_line(&p, "info: listening on 127.0.0.1:", 30, &at);
    ASSERT_NE(listening, "") << p.log << p.errors;
    EXPECT_NE(server_wait_line(&p, "info: rotation: rabbithill", 5, &at), "") << p.log;
    int port = port_of(listening);
    ASSERT_GT(port, 0);

    TestClient client;
    ASSERT_EQ(client.open(port), 1);
    uint8_t hello[64], answer[1024];
    int n = net_build_hello(hello, 0);
    client.send(hello, n);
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
    client.send(hello, n); // the same hello again: the same welcome
    ASSERT_GE(client.take(NET_WELCOME, answer, 5), 13) << p.log;
    EXPECT_EQ(net_get32(answer + 1), slot);
    EXPECT_EQ(net_get32(answer + 5), cookie);

    kill(p.pid, SIGTERM);
    EXPECT_GE(client.take(NET_DISCONNECT, answer, 10), 1) << p.log;
    EXPECT_EQ(server_wait_exit(&p, 20), 0) << p.log << p.errors;
    EXPECT_NE(p.log.find("info: exiting: "), std::string::npos) << p.log;
    // Every line carries its time and level.
    std::regex stamped("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (error|warning|info|debug): .+");
    std::istringstream lines(p.log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        count++;
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
    EXPECT_GE(count, 6);
}

} // namespace
