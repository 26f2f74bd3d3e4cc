// Triangle models (".qm" files): the records, the reader, the cache with its detail levels,
// skinning and the level choice. Nothing here calls OpenGL; model_draw.h draws them.
#pragma once
#include <string>
#include <vector>

// Upper bounds a file may ask for; larger counts are refused rather than allocated.
enum {
    MODEL_MAX_VERTICES = 1 << 20,  // per piece
    MODEL_MAX_TRIANGLES = 1 << 21, // per piece
    MODEL_MAX_BONES = 64,          // per file
};

// One material's triangles. Rigid pieces keep one copy of their vertex data; skinned
// pieces (bone_count > 0) keep the rest pose in rest_* and are deformed into positions,
// normals and tangents by model_skin before each draw.
struct ModelPiece {
    unsigned display_list = 0;      // the drawing code's compiled draw, or 0 (owner: model_draw)
    int list_tangents = 0;          // the list was compiled with tangents on unit 1
    int vertex_count = 0;           // V
    int triangle_count = 0;         // T
    int bone_count = 0;             // B; 0 for a rigid piece
    float colour[4] = {1, 1, 1, 1}; // RGBA; a reflective piece keeps its brightness in [3]
    float shininess = 32;           // specular exponent; -1 marks a reflective piece
    std::vector<float> positions;   // V x 3, the pose drawn
    std::vector<float> normals;     // V x 3, unit length
    std::vector<float> tangents;    // V x 3, unit length, along texture u
    std::vector<float> texcoords;   // V x 2, v already flipped for OpenGL
    std::vector<float> rest_positions, rest_normals, rest_tangents; // skinned pieces only
    std::vector<float> weights;    // V x B, each vertex's weights summing to 1
    std::vector<unsigned> indices; // T x 3, each below V
};

// A model with its coarser detail levels chained behind it.
struct Model {
    std::string path;               // as requested (the cache key); levels keep their own file
    std::vector<ModelPiece> pieces; // in file order
    int reflective = 0;             // 1 when any piece is reflective
    int bone_count = 0;             // B of a version 2 file, else 0
    std::string skeleton;           // the skeleton name of a version 2 file
    int generation = 0;             // cache stamp; 0 is permanent
    float lod_distance = 0;         // switch distance of this level; 0 for the base model
    Model *next_lod = nullptr;      // next coarser level (owned), in ascending distance
};

// A skeleton pose for skinning: per bone a column-major 3 x 3 rotation (the images of the
// bone's own axes), the rest pivot the bone turns about and where that pivot goes.
struct SkinPose {
    int bones = 0;                   // bones supplied
    const float *rotation = nullptr; // bones x 9
    const float *pivot = nullptr;    // bones x 3, in the model's coordinates
    const float *position = nullptr; // bones x 3
};

// ---- reading (model_read.cpp) ----

// Reads a ".qm" text from memory; null when it holds no model.
Model *model_read_memory(const void *data, size_t n);
// Reads a ".qm" file through the data files (no cache, no levels); null on failure.
Model *model_read_file(const char *path);
// Frees a model with its level chain, releasing display lists through model_release_hook.
void model_free(Model *model);
// Tangents of one piece from its positions, normals and texture coordinates.
void model_piece_tangents(ModelPiece *piece);

// Set by model_gl_load (start-up step 17, from camera_attach): frees a piece's GL objects
// before the piece goes. Null without GL; pieces are then freed without GL calls.
extern void (*model_release_hook)(ModelPiece *piece);

// ---- the cache (model_cache.cpp) ----

// Raised by model_new_generation, which the reset calls with the texture generation
// before the track loads (reset step 7). Valid all run.
extern int model_generation;
// Set at start-up step 17 with "--debug": purges then log each model they delete to
// the console. 0 otherwise.
extern int model_log_purges;
// Console lines (the shell's post_message), set at start-up step 17; null sends them to
// the log.
extern void (*model_post_hook)(const char *text);

// A cached model by path (exact, else ignoring case with a warning), with its detail levels
// when the path begins with "@". Null when the file is missing or unreadable.
Model *model_load(const char *path);
// Starts a new generation (the session reset, before loading a track).
void model_new_generation();
// Deletes the models the current generation did not load or ask for again.
void model_purge();
// Frees every cached model (at exit).
void model_cache_clear();
// Raised whenever a purge or a clear frees a model: a Model pointer kept since an equal
// count is still valid.
extern int model_frees;
// Cached base models, for statistics and tests.
int model_cache_count();
// The detail levels of an "@" path found among the data index names (names ending with a
// null pointer): (file to load, switch distance) pairs in ascending distance.
struct ModelLevelFile {
    std::string path; // "@" path without a trailing ".gz"
    float distance;   // 2^x of "_lod<x>"
};
std::vector<ModelLevelFile> model_level_files(const char *path, const char *const *names);

// ---- poses and choices (model_skin.cpp) ----

// Deforms a skinned piece into its drawn arrays. 0 (piece untouched) when the pose supplies
// fewer bones than the piece has; rigid pieces need nothing and give 1.
int model_skin(ModelPiece *piece, const SkinPose &pose);
// The level to draw: d2 is the squared camera distance, scale and bias the detail setting's.
const Model *model_choose_level(const Model *model, float d2, float scale, float bias);
// Angular environment-map coordinates of a reflection direction r (need not be unit).
void model_env_coords(const float r[3], float *u, float *v);
// Triangles of the level model_choose_level would draw, all pieces.
int model_triangle_count(const Model *model);
