// Feature detection: the driver's strings, whole-word extension matching, and the
// extension entry points, each feature switched off when one of its calls is missing.
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "platform/log.h"
#include "platform/window.h"

#include <cstring>
#include <string>

GlCapabilities g_gl_caps;

int gl_extension_listed(const char *extensions, const char *name) {
    if (!extensions || !name || !name[0]) return 0;
    size_t n = strlen(name);
    for (const char *p = extensions; (p = strstr(p, name)) != nullptr; p++) {
        int starts = p == extensions || p[-1] == ' ';
        int ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return 1;
    }
    return 0;
}

template <typename T>
static int fetch_ext(void *(*lookup)(const char *), T *slot, const char *name) {
    *slot = reinterpret_cast<T>(lookup(name));
    return *slot != nullptr;
}

static int fetch_multitexture(void *(*lookup)(const char *)) {
    int ok = 1;
    ok &= fetch_ext(lookup, &gl.ActiveTextureARB, "glActiveTextureARB");
    ok &= fetch_ext(lookup, &gl.ClientActiveTextureARB, "glClientActiveTextureARB");
    ok &= fetch_ext(lookup, &gl.MultiTexCoord2fARB, "glMultiTexCoord2fARB");
    ok &= fetch_ext(lookup, &gl.MultiTexCoord3fARB, "glMultiTexCoord3fARB");
    ok &= fetch_ext(lookup, &gl.MultiTexCoord3fvARB, "glMultiTexCoord3fvARB");
    return ok;
}

static int fetch_framebuffer(void *(*lookup)(const char *)) {
    int ok = 1;
    ok &= fetch_ext(lookup, &gl.GenFramebuffersEXT, "glGenFramebuffersEXT");
    ok &= fetch_ext(lookup, &gl.BindFramebufferEXT, "glBindFramebufferEXT");
    ok &= fetch_ext(lookup, &gl.DeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    ok &= fetch_ext(lookup, &gl.FramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    ok &= fetch_ext(lookup, &gl.CheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    ok &= fetch_ext(lookup, &gl.GenRenderbuffersEXT, "glGenRenderbuffersEXT");
    ok &= fetch_ext(lookup, &gl.BindRenderbufferEXT, "glBindRenderbufferEXT");
    ok &= fetch_ext(lookup, &gl.DeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    ok &= fetch_ext(lookup, &gl.RenderbufferStorageEXT, "glRenderbufferStorageEXT");
    ok &= fetch_ext(lookup, &gl.FramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    ok &= fetch_ext(lookup, &gl.GenerateMipmapEXT, "glGenerateMipmapEXT");
    return ok;
}

static int fetch_shader_objects(void *(*lookup)(const char *)) {
    int ok = 1;
    ok &= fetch_ext(lookup, &gl.CreateShaderObjectARB, "glCreateShaderObjectARB");
    ok &= fetch_ext(lookup, &gl.ShaderSourceARB, "glShaderSourceARB");
    ok &= fetch_ext(lookup, &gl.CompileShaderARB, "glCompileShaderARB");
    ok &= fetch_ext(lookup, &gl.CreateProgramObjectARB, "glCreateProgramObjectARB");
    ok &= fetch_ext(lookup, &gl.AttachObjectARB, "glAttachObjectARB");
    ok &= fetch_ext(lookup, &gl.DetachObjectARB, "glDetachObjectARB");
    ok &= fetch_ext(lookup, &gl.LinkProgramARB, "glLinkProgramARB");
    ok &= fetch_ext(lookup, &gl.UseProgramObjectARB, "glUseProgramObjectARB");
    ok &= fetch_ext(lookup, &gl.DeleteObjectARB, "glDeleteObjectARB");
    ok &= fetch_ext(lookup, &gl.GetObjectParameterivARB, "glGetObjectParameterivARB");
    ok &= fetch_ext(lookup, &gl.GetInfoLogARB, "glGetInfoLogARB");
    ok &= fetch_ext(lookup, &gl.GetUniformLocationARB, "glGetUniformLocationARB");
    ok &= fetch_ext(lookup, &gl.Uniform1iARB, "glUniform1iARB");
    ok &= fetch_ext(lookup, &gl.UniformMatrix3fvARB, "glUniformMatrix3fvARB");
    return ok;
}

// The strings outlive nothing of the driver's: they are copied once.
static const char *keep_string(std::string *slot, GLenum e) {
    const GLubyte *s = gl.GetString(e);
    *slot = s ? (const char *)s : "NULL";
    return slot->c_str();
}

int gl_detect_features_from(void *(*lookup)(const char *name)) {
    static std::string vendor, renderer, version, extensions;
    g_gl_caps = GlCapabilities();
    g_gl_caps.vendor = g_gl_caps.renderer = g_gl_caps.version = g_gl_caps.extensions = "NULL";
    if (!load_gl_core(lookup)) return 0;
    g_gl_caps.vendor = keep_string(&vendor, GL_VENDOR);
    g_gl_caps.renderer = keep_string(&renderer, GL_RENDERER);
    g_gl_caps.version = keep_string(&version, GL_VERSION);
    const char *ext = g_gl_caps.extensions = keep_string(&extensions, GL_EXTENSIONS);

    g_gl_caps.has_generate_mipmap = gl_extension_listed(ext, "GL_SGIS_generate_mipmap");
    g_gl_caps.has_multitexture =
        gl_extension_listed(ext, "GL_ARB_multitexture") && fetch_multitexture(lookup);
    g_gl_caps.has_framebuffer_object =
        gl_extension_listed(ext, "GL_EXT_framebuffer_object") && fetch_framebuffer(lookup);
    // Both shader extensions are driven through the shader-object calls.
    int offered = gl_extension_listed(ext, "GL_ARB_vertex_shader") ||
                  gl_extension_listed(ext, "GL_ARB_fragment_shader");
    int shader_calls = offered && fetch_shader_objects(lookup);
    g_gl_caps.has_vertex_shader = shader_calls && gl_extension_listed(ext, "GL_ARB_vertex_shader");
    g_gl_caps.has_fragment_shader =
        shader_calls && gl_extension_listed(ext, "GL_ARB_fragment_shader");
    // A feature that is off leaves none of its calls behind, partly fetched or not.
    if (!g_gl_caps.has_multitexture) {
        gl.ActiveTextureARB = nullptr;
        gl.ClientActiveTextureARB = nullptr;
        gl.MultiTexCoord2fARB = nullptr;
        gl.MultiTexCoord3fARB = nullptr;
        gl.MultiTexCoord3fvARB = nullptr;
    }
    if (!g_gl_caps.has_framebuffer_object) {
        gl.GenFramebuffersEXT = nullptr;
        gl.BindFramebufferEXT = nullptr;
        gl.DeleteFramebuffersEXT = nullptr;
        gl.FramebufferTexture2DEXT = nullptr;
        gl.CheckFramebufferStatusEXT = nullptr;
        gl.GenRenderbuffersEXT = nullptr;
        gl.BindRenderbufferEXT = nullptr;
        gl.DeleteRenderbuffersEXT = nullptr;
        gl.RenderbufferStorageEXT = nullptr;
        gl.FramebufferRenderbufferEXT = nullptr;
        gl.GenerateMipmapEXT = nullptr;
    }
    if (!shader_calls) {
        gl.CreateShaderObjectARB = nullptr;
        gl.ShaderSourceARB = nullptr;
        gl.CompileShaderARB = nullptr;
        gl.CreateProgramObjectARB = nullptr;
        gl.AttachObjectARB = nullptr;
        gl.DetachObjectARB = nullptr;
        gl.LinkProgramARB = nullptr;
        gl.UseProgramObjectARB = nullptr;
        gl.DeleteObjectARB = nullptr;
        gl.GetObjectParameterivARB = nullptr;
        gl.GetInfoLogARB = nullptr;
        gl.GetUniformLocationARB = nullptr;
        gl.Uniform1iARB = nullptr;
        gl.UniformMatrix3fvARB = nullptr;
    }
    if (g_gl_caps.has_multitexture) {
        GLint units = 0;
        gl.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        g_gl_caps.texture_units = units;
        log_printf("%d texture units\n", units);
    }
    return 1;
}

int gl_detect_features() {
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
