// The racers' engine voices through the race's seams on the null device: a voice per slot
// made with the bike from its paint's ".braap" and freed before it, the demo's silence,
// and an update keeping the writer a tenth of a second ahead of the voice's play position.
#include "audio/engine_sound.h"
#include "audio/voice.h"
#include "bike/bike.h"
#include "data/vfile.h"
#include "race/demo.h"
#include "race/race_hooks.h"
#include "race/session.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(EngineSoundRacers, SeamsMakeFreeAndSilenceTheSlotsVoice) {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    ASSERT_TRUE(audio_open_null());
    install_engine_sound_hooks();
    Bike *b = new Bike(); // controls only: the default model, no bodies
    b->slot = 7;
    g_session.bike[7] = b;
    g_demo.look[7].bike = "@nosuchpaint-blue.png";
    g_race_hooks.create_voice(b);
    EngineVoice *ev = racer_engine_voice(7);
    ASSERT_TRUE(ev);
    EXPECT_TRUE(ev->voice);
    EXPECT_EQ(racer_engine_voice(6), nullptr);
    // No such paint's ".braap": the class default of the generated data.
    EXPECT_STREQ(b->info.class_name, "250f");
    ASSERT_TRUE(ev->def.table);
    EXPECT_EQ(ev->def.table->name, "@sounds/250f.tbl");
    EXPECT_EQ(ev->write_pos, ENGINE_START_WRITE);
    EXPECT_EQ(ev->loudness, 1.0f);

    b->engine_speed = 600; // about 5700 rpm
    Listener l = bike_listener(b);
    for (int frame = 0; frame < 20; frame++) {
        audio_advance(g_audio, audio_device_rate(g_audio) / 50);
        engine_sounds_update_racers(1, l);
        int play = voice_position(g_audio, ev->voice);
        EXPECT_EQ((ev->write_pos - play) & (ENGINE_RING - 1), ENGINE_LEAD) << frame;
    }
    EXPECT_GT(ev->firings, 0u);

    g_race_hooks.demo_racer_sound(b, 0);
    EXPECT_EQ(ev->loudness, 0.0f);
    EXPECT_EQ(engine_sound_place(engine_input_of(b), l, 1, ev->loudness).volume, 0);
    g_race_hooks.demo_racer_sound(b, 1);
    EXPECT_EQ(ev->loudness, 1.0f);

    g_race_hooks.destroy_voice(b);
    EXPECT_EQ(ev->voice, nullptr);
    EXPECT_EQ(racer_engine_voice(7), ev); // the state stays for the slot's next bike
    g_session.bike[7] = nullptr;
    g_demo.look[7].bike.clear();
    delete b;
    audio_close(g_audio);
    g_race_hooks = RaceHooks();
}

} // namespace
