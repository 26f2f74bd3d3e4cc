// Engine sound synthesis and placement: the writer's lead over the play position, the
// firing frequency heard from a sine table, players stopping at their recording's end,
// the mended faults (load, frequency cap, non-finite input) and a placement table.
#include "audio/engine_sound.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const double kPi = 3.14159265358979323846;

// A 1 x 1 table of one sine cycle of 1024 samples.
struct SineTable {
    std::vector<float> wave;
    SoundTable table;
    // The entry's samples point into wave, which is filled here and never grows afterwards, so the
    // pointer stays valid while this object lives; a copy of SineTable would still point at the
    // original's vector.
    SineTable() {
        for (int l = 0; l < 1024; l++) wave.push_back((float)std::sin(2 * kPi * l / 1024));
        table.name = "sine";
        table.rows = table.columns = 1;
        table.row_values = {0};
        table.column_values = {0};
        table.entries.resize(1);
        table.entries[0].samples = wave.data();
        table.entries[0].count = 1024;
    }
};

// The definition is copied into the voice before engine_voice_reset is called on it, and the voice
// lives on the heap behind a unique_ptr owned by the caller.
std::unique_ptr<EngineVoice> make_voice(const SoundDefinition &def) {
    std::unique_ptr<EngineVoice> ev(new EngineVoice);
    ev->def = def;
    engine_voice_reset(ev.get());
    return ev;
}

// The empty braces zero every other field, so position and velocity are at the origin and still.
EngineInput input(float rpm, float torque) {
    EngineInput in = {};
    in.rpm = rpm, in.torque = torque;
    return in;
}

// Runs frames of 1/fps s with the play position moving at pitch x 44100 Hz; appends the
// bytes written (one continuous stream once the writer is in step) and checks the lead
// after every update. Returns the number of updates that broke the lead or the stream.
int run_frames(EngineVoice *ev, double fps, double pitch, int frames, float (*rpm_at)(int frame),
               std::vector<unsigned char> *stream, double *play_at = nullptr) {
    // Starting from *play_at lets a second call carry on from where the first left the play
    // position, as MendedFaults does.
    double play = play_at ? *play_at : 0;
    int bad = 0, expect_start = -1;
    unsigned char bytes[ENGINE_MAX_WRITE];
    for (int f = 0; f < frames; f++) {
        // Each frame moves the play position by rate x pitch / fps samples; at 60 fps and pitch 1
        // that is 44100 / 60 = 735 samples, and at 8 fps and pitch 1.5 it is 8268.75.
        play += ENGINE_RATE * pitch / fps;
        // The position is kept as a double and only wrapped here, so fractional advances add up
        // without drift.
        int pos = (int)std::fmod(play, (double)ENGINE_RING);
        int start;
        int n = engine_sound_synthesize(ev, input(rpm_at(f), 3), pos, bytes, &start);
        // The mask takes the distance modulo the ring, which relies on ENGINE_RING being a power
        // of two; the writer must sit exactly ENGINE_LEAD ahead after every update.
        if (((ev->write_pos - pos) & (ENGINE_RING - 1)) != ENGINE_LEAD) bad++;
        // Each non-empty write must begin where the previous update left write_pos; the first
        // frame has nothing to compare against.
        if (expect_start >= 0 && n && start != expect_start) bad++;
        expect_start = ev->write_pos;
        if (stream) stream->insert(stream->end(), bytes, bytes + n);
    }
    if (play_at) *play_at = play;
    return bad;
}

// All nine pairs of frame rate and pitch run 10000 frames with the rpm sweeping slowly between
// 2000 and 12000.
TEST(EngineSynthesis, WriterLeadsThePlayPositionByATenthOfASecond) {
    const double fps[] = {8, 30, 60};
    const double pitch[] = {0.5, 1.0, 1.5};
    for (double f : fps)
        for (double p : pitch) {
            auto ev = make_voice(*builtin_sound_definition("450f"));
            int bad = run_frames(
                ev.get(), f, p, 10000,
                [](int frame) { return (float)(7000 + 5000 * std::sin(frame * 0.01)); }, nullptr);
            EXPECT_EQ(bad, 0) << f << " fps, pitch " << p;
        }
}

// Rising crossings of the byte stream through the middle, with hysteresis.
double crossings_per_second(const std::vector<unsigned char> &s, size_t from) {
    // A crossing counts only after the stream has dipped below 100 and then risen above 154, so
    // wobble near the middle is not counted twice.
    int count = 0, low = 0;
    for (size_t k = from; k < s.size(); k++) {
        if (s[k] < 100) low = 1;
        if (low && s[k] > 154) count++, low = 0;
    }
    // The stream holds one byte per sample at ENGINE_RATE, so crossings over bytes scaled by the
    // rate give crossings per second.
    return count * (double)ENGINE_RATE / (double)(s.size() - from);
}

// The expected frequencies fit rpm / 120 for 450f and rpm / 60 for 125 and 50: 6000 / 120 = 50,
// 13000 / 60 = 216.667, 2400 / 60 = 40.
TEST(EngineSynthesis, SineTableSoundsAtTheFiringFrequency) {
    SineTable sine;
    struct Case {
        const char *sound_class;
        float rpm, hz;
    } cases[] = {{"450f", 6000, 50},
                 {"450f", 9000, 75},
                 {"125", 6000, 100},
                 {"125", 13000, 216.667f},
                 {"50", 2400, 40}};
    for (const Case &c : cases) {
        SoundDefinition def = *builtin_sound_definition(c.sound_class);
        def.table = &sine.table;
        // A gain of 0 over taps 0 to 15 takes the pipe out, leaving only the sine.
        pipe_setup(&def, 1, 1, 0, 0, 15);
        auto ev = make_voice(def);
        // The lambda must not capture to convert to a function pointer, so the rpm lives in a
        // static it can read.
        static float rpm;
        rpm = c.rpm;
        std::vector<unsigned char> stream;
        run_frames(
            ev.get(), 60, 1, 60 * 5, [](int) { return rpm; }, &stream);
        // The first half second of bytes is skipped before counting, and the frequency must be
        // within 1%.
        EXPECT_NEAR(crossings_per_second(stream, ENGINE_RATE / 2), c.hz, c.hz * 0.01)
            << c.sound_class << " at " << c.rpm;
        EXPECT_NEAR(ev->firing_hz, c.hz, 0.01);
    }
}

TEST(EngineSynthesis, APlayerStopsAtItsRecordingsEnd) {
    // 100 recorded samples followed by a guard the player must never read.
    std::vector<float> samples(100, 0.5f);
    samples.resize(200, 10.0f);
    SoundDefinition def = *builtin_sound_definition("125");
    // With no table only the hand-set player below can sound.
    def.table = nullptr;
    pipe_setup(&def, 1, 1, 0, 0, 15);
    auto ev = make_voice(def);
    ev->player[0].samples = samples.data();
    ev->player[0].count = 100;
    ev->player[0].gain = 1;
    // Position and step carry 10 fraction bits: starting at sample 90 and advancing one sample per
    // output sample leaves 10 recorded samples before the end.
    ev->player[0].position = 90 << 10;
    ev->player[0].step = 1 << 10;
    ev->write_pos = 0;
    unsigned char out[ENGINE_MAX_WRITE];
    int start;
    // With write_pos at 0, a play position 50 - ENGINE_LEAD asks for exactly 50 samples to restore
    // the lead.
    int n = engine_sound_synthesize(ev.get(), input(1000, 0), 50 - ENGINE_LEAD, out, &start);
    ASSERT_EQ(n, 50);
    // The 0.5 samples come out as 191 and silence as 127; a read of the 10.0 guard would show as
    // some other byte.
    for (int k = 0; k < 10; k++) EXPECT_EQ(out[k], 191) << k;
    for (int k = 10; k < 50; k++) EXPECT_EQ(out[k], 127) << k;
}

TEST(EngineSynthesis, MendedFaults) {
    // Equal low and high torque: load 0 below, 1 at or above.
    SoundDefinition def = *builtin_sound_definition("125");
    // With equal torques the load is a step at 2, while the built-in 125 values give 0.5 at zero
    // torque.
    def.low_torque = def.high_torque = 2;
    EXPECT_EQ(engine_load(def, 1.99f), 0.0f);
    EXPECT_EQ(engine_load(def, 2.0f), 1.0f);
    EXPECT_EQ(engine_load(def, 50.0f), 1.0f);
    EXPECT_EQ(engine_load(*builtin_sound_definition("125"), 0.0f), 0.5f);

    // An absurd rpm fires at most 22050 times a second and the phase stays in range.
    def = *builtin_sound_definition("125");
    auto ev = make_voice(def);
    // The first 50 frames settle the voice; the second 50, continuing from the same play position,
    // cover one second at 50 fps in which the firings are counted.
    double play = 0;
    run_frames(
        ev.get(), 50, 1, 50, [](int) { return 1e9f; }, nullptr, &play);
    uint32_t before = ev->firings;
    run_frames(
        ev.get(), 50, 1, 50, [](int) { return 1e9f; }, nullptr, &play); // one second
    EXPECT_EQ(ev->firing_hz, kMaxFiringHz);
    // firings is unsigned, so the difference stays right even if the counter wraps.
    EXPECT_NEAR((double)(ev->firings - before), 22050, 2);
    EXPECT_LT(ev->phase, 1u << 25);

    // A non-finite input writes nothing for that frame and silences the voice.
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (float v : bad) {
        // Each bad value goes into each of rpm, torque, a position and a velocity in turn, on a
        // fresh voice, so no fault leaks into the next case.
        for (int field = 0; field < 4; field++) {
            EngineInput in = input(5000, 1);
            if (field == 0) in.rpm = v;
            if (field == 1) in.torque = v;
            if (field == 2) in.pos[1] = v;
            if (field == 3) in.vel[2] = v;
            auto e = make_voice(def);
            unsigned char out[ENGINE_MAX_WRITE];
            int start;
            EXPECT_EQ(engine_sound_synthesize(e.get(), in, 0, out, &start), 0) << field;
            EXPECT_EQ(e->write_pos, ENGINE_START_WRITE);
            // The third vector sets the pan's side: a source at +10 on x pans to +32767 in the
            // table below.
            Listener l = {{0, 0, 10}, {0, 0, 0}, {1, 0, 0}};
            EXPECT_EQ(engine_sound_place(in, l, 1, 1).volume, 0) << field;
        }
    }
}

// Volume is 32767 at zero distance, 16383 at 49 ft and 27593 at 10 ft; the factor scales it up to
// the 32767 clamp and a loudness of 0 silences it. The rate follows 44100 / (1 - v / c) for an
// approaching source and 44100 x (1 + v / c) for a listener moving towards it.
TEST(EngineSynthesis, PlacementTable) {
    const float c = kSpeedOfSound;
    struct Case {
        const char *what;
        float src_pos[3], src_vel[3];
        Listener l;
        float factor, loudness;
        int rate, volume, pan; // pan -99999: only its sign is checked against volume's
    } cases[] = {
        {"together, still",
         {5, 1, 5},
         {0, 0, 0},
         {{5, 1, 5}, {0, 0, 0}, {1, 0, 0}},
         1,
         1,
         44100,
         32767,
         0},
        {"49 ft away halves the volume",
         {0, 0, -49},
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1,
         1,
         44100,
         16383,
         0},
        {"volume factor and loudness",
         {0, 0, 0},
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         0.5f,
         1,
         44100,
         16383,
         0},
        {"demo silence",
         {0, 0, 0},
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1,
         0,
         44100,
         0,
         0},
        {"to the right",
         {10, 0, 0},
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1,
         1,
         44100,
         27593,
         32767},
        {"to the left",
         {-10, 0, 0},
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1,
         1,
         44100,
         27593,
         -32767},
        {"approaching at 100 ft/s",
         {0, 0, -1},
         {0, 0, 100},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1,
         1,
         (int)(44100 / (1 - 100 / c)),
         32767,
         0},
        {"receding at 100 ft/s",
         {0, 0, -1},
         {0, 0, -100},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1,
         1,
         (int)(44100 / (1 + 100 / c)),
         32767,
         0},
        {"listener chasing",
         {0, 0, -1},
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, -100}, {1, 0, 0}},
         1,
         1,
         (int)(44100 * (1 + 100 / c)),
         32767,
         0},
        {"near the speed of sound",
         {0, 0, -1},
         {0, 0, 0.95f * c},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         1,
         1,
         5512,
         32767,
         0},
        {"far, loud factor clamps",
         {0, 0, 0},
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
         9,
         1,
         44100,
         32767,
         0},
    };
    for (const Case &k : cases) {
        EngineInput in = {};
        for (int i = 0; i < 3; i++) in.pos[i] = k.src_pos[i], in.vel[i] = k.src_vel[i];
        EnginePlacement p = engine_sound_place(in, k.l, k.factor, k.loudness);
        // Rate, volume and pan may each be off by one from the table.
        EXPECT_NEAR(p.rate, k.rate, 1) << k.what;
        EXPECT_NEAR(p.volume, k.volume, 1) << k.what;
        EXPECT_NEAR(p.pan, k.pan, 1) << k.what;
    }
}

} // namespace
