// Fuzz target: arbitrary bytes read as a sound table whose recordings come from memory
// (each path names one of a few recordings, long and short, or none); an accepted table
// keeps its limits, and synthesis across its rows and columns reads only its recordings.
#include "audio/engine_sound.h"
#include "data/vfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Picks a recording by the path's length modulo 5: remainders 0 to 3 give 1, 7, 1024 or 50000
// samples of 0.5, and 4 gives none. For example, "a.wav" has length 5, so it gets the 1-sample
// recording. Each recording is filled on first use and kept in a static, so the pointer stays
// valid for later inputs.
static const std::vector<float> *memory_recording(const char *path, void *) {
    static std::vector<float> recordings[4];
    static const size_t lengths[4] = {1, 7, 1024, 50000};
    size_t which = strlen(path) % 5;
    if (which == 4) return nullptr;
    std::vector<float> &r = recordings[which];
    if (r.empty()) r.assign(lengths[which], 0.5f);
    return &r;
}

// An accepted table must have each side in range, exactly rows times columns entries, and strictly
// rising row and column values. The negated comparison also fails on NaN. Each entry needs
// samples, a count in range, at least one cycle, and remap values that index its cycles.
static void check_table(const SoundTable &t) {
    if (t.rows < 1 || t.rows > SOUND_TABLE_MAX_SIDE || t.columns < 1 ||
        t.columns > SOUND_TABLE_MAX_SIDE)
        abort();
    if (t.entries.size() != (size_t)(t.rows * t.columns)) abort();
    for (size_t k = 1; k < t.row_values.size(); k++)
        if (!(t.row_values[k] > t.row_values[k - 1])) abort();
    for (size_t k = 1; k < t.column_values.size(); k++)
        if (!(t.column_values[k] > t.column_values[k - 1])) abort();
    for (const SoundEntry &e : t.entries) {
        if (!e.samples || e.count < 1 || e.count > SOUND_MAX_SAMPLES || e.cycles < 1) abort();
        if (e.remap.size() > (size_t)SOUND_REMAP_MAX) abort();
        for (int v : e.remap)
            if (v < 0 || v >= e.cycles) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) return 0;
    SoundTable t;
    int ok = sound_table_read(vf, "fuzz", &t, memory_recording, nullptr);
    vfile_close(vf);
    if (!ok) return 0;
    check_table(t);
    // The voice is reused across inputs, but its definition is copied afresh and pointed at this
    // input's table before the reset.
    static EngineVoice *ev = new EngineVoice;
    ev->def = *builtin_sound_definition("250f");
    ev->def.table = &t;
    ev->def.low_torque = 0, ev->def.high_torque = 1;
    engine_voice_reset(ev);
    unsigned char out[ENGINE_MAX_WRITE];
    int play = ev->write_pos - ENGINE_LEAD, start;
    // The speeds fall below the first row, above the last row, far beyond both, and at a middle
    // value. The loads fall below zero, in the middle, above one, and on the last column value.
    // Together they reach every clamp in the table lookup.
    const float rpms[] = {t.row_values.front() - 1, t.row_values.back() + 1, 30000, 1000};
    const float loads[] = {-1, 0.5f, 2, t.column_values.back()};
    for (float rpm : rpms)
        for (float load : loads) {
            EngineInput in = {};
            in.rpm = rpm, in.torque = load;
            // Each update moves play 300 frames on, wrapped into the ring by the mask.
            play = (play + 300) & (ENGINE_RING - 1);
            engine_sound_synthesize(ev, in, play, out, &start);
        }
    for (float y : ev->history)
        if (!std::isfinite(y)) abort();
    return 0;
}
