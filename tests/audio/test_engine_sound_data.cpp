// The generated engine sounds: every class's ".braap" and table load without a message,
// and synthesis from them is louder and brighter at full load than closed, at a level
// that leaves room for other bikes.
#include "audio/engine_sound.h"
#include "bike/bike_info.h"
#include "data/vfile.h"
#include "race/race_hooks.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> g_posted;

struct Sound {
    double rms, brightness, peak; // brightness: RMS of the first difference over the RMS
};

// One second at a constant rpm and torque, after half a second to settle.
Sound listen(const SoundDefinition &def, float rpm, float torque) {
    std::unique_ptr<EngineVoice> ev(new EngineVoice);
    ev->def = def;
    engine_voice_reset(ev.get());
    EngineInput in = {};
    in.rpm = rpm, in.torque = torque;
    std::vector<float> y;
    unsigned char bytes[ENGINE_MAX_WRITE];
    for (int f = 0; f < 90; f++) {
        int start, play = (f * 735) & (ENGINE_RING - 1);
        int n = engine_sound_synthesize(ev.get(), in, play, bytes, &start);
        if (f >= 30)
            for (int k = 0; k < n; k++) y.push_back(ev->history[(start + k) & (ENGINE_RING - 1)]);
    }
    double sum = 0, diff = 0, peak = 0, mean = 0;
    for (float v : y) mean += v;
    mean /= y.size();
    for (size_t k = 0; k < y.size(); k++) {
        sum += (y[k] - mean) * (y[k] - mean);
        if (k) diff += (y[k] - y[k - 1]) * (y[k] - y[k - 1]);
        peak = std::fmax(peak, std::fabs(y[k]));
    }
    Sound s;
    s.rms = std::sqrt(sum / y.size());
    s.brightness = std::sqrt(diff / y.size()) / s.rms;
    s.peak = peak;
    return s;
}

TEST(GeneratedEngineSounds, EachClassLoadsAndOpensUpWithLoad) {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    g_race_hooks.post = [](const char *text) { g_posted.push_back(text); };
    struct Case {
        const char *graphics, *sound_class, *braap;
        float rpm;
    } cases[] = {
        {"@yz450f.png", "450f", "@default450f.braap", 6500},
        {"@yz250f-alt.png", "250f", "@default250f.braap", 8500},
        {"@cr125.png", "125", "@default125.braap", 10000},
        {"@cr125.png", "50", "@default50.braap", 9500},
    };
    for (const Case &c : cases) {
        SoundDefinition def = *builtin_sound_definition(c.sound_class);
        const SoundTable *builtin = def.table;
        EXPECT_EQ(braap_find_and_read(c.graphics, c.sound_class, &def), c.braap);
        ASSERT_NE(def.table, builtin) << c.sound_class;
        EXPECT_GE(def.table->rows, 8);
        EXPECT_EQ(def.table->columns, 3);
        EXPECT_LT(def.low_torque, 0);
        EXPECT_GT(def.high_torque, 0);
        Sound closed = listen(def, c.rpm, def.low_torque);
        Sound full = listen(def, c.rpm, def.high_torque);
        EXPECT_GT(full.rms, closed.rms * 1.5) << c.sound_class;
        EXPECT_GT(full.brightness, closed.brightness * 1.1) << c.sound_class;
        // Near a third of the 8-bit range at full load, so a pack of bikes still fits.
        EXPECT_GT(full.peak, 0.15) << c.sound_class;
        EXPECT_LT(full.peak, 0.5) << c.sound_class;
        printf("%s: closed rms %.3f bright %.3f peak %.3f; full rms %.3f bright %.3f peak %.3f\n",
               c.sound_class, closed.rms, closed.brightness, closed.peak, full.rms, full.brightness,
               full.peak);
    }
    EXPECT_TRUE(g_posted.empty()) << g_posted[0];
    g_race_hooks.post = nullptr;
}

} // namespace
