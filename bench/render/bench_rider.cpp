// Rider and model figures: posing the skeleton and head, skinning the rider body (µs, and
// as a ratio to posing alone), and reading one bike's twelve models with their levels.
#include "bike/bike.h"
#include "bike/physics_world.h"
#include "bike/rider_pose.h"
#include "data/vfile.h"
#include "render/model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// Seconds on the steady clock since its own epoch; only differences between two calls mean
// anything.
static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Median seconds per call over `runs` batches of `calls` calls.
static double per_call(int runs, int calls, const std::function<void()> &f) {
    // One time per batch, sorted so the middle one is the median: with 15 runs that is the 8th
    // fastest, with 5 the 3rd. Runs must be at least 1.
    std::vector<double> t;
    for (int r = 0; r < runs; r++) {
        double a = now();
        for (int k = 0; k < calls; k++) f();
        t.push_back((now() - a) / calls);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    physics_world_create();
    Bike *bike = load_bike("yz250f(2009)", 0, "7", nullptr, nullptr, nullptr, nullptr);
    Model *body = model_read_file(bike->info.files.rider_body_model);
    if (!bike || !body) {
        fprintf(stderr, "bench_rider: no bike or rider model (generate the data first)\n");
        return 1;
    }
    RiderSkeleton s;
    float head_pos[3], head_rot[9];
    // Each timed body adds its results into this volatile, so the compiler cannot drop the calls
    // as unused.
    volatile float sink = 0;
    double pose = per_call(15, 2000, [&]() {
        pose_rider_skeleton(bike, &s);
        head_frame(bike, head_pos, head_rot);
        sink = sink + s.position[0][0] + head_pos[0];
    });
    // Points into the arrays of s, so each model_skin reads whatever pose_rider_skeleton last
    // wrote there; s must outlive every use of sp.
    SkinPose sp = {RIDER_BONES, &s.rotation[0][0], &bike->info.rider_skeleton[0][0],
                   &s.position[0][0]};
    int vertices = 0;
    for (const ModelPiece &p : body->pieces) vertices += p.vertex_count;
    // This body also poses the skeleton and head, so skin / pose printed below is the whole cost
    // against posing alone, not skinning alone.
    double skin = per_call(15, 200, [&]() {
        pose_rider_skeleton(bike, &s);
        head_frame(bike, head_pos, head_rot);
        for (ModelPiece &p : body->pieces) model_skin(&p, sp);
        sink = sink + body->pieces[0].positions[0];
    });
    printf("pose skeleton + head frame: %.2f us\n", pose * 1e6);
    printf("pose + skin rider body (%d vertices): %.2f us (%.1f x posing alone)\n", vertices,
           skin * 1e6, skin / pose);

    const BikeFiles &f = bike->info.files;
    const char *models[] = {f.frame_model,       f.fork_upper_model,  f.fork_lower_model,
                            f.swingarm_model,    f.front_wheel_model, f.rear_wheel_model,
                            f.rider_head_model,  f.rider_body_model,  f.rider_body_fp_model,
                            f.side_plates_model, f.front_plate_model, f.rider_plate_model};
    // One call per batch, 5 batches. Each model and each of its level files is freed right after
    // reading, so the time covers reading and freeing, and memory does not build up across
    // batches.
    double read = per_call(5, 1, [&]() {
        for (const char *path : models) {
            model_free(model_read_file(path));
            for (const ModelLevelFile &l : model_level_files(path, vfile_list_names()))
                model_free(model_read_file(l.path.c_str()));
        }
    });
    printf("reading one bike's 12 models with their levels: %.1f ms\n", read * 1e3);
    model_free(body);
    free_bike(bike);
    physics_world_destroy();
    return 0;
}
