// The race server's core: its clients, the race cycle, the relay of states and reliable
// messages, on a clock and a datagram sender that the caller gives it (the program or a test).
#pragma once
#include "platform/udp.h"
#include "server/server_settings.h"
#include "track/track.h"

#include <cstdint>
#include <string>
#include <vector>

// One track of the rotation, loaded at start and at a reload.
struct ServerTrack {
    std::string name;   // the track folder name the clients look up
    uint8_t digest[20]; // track_digest of the loaded track
    TrackTiming timing; // its gates, for laps and passages
};

// What the core needs from outside; the program fills it with the socket, the log on
// standard output and getrandom; tests with fakes.
struct ServerIo {
    void *context;
    // Sends one datagram (the program may drop it when the socket would block).
    void (*send)(void *context, const UdpAddress *to, const uint8_t *data, int length);
    // One log line of a SERVER_LOG_* level, without its line end.
    void (*log)(void *context, int level, const char *text);
    // 32 random bits (cookies).
    uint32_t (*random32)(void *context);
    // Seconds since 1970, for the results file.
    long (*date)(void *context);
};

struct ServerCore;

// A core on tracks (at least one) with settings, its clock starting at now (seconds on
// any monotonic clock). Null when the settings or tracks cannot run a race.
ServerCore *server_core_create(const ServerSettings *settings,
                               const std::vector<ServerTrack> &tracks, const ServerIo *io,
                               double now);
void server_core_destroy(ServerCore *core);

// Handles one datagram that arrived from `from` at `now`.
void server_core_receive(ServerCore *core, const uint8_t *data, int length, const UdpAddress *from,
                         double now);

// Runs every race tick and every timer due by now. Returns the seconds until the next one
// is due (the program's poll timeout).
double server_core_run(ServerCore *core, double now);

// New settings and tracks, used from the next race on (SIGHUP).
void server_core_reload(ServerCore *core, const ServerSettings *settings,
                        const std::vector<ServerTrack> &tracks, double now);

// Sends "disconnected" to every client and writes the results still pending (SIGTERM).
void server_core_stop(ServerCore *core, double now);

// What the core dropped and sent (tests, the log, the benchmark).
struct ServerCoreCounts {
    long received;   // datagrams handed to the core
    long malformed;  // unknown type or wrong length
    long mismatched; // wrong slot, cookie or source address
    long limited;    // over a client's token bucket, or a stranger's replies
    long refused;    // refusals sent
    long sent;       // datagrams sent
};

// A read-only look at the core.
struct ServerCoreView {
    uint32_t race_id;        // the current race
    int phase;               // 0 warmup, 1 race, 2 results
    int tick;                // the current race's clock
    int start_tick;          // the gates drop
    int time_limit;          // ticks, 0: none
    int laps;                // laps of the race
    int track;               // index of the track in the rotation
    int racers;              // grid slots of the race
    int clients;             // clients connected
    ServerCoreCounts counts; // since the start
};
void server_core_view(const ServerCore *core, ServerCoreView *out);
// The client in slot: its grid slot in the current race, 160 while it watches, -1 for no
// client.
int server_core_entry(const ServerCore *core, int slot);
// The passages of a grid slot of the current race: their count; up to room of their
// ticks (-1: a gate skipped) into ticks.
int server_core_passages(const ServerCore *core, int grid_slot, int *ticks, int room);
