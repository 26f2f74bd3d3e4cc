// Animated textures: the ".seq" reader and the animations that swap images into their
// texture as the race clock runs.
#include "data/vfile.h"
#include "render/texture.h"
#include "render/texture_internal.h"

#include <cstdlib>
#include <cstring>

// Limits that keep a corrupt header from asking for absurd lists.
enum { SEQ_MAX_FRAMES = 1 << 16, SEQ_MAX_IMAGES = 4096 };

// One running or stopped animation over a cached texture.
struct TextureAnimation {
    unsigned texture;          // the texture its images go into
    int current_image;         // index of the image the texture holds now
    int ticks_per_frame;       // P, at least 1
    int loop;                  // wrap round after the last frame, else stay on it
    int start;                 // race tick of the start
    int stopped;               // 1: updates leave it alone
    int drop;                  // top levels left out, as for frame 0's upload
    std::vector<Image> images; // each a whole mip chain of one size
    std::vector<int> frames;   // per frame, its image index
};

static std::vector<TextureAnimation> g_animations;

// Takes the rest of the line after "PNG": the path with blanks trimmed.
static int seq_png_path(VFile *vf, char *path, int n) {
    if (!vfile_gets(vf, path, n)) return 0;
    size_t len = strlen(path);
    while (len && strchr(" \t\r\n", path[len - 1])) path[--len] = 0;
    size_t lead = strspn(path, " \t");
    memmove(path, path + lead, len - lead + 1);
    return 1;
}

static int seq_fail(TextureFile *out) {
    for (Image &im : out->images) image_free(&im);
    out->images.clear();
    out->frames.clear();
    return 0;
}

int seq_read(VFile *vf, TextureFile *out) {
    out->animated = 1;
    int frame_count, image_count, ticks, loop;
    if (vfile_scan(vf, "%d %d %d %d", &frame_count, &image_count, &ticks, &loop) != 4) {
        texture_post("EOF while reading .seq");
        return 0;
    }
    if (frame_count < 1 || image_count < 1 || frame_count > SEQ_MAX_FRAMES ||
        image_count > SEQ_MAX_IMAGES) {
        texture_post("Bad frame or image count reading .seq");
        return 0;
    }
    // A zero or negative frame time would divide by zero or run the frames backwards.
    if (ticks < 1) {
        texture_post("Bad ticks per frame %d reading .seq", ticks);
        return 0;
    }
    out->ticks_per_frame = ticks;
    out->loop = loop;
    for (int f = 0; f < frame_count; f++) {
        int index;
        if (vfile_scan(vf, "%d ", &index) != 1) {
            texture_post("EOF while reading .seq");
            return seq_fail(out);
        }
        if (index < 0 || index >= image_count) {
            texture_post("Bad image %d for frame %d reading .seq", index, f);
            return seq_fail(out);
        }
        out->frames.push_back(index);
    }
    for (int i = 0; i < image_count; i++) {
        char word[16] = {0};
        if (vfile_scan(vf, "%15s", word) != 1) {
            texture_post("EOF while reading .seq");
            return seq_fail(out);
        }
        Image im;
        image_init(&im);
        if (strcmp(word, "J7") == 0) {
            if (!read_j_after_magic(vf, 4, 4, &im)) {
                texture_post("EOF while reading .seq");
                return seq_fail(out);
            }
        } else if (strcmp(word, "PNG") == 0) {
            char path[1024];
            if (!seq_png_path(vf, path, sizeof path)) {
                texture_post("EOF while reading .seq");
                return seq_fail(out);
            }
            VFile *png = vfile_open(path, "rb");
            int ok = png && read_png_rgb(png, &im);
            if (png) vfile_close(png);
            if (!ok) {
                texture_post("Can't read %.900s", path);
                return seq_fail(out);
            }
        } else {
            texture_post("Error reading .seq frame %d", i);
            return seq_fail(out);
        }
        out->images.push_back(im);
        const Image &first = out->images[0];
        if (im.width != first.width || im.height != first.height) {
            texture_post("Width/height mismatch reading .seq");
            return seq_fail(out);
        }
        if (im.components != first.components) {
            texture_post("Depth mismatch reading .seq");
            return seq_fail(out);
        }
    }
    return 1;
}

void texture_animation_add(unsigned texture, TextureFile *tf, int drop) {
    TextureAnimation a;
    a.texture = texture;
    a.current_image = tf->frames[0];
    a.ticks_per_frame = tf->ticks_per_frame;
    a.loop = tf->loop;
    a.start = 0;
    a.stopped = 0;
    a.drop = drop;
    a.images.swap(tf->images);
    a.frames.swap(tf->frames);
    g_animations.push_back(std::move(a));
}

static void animation_free(TextureAnimation *a) {
    for (Image &im : a->images) image_free(&im);
    a->images.clear();
}

void texture_animations_forget(const std::vector<unsigned> &alive) {
    for (size_t k = g_animations.size(); k-- > 0;) {
        TextureAnimation &a = g_animations[k];
        int found = 0;
        for (unsigned t : alive) found |= t == a.texture;
        if (found) continue;
        if (g_texture_hooks.debug_level >= 1)
            texture_post("deleting anim %d for tid %d", (int)k, (int)a.texture);
        animation_free(&a);
        g_animations.erase(g_animations.begin() + (long)k);
    }
}

void texture_animations_clear() {
    for (TextureAnimation &a : g_animations) animation_free(&a);
    g_animations.clear();
}

void texture_animation_start(unsigned texture, int time) {
    for (TextureAnimation &a : g_animations)
        if (a.texture == texture) {
            a.start = time;
            a.stopped = 0;
        }
}

void texture_animation_stop(unsigned texture) {
    for (TextureAnimation &a : g_animations)
        if (a.texture == texture) a.stopped = 1;
}

void texture_animations_update(int time) {
    if (time < 0) return;
    for (TextureAnimation &a : g_animations) {
        if (a.stopped) continue;
        long elapsed = (long)time - a.start;
        long k = (elapsed < 0 ? 0 : elapsed) / a.ticks_per_frame;
        long f = (long)a.frames.size();
        k = a.loop ? k % f : (k < f - 1 ? k : f - 1);
        int image = a.frames[(size_t)k];
        if (image == a.current_image) continue;
        const Image &im = a.images[(size_t)image];
        texture_upload_sub(a.texture, im.pixels, im.width, im.height, im.components, a.drop);
        a.current_image = image;
    }
}
