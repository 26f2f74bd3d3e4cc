// The relay of racers' states: each racer's newest record is kept, and every 4 ticks every
// client in the race gets those that came since, or none, so that its clock flows.
#include "server/server_internal.h"

#include <cstring>

void relay_state(ServerCore *core, int slot, const NetClientDatagram *d) {
    ServerRace &r = core->race;
    int g = core->client[slot].entry;
    if (r.phase == SERVER_PHASE_WARMUP || g < 0 || g >= r.racer_count || r.racer[g].client != slot)
        return;
    ServerRacer &racer = r.racer[g];
    uint32_t t = d->local_tick;
    if (t == 0 || t <= racer.record_tick || t > (uint32_t)r.tick + SERVER_TICKS_PER_SECOND) return;
    memcpy(racer.record, d->record, PACKED_STATE_SIZE);
    racer.record_tick = t;
    racer.ping = d->server_tick > 0 && d->server_tick <= (uint32_t)r.tick
                     ? ((uint32_t)r.tick - d->server_tick) & ((1u << 26) - 1)
                     : 0;
    racer.fresh = 1;
    racer.heard_tick = r.tick;
}

static int in_race(const ServerCore *core, const ServerClient &c) {
    return c.used && c.has_info && c.race_id == core->race.id &&
           (c.state == NET_READY || c.state == NET_STATE);
}

void relay_send_states(ServerCore *core) {
    ServerRace &r = core->race;
    uint8_t *out = core->buffer;
    for (int s = 0; s < SERVER_SLOTS; s++) {
        const ServerClient &c = core->client[s];
        if (c.used && c.has_info && c.race_id != r.id &&
            (c.state == NET_READY || c.state == NET_STATE)) {
            // Still in an older race: the restart again (4 times a second) until it answers;
            // a watcher sends nothing that would bring it.
            if (r.tick % 32 == 0) server_send(core, &c.address, out, net_build_restart(out, r.id));
            continue;
        }
        if (!in_race(core, c)) continue;
        int n = net_build_server_state(out, r.id, (uint32_t)r.tick, c.latest_tick);
        int records = 0;
        for (int g = 0; g < r.racer_count; g++) {
            const ServerRacer &racer = r.racer[g];
            if (!racer.fresh || racer.client < 0 || g == c.entry) continue;
            if (records == NET_STATE_RECORDS) {
                server_send(core, &c.address, out, n);
                n = net_build_server_state(out, r.id, (uint32_t)r.tick, c.latest_tick);
                records = 0;
            }
            n = net_state_add(out, n, (uint32_t)g, racer.ping, racer.record_tick, racer.record);
            records++;
        }
        server_send(core, &c.address, out, n);
    }
    for (int g = 0; g < r.racer_count; g++) r.racer[g].fresh = 0;
}
