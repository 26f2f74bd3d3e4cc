// The whole-folder track loader and the track checker: the smallest folder that loads,
// the terrain failures and what follows them, the digest's files and order, the title,
// repeated loads of rabbithill, and "skarvex-track check" over the generated tracks and
// over broken copies of rabbithill.
#include "data/ripemd160.h"
#include "data/vfile.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_hooks.h"
#include "track/track_load.h"
#include "track_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The generated game folder. point_data_roots also sets it as SK_HOME, and the checker tests walk
// it for track folders.
const std::string game_dir = SK_GAME_DIR;
// The checker binary that run_check starts through a shell, with the target and the stderr file
// each wrapped in single quotes.
const std::string track_tool = std::string(SK_BIN_DIR) + "/skarvex-track";

// Gives 1 when stat succeeds for a file or a folder alike. Since stat follows symbolic links, a
// link whose target is gone counts as absent.
int exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A file as a reader of the data layer sees it: "name", else "name.gz", decompressed by
// zlib on its own (not by the data layer). found is 0 when neither exists.
Bytes unpacked(const std::string &path, int *found = nullptr) {
    Bytes out;
    // The plain name wins when both exist. In TrackDigest only "tilemap.gz" exists, so a read of
    // "tilemap" ends up opening the ".gz" file.
    std::string real = exists(path) ? path : exists(path + ".gz") ? path + ".gz" : "";
    if (found) *found = !real.empty();
    if (real.empty()) return out;
    // gzread passes a file that is not gzip through unchanged, so one loop serves both the plain
    // and the compressed name.
    gzFile f = gzopen(real.c_str(), "rb");
    // A file that exists but fails to open gives empty bytes while *found still says 1.
    if (!f) return out;
    unsigned char buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

void put_gz(const std::string &path, const Bytes &data) {
    gzFile f = gzopen(path.c_str(), "wb");
    // A fatal assertion in a void helper only returns from the helper; the test that called it
    // carries on.
    ASSERT_NE(f, nullptr) << path;
    // Empty data still leaves a valid, empty gzip file behind, because gzclose writes the stream's
    // trailer.
    if (!data.empty()) gzwrite(f, data.data(), (unsigned)data.size());
    gzclose(f);
}

// A file through the data layer ("@" names of the data roots and archives).
Bytes data_file(const std::string &path) {
    Bytes out;
    // The name may be a data-layer "@" name such as "@startgate.qm". A name that does not open
    // gives empty bytes, which the rabbithill test reports per model.
    VFile *vf = vfile_open(path.c_str(), "rb");
    if (!vf) return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = vfile_read(vf, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    vfile_close(vf);
    return out;
}

std::string hex_of(const uint8_t digest[20]) {
    char hex[41];
    // Each call writes two hex digits and a terminator, and the next pair overwrites that
    // terminator. The last pair (k = 19) leaves the final terminator at hex[40], ending a 40-digit
    // string.
    for (int k = 0; k < 20; k++) snprintf(hex + 2 * k, 3, "%02x", digest[k]);
    return hex;
}

std::string digest_hex(const Track &track) {
    char hex[41];
    // The loader's own text form. After an unload it reads as forty '0' characters, which several
    // tests check.
    track_digest_hex(&track, hex);
    return hex;
}

std::string ripemd160_hex(const std::vector<Bytes> &parts) {
    Ripemd160 md;
    ripemd160_init(&md);
    // The parts are hashed as one stream with nothing between them, so only their concatenation
    // counts: {"ab", "c"} hashes the same as {"a", "bc"}.
    for (const Bytes &b : parts) ripemd160_update(&md, b.data(), b.size());
    uint8_t out[20];
    ripemd160_final(&md, out);
    return hex_of(out);
}

std::vector<std::string> lines_of(const Bytes &b) {
    std::vector<std::string> lines;
    std::istringstream in(std::string(b.begin(), b.end()));
    // A trailing newline gives no empty last line, and a last line without a newline is still
    // kept: "a\nb" and "a\nb\n" both give {"a", "b"}.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Bytes joined(const std::vector<std::string> &lines) {
    std::string s;
    // Every line gets a newline, the last one included, so joined(lines_of(x)) adds a final
    // newline if x lacked one.
    for (const std::string &l : lines) s += l + "\n";
    return Bytes(s.begin(), s.end());
}

// One byte changed so that the file still reads: in text the first digit turns into
// another digit (the paths after it stay intact), in binary data the middle byte flips.
void change_a_byte(Bytes *b, int binary) {
    ASSERT_FALSE(b->empty());
    if (binary) {
        (*b)[b->size() / 2] ^= 1;
        return;
    }
    // Only '0' to '8' are bumped, so the character stays a digit ('3' becomes '4'). A '9' is
    // passed over because it would turn into ':'.
    for (uint8_t &c : *b) {
        if (c >= '0' && c <= '8') {
            c++;
            return;
        }
    }
    // Reached only when the text holds no digit from 0 to 8. The failure returns from this helper
    // and fails the calling test.
    FAIL() << "no digit to change";
}

// The data roots as the game sees them: the generated game folder, and a private
// per-user folder so that nothing of the machine's user leaks in.
void point_data_roots() {
    // Created the first time any test calls this and then kept for the rest of the process, so all
    // tests share one per-user folder.
    static std::string home;
    if (home.empty()) home = make_temp_folder();
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    // The reset comes after both variables are set, so the data layer is reset with the new roots
    // already in the environment.
    vfile_reset();
}

const char *listed_title(const char *folder) {
    // A track list with a single entry. Every other folder name gives null, and the tests then
    // expect the title to be the folder exactly as it was passed to the loader.
    return strcmp(folder, "proving") == 0 ? "Proving Ground" : nullptr;
}

// Collects every text the loader passes to the problem hook. SetUp empties it, and loads of good
// folders expect it to stay empty.
std::vector<std::string> g_problems;

class TrackLoad : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        point_data_roots();
        // The shape cache and the list of requested paths are cleared so that nothing recorded by
        // an earlier test reaches this one.
        shape_cache_clear();
        track_clear_requested_paths();
        g_problems.clear();
        // The hook is a lambda with no capture, so it reaches the texts through the global list
        // rather than through the fixture.
        g_track_hooks.problem = [](const char *text) { g_problems.push_back(text); };
        track_ = std::make_unique<Track>();
    }
    void TearDown() override {
        // The track is unloaded while it still exists, then dropped, and the shape cache is
        // cleared after both.
        unload_track(track_.get());
        track_.reset();
        shape_cache_clear();
        TrackTest::TearDown();
    }
    // The smallest folder: binary heights, a texture list, a tile map and a shading file.
    std::string minimal_folder(const char *name) {
        std::string folder = dir_ + "/" + name;
        mkdir(folder.c_str(), 0777);
        // The heights 1000 + 7i + 3j are all positive and rise along both indices. The minimal
        // test relies on this when it checks that the ground at the origin is above zero.
        write_track(folder, 7, 1, [](int i, int j) { return (uint16_t)(1000 + 7 * i + 3 * j); });
        // The tile info and shadow files are removed, and removing a file that was never written
        // does no harm. What remains is the set of files this helper names.
        remove((folder + "/tileinfo").c_str());
        remove((folder + "/shadows.pgm").c_str());
        // A one-line texture list replaces the removed tileinfo. Without either one the checker
        // fails, as the "tileinfo missing, no texturelist" case shows.
        put_file(folder + "/texturelist", "1.0 5 15 ground/dirt.png\n");
        return folder;
    }
    int load(const std::string &folder) {
        // Returns the loader's result, 1 for a track loaded and 0 for a failure.
        return load_track_folder(track_.get(), folder.c_str(), 1);
    }
    int console_mentions(const std::string &text) const {
        // A substring match on any console line, so a case only needs a distinctive piece of the
        // message, such as "/tilemap'".
        for (const std::string &line : console_)
            if (line.find(text) != std::string::npos) return 1;
        return 0;
    }
    std::string console_text() const {
        std::string s;
        for (const std::string &line : console_) s += line + "\n";
        return s;
    }
    std::unique_ptr<Track> track_;
};

TEST_F(TrackLoad, MinimalFolderLoadsWithNoObjectsAndDefaultLighting) {
    std::string folder = minimal_folder("minimal");
    ASSERT_EQ(load(folder), 1) << console_text();
    const Track &tr = *track_;
    EXPECT_EQ(tr.loaded, 1);
    // The failure message lists the console, which shows what the loader complained about.
    EXPECT_TRUE(console_.empty()) << console_text();
    EXPECT_TRUE(g_problems.empty());
    const TrackObjects &o = tr.objects;
    EXPECT_TRUE(o.statues.empty());
    EXPECT_TRUE(o.flaggers.empty());
    EXPECT_EQ(o.start_marshal.billboard, -1);
    EXPECT_EQ(o.finish_marshal.billboard, -1);
    for (const std::vector<int> &cell : o.statue_grid) EXPECT_TRUE(cell.empty());
    EXPECT_TRUE(tr.terrain.decals.empty());
    EXPECT_EQ(tr.timing.checkpoint_count, 0);
    EXPECT_EQ(tr.timing.slot_count, 0);
    // Only the roost particles: each slot owns its own textureless billboard at the origin.
    ASSERT_EQ(o.billboards.size(), 2000u);
    // Two keys per billboard: 2 × 2000 = 4000.
    EXPECT_EQ(o.billboard_keys.size(), 4000u);
    // Billboards read from the folder's own file would begin straight after the 2000 roost slots.
    EXPECT_EQ(tr.first_file_billboard, 2000);
    float ground = terrain_height(&tr.terrain, 0, 0);
    EXPECT_GT(ground, 0);
    for (int k = 0; k < 2000; k++) {
        ASSERT_EQ(tr.roost_billboard[k], k);
        const Billboard &b = o.billboards[(size_t)k];
        ASSERT_EQ(b.texture_name, nullptr);
        ASSERT_EQ(b.height, 1);
        ASSERT_EQ(b.aspect, 1);
        ASSERT_EQ(b.x, 0);
        ASSERT_EQ(b.z, 0);
        // Each roost billboard sits exactly on the terrain height found at the origin.
        ASSERT_EQ(b.y, ground);
    }
    for (uint32_t key : o.billboard_keys) ASSERT_EQ(key, 0u);
    // No lighting file: the defaults unnormalised, no sky, no fog, no flares.
    const Lighting &l = tr.lighting;
    for (int c = 0; c < 3; c++) {
        // All three components stay 1 rather than being scaled to 1/√3. The same vector also
        // reaches the terrain's copy of the light.
        EXPECT_EQ(l.sun_dir[c], 1);
        EXPECT_EQ(l.sun_colour[c], 1);
        EXPECT_EQ(tr.terrain.light.sun_dir[c], 1);
    }
    for (int s = 0; s < SKY_COUNT; s++) EXPECT_EQ(l.sky_name[s], nullptr);
    EXPECT_EQ(l.environment_name, nullptr);
    EXPECT_EQ(l.fog_density, 0);
    EXPECT_TRUE(l.flares.empty());
    // No path containing "sky" was even asked for, since no lighting file names one.
    for (const char *p : track_requested_paths()) EXPECT_EQ(strstr(p, "sky"), nullptr) << p;
    EXPECT_EQ(tr.map_texture, 0);
    // Unlike an unloaded track, a loaded folder with only its terrain files already has a digest
    // that is not all zeros.
    EXPECT_NE(digest_hex(tr), std::string(40, '0'));
}

// Each required file missing or bad: no track, nothing of it left, the reason on the
// console, and the next load of a good folder works.
TEST_F(TrackLoad, TerrainFailureLeavesNothingAndTheNextLoadWorks) {
    struct Case {
        const char *what;
        std::function<void(const std::string &)> spoil;
        const char *message;
    };
    // For a missing file the message ends with the path followed by a quote. For a missing shading
    // file the message names "shading.ppm", while the file actually removed is "shadingx2.ppm".
    const Case cases[] = {
        {"terrain.hf missing", [](const std::string &f) { remove((f + "/terrain.hf").c_str()); },
         "/terrain.hf'"},
        {"terrain.hf garbled", [](const std::string &f) { put_file(f + "/terrain.hf", "hills\n"); },
         "Bad height field parameters"},
        {"terrain.hf samples cut short",
         [](const std::string &f) {
             Bytes b = file_bytes(f + "/terrain.hf");
             // Halving the file keeps the header, so the parameters parse and the failure comes
             // from reading the samples.
             b.resize(b.size() / 2);
             put_file(f + "/terrain.hf", b);
         },
         "Error reading heights"},
        {"tilemap missing", [](const std::string &f) { remove((f + "/tilemap").c_str()); },
         "/tilemap'"},
        {"shading missing", [](const std::string &f) { remove((f + "/shadingx2.ppm").c_str()); },
         "/shading.ppm'"},
        {"shading of the wrong size",
         [](const std::string &f) { put_file(f + "/shadingx2.ppm", ppm_fill(9, 9, 1, 2, 3)); },
         "Bad shading dimensions (9x9)"},
        {"no surface table", [](const std::string &f) { remove((f + "/texturelist").c_str()); },
         "/texturelist'"},
    };
    // The good folder is built once and loaded after each failure, to show that a failed load
    // leaves nothing that spoils the next one.
    std::string good = minimal_folder("good");
    // With the list in place, the good folder's title is still its path, because "good" is not
    // listed.
    g_track_hooks.track_title = listed_title;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The bad folder is rebuilt on every pass because each case spoils it differently. It is
        // removed at the end of the pass.
        std::string bad = minimal_folder("bad");
        c.spoil(bad);
        // The console is cleared so that only this load's message is matched.
        console_.clear();
        ASSERT_EQ(load(bad), 0);
        EXPECT_TRUE(console_mentions(c.message)) << console_text();
        // A failed load must leave the folder, the title, the objects and the heights all empty.
        EXPECT_STREQ(track_->folder, "");
        EXPECT_STREQ(track_->title, "");
        EXPECT_EQ(track_->loaded, 0);
        EXPECT_TRUE(track_->objects.billboards.empty());
        EXPECT_EQ(track_->terrain.heights, nullptr);
        // Unloading twice after a failure must do nothing harmful.
        unload_track(track_.get());
        unload_track(track_.get());
        ASSERT_EQ(load(good), 1) << console_text();
        EXPECT_EQ(track_->objects.billboards.size(), 2000u);
        EXPECT_STREQ(track_->title, good.c_str());
        unload_track(track_.get());
        remove_tree(bad);
    }
}

TEST_F(TrackLoad, UnloadIsSafeWhenNothingIsLoaded) {
    unload_track(track_.get());
    unload_track(track_.get());
    EXPECT_EQ(track_->loaded, 0);
    ASSERT_EQ(load(minimal_folder("after")), 1);
    unload_track(track_.get());
    unload_track(track_.get());
    // An unload returns the digest to all zeros and empties the objects.
    EXPECT_EQ(digest_hex(*track_), std::string(40, '0'));
    EXPECT_TRUE(track_->objects.billboards.empty());
}

TEST_F(TrackLoad, TitleComesFromTheTrackListElseTheFolderName) {
    g_track_hooks.track_title = listed_title;
    // The "@" name goes through the data layer, but the recorded folder is the bare "proving", and
    // the listed title is taken from it.
    ASSERT_EQ(load("@proving"), 1) << console_text();
    EXPECT_STREQ(track_->folder, "proving");
    EXPECT_STREQ(track_->title, "Proving Ground");
    unload_track(track_.get());
    std::string unlisted = minimal_folder("unlisted");
    ASSERT_EQ(load(unlisted), 1);
    // Not on the list, so the title is the path exactly as it was passed to the loader.
    EXPECT_STREQ(track_->title, unlisted.c_str());
    unload_track(track_.get());
    g_track_hooks.track_title = nullptr;
    // With no list hook, even a folder that is listed under its name takes that bare name as its
    // title.
    ASSERT_EQ(load("proving"), 1);
    EXPECT_STREQ(track_->title, "proving");
}

// A folder with every file kind, statue models in the folder itself.
class TrackDigest : public TrackLoad {
  protected:
    void SetUp() override {
        TrackLoad::SetUp();
        folder_ = minimal_folder("full");
        const std::string &f = folder_;
        put_file(f + "/tileinfo", tileinfo_text(2));
        // The heights still come from the binary terrain.hf. This file is there only so that its
        // bytes feed the digest.
        put_file(f + "/terrain.png", "not read: the heights are binary");
        // A 128 × 128 map with every tile set to 1, stored only as "tilemap.gz", so the loader
        // must read the compressed form.
        Bytes tiles((size_t)128 * 128, 1);
        put_gz(f + "/tilemap.gz", tiles);
        remove((f + "/tilemap").c_str());
        put_file(f + "/timing_gates", "checkpoints:\n"
                                      "30 [100 0 100] [1 0 0]\n"
                                      "30 [200 0 100] [1 0 0]\n"
                                      "firstlap:\n0 1\nnormallap:\n0 1\n");
        put_file(f + "/model_a.qm", "model a bytes");
        put_file(f + "/model_b.qm", "model b bytes");
        // The models are given by absolute path. The third statue has no model, and the fourth
        // reuses model_a, which tests that a model is counted only once.
        put_file(f + "/statues", "[100 0 120] 0.5 " + f + "/model_a.qm null null\n" +
                                     "[120 0 120] 0.5 " + f + "/model_b.qm null null\n" +
                                     "[140 0 120] 0.5 null null null\n" + "[160 0 120] 0.5 " + f +
                                     "/model_a.qm null null\n");
        put_file(f + "/board.png", "billboard picture");
        put_file(f + "/billboards", "[50 1 50] 3 4 " + f + "/board.png\n");
        put_file(f + "/lighting", "sun_vector [ 1 2 3 ]\nfog [ 0.5 0.5 0.5 ] 0.01\n");
        // Three flagger records in three different layouts. The digest test expects exactly one
        // flagger from them.
        put_file(f + "/flaggers", "[10 0 10] [20 0 10] 7 1 3 a.png b.png c.png d.png e.png\n"
                                  "[30 0 30] 7 1 f1.png f2.png f3.png f4.png\n"
                                  "[40 0 40] 7 1 0 1 -1 -1 idle.png alert.png\n");
        put_file(f + "/decals", "[60 60] 0.5 2 1 decal.png\n");
    }
    // The digest worked out here: the surface files, the timing gates, the statues and
    // each distinct statue model in statue order.
    std::string expected(int feed_shared_model_twice = 0) const {
        // The order matters because ripemd160_hex hashes one stream. The files come first, then
        // the models in the order the statues first use them.
        std::vector<Bytes> parts;
        for (const char *name : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
                                 "timing_gates", "statues", "model_a.qm", "model_b.qm"})
            parts.push_back(unpacked(folder_ + "/" + name));
        // Feeding model_a a second time gives a different digest. The digest test uses this to
        // show that the loader hashes a repeated model only once.
        if (feed_shared_model_twice) parts.push_back(unpacked(folder_ + "/model_a.qm"));
        return ripemd160_hex(parts);
    }
    std::string folder_;
};

TEST_F(TrackDigest, DigestIsTheSurfaceFilesThenGatesStatuesAndEachModelOnce) {
    ASSERT_EQ(load(folder_), 1) << console_text();
    // The folder is read whole: timing on, every object present.
    EXPECT_EQ(track_->timing.checkpoint_count, 2);
    EXPECT_EQ(track_->objects.statues.size(), 4u);
    // 2000 roost slots, three more that the file notes as marshals, and the one billboard from the
    // file.
    EXPECT_EQ(track_->objects.billboards.size(), 2000u + 3 + 1); // roost, marshals, file
    EXPECT_EQ(track_->objects.flaggers.size(), 1u);
    EXPECT_EQ(track_->terrain.decals.size(), 1u);
    // The message after << is built only when the check fails, which is when g_problems has an
    // entry to show.
    EXPECT_TRUE(g_problems.empty()) << g_problems[0];
    EXPECT_EQ(digest_hex(*track_), expected());
    EXPECT_NE(digest_hex(*track_), expected(1));
    // The same folder gives the same digest again.
    std::string first = digest_hex(*track_);
    unload_track(track_.get());
    ASSERT_EQ(load(folder_), 1);
    EXPECT_EQ(digest_hex(*track_), first);
}

TEST_F(TrackDigest, OnlyTheRacingSurfaceFilesChangeTheDigest) {
    struct Case {
        const char *file;
        // binary chooses which way change_a_byte alters the file, and in_digest says whether the
        // change must move the digest.
        int binary;
        int in_digest;
    };
    const Case cases[] = {
        {"terrain.hf", 1, 1}, {"terrain.png", 1, 1},  {"texturelist", 0, 1},   {"tilemap", 1, 1},
        {"tileinfo", 0, 1},   {"timing_gates", 0, 1}, {"statues", 0, 1},       {"model_a.qm", 1, 1},
        {"model_b.qm", 1, 1}, {"billboards", 0, 0},   {"lighting", 0, 0},      {"flaggers", 0, 0},
        {"decals", 0, 0},     {"board.png", 1, 0},    {"shadingx2.ppm", 1, 0},
    };
    ASSERT_EQ(load(folder_), 1) << console_text();
    std::string base = digest_hex(*track_);
    unload_track(track_.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = folder_ + "/" + c.file;
        // Every file except the tilemap exists in plain form. The tilemap exists only as ".gz".
        int plain = exists(path);
        // The raw bytes on disk, still compressed for the ".gz" file, are kept so the file can be
        // put back exactly as it was.
        Bytes original = plain ? file_bytes(path) : file_bytes(path + ".gz");
        Bytes changed = unpacked(path);
        change_a_byte(&changed, c.binary);
        // The changed contents are written back in the file's own form, plain or gzip.
        if (plain)
            put_file(path, changed);
        else
            put_gz(path + ".gz", changed);
        ASSERT_EQ(load(folder_), 1) << console_text();
        // The digest moves for exactly the files marked in_digest, for example tilemap yes and
        // decals no.
        EXPECT_EQ(digest_hex(*track_) != base, c.in_digest == 1);
        // Whether or not the digest moved, it still equals the hash worked out from the current
        // files.
        EXPECT_EQ(digest_hex(*track_), expected());
        unload_track(track_.get());
        put_file(plain ? path : path + ".gz", original);
    }
    ASSERT_EQ(load(folder_), 1);
    // With every file restored, the first digest comes back.
    EXPECT_EQ(digest_hex(*track_), base);
}

TEST_F(TrackLoad, RabbithillLoadsAgainTheSameAfterUnload) {
    ASSERT_EQ(load("rabbithill"), 1) << console_text();
    EXPECT_TRUE(console_.empty()) << console_text();
    EXPECT_TRUE(g_problems.empty()) << g_problems[0];
    const Track &tr = *track_;
    std::string digest = digest_hex(tr);
    size_t billboards = tr.objects.billboards.size(), statues = tr.objects.statues.size();
    size_t flaggers = tr.objects.flaggers.size(), decals = tr.terrain.decals.size();
    int gates = tr.timing.checkpoint_count, slots = tr.timing.slot_count;
    EXPECT_GT(billboards, 2000u);
    // The first `slots` statues are the start gates, so a track with statues of its own has more
    // statues than slots.
    EXPECT_GT(statues, (size_t)slots);
    EXPECT_EQ(tr.first_file_statue, slots); // the start gates, then the file's statues
    EXPECT_GT(flaggers, 0u);
    EXPECT_GT(gates, 0);
    // The marshal billboards come after the 2000 roost slots.
    EXPECT_GE(tr.objects.start_marshal.billboard, 2000);
    EXPECT_GE(tr.objects.finish_marshal.billboard, 2000);

    // The digest worked out from the files: the start gates come first among the statues,
    // so their model is the first one fed.
    std::string dir = game_dir + "/rabbithill/";
    std::vector<Bytes> parts;
    for (const char *name : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
                             "timing_gates", "statues"})
        parts.push_back(unpacked(dir + name));
    std::vector<std::string> models;
    // The start gate model is named through the data layer and is fed first because the gates come
    // first among the statues.
    if (slots > 0) models.push_back("@startgate.qm");
    for (const std::string &line : lines_of(unpacked(dir + "statues"))) {
        std::istringstream in(line);
        std::string word, model;
        // The model is the fifth word. In "[100 0 120] 0.5 m.qm ..." the words are "[100", "0",
        // "120]", "0.5" and "m.qm".
        for (int k = 0; k < 5 && in >> word; k++) model = word;
        int seen = 0;
        for (const std::string &m : models) seen |= m == model;
        // Each model is kept once, in the order of its first use, and "null" means the statue has
        // no model.
        if (!seen && model != "null") models.push_back(model);
    }
    // At least the start gate and one model named in the file.
    ASSERT_GE(models.size(), 2u);
    for (const std::string &m : models) {
        // The names may be "@" names, so the data layer reads them rather than the plain file
        // reader.
        parts.push_back(data_file(m));
        EXPECT_FALSE(parts.back().empty()) << m;
    }
    EXPECT_EQ(digest, ripemd160_hex(parts));

    unload_track(track_.get());
    // tr still refers to *track_, so these checks see the same object after it is unloaded.
    EXPECT_EQ(tr.loaded, 0);
    EXPECT_TRUE(tr.objects.billboards.empty());
    EXPECT_TRUE(tr.objects.statues.empty());
    EXPECT_TRUE(tr.objects.flaggers.empty());
    EXPECT_TRUE(tr.terrain.decals.empty());
    EXPECT_EQ(tr.timing.checkpoint_count, 0);
    EXPECT_EQ(digest_hex(tr), std::string(40, '0'));

    // Loading the "@" form of the name must rebuild the very same track.
    ASSERT_EQ(load("@rabbithill"), 1) << console_text();
    EXPECT_EQ(digest_hex(tr), digest);
    EXPECT_EQ(tr.objects.billboards.size(), billboards);
    EXPECT_EQ(tr.objects.statues.size(), statues);
    EXPECT_EQ(tr.objects.flaggers.size(), flaggers);
    EXPECT_EQ(tr.terrain.decals.size(), decals);
    EXPECT_EQ(tr.timing.checkpoint_count, gates);
    EXPECT_EQ(tr.timing.slot_count, slots);
}

// ---- the track checker ----

struct Outcome {
    int exit_code = -1; // the exit status; -1 when killed by a signal or not run
    // The number of the signal that ended the tool, or 0 if it exited normally.
    int signal = 0;
    // out is the tool's standard output; err is what it wrote to standard error.
    std::string out, err;
};

// Runs "skarvex-track check target" with the data roots of this process.
Outcome run_check(const std::string &target, const std::string &scratch) {
    Outcome r;
    std::string err_file = scratch + "/check.stderr";
    // "exec" replaces the shell with the tool, so pclose reports the tool's own exit or signal.
    // Standard error goes to a file, leaving the pipe with standard output only.
    std::string cmd = "exec " + track_tool + " check '" + target + "' 2>'" + err_file + "'";
    FILE *p = popen(cmd.c_str(), "r");
    // If popen fails, exit_code stays -1.
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the tool to end and returns its status.
    int status = pclose(p);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    Bytes err = file_bytes(err_file);
    r.err.assign(err.begin(), err.end());
    // The file is removed so that the next run reads only its own errors.
    remove(err_file.c_str());
    return r;
}

std::vector<std::string> folder_names(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    // Sorted so that tests visit names in a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TrackLoad, CheckPassesEveryGeneratedTrack) {
    int tracks = 0;
    for (const std::string &name : folder_names(game_dir)) {
        std::string folder = game_dir + "/" + name;
        // Only entries holding terrain.hf, plain or compressed, count as tracks.
        if (!exists(folder + "/terrain.hf") && !exists(folder + "/terrain.hf.gz")) continue;
        tracks++;
        // The tool must accept a full path and a bare name found under the data roots alike.
        for (const std::string &target : {folder, name}) {
            SCOPED_TRACE(target);
            Outcome r = run_check(target, dir_);
            EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find("check:    ok"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("digest:   "), std::string::npos) << r.out;
        }
        // The tool's digest is the loader's.
        ASSERT_EQ(load(folder), 1);
        Outcome r = run_check(folder, dir_);
        EXPECT_NE(r.out.find("digest:   " + digest_hex(*track_)), std::string::npos) << r.out;
        unload_track(track_.get());
    }
    // At least three tracks, since the three raced tracks below must exist.
    EXPECT_GE(tracks, 3);
    for (const char *raced : {"rabbithill", "saltdunes", "ironbowl"}) {
        Outcome r = run_check(game_dir + "/" + raced, dir_);
        EXPECT_NE(r.out.find("timing:   enabled"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("40 start slots"), std::string::npos) << r.out;
    }
    Outcome pg = run_check(game_dir + "/proving", dir_);
    // proving has no timing, unlike the three raced tracks.
    EXPECT_NE(pg.out.find("timing:   disabled"), std::string::npos) << pg.out;
}

// A copy of rabbithill in which every file links to the generated one, so that a case
// only writes the file it spoils.
std::string link_copy(const std::string &from, const std::string &to) {
    // Each case removes the copy afterwards, so the folder is made afresh each time.
    mkdir(to.c_str(), 0777);
    for (const std::string &name : folder_names(from))
        if (symlink((from + "/" + name).c_str(), (to + "/" + name).c_str()) != 0) return "";
    return to;
}

// Replaces a file (plain or ".gz") by plain contents.
void replace_file(const std::string &folder, const char *name, const Bytes &data) {
    // Removing a link removes only the link, so the generated file stays untouched. The ".gz"
    // sibling goes too, leaving just the new plain file under that name.
    remove((folder + "/" + name).c_str());
    remove((folder + "/" + name + ".gz").c_str());
    put_file(folder + "/" + name, data);
}

// The middle line of a text file replaced by a record that does not parse.
std::function<void(const std::string &)> bad_middle_record(const char *name, const char *record) {
    // name and record are string literals, so the captured pointers stay valid for as long as the
    // lambda lives.
    return [name, record](const std::string &f) {
        std::vector<std::string> lines = lines_of(unpacked(f + "/" + name));
        ASSERT_GE(lines.size(), 5u);
        // With five lines the record lands at index 2, and with six at index 3.
        lines[lines.size() / 2] = record;
        replace_file(f, name, joined(lines));
    };
}

TEST_F(TrackLoad, CheckNamesEachPlantedFault) {
    struct Case {
        const char *what;
        std::function<void(const std::string &)> spoil;
        const char *expect; // in stderr
    };
    auto drop = [](const char *name) {
        return [name](const std::string &f) {
            remove((f + "/" + name).c_str());
            remove((f + "/" + name + ".gz").c_str());
        };
    };
    // The halved contents are the decompressed bytes, so a compressed source is written back as a
    // plain file half its unpacked length.
    auto truncate = [](const char *name) {
        return [name](const std::string &f) {
            Bytes b = unpacked(f + "/" + name);
            b.resize(b.size() / 2);
            replace_file(f, name, b);
        };
    };
    auto garble = [](const char *name) {
        return [name](const std::string &f) {
            Bytes b = unpacked(f + "/" + name);
            // At most the first 64 bytes are replaced with '#' to ')' in turn. For example, byte 8
            // becomes '$', and the length does not change.
            for (size_t k = 0; k < b.size() && k < 64; k++) b[k] = (uint8_t)('#' + k % 7);
            replace_file(f, name, b);
        };
    };
    // Some cases expect only the file's name in the message. Parse errors expect "name: record".
    const Case cases[] = {
        {"terrain.hf missing", drop("terrain.hf"), "terrain.hf"},
        {"terrain.hf truncated", truncate("terrain.hf"), "Error reading heights"},
        {"terrain.hf garbled", garble("terrain.hf"), "Bad height field parameters"},
        {"tilemap missing", drop("tilemap"), "tilemap"},
        {"tilemap truncated", truncate("tilemap"), "tilemap"},
        {"shading missing", drop("shadingx2.ppm"), "shading.ppm"},
        {"shading truncated", truncate("shadingx2.ppm"), "Error reading shading"},
        {"shadows garbled", garble("shadows.pgm"), "Error reading shadows"},
        {"tileinfo missing, no texturelist", drop("tileinfo"), "texturelist"},
        {"billboards bad record", bad_middle_record("billboards", "[1 2 three] 3 4 x.png"),
         "billboards: record"},
        {"statues bad record", bad_middle_record("statues", "[1 2 3] angle m.qm t.ppm s.shp"),
         "statues: record"},
        {"flaggers bad record", bad_middle_record("flaggers", "[1 2 3] 7 1 9 x -1 -1 a b"),
         "flaggers: record"},
        {"decals bad record", bad_middle_record("decals", "[1 2] 0.5 big 1 d.png"),
         "decals: record"},
        {"lighting misspelt keyword",
         [](const std::string &f) {
             // "sun_vectr" is the misspelt keyword. The second line is left as it would otherwise
             // read.
             replace_file(f, "lighting", joined({"sun_vectr [ 1 1 1 ]", "ambient [ 1 1 1 ]"}));
         },
         "lighting: Unknown identifier 'sun_vectr'"},
        {"timing_gates without firstlap",
         [](const std::string &f) {
             std::vector<std::string> lines = lines_of(unpacked(f + "/timing_gates")), kept;
             for (size_t k = 0; k < lines.size(); k++) {
                 if (lines[k] == "firstlap:") {
                     // This steps past the list line after "firstlap:", and the loop's own
                     // increment then moves on to the next line.
                     k++; // and its list
                     continue;
                 }
                 kept.push_back(lines[k]);
             }
             // Proves the file really had a "firstlap:" section to drop.
             ASSERT_LT(kept.size(), lines.size());
             replace_file(f, "timing_gates", joined(kept));
         },
         "timing_gates"},
    };
    std::string source = game_dir + "/rabbithill";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh set of links at the same path, so no earlier spoiling carries
        // over.
        std::string copy = link_copy(source, dir_ + "/broken");
        ASSERT_FALSE(copy.empty());
        c.spoil(copy);
        Outcome r = run_check(copy, dir_);
        // A crash would show as a signal here instead of an exit code.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
        // The verdict goes to standard output while the reason for it goes to standard error.
        EXPECT_NE(r.out.find("check:    FAILED"), std::string::npos) << r.out;
        remove_tree(copy);
    }
}

} // namespace
