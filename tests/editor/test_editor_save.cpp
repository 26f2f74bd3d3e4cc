// Save: the generated track written into the home copy and read back the same; a file
// that cannot be written leaves the home copy untouched; a refused timing file is kept;
// the POV-Ray export declares what it uses.
#include "data/vfile.h"
#include "editor/editor_gradient.h"
#include "editor/editor_pov.h"
#include "editor/editor_save.h"
#include "image/image.h"
#include "render/model.h"
#include "track/track_objects.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "shipped_track_fixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <memory>
#include <sys/stat.h>

namespace {

// Fixture over the shipped track that collects every message the track code posts, so tests can
// check what a save reported as well as what it wrote.
class EditorSave : public ShippedTrackTest {
  protected:
    // Runs before the track loads, so messages posted while loading are caught too; the list is
    // static and is cleared here so no test sees another's messages.
    void before_load() override {
        g_track_hooks.post = [](const char *text) { g_posted.push_back(text); };
        g_posted.clear();
    }
    // The hook is cleared only after the base teardown, so anything posted while the base fixture
    // tears down still lands in g_posted.
    void TearDown() override {
        ShippedTrackTest::TearDown();
        g_track_hooks.post = nullptr;
    }
    // One gradient 50 units long along x at z 200, rising to 4 at its middle and back to 0; the
    // first test expects its three points back from edinfo after the save.
    std::vector<Gradient> gradients() {
        Gradient g;
        g.x0 = 100, g.z0 = 200, g.x1 = 150, g.z1 = 200;
        g.points = {{0, 0, SEGMENT_LINE}, {25, 4, SEGMENT_CURVE}, {50, 0, SEGMENT_LINE}};
        return {g};
    }
    // Static, so the captureless lambda installed as the post hook can reach it.
    static std::vector<std::string> g_posted;
};
std::vector<std::string> EditorSave::g_posted;

TEST_F(EditorSave, EveryFileWrittenAndReadBackTheSame) {
    const Track &a = *track_;
    size_t billboards = a.objects.billboards.size(), statues = a.objects.statues.size();
    size_t decals = a.terrain.decals.size();
    int gates = a.timing.checkpoint_count, slots = a.timing.slot_count;
    std::vector<float> heights(a.terrain.heights,
                               a.terrain.heights +
                                   a.terrain.samples_per_side * a.terrain.samples_per_side);
    // Tolerance for heights read back: one step of the 0..65535 range between the lowest and
    // highest height, e.g. a range of 65.535 gives a step of 0.001.
    float step = (a.terrain.max_height - a.terrain.min_height) / 65535;
    std::string status;
    ASSERT_EQ(editor_save(track_.get(), gradients(), &status), 1) << status;
    EXPECT_EQ(status, "Saved!");
    // The home copy must hold exactly these ten entries after a save, and nothing else.
    EXPECT_EQ(folder_names(home_),
              (std::vector<std::string>{"billboards", "decals", "edinfo", "shading.ppm",
                                        "shadingx2.ppm", "statues", "terrain.hf", "terrain.png",
                                        "tilemap", "timing_gates"}));
    // The home copy comes first on the search path: the next load reads what was saved.
    unload_track(track_.get());
    // Cached shapes and open virtual files are dropped so the reload reads the files just written,
    // not what was held from the first load.
    shape_cache_clear();
    vfile_reset();
    ASSERT_EQ(load_track_folder(track_.get(), "rabbithill", 1), 1);
    const Track &b = *track_;
    EXPECT_EQ(b.objects.billboards.size(), billboards);
    EXPECT_EQ(b.objects.statues.size(), statues);
    EXPECT_EQ(b.terrain.decals.size(), decals);
    EXPECT_EQ(b.timing.checkpoint_count, gates);
    EXPECT_EQ(b.timing.slot_count, slots);
    float worst = 0;
    for (size_t k = 0; k < heights.size(); k++)
        worst = std::fmax(worst, std::fabs(b.terrain.heights[k] - heights[k]));
    // The extra 1% leaves room for float rounding in the step itself.
    EXPECT_LE(worst, step * 1.01f);
    VFile *vf = vfile_open("@rabbithill/edinfo", "rb");
    ASSERT_NE(vf, nullptr);
    std::vector<Gradient> back;
    // A return of 0 here is the test's condition for edinfo being scanned without fault.
    EXPECT_EQ(edinfo_scan(vf, &back), 0);
    vfile_close(vf);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].points.size(), 3u);
}

// After a first save, saving again changes the track's digest exactly when a file the
// digest covers changed: the ground, its tiles, the gates or the statues, not billboards,
// decals or gradients.
TEST_F(EditorSave, TheDigestFollowsTheFilesItCovers) {
    std::string status;
    // Each call saves, reloads and returns the 20 digest bytes as a string so two digests compare
    // with a plain equality.
    auto save_and_reload = [&]() {
        EXPECT_EQ(editor_save(track_.get(), gradients(), &status), 1) << status;
        unload_track(track_.get());
        shape_cache_clear();
        vfile_reset();
        EXPECT_EQ(load_track_folder(track_.get(), "rabbithill", 1), 1);
        return std::string((const char *)track_->digest, 20);
    };
    std::string base = save_and_reload();
    // The first save may differ from the shipped files; from then on, saving unchanged data must
    // leave the digest alone.
    ASSERT_EQ(save_and_reload(), base); // a save of what was loaded changes nothing
    // Each edit says whether the digest must change (covered 1) or stay the same (covered 0).
    struct Edit {
        const char *what;
        int covered;
        void (*apply)(Track *t);
    } edits[] = {
        {"billboard offset", 0, [](Track *t) { t->objects.billboards.back().offset += 1; }},
        {"decal turned", 0,
         [](Track *t) {
             // Moves the first decal to where it already is but with angle 1.0, which turns it
             // without moving it.
             decal_move(&t->terrain, 0, t->terrain.decals[0].x, t->terrain.decals[0].z, 1.0f);
         }},
        {"a height", 1, [](Track *t) { t->terrain.heights[5000] += 2; }},
        {"a tile", 1,
         [](Track *t) {
             // Flips the tile between 0 and 1, so the value differs whatever it held.
             t->terrain.tilemap[777] = (unsigned char)(t->terrain.tilemap[777] ? 0 : 1);
         }},
        {"a gate moved", 1, [](Track *t) { t->timing.checkpoint[3].pos[0] += 3; }},
        {"a statue moved", 1, [](Track *t) { t->objects.statues.back().x += 3; }},
    };
    for (const Edit &e : edits) {
        e.apply(track_.get());
        std::string now = save_and_reload();
        if (e.covered)
            EXPECT_NE(now, base) << e.what;
        else
            EXPECT_EQ(now, base) << e.what;
        // Each edit is compared only with the state saved just before it, not with the first save.
        base = now;
    }
}

// A directory already sitting where "statues" is written makes that file impossible to open.
TEST_F(EditorSave, AFileThatCannotBeWrittenSavesNothing) {
    // A folder where "statues" should go: it cannot be replaced.
    ASSERT_EQ(system(("mkdir -p '" + home_ + "/statues/inside'").c_str()), 0);
    std::string status;
    EXPECT_EQ(editor_save(track_.get(), gradients(), &status), 0);
    EXPECT_EQ(status, "Can't open 'statues'");
    // The blocking directory is the only entry: no other file was left in the home copy.
    EXPECT_EQ(folder_names(home_), std::vector<std::string>{"statues"});
    ASSERT_FALSE(g_posted.empty());
    EXPECT_NE(g_posted.back().find("Can't open 'statues'"), std::string::npos);
}

// A non-empty refusal reason makes the save keep away from timing_gates while still succeeding,
// and the first posted message says so.
TEST_F(EditorSave, ARefusedTimingFileIsLeftAsItIs) {
    snprintf(track_->timing_refused, sizeof track_->timing_refused, "no checkpoints");
    std::string status;
    ASSERT_EQ(editor_save(track_.get(), gradients(), &status), 1) << status;
    struct stat st;
    EXPECT_NE(stat((home_ + "/timing_gates").c_str(), &st), 0);
    ASSERT_FALSE(g_posted.empty());
    EXPECT_NE(g_posted[0].find("timing_gates not saved"), std::string::npos) << g_posted[0];
}

} // namespace

namespace {

// Cases as pov_identifier must map them: "tree-a.b.png" becomes "tree_a_b", a leading digit gains
// a leading underscore ("_9lives"), and "@objects/hay.qm" becomes "_hay" while "@startgate.qm"
// becomes "startgate".
TEST(PovIdentifier, NamesFromPaths) {
    struct Case {
        const char *path, *identifier;
    } cases[] = {{"@objects/hay.qm", "_hay"}, {"@startgate.qm", "startgate"},
                 {"@9lives.png", "_9lives"},  {"tree-a.b.png", "tree_a_b"},
                 {"@dir/sub/x", "_x"},        {"noext", "noext"}};
    for (const Case &c : cases) EXPECT_EQ(pov_identifier(c.path), c.identifier) << c.path;
}

// The export of the generated track: every statue names a declared mesh, every textured
// billboard is a macro call at its place, and the ground spans the terrain.
TEST_F(EditorSave, PovExportDeclaresWhatItUses) {
    std::string status;
    ASSERT_EQ(editor_export_pov(track_.get(), &status), 1) << status;
    EXPECT_EQ(status, "Pov!");
    std::ifstream f(home_ + "/track.pov");
    std::stringstream ss;
    ss << f.rdbuf();
    std::string pov = ss.str();
    std::set<std::string> declared;
    // Captures each mesh's identifier and vertex count; every declared mesh must have at least one
    // vertex.
    std::regex declare("#declare (\\w+) = mesh2 \\{\n\tvertex_vectors \\{\n\t\t(\\d+)\n");
    for (auto it = std::sregex_iterator(pov.begin(), pov.end(), declare);
         it != std::sregex_iterator(); ++it) {
        declared.insert((*it)[1]);
        EXPECT_GT(std::stoi((*it)[2]), 0);
    }
    EXPECT_FALSE(declared.empty());
    // Each statue instance is an object block naming a mesh on its next line; each name must be
    // among the declared meshes.
    std::regex used("\tobject \\{\n\t\t(\\w+)\n");
    int statues = 0;
    for (auto it = std::sregex_iterator(pov.begin(), pov.end(), used); it != std::sregex_iterator();
         ++it, statues++)
        EXPECT_TRUE(declared.count((*it)[1])) << (*it)[1];
    // Statues with no model, or with the model name "null", have no object block, so only the rest
    // are counted.
    int with_model = 0;
    for (const Statue &s : track_->objects.statues)
        with_model += s.model_name && strcmp(s.model_name, "null") != 0;
    EXPECT_EQ(statues, with_model);
    // A textured billboard is a macro call followed by its translate; one call per textured
    // billboard.
    std::regex call("object \\{\n\t(\\w+)\\(\\)\n\ttranslate <");
    int billboards = (int)std::distance(std::sregex_iterator(pov.begin(), pov.end(), call),
                                        std::sregex_iterator());
    int textured = 0;
    for (const Billboard &b : track_->objects.billboards) textured += b.texture_name != nullptr;
    EXPECT_EQ(billboards, textured);
    char ground[128];
    // The extent is printed with %f, the same form the export is expected to use for the ground's
    // scale.
    snprintf(ground, sizeof ground, "\tscale <%f,", (double)track_->terrain.extent);
    EXPECT_NE(pov.find(std::string("#declare ground = height_field {\n\tpng \"") + kPovGroundImage +
                       "\"\n"),
              std::string::npos);
    EXPECT_NE(pov.find(ground), std::string::npos);
    // Lists end without a comma after their last entry.
    EXPECT_EQ(pov.find(",\n\t}"), std::string::npos);
}

TEST_F(EditorSave, PovExportReadBackPlacesStatuesAndGroundAsTheGameDoes) {
    // A billboard whose picture shares its name with a statue model, and a statue turned
    // on a slope, so that names could clash and axes could be swapped.
    Track &a = *track_;
    // Needs a modelled statue turned by more than 0.3 but less than 3.25 in angle, far enough from
    // zero that swapped axes would move its vertices visibly.
    const Statue *turned = nullptr;
    for (const Statue &s : a.objects.statues)
        if (s.model_name && strcmp(s.model_name, "null") != 0 && std::fabs(s.angle) > 0.3f &&
            s.angle < 3.25f) {
            turned = &s;
            break;
        }
    ASSERT_NE(turned, nullptr);
    // The clash picture swaps the model's extension for ".png", e.g. "x.qm" becomes "x.png", so
    // both paths reduce to the same base identifier.
    std::string model = turned->model_name, clash = model.substr(0, model.rfind('.')) + ".png";
    billboard_add(&a.objects, &a.terrain, 100, 0, 100, 2, 1, clash.c_str());
    std::string status;
    ASSERT_EQ(editor_export_pov(track_.get(), &status), 1) << status;
    std::ifstream f(home_ + "/track.pov");
    std::stringstream ss;
    ss << f.rdbuf();
    std::string pov = ss.str();
    // One identifier per path: the model's and the picture's differ.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pov, m, std::regex("#declare (\\w+) = mesh2")));
    std::regex call("object \\{\n\t(\\w+)\\(\\)\n\ttranslate <100\\.0+,");
    ASSERT_TRUE(std::regex_search(pov, m, call));
    std::string picture = m[1];
    std::string mesh_id = pov_identifier(model.c_str());
    EXPECT_NE(pov.find("#declare " + mesh_id + " = mesh2"), std::string::npos);
    // The mesh keeps the plain identifier and the picture, declared second, gets "_2".
    EXPECT_EQ(picture, mesh_id + "_2");
    // The turned statue: its matrix and translation carry the model's first vertex where
    // the game draws it (x along the first local axis, y the second, z the third).
    char place[160];
    snprintf(place, sizeof place, "\t\ttranslate <%f,%f,%f>", (double)turned->x, (double)turned->y,
             (double)turned->z);
    size_t at = pov.find(place);
    ASSERT_NE(at, std::string::npos);
    // The statue's matrix line comes before its translate line, so the nearest one searching back
    // from the translate belongs to this statue.
    size_t mat = pov.rfind("\t\tmatrix <", at);
    ASSERT_NE(mat, std::string::npos);
    float r[12];
    // Of the twelve numbers, the first nine form three rows of three and the last three are a
    // translation; r[3*i+k] is component k of row i.
    ASSERT_EQ(sscanf(pov.c_str() + mat, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f>", &r[0],
                     &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11]),
              12);
    Model *mesh = model_read_file(model.c_str());
    ASSERT_NE(mesh, nullptr);
    const float *v = mesh->pieces[0].positions.data();
    // For each world axis k, the first vertex placed by the exported matrix plus the statue's
    // position must match the vertex placed by the rows of orient plus the same position.
    for (int k = 0; k < 3; k++) {
        float pov_world = v[0] * r[k] + v[1] * r[3 + k] + v[2] * r[6 + k] +
                          (k == 0   ? turned->x
                           : k == 1 ? turned->y
                                    : turned->z);
        float game_world = v[0] * turned->orient[0][k] + v[1] * turned->orient[1][k] +
                           v[2] * turned->orient[2][k] +
                           (k == 0   ? turned->x
                            : k == 1 ? turned->y
                                     : turned->z);
        EXPECT_NEAR(pov_world, game_world, 1e-3f) << k;
    }
    model_free(mesh);
    // The ground reads its own image, written beside the scene on the range it states.
    EXPECT_NE(pov.find(std::string("png \"") + kPovGroundImage + "\""), std::string::npos);
    VFile *img_file = vfile_open((home_ + "/" + kPovGroundImage).c_str(), "rb");
    ASSERT_NE(img_file, nullptr);
    Image img = {};
    // The ground image is 16-bit grey, one pixel per terrain sample.
    ASSERT_EQ(read_png_grey16(img_file, &img), 1);
    vfile_close(img_file);
    const Terrain &t = a.terrain;
    ASSERT_EQ(img.width, t.samples_per_side);
    const uint16_t *samples = (const uint16_t *)img.pixels;
    float range = t.max_height - t.min_height;
    // Checks every 97th row and 89th column: a pixel value of 0 maps to min_height and 65535 to
    // max_height, allowing one step of error plus a small margin.
    for (int j = 0; j < t.samples_per_side; j += 97)
        for (int i = 0; i < t.samples_per_side; i += 89)
            ASSERT_NEAR(t.min_height + range * samples[i + j * img.width] / 65535.0f,
                        terrain_height(&t, (float)i * t.spacing, (float)j * t.spacing),
                        range / 65535 + 1e-4f)
                << i << "," << j;
    image_free(&img);
}

// A directory named track.pov makes the export file impossible to open, so the export returns 0
// and its status names the file.
TEST_F(EditorSave, PovExportThatCannotBeWrittenSaysSo) {
    ASSERT_EQ(system(("mkdir -p '" + home_ + "/track.pov/inside'").c_str()), 0);
    std::string status;
    EXPECT_EQ(editor_export_pov(track_.get(), &status), 0);
    EXPECT_EQ(status, "Can't open 'track.pov'");
}

} // namespace
