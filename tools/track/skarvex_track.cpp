// skarvex-track: reports on a track folder's terrain and surfaces, probes points on it and
// renders its shading as a picture, all through the game's own loader.
#include "cli_options.h"
#include "image/image.h"
#include "platform/fatal.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Counted by both print_to_stderr and print_problem; cmd_check resets it and turns it into its
// exit status.
static int g_problems = 0; // console lines the loaders posted

// Adds a newline only when the text lacks one, and counts the line as a problem.
static void print_to_stderr(const char *text) {
    size_t len = strlen(text);
    g_problems++;
    fprintf(stderr, "%s%s", text, len && text[len - 1] == '\n' ? "" : "\n");
}

static void print_usage(FILE *out) {
    fprintf(out, "usage: skarvex-track info FOLDER\n"
                 "       skarvex-track check FOLDER\n"
                 "       skarvex-track probe FOLDER X Z\n"
                 "       skarvex-track shading FOLDER OUT.png [X0 Z0 X1 Z1]\n"
                 "FOLDER is a track folder path, or \"@\" and a track name of the data "
                 "folders.\n");
}

// Exit status 2 marks a wrong command line; failures of a command return 1.
static int usage() {
    print_usage(stderr);
    return 2;
}

// The whole text must be one finite number: "12x", "" and "inf" are refused with a message.
static int parse_coord(const char *text, float *out) {
    char *end;
    double v = strtod(text, &end);
    if (end == text || *end || !std::isfinite(v)) {
        fprintf(stderr, "skarvex-track: '%s' is not a coordinate\n", text);
        return 0;
    }
    *out = (float)v;
    return 1;
}

// The objects of each kind and the timing data.
static void print_objects(const Track *track) {
    const TrackObjects &o = track->objects;
    const TrackTiming &tm = track->timing;
    // One statue is counted for each start slot, so those are taken off the statue count and shown
    // as start gates.
    int start_gates = tm.slot_count;
    printf("timing:   %d start slots, %d checkpoints, first lap %d gates (%d timed only), "
           "normal lap %d gates (%d timed only)\n",
           tm.slot_count, tm.checkpoint_count, tm.first_count, tm.first_count - tm.first_real,
           tm.normal_count, tm.normal_count - tm.normal_real);
    // Billboards before first_file_billboard did not come from the track's file and are left out.
    printf("objects:  %d billboards from the file, %d statues (%d start gates), %d course "
           "marshals, start marshal %s, finish marshal %s, %d decals\n",
           (int)o.billboards.size() - track->first_file_billboard,
           (int)o.statues.size() - start_gates, start_gates, (int)o.flaggers.size(),
           o.start_marshal.billboard >= 0 ? "yes" : "no",
           o.finish_marshal.billboard >= 0 ? "yes" : "no", (int)track->terrain.decals.size());
    const Lighting &l = track->lighting;
    printf("lighting: sun %.3f %.3f %.3f, fog density %g, %d flares\n", (double)l.sun_dir[0],
           (double)l.sun_dir[1], (double)l.sun_dir[2], (double)l.fog_density,
           (int)l.flares.size());
    // 40 hex digits and the terminating zero.
    char hex[41];
    track_digest_hex(track, hex);
    printf("digest:   %s\n", hex);
}

static int cmd_info(const Track *track, const char *folder) {
    const Terrain *t = &track->terrain;
    int n = t->samples_per_side;
    // lo and hi start from the first sample, so the scan begins at index 1.
    long count = (long)n * n;
    float lo = t->heights[0], hi = t->heights[0];
    for (long k = 1; k < count; k++) {
        if (t->heights[k] < lo) lo = t->heights[k];
        if (t->heights[k] > hi) hi = t->heights[k];
    }
    printf("folder:   %s\n", folder);
    printf("grid:     %d x %d samples, %d x %d tiles (size %d)\n", n, n, t->tiles_per_side,
           t->tiles_per_side, t->size_log2);
    printf("spacing:  %.4f ft (tiles %.4f ft)\n", (double)t->spacing, (double)t->tile_size);
    printf("extent:   %.2f ft x %.2f ft\n", (double)t->extent, (double)t->extent);
    printf("heights:  %.3f to %.3f ft (file range %.3f to %.3f ft)\n", (double)lo, (double)hi,
           (double)t->min_height, (double)t->max_height);
    printf("tiles:    %d\n", t->tile_count);
    // Cells per tile index, read from the tilemap. The share is cells over all grid cells: with 64
    // x 64 tiles (4096 cells), a tile on 1024 cells shows 25.00%.
    std::vector<long> used(TILE_MAX, 0);
    long cells = (long)t->tiles_per_side * t->tiles_per_side;
    for (long k = 0; k < cells; k++) used[t->tilemap[k]]++;
    printf("  tile  cells     share   friction  roll_resist  texture\n");
    for (int k = 0; k < t->tile_count; k++) {
        const Tile &tile = t->tiles[k];
        float r1, r2;
        // The table gives the values at rest (speed 0); probe shows them at several speeds.
        tile_roll_resist(&tile, 0, &r1, &r2);
        printf("  %4d  %8ld  %6.2f%%  %8.3f  %5.2f %5.2f  %s\n", k, used[k],
               100.0 * (double)used[k] / (double)cells, (double)tile_friction(&tile, 0), (double)r1,
               (double)r2, tile.name.c_str());
    }
    print_objects(track);
    return 0;
}

static int cmd_probe(const Terrain *t, float x, float z) {
    float h = terrain_height(t, x, z);
    Vec3 n = terrain_normal(t, x, z);
    // The normal is normalised here. The slope is the angle between it and straight up: a y share
    // of 1 gives 0 degrees.
    double len = std::sqrt((double)n.x * n.x + (double)n.y * n.y + (double)n.z * n.z);
    int index = terrain_tile_at(t, x, z);
    const Tile &tile = t->tiles[index];
    // A point outside the terrain is flagged but still probed.
    printf("point:    x %.3f z %.3f%s\n", (double)x, (double)z,
           x < 0 || z < 0 || x > t->extent || z > t->extent ? " (outside the terrain)" : "");
    printf("height:   %.4f ft\n", (double)h);
    printf("normal:   %.6f %.6f %.6f (slope %.2f degrees)\n", n.x / len, n.y / len, n.z / len,
           std::acos(n.y / len) * 180 / 3.14159265358979);
    printf("tile:     %d %s\n", index, tile.name.c_str());
    printf("friction:");
    static const float speeds[] = {0, 10, 30, 60};
    // Entries are separated by commas, and the last speed (60) ends the line.
    for (float s : speeds)
        printf(" %.3f at %g ft/s%s", (double)tile_friction(&tile, s), (double)s,
               s == speeds[3] ? "\n" : ",");
    printf("roll_resist:");
    for (float s : speeds) {
        float r1, r2;
        tile_roll_resist(&tile, s, &r1, &r2);
        printf(" %.2f %.2f at %g ft/s%s", (double)r1, (double)r2, (double)s,
               s == speeds[3] ? "\n" : ",");
    }
    return 0;
}

// The shading as the ground shows it (stored values are half the displayed brightness),
// of the whole terrain or of the samples inside the world rectangle box.
static int cmd_shading(const Terrain *t, const char *out, const float *box) {
    int n = t->samples_per_side;
    // Without a box the picture covers every sample. Box corners may come in either order; each
    // axis takes its smaller and larger value, scales by inv_spacing, truncates and clamps to
    // 0..n-1. With 2 ft spacing, x from 10 down to 3 gives i0 1 and i1 5, a width of 5.
    int i0 = 0, j0 = 0, i1 = n - 1, j1 = n - 1;
    if (box) {
        auto sample = [&](float v) {
            float f = v * t->inv_spacing;
            return f < 0 ? 0 : f > (float)(n - 1) ? n - 1 : (int)f;
        };
        i0 = sample(box[0] < box[2] ? box[0] : box[2]),
        i1 = sample(box[0] < box[2] ? box[2] : box[0]);
        j0 = sample(box[1] < box[3] ? box[1] : box[3]),
        j1 = sample(box[1] < box[3] ? box[3] : box[1]);
    }
    int w = i1 - i0 + 1, h = j1 - j0 + 1;
    unsigned char *rgb = (unsigned char *)xmalloc((size_t)w * h * 3);
    for (int j = 0; j < h; j++) {
        // Rows of the shading are n samples of 3 bytes each, so each picture row starts at row
        // j+j0, column i0.
        const unsigned char *src = t->shading + 3 * ((size_t)(j + j0) * n + i0);
        unsigned char *dst = rgb + 3 * (size_t)j * w;
        // Doubles each byte and caps it at 255: 127 becomes 254, while 128 and above become 255.
        for (int k = 0; k < 3 * w; k++) dst[k] = (unsigned char)(src[k] > 127 ? 255 : src[k] * 2);
    }
    int ok = write_png_rgb(out, rgb, w, h);
    // The buffer is freed whether or not the write succeeded.
    free(rgb);
    if (!ok) {
        fprintf(stderr, "skarvex-track: can't write '%s': %s\n", out, image_error());
        return 1;
    }
    printf("wrote %s (%d x %d)\n", out, w, h);
    return 0;
}

// The loaders' silent notes, counted with their console lines.
static void print_problem(const char *text) {
    g_problems++;
    fprintf(stderr, "%s\n", text);
}

// Loads the track as the game does and reports every problem the loaders meet: their own
// console lines and their notes (a record that ends its file, refused timing data). 1 on
// any problem.
static int cmd_check(Track *track, const char *folder) {
    // Only check installs the problem hook, and the count starts at zero, so it covers this load
    // alone.
    g_problems = 0;
    g_track_hooks.problem = print_problem;
    // A terrain that fails to load is reported as a failure without printing anything else.
    if (!load_track_folder(track, folder, 1)) {
        printf("check:    FAILED: the terrain did not load\n");
        return 1;
    }
    printf("timing:   %s\n", track->timing.checkpoint_count > 0 ? "enabled" : "disabled");
    print_objects(track);
    // The track is freed before the verdict; a single line posted or noted makes the exit status
    // 1.
    unload_track(track);
    printf("check:    %s (%d problem%s)\n", g_problems ? "FAILED" : "ok", g_problems,
           g_problems == 1 ? "" : "s");
    return g_problems ? 1 : 0;
}

int main(int argc, char **argv) {
    install_fatal_handlers();
    if (cli_answer_info(argc, argv, "skarvex-track", print_usage)) return 0;
    // Every command needs at least the command and the folder.
    if (argc < 3) return usage();
    const char *cmd = argv[1], *folder = argv[2];
    float x = 0, z = 0, box[4];
    if (strcmp(cmd, "info") == 0 || strcmp(cmd, "check") == 0) {
        if (argc != 3) return usage();
    } else if (strcmp(cmd, "probe") == 0) {
        if (argc != 5) return usage();
        if (!parse_coord(argv[3], &x) || !parse_coord(argv[4], &z)) return 1;
    } else if (strcmp(cmd, "shading") == 0) {
        // shading takes either just OUT.png or OUT.png and four coordinates; the box is parsed
        // only in the second form.
        if (argc != 4 && argc != 8) return usage();
        for (int k = 0; argc == 8 && k < 4; k++)
            if (!parse_coord(argv[4 + k], &box[k])) return 1;
    } else {
        return usage();
    }
    g_track_hooks.post = print_to_stderr;
    static Track track;
    // check does its own load, so its problem hook and counter are set up before the loaders run.
    if (strcmp(cmd, "check") == 0) return cmd_check(&track, folder);
    // The loader's own lines have already gone to standard error through the post hook, so only
    // the status is returned here.
    if (!load_track_folder(&track, folder, 1)) return 1;
    const Terrain *terrain = &track.terrain;
    int rc;
    if (strcmp(cmd, "info") == 0)
        rc = cmd_info(&track, folder);
    else if (strcmp(cmd, "probe") == 0)
        rc = cmd_probe(terrain, x, z);
    else
        rc = cmd_shading(terrain, argv[3], argc == 8 ? box : nullptr);
    // The command's status is kept in rc so the track can be unloaded before main returns it.
    unload_track(&track);
    return rc;
}
