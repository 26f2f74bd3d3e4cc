// Benchmark of the software mixer: cost per voice per second of audio for 40 engine voices,
// against a plain loop summing 40 byte arrays into the same number of output samples.
#include "audio/mixer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

static double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

enum { VOICES = 40, RUNS = 21, RING = 32768 };

struct Config {
    int rate, bits, budget;
};

// The same count of output samples from 40 byte arrays, one add per sample and array.
struct Plain {
    std::vector<std::vector<unsigned char>> arrays;
    std::vector<int> acc;
    int at = 0;
};

static void plain_fragment(Plain *p) {
    int n = (int)p->acc.size();
    std::fill(p->acc.begin(), p->acc.end(), 0);
    for (const auto &a : p->arrays) {
        const unsigned char *src = a.data() + p->at;
        for (int i = 0; i < n; i++) p->acc[i] += src[i];
    }
    p->at = (p->at + n) % (RING - n);
}

// Seconds to produce one second of audio in fragments of rate/64 frames, the mixer's and
// the plain loop's timed in turn so both see the same machine; medians of RUNS.
static void one_second(const Config &c, double *mix, double *plain, unsigned *check) {
    Mixer m;
    int frames = c.rate / 64;
    mixer_init(&m, c.rate, 2, c.bits, frames, c.budget);
    std::mt19937 rng(7);
    std::vector<unsigned char> ring(RING);
    std::vector<MixVoice *> voices;
    Plain p;
    p.acc.resize((size_t)frames * 2);
    for (int i = 0; i < VOICES; i++) {
        for (unsigned char &b : ring) b = (unsigned char)(rng() & 0xff);
        p.arrays.push_back(ring);
        MixVoice *v = mix_voice_create(&m, RING, ring.data(), 0);
        mix_voice_set_loop(&m, v, 1);
        // Engines at 44100 Hz with Doppler, spread across the stereo field, each audible
        // on both sides.
        mix_voice_set_rate(&m, v, 40000 + (int)(rng() % 9000));
        mix_voice_set_volume(&m, v, 16000 + (int)(rng() % 16768));
        mix_voice_set_pan(&m, v, (int)(rng() % 32001) - 16000);
        mix_voice_play(&m, v);
        voices.push_back(v);
    }
    std::vector<unsigned char> out((size_t)frames * 2 * 2);
    std::vector<double> mix_times, plain_times;
    for (int run = 0; run < RUNS; run++) {
        double t0 = now_s();
        for (int f = 0; f < 64; f++) mixer_mix(&m, frames, out.data());
        double t1 = now_s();
        for (int f = 0; f < 64; f++) plain_fragment(&p);
        double t2 = now_s();
        mix_times.push_back(t1 - t0);
        plain_times.push_back(t2 - t1);
        *check += out[run % out.size()] + (unsigned)p.acc[run % p.acc.size()];
    }
    for (MixVoice *v : voices) {
        mix_voice_stop(&m, v);
        mix_voice_free(v);
    }
    mixer_release(&m);
    *mix = median(mix_times);
    *plain = median(plain_times);
}

int main() {
    const Config configs[] = {{22050, 8, 16}, {22050, 8, 40}, {88320, 16, 16}, {88320, 16, 40}};
    unsigned check = 0;
    printf(
        "mixer: %d looping voices, stereo, fragments of rate/64, median of %d seconds of audio\n",
        VOICES, RUNS);
    printf("%-22s %8s %12s %16s %18s %10s\n", "output", "budget", "ms/s audio", "us/voice-second",
           "us/heard voice-s", "vs plain");
    for (const Config &c : configs) {
        int heard = std::min((int)VOICES, c.budget); // per side
        double mix = 0, plain = 0;
        one_second(c, &mix, &plain, &check);
        char name[64];
        snprintf(name, sizeof name, "%d Hz %d-bit", c.rate, c.bits);
        printf("%-22s %8d %12.3f %16.2f %18.2f %9.2fx\n", name, c.budget, mix * 1e3,
               mix * 1e6 / VOICES, mix * 1e6 / heard, mix / plain);
    }
    printf("plain loop summing %d byte arrays: reference in the same run (checksum %u)\n", VOICES,
           check);
    return 0;
}
