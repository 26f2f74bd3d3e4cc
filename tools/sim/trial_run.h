// A time trial ridden headless: the game's session reset with no lineup and its world tick,
// the course follower riding the rider at a pace per lap; shared by `skarvex-sim
// time-trial` and the tests.
#pragma once
#include <string>
#include <vector>

struct TrialPlan {
    std::string track = "rabbithill"; // track folder, or a real folder with '/'
    std::string bike;                 // the rider's model; empty: the catalogue's default
    int laps = 3;                     // timed laps: one finish-line pass more than this
    std::vector<double> pace;         // the follower's pace per lap (the run-up rides the first)
    double abort_at = -1;             // seconds into the run at which Restart backs up; < 0 never
    unsigned seed = 1;                // the reset's generator seed
    double max_seconds = 3600;        // hard cap on the ridden time
};

// One finish-line pass of the rider.
struct TrialPass {
    int pass;      // 1 for the first pass, which starts the first timed lap
    int lap_ticks; // the lap it ended, 0 when invalid or the first pass
    int best;      // best lap so far, ticks
    int replaced;  // the lap became the ghost
    int ghost;     // a ghost rides the next lap
};

struct TrialHooks {
    void (*after_tick)(void *ctx);                     // after every world tick, or none
    void (*after_pass)(const TrialPass &p, void *ctx); // after every pass, or none
    void *ctx;
};

// Runs the plan until its laps are timed or the cap. The physics world must exist and the
// game data be found. 1 when the laps were ridden; 0 with why (a track that does not load,
// no centreline, the cap reached).
int trial_run(const TrialPlan &plan, const TrialHooks &hooks, std::string *why);
