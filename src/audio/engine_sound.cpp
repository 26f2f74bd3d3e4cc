// Engine sound synthesis: the built-in waves and definitions, the pipe, one update's
// samples for a voice, and placement by distance, Doppler and pan.
#include "audio/engine_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float kPi = 3.14159265358979f;
const int kWaveLength = 1024;

// Built once and reached through a static pointer, so the tables registered from these arrays keep
// valid sample pointers for the run.
struct Builtins {
    float four[kWaveLength], four_quiet[kWaveLength];
    float two[kWaveLength], two_quiet[kWaveLength];
    SoundDefinition four_stroke, two_stroke, small_two_stroke;
};

// Quiet wave at load 0 and full wave at load 1 in a single row, so bracket blends them by load
// alone.
std::unique_ptr<SoundTable> builtin_table(const char *name, const float *quiet, const float *full) {
    std::unique_ptr<SoundTable> t(new SoundTable);
    t->name = name;
    t->rows = 1, t->columns = 2;
    t->row_values = {0};
    t->column_values = {0, 1};
    t->entries.resize(2);
    t->entries[0].samples = quiet, t->entries[0].column = 0;
    t->entries[1].samples = full, t->entries[1].column = 1;
    for (SoundEntry &e : t->entries) e.count = kWaveLength;
    return t;
}

SoundDefinition builtin(const SoundTable *table, float firings, float torque_low, float torque_high,
                        float pipe_length, float pipe_second, float pipe_gain) {
    SoundDefinition d;
    d.table = table;
    d.firings_per_rev = firings;
    d.low_torque = torque_low, d.high_torque = torque_high;
    d.min_rpm = 1000;
    pipe_setup(&d, 1, 1, 0, 0, 15);
    pipe_setup(&d, pipe_length, pipe_second, pipe_gain, 0, 15);
    return d;
}

const Builtins &builtins() {
    // A function-local static: the lambda runs once, on the first call, even with concurrent
    // callers.
    static const Builtins *b = [] {
        Builtins *n = new Builtins;
        for (int l = 0; l < kWaveLength; l++) {
            float x = (float)l / 1023;
            // Four-stroke: three rectified sine half-periods, lowered by 0.5 and halved, plus two
            // sine periods fading out by x = 0.25; two-stroke: one such fading period.
            float y = (std::fabs(std::sin(3 * kPi * x + 0.5246f)) - 0.5f) * 0.5f;
            float pop = x < 0.25f ? std::sin(16 * kPi * x) * (1 - 4 * x) : 0;
            n->four[l] = y + pop;
            n->four_quiet[l] = 0.25f * n->four[l];
            n->two[l] = x < 0.25f ? std::sin(8 * kPi * x) * (1 - 4 * x) : 0;
            n->two_quiet[l] = 0.25f * n->two[l];
        }
        const SoundTable *four =
            sound_table_keep(builtin_table("default_four_stroke", n->four_quiet, n->four));
        const SoundTable *two =
            sound_table_keep(builtin_table("default_two_stroke", n->two_quiet, n->two));
        n->four_stroke = builtin(four, 0.5f, -2.5f, 2.5f, 5.0f, 0.918f, -0.85f);
        n->two_stroke = builtin(two, 1.0f, -3.5f, 3.5f, 1.75f, 0.3f, -0.75f);
        n->small_two_stroke = builtin(two, 1.0f, -3.5f, 1.5f, 1.75f, 0.3f, -0.75f);
        return n;
    }();
    return *b;
}

int finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

int input_finite(const EngineInput &in) {
    return std::isfinite(in.rpm) && std::isfinite(in.torque) && finite3(in.pos) && finite3(in.vel);
}

float clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Index pair around v in strictly rising values, both clamped to 0..n-1, and the blend
// weight of the second (1 when both are the same).
void bracket(const std::vector<float> &values, float v, int *lo, int *hi, float *w) {
    int n = (int)values.size(), k = 0;
    while (k < n && !(values[(size_t)k] > v)) k++;
    int a = k - 1 < 0 ? 0 : k - 1 > n - 1 ? n - 1 : k - 1;
    int b = k > n - 1 ? n - 1 : k;
    *lo = a, *hi = b;
    if (a == b) {
        *w = 1;
        return;
    }
    float t = (v - values[(size_t)a]) / (values[(size_t)b] - values[(size_t)a]);
    *w = std::isfinite(t) ? clamp01(t) : 1;
}

// A 22.10 fixed-point quantity, truncated and kept clear of overflow.
uint32_t fixed_22_10(double v) {
    // Zero, negative and NaN give 0; 1.5 gives 1536; large values saturate.
    if (!(v > 0)) return 0;
    v *= 1024;
    return v >= 4294967295.0 ? 4294967295u : (uint32_t)v;
}

void aim_player(EnginePlayer *p, const SoundEntry &e, float gain, uint32_t firing, float hz) {
    // Each firing plays one cycle of the recording, chosen through the remap list if any: with
    // count 4000 and cycles 4, spc is 1000, and firing 6 without remap starts at cycle 2, position
    // 2000 << 10.
    uint32_t cycle = firing;
    if (!e.remap.empty()) cycle = (uint32_t)e.remap[cycle % e.remap.size()];
    double spc = (double)e.count / e.cycles;
    p->samples = e.samples;
    p->count = e.count;
    p->gain = gain;
    p->position = (uint32_t)(spc * (cycle % (uint32_t)e.cycles)) << 10;
    p->step = fixed_22_10(hz / (double)ENGINE_RATE * spc);
}

// A firing: the rpm for this firing, the new firing frequency and the four entries.
void fire(EngineVoice *ev, float rpm_now, int k, int needed, float load) {
    const SoundDefinition &d = ev->def;
    // Firing at sample k of needed takes k / needed of the way from last_rpm to rpm_now; then this
    // firing's bias and scale entries apply.
    float rpm = ev->last_rpm + ((float)k / needed) * (rpm_now - ev->last_rpm);
    uint32_t i = ev->firings;
    rpm = d.scale[i % (uint32_t)d.scale_count] * (d.bias[i % (uint32_t)d.bias_count] + rpm);
    if (!std::isfinite(rpm) || rpm < d.min_rpm) rpm = d.min_rpm;
    ev->phase -= 1u << 24;
    ev->firings++;
    float hz = rpm * d.firings_per_rev / 60;
    // A NaN or sub-5 Hz result becomes 5 Hz. Example: 6000 rpm with 0.5 firings per rev gives 50
    // Hz.
    hz = !(hz >= 5) ? 5 : hz > kMaxFiringHz ? kMaxFiringHz : hz;
    ev->firing_hz = hz;
    const SoundTable *t = d.table;
    if (!t || t->entries.empty()) return;
    int r1, r2, c1, c2;
    float u, w;
    bracket(t->row_values, rpm, &r1, &r2, &u);
    bracket(t->column_values, load, &c1, &c2, &w);
    const int rows[4] = {r1, r2, r1, r2}, cols[4] = {c1, c1, c2, c2};
    // Bilinear weights, u along rpm and w along load, summing to 1; when bracket returns one index
    // twice, two players share its entry.
    const float gains[4] = {(1 - u) * (1 - w), u * (1 - w), w * (1 - u), u * w};
    for (int p = 0; p < ENGINE_PLAYERS; p++)
        aim_player(&ev->player[p], t->entries[(size_t)(rows[p] * t->columns + cols[p])], gains[p],
                   ev->firings, hz);
}

// The pipe's feedback for the next n samples into acc. n never exceeds the shortest delay,
// so every sample read was written before this run; runs that do not cross the ring's end
// read contiguously.
void pipe_feedback(const EngineVoice *ev, const PipeTap *taps, int tap_count, int n, float *acc) {
    const int mask = ENGINE_RING - 1;
    for (int j = 0; j < n; j++) acc[j] = 0;
    for (int k = 0; k < tap_count; k++) {
        // The ring size is a power of two, so the mask turns a negative difference into its
        // wrapped index: write_pos 10 and delay 100 give 32678, and a 64-sample run from there
        // takes the wrapping path.
        int from = (ev->write_pos - taps[k].delay) & mask;
        const float g = taps[k].gain;
        if (from + n <= ENGINE_RING) {
            const float *h = ev->history + from;
            for (int j = 0; j < n; j++) acc[j] += g * h[j];
        } else {
            for (int j = 0; j < n; j++) acc[j] += g * ev->history[(from + j) & mask];
        }
    }
}

// The four players' share of one sample, each player then stepped. A player that has run
// past its recording falls silent until the next firing; silent players are skipped (a
// firing re-aims them anyway).
float players_sample(EngineVoice *ev) {
    float y = 0;
    for (EnginePlayer &p : ev->player) {
        if (!p.samples || p.gain == 0) continue;
        // The top 22 bits index the sample; the fraction is not interpolated.
        uint32_t at = p.position >> 10;
        if (at >= (uint32_t)p.count) {
            p.samples = nullptr;
            continue;
        }
        y += p.gain * p.samples[at];
        p.position += p.step;
    }
    return y;
}

unsigned char to_byte(float y) {
    // -1..1 maps to 0..254 around 127, rounding halves away from zero: 0.5 gives 190.5, then 191;
    // larger magnitudes clamp.
    long v = std::lround(y * 127 + 127);
    return v < 0 ? 0 : v > 255 ? 255 : (unsigned char)v;
}

} // namespace

const SoundDefinition *builtin_sound_definition(const char *sound_class) {
    const Builtins &b = builtins();
    if (!sound_class) return &b.two_stroke;
    size_t n = strlen(sound_class);
    if (n && sound_class[n - 1] == 'f') return &b.four_stroke;
    if (!strcmp(sound_class, "50")) return &b.small_two_stroke;
    return &b.two_stroke;
}

void pipe_setup(SoundDefinition *def, float a, float b, float g, int f, int l) {
    // Clamped so that only taps f..l, n + 1 of them, are set; the others keep their values.
    f = f < 0 ? 0 : f > 15 ? 15 : f;
    l = l < f ? f : l > 15 ? 15 : l;
    int n = l - f;
    double m = a < b ? a : b;
    for (int k = 0; k <= n; k++) {
        // Positions p rise from 0 to the shorter length m; each delay is the round trip along a -
        // p. With a 5, b 0.918 and taps 0..15, delays run from 386 down to 315.
        double p = n == 0 ? 0 : m * (k + (double)k * k / ((double)n * n)) / (n + 1);
        double delay = std::trunc(2 * (a - p) / kSpeedOfSound * ENGINE_RATE);
        PipeTap &tap = def->taps[f + k];
        // A delay of 0 would read the sample being written; past the ring it would wrap.
        tap.delay = !(delay >= 1) ? 1 : delay > 32767 ? 32767 : (int)delay;
        tap.gain = g / (n + 1);
    }
}

float engine_load(const SoundDefinition &d, float torque) {
    float span = d.high_torque - d.low_torque;
    // A zero or NaN span makes load a step at high_torque. Otherwise low -2.5, high 2.5 and torque
    // 0 give 0.5.
    if (!(span != 0)) return torque >= d.high_torque ? 1 : 0;
    float load = (torque - d.low_torque) / span;
    return std::isfinite(load) ? clamp01(load) : torque >= d.high_torque ? 1 : 0;
}

void engine_voice_reset(EngineVoice *ev) {
    // The definition is kept; players point at the first entry with gain 0, so they stay silent
    // until the first firing re-aims them.
    memset(ev->history, 0, sizeof ev->history);
    ev->write_pos = ENGINE_START_WRITE;
    ev->firing_hz = 10;
    ev->loudness = 1;
    ev->last_rpm = 1000;
    ev->phase = 0;
    ev->firings = 0;
    const SoundTable *t = ev->def.table;
    for (EnginePlayer &p : ev->player) {
        p = EnginePlayer();
        if (t && !t->entries.empty())
            p.samples = t->entries[0].samples, p.count = t->entries[0].count;
    }
}

int engine_sound_synthesize(EngineVoice *ev, const EngineInput &in, int play_position,
                            unsigned char *out, int *start) {
    *start = ev->write_pos;
    if (!input_finite(in)) return 0;
    const int mask = ENGINE_RING - 1;
    // The non-negative remainder: a writer that fell behind across the ring's end catches
    // up at once instead of waiting for the play position to come round again.
    int needed = (play_position + ENGINE_LEAD - ev->write_pos) & mask;
    if (needed == 0) return 0;
    // After a pause (or at the start) more is due than one update may write: the writer
    // moves on so that what it writes still ends the lead ahead of the play position.
    if (needed > ENGINE_MAX_WRITE) {
        ev->write_pos = (play_position + ENGINE_LEAD - ENGINE_MAX_WRITE) & mask;
        needed = ENGINE_MAX_WRITE;
    }
    *start = ev->write_pos;
    float load = engine_load(ev->def, in.torque);
    float rpm_now = in.rpm;
    // Phase increment per sample in 8.24: firing_hz / 44100 × 2^24, so 50 Hz steps 19022.
    uint32_t increment = (uint32_t)std::lround(ev->firing_hz / ENGINE_RATE * 16777216.0);
    PipeTap taps[ENGINE_TAPS];
    // Runs are at most 64 samples, the size of acc, and no longer than the shortest active tap's
    // delay; with no active tap acc stays zero.
    int tap_count = 0, run_max = 64;
    for (const PipeTap &tap : ev->def.taps)
        if (tap.gain != 0) {
            taps[tap_count++] = tap;
            if (tap.delay < run_max) run_max = tap.delay;
        }
    float acc[64];
    for (int k = 0; k < needed;) {
        int run = needed - k < run_max ? needed - k : run_max;
        pipe_feedback(ev, taps, tap_count, run, acc);
        for (int j = 0; j < run; j++, k++) {
            float y = acc[j] + players_sample(ev);
            y = y < -16 ? -16 : y > 16 ? 16 : y;
            ev->history[ev->write_pos] = y;
            out[k] = to_byte(y);
            ev->phase += increment;
            // Past 2^24 - 1 one firing period is complete; the increment is recomputed because
            // fire set a new frequency.
            if (ev->phase > (1u << 24) - 1) {
                fire(ev, rpm_now, k, needed, load);
                increment = (uint32_t)std::lround(ev->firing_hz / ENGINE_RATE * 16777216.0);
            }
            ev->write_pos = (ev->write_pos + 1) & mask;
        }
    }
    // Kept for the next update's interpolation; an early return leaves it unchanged.
    ev->last_rpm = rpm_now;
    return needed;
}

void engine_ring_write(unsigned char *ring, int start, const unsigned char *bytes, int count) {
    // The masking wraps any start: start 32760 with count 20 writes 8 bytes to the end and 12 from
    // index 0.
    for (int k = 0; k < count; k++) ring[(start + k) & (ENGINE_RING - 1)] = bytes[k];
}

EnginePlacement engine_sound_place(const EngineInput &in, const Listener &l, float factor,
                                   float loudness) {
    EnginePlacement out = {ENGINE_RATE, 0, 0};
    if (!finite3(in.pos) || !finite3(in.vel) || !finite3(l.pos) || !finite3(l.vel) ||
        !finite3(l.right) || !std::isfinite(factor) || !std::isfinite(loudness) ||
        !std::isfinite(in.rpm) || !std::isfinite(in.torque))
        return out;
    double d[3], dd = 0;
    for (int k = 0; k < 3; k++) d[k] = (double)l.pos[k] - in.pos[k], dd += d[k] * d[k];
    double dist = std::sqrt(dd), ratio = 1, pan = 0;
    // Closer than 1/32 ft (squared distance 1/1024) there is no direction, so Doppler and pan stay
    // neutral.
    if (dd >= 1.0 / 1024) {
        double n[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
        double s = 1, lis = 1, side = 0;
        for (int k = 0; k < 3; k++) {
            // n points from source to listener: a source closing at 100 ft/s makes s about 0.912,
            // so a still listener's ratio is about 1.096.
            s -= in.vel[k] * n[k] / kSpeedOfSound;
            lis -= l.vel[k] * n[k] / kSpeedOfSound;
            side += n[k] * l.right[k];
        }
        ratio = 8 * s >= lis ? lis / s : 0.125;
        // A source on the listener's right makes n · right negative, so the pan comes out
        // positive, to the right.
        pan = -side * 32767;
    }
    double rate = ENGINE_RATE * ratio;
    rate = !(rate >= 100) ? 100 : rate > 1000000 ? 1000000 : rate;
    // Attenuation is 1 up to 1 ft, then grows by 1 per 48 ft: 3 at 97 ft.
    double attenuation = std::max(1.0, 1 + (dist - 1) / 48);
    double volume = (double)factor * loudness * 32767 / attenuation;
    volume = !(volume > 0) ? 0 : volume > 32767 ? 32767 : volume;
    out.rate = (int)rate;
    out.volume = (int)volume;
    out.pan = (int)(pan < -32767 ? -32767 : pan > 32767 ? 32767 : pan);
    return out;
}
