// Drawing models with OpenGL: lit and reflective passes, one piece by display list, vertex
// arrays or immediate mode.
#pragma once
#include "render/model.h"

// Installs model_release_piece as model_release_hook, so display lists go with their
// models. The drawing itself goes through the gl table and does nothing until it is loaded.
void model_draw_attach();

// Set at start-up step 17 ("--novertexarrays" clears it); read by every piece issue.
// 1 by default.
extern int model_vertex_arrays;

// What the caller's view gives every model draw.
struct ModelView {
    float camera[3];     // world position of the camera (level choice, reflections)
    float env_matrix[9]; // row-major M turning reflections into the environment map's frame
    float lod_scale;     // model detail scale s
    float lod_bias;      // model detail bias b
    float alpha;         // the caller's fade: scales piece alpha and reflection colour
};

// A model's place: position and column-major rotation (the images of its x, y, z axes).
struct ModelPlace {
    float pos[3];
    float rot[9];
};

// Issues one piece's triangles (display list when it has one, else arrays or immediate).
void model_draw_piece(ModelPiece *piece, const float *texcoords);
// The lit pieces (up to the first reflective one) of the level for the camera's distance,
// skinned by pose when the model has bones (a piece whose bones the pose lacks is skipped;
// the distance is then the last bone's).
void model_draw_lit(Model *model, const ModelView &view, const ModelPlace &at,
                    const SkinPose *pose);
// The reflective pieces, lighting and textures set by the caller.
void model_draw_reflective(Model *model, const ModelView &view, const ModelPlace &at,
                           const SkinPose *pose);
// Frees a piece's display list (installed as model_release_hook by model_draw_attach).
void model_release_piece(ModelPiece *piece);
