// A time trial ridden headless through the game's session reset and world tick.
#include "trial_run.h"
#include "bike/bike.h"
#include "course_follow.h"
#include "data/tick.h"
#include "race/session.h"
#include "race/time_trial.h"
#include "track/track.h"

#include <cstdio>

// Rides the run tick by tick with the course follower steering the rider, and counts finish-line
// passes from g_time_trial.laps_ended; each new pass is reported through hooks.after_pass.
int trial_run(const TrialPlan &plan, const TrialHooks &hooks, std::string *why) {
    snprintf(g_session.local_model, sizeof g_session.local_model, "%s", plan.bike.c_str());
    // With no lineup only the rider is placed in slot 0, so a bike in slot 1 is read below as the
    // ghost.
    g_session.no_lineup = 1;
    if (!reset_session_seeded(plan.seed, plan.track.c_str(), 0, 0, 1000, 0)) {
        *why = "can't load the track '" + plan.track + "'";
        return 0;
    }
    Bike *rider = g_session.bike[0];
    if (!rider) {
        *why = "the rider's bike could not be built";
        return 0;
    }
    if (g_time_trial.untimed) {
        *why = "the track has no timing gates: laps are not timed";
        return 0;
    }
    std::vector<CentrePoint> line;
    CourseFollower follower;
    if (!load_centreline(g_track.folder, &line, why) || !course_follower_init(&follower, line))
        return 0;
    int start = g_session.tick;
    int cap = start + (int)(plan.max_seconds / kTickSeconds);
    // A negative abort_at gives -1, so no Restart is made.
    int abort_tick = plan.abort_at >= 0 ? start + (int)(plan.abort_at / kTickSeconds) : -1;
    int passes = 0;
    // The first pass only starts the first timed lap, so laps 3 ends after pass 4.
    while (passes <= plan.laps) {
        if (g_session.tick >= cap) {
            *why = "the laps were not ridden within the time allowed";
            return 0;
        }
        if (g_session.tick == abort_tick) {
            restart_attempt();
            // The Restart moves the bike, so the follower's remembered place is dropped and found
            // afresh.
            follower.near = -1;
        }
        // The run-up and the first timed lap both ride pace[0]. After pass p the lap index is p-1,
        // and past the list's end the last pace holds: with pace {1.0, 0.9}, after pass 3 the
        // index is 2 and the pace is 0.9.
        int lap = passes > 0 ? passes - 1 : 0;
        follower.pace = plan.pace.empty()             ? 1.0
                        : lap < (int)plan.pace.size() ? plan.pace[(size_t)lap]
                                                      : plan.pace.back();
        course_follow_step(&follower, rider);
        world_tick();
        if (hooks.after_tick) hooks.after_tick(hooks.ctx);
        if (g_time_trial.laps_ended > passes) {
            passes = g_time_trial.laps_ended;
            TrialPass p = {passes, g_session.last_lap, g_session.best_lap,
                           g_time_trial.ghost_replaced, g_session.bike[1] != nullptr};
            if (hooks.after_pass) hooks.after_pass(p, hooks.ctx);
        }
    }
    return 1;
}
