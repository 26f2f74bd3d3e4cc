// Fuzz target: arbitrary bytes read as a ".braap" file, then a few updates synthesised
// from the definition it left: the lists stay in range, the taps inside the ring, and
// the output finite.
#include "audio/engine_sound.h"
#include "data/vfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

static void synthesise_some(EngineVoice *ev) {
    static const float rpms[] = {0, 900, 6000, 1e9f, -5000};
    unsigned char out[ENGINE_MAX_WRITE];
    // Short updates keep each run quick; the pipe still reads across the whole ring.
    int play = ev->write_pos - ENGINE_LEAD, start;
    for (float rpm : rpms) {
        EngineInput in = {};
        in.rpm = rpm, in.torque = rpm / 1000;
        play = (play + 200) & (ENGINE_RING - 1);
        int n = engine_sound_synthesize(ev, in, play, out, &start);
        if (n < 0 || n > ENGINE_MAX_WRITE) abort();
        if (n && ((ev->write_pos - play) & (ENGINE_RING - 1)) != ENGINE_LEAD) abort();
    }
    for (float y : ev->history)
        if (!std::isfinite(y) || y < -16 || y > 16) abort();
    if (!(ev->firing_hz >= 5 && ev->firing_hz <= kMaxFiringHz)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static EngineVoice *ev = new EngineVoice;
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    ev->def = *builtin_sound_definition(size % 2 ? "450f" : "125");
    braap_read(vf, &ev->def);
    vfile_close(vf);
    const SoundDefinition &d = ev->def;
    if (d.bias_count < 1 || d.bias_count > ENGINE_LIST_MAX) abort();
    if (d.scale_count < 1 || d.scale_count > ENGINE_LIST_MAX) abort();
    for (int k = 0; k < d.bias_count; k++)
        if (!std::isfinite(d.bias[k])) abort();
    for (int k = 0; k < d.scale_count; k++)
        if (!std::isfinite(d.scale[k])) abort();
    for (const PipeTap &t : d.taps)
        if (t.delay < 1 || t.delay > 32767 || !std::isfinite(t.gain)) abort();
    if (!std::isfinite(d.min_rpm) || !std::isfinite(d.low_torque) || !std::isfinite(d.high_torque))
        abort();
    engine_voice_reset(ev);
    synthesise_some(ev);
    return 0;
}
