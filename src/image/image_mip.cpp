// Mip chains in one buffer: building them, cutting custom levels out of an image, the
// power-of-two resampling and the levels the texture detail drops.
#include "platform/fatal.h"
#include "image/image.h"

#include <cstdlib>
#include <cstring>

// For example, width 100 gives 12 at level 3, and 1 from level 7 on, where the shift reaches 0.
int mip_level_width(int width, int level) {
    int w = width >> level;
    return w < 1 ? 1 : w;
}

// Counts until both sides reach 1, with a side at 1 staying there. For example, 256 x 64 gives 9
// levels, because the width needs 8 halvings.
int mip_level_count(int width, int height) {
    int n = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
        n++;
    }
    return n;
}

// Adds up the sizes of the levels before level. For example, 4 x 4 x 3 at level 2 gives 48 + 12 =
// 60.
unsigned long mip_level_offset(int width, int height, int components, int level) {
    unsigned long off = 0;
    for (int k = 0; k < level; k++)
        off += (unsigned long)mip_level_width(width, k) * mip_level_width(height, k) * components;
    return off;
}

unsigned long mip_chain_bytes(int width, int height, int components) {
    if (!image_checked_size(width, height, components, 8)) return 0;
    // The offset just past the last level is the size of the whole chain.
    return mip_level_offset(width, height, components, mip_level_count(width, height));
}

// One level from the one above: blocks of 2 x 2 texels, or 2 x 1 / 1 x 2 once a side is 1.
static void mip_halve(const unsigned char *src, int sw, int sh, unsigned char *dst, int c,
                      int max_alpha) {
    // Odd sides round down, so the last row or column of an odd-sized level is not sampled.
    int dw = sw > 1 ? sw >> 1 : 1, dh = sh > 1 ? sh >> 1 : 1;
    int nx = sw > 1 ? 2 : 1, ny = sh > 1 ? 2 : 1;
    // The block size is 4, 2 or 1, so dividing by it is a shift; sums truncate.
    int n = nx * ny, shift = n == 4 ? 2 : n == 2 ? 1 : 0;
    const unsigned char *t[4];
    for (int y = 0; y < dh; y++) {
        for (int x = 0; x < dw; x++) {
            int m = 0;
            for (int j = 0; j < ny; j++)
                for (int i = 0; i < nx; i++)
                    t[m++] = src + ((size_t)(y * ny + j) * sw + (size_t)(x * nx + i)) * c;
            unsigned char *d = dst + ((size_t)y * dw + x) * c;
            if (c != 4) {
                for (int k = 0; k < c; k++) {
                    int s = 0;
                    for (int q = 0; q < n; q++) s += t[q][k];
                    d[k] = (unsigned char)(s >> shift);
                }
                continue;
            }
            int asum = 0, amax = 0;
            for (int q = 0; q < n; q++) {
                asum += t[q][3];
                if (t[q][3] > amax) amax = t[q][3];
            }
            for (int k = 0; k < 3; k++) {
                int s = 0, ws = 0;
                for (int q = 0; q < n; q++) {
                    s += t[q][k];
                    ws += t[q][k] * t[q][3];
                }
                // Fully clear or fully opaque blocks average plainly; others let the
                // visible texels carry the colour, so clear texels do not darken edges.
                d[k] = (unsigned char)(asum == 0 || asum == n * 255 ? s >> shift : ws / asum);
            }
            d[3] = (unsigned char)(max_alpha ? amax : asum >> shift);
        }
    }
}

// Each level is written straight after the one it is made from, so chain must hold mip_chain_bytes
// of the level-0 size with level 0 already in place.
void mip_chain_build(unsigned char *chain, int width, int height, int components, int max_alpha) {
    int levels = mip_level_count(width, height);
    unsigned char *src = chain;
    for (int k = 0; k + 1 < levels; k++) {
        int sw = mip_level_width(width, k), sh = mip_level_width(height, k);
        unsigned char *dst = src + (size_t)sw * sh * components;
        mip_halve(src, sw, sh, dst, components, max_alpha);
        src = dst;
    }
}

// Where each level of a custom image lies: below the previous level while there is room,
// else to its right. 0 when some level would reach outside the image.
static int custom_layout(int width, int height, int h0, int levels, int *xs, int *ys) {
    xs[0] = ys[0] = 0;
    for (int k = 1; k < levels; k++) {
        int pw = mip_level_width(width, k - 1), ph = mip_level_width(h0, k - 1);
        int w = mip_level_width(width, k), h = mip_level_width(h0, k);
        // For example, W = 8, H = 12, h0 = 8: level 1 (4 x 4) goes below at (0,8), level 2 (2 x 2)
        // does not fit below and goes right at (4,8), and level 3 goes at (4,10).
        if (ys[k - 1] + ph + h <= height) {
            xs[k] = xs[k - 1];
            ys[k] = ys[k - 1] + ph;
        } else {
            xs[k] = xs[k - 1] + pw;
            ys[k] = ys[k - 1];
        }
        if (xs[k] + w > width || ys[k] + h > height) return 0;
    }
    return 1;
}

int image_build_chain(Image *img) {
    const int c = img->components, W = img->width, H = img->height;
    int ok = 1;
    if (img->mip_custom) {
        // Level 0 takes the top two thirds of the image, and the smaller levels are packed in the
        // bottom third.
        int h0 = H * 2 / 3;
        int xs[32], ys[32];
        int levels = h0 > 0 ? mip_level_count(W, h0) : 0;
        // H * 2 must divide by 3 exactly, the level count must fit the 32 slots of xs and ys, and
        // every level must fit inside the image.
        if (H * 2 % 3 == 0 && h0 > 0 && levels <= 32 && custom_layout(W, H, h0, levels, xs, ys)) {
            unsigned char *chain = (unsigned char *)xmalloc(mip_chain_bytes(W, h0, c));
            unsigned char *dst = chain;
            for (int k = 0; k < levels; k++) {
                int w = mip_level_width(W, k), h = mip_level_width(h0, k);
                for (int y = 0; y < h; y++) {
                    // Each level's rows are copied out of the full image into the packed chain,
                    // one level after another.
                    memcpy(dst, img->pixels + ((size_t)(ys[k] + y) * W + xs[k]) * c, (size_t)w * c);
                    dst += (size_t)w * c;
                }
            }
            free(img->pixels);
            img->pixels = chain;
            img->height = h0;
            img->chain = 1;
            return 1;
        }
        ok = 0;
    }
    // Other images, and custom ones whose layout failed, treat the whole image as level 0 and grow
    // the buffer to hold the chain.
    unsigned long bytes = mip_chain_bytes(W, H, c);
    img->pixels = (unsigned char *)xrealloc(img->pixels, bytes);
    mip_chain_build(img->pixels, W, H, c, img->mip_max_alpha);
    img->chain = 1;
    return ok;
}

void image_convert(Image *img, int components) {
    const int from = img->components;
    if (from == components || (components != 3 && components != 4)) return;
    size_t n = (size_t)img->width * img->height;
    unsigned char *out = (unsigned char *)xmalloc(n * components);
    for (size_t i = 0; i < n; i++) {
        const unsigned char *s = img->pixels + i * from;
        unsigned char *d = out + i * components;
        // A single grey component is copied into all three colour channels; otherwise the first
        // three components are copied.
        for (int k = 0; k < 3; k++) d[k] = from == 1 ? s[0] : s[k];
        if (components == 4) d[3] = from == 4 ? s[3] : 255;
    }
    free(img->pixels);
    img->pixels = out;
    img->components = components;
    img->chain = 0;
}

int next_pow2(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

int image_resample_pow2(Image *img) {
    const int W = next_pow2(img->width), H = next_pow2(img->height), c = img->components;
    if (W == img->width && H == img->height) return 0;
    unsigned long bytes = image_checked_size(W, H, c, 8);
    if (!bytes) return -1;
    unsigned char *out = (unsigned char *)xmalloc(bytes);
    for (int y = 0; y < H; y++) {
        const unsigned char *srow =
            img->pixels + (size_t)((long long)y * img->height / H) * img->width * c;
        unsigned char *d = out + (size_t)y * W * c;
        for (int x = 0; x < W; x++)
            memcpy(d + (size_t)x * c, srow + (size_t)((long long)x * img->width / W) * c, c);
    }
    free(img->pixels);
    img->pixels = out;
    img->width = W;
    img->height = H;
    img->chain = 0;
    return 1;
}

int mip_levels_to_drop(int width, int height, int detail) {
    int d = 0;
    while (d < detail && mip_level_width(width, d) > 128 && mip_level_width(height, d) > 128) d++;
    return d;
}
