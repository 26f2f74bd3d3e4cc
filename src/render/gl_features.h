// What the OpenGL driver offers: its strings, the extensions we use and their entry points.
#pragma once

// One record for the whole run, filled by gl_detect_features after the context exists.
struct GlCapabilities {
    const char *vendor, *renderer, *version, *extensions; // glGetString, or "NULL"
    int has_generate_mipmap;    // GL_SGIS_generate_mipmap (start-up clears it per setting)
    int has_framebuffer_object; // GL_EXT_framebuffer_object and its entry points
    int has_multitexture;       // GL_ARB_multitexture and its entry points
    int has_fragment_shader;    // GL_ARB_fragment_shader (+ shader objects); start-up may clear
    int has_vertex_shader;      // GL_ARB_vertex_shader (+ shader objects); start-up may clear
    int texture_units;          // GL_MAX_TEXTURE_UNITS_ARB, read only with multitexture
    int shaders_built;          // shaders_build made all five programs (shaders.cpp)
};

// Written by gl_detect_features at start-up step 17, then trimmed by the settings there;
// all 0 before and without a GL context.
extern GlCapabilities g_gl_caps;

// 1 when name occurs in the extension string as a whole word (blank separated).
int gl_extension_listed(const char *extensions, const char *name);

// Fetches the core and extension entry points through the window and fills g_gl_caps;
// a feature counts only when it is listed and every entry point we call was found. With
// multitexture it logs "%d texture units". 1 when a context exists.
int gl_detect_features();
// The same over any procedure lookup (tests pass their fakes).
int gl_detect_features_from(void *(*lookup)(const char *name));
// The four "GL_VENDOR: ..." log lines of start-up.
void gl_log_strings();

// 1 when models may draw with the shader programs: the programs were built, not merely
// offered by the driver.
int shaders_available();
