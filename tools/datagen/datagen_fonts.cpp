// The screen font "@font.png" and the plate digits "@numbers.png" / "@numbers-condensed.png":
// glyphs set with FreeType in key-colour marker grids the game's font loader parses.
#include "datagen.h"
#include "datagen_image.h"

#include <cmath>
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <string>
#include <vector>

#ifndef SK_DATAGEN_FONT
#define SK_DATAGEN_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace {

// Marks cell corners; no glyph pixel (white) and no clear pixel can take this value.
const Paint KEY = {255, 0, 255, 255};
const Paint CLEAR = {255, 255, 255, 0};

struct GlyphBitmap {
    int width = 0, rows = 0; // bitmap size in pixels
    int left = 0, top = 0;   // bitmap offset from the pen on the baseline
    int advance = 0;         // whole pixels
    std::vector<uint8_t> cover;
};

struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
};

int face_open(Face *f, int pixel_size, double squeeze) {
    if (FT_Init_FreeType(&f->lib)) return 0;
    if (FT_New_Face(f->lib, SK_DATAGEN_FONT, 0, &f->face)) {
        fprintf(stderr, "skarvex-datagen: can't open the font %s\n", SK_DATAGEN_FONT);
        FT_Done_FreeType(f->lib);
        f->lib = nullptr;
        return 0;
    }
    FT_Set_Pixel_Sizes(f->face, 0, (FT_UInt)pixel_size);
    FT_Matrix m = {(FT_Fixed)(squeeze * 0x10000), 0, 0, 0x10000};
    FT_Set_Transform(f->face, &m, nullptr);
    return 1;
}

void face_close(Face *f) {
    if (f->face) FT_Done_Face(f->face);
    if (f->lib) FT_Done_FreeType(f->lib);
}

int glyph_render(Face *f, char ch, GlyphBitmap *g) {
    FT_UInt index = FT_Get_Char_Index(f->face, (FT_ULong)(unsigned char)ch);
    if (FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) return 0;
    FT_GlyphSlot s = f->face->glyph;
    g->width = (int)s->bitmap.width;
    g->rows = (int)s->bitmap.rows;
    g->left = s->bitmap_left;
    g->top = s->bitmap_top;
    g->advance = (int)((s->advance.x + 32) >> 6);
    g->cover.assign((size_t)g->width * g->rows, 0);
    for (int r = 0; r < g->rows; r++)
        for (int q = 0; q < g->width; q++)
            g->cover[(size_t)r * g->width + q] = s->bitmap.buffer[r * s->bitmap.pitch + q];
    return 1;
}

// White ink whose alpha is the coverage, clipped to the cell; the cell's marker row stays
// free of ink so the loader's marker clearing never eats a glyph.
void glyph_put(Canvas *c, const GlyphBitmap &g, int pen_x, int baseline, int cx0, int cy0, int cx1,
               int cy1) {
    for (int r = 0; r < g.rows; r++)
        for (int q = 0; q < g.width; q++) {
            int x = pen_x + g.left + q, y = baseline - g.top + r;
            if (x < cx0 || x >= cx1 || y <= cy0 || y >= cy1) continue;
            uint8_t v = g.cover[(size_t)r * g.width + q];
            uint8_t *p = &c->rgba[((size_t)y * c->width + x) * 4];
            if (v > p[3]) p[0] = p[1] = p[2] = 255, p[3] = v;
        }
}

void mark(Canvas *c, int x, int y) {
    uint8_t *p = &c->rgba[((size_t)y * c->width + x) * 4];
    p[0] = KEY.r, p[1] = KEY.g, p[2] = KEY.b, p[3] = KEY.a;
}

// Lays glyphs out in rows of cells cell_h high across a width w atlas. A marker after a
// row's last cell ends it (the loader skips from there to the next row). Returns 0 when the
// glyphs do not fit. With cell_w > 0 every cell is that wide, else its glyph's advance plus pad.
int atlas_build(Canvas *c, int w, int h, int cell_h, int baseline, const std::string &chars,
                const std::vector<GlyphBitmap> &glyphs, int pad, int cell_w) {
    canvas_init(c, w, h, CLEAR);
    int x0 = 0, y0 = 0;
    mark(c, 0, 0);
    for (size_t k = 0; k < chars.size(); k++) {
        const GlyphBitmap &g = glyphs[k];
        int cw = cell_w > 0 ? cell_w : g.advance + pad;
        if (cw > w) return 0;
        if (x0 + cw > w) {
            if (x0 < w) mark(c, x0, y0);
            y0 += cell_h;
            x0 = 0;
        }
        if (y0 + cell_h > h) return 0;
        mark(c, x0, y0);
        int pen = x0 + (cw - g.advance) / 2;
        glyph_put(c, g, pen, y0 + baseline, x0, y0, x0 + cw, y0 + cell_h);
        x0 += cw;
    }
    if (x0 < w) mark(c, x0, y0);
    // A row marker below the last row ends its cells.
    if (y0 + cell_h < h) mark(c, 0, y0 + cell_h);
    return 1;
}

int render_set(const char *chars, int pixel_size, double squeeze, std::vector<GlyphBitmap> *out) {
    Face f;
    if (!face_open(&f, pixel_size, squeeze)) return 0;
    int ok = 1;
    for (const char *s = chars; *s && ok; s++) {
        GlyphBitmap g;
        ok = glyph_render(&f, *s, &g);
        out->push_back(g);
    }
    face_close(&f);
    return ok;
}

// 94 printable characters in 64-pixel rows of a 1024 x 256 atlas; the baseline leaves the
// descenders room and the tallest brackets a free marker row.
int make_text_font(DataOut *out) {
    std::string chars;
    for (int ch = '!'; ch <= '~'; ch++) chars += (char)ch;
    std::vector<GlyphBitmap> glyphs;
    if (!render_set(chars.c_str(), 46, 1.0, &glyphs)) return 0;
    Canvas c;
    if (!atlas_build(&c, 1024, 256, 64, 47, chars, glyphs, 4, 0)) return 0;
    add_archive_member(out, "font.png", canvas_png(c, 1));
    return 1;
}

// Plate digits in one row of ten cells. Normal digits: 2 fit within 9/8 of a 128-pixel plate,
// 3 do not; the condensed ones fit three.
int make_digits(DataOut *out, const char *name, int w, int h, int pixel_size, double squeeze,
                int baseline) {
    const char *digits = "0123456789";
    std::vector<GlyphBitmap> glyphs;
    if (!render_set(digits, pixel_size, squeeze, &glyphs)) return 0;
    // Equal cells, each w / 10 wide; the ink is centred on its advance.
    Canvas c;
    if (!atlas_build(&c, w, h, h, baseline, digits, glyphs, 0, w / 10)) return 0;
    add_archive_member(out, name, canvas_png(c, 1));
    return 1;
}

} // namespace

void generate_fonts(DataOut *out) {
    int ok = make_text_font(out);
    ok &= make_digits(out, "numbers.png", 512, 128, 104, 0.78, 102);
    ok &= make_digits(out, "numbers-condensed.png", 256, 64, 68, 0.56, 57);
    if (!ok) {
        fprintf(stderr, "skarvex-datagen: the fonts could not be made\n");
        out->failed = 1;
    }
}
