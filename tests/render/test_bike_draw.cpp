// draw_bike through recording GL tables: which models draw in which pass, with which
// texture units and shader slots, for each draw mode, crashed or not, with maps or none;
// and the fade reaching the materials.
#include "../bike/bike_fixture.h"
#include "render/bike_draw.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/shaders.h"
#include "render/texture.h"

#include <GL/glext.h>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

std::vector<std::string> g_log;
int g_unit = 0;
float g_last_alpha = -1;

void APIENTRY fake_materialfv(GLenum, GLenum pname, const GLfloat *v) {
    g_last_alpha = v[3];
    if (pname == GL_AMBIENT_AND_DIFFUSE && v[0] < 0.99f)
        g_log.push_back("lit " + std::to_string((int)std::lround(v[0] * 100)));
}
void APIENTRY fake_color4f(GLfloat r, GLfloat, GLfloat, GLfloat) {
    g_log.push_back("env " + std::to_string((int)std::lround(r * 100)));
}
void APIENTRY fake_active(GLenum unit) {
    g_unit = (int)(unit - GL_TEXTURE0_ARB);
}
void APIENTRY fake_bind(GLenum, GLuint t) {
    g_log.push_back("u" + std::to_string(g_unit) + "=" + std::to_string(t));
}
void APIENTRY fake_use(GLhandleARB h) {
    g_log.push_back("slot " + std::to_string((int)h - 100));
}
GLuint APIENTRY fake_gen_lists(GLsizei) {
    static GLuint next = 1;
    return next++;
}
void APIENTRY fake_void_u(GLenum) {}
void APIENTRY fake_void() {}
std::vector<float> g_shininess;
void APIENTRY fake_materialf(GLenum, GLenum pname, GLfloat v) {
    if (pname == GL_SHININESS) g_shininess.push_back(v);
}
void APIENTRY fake_translatef(GLfloat, GLfloat, GLfloat) {}
void APIENTRY fake_multmatrixf(const GLfloat *) {}
void APIENTRY fake_newlist(GLuint, GLenum) {}
void APIENTRY fake_calllist(GLuint) {}
void APIENTRY fake_deletelists(GLuint, GLsizei) {}
void APIENTRY fake_pointer(GLint, GLenum, GLsizei, const GLvoid *) {}
void APIENTRY fake_normalpointer(GLenum, GLsizei, const GLvoid *) {}
void APIENTRY fake_draw(GLenum, GLsizei, GLenum, const GLvoid *) {}
void APIENTRY fake_fv(const GLfloat *) {}
void APIENTRY fake_blend(GLenum, GLenum) {}
void APIENTRY fake_texenvi(GLenum, GLenum, GLint) {}
std::vector<float> g_marker_heights;
int g_quads = 0;
void APIENTRY fake_vertex3f(GLfloat, GLfloat y, GLfloat) {
    g_marker_heights.push_back(y);
}
void APIENTRY fake_begin(GLenum mode) {
    g_quads += mode == GL_QUADS;
}
void APIENTRY fake_delete_textures(GLsizei, const GLuint *) {}

void *fake_lookup(const char *name) {
    static const std::map<std::string, void *> table = {
        {"glMaterialfv", (void *)fake_materialfv},
        {"glMaterialf", (void *)fake_materialf},
        {"glColor4f", (void *)fake_color4f},
        {"glPushMatrix", (void *)fake_void},
        {"glPopMatrix", (void *)fake_void},
        {"glTranslatef", (void *)fake_translatef},
        {"glMultMatrixf", (void *)fake_multmatrixf},
        {"glGenLists", (void *)fake_gen_lists},
        {"glNewList", (void *)fake_newlist},
        {"glEndList", (void *)fake_void},
        {"glCallList", (void *)fake_calllist},
        {"glDeleteLists", (void *)fake_deletelists},
        {"glEnableClientState", (void *)fake_void_u},
        {"glDisableClientState", (void *)fake_void_u},
        {"glVertexPointer", (void *)fake_pointer},
        {"glNormalPointer", (void *)fake_normalpointer},
        {"glTexCoordPointer", (void *)fake_pointer},
        {"glDrawElements", (void *)fake_draw},
        {"glBegin", (void *)fake_begin},
        {"glEnd", (void *)fake_void},
        {"glVertex3fv", (void *)fake_fv},
        {"glNormal3fv", (void *)fake_fv},
        {"glTexCoord2fv", (void *)fake_fv},
        {"glBlendFunc", (void *)fake_blend},
        {"glTexEnvi", (void *)fake_texenvi},
        {"glDepthFunc", (void *)fake_void_u},
        {"glVertex3f", (void *)fake_vertex3f},
    };
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// A model whose lit piece has red id/100, with a reflective piece of the same red when
// shiny; skinned models have nine bones.
Model *fake_model(int id, int shiny, int skinned) {
    std::string weights = skinned ? " 1 0 0 0 0 0 0 0 0" : "";
    std::string text = skinned ? "QM2\n9 rider\n" : "QM1\n";
    char head[128];
    for (int piece = 0; piece < 1 + shiny; piece++) {
        snprintf(head, sizeof head, "%s %g 0 0 3 1\n", piece ? "-1 1" : "32 0", id / 100.0);
        text += head;
        text += "0 0 0 0 0 1 0 0" + weights + "\n1 0 0 0 0 1 1 0" + weights + "\n0 1 0 0 0 1 0 1" +
                weights + "\n0 1 2\n";
    }
    Model *m = model_read_memory(text.data(), text.size());
    EXPECT_NE(m, nullptr);
    return m;
}

class BikeDraw : public BikeWorld {
  protected:
    void SetUp() override {
        BikeWorld::SetUp();
        ASSERT_EQ(model_gl_load(fake_lookup), 1);
        saved_gl_ = gl;
        saved_caps_ = g_gl_caps;
        saved_shaders_ = g_shaders;
        gl.Enable = fake_void_u;
        gl.Disable = fake_void_u;
        gl.BindTexture = fake_bind;
        gl.ActiveTextureARB = fake_active;
        gl.UseProgramObjectARB = fake_use;
        gl.DeleteTextures = fake_delete_textures;
        g_gl_caps.has_multitexture = 1;
        g_gl_caps.texture_units = 4;
        g_gl_caps.shaders_built = 1;
        for (int s = 0; s < SHADER_SLOTS; s++) g_shaders.program[s] = (GLhandleARB)(100 + s);
        g_shaders.current = SHADER_FIXED;
    }
    void TearDown() override {
        for (Model *m : models_) model_free(m);
        for (Bike *b : bikes_) {
            delete b->graphics;
            b->graphics = nullptr;
        }
        gl = saved_gl_;
        g_gl_caps = saved_caps_;
        g_shaders = saved_shaders_;
        model_release_hook = nullptr;
        glm = ModelGlApi();
        BikeWorld::TearDown();
    }
    Model *keep(Model *m) {
        models_.push_back(m);
        return m;
    }
    Bike *bike_with_graphics(int maps) {
        Bike *b = make("yz250f(2009)");
        BikeGraphics *g = new BikeGraphics();
        g->frame = keep(fake_model(1, 1, 0));
        g->fork_upper = keep(fake_model(2, 0, 0));
        g->fork_lower = keep(fake_model(3, 1, 0));
        g->swingarm = keep(fake_model(4, 0, 0));
        g->front_wheel = keep(fake_model(5, 1, 0));
        g->rear_wheel = keep(fake_model(6, 1, 0));
        g->rider_body = keep(fake_model(7, 0, 1));
        g->rider_body_fp = keep(fake_model(8, 0, 1));
        g->rider_head = keep(fake_model(9, 1, 0));
        g->front_plate = keep(fake_model(10, 0, 0));
        g->side_plates = keep(fake_model(11, 1, 0));
        g->rider_plate = keep(fake_model(12, 0, 1));
        g->bike = {11, maps ? 12u : 0u, maps ? 13u : 0u};
        g->wheels = {21, 0, 0};
        g->rider = {31, maps ? 32u : 0u, 0};
        g->helmet = {41, 0, 0};
        b->graphics = g;
        b->plate_texture = 51;
        return b;
    }
    GlApi saved_gl_;
    GlCapabilities saved_caps_;
    ShaderSlots saved_shaders_;
    std::vector<Model *> models_;
};

std::string joined(const std::vector<std::string> &log) {
    std::string s;
    for (const std::string &e : log) s += (s.empty() ? "" : ", ") + e;
    return s;
}

TEST_F(BikeDraw, OrderOfModelsUnitsAndSlotsPerMode) {
    struct Case {
        int mode, crashed, maps;
        const char *want;
    } cases[] = {
        {0, 0, 1,
         // Lit: bike group with both maps, wheels plain, rider with a normal map, helmet,
         // the plate alone; then the reflective models with "sky_env" on unit 0.
         "u0=11, u1=12, u2=13, slot 5, lit 1, lit 2, lit 3, lit 4, "
         "u0=21, u1=0, u2=0, slot 1, lit 5, lit 6, u0=31, u1=32, u2=0, slot 3, lit 7, "
         "u0=41, u1=0, u2=0, slot 1, lit 9, u0=51, u1=0, u2=0, lit 10, lit 11, lit 12, "
         "u2=0, u0=61, u1=12, slot 4, env 1, env 3, u1=0, slot 2, env 5, env 6, u1=0, env 9, "
         "u1=0, env 11, u2=0, u1=0, u0=0, slot 0"},
        {0, 0, 0,
         "u0=11, u1=0, u2=0, slot 1, lit 1, lit 2, lit 3, lit 4, "
         "u0=21, u1=0, u2=0, lit 5, lit 6, u0=31, u1=0, u2=0, lit 7, "
         "u0=41, u1=0, u2=0, lit 9, u0=51, u1=0, u2=0, lit 10, lit 11, lit 12, "
         "u2=0, u0=61, u1=0, slot 2, env 1, env 3, u1=0, env 5, env 6, u1=0, env 9, "
         "u1=0, env 11, u2=0, u1=0, u0=0, slot 0"},
        // First person, rider hidden: no swingarm or rear wheel lit, no fork lower or
        // wheels reflective, no rider, head or back plate.
        {1, 0, 0,
         "u0=11, u1=0, u2=0, slot 1, lit 1, lit 2, lit 3, u0=21, u1=0, u2=0, lit 5, "
         "u0=51, u1=0, u2=0, lit 10, lit 11, u2=0, u0=61, u1=0, slot 2, env 1, u1=0, env 11, "
         "u2=0, u1=0, u0=0, slot 0"},
        // First person with the rider: the first-person body, still no head or back plate.
        {2, 0, 0,
         "u0=11, u1=0, u2=0, slot 1, lit 1, lit 2, lit 3, u0=21, u1=0, u2=0, lit 5, "
         "u0=31, u1=0, u2=0, lit 8, u0=51, u1=0, u2=0, lit 10, lit 11, "
         "u2=0, u0=61, u1=0, slot 2, env 1, u1=0, env 11, u2=0, u1=0, u0=0, slot 0"},
        // Crashed, the first-person bike shows all of itself.
        {1, 1, 0,
         "u0=11, u1=0, u2=0, slot 1, lit 1, lit 2, lit 3, lit 4, u0=21, u1=0, u2=0, lit 5, "
         "lit 6, u0=51, u1=0, u2=0, lit 10, lit 11, u2=0, u0=61, u1=0, slot 2, env 1, env 3, "
         "u1=0, env 5, env 6, u1=0, env 11, u2=0, u1=0, u0=0, slot 0"},
    };
    for (const Case &c : cases) {
        for (Bike *old : bikes_) disable_bike(old);
        Bike *b = bike_with_graphics(c.maps);
        b->crash_timer = c.crashed ? 300 : 0;
        BikeView view = {};
        view.model.camera[0] = 10;
        view.model.lod_scale = 1;
        view.model.alpha = 1;
        view.sky_env = 61;
        for (int k = 0; k < 9; k += 4) view.model.env_matrix[k] = 1;
        g_log.clear();
        g_shaders.current = SHADER_FIXED;
        draw_bike(b, c.mode, view);
        EXPECT_EQ(joined(g_log), c.want)
            << "mode " << c.mode << " crashed " << c.crashed << " maps " << c.maps;
    }
}

TEST_F(BikeDraw, FadeScalesAlphaAndReflectionsAndNothingWithoutGraphics) {
    Bike *b = bike_with_graphics(0);
    BikeView view = {};
    view.model.lod_scale = 1;
    view.model.alpha = 0.5f;
    view.sky_env = 61;
    g_log.clear();
    draw_bike(b, 0, view);
    // The last lit material (the back plate) carries the fade; reflections are dimmed by
    // it (ids 1, 3, 5, 6, 9, 11 at half their red), their alpha staying 1.
    EXPECT_FLOAT_EQ(g_last_alpha, 0.5f);
    std::string env;
    for (const std::string &e : g_log)
        if (e.compare(0, 4, "env ") == 0) env += e + " ";
    EXPECT_EQ(env, "env 1 env 2 env 3 env 3 env 5 env 6 ");

    // Without graphics, or without bodies, nothing is drawn.
    BikeGraphics *g = b->graphics;
    b->graphics = nullptr;
    g_log.clear();
    draw_bike(b, 0, view);
    EXPECT_TRUE(g_log.empty());
    b->graphics = g;
    Bike bare;
    bare.graphics = g;
    draw_bike(&bare, 0, view);
    EXPECT_TRUE(g_log.empty());
    bare.graphics = nullptr;
}

TEST_F(BikeDraw, PathMarkersAtDebugLevelTwo) {
    Bike *b = bike_with_graphics(0);
    // Three path points: an ordinary one, the look-ahead point, an airborne one.
    b->line_path = {{1, 10, 2, 5, 0}, {3, 20, 4, 5, 0}, {5, 30, 6, -1, 0}};
    b->look_ahead = 1;
    BikeView view = {};
    view.model.lod_scale = 1;
    view.model.alpha = 1;
    for (int level = 0; level <= 2; level++) {
        view.debug_level = level;
        g_log.clear(), g_marker_heights.clear(), g_quads = 0;
        draw_bike(b, 0, view);
        if (level < 2) {
            EXPECT_EQ(g_quads, 0) << level;
            continue;
        }
        // Per point a black 3 x 3 square and two 2 x 2 squares above and below, each
        // with both windings.
        EXPECT_EQ(g_quads, 18);
        std::vector<std::string> colours;
        for (const std::string &e : g_log)
            if (e == "env 0" || e == "env 50" || e == "env 100") colours.push_back(e);
        EXPECT_EQ(joined(colours), "env 0, env 50, env 0, env 100, env 0, env 50");
        std::set<float> heights(g_marker_heights.begin(), g_marker_heights.end());
        EXPECT_EQ(heights,
                  (std::set<float>{10, 10.125f, 9.875f, 20, 20.25f, 19.75f, 30, 30.125f, 29.875f}));
    }
}

TEST_F(BikeDraw, ShininessKeptWithinWhatGlAccepts) {
    // Exponents above 128 are a GL error and below 0.125 meaningless: both are clamped.
    const char *text = "QM1\n200 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n"
                       "0 1 2\n0 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n"
                       "0 1 0 0 0 1 0 1\n0 1 2\n";
    Model *m = keep(model_read_memory(text, strlen(text)));
    ASSERT_NE(m, nullptr);
    ModelView view = {};
    view.lod_scale = 1;
    view.alpha = 1;
    const ModelPlace at = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    g_shininess.clear();
    model_draw_lit(m, view, at, nullptr);
    EXPECT_EQ(g_shininess, (std::vector<float>{128, 0.125f}));
}

} // namespace
