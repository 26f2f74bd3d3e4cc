// The desktop icon: a rider jumping a dirt bike against a sunset, drawn at each size of the
// icon theme rather than scaled down, so the small sizes stay sharp.
#include "datagen.h"
#include "datagen_image.h"

#include <cmath>
#include <string>

// Coverage of the pixel at (x, y) by a rounded square of side s and corner radius r.
static double rounded_cover(double x, double y, double s, double r) {
    double px = x + 0.5, py = y + 0.5;
    double cx = px < r ? r : px > s - r ? s - r : px;
    double cy = py < r ? r : py > s - r ? s - r : py;
    double d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)) - r;
    return d <= -0.5 ? 1 : d >= 0.5 ? 0 : 0.5 - d;
}

static Canvas draw_icon(int s) {
    Canvas c;
    canvas_init(&c, s, s, Paint{0, 0, 0, 0});
    // Sunset sky, bright at the top.
    for (int y = 0; y < s; y++) {
        double t = (y + 0.5) / s;
        Paint p{(uint8_t)(250 - 40 * t), (uint8_t)(170 - 100 * t), (uint8_t)(60 - 30 * t), 255};
        for (int x = 0; x < s; x++) canvas_blend(&c, x, y, p, 1);
    }
    canvas_disc(&c, 0.22 * s, 0.24 * s, 0.11 * s, Paint{255, 236, 170, 255}); // low sun
    // The dirt of the landing, a big hump rising from the lower right.
    canvas_disc(&c, 0.72 * s, 1.42 * s, 0.72 * s, Paint{112, 70, 38, 255});
    canvas_disc(&c, 0.72 * s, 1.42 * s, 0.66 * s, Paint{138, 90, 50, 255});
    auto at = [s](double v) { return v * s; };
    auto line = [&](double x0, double y0, double x1, double y1, double w, Paint p) {
        canvas_line(&c, at(x0), at(y0), at(x1), at(y1), w * s > 1 ? w * s : 1, p);
    };
    const Paint tyre{28, 28, 30, 255}, rim{150, 150, 156, 255}, plastic{248, 248, 244, 255},
        frame{200, 40, 30, 255}, jersey{24, 52, 130, 255}, pants{40, 40, 48, 255},
        boot{235, 235, 235, 255};
    // Wheels, the bike pitched nose-up over the jump.
    const double rw[2] = {0.30, 0.60}, fw[2] = {0.72, 0.47}, wr = 0.125;
    for (const double *w : {rw, fw}) {
        canvas_disc(&c, at(w[0]), at(w[1]), at(wr), tyre);
        canvas_disc(&c, at(w[0]), at(w[1]), at(wr * 0.62), rim);
        canvas_disc(&c, at(w[0]), at(w[1]), at(wr * 0.5), Paint{70, 70, 76, 255});
        canvas_disc(&c, at(w[0]), at(w[1]), at(wr * 0.14), rim);
    }
    // Swingarm, frame, fork and bars.
    line(rw[0], rw[1], 0.46, 0.49, 0.035, frame);
    line(0.46, 0.49, 0.60, 0.38, 0.035, frame);
    line(fw[0], fw[1], 0.63, 0.28, 0.03, rim);
    line(0.63, 0.28, 0.60, 0.25, 0.025, tyre);
    // Plastics: rear fender and side panel, seat, tank shrouds, front fender and plate.
    line(0.22, 0.44, 0.46, 0.40, 0.05, plastic);
    line(0.34, 0.39, 0.50, 0.36, 0.035, tyre);
    line(0.50, 0.37, 0.64, 0.31, 0.06, plastic);
    line(0.70, 0.36, 0.82, 0.38, 0.035, plastic);
    // Rider standing on the pegs: boot, leg, body, arm and helmet.
    line(0.47, 0.47, 0.53, 0.38, 0.045, boot);
    line(0.53, 0.38, 0.43, 0.31, 0.05, pants);
    line(0.43, 0.31, 0.53, 0.19, 0.075, jersey);
    line(0.53, 0.20, 0.61, 0.26, 0.04, jersey);
    canvas_disc(&c, at(0.57), at(0.135), at(0.06), plastic);
    line(0.59, 0.13, 0.625, 0.145, 0.03, Paint{30, 30, 34, 255}); // goggles
    line(0.60, 0.10, 0.65, 0.12, 0.02, frame);                    // peak
    // Rounded corners: everything outside the square is clear.
    double r = 0.18 * s;
    for (int y = 0; y < s; y++)
        for (int x = 0; x < s; x++) {
            uint8_t &a = c.rgba[((size_t)y * s + x) * 4 + 3];
            a = (uint8_t)std::lround(a * rounded_cover(x, y, s, r));
        }
    return c;
}

void generate_icons(DataOut *out, const char *name) {
    static const int kSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
    for (int s : kSizes) {
        std::vector<uint8_t> png = canvas_png(draw_icon(s), 1);
        if (png.empty()) {
            out->failed = 1;
            continue;
        }
        std::string size = std::to_string(s);
        write_data_file(out, "hicolor/" + size + "x" + size + "/apps/" + name + ".png", png.data(),
                        png.size());
    }
}
