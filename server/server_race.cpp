// The race cycle on the race's own clock: warmup until enough racers are in, the race
// with its lineup and passages, the results, then the next track; and restart votes.
#include "server/server_internal.h"

#include <cmath>
#include <cstring>

static int seconds_to_ticks(double seconds) {
    return (int)std::lround(seconds * SERVER_TICKS_PER_SECOND);
}

const ServerTrack *race_track(const ServerCore *core) {
    return &core->tracks[(size_t)core->race.track];
}

// Grid order: the last race's results first, then the order in which clients joined.
static void build_lineup(ServerCore *core) {
    ServerRace &r = core->race;
    int order[SERVER_SLOTS], n = 0;
    int taken[SERVER_SLOTS] = {};
    for (int i = 0; i < core->last_order_count; i++) {
        int s = core->last_order[i];
        if (core->client[s].used && core->client[s].has_info && !taken[s]) {
            order[n++] = s;
            taken[s] = 1;
        }
    }
    for (;;) {
        int best = -1;
        for (int s = 0; s < SERVER_SLOTS; s++) {
            const ServerClient &c = core->client[s];
            if (!c.used || !c.has_info || taken[s]) continue;
            if (best < 0 || c.join_order < core->client[best].join_order) best = s;
        }
        if (best < 0) break;
        order[n++] = best;
        taken[best] = 1;
    }
    for (int g = 0; g < n; g++) {
        ServerClient &c = core->client[order[g]];
        ServerRacer &racer = r.racer[g];
        racer.used = 1;
        racer.client = order[g];
        racer.look = c.look;
        racer.join_order = c.join_order;
        c.entry = g;
    }
    r.racer_count = n;
}

void race_begin(ServerCore *core, int with_lineup, int next_track) {
    if (core->reload_pending) {
        core->settings = core->next_settings;
        core->tracks = core->next_tracks;
        core->reload_pending = 0;
        if (core->race.track >= (int)core->tracks.size()) core->race.track = -1;
    }
    ServerRace &r = core->race;
    int track = r.track;
    if (next_track || track < 0) track = (track + 1) % (int)core->tracks.size();
    uint32_t id = r.id + 1;
    double at = r.id == 0 ? core->now : r.clock_zero + (double)r.tick / SERVER_TICKS_PER_SECOND;
    memset(&r, 0, sizeof r);
    r.id = id;
    r.track = track;
    r.phase = with_lineup ? SERVER_PHASE_RACE : SERVER_PHASE_WARMUP;
    r.clock_zero = at - 1.0 / SERVER_TICKS_PER_SECOND;
    r.tick = 1;
    r.laps = core->settings.laps;
    for (ServerClient &c : core->client) {
        c.entry = SERVER_NO_ENTRY;
        c.voted = 0;
        c.latest_tick = 0;
        memset(c.sent_events, 0, sizeof c.sent_events);
        if (c.used && c.look_pending) {
            c.look = c.next_look;
            c.look_pending = 0;
        }
    }
    if (with_lineup) build_lineup(core);
    const ServerSettings &s = core->settings;
    r.start_tick = 1;
    if (with_lineup)
        r.start_tick +=
            seconds_to_ticks(s.start_seconds + s.start_allowance_seconds * r.racer_count);
    r.time_limit =
        with_lineup && s.minutes > 0 ? r.start_tick + s.minutes * 60 * SERVER_TICKS_PER_SECOND : 0;
    r.cap_tick = r.start_tick + seconds_to_ticks(s.race_cap_minutes * 60);
    uint8_t out[5];
    int n = net_build_restart(out, r.id);
    for (int c = 0; c < SERVER_SLOTS; c++)
        if (core->client[c].used && core->client[c].has_info)
            server_send(core, &core->client[c].address, out, n);
    const char *name = race_track(core)->name.c_str();
    char line[NET_CHAT_MAX + 1];
    if (with_lineup)
        snprintf(line, sizeof line, "Race %u on %s: %d racers", r.id, name, r.racer_count);
    else
        snprintf(line, sizeof line, "Warmup on %s", name);
    server_log(core, SERVER_LOG_INFO, "%s", line);
    reliable_chat_all(core, line);
}

static int racers_present(const ServerRace *r) {
    int n = 0;
    for (int g = 0; g < r->racer_count; g++) n += r->racer[g].client >= 0;
    return n;
}

// The race is over: its order becomes the next grid, the results stay up a while.
static void race_end(ServerCore *core, const char *why) {
    ServerRace &r = core->race;
    r.phase = SERVER_PHASE_RESULTS;
    r.phase_end = r.tick + seconds_to_ticks(core->settings.results_seconds);
    // Until the results are ranked, the grid order stands for them.
    core->last_order_count = 0;
    for (int g = 0; g < r.racer_count; g++)
        if (r.racer[g].client >= 0) core->last_order[core->last_order_count++] = r.racer[g].client;
    server_log(core, SERVER_LOG_INFO, "race %u over (%s) at tick %d", r.id, why, r.tick);
    char line[NET_CHAT_MAX + 1];
    snprintf(line, sizeof line, "Race over (%s)", why);
    reliable_chat_all(core, line);
}

void race_run_tick(ServerCore *core) {
    ServerRace &r = core->race;
    const ServerSettings &s = core->settings;
    switch (r.phase) {
    case SERVER_PHASE_WARMUP:
        if (clients_with_info(core) < s.min_racers) {
            r.warmup_end = 0;
            break;
        }
        if (r.warmup_end == 0) r.warmup_end = r.tick + seconds_to_ticks(s.warmup_seconds);
        if (r.tick >= r.warmup_end) race_begin(core, 1, 0);
        break;
    case SERVER_PHASE_RACE:
        if (racers_present(&r) == 0)
            race_end(core, "no racers left");
        else if (r.tick >= r.cap_tick)
            race_end(core, "time cap");
        else if (r.time_limit > 0 && r.laps == 0 && r.tick >= r.time_limit)
            race_end(core, "time limit");
        break;
    case SERVER_PHASE_RESULTS:
        if (r.tick >= r.phase_end) race_begin(core, clients_with_info(core) >= s.min_racers, 1);
        break;
    default:
        break;
    }
}

void race_vote(ServerCore *core, int slot) {
    core->client[slot].voted = 1;
    int votes = 0;
    for (const ServerClient &c : core->client) votes += c.used && c.has_info && c.voted;
    int clients = clients_with_info(core);
    server_log(core, SERVER_LOG_INFO, "client %d asks for a restart (%d of %d)", slot, votes,
               clients);
    if (2 * votes <= clients) return;
    // A majority: warmup starts the race, a race starts again, results go on to the next.
    ServerRace &r = core->race;
    if (r.phase == SERVER_PHASE_RESULTS)
        race_begin(core, clients >= core->settings.min_racers, 1);
    else
        race_begin(core, 1, 0);
}

void race_client_left(ServerCore *core, int slot) {
    ServerRace &r = core->race;
    int g = core->client[slot].entry;
    if (g >= 0 && g < r.racer_count && r.racer[g].client == slot) r.racer[g].client = -1;
}

void race_passage(ServerCore *core, int slot, uint32_t race_id, uint32_t index, uint32_t tick) {
    ServerRace &r = core->race;
    int g = core->client[slot].entry;
    if (race_id != r.id || r.phase == SERVER_PHASE_WARMUP || g < 0 || g >= r.racer_count ||
        r.racer[g].client != slot)
        return;
    ServerRacer &racer = r.racer[g];
    // Gates are passed one after another: at most two skipped ahead of the last one.
    if (index > (uint32_t)racer.event_count + 2 || index >= SERVER_PASSAGES_MAX) return;
    if (tick < 1 || tick > (uint32_t)r.tick + SERVER_TICKS_PER_SECOND) return;
    for (int i = racer.event_count; i < (int)index; i++) racer.events[i] = -1;
    racer.events[index] = (int)tick;
    racer.event_count = (int)index + 1;
    // A passage rewritten below what a client has been sent goes to it again.
    for (ServerClient &c : core->client)
        if (c.sent_events[g] > index) c.sent_events[g] = (uint16_t)index;
}
