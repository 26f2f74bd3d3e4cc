// draw_bike through the recording GL stand-in: which models draw in which pass, with which
// texture units and shader slots, for each draw mode, crashed or not, with maps or none;
// and the fade reaching the materials.
#include "../bike/bike_fixture.h"
#include "fake_gl.h"
#include "render/bike_draw.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/shaders.h"
#include "render/texture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// The fake's state calls as the passes' log: "u<unit>=<texture>" for a bind, "slot <n>"
// for a program, "lit <red>" for a coloured material, "env <red>" for a colour.
std::vector<std::string> draw_log() {
    std::vector<std::string> log;
    for (const FakeCall &c : g_fake.calls) {
        const std::vector<double> &a = c.args;
        if (c.name == "BindTexture")
            log.push_back("u" + std::to_string((int)a[0]) + "=" + std::to_string((int)a[1]));
        else if (c.name == "UseProgramObjectARB")
            log.push_back("slot " + std::to_string((int)a[0] - 100));
        else if (c.name == "Materialfv" && a[0] == GL_AMBIENT_AND_DIFFUSE && a[1] < 0.99)
            log.push_back("lit " + std::to_string((int)std::lround((float)a[1] * 100)));
        else if (c.name == "Color4f")
            log.push_back("env " + std::to_string((int)std::lround((float)a[0] * 100)));
    }
    return log;
}

// The alpha of the last material set, -1 when none was.
float last_material_alpha() {
    float alpha = -1;
    for (const FakeCall &c : g_fake.calls)
        if (c.name == "Materialfv") alpha = (float)c.args[4];
    return alpha;
}

int quads() {
    int n = 0;
    for (const FakePrim &p : g_fake.prims) n += p.mode == GL_QUADS;
    return n;
}

std::vector<float> shininess_set() {
    std::vector<float> out;
    for (const FakeCall &c : g_fake.calls)
        if (c.name == "Materialf" && c.args[0] == GL_SHININESS) out.push_back((float)c.args[1]);
    return out;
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
        ASSERT_EQ(fake_gl_start(), 1);
        model_draw_attach();
        saved_caps_ = g_gl_caps;
        saved_shaders_ = g_shaders;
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
        fake_gl_stop();
        g_gl_caps = saved_caps_;
        g_shaders = saved_shaders_;
        model_release_hook = nullptr;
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
        g_fake.calls.clear();
        g_shaders.current = SHADER_FIXED;
        draw_bike(b, c.mode, view);
        EXPECT_EQ(joined(draw_log()), c.want)
            << "mode " << c.mode << " crashed " << c.crashed << " maps " << c.maps;
    }
}

TEST_F(BikeDraw, FadeScalesAlphaAndReflectionsAndNothingWithoutGraphics) {
    Bike *b = bike_with_graphics(0);
    BikeView view = {};
    view.model.lod_scale = 1;
    view.model.alpha = 0.5f;
    view.sky_env = 61;
    g_fake.calls.clear();
    draw_bike(b, 0, view);
    // The last lit material (the back plate) carries the fade; reflections are dimmed by
    // it (ids 1, 3, 5, 6, 9, 11 at half their red), their alpha staying 1.
    EXPECT_FLOAT_EQ(last_material_alpha(), 0.5f);
    std::string env;
    for (const std::string &e : draw_log())
        if (e.compare(0, 4, "env ") == 0) env += e + " ";
    EXPECT_EQ(env, "env 1 env 2 env 3 env 3 env 5 env 6 ");

    // Without graphics, or without bodies, nothing is drawn.
    BikeGraphics *g = b->graphics;
    b->graphics = nullptr;
    g_fake.calls.clear();
    draw_bike(b, 0, view);
    EXPECT_TRUE(draw_log().empty());
    b->graphics = g;
    Bike bare;
    bare.graphics = g;
    draw_bike(&bare, 0, view);
    EXPECT_TRUE(draw_log().empty());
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
        g_fake.calls.clear(), g_fake.prims.clear();
        draw_bike(b, 0, view);
        if (level < 2) {
            EXPECT_EQ(quads(), 0) << level;
            continue;
        }
        // Per point a black 3 x 3 square and two 2 x 2 squares above and below, each
        // with both windings.
        EXPECT_EQ(quads(), 18);
        std::vector<std::string> colours;
        for (const std::string &e : draw_log())
            if (e == "env 0" || e == "env 50" || e == "env 100") colours.push_back(e);
        EXPECT_EQ(joined(colours), "env 0, env 50, env 0, env 100, env 0, env 50");
        std::set<float> heights;
        for (const FakePrim &p : g_fake.prims)
            for (const FakeVertex &v : p.v) heights.insert(v.y);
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
    g_fake.calls.clear();
    model_draw_lit(m, view, at, nullptr);
    EXPECT_EQ(shininess_set(), (std::vector<float>{128, 0.125f}));
}

} // namespace
