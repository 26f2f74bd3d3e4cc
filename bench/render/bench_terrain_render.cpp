// Benchmarks of the terrain renderer's plain-C++ side on rabbithill: the error pass against
// the rest of the terrain load, a ride along the course (mesh size, level textures per
// frame, fallbacks, time split), software composition per level texture, texture memory.
#include "data/vfile.h"
#include "render/terrain_compose.h"
#include "render/terrain_lod.h"
#include "render/terrain_setup.h"
#include "render/terrain_windows.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "course_path.h"
#include "image/image.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;
double since_ms(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
// Takes a copy, sorts it and returns the upper middle for even counts (element 2 of 4). An empty
// vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Discards the track's messages.
void quiet(const char *) {}

// Tile and decal pixels for the software method, straight from the image readers; kept
// for the whole run like the image cache would.
std::map<std::string, Image> g_images;
// On a miss it reads the file as PNG, converts it to the requested components, builds its mip
// chain and stores it. A failed open or decode caches nothing and returns 0, so the next call
// tries again. The returned pointer refers to the map's stored Image.
int load_pixels(const char *path, unsigned char **pixels, int *w, int *h, int components) {
    std::string key = std::string(path) + "#" + std::to_string(components);
    auto it = g_images.find(key);
    if (it == g_images.end()) {
        VFile *vf = vfile_open(path, "rb");
        if (!vf) return 0;
        Image img;
        image_init(&img);
        int ok = read_png_rgb(vf, &img);
        vfile_close(vf);
        if (!ok) return 0;
        image_convert(&img, components);
        image_build_chain(&img);
        it = g_images.emplace(key, img).first;
    }
    *pixels = it->second.pixels, *w = it->second.width, *h = it->second.height;
    return 1;
}
// Like start-up's hook: RGBA for tiles and decals alike.
int load_rgba(const char *path, unsigned char **pixels, int *w, int *h) {
    return load_pixels(path, pixels, w, h, 4);
}

// The state behind TerrainComposer's user pointer: the terrain and texture size to compose at, a
// reused output buffer, and the accumulated time and call count.
struct Composer {
    const Terrain *t;
    int size;
    std::vector<unsigned char> buffer;
    double ms = 0;
    int count = 0;
};
// Resizes the buffer to the full chain for the size, composes the tiles starting at tile (x0, z0)
// into level 0, then fills the mip levels.
void compose(void *user, int, int x0, int z0, int tiles) {
    Composer *c = (Composer *)user;
    auto start = Clock::now();
    c->buffer.resize((size_t)ground_chain_bytes(c->size));
    compose_ground(c->t, x0, z0, tiles, c->size, c->buffer.data());
    ground_mip_chain(c->buffer.data(), c->size);
    c->ms += since_ms(start);
    c->count++;
}

} // namespace

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    g_track_hooks.post = quiet;
    g_track_hooks.image_load = load_rgba;
    static Terrain t;
    const float detail = 0.125f / 70; // the default "ground_detail"

    // 1. The error pass against the rest of the load (which has no renderer attached).
    std::vector<double> load_ms, pass_ms;
    TerrainLod lod;
    // Five full loads give medians. Runs 0 to 3 are released, so after the loop t stays loaded
    // from run 4 for the later sections, and lod holds run 4's error pass.
    for (int run = 0; run < 5; run++) {
        auto start = Clock::now();
        // Method 1 is the software method, matching the composer used in section 2.
        if (!terrain_load(&t, "@rabbithill", 1)) {
            fprintf(stderr, "bench_terrain_render: can't load rabbithill from %s\n", SK_GAME_DIR);
            return 1;
        }
        load_ms.push_back(since_ms(start));
        start = Clock::now();
        // The error pass is timed apart from terrain_load: lod_init plus lod_pass_run on the
        // loaded heights.
        lod_init(&lod, t.size_log2, t.spacing, detail, t.heights);
        lod_pass_run(&lod, -1);
        pass_ms.push_back(since_ms(start));
        if (run < 4) terrain_release(&t);
    }
    printf("rabbithill n = %d: error pass %.1f ms, rest of terrain_load %.1f ms, ratio %.2f "
           "(medians of 5)\n",
           t.size_log2, median(pass_ms), median(load_ms), median(pass_ms) / median(load_ms));
    {
        // N = (2 << 11) + 1 = 4097 samples a side, about 16.8 million floats.
        int n = 11, N = (2 << n) + 1;
        std::vector<float> h((size_t)N * N);
        for (int j = 0; j < N; j++)
            for (int i = 0; i < N; i++)
                h[(size_t)i + (size_t)j * N] = 20 * std::sin(i * 0.01f) * std::cos(j * 0.013f);
        TerrainLod big;
        auto start = Clock::now();
        lod_init(&big, n, 1.25f, detail, h.data());
        lod_pass_run(&big, -1);
        printf("n = 11 synthetic field: error pass %.1f ms\n", since_ms(start));
    }

    // The tiles' average colours (their 1 x 1 mip level): composition multiplies them by
    // shading / 128, so tiles near grey 128 let the shading's colour show.
    for (int k = 0; k < t.tile_count; k++) {
        const Tile &tile = t.tiles[k];
        if (!tile.pixels) continue;
        // Walks the RGBA mip chain, adding each level's w * h * 4 bytes, to find the 1 x 1 level.
        // For example, for 4 x 2 the levels sit at offsets 0 (4 x 2), 32 (2 x 1) and 40 (1 x 1).
        int levels = 1, w = tile.width, h = tile.height;
        size_t offset = 0;
        while (w > 1 || h > 1) {
            offset += (size_t)w * h * 4;
            w = std::max(1, w / 2), h = std::max(1, h / 2), levels++;
        }
        // This relies on the tiles holding RGBA chains, as load_rgba delivered them.
        const unsigned char *p = tile.pixels + offset;
        printf("tile %d %s: %dx%d, average colour (%d, %d, %d)\n", k, tile.name.c_str(), tile.width,
               tile.height, p[0], p[1], p[2]);
    }

    // 2. A ride along the course: 4 ft above the centreline, 1 ft a frame, 2,000 ft after
    // 200 ft of warm-up; software composition at the default size (T = 64, F = 1).
    for (int size : {64, 256}) {
        TerrainWindows windows;
        windows_init(&windows, t.size_log2);
        Composer composer{&t, size, {}, 0, 0};
        TerrainComposer c{&composer, compose};
        TerrainMesh mesh;
        std::vector<double> tris, update_ms, mesh_ms;
        int renders_max = 0, fallback_frames = 0;
        double fallbacks = 0;
        for (int frame = -200; frame < 2000; frame++) {
            double x, z, dx, dz;
            course_at(frame + 200.0, &x, &z, &dx, &dz);
            float cam[3] = {(float)x, terrain_height(&t, (float)x, (float)z) + 4, (float)z};
            float view[3] = {(float)dx * 0.97f, -0.24f, (float)dz * 0.97f};
            int cell[2];
            lod_camera_cell(&lod, cam, cell);
            auto start = Clock::now();
            // Returns how many level textures were rendered this frame. The compose callback runs
            // inside this call, so u includes the software composition.
            int renders = windows_update(&windows, cell, 1, &c);
            double u = since_ms(start);
            start = Clock::now();
            // Refines and emits the mesh for this camera, then orders it into batches. This is the
            // "mesh" time, kept apart from the texture update.
            lod_refine(&lod, cam, cell);
            lod_emit(&lod, &windows, 1, cam, view, cell, t.min_height, t.max_height, &mesh);
            std::vector<int> order;
            mesh_batches(&mesh, &order);
            double m = since_ms(start);
            if (frame < 0) continue;
            int count = 0;
            // A fan of count vertices holds count - 2 triangles; for example, 6 vertices make 4.
            for (const MeshFan &fan : mesh.fans) count += fan.count - 2;
            tris.push_back(count);
            update_ms.push_back(u);
            mesh_ms.push_back(m);
            renders_max = std::max(renders_max, renders);
            fallbacks += mesh.fallbacks;
            fallback_frames += mesh.fallbacks > 0;
        }
        double sum_u = 0, sum_m = 0, sum_t = 0;
        for (size_t k = 0; k < tris.size(); k++)
            sum_u += update_ms[k], sum_m += mesh_ms[k], sum_t += tris[k];
        printf(
            "ride T = %d: triangles per frame mean %.0f max %.0f; level textures per frame max %d; "
            "fallback fans mean %.2f (%d of %zu frames); update %.3f ms median %.3f ms max, "
            "mesh %.3f ms median; update share %.0f%% of the plain-C++ frame\n",
            size, sum_t / tris.size(), *std::max_element(tris.begin(), tris.end()), renders_max,
            fallbacks / tris.size(), fallback_frames, tris.size(), median(update_ms),
            *std::max_element(update_ms.begin(), update_ms.end()), median(mesh_ms),
            100 * sum_u / (sum_u + sum_m));
    }

    // 3. Software composition per level texture, and the baseline of a flat fill.
    for (int size : {64, 256}) {
        std::vector<unsigned char> buffer((size_t)ground_chain_bytes(size));
        for (int level : {0, 3, 5, 6}) {
            // Levels 0, 3 and 5 compose 1, 8 and 32 tiles a side. 1 << 6 is also 64, so level 6
            // only changes the label to "block".
            int tiles = level == 6 ? 64 : 1 << level;
            std::vector<double> us;
            // The origin moves with k, so each of the 21 runs composes a different area. The
            // median is the 11th time.
            for (int k = 0; k < 21; k++) {
                auto start = Clock::now();
                compose_ground(&t, 100 + k, 120, tiles, size, buffer.data());
                ground_mip_chain(buffer.data(), size);
                // Milliseconds times 1000 gives microseconds.
                us.push_back(since_ms(start) * 1000);
            }
            printf("method 1 compose T = %d, %s %d: %.0f us median\n", size,
                   level == 6 ? "block" : "level", level, median(us));
        }
        std::vector<double> fill;
        for (int k = 0; k < 21; k++) {
            auto start = Clock::now();
            // A different fill byte each run.
            std::fill(buffer.begin(), buffer.end(), (unsigned char)k);
            fill.push_back(since_ms(start) * 1000);
        }
        printf("baseline fill of the T = %d buffer with mipmaps: %.1f us median\n", size,
               median(fill));
    }

    // 4. Texture memory per kind at the default size and at 256.
    LowDetailLayout layout;
    low_detail_layout(t.size_log2, &layout);
    long long low = 0;
    for (int i = 0; i < layout.count; i++)
        for (int j = 0; j < layout.count; j++)
            low += (long long)layout.side[(size_t)i] * layout.side[(size_t)j] * 4; // RGB + mipmaps
    for (int size : {64, 256}) {
        long long per = ground_chain_bytes(size);
        // One block per 64 tiles a side, at least 1. For example, 128 tiles a side gives 2 x 2 = 4
        // blocks.
        int blocks = std::max(1, t.tiles_per_side / 64);
        // The level-texture figure assumes a fixed count of 96 textures of the chain's size.
        printf("texture memory T = %d: blocks %d x %.2f MiB = %.2f MiB, level textures 96 x = "
               "%.2f MiB; low-detail (methods 2, 3) %dx%d = %.2f MiB\n",
               size, blocks * blocks, per / 1048576.0, blocks * blocks * per / 1048576.0,
               96 * per / 1048576.0, layout.count, layout.count, low / 1048576.0);
    }
    terrain_release(&t);
    return 0;
}
