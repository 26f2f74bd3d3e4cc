// The ".qm" models without OpenGL: the reader and its refusals, tangents, skinning, the
// detail levels and their choice, and the cache across a session reset.
#include "../data/data_fixture.h"
#include "data/vfile.h"
#include "render/model.h"

#include <cmath>
#include <cstdlib>

namespace {

Model *read_text(const std::string &s) {
    return model_read_memory(s.data(), s.size());
}

// One quad in the xy plane facing +z; u runs from u0 at x = 0 to u1 at x = 1.
std::string quad_piece(const char *header, float u0, float u1) {
    char buf[512];
    snprintf(buf, sizeof buf,
             "%s 4 2\n"
             "0 0 0 0 0 1 %g 0\n1 0 0 0 0 1 %g 0\n1 1 0 0 0 1 %g 1\n0 1 0 0 0 1 %g 1\n"
             "0 1 2\n0 2 3\n",
             header, u0, u1, u1, u0);
    return buf;
}

struct ReadCase {
    const char *name;
    std::string text;
    int pieces;     // -1: no model
    int reflective; // the model's flag
};

TEST(ModelRead, VariantsAndRefusals) {
    const std::string lit = quad_piece("32 0 1 0.5 0.25", 0, 1);
    const std::string shiny = quad_piece("-1 0.75 0.5 0.5 0.5", 0, 1);
    const std::string legacy = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
    const ReadCase cases[] = {
        {"two pieces, second reflective", "QM1\n" + lit + shiny, 2, 1},
        {"lit only", "QM1\n" + lit, 1, 0},
        {"second piece cut short", "QM1\n" + lit + shiny.substr(0, 60), 1, 0},
        {"trailing junk ends the pieces", "QM1\n" + lit + "junk\n" + shiny, 1, 0},
        {"bad first header", "QM1\nfoo 1 2 3\n", -1, 0},
        {"no pieces", "QM1\n", -1, 0},
        {"legacy", legacy, 1, 0},
        {"legacy cut short", legacy.substr(0, 30), -1, 0},
        {"QM3", "QM3\n" + lit, -1, 0},
        {"QM0", "QM0\n" + lit, -1, 0},
        {"index past the vertices",
         "QM1\n32 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n"
         "0 1 0 0 0 1 0 1\n0 1 3\n",
         -1, 0},
        {"negative index",
         "QM1\n32 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n"
         "0 1 0 0 0 1 0 1\n0 -1 2\n",
         -1, 0},
        {"huge vertex count", "QM1\n32 0 1 1 1 1073741824 1\n0 0 0 0 0 1 0 0\n", -1, 0},
        {"negative triangle count", "QM1\n32 0 1 1 1 3 -1\n", -1, 0},
        {"huge legacy count", "2000000000 1\n0 0 0 0 0 1 0 0\n", -1, 0},
        {"infinite position",
         "QM1\n32 0 1 1 1 3 1\n1e999 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n"
         "0 1 0 0 0 1 0 1\n0 1 2\n",
         -1, 0},
        {"infinite colour",
         "QM1\n32 0 1e999 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n"
         "0 1 0 0 0 1 0 1\n0 1 2\n",
         -1, 0},
        {"too many bones", "QM2\n65 rider\n" + lit, -1, 0},
        {"empty", "", -1, 0},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Model *m = read_text(c.text);
        if (c.pieces < 0) {
            EXPECT_EQ(m, nullptr);
            model_free(m);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ((int)m->pieces.size(), c.pieces);
        EXPECT_EQ(m->reflective, c.reflective);
        for (const ModelPiece &p : m->pieces) {
            EXPECT_EQ(p.positions.size(), (size_t)p.vertex_count * 3);
            EXPECT_EQ(p.tangents.size(), (size_t)p.vertex_count * 3);
            EXPECT_EQ(p.indices.size(), (size_t)p.triangle_count * 3);
        }
        model_free(m);
    }
}

TEST(ModelRead, MaterialsAndTextureFlip) {
    Model *m = read_text("QM1\n" + quad_piece("200 0 1 0.5 0.25", 0, 1) +
                         quad_piece("-1 0.75 0.5 0.4 0.3", 0, 1));
    ASSERT_NE(m, nullptr);
    const ModelPiece &lit = m->pieces[0], &env = m->pieces[1];
    EXPECT_FLOAT_EQ(lit.shininess, 200); // kept; the drawing clamps it
    EXPECT_FLOAT_EQ(lit.colour[1], 0.5f);
    EXPECT_FLOAT_EQ(lit.colour[3], 1);
    EXPECT_FLOAT_EQ(env.shininess, -1);
    EXPECT_FLOAT_EQ(env.colour[3], 0.75f);
    // The file's v is 1 - v.
    EXPECT_FLOAT_EQ(lit.texcoords[1], 1);
    EXPECT_FLOAT_EQ(lit.texcoords[5], 0);
    model_free(m);

    Model *old = read_text("3 1\n0 0 0 0 0 1 0 0.25\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    ASSERT_NE(old, nullptr);
    EXPECT_FLOAT_EQ(old->pieces[0].shininess, 32);
    EXPECT_FLOAT_EQ(old->pieces[0].colour[0], 1);
    EXPECT_FLOAT_EQ(old->pieces[0].texcoords[1], 0.75f);
    model_free(old);
}

TEST(ModelRead, SkinWeights) {
    // Three bones: zero weights spread evenly, negative weights count as none, the rest
    // are divided by their sum.
    const std::string text = "QM2\n3 rider\n32 0 1 1 1 3 1\n"
                             "0 0 0 0 0 1 0 0 0 0 0\n"
                             "1 0 0 0 0 1 1 0 2 -5 2\n"
                             "0 1 0 0 0 1 0 1 -1 -1 -1\n"
                             "0 1 2\n";
    Model *m = read_text(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bone_count, 3);
    EXPECT_EQ(m->skeleton, "rider");
    const ModelPiece &p = m->pieces[0];
    EXPECT_EQ(p.bone_count, 3);
    const float want[9] = {1 / 3.f, 1 / 3.f, 1 / 3.f, 0.5f, 0, 0.5f, 1 / 3.f, 1 / 3.f, 1 / 3.f};
    ASSERT_EQ(p.weights.size(), 9u);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(p.weights[k], want[k], 1e-6) << k;
    EXPECT_EQ(p.rest_positions, p.positions);
    model_free(m);
}

void expect_unit_along(const ModelPiece &p, int v, float x, float y, float z) {
    EXPECT_NEAR(p.tangents[v * 3], x, 1e-5) << v;
    EXPECT_NEAR(p.tangents[v * 3 + 1], y, 1e-5) << v;
    EXPECT_NEAR(p.tangents[v * 3 + 2], z, 1e-5) << v;
}

TEST(ModelTangents, PlainMirroredAndDegenerate) {
    Model *plain = read_text("QM1\n" + quad_piece("32 0 1 1 1", 0, 1));
    Model *mirrored = read_text("QM1\n" + quad_piece("32 0 1 1 1", 1, 0));
    Model *flat = read_text("QM1\n" + quad_piece("32 0 1 1 1", 0.5f, 0.5f));
    ASSERT_TRUE(plain && mirrored && flat);
    for (int v = 0; v < 4; v++) {
        expect_unit_along(plain->pieces[0], v, 1, 0, 0);
        // The tangent follows u, which runs towards -x here.
        expect_unit_along(mirrored->pieces[0], v, -1, 0, 0);
    }
    // Without a u gradient the tangent lies along each triangle's longer edge: the
    // diagonals, summed and normalised, stay finite and in the quad's plane.
    for (int v = 0; v < 4; v++) {
        const float *t = &flat->pieces[0].tangents[v * 3];
        EXPECT_TRUE(std::isfinite(t[0]) && std::isfinite(t[1]));
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1, 1e-5);
        EXPECT_NEAR(t[2], 0, 1e-6);
    }
    expect_unit_along(flat->pieces[0], 1, std::sqrt(0.5f), std::sqrt(0.5f), 0);
    model_free(plain);
    model_free(mirrored);
    model_free(flat);

    // Two triangles sharing a vertex with opposite u directions cancel there: the tangent
    // must still be a unit vector square to the normal.
    Model *cancel = read_text("QM1\n32 0 1 1 1 4 2\n"
                              "0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n-1 0 0 0 1 0 1 0\n"
                              "0 0 1 0 1 0 0 1\n0 3 1\n0 2 3\n");
    ASSERT_NE(cancel, nullptr);
    const float *t = &cancel->pieces[0].tangents[0];
    EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1, 1e-5);
    EXPECT_NEAR(t[1], 0, 1e-6); // square to the normal (0, 1, 0)
    model_free(cancel);
}

// A two-bone piece: vertex 0 on bone 0, vertex 1 on bone 1, vertex 2 shared.
const char *kTwoBones = "QM2\n2 arm\n32 0 1 1 1 3 1\n"
                        "2 0 0 1 0 0 0 0 1 0\n"
                        "0 2 0 1 0 0 1 0 0 1\n"
                        "1 1 0 1 0 0 0 1 1 1\n"
                        "0 1 2\n";

TEST(ModelSkin, RestAndAboutPivot) {
    Model *m = read_text(kTwoBones);
    ASSERT_NE(m, nullptr);
    ModelPiece &p = m->pieces[0];
    const float identity[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float pivot[6] = {1, 0, 0, 0, 1, 0};
    SkinPose rest = {2, identity, pivot, pivot};
    ASSERT_EQ(model_skin(&p, rest), 1);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(p.positions[k], p.rest_positions[k], 1e-6) << k;

    // Bone 0 turns a quarter about z round its pivot (1, 0, 0) and moves the pivot to
    // (5, 0, 0); bone 1 stays. x goes to y, y to -x.
    const float turned[18] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float moved[6] = {5, 0, 0, 0, 1, 0};
    SkinPose pose = {2, turned, pivot, moved};
    ASSERT_EQ(model_skin(&p, pose), 1);
    EXPECT_NEAR(p.positions[0], 5, 1e-6); // (2,0,0): offset (1,0,0) turns to (0,1,0)
    EXPECT_NEAR(p.positions[1], 1, 1e-6);
    EXPECT_NEAR(p.normals[0], 0, 1e-6); // normal (1,0,0) turns to (0,1,0)
    EXPECT_NEAR(p.normals[1], 1, 1e-6);
    EXPECT_NEAR(p.positions[3], 0, 1e-6); // bone 1's vertex stays
    EXPECT_NEAR(p.positions[4], 2, 1e-6);
    // Shared vertex (1,1,0): bone 0 puts it at (4,0,0), bone 1 leaves it: halfway.
    EXPECT_NEAR(p.positions[6], 2.5, 1e-6);
    EXPECT_NEAR(p.positions[7], 0.5, 1e-6);

    // A pose with fewer bones than the piece leaves it alone.
    SkinPose short_pose = {1, turned, pivot, moved};
    std::vector<float> before = p.positions;
    EXPECT_EQ(model_skin(&p, short_pose), 0);
    EXPECT_EQ(p.positions, before);
    model_free(m);
}

Model *level_chain(const float *distances, int n) {
    Model *base = new Model, *tail = base;
    for (int k = 0; k < n; k++) {
        tail->next_lod = new Model;
        tail = tail->next_lod;
        tail->lod_distance = distances[k];
    }
    return base;
}

TEST(ModelLevels, ChoiceTable) {
    const float distances[2] = {16, 64};
    Model *m = level_chain(distances, 2);
    struct Case {
        float d, scale, bias;
        int level;
    } cases[] = {
        {0, 1, 0, 0},  {15.9f, 1, 0, 0}, {16, 1, 0, 1},  {63, 1, 0, 1},
        {64, 1, 0, 2}, {1000, 1, 0, 2},  {8, 2, 0, 1},   {32, 0.5f, 0, 1},
        {10, 1, 8, 1}, {0, 1, 16, 1},    {0, 1, 100, 2},
    };
    for (const Case &c : cases) {
        const Model *got = model_choose_level(m, c.d * c.d, c.scale, c.bias);
        int level = got == m ? 0 : got == m->next_lod ? 1 : 2;
        EXPECT_EQ(level, c.level) << c.d << " " << c.scale << " " << c.bias;
    }
    model_free(m);
}

TEST(ModelLevels, NamesFromTheIndex) {
    const char *names[] = {"bike_frame.qm",          "bike_frame_lod.qm",
                           "bike_frame_lod10.qm",    "bike_frame_lod4",
                           "bike_frame_lod4.qm",     "bike_frame_lod6.qm.gz",
                           "bike_frame_lodx.qm",     "bike_fork_lod2.qm",
                           "sub/bike_frame_lod3.qm", nullptr};
    std::vector<ModelLevelFile> got = model_level_files("@bike_frame.qm", names);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].path, "@bike_frame_lod4.qm");
    EXPECT_FLOAT_EQ(got[0].distance, 16);
    EXPECT_EQ(got[1].path, "@bike_frame_lod6.qm");
    EXPECT_FLOAT_EQ(got[1].distance, 64);
    EXPECT_FLOAT_EQ(got[2].distance, 1024);
    // Only "@" paths have levels.
    EXPECT_TRUE(model_level_files("bike_frame.qm", names).empty());
}

TEST(ModelEnvCoords, CentreRimAndStraightUp) {
    float u, v;
    const float up[3] = {0, 1, 0}, down[3] = {0, -5, 0}, side[3] = {0, 0, 2}, tilt[3] = {1, 1, 0};
    model_env_coords(up, &u, &v);
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    model_env_coords(down, &u, &v); // the rim, taken along +x
    EXPECT_FLOAT_EQ(u, 1.0f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    model_env_coords(side, &u, &v);
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.75f);
    model_env_coords(tilt, &u, &v);
    EXPECT_NEAR(u, 0.625f, 1e-6);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

class ModelCache : public DataFolders {};

TEST_F(ModelCache, LevelsCaseAndReset) {
    const std::string one = "QM1\n" + quad_piece("32 0 1 1 1", 0, 1);
    write_file(install_ + "kart.qm", one);
    write_file(install_ + "kart_lod4.qm", one);
    write_file(install_ + "kart_lod6.qm.gz", gzip_with(to_bytes(one), 0));
    write_file(install_ + "kart_lod5.qm", "QM1\nbroken\n"); // skipped
    write_file(install_ + "wheel.qm", one);

    std::vector<std::string> posted;
    static std::vector<std::string> *sink;
    sink = &posted;
    model_post_hook = [](const char *text) { sink->push_back(text); };

    model_new_generation(); // a session; models loaded before the first stay for good
    Model *kart = model_load("@kart.qm");
    ASSERT_NE(kart, nullptr);
    ASSERT_NE(kart->next_lod, nullptr);
    EXPECT_FLOAT_EQ(kart->next_lod->lod_distance, 16);
    ASSERT_NE(kart->next_lod->next_lod, nullptr);
    EXPECT_FLOAT_EQ(kart->next_lod->next_lod->lod_distance, 64);
    EXPECT_EQ(kart->next_lod->next_lod->next_lod, nullptr);
    EXPECT_EQ(model_load("@kart.qm"), kart);
    EXPECT_EQ(model_load("@missing.qm"), nullptr);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(model_load("@KART.qm"), kart);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "Warning: case mismatch on '@KART.qm'");

    // A reset: the next session asks for the kart again but not the wheel. The kart it
    // holds must survive the purge, the wheel goes.
    Model *wheel = model_load("@wheel.qm");
    ASSERT_NE(wheel, nullptr);
    int before = model_cache_count(), frees = model_frees;
    model_new_generation();
    model_log_purges = 1;
    EXPECT_EQ(model_load("@kart.qm"), kart);
    model_purge();
    EXPECT_EQ(model_cache_count(), before - 1);
    // Pointers kept by their holders go stale exactly when the count of frees moves.
    EXPECT_EQ(model_frees, frees + 1);
    model_purge();
    EXPECT_EQ(model_frees, frees + 1) << "a purge that frees nothing";
    EXPECT_EQ(posted.back(), "deleting model @wheel.qm");
    EXPECT_EQ(kart->generation, model_generation);
    EXPECT_EQ(kart->next_lod->lod_distance, 16); // still readable under the sanitizers
    model_new_generation();
    model_purge();
    model_log_purges = 0;
    model_post_hook = nullptr;
    EXPECT_EQ(model_cache_count(), before - 2);
}

} // namespace
