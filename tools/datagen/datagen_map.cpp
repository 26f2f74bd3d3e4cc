// The overhead map of a track folder: the course ribbon seen from above over dark
// translucent ground, with the start line marked.
#include "datagen.h"
#include "datagen_image.h"
#include "datagen_terrain.h"

#include <algorithm>
#include <cmath>

static const int MAP_SIZE = 256;

// Coverage of a thick polyline, the largest over its segments, so the joints do not darken
// where segments overlap.
static void stroke_coverage(std::vector<float> *cover, const std::vector<double> &px,
                            const std::vector<double> &py, double width) {
    size_t n = px.size();
    for (size_t k = 0; k < n; k++) {
        for_segment_cover(px[k], py[k], px[(k + 1) % n], py[(k + 1) % n], 0.5 * width,
                          [&](int x, int y, double c, double) {
                              if (x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE) return;
                              c = c < 0 ? 0 : c > 1 ? 1 : c;
                              float &slot = (*cover)[(size_t)y * MAP_SIZE + x];
                              if (c > slot) slot = (float)c;
                          });
    }
}

void gen_write_map(DataOut *out, const std::string &folder, const std::vector<double> &xyz,
                   double extent) {
    // Pixel (i, j) shows world (x, z) = ((i, j) + 0.5) x extent / size: world x to the right,
    // world z down, as the heads-up display lays the picture.
    std::vector<double> px, py;
    double k = MAP_SIZE / extent;
    for (size_t p = 0; p + 2 < xyz.size(); p += 3) {
        px.push_back(xyz[p] * k);
        py.push_back(xyz[p + 2] * k);
    }
    std::vector<float> edge((size_t)MAP_SIZE * MAP_SIZE, 0), ribbon(edge);
    stroke_coverage(&edge, px, py, 9);
    stroke_coverage(&ribbon, px, py, 5);
    Canvas c;
    canvas_init(&c, MAP_SIZE, MAP_SIZE, Paint{22, 28, 24, 120});
    // A faint grid every 1/8 of the side helps judge distances on the map.
    for (int g = 1; g < 8; g++) {
        double at = g * MAP_SIZE / 8.0;
        canvas_rect(&c, at - 0.5, 0, at + 0.5, MAP_SIZE, Paint{255, 255, 255, 18});
        canvas_rect(&c, 0, at - 0.5, MAP_SIZE, at + 0.5, Paint{255, 255, 255, 18});
    }
    for (int y = 0; y < MAP_SIZE; y++) {
        for (int x = 0; x < MAP_SIZE; x++) {
            size_t i = (size_t)y * MAP_SIZE + x;
            canvas_blend(&c, x, y, Paint{10, 12, 12, 235}, edge[i]);
            canvas_blend(&c, x, y, Paint{236, 226, 204, 255}, ribbon[i]);
        }
    }
    // The start line: a chequered bar across the ribbon at the first centreline point.
    if (px.size() >= 2) {
        double dx = px[1] - px[0], dy = py[1] - py[0], len = std::sqrt(dx * dx + dy * dy);
        if (len > 0) {
            double nx = -dy / len, ny = dx / len;
            for (int s = -3; s < 3; s++) {
                Paint p = (s & 1) ? Paint{20, 20, 20, 255} : Paint{230, 30, 30, 255};
                double a = s * 1.6, b = a + 1.6;
                canvas_line(&c, px[0] + nx * a, py[0] + ny * a, px[0] + nx * b, py[0] + ny * b,
                            2.2, p);
            }
        }
    }
    std::vector<uint8_t> png = canvas_png(c, 1);
    write_data_file(out, folder + "/map.png", png.data(), png.size());
}
