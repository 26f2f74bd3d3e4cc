// The software text rasteriser: plate digits blended into an RGBA image.
#include "ui/font.h"

#include <cstddef>

namespace {

struct PixelRect {
    int x0, y0, x1, y1; // font image pixels, right and bottom exclusive
};

// Glyph rectangles are stored as fractions of the font image and scaled to pixels by truncation: a
// left edge of 0.5 in a 256-pixel-wide image is pixel 128.
PixelRect glyph_pixels(const Font &f, unsigned char c) {
    const float *q = f.glyph[c];
    return {(int)(q[0] * f.width), (int)(q[1] * f.height), (int)(q[2] * f.width),
            (int)(q[3] * f.height)};
}

// The text's width (sum of its rectangles) and height (the tallest one).
void text_extent(const Font &f, const char *text, long *w, long *h) {
    *w = *h = 0;
    // Empty text gives 0 by 0.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        PixelRect r = glyph_pixels(f, *p);
        *w += r.x1 - r.x0;
        if (r.y1 - r.y0 > *h) *h = r.y1 - r.y0;
    }
}

// Maps 0..1 to 0..255 by truncation, so 0.5 gives 127. Negative values and NaN fail x > 0 and give
// 0.
unsigned char to_byte(float v) {
    float x = v * 255;
    if (!(x > 0)) return 0;
    return x >= 255 ? 255 : (unsigned char)(int)x;
}

} // namespace

void draw_text_into_image(unsigned char *rgba, int width, int height, float r, float g, float b,
                          float a, const char *text) {
    if (!rgba || !text || !text[0] || width <= 0 || height <= 0) return;
    const Font *f = &g_plate_digits;
    if (f->pixels.empty()) return;
    long tw, th;
    text_extent(*f, text, &tw, &th);
    // The condensed digits are used when the text is wider than 9/8 of the image (72 pixels for a
    // 64-pixel image) and that font is loaded.
    if (tw > (long)(9 * (long)width / 8) && !g_plate_digits_condensed.pixels.empty()) {
        f = &g_plate_digits_condensed;
        text_extent(*f, text, &tw, &th);
    }
    // The text is centred by integer halves. Text larger than the image starts at a negative
    // offset and is clipped pixel by pixel below.
    long x = width / 2 - tw / 2, y = height / 2 - th / 2;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        PixelRect q = glyph_pixels(*f, *p);
        for (int sy = q.y0; sy < q.y1; sy++) {
            long dy = y + (sy - q.y0);
            if (sy < 0 || sy >= f->height || dy < 0 || dy >= height) continue;
            for (int sx = q.x0; sx < q.x1; sx++) {
                long dx = x + (sx - q.x0);
                if (sx < 0 || sx >= f->width || dx < 0 || dx >= width) continue;
                const unsigned char *s = &f->pixels[((size_t)sy * f->width + sx) * 4];
                unsigned char *d = &rgba[((size_t)dy * width + dx) * 4];
                // The font's alpha, scaled by a, blends the tinted glyph over the image. The
                // destination alpha becomes al² plus what is kept of the old alpha.
                float al = s[3] / 255.0f * a;
                float keep = 1 - al;
                d[0] = to_byte(s[0] / 255.0f * r * al + d[0] / 255.0f * keep);
                d[1] = to_byte(s[1] / 255.0f * g * al + d[1] / 255.0f * keep);
                d[2] = to_byte(s[2] / 255.0f * b * al + d[2] / 255.0f * keep);
                d[3] = to_byte(al * al + d[3] / 255.0f * keep);
            }
        }
        // Glyphs are laid side by side with no spacing, each advancing by its own width.
        x += q.x1 - q.x0;
    }
}
