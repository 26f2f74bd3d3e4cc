// The software ground texture composer: tiles, decals and shading into an RGB buffer, by
// span routines that give the same bytes as their per-texel references. No OpenGL.
#pragma once
#include <cstdint>

struct Terrain;

// Fixed-point positions: 32 fraction bits. Every step the composer takes (region size over
// a power-of-two texture side, the 7/8 tile crop) is a dyadic fraction, so sums are exact.
typedef int64_t fixed32;

// Composes tiles x tiles tiles from tile (x0, z0) into rgb (size x size x 3): the middle
// 7/8 of each tile image, the decals over the region in file order, times the shading.
void compose_ground(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb);

// The three passes, each over the whole buffer.
void compose_tiles(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb);
void compose_decals(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb);
void compose_shading(const Terrain *t, int x0, int z0, int tiles, int size, unsigned char *rgb);

// Tile pixels come from the one image hook, which gives RGBA (the alpha is not used).
enum { TILE_COMPONENTS = 4 };

// One row of an image of comp (3 or 4) bytes a texel sampled at (u + k du, v), k = 0..
// count-1, in image texels, into RGB; indices are clamped to [lo, hi] on both axes.
// bilinear: filtered between the four texels around the point (8-bit weights), else the
// texel containing it.
void span_image(unsigned char *dst, int count, const unsigned char *img, int w, int h, int comp,
                fixed32 u, fixed32 du, fixed32 v, int lo_x, int hi_x, int lo_z, int hi_z,
                int bilinear);
void texel_image(unsigned char *dst, const unsigned char *img, int w, int h, int comp, fixed32 u,
                 fixed32 v, int lo_x, int hi_x, int lo_z, int hi_z, int bilinear);
// One row blended with an RGBA image sampled (nearest) at (u + k du, v + k dv); texels off
// the image are left alone.
void span_decal(unsigned char *dst, int count, const unsigned char *img, int w, int h, fixed32 u,
                fixed32 du, fixed32 v, fixed32 dv);
void texel_decal(unsigned char *dst, const unsigned char *img, int w, int h, fixed32 u, fixed32 v);
// One row multiplied by the shading interpolated between sample rows r0 and r1 (weight wz
// of r1, 0..255) at sample x = s + k ds (clamped to [0, last]): texel x shade / 128,
// saturating at 255.
void span_shade(unsigned char *dst, int count, const unsigned char *r0, const unsigned char *r1,
                int last, fixed32 s, fixed32 ds, int wz);
void texel_shade(unsigned char *dst, const unsigned char *r0, const unsigned char *r1, int last,
                 fixed32 s, int wz);

// Appends the smaller levels of an RGB size x size image (2 x 2 averages) after it in
// chain, down to 1 x 1; chain holds ground_chain_bytes(size).
void ground_mip_chain(unsigned char *chain, int size);
long ground_chain_bytes(int size);
