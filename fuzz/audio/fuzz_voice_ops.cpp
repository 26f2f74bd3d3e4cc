// Fuzz target: voice operations with arbitrary arguments on the readback device, mixed.
#include "audio/mixer.h"
#include "audio/voice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the input as a stream of operations and their arguments.
struct Input {
    const uint8_t *data;
    size_t size, at;
    // Past the end this reads 0, so a short input still completes its last operation with zeros.
    int byte() { return at < size ? data[at++] : 0; }
    int word() {
        uint32_t v = 0;
        // Four bytes are read big-endian, so the cast to int may give a negative value.
        for (int i = 0; i < 4; i++) v = v << 8 | (uint32_t)byte();
        return (int)v;
    }
    // Mostly small numbers, sometimes anything.
    int number() {
        int kind = byte();
        // Values below 128 give -2000 to 36100 in steps of 300; for example, 7 gives 100.
        if (kind < 128) return kind * 300 - 2000;
        return word();
    }
};

enum { MAX_VOICES = 8 };
const long long kLongestMade = 1 << 16; // bytes of the longest voice an input makes

void check_voice(AudioDevice *dev, AudioVoice *v) {
    const MixVoice *m = reinterpret_cast<const MixVoice *>(v);
    // Voice state must stay in range after every operation. The reported position must equal pos
    // while playing and 0 while stopped.
    if (m->level[0] < 0 || m->level[0] > 31 || m->level[1] < 0 || m->level[1] > 31) abort();
    if (m->volume < 0 || m->volume > 32767 || m->pan < -32768 || m->pan > 32767) abort();
    if (m->rate < 1) abort();
    int bytes = voice_bytes(dev, v);
    if (bytes < 1 || bytes > MIXER_MAX_VOICE_BYTES || m->pos < 0 || m->pos >= bytes) abort();
    if (voice_position(dev, v) != (m->playing ? m->pos : 0)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = {data, size, 0};
    // The device rate ranges from 8000 to 8000 + 65535 × 3 = 204605, and the fragment from 1 to
    // 4081 frames.
    int rate = 8000 + (in.byte() << 8 | in.byte()) * 3;
    int fragment = 1 + (in.byte() << 4);
    AudioDevice *dev = audio_open_readback(rate, fragment);
    if (!dev) abort();
    AudioVoice *voices[MAX_VOICES] = {};
    static uint8_t samples[70000];
    // Two guard shorts follow 4096 stereo frames. A take is capped at the fragment, which is at
    // most 4081, so a correct take never writes them.
    static short out[2 * 4096 + 2];
    for (int step = 0; step < 200 && in.at < in.size; step++) {
        int op = in.byte() % 12;
        // This is a reference to the slot, so assigning v replaces the array entry.
        AudioVoice *&v = voices[in.byte() % MAX_VOICES];
        switch (op) {
        case 0: {
            if (v) voice_destroy(dev, v);
            // The remainder keeps the sign, so bytes may be negative. The copied bytes are not
            // consumed and are read again as later operations.
            int bytes = in.number() % 70000;
            size_t avail = in.size - in.at;
            if (bytes > 0 && (size_t)bytes <= avail)
                memcpy(samples, in.data + in.at, (size_t)bytes);
            int source_rate = in.number();
            // Resampled voices of up to 16 MB are made a byte at a time: those beyond
            // kLongestMade are left unmade (the slot stays empty), while the ones beyond the
            // mixer's limit still go to voice_create for its refusal.
            long long made = source_rate > 0 && bytes > 0
                                 ? (long long)bytes * audio_device_rate(dev) / source_rate
                                 : bytes;
            v = made > kLongestMade && made <= MIXER_MAX_VOICE_BYTES
                    ? nullptr
                    : voice_create(dev, bytes, samples, source_rate);
            break;
        }
        case 1:
            if (v) {
                AudioVoice *c = voice_clone(dev, v);
                // If the clone would land on the voice itself, the clone is destroyed. Otherwise
                // the target's old voice is destroyed before the clone takes its place.
                AudioVoice *&slot = voices[in.byte() % MAX_VOICES];
                if (slot && slot != v) voice_destroy(dev, slot);
                if (slot == v)
                    voice_destroy(dev, c);
                else
                    slot = c;
            }
            break;
        case 2:
            if (v) voice_destroy(dev, v);
            v = nullptr;
            break;
        case 3:
            voice_play(dev, v);
            break;
        case 4:
            voice_stop(dev, v);
            break;
        case 5:
            voice_set_rate(dev, v, in.number());
            break;
        case 6:
            voice_set_volume(dev, v, in.number());
            break;
        case 7:
            voice_set_pan(dev, v, in.number());
            break;
        case 8:
            voice_set_loop(dev, v, in.number());
            break;
        case 9: {
            int bytes = in.number() % 70000;
            // A negative length is negated.
            voice_write(dev, v, bytes < 0 ? -bytes : bytes, samples, in.number());
            break;
        }
        case 10: {
            int frames = in.number() % 5000;
            out[2 * 4096] = out[2 * 4096 + 1] = 0x1234;
            int got = audio_take_fragment(dev, out, frames < 0 ? -frames : frames);
            // A take must return 4 bytes per frame, two 16-bit channels. For example, -10 frames
            // asks for 10 and must return 40.
            int want = frames < 0 ? -frames : frames;
            if (want > fragment) want = fragment;
            if (got != want * 4) abort();
            if (out[2 * 4096] != 0x1234 || out[2 * 4096 + 1] != 0x1234) abort();
            break;
        }
        default:
            audio_advance(dev, in.number() % 100000);
            break;
        }
        for (AudioVoice *w : voices)
            if (w) check_voice(dev, w);
    }
    // Every voice left in a slot is destroyed before the device closes.
    for (AudioVoice *&v : voices) {
        if (v) voice_destroy(dev, v);
        v = nullptr;
    }
    audio_close(dev);
    return 0;
}
