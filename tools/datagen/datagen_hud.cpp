// The heads-up display's pictures: the tachometer dial "tach.png", the gear digits
// "shifter.png" and the pit board "pitboard.png".
#include "datagen.h"
#include "datagen_image.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const double PI = 3.14159265358979323846;

// The needle turns clockwise from straight up by this many degrees at rpm (the gauge's own
// rule): -135 at 0, +135 at 16000.
double needle_degrees(double rpm) {
    return (rpm * 0.000046875 - 0.375) * 360;
}

// Dial units [-1, 1]^2 (y up) to pixels of an s x s picture (y down).
void dial_point(int s, double r, double deg, double *x, double *y) {
    double a = deg * PI / 180;
    *x = (1 + r * std::sin(a)) * 0.5 * s;
    *y = (1 - r * std::cos(a)) * 0.5 * s;
}

Canvas make_tach() {
    const int S = 256;
    Canvas c;
    canvas_init(&c, S, S, Paint{18, 20, 26, 0});
    // A dark translucent face with a lighter rim; the centre third stays clear for the gear.
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            double dx = (x + 0.5) / (0.5 * S) - 1, dy = 1 - (y + 0.5) / (0.5 * S);
            double r = std::sqrt(dx * dx + dy * dy);
            double edge = (0.985 - r) * S * 0.5;   // pixels inside the rim
            double hole = (r - 1.0 / 3) * S * 0.5; // pixels outside the clear centre
            double cover = std::fmin(std::fmin(edge, hole) + 0.5, 1);
            if (cover <= 0) continue;
            Paint face = r > 0.93 ? Paint{150, 156, 168, 220} : Paint{18, 20, 26, 175};
            canvas_blend(&c, x, y, face, cover);
        }
    // The red zone from 13000 rpm to the end of the arc.
    for (double rpm = 13000; rpm <= 16000; rpm += 25) {
        double x0, y0, x1, y1;
        dial_point(S, 0.80, needle_degrees(rpm), &x0, &y0);
        dial_point(S, 0.90, needle_degrees(rpm), &x1, &y1);
        canvas_line(&c, x0, y0, x1, y1, 3, Paint{220, 30, 30, 255});
    }
    // Ticks every 500 rpm, long ones and figures every 1000.
    for (int k = 0; k <= 32; k++) {
        double deg = needle_degrees(k * 500.0);
        int major = k % 2 == 0;
        double x0, y0, x1, y1;
        dial_point(S, major ? 0.74 : 0.82, deg, &x0, &y0);
        dial_point(S, 0.90, deg, &x1, &y1);
        canvas_line(&c, x0, y0, x1, y1, major ? 3.5 : 2, Paint{240, 240, 240, 255});
        if (!major) continue;
        char text[8];
        snprintf(text, sizeof text, "%d", k / 2);
        double scale = 2;
        double w = canvas_text_width(scale, text);
        double fx, fy;
        dial_point(S, 0.60, deg, &fx, &fy);
        Paint ink = k >= 26 ? Paint{255, 90, 80, 255} : Paint{235, 235, 235, 255};
        canvas_text(&c, fx - w / 2, fy - 3.5 * scale, scale, text, ink);
    }
    return c;
}

// "1" to "9" in a 3 x 3 grid; cell k (column k mod 3, row k div 3 from the top) shows gear k + 1.
Canvas make_shifter() {
    const int S = 256;
    Canvas c;
    canvas_init(&c, S, S, Paint{255, 255, 255, 0});
    for (int k = 0; k < 9; k++) {
        double cx = (k % 3 + 0.5) * S / 3.0, cy = (k / 3 + 0.5) * S / 3.0;
        char text[2] = {(char)('1' + k), 0};
        double scale = 8;
        double w = canvas_text_width(scale, text);
        double x = cx - w / 2, y = cy - 3.5 * scale;
        // A dark outline first so the white digit reads on any ground.
        for (int oy = -3; oy <= 3; oy += 3)
            for (int ox = -3; ox <= 3; ox += 3)
                canvas_text(&c, x + ox, y + oy, scale, text, Paint{10, 10, 14, 200});
        canvas_text(&c, x, y, scale, text, Paint{255, 255, 255, 255});
    }
    return c;
}

// A light board with a dark frame in the rows the gauge shows (0.1875 to 0.875).
Canvas make_pitboard() {
    const int S = 256;
    Canvas c;
    canvas_init(&c, S, S, Paint{230, 232, 236, 0});
    double top = 0.1875 * S, bottom = 0.875 * S;
    canvas_rect(&c, 0, top, S, bottom, Paint{34, 36, 44, 235});
    canvas_rect(&c, 7, top + 7, S - 7, bottom - 7, Paint{232, 234, 238, 235});
    // A racing stripe along the top edge of the board.
    canvas_rect(&c, 7, top + 7, S - 7, top + 15, Paint{220, 40, 36, 235});
    return c;
}

} // namespace

void generate_hud(DataOut *out) {
    add_archive_member(out, "tach.png", canvas_png(make_tach(), 1));
    add_archive_member(out, "shifter.png", canvas_png(make_shifter(), 1));
    add_archive_member(out, "pitboard.png", canvas_png(make_pitboard(), 1));
}
