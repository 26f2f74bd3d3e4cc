// Benchmark: the real skarvex-server with 64 racers on loopback, each sending its state 32
// times a second as the game does, against a batched echo server under the same load in
// the same run: CPU of each (share of a core, per client) and datagrams a second each way.
#include "child_process.h"
#include "loopback_client.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int kClients = 64;
const double kSeconds = 10;

// CPU seconds the process has used (user and system).
double process_cpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; i++) {
        if (i == 14) utime = atol(f.c_str());
        if (i == 15) stime = atol(f.c_str());
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

double thread_cpu() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Runs the racers for seconds, pacing their sends; the states they received into *received.
void run_racers(std::vector<std::unique_ptr<LoopbackRacer>> &racers, double seconds,
                long *received) {
    double until = seconds_now() + seconds;
    *received = 0;
    while (seconds_now() < until) {
        for (auto &r : racers) {
            int heard = r->states_heard;
            r->step(seconds_now());
            *received += r->states_heard - heard;
        }
        usleep(500);
    }
}

// The echo server: every datagram back to its sender, in batches of up to 64.
struct Echo {
    int socket = -1;
    UdpAddress address;
    std::atomic<bool> stop{false};
    std::atomic<long> echoed{0};
    double cpu = 0;
    void run() {
        static uint8_t buffers[64][1024];
        UdpDatagram items[64];
        double start = thread_cpu();
        while (!stop) {
            if (!udp_wait(socket, 50)) continue;
            for (int i = 0; i < 64; i++) items[i] = {buffers[i], 1024, 0, 0, {}};
            int n = udp_receive_batch(socket, items, 64);
            if (n <= 0) continue;
            int sent = udp_send_batch(socket, items, n);
            if (sent > 0) echoed += sent;
        }
        cpu = thread_cpu() - start;
    }
};

} // namespace

int main() {
    // The baseline: states to an echo server, which sends each straight back.
    Echo echo;
    echo.socket = udp_open_loopback(UDP_FAMILY_V4, &echo.address);
    if (echo.socket < 0) return 1;
    std::thread echo_thread([&] { echo.run(); });
    std::vector<std::unique_ptr<LoopbackRacer>> senders;
    for (int i = 0; i < kClients; i++) {
        senders.emplace_back(new LoopbackRacer);
        if (!senders.back()->link.open(echo.address.port)) return 1;
        senders.back()->state = 11; // straight to states; the echo answers nothing else
        senders.back()->race = 1;
    }
    long got = 0;
    run_racers(senders, kSeconds, &got);
    echo.stop = true;
    echo_thread.join();
    udp_close(echo.socket);
    double echo_share = echo.cpu / kSeconds;
    printf("batched echo server, %d clients: %.0f datagrams/s in and out, CPU %.2f %% of a core "
           "(%.3f %% a client)\n",
           kClients, echo.echoed / kSeconds, 100 * echo_share, 100 * echo_share / kClients);
    senders.clear();

    // The race server with the same clients racing.
    ChildProcess server;
    if (!server_start(&server, {"--port",
                                "0",
                                "--bind",
                                "127.0.0.1",
                                "--data",
                                SK_GAME_DIR,
                                "--tracks",
                                "rabbithill",
                                "--max-clients",
                                "64",
                                "--min-racers",
                                "64",
                                "--warmup-seconds",
                                "1",
                                "--start-seconds",
                                "1",
                                "--start-allowance-seconds",
                                "0.05",
                                "--laps",
                                "99"})) {
        printf("skarvex-server did not start\n");
        return 1;
    }
    size_t at = 0;
    std::string listening = server_wait_line(&server, "info: listening on 127.0.0.1:", 30, &at);
    int port = atoi(listening.c_str() + listening.rfind(':') + 1);
    std::vector<std::unique_ptr<LoopbackRacer>> racers;
    for (int i = 0; i < kClients; i++) {
        racers.emplace_back(new LoopbackRacer);
        if (!racers.back()->link.open(port)) return 1;
    }
    // Into the race: every client in its racing state past the start.
    double until = seconds_now() + 60;
    int racing = 0;
    while (seconds_now() < until && racing < kClients) {
        racing = 0;
        for (auto &r : racers) {
            r->step(seconds_now());
            racing += r->state == 11 && r->race >= 2 && r->server_tick > r->start_tick;
        }
        usleep(500);
    }
    if (racing < kClients) {
        printf("only %d of %d clients reached the race\n", racing, kClients);
        kill(server.pid, SIGTERM);
        server_wait_exit(&server, 10);
        return 1;
    }
    double cpu_before = process_cpu(server.pid);
    long states = 0;
    run_racers(racers, kSeconds, &states);
    double server_share = (process_cpu(server.pid) - cpu_before) / kSeconds;
    kill(server.pid, SIGTERM);
    server_wait_exit(&server, 10);
    // The server's own counts, handshake and all, from its last line.
    long in = 0, sent = 0;
    size_t exit_line = server.log.find("exiting: ");
    if (exit_line != std::string::npos)
        sscanf(server.log.c_str() + exit_line,
               "exiting: %ld datagrams in, %*d malformed, %*d mismatched, %*d limited, %ld sent",
               &in, &sent);
    printf("skarvex-server, %d racers: %.0f state datagrams/s reached the clients (%ld in, %ld "
           "out in the whole run); CPU %.2f %% of a core (%.3f %% a client; aim: under 10 %% for "
           "64) = %.1f x the echo server\n",
           kClients, states / kSeconds, in, sent, 100 * server_share, 100 * server_share / kClients,
           echo_share > 0 ? server_share / echo_share : 0);
    return 0;
}
