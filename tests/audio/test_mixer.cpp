// The software mixer: level table and levels, the voice budget, stepping and looping,
// output clamps, writes, resampling, and the readback and null drivers around it.
#include "audio/audio.h"
#include "audio/audio_driver.h"
#include "audio/mixer.h"
#include "audio/voice.h"
#include "platform/log.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sample 161 is 33 above silence: through level L it adds exactly L.
const unsigned char ADDS_LEVEL = 161;

// Owns one mixer and every voice made through voice(). The destructor stops and frees each tracked
// voice before releasing the mixer they were created against. Voices made directly with
// mix_voice_create are not freed here unless pushed onto voices.
struct TestMixer {
    Mixer m;
    std::vector<MixVoice *> voices;
    // mixer_init takes max_frames before budget, the reverse of this constructor's order. A budget
    // of 16 is the count of voices heard per channel in the budget tests. The 4096 default is the
    // largest frame count a single accumulate call gets in these tests.
    TestMixer(int rate, int channels, int bits, int budget = 16, int max_frames = 4096) {
        mixer_init(&m, rate, channels, bits, max_frames, budget);
    }
    ~TestMixer() {
        for (MixVoice *v : voices) {
            mix_voice_stop(&m, v);
            mix_voice_free(v);
        }
        mixer_release(&m);
    }
    // loop defaults to on, and a source_rate of 0 keeps the bytes as given. A failed create
    // returns nullptr without tracking it, so the destructor never stops or frees a null voice.
    MixVoice *voice(const std::vector<unsigned char> &bytes, int loop = 1, int source_rate = 0) {
        MixVoice *v = mix_voice_create(&m, (int)bytes.size(), bytes.data(), source_rate);
        if (!v) return nullptr;
        mix_voice_set_loop(&m, v, loop);
        voices.push_back(v);
        return v;
    }
    // The accumulator is interleaved by channel: channel c of frame f sits at f * channels + c.
    // right() only means something on a stereo mixer.
    int left(int frame) const { return m.acc[frame * m.channels]; }
    int right(int frame) const { return m.acc[frame * m.channels + 1]; }
};

// The volume whose mono level is exactly level.
int volume_for_mono_level(int level) {
    // Rounds level * 2^26 / 65535 up. For example, level 15 gives 1006632960 / 65535 = 15360.23,
    // which becomes 15361. For levels up to 31 the sum stays below 2^31, so the cast to int keeps
    // it whole.
    return (int)(((long long)level << 26) + 65534) / 65535;
}

// At level 31 the extremes are 122 and -123, and the bytes 127, 128 and 129 all give 0. Level 15
// on ADDS_LEVEL gives exactly 15, which is what the other tests sum up. Level 0 silences every
// byte.
TEST(MixerLevels, TableOfSampleValues) {
    struct Case {
        int level, sample, value;
    } cases[] = {
        {31, 255, 122}, {31, 0, -123},        {31, 1, -122}, {31, 128, 0}, {31, 129, 0},
        {31, 127, 0},   {16, 255, 63},        {16, 0, -63},  {1, 255, 3},  {1, 0, -3},
        {1, 130, 0},    {15, ADDS_LEVEL, 15}, {0, 255, 0},
    };
    // Each case is checked directly. The loop after it requires byte 128+d and byte 128-d to give
    // opposite values at every nonzero level, so byte 0 is the only unmatched step.
    for (const Case &c : cases)
        EXPECT_EQ(mixer_level_value(c.level, c.sample), c.value)
            << "level " << c.level << " sample " << c.sample;
    // The table is odd around silence apart from the extra step of sample 0.
    for (int level = 1; level < 32; level++)
        for (int d = 1; d < 128; d++)
            ASSERT_EQ(mixer_level_value(level, 128 + d), -mixer_level_value(level, 128 - d));
}

// A centred stereo voice at full volume gets 15 per side, and a fully panned one gets 31 on one
// side and 0 on the other. Volume and pan outside their ranges act as their nearest end, so 99999
// acts as full and 1 << 30 as full right. A mono mixer ignores pan and gives 31 at full volume;
// any negative volume gives 0.
TEST(MixerLevels, VolumeAndPanGiveLevelsClampedToTheirRanges) {
    struct Case {
        int channels, volume, pan, left, right;
    } cases[] = {
        {2, 32767, 0, 15, 15},
        {2, 32767, -32768, 31, 0},
        {2, 32767, 32767, 0, 31},
        {2, 0, 0, 0, 0},
        {2, 16384, -32768, 15, 0},
        {2, 99999, -99999, 31, 0},
        {2, -5, 0, 0, 0},
        {2, 32767, 1 << 30, 0, 31},
        {2, 1 << 30, 1 << 30, 0, 31},
        {1, 32767, 32767, 31, 0},
        {1, 32767, 0, 31, 0},
        {1, 16384, -32768, 15, 0},
        {1, -2147483647 - 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // A fresh mixer per case, so the lists of one case never hold the voice of another.
        TestMixer t(22050, c.channels, 8);
        // One silent byte is enough, since the levels depend only on volume and pan.
        MixVoice *v = t.voice({128});
        mix_voice_play(&t.m, v);
        mix_voice_set_volume(&t.m, v, c.volume);
        mix_voice_set_pan(&t.m, v, c.pan);
        EXPECT_EQ(v->level[0], c.left) << c.channels << " " << c.volume << " " << c.pan;
        if (c.channels == 2) {
            EXPECT_EQ(v->level[1], c.right) << c.volume << " " << c.pan;
        }
        // The voice sits in the list of its level on every channel.
        for (int ch = 0; ch < c.channels; ch++) {
            // Walks the level's list through next[ch] and counts v. Exactly one hit means the
            // voice is neither missing from the list nor linked into it twice.
            int found = 0;
            for (MixVoice *w = t.m.lists[ch][v->level[ch]]; w; w = w->next[ch]) found += w == v;
            EXPECT_EQ(found, 1);
        }
    }
}

// The rate is held to the range 1 through MIXER_MAX_RATE, and any nonzero loop argument, -5
// included, turns looping on.
TEST(MixerLevels, RateAndLoopArgumentsAreClamped) {
    struct Case {
        int hz, rate;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {44100, 44100}, {2147483647, MIXER_MAX_RATE}};
    for (const Case &c : cases) {
        TestMixer t(22050, 2, 8);
        MixVoice *v = t.voice(std::vector<unsigned char>(100, 128));
        mix_voice_set_rate(&t.m, v, c.hz);
        EXPECT_EQ(v->rate, c.rate) << c.hz;
        mix_voice_set_loop(&t.m, v, c.hz);
        EXPECT_EQ(v->looping, c.hz != 0) << c.hz;
    }
    // The slowest voice still creeps on: one byte per 22050 output samples.
    TestMixer t(22050, 1, 8);
    MixVoice *v = t.voice(std::vector<unsigned char>(100, 128));
    mix_voice_set_rate(&t.m, v, 0);
    mix_voice_play(&t.m, v);
    // At 1 Hz, 11 × 4410 = 48510 output samples at 22050 Hz last 2.2 s, which moves the voice 2
    // bytes.
    for (int k = 0; k < 11; k++) mixer_advance(&t.m, 4410);
    EXPECT_EQ(mix_voice_position(v), 2);
}

// Twenty centred full-volume voices sit at level 15 on each side, but only the budget's 16 are
// summed: 16 × 15 = 240. All 20 still step 300 bytes.
TEST(MixerBudget, TwentyFullVoicesSixteenHeardPerChannelAllAdvance) {
    TestMixer t(22050, 2, 8);
    for (int i = 0; i < 20; i++)
        mix_voice_play(&t.m, t.voice(std::vector<unsigned char>(1000, ADDS_LEVEL)));
    mixer_accumulate(&t.m, 300);
    for (int f = 0; f < 300; f++) {
        ASSERT_EQ(t.left(f), 16 * 15) << f;
        ASSERT_EQ(t.right(f), 16 * 15) << f;
    }
    for (MixVoice *v : t.voices) EXPECT_EQ(mix_voice_position(v), 300);
}

TEST(MixerBudget, TheLoudestAreHeardAndQuietOnesOnlyAdvance) {
    TestMixer t(22050, 1, 8);
    // Levels 1..20, started in an order unrelated to loudness.
    for (int i = 0; i < 20; i++) {
        MixVoice *v = t.voice(std::vector<unsigned char>(1000, ADDS_LEVEL));
        // Since 7 and 20 share no factor, 1 + (i * 7) % 20 gives each level from 1 to 20 exactly
        // once over the 20 voices.
        int level = 1 + (i * 7) % 20;
        mix_voice_set_volume(&t.m, v, volume_for_mono_level(level));
        ASSERT_EQ(v->level[0], level);
        mix_voice_play(&t.m, v);
    }
    // A voice at volume 0 has level 0. It adds nothing even on full-scale bytes, yet it still
    // advances, as the position check over all voices shows.
    MixVoice *silent = t.voice(std::vector<unsigned char>(1000, 255));
    mix_voice_set_volume(&t.m, silent, 0);
    mix_voice_play(&t.m, silent);
    mixer_accumulate(&t.m, 100);
    // The budget keeps the 16 loudest, levels 5 to 20, which sum to 200.
    for (int f = 0; f < 100; f++)
        ASSERT_EQ(t.left(f),
                  5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20);
    for (MixVoice *v : t.voices) EXPECT_EQ(mix_voice_position(v), 100);

    // With a budget of 0 nothing is heard and everything still moves.
    t.m.budget = 0;
    mixer_accumulate(&t.m, 50);
    for (int f = 0; f < 50; f++) ASSERT_EQ(t.left(f), 0);
    for (MixVoice *v : t.voices) EXPECT_EQ(mix_voice_position(v), 150);
}

TEST(MixerStepping, AStereoVoiceReadsTheSameSamplesOnBothSidesAndAdvancesOnce) {
    TestMixer t(22050, 2, 8);
    // Byte i holds i, so each output value shows which byte was read.
    std::vector<unsigned char> ramp(256);
    for (int i = 0; i < 256; i++) ramp[i] = (unsigned char)i;
    MixVoice *v = t.voice(ramp);
    // A pan of -16000 leans left but keeps the right level above 0, so both sides are heard at
    // different levels.
    mix_voice_set_pan(&t.m, v, -16000);
    mix_voice_play(&t.m, v);
    ASSERT_NE(v->level[0], v->level[1]);
    ASSERT_GT(v->level[1], 0);
    mixer_accumulate(&t.m, 100);
    for (int f = 0; f < 100; f++) {
        // Both channels read the same byte ramp[f], and after 100 frames the position is 100, not
        // 200. The voice is stepped once per frame, not once per channel.
        ASSERT_EQ(t.left(f), mixer_level_value(v->level[0], ramp[f]));
        ASSERT_EQ(t.right(f), mixer_level_value(v->level[1], ramp[f]));
    }
    EXPECT_EQ(mix_voice_position(v), 100);
    mixer_accumulate(&t.m, 100);
    EXPECT_EQ(t.left(0), mixer_level_value(v->level[0], ramp[100]));
    EXPECT_EQ(mix_voice_position(v), 200);
}

TEST(MixerStepping, FractionsCarryAcrossManyFragments) {
    // 690 frames at 88320 Hz of a 22050 Hz voice: 172.27 bytes a fragment.
    TestMixer t(88320, 2, 16, 16, 690);
    // 2^20 bytes outlast the roughly 172266 bytes stepped, so the position never wraps.
    MixVoice *v = t.voice(std::vector<unsigned char>(1 << 20, ADDS_LEVEL));
    mix_voice_set_rate(&t.m, v, 22050);
    mix_voice_play(&t.m, v);
    for (int k = 1; k <= 1000; k++) {
        // Odd fragments mix and even ones only step, so both paths have to share the same carry.
        if (k % 2)
            mixer_accumulate(&t.m, 690);
        else
            mixer_advance(&t.m, 690); // the unheard path steps alike
        double exact = (double)k * 690 * 22050 / 88320;
        ASSERT_LE(std::fabs(mix_voice_position(v) - exact), 1.0) << "fragment " << k;
    }
}

TEST(MixerStepping, ALoopShorterThanOneStep) {
    TestMixer t(22050, 1, 8);
    std::vector<unsigned char> three = {ADDS_LEVEL, 200, 20};
    MixVoice *v = t.voice(three);
    // Ten bytes per output sample over a 3-byte loop: frame f reads byte (10f) mod 3, and after 50
    // frames the position is 500 mod 3 = 2.
    mix_voice_set_rate(&t.m, v, 10 * 22050);
    mix_voice_play(&t.m, v);
    mixer_accumulate(&t.m, 50);
    for (int f = 0; f < 50; f++)
        ASSERT_EQ(t.left(f), mixer_level_value(31, three[(10 * f) % 3])) << f;
    EXPECT_EQ(mix_voice_position(v), (10 * 50) % 3);

    // One byte at the fastest rate does not spin; a short one-shot ends after one sample.
    MixVoice *one = t.voice({255});
    // This rate is held to MIXER_MAX_RATE. Any step wraps to 0 on a one-byte loop, so the voice
    // stays at 0 and keeps playing.
    mix_voice_set_rate(&t.m, one, 2147483647);
    mix_voice_play(&t.m, one);
    // Not looping and stepping 5 bytes per sample over 2 bytes, this voice plays one sample and
    // then stops with finished set.
    MixVoice *once = t.voice({ADDS_LEVEL, ADDS_LEVEL}, 0);
    mix_voice_set_rate(&t.m, once, 5 * 22050);
    mix_voice_play(&t.m, once);
    mixer_accumulate(&t.m, 4096);
    EXPECT_EQ(mix_voice_position(one), 0);
    EXPECT_TRUE(one->playing);
    EXPECT_FALSE(once->playing);
    EXPECT_TRUE(once->finished);
}

TEST(MixerStepping, AOneShotVoiceFinishesAndLeavesTheLists) {
    TestMixer t(22050, 2, 8);
    // Ten bytes at level 15, heard for frames 0 to 9 only.
    MixVoice *v = t.voice(std::vector<unsigned char>(10, ADDS_LEVEL), 0);
    mix_voice_play(&t.m, v);
    mixer_accumulate(&t.m, 20);
    for (int f = 0; f < 20; f++) ASSERT_EQ(t.left(f), f < 10 ? 15 : 0) << f;
    EXPECT_FALSE(v->playing);
    // When it finishes, the position goes back to 0 and the voice leaves its level-15 list on both
    // channels.
    EXPECT_EQ(mix_voice_position(v), 0);
    EXPECT_EQ(t.m.lists[0][15], nullptr);
    EXPECT_EQ(t.m.lists[1][15], nullptr);
    // Played again it starts over.
    mix_voice_play(&t.m, v);
    // The replay steps from 0, so 4 frames land at 4.
    mixer_advance(&t.m, 4);
    EXPECT_EQ(mix_voice_position(v), 4);
}

TEST(MixerOutput, ConversionClampsBothFormats) {
    // For 8 bits, the accumulator plus 128 is clamped to 0 through 255. For 16 bits, the
    // accumulator is clamped to -127 through 127 and scaled by 256, so -128 and -1000 both give
    // -32512.
    std::vector<int> acc = {-1000, -128, -127, -126, 0, 1, 126, 127, 1000};
    std::vector<int> u8 = {0, 0, 1, 2, 128, 129, 254, 255, 255};
    std::vector<int> s16 = {-32512, -32512, -32512, -32256, 0, 256, 32256, 32512, 32512};
    std::vector<unsigned char> out(acc.size() * 2);
    mixer_convert(acc.data(), (int)acc.size(), 8, out.data());
    for (size_t i = 0; i < acc.size(); i++) EXPECT_EQ(out[i], u8[i]) << acc[i];
    mixer_convert(acc.data(), (int)acc.size(), 16, out.data());
    for (size_t i = 0; i < acc.size(); i++)
        EXPECT_EQ((short)(out[2 * i] | out[2 * i + 1] << 8), s16[i]) << acc[i];

    // Twenty loud voices sum far beyond the range and come out at the top.
    TestMixer t(22050, 2, 8);
    for (int i = 0; i < 20; i++) mix_voice_play(&t.m, t.voice({255}));
    std::vector<unsigned char> frag(2 * 64);
    // Sixteen heard voices on byte 255 sum far above 127, so every byte clamps to 255. The return
    // is the byte count: 64 frames × 2 channels.
    EXPECT_EQ(mixer_mix(&t.m, 64, frag.data()), 128);
    for (unsigned char b : frag) ASSERT_EQ(b, 255);
}

TEST(MixerWrite, LongWritesKeepTheirLastBufferFullAndWrapFromThePosition) {
    struct Case {
        // Cases: a write longer than the ring, a write wrapping past the end, a negative position
        // taken as 32765, an exact fill, and a position beyond the ring taken modulo, 70000 giving
        // 4464.
        int bytes, position, first; // first: index in the ring of the first byte written
    } cases[] = {{40000, 1000, 1000},
                 {10, 32765, 32765},
                 {10, -3, 32765},
                 {32768, 0, 0},
                 {5, 70000, 70000 % 32768}};
    for (const Case &c : cases) {
        TestMixer t(22050, 2, 8);
        MixVoice *v = t.voice(std::vector<unsigned char>(32768, 128));
        std::vector<unsigned char> src(c.bytes);
        // A varying pattern, so misplaced bytes show up.
        for (int k = 0; k < c.bytes; k++) src[k] = (unsigned char)(k * 7 + 3);
        mix_voice_write(v, c.bytes, src.data(), c.position);
        // Only the last 32768 bytes survive, and they are laid from the position onward. For 40000
        // bytes at 1000, src[7232] lands at 1000.
        int kept = c.bytes < 32768 ? c.bytes : 32768;
        const unsigned char *ring = v->samples->data;
        for (int j = 0; j < kept; j++)
            ASSERT_EQ(ring[(c.first + j) % 32768], src[c.bytes - kept + j]) << c.bytes << " " << j;
        int untouched = 0;
        // Everything outside the written span must still hold the original silence of 128.
        for (int j = kept; j < 32768; j++) untouched += ring[(c.first + j) % 32768] == 128;
        EXPECT_EQ(untouched, 32768 - kept);
    }
}

TEST(MixerVoices, ResamplingUsesNearestEarlierSamplesAndSixtyFourBitLengths) {
    TestMixer t(88320, 2, 16);
    std::vector<unsigned char> src(32768);
    for (int i = 0; i < 32768; i++) src[i] = (unsigned char)(i * 13);
    // 32768 x 88320 does not fit in 32 bits.
    MixVoice *v = t.voice(src, 1, 44160);
    ASSERT_NE(v, nullptr);
    // 44160 is half of 88320, so each source byte is doubled, and the voice then runs at the
    // mixer's own rate.
    ASSERT_EQ(v->samples->bytes, 65536);
    EXPECT_EQ(v->rate, 88320);
    for (int i = 0; i < 65536; i++) ASSERT_EQ(v->samples->data[i], src[i / 2]);
    MixVoice *w = t.voice(src, 1, 44100);
    ASSERT_NE(w, nullptr);
    // The resampled voice takes byte i from src[i × 44100 / 88320], rounded down, which is the
    // nearest earlier byte.
    ASSERT_EQ(w->samples->bytes, 65625); // 32768 x 88320 / 44100, rounded down
    for (int i = 0; i < 65625; i++)
        ASSERT_EQ(w->samples->data[i], src[(long long)i * 44100 / 88320]);

    // Source rate 0 keeps the length and takes the mixer rate, at full volume, centred and
    // stopped.
    MixVoice *kept = t.voice(src, 1, 0);
    EXPECT_EQ(kept->samples->bytes, 32768);
    EXPECT_EQ(kept->rate, 88320);
    EXPECT_EQ(kept->volume, 32767);
    EXPECT_EQ(kept->pan, 0);
    EXPECT_FALSE(kept->playing);

    // A zero or negative length and a negative rate each give nullptr. So does a resampled length
    // too large to allocate, or one that rounds to 0: 10 × 88320 / 2^30 is under one byte.
    EXPECT_EQ(mix_voice_create(&t.m, 0, src.data(), 0), nullptr);
    EXPECT_EQ(mix_voice_create(&t.m, -1, src.data(), 0), nullptr);
    EXPECT_EQ(mix_voice_create(&t.m, 100, src.data(), -44100), nullptr);
    EXPECT_EQ(mix_voice_create(&t.m, 1 << 23, nullptr, 8000), nullptr);  // 2^23 x 11 bytes
    EXPECT_EQ(mix_voice_create(&t.m, 10, src.data(), 1 << 30), nullptr); // rounds to nothing
}

TEST(MixerVoices, ClonesShareSamplesAndOutliveTheOriginal) {
    TestMixer t(22050, 2, 8);
    // a has no source bytes, and it is left out of t.voices so that the destructor frees only the
    // clone.
    MixVoice *a = mix_voice_create(&t.m, 100, nullptr, 0);
    MixVoice *b = mix_voice_clone(&t.m, a);
    t.voices.push_back(b);
    unsigned char loud[100];
    for (unsigned char &x : loud) x = ADDS_LEVEL;
    // Writing through a shows up in b, because the clone points at the same sample buffer, with
    // the reference count at 2.
    mix_voice_write(a, 100, loud, 0);
    EXPECT_EQ(b->samples->data[50], ADDS_LEVEL);
    EXPECT_EQ(b->samples->refs, 2);
    // Freeing a drops the count to 1, and b still plays the shared bytes at level 15.
    mix_voice_free(a);
    EXPECT_EQ(b->samples->refs, 1);
    mix_voice_set_loop(&t.m, b, 1);
    mix_voice_play(&t.m, b);
    mixer_accumulate(&t.m, 10);
    EXPECT_EQ(t.left(9), 15);
}

// Reads a whole file as text, and is used to search the per-test log.
std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Each device test logs into its own file and sets its own options.
class AudioDeviceTest : public testing::Test {
  protected:
    std::string log_path;
    void SetUp() override {
        // The temp directory, process id and test name give each test its own log, even when test
        // processes run side by side.
        log_path = std::string(testing::TempDir()) + "sk_audio_" + std::to_string(getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // Removes any earlier log first, so the ordering checks only see lines from this test.
        remove(log_path.c_str());
        setenv("VELK_LOGFILE", log_path.c_str(), 1);
        // Closes the current log before the test's first line is written with the new VELK_LOGFILE
        // set.
        log_close();
        // Empty options, so settings from an earlier test do not leak in.
        options("");
    }
    void TearDown() override {
        // Closes any device a failed assertion left open, then restores the environment and
        // reloads the options.
        if (g_audio) audio_close(g_audio);
        unsetenv("VELK_OPTIONS");
        options_reload();
        unsetenv("VELK_LOGFILE");
        log_close();
    }
    // VELK_OPTIONS is only read again by options_reload, so each change needs the reload.
    void options(const char *text) {
        setenv("VELK_OPTIONS", text, 1);
        options_reload();
    }
    std::string log_text() { return read_file(log_path); }
};

TEST_F(AudioDeviceTest, ReadbackMixesStereoSixteenBitBlocksOnDemand) {
    AudioDevice *dev = audio_open_readback(88320, 690);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(g_audio, dev);
    AudioVoice *v = voice_create(dev, 1000, std::vector<unsigned char>(1000, 255).data(), 0);
    voice_set_loop(dev, v, 1);
    voice_set_pan(dev, v, 32767);
    voice_play(dev, v);
    // Eight extra shorts filled with 0x5555 act as a guard that must stay untouched.
    std::vector<short> block(690 * 2 + 8, 0x5555);
    // The return is in bytes: 690 frames × 2 channels × 2 bytes = 2760.
    EXPECT_EQ(audio_take_fragment(dev, block.data(), 690), 2760);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(block.data());
    for (int f = 0; f < 690; f++) {
        // Left silent, right at level 31: 122 x 256 = 0x7A00, low byte first.
        ASSERT_EQ(b[4 * f], 0);
        ASSERT_EQ(b[4 * f + 1], 0);
        ASSERT_EQ(b[4 * f + 2], 0x00);
        ASSERT_EQ(b[4 * f + 3], 0x7A);
    }
    EXPECT_EQ(block[690 * 2], 0x5555); // nothing past the block
    EXPECT_EQ(voice_position(dev, v), 690 % 1000);
    EXPECT_EQ(audio_take_fragment(dev, block.data(), 100), 400);
    EXPECT_EQ(audio_end_frame(dev), 1);

    // A second open fails while a device is open, and is logged as "Audio already open".
    EXPECT_EQ(audio_open_readback(88320, 690), nullptr);
    EXPECT_EQ(audio_open_null(), nullptr);
    voice_destroy(dev, v);
    audio_close(dev);
    EXPECT_EQ(g_audio, nullptr);
    // Closing twice logs "Can't close audio, not open" and must not log "Closing audio" a second
    // time.
    audio_close(dev);
    std::string log = log_text();
    size_t opened = log.find("Opening readback audio...\n");
    size_t ready = log.find("Audio opened!\n");
    size_t again = log.find("Audio already open\n");
    size_t closing = log.find("Closing audio\n");
    size_t twice = log.find("Can't close audio, not open\n");
    ASSERT_NE(twice, std::string::npos);
    EXPECT_TRUE(opened < ready && ready < again && again < closing && closing < twice) << log;
    EXPECT_EQ(log.find("Closing audio\n", closing + 1), std::string::npos);
}

TEST_F(AudioDeviceTest, TheShellCapturesOneTickOfStereoFramesAndClosesOnce) {
    // One tick of 1/128 s at 88320 Hz is 690 frames, which is 2760 bytes of 16-bit stereo.
    ASSERT_TRUE(audio_open_capture(88320, (int)(0.0078125 * 88320)));
    EXPECT_TRUE(audio_is_open());
    std::vector<short> block(690 * 2);
    EXPECT_EQ(audio_capture_block(block.data(), 690), 2760u);
    EXPECT_EQ(audio_capture_block(block.data(), 10), 40u);
    audio_flush();
    audio_close();
    EXPECT_FALSE(audio_is_open());
    // After the close, capture returns 0 bytes.
    EXPECT_EQ(audio_capture_block(block.data(), 690), 0u);
    audio_close();
    std::string log = log_text();
    size_t closing = log.find("Closing audio\n");
    ASSERT_NE(closing, std::string::npos);
    EXPECT_NE(log.find("Can't close audio, not open\n", closing), std::string::npos);
}

TEST_F(AudioDeviceTest, NullDeviceKeepsVoicesAndMovesThemOnlyWhenAdvanced) {
    // The null device at 44100 Hz produces no output, and voices move only through audio_advance.
    options("[audio-null:yes][sound-rate:44100]");
    AudioDevice *dev = audio_open_default();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(audio_device_rate(dev), 44100);
    AudioVoice *v = voice_create(dev, 32768, nullptr, 0);
    voice_set_loop(dev, v, 1);
    voice_play(dev, v);
    short out[64];
    EXPECT_EQ(audio_take_fragment(dev, out, 16), 0);
    EXPECT_EQ(audio_end_frame(dev), 1);
    EXPECT_EQ(voice_position(dev, v), 0);
    voice_set_rate(dev, v, 22050);
    // At 22050 Hz on a 44100 Hz device, 1000 device frames step 500 bytes.
    audio_advance(dev, 1000);
    EXPECT_EQ(voice_position(dev, v), 500);
    // 131072 frames step 65536 bytes, exactly twice the 32768-byte loop, so the position comes
    // back to 500.
    audio_advance(dev, 65536 * 2);
    EXPECT_EQ(voice_position(dev, v), 500);
    EXPECT_EQ(voice_bytes(dev, v), 32768);
    // Stopping resets the position to 0.
    voice_stop(dev, v);
    EXPECT_EQ(voice_position(dev, v), 0);
    voice_destroy(dev, v);
    audio_close(dev);
}

TEST_F(AudioDeviceTest, SoundRateIsClampedAndTheOutputCanBeSwitchedOff) {
    struct Case {
        const char *options;
        int rate;
    } cases[] = {{"[audio-null:yes][sound-rate:1000]", 8000},
                 {"[audio-null:yes][sound-rate:500000]", 192000},
                 {"[audio-null:yes][sound-rate:-7]", 8000},
                 {"[audio-null:yes]", 22050}};
    for (const Case &c : cases) {
        options(c.options);
        AudioDevice *dev = audio_open_default();
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(audio_device_rate(dev), c.rate) << c.options;
        audio_close(dev);
    }
    // With waveout turned off, opening the default device fails and g_audio stays null.
    options("[waveout:no]");
    EXPECT_EQ(audio_open_default(), nullptr);
    EXPECT_EQ(g_audio, nullptr);
    // Without a device every operation is harmless.
    EXPECT_EQ(voice_create(nullptr, 10, nullptr, 0), nullptr);
    voice_play(nullptr, nullptr);
    EXPECT_EQ(audio_take_fragment(nullptr, nullptr, 10), 0);
}

} // namespace
