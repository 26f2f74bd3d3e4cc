// Checks the heads-up display in pictures of the running game. Modes:
//   gauges shot.png "HUD ..." : the dial bottom-right with the red needle where the logged
//     rpm puts it and the logged gear's cell in its middle, the pit board bottom-left with
//     its plate and lap/position lines, the map top-right with the viewed racer's arrow and
//     the leader's green dot where their logged map points put them;
//   appears a.png b.png x0 x1 y0 y1 : bright text pixels in the box (fractions of the size)
//     in b and not in a, and few the other way (the start text, "Paused");
//   video lines < frames.ppm : per recorded frame, whether lines 0 and 1 of the overlay's
//     50-line grid hold text, printed as "01", "11", ... one line per frame.
// Prints the measured figures; exit status 0 when they hold.
#include "data/vfile.h"
#include "image/image.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // rows from the top
    const unsigned char *at(int x, int y) const {
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        if (x >= width) x = width - 1;
        if (y >= height) y = height - 1;
        return &rgb[((size_t)y * width + x) * 3];
    }
};

int read_shot(const char *path, Shot *s) {
    VFile *vf = vfile_open(path, "rb");
    Image img = {};
    if (!vf || !read_png_rgb(vf, &img)) {
        if (vf) vfile_close(vf);
        fprintf(stderr, "cannot read %s\n", path);
        return 0;
    }
    vfile_close(vf);
    s->width = img.width;
    s->height = img.height;
    s->rgb.resize((size_t)img.width * img.height * 3);
    for (size_t i = 0; i < (size_t)img.width * img.height; i++)
        for (int k = 0; k < 3; k++) s->rgb[i * 3 + k] = img.pixels[i * img.components + k];
    image_free(&img);
    return 1;
}

int is_red(const unsigned char *p) { return p[0] > 140 && p[1] < 70 && p[2] < 70; }
int is_green(const unsigned char *p) { return p[1] > 180 && p[0] < 90 && p[2] < 90; }
int is_bright(const unsigned char *p) { return p[0] > 215 && p[1] > 215 && p[2] > 215; }
int is_light(const unsigned char *p) { return p[0] > 190 && p[1] > 180 && p[2] > 150; }
int is_marker(const unsigned char *p) {
    return (p[0] < 50 && p[1] < 50 && p[2] < 50) || is_green(p) || is_red(p) ||
           (p[0] > 240 && p[1] > 240 && p[2] > 240);
}
int is_dark(const unsigned char *p) { return p[0] < 70 && p[1] < 70 && p[2] < 70; }

// Pixels passing test in the box [x0, x1) x [y0, y1) (pixels).
int count(const Shot &s, double x0, double x1, double y0, double y1,
          int (*test)(const unsigned char *)) {
    int n = 0;
    for (int y = (int)y0; y < (int)y1; y++)
        for (int x = (int)x0; x < (int)x1; x++) n += test(s.at(x, y));
    return n;
}

// Any pixel passing test within r pixels of (x, y).
int near(const Shot &s, double x, double y, double r, int (*test)(const unsigned char *)) {
    return count(s, x - r, x + r + 1, y - r, y + r + 1, test) > 0;
}

struct HudLine {
    double rpm = 0, time = 0, map[2] = {0, 0}, leader[2] = {0, 0};
    int gear = 0, lap = 0, position = 0;
    std::vector<double> riders; // map points of every rider, x z pairs
};

int parse_hud(const char *text, HudLine *h) {
    const char *p = strstr(text, "rpm ");
    char plate[32];
    const char *r = strstr(text, " riders ");
    int n = 0, used = 0;
    if (!r || sscanf(r, " riders %d%n", &n, &used) != 1) return 0;
    r += used;
    for (int i = 0; i < 2 * n; i++) {
        double v;
        if (sscanf(r, " %lf%n", &v, &used) != 1) return 0;
        h->riders.push_back(v);
        r += used;
    }
    return p && sscanf(p, "rpm %lf gear %d plate %31s lap %d position %d time %lf map %lf %lf leader %lf %lf",
                       &h->rpm, &h->gear, plate, &h->lap, &h->position, &h->time, &h->map[0],
                       &h->map[1], &h->leader[0], &h->leader[1]) == 10;
}

// The gear digits picture, to compare the dial's middle with the cell of each gear.
int read_shifter(Image *img) {
    VFile *vf = vfile_open("@shifter.png", "rb");
    if (!vf) return 0;
    int ok = read_png_rgb(vf, img) && img->components == 4;
    vfile_close(vf);
    return ok;
}

// 0 when everything held, else 1.
int check_gauges(const Shot &s, const HudLine &h) {
    int ok = 1;
    double half = s.height / 2.0; // tanY in pixels
    // Tachometer: the dial square touches the right and bottom edges.
    double d = 0.23340251273656992 * half, cx = s.width - d, cy = s.height - d;
    double deg = (h.rpm * 0.000046875 - 0.375) * 360, a = deg * kPi / 180;
    int along = 0, against = 0, samples = 0;
    for (double r = 0.45; r <= 0.7; r += 0.05) {
        samples++;
        along += near(s, cx + std::sin(a) * r * d, cy - std::cos(a) * r * d, 1, is_red);
        against += near(s, cx - std::sin(a) * r * d, cy + std::cos(a) * r * d, 1, is_red);
    }
    printf("needle at %.0f degrees (%.0f rpm): red %d/%d along, %d/%d opposite\n", deg, h.rpm,
           along, samples, against, samples);
    // Red scenery (a bike, a banner) may show through the dial at a point or two; a needle
    // pointing the other way would be red at most of the opposite points.
    ok &= along >= samples - 1 && against <= 2;
    // The gear cell: the dial's middle against each of the nine cells of the picture.
    Image shifter = {};
    if (!read_shifter(&shifter)) {
        printf("no @shifter.png\n");
        return 1;
    }
    double best = -1, second = -1;
    int best_gear = -1;
    double c = d / 3;
    for (int g = 0; g < 9; g++) {
        // The digit is white inside a black outline: where the cell's ink is white the
        // screen must be bright, where it is black the screen must be dark. Only the right
        // cell agrees on both, whatever the scenery behind the clear middle of the dial.
        int col = g % 3, row = g / 3, agree = 0, n = 0;
        for (int y = (int)(cy - c); y < (int)(cy + c); y++)
            for (int x = (int)(cx - c); x < (int)(cx + c); x++) {
                double u = (x + 0.5 - (cx - c)) / (2 * c), v = (y + 0.5 - (cy - c)) / (2 * c);
                int tx = (int)((col + u) / 3 * shifter.width), ty = (int)((row + v) / 3 * shifter.height);
                if (tx < 0 || ty < 0 || tx >= shifter.width || ty >= shifter.height) continue;
                const unsigned char *t = &shifter.pixels[((size_t)ty * shifter.width + tx) * 4];
                if (t[3] < 200) continue;
                int white = t[0] > 200 && t[1] > 200 && t[2] > 200;
                int black = t[0] < 60 && t[1] < 60 && t[2] < 60;
                if (!white && !black) continue;
                const unsigned char *p = s.at(x, y);
                n++;
                agree += white ? is_bright(p) : p[0] < 90 && p[1] < 90 && p[2] < 90;
            }
        double score = n ? (double)agree / n : 0;
        printf("  gear %d: %.2f\n", g, score);
        if (score > best) {
            second = best;
            best = score, best_gear = g;
        } else if (score > second) {
            second = score;
        }
    }
    image_free(&shifter);
    printf("gear cell: best match gear index %d (agreement %.2f, next best %.2f), logged %d\n",
           best_gear, best, second, h.gear);
    // Scenery seen through the dial's clear middle moves every score, so the logged gear
    // must win clearly rather than reach a fixed agreement.
    ok &= best_gear == h.gear && best >= second + 0.15;
    // Pit board: light board, black plate and lap/position lines.
    double b = 0.6227179039811686 * half, by = s.height;
    double board = count(s, 0.1 * b, 0.9 * b, by - 0.75 * b, by - 0.2 * b, is_bright) /
                   (0.8 * b * 0.55 * b);
    int plate = count(s, 0.37 * b, b, by - 0.76 * b, by - 0.67 * b, is_dark);
    int lap = count(s, 0.37 * b, b, by - 0.64 * b, by - 0.53 * b, is_dark);
    printf("pit board light share %.2f, dark pixels: plate line %d, lap/position line %d\n", board,
           plate, lap);
    ok &= board > 0.4 && plate >= 10 && lap >= 20;
    // Map: the course ribbon, the viewed racer's red arrow and the leader's green dot.
    double m = 0.46680502547313985 * half, mx = s.width - m;
    int ribbon = count(s, mx, s.width, 0, m, is_light);
    int arrow = near(s, mx + h.map[0] * m, h.map[1] * m, 4, is_red);
    double apart = std::hypot(h.leader[0] - h.map[0], h.leader[1] - h.map[1]) * m;
    int leader = apart < 10 || near(s, mx + h.leader[0] * m, h.leader[1] * m, 3, is_green);
    // Every rider's square (black, with a white or green dot; the viewed one under the arrow).
    int marked = 0, riders = (int)h.riders.size() / 2;
    for (int i = 0; i < riders; i++)
        marked += near(s, mx + h.riders[2 * i] * m, h.riders[2 * i + 1] * m, 2, is_marker);
    printf("map: ribbon pixels %d, arrow %d, leader dot %d (%.0f px from the arrow), riders "
           "marked %d/%d\n",
           ribbon, arrow, leader, apart, marked, riders);
    ok &= ribbon > 200 && arrow && leader && riders > 0 && marked == riders;
    return ok ? 0 : 1;
}

// Text of the box in b and not in a: bright pixels new in b, and far fewer new in a (so the
// change is text added, not the scenery moving).
int check_appears(const Shot &a, const Shot &b, double x0, double x1, double y0, double y1) {
    int in_b = 0, in_a = 0;
    for (int y = (int)(y0 * b.height); y < (int)(y1 * b.height); y++)
        for (int x = (int)(x0 * b.width); x < (int)(x1 * b.width); x++) {
            int bb = is_bright(b.at(x, y)), ba = is_bright(a.at(x, y));
            in_b += bb && !ba;
            in_a += ba && !bb;
        }
    printf("bright pixels new in the second picture %d, new in the first %d\n", in_b, in_a);
    return in_b >= 40 && 4 * in_a < in_b;
}

// One recorded frame from a stream of P6 pictures, rows from the top.
int read_ppm_frame(FILE *f, Shot *s) {
    int w, h, maxv;
    if (fscanf(f, " P6 %d %d %d", &w, &h, &maxv) != 3 || w <= 0 || h <= 0 || maxv != 255)
        return 0;
    fgetc(f);
    s->width = w;
    s->height = h;
    s->rgb.resize((size_t)w * h * 3);
    return fread(s->rgb.data(), 1, s->rgb.size(), f) == s->rgb.size();
}

// Text on line k of the overlay's 50-line grid, in the left quarter: the middle of the line,
// clear of the line above's descenders and shadow.
// Text strokes are sharp where clouds are soft: count light pixels with a much darker one
// two pixels to the side.
int line_has_text(const Shot &s, int k) {
    double u = s.height / 50.0;
    int edges = 0;
    for (int y = (int)((k + 0.2) * u); y < (int)((k + 0.8) * u); y++)
        for (int x = 2; x < s.width / 4 - 2; x++) {
            const unsigned char *p = s.at(x, y);
            int l = p[0] + p[1] + p[2], a = 0, b = 0;
            if (l <= 600) continue;
            for (int c = 0; c < 3; c++) a += s.at(x - 2, y)[c], b += s.at(x + 2, y)[c];
            edges += l - a > 150 || l - b > 150;
        }
    return edges >= 3;
}

} // namespace

int main(int argc, char **argv) {
    // The pictures the game draws with come from its installation folder.
    if (argc >= 2 && !strcmp(argv[1], "gauges") && argc == 4) {
        Shot s;
        HudLine h;
        if (!read_shot(argv[2], &s)) return 2;
        if (!parse_hud(argv[3], &h)) {
            fprintf(stderr, "not a HUD line: %s\n", argv[3]);
            return 2;
        }
        return check_gauges(s, h);
    }
    if (argc == 8 && !strcmp(argv[1], "appears")) {
        Shot a, b;
        if (!read_shot(argv[2], &a) || !read_shot(argv[3], &b)) return 2;
        return check_appears(a, b, atof(argv[4]), atof(argv[5]), atof(argv[6]), atof(argv[7])) ? 0
                                                                                             : 1;
    }
    if (argc == 3 && !strcmp(argv[1], "video") && !strcmp(argv[2], "lines")) {
        Shot s;
        int frames = 0;
        while (read_ppm_frame(stdin, &s)) {
            // One line per frame as it comes, so the caller can follow the count.
            printf("%d%d\n", line_has_text(s, 0), line_has_text(s, 1));
            fflush(stdout);
            frames++;
        }
        return frames > 0 ? 0 : 1;
    }
    fprintf(stderr, "usage: hud_shot_check gauges shot.png \"HUD line\" | appears a.png b.png "
                    "x0 x1 y0 y1 | video lines < frames.ppm\n");
    return 2;
}
