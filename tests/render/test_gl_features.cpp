// Feature detection and the shader programs over fake entry points: whole-word extension
// matching, features lost with a missing call, a failed build leaving nothing behind, and
// program switches counted only when real.
#include "fake_gl.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/shaders.h"
#include "render/texture.h"

#include <gtest/gtest.h>

namespace {

TEST(GlFeatures, ExtensionsMatchAsWholeWords) {
    struct Case {
        const char *list, *name;
        int listed;
    } cases[] = {
        {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_EXT_a GL_ARB_multitexture GL_EXT_b", "GL_ARB_multitexture", 1},
        {"GL_EXT_a GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_x GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexturex", "GL_ARB_multitexture", 0},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", 0},
        {"GL_EXT_a,GL_ARB_multitexture", "GL_ARB_multitexture", 0},
        {"GL_ARB_multi", "GL_ARB_multitexture", 0},
        {"", "GL_ARB_multitexture", 0},
        {nullptr, "GL_ARB_multitexture", 0},
        {"GL_EXT_a", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gl_extension_listed(c.list, c.name), c.listed) << (c.list ? c.list : "null");
}

TEST(GlFeatures, AFeatureNeedsItsNameAndEveryCall) {
    struct Case {
        const char *missing;    // entry point the lookup does not find, or ""
        const char *extensions; // "" keeps the fake's full list
        int multitexture, framebuffer, shaders, mipmap;
    } cases[] = {
        {"", "", 1, 1, 1, 1},
        {"glActiveTextureARB", "", 0, 1, 1, 1},
        {"glMultiTexCoord3fvARB", "", 0, 1, 1, 1},
        {"glGenerateMipmapEXT", "", 1, 0, 1, 1},
        {"glCheckFramebufferStatusEXT", "", 1, 0, 1, 1},
        {"glUniformMatrix3fvARB", "", 1, 1, 0, 1},
        {"glGetInfoLogARB", "", 1, 1, 0, 1},
        {"", "GL_ARB_multitexture GL_SGIS_generate_mipmapx", 1, 0, 0, 0},
        {"", "GL_EXT_framebuffer_object GL_ARB_vertex_shader GL_ARB_fragment_shader", 0, 1, 1, 0},
    };
    for (const Case &c : cases) {
        fake_gl_reset();
        if (c.missing[0]) g_fake.missing.insert(c.missing);
        if (c.extensions[0]) g_fake.extensions = c.extensions;
        ASSERT_EQ(gl_detect_features_from(fake_gl_lookup), 1);
        EXPECT_EQ(g_gl_caps.has_multitexture, c.multitexture) << c.missing;
        EXPECT_EQ(g_gl_caps.has_framebuffer_object, c.framebuffer) << c.missing;
        EXPECT_EQ(g_gl_caps.has_vertex_shader, c.shaders) << c.missing;
        EXPECT_EQ(g_gl_caps.has_fragment_shader, c.shaders) << c.missing;
        EXPECT_EQ(g_gl_caps.has_generate_mipmap, c.mipmap) << c.missing;
        EXPECT_EQ(g_gl_caps.texture_units, c.multitexture ? 8 : 0);
        // A feature that is off leaves no call of its own to be made by mistake.
        EXPECT_EQ(gl.MultiTexCoord2fARB != nullptr, c.multitexture == 1) << c.missing;
        EXPECT_EQ(gl.GenFramebuffersEXT != nullptr, c.framebuffer == 1) << c.missing;
        EXPECT_EQ(gl.CreateShaderObjectARB != nullptr, c.shaders == 1) << c.missing;
        EXPECT_STREQ(g_gl_caps.vendor, "Fake");
    }
    // A missing core call: no GL at all, and the strings read "NULL".
    fake_gl_reset();
    g_fake.missing.insert("glTexImage2D");
    EXPECT_EQ(gl_detect_features_from(fake_gl_lookup), 0);
    EXPECT_EQ(gl.loaded, 0);
    EXPECT_STREQ(g_gl_caps.extensions, "NULL");
    gl = GlApi();
}

class Shaders : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_gl_reset();
        ASSERT_EQ(gl_detect_features_from(fake_gl_lookup), 1);
        shaders_reset();
        g_frame_stats = FrameStats();
    }
    void TearDown() override {
        shaders_reset();
        gl = GlApi();
        g_gl_caps = GlCapabilities();
    }
};

// Objects are made in the order vertex, fragment, program for each of the five programs,
// so failing the nth object covers every stage of every program.
TEST_F(Shaders, AFailureAnywhereLeavesEverySlotEmptyAndEveryObjectDeleted) {
    for (int n = 1; n <= 15; n++) {
        fake_gl_reset();
        ASSERT_EQ(gl_detect_features_from(fake_gl_lookup), 1);
        g_fake.fail_object = n;
        EXPECT_EQ(shaders_build(), 0) << n;
        for (int s = 0; s < SHADER_SLOTS; s++) {
            EXPECT_EQ(g_shaders.program[s], 0u) << n;
            EXPECT_EQ(g_shaders.vertex[s], 0u) << n;
            EXPECT_EQ(g_shaders.fragment[s], 0u) << n;
        }
        EXPECT_EQ(g_fake.deleted, g_fake.created) << n;
        EXPECT_EQ(g_fake.detached, g_fake.attached) << n;
        EXPECT_EQ(shaders_available(), 0);
        // The capability flags stay; models ask shaders_available.
        EXPECT_EQ(g_gl_caps.has_vertex_shader, 1);
        // Nothing to switch to: no program change is counted.
        shader_use(SHADER_LIT);
        EXPECT_EQ(g_frame_stats.shader_changes, 0);
        EXPECT_TRUE(g_fake.used.empty());
    }
}

TEST_F(Shaders, ABuildSetsTheSamplersAndCountsOnlyRealSwitches) {
    ASSERT_EQ(shaders_build(), 1);
    EXPECT_EQ(shaders_available(), 1);
    EXPECT_EQ(g_fake.created.size(), 15u);
    EXPECT_TRUE(g_fake.deleted.empty());
    // Units: tex 0 everywhere, nmap 1 in the three normal-mapped programs, smap 2 in one.
    int nmap = 0, smap = 0;
    for (auto s : g_fake.sampler_sets) {
        nmap += s.second == 1;
        smap += s.second == 2;
    }
    EXPECT_EQ(nmap, 3);
    EXPECT_EQ(smap, 1);
    ASSERT_FALSE(g_fake.used.empty());
    EXPECT_EQ(g_fake.used.back(), 0u);
    g_fake.used.clear();
    for (int slot : {1, 1, 2, -1, 6, 2, 0, 0, 5}) shader_use(slot);
    EXPECT_EQ(g_frame_stats.shader_changes, 4);
    EXPECT_EQ(g_fake.used, (std::vector<GLhandleARB>{g_shaders.program[1], g_shaders.program[2], 0,
                                                     g_shaders.program[5]}));
    EXPECT_EQ(g_shaders.current, 5);
    frame_stats_begin();
    EXPECT_EQ(g_frame_stats.shader_changes, 0);
    EXPECT_EQ(g_frame_stats.shader_changes_max, 4);
}

TEST_F(Shaders, EnvMatrixGoesTransposedToBothEnvProgramsOnce) {
    ASSERT_EQ(shaders_build(), 1);
    g_fake.uniform_lookups.clear();
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    shader_set_envmat(m);
    shader_set_envmat(m);
    EXPECT_EQ(g_fake.uniform_lookups, (std::vector<std::string>{"envmat", "envmat"}));
    ASSERT_EQ(g_fake.matrices.size(), 4u);
    // Row-major data handed over with transpose off: GL reads it as its transpose.
    EXPECT_EQ(g_fake.matrices[0], (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(g_shaders.current, SHADER_FIXED);
}

} // namespace
