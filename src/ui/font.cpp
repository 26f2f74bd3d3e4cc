// The three bitmap fonts: marker-grid parsing, loading, text widths and screen text.
#include "ui/font.h"
#include "render/texture.h"
#include "ui/ui_gl.h"

#include <cmath>
#include <cstring>

// Set by fonts_load; only the text font is uploaded, while the two digit fonts keep their pixel
// mip chains.
Font g_text_font, g_plate_digits, g_plate_digits_condensed;

// The atlas cells are assigned to these bytes in this order; the space has no cell, so font_parse
// gives it the advance of '-'.
static const char kTextChars[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";
static const char kDigits[] = "0123456789";

// Bytes outside a charset keep a zero rectangle and the 2/3 advance, so they take space but show
// nothing.
void font_clear(Font *f) {
    f->texture = 0;
    f->pixels.clear();
    f->pixels.shrink_to_fit();
    f->width = f->height = 0;
    for (int c = 0; c < 256; c++) {
        for (int k = 0; k < 4; k++) f->glyph[c][k] = 0;
        f->advance[c] = 2.0f / 3;
    }
}

namespace {

// key is copied from pixel (0, 0) before font_parse clears it, so markers still match after the
// corner is overwritten.
struct Atlas {
    unsigned char *rgba;
    int w, h;
    unsigned char key[4];
    int is_key(int x, int y) const { return !memcmp(rgba + ((size_t)y * w + x) * 4, key, 4); }
};

// The first marker at x >= from in row y, or the width.
int next_marker_x(const Atlas &a, int y, int from) {
    for (int x = from; x < a.w; x++)
        if (a.is_key(x, y)) return x;
    return a.w;
}

// The first marker at y >= from in column 0, or the height.
int next_marker_y(const Atlas &a, int from) {
    for (int y = from; y < a.h; y++)
        if (a.is_key(0, y)) return y;
    return a.h;
}

} // namespace

// Cells are read row by row. x1 is the next marker right of x0 in row y0, and y1 is the next
// marker below y0 in column 0. When x1 reaches the width, parsing moves to the row at y1, or back
// to row 0 when no row marker is left. Example with a 64 x 32 atlas, markers at x 0, 16 and 40 and
// y 0 and 16: the first character gets s 0..0.25, t 0..0.5 and advance 16/16 = 1. The second gets
// advance 24/16 = 1.5. The third runs to the right edge. The fourth starts row 16.
void font_parse(Font *f, unsigned char *rgba, int width, int height, const char *charset) {
    if (!rgba || width < 1 || height < 1) return;
    Atlas a{rgba, width, height, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    int x0 = 0, y0 = 0;
    int x1 = next_marker_x(a, 0, 1), y1 = next_marker_y(a, 1);
    for (const unsigned char *s = (const unsigned char *)charset; *s; s++) {
        if (x1 == width) {
            // With no row marker below, characters left in the charset reuse cells from the top
            // row.
            y0 = y1 < height ? y1 : 0;
            x0 = 0;
            x1 = next_marker_x(a, y0, 1);
            y1 = next_marker_y(a, y0 + 1);
        }
        f->glyph[*s][0] = (float)x0 / width;
        f->glyph[*s][1] = (float)y0 / height;
        f->glyph[*s][2] = (float)x1 / width;
        f->glyph[*s][3] = (float)y1 / height;
        f->advance[*s] = (float)(x1 - x0) / (float)(y1 - y0);
        x0 = x1;
        x1 = next_marker_x(a, y0, x0 + 1);
    }
    f->advance[(unsigned char)' '] = f->advance[(unsigned char)'-'];
    // The corner last: it is the key the other markers are matched against.
    static const unsigned char clear[4] = {255, 255, 255, 0};
    // Only row 0 and the rows whose column 0 holds a marker are scanned, because markers lie only
    // on marker rows; row 0 starts at x 1 so the key pixel survives until the end.
    for (int y = 0; y < height; y++) {
        if (y > 0 && !a.is_key(0, y)) continue;
        for (int x = y == 0 ? 1 : 0; x < width; x++)
            if (a.is_key(x, y)) memcpy(rgba + ((size_t)y * width + x) * 4, clear, 4);
    }
    memcpy(rgba, clear, 4);
}

// The font is cleared first, so any failure returns 0 with an empty font.
int font_load(Font *f, const char *path, const char *charset, int upload) {
    font_clear(f);
    const unsigned char *src = nullptr;
    int w = 0, h = 0;
    if (!image_load(path, 4, &src, &w, &h)) return 0;
    unsigned long bytes = mip_chain_bytes(w, h, 4);
    if (!bytes) return 0;
    f->pixels.assign(src, src + (size_t)w * h * 4);
    // The buffer grows to the whole mip chain so that mip_chain_build can write the smaller levels
    // after level 0.
    f->pixels.resize(bytes);
    f->width = w;
    f->height = h;
    // Markers are cleared before the mips are built, so they do not blend into the smaller levels.
    font_parse(f, f->pixels.data(), w, h, charset);
    mip_chain_build(f->pixels.data(), w, h, 4, 0);
    if (upload) {
        f->texture = texture_create(f->pixels.data(), w, h, 4, 0, 0, 0);
        f->pixels.clear();
        f->pixels.shrink_to_fit();
    }
    return 1;
}

static void plate_text(const char *text, unsigned char *rgba, int width, int height) {
    // Installed as the texture manager's draw_text hook; it always draws in opaque white.
    draw_text_into_image(rgba, width, height, 1, 1, 1, 1, text);
}

void fonts_load() {
    // The return values are ignored, so a missing file leaves that font empty and its text
    // undrawn.
    font_load(&g_text_font, "@font.png", kTextChars, 1);
    font_load(&g_plate_digits, "@numbers.png", kDigits, 0);
    font_load(&g_plate_digits_condensed, "@numbers-condensed.png", kDigits, 0);
    g_texture_hooks.draw_text = plate_text;
}

// The next tab stop: eight spaces on, a full tab when x is already on one.
static float tab_stop(const Font &f, float x) {
    // Example: a space advance of 0.5 gives s = 4, so x 5 goes to 8 and x 8 goes to 12. A zero
    // space advance leaves x unchanged.
    float s = 8 * f.advance[(unsigned char)' '];
    if (s <= 0) return x;
    return s * (std::floor(x / s) + 1);
}

// Line feeds and returns reset x, so only the last line's width is returned.
float font_text_width(const Font &f, const char *text) {
    float x = 0;
    if (!text) return 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if (*p == '\n' || *p == '\r')
            x = 0;
        else if (*p == '\t')
            x = tab_stop(f, x);
        else
            x += f.advance[*p];
    }
    return x;
}

float text_width(const char *text) {
    return font_text_width(g_text_font, text);
}

// The software origin of the following text.
static float g_origin_x = 0, g_origin_y = 0, g_origin_scale = 1;

void text_origin(float x, float y, float scale) {
    g_origin_x = x;
    g_origin_y = y;
    g_origin_scale = scale;
}

static void text_vertex(float x, float y) {
    gl.Vertex3f(g_origin_x + g_origin_scale * x, g_origin_y + g_origin_scale * y, 0);
}

// One quad per character from (dx, dy), in the colour given.
static void draw_run(float r, float g, float b, float a, float dx, float dy, const char *text) {
    const Font &f = g_text_font;
    if (!f.texture || !text || !gl.loaded) return;
    // Inside a UI bracket (depth > 0), the blend and texture setup is skipped when this texture is
    // both recorded and still bound on unit 0.
    int cached = g_ui_state.depth > 0 && g_gl_state.text_texture == f.texture &&
                 g_gl_state.bound[0] == f.texture;
    if (!cached) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Enable(GL_TEXTURE_2D);
        gl_bind_texture(0, f.texture);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        if (g_ui_state.depth > 0) g_gl_state.text_texture = f.texture;
    }
    // The colour goes inside the quads, as a vertex attribute: then runs with different
    // colours and no other change between them reach the driver as one batch.
    gl.Begin(GL_QUADS);
    gl.Color4f(r, g, b, a);
    float x = 0, y = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        // y counts down from the first line, whose quads span y 0 to 1.
        if (*p == '\n') {
            y -= 1;
            x = 0;
        } else if (*p == '\r') {
            x = 0;
        } else if (*p == '\t') {
            x = tab_stop(f, x);
        } else if (*p == ' ') {
            // A space advances without emitting a quad.
            x += f.advance[' '];
        } else {
            const float *q = f.glyph[*p];
            float x1 = x + f.advance[*p];
            // t0 is the cell's top image row, so it goes on the upper vertices at y + 1.
            gl.TexCoord2f(q[0], q[1]);
            text_vertex(dx + x, dy + y + 1);
            gl.TexCoord2f(q[0], q[3]);
            text_vertex(dx + x, dy + y);
            gl.TexCoord2f(q[2], q[3]);
            text_vertex(dx + x1, dy + y);
            gl.TexCoord2f(q[2], q[1]);
            text_vertex(dx + x1, dy + y + 1);
            x = x1;
        }
    }
    gl.End();
    // Outside a bracket the state is left as other drawing expects it.
    if (g_ui_state.depth == 0) gl.Disable(GL_TEXTURE_2D);
}

static const float kShadow = 0.0625f;

void text_draw(float r, float g, float b, float a, const char *text) {
    draw_run(r, g, b, a, 0, 0, text);
}

void text_draw_shadowed(float r, float g, float b, float a, const char *text) {
    draw_run(0, 0, 0, a / 2, kShadow, -kShadow, text);
    draw_run(r, g, b, a, 0, 0, text);
}

void text_draw_shadowed_white(const char *text) {
    text_draw_shadowed(1, 1, 1, 1, text);
}

// Example: x0 0, x1 10 and a width of 4 give a run starting at x 3; widths come from the same
// screen font that draw_run uses.
void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char *text) {
    draw_run(r, g, b, a, x0 + (x1 - x0 - text_width(text)) / 2, 0, text);
}

void text_draw_centered_shadowed(float r, float g, float b, float a, float x0, float x1,
                                 const char *text) {
    float dx = x0 + (x1 - x0 - text_width(text)) / 2;
    draw_run(0, 0, 0, a / 2, dx + kShadow, -kShadow, text);
    draw_run(r, g, b, a, dx, 0, text);
}

void text_draw_right(float r, float g, float b, float a, float x, const char *text) {
    float dx = x - text_width(text);
    draw_run(0, 0, 0, a / 2, dx + kShadow, -kShadow, text);
    draw_run(r, g, b, a, dx, 0, text);
}

void text_grid_begin(float lines) {
    if (!gl.loaded) return;
    if (lines <= 0) lines = 1;
    float u = 2 * g_ui_view.tan_y / lines;
    gl.MatrixMode(GL_MODELVIEW);
    // Each text_grid_begin must be paired with text_grid_end, which pops this matrix.
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Translatef(-g_ui_view.tan_x, g_ui_view.tan_y - u, -1);
    gl.Scalef(u, u, 1);
}

void text_grid_end() {
    if (!gl.loaded) return;
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
}
