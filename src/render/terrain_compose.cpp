// The software ground texture composer and its span routines (no OpenGL).
#include "render/terrain_compose.h"
#include "track/terrain.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// 1.0 in the 32.32 fixed point used throughout: whole units above bit 32, fraction below.
static const fixed32 ONE = (fixed32)1 << 32;

static int clampi(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
static int whole(fixed32 v) {
    return (int)(v >> 32);
} // floor
// The top 8 fraction bits as a 0..255 blend weight, for example 0.75 gives 192.
static int weight8(fixed32 v) {
    return (int)((v >> 24) & 255);
}

// ---- spans and their per-texel references ----

void texel_image(unsigned char *dst, const unsigned char *img, int w, int h, int comp, fixed32 u,
                 fixed32 v, int lo_x, int hi_x, int lo_z, int hi_z, int bilinear) {
    (void)h;
    // Nearest sampling clamps the texel into the [lo, hi] window. Only the first three components
    // are read whatever comp is.
    if (!bilinear) {
        const unsigned char *p =
            img + ((size_t)clampi(whole(v), lo_z, hi_z) * w + clampi(whole(u), lo_x, hi_x)) * comp;
        dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
        return;
    }
    // Shifting by half a texel puts texel centres on whole values. u = 2.75 gives su = 2.25, x0 =
    // 2, wx = 64: three quarters of texel 2 and one quarter of texel 3.
    fixed32 su = u - ONE / 2, sv = v - ONE / 2;
    int x0 = whole(su), z0 = whole(sv), wx = weight8(su), wz = weight8(sv);
    int xa = clampi(x0, lo_x, hi_x), xb = clampi(x0 + 1, lo_x, hi_x);
    int za = clampi(z0, lo_z, hi_z), zb = clampi(z0 + 1, lo_z, hi_z);
    const unsigned char *r0 = img + (size_t)za * w * comp, *r1 = img + (size_t)zb * w * comp;
    for (int c = 0; c < 3; c++) {
        int top = r0[xa * comp + c] * (256 - wx) + r0[xb * comp + c] * wx;
        int bottom = r1[xa * comp + c] * (256 - wx) + r1[xb * comp + c] * wx;
        // The weights multiply to 65536, and adding 32768 before the shift by 16 rounds to
        // nearest.
        dst[c] = (unsigned char)((top * (256 - wz) + bottom * wz + 32768) >> 16);
    }
}

// The span form of texel_image: u steps by du per output texel while v stays fixed, and the output
// is packed RGB.
void span_image(unsigned char *dst, int count, const unsigned char *img, int w, int h, int comp,
                fixed32 u, fixed32 du, fixed32 v, int lo_x, int hi_x, int lo_z, int hi_z,
                int bilinear) {
    (void)h;
    if (!bilinear) {
        const unsigned char *row = img + (size_t)clampi(whole(v), lo_z, hi_z) * w * comp;
        for (int k = 0; k < count; k++, u += du) {
            const unsigned char *p = row + clampi(whole(u), lo_x, hi_x) * comp;
            dst[3 * k] = p[0], dst[3 * k + 1] = p[1], dst[3 * k + 2] = p[2];
        }
        return;
    }
    // The row pair and its weight are the same for the whole span.
    fixed32 sv = v - ONE / 2;
    int z0 = whole(sv), wz = weight8(sv);
    const unsigned char *r0 = img + (size_t)clampi(z0, lo_z, hi_z) * w * comp;
    const unsigned char *r1 = img + (size_t)clampi(z0 + 1, lo_z, hi_z) * w * comp;
    fixed32 su = u - ONE / 2;
    for (int k = 0; k < count; k++, su += du) {
        int x0 = whole(su), wx = weight8(su);
        int xa = clampi(x0, lo_x, hi_x) * comp, xb = clampi(x0 + 1, lo_x, hi_x) * comp;
        for (int c = 0; c < 3; c++) {
            int top = r0[xa + c] * (256 - wx) + r0[xb + c] * wx;
            int bottom = r1[xa + c] * (256 - wx) + r1[xb + c] * wx;
            dst[3 * k + c] = (unsigned char)((top * (256 - wz) + bottom * wz + 32768) >> 16);
        }
    }
}

// The decal is RGBA. A point outside it leaves dst unchanged, otherwise alpha blends with
// rounding: a = 128, p = 255, dst = 0 gives (32640 + 127) / 255 = 128.
void texel_decal(unsigned char *dst, const unsigned char *img, int w, int h, fixed32 u, fixed32 v) {
    int x = whole(u), z = whole(v);
    if (x < 0 || z < 0 || x >= w || z >= h) return;
    const unsigned char *p = img + ((size_t)z * w + x) * 4;
    int a = p[3];
    for (int c = 0; c < 3; c++)
        dst[c] = (unsigned char)((p[c] * a + dst[c] * (255 - a) + 127) / 255);
}

// Both u and v step, so a rotated decal is crossed diagonally by a target row. Alpha 0 and 255
// skip the arithmetic with the same result the formula gives.
void span_decal(unsigned char *dst, int count, const unsigned char *img, int w, int h, fixed32 u,
                fixed32 du, fixed32 v, fixed32 dv) {
    for (int k = 0; k < count; k++, u += du, v += dv) {
        int x = whole(u), z = whole(v);
        if (x < 0 || z < 0 || x >= w || z >= h) continue;
        const unsigned char *p = img + ((size_t)z * w + x) * 4;
        int a = p[3];
        if (a == 0) continue;
        unsigned char *d = dst + 3 * k;
        if (a == 255) {
            d[0] = p[0], d[1] = p[1], d[2] = p[2];
            continue;
        }
        for (int c = 0; c < 3; c++)
            d[c] = (unsigned char)((p[c] * a + d[c] * (255 - a) + 127) / 255);
    }
}

// Bilinear shading value 0..255 from two RGB sample rows; 128 leaves a colour unchanged in the
// callers.
static int shade_value(const unsigned char *r0, const unsigned char *r1, int xa, int xb, int wx,
                       int wz, int c) {
    int top = r0[xa * 3 + c] * (256 - wx) + r0[xb * 3 + c] * wx;
    int bottom = r1[xa * 3 + c] * (256 - wx) + r1[xb * 3 + c] * wx;
    return (top * (256 - wz) + bottom * wz + 32768) >> 16;
}

// Scales dst by shade / 128 and clamps: shade 255 nearly doubles, so 200 becomes 398, clamped to
// 255.
void texel_shade(unsigned char *dst, const unsigned char *r0, const unsigned char *r1, int last,
                 fixed32 s, int wz) {
    int x0 = whole(s), wx = weight8(s);
    int xa = clampi(x0, 0, last), xb = clampi(x0 + 1, 0, last);
    for (int c = 0; c < 3; c++) {
        int v = dst[c] * shade_value(r0, r1, xa, xb, wx, wz, c) / 128;
        dst[c] = (unsigned char)std::min(255, v);
    }
}

void span_shade(unsigned char *dst, int count, const unsigned char *r0, const unsigned char *r1,
                int last, fixed32 s, fixed32 ds, int wz) {
    for (int k = 0; k < count; k++, s += ds) {
        int x0 = whole(s), wx = weight8(s);
        int xa = clampi(x0, 0, last), xb = clampi(x0 + 1, 0, last);
        unsigned char *d = dst + 3 * k;
        for (int c = 0; c < 3; c++) {
            int v = d[c] * shade_value(r0, r1, xa, xb, wx, wz, c) >> 7;
            d[c] = (unsigned char)(v > 255 ? 255 : v);
        }
    }
}

// ---- the passes ----

// Offset of mip level m of a w x h chain with `comp` bytes per texel, and its sides.
static size_t mip_level(int w, int h, int comp, int m, int *mw, int *mh) {
    size_t offset = 0;
    for (int k = 0; k < m; k++) {
        offset += (size_t)w * h * comp;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    *mw = w, *mh = h;
    return offset;
}

// Region position of texel k's centre, in tiles (32 fraction bits): (k + 1/2) tiles / size.
static fixed32 texel_centre(int k, int tiles, int size) {
    return (((fixed32)(2 * k + 1) * tiles) << 31) / size;
}

// Fills a size x size RGB image covering tiles x tiles tiles from tile (x0, z0), clamped to the
// map. Each row is cut into runs lying in one tile, and each run is sampled from that tile's
// central 7/8 with span_image.
void compose_tiles(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb) {
    int S = t->tiles_per_side;
    fixed32 step = ((fixed32)tiles << 32) / size; // tiles per texel
    for (int py = 0; py < size; py++) {
        fixed32 zr = texel_centre(py, tiles, size);
        int tz = clampi(z0 + whole(zr), 0, S - 1);
        fixed32 fz = zr & (ONE - 1);
        int px = 0;
        while (px < size) {
            fixed32 xr = texel_centre(px, tiles, size);
            int tx = whole(xr);
            // Texels up to the next tile boundary share this tile.
            int end = px + 1;
            while (end < size && whole(texel_centre(end, tiles, size)) == tx) end++;
            unsigned char *dst = rgb + ((size_t)py * size + px) * 3;
            const Tile &tile =
                t->tiles[t->tilemap[(size_t)clampi(x0 + tx, 0, S - 1) + (size_t)tz * S]];
            // A tile without usable pixels paints mid-grey.
            if (!tile.pixels || tile.width <= 0 || tile.height <= 0) {
                std::memset(dst, 128, (size_t)(end - px) * 3);
                px = end;
                continue;
            }
            // The mip level whose cropped 7/8 still has a texel for every target texel;
            // magnified tiles are filtered from level 0.
            int m = 0, mw, mh;
            // Halves while the half-size crop still holds at least size / tiles texels. With a
            // 256-wide tile, tiles 4 and size 256 (64 texels per tile), 128 * 7/8 = 112 passes and
            // 56 fails, so m = 1 with nearest sampling.
            while ((tile.width >> (m + 1)) > 0 &&
                   (fixed32)(tile.width >> (m + 1)) * 7 * tiles >= (fixed32)8 * size)
                m++;
            size_t offset = mip_level(tile.width, tile.height, TILE_COMPONENTS, m, &mw, &mh);
            int bilinear = (fixed32)mw * 7 * tiles < (fixed32)8 * size;
            const unsigned char *img = tile.pixels + offset;
            // Image texel of tile fraction f: (1/16 + 7/8 f) x side; exact in 32.32.
            fixed32 fx = xr - ((fixed32)tx << 32);
            // mw << 28 is mw / 16, skipping the cropped border. For example, mw = 128 maps the
            // tile onto image x from 8 to 120.
            fixed32 u = ((fixed32)mw << 28) + fx / 8 * 7 * mw;
            fixed32 du = step / 8 * 7 * mw;
            fixed32 v = ((fixed32)mh << 28) + fz / 8 * 7 * mh;
            // The clamp window 8..119 for mw = 128 keeps bilinear taps off the cropped border.
            int bx = mw / 16, bz = mh / 16;
            span_image(dst, end - px, img, mw, mh, TILE_COMPONENTS, u, du, v, bx, mw - 1 - bx, bz,
                       mh - 1 - bz, bilinear);
            px = end;
        }
    }
}

// Uses the decal grid to find decals touching the region's world square and blends each over the
// already composed tile colours. Each target row is mapped into the decal's rotated frame, u along
// its length and v across its width.
void compose_decals(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb) {
    if (t->decals.empty()) return;
    double cell = t->tile_size; // world units per tile
    double wx0 = x0 * cell, wz0 = z0 * cell, side = tiles * cell;
    std::vector<int> list;
    decal_grid_region(t, (float)wx0, (float)wz0, (float)(wx0 + side), (float)(wz0 + side), &list);
    double texel = side / size;
    for (int index : list) {
        const Decal &d = t->decals[(size_t)index];
        if (!d.pixels || d.pixel_width <= 0 || d.pixel_height <= 0 || !(d.size > 0)) continue;
        double length = (double)d.size * d.aspect, width = d.size;
        if (!(length > 0)) continue;
        // Mip level: about one decal texel per target texel.
        int m = 0, mw, mh;
        while ((d.pixel_width >> (m + 1)) > 0 && (d.pixel_width >> (m + 1)) * texel >= length) m++;
        size_t offset = mip_level(d.pixel_width, d.pixel_height, 4, m, &mw, &mh);
        double c = d.cos_angle, s = d.sin_angle;
        // Image coordinates change along a target row by these steps.
        double du = texel * c / length * mw, dv = -texel * s / width * mh;
        for (int py = 0; py < size; py++) {
            // The row's first texel centre relative to the decal centre is rotated into the decal
            // frame, and the +0.5 puts the centre at the image middle.
            double wz = wz0 + (py + 0.5) * texel - d.z, wx = wx0 + 0.5 * texel - d.x;
            double lx = wx * c + wz * s, lz = -wx * s + wz * c;
            double u = (lx / length + 0.5) * mw, v = (lz / width + 0.5) * mh;
            // Rows far off the image (a huge or distant decal) would overflow the fixed
            // point; they cannot meet it anyway.
            const double far = 1e9;
            if (!(std::fabs(u) < far && std::fabs(v) < far && std::fabs(u + du * size) < far &&
                  std::fabs(v + dv * size) < far))
                continue;
            // Scaling by 2^32 converts to the 32.32 fixed point span_decal steps in.
            span_decal(
                rgb + (size_t)py * size * 3, size, d.pixels + offset, mw, mh,
                (fixed32)std::llround(u * 4294967296.0), (fixed32)std::llround(du * 4294967296.0),
                (fixed32)std::llround(v * 4294967296.0), (fixed32)std::llround(dv * 4294967296.0));
        }
    }
}

// The shading grid is addressed at twice tile coordinates (2 * z0, 2 * texel_centre). Each target
// row gets its sample row pair and weight once, and span_shade multiplies the composed colour.
void compose_shading(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb) {
    if (!t->shading) return;
    int N = t->samples_per_side, last = N - 1;
    fixed32 ds = ((fixed32)(2 * tiles) << 32) / size; // samples per texel
    for (int py = 0; py < size; py++) {
        fixed32 zs = ((fixed32)(2 * z0) << 32) + 2 * texel_centre(py, tiles, size);
        int za = whole(zs), wz = weight8(zs);
        const unsigned char *r0 = t->shading + (size_t)clampi(za, 0, last) * N * 3;
        const unsigned char *r1 = t->shading + (size_t)clampi(za + 1, 0, last) * N * 3;
        fixed32 xs = ((fixed32)(2 * x0) << 32) + 2 * texel_centre(0, tiles, size);
        span_shade(rgb + (size_t)py * size * 3, size, r0, r1, last, xs, ds, wz);
    }
}

// The order matters: decals blend over tile colour, then shading multiplies the result.
void compose_ground(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb) {
    compose_tiles(t, x0, z0, tiles, size, rgb);
    compose_decals(t, x0, z0, tiles, size, rgb);
    compose_shading(t, x0, z0, tiles, size, rgb);
}

// Bytes of a square RGB chain down to 1x1, for example size 4 gives 48 + 12 + 3 = 63.
long ground_chain_bytes(int size) {
    long bytes = 0;
    for (int s = size; s >= 1; s /= 2) bytes += (long)s * s * 3;
    return bytes;
}

// Level 0 must already be filled. Each next level is written right after the previous one,
// matching ground_chain_bytes, as a 2x2 box average with truncation: 10, 11, 12 and 13 give 46 >>
// 2 = 11.
void ground_mip_chain(unsigned char *chain, int size) {
    unsigned char *src = chain;
    for (int s = size; s > 1; s /= 2) {
        unsigned char *dst = src + (size_t)s * s * 3;
        int h = s / 2;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < h; x++)
                for (int c = 0; c < 3; c++) {
                    const unsigned char *p = src + ((size_t)(2 * y) * s + 2 * x) * 3 + c;
                    int sum = p[0] + p[3] + p[(size_t)s * 3] + p[(size_t)s * 3 + 3];
                    dst[((size_t)y * h + x) * 3 + c] = (unsigned char)(sum >> 2);
                }
        src = dst;
    }
}
