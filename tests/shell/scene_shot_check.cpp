// Checks a screenshot of the game's 3D view: "sky-ground" wants sky along the top and
// none along the bottom; "centre-object" wants a coloured object (the robot) in the middle
// of the view, other than sky. Prints the measured fractions; exit status 0 when they hold.
#include "data/vfile.h"
#include "render/image.h"

#include <cstdio>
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
        fprintf(stderr, "usage: scene_shot_check picture.png sky-ground|centre-object\n");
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
