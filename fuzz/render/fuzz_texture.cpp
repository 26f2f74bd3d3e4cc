// Fuzz targets of the texture files (FUZZ_MODE): 1 the J6/J7 reader, 2 the ".seq" reader,
// 3 texture_load's dispatch by first word with the preparation every upload gets (custom
// levels, power-of-two resampling, mip chain). Whatever the input, a read either fails or
// gives buffers whose every byte can be read.
#include "data/vfile.h"
#include "image/image.h"
#include "render/texture.h"
#include "render/texture_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

volatile unsigned g_fuzz_sink;

static void touch(const Image &img) {
    unsigned long bytes = img.chain ? mip_chain_bytes(img.width, img.height, img.components)
                                    : image_checked_size(img.width, img.height, img.components, 8);
    if (!bytes || !img.pixels) abort();
    unsigned sum = 0;
    for (unsigned long k = 0; k < bytes; k++) sum += img.pixels[k];
    g_fuzz_sink = sum;
}

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // ".seq" frames may name PNG files by path: keep the fuzzer away from device files.
    std::string text((const char *)data, size);
    if (text.find("/dev") != std::string::npos || text.find("/proc") != std::string::npos) return 0;
    g_texture_hooks.post = quiet;
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
#if FUZZ_MODE == 1
    Image img;
    int ok = read_j_image(vf, size && (data[0] & 1) ? 4 : 3, &img);
    vfile_close(vf);
    if (ok) {
        touch(img);
        image_free(&img);
    } else if (img.pixels) {
        abort();
    }
#else
    TextureFile tf;
    int ok;
#if FUZZ_MODE == 2
    ok = seq_read(vf, &tf);
#else
    ok = texture_read_file(vf, nullptr, &tf);
#endif
    vfile_close(vf);
    if (ok && tf.animated) {
        if (tf.images.empty() || tf.frames.empty()) abort();
        for (int f : tf.frames)
            if (f < 0 || (size_t)f >= tf.images.size()) abort();
        for (Image &im : tf.images)
            if (texture_prepare(&im, "fuzz")) touch(im);
    } else if (ok) {
        if (texture_prepare(&tf.image, "fuzz")) touch(tf.image);
    }
    texture_file_free(&tf);
#endif
    return 0;
}
