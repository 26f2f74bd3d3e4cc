// A recording stand-in for the 2D layers' GL entry points: every primitive with its
// vertices carried through the modelview matrix, its colour, texture and blending.
#pragma once
#include <GL/gl.h>

#include <vector>

struct RecVertex {
    float x, y, z; // after the modelview matrix
    float s, t;    // texture coordinates
    float rgba[4]; // current colour
};

struct RecPrim {
    GLenum mode;              // GL_QUADS, GL_TRIANGLES, GL_QUAD_STRIP ...
    unsigned texture;         // bound texture, 0 when texturing is off
    int blend;                // 1 when blending was on
    std::vector<RecVertex> v; // in call order
};

struct UiRecord {
    std::vector<RecPrim> prims;
    int depth = 0;        // modelview pushes not yet popped
    int max_depth = 0;    // the most pushes seen
    int attrib_depth = 0; // attribute pushes not yet popped
};
extern UiRecord g_rec;

// Clears the record and loads the UI table with the recorder (1 on success).
int ui_record_start();
// Bounding box of all vertices of the primitives drawn in colour (r, g, b) (alpha ignored),
// textured or not as asked; 0 when there are none.
int rec_bounds(float r, float g, float b, int textured, float box[4]);
