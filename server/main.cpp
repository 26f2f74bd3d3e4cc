// skarvex-server: the options, the signals, the socket and the one poll loop around the
// race server's core. Everything the race does happens in the core; this file only feeds
// it datagrams and time.
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/udp.h"
#include "server/server_config.h"
#include "server/server_core.h"
#include "server/server_log.h"
#include "server/server_tracks.h"
#include "net/datagram.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

enum {
    RECEIVE_BATCH = 64,  // datagrams one receive call takes
    RECEIVE_ROOM = 2048, // bytes kept of each; anything longer is no datagram of ours
    RECEIVE_ROUNDS = 16, // full batches taken before the core runs its ticks again
    SEND_BATCH = 256,    // datagrams held for one send call
    SEND_ROOM = 1500,    // bytes of each held datagram; longer ones go out at once
    WAIT_MAX_MS = 200    // longest wait, so a signal landing just before it is seen soon
};

static volatile sig_atomic_t g_reload = 0; // SIGHUP seen
static volatile sig_atomic_t g_stop = 0;   // SIGTERM or SIGINT seen

static void on_signal(int sig) {
    if (sig == SIGHUP)
        g_reload = 1;
    else
        g_stop = 1;
}

// Datagrams the core sent since the last flush.
struct SendQueue {
    int socket;                           // the server's socket
    int count;                            // datagrams held
    UdpDatagram items[SEND_BATCH];        // each held datagram, pointing into bytes
    uint8_t bytes[SEND_BATCH][SEND_ROOM]; // their copies
    long failed;                          // datagrams the system refused (full buffer, unreachable)
};

static void send_flush(SendQueue *q) {
    int done = 0;
    while (done < q->count) {
        int n = udp_send_batch(q->socket, q->items + done, q->count - done);
        done += n;
        if (done < q->count) {
            // The one that would block or failed is dropped; the rest still go out.
            q->failed++;
            done++;
        }
    }
    q->count = 0;
}

// What the core's callbacks reach.
struct ServerRun {
    SendQueue *queue; // what io_send fills
    ServerLog log;    // where io_log writes
};

static void io_send(void *context, const UdpAddress *to, const uint8_t *data, int length) {
    ServerRun *run = (ServerRun *)context;
    SendQueue *q = run->queue;
    if (length > SEND_ROOM) {
        send_flush(q); // what was sent before stays before
        if (udp_send_to(q->socket, data, length, to) < 0) q->failed++;
        return;
    }
    if (q->count == SEND_BATCH) send_flush(q);
    UdpDatagram *d = &q->items[q->count];
    memcpy(q->bytes[q->count], data, (size_t)length);
    d->data = q->bytes[q->count];
    d->length = length;
    d->peer = *to;
    q->count++;
}

static void io_log(void *context, int level, const char *text) {
    server_log_write(&((ServerRun *)context)->log, level, text);
}

static uint32_t io_random32(void *) {
    uint32_t v = 0;
    if (getrandom(&v, sizeof v, 0) == (ssize_t)sizeof v) return v;
    // getrandom only fails before the system's pool is ready or without the call; the
    // clock is then the best there is.
    return (uint32_t)(clock_us() * 2654435761u) ^ (uint32_t)getpid();
}

static long io_date(void *) {
    return (long)time(nullptr);
}

static std::string rotation_text(const std::vector<ServerTrack> &tracks) {
    std::string text;
    for (const ServerTrack &t : tracks) text += (text.empty() ? "" : ", ") + t.name;
    return text;
}

// The config file and tracks read afresh for the next race; a bad config or a rotation
// with no track left keeps what runs.
static void reload(ServerCore *core, int argc, char **argv, ServerRun *run,
                   ServerSettings *current) {
    ServerOptions o;
    std::string error;
    if (!server_options_parse(argc, argv, &o, &error)) {
        server_log_printf(&run->log, SERVER_LOG_ERROR, "reload refused, settings kept: %s",
                          error.c_str());
        return;
    }
    server_tracks_use_data(o.settings.data_folder);
    std::vector<ServerTrack> tracks;
    if (!server_tracks_load(o.settings.rotation, &tracks, server_log_hook, &run->log)) {
        server_log_printf(&run->log, SERVER_LOG_ERROR,
                          "reload refused, settings kept: no track of the rotation loads");
        return;
    }
    if (o.settings.port != current->port || o.settings.bind_address != current->bind_address)
        server_log_printf(&run->log, SERVER_LOG_WARNING,
                          "a new port or bind address takes effect at the next start");
    run->log.level = o.settings.log_level;
    server_core_reload(core, &o.settings, tracks, timer_seconds());
    *current = o.settings;
    server_log_printf(&run->log, SERVER_LOG_INFO, "reloaded; rotation from the next race: %s",
                      rotation_text(tracks).c_str());
}

static void install_signals() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: the wait returns at once
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Takes what waits on the socket, in batches, into the core.
static void receive_all(ServerCore *core, int socket, ServerRun *run, long *oversized) {
    static uint8_t bytes[RECEIVE_BATCH][RECEIVE_ROOM];
    UdpDatagram items[RECEIVE_BATCH];
    for (int round = 0; round < RECEIVE_ROUNDS && !g_stop; round++) {
        for (int k = 0; k < RECEIVE_BATCH; k++) {
            items[k].data = bytes[k];
            items[k].room = RECEIVE_ROOM;
        }
        int n = udp_receive_batch(socket, items, RECEIVE_BATCH);
        if (n < 0) {
            // An ICMP error for an earlier send ends up here; it concerns one peer only.
            server_log_printf(&run->log, SERVER_LOG_DEBUG, "receive: %s",
                              strerror(udp_last_errno()));
            return;
        }
        double now = timer_seconds();
        for (int k = 0; k < n; k++) {
            if (items[k].truncated) {
                (*oversized)++;
                continue;
            }
            server_core_receive(core, items[k].data, items[k].length, &items[k].peer, now);
        }
        send_flush(run->queue);
        if (n < RECEIVE_BATCH) return;
    }
}

int main(int argc, char **argv) {
    install_fatal_handlers();
    ServerOptions o;
    std::string error;
    if (!server_options_parse(argc - 1, argv + 1, &o, &error)) {
        fprintf(stderr, "skarvex-server: %s\n(skarvex-server --help lists the options)\n",
                error.c_str());
        return SERVER_EXIT_USAGE;
    }
    if (o.help) {
        server_options_usage(stdout);
        return SERVER_EXIT_OK;
    }
    if (o.version) {
        printf("skarvex-server %s (protocol: client %d, server %d)\n", SK_VERSION,
               NET_CLIENT_VERSION, NET_SERVER_VERSION);
        return SERVER_EXIT_OK;
    }

    static SendQueue queue; // large; one per run
    ServerRun run;
    run.queue = &queue;
    run.log.level = o.settings.log_level;
    if (o.check_config) run.log.out = stderr; // the warnings apart from the printout

    server_tracks_use_data(o.settings.data_folder);
    std::vector<ServerTrack> tracks;
    server_tracks_load(o.settings.rotation, &tracks, server_log_hook, &run.log);
    if (o.check_config) {
        server_settings_print(stdout, &o.settings);
        printf("rotation %s\n",
               tracks.empty() ? "(no track loads)" : rotation_text(tracks).c_str());
        return tracks.empty() ? SERVER_EXIT_USAGE : SERVER_EXIT_OK;
    }
    if (tracks.empty()) {
        server_log_printf(&run.log, SERVER_LOG_ERROR, "no track of the rotation loads; stopping");
        return SERVER_EXIT_FAILED;
    }
    if (geteuid() == 0)
        server_log_printf(&run.log, SERVER_LOG_WARNING,
                          "running as root; a plain user is enough for any port above 1023");

    UdpAddress bound;
    int socket = udp_open_bound(o.settings.bind_address.c_str(), o.settings.port, &bound);
    if (socket < 0) {
        server_log_printf(&run.log, SERVER_LOG_ERROR, "cannot listen on %s port %d: %s",
                          o.settings.bind_address.empty() ? "every address"
                                                          : o.settings.bind_address.c_str(),
                          o.settings.port, strerror(udp_last_errno()));
        return SERVER_EXIT_FAILED;
    }
    queue.socket = socket;

    ServerIo io = {&run, io_send, io_log, io_random32, io_date};
    ServerCore *core = server_core_create(&o.settings, tracks, &io, timer_seconds());
    if (!core) {
        server_log_printf(&run.log, SERVER_LOG_ERROR, "the settings cannot run a race");
        udp_close(socket);
        return SERVER_EXIT_FAILED;
    }
    install_signals();
    char where[80];
    udp_address_text(&bound, where, sizeof where);
    server_log_printf(&run.log, SERVER_LOG_INFO, "listening on %s", where);
    server_log_printf(&run.log, SERVER_LOG_INFO, "rotation: %s", rotation_text(tracks).c_str());

    ServerSettings current = o.settings;
    long oversized = 0;
    while (!g_stop) {
        if (g_reload) {
            g_reload = 0;
            reload(core, argc - 1, argv + 1, &run, &current);
        }
        double wait = server_core_run(core, timer_seconds());
        send_flush(&queue);
        double ms = std::ceil(wait * 1000);
        int timeout = !(ms > 0) ? 0 : ms > WAIT_MAX_MS ? WAIT_MAX_MS : (int)ms;
        if (udp_wait(socket, timeout)) receive_all(core, socket, &run, &oversized);
    }

    server_log_printf(&run.log, SERVER_LOG_INFO, "stopping: telling every client");
    server_core_stop(core, timer_seconds());
    send_flush(&queue);
    ServerCoreView view;
    server_core_view(core, &view);
    server_log_printf(&run.log, SERVER_LOG_INFO,
                      "exiting: %ld datagrams in, %ld malformed, %ld mismatched, %ld limited, "
                      "%ld sent, %ld too long, %ld sends refused",
                      view.counts.received, view.counts.malformed, view.counts.mismatched,
                      view.counts.limited, view.counts.sent, oversized, queue.failed);
    server_core_destroy(core);
    udp_close(socket);
    return SERVER_EXIT_OK;
}
