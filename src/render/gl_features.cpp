// Feature detection: the driver's strings, whole-word extension matching, and the
// extension entry points, each feature switched off when one of its calls is missing.
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "platform/log.h"
#include "platform/window.h"

#include <cstring>
#include <string>

// Detects what the driver offers and records it in g_gl_caps. gl_detect_features_from loads the
// table through gl_load, copies the driver's strings and matches extension names as whole words
// with gl_extension_listed. Each feature is set only when its extension is listed and all of its
// calls were found, and any group whose feature ends up off is nulled with gl_drop_group.
GlCapabilities g_gl_caps;

int gl_extension_listed(const char *extensions, const char *name) {
    if (!extensions || !name || !name[0]) return 0;
    size_t n = strlen(name);
    // strstr may match inside a longer name, so the loop moves one character on and keeps looking:
    // for GL_ARB_multitexture in "GL_ARB_multitexture_x GL_ARB_multitexture" the first hit ends at
    // '_' and is rejected, while the second ends at the terminator and counts.
    for (const char *p = extensions; (p = strstr(p, name)) != nullptr; p++) {
        int starts = p == extensions || p[-1] == ' ';
        int ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return 1;
    }
    return 0;
}

// The strings outlive nothing of the driver's: they are copied once.
static const char *keep_string(std::string *slot, GLenum e) {
    // The returned pointer stays valid until a later detection assigns the same static string
    // again; a null from the driver is kept as "NULL".
    const GLubyte *s = gl.GetString(e);
    *slot = s ? (const char *)s : "NULL";
    return slot->c_str();
}

int gl_detect_features_from(void *(*lookup)(const char *name)) {
    static std::string vendor, renderer, version, extensions;
    g_gl_caps = GlCapabilities();
    // The strings read "NULL" even when loading fails below.
    g_gl_caps.vendor = g_gl_caps.renderer = g_gl_caps.version = g_gl_caps.extensions = "NULL";
    if (!gl_load(lookup)) return 0;
    g_gl_caps.vendor = keep_string(&vendor, GL_VENDOR);
    g_gl_caps.renderer = keep_string(&renderer, GL_RENDERER);
    g_gl_caps.version = keep_string(&version, GL_VERSION);
    const char *ext = g_gl_caps.extensions = keep_string(&extensions, GL_EXTENSIONS);

    g_gl_caps.has_generate_mipmap = gl_extension_listed(ext, "GL_SGIS_generate_mipmap");
    g_gl_caps.has_multitexture =
        gl_extension_listed(ext, "GL_ARB_multitexture") && gl.multitexture_found;
    g_gl_caps.has_framebuffer_object =
        gl_extension_listed(ext, "GL_EXT_framebuffer_object") && gl.framebuffer_found;
    // Both shader extensions are driven through the shader-object calls.
    int offered = gl_extension_listed(ext, "GL_ARB_vertex_shader") ||
                  gl_extension_listed(ext, "GL_ARB_fragment_shader");
    // Example: only GL_ARB_fragment_shader listed, with every shader call found, gives
    // shader_calls 1, has_vertex_shader 0 and has_fragment_shader 1, and the group is kept.
    int shader_calls = offered && gl.shader_objects_found;
    g_gl_caps.has_vertex_shader = shader_calls && gl_extension_listed(ext, "GL_ARB_vertex_shader");
    g_gl_caps.has_fragment_shader =
        shader_calls && gl_extension_listed(ext, "GL_ARB_fragment_shader");
    // A feature that is off leaves none of its calls behind, partly fetched or not.
    if (!g_gl_caps.has_multitexture) gl_drop_group(GL_CALLS_MULTITEXTURE);
    if (!g_gl_caps.has_framebuffer_object) gl_drop_group(GL_CALLS_FRAMEBUFFER);
    if (!shader_calls) gl_drop_group(GL_CALLS_SHADER_OBJECTS);
    if (g_gl_caps.has_multitexture) {
        GLint units = 0;
        // Queried only when multitexture is on; otherwise texture_units keeps what the reset gave
        // it.
        gl.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        g_gl_caps.texture_units = units;
        log_printf("%d texture units\n", units);
    }
    return 1;
}

int gl_detect_features() {
    // Without a GL window the capabilities and the table are reset as a failed load leaves them,
    // and 0 is returned.
    if (!window_has_gl()) {
        g_gl_caps = GlCapabilities();
        g_gl_caps.vendor = g_gl_caps.renderer = g_gl_caps.version = g_gl_caps.extensions = "NULL";
        gl = GlApi();
        return 0;
    }
    return gl_detect_features_from(window_gl_proc);
}

void gl_log_strings() {
    log_printf("GL_VENDOR: %s\n", g_gl_caps.vendor ? g_gl_caps.vendor : "NULL");
    log_printf("GL_RENDERER: %s\n", g_gl_caps.renderer ? g_gl_caps.renderer : "NULL");
    log_printf("GL_VERSION: %s\n", g_gl_caps.version ? g_gl_caps.version : "NULL");
    log_printf("GL_EXTENSIONS: %s\n", g_gl_caps.extensions ? g_gl_caps.extensions : "NULL");
}

int shaders_available() {
    return g_gl_caps.shaders_built;
}
