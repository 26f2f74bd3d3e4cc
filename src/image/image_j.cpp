// The J6 / J7 image format: a PNM-like header, then each byte the difference to a prediction
// from the left, upper and upper-left neighbours.
#include "data/vfile.h"
#include "platform/fatal.h"
#include "image/image.h"
#include "image/image_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// One header number, after white space and any "#" comment lines.
static int j_header_number(VFile *vf, int *value) {
    // Each call that matches consumes white space, one '#', and the rest of that line. The loop
    // stops at the first non-blank character that is not '#'.
    char mark[2];
    while (vfile_scan(vf, " %1[#]%*[^\n]", mark) == 1) {
    }
    return vfile_scan(vf, "%d", value) == 1;
}

// Row 0 predicts from the left neighbour (0 for the first pixel), column 0 from above, and the
// rest from left + above - upper-left clamped to 0..255. For example, left 250, above 30,
// upper-left 10 gives 270, clamped to 255.
static inline int j_predict(const unsigned char *row, const unsigned char *above, int x, int y,
                            int k, int fc) {
    if (y == 0) return x == 0 ? 0 : row[(x - 1) * fc + k];
    if (x == 0) return above[k];
    int p = row[(x - 1) * fc + k] + above[x * fc + k] - above[(x - 1) * fc + k];
    return p < 0 ? 0 : p > 255 ? 255 : p;
}

int read_j_after_magic(VFile *vf, int file_components, int components, Image *out) {
    image_init(out);
    if ((file_components != 3 && file_components != 4) || (components != 3 && components != 4)) {
        image_set_error("Can't parse J header");
        return 0;
    }
    int width, height;
    if (!j_header_number(vf, &width) || !j_header_number(vf, &height)) {
        image_set_error("Can't get J dimensions");
        return 0;
    }
    // total is the output buffer's final size. The file's own layout must also pass the size
    // check, because the row buffers use it.
    unsigned long total = image_checked_size(width, height, components, 8);
    if (!total || !image_checked_size(width, height, file_components, 8)) {
        image_set_error("Bad J dimensions");
        return 0;
    }
    // Exactly one white-space byte separates the height from the first data byte.
    int sep = vfile_getc(vf);
    if (sep != ' ' && sep != '\n' && sep != '\r' && sep != '\t') {
        image_set_error("Short J pixel data");
        return 0;
    }
    const int fc = file_components;
    // Decoded rows in the file's layout: the prediction needs the row above.
    std::vector<unsigned char> rows((size_t)width * fc * 2);
    std::vector<unsigned char> diff((size_t)width * fc);
    unsigned char *above = rows.data(), *row = rows.data() + (size_t)width * fc;
    // The output grows row by row, so a header that promises more than the file holds
    // never costs the full allocation.
    size_t stride = (size_t)width * components;
    size_t cap = stride, have = 0;
    // Starts with one output row; more is allocated only as rows actually arrive.
    unsigned char *pixels = (unsigned char *)xmalloc(cap);
    for (int y = 0; y < height; y++) {
        if (vfile_read(vf, diff.data(), diff.size()) != diff.size()) {
            free(pixels);
            image_set_error("Short J pixel data");
            return 0;
        }
        const unsigned char *d = diff.data();
        if (y == 0) {
            for (int x = 0; x < width; x++)
                for (int k = 0; k < fc; k++) {
                    int p = j_predict(row, above, x, y, k, fc);
                    // Adding in unsigned char arithmetic wraps modulo 256, undoing the writer's
                    // wrapped subtraction.
                    row[x * fc + k] = (unsigned char)(p + d[(size_t)x * fc + k]);
                }
        } else {
            // The first pixel predicts from above; the rest from the plane through the
            // left, upper and upper-left neighbours.
            for (int k = 0; k < fc; k++) row[k] = (unsigned char)(above[k] + d[k]);
            const size_t n = (size_t)width * fc;
            for (size_t i = (size_t)fc; i < n; i++) {
                // The same clamped plane prediction as j_predict, over flat indices: i - fc is the
                // same component of the left pixel.
                int p = row[i - fc] + above[i] - above[i - fc];
                p = p < 0 ? 0 : p > 255 ? 255 : p;
                row[i] = (unsigned char)(p + d[i]);
            }
        }
        if (have + stride > cap) {
            // Doubles up to the promised total. For example, stride 300 and total 900 give
            // capacities 300, 600, 900.
            cap = cap * 2 < total ? cap * 2 : total;
            if (cap < have + stride) cap = have + stride;
            pixels = (unsigned char *)xrealloc(pixels, cap);
        }
        unsigned char *dst = pixels + have;
        for (int x = 0; x < width; x++) {
            for (int k = 0; k < 3; k++) dst[x * components + k] = row[x * fc + k];
            // A fourth component asked of a J6 file is its prediction alone, always 0.
            if (components == 4) dst[x * 4 + 3] = fc == 4 ? row[x * 4 + 3] : 0;
        }
        have += stride;
        unsigned char *t = above;
        above = row;
        row = t;
    }
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    out->components = components;
    return 1;
}

int read_j_image(VFile *vf, int components, Image *out) {
    image_init(out);
    // Reads the two magic bytes: 'J' then '6' (RGB) or '7' (RGBA).
    int j = vfile_getc(vf), d = vfile_getc(vf);
    if (j != 'J' || (d != '6' && d != '7')) {
        image_set_error("Can't parse J header");
        return 0;
    }
    return read_j_after_magic(vf, d == '7' ? 4 : 3, components, out);
}

int write_j_image(VFile *vf, const unsigned char *pixels, int width, int height, int components) {
    if ((components != 3 && components != 4) || !image_checked_size(width, height, components, 8) ||
        !pixels || !vf) {
        image_set_error("Bad J dimensions");
        return 0;
    }
    // The header is one newline-separated line of magic and one of width and height, so the single
    // separator byte the reader expects is the newline.
    if (vfile_printf(vf, "J%c\n%d %d\n", components == 4 ? '7' : '6', width, height) < 0) {
        image_set_error("Write failed");
        return 0;
    }
    const size_t stride = (size_t)width * components;
    std::vector<unsigned char> diff(stride);
    for (int y = 0; y < height; y++) {
        const unsigned char *row = pixels + (size_t)y * stride;
        // The writer has the whole image, so the row above is read straight from the input rather
        // than from a decoded copy.
        const unsigned char *above = y ? row - stride : nullptr;
        for (int x = 0; x < width; x++)
            for (int k = 0; k < components; k++) {
                int p = j_predict(row, above, x, y, k, components);
                // The difference wraps modulo 256; for example, pixel 10 with prediction 250 is
                // stored as 16.
                diff[(size_t)x * components + k] = (unsigned char)(row[x * components + k] - p);
            }
        if (vfile_write(vf, diff.data(), stride) != stride) {
            image_set_error("Write failed");
            return 0;
        }
    }
    return 1;
}
