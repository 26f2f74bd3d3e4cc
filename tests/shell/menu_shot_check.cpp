// Pictures of the game's menus and gauges for the screen tests: "grab" writes the X screen
// to a PNG (the game's own screenshots are taken only with no menu open); "dial" wants the
// tachometer's dial in the bottom-right corner and prints its needle's angle; "needle"
// wants the needle of the second picture turned clockwise from the first; "darker" wants
// the first picture's open sky area darker than the second's; "start" wants the selected
// green Start button where the 32-line menu area puts it. Exit status 0 when they hold.
#include "data/vfile.h"
#include "image/image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int grab(const char *path) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    XImage *im =
        XGetImage(d, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!im) {
        fprintf(stderr, "cannot read the screen\n");
        XCloseDisplay(d);
        return 2;
    }
    std::vector<unsigned char> rgb((size_t)a.width * a.height * 3);
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            unsigned long p = XGetPixel(im, x, y);
            unsigned char *q = &rgb[((size_t)y * a.width + x) * 3];
            q[0] = (unsigned char)((p & im->red_mask) >> 16);
            q[1] = (unsigned char)((p & im->green_mask) >> 8);
            q[2] = (unsigned char)(p & im->blue_mask);
        }
    XDestroyImage(im);
    XCloseDisplay(d);
    return write_png_rgb(path, rgb.data(), a.width, a.height) ? 0 : 2;
}

int load(const char *path, Image *img) {
    VFile *vf = vfile_open(path, "rb");
    *img = Image();
    int ok = vf && read_png_rgb(vf, img);
    if (vf) vfile_close(vf);
    if (!ok) fprintf(stderr, "cannot read %s\n", path);
    return ok;
}

const unsigned char *at(const Image &img, int x, int y) {
    return &img.pixels[((size_t)y * img.width + x) * img.components];
}

// The needle is drawn flat in (0.75, 0, 0): pure dark red, unlike the dial's artwork.
int is_needle(const unsigned char *p) {
    return p[0] >= 180 && p[0] <= 200 && p[1] <= 12 && p[2] <= 12;
}

// The dial is a square of 0.2334 of the screen height touching the right and bottom edges.
// Prints and returns the needle's angle in degrees clockwise from straight up (the mean
// direction of its pixels from the dial's centre); below -900 when there is none.
double needle_degrees(const Image &img, int *pixels) {
    double side = 0.2334 * img.height;
    double cx = img.width - side / 2, cy = img.height - side / 2;
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = (int)(img.height - side); y < img.height; y++)
        for (int x = (int)(img.width - side); x < img.width; x++) {
            if (!is_needle(at(img, x, y))) continue;
            double dx = x - cx, dy = cy - y, r = std::sqrt(dx * dx + dy * dy);
            if (r < side * 0.1 || r > side * 0.4) continue; // the needle's own band
            sx += dx / r, sy += dy / r, n++;
        }
    *pixels = n;
    if (n < 10) return -1000;
    return std::atan2(sx, sy) * 180 / M_PI;
}

// Mean brightness of the box [x0, x1) x [y0, y1) in fractions of the picture.
double brightness(const Image &img, double x0, double x1, double y0, double y1) {
    double sum = 0;
    long n = 0;
    for (int y = (int)(y0 * img.height); y < (int)(y1 * img.height); y++)
        for (int x = (int)(x0 * img.width); x < (int)(x1 * img.width); x++) {
            const unsigned char *p = at(img, x, y);
            sum += p[0] + p[1] + p[2];
            n++;
        }
    return n ? sum / (3.0 * n) : 0;
}

int is_green(const unsigned char *p) {
    return p[1] >= 120 && p[1] >= p[0] + 60 && p[1] >= p[2] + 60;
}

// Fraction of green pixels in the box [x0, x1) x [y0, y1), in pixels.
double green_fraction(const Image &img, int x0, int x1, int y0, int y1) {
    int n = 0, hits = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            n++;
            hits += is_green(at(img, x, y));
        }
    return n ? (double)hits / n : 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && !strcmp(argv[1], "grab")) return grab(argv[2]);
    if (argc < 3) {
        fprintf(stderr, "usage: menu_shot_check grab|dial|needle|darker|start picture.png "
                        "[picture.png]\n");
        return 2;
    }
    const char *what = argv[1];
    Image a, b;
    if (!load(argv[2], &a)) return 2;
    int ok = 0;
    if (!strcmp(what, "dial")) {
        int n;
        double deg = needle_degrees(a, &n);
        printf("needle: %d pixels at %.1f degrees\n", n, deg);
        ok = deg > -900;
    } else if (!strcmp(what, "needle") && argc == 4 && load(argv[3], &b)) {
        int n1, n2;
        double d1 = needle_degrees(a, &n1), d2 = needle_degrees(b, &n2);
        printf("needle from %.1f to %.1f degrees\n", d1, d2);
        ok = d1 > -900 && d2 > -900 && d2 > d1 + 5;
        image_free(&b);
    } else if (!strcmp(what, "darker") && argc == 4 && load(argv[3], &b)) {
        // The upper right: sky, clear of the menus' items in the left column.
        double m = brightness(a, 0.55, 0.95, 0.05, 0.45), p = brightness(b, 0.55, 0.95, 0.05, 0.45);
        printf("brightness with the menu %.1f, without %.1f\n", m, p);
        ok = m < 0.8 * p;
        image_free(&b);
    } else if (!strcmp(what, "start")) {
        // A 4:3 picture: lines of a 32nd of the height from the top-left corner. The title
        // box sits on line 1.125 from the top, the back button two lines lower and Start one
        // item pitch (1.375 lines) below that: x 0 to 15, y 3.5 to 4.5 lines down.
        double line = a.height / 32.0;
        int x1 = (int)(15 * line), top = (int)(3.5 * line), bottom = (int)(4.5 * line);
        int inset = (int)(line / 4);
        double inside = green_fraction(a, inset, x1 - inset, top + inset, bottom - inset);
        double above = green_fraction(a, 0, x1, (int)(2 * line), top - inset);
        double below = green_fraction(a, 0, x1, bottom + inset, (int)(6 * line));
        double right = green_fraction(a, x1 + inset, (int)(15.5 * line), top, bottom);
        printf("green: inside %.2f, above %.2f, below %.2f, right %.2f\n", inside, above, below,
               right);
        ok = inside >= 0.8 && above <= 0.05 && below <= 0.05 && right <= 0.05;
    } else {
        fprintf(stderr, "unknown check %s\n", what);
        return 2;
    }
    image_free(&a);
    return ok ? 0 : 1;
}
