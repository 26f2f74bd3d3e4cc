// The software mixer: level table, voice lists, fragment mixing and output conversion.
#include "audio/mixer.h"

#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"

// Per level, the signed value each unsigned sample adds; built on first use.
static signed char g_level_table[MIXER_LEVELS][256];
static int g_level_table_ready;

// Level 0 and out-of-range input give 0. Otherwise the sample's distance from 128 is reduced by
// one and scaled by level/32. Example at level 16: s=200 gives v=72, and 71*16/32 = 35; s=128
// gives 0. Only s=0 scales a full 127, so at level 31 it gives -123 while s=1 gives -122.
int mixer_level_value(int level, int s) {
    if (level < 1 || level > 31 || s < 0 || s > 255) return 0;
    if (s == 0) return -(127 * level / 32);
    int v = s - 128;
    int mag = v < 0 ? -v : v;
    if (mag == 0) return 0;
    int value = (mag - 1) * level / 32;
    return v < 0 ? -value : value;
}

static void build_level_table() {
    // The level 0 row comes out all zeros, because mixer_level_value rejects levels below 1.
    if (g_level_table_ready) return;
    for (int level = 0; level < MIXER_LEVELS; level++)
        for (int s = 0; s < 256; s++)
            g_level_table[level][s] = (signed char)mixer_level_value(level, s);
    g_level_table_ready = 1;
}

static int clamp_int(long long x, long long lo, long long hi) {
    return (int)(x < lo ? lo : x > hi ? hi : x);
}

void mixer_init(Mixer *m, int rate, int channels, int bits, int max_frames, int budget) {
    build_level_table();
    // The memset also empties every level list. Any channel count other than 1 becomes stereo and
    // any bit depth other than 16 becomes 8; acc holds max_frames x channels ints.
    memset(m, 0, sizeof *m);
    m->rate = clamp_int(rate, 8000, 192000);
    m->channels = channels == 1 ? 1 : 2;
    m->bits = bits == 16 ? 16 : 8;
    m->max_frames = clamp_int(max_frames, 1, 65536);
    m->budget = clamp_int(budget, 0, MIXER_MAX_BUDGET);
    m->acc = (int *)xmalloc(sizeof(int) * (unsigned long)m->max_frames * m->channels);
}

void mixer_release(Mixer *m) {
    free(m->acc);
    m->acc = nullptr;
}

// The volume times a 16-bit gain is shifted right by 26, which always gives 0..31. Mono:
// 32767*65535 >> 26 = 31. Stereo at pan 0: left 32767*32767 >> 26 = 15 and right 32767*32768 >> 26
// = 15. At pan -32768: left 31 and right 0.
static void compute_levels(const Mixer *m, MixVoice *v) {
    long long vol = v->volume;
    if (m->channels == 1) {
        v->level[0] = (int)((65535 * vol) >> 26);
        v->level[1] = 0;
    } else {
        v->level[0] = (int)(((32767 - (long long)v->pan) * vol) >> 26);
        v->level[1] = (int)((vol * ((long long)v->pan + 32768)) >> 26);
    }
}

// The voice is pushed at the head of its level's list on each channel; a mono mixer links channel
// 0 only.
static void link_voice(Mixer *m, MixVoice *v) {
    for (int c = 0; c < m->channels; c++) {
        MixVoice **head = &m->lists[c][v->level[c]];
        v->prev[c] = nullptr;
        v->next[c] = *head;
        if (*head) (*head)->prev[c] = v;
        *head = v;
    }
}

// The list head is found from v->level, so the levels must still be the ones the voice was linked
// under.
static void unlink_voice(Mixer *m, MixVoice *v) {
    for (int c = 0; c < m->channels; c++) {
        if (v->prev[c])
            v->prev[c]->next[c] = v->next[c];
        else
            m->lists[c][v->level[c]] = v->next[c];
        if (v->next[c]) v->next[c]->prev[c] = v->prev[c];
        v->prev[c] = v->next[c] = nullptr;
    }
}

MixVoice *mix_voice_create(const Mixer *m, int bytes, const unsigned char *samples,
                           int source_rate) {
    if (bytes < 1 || source_rate < 0) return nullptr;
    long long out_bytes = bytes;
    // n x rate overflows 32 bits already for one 32768-byte ring at 88320 Hz.
    if (source_rate) out_bytes = (long long)bytes * m->rate / source_rate;
    if (out_bytes < 1 || out_bytes > MIXER_MAX_VOICE_BYTES) return nullptr;
    MixSamples *s = (MixSamples *)xmalloc(sizeof(MixSamples));
    s->bytes = (int)out_bytes;
    s->refs = 1;
    s->data = (unsigned char *)xmalloc((unsigned long)s->bytes);
    if (!samples)
        memset(s->data, 128, (size_t)s->bytes);
    else if (!source_rate)
        memcpy(s->data, samples, (size_t)s->bytes);
    else
        for (long long i = 0; i < out_bytes; i++) s->data[i] = samples[i * source_rate / m->rate];
    MixVoice *v = (MixVoice *)xmalloc(sizeof(MixVoice));
    // The memset leaves pan 0, position 0 and the voice unlinked and not playing.
    memset(v, 0, sizeof *v);
    v->samples = s;
    v->rate = m->rate;
    v->volume = 32767;
    compute_levels(m, v);
    return v;
}

MixVoice *mix_voice_clone(const Mixer *m, const MixVoice *v) {
    MixVoice *c = (MixVoice *)xmalloc(sizeof(MixVoice));
    memset(c, 0, sizeof *c);
    c->samples = v->samples;
    // The clone shares the sample buffer and adds a reference; mix_voice_free drops it.
    c->samples->refs++;
    c->rate = v->rate;
    c->volume = v->volume;
    c->pan = v->pan;
    c->looping = v->looping;
    compute_levels(m, c);
    return c;
}

void mix_voice_free(MixVoice *v) {
    if (!v) return;
    // The caller must have stopped the voice first, because freeing does not unlink it.
    if (--v->samples->refs == 0) {
        free(v->samples->data);
        free(v->samples);
    }
    free(v);
}

void mix_voice_play(Mixer *m, MixVoice *v) {
    v->pos = 0;
    v->frac = 0;
    v->finished = 0;
    // The link is made only when the voice is not yet linked, so restarting a playing voice resets
    // its position without linking it twice.
    if (!v->playing) link_voice(m, v);
    v->playing = 1;
}

void mix_voice_stop(Mixer *m, MixVoice *v) {
    if (v->playing) unlink_voice(m, v);
    v->playing = 0;
}

void mix_voice_set_rate(Mixer *, MixVoice *v, int hz) {
    v->rate = clamp_int(hz, 1, MIXER_MAX_RATE);
}

// Moves a playing voice to the lists of its new levels; an unchanged level keeps its place.
static void relevel(Mixer *m, MixVoice *v) {
    int old0 = v->level[0], old1 = v->level[1];
    compute_levels(m, v);
    if (!v->playing || (v->level[0] == old0 && v->level[1] == old1)) return;
    int now0 = v->level[0], now1 = v->level[1];
    // The old levels are restored for the unlink because unlink_voice finds the list heads from
    // them.
    v->level[0] = old0;
    v->level[1] = old1;
    unlink_voice(m, v);
    v->level[0] = now0;
    v->level[1] = now1;
    link_voice(m, v);
}

void mix_voice_set_volume(Mixer *m, MixVoice *v, int volume) {
    v->volume = clamp_int(volume, 0, 32767);
    relevel(m, v);
}

void mix_voice_set_pan(Mixer *m, MixVoice *v, int pan) {
    v->pan = clamp_int(pan, -32768, 32767);
    relevel(m, v);
}

void mix_voice_set_loop(Mixer *, MixVoice *v, int loop) {
    v->looping = loop ? 1 : 0;
}

int mix_voice_position(const MixVoice *v) {
    return v->playing ? v->pos : 0;
}

void mix_voice_write(MixVoice *v, int bytes, const unsigned char *samples, int position) {
    if (bytes <= 0 || !samples) return;
    int len = v->samples->bytes;
    if (bytes > len) {
        samples += bytes - len;
        bytes = len;
    }
    // Example with len 100: position 90 and 30 bytes copies 10 bytes at 90 and 20 at 0; position
    // -10 starts at 90; 150 bytes keep the last 100.
    int at = position % len;
    if (at < 0) at += len;
    int first = len - at < bytes ? len - at : bytes;
    memcpy(v->samples->data + at, samples, (size_t)first);
    memcpy(v->samples->data, samples + first, (size_t)(bytes - first));
}

// Runs v over frames output samples from its committed position, adding its samples
// through table into acc (every stride-th value) when table is set. Leaves the end in
// v->end_*, so the other channel's visit starts from the same place.
static void run_voice(const Mixer *m, MixVoice *v, int *acc, int stride, int frames,
                      const signed char *table) {
    const long long len = v->samples->bytes;
    // The step is rate / mixer rate in 31-bit fixed point. A 44100 Hz voice on a 22050 Hz mixer
    // has step 2<<31, so whole is 2 and part is 0.
    const long long step = ((long long)v->rate << 31) / m->rate;
    long long pos = v->pos;
    uint32_t frac = v->frac;
    int finished = 0;
    // An unheard voice is moved on in one calculation without reading samples. If looping it wraps
    // with one modulo; otherwise it finishes.
    if (!table) {
        long long fixed = (pos << 31) + frac + step * frames;
        pos = fixed >> 31;
        frac = (uint32_t)(fixed & 0x7fffffff);
        if (pos >= len) {
            if (v->looping)
                pos %= len;
            else
                finished = 1;
        }
    } else {
        const unsigned char *d = v->samples->data;
        const long long whole = step >> 31;
        const uint32_t part = (uint32_t)(step & 0x7fffffff);
        for (int i = 0; i < frames; i++) {
            // The table turns the unsigned byte into its signed contribution; the stride
            // interleaves the channels in acc.
            acc[i * stride] += table[d[pos]];
            frac += part;
            pos += whole + (frac >> 31);
            frac &= 0x7fffffff;
            if (pos >= len) {
                if (!v->looping) {
                    finished = 1;
                    break;
                }
                pos %= len;
            }
        }
    }
    // A finished voice is left at position 0.
    v->end_pos = finished ? 0 : (int)pos;
    v->end_frac = finished ? 0 : frac;
    v->end_finished = finished;
}

// Takes over each voice's end of the fragment; voices that ran off their end stop.
static void commit_voices(Mixer *m) {
    // Only channel 0's lists are walked, because link_voice puts every playing voice on them. The
    // next pointer is saved before the voice may be unlinked.
    for (int level = 0; level < MIXER_LEVELS; level++) {
        MixVoice *v = m->lists[0][level];
        while (v) {
            MixVoice *next = v->next[0];
            v->pos = v->end_pos;
            v->frac = v->end_frac;
            if (v->end_finished) {
                unlink_voice(m, v);
                v->playing = 0;
                v->finished = 1;
            }
            v = next;
        }
    }
}

void mixer_accumulate(Mixer *m, int frames) {
    // Only frames x channels accumulators are cleared. Levels are walked loudest first, so each
    // channel's budget goes to its loudest voices; level 0 voices are never heard but still
    // advance.
    frames = clamp_int(frames, 0, m->max_frames);
    memset(m->acc, 0, sizeof(int) * (size_t)frames * m->channels);
    int left[2] = {m->budget, m->budget};
    for (int level = MIXER_LEVELS - 1; level >= 0; level--) {
        for (int c = 0; c < m->channels; c++) {
            for (MixVoice *v = m->lists[c][level]; v; v = v->next[c]) {
                int heard = level >= 1 && left[c] > 0;
                if (heard) left[c]--;
                // The first channel's run stands for both: a stereo voice advances once.
                int end_pos = v->end_pos, end_finished = v->end_finished;
                uint32_t end_frac = v->end_frac;
                run_voice(m, v, m->acc + c, m->channels, frames,
                          heard ? g_level_table[level] : nullptr);
                if (c > 0) {
                    v->end_pos = end_pos;
                    v->end_frac = end_frac;
                    v->end_finished = end_finished;
                }
            }
        }
    }
    commit_voices(m);
}

void mixer_advance(Mixer *m, int frames) {
    if (frames <= 0) return;
    // Walks channel 0 only, so each voice advances once.
    for (int level = 0; level < MIXER_LEVELS; level++)
        for (MixVoice *v = m->lists[0][level]; v; v = v->next[0])
            run_voice(m, v, nullptr, 0, frames, nullptr);
    commit_voices(m);
}

void mixer_convert(const int *acc, int n, int bits, unsigned char *out) {
    if (bits == 16) {
        for (int i = 0; i < n; i++) {
            int a = acc[i];
            // 16-bit output clamps to ±126 and scales by 256: 100 gives 25600 and -200 gives
            // -0x7f00. 8-bit output maps -127..126 to 1..254, with anything beyond going to 0 or
            // 255.
            int s = a < -126 ? -0x7f00 : a > 126 ? 0x7f00 : a * 256;
            uint16_t u = (uint16_t)s;
            out[2 * i] = (unsigned char)(u & 0xff);
            out[2 * i + 1] = (unsigned char)(u >> 8);
        }
    } else {
        for (int i = 0; i < n; i++) {
            int a = acc[i];
            out[i] = (unsigned char)(a < -127 ? 0 : a > 126 ? 255 : a + 128);
        }
    }
}

int mixer_mix(Mixer *m, int frames, unsigned char *out) {
    frames = clamp_int(frames, 0, m->max_frames);
    mixer_accumulate(m, frames);
    int n = frames * m->channels;
    mixer_convert(m->acc, n, m->bits, out);
    // Example: 512 stereo 16-bit frames give n = 1024 and 2048 bytes returned; out must hold that
    // many.
    return n * (m->bits / 8);
}
