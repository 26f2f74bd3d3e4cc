// Checks a screenshot of the game's 3D view: "sky-ground" wants sky along the top and
// none along the bottom; "centre-object" wants a coloured object (the robot) in the middle
// of the view, other than sky; "ground" wants textured earth below the horizon. Prints the
// measured figures; exit status 0 when they hold.
#include "data/vfile.h"
#include "image/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int is_sky(const unsigned char *p) {
    int r = p[0], g = p[1], b = p[2];
    return b > r + 25 || (r > 200 && g > 200 && b > 200 && b >= r);
}

int is_coloured(const unsigned char *p) {
    int hi = p[0], lo = p[0];
    for (int k = 1; k < 3; k++) {
        if (p[k] > hi) hi = p[k];
        if (p[k] < lo) lo = p[k];
    }
    return hi - lo > 80 && !is_sky(p);
}

// Fraction of pixels in the box [x0, x1) x [y0, y1) (fractions of the size) that pass.
double fraction(const Image &img, double x0, double x1, double y0, double y1,
                int (*test)(const unsigned char *)) {
    int n = 0, hits = 0;
    for (int y = (int)(y0 * img.height); y < (int)(y1 * img.height); y++)
        for (int x = (int)(x0 * img.width); x < (int)(x1 * img.width); x++) {
            n++;
            hits += test(&img.pixels[((size_t)y * img.width + x) * img.components]);
        }
    return n ? (double)hits / n : 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: scene_shot_check picture.png sky-ground|centre-object|ground|editor\n");
        return 2;
    }
    VFile *vf = vfile_open(argv[1], "rb");
    Image img = {};
    if (!vf || !read_png_rgb(vf, &img)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    vfile_close(vf);
    int ok = 1;
    if (!strcmp(argv[2], "sky-ground")) {
        double top = fraction(img, 0, 1, 0, 0.1, is_sky),
               bottom = fraction(img, 0, 1, 0.9, 1, is_sky);
        printf("sky along the top %.2f, along the bottom %.2f\n", top, bottom);
        ok = top >= 0.6 && bottom <= 0.1; // clouds along the top count only where white
    } else if (!strcmp(argv[2], "editor")) {
        // The track editor: the ground seen from above right of the panel (no sky, earth
        // and grass colours, texture detail) and the panel's light text on the left.
        double sky = fraction(img, 0.4, 1, 0, 1, is_sky);
        double text = fraction(img, 0, 0.3, 0, 0.7, [](const unsigned char *p) {
            return p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        });
        double green = fraction(img, 0.4, 1, 0, 1, [](const unsigned char *p) {
            return p[1] > p[2] + 10 || p[0] > p[2] + 10 ? 1 : 0;
        });
        printf("editor: sky %.3f, ground colours %.2f, panel text %.3f\n", sky, green, text);
        ok = sky <= 0.02 && green >= 0.8 && text >= 0.01;
    } else if (!strcmp(argv[2], "ground")) {
        // Below the horizon and above the bike: earth colours (red at least blue), no sky,
        // and texture detail between pixels four apart that plain shading lacks.
        int x0 = img.width / 10, x1 = img.width * 9 / 10 - 4;
        int y0 = img.height / 2, y1 = img.height * 7 / 10;
        double r = 0, b = 0, detail = 0;
        long n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const unsigned char *p = &img.pixels[((size_t)y * img.width + x) * img.components];
                const unsigned char *q = p + 4 * img.components;
                r += p[0], b += p[2];
                for (int k = 0; k < 3; k++) detail += abs((int)p[k] - (int)q[k]);
                n++;
            }
        double sky = fraction(img, 0.1, 0.9, 0.5, 0.7, is_sky);
        r /= n, b /= n, detail /= 3.0 * n;
        printf("ground: red %.1f blue %.1f, sky %.3f, detail %.2f\n", r, b, sky, detail);
        // The tiled ground of each method measures 2 to 3 here.
        ok = r >= b && sky <= 0.02 && detail >= 1.0;
    } else {
        // Grey road, brown dirt and sky stay below the colour threshold; the bike and its
        // rider do not.
        double centre = fraction(img, 0.35, 0.65, 0.35, 0.7, is_coloured);
        printf("coloured object pixels in the centre %.4f\n", centre);
        ok = centre >= 0.01;
    }
    image_free(&img);
    return ok ? 0 : 1;
}
