// The recording GL stand-in of the 2D layers' tests.
#include "ui_record.h"
#include "ui/ui_gl.h"

#include <cmath>
#include <cstring>
#include <string>

// Reset wholesale by ui_record_start; every recorder entry point below appends to it or counts in
// it.
UiRecord g_rec;

namespace {

// Element (row, col) sits at m[col * 4 + row], so a translation lives in m[12], m[13], m[14].
struct Mat {
    float m[16]; // column-major, as GL keeps it
};

Mat identity() {
    Mat a{};
    a.m[0] = a.m[5] = a.m[10] = a.m[15] = 1;
    return a;
}

// Returns a * b, so a transform multiplied onto the stack's top acts on vertices before the
// transforms already there, as GL's own calls do.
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

// Only the modelview stack is kept; pops never remove its last matrix.
std::vector<Mat> g_stack{identity()};
// Matrix calls made while another mode is current change nothing here.
GLenum g_mode = GL_MODELVIEW;
float g_colour[4] = {1, 1, 1, 1};
float g_st[2] = {0, 0};
unsigned g_bound = 0;
int g_texturing = 0, g_blending = 0;

void GLAPIENTRY r_matrix_mode(GLenum m) {
    g_mode = m;
}
// Only modelview pushes are copied and counted, so depth and max_depth say nothing of projection
// pushes.
void GLAPIENTRY r_push() {
    if (g_mode != GL_MODELVIEW) return;
    g_stack.push_back(g_stack.back());
    g_rec.depth++;
    if (g_rec.depth > g_rec.max_depth) g_rec.max_depth = g_rec.depth;
}
void GLAPIENTRY r_pop() {
    if (g_mode != GL_MODELVIEW) return;
    // The bottom matrix stays, but depth still drops, so an extra pop shows as a depth below zero.
    if (g_stack.size() > 1) g_stack.pop_back();
    g_rec.depth--;
}
void GLAPIENTRY r_identity() {
    if (g_mode == GL_MODELVIEW) g_stack.back() = identity();
}
// The stack's top is post-multiplied: after translating by (3, -4, 0), a vertex at (0, 0) is
// recorded at (3, -4).
void GLAPIENTRY r_translate(GLfloat x, GLfloat y, GLfloat z) {
    Mat t = identity();
    t.m[12] = x, t.m[13] = y, t.m[14] = z;
    if (g_mode == GL_MODELVIEW) g_stack.back() = mul(g_stack.back(), t);
}
void GLAPIENTRY r_scale(GLfloat x, GLfloat y, GLfloat z) {
    Mat t = identity();
    t.m[0] = x, t.m[5] = y, t.m[10] = z;
    if (g_mode == GL_MODELVIEW) g_stack.back() = mul(g_stack.back(), t);
}
// An all-zero axis leaves the matrix unchanged; otherwise the axis is normalised and a rotation
// about it by deg degrees is written into the column-major slots.
void GLAPIENTRY r_rotate(GLfloat deg, GLfloat x, GLfloat y, GLfloat z) {
    float len = std::sqrt(x * x + y * y + z * z);
    if (len <= 0) return;
    x /= len, y /= len, z /= len;
    float a = deg * 3.14159265358979f / 180, c = std::cos(a), s = std::sin(a), k = 1 - c;
    Mat t = identity();
    t.m[0] = x * x * k + c, t.m[4] = x * y * k - z * s, t.m[8] = x * z * k + y * s;
    t.m[1] = y * x * k + z * s, t.m[5] = y * y * k + c, t.m[9] = y * z * k - x * s;
    t.m[2] = x * z * k - y * s, t.m[6] = y * z * k + x * s, t.m[10] = z * z * k + c;
    if (g_mode == GL_MODELVIEW) g_stack.back() = mul(g_stack.back(), t);
}
// Only these two capabilities are tracked; any other cap is ignored.
void GLAPIENTRY r_enable(GLenum cap) {
    if (cap == GL_TEXTURE_2D) g_texturing = 1;
    if (cap == GL_BLEND) g_blending = 1;
}
void GLAPIENTRY r_disable(GLenum cap) {
    if (cap == GL_TEXTURE_2D) g_texturing = 0;
    if (cap == GL_BLEND) g_blending = 0;
}
void GLAPIENTRY r_blend_func(GLenum, GLenum) {}
void GLAPIENTRY r_tex_env(GLenum, GLenum, GLint) {}
void GLAPIENTRY r_bind(GLenum, GLuint t) {
    g_bound = t;
}
// The texture is stored only while texturing is on, so a texture left bound under untextured
// drawing records as 0.
void GLAPIENTRY r_begin(GLenum mode) {
    g_rec.prims.push_back(RecPrim{mode, g_texturing ? g_bound : 0, g_blending, {}});
}
void GLAPIENTRY r_end() {}
// Saved enables, as far as the recorder tracks them.
std::vector<std::pair<int, int>> g_attribs;
// Whatever the mask, only the texturing and blending flags are saved.
void GLAPIENTRY r_push_attrib(GLbitfield) {
    g_attribs.push_back({g_texturing, g_blending});
    g_rec.attrib_depth++;
}
// The flags come back only when a save exists; attrib_depth drops either way.
void GLAPIENTRY r_pop_attrib() {
    if (!g_attribs.empty()) {
        g_texturing = g_attribs.back().first;
        g_blending = g_attribs.back().second;
        g_attribs.pop_back();
    }
    g_rec.attrib_depth--;
}
void GLAPIENTRY r_colour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    g_colour[0] = r, g_colour[1] = g, g_colour[2] = b, g_colour[3] = a;
}
void GLAPIENTRY r_texcoord(GLfloat s, GLfloat t) {
    g_st[0] = s, g_st[1] = t;
}
// The vertex is transformed by the current matrix at call time and takes the current colour and
// texture coordinates; with no primitive begun it is dropped.
void GLAPIENTRY r_vertex(GLfloat x, GLfloat y, GLfloat z) {
    const float *m = g_stack.back().m;
    RecVertex v;
    v.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    v.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    v.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    v.s = g_st[0], v.t = g_st[1];
    memcpy(v.rgba, g_colour, sizeof g_colour);
    if (!g_rec.prims.empty()) g_rec.prims.back().v.push_back(v);
}

// The resolver handed to ui_gl_load; a name outside the table gives nullptr.
void *lookup(const char *name) {
    static const struct {
        const char *name;
        void *fn;
    } table[] = {
        {"glMatrixMode", (void *)r_matrix_mode},
        {"glPushMatrix", (void *)r_push},
        {"glPopMatrix", (void *)r_pop},
        {"glLoadIdentity", (void *)r_identity},
        {"glTranslatef", (void *)r_translate},
        {"glScalef", (void *)r_scale},
        {"glRotatef", (void *)r_rotate},
        {"glEnable", (void *)r_enable},
        {"glDisable", (void *)r_disable},
        {"glBlendFunc", (void *)r_blend_func},
        {"glTexEnvi", (void *)r_tex_env},
        {"glBindTexture", (void *)r_bind},
        {"glBegin", (void *)r_begin},
        {"glEnd", (void *)r_end},
        {"glColor4f", (void *)r_colour},
        {"glTexCoord2f", (void *)r_texcoord},
        {"glVertex3f", (void *)r_vertex},
        {"glPushAttrib", (void *)r_push_attrib},
        {"glPopAttrib", (void *)r_pop_attrib},
    };
    for (const auto &e : table)
        if (!strcmp(e.name, name)) return e.fn;
    return nullptr;
}

} // namespace

// Everything goes back to its first state (identity, modelview, white, nothing bound or enabled)
// so each test starts alike; the result is ui_gl_load's.
int ui_record_start() {
    g_rec = UiRecord();
    g_stack.assign(1, identity());
    g_mode = GL_MODELVIEW;
    g_bound = 0;
    g_texturing = g_blending = 0;
    g_attribs.clear();
    float white[4] = {1, 1, 1, 1};
    memcpy(g_colour, white, sizeof white);
    return ui_gl_load(lookup);
}

// Colour matches within 1e-4 per channel; box becomes min x, min y, max x, max y, and is left
// untouched when nothing matches.
int rec_bounds(float r, float g, float b, int textured, float box[4]) {
    int any = 0;
    for (const RecPrim &p : g_rec.prims) {
        // Any nonzero texture counts as textured, so textured = 1 selects every textured primitive
        // whatever its texture.
        if ((p.texture != 0) != (textured != 0)) continue;
        for (const RecVertex &v : p.v) {
            if (std::fabs(v.rgba[0] - r) > 1e-4f || std::fabs(v.rgba[1] - g) > 1e-4f ||
                std::fabs(v.rgba[2] - b) > 1e-4f)
                continue;
            // The first matching vertex seeds all four sides so the min and max work from real
            // values.
            if (!any) box[0] = box[2] = v.x, box[1] = box[3] = v.y;
            box[0] = std::fmin(box[0], v.x), box[1] = std::fmin(box[1], v.y);
            box[2] = std::fmax(box[2], v.x), box[3] = std::fmax(box[3], v.y);
            any = 1;
        }
    }
    return any;
}
