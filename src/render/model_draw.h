// Drawing models with OpenGL: lit and reflective passes, one piece by display list, vertex
// arrays or immediate mode, and the fixed-function entry points these need.
#pragma once
#include "render/model.h"

#include <GL/gl.h>

// The fixed-function calls of the model and bike drawing, fetched by name like the shared
// table in gl_api.h (which holds the texture, multitexture and shader calls used here).
struct ModelGlApi {
    int loaded; // 1 once every entry point was found
    decltype(&glMaterialfv) Materialfv;
    decltype(&glMaterialf) Materialf;
    decltype(&glColor4f) Color4f;
    decltype(&glPushMatrix) PushMatrix;
    decltype(&glPopMatrix) PopMatrix;
    decltype(&glTranslatef) Translatef;
    decltype(&glMultMatrixf) MultMatrixf;
    decltype(&glGenLists) GenLists;
    decltype(&glNewList) NewList;
    decltype(&glEndList) EndList;
    decltype(&glCallList) CallList;
    decltype(&glDeleteLists) DeleteLists;
    decltype(&glEnableClientState) EnableClientState;
    decltype(&glDisableClientState) DisableClientState;
    decltype(&glVertexPointer) VertexPointer;
    decltype(&glNormalPointer) NormalPointer;
    decltype(&glTexCoordPointer) TexCoordPointer;
    decltype(&glDrawElements) DrawElements;
    decltype(&glBegin) Begin;
    decltype(&glEnd) End;
    decltype(&glVertex3fv) Vertex3fv;
    decltype(&glNormal3fv) Normal3fv;
    decltype(&glTexCoord2fv) TexCoord2fv;
    decltype(&glBlendFunc) BlendFunc;
    decltype(&glTexEnvi) TexEnvi;
    decltype(&glDepthFunc) DepthFunc;
    decltype(&glVertex3f) Vertex3f;
};

extern ModelGlApi glm;

// Fetches the entry points through the lookup (the window's when null). 1 when all found;
// otherwise the drawing does nothing.
int model_gl_load(void *(*lookup)(const char *name));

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
// Frees a piece's display list (installed as model_release_hook by model_gl_load).
void model_release_piece(ModelPiece *piece);
