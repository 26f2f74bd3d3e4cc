// Recording stand-ins for the OpenGL entry points, handed out by name like a driver's
// procedure lookup, so the texture manager and shader code run without a context.
#pragma once
#include <GL/gl.h>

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

struct FakeGl {
    std::string extensions = "GL_ARB_multitexture GL_EXT_framebuffer_object "
                             "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader "
                             "GL_SGIS_generate_mipmap";
    std::set<std::string> missing; // names the lookup does not find
    GLint texture_units = 8;
    int clamp_to_edge_fails = 0; // GL_CLAMP_TO_EDGE raises GL_INVALID_ENUM
    GLuint bound = 0;            // the bound texture
    GLuint next_texture = 1;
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
};

extern FakeGl g_fake;

// Resets the record and returns the lookup to pass to gl_detect_features_from or load_gl_core.
void fake_gl_reset();
void *fake_gl_lookup(const char *name);
// The (pname, value) settings made on texture t, in order.
std::vector<std::pair<GLint, GLint>> fake_tex_params(GLuint t);
// Uploads of texture t (sub = -1: both kinds).
std::vector<FakeUpload> fake_uploads(GLuint t, int sub = -1);
