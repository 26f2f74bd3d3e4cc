// The texture manager: cached textures and pixel images by path, generations, animations.
#pragma once
#include <string>
#include <vector>

// The seams the texture manager reaches the shell and the 2D text through; each may stay
// null (console lines then go to the log, plates stay blank).
struct TextureHooks {
    void (*post)(const char *text); // the console (post_message)
    int debug_level;                // 1 with "--debug": "when logging is on"
    // Draws text in white at full alpha into a width x height RGBA image (the font
    // rasteriser of the widgets).
    void (*draw_text)(const char *text, unsigned char *rgba, int width, int height);
};
// post and debug_level set at start-up step 17, draw_text by fonts_load (step 19). Each
// may stay null: console lines then go to the log, plates stay blank.
extern TextureHooks g_texture_hooks;

// The title picture ("!@title.ppm") start-up loads for the title and status screens; 0 until
// then or when it could not be read.
extern unsigned g_title_texture;

// Top mipmap levels dropped from every texture (0..4), set at start-up step 17 from the
// options; 0 before.
extern int texture_detail;
// Bytes uploaded in the current generation, kept by the texture manager at each upload;
// the track and terrain logs print it.
extern long texture_memory;
// Raised by texture_new_generation when a new track loads (reset step 7); rows stamped 0
// were made before the first session and stay.
extern int texture_generation;
extern int image_generation;

// A cached texture by path: "!" first loads at full resolution, "-repeat." / "-hrepeat." /
// "-vrepeat." in the path choose wrapping. 0 on failure (draws untextured).
unsigned texture_load(const char *path);
// A cached pixel image with its mip chain, converted to the wanted component count (3 or 4).
// The pixels stay owned by the cache. 1 on success.
int image_load(const char *path, int components, const unsigned char **pixels, int *width,
               int *height);
// Uploads a whole mip chain (level 0 first, each level halving both sides down to 1 x 1),
// dropping texture_detail levels when drop_levels is set. Returns the texture name.
unsigned texture_create(const unsigned char *chain, int width, int height, int components,
                        int wrap_s, int wrap_t, int drop_levels);

// Bytes of a whole mip chain of width x height x components, 0 when the size is refused.
unsigned long mip_chain_bytes(int width, int height, int components);
// Builds levels 1.. in place after level 0 (the buffer holds mip_chain_bytes).
void mip_chain_build(unsigned char *chain, int width, int height, int components, int max_alpha);

// Deletes one texture that no cache row holds (a bike's number plate); a cached one loses
// its row too.
void texture_delete(unsigned texture);
// The texture memory for the hooks that want it unsigned.
unsigned long texture_memory_bytes();

const char *texture_name_of(unsigned texture);
const char *image_name_of(const unsigned char *pixels);

void texture_animation_start(unsigned texture, int time);
void texture_animation_stop(unsigned texture);
void texture_animations_update(int time);

// The session reset's two steps: raise both generations (only when a track loads), and
// delete what the new generation no longer uses.
void texture_new_generation();
void texture_purge();

// Empties both caches and the animations and zeroes the counters, without GL calls (tests).
void texture_manager_reset();

// A width x height plate texture with the text drawn in white, clear edges at every level.
unsigned texture_from_text(const char *text, int width, int height);

// The choices of a paint setting: entry 0 is "default" with an empty path.
void paint_list(const char *prefix, std::vector<std::string> *paths,
                std::vector<std::string> *names);

// Per-frame statistics the heads-up display shows; each renderer adds its own counts.
struct FrameStats {
    int shader_changes;     // program switches this frame (shader_use)
    int shader_changes_max; // the most seen in one frame
    int triangles;          // terrain, models and scene add theirs
    int textures_bound;     // texture binds this frame
    int draw_calls;         // glDrawArrays / glDrawElements / display lists / glBegin
};
// Counted by the renderers as they draw; frame_stats_begin clears a frame's counts. The
// overlay reads the last frame's.
extern FrameStats g_frame_stats;
// Clears this frame's counts, keeping the maxima.
void frame_stats_begin();
