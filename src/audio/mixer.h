// The software mixer: voices of 8-bit unsigned mono samples summed by level into fragments.
#pragma once
#include <cstdint>

enum {
    MIXER_LEVELS = 32,               // levels 0..31; 0 is silent
    MIXER_MAX_VOICE_BYTES = 1 << 24, // longest voice buffer (keeps positions in an int)
    MIXER_MAX_RATE = 1 << 24,        // fastest voice playback rate in Hz
    MIXER_MAX_BUDGET = 4096,         // most voices heard per channel
};

// The samples of a voice; clones share one and the last voice out frees it.
struct MixSamples {
    unsigned char *data; // 8-bit unsigned mono samples (128 is silence)
    int bytes;           // length of data, 1..MIXER_MAX_VOICE_BYTES
    int refs;            // voices using these samples
};

// One software voice. Owned by the mixer's caller; linked into the mixer's level lists
// while it plays.
struct MixVoice {
    MixSamples *samples; // shared with clones
    int pos;             // play position: byte index into samples
    uint32_t frac;       // and its 31-bit fraction
    int rate;            // playback rate in Hz, 1..MIXER_MAX_RATE
    int volume;          // 0..32767
    int pan;             // -32768 (left) .. 32767 (right)
    int playing;         // linked into the level lists
    int looping;         // wraps to the start at the end instead of finishing
    int finished;        // ran off its end (not looping) and stopped
    int level[2];        // left and right levels 0..31 (left only on a mono mixer)
    MixVoice *prev[2];   // neighbours in the level list of each channel
    MixVoice *next[2];
    // Where the fragment being mixed leaves the voice; set on the first channel's visit
    // and taken over after the fragment, so a voice heard on both channels advances once.
    int end_pos;
    uint32_t end_frac;
    int end_finished;
};

// The mixer: voices sorted by level per channel, and one fragment's accumulators.
struct Mixer {
    MixVoice *lists[2][MIXER_LEVELS]; // per channel, the playing voices at each level
    int *acc;                         // channels x max_frames sums, interleaved
    int max_frames;                   // longest fragment mixed at once
    int channels;                     // 1 (mono) or 2 (stereo, left first)
    int rate;                         // output samples per second per channel
    int budget;                       // voices heard per channel ("sound-channels")
    int bits;                         // 8 (unsigned) or 16 (signed little-endian) output
};

// The value a sample s adds at level L (1..31); level 0 adds nothing.
int mixer_level_value(int level, int s);

// Allocates the accumulators; rate is clamped to 8000..192000, budget to 0..4096.
void mixer_init(Mixer *m, int rate, int channels, int bits, int max_frames, int budget);
// Frees the accumulators. The voices still linked stay the caller's.
void mixer_release(Mixer *m);

// A stopped voice over its own copy of the samples (null samples give silence), with
// volume 32767, pan 0, no loop. With a source rate the samples are resampled to the
// mixer's rate (nearest earlier sample) and the voice plays at the mixer's rate; with 0
// the bytes are kept and the rate is the mixer's until set. 0 when the length is not
// 1..MIXER_MAX_VOICE_BYTES after resampling, or the source rate is negative.
// Allocates: call it outside any lock the fatal path takes.
MixVoice *mix_voice_create(const Mixer *m, int bytes, const unsigned char *samples,
                           int source_rate);
// A stopped voice sharing v's samples, with v's rate, volume, pan and loop.
MixVoice *mix_voice_clone(const Mixer *m, const MixVoice *v);
// Frees a voice already taken off the lists (mix_voice_stop), and its samples when
// no clone uses them.
void mix_voice_free(MixVoice *v);

// Starts from the beginning (restarts a playing voice).
void mix_voice_play(Mixer *m, MixVoice *v);
void mix_voice_stop(Mixer *m, MixVoice *v);
// Each clamps its argument: rate to 1..MIXER_MAX_RATE, volume to 0..32767, pan to
// -32768..32767, loop to 0 or 1. Volume and pan move a playing voice to its new levels.
void mix_voice_set_rate(Mixer *m, MixVoice *v, int hz);
void mix_voice_set_volume(Mixer *m, MixVoice *v, int volume);
void mix_voice_set_pan(Mixer *m, MixVoice *v, int pan);
void mix_voice_set_loop(Mixer *m, MixVoice *v, int loop);
// Byte index of the play position; 0 when not playing.
int mix_voice_position(const MixVoice *v);
// Copies bytes into the samples from position on, wrapping at their end; of more than a
// buffer-full only the last buffer-full is written. The position is taken modulo the
// length (a negative one counts back from the end).
void mix_voice_write(MixVoice *v, int bytes, const unsigned char *samples, int position);

// Mixes frames (at most max_frames) into the accumulators: the loudest voices up to the
// budget per channel are summed through the level table, the others only advance.
// Voices that ran off their end are taken off the lists afterwards.
void mixer_accumulate(Mixer *m, int frames);
// Moves every playing voice on by frames without summing anything.
void mixer_advance(Mixer *m, int frames);
// Converts n accumulated values to the output format into out (n bytes for 8-bit,
// 2n bytes for 16-bit little-endian); values beyond the range are clamped.
void mixer_convert(const int *acc, int n, int bits, unsigned char *out);
// accumulate then convert: frames x channels samples into out; returns the bytes written.
int mixer_mix(Mixer *m, int frames, unsigned char *out);
