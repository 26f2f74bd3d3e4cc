// Fuzz targets of the fonts (FUZZ_MODE): 1 the marker-grid parse over small RGBA images,
// 2 the plate rasteriser over arbitrary text and image sizes, 3 text widths over arbitrary
// bytes. Rectangles stay in [0, 1], advances finite, and nothing writes outside its image.
#include "ui/font.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#if FUZZ_MODE != 2
const char kPrintable[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                          "abcdefghijklmnopqrstuvwxyz{|}~";
#endif

// A w x h image (1..16 a side) from the input's first two bytes and the rest as pixels.
std::vector<unsigned char> small_image(const uint8_t *data, size_t size, int *w, int *h,
                                       size_t *used) {
    *w = size > 0 ? 1 + data[0] % 16 : 1;
    *h = size > 1 ? 1 + data[1] % 16 : 1;
    std::vector<unsigned char> img((size_t)*w * *h * 4, 0);
    size_t k = 2;
    for (size_t i = 0; i < img.size() && k < size; i++, k++) img[i] = data[k];
    *used = k < size ? k : size;
    return img;
}

void check_font(const Font &f) {
    for (int c = 0; c < 256; c++) {
        for (int k = 0; k < 4; k++)
            if (!(f.glyph[c][k] >= 0 && f.glyph[c][k] <= 1)) abort();
        if (!std::isfinite(f.advance[c]) || f.advance[c] <= 0) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int w, h;
    size_t used;
    std::vector<unsigned char> img = small_image(data, size, &w, &h, &used);
    std::string text((const char *)data + used, size - used);
#if FUZZ_MODE == 1
    Font f;
    font_clear(&f);
    font_parse(&f, img.data(), w, h, kPrintable);
    check_font(f);
#elif FUZZ_MODE == 2
    // The input's image is the digit atlas; the text is drawn into a plate of a size
    // taken from the text's first bytes.
    font_clear(&g_plate_digits);
    font_clear(&g_plate_digits_condensed);
    g_plate_digits.pixels = img;
    g_plate_digits.width = w;
    g_plate_digits.height = h;
    font_parse(&g_plate_digits, g_plate_digits.pixels.data(), w, h, "0123456789");
    g_plate_digits_condensed = g_plate_digits;
    g_plate_digits_condensed.width = w > 1 ? w / 2 : 1; // a narrower view of the same pixels
    int pw = text.size() > 0 ? (unsigned char)text[0] % 40 : 1;
    int ph = text.size() > 1 ? (unsigned char)text[1] % 40 : 1;
    const size_t guard = 64;
    std::vector<unsigned char> plate((size_t)pw * ph * 4 + guard, 0xA5);
    draw_text_into_image(plate.data(), pw, ph, 1, 1, 1, 1, text.c_str());
    for (size_t k = (size_t)pw * ph * 4; k < plate.size(); k++)
        if (plate[k] != 0xA5) abort();
    check_font(g_plate_digits);
#else
    font_clear(&g_text_font);
    font_parse(&g_text_font, img.data(), w, h, kPrintable);
    check_font(g_text_font);
    float width = text_width(text.c_str());
    if (!std::isfinite(width) || width < 0) abort();
#endif
    return 0;
}
