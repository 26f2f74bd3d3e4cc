// The output driver: its log lines and mixahead under SDL's dummy back-end, a square voice
// through SDL's disk back-end, and a stuck or vanished device through a fake stream.
#include "audio/audio_driver.h"
#include "audio/voice.h"
#include "platform/audio_stream.h"
#include "platform/log.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class AudioOutputTest : public testing::Test {
  protected:
    std::string log_path;
    std::string temp(const char *what) {
        return std::string(testing::TempDir()) + "sk_audio_out_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + what;
    }
    void SetUp() override {
        log_path = temp(".log");
        remove(log_path.c_str());
        setenv("VELK_LOGFILE", log_path.c_str(), 1);
        log_close();
        options("");
    }
    void TearDown() override {
        if (g_audio) audio_close(g_audio);
        unsetenv("VELK_OPTIONS");
        options_reload();
        unsetenv("VELK_LOGFILE");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        log_close();
    }
    void options(const char *text) {
        setenv("VELK_OPTIONS", text, 1);
        options_reload();
    }
    std::string log_text() { return read_file(log_path); }
    // The lines in order, each found after the one before it.
    void expect_lines_in_order(const std::vector<std::string> &lines) {
        std::string log = log_text();
        size_t at = 0;
        for (const std::string &l : lines) {
            size_t found = log.find(l, at);
            ASSERT_NE(found, std::string::npos) << "missing \"" << l << "\" in\n" << log;
            at = found + l.size();
        }
    }
};

TEST_F(AudioOutputTest, DummyBackEndLogsLikeWaveOutAndClampsTheMixahead) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct Case {
        const char *options;
        int fragments;
        const char *line;
    } cases[] = {{"[sound-mixahead:1000]", 32, "SDL mixahead: 500\n"},
                 {"[sound-mixahead:0]", 1, "SDL mixahead: 15\n"},
                 {"", 8, "SDL mixahead: 125\n"}};
    for (const Case &c : cases) {
        options(c.options);
        AudioDevice *dev = audio_open_default();
        ASSERT_NE(dev, nullptr) << log_text();
        EXPECT_EQ(audio_output_mixahead(dev), c.fragments);
        // Voice operations from this thread meet the audio thread's mixing.
        AudioVoice *v = voice_create(dev, 32768, nullptr, 44100);
        voice_set_loop(dev, v, 1);
        voice_play(dev, v);
        for (int i = 0; i < 20; i++) {
            voice_set_volume(dev, v, i * 1000);
            sleep_ms(2);
        }
        voice_destroy(dev, v);
        audio_close(dev);
        expect_lines_in_order({"Opening SDL audio...\n", "Found a ", "(dummy)\n",
                               "SDL rate: 22050\n", "SDL channels: 16\n", c.line, "Audio opened!\n",
                               "Closing audio\n", "Audio thread end\n"});
        // The thread may announce itself before or after the open does.
        expect_lines_in_order({c.line, "Audio thread begin\n", "Audio thread end\n"});
        log_close();
        remove(log_path.c_str());
    }
    audio_close(nullptr);
    expect_lines_in_order({"Can't close audio, not open\n"});
}

TEST_F(AudioOutputTest, WithoutASoundDeviceTheGameStaysSilent) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(audio_open_default(), nullptr);
    EXPECT_EQ(g_audio, nullptr);
    expect_lines_in_order({"Opening SDL audio...\n", "No audio device\n"});
    // And a later device opens normally.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_NE(audio_open_default(), nullptr);
}

TEST_F(AudioOutputTest, DiskBackEndReceivesALoopingSquareAtItsPeriod) {
    std::string raw = temp(".raw");
    remove(raw.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    options("[sound-rate:22050]");
    AudioDevice *dev = audio_open_default();
    ASSERT_NE(dev, nullptr) << log_text();
    std::vector<unsigned char> square(100);
    for (int i = 0; i < 100; i++) square[i] = i < 50 ? 255 : 1;
    AudioVoice *v = voice_create(dev, 100, square.data(), 0);
    voice_set_loop(dev, v, 1);
    voice_play(dev, v);
    sleep_ms(500);
    voice_destroy(dev, v);
    audio_close(dev);
    std::string bytes = read_file(raw);
    remove(raw.c_str());
    // Stereo 8-bit frames at level 15 on both sides: 255 adds 59 and 1 takes 59 away. The
    // voice never sounds 128, so silence (before its first fragment, or where a busy machine
    // let the device run dry) is left out; the square continues across it.
    ASSERT_EQ(bytes.size() % 2, 0u);
    std::vector<int> heard;
    for (size_t f = 0; f < bytes.size() / 2; f++) {
        int l = (unsigned char)bytes[2 * f], r = (unsigned char)bytes[2 * f + 1];
        ASSERT_EQ(l, r) << "frame " << f;
        if (l != 128) heard.push_back(l);
    }
    ASSERT_GT(heard.size(), 4410u)
        << "only " << heard.size() << " frames of the voice reached the file";
    for (size_t k = 0; k < heard.size(); k++)
        ASSERT_EQ(heard[k], (k / 50) % 2 == 0 ? 128 + 59 : 128 - 59) << "voice frame " << k;
}

// A stream whose device plays nothing: it can be stuck (queue never drains) or lost.
struct FakeStream {
    std::atomic<int> queued_bytes{0};
    std::atomic<int> lost{0};
    std::atomic<int> writes{0};
    std::atomic<int> reopens{0}; // a reopen finds the device again
    int found = 1, opens = 1;
} g_fake;

const AudioStreamBackend g_fake_stream = {
    "Fake",
    [](char *name, int size, int *channels) {
        snprintf(name, (size_t)size, "fake speaker");
        *channels = 2;
        return g_fake.found;
    },
    [](int, int) { return g_fake.opens; },
    [](const unsigned char *, int bytes) {
        g_fake.queued_bytes += bytes;
        g_fake.writes++;
        return 1;
    },
    []() { return g_fake.queued_bytes.load(); },
    []() { return g_fake.lost.load(); },
    []() { g_fake.queued_bytes = 0; },
    []() {
        if (!g_fake.reopens.load()) return 0;
        g_fake.lost = 0;
        g_fake.queued_bytes = 0;
        return 1;
    },
    []() {},
};

void reset_fake() {
    g_fake.queued_bytes = 0;
    g_fake.lost = 0;
    g_fake.writes = 0;
    g_fake.reopens = 0;
    g_fake.found = 1;
    g_fake.opens = 1;
}

TEST_F(AudioOutputTest, AStuckDeviceIsResetAfterASecond) {
    reset_fake();
    AudioDevice *dev = audio_open_stream(&g_fake_stream);
    ASSERT_NE(dev, nullptr);
    sleep_ms(300);
    // The default mixahead, and nothing more while nothing plays.
    EXPECT_EQ(g_fake.writes.load(), 8);
    sleep_ms(1100);
    audio_close(dev);
    expect_lines_in_order({"Opening Fake audio...\n", "Found a fake speaker\n",
                           "Audio thread: Timeout on fragment 8\n", "Audio thread end\n"});
    EXPECT_GE(g_fake.writes.load(), 16);
}

TEST_F(AudioOutputTest, ALostDeviceKeepsTheVoicesMovingSilentlyUntilItIsBack) {
    reset_fake();
    options("[sound-rate:22050]");
    AudioDevice *dev = audio_open_stream(&g_fake_stream);
    ASSERT_NE(dev, nullptr);
    AudioVoice *v = voice_create(dev, 1 << 20, nullptr, 0);
    voice_set_loop(dev, v, 1);
    voice_play(dev, v);
    g_fake.lost = 1;
    sleep_ms(100);
    int writes = g_fake.writes.load();
    auto t0 = std::chrono::steady_clock::now();
    int before = voice_position(dev, v);
    sleep_ms(500);
    int moved = voice_position(dev, v) - before;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // At the device rate, give or take the thread's 15 ms wake-ups.
    EXPECT_GT(moved, seconds * 22050 * 0.5);
    EXPECT_LT(moved, seconds * 22050 * 1.5 + 2000);
    EXPECT_EQ(g_fake.writes.load(), writes);

    // Once the device can be opened again, within a second or so, fragments flow again.
    g_fake.reopens = 1;
    for (int i = 0; i < 150 && g_fake.writes.load() == writes; i++) sleep_ms(10);
    EXPECT_GT(g_fake.writes.load(), writes);
    voice_destroy(dev, v);
    audio_close(dev);
    std::string log = log_text();
    size_t lost = log.find("Audio thread: device lost\n");
    ASSERT_NE(lost, std::string::npos);
    EXPECT_EQ(log.find("Audio thread: device lost\n", lost + 1), std::string::npos);
    expect_lines_in_order({"Audio thread: device lost\n", "Audio thread: device back\n"});
}

TEST_F(AudioOutputTest, FailedOpensLeaveNoDevice) {
    reset_fake();
    g_fake.found = 0;
    EXPECT_EQ(audio_open_stream(&g_fake_stream), nullptr);
    g_fake.found = 1;
    g_fake.opens = 0;
    EXPECT_EQ(audio_open_stream(&g_fake_stream), nullptr);
    EXPECT_EQ(g_audio, nullptr);
    expect_lines_in_order({"No audio device\n", "Can't open Fake\n"});
}

} // namespace
