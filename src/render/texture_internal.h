// What the texture manager's files share: reading a texture file by its first word, the
// console lines, and the upload with an explicit count of dropped levels.
#pragma once
#include "image/image.h"

#include <vector>

struct VFile;

// One texture file once read: a still image, or the images and frames of a ".seq".
struct TextureFile {
    // The still image (level 0 only); unused for animations.
    Image image = {nullptr, 0, 0, 0, 8, 0, 0, 0};
    int animated = 0;          // 1 for ".seq" files
    std::vector<Image> images; // animation images, all of one size and component count
    std::vector<int> frames;   // per frame, the index of its image
    int ticks_per_frame = 1;   // P
    int loop = 0;              // loop flag
};

void texture_file_free(TextureFile *tf);

// Chooses the reader by the first word: "J7", "J6", "P3"/"P6", "ANIM1", else PNG (by its
// signature, from the start of vf, or of path reopened when vf cannot seek). 1 with out
// filled; 0 (messages posted) otherwise.
int texture_read_file(VFile *vf, const char *path, TextureFile *out);
// The ".seq" body after its "ANIM1" word. 1 on success; on any error nothing is kept.
int seq_read(VFile *vf, TextureFile *out);

// A console line of the texture manager: through the post hook, else the log.
void texture_post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Turns a decoded image into the chain it is uploaded from: custom levels cut out (or the
// invalid-height warning), a non-power-of-two image resampled (with its warning) and its
// chain rebuilt. 0 when the resampled size is refused.
int texture_prepare(Image *img, const char *path);

// texture_create with the count of top levels to leave out given by the caller.
unsigned texture_create_dropping(const unsigned char *chain, int width, int height, int components,
                                 int wrap_s, int wrap_t, int drop);
// Uploads a whole chain into an existing texture, leaving out its top `drop` levels.
void texture_upload_sub(unsigned texture, const unsigned char *chain, int width, int height,
                        int components, int drop);

// Registers an animation over an existing texture (takes the images' buffers).
void texture_animation_add(unsigned texture, TextureFile *tf, int drop);
// Deletes the animations whose texture is gone (purge); logs when logging is on.
void texture_animations_forget(const std::vector<unsigned> &alive);
// Drops every animation (tests).
void texture_animations_clear();
