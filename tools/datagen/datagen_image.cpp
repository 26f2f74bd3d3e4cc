// The picture kit of the data generator: canvas painting, the block font and the PPM and
// PNG encoders (libpng into memory, no time chunk, so output is reproducible).
#include "datagen_image.h"
#include "datagen_terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <png.h>

// Every pixel gets the same fill, alpha included, stored row by row from the top as four bytes R,
// G, B, A. The loop overwrites all width times height pixels, so anything left from an earlier use
// of the canvas is gone.
void canvas_init(Canvas *c, int width, int height, Paint fill) {
    c->width = width;
    c->height = height;
    c->rgba.resize((size_t)width * height * 4);
    for (size_t k = 0; k < (size_t)width * height; k++) {
        c->rgba[k * 4] = fill.r, c->rgba[k * 4 + 1] = fill.g;
        c->rgba[k * 4 + 2] = fill.b, c->rgba[k * 4 + 3] = fill.a;
    }
}

// Lays paint over the pixel with straight (not premultiplied) alpha, and coverage scales the
// paint's alpha. Pixels outside the canvas and coverage of zero or less are ignored, so shapes may
// spill past the edges. Example: alpha 255 at coverage 0.5 over a clear pixel gives sa = 0.5 and
// oa = 0.5, so the colour is exactly the paint's and the alpha is 128.
void canvas_blend(Canvas *c, int x, int y, Paint p, double coverage) {
    if (x < 0 || y < 0 || x >= c->width || y >= c->height || coverage <= 0) return;
    if (coverage > 1) coverage = 1;
    uint8_t *d = &c->rgba[((size_t)y * c->width + x) * 4];
    double sa = coverage * p.a / 255.0, da = d[3] / 255.0;
    double oa = sa + da * (1 - sa);
    const uint8_t src[3] = {p.r, p.g, p.b};
    for (int k = 0; k < 3; k++) {
        // When the result is fully clear, oa is 0 and the weighted mean cannot be taken, so the
        // pixel takes the paint's colour.
        double v = oa > 0 ? (src[k] * sa + d[k] * da * (1 - sa)) / oa : src[k];
        d[k] = (uint8_t)(v + 0.5);
    }
    d[3] = (uint8_t)(oa * 255 + 0.5);
}

// A pixel's coverage is how much of its unit square lies inside the rectangle, so fractional edges
// blend partly. For example, x0 = 7.25 gives column 7 a cx of 0.75. When x1 <= x0 or y1 <= y0
// nothing is drawn.
void canvas_rect(Canvas *c, double x0, double y0, double x1, double y1, Paint p) {
    for (int y = (int)std::floor(y0); y < (int)std::ceil(y1); y++) {
        double cy = std::fmin(y + 1, y1) - std::fmax(y, y0);
        for (int x = (int)std::floor(x0); x < (int)std::ceil(x1); x++) {
            double cx = std::fmin(x + 1, x1) - std::fmax(x, x0);
            canvas_blend(c, x, y, p, cx * cy);
        }
    }
}

// Scans the bounding box with one pixel to spare. Coverage is radius + 0.5 minus the centre
// distance, so pixels within radius - 0.5 are full, those past radius + 0.5 are untouched, and
// there is a one-pixel ramp between.
void canvas_disc(Canvas *c, double cx, double cy, double radius, Paint p) {
    for (int y = (int)std::floor(cy - radius - 1); y <= (int)std::ceil(cy + radius + 1); y++) {
        for (int x = (int)std::floor(cx - radius - 1); x <= (int)std::ceil(cx + radius + 1); x++) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double d = std::sqrt(dx * dx + dy * dy);
            canvas_blend(c, x, y, p, radius + 0.5 - d);
        }
    }
}

// Passes half the width as the distance from the segment, and blends each pixel with the coverage
// reported for it. The callback's fourth argument is ignored.
void canvas_line(Canvas *c, double x0, double y0, double x1, double y1, double width, Paint p) {
    for_segment_cover(x0, y0, x1, y1, 0.5 * width,
                      [&](int x, int y, double cover, double) { canvas_blend(c, x, y, p, cover); });
}

// The block font: seven rows of five bits per glyph, most significant bit on the left.
struct Glyph {
    char ch;
    uint8_t rows[7];
};

static const Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
};

// Does a linear search of the table and returns nullptr for any character it lacks, such as
// lowercase letters, space or punctuation.
static const Glyph *glyph_of(char ch) {
    for (const Glyph &g : kFont)
        if (g.ch == ch) return &g;
    return nullptr;
}

// Each glyph is five columns plus a one-column gap, with no gap after the last glyph. For example,
// "12" at scale 2 is (12 - 1) * 2 = 22. Scale is rounded as in canvas_text so the measured width
// matches the drawn one, and unknown characters count as well.
double canvas_text_width(double scale, const char *text) {
    scale = scale < 1 ? 1 : std::floor(scale);
    size_t n = strlen(text);
    return n ? (6.0 * n - 1) * scale : 0;
}

double canvas_text(Canvas *c, double x, double y, double scale, const char *text, Paint p) {
    // Whole pixels only, so neighbouring font pixels meet without seams.
    scale = scale < 1 ? 1 : std::floor(scale);
    // Rounds the origin to the nearest whole pixel so every font pixel covers whole pixels.
    x = std::floor(x + 0.5), y = std::floor(y + 0.5);
    double pen = x;
    for (const char *s = text; *s; s++, pen += 6 * scale) {
        const Glyph *g = glyph_of(*s);
        // An unknown character draws nothing but still advances the pen, leaving a blank of glyph
        // width.
        if (!g) continue;
        // Mask 0x10 is column 0, so the leftmost of the five bits is drawn first.
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (g->rows[row] & (0x10 >> col))
                    canvas_rect(c, pen + col * scale, y + row * scale, pen + (col + 1) * scale,
                                y + (row + 1) * scale, p);
    }
    return canvas_text_width(scale, text);
}

// Multiplies each colour channel by 1 + strength * noise and clamps the result to 0 to 255. Alpha
// is left as it is.
void canvas_grain(Canvas *c, double strength, uint32_t seed) {
    for (int y = 0; y < c->height; y++) {
        for (int x = 0; x < c->width; x++) {
            double f = 1 + strength * gen_noise(x * 0.7, y * 0.7, seed);
            uint8_t *d = &c->rgba[((size_t)y * c->width + x) * 4];
            for (int k = 0; k < 3; k++) {
                double v = d[k] * f;
                d[k] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : (int)(v + 0.5));
            }
        }
    }
}

// Writes binary PPM: the text header, then one RGB triple per pixel in row order, with alpha
// dropped.
std::vector<uint8_t> canvas_ppm(const Canvas &c) {
    char head[64];
    snprintf(head, sizeof head, "P6\n%d %d\n255\n", c.width, c.height);
    std::vector<uint8_t> out(head, head + strlen(head));
    for (size_t k = 0; k < (size_t)c.width * c.height; k++)
        out.insert(out.end(), &c.rgba[k * 4], &c.rgba[k * 4] + 3);
    return out;
}

// libpng's write callback appends each chunk of bytes to the vector registered as the io pointer
// in png_set_write_fn.
static void png_append(png_structp png, png_bytep data, png_size_t n) {
    auto *out = (std::vector<uint8_t> *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + n);
}

// Output goes to memory, so there is nothing to flush.
static void png_no_flush(png_structp) {}

// Returns an empty vector when any libpng step fails, and callers treat empty as failure.
std::vector<uint8_t> canvas_png(const Canvas &c, int with_alpha, const char *comment) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    int comps = with_alpha ? 4 : 3;
    // Copies the first three or four bytes of each RGBA pixel, so RGB output drops alpha.
    std::vector<uint8_t> rows((size_t)c.width * c.height * comps);
    for (size_t k = 0; k < (size_t)c.width * c.height; k++)
        memcpy(&rows[k * comps], &c.rgba[k * 4], comps);
    std::vector<png_bytep> row_ptrs((size_t)c.height);
    for (int y = 0; y < c.height; y++) row_ptrs[y] = &rows[(size_t)y * c.width * comps];
    // libpng jumps back here on an error; the structures are freed and any partial output is
    // discarded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, png_append, png_no_flush);
    // Uses zlib's highest compression level, 9.
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, (png_uint_32)c.width, (png_uint_32)c.height, 8,
                 with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text;
    // Adds an uncompressed text chunk keyed "Comment", only when a comment is given.
    if (comment) {
        memset(&text, 0, sizeof text);
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = (png_charp) "Comment";
        text.text = (png_charp)comment;
        text.text_length = strlen(comment);
        png_set_text(png, info, &text, 1);
    }
    // libpng needs this order: header and text chunks first, then every row, then the end chunk.
    // The null info at the end writes no further chunks.
    png_write_info(png, info);
    png_write_image(png, row_ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
