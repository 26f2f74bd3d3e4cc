// The data generator's picture kit: an RGBA canvas with a few painting tools and a small
// block font, written out as PPM (no alpha) or PNG (with or without alpha).
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct Canvas {
    int width = 0, height = 0; // pixels
    std::vector<uint8_t> rgba; // rows from the top, 4 bytes per pixel
};

struct Paint {
    uint8_t r, g, b, a; // straight (not premultiplied) colour
};

void canvas_init(Canvas *c, int width, int height, Paint fill);
// Blends paint over the pixel at (x, y) with coverage 0..1 times the paint's alpha.
void canvas_blend(Canvas *c, int x, int y, Paint paint, double coverage);
// Axis-aligned rectangle [x0, x1) x [y0, y1) in pixels.
void canvas_rect(Canvas *c, double x0, double y0, double x1, double y1, Paint paint);
// Filled disc with a soft one-pixel edge.
void canvas_disc(Canvas *c, double cx, double cy, double radius, Paint paint);
// Visits every pixel (x, y) of the box round the capsule of radius r about the segment from
// (x0, y0) to (x1, y1), with its raw coverage r + 0.5 - distance (above 1 inside, 0 or
// below outside; the caller clamps) and its place t (0..1) along the segment.
template <class F>
void for_segment_cover(double x0, double y0, double x1, double y1, double r, F f) {
    double ex = x1 - x0, ey = y1 - y0, len2 = ex * ex + ey * ey;
    int xa = (int)std::floor(std::fmin(x0, x1) - r - 1),
        xb = (int)std::ceil(std::fmax(x0, x1) + r + 1);
    int ya = (int)std::floor(std::fmin(y0, y1) - r - 1),
        yb = (int)std::ceil(std::fmax(y0, y1) + r + 1);
    for (int y = ya; y <= yb; y++) {
        for (int x = xa; x <= xb; x++) {
            double px = x + 0.5 - x0, py = y + 0.5 - y0;
            double t = len2 > 0 ? (px * ex + py * ey) / len2 : 0;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            double qx = px - t * ex, qy = py - t * ey;
            f(x, y, r + 0.5 - std::sqrt(qx * qx + qy * qy), t);
        }
    }
}
// A thick line with round ends from (x0, y0) to (x1, y1).
void canvas_line(Canvas *c, double x0, double y0, double x1, double y1, double width, Paint paint);
// Text in a 5 x 7 block font (digits, capitals and blanks), each font pixel scale pixels
// wide (whole pixels, rounded down), with its top left corner at (x, y) (rounded). Returns
// the width drawn.
double canvas_text(Canvas *c, double x, double y, double scale, const char *text, Paint paint);
double canvas_text_width(double scale, const char *text);
// Adds deterministic grain of the given strength (0..1) to the colour channels.
void canvas_grain(Canvas *c, double strength, uint32_t seed);

// "P6" PPM bytes of the colour channels.
std::vector<uint8_t> canvas_ppm(const Canvas &c);
// PNG bytes, RGBA when with_alpha, else RGB; empty when the library fails. A comment, when
// given, goes into a text chunk (the texture loader looks there for "[mip_max_alpha]").
std::vector<uint8_t> canvas_png(const Canvas &c, int with_alpha, const char *comment = nullptr);
