// The ".braap" search and reader and the sound table reader: the search chain in a fixture
// folder, each line form, each table fault with its message, recordings read from files.
#include "data_fixture.h"
#include "audio/engine_sound.h"
#include "data/vfile.h"
#include "race/race_hooks.h"

#include <map>

namespace {

std::vector<std::string> g_posted;

class BraapTest : public DataFolders {
  protected:
    void SetUp() override {
        DataFolders::SetUp();
        g_posted.clear();
        g_race_hooks.post = [](const char *text) { g_posted.push_back(text); };
    }
    void TearDown() override {
        g_race_hooks.post = nullptr;
        DataFolders::TearDown();
    }
    // Writes files into the installation folder and rebuilds the index.
    void install(const std::string &rel, const std::string &text) {
        write_file(install_ + rel, text);
        vfile_reset();
    }
};

void braap_text(const std::string &text, SoundDefinition *def) {
    VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
    braap_read(vf, def);
    vfile_close(vf);
}

TEST_F(BraapTest, SearchDropsDashSuffixesThenFallsBackToTheClassDefault) {
    install("yz250f.braap", "minrpm 1111\n");
    install("default250f.braap", "minrpm 2222\n");
    install("default125.braap", "minrpm 3333\n");
    install("my-paints/yz.braap", "minrpm 4444\n");
    struct Case {
        const char *graphics, *sound_class, *found;
        float min_rpm;
    } cases[] = {
        {"@yz250f-alt1.png", "250f", "@yz250f.braap", 1111},
        {"@yz250f-alt1-b.png", "250f", "@yz250f.braap", 1111},
        {"@yz250f.png", "250f", "@yz250f.braap", 1111},
        {"@kx250f-alt1.png", "250f", "@default250f.braap", 2222},
        {"@cr125.png", "50", "", 1000}, // no default50 in this folder: the built-in stays
        {"@cr125.png", "125", "@default125.braap", 3333},
        {"@my-paints/yz.png", "250f", "@my-paints/yz.braap", 4444},
        // The folder's "-" is not a suffix of the name.
        {"@my-paints/kx.png", "450f", "", 1000},
        {"@noext", "125", "@default125.braap", 3333},
        {"", "250f", "@default250f.braap", 2222},
        {"@rm250f.png", "unknown", "", 1000},
    };
    for (const Case &c : cases) {
        SoundDefinition def = *builtin_sound_definition(c.sound_class);
        EXPECT_EQ(braap_find_and_read(c.graphics, c.sound_class, &def), c.found) << c.graphics;
        EXPECT_EQ(def.min_rpm, c.min_rpm) << c.graphics;
    }
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(BraapTest, EachLineForm) {
    SoundDefinition def = *builtin_sound_definition("450f");
    braap_text("# only comments\n  minrpm 5\n", &def);
    for (const PipeTap &t : def.taps) EXPECT_EQ(t.gain, 0.0f); // no pipe line: no resonance
    EXPECT_EQ(def.min_rpm, 1000.0f); // the line does not start with the word

    braap_text("pipe 3\nminrpm 1500 # idle\nlowtorque -7\nhightorque 30.5\n"
               "bias 0 50 -50\nscale\n",
               &def);
    SoundDefinition expect = def;
    pipe_setup(&expect, 3, 0.918f, -0.85f, 0, 15);
    for (int k = 0; k < ENGINE_TAPS; k++) {
        EXPECT_EQ(def.taps[k].delay, expect.taps[k].delay);
        EXPECT_EQ(def.taps[k].gain, expect.taps[k].gain);
    }
    EXPECT_EQ(def.min_rpm, 1500.0f);
    EXPECT_EQ(def.low_torque, -7.0f);
    EXPECT_EQ(def.high_torque, 30.5f);
    ASSERT_EQ(def.bias_count, 3);
    EXPECT_EQ(def.bias[1], 50.0f);
    EXPECT_EQ(def.bias[2], -50.0f);
    ASSERT_EQ(def.scale_count, 1);
    EXPECT_EQ(def.scale[0], 1.0f);

    // Numbers past the hundredth are dropped; a word that only starts with "bias" is not it;
    // a non-finite number is refused.
    std::string many = "bias";
    for (int k = 0; k < 150; k++) many += " " + std::to_string(k);
    braap_text(many + "\nbiased 7\nscale 2 0.5 x 9\nminrpm nan\n", &def);
    EXPECT_EQ(def.bias_count, ENGINE_LIST_MAX);
    EXPECT_EQ(def.bias[99], 99.0f);
    ASSERT_EQ(def.scale_count, 2);
    EXPECT_EQ(def.scale[1], 0.5f);
    EXPECT_EQ(def.min_rpm, 1500.0f);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(BraapTest, PipeSetUpFromLengths) {
    SoundDefinition def = *builtin_sound_definition("450f");
    // 2 x 5 ft at 1140.63 ft/s is 386.6 samples; the last tap is 0.918 ft shorter.
    EXPECT_EQ(def.taps[0].delay, 386);
    EXPECT_EQ(def.taps[15].delay, 315);
    EXPECT_FLOAT_EQ(def.taps[7].gain, -0.85f / 16);
    // A range of taps keeps the others; a single tap sits at the full length.
    pipe_setup(&def, 2, 1, 0.5f, 4, 4);
    EXPECT_EQ(def.taps[4].delay, 154);
    EXPECT_EQ(def.taps[4].gain, 0.5f);
    EXPECT_EQ(def.taps[5].delay, builtin_sound_definition("450f")->taps[5].delay);
    // Delays stay inside the ring and never read the sample being written; the tap range
    // is clamped (last before first gives one tap).
    pipe_setup(&def, 1e9f, 1e9f, 1, 0, 0);
    EXPECT_EQ(def.taps[0].delay, 32767);
    pipe_setup(&def, -3, 0, 1, 20, 2);
    EXPECT_EQ(def.taps[15].delay, 1);
    EXPECT_EQ(def.taps[15].gain, 1.0f);
    pipe_setup(&def, 0, 0, 1, -4, -1);
    EXPECT_EQ(def.taps[0].delay, 1);
}

// Recordings served from memory by path.
std::map<std::string, std::vector<float>> g_recordings;
const std::vector<float> *memory_recording(const char *path, void *) {
    auto found = g_recordings.find(path);
    return found == g_recordings.end() ? nullptr : &found->second;
}

TEST_F(BraapTest, TableFaultsAreRefusedWithTheEntrysMessage) {
    g_recordings["a.raw"] = std::vector<float>(400, 0.25f);
    g_recordings["empty.raw"] = {};
    g_recordings["huge.raw"] = std::vector<float>((size_t)SOUND_MAX_SAMPLES + 1, 0.0f);
    g_recordings["max.raw"] = std::vector<float>((size_t)SOUND_MAX_SAMPLES, 0.0f);
    struct Case {
        const char *text;
        int ok;
        const char *message; // the one message expected, or "" for none
    } cases[] = {
        {"SOUNDTABLE 1 2 1000 0 1 -1 4 a.raw 3 -3 9 -1 4 a.raw", 1, ""},
        {"SOUNDTABLE 1 1 0 0 -1 1 max.raw", 1, ""},
        {"SOUNDTABLE 1 1 0 0 x -1 1 a.raw", 0, "(0, 0) Bad remap entry"},
        {"SOUNDTABLE 1 2 0 0 1 -1 1 a.raw -1 2", 0, "(0, 1) Error reading ''"},
        {"SOUNDTABLE 2 1 0 500 0 -1 1 a.raw -1 1 gone.raw", 0, "(1, 0) Error reading 'gone.raw'"},
        {"SOUNDTABLE 1 1 0 0 -1 1 empty.raw", 0, "(0, 0) Error reading 'empty.raw'"},
        {"SOUNDTABLE 1 1 0 0 -1 1 huge.raw", 0, "(0, 0) Error reading 'huge.raw'"},
        {"SOUNDTABLE 1 1 0 0 -1 0 a.raw", 0, "(0, 0) Error reading 'a.raw'"},
        {"SOUNDTABLE 1 1 0 0 -1 0.5 a.raw", 0, "(0, 0) Error reading 'a.raw'"},
        {"SOUNDTABLE 1 1 0 0 -1 -2 a.raw", 0, "(0, 0) Error reading 'a.raw'"},
        // Header faults carry no message of their own.
        {"SOUNDTABLE 0 1 0 -1 1 a.raw", 0, ""},
        {"SOUNDTABLE 1 -1 0 0 -1 1 a.raw", 0, ""},
        {"SOUNDTABLE 65 1", 0, ""},
        {"SOUNDTABLE 2 1 1000 1000 0 -1 1 a.raw -1 1 a.raw", 0, ""},
        {"SOUNDTABLE 1 2 0 1 0.5 -1 1 a.raw -1 1 a.raw", 0, ""},
        {"SOUNDTABLE 1 2 0 0", 0, ""},
        {"SOUNDTABEL 1 1 0 0 -1 1 a.raw", 0, ""},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        g_posted.clear();
        SoundTable t;
        std::string text = c.text;
        VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
        EXPECT_EQ(sound_table_read(vf, "t", &t, memory_recording, nullptr), c.ok) << c.text;
        vfile_close(vf);
        if (*c.message) {
            ASSERT_EQ(g_posted.size(), 1u) << c.text;
            EXPECT_EQ(g_posted[0], c.message);
        } else {
            EXPECT_TRUE(g_posted.empty()) << c.text << ": " << g_posted[0];
        }
    }
    // Remap values become their non-negative remainders.
    SoundTable t;
    std::string text = cases[0].text;
    VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
    ASSERT_TRUE(sound_table_read(vf, "t", &t, memory_recording, nullptr));
    vfile_close(vf);
    EXPECT_TRUE(t.entries[0].remap.empty());
    EXPECT_EQ(t.entries[1].remap, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(t.entries[1].column, 1.0f);
    EXPECT_EQ(t.entries[1].row, 1000.0f);
    // A remap list longer than the cap is refused.
    std::string list = "SOUNDTABLE 1 1 0 0";
    for (int k = 0; k <= SOUND_REMAP_MAX; k++) list += " 1";
    list += " -1 2 a.raw";
    g_posted.clear();
    vf = vfile_open_memory(list.data(), list.size(), 0);
    EXPECT_FALSE(sound_table_read(vf, "t", &t, memory_recording, nullptr));
    vfile_close(vf);
    EXPECT_EQ(g_posted, std::vector<std::string>{"(0, 0) Bad remap entry"});
}

TEST_F(BraapTest, TablesAndRecordingsFromFiles) {
    // 3 samples and a trailing odd byte: 0x4000, -0x8000, 1.
    install("snd/one.raw", std::string("\x00\x40\x00\x80\x01\x00\x7f", 7));
    install("snd/good.tbl", "SOUNDTABLE 1 1\n0\n0\n-1 1 @snd/one.raw\n");
    install("snd/bad.tbl", "SOUNDTABLE 1 1\n0\n0\n-1 1 @snd/none.raw\n");
    install("bike.braap", "soundtable @snd/good.tbl\nsoundtable   @snd/bad.tbl  \n");
    SoundDefinition def = *builtin_sound_definition("125");
    EXPECT_EQ(braap_find_and_read("@bike.png", "125", &def), "@bike.braap");
    ASSERT_TRUE(def.table);
    EXPECT_EQ(def.table->name, "@snd/good.tbl"); // the bad table left the good one in use
    const SoundEntry &e = def.table->entries[0];
    ASSERT_EQ(e.count, 3);
    EXPECT_EQ(e.samples[0], 0.5f);
    EXPECT_EQ(e.samples[1], -1.0f);
    EXPECT_EQ(e.samples[2], 1.0f / 32768);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"(0, 0) Error reading '@snd/none.raw'",
                                                  "Error reading '@snd/bad.tbl'"}));
    // A table already loaded is reused by its name, as is a built-in one.
    EXPECT_EQ(sound_table_get("@snd/good.tbl"), def.table);
    install("other.braap", "soundtable default_two_stroke\n");
    EXPECT_EQ(braap_find_and_read("@other.png", "450f", &def), "@other.braap");
    EXPECT_EQ(def.table, builtin_sound_definition("125")->table);
}

} // namespace
