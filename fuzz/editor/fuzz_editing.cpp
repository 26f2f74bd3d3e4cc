// Fuzz target: the track editor driven by arbitrary keys, pointer moves, presses, ticks,
// tools, buttons and slider values on a small track with gates, statues, billboards and
// decals. After every input: heights finite and inside the ground's range, every selection
// an index of its list or none, the statue and decal grids as a rebuild makes them, the
// gradients finite; and when the input ends in a Save, the saved track loads again with
// the same heights (within the 16-bit quantum), tiles, gates and object counts.
//
// Input: operations of one byte each with their argument bytes (see the switch).
#include "fuzz_reader.h"
#include "fuzz_scratch.h"
#include "data/vfile.h"
#include "editor/editor_state.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/track.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <cerrno>
#include <csignal>
#include <vector>

namespace {

const EditorKeys kKeys = {1001, 1002, 1003, 1004, 2001, 2002};
const int kN = 7; // 129 x 129 samples, 64 x 64 tiles: the smallest ground a track may have

// The track every input starts from, made once: a rolling ground of two surfaces with
// two gates, three statues, two billboards and two decals.
struct Pristine {
    Track *track = nullptr;
    std::string home;
    Pristine() {
        home = fuzz_scratch_folder("fuzz_editing");
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        vfile_reset();
        std::string folder = home + "/Skarvex/fuzzed";
        mkdir((home + "/Skarvex").c_str(), 0755);
        mkdir(folder.c_str(), 0755);
        FILE *f = fopen((folder + "/tileinfo").c_str(), "w");
        if (f) {
            fputs("texture @ground/grass.png\nfriction 0.8 1\naddtile\n"
                  "texture @ground/sand.png\nfriction 0.6 1\naddtile\n",
                  f);
            fclose(f);
        }
        track = new Track();
        snprintf(track->folder, sizeof track->folder, "fuzzed");
        Terrain *t = &track->terrain;
        terrain_set_grid(t, kN, 1.0f);
        size_t N = (size_t)t->samples_per_side, S = (size_t)t->tiles_per_side;
        t->heights = (float *)malloc(sizeof(float) * N * N);
        t->shading = (unsigned char *)malloc(N * N * 3);
        t->shadows = (unsigned char *)calloc(N * N, 1);
        t->tilemap = (unsigned char *)calloc(S * S, 1);
        for (size_t j = 0; j < N; j++)
            for (size_t i = 0; i < N; i++)
                t->heights[i + j * N] =
                    3 * std::sin(0.2f * (float)i) + 2 * std::cos(0.15f * (float)j);
        t->min_height = -5, t->max_height = 5;
        for (size_t k = 0; k < N * N; k++)
            terrain_sample_colour(t, (int)(k % N), (int)(k / N), &t->shading[3 * k]);
        for (size_t k = 0; k < S * S; k++) t->tilemap[k] = (unsigned char)((k / 7) % 2);
        for (int k = 0; k < 2; k++) {
            tile_reset(&t->tiles[k]);
            t->tiles[k].name = k ? "@ground/sand.png" : "@ground/grass.png";
        }
        t->tile_count = 2;
        tile_transition_codes(t);
        TrackTiming &tm = track->timing;
        tm.checkpoint_count = 2;
        tm.checkpoint[0] = Checkpoint{{30, 0, 30}, {1, 0, 0}, 8};
        tm.checkpoint[1] = Checkpoint{{90, 0, 90}, {0, 0, 1}, 8};
        tm.first_count = tm.normal_count = 2;
        tm.first_lap[0] = tm.normal_lap[0] = 0, tm.first_lap[1] = tm.normal_lap[1] = 1;
        tm.first_real = tm.normal_real = 2;
        TrackObjects *o = &track->objects;
        billboard_add(o, t, 5, 0, 5, 1, 1, nullptr); // the loader's own: never deleted
        track->first_file_billboard = 1;
        billboard_add(o, t, 40, 1, 60, 3, 0.5f, "@bb.png");
        billboard_add(o, t, 70, 0, 20, 2, 2, "@bb2.png");
        track->first_file_statue = 0;
        statue_add(o, t, 50, 0, 50, 0.5f, "@m.qm", "@m.png", nullptr);
        statue_add(o, t, 20, 0, 100, 4, nullptr, nullptr, nullptr);
        statue_add(o, t, 100, 0, 30, -7, "@m.qm", nullptr, nullptr);
        statue_grid_rebuild(o, t);
        for (int k = 0; k < 2; k++) {
            Decal d;
            d.x = 30.0f + 40 * k, d.z = 70, d.size = 6, d.aspect = 1.5f, d.angle = 0.3f * k;
            d.sin_angle = std::sin(d.angle), d.cos_angle = std::cos(d.angle);
            d.texture_name = k ? "@d2.png" : "@d1.png";
            decal_enter(t, d);
        }
    }
};

Pristine *g_pristine;

Track *g_track_copy;

// The working track: the pristine one copied (arrays duplicated).
void reset_working(Track *w) {
    const Track *p = g_pristine->track;
    const Terrain *pt = &p->terrain;
    Terrain *t = &w->terrain;
    size_t N = (size_t)pt->samples_per_side, S = (size_t)pt->tiles_per_side;
    float *heights = t->heights;
    unsigned char *shading = t->shading, *shadows = t->shadows, *tilemap = t->tilemap;
    w->objects = p->objects;
    w->timing = p->timing;
    w->first_file_billboard = p->first_file_billboard;
    w->first_file_statue = p->first_file_statue;
    memcpy(w->folder, p->folder, sizeof w->folder);
    t->decals = pt->decals;
    for (int k = 0; k < 64; k++) t->decal_grid[k] = pt->decal_grid[k];
    std::vector<Decal> keep_decals = t->decals;
    // The scalar fields and the surface table, then the arrays back in place.
    t->size_log2 = pt->size_log2, t->tiles_per_side = pt->tiles_per_side;
    t->samples_per_side = pt->samples_per_side, t->spacing = pt->spacing;
    t->inv_spacing = pt->inv_spacing, t->tile_size = pt->tile_size, t->extent = pt->extent;
    t->min_height = pt->min_height, t->max_height = pt->max_height;
    t->tile_count = pt->tile_count, t->modified = 0, t->write_protected = 0;
    for (int k = 0; k < pt->tile_count; k++) t->tiles[k] = pt->tiles[k];
    t->light = pt->light;
    if (!heights) {
        heights = (float *)malloc(sizeof(float) * N * N);
        shading = (unsigned char *)malloc(N * N * 3);
        shadows = (unsigned char *)malloc(N * N);
        tilemap = (unsigned char *)malloc(S * S);
    }
    memcpy(heights, pt->heights, sizeof(float) * N * N);
    memcpy(shading, pt->shading, N * N * 3);
    memcpy(shadows, pt->shadows, N * N);
    memcpy(tilemap, pt->tilemap, S * S);
    t->heights = heights, t->shading = shading, t->shadows = shadows, t->tilemap = tilemap;
}

void check_grids(const Track *w) {
    const Terrain *t = &w->terrain;
    // The statue and decal grids as a rebuild makes them.
    Track *c = g_track_copy;
    c->objects = w->objects;
    c->terrain.extent = t->extent, c->terrain.spacing = t->spacing;
    c->terrain.samples_per_side = t->samples_per_side;
    c->terrain.heights = t->heights;
    statue_grid_rebuild(&c->objects, &c->terrain);
    for (int k = 0; k < 64; k++)
        if (c->objects.statue_grid[k] != w->objects.statue_grid[k]) abort();
    c->terrain.decals = t->decals;
    decal_grid_rebuild(&c->terrain);
    for (int k = 0; k < 64; k++)
        if (c->terrain.decal_grid[k] != t->decal_grid[k]) abort();
    c->terrain.heights = nullptr;
}

// The checks are the harness's, not code under test: no coverage feedback from them.
__attribute__((no_sanitize("coverage"))) void check(const Editor &ed) {
    const Track *w = ed.track;
    const Terrain *t = &w->terrain;
    size_t N = (size_t)t->samples_per_side;
    for (size_t k = 0; k < N * N; k++) {
        float h = t->heights[k];
        if (!std::isfinite(h) || h < t->min_height || h > t->max_height) abort();
    }
    for (size_t k = 0; k < (size_t)t->tiles_per_side * t->tiles_per_side; k++)
        if (t->tilemap[k] >= t->tile_count) abort();
    auto in = [](int v, size_t n) { return v == -1 || (v >= 0 && (size_t)v < n); };
    if (!in(ed.gradient, ed.gradients.size()) ||
        !in(ed.picks.gate, (size_t)w->timing.checkpoint_count) ||
        !in(ed.picks.billboard, w->objects.billboards.size()) ||
        !in(ed.picks.placed, w->objects.billboards.size()) ||
        !in(ed.picks.statue, w->objects.statues.size()) ||
        !in(ed.decal_picks.selected, t->decals.size()))
        abort();
    if (w->objects.billboard_keys.size() != 2 * w->objects.billboards.size()) abort();
    for (const Gradient &g : ed.gradients)
        if (!std::isfinite(g.x0) || !std::isfinite(g.z0) || !std::isfinite(g.x1) ||
            !std::isfinite(g.z1))
            abort();
    for (int k = 0; k < w->timing.checkpoint_count; k++)
        if (!(w->timing.checkpoint[k].radius > 0)) abort();
    check_grids(w);
}

// The saved track read back: heights within a quantum of the range, the same tiles, gates
// and object counts.
void check_reload(const Editor &ed) {
    const Track *w = ed.track;
    const Terrain *t = &w->terrain;
    Track *back = new Track();
    if (!load_track_folder(back, "fuzzed", 1)) abort();
    const Terrain *b = &back->terrain;
    size_t N = (size_t)t->samples_per_side;
    if ((size_t)b->samples_per_side != N) abort();
    float quantum = (t->max_height - t->min_height) / 65535 * 1.01f + 1e-4f;
    for (size_t k = 0; k < N * N; k++)
        if (std::fabs(b->heights[k] - t->heights[k]) > quantum) abort();
    if (memcmp(b->tilemap, t->tilemap, (size_t)t->tiles_per_side * t->tiles_per_side) != 0) abort();
    if (back->timing.checkpoint_count != w->timing.checkpoint_count) abort();
    size_t statues = w->objects.statues.size() - (size_t)w->first_file_statue;
    if (back->objects.statues.size() - (size_t)back->first_file_statue != statues) abort();
    size_t boards = w->objects.billboards.size() - (size_t)w->first_file_billboard;
    if (back->objects.billboards.size() - (size_t)back->first_file_billboard != boards) abort();
    if (back->terrain.decals.size() != t->decals.size()) abort();
    unload_track(back);
    delete back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_pristine) {
        g_track_hooks.post = [](const char *text) {
            if (getenv("FUZZ_EDITING_DEBUG")) fprintf(stderr, "%s\n", text);
        };
        g_pristine = new Pristine();
        g_track_copy = new Track();
    }
    if (size > 512) return 0; // a few hundred operations reach every tool and state
    static Track *working = new Track();
    reset_working(working);
    // The editor as attached to the pristine track (noting the ground's painted detail is
    // the costly part of attaching), copied onto the working one.
    static Editor *pristine_editor = nullptr;
    if (!pristine_editor) {
        pristine_editor = new Editor();
        editor_state_attach(pristine_editor, g_pristine->track, 11);
        editor_state_enter(pristine_editor); // notes the painted detail once, for every copy
        pristine_editor->width = 640,
        pristine_editor->height = 480; // brushes of a few cells at first
    }
    static Editor *ed = new Editor();
    editor_state_copy(ed, pristine_editor, working);
    FuzzReader r{data, size};
    int saved = 0;
    while (r.left) {
        uint8_t op = r.byte();
        switch (op % 9) {
        case 0: {
            static const uint8_t keys[] = {'-', '=', '[', ']', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 8,   'u', 'f', 'x', 127, 'd', 'X', 'z', 'q'};
            editor_state_key(ed, keys[r.byte() % sizeof keys], 1, kKeys);
            break;
        }
        case 1:
            editor_pointer(ed, 3 * (int)r.byte() - 60, 2 * (int)r.byte() - 30);
            break;
        case 2:
            editor_state_key(ed, kKeys.cursor_left, r.byte() & 1, kKeys);
            break;
        case 3:
            for (int k = r.byte() % 40; k > 0; k--) editor_state_tick(ed);
            break;
        case 4:
            editor_select_tool(ed, r.byte() % TOOL_COUNT);
            break;
        case 5: {
            static const int buttons[] = {CONTROL_NEW_GRADIENT, CONTROL_COPY_GRADIENT,
                                          CONTROL_FLATTEN, CONTROL_SET_FROM_TERRAIN};
            editor_button(ed, buttons[r.byte() % 4]);
            break;
        }
        case 6: {
            int c = CONTROL_SUBMODE + r.byte() % (CONTROL_COUNT - CONTROL_SUBMODE);
            const SettingRecord &rec = ed->control[c];
            uint8_t v = r.byte();
            if (rec.kind == SETTING_NUMBER)
                ed->number[c] = rec.min + (rec.max - rec.min) * v / 255.0;
            else if (rec.kind == SETTING_CHOICE)
                ed->choice[c] = v % rec.choices->count;
            editor_control_changed(ed, c);
            break;
        }
        case 7:
            editor_state_key(ed, kKeys.cursor_right, r.byte() & 1, kKeys);
            break;
        case 8:
            working->terrain.write_protected = r.byte() & 1;
            break;
        }
        if (r.left == 0 && op % 9 == 8 && (op & 0x80)) saved = 1;
    }
    editor_state_key(ed, kKeys.cursor_left, 0, kKeys);
    check(*ed);
    if (saved) {
        working->terrain.write_protected = 0;
        editor_button(ed, CONTROL_SAVE);
        if (ed->status != "Saved!") abort();
        check_reload(*ed);
    }
    // The editor is not released: the next input's copy reuses its buffers.
    return 0;
}
