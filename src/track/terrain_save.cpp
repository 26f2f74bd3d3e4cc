// The track editor's terrain writers: height header and 16-bit height image, both shading
// images and the tile map, all replaced together.
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "image/image.h"
#include "platform/fatal.h"
#include "track/terrain.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the header line "size_log2 spacing min max" after scanning every sample for the extremes.
// It reads heights[0] before the scan, so the grid needs at least one sample. Through lo and hi it
// returns the range that the height image must be quantised against.
int terrain_write_hf(const Terrain *t, AtomicFile *af, float *lo, float *hi) {
    long count = (long)t->samples_per_side * t->samples_per_side;
    float mn = t->heights[0], mx = t->heights[0];
    for (long k = 1; k < count; k++) {
        if (t->heights[k] < mn) mn = t->heights[k];
        if (t->heights[k] > mx) mx = t->heights[k];
    }
    char header[256];
    snprintf(header, sizeof header, "%d %f %f %f\n", t->size_log2, (double)t->spacing, (double)mn,
             (double)mx);
    // The image is quantised against the range exactly as the reader will see it, after
    // the header's six decimals.
    float a;
    // The spacing goes into a and is dropped; only the reparsed min and max leave this function.
    // If the header cannot be read back, the file is marked failed and nothing is written.
    if (sscanf(header, "%*d %f %f %f", &a, lo, hi) != 3) {
        af->failed = 1;
        return 0;
    }
    return atomic_puts(af, header);
}

int terrain_write_height_png(const Terrain *t, AtomicFile *af, float lo, float hi) {
    long count = (long)t->samples_per_side * t->samples_per_side;
    uint16_t *samples = (uint16_t *)xmalloc(sizeof(uint16_t) * (size_t)count);
    // For example, with lo 10, hi 20 and a height of 15, v = 0.5 * 65535 + 0.5 = 32768, so the
    // sample stores 32768; results outside 0..65535 are clamped.
    double range = (double)hi - lo;
    for (long k = 0; k < count; k++) {
        // Flat ground has no range to divide by: every sample is the minimum.
        double v = range > 0 ? ((double)t->heights[k] - lo) / range * 65535 + 0.5 : 0;
        samples[k] = (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : (int)v);
    }
    int ok = image_write_png_to(af, samples, t->samples_per_side, t->samples_per_side,
                                IMAGE_GREY16, nullptr, 1);
    free(samples);
    return ok;
}

// Writes a binary PPM header and then the shading bytes. With doubled set, each byte is doubled
// and saturates at 255: 100 becomes 200, and anything above 127 becomes 255.
int terrain_write_shading(const Terrain *t, AtomicFile *af, int doubled) {
    int n = t->samples_per_side;
    size_t bytes = (size_t)n * n * 3;
    int ok = atomic_printf(af, "P6\n%d %d\n255\n", n, n);
    if (!doubled) {
        ok = ok && atomic_write(af, t->shading, bytes);
    } else {
        unsigned char *row = (unsigned char *)xmalloc((size_t)n * 3);
        // Stops at the first row that fails to write, and that failure is returned.
        for (int j = 0; ok && j < n; j++) {
            const unsigned char *src = t->shading + (size_t)j * n * 3;
            for (int k = 0; k < n * 3; k++)
                row[k] = (unsigned char)(src[k] > 127 ? 255 : src[k] * 2);
            ok = atomic_write(af, row, (size_t)n * 3);
        }
        free(row);
    }
    return ok;
}

int terrain_write_tilemap(const Terrain *t, AtomicFile *af) {
    size_t cells = (size_t)t->tiles_per_side * t->tiles_per_side;
    return atomic_write(af, t->tilemap, cells);
}

// Opens the five files in a fixed order, and the header must come first because it fills lo and hi
// for the height image. After a failure the remaining files are still opened in the set, but the
// short-circuit skips writing them. Any failure marks the whole set failed.
int terrain_save_into(const Terrain *t, const char *folder, AtomicSet *set) {
    std::string base = std::string(folder) + "/";
    float lo = 0, hi = 0;
    AtomicFile *af = atomic_set_open(set, (base + "terrain.hf").c_str());
    int ok = af && terrain_write_hf(t, af, &lo, &hi);
    af = atomic_set_open(set, (base + "terrain.png").c_str());
    ok = ok && af && terrain_write_height_png(t, af, lo, hi);
    af = atomic_set_open(set, (base + "shadingx2.ppm").c_str());
    ok = ok && af && terrain_write_shading(t, af, 0);
    af = atomic_set_open(set, (base + "shading.ppm").c_str());
    ok = ok && af && terrain_write_shading(t, af, 1);
    af = atomic_set_open(set, (base + "tilemap").c_str());
    ok = ok && af && terrain_write_tilemap(t, af);
    if (!ok) set->failed = 1;
    return ok;
}

// The files are replaced together or not at all: any writer failure aborts the set, and otherwise
// the result is the commit's.
int terrain_save(const Terrain *t, const char *folder) {
    AtomicSet set;
    if (!terrain_save_into(t, folder, &set)) {
        atomic_set_abort(&set);
        return 0;
    }
    return atomic_set_commit(&set);
}
