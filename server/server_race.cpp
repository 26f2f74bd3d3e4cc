// The race cycle on the race's own clock: warmup until enough racers are in, the race
// with its lineup and passages, the results, then the next track; and restart votes.
#include "server/server_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

static int seconds_to_ticks(double seconds) {
    // Rounds to the nearest tick: 2.5 s gives 320 ticks, 0.004 s gives round(0.512) = 1.
    return (int)std::lround(seconds * SERVER_TICKS_PER_SECOND);
}

const ServerTrack *race_track(const ServerCore *core) {
    // race.track must already be a valid index; race_begin keeps it below tracks.size(), resetting
    // it when a reload shortens the rotation.
    return &core->tracks[(size_t)core->race.track];
}

// Grid order: the last race's results first, then the order in which clients joined.
static void build_lineup(ServerCore *core) {
    ServerRace &r = core->race;
    int order[SERVER_SLOTS], n = 0;
    int taken[SERVER_SLOTS] = {};
    // Slots of the last results still connected with accepted info come first; taken keeps each
    // slot once.
    for (int i = 0; i < core->last_order_count; i++) {
        int s = core->last_order[i];
        if (core->client[s].used && core->client[s].has_info && !taken[s]) {
            order[n++] = s;
            taken[s] = 1;
        }
    }
    // The rest follow by a repeated scan for the smallest join_order: last results 5, 2 and
    // unplaced clients 7 (join 3) and 1 (join 9) give grid 5, 2, 7, 1.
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
    // A pending reload takes effect only here, between races; a rotation now shorter than the
    // current index resets it to -1 so the advance below lands on track 0.
    if (core->reload_pending) {
        core->settings = core->next_settings;
        core->tracks = core->next_tracks;
        core->reload_pending = 0;
        if (core->race.track >= (int)core->tracks.size()) core->race.track = -1;
    }
    ServerRace &r = core->race;
    int track = r.track;
    // Results and the first race move on, e.g. track 2 of 3 becomes 0; a warmup turning into a
    // race, or a restart vote, stays on the same track.
    if (next_track || track < 0) track = (track + 1) % (int)core->tracks.size();
    uint32_t id = r.id + 1;
    // Later races start at the time of the previous clock's current tick, not at now, so race
    // clocks follow each other without a gap however late run was called.
    double at = r.id == 0 ? core->now : r.clock_zero + (double)r.tick / SERVER_TICKS_PER_SECOND;
    // Field by field: the racers' passage stores keep their capacity.
    r.phase_end = r.warmup_end = r.cap_tick = r.first_finish = r.racer_count = 0;
    for (ServerRacer &racer : r.racer) {
        racer.used = racer.fresh = racer.heard_tick = 0;
        racer.client = -1;
        racer.record_tick = racer.ping = 0;
        racer.timing.gate_ticks.clear();
        racer.timing.gate_index = racer.timing.finished = 0;
    }
    r.id = id;
    r.track = track;
    r.phase = with_lineup ? SERVER_PHASE_RACE : SERVER_PHASE_WARMUP;
    // One tick earlier, so that tick 1 begins exactly at at.
    r.clock_zero = at - 1.0 / SERVER_TICKS_PER_SECOND;
    r.tick = 1;
    r.laps = core->settings.laps;
    // Every slot is reset, used or not: each client watches until build_lineup places it, its vote
    // and relayed passage counts start over, and a look sent during the last race takes effect.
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
    // Example: start_seconds 5, start_allowance_seconds 0.5 and 8 racers give 9 s, 1152 ticks, so
    // the gates drop at tick 1153; a warmup keeps start_tick 1.
    if (with_lineup)
        r.start_tick +=
            seconds_to_ticks(s.start_seconds + s.start_allowance_seconds * r.racer_count);
    // A 3-minute race from start tick 1153 ends at 1153 + 23040 = 24193; warmups and lap-only
    // races have no limit.
    r.time_limit =
        with_lineup && s.minutes > 0 ? r.start_tick + s.minutes * 60 * SERVER_TICKS_PER_SECOND : 0;
    r.cap_tick = r.start_tick + seconds_to_ticks(s.race_cap_minutes * 60);
    race_rules_begin(&r.rules, r.start_tick, r.time_limit, r.laps, race_track(core)->name.c_str(),
                     r.standings, r.results);
    r.rules.tick = r.tick;
    uint8_t out[5];
    // The restart goes out once, unreliably, and only to clients with accepted info.
    int n = net_build_restart(out, r.id);
    for (int c = 0; c < SERVER_SLOTS; c++)
        if (core->client[c].used && core->client[c].has_info)
            server_send(core, &core->client[c].address, out, n);
    const char *name = race_track(core)->name.c_str();
    char line[NET_CHAT_MAX + 1];
    char length[64];
    // The time limit's length from the start, or 0 for a race of laps only.
    race_length_format(r.time_limit > 0 ? r.time_limit - r.start_tick : 0, r.laps, length,
                       sizeof length);
    if (with_lineup)
        snprintf(line, sizeof line, "Race %u on %s, %s: %d racers", r.id, name, length,
                 r.racer_count);
    else
        snprintf(line, sizeof line, "Warmup on %s", name);
    server_log(core, SERVER_LOG_INFO, "%s", line);
    reliable_chat_all(core, line);
}

static int racers_present(const ServerRace *r) {
    int n = 0;
    // A racer whose client left keeps its grid slot but no longer counts.
    for (int g = 0; g < r->racer_count; g++) n += r->racer[g].client >= 0;
    return n;
}

// The rules' view of the racers: a racer that left, never sent a state or has been quiet
// for a second does not hold the race open.
static int rule_racers(const ServerRace *r, RuleRacer *out) {
    int n = 0;
    for (int g = 0; g < r->racer_count; g++) {
        const ServerRacer &racer = r->racer[g];
        if (!racer.used) continue;
        // out is packed; rr.slot keeps the grid slot so a rule racer can be traced back to
        // r.racer.
        RuleRacer &rr = out[n++];
        rr.slot = g;
        rr.timing = const_cast<RacerTiming *>(&racer.timing);
        rr.plate = racer.look.number;
        rr.model = racer.look.model;
        // Example: a state heard at tick 1000 holds the end open through tick 1127 and no longer
        // at 1128.
        rr.holds_end = racer.client >= 0 && racer.heard_tick > 0 &&
                       r->tick - racer.heard_tick < SERVER_TICKS_PER_SECOND;
        rr.rides_sections = 1;
    }
    return n;
}

static void clock_text(int ticks, char *out, int room) {
    if (ticks < 0) ticks = 0;
    // Example: 15000 ticks are 117187 ms, shown as 1:57.187; minutes are not padded and negative
    // spans show as 0:00.000.
    long long ms = (long long)ticks * 1000 / SERVER_TICKS_PER_SECOND;
    snprintf(out, (size_t)room, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
}

// The results as chat lines, and the results file of a race someone finished.
static void send_results(ServerCore *core, const RuleRacer *racers, int count) {
    ServerRace &r = core->race;
    const TrackTiming *timing = &race_track(core)->timing;
    reliable_chat_all(core, "Results:");
    for (int i = 0; i < r.rules.result_count; i++) {
        const RaceResult &res = r.results[i];
        const ServerRacer &racer = r.racer[res.slot];
        char line[NET_CHAT_MAX + 1], total[32];
        // Times count from the gates dropping, not from tick 1.
        clock_text(res.tick - r.start_tick, total, sizeof total);
        int laps = laps_for_gate_index(timing, res.gate_index);
        if (racer.timing.finished)
            snprintf(line, sizeof line, "%d. #%s %s: %d laps %s", i + 1, racer.look.number,
                     racer.look.name, laps, total);
        else
            snprintf(line, sizeof line, "%d. #%s %s: %d laps, not finished", i + 1,
                     racer.look.number, racer.look.name, laps);
        reliable_chat_all(core, line);
        if (race_penalty_text(&res, racer.look.number, line, sizeof line))
            reliable_chat_all(core, line);
    }
    // Chat results go out for every race, the file only when race_winner_finished holds.
    if (!race_winner_finished(&r.rules, racers, count)) return;
    const std::string &folder = core->settings.results_folder;
    char path[1024];
    // Folder "out" or "out/" both give "out/results_7.txt" for race 7; an empty folder gives
    // results_7.txt in the working directory.
    snprintf(path, sizeof path, "%s%sresults_%u.txt", folder.c_str(),
             folder.empty() || folder.back() == '/' ? "" : "/", r.id);
    long date = core->io.date ? core->io.date(core->io.context) : 0;
    if (race_write_results(&r.rules, racers, count, timing, path, date))
        server_log(core, SERVER_LOG_INFO, "results written to %s", path);
    else
        server_log(core, SERVER_LOG_WARNING, "results could not be written to %s", path);
}

// The race is over: results out, the order of the results becomes the next grid, and
// they stay up a while.
static void race_end(ServerCore *core, const char *why) {
    ServerRace &r = core->race;
    r.phase = SERVER_PHASE_RESULTS;
    r.phase_end = r.tick + seconds_to_ticks(core->settings.results_seconds);
    RuleRacer racers[SERVER_SLOTS];
    int count = rule_racers(&r, racers);
    // Results are built once: if the rules already marked them final, they are kept.
    if (!r.rules.results_final) {
        race_build_results(&r.rules, racers, count, &race_track(core)->timing);
        r.rules.results_final = 1;
    }
    // Clients who left are dropped from the next grid's order; the rest keep their finishing
    // order.
    core->last_order_count = 0;
    for (int i = 0; i < r.rules.result_count; i++) {
        int client = r.racer[r.results[i].slot].client;
        if (client >= 0) core->last_order[core->last_order_count++] = client;
    }
    server_log(core, SERVER_LOG_INFO, "race %u over (%s) at tick %d", r.id, why, r.tick);
    char line[NET_CHAT_MAX + 1];
    snprintf(line, sizeof line, "Race over (%s)", why);
    reliable_chat_all(core, line);
    send_results(core, racers, count);
}

// The rules at this tick; 1 when they ended the race.
static int race_rules_tick(ServerCore *core) {
    ServerRace &r = core->race;
    RuleRacer racers[SERVER_SLOTS];
    int count = rule_racers(&r, racers);
    r.rules.tick = r.tick;
    int over = race_update_standings(&r.rules, racers, count, &race_track(core)->timing);
    // first_finish keeps the first tick on which any racer is finished; the guard stops it from
    // moving later.
    if (!r.first_finish)
        for (int i = 0; i < count; i++)
            if (racers[i].timing->finished) r.first_finish = r.tick;
    return over;
}

void race_run_tick(ServerCore *core) {
    ServerRace &r = core->race;
    const ServerSettings &s = core->settings;
    switch (r.phase) {
    case SERVER_PHASE_WARMUP:
        // Falling below min_racers cancels the countdown, so it restarts in full once enough
        // clients are back: warmup_seconds 10 means 1280 ticks from that tick.
        if (clients_with_info(core) < s.min_racers) {
            r.warmup_end = 0;
            break;
        }
        if (r.warmup_end == 0) r.warmup_end = r.tick + seconds_to_ticks(s.warmup_seconds);
        if (r.tick >= r.warmup_end) race_begin(core, 1, 0);
        break;
    case SERVER_PHASE_RACE:
        // Checked in this order, so the first reason that holds is the one logged and chatted.
        if (race_rules_tick(core))
            race_end(core, "every racer finished");
        else if (racers_present(&r) == 0)
            race_end(core, "no racers left");
        else if (r.tick >= r.cap_tick)
            race_end(core, "time cap");
        else if (r.first_finish &&
                 r.tick >= r.first_finish + seconds_to_ticks(s.finish_timeout_seconds))
            race_end(core, "finish timeout");
        break;
    case SERVER_PHASE_RESULTS:
        // Always on the next track, with a lineup if enough clients have accepted info, otherwise
        // as a warmup.
        if (r.tick >= r.phase_end) race_begin(core, clients_with_info(core) >= s.min_racers, 1);
        break;
    default:
        break;
    }
}

void race_vote(ServerCore *core, int slot) {
    core->client[slot].voted = 1;
    int votes = 0;
    // Only clients with accepted info count, each slot once however often it votes; race_begin
    // clears the flags.
    for (const ServerClient &c : core->client) votes += c.used && c.has_info && c.voted;
    int clients = clients_with_info(core);
    server_log(core, SERVER_LOG_INFO, "client %d asks for a restart (%d of %d)", slot, votes,
               clients);
    // A strict majority: 3 of 5 gives 6 > 5 and restarts, 2 of 4 gives 4 <= 4 and does not.
    if (2 * votes <= clients) return;
    // A majority: warmup starts the race, a race starts again, results go on to the next.
    ServerRace &r = core->race;
    // From warmup or a race, race_begin(core, 1, 0) lines up a new race on the same track without
    // checking min_racers.
    if (r.phase == SERVER_PHASE_RESULTS)
        race_begin(core, clients >= core->settings.min_racers, 1);
    else
        race_begin(core, 1, 0);
}

void race_client_left(ServerCore *core, int slot) {
    ServerRace &r = core->race;
    int g = core->client[slot].entry;
    // The grid slot is cleared only while it still names this client; the racer stays used, so
    // rule_racers still hands it to the rules.
    if (g >= 0 && g < r.racer_count && r.racer[g].client == slot) r.racer[g].client = -1;
}

void race_passage(ServerCore *core, int slot, uint32_t race_id, uint32_t index, uint32_t tick) {
    ServerRace &r = core->race;
    int g = core->client[slot].entry;
    // Passages are ignored for another race, during warmup, and from a client not holding that
    // grid slot.
    if (race_id != r.id || r.phase == SERVER_PHASE_WARMUP || g < 0 || g >= r.racer_count ||
        r.racer[g].client != slot)
        return;
    ServerRacer &racer = r.racer[g];
    // A tick may run at most one second ahead of the server's: at tick 500, up to 628.
    if (index >= SERVER_PASSAGES_MAX || tick < 1 ||
        tick > (uint32_t)r.tick + SERVER_TICKS_PER_SECOND)
        return;
    // Gates are passed one after another: at most two skipped ahead of the last one.
    if (!racer_remote_passage(&racer.timing, (int)index, (int)tick)) return;
    // A passage rewritten below what a client has been sent goes to it again.
    for (ServerClient &c : core->client)
        if (c.sent_events[g] > index) c.sent_events[g] = (uint16_t)index;
}
