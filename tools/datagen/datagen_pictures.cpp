// The roost particle sprite "@roost.png" and the title picture "@title.ppm" (the game's
// name, set with FreeType, over a rider in the air at sunset).
#include "datagen.h"
#include "datagen_image.h"
#include "datagen_terrain.h"

#include <cmath>
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <vector>

#ifndef SK_DATAGEN_FONT
#define SK_DATAGEN_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace {

const double PI = 3.14159265358979323846;

double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

uint8_t to_byte(double v) {
    return (uint8_t)(int)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

void mix3(double c[3], const double to[3], double t) {
    for (int k = 0; k < 3; k++) c[k] += (to[k] - c[k]) * t;
}

// ---- roost ----

struct Clod {
    double x, y, r; // centre and radius in texels
};

// A handful of near-white clods, lit from the upper left, on a transparent field whose
// colour matches the clods so filtering leaves no dark fringe. The particles' colours
// tint it per surface.
void make_roost(DataOut *out) {
    const int S = 64;
    static const Clod clods[] = {
        {31, 33, 10.5}, {21, 25, 7},   {42, 24, 7.5}, {41, 42, 6.5}, {20, 42, 5.5},
        {31, 16, 4.5},  {49, 34, 4},   {13, 33, 3.5}, {50, 17, 2.5}, {12, 18, 2.2},
        {29, 51, 3},    {51, 49, 2.2}, {14, 51, 2},
    };
    std::vector<double> height((size_t)S * S, 0), cover((size_t)S * S, 0);
    for (const Clod &c : clods) {
        for (int y = 0; y < S; y++) {
            for (int x = 0; x < S; x++) {
                double dx = x + 0.5 - c.x, dy = y + 0.5 - c.y;
                double rough = 1 + 0.2 * gen_noise(x * 0.45 + c.x, y * 0.45 - c.y, 811);
                double d = std::sqrt(dx * dx + dy * dy) / (c.r * rough);
                double cov = clamp01((1 - d) * c.r * rough + 0.5);
                if (cov <= 0) continue;
                double h = d < 1 ? c.r * std::sqrt(1 - d * d) : 0;
                size_t i = (size_t)y * S + x;
                if (h > height[i]) height[i] = h;
                if (cov > cover[i]) cover[i] = cov;
            }
        }
    }
    Canvas c;
    canvas_init(&c, S, S, Paint{236, 232, 224, 0});
    for (int y = 1; y < S - 1; y++) {
        for (int x = 1; x < S - 1; x++) {
            size_t i = (size_t)y * S + x;
            // The outer three texels stay clear, so every level of the chain has a clear rim.
            if (cover[i] <= 0 || x < 3 || y < 3 || x >= S - 3 || y >= S - 3) continue;
            double gx = (height[i + 1] - height[i - 1]) * 0.5;
            double gy = (height[i + S] - height[i - S]) * 0.5;
            double n = std::sqrt(gx * gx + gy * gy + 1);
            double lit = (-gx * -0.55 + -gy * -0.55 + 0.63) / n; // light from the upper left
            double grain = 0.06 * gen_noise(x * 0.6, y * 0.6, 813);
            double b = 0.74 + 0.3 * clamp01(lit) + grain;
            uint8_t *d = &c.rgba[i * 4];
            d[0] = to_byte(255 * b), d[1] = to_byte(250 * b), d[2] = to_byte(240 * b);
            d[3] = to_byte(255 * clamp01(cover[i]));
        }
    }
    add_archive_member(out, "roost.png", canvas_png(c, 1, "[mip_max_alpha]"));
}

// ---- title ----

const int TW = 1024, TH = 512;
// Shapes are drawn this much wider than tall, so the picture looks right between the 4:3
// and 16:9 screens it is stretched to.
const double ASPECT = 1.29;

// Rasterises text into a coverage mask of the canvas size with its baseline at row
// baseline and its middle at column cx; the glyphs are slanted forward. Returns 0 when the font
// cannot be used.
int text_mask(const char *text, double cx, double baseline, int pixel_height,
              std::vector<uint8_t> *mask) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return 0;
    FT_Face face;
    if (FT_New_Face(lib, SK_DATAGEN_FONT, 0, &face)) {
        fprintf(stderr, "skarvex-datagen: can't open the font %s\n", SK_DATAGEN_FONT);
        FT_Done_FreeType(lib);
        return 0;
    }
    FT_Set_Pixel_Sizes(face, (FT_UInt)(pixel_height * ASPECT), (FT_UInt)pixel_height);
    FT_Matrix slant = {0x10000, 0x3800, 0, 0x10000};
    // First pass measures, second draws.
    long width = 0;
    for (int pass = 0; pass < 2; pass++) {
        long pen = pass ? (long)(cx * 64) - width / 2 : 0; // 26.6 fixed point
        FT_UInt prev = 0;
        for (const char *s = text; *s; s++) {
            FT_UInt glyph = FT_Get_Char_Index(face, (FT_ULong)(unsigned char)*s);
            if (prev && FT_HAS_KERNING(face)) {
                FT_Vector kern;
                FT_Get_Kerning(face, prev, glyph, FT_KERNING_DEFAULT, &kern);
                pen += kern.x;
            }
            FT_Vector origin = {pen & 63, 0};
            FT_Set_Transform(face, &slant, &origin);
            if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) continue;
            FT_GlyphSlot g = face->glyph;
            if (pass) {
                int left = (int)(pen >> 6) + g->bitmap_left;
                int top = (int)baseline - g->bitmap_top;
                for (unsigned r = 0; r < g->bitmap.rows; r++) {
                    for (unsigned q = 0; q < g->bitmap.width; q++) {
                        int x = left + (int)q, y = top + (int)r;
                        if (x < 0 || y < 0 || x >= TW || y >= TH) continue;
                        uint8_t v = g->bitmap.buffer[r * g->bitmap.pitch + q];
                        uint8_t &m = (*mask)[(size_t)y * TW + x];
                        if (v > m) m = v;
                    }
                }
            }
            pen += g->advance.x;
            prev = glyph;
        }
        width = pen;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 1;
}

// The largest mask value within radius r of each pixel: the text's outline.
std::vector<uint8_t> mask_grow(const std::vector<uint8_t> &mask, int r) {
    std::vector<uint8_t> grown(mask.size(), 0);
    for (int y = 0; y < TH; y++) {
        for (int x = 0; x < TW; x++) {
            uint8_t v = mask[(size_t)y * TW + x];
            if (!v) continue;
            for (int dy = -r; dy <= r; dy++) {
                for (int dx = -r; dx <= r; dx++) {
                    int px = x + dx, py = y + dy;
                    if (dx * dx + dy * dy > r * r + r || px < 0 || py < 0 || px >= TW || py >= TH)
                        continue;
                    uint8_t &g = grown[(size_t)py * TW + px];
                    if (v > g) g = v;
                }
            }
        }
    }
    return grown;
}

// The sunset behind everything: violet overhead through rose to gold at the horizon, the
// low sun on the left, and thin lit streaks of cloud kept away from the calm middle.
const double kSunX = 250, kSunY = 392, kSunR = 46;
const double kHorizon = 420;

void paint_sunset(Canvas *c) {
    struct Stop {
        double at;      // 0 at the top .. 1 at the horizon
        double r, g, b; // colour there
    };
    static const Stop stops[] = {{0, 30, 26, 70},      {0.3, 92, 52, 108},   {0.55, 190, 86, 100},
                                 {0.72, 240, 128, 70}, {0.82, 255, 182, 92}, {1, 255, 214, 130}};
    for (int y = 0; y < TH; y++) {
        double t = (y + 0.5) / kHorizon;
        if (t > 1) t = 1;
        double base[3] = {0, 0, 0};
        for (int k = 0; k + 1 < (int)(sizeof stops / sizeof stops[0]); k++) {
            if (t >= stops[k].at && t <= stops[k + 1].at) {
                double f = (t - stops[k].at) / (stops[k + 1].at - stops[k].at);
                f = f * f * (3 - 2 * f);
                base[0] = stops[k].r + (stops[k + 1].r - stops[k].r) * f;
                base[1] = stops[k].g + (stops[k + 1].g - stops[k].g) * f;
                base[2] = stops[k].b + (stops[k + 1].b - stops[k].b) * f;
                break;
            }
        }
        for (int x = 0; x < TW; x++) {
            double col[3] = {base[0], base[1], base[2]};
            double dx = (x + 0.5 - kSunX) / ASPECT, dy = y + 0.5 - kSunY;
            double d = std::sqrt(dx * dx + dy * dy);
            const double kGlow[3] = {255, 226, 150};
            mix3(col, kGlow, 0.85 / (1 + (d / 70) * (d / 70)));
            // Streaks of cloud, lit gold from below, thinner in the middle of the picture.
            double nx = x / (230.0 * ASPECT), ny = y / 26.0;
            double n = 0.6 * gen_noise(nx, ny, 901) + 0.3 * gen_noise(nx * 2.1, ny * 2.1, 903) +
                       0.15 * gen_noise(nx * 4.3, ny * 3.7, 905);
            double mx = (x + 0.5 - TW / 2.0) / (TW * 0.32), my = (y + 0.5 - 270.0) / 120.0;
            double calm = clamp01(1.2 - (mx * mx + my * my));
            double band = gen_smoothstep(40, 120, y) * gen_smoothstep(kHorizon - 10, 300, y);
            double dens = gen_smoothstep(0.1, 0.55, n) * band * (1 - 0.85 * calm);
            const double kLit[3] = {255, 168, 110};
            const double kDark[3] = {96, 50, 92};
            double cloud[3] = {kDark[0], kDark[1], kDark[2]};
            mix3(cloud, kLit, clamp01(0.3 + y / 520.0 + 0.6 / (1 + (d / 180) * (d / 180))));
            mix3(col, cloud, dens * 0.75);
            // The sun's disc, sinking into the hills.
            const double kDisc[3] = {255, 246, 214};
            mix3(col, kDisc, clamp01(kSunR + 0.5 - d));
            uint8_t *p = &c->rgba[((size_t)y * TW + x) * 4];
            p[0] = to_byte(col[0]), p[1] = to_byte(col[1]), p[2] = to_byte(col[2]), p[3] = 255;
        }
    }
}

const Paint kShadow = {26, 14, 32, 255};

// Hills, a tree line and the dirt jump the rider left, in silhouette.
void paint_ground(Canvas *c) {
    for (int x = 0; x < TW; x++) {
        double far = kHorizon - 18 - 26 * (0.5 + 0.5 * gen_noise(x / 210.0, 0.5, 911)) -
                     8 * gen_noise(x / 18.0, 0.5, 913);
        double trees = far - 10 * std::fabs(gen_noise(x / 7.0, 1.5, 915)) -
                       16 * gen_smoothstep(0.1, 0.5, gen_noise(x / 60.0, 2.5, 917));
        double near = kHorizon + 30 + 30 * gen_noise(x / 300.0, 3.5, 919);
        // The jump: a steep face up to a lip at x = 640, a rounded back down.
        double jx = (x - 560.0) / 80.0;
        double jump = jx > 0 && jx < 1      ? 70 * jx * jx
                      : jx >= 1 && jx < 2.2 ? 70 * (1 - (jx - 1) / 1.2 * ((jx - 1) / 1.2))
                                            : 0;
        near -= jump;
        for (int y = 0; y < TH; y++) {
            double far_cover = clamp01(y + 0.5 - trees);
            const Paint kFar = {120, 62, 88, 255};
            if (far_cover > 0) canvas_blend(c, x, y, kFar, far_cover);
            double near_cover = clamp01(y + 0.5 - near);
            if (near_cover > 0) canvas_blend(c, x, y, kShadow, near_cover);
        }
    }
}

// A point of the rider drawing: bike-local coordinates (x forward, y up, in units of a
// wheel radius of 34) turned by the pitch and placed at (ox, oy) with scale s.
struct Pose {
    double ox, oy;               // picture position of the bike's origin (pixels)
    double s;                    // pixels per drawing unit
    double pitch_cos, pitch_sin; // the nose-up turn
};

void pose_point(const Pose &p, double lx, double ly, double *x, double *y) {
    double rx = lx * p.pitch_cos - ly * p.pitch_sin, ry = lx * p.pitch_sin + ly * p.pitch_cos;
    *x = p.ox + rx * p.s * ASPECT;
    *y = p.oy - ry * p.s;
}

void pose_line(Canvas *c, const Pose &p, double x0, double y0, double x1, double y1, double w) {
    double ax, ay, bx, by;
    pose_point(p, x0, y0, &ax, &ay);
    pose_point(p, x1, y1, &bx, &by);
    // Strokes a little wider than drawn, since the picture is stretched sideways.
    canvas_line(c, ax, ay, bx, by, w * p.s * 1.12, kShadow);
}

// A disc stretched sideways like the rest of the drawing, laid as a row of round ones.
void pose_disc(Canvas *c, const Pose &p, double x, double y, double r) {
    double cx, cy;
    pose_point(p, x, y, &cx, &cy);
    for (int k = -2; k <= 2; k++)
        canvas_disc(c, cx + k * r * p.s * (ASPECT - 1) / 4, cy, r * p.s, kShadow);
}

void pose_wheel(Canvas *c, const Pose &p, double x, double y) {
    const int N = 48;
    for (int k = 0; k < N; k++) {
        double a0 = 2 * PI * k / N, a1 = 2 * PI * (k + 1) / N;
        pose_line(c, p, x + 31 * gen_cos(a0), y + 31 * gen_sin(a0), x + 31 * gen_cos(a1),
                  y + 31 * gen_sin(a1), 7);
        if (k % 2 == 0)
            pose_line(c, p, x + 34 * gen_cos(a0), y + 34 * gen_sin(a0), x + 36 * gen_cos(a0),
                      y + 36 * gen_sin(a0), 3.5);
    }
    pose_disc(c, p, x, y, 7);
    for (int k = 0; k < 12; k++) {
        double a = 2 * PI * k / 12 + 0.1;
        pose_line(c, p, x, y, x + 29 * gen_cos(a), y + 29 * gen_sin(a), 0.9);
    }
}

void paint_rider(Canvas *c) {
    const double pitch = 0.18;
    Pose p = {852, 350, 1.15, gen_cos(pitch), gen_sin(pitch)};
    // Bike: wheels, swingarm and shock, engine, tank and seat, side plate, fenders, fork,
    // number plate and bars, exhaust.
    pose_wheel(c, p, -70, 0);
    pose_wheel(c, p, 74, 2);
    pose_line(c, p, -70, 0, -10, 24, 9);
    pose_line(c, p, -20, 30, -10, 62, 7);
    pose_line(c, p, -20, 20, 30, 20, 26);
    pose_line(c, p, 0, 62, 45, 72, 20);
    pose_line(c, p, -60, 62, 10, 68, 11);
    pose_line(c, p, -60, 50, -20, 42, 16);
    pose_line(c, p, -90, 54, -40, 64, 9);
    pose_line(c, p, 58, 40, 96, 36, 7);
    pose_line(c, p, 74, 2, 50, 86, 9);
    pose_line(c, p, 54, 90, 66, 68, 9);
    pose_line(c, p, 38, 102, 62, 102, 5);
    pose_line(c, p, -30, 46, -80, 54, 9);
    // Rider standing on the pegs, leaning over the bars.
    pose_line(c, p, -14, 22, 6, 22, 11); // boot
    pose_line(c, p, -5, 24, 22, 62, 19);
    pose_line(c, p, 22, 62, -16, 96, 25);
    pose_line(c, p, -16, 96, 12, 144, 36);
    pose_line(c, p, 16, 140, 44, 122, 15);
    pose_line(c, p, 44, 122, 48, 102, 13);
    pose_disc(c, p, 24, 168, 19);
    pose_line(c, p, 30, 178, 50, 174, 9);  // peak
    pose_line(c, p, 34, 160, 44, 154, 11); // chin guard
    // Roost thrown off the back wheel on take-off, thinning out behind.
    double wx, wy;
    pose_point(p, -70, -20, &wx, &wy);
    for (int k = 0; k < 40; k++) {
        double t = k / 40.0;
        double x = wx - 30 - t * 150 * ASPECT + 18 * gen_noise(k * 1.7, 0.3, 921);
        double y = wy + 40 + t * 130 + 20 * gen_noise(k * 1.3, 2.3, 923);
        Paint dust = {176, 98, 86, (uint8_t)(200 * (1 - t) + 30)}; // lit from behind
        canvas_disc(c, x, y, 2.5 + 3 * (0.5 + 0.5 * gen_noise(k * 0.9, 5.5, 925)), dust);
    }
}

int make_title(DataOut *out) {
    Canvas c;
    canvas_init(&c, TW, TH, Paint{0, 0, 0, 255});
    paint_sunset(&c);
    paint_ground(&c);
    paint_rider(&c);
    std::vector<uint8_t> mask((size_t)TW * TH, 0);
    if (!text_mask("Skarvex", TW / 2.0, 128, 114, &mask)) return 0;
    std::vector<uint8_t> outline = mask_grow(mask, 5);
    for (int y = 0; y < TH; y++) {
        for (int x = 0; x < TW; x++) {
            size_t i = (size_t)y * TW + x;
            // A soft shadow below and right of the letters, then the dark outline.
            size_t s = y >= 8 && x >= 10 ? (size_t)(y - 8) * TW + (x - 10) : i;
            if (outline[s]) canvas_blend(&c, x, y, Paint{20, 8, 24, 150}, outline[s] / 255.0);
            if (outline[i]) canvas_blend(&c, x, y, Paint{34, 14, 38, 255}, outline[i] / 255.0);
            if (!mask[i]) continue;
            // Letters lit like the sky: pale gold at the top, deep orange at the foot.
            double t = clamp01((y - 34) / 96.0);
            Paint fill = {255, to_byte(246 - 96 * t), to_byte(214 - 170 * t), 255};
            canvas_blend(&c, x, y, fill, mask[i] / 255.0);
        }
    }
    // Stored gzip-compressed; "@title.ppm" finds "title.ppm.gz".
    std::vector<uint8_t> ppm = canvas_ppm(c);
    add_archive_member(out, "title.ppm.gz", gzip_bytes(ppm.data(), ppm.size()));
    return 1;
}

} // namespace

void generate_pictures(DataOut *out) {
    make_roost(out);
    if (!make_title(out)) out->failed = 1;
}
