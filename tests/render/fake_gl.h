// The recording stand-in for OpenGL every headless test draws through: it hands out its
// entry points by name like a driver's procedure lookup, fills the one gl table, and keeps
// what was drawn (uploads, shader objects, primitives through the modelview matrix, the
// calls that set drawing state).
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <set>
#include <string>
#include <vector>

// One texture upload as the fake saw it.
struct FakeUpload {
    GLuint texture;
    int sub; // 1: glTexSubImage2D
    GLint level;
    GLsizei width, height;
    GLint internal; // components (glTexImage2D)
    GLenum format;
    std::vector<unsigned char> data; // width x height x bytes per pixel
};

// One vertex of an immediate-mode primitive.
struct FakeVertex {
    float x, y, z; // after the modelview matrix
    float s, t;    // texture coordinates
    float rgba[4]; // current colour
};

// One glBegin .. glEnd primitive.
struct FakePrim {
    GLenum mode;               // GL_QUADS, GL_TRIANGLES, GL_QUAD_STRIP ...
    unsigned texture;          // texture bound on unit 0, 0 when texturing is off there
    int blend;                 // 1 when blending was on
    std::vector<FakeVertex> v; // in call order
};

// A call that sets drawing state, in order: glBindTexture (unit, texture),
// glUseProgramObjectARB (program), glMaterialfv (pname, r, g, b, a), glMaterialf (pname,
// value), glColor4f (r, g, b, a).
struct FakeCall {
    std::string name; // without the "gl" prefix: "BindTexture", "Materialfv" ...
    std::vector<double> args;
};

enum { FAKE_UNITS = 8 };

struct FakeGl {
    std::string extensions = "GL_ARB_multitexture GL_EXT_framebuffer_object "
                             "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader "
                             "GL_SGIS_generate_mipmap";
    std::set<std::string> missing; // names the lookup does not find
    GLint texture_units = 8;
    int clamp_to_edge_fails = 0;    // GL_CLAMP_TO_EDGE raises GL_INVALID_ENUM
    int active_unit = 0;            // glActiveTextureARB
    GLuint bound[FAKE_UNITS] = {};  // the texture bound on each unit
    int texturing[FAKE_UNITS] = {}; // GL_TEXTURE_2D enabled on each unit
    int blending = 0;               // GL_BLEND enabled
    GLuint next_texture = 1;
    GLuint next_list = 1;
    std::vector<GLuint> deleted_textures;
    std::vector<FakeUpload> uploads;
    // (texture, pname, value) of every glTexParameteri; border colours by texture.
    std::vector<std::vector<GLint>> tex_params;
    std::vector<std::vector<float>> borders;
    GLenum pending_error = GL_NO_ERROR;
    // Shader objects: the call (1-based, counting every object creation) that fails, and how.
    int fail_object = 0; // the nth object created (shader or program) fails
    std::set<GLhandleARB> created, deleted;
    int attached = 0, detached = 0;
    GLhandleARB next_object = 100;
    int objects_made = 0;
    std::set<GLhandleARB> failing; // objects whose compile or link status is 0
    std::vector<GLhandleARB> used; // glUseProgramObjectARB arguments
    std::vector<std::string> uniform_lookups;
    std::vector<std::vector<float>> matrices; // glUniformMatrix3fvARB data (transpose flag first)
    std::vector<std::pair<GLint, GLint>> sampler_sets; // (location, unit)
    // Drawing.
    std::vector<FakePrim> prims;
    std::vector<FakeCall> calls;
    int depth = 0;        // modelview pushes not yet popped
    int max_depth = 0;    // the most pushes seen
    int attrib_depth = 0; // attribute pushes not yet popped
};

extern FakeGl g_fake;

// Clears the record (the drawing state with it).
void fake_gl_reset();
// The lookup to pass to gl_detect_features_from or gl_load.
void *fake_gl_lookup(const char *name);
// Clears the record and loads the gl table from the fake; 1 on success.
int fake_gl_start();
// Empties the gl table again: drawing does nothing until the next load.
void fake_gl_stop();
// The (pname, value) settings made on texture t, in order.
std::vector<std::pair<GLint, GLint>> fake_tex_params(GLuint t);
// Uploads of texture t (sub = -1: both kinds).
std::vector<FakeUpload> fake_uploads(GLuint t, int sub = -1);
// Bounding box of all vertices of the primitives drawn in colour (r, g, b) (alpha ignored),
// textured or not as asked; 0 when there are none.
int fake_prim_bounds(float r, float g, float b, int textured, float box[4]);
