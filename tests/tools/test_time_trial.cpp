// Time trials ridden in-process by the course follower through the game's reset and world
// tick: lap timing, the ghost of the best lap per track and bike, the copy decision and its
// atomic copy, Restart, and a track without timing.
#include "bike_fixture.h"
#include "bike/bike.h"
#include "bike/bike_setup.h"
#include "bike/packed_state.h"
#include "bike/physics_world.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "race/demo.h"
#include "race/race_hooks.h"
#include "race/session.h"
#include "race/time_trial.h"
#include "track/shape_file.h"
#include "track/track.h"
#include "track/track_load.h"
#include "track_fixture.h"
#include "trial_run.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines; // what the race posted

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int exists(const std::string &path) {
    return (bool)std::ifstream(path, std::ios::binary);
}

// The records of a demo file, one string of packed bytes per block of one racer.
std::vector<std::string> demo_records(const std::string &bytes) {
    std::vector<std::string> out;
    VFile *vf = vfile_open_memory(bytes.data(), bytes.size(), 0);
    DemoHeader h;
    if (!vf || !demo_read_header(vf, &h) || h.racers.size() != 1) {
        if (vf) vfile_close(vf);
        return out;
    }
    size_t at = (size_t)vfile_tell(vf), size = (size_t)demo_record_size(h.version);
    vfile_close(vf);
    for (; at + size <= bytes.size(); at += size) out.push_back(bytes.substr(at, size));
    return out;
}

class TimeTrial : public ::testing::Test {
  protected:
    void SetUp() override {
        point_data_folders();
        new_home();
        shape_cache_clear();
        ASSERT_TRUE(physics_world_create());
        g_race_hooks = RaceHooks{};
        g_race_hooks.apply_local_setup = [](Bike *b) {
            BikeSetup setup;
            apply_setup(b, &setup);
        };
        g_race_hooks.post = [](const char *text) { g_lines.push_back(text); };
        g_lines.clear();
        clear_racer_slots();
    }
    void TearDown() override {
        demo_close_all();
        clear_racer_slots();
        unload_track(&g_track);
        g_session.time_trial = 0;
        g_session.local_model[0] = 0;
        g_race_hooks = RaceHooks{};
        g_atomic_fail_at = -1;
        physics_world_destroy();
        shape_cache_clear();
    }
    // A fresh, empty home folder.
    void new_home() {
        char tmpl[] = "/tmp/sk_trial_home_XXXXXX";
        xdg_ = mkdtemp(tmpl);
        setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
        vfile_reset();
        home_ = search_folder(0);
    }
    std::vector<TrialPass> ride(const TrialPlan &plan, void (*tick)(void *) = nullptr,
                                void *ctx = nullptr, int *ok = nullptr) {
        struct Run {
            std::vector<TrialPass> passes;
            void (*tick)(void *);
            void *ctx;
        } run{{}, tick, ctx};
        TrialHooks hooks = {[](void *c) {
                                Run *r = (Run *)c;
                                if (r->tick) r->tick(r->ctx);
                            },
                            [](const TrialPass &p, void *c) { ((Run *)c)->passes.push_back(p); },
                            &run};
        std::string why;
        int done = trial_run(plan, hooks, &why);
        if (ok)
            *ok = done;
        else
            EXPECT_TRUE(done) << why;
        return run.passes;
    }
    std::string xdg_;  // the folder the home folder lies in
    std::string home_; // the home folder, ending in '/'
};

// What the tick hook of the rabbithill ride watches during the third lap.
struct GhostWatch {
    std::string fast_after_lap2, last_after_lap2; // the files when lap 2 ended
    std::vector<std::string> lap2;                // lap 2's records
    int checked = 0, differing = 0;               // ghost blocks compared, and how many differed
    std::string folder;
};

TEST_F(TimeTrial, TheBestLapBecomesTheGhostAndRacesTheNextLap) {
    TrialPlan plan;
    plan.laps = 3;
    // The third lap is slower than the second and rides every gate.
    plan.pace = {0.7, 1.0, 0.9};
    GhostWatch w;
    w.folder = home_ + "rabbithill/yz250f(2009)/";
    auto watch = [](void *c) {
        GhostWatch *w = (GhostWatch *)c;
        if (g_time_trial.laps_ended == 3 && w->lap2.empty()) {
            w->fast_after_lap2 = slurp(w->folder + "fastlap.skdemo");
            w->last_after_lap2 = slurp(w->folder + "lastlap.skdemo");
            w->lap2 = demo_records(w->fast_after_lap2);
        }
        const Bike *ghost = g_session.bike[1];
        // Block k is read at the (k + 1)-th tick after the pass.
        if (g_time_trial.laps_ended != 3 || !ghost || g_demo.last_block.empty() || g_demo.ran_out)
            return;
        if (w->checked >= (int)w->lap2.size()) return;
        PackedBikeState s;
        pack_bike_state(ghost, g_session.terrain, &s);
        if (std::string((const char *)s.bytes, PACKED_STATE_SIZE) != w->lap2[(size_t)w->checked])
            w->differing++;
        w->checked++;
    };
    std::vector<TrialPass> p = ride(plan, watch, &w);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].lap_ticks, 0) << "the first pass times nothing";
    EXPECT_EQ(p[0].best, 0);
    EXPECT_TRUE(p[1].replaced) << "with no ghost the first lap becomes the ghost";
    ASSERT_GT(p[1].lap_ticks, 0);
    ASSERT_GT(p[2].lap_ticks, 0);
    ASSERT_GT(p[3].lap_ticks, 0);
    EXPECT_LT(p[2].lap_ticks, p[1].lap_ticks);
    EXPECT_TRUE(p[2].replaced) << "the faster second lap replaces the ghost";
    EXPECT_GT(p[3].lap_ticks, p[2].lap_ticks);
    EXPECT_FALSE(p[3].replaced) << "the slower third lap leaves it";
    EXPECT_EQ(p[3].best, p[2].lap_ticks);
    EXPECT_EQ(g_session.last_lap, p[3].lap_ticks);
    // The ghost is lap 2's recording, byte for byte, and replays it record for record.
    EXPECT_FALSE(w.fast_after_lap2.empty());
    EXPECT_EQ(w.fast_after_lap2, w.last_after_lap2);
    EXPECT_EQ(slurp(w.folder + "fastlap.skdemo"), w.fast_after_lap2);
    EXPECT_GT(w.lap2.size(), 2000u);
    EXPECT_EQ(w.checked, (int)w.lap2.size()) << "the ghost ran through all of lap 2";
    EXPECT_EQ(w.differing, 0) << "the ghost re-packed equals the recorded records";
    EXPECT_EQ(g_time_trial.ghost_lap, p[2].lap_ticks) << "the ghost's lap is timed as ridden";

    // The same ride in another fresh home leaves the same files.
    std::string first = w.fast_after_lap2, first_home = home_, first_xdg = xdg_;
    int lap2 = p[2].lap_ticks;
    demo_close_all();
    new_home();
    ride(plan);
    EXPECT_EQ(slurp(home_ + "rabbithill/yz250f(2009)/fastlap.skdemo"), first);

    // Again on the first home: the stored ghost is faster than a lap at 0.9 and sets the
    // best lap when it crosses the line; another bike starts a ghost of its own.
    setenv("XDG_DATA_HOME", first_xdg.c_str(), 1);
    vfile_reset();
    TrialPlan again = plan;
    again.laps = 1;
    again.pace = {0.9};
    p = ride(again);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(p[0].ghost);
    EXPECT_EQ(g_time_trial.ghost_lap, lap2);
    EXPECT_EQ(p[1].best, lap2);
    EXPECT_FALSE(p[1].replaced);
    again.bike = "cr125";
    p = ride(again);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FALSE(p[0].ghost) << "a cr125 has no ghost yet";
    EXPECT_TRUE(p[1].replaced);
    EXPECT_TRUE(exists(first_home + "rabbithill/cr125/fastlap.skdemo"));
    EXPECT_EQ(slurp(first_home + "rabbithill/yz250f(2009)/fastlap.skdemo"), first);
}

// The copy decision: only a lap recorded whole in this attempt is copied; without a
// stored ghost every such lap is, with one only a valid lap that beat it.
TEST(GhostCopy, DecisionTable) {
    struct Case {
        int fastlap_exists, lap_ticks, recorded, beyond_ghost, copy;
        const char *what;
    } cases[] = {
        {0, 9000, 1, 1, 1, "no ghost yet: a valid lap becomes it"},
        {0, 0, 1, 1, 1, "no ghost yet: an invalid lap becomes it too"},
        {0, 0, 1, 0, 1, "no ghost yet, whatever the ghost's place"},
        {1, 9000, 1, 1, 1, "a valid lap that beat the ghost"},
        {1, 9000, 1, 0, 0, "a valid lap behind the ghost"},
        {1, 0, 1, 1, 0, "an invalid lap ahead of it"},
        {0, 9000, 0, 1, 0, "no ghost, but the recording is an aborted attempt's"},
        {1, 9000, 0, 1, 0, "a stale or unsaved recording never replaces a ghost"},
    };
    for (const Case &c : cases) {
        GhostCopyCase g = {c.fastlap_exists, c.lap_ticks, c.recorded, c.beyond_ghost};
        EXPECT_EQ(ghost_copy_wanted(g), c.copy) << c.what;
    }
}

// A copy that fails at any byte leaves the old ghost whole and says why; an unreadable
// source copies nothing.
TEST_F(TimeTrial, FailedCopyKeepsTheOldGhost) {
    std::string dir = home_ + "track/";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string from = home_ + "track/lastlap.skdemo", to = home_ + "track/fastlap.skdemo";
    std::string why;
    ASSERT_TRUE(ghost_copy_file("/nonexistent/x", (dir + "probe").c_str(), &why) == 0);
    EXPECT_NE(why.find("can't read"), std::string::npos);
    std::string lap(300, 'n'), ghost(200, 'o');
    for (size_t i = 0; i < lap.size(); i++) lap[i] = (char)(i * 7);
    std::ofstream(from, std::ios::binary) << lap;
    std::ofstream(to, std::ios::binary) << ghost;
    for (long long at = 0; at < (long long)lap.size(); at += 17) {
        g_atomic_fail_at = at;
        EXPECT_FALSE(ghost_copy_file(from.c_str(), to.c_str(), &why)) << at;
        EXPECT_EQ(slurp(to), ghost) << "failing at byte " << at;
        EXPECT_NE(why.find("can't write"), std::string::npos);
    }
    g_atomic_fail_at = -1;
    EXPECT_TRUE(ghost_copy_file(from.c_str(), to.c_str(), &why));
    EXPECT_EQ(slurp(to), lap);
    EXPECT_EQ(slurp(from), lap);
}

// On the oval fixture: a course cut through the infield skips gates, so each lap times 0
// and only the first becomes the ghost; a Restart mid-lap leaves no ghost behind; a lap
// with a gate lost keeps the best lap.
TEST_F(TimeTrial, CutLapsAbortsAndLostGates) {
    TrialPlan plan;
    plan.track = make_oval_track(1, 0);
    plan.laps = 2;
    std::vector<TrialPass> p = ride(plan);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].lap_ticks, 0);
    EXPECT_EQ(p[2].lap_ticks, 0);
    EXPECT_EQ(p[2].best, 0);
    EXPECT_TRUE(p[1].replaced) << "with no ghost even a cut lap is kept";
    EXPECT_FALSE(p[2].replaced);
    std::string folder = plan.track + "/yz250f(2009)/";
    EXPECT_TRUE(exists(folder + "fastlap.skdemo"));

    // Restart 12 s into the first lap: the next pass is a first pass again, and the
    // aborted lap's recording is not taken as the ghost.
    plan.track = make_oval_track(0, 0);
    folder = plan.track + "/yz250f(2009)/";
    plan.laps = 1;
    plan.abort_at = 12;
    p = ride(plan);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].lap_ticks, 0);
    EXPECT_FALSE(p[1].replaced);
    EXPECT_TRUE(exists(folder + "lastlap.skdemo")) << "the aborted lap was recorded";
    EXPECT_FALSE(exists(folder + "fastlap.skdemo"));

    // Three clean laps, the third with a gate's passage forgotten halfway round.
    plan.abort_at = -1;
    plan.laps = 3;
    auto forget = [](void *) {
        Bike *b = g_session.bike[0];
        int gate = g_track.timing.first_count + 3;
        if (g_time_trial.laps_ended == 3 && b->timing.gate_index == gate + 2)
            b->timing.gate_ticks[(size_t)gate] = -1;
    };
    p = ride(plan, forget);
    ASSERT_EQ(p.size(), 4u);
    ASSERT_GT(p[2].lap_ticks, 0);
    EXPECT_EQ(p[3].lap_ticks, 0);
    EXPECT_EQ(g_session.last_lap, 0);
    EXPECT_EQ(p[3].best, p[2].best) << "an invalid lap keeps the best lap";
    EXPECT_FALSE(p[3].replaced);
}

// The reset given no lineup: the rider alone at the gate before the finish line, the clock
// far past any start, and the start gates down and ridden over, after a race raised them.
TEST_F(TimeTrial, TheResetLaysTheGatesDownForTheRiderAlone) {
    g_session.lineup[0] = 2;
    ASSERT_TRUE(reset_session_seeded(1, "rabbithill", 0, 0, 3, 0));
    const TrackTiming &t = g_track.timing;
    ASSERT_GT(t.slot_count, 0);
    EXPECT_EQ(t.start_gate_tilt[0], 1) << "a race raises its gates";
    g_session.no_lineup = 1;
    ASSERT_TRUE(reset_session_seeded(1, "rabbithill", 0, 0, 1000, 0));
    EXPECT_TRUE(g_session.time_trial);
    EXPECT_EQ(g_session.no_lineup, 0);
    EXPECT_EQ(g_session.tick, TIME_TRIAL_START_TICK);
    EXPECT_EQ(g_session.racer_count, 1);
    EXPECT_EQ(g_session.kind[0], RACER_LOCAL);
    EXPECT_EQ(g_session.bike[0]->timing.gate_index, t.first_count - 2);
    for (int k = 0; k < 64; k++) world_tick();
    for (int k = 0; k < t.slot_count; k++) {
        EXPECT_EQ(t.start_gate_tilt[k], 0) << "gate " << k;
        int statue = t.start_gate_statue[k];
        if (statue >= 0) {
            EXPECT_FALSE(g_track.objects.statues[(size_t)statue].solid) << k;
        }
    }
    // Restart: back at the gate before the finish line, standing, with no lap.
    restart_attempt();
    EXPECT_EQ(g_session.bike[0]->timing.gate_index, t.first_count - 2);
    EXPECT_EQ(g_session.last_lap, 0);
    const dReal *v = dBodyGetLinearVel(g_session.bike[0]->body[BODY_FRAME]);
    EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0);
}

// A stored ghost that cannot be played (a bad header, or a lap of another track) is
// refused: no ghost rides, and the first valid lap replaces the file.
TEST_F(TimeTrial, UnplayableGhostsAreRefusedAndReplaced) {
    std::string other = make_oval_track(0, 0);
    TrialPlan plan;
    plan.track = other;
    plan.laps = 1;
    ride(plan);
    std::string other_lap = slurp(other + "/yz250f(2009)/fastlap.skdemo");
    ASSERT_FALSE(other_lap.empty());
    for (const std::string &stored : {std::string("not a demo\n"), other_lap}) {
        plan.track = make_oval_track(0, 0);
        std::string folder = plan.track + "/yz250f(2009)/";
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        std::ofstream(folder + "fastlap.skdemo", std::ios::binary) << stored;
        std::vector<TrialPass> p = ride(plan);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_FALSE(p[0].ghost) << "the stored file gives no ghost";
        ASSERT_GT(p[1].lap_ticks, 0);
        EXPECT_TRUE(p[1].replaced);
        EXPECT_NE(slurp(folder + "fastlap.skdemo"), stored);
    }
}

// The proving ground has no timing: the rider is placed as the reset places slot 0,
// nothing is timed, and the screen says why.
TEST_F(TimeTrial, TrackWithoutTimingSaysSo) {
    TrialPlan plan;
    plan.track = "proving";
    plan.laps = 1;
    int ok = 1;
    std::vector<TrialPass> p = ride(plan, nullptr, nullptr, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p.empty());
    EXPECT_TRUE(g_session.time_trial);
    ASSERT_NE(g_session.bike[0], nullptr);
    double x, z, h;
    session_grid_place(0, &x, &z, &h);
    const dReal *at = dBodyGetPosition(g_session.bike[0]->body[BODY_FRAME]);
    EXPECT_NEAR(at[0], x, 3);
    EXPECT_NEAR(at[2], z, 3);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_NE(g_lines.back().find("no timing"), std::string::npos);
    // Restart there does the same and still times nothing.
    for (int k = 0; k < 64; k++) world_tick();
    restart_attempt();
    EXPECT_EQ(g_session.last_lap, 0);
    EXPECT_EQ(g_session.best_lap, 0);
}

} // namespace
