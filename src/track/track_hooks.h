// The seams through which the track loaders reach the console, the texture manager and
// the terrain renderer. Every hook may stay null: the loaders then read all data files
// without a window, keep texture names only and write their messages to the log.
#pragma once
#include <vector>

struct Terrain;
struct Track;

struct TrackHooks {
    // The console (post_message of the shell); null sends console lines to the log only.
    void (*post)(const char *text);
    // 0 normally, 1 with "--debug", 2 with "--super-debug"; set by start-up.
    int debug_level;
    // Texture manager: a texture handle for a path, or 0.
    int (*texture_load)(const char *path);
    // Texture manager: a path's pixels (with their mip chain) for the software ground
    // texture method; 1 on success. The cache keeps the buffer.
    int (*image_load)(const char *path, unsigned char **pixels, int *width, int *height);
    // Texture manager: bytes of texture memory used in this generation (for the log).
    unsigned long (*texture_memory)();
    // Terrain renderer, at the steps of terrain_load: after the heights (level-of-detail
    // data), the ground texture method (returns the method in use and writes its console
    // line), after the tile map (low-detail textures), at the end (placeholder and block
    // textures, decals); and in terrain_release.
    void (*terrain_heights_loaded)(Terrain *t);
    int (*terrain_choose_method)(Terrain *t, int requested);
    void (*terrain_tiles_loaded)(Terrain *t);
    void (*terrain_finish_load)(Terrain *t);
    void (*terrain_released)(Terrain *t);
    // Terrain renderer: the ground textures over world rectangle [x0, x1] x [z0, z1] are
    // to be composed again (a decal entered or removed).
    void (*terrain_area_changed)(Terrain *t, float x0, float z0, float x1, float z1);
    // Model cache: a model handle for a ".qm" path, or 0.
    int (*model_load)(const char *path);
    // Texture manager: 1 when the renderer uses shaders, and its texture unit count
    // (the statues' normal and specular map search depends on them).
    int uses_shaders;
    int texture_units;
    // Racing lines: the row table sized for an accepted "timing_gates" (one row per plain
    // list entry), cleared. Null until the auto pilot attaches.
    void (*racing_lines_allocate)(int rows);
    // The track list's title of a track folder, or null when the folder is not listed.
    const char *(*track_title)(const char *folder);
    // Draws the status screen with a message and presents it (renderer); null logs it.
    void (*status_screen)(const char *text);
    // What the readers pass over in silence (a record that ends its file, refused timing
    // data): the track checker prints it. Null: such notes go to the log at debug level 1.
    void (*problem)(const char *text);
    // The track editor ("--editor"): given the loaded track at the end of load_track, and
    // asked to let it go at the start of unload_track. Null without the editor.
    void (*editor_attach)(Track *track);
    void (*editor_release)(Track *track);
};

// Filled by start-up (steps 9 and 17; see docs/frame.md) and by the track tool; read by
// the loaders. Every hook may stay null.
extern TrackHooks g_track_hooks;

// The object loaders' texture and model requests: through the hooks when a renderer is
// attached, else the path is recorded (tools and tests read the list) and the handle is 0.
// Null and "null" ask for nothing and give 0.
int track_texture(const char *path);
int track_model(const char *path);
// Paths asked for without a renderer since the last clear, in order (interned).
const std::vector<const char *> &track_requested_paths();
void track_clear_requested_paths();

// A note for the track checker (see TrackHooks::problem).
void track_problem(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
struct VFile;
// Called by a record reader where it stopped: when the stop is not the end of the file
// (the record that began at record_start was cut short or does not parse), notes that the
// rest of `file` is ignored after `records` good records.
void track_note_stop(VFile *vf, long record_start, const char *file, int records);

// One console line of a loader: through the post hook, else to the log.
void track_post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
