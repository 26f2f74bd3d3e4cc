// The race server core's entry points: creation, the datagram dispatch, the clock's run,
// reload and stop, and the read-only view.
#include "server/server_internal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Counts every datagram handed to io.send, including any the program then drops because its socket
// would block.
void server_send(ServerCore *core, const UdpAddress *to, const uint8_t *data, int length) {
    core->counts.sent++;
    core->io.send(core->io.context, to, data, length);
}

// Lines above the current settings.log_level, or with no log callback set, are dropped before any
// formatting; longer lines are cut to 511 bytes.
void server_log(ServerCore *core, int level, const char *format, ...) {
    if (level > core->settings.log_level || !core->io.log) return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    core->io.log(core->io.context, level, line);
}

// Create and reload both check this, so a reload cannot install settings a new core would refuse;
// a race must be bounded by laps or minutes (either may be 0, not both).
static int settings_usable(const ServerSettings *s, const std::vector<ServerTrack> &tracks) {
    return !tracks.empty() && s->max_clients >= 1 && s->max_clients <= SERVER_SLOTS &&
           s->laps >= 0 && s->minutes >= 0 && (s->laps > 0 || s->minutes > 0) &&
           s->min_racers >= 1 && s->warmup_seconds >= 0 && s->start_seconds >= 0 &&
           s->start_allowance_seconds >= 0 && s->finish_timeout_seconds >= 0 &&
           s->race_cap_minutes > 0 && s->results_seconds >= 0 &&
           std::isfinite(s->off_course_scale) && std::isfinite(s->off_course_bias);
}

ServerCore *server_core_create(const ServerSettings *settings,
                               const std::vector<ServerTrack> &tracks, const ServerIo *io,
                               double now) {
    // send and random32 are required; log and date may be null, since server_log and the results
    // writer check them.
    if (!settings_usable(settings, tracks) || !io || !io->send || !io->random32) return nullptr;
    // The parentheses value-initialize the core, so every counter, slot and race field starts at
    // zero, as race_begin expects of race.id.
    ServerCore *core = new ServerCore();
    // Passages never grow a racer's store while a race runs.
    for (ServerRacer &r : core->race.racer) r.timing.gate_ticks.reserve(SERVER_PASSAGES_MAX);
    core->settings = *settings;
    core->tracks = tracks;
    core->io = *io;
    core->now = now;
    core->race.track = -1;
    // With race.id still 0, race_begin starts at now and advances track -1 to (-1 + 1) % size = 0,
    // opening a warmup whose tick 1 falls exactly at now.
    race_begin(core, 0, 1);
    return core;
}

void server_core_destroy(ServerCore *core) {
    delete core;
}

void server_core_receive(ServerCore *core, const uint8_t *data, int length, const UdpAddress *from,
                         double now) {
    // A time earlier than the last one seen is ignored, so core->now never runs backwards.
    if (now > core->now) core->now = now;
    core->counts.received++;
    NetClientDatagram d;
    if (!data || !net_parse_client(data, length, &d)) {
        core->counts.malformed++;
        return;
    }
    clients_receive(core, &d, from);
}

// Tick t of the race's clock begins at clock_zero + t / 128.
static double tick_time(const ServerRace *race, int tick) {
    return race->clock_zero + (double)tick / SERVER_TICKS_PER_SECOND;
}

double server_core_run(ServerCore *core, double now) {
    if (now > core->now) core->now = now;
    // Every tick runs the race's rules; after a stall only the last round of ticks relays.
    int due = (int)std::floor((core->now - core->race.clock_zero) * SERVER_TICKS_PER_SECOND);
    while (core->race.tick < due) {
        uint32_t id = core->race.id;
        core->race.tick++;
        race_run_tick(core);
        // race_begin ran within the tick and restarted the clock at tick 1, so due is measured
        // again on the new clock; the tick that began a race relays nothing.
        if (core->race.id != id) {
            due = (int)std::floor((core->now - core->race.clock_zero) * SERVER_TICKS_PER_SECOND);
            continue;
        }
        // Relays on every fourth tick, but only the last such tick of a backlog: with due 100 and
        // ticks 84 through 100 pending, only tick 100 has 100 - tick < 4.
        if (core->race.tick % 4 == 0 && due - core->race.tick < 4) {
            relay_send_states(core);
            reliable_send_passages(core);
        }
    }
    // Resends and the silence check run once per call, after the backlog, not once per tick.
    reliable_resend(core);
    clients_check_silence(core);
    // A negative wait means the next tick is already due, so the caller polls without waiting.
    double wait = tick_time(&core->race, core->race.tick + 1) - core->now;
    return wait > 0 ? wait : 0;
}

void server_core_reload(ServerCore *core, const ServerSettings *settings,
                        const std::vector<ServerTrack> &tracks, double now) {
    if (now > core->now) core->now = now;
    // Refused settings leave the core as it was, including any reload still pending.
    if (!settings_usable(settings, tracks)) {
        server_log(core, SERVER_LOG_WARNING, "reload ignored: the settings cannot run a race");
        return;
    }
    // A second reload before the next race replaces these; race_begin swaps them in and clears the
    // flag.
    core->next_settings = *settings;
    core->next_tracks = tracks;
    core->reload_pending = 1;
    // The rule values reach clients at once; everything else waits for the next race.
    core->settings.off_course_bias = settings->off_course_bias;
    core->settings.off_course_scale = settings->off_course_scale;
    core->settings.no_arcade = settings->no_arcade;
    core->settings.log_level = settings->log_level;
    for (int s = 0; s < SERVER_SLOTS; s++)
        if (core->client[s].used && core->client[s].has_info) reliable_send_rules(core, s);
    server_log(core, SERVER_LOG_INFO, "settings reloaded; %d tracks from the next race",
               (int)tracks.size());
}

void server_core_stop(ServerCore *core, double now) {
    if (now > core->now) core->now = now;
    uint8_t out[1];
    int n = net_build_disconnected(out);
    // Every client is told first; each is then removed with no reason given.
    for (int s = 0; s < SERVER_SLOTS; s++) {
        if (!core->client[s].used) continue;
        server_send(core, &core->client[s].address, out, n);
    }
    for (int s = 0; s < SERVER_SLOTS; s++)
        if (core->client[s].used) client_remove(core, s, nullptr);
    server_log(core, SERVER_LOG_INFO, "stopped");
}

void server_core_view(const ServerCore *core, ServerCoreView *out) {
    const ServerRace &r = core->race;
    out->race_id = r.id;
    out->phase = r.phase;
    out->tick = r.tick;
    out->start_tick = r.start_tick;
    out->time_limit = r.time_limit;
    out->laps = r.laps;
    out->track = r.track;
    out->racers = r.racer_count;
    out->clients = 0;
    for (const ServerClient &c : core->client) out->clients += c.used;
    out->counts = core->counts;
}

int server_core_entry(const ServerCore *core, int slot) {
    if (slot < 0 || slot >= SERVER_SLOTS || !core->client[slot].used) return -1;
    return core->client[slot].entry;
}

int server_core_passages(const ServerCore *core, int grid_slot, int *ticks, int room) {
    if (grid_slot < 0 || grid_slot >= SERVER_SLOTS || !core->race.racer[grid_slot].used) return 0;
    const ServerRacer &r = core->race.racer[grid_slot];
    for (int i = 0; i < r.timing.gate_index && i < room; i++)
        ticks[i] = racer_gate_tick(&r.timing, i);
    // The full count is returned even when room is smaller, so a caller can see that ticks was cut
    // short.
    return r.timing.gate_index;
}
