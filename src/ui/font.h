// The bitmap fonts read from marker-grid atlases, and screen text drawn with them.
#pragma once
#include <vector>

// One atlas font; every glyph rectangle is in texture units (0..1), every advance in line
// heights. Owned by the font module; loaded once at start-up.
struct Font {
    unsigned texture = 0;              // GL texture name; 0 when not uploaded
    std::vector<unsigned char> pixels; // RGBA mip chain; kept only by fonts not uploaded
    int width = 0, height = 0;         // atlas size in pixels
    float glyph[256][4];               // s0, t0, s1, t1 (left, top, right, bottom) per byte
    float advance[256];                // width of each byte's character in line heights
};

// Loaded once by fonts_load (start-up step 19) and kept for the run: the screen font
// ("@font.png") and the plate digits ("@numbers.png", "@numbers-condensed.png").
extern Font g_text_font, g_plate_digits, g_plate_digits_condensed;

// Empty glyph rectangles, advances of 2/3, no pixels and no texture.
void font_clear(Font *f);
// Reads the cells of an RGBA atlas (rows from the top) whose corners are marked with the
// colour of pixel (0, 0), one cell per character of charset in order, then clears the
// markers to transparent white. The space takes the advance of "-".
void font_parse(Font *f, unsigned char *rgba, int width, int height, const char *charset);
// Reads one font from an image path; a missing file leaves it empty. Digit fonts keep
// their pixels, the text font is uploaded when upload is set.
int font_load(Font *f, const char *path, const char *charset, int upload);
// Loads the three fonts and gives the texture manager the plate rasteriser.
void fonts_load();

// Width of the text's last line in line units (the screen font's advances).
float text_width(const char *text);
float font_text_width(const Font &f, const char *text);

// Screen text at the current origin, one line unit high, the first line from y 0 to 1,
// every line feed one unit down. Nothing draws without the font texture.
void text_draw(float r, float g, float b, float a, const char *text);
// A black copy at half the alpha, offset by (+1/16, -1/16), under the text.
void text_draw_shadowed(float r, float g, float b, float a, const char *text);
void text_draw_shadowed_white(const char *text);
// Centred between x0 and x1.
void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char *text);
void text_draw_centered_shadowed(float r, float g, float b, float a, float x0, float x1,
                                 const char *text);
// Shadowed, ending at x.
void text_draw_right(float r, float g, float b, float a, float x, const char *text);
// A grid of `lines` text lines over the screen height, origin on the first line at the left
// edge; text_grid_end restores the matrix.
void text_grid_begin(float lines);
void text_grid_end();
// Moves and scales the following text in software, (u, v) drawing at (x + scale u,
// y + scale v) of the current matrix, so that text at many places needs no matrix change
// and reaches the driver as one batch. text_origin(0, 0, 1) is the default.
void text_origin(float x, float y, float scale);

// The software rasteriser: centres the digits of text in a width x height RGBA image in
// colour (r, g, b, a), with the condensed digits when the normal ones are wider than 9/8 of
// the image.
void draw_text_into_image(unsigned char *rgba, int width, int height, float r, float g, float b,
                          float a, const char *text);
