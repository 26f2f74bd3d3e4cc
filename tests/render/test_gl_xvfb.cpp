// The shader programs and textures on a real OpenGL context (Mesa under a virtual X
// display): the five programs link, "lit" matches the fixed pipeline's lighting and
// exponential fog, a flat normal map changes nothing, "env" looks up the predicted part of
// an angular map, and a custom mip chain shows its own level 3. Without a display the
// whole binary fails.
#include "platform/log.h"
#include "platform/window.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "gl_test_window.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kSize = 64; // the window's sides in pixels

class GlContext : public ::testing::Environment {
  public:
    void SetUp() override {
        gl_test_window("gl tests", kSize, kSize);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.Viewport(0, 0, kSize, kSize);
    }
    void TearDown() override { window_destroy(); }
};

// A single-colour texture of the given size (whole chain).
unsigned flat_texture(int w, int h, int c, const unsigned char *colour) {
    std::vector<unsigned char> chain(mip_chain_bytes(w, h, c));
    for (size_t k = 0; k < chain.size(); k++) chain[k] = colour[k % c];
    return texture_create(chain.data(), w, h, c, 1, 1, 0);
}

std::vector<int> centre_pixel() {
    unsigned char p[3];
    gl.ReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// A quad filling a narrow view at eye depth -5, facing the eye, with one normal.
void perspective_quad(float nx, float ny, float nz) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.001, 0.001, -0.001, 0.001, 0.01, 1000);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_QUADS);
    gl.Normal3f(nx, ny, nz);
    const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto &v : c) {
        gl.TexCoord2f((v[0] + 1) / 2, (v[1] + 1) / 2);
        gl.Vertex3f(v[0], v[1], -5);
    }
    gl.End();
}

void set_lighting(float fog_density) {
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    const float pos[4] = {0, 0, 1, 0}, amb[4] = {0.3f, 0.25f, 0.2f, 1},
                dif[4] = {0.9f, 0.8f, 0.7f, 1};
    const float spec0[4] = {0, 0, 0, 1}, model[4] = {0.2f, 0.2f, 0.2f, 1};
    const float mamb[4] = {0.5f, 0.6f, 0.7f, 1}, mdif[4] = {0.6f, 0.5f, 0.4f, 1};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, pos);
    gl.Lightfv(GL_LIGHT0, GL_AMBIENT, amb);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, dif);
    gl.Lightfv(GL_LIGHT0, GL_SPECULAR, spec0);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, mamb);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, mdif);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec0);
    gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
    const float fog[4] = {0.9f, 0.1f, 0.5f, 1};
    gl.Fogi(GL_FOG_MODE, GL_EXP);
    gl.Fogf(GL_FOG_DENSITY, fog_density);
    gl.Fogfv(GL_FOG_COLOR, fog);
    gl.Enable(GL_FOG);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void expect_near(const std::vector<int> &a, const std::vector<int> &b, int tol, const char *what) {
    for (int k = 0; k < 3; k++)
        EXPECT_LE(std::abs(a[k] - b[k]), tol)
            << what << " channel " << k << ": " << a[k] << " vs " << b[k];
}

TEST(GlPrograms, AllFiveLinkOnTheDriver) {
    ASSERT_TRUE(g_gl_caps.has_vertex_shader && g_gl_caps.has_fragment_shader)
        << g_gl_caps.extensions;
    ASSERT_EQ(shaders_build(), 1);
    for (int s = 1; s < SHADER_SLOTS; s++) EXPECT_NE(g_shaders.program[s], 0u) << shader_name(s);
    EXPECT_EQ(g_gl_caps.has_multitexture, 1);
    EXPECT_GE(g_gl_caps.texture_units, 3);
}

// "lit" against the fixed pipeline without specular: full light, half light, the dark
// side, and the same through exponential fog; "norm_lit" with a flat normal map agrees.
TEST(GlPrograms, LitMatchesTheFixedPipelineAndFlatNormalMapsChangeNothing) {
    ASSERT_EQ(shaders_build(), 1);
    const unsigned char colour[3] = {200, 150, 100}, flat[3] = {128, 128, 255};
    unsigned tex = flat_texture(4, 4, 3, colour);
    unsigned nmap = flat_texture(4, 4, 3, flat);
    struct Case {
        float n[3];
        float fog;
    } cases[] = {{{0, 0, 1}, 0},
                 {{0, 0.8660254f, 0.5f}, 0},
                 {{0, 0, -1}, 0},
                 {{0.6f, 0, 0.8f}, 0.05f},
                 {{0, 0, 1}, 0.2f}};
    for (const Case &c : cases) {
        set_lighting(c.fog);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        shader_use(SHADER_FIXED);
        perspective_quad(c.n[0], c.n[1], c.n[2]);
        std::vector<int> fixed = centre_pixel();
        shader_use(SHADER_LIT);
        perspective_quad(c.n[0], c.n[1], c.n[2]);
        std::vector<int> lit = centre_pixel();
        expect_near(lit, fixed, 2, "lit");
        // The normal map on unit 1, the tangent in texture coordinate set 1.
        gl.ActiveTextureARB(GL_TEXTURE1_ARB);
        gl.BindTexture(GL_TEXTURE_2D, nmap);
        gl.ActiveTextureARB(GL_TEXTURE0_ARB);
        gl.MultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 0, 0);
        shader_use(SHADER_NORM_LIT);
        perspective_quad(c.n[0], c.n[1], c.n[2]);
        expect_near(centre_pixel(), lit, 2, "norm_lit");
        shader_use(SHADER_FIXED);
    }
    gl.Disable(GL_FOG);
    gl.Disable(GL_LIGHTING);
}

// A map with a white centre, a magenta rim and four coloured quadrants; "envmat" turns the
// reflected view direction (0, 0, 1) into chosen directions.
TEST(GlPrograms, EnvLooksUpThePredictedPartOfTheAngularMap) {
    ASSERT_EQ(shaders_build(), 1);
    const int n = 64;
    std::vector<unsigned char> chain(mip_chain_bytes(n, n, 3));
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = (x + 0.5f) / n - 0.5f, v = (y + 0.5f) / n - 0.5f;
            float r = std::sqrt(u * u + v * v);
            unsigned char *p = &chain[((size_t)y * n + x) * 3];
            int rgb = r < 0.1f    ? 0xFFFFFF
                      : r > 0.45f ? 0xFF00FF
                      : u < 0     ? (v < 0 ? 0xFF0000 : 0x0000FF)
                                  : (v < 0 ? 0x00FF00 : 0xFFFF00);
            p[0] = (unsigned char)(rgb >> 16);
            p[1] = (unsigned char)(rgb >> 8);
            p[2] = (unsigned char)rgb;
        }
    mip_chain_build(chain.data(), n, n, 3, 0);
    unsigned map = texture_create(chain.data(), n, n, 3, 0, 0, 0);
    // Straight down every neighbouring fragment lands elsewhere on the rim, which would
    // pick the coarsest level; the lookup itself is what is tested here.
    gl.BindTexture(GL_TEXTURE_2D, map);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const unsigned char flat[3] = {128, 128, 255};
    unsigned nmap = flat_texture(4, 4, 3, flat);
    struct Case {
        float dir[3];
        int rgb;
    } cases[] = {
        {{1, 0.5f, 1}, 0xFFFF00},   {{-1, 0.5f, 1}, 0x0000FF}, {{1, 0.5f, -1}, 0x00FF00},
        {{-1, 0.5f, -1}, 0xFF0000}, {{0, 1, 0}, 0xFFFFFF},     {{0, -1, 0}, 0xFF00FF},
    };
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
    gl.Enable(GL_TEXTURE_2D);
    for (const Case &c : cases) {
        // Only the third row is set: every fragment's reflection (about (0, 0, 1)) turns
        // into exactly this direction, straight up and down included.
        const float m[9] = {0, 0, 0, 0, 0, 0, c.dir[0], c.dir[1], c.dir[2]};
        shader_set_envmat(m);
        gl.Color4f(1, 1, 1, 1);
        gl.ActiveTextureARB(GL_TEXTURE1_ARB);
        gl.BindTexture(GL_TEXTURE_2D, nmap);
        gl.ActiveTextureARB(GL_TEXTURE0_ARB);
        gl.BindTexture(GL_TEXTURE_2D, map);
        gl.MultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 0, 0);
        for (int slot : {SHADER_ENV, SHADER_NORM_ENV}) {
            shader_use(slot);
            perspective_quad(0, 0, 1);
            std::vector<int> want = {c.rgb >> 16, (c.rgb >> 8) & 255, c.rgb & 255};
            std::string what = std::string(shader_name(slot)) + " towards " +
                               std::to_string(c.dir[0]) + "," + std::to_string(c.dir[1]) + "," +
                               std::to_string(c.dir[2]);
            expect_near(centre_pixel(), want, 8, what.c_str());
        }
        shader_use(SHADER_FIXED);
    }
}

// Level k of a custom chain is grey 30 (k + 1); drawn at 1/8 size the texture shows level 3
// whether or not its top level was dropped.
TEST(GlTextures, CustomMipsShowTheirOwnLevelThree) {
    const int w = 256, h0 = 256, height = 384;
    std::vector<unsigned char> px((size_t)w * height * 3, 0);
    int x = 0, y = 0, pw = 0, ph = 0;
    for (int k = 0; k < mip_level_count(w, h0); k++) {
        int lw = mip_level_width(w, k), lh = mip_level_width(h0, k);
        if (k > 0) {
            if (y + ph + lh <= height)
                y += ph;
            else
                x += pw;
        }
        for (int j = 0; j < lh; j++)
            for (int i = 0; i < lw; i++)
                for (int c = 0; c < 3; c++)
                    px[((size_t)(y + j) * w + x + i) * 3 + c] = (unsigned char)(30 * (k + 1));
        pw = lw;
        ph = lh;
    }
    char dir[] = "/tmp/sk_gl_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/custom.png";
    ASSERT_EQ(image_write_png_text(path.c_str(), px.data(), w, height, IMAGE_RGB8, "[mip_custom]"),
              1);
    shader_use(SHADER_FIXED);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int detail : {0, 1}) {
        texture_manager_reset();
        texture_detail = detail;
        unsigned tex = texture_load(path.c_str());
        ASSERT_NE(tex, 0u);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0, kSize, 0, kSize, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Begin(GL_QUADS); // 32 x 32 pixels over the centre
        gl.TexCoord2f(0, 0), gl.Vertex3f(16, 16, 0);
        gl.TexCoord2f(1, 0), gl.Vertex3f(48, 16, 0);
        gl.TexCoord2f(1, 1), gl.Vertex3f(48, 48, 0);
        gl.TexCoord2f(0, 1), gl.Vertex3f(16, 48, 0);
        gl.End();
        expect_near(centre_pixel(), {120, 120, 120}, 1, detail ? "dropped" : "full");
    }
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlContext);
    return RUN_ALL_TESTS();
}
