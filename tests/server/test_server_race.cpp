// The race cycle on the core's clock: lineup and handshake under loss, race changes in
// the middle of a handshake, votes, passages, the relay and the reliable order.
#include "server_fixture.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

static std::vector<RigClient *> pointers(std::vector<RigClient> &clients) {
    std::vector<RigClient *> p;
    for (RigClient &c : clients) p.push_back(&c);
    return p;
}

// Every client learns every other racer, one per acknowledgment, even when a fifth of the
// datagrams each way are lost; then states flow to all.
TEST(ServerRace, EveryClientGetsTheWholeLineupUnderLoss) {
    for (int loss : {0, 20, 40}) {
        ServerRig rig;
        rig.settings.min_racers = 6;
        rig.settings.warmup_seconds = 20;
        rig.start();
        std::vector<RigClient> clients;
        for (int i = 0; i < 6; i++) clients.push_back(rig_client(i + 1, 5000, loss));
        rig_run(rig, pointers(clients), loss ? 90 : 30);
        ServerCoreView v = rig.view();
        ASSERT_EQ(v.phase, 1) << loss;
        ASSERT_EQ(v.racers, 6) << loss;
        for (RigClient &c : clients) {
            EXPECT_EQ(c.state, 11) << "loss " << loss << " slot " << c.slot;
            EXPECT_EQ(c.race_id, v.race_id);
            EXPECT_EQ((int)c.racing_slot, server_core_entry(rig.core, (int)c.slot));
            std::vector<uint32_t> others;
            for (uint32_t g = 0; g < 6; g++)
                if (g != c.racing_slot) others.push_back(g);
            EXPECT_EQ(c.lineup, others) << "loss " << loss << " slot " << c.slot;
            EXPECT_EQ(c.racers_per_ack_excess, 0);
            EXPECT_GT(c.states_heard, 0);
        }
    }
}

// A race that changes while a client is in the middle of its handshake: the client is
// answered in the race it holds, watches it, restarts and joins the current one.
TEST(ServerRace, RaceChangeInTheMiddleOfAHandshake) {
    for (int state : {3, 5, 7, 14}) {
        ServerRig rig;
        rig.settings.warmup_seconds = 1;
        rig.start();
        RigClient a = rig_client(1, 5000), b = rig_client(2, 5000), c = rig_client(3, 5000);
        rig_run(rig, {&a, &b}, 10);
        ASSERT_EQ(rig.view().phase, 1);
        if (state == 14) {
            // It races, then a restart reaches it; the race changes again before it answers.
            rig_run(rig, {&a, &b, &c}, 10);
            ASSERT_EQ(c.state, 11);
            uint8_t vote[13];
            for (RigClient *v : {&a, &b})
                rig.deliver(v->address,
                            Bytes(vote, vote + net_build_short(vote, NET_RESTART_REQUEST, v->slot,
                                                               v->cookie, 1)));
        }
        ASSERT_TRUE(rig_drive_to(rig, {&a, &b}, &c, state, 10)) << state;
        uint32_t held = rig.view().race_id;
        // Two of three vote: the race starts again.
        uint8_t vote[13];
        for (RigClient *v : {&a, &b})
            rig.deliver(v->address, Bytes(vote, vote + net_build_short(vote, NET_RESTART_REQUEST,
                                                                       v->slot, v->cookie, 1)));
        ASSERT_GT(rig.view().race_id, held) << state;
        rig_run(rig, {&a, &b, &c}, 10);
        ServerCoreView v = rig.view();
        EXPECT_EQ(c.state, 11) << state;
        EXPECT_EQ(c.race_id, v.race_id) << state;
        EXPECT_EQ((int)c.racing_slot, server_core_entry(rig.core, (int)c.slot)) << state;
        // Who had its info in before the change races in the new race.
        EXPECT_EQ(c.racing_slot < 160, state != 3) << state;
        EXPECT_EQ(a.state, 11);
    }
}

static void vote(ServerRig &rig, RigClient &c) {
    uint8_t b[13];
    rig.deliver(c.address,
                Bytes(b, b + net_build_short(b, NET_RESTART_REQUEST, c.slot, c.cookie, 1)));
}

TEST(ServerRace, VotesOfAMajorityRestart) {
    struct Case {
        int clients, votes, phase; // phase when voting
        int restarts;
    } cases[] = {
        {3, 1, 1, 0}, {3, 2, 1, 1}, {4, 2, 1, 0},
        {4, 3, 1, 1}, {1, 1, 0, 1}, // alone in the warmup: the race starts
        {2, 1, 1, 0},
    };
    for (const Case &k : cases) {
        ServerRig rig;
        rig.settings.min_racers = k.phase == 0 ? 2 : 1;
        rig.settings.warmup_seconds = 1;
        rig.start();
        std::vector<RigClient> clients;
        for (int i = 0; i < k.clients; i++) clients.push_back(rig_client(i + 1, 5000));
        rig_run(rig, pointers(clients), 6);
        ASSERT_EQ(rig.view().phase, k.phase);
        uint32_t id = rig.view().race_id;
        for (int i = 0; i < k.votes; i++) {
            vote(rig, clients[(size_t)i]);
            if (i == 0 && k.votes > 1) vote(rig, clients[0]); // voting twice counts once
        }
        EXPECT_EQ(rig.view().race_id, id + (uint32_t)k.restarts) << k.clients << " " << k.votes;
        if (k.restarts) {
            EXPECT_EQ(rig.view().phase, 1);
        }
        rig_run(rig, pointers(clients), 6);
        for (RigClient &c : clients) EXPECT_EQ(c.race_id, rig.view().race_id);
    }
}

// The cycle: warmup until enough are in, the race with its start delay, the results when
// every racer left or at the cap, then the next track.
TEST(ServerRace, CyclePhasesAndClock) {
    ServerRig rig;
    rig.settings.race_cap_minutes = 0.5;
    rig.start();
    ServerCoreView v = rig.view();
    EXPECT_EQ(v.race_id, 1u);
    EXPECT_EQ(v.phase, 0);
    EXPECT_EQ(v.track, 0);
    EXPECT_EQ(v.tick, 1);
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a}, 10);
    EXPECT_EQ(rig.view().phase, 0); // one is too few
    EXPECT_EQ(a.racing_slot, 160u);
    rig_run(rig, {&a, &b}, 8);
    v = rig.view();
    ASSERT_EQ(v.phase, 1);
    EXPECT_EQ(v.race_id, 2u);
    EXPECT_EQ(v.racers, 2);
    // Start delay 3 s and 1 s per racer, on a clock that starts at 1.
    EXPECT_EQ(v.start_tick, 1 + 5 * 128);
    EXPECT_EQ(v.laps, 2);
    EXPECT_EQ(v.time_limit, 0);
    EXPECT_LT(v.tick, 5 * 128); // the clock started again with the race
    // The grid follows the order of joining.
    EXPECT_EQ(a.racing_slot, 0u);
    EXPECT_EQ(b.racing_slot, 1u);
    // The cap (30 s after the start) ends it; the results stay up, then the next track.
    rig_run(rig, {&a, &b}, 34);
    EXPECT_EQ(rig.view().phase, 2);
    rig_run(rig, {&a, &b}, 5);
    v = rig.view();
    EXPECT_EQ(v.phase, 1);
    EXPECT_EQ(v.track, 1);
    EXPECT_EQ(v.race_id, 3u);
    rig_run(rig, {&a, &b}, 5);
    EXPECT_EQ(a.state, 11);
    EXPECT_EQ(b.state, 11);
    // Both leave: nobody is left to race, the results come, then a warmup on the first
    // track again.
    for (RigClient *c : {&a, &b}) {
        uint8_t d[9];
        rig.deliver(c->address, Bytes(d, d + net_build_disconnect(d, c->slot, c->cookie)));
    }
    rig.run_for(0.1);
    EXPECT_EQ(rig.view().phase, 2);
    rig.run_for(5);
    v = rig.view();
    EXPECT_EQ(v.phase, 0);
    EXPECT_EQ(v.track, 0);
}

TEST(ServerRace, TimedRaceLimitCountsFromTheStart) {
    ServerRig rig;
    rig.settings.minutes = 2;
    rig.settings.laps = 0;
    rig.settings.min_racers = 1;
    rig.settings.warmup_seconds = 0;
    rig.start();
    RigClient a = rig_client(1, 5000);
    rig_run(rig, {&a}, 3);
    ServerCoreView v = rig.view();
    ASSERT_EQ(v.phase, 1);
    EXPECT_EQ(v.time_limit, v.start_tick + 2 * 60 * 128);
}

// Passages: accepted up to two gates ahead of the racer's count and within the race's
// clock, relayed to every other client, a rewrite truncating the later ones.
TEST(ServerRace, PassagesAreCheckedAndRelayed) {
    ServerRig rig;
    rig.settings.warmup_seconds = 1;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 12);
    ASSERT_EQ(a.state, 11);
    int now = rig.view().tick;
    struct Step {
        uint32_t index;
        int tick; // relative to now
        std::vector<int> table;
    } steps[] = {
        {0, -100, {now - 100}},
        {4, -90, {now - 100}},                            // three skipped: refused
        {2, -90, {now - 100, -1, now - 90}},              // one skipped
        {3, 5000, {now - 100, -1, now - 90}},             // beyond the clock
        {3, -rig.view().tick, {now - 100, -1, now - 90}}, // tick 0
        {1, -95, {now - 100, now - 95}},                  // rewrite: later ones dropped
        {2, -80, {now - 100, now - 95, now - 80}},
    };
    for (const Step &s : steps) {
        a.passage(s.index, (uint32_t)(now + s.tick));
        rig_run(rig, {&a, &b}, 1);
        std::vector<int> got(64);
        got.resize((size_t)server_core_passages(rig.core, (int)a.racing_slot, got.data(), 64));
        EXPECT_EQ(got, s.table) << "index " << s.index << " tick " << s.tick;
    }
    std::map<uint32_t, uint32_t> want = {
        {0, (uint32_t)now - 100}, {1, (uint32_t)now - 95}, {2, (uint32_t)now - 80}};
    EXPECT_EQ(b.events[a.racing_slot], want);
    EXPECT_TRUE(a.events[a.racing_slot].empty()); // not sent back to its racer
    // Another race's passage changes nothing.
    a.passage(3, (uint32_t)now);
    net_put32(&a.out.back()[1], a.race_id - 1);
    rig_run(rig, {&a, &b}, 1);
    EXPECT_TRUE(a.out.empty());
    EXPECT_EQ(server_core_passages(rig.core, (int)a.racing_slot, nullptr, 0), 3);
}

// A client that joins mid-race watches it, gets every passage so far, and races next.
TEST(ServerRace, JoinerWatchesGetsTheHistoryAndRacesNext) {
    ServerRig rig;
    rig.settings.warmup_seconds = 1;
    rig.settings.race_cap_minutes = 1;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 12);
    int now = rig.view().tick;
    for (uint32_t i = 0; i < 60; i++) a.passage(i, (uint32_t)(now - 200 + (int)i));
    b.passage(0, (uint32_t)now - 50);
    rig_run(rig, {&a, &b}, 40); // stop-and-wait: two a second
    ASSERT_EQ(server_core_passages(rig.core, (int)a.racing_slot, nullptr, 0), 60);
    RigClient c = rig_client(3, 5000, 20);
    rig_run(rig, {&a, &b, &c}, 10);
    ASSERT_EQ(c.state, 11);
    EXPECT_EQ(c.racing_slot, 160u);
    EXPECT_EQ(server_core_entry(rig.core, (int)c.slot), 160);
    EXPECT_EQ(c.events[a.racing_slot].size(), 60u);
    EXPECT_EQ(c.events[b.racing_slot].size(), 1u);
    EXPECT_EQ(c.events[a.racing_slot].at(59), (uint32_t)(now - 200 + 59));
    // States reach it while it watches, none from it.
    EXPECT_GT(c.states_heard, 0);
    rig_run(rig, {&a, &b, &c}, 40); // the cap, the results
    ServerCoreView v = rig.view();
    ASSERT_EQ(v.phase, 1);
    ASSERT_EQ(v.racers, 3);
    rig_run(rig, {&a, &b, &c}, 5);
    EXPECT_EQ(c.state, 11);
    EXPECT_LT(c.racing_slot, 3u);
}

// States relayed every 4 ticks: every other racer's newest record, none of its own, and
// an empty one when nothing is new, so that watchers' clocks move.
TEST(ServerRace, StatesFlowEveryFourTicks) {
    ServerRig rig;
    rig.settings.warmup_seconds = 1;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 12);
    a.states_heard = 0;
    a.state_slots.clear();
    rig_run(rig, {&a, &b}, 1);
    EXPECT_EQ(a.states_heard, 32);
    EXPECT_EQ(std::count(a.state_slots.begin(), a.state_slots.end(), b.racing_slot), 32);
    EXPECT_EQ(std::count(a.state_slots.begin(), a.state_slots.end(), a.racing_slot), 0);
    b.silent = 1;
    rig_run(rig, {&a, &b}, 0.05); // what it sent before goes out once more
    a.states_heard = 0;
    a.state_slots.clear();
    rig_run(rig, {&a, &b}, 1);
    EXPECT_EQ(a.states_heard, 32);
    EXPECT_EQ(a.state_slots.size(), 0u);
}

// Reliable messages from a client are taken strictly in order: the next is handled, a
// repeat acknowledged again, a later one neither held nor acknowledged.
TEST(ServerRace, ReliableMessagesInOrder) {
    ServerRig rig;
    rig.settings.min_racers = 3; // no race notices between the lines
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 3);
    a.silent = 1;
    b.texts.clear();
    struct Step {
        uint32_t sequence;
        const char *text;
        int acknowledged;
        size_t lines; // lines b has then
    } steps[] = {
        {0, "zero", 1, 1}, {2, "two", 0, 1}, {1, "one", 1, 2}, {1, "one", 1, 2}, {2, "two", 1, 3},
    };
    for (const Step &s : steps) {
        uint8_t d[NET_DATAGRAM_MAX];
        int n = net_build_reliable(d, a.slot, a.cookie, s.sequence, NET_KIND_TEXT,
                                   (const uint8_t *)s.text, (int)strlen(s.text));
        rig.take_for(a.address);
        rig.deliver(a.address, Bytes(d, d + n));
        int acks = 0;
        for (const SentDatagram &r : rig.take_for(a.address))
            acks += r.bytes[0] == NET_RELIABLE_ACK && net_get32(&r.bytes[1]) == s.sequence;
        EXPECT_EQ(acks, s.acknowledged) << s.sequence;
        rig_run(rig, {&b}, 1);
        EXPECT_EQ(b.texts.size(), s.lines) << s.sequence;
    }
    EXPECT_EQ(b.texts, (std::vector<std::string>{"Rider: zero", "Rider: one", "Rider: two"}));
}

// Messages to a client: at most 8 on the wire, the rest sent as acknowledgments come, each
// resent until acknowledged; a full queue drops new ones instead of growing.
TEST(ServerRace, ReliableQueueIsBoundedAndResent) {
    ServerRig rig;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 3);
    rig.take_for(b.address);
    for (uint32_t i = 0; i < 40; i++) {
        std::string line = "line " + std::to_string(i);
        uint8_t d[NET_DATAGRAM_MAX];
        int n = net_build_reliable(d, a.slot, a.cookie, a.next_out++, NET_KIND_TEXT,
                                   (const uint8_t *)line.data(), (int)line.size());
        rig.deliver(a.address, Bytes(d, d + n));
    }
    rig.run_for(6); // b takes nothing, acknowledges nothing
    std::set<uint32_t> sequences;
    int sends = 0;
    for (const SentDatagram &d : rig.take_for(b.address))
        if (d.bytes[0] == NET_RELIABLE) {
            sequences.insert(net_get32(&d.bytes[1]));
            sends++;
        }
    EXPECT_EQ(sequences.size(), 8u); // only the first 8 ever went out
    EXPECT_GT(sends, 8 * 8);         // resent while unanswered
    EXPECT_GT(rig.view().counts.limited, 0);
    // b answers again: all that was queued arrives in order, none twice.
    b.silent = 0;
    b.texts.clear();
    rig_run(rig, {&a, &b}, 10);
    ASSERT_GE(b.texts.size(), 20u);
    for (size_t i = 1; i < b.texts.size(); i++) EXPECT_NE(b.texts[i], b.texts[i - 1]);
}

TEST(ServerRace, StopSaysDisconnectedToAll) {
    ServerRig rig;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 3);
    server_core_stop(rig.core, rig.now);
    a.receive(rig);
    b.receive(rig);
    EXPECT_EQ(a.state, -1);
    EXPECT_EQ(b.state, -1);
    EXPECT_EQ(rig.view().clients, 0);
}

TEST(ServerRace, ReloadSendsRulesAndTakesTracksNextRace) {
    ServerRig rig;
    rig.settings.warmup_seconds = 1;
    rig.settings.race_cap_minutes = 0.25;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    rig_run(rig, {&a, &b}, 5);
    ASSERT_EQ(rig.view().phase, 1);
    EXPECT_NE(std::find(a.rules.begin(), a.rules.end(), "off_course_scale 1.5"), a.rules.end());
    ServerSettings next = rig.settings;
    next.off_course_scale = 2.5;
    next.no_arcade = 1;
    std::vector<ServerTrack> tracks = {rig.tracks[1]};
    tracks[0].name = "canyon";
    server_core_reload(rig.core, &next, tracks, rig.now);
    rig_run(rig, {&a, &b}, 2);
    EXPECT_NE(std::find(a.rules.begin(), a.rules.end(), "off_course_scale 2.5"), a.rules.end());
    EXPECT_NE(std::find(a.rules.begin(), a.rules.end(), "no_arcade"), a.rules.end());
    EXPECT_EQ(rig.view().track, 0); // this race goes on on its track
    rig_run(rig, {&a, &b}, 30);
    ServerCoreView v = rig.view();
    EXPECT_EQ(v.phase, 1);
    EXPECT_EQ(v.track, 0);
    bool told = false;
    for (const std::string &t : a.texts) told |= t.find("canyon") != std::string::npos;
    EXPECT_TRUE(told);
}

// A description sent during a race counts from the next race on.
TEST(ServerRace, NewDescriptionCountsFromTheNextRace) {
    ServerRig rig;
    rig.settings.warmup_seconds = 1;
    rig.start();
    RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
    a.description = "M\n1\nAnna";
    rig_run(rig, {&a, &b}, 10);
    ASSERT_EQ(a.state, 11);
    std::string look = "M\n2\nBea";
    Bytes m = {NET_KIND_DESCRIPTION};
    m.insert(m.end(), look.begin(), look.end());
    a.out.push_back(m);
    rig_run(rig, {&a, &b}, 2);
    RigClient c = rig_client(3, 5000);
    rig_run(rig, {&a, &b, &c}, 5);
    ASSERT_EQ(c.state, 11);
    EXPECT_EQ(c.descriptions[a.racing_slot], "M||||\n1\nAnna");
    vote(rig, a);
    vote(rig, b);
    rig_run(rig, {&a, &b, &c}, 5);
    ASSERT_EQ(c.state, 11);
    EXPECT_EQ(c.descriptions[a.racing_slot], "M||||\n2\nBea");
}

// Laps of two gates each; two laps end at gate index 4.
static TrackTiming two_gate_laps() {
    TrackTiming t;
    t.checkpoint_count = 2;
    t.first_lap[0] = t.normal_lap[0] = 0;
    t.first_lap[1] = t.normal_lap[1] = 1;
    t.first_count = t.normal_count = 2;
    t.first_real = t.normal_real = 2;
    return t;
}

static std::vector<std::string> file_lines(const std::string &path) {
    std::vector<std::string> lines;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return lines;
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
    fclose(f);
    size_t at = 0, end;
    while ((end = all.find("\r\n", at)) != std::string::npos) {
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The race ends when every racer that still rides has finished, or a while after the
// first finisher; one who left or stopped sending does not hold it open. The results go
// out as chat and, when someone finished, into the results file.
TEST(ServerRace, RaceEndsByFinishersAndWritesResults) {
    enum { FINISHES, RIDES_ON, LEAVES, PARKS };
    struct Case {
        int second;      // what the second racer does after its first lap
        const char *why; // the race ends for this
    } cases[] = {
        {FINISHES, "every racer finished"},
        {RIDES_ON, "finish timeout"},
        {LEAVES, "every racer finished"},
        {PARKS, "every racer finished"},
    };
    char folder[] = "/tmp/skarvex_server_results_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const Case &k : cases) {
        ServerRig rig;
        rig.settings.warmup_seconds = 1;
        rig.settings.finish_timeout_seconds = 5;
        rig.settings.results_folder = folder;
        rig.tracks[0].timing = two_gate_laps();
        rig.start();
        RigClient a = rig_client(1, 5000), b = rig_client(2, 5000);
        a.description = "Alpha|g|b|w|h\n11\nAnn";
        b.description = "Beta|g|b|w|h\n22\nBob";
        rig_run(rig, {&a, &b}, 3);
        ServerCoreView v = rig.view();
        ASSERT_EQ(v.phase, 1);
        int start = v.start_tick;
        rig_run(rig, {&a, &b}, (start + 800 - v.tick) / 128.0);
        uint32_t b_gates = k.second == FINISHES ? 4u : 2u;
        for (uint32_t i = 0; i < b_gates; i++) b.passage(i, (uint32_t)(start + 160 * (i + 1)));
        rig_run(rig, {&a, &b}, 2.2); // b's passages are in
        ASSERT_EQ(server_core_passages(rig.core, (int)b.racing_slot, nullptr, 0), (int)b_gates);
        if (k.second == LEAVES) {
            uint8_t d[9];
            rig.deliver(b.address, Bytes(d, d + net_build_disconnect(d, b.slot, b.cookie)));
        }
        if (k.second == PARKS) b.silent = 1;
        for (uint32_t i = 0; i < 4; i++) a.passage(i, (uint32_t)(start + 128 * (i + 1)));
        for (int i = 0;
             i < 5 * 128 && server_core_passages(rig.core, (int)a.racing_slot, nullptr, 0) < 4; i++)
            rig_run(rig, {&a, &b}, 1.0 / 128);
        ASSERT_EQ(server_core_passages(rig.core, (int)a.racing_slot, nullptr, 0), 4) << k.why;
        int finished_at = rig.view().tick;
        for (int i = 0; i < 10 * 128 && rig.view().phase == 1; i++)
            rig_run(rig, {&a, &b}, 1.0 / 128);
        int ended_at = rig.view().tick;
        std::string over = "race " + std::to_string(v.race_id) + " over (" + k.why + ")";
        EXPECT_NE(std::find_if(rig.log.begin(), rig.log.end(),
                               [&](const std::string &l) { return l.find(over) == 0; }),
                  rig.log.end())
            << k.why;
        // Riding on holds it for the finish timeout; a leaver or a parked racer not at all.
        EXPECT_NEAR(ended_at - finished_at, k.second == RIDES_ON ? 5 * 128 : 64, 64) << k.why;
        EXPECT_NE(std::find(a.texts.begin(), a.texts.end(), "1. #11 Ann: 2 laps 0:04.000"),
                  a.texts.end())
            << k.why;
        std::string path = std::string(folder) + "/results_" + std::to_string(v.race_id) + ".txt";
        std::vector<std::string> lines = file_lines(path);
        std::vector<std::string> want = {
            "Time=0.00|Laps=2|Track=rabbithill|Date=1700000000",
            " No. |         Bike | Laps | Total Time | BLap |  Best Time",
            "  11 |        Alpha |    2 |   0:04.000 |    2 |   0:02.000",
        };
        if (k.second == FINISHES)
            want.push_back("  22 |         Beta |    2 |   0:05.000 |    2 |   0:02.500");
        for (const char *l : {"", "4", "   1.000    2.000", "   3.000    4.000"}) want.push_back(l);
        if (k.second == FINISHES)
            for (const char *l : {"", "4", "   1.250    2.500", "   3.750    5.000"})
                want.push_back(l);
        EXPECT_EQ(lines, want) << k.why;
        remove(path.c_str());
    }
    rmdir(folder);
}
