// Texture manager figures: decode speed of one 1024 x 1024 picture as PNG, J7 and PPM
// (ratios to PPM), mip chain cost per texel, cache lookups among 1000 rows, texture_create
// against a bare level-0 upload, and the start track's texture set loaded cold and warm.
// With a display (Xvfb) the uploads go to Mesa; without one to no-op entry points.
#include "data/vfile.h"
#include "image/image.h"
#include "platform/window.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

// Seconds on the steady clock as a double. Only differences between two calls are used.
static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The upper middle after sorting; for 9 runs, the 5th.
    return v[v.size() / 2];
}

// Median seconds of runs calls of f.
static double time_runs(int runs, const std::function<void()> &f) {
    std::vector<double> t;
    for (int k = 0; k < runs; k++) {
        double a = now();
        f();
        t.push_back(now() - a);
    }
    return median(t);
}

// No-op entry points for a machine without a display.
static GLuint g_next = 1;
static void APIENTRY n_gen(GLsizei n, GLuint *t) {
    for (GLsizei k = 0; k < n; k++) t[k] = g_next++;
}
static void APIENTRY n_del(GLsizei, const GLuint *) {}
static void APIENTRY n_bind(GLenum, GLuint) {}
static void APIENTRY n_parami(GLenum, GLenum, GLint) {}
static void APIENTRY n_paramfv(GLenum, GLenum, const GLfloat *) {}
static GLenum APIENTRY n_error() {
    return GL_NO_ERROR;
}
static void APIENTRY n_image(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                             const GLvoid *) {}
static void APIENTRY n_sub(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                           const GLvoid *) {}

// Uses a real GL context when DISPLAY is set and both the window and feature detection succeed.
// Otherwise it fills a fresh GlApi with only the texture entry points the bench calls, each a stub
// that does nothing.
static const char *use_gl() {
    if (getenv("DISPLAY") && window_create_gl("bench", 64, 64, 24, 0, 16, 0, 0) &&
        gl_detect_features())
        return g_gl_caps.renderer;
    gl = GlApi();
    // Marks the table as loaded so the texture manager will call the stubs.
    gl.loaded = 1;
    gl.GenTextures = n_gen;
    gl.DeleteTextures = n_del;
    gl.BindTexture = n_bind;
    gl.TexParameteri = n_parami;
    gl.TexParameterfv = n_paramfv;
    gl.GetError = n_error;
    gl.TexImage2D = n_image;
    gl.TexSubImage2D = n_sub;
    return "no-op entry points (no display)";
}

// A 1024 x 1024 RGB picture with smooth shading and grain, like the generated ground.
static std::vector<unsigned char> picture(int n) {
    std::vector<unsigned char> px((size_t)n * n * 3);
    unsigned s = 1;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // A linear congruential generator with a fixed seed, so every run makes the same
            // picture.
            s = s * 1103515245u + 12345u;
            // The top 4 bits give 0..15, so grain runs from -8 to 7.
            int grain = (int)(s >> 28) - 8;
            for (int c = 0; c < 3; c++) {
                // Each channel's sine is shifted by c. The values stay within 128 ± 60 ± 8, that
                // is 60 to 195, so the clamp below never takes effect for this formula.
                double v = 128 + 60 * std::sin(x * 0.02 + c) * std::cos(y * 0.03) + grain;
                px[((size_t)y * n + x) * 3 + c] = (unsigned char)std::min(255.0, std::max(0.0, v));
            }
        }
    return px;
}

int main() {
    const char *renderer = use_gl();
    printf("Uploads to: %s\n\n", renderer);
    // mkdtemp replaces the XXXXXX in dir in place, and the later paths build on it.
    char dir[] = "/tmp/sk_bench_tex_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const int n = 1024;
    std::vector<unsigned char> rgb = picture(n);
    std::vector<unsigned char> rgba((size_t)n * n * 4);
    // The RGBA copy, with opaque alpha, feeds the J7 writer and the RGBA mip test.
    for (size_t k = 0; k < (size_t)n * n; k++) {
        memcpy(&rgba[k * 4], &rgb[k * 3], 3);
        rgba[k * 4 + 3] = 255;
    }
    std::string png = std::string(dir) + "/p.png", j7 = std::string(dir) + "/p.j7",
                ppm = std::string(dir) + "/p.ppm";
    write_png_rgb(png.c_str(), rgb.data(), n, n);
    VFile *vf = vfile_open(j7.c_str(), "wb");
    write_j_image(vf, rgba.data(), n, n, 4);
    vfile_close(vf);
    vf = vfile_open(ppm.c_str(), "wb");
    // The PPM header gives the format, 1024 1024 and maxval 255, followed by raw RGB bytes.
    vfile_printf(vf, "P6\n%d %d\n255\n", n, n);
    vfile_write(vf, rgb.data(), rgb.size());
    vfile_close(vf);

    struct Format {
        const char *name;
        std::string path;
        int (*read)(VFile *, Image *);
        double seconds;
    } formats[] = {{"PPM", ppm, read_ppm, 0},
                   {"PNG", png, read_png_rgb, 0},
                   {"J7", j7, [](VFile *v, Image *o) { return read_j_image(v, 4, o); }, 0}};
    for (Format &f : formats) {
        f.seconds = time_runs(9, [&] {
            VFile *m = vfile_open(f.path.c_str(), "rb");
            Image img;
            // A failed decode aborts the whole bench rather than timing a partial read.
            if (!f.read(m, &img)) abort();
            image_free(&img);
            vfile_close(m);
        });
    }
    printf("Decoding a 1024 x 1024 picture from a (cached) file, median of 9\n");
    printf("  %-4s %9s %10s %12s\n", "", "ms", "MB/s out", "time / PPM");
    for (const Format &f : formats) {
        // Bytes decoded: J7 is read as RGBA, so 4 bytes a pixel, and the rest as RGB, so 3. For
        // 1024 x 1024 RGB that is about 3.15 MB.
        double mb = (double)n * n * (strcmp(f.name, "J7") == 0 ? 4 : 3) / 1e6;
        printf("  %-4s %9.2f %10.1f %12.2f\n", f.name, f.seconds * 1e3, mb / f.seconds,
               f.seconds / formats[0].seconds);
    }

    // Sized for the whole chain with level 0 copied in. All 9 runs build over the same buffer.
    std::vector<unsigned char> chain(mip_chain_bytes(n, n, 4));
    memcpy(chain.data(), rgba.data(), rgba.size());
    double mip4 = time_runs(9, [&] { mip_chain_build(chain.data(), n, n, 4, 0); });
    std::vector<unsigned char> chain3(mip_chain_bytes(n, n, 3));
    memcpy(chain3.data(), rgb.data(), rgb.size());
    double mip3 = time_runs(9, [&] { mip_chain_build(chain3.data(), n, n, 3, 0); });
    // Seconds times 1e9 divided by 1,048,576 level-0 texels.
    printf("\nMip chain of 1024 x 1024, ns per level-0 texel, median of 9: RGB %.2f, RGBA %.2f\n",
           mip3 * 1e9 / (n * n), mip4 * 1e9 / (n * n));

    // 1000 cached rows, looked up by exact path (the last row is the slowest).
    texture_manager_reset();
    // 1000 tiny 2 x 2 grey PPM files, each loaded once so the manager holds one row per file.
    const unsigned char grey[3] = {90, 90, 90};
    for (int k = 0; k < 1000; k++) {
        std::string p = std::string(dir) + "/t" + std::to_string(k) + ".ppm";
        FILE *f = fopen(p.c_str(), "wb");
        fprintf(f, "P6\n2 2\n255\n");
        for (int i = 0; i < 4; i++) fwrite(grey, 1, 3, f);
        fclose(f);
        texture_load(p.c_str());
    }
    std::string first = std::string(dir) + "/t0.ppm", last = std::string(dir) + "/t999.ppm";
    const int lookups = 10000;
    // 10,000 lookups of the same path per run; the per-lookup figure divides by that count.
    double hit_first = time_runs(9, [&] {
        for (int k = 0; k < lookups; k++) texture_load(first.c_str());
    });
    double hit_last = time_runs(9, [&] {
        for (int k = 0; k < lookups; k++) texture_load(last.c_str());
    });
    printf("\nCache lookups among 1000 rows, ns per lookup, median of 9: first row %.0f, last row "
           "%.0f\n",
           hit_first * 1e9 / lookups, hit_last * 1e9 / lookups);

    // texture_create against a bare level-0 upload of the same 1024 x 1024 picture.
    mip_chain_build(chain3.data(), n, n, 3, 0);
    double create = time_runs(9, [&] {
        unsigned t = texture_create(chain3.data(), n, n, 3, 0, 0, 0);
        // Deleting each texture keeps the 9 runs from piling textures up.
        texture_delete(t);
    });
    double bare = time_runs(9, [&] {
        GLuint t;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        // Internal format 3 is the old component-count form for RGB.
        gl.TexImage2D(GL_TEXTURE_2D, 0, 3, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, chain3.data());
        gl.DeleteTextures(1, &t);
    });
    double bare_chain = time_runs(9, [&] {
        GLuint t;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        // The picture is square, so each level's width also serves as its height.
        for (int k = 0; k < mip_level_count(n, n); k++) {
            int w = mip_level_width(n, k);
            gl.TexImage2D(GL_TEXTURE_2D, k, 3, w, w, 0, GL_RGB, GL_UNSIGNED_BYTE,
                          chain3.data() + mip_level_offset(n, n, 3, k));
        }
        gl.DeleteTextures(1, &t);
    });
    printf("\ntexture_create of 1024 x 1024 RGB with its chain: %.2f ms; bare level-0 upload: "
           "%.2f ms (ratio %.2f); bare upload of every level: %.2f ms (ratio %.2f)\n",
           create * 1e3, bare * 1e3, create / bare, bare_chain * 1e3, create / bare_chain);

    // The start track's pictures and the ground tiles, from the generated data.
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    // What loading rabbithill asks the texture manager for: the objects', sky's and flares'
    // requests (recorded while no renderer is attached) and the surface table's tiles.
    std::vector<std::string> set;
    {
        static Track track;
        // Clears the recorded paths so the set holds only what this load asks for.
        track_clear_requested_paths();
        g_track_hooks.post = [](const char *) {};
        if (!load_track_folder(&track, "rabbithill", 2)) {
            fprintf(stderr, "bench_texture: can't load rabbithill from %s\n", SK_GAME_DIR);
            return 1;
        }
        for (const char *p : track_requested_paths()) set.push_back(p);
        for (int k = 0; k < track.terrain.tile_count; k++)
            set.push_back(track.terrain.tiles[k].name);
        unload_track(&track);
        std::sort(set.begin(), set.end());
        // A path can be both requested and a tile name, so sorting and unique leave each path
        // once.
        set.erase(std::unique(set.begin(), set.end()), set.end());
    }
    std::vector<double> cold, warm;
    for (int run = 0; run < 5; run++) {
        // After the reset, the first pass loads every path from scratch ("cold"); the second asks
        // for the same paths again ("warm").
        texture_manager_reset();
        double a = now();
        for (const std::string &p : set) texture_load(p.c_str());
        cold.push_back(now() - a);
        a = now();
        for (const std::string &p : set) texture_load(p.c_str());
        warm.push_back(now() - a);
    }
    printf("\nrabbithill's texture set (%zu paths), median of 5: cold %.1f ms, warm %.3f ms\n",
           set.size(), median(cold) * 1e3, median(warm) * 1e3);
    // Empties the manager before the temporary directory is removed. A non-zero status from rm
    // turns into exit code 1.
    texture_manager_reset();
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return 0;
}
