// Pixel images in memory: the J6/J7, PPM, PGM and PNG readers, the writers, and mip chains
// (no OpenGL).
#pragma once
#include <cstdint>

struct VFile;

// Largest side and largest pixel buffer a reader accepts; a header beyond them is refused
// before anything is allocated.
enum { IMAGE_MAX_SIDE = 16384 };
const unsigned long IMAGE_MAX_BYTES = 256ul << 20;

// One decoded image. The reader that fills it owns nothing afterwards: the caller frees
// the pixels with image_free.
struct Image {
    unsigned char *pixels; // rows from the top, pixels left to right, components interleaved
    int width, height;     // in pixels
    int components;        // 1 grey, 3 RGB, 4 RGBA
    int bits;              // 8, or 16 for read_png_grey16 (uint16_t samples, machine byte order)
    int mip_max_alpha;     // PNG text chunk asked for the maximum rule for alpha mip levels
    int mip_custom;        // PNG text chunk says the image holds its own mip levels
    int chain;             // pixels hold a whole mip chain after level 0 (image_build_chain)
};

// Pixel layouts the PNG writer takes.
enum ImageFormat {
    IMAGE_GREY8 = 1,  // one byte per pixel
    IMAGE_GREY16 = 2, // one uint16_t per pixel in machine byte order
    IMAGE_RGB8 = 3,   // three bytes per pixel
    IMAGE_RGBA8 = 4,  // four bytes per pixel
};

void image_init(Image *img);
void image_free(Image *img);

// The reason the last failed read or write gave, e.g. "Can't parse PPM header".
const char *image_error();

// Bytes of a width x height x components x (bits / 8) buffer, or 0 when a side is not
// in 1..IMAGE_MAX_SIDE or the product exceeds IMAGE_MAX_BYTES.
unsigned long image_checked_size(long width, long height, int components, int bits);

// PPM "P6" (binary) and "P3" (text) to 3 components; the file is read from its magic on.
int read_ppm(VFile *vf, Image *out);
// PGM "P5" (binary) and "P2" (text) to 1 component.
int read_pgm(VFile *vf, Image *out);
// Both, for a caller that has already taken the magic "P" and its digit (3, 5, 6 or 2).
int read_pnm_after_magic(VFile *vf, int digit, Image *out);

// PNG to 8-bit RGB or RGBA: palettes and grey expanded, transparency to alpha, 16-bit
// samples reduced to 8; notes the "[mip_max_alpha]" and "[mip_custom]" text chunks.
int read_png_rgb(VFile *vf, Image *out);
// PNG to one 16-bit grey channel: colour to grey by the library's default weights,
// alpha dropped, an 8-bit sample v becoming v x 257.
int read_png_grey16(VFile *vf, Image *out);

// Writes a PNG through the data-file layer ("@" paths go below the home folder).
int image_write_png(const char *path, const void *pixels, int width, int height,
                    ImageFormat format);
// The two writers the game uses: the editor's 16-bit height image and screenshots.
int write_png_grey16(const char *path, const uint16_t *samples, int width, int height);
int write_png_rgb(const char *path, const unsigned char *rgb, int width, int height);
// A PNG with one text chunk (e.g. "[mip_max_alpha]" or "[mip_custom]"); text may be 0.
int image_write_png_text(const char *path, const void *pixels, int width, int height,
                         ImageFormat format, const char *text);
// The same PNG into a replacement the caller opened and will commit (one file of a write
// set); a failure marks it failed. compression is zlib's level, -1 for libpng's own (the
// editor's Save takes 1: its height image is rewritten on every save).
struct AtomicFile;
int image_write_png_to(AtomicFile *af, const void *pixels, int width, int height,
                       ImageFormat format, const char *text, int compression = -1);

// J6 (RGB) and J7 (RGBA), our own predictive lossless format. read_j_image reads from the
// magic on and converts to the wanted count (3 or 4); read_j_after_magic continues after a
// magic already taken (file_components 3 for "J6", 4 for "J7"). Both fail on short data.
int read_j_image(VFile *vf, int components, Image *out);
int read_j_after_magic(VFile *vf, int file_components, int components, Image *out);
// Writes pixels of 3 or 4 components as "J6" or "J7". 1 on success.
int write_j_image(VFile *vf, const unsigned char *pixels, int width, int height, int components);

// Mip chains: one buffer, level 0 first, each level halving both sides (a side of 1 stays
// 1) down to 1 x 1.
int mip_level_count(int width, int height);
// Byte offset and size of a level within a chain of width x height x components.
unsigned long mip_level_offset(int width, int height, int components, int level);
int mip_level_width(int width, int level);
// Bytes of a whole chain, 0 when the level-0 size is refused by image_checked_size.
unsigned long mip_chain_bytes(int width, int height, int components);
// Builds levels 1.. after level 0 in place. 3 components: 2 x 2 averages. 4 components:
// alpha averaged (or the maximum with max_alpha), colour weighted by alpha unless the alpha
// sum is 0 or 1020.
void mip_chain_build(unsigned char *chain, int width, int height, int components, int max_alpha);
// Replaces img's pixels by a whole chain. A "[mip_custom]" image is cut into its own levels
// (the image becomes W x 2H/3); one whose layout does not fit gets an ordinary chain over
// the whole image and the result 0 (the caller warns). Other images: 1.
int image_build_chain(Image *img);
// Converts level-0 pixels between 1, 3 and 4 components (alpha 255 added, dropped, grey
// spread). Any chain is lost: call before image_build_chain.
void image_convert(Image *img, int components);
// Resamples img's level 0 (nearest texel) up to the next power of two in each direction:
// 1 when resampled, 0 when it already was one, -1 when the new size is refused (img kept).
int image_resample_pow2(Image *img);
// The next power of two at or above n (n >= 1).
int next_pow2(int n);
// How many top levels a detail of `detail` drops from a width x height chain: a level goes
// only while both sides are above 128, and never the last level.
int mip_levels_to_drop(int width, int height, int detail);
