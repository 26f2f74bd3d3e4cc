// Method choice, ground texture size, low-detail contents and shading-edit bookkeeping.
#include "render/terrain_setup.h"
#include "track/terrain.h"

#include <algorithm>

// Returns the method to use. *unknown is set for any request outside 1..3, which then falls back
// to 1. Method 2 is granted without checks; method 3 also needs has_fbo.
int ground_method_choice(int requested, int has_fbo, int *unknown) {
    *unknown = requested < 1 || requested > 3;
    if (requested == 2) return 2;
    if (requested == 3 && has_fbo) return 3;
    return 1;
}

const char *ground_method_line(int method) {
    switch (method) {
    case 2:
        return "Terrain texture rendering with CopyTexSubImage";
    case 3:
        return "Terrain texture rendering with framebuffer objects";
    default:
        return "Terrain texture rendering with TexSubImage";
    }
}

// Counts every block texture plus 16 textures per level. Each texture is RGB with a full mipmap
// chain; for size 64 that is (4096+1024+256+64+16+4+1)*3 = 16383 bytes.
long long ground_texture_bytes(int n, int size) {
    long long blocks = std::max(1, (1 << n) / TERRAIN_BLOCK_TILES);
    long long textures = blocks * blocks + 16 * TERRAIN_TEXTURE_LEVELS;
    long long per = 0; // RGB with every mipmap level
    for (long long s = size; s >= 1; s /= 2) per += s * s * 3;
    return textures * per;
}

// Clamps the request to 32..1024, then caps it at 256 unless method is 3. Example: a request of
// 2000 with method 1 becomes 1024, then 256.
int ground_texture_fit(int n, int requested, int method, int drawable_w, int drawable_h,
                       long long budget, int *halved) {
    int size = std::max(32, std::min(1024, requested));
    if (method != 3) size = std::min(size, 256);
    *halved = 0;
    while (size > 32 && ground_texture_bytes(n, size) > budget) size /= 2, ++*halved;
    if (method == 2)
        while (size > 32 && (size > drawable_w || size > drawable_h)) size /= 2;
    return size;
}

void low_detail_fill(const Terrain *t, const LowDetailLayout *layout, int i, int j,
                     unsigned char *rgb) {
    // Texel coordinates are clamped to 0..last, so textures at the edge repeat the border samples.
    int w = layout->side[(size_t)j], h = layout->side[(size_t)i], last = t->samples_per_side - 1;
    for (int y = 0; y < h; y++) {
        int z = std::max(0, std::min(last, low_detail_start(i) + y));
        for (int x = 0; x < w; x++) {
            int sx = std::max(0, std::min(last, low_detail_start(j) + x));
            const unsigned char *p = t->shading + ((size_t)z * t->samples_per_side + sx) * 3;
            unsigned char *d = rgb + ((size_t)y * w + x) * 3;
            d[0] = p[0], d[1] = p[1], d[2] = p[2];
        }
    }
}

// Range of low-detail indices whose textures hold any sample of [a, b].
static void covering(const LowDetailLayout *layout, int a, int b, int *first, int *last) {
    *first = layout->count, *last = -1;
    // When no texture overlaps [a, b], first stays count and last stays -1, so the caller's loops
    // do nothing.
    for (int j = 0; j < layout->count; j++) {
        int start = low_detail_start(j), end = start + layout->side[(size_t)j] - 1;
        if (end < a || start > b) continue;
        *first = std::min(*first, j), *last = std::max(*last, j);
    }
}

void shading_mark(ShadingDirt *dirt, const LowDetailLayout *layout, TerrainWindows *w, int method,
                  int x0, int z0, int x1, int z1) {
    if (method == 1 || layout->count == 0) {
        windows_mark(w, x0, z0, x1, z1);
        return;
    }
    // Resizing keeps existing flags and adds zeroed ones, so the array is sized on first use.
    dirt->dirty.resize((size_t)(layout->count * layout->count), 0);
    int j0, j1, i0, i1;
    covering(layout, x0, x1, &j0, &j1);
    covering(layout, z0, z1, &i0, &i1);
    for (int i = i0; i <= i1; i++)
        for (int j = j0; j <= j1; j++) dirt->dirty[(size_t)(i * layout->count + j)] = 1;
}

int shading_next_dirty(ShadingDirt *dirt, const LowDetailLayout *layout, TerrainWindows *w) {
    int total = layout->count * layout->count;
    if ((int)dirt->dirty.size() != total) dirt->dirty.resize((size_t)total, 0);
    // Starting at next makes repeated calls rotate through the dirty textures. Example: with total
    // 4, next 3 and only index 1 dirty, it visits 3, 0, 1, returns 1 and sets next to 2. With
    // total 0 the loop is skipped, so % never sees zero.
    for (int k = 0; k < total; k++) {
        int index = (dirt->next + k) % total;
        if (!dirt->dirty[(size_t)index]) continue;
        dirt->dirty[(size_t)index] = 0;
        dirt->next = (index + 1) % total;
        int i = index / layout->count, j = index % layout->count;
        windows_mark(w, low_detail_start(j), low_detail_start(i),
                     low_detail_start(j) + layout->side[(size_t)j] - 1,
                     low_detail_start(i) + layout->side[(size_t)i] - 1);
        return index;
    }
    return -1;
}
