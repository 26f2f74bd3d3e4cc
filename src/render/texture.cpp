// The texture manager: the texture and pixel caches by path, uploads of whole mip chains,
// generations and the purge, plate textures drawn from text.
#include "render/texture.h"
#include "data/vfile.h"
#include "platform/fatal.h"
#include "platform/log.h"
#include "render/gl_api.h"
#include "render/texture_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

// Process-wide state of the texture manager. The counters are plain globals that texture_load,
// texture_purge, texture_new_generation and texture_manager_reset read and write.
TextureHooks g_texture_hooks;
unsigned g_title_texture;
int texture_detail;
long texture_memory;
int texture_generation;
int image_generation;

// One cached texture, in load order.
struct TextureEntry {
    unsigned texture;    // the OpenGL texture name
    int generation;      // stamp; 0 rows are never purged
    // Stored so that a cached texture revived in a new generation can add its share back to
    // texture_memory, which texture_new_generation zeroes.
    unsigned long bytes; // what its upload added to texture_memory
    std::string path;    // as requested, without a leading "!"
};

// One cached pixel image with its mip chain.
struct ImageEntry {
    int width, height, components;
    unsigned char *pixels; // whole chain, owned by the row
    int generation;
    std::string path;
};

// Rows are kept in load order. The index maps hold positions into these vectors, so each erase has
// to be followed by index_rebuild.
static std::vector<TextureEntry> g_textures;
static std::vector<ImageEntry> g_images;
// Exact-path indexes into the two lists (images keyed by path and component count), so
// a hit costs a tree lookup however many rows there are; rebuilt after rows are erased.
static std::map<std::string, size_t> g_texture_index, g_image_index;

// row_key and request_key must build the same string for the same row, or exact lookups miss. An
// image row of "a.ppm" with 3 components has the key "a.ppm\n3".
static std::string row_key(const TextureEntry &r) {
    return r.path;
}
static std::string row_key(const ImageEntry &r) {
    return r.path + '\n' + std::to_string(r.components);
}
// The null Row pointer only picks the overload for the row type. Texture keys ignore the component
// count.
static std::string request_key(const TextureEntry *, const char *path, int) {
    return path;
}
static std::string request_key(const ImageEntry *, const char *path, int components) {
    return std::string(path) + '\n' + std::to_string(components);
}

template <class Row>
static void index_rebuild(const std::vector<Row> &rows, std::map<std::string, size_t> *index) {
    index->clear();
    // The first row of a key wins, as a scan in load order would find it.
    for (size_t k = 0; k < rows.size(); k++) index->emplace(row_key(rows[k]), k);
}

void texture_post(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    post_line_v(g_texture_hooks.post, fmt, ap);
    va_end(ap);
}

// Frees the still image and every frame image. frames holds indices into images, so it is simply
// cleared.
void texture_file_free(TextureFile *tf) {
    image_free(&tf->image);
    for (Image &im : tf->images) image_free(&im);
    tf->images.clear();
    tf->frames.clear();
}

static int row_matches(const TextureEntry &, int) {
    return 1;
}
// Image rows also match on component count, so the case-insensitive fallback never returns a row
// converted to another count.
static int row_matches(const ImageEntry &r, int components) {
    return r.components == components;
}

// The row of a path: exact first, else the first that differs only in letter case, with
// the warning on every such request.
template <class Row>
static Row *find_row(std::vector<Row> &rows, const std::map<std::string, size_t> &index,
                     const char *path, int components = 0) {
    // A miss on the exact key falls back to a linear scan. Nothing is added to the index for the
    // differently cased request, so each such request scans and warns again.
    auto hit = index.find(request_key((const Row *)nullptr, path, components));
    if (hit != index.end()) return &rows[hit->second];
    for (Row &r : rows)
        if (strcasecmp(r.path.c_str(), path) == 0 && row_matches(r, components)) {
            texture_post("Warning: case mismatch on '%.900s'", path);
            return &r;
        }
    return nullptr;
}

int texture_read_file(VFile *vf, const char *path, TextureFile *out) {
    image_init(&out->image);
    out->animated = 0;
    // At most 15 characters of the first whitespace-separated word are read, which is enough for
    // every magic compared below.
    char word[16] = {0};
    Image &img = out->image;
    int read = 0;
    if (vfile_scan(vf, "%15s", word) == 1) {
        if (strcmp(word, "J7") == 0) {
            read = read_j_after_magic(vf, 4, 4, &img);
        } else if (strcmp(word, "J6") == 0) {
            read = read_j_after_magic(vf, 3, 3, &img);
        } else if (strcmp(word, "P3") == 0 || strcmp(word, "P6") == 0) {
            read = read_pnm_after_magic(vf, word[1], &img);
        } else if (strcmp(word, "ANIM1") == 0) {
            out->animated = 1;
            return seq_read(vf, out);
        }
    }
    if (read) return 1;
    image_free(&img);
    // Anything else may be a PNG, recognised by its signature from the first byte.
    if (vfile_seek(vf, 0)) return read_png_rgb(vf, &img);
    if (!path) return 0;
    VFile *again = vfile_open(path, "rb");
    if (!again) return 0;
    int ok = read_png_rgb(again, &img);
    vfile_close(again);
    return ok;
}

int texture_prepare(Image *img, const char *path) {
    // An invalid custom chain is only warned about, and the image then gets an ordinary chain.
    if (img->mip_custom && !image_build_chain(img)) {
        texture_post("Warning: Invalid height for custom MIP map in '%.950s'", path);
        img->mip_custom = 0;
    }
    if (next_pow2(img->width) != img->width || next_pow2(img->height) != img->height) {
        texture_post("Warning: Non power of 2 texture '%.950s'", path);
        // Level 0 leads any chain already built; the smaller levels are made anew.
        img->chain = 0;
        img->mip_custom = 0;
        // Returns 0 only when resampling fails; every other case ends with a chain built.
        if (image_resample_pow2(img) < 0) return 0;
    }
    if (!img->chain) image_build_chain(img);
    return 1;
}

// The most frequent edge colour of an RGB image, each channel cut to 8 levels.
static void border_colour(const unsigned char *rgb, int w, int h, float out[4]) {
    // 512 bins, 8 levels for each of the three channels. The table is static and zeroed on every
    // call.
    static int counts[512];
    memset(counts, 0, sizeof counts);
    auto add = [&](int x, int y) {
        const unsigned char *p = rgb + ((size_t)y * w + x) * 3;
        // Each channel is cut to level c * 7 / 255: 255 gives 7 and 254 gives 6. Pure red (255, 0,
        // 0) lands in bin 448, which decodes below to (1, 0, 0). Corner pixels are counted twice.
        counts[(p[0] * 7 / 255) * 64 + (p[1] * 7 / 255) * 8 + p[2] * 7 / 255]++;
    };
    for (int x = 0; x < w; x++) {
        add(x, 0);
        add(x, h - 1);
    }
    for (int y = 0; y < h; y++) {
        add(0, y);
        add(w - 1, y);
    }
    int best = 0;
    // The strict comparison means a tie goes to the lowest bin index.
    for (int k = 1; k < 512; k++)
        if (counts[k] > counts[best]) best = k;
    out[0] = (float)(best / 64) / 7;
    out[1] = (float)(best / 8 % 8) / 7;
    out[2] = (float)(best % 8) / 7;
    out[3] = 0;
}

// For clamping, GL_CLAMP is set first as the fallback. Pending errors are drained so the check
// after GL_CLAMP_TO_EDGE sees only its own error.
static void set_wrap(GLenum which, int repeat, int *edge_failed) {
    if (repeat) {
        gl.TexParameteri(GL_TEXTURE_2D, which, GL_REPEAT);
        return;
    }
    gl.TexParameteri(GL_TEXTURE_2D, which, GL_CLAMP);
    // Old drivers without clamp-to-edge keep GL_CLAMP and raise an error here.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.TexParameteri(GL_TEXTURE_2D, which, GL_CLAMP_TO_EDGE);
    if (gl.GetError() != GL_NO_ERROR) *edge_failed = 1;
}

unsigned texture_create_dropping(const unsigned char *chain, int width, int height, int components,
                                 int wrap_s, int wrap_t, int drop) {
    if (!gl.loaded || !chain || (components != 3 && components != 4) ||
        !mip_chain_bytes(width, height, components))
        return 0;
    int levels = mip_level_count(width, height);
    if (drop < 0) drop = 0;
    if (drop > levels - 1) drop = levels - 1;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl_bind_texture(0, tex);
    int edge_failed = 0;
    set_wrap(GL_TEXTURE_WRAP_S, wrap_s, &edge_failed);
    set_wrap(GL_TEXTURE_WRAP_T, wrap_t, &edge_failed);
    // When clamp-to-edge was refused, nearest-mipmap-nearest filtering is used instead of linear.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                     edge_failed ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    float border[4] = {0, 0, 0, 0};
    // Only RGB images get a border colour from their edges; RGBA textures keep transparent black.
    if (components == 3) border_colour(chain, width, height, border);
    gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    GLenum format = components == 4 ? GL_RGBA : GL_RGB;
    // Levels below `drop` are skipped, and level k is uploaded as GL level k - drop. The drop is
    // clamped so at least the smallest level is always uploaded. Every uploaded level adds its
    // bytes to texture_memory.
    for (int k = drop; k < levels; k++) {
        int w = mip_level_width(width, k), h = mip_level_width(height, k);
        const unsigned char *p = chain + mip_level_offset(width, height, components, k);
        gl.TexImage2D(GL_TEXTURE_2D, k - drop, components, w, h, 0, format, GL_UNSIGNED_BYTE, p);
        texture_memory += (long)w * h * components;
    }
    return tex;
}

unsigned texture_create(const unsigned char *chain, int width, int height, int components,
                        int wrap_s, int wrap_t, int drop_levels) {
    // Unless drop_levels is set, the texture keeps every level whatever texture_detail is.
    int drop = drop_levels ? mip_levels_to_drop(width, height, texture_detail) : 0;
    return texture_create_dropping(chain, width, height, components, wrap_s, wrap_t, drop);
}

// Overwrites the levels of an existing texture in place. The size, component count and drop must
// match those used when the texture was created. It does not touch texture_memory.
void texture_upload_sub(unsigned texture, const unsigned char *chain, int width, int height,
                        int components, int drop) {
    if (!gl.loaded) return;
    gl_bind_texture(0, texture);
    GLenum format = components == 4 ? GL_RGBA : GL_RGB;
    int levels = mip_level_count(width, height);
    for (int k = drop; k < levels; k++) {
        int w = mip_level_width(width, k), h = mip_level_width(height, k);
        const unsigned char *p = chain + mip_level_offset(width, height, components, k);
        gl.TexSubImage2D(GL_TEXTURE_2D, k - drop, 0, 0, w, h, format, GL_UNSIGNED_BYTE, p);
    }
}

unsigned texture_load(const char *request) {
    if (!request || !request[0]) return 0;
    // A leading "!" only selects full resolution and is stripped from the cache key. "!a" and "a"
    // share one row, and whichever loads first sets its resolution.
    int full = request[0] == '!';
    const char *path = request + full;
    TextureEntry *row = find_row(g_textures, g_texture_index, path);
    if (row) {
        // A row revived from an older generation moves to the current one and adds its bytes back.
        // Rows of generation 0 never change.
        if (row->generation != 0 && row->generation != texture_generation) {
            row->generation = texture_generation;
            texture_memory += (long)row->bytes;
        }
        return row->texture;
    }
    // Failed loads are not cached, so each later request tries the file again.
    if (!gl.loaded) return 0;
    VFile *vf = vfile_open(path, "rb");
    if (!vf) {
        if (g_texture_hooks.debug_level >= 1) texture_post("Can't open texture \"%.900s\"", path);
        return 0;
    }
    TextureFile tf;
    int ok = texture_read_file(vf, path, &tf);
    vfile_close(vf);
    if (!ok) {
        texture_file_free(&tf);
        return 0;
    }
    // "-repeat." turns on wrapping for both axes; "-hrepeat." only for S and "-vrepeat." only for
    // T.
    int wrap_s = strstr(path, "-hrepeat.") || strstr(path, "-repeat.");
    int wrap_t = strstr(path, "-vrepeat.") || strstr(path, "-repeat.");
    long before = texture_memory;
    unsigned tex = 0;
    if (tf.animated) {
        // Every image gets the treatment of frame 0's, so that each fits the texture.
        for (Image &im : tf.images) ok &= texture_prepare(&im, path);
        const Image &first = tf.images[(size_t)tf.frames[0]];
        // Custom levels cut from some images and not others would leave chains that differ.
        for (const Image &im : tf.images)
            if (ok && (im.width != first.width || im.height != first.height)) {
                texture_post("Width/height mismatch reading .seq");
                ok = 0;
            }
        // Animated textures drop levels by texture_detail unless the path had "!". The same drop
        // is passed on to the animation, so its frames match the uploaded levels.
        int drop = full ? 0 : mip_levels_to_drop(first.width, first.height, texture_detail);
        if (ok)
            tex = texture_create_dropping(first.pixels, first.width, first.height, first.components,
                                          wrap_s, wrap_t, drop);
        if (tex) texture_animation_add(tex, &tf, drop);
    } else {
        Image &im = tf.image;
        if (texture_prepare(&im, path))
            tex = texture_create(im.pixels, im.width, im.height, im.components, wrap_s, wrap_t,
                                 !full);
    }
    texture_file_free(&tf);
    if (!tex) return 0;
    // The row records only the bytes this upload added, which is what a later revival adds back.
    TextureEntry e{tex, texture_generation, (unsigned long)(texture_memory - before), path};
    g_textures.push_back(e);
    g_texture_index.emplace(e.path, g_textures.size() - 1);
    return tex;
}

int image_load(const char *path, int components, const unsigned char **pixels, int *width,
               int *height) {
    if (!path || !path[0] || (components != 3 && components != 4)) return 0;
    ImageEntry *row = find_row(g_images, g_image_index, path, components);
    if (!row) {
        VFile *vf = vfile_open(path, "rb");
        if (!vf) {
            if (g_texture_hooks.debug_level >= 1)
                texture_post("Can't open texture \"%.900s\"", path);
            return 0;
        }
        TextureFile tf;
        int ok = texture_read_file(vf, path, &tf);
        vfile_close(vf);
        // A pixel image is one still picture.
        if (!ok || tf.animated) {
            texture_file_free(&tf);
            return 0;
        }
        Image &im = tf.image;
        // Rows are keyed by component count, so the same file asked for as RGB and as RGBA makes
        // two rows.
        image_convert(&im, components);
        // A failed chain build only warns; the image is cached anyway.
        if (!image_build_chain(&im))
            texture_post("Warning: Invalid height for custom MIP map in '%.950s'", path);
        ImageEntry e{im.width, im.height, components, im.pixels, image_generation, path};
        // Ownership of the pixels passes to the row; clearing the image's pointer keeps
        // texture_file_free from freeing them.
        im.pixels = nullptr;
        texture_file_free(&tf);
        g_images.push_back(e);
        g_image_index.emplace(row_key(e), g_images.size() - 1);
        // A pointer into g_images, valid only until the vector next grows or is erased from.
        row = &g_images.back();
    } else if (row->generation != 0 && row->generation != image_generation) {
        row->generation = image_generation;
    }
    *pixels = row->pixels;
    *width = row->width;
    *height = row->height;
    return 1;
}

unsigned long texture_memory_bytes() {
    // A negative counter is reported as 0.
    return texture_memory > 0 ? (unsigned long)texture_memory : 0;
}

// Linear scan in load order. The returned string lives until the row is erased.
const char *texture_name_of(unsigned texture) {
    for (const TextureEntry &r : g_textures)
        if (r.texture == texture) return r.path.c_str();
    return nullptr;
}

const char *image_name_of(const unsigned char *pixels) {
    for (const ImageEntry &r : g_images)
        if (r.pixels == pixels) return r.path.c_str();
    return nullptr;
}

void texture_new_generation() {
    texture_generation++;
    image_generation++;
    // Zeroing the counter means it then counts only new uploads and rows revived by texture_load.
    texture_memory = 0;
}

void texture_purge() {
    // Both walks run backward, so erasing row k never shifts a row still to be visited.
    for (size_t k = g_textures.size(); k-- > 0;) {
        const TextureEntry &r = g_textures[k];
        if (r.generation == 0 || r.generation == texture_generation) continue;
        if (g_texture_hooks.debug_level >= 1)
            texture_post("deleting tid %d (%.900s)", (int)r.texture, r.path.c_str());
        GLuint t = r.texture;
        if (gl.loaded) gl.DeleteTextures(1, &t);
        g_textures.erase(g_textures.begin() + (long)k);
    }
    for (size_t k = g_images.size(); k-- > 0;) {
        ImageEntry &r = g_images[k];
        if (r.generation == 0 || r.generation == image_generation) continue;
        if (g_texture_hooks.debug_level >= 1) texture_post("deleting image %.900s", r.path.c_str());
        free(r.pixels);
        g_images.erase(g_images.begin() + (long)k);
    }
    // Positions changed with the erases, so both indexes are rebuilt once, after all erasing.
    index_rebuild(g_textures, &g_texture_index);
    index_rebuild(g_images, &g_image_index);
    std::vector<unsigned> alive;
    for (const TextureEntry &r : g_textures) alive.push_back(r.texture);
    // Animations whose texture has no surviving row are dropped.
    texture_animations_forget(alive);
}

// Only the first row holding the name is erased. The GL texture is deleted whether or not a row
// held it, and texture_memory is left as it was.
void texture_delete(unsigned texture) {
    if (!texture) return;
    for (size_t k = 0; k < g_textures.size(); k++)
        if (g_textures[k].texture == texture) {
            g_textures.erase(g_textures.begin() + (long)k);
            index_rebuild(g_textures, &g_texture_index);
            break;
        }
    GLuint t = texture;
    if (gl.loaded) gl.DeleteTextures(1, &t);
}

unsigned texture_from_text(const char *text, int width, int height) {
    unsigned long bytes = mip_chain_bytes(width, height, 4);
    if (!bytes) return 0;
    unsigned char *chain = (unsigned char *)xmalloc(bytes);
    // Level 0 starts opaque-free white, alpha 0, so anything draw_text does not touch stays
    // transparent.
    for (unsigned long k = 0; k < (unsigned long)width * height; k++) {
        chain[4 * k] = chain[4 * k + 1] = chain[4 * k + 2] = 255;
        chain[4 * k + 3] = 0;
    }
    if (g_texture_hooks.draw_text && text) g_texture_hooks.draw_text(text, chain, width, height);
    mip_chain_build(chain, width, height, 4, 0);
    // Clear edges at every level, so a clamped plate never smears its text to the border.
    int levels = mip_level_count(width, height);
    for (int k = 0; k < levels; k++) {
        int w = mip_level_width(width, k), h = mip_level_width(height, k);
        unsigned char *p = chain + mip_level_offset(width, height, 4, k);
        auto clear = [&](int x, int y) {
            unsigned char *t = p + ((size_t)y * w + x) * 4;
            t[0] = t[1] = t[2] = 255;
            t[3] = 0;
        };
        for (int x = 0; x < w; x++) {
            clear(x, 0);
            clear(x, h - 1);
        }
        for (int y = 0; y < h; y++) {
            clear(0, y);
            clear(w - 1, y);
        }
    }
    // Both axes clamp, and texture_detail levels are dropped. The plate is not put in the cache,
    // so texture_delete is how it is freed.
    unsigned tex = texture_create(chain, width, height, 4, 0, 0, 1);
    free(chain);
    return tex;
}

// Image pixels are freed. Texture names are forgotten without DeleteTextures, so no GL context is
// needed.
void texture_manager_reset() {
    for (ImageEntry &r : g_images) free(r.pixels);
    g_images.clear();
    g_textures.clear();
    g_image_index.clear();
    g_texture_index.clear();
    texture_animations_clear();
    texture_memory = 0;
    texture_generation = image_generation = 0;
}
