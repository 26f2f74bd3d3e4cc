// Benchmark: the track editor on rabbithill. Milliseconds per brush application (each tool
// at the default view and brush, then the largest: zoom -3, Radius 128, Strength 5), the
// undo ring's bytes per stroke against a whole copy of heights and shading, and Save's time
// as a share of load_track's; medians. Saves go to a scratch home folder.
#include "data/vfile.h"
#include "editor/editor_save.h"
#include "editor/editor_state.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_load.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const EditorKeys kKeys = {1, 2, 3, 4, 5, 6};

// The time of one application of the selected tool at the view's centre: a press and one
// tick (the first tick applies), then the release.
double one_application(Editor *ed) {
    editor_pointer(ed, ed->width / 2, ed->height / 2);
    auto t0 = Clock::now();
    editor_state_key(ed, kKeys.cursor_left, 1, kKeys);
    editor_pointer(ed, ed->width / 2 + 3, ed->height / 2); // Smudge pulls from where it began
    editor_state_tick(ed);
    double ms = since_ms(t0);
    editor_state_key(ed, kKeys.cursor_left, 0, kKeys);
    return ms;
}

size_t undo_bytes(const GroundUndo &u) {
    size_t bytes = 0;
    for (const UndoStep &s : u.steps) bytes += s.heights.size() * sizeof(float) + s.shading.size();
    return bytes;
}

} // namespace

int main() {
    std::string home = "/tmp/skarvex_bench_editor";
    setenv("SK_HOME", SK_GAME_DIR, 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    vfile_reset();
    Track *track = new Track();
    std::vector<double> loads;
    for (int k = 0; k < 5; k++) {
        if (track->loaded) unload_track(track);
        auto t0 = Clock::now();
        if (!load_track_folder(track, "rabbithill", 1)) {
            fprintf(stderr, "cannot load rabbithill\n");
            return 1;
        }
        loads.push_back(since_ms(t0));
    }
    Editor *ed = new Editor();
    editor_state_attach(ed, track, 1);
    ed->width = 1024, ed->height = 768;
    const Terrain *t = &track->terrain;
    size_t whole = (size_t)t->samples_per_side * t->samples_per_side * (sizeof(float) + 3);
    printf("rabbithill: %d x %d samples; load_track median %.1f ms\n", t->samples_per_side,
           t->samples_per_side, median(loads));

    struct Setting {
        const char *name;
        double zoom, radius, strength;
    } settings[] = {{"default (zoom 1, Radius 64, Strength 3)", 1, 64, 3},
                    {"largest (zoom -3, Radius 128, Strength 5)", -3, 128, 5}};
    const int tools[] = {TOOL_RAISE, TOOL_LOWER, TOOL_SMOOTH, TOOL_SMUDGE, TOOL_SNAP,
                         TOOL_GRADIENT_LINEAR_PAINT};
    const char *names[] = {"Raise", "Lower", "Smooth", "Smudge", "Snap", "Gradient Linear Paint"};
    editor_button(ed, CONTROL_NEW_GRADIENT);
    for (const Setting &s : settings) {
        ed->number[CONTROL_ZOOM] = s.zoom;
        ed->number[CONTROL_RADIUS] = s.radius;
        ed->number[CONTROL_STRENGTH] = s.strength;
        printf("\n%s: actual radius %.1f ft, strength %.1f\n", s.name, (double)editor_actual_radius(ed),
               (double)editor_actual_strength(ed));
        printf("  %-24s %10s %14s %10s\n", "tool", "ms median", "undo bytes", "of whole");
        for (int k = 0; k < 6; k++) {
            editor_select_tool(ed, tools[k]);
            std::vector<double> ms;
            size_t before = undo_bytes(ed->undo);
            int runs = s.zoom < 0 ? 3 : 9;
            for (int r = 0; r < runs; r++) ms.push_back(one_application(ed));
            // The undo ring holds the last strokes' rectangles; per stroke:
            size_t after = undo_bytes(ed->undo);
            double per = (double)std::max(after, before) / std::min(runs, 7);
            printf("  %-24s %10.2f %14.0f %9.2f%%\n", names[k], median(ms), per, 100.0 * per / whole);
            for (int r = 0; r < runs; r++) editor_undo_ground(ed);
        }
    }

    std::vector<double> saves;
    std::string status;
    for (int k = 0; k < 5; k++) {
        auto t0 = Clock::now();
        if (!editor_save(track, ed->gradients, &status)) {
            fprintf(stderr, "save failed: %s\n", status.c_str());
            return 1;
        }
        saves.push_back(since_ms(t0));
    }
    printf("\nSave: median %.1f ms, %.2f of load_track\n", median(saves), median(saves) / median(loads));
    printf("undo: a whole copy of heights and shading is %zu bytes\n", whole);
    editor_state_release(ed);
    unload_track(track);
    std::string cmd = "rm -rf " + home;
    if (system(cmd.c_str()) != 0) return 1;
    return 0;
}
