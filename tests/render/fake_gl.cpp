// The recording stand-in of fake_gl.h.
#include "fake_gl.h"
#include "render/gl_api.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

// Holds both what the fake records and the switches tests set, such as extensions, missing,
// clamp_to_edge_fails and fail_object. Every entry point below writes into this one global, and
// fake_gl_reset replaces it with a default FakeGl.
FakeGl g_fake;

namespace {

// Element (row, col) sits at m[col * 4 + row], so a translation lives in m[12], m[13] and m[14].
struct Mat {
    float m[16]; // column-major, as GL keeps it
};

Mat identity() {
    Mat a{};
    a.m[0] = a.m[5] = a.m[10] = a.m[15] = 1;
    return a;
}

// Returns a * b, with c(row, col) = sum over k of a(row, k) * b(k, col). Because apply multiplies
// the current matrix by the new one, the newest transform acts on vertices first, as in GL.
// Example: glTranslatef(5, 0, 0) then glScalef(2, 2, 2) sends vertex (1, 0, 0) to (2, 0, 0) and
// then to (7, 0, 0).
Mat mul(const Mat &a, const Mat &b) {
    Mat c{};
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += a.m[k * 4 + row] * b.m[col * 4 + k];
            c.m[col * 4 + row] = s;
        }
    return c;
}

// The drawing state behind the record: only the modelview matrix is followed.
std::vector<Mat> g_stack{identity()};
// Only GL_MODELVIEW lets the matrix calls change g_stack; in any other mode they do nothing.
GLenum g_mode = GL_MODELVIEW;
// Copied into every vertex that is recorded; reset sets it back to white.
float g_colour[4] = {1, 1, 1, 1};
float g_st[2] = {0, 0};
// Only unit 0's texturing flag and the blending flag are saved; texturing on other units is not
// restored by glPopAttrib.
std::vector<std::pair<int, int>> g_attribs; // saved (texturing on unit 0, blending)

// Appends the call to g_fake.calls in the order made. Only BindTexture, Color4f, Materialfv,
// Materialf and UseProgramObjectARB are written here, so other calls leave no trace in the list.
void call(const char *name, std::initializer_list<double> args) {
    g_fake.calls.push_back(FakeCall{name, std::vector<double>(args)});
}

// Multiplies the top of the modelview stack by t on the right. In other matrix modes the transform
// is dropped, which is how the projection is ignored.
void apply(const Mat &t) {
    if (g_mode == GL_MODELVIEW) g_stack.back() = mul(g_stack.back(), t);
}

} // namespace

// Also resets the file-local matrix stack, mode, colour, texture coordinate and attribute stack,
// which live outside FakeGl. Without this, state from an earlier test would carry over. The stack
// is left with a single identity.
void fake_gl_reset() {
    g_fake = FakeGl();
    g_stack.assign(1, identity());
    g_mode = GL_MODELVIEW;
    const float white[4] = {1, 1, 1, 1};
    memcpy(g_colour, white, sizeof white);
    g_st[0] = g_st[1] = 0;
    g_attribs.clear();
}

// ---- frame, enables, read-back ----

static void APIENTRY f_noop_enum(GLenum) {}
static void APIENTRY f_noop() {}
static void APIENTRY f_depth_range(GLclampd, GLclampd) {}
static void APIENTRY f_clear_color(GLclampf, GLclampf, GLclampf, GLclampf) {}
static void APIENTRY f_pixel_store(GLenum, GLint) {}
static void APIENTRY f_read_pixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid *) {}
static void APIENTRY f_viewport(GLint, GLint, GLsizei, GLsizei) {}
static void APIENTRY f_clear(GLbitfield) {}
// The GL_EXTENSIONS pointer points into g_fake.extensions, so it stays valid only while that
// string is unchanged. GL_VERSION gives "1.4", and any other name, GL_RENDERER included, gives the
// vendor string.
static const GLubyte *APIENTRY f_get_string(GLenum e) {
    static const char *vendor = "Fake", *version = "1.4";
    if (e == GL_EXTENSIONS) return (const GLubyte *)g_fake.extensions.c_str();
    return (const GLubyte *)(e == GL_VERSION ? version : vendor);
}
// Only GL_TEXTURE_2D (per active unit) and GL_BLEND are followed; other capabilities are accepted
// and forgotten.
static void APIENTRY f_enable(GLenum cap) {
    if (cap == GL_TEXTURE_2D) g_fake.texturing[g_fake.active_unit] = 1;
    if (cap == GL_BLEND) g_fake.blending = 1;
}
static void APIENTRY f_disable(GLenum cap) {
    if (cap == GL_TEXTURE_2D) g_fake.texturing[g_fake.active_unit] = 0;
    if (cap == GL_BLEND) g_fake.blending = 0;
}
// The mask is ignored: every push saves the same pair and raises attrib_depth by one.
static void APIENTRY f_push_attrib(GLbitfield) {
    g_attribs.push_back({g_fake.texturing[0], g_fake.blending});
    g_fake.attrib_depth++;
}
// An unmatched pop restores nothing but still lowers attrib_depth, so it shows up as a negative
// depth.
static void APIENTRY f_pop_attrib() {
    if (!g_attribs.empty()) {
        g_fake.texturing[0] = g_attribs.back().first;
        g_fake.blending = g_attribs.back().second;
        g_attribs.pop_back();
    }
    g_fake.attrib_depth--;
}
static void APIENTRY f_depth_mask(GLboolean) {}
static void APIENTRY f_two_enums(GLenum, GLenum) {}
static void APIENTRY f_alpha_func(GLenum, GLclampf) {}

// ---- textures ----

static GLenum APIENTRY f_get_error() {
    // Returns the pending error once and then clears it, as GL's error flag does. Only
    // f_tex_parameteri sets it.
    GLenum e = g_fake.pending_error;
    g_fake.pending_error = GL_NO_ERROR;
    return e;
}
// Only the texture-unit count is answered; every other query yields 0.
static void APIENTRY f_get_integerv(GLenum e, GLint *v) {
    *v = e == GL_MAX_TEXTURE_UNITS_ARB ? g_fake.texture_units : 0;
}
// Names come in sequence from next_texture; deleted names are not reused.
static void APIENTRY f_gen_textures(GLsizei n, GLuint *t) {
    for (GLsizei k = 0; k < n; k++) t[k] = g_fake.next_texture++;
}
static void APIENTRY f_delete_textures(GLsizei n, const GLuint *t) {
    for (GLsizei k = 0; k < n; k++) g_fake.deleted_textures.push_back(t[k]);
}
// Binds on the active unit and records the unit together with the name, so tests can tell the
// units apart.
static void APIENTRY f_bind_texture(GLenum, GLuint t) {
    g_fake.bound[g_fake.active_unit] = t;
    call("BindTexture", {(double)g_fake.active_unit, (double)t});
}
static GLuint bound_now() {
    return g_fake.bound[g_fake.active_unit];
}
// With clamp_to_edge_fails set, any parameter given GL_CLAMP_TO_EDGE is refused with
// GL_INVALID_ENUM and is not recorded. Otherwise a (texture, pname, value) triple is stored, which
// fake_tex_params reads back by index.
static void APIENTRY f_tex_parameteri(GLenum, GLenum pname, GLint v) {
    if (v == GL_CLAMP_TO_EDGE && g_fake.clamp_to_edge_fails) {
        g_fake.pending_error = GL_INVALID_ENUM;
        return;
    }
    g_fake.tex_params.push_back({(GLint)bound_now(), (GLint)pname, v});
}
// Only the border colour is kept, with the bound texture name stored as a float in front of the
// four components.
static void APIENTRY f_tex_parameterfv(GLenum, GLenum pname, const GLfloat *v) {
    if (pname == GL_TEXTURE_BORDER_COLOR)
        g_fake.borders.push_back({(float)bound_now(), v[0], v[1], v[2], v[3]});
}
// Copies w * h * 4 bytes for GL_RGBA and w * h * 3 for any other format, taking rows as tightly
// packed since glPixelStorei is not followed. A 2 x 2 RGB upload copies 12 bytes. sub is 0 for a
// whole image and 1 for a sub-image.
static void record_upload(int sub, GLint level, GLsizei w, GLsizei h, GLint internal, GLenum format,
                          const GLvoid *p) {
    FakeUpload u{bound_now(), sub, level, w, h, internal, format, {}};
    size_t n = (size_t)w * h * (format == GL_RGBA ? 4 : 3);
    u.data.assign((const unsigned char *)p, (const unsigned char *)p + n);
    g_fake.uploads.push_back(u);
}
static void APIENTRY f_tex_image(GLenum, GLint level, GLint internal, GLsizei w, GLsizei h, GLint,
                                 GLenum format, GLenum, const GLvoid *p) {
    record_upload(0, level, w, h, internal, format, p);
}
// The x and y offsets are dropped, and the internal format is recorded as 0.
static void APIENTRY f_tex_sub_image(GLenum, GLint level, GLint, GLint, GLsizei w, GLsizei h,
                                     GLenum format, GLenum, const GLvoid *p) {
    record_upload(1, level, w, h, 0, format, p);
}
static void APIENTRY f_copy_tex_sub_image(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei,
                                          GLsizei) {}
static void APIENTRY f_tex_env(GLenum, GLenum, GLint) {}

// ---- matrices (the modelview stack is followed, the projection ignored) ----

static void APIENTRY f_matrix_mode(GLenum m) {
    g_mode = m;
}
// depth and max_depth let tests check that pushes and pops balance and how deep the nesting went.
static void APIENTRY f_push_matrix() {
    if (g_mode != GL_MODELVIEW) return;
    g_stack.push_back(g_stack.back());
    g_fake.depth++;
    if (g_fake.depth > g_fake.max_depth) g_fake.max_depth = g_fake.depth;
}
// The last matrix is never popped, but depth is still lowered, so an extra pop is seen as a
// negative depth.
static void APIENTRY f_pop_matrix() {
    if (g_mode != GL_MODELVIEW) return;
    if (g_stack.size() > 1) g_stack.pop_back();
    g_fake.depth--;
}
static void APIENTRY f_load_identity() {
    if (g_mode == GL_MODELVIEW) g_stack.back() = identity();
}
// The 16 floats are taken as column-major, just as GL expects them.
static void APIENTRY f_load_matrix(const GLfloat *m) {
    if (g_mode == GL_MODELVIEW) memcpy(g_stack.back().m, m, sizeof(Mat));
}
static void APIENTRY f_mult_matrix(const GLfloat *m) {
    Mat t;
    memcpy(t.m, m, sizeof t.m);
    apply(t);
}
// Since glFrustum and glOrtho do nothing, recorded vertices are in modelview (eye) space.
static void APIENTRY f_projection(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {}
static void APIENTRY f_translate(GLfloat x, GLfloat y, GLfloat z) {
    Mat t = identity();
    t.m[12] = x, t.m[13] = y, t.m[14] = z;
    apply(t);
}
static void APIENTRY f_scale(GLfloat x, GLfloat y, GLfloat z) {
    Mat t = identity();
    t.m[0] = x, t.m[5] = y, t.m[10] = z;
    apply(t);
}
// Builds the axis-angle rotation in column-major order; a zero-length axis leaves the matrix
// unchanged. Example: 90 degrees about (0, 0, 1) gives m[0] = 0, m[1] = 1 and m[4] = -1, so (1, 0,
// 0) maps to (0, 1, 0).
static void APIENTRY f_rotate(GLfloat deg, GLfloat x, GLfloat y, GLfloat z) {
    float len = std::sqrt(x * x + y * y + z * z);
    if (len <= 0) return;
    x /= len, y /= len, z /= len;
    float a = deg * 3.14159265358979f / 180, c = std::cos(a), s = std::sin(a), k = 1 - c;
    Mat t = identity();
    t.m[0] = x * x * k + c, t.m[4] = x * y * k - z * s, t.m[8] = x * z * k + y * s;
    t.m[1] = y * x * k + z * s, t.m[5] = y * y * k + c, t.m[9] = y * z * k - x * s;
    t.m[2] = x * z * k - y * s, t.m[6] = y * z * k + x * s, t.m[10] = z * z * k + c;
    apply(t);
}

// ---- immediate mode ----

static void APIENTRY f_begin(GLenum mode) {
    // The texture is unit 0's bound name only while texturing is on there, else 0. The blending
    // flag is snapshotted at glBegin.
    unsigned texture = g_fake.texturing[0] ? g_fake.bound[0] : 0;
    g_fake.prims.push_back(FakePrim{mode, texture, g_fake.blending, {}});
}
// Transforms by the top of the modelview stack with w taken as 1 and no divide, then stamps the
// current texture coordinate and colour onto the vertex. A vertex sent before any glBegin is
// dropped. Because glEnd does nothing, later vertices still join the last primitive.
static void APIENTRY f_vertex(GLfloat x, GLfloat y, GLfloat z) {
    const float *m = g_stack.back().m;
    FakeVertex v;
    v.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    v.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    v.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    v.s = g_st[0], v.t = g_st[1];
    memcpy(v.rgba, g_colour, sizeof g_colour);
    if (!g_fake.prims.empty()) g_fake.prims.back().v.push_back(v);
}
static void APIENTRY f_vertex_v(const GLfloat *p) {
    f_vertex(p[0], p[1], p[2]);
}
static void APIENTRY f_normal(GLfloat, GLfloat, GLfloat) {}
static void APIENTRY f_normal_v(const GLfloat *) {}
static void APIENTRY f_texcoord(GLfloat s, GLfloat t) {
    g_st[0] = s, g_st[1] = t;
}
static void APIENTRY f_texcoord_v(const GLfloat *st) {
    f_texcoord(st[0], st[1]);
}
// Unlike f_colour_ub, this records a Color4f call as well as setting the colour.
static void APIENTRY f_colour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    g_colour[0] = r, g_colour[1] = g, g_colour[2] = b, g_colour[3] = a;
    call("Color4f", {r, g, b, a});
}
// Scales each byte to [0, 1], so 255 becomes 1.0 and 51 becomes 0.2; no call is recorded.
static void APIENTRY f_colour_ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    g_colour[0] = r / 255.0f, g_colour[1] = g / 255.0f, g_colour[2] = b / 255.0f;
    g_colour[3] = a / 255.0f;
}

// ---- vertex arrays and display lists (drawn nothing) ----

static void APIENTRY f_pointer(GLint, GLenum, GLsizei, const GLvoid *) {}
static void APIENTRY f_normal_pointer(GLenum, GLsizei, const GLvoid *) {}
static void APIENTRY f_draw_arrays(GLenum, GLint, GLsizei) {}
static void APIENTRY f_draw_elements(GLenum, GLsizei, GLenum, const GLvoid *) {}
// Returns the first of n consecutive list names and reserves all of them.
static GLuint APIENTRY f_gen_lists(GLsizei n) {
    GLuint first = g_fake.next_list;
    g_fake.next_list += (GLuint)n;
    return first;
}
static void APIENTRY f_new_list(GLuint, GLenum) {}
static void APIENTRY f_call_list(GLuint) {}
static void APIENTRY f_delete_lists(GLuint, GLsizei) {}

// ---- lighting, materials, fog ----

static void APIENTRY f_enum_enum_fv(GLenum, GLenum, const GLfloat *) {}
static void APIENTRY f_enum_i(GLenum, GLint) {}
static void APIENTRY f_enum_f(GLenum, GLfloat) {}
static void APIENTRY f_enum_fv(GLenum, const GLfloat *) {}
// Always reads four floats, whatever pname is.
static void APIENTRY f_material_v(GLenum, GLenum pname, const GLfloat *v) {
    call("Materialfv", {(double)pname, v[0], v[1], v[2], v[3]});
}
static void APIENTRY f_material(GLenum, GLenum pname, GLfloat v) {
    call("Materialf", {(double)pname, v});
}

// ---- extensions: multitexture and framebuffer calls only need to exist ----

static void APIENTRY f_active_texture(GLenum unit) {
    // A unit outside [0, FAKE_UNITS) falls back to unit 0.
    int u = (int)(unit - GL_TEXTURE0_ARB);
    g_fake.active_unit = u >= 0 && u < FAKE_UNITS ? u : 0;
}
static void APIENTRY f_client_active_texture(GLenum) {}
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
    call("UseProgramObjectARB", {(double)p});
}
static void APIENTRY f_delete_object(GLhandleARB h) {
    g_fake.deleted.insert(h);
}
// A failing object reports a log length of 12 and 0 for any status query; any other object reports
// 0 and 1.
static void APIENTRY f_get_param(GLhandleARB h, GLenum pname, GLint *v) {
    if (pname == GL_OBJECT_INFO_LOG_LENGTH_ARB)
        *v = g_fake.failing.count(h) ? 12 : 0;
    else
        *v = g_fake.failing.count(h) ? 0 : 1;
}
// Writes "fake error" truncated to n bytes including the terminator, and reports the length
// actually written.
static void APIENTRY f_info_log(GLhandleARB, GLsizei n, GLsizei *got, GLcharARB *text) {
    const char msg[] = "fake error";
    snprintf(text, (size_t)n, "%s", msg);
    if (got) *got = (GLsizei)strlen(text);
}
// The location is made up as p * 10 + the name's length, so tests can predict it. Program 3 and
// "tex" give 33. Names of equal length on one program share a location.
static GLint APIENTRY f_uniform_location(GLhandleARB p, const GLcharARB *name) {
    g_fake.uniform_lookups.push_back(name);
    return (GLint)(p * 10 + strlen(name));
}
static void APIENTRY f_uniform1i(GLint loc, GLint v) {
    g_fake.sampler_sets.push_back({loc, v});
}
// Each row starts with the transpose flag, followed by the nine matrix values.
static void APIENTRY f_uniform_matrix3(GLint, GLsizei, GLboolean transpose, const GLfloat *m) {
    std::vector<float> row{(float)transpose};
    row.insert(row.end(), m, m + 9);
    g_fake.matrices.push_back(row);
}

// The table is built once. Names listed in g_fake.missing return null even when present, which
// lets tests act out an absent entry point. Unknown names also return null.
void *fake_gl_lookup(const char *name) {
    static const std::map<std::string, void *> table = {
        {"glClear", (void *)f_clear},
        {"glClearColor", (void *)f_clear_color},
        {"glEnable", (void *)f_enable},
        {"glDisable", (void *)f_disable},
        {"glCullFace", (void *)f_noop_enum},
        {"glPixelStorei", (void *)f_pixel_store},
        {"glShadeModel", (void *)f_noop_enum},
        {"glGetString", (void *)f_get_string},
        {"glFinish", (void *)f_noop},
        {"glReadPixels", (void *)f_read_pixels},
        {"glViewport", (void *)f_viewport},
        {"glReadBuffer", (void *)f_noop_enum},
        {"glPushAttrib", (void *)f_push_attrib},
        {"glPopAttrib", (void *)f_pop_attrib},
        {"glDepthFunc", (void *)f_noop_enum},
        {"glDepthMask", (void *)f_depth_mask},
        {"glDepthRange", (void *)f_depth_range},
        {"glBlendFunc", (void *)f_two_enums},
        {"glAlphaFunc", (void *)f_alpha_func},
        {"glGetError", (void *)f_get_error},
        {"glGetIntegerv", (void *)f_get_integerv},
        {"glGenTextures", (void *)f_gen_textures},
        {"glDeleteTextures", (void *)f_delete_textures},
        {"glBindTexture", (void *)f_bind_texture},
        {"glTexParameteri", (void *)f_tex_parameteri},
        {"glTexParameterfv", (void *)f_tex_parameterfv},
        {"glTexImage2D", (void *)f_tex_image},
        {"glTexSubImage2D", (void *)f_tex_sub_image},
        {"glCopyTexSubImage2D", (void *)f_copy_tex_sub_image},
        {"glTexEnvi", (void *)f_tex_env},
        {"glMatrixMode", (void *)f_matrix_mode},
        {"glLoadIdentity", (void *)f_load_identity},
        {"glLoadMatrixf", (void *)f_load_matrix},
        {"glMultMatrixf", (void *)f_mult_matrix},
        {"glFrustum", (void *)f_projection},
        {"glOrtho", (void *)f_projection},
        {"glPushMatrix", (void *)f_push_matrix},
        {"glPopMatrix", (void *)f_pop_matrix},
        {"glTranslatef", (void *)f_translate},
        {"glScalef", (void *)f_scale},
        {"glRotatef", (void *)f_rotate},
        {"glBegin", (void *)f_begin},
        {"glEnd", (void *)f_noop},
        {"glVertex3f", (void *)f_vertex},
        {"glVertex3fv", (void *)f_vertex_v},
        {"glNormal3f", (void *)f_normal},
        {"glNormal3fv", (void *)f_normal_v},
        {"glTexCoord2f", (void *)f_texcoord},
        {"glTexCoord2fv", (void *)f_texcoord_v},
        {"glColor4f", (void *)f_colour},
        {"glColor4ub", (void *)f_colour_ub},
        {"glEnableClientState", (void *)f_noop_enum},
        {"glDisableClientState", (void *)f_noop_enum},
        {"glVertexPointer", (void *)f_pointer},
        {"glNormalPointer", (void *)f_normal_pointer},
        {"glTexCoordPointer", (void *)f_pointer},
        {"glColorPointer", (void *)f_pointer},
        {"glDrawArrays", (void *)f_draw_arrays},
        {"glDrawElements", (void *)f_draw_elements},
        {"glGenLists", (void *)f_gen_lists},
        {"glNewList", (void *)f_new_list},
        {"glEndList", (void *)f_noop},
        {"glCallList", (void *)f_call_list},
        {"glDeleteLists", (void *)f_delete_lists},
        {"glLightfv", (void *)f_enum_enum_fv},
        {"glLightModeli", (void *)f_enum_i},
        {"glLightModelfv", (void *)f_enum_fv},
        {"glMaterialfv", (void *)f_material_v},
        {"glMaterialf", (void *)f_material},
        {"glFogi", (void *)f_enum_i},
        {"glFogf", (void *)f_enum_f},
        {"glFogfv", (void *)f_enum_fv},
        {"glActiveTextureARB", (void *)f_active_texture},
        {"glClientActiveTextureARB", (void *)f_client_active_texture},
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

// Returns the (pname, value) pairs set on texture t, in call order.
std::vector<std::pair<GLint, GLint>> fake_tex_params(GLuint t) {
    std::vector<std::pair<GLint, GLint>> out;
    for (const auto &p : g_fake.tex_params)
        if ((GLuint)p[0] == t) out.push_back({p[1], p[2]});
    return out;
}

// A negative sub returns both whole and sub-image uploads.
std::vector<FakeUpload> fake_uploads(GLuint t, int sub) {
    std::vector<FakeUpload> out;
    for (const FakeUpload &u : g_fake.uploads)
        if (u.texture == t && (sub < 0 || u.sub == sub)) out.push_back(u);
    return out;
}

// Resets first so gl_load sees a clean fake, then returns gl_load's own result.
int fake_gl_start() {
    fake_gl_reset();
    return gl_load(fake_gl_lookup);
}

// Replaces the global table with a default GlApi; the recording in g_fake stays until the next
// reset.
void fake_gl_stop() {
    gl = GlApi();
}

// Looks only at primitives whose textured state matches, and at vertices whose red, green and blue
// are each within 1e-4 of the given colour; alpha is ignored. The first match seeds box as {min x,
// min y, max x, max y}. Returns 0 and leaves box untouched when nothing matches.
int fake_prim_bounds(float r, float g, float b, int textured, float box[4]) {
    int any = 0;
    for (const FakePrim &p : g_fake.prims) {
        if ((p.texture != 0) != (textured != 0)) continue;
        for (const FakeVertex &v : p.v) {
            if (std::fabs(v.rgba[0] - r) > 1e-4f || std::fabs(v.rgba[1] - g) > 1e-4f ||
                std::fabs(v.rgba[2] - b) > 1e-4f)
                continue;
            if (!any) box[0] = box[2] = v.x, box[1] = box[3] = v.y;
            box[0] = std::fmin(box[0], v.x), box[1] = std::fmin(box[1], v.y);
            box[2] = std::fmax(box[2], v.x), box[3] = std::fmax(box[3], v.y);
            any = 1;
        }
    }
    return any;
}
