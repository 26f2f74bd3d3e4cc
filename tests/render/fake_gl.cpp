// The recording stand-ins of fake_gl.h.
#include "fake_gl.h"

#include <cstdio>
#include <cstring>
#include <map>

FakeGl g_fake;

void fake_gl_reset() {
    g_fake = FakeGl();
}

static void APIENTRY f_noop_enum(GLenum) {}
static void APIENTRY f_clear_color(GLclampf, GLclampf, GLclampf, GLclampf) {}
static void APIENTRY f_pixel_store(GLenum, GLint) {}
static void APIENTRY f_finish() {}
static void APIENTRY f_read_pixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid *) {}
static void APIENTRY f_viewport(GLint, GLint, GLsizei, GLsizei) {}
static void APIENTRY f_clear(GLbitfield) {}
static const GLubyte *APIENTRY f_get_string(GLenum e) {
    static const char *vendor = "Fake", *version = "1.4";
    if (e == GL_EXTENSIONS) return (const GLubyte *)g_fake.extensions.c_str();
    return (const GLubyte *)(e == GL_VERSION ? version : vendor);
}
static GLenum APIENTRY f_get_error() {
    GLenum e = g_fake.pending_error;
    g_fake.pending_error = GL_NO_ERROR;
    return e;
}
static void APIENTRY f_get_integerv(GLenum e, GLint *v) {
    *v = e == GL_MAX_TEXTURE_UNITS_ARB ? g_fake.texture_units : 0;
}
static void APIENTRY f_gen_textures(GLsizei n, GLuint *t) {
    for (GLsizei k = 0; k < n; k++) t[k] = g_fake.next_texture++;
}
static void APIENTRY f_delete_textures(GLsizei n, const GLuint *t) {
    for (GLsizei k = 0; k < n; k++) g_fake.deleted_textures.push_back(t[k]);
}
static void APIENTRY f_bind_texture(GLenum, GLuint t) {
    g_fake.bound = t;
}
static void APIENTRY f_tex_parameteri(GLenum, GLenum pname, GLint v) {
    if (v == GL_CLAMP_TO_EDGE && g_fake.clamp_to_edge_fails) {
        g_fake.pending_error = GL_INVALID_ENUM;
        return;
    }
    g_fake.tex_params.push_back({(GLint)g_fake.bound, (GLint)pname, v});
}
static void APIENTRY f_tex_parameterfv(GLenum, GLenum pname, const GLfloat *v) {
    if (pname == GL_TEXTURE_BORDER_COLOR)
        g_fake.borders.push_back({(float)g_fake.bound, v[0], v[1], v[2], v[3]});
}
static void record_upload(int sub, GLint level, GLsizei w, GLsizei h, GLint internal, GLenum format,
                          const GLvoid *p) {
    FakeUpload u{g_fake.bound, sub, level, w, h, internal, format, {}};
    size_t n = (size_t)w * h * (format == GL_RGBA ? 4 : 3);
    u.data.assign((const unsigned char *)p, (const unsigned char *)p + n);
    g_fake.uploads.push_back(u);
}
static void APIENTRY f_tex_image(GLenum, GLint level, GLint internal, GLsizei w, GLsizei h, GLint,
                                 GLenum format, GLenum, const GLvoid *p) {
    record_upload(0, level, w, h, internal, format, p);
}
static void APIENTRY f_tex_sub_image(GLenum, GLint level, GLint, GLint, GLsizei w, GLsizei h,
                                     GLenum format, GLenum, const GLvoid *p) {
    record_upload(1, level, w, h, 0, format, p);
}

// Extensions: multitexture and framebuffer calls only need to exist.
static void APIENTRY f_active_texture(GLenum) {}
static void APIENTRY f_mtc2f(GLenum, GLfloat, GLfloat) {}
static void APIENTRY f_mtc3f(GLenum, GLfloat, GLfloat, GLfloat) {}
static void APIENTRY f_mtc3fv(GLenum, const GLfloat *) {}
static void APIENTRY f_gen_names(GLsizei, GLuint *) {}
static void APIENTRY f_delete_names(GLsizei, const GLuint *) {}
static void APIENTRY f_bind_name(GLenum, GLuint) {}
static void APIENTRY f_fb_tex2d(GLenum, GLenum, GLenum, GLuint, GLint) {}
static GLenum APIENTRY f_fb_status(GLenum) {
    return GL_FRAMEBUFFER_COMPLETE_EXT;
}
static void APIENTRY f_rb_storage(GLenum, GLenum, GLsizei, GLsizei) {}
static void APIENTRY f_fb_rb(GLenum, GLenum, GLenum, GLuint) {}

// Shader objects: every creation counts; the nth one is marked to fail its status.
static GLhandleARB new_object() {
    GLhandleARB h = g_fake.next_object++;
    g_fake.created.insert(h);
    if (++g_fake.objects_made == g_fake.fail_object) g_fake.failing.insert(h);
    return h;
}
static GLhandleARB APIENTRY f_create_shader(GLenum) {
    return new_object();
}
static GLhandleARB APIENTRY f_create_program() {
    return new_object();
}
static void APIENTRY f_shader_source(GLhandleARB, GLsizei, const GLcharARB **, const GLint *) {}
static void APIENTRY f_handle(GLhandleARB) {}
static void APIENTRY f_attach(GLhandleARB, GLhandleARB) {
    g_fake.attached++;
}
static void APIENTRY f_detach(GLhandleARB, GLhandleARB) {
    g_fake.detached++;
}
static void APIENTRY f_use(GLhandleARB p) {
    g_fake.used.push_back(p);
}
static void APIENTRY f_delete_object(GLhandleARB h) {
    g_fake.deleted.insert(h);
}
static void APIENTRY f_get_param(GLhandleARB h, GLenum pname, GLint *v) {
    if (pname == GL_OBJECT_INFO_LOG_LENGTH_ARB)
        *v = g_fake.failing.count(h) ? 12 : 0;
    else
        *v = g_fake.failing.count(h) ? 0 : 1;
}
static void APIENTRY f_info_log(GLhandleARB, GLsizei n, GLsizei *got, GLcharARB *text) {
    const char msg[] = "fake error";
    snprintf(text, (size_t)n, "%s", msg);
    if (got) *got = (GLsizei)strlen(text);
}
static GLint APIENTRY f_uniform_location(GLhandleARB p, const GLcharARB *name) {
    g_fake.uniform_lookups.push_back(name);
    return (GLint)(p * 10 + strlen(name));
}
static void APIENTRY f_uniform1i(GLint loc, GLint v) {
    g_fake.sampler_sets.push_back({loc, v});
}
static void APIENTRY f_uniform_matrix3(GLint, GLsizei, GLboolean transpose, const GLfloat *m) {
    std::vector<float> row{(float)transpose};
    row.insert(row.end(), m, m + 9);
    g_fake.matrices.push_back(row);
}

void *fake_gl_lookup(const char *name) {
    static const std::map<std::string, void *> table = {
        {"glClear", (void *)f_clear},
        {"glClearColor", (void *)f_clear_color},
        {"glEnable", (void *)f_noop_enum},
        {"glDisable", (void *)f_noop_enum},
        {"glCullFace", (void *)f_noop_enum},
        {"glPixelStorei", (void *)f_pixel_store},
        {"glShadeModel", (void *)f_noop_enum},
        {"glGetString", (void *)f_get_string},
        {"glFinish", (void *)f_finish},
        {"glReadPixels", (void *)f_read_pixels},
        {"glViewport", (void *)f_viewport},
        {"glReadBuffer", (void *)f_noop_enum},
        {"glGetError", (void *)f_get_error},
        {"glGetIntegerv", (void *)f_get_integerv},
        {"glGenTextures", (void *)f_gen_textures},
        {"glDeleteTextures", (void *)f_delete_textures},
        {"glBindTexture", (void *)f_bind_texture},
        {"glTexParameteri", (void *)f_tex_parameteri},
        {"glTexParameterfv", (void *)f_tex_parameterfv},
        {"glTexImage2D", (void *)f_tex_image},
        {"glTexSubImage2D", (void *)f_tex_sub_image},
        {"glActiveTextureARB", (void *)f_active_texture},
        {"glClientActiveTextureARB", (void *)f_active_texture},
        {"glMultiTexCoord2fARB", (void *)f_mtc2f},
        {"glMultiTexCoord3fARB", (void *)f_mtc3f},
        {"glMultiTexCoord3fvARB", (void *)f_mtc3fv},
        {"glGenFramebuffersEXT", (void *)f_gen_names},
        {"glBindFramebufferEXT", (void *)f_bind_name},
        {"glDeleteFramebuffersEXT", (void *)f_delete_names},
        {"glFramebufferTexture2DEXT", (void *)f_fb_tex2d},
        {"glCheckFramebufferStatusEXT", (void *)f_fb_status},
        {"glGenRenderbuffersEXT", (void *)f_gen_names},
        {"glBindRenderbufferEXT", (void *)f_bind_name},
        {"glDeleteRenderbuffersEXT", (void *)f_delete_names},
        {"glRenderbufferStorageEXT", (void *)f_rb_storage},
        {"glFramebufferRenderbufferEXT", (void *)f_fb_rb},
        {"glGenerateMipmapEXT", (void *)f_noop_enum},
        {"glCreateShaderObjectARB", (void *)f_create_shader},
        {"glShaderSourceARB", (void *)f_shader_source},
        {"glCompileShaderARB", (void *)f_handle},
        {"glCreateProgramObjectARB", (void *)f_create_program},
        {"glAttachObjectARB", (void *)f_attach},
        {"glDetachObjectARB", (void *)f_detach},
        {"glLinkProgramARB", (void *)f_handle},
        {"glUseProgramObjectARB", (void *)f_use},
        {"glDeleteObjectARB", (void *)f_delete_object},
        {"glGetObjectParameterivARB", (void *)f_get_param},
        {"glGetInfoLogARB", (void *)f_info_log},
        {"glGetUniformLocationARB", (void *)f_uniform_location},
        {"glUniform1iARB", (void *)f_uniform1i},
        {"glUniformMatrix3fvARB", (void *)f_uniform_matrix3},
    };
    if (g_fake.missing.count(name)) return nullptr;
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

std::vector<std::pair<GLint, GLint>> fake_tex_params(GLuint t) {
    std::vector<std::pair<GLint, GLint>> out;
    for (const auto &p : g_fake.tex_params)
        if ((GLuint)p[0] == t) out.push_back({p[1], p[2]});
    return out;
}

std::vector<FakeUpload> fake_uploads(GLuint t, int sub) {
    std::vector<FakeUpload> out;
    for (const FakeUpload &u : g_fake.uploads)
        if (u.texture == t && (sub < 0 || u.sub == sub)) out.push_back(u);
    return out;
}
