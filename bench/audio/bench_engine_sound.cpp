// Benchmark of engine sound synthesis: milliseconds per bike-second for 40 bikes on the
// generated tables (half four-strokes, half two-strokes, rpm sweeping, updated at 60 fps),
// against a plain loop making the same number of samples from 16 taps and 4 table reads.
#include "audio/engine_sound.h"
#include "data/vfile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

static double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

enum { BIKES = 40, RUNS = 9, FPS = 60 };

static volatile float g_sink;

// One second of every bike at 60 updates.
static void engine_second(std::vector<std::unique_ptr<EngineVoice>> &bikes, double *play,
                          int second) {
    unsigned char out[ENGINE_MAX_WRITE];
    for (int f = 0; f < FPS; f++) {
        *play += (double)ENGINE_RATE / FPS;
        int pos = (int)std::fmod(*play, (double)ENGINE_RING), start;
        for (size_t b = 0; b < bikes.size(); b++) {
            EngineInput in = {};
            double t = second + f / (double)FPS + b * 0.1;
            in.rpm = (float)(7000 + 4000 * std::sin(t * 1.3));
            in.torque = (float)(20 * std::sin(t * 0.7));
            engine_sound_synthesize(bikes[b].get(), in, pos, out, &start);
        }
    }
}

// The same sample count with the same per-sample work pattern and none of the firings.
static void plain_second(std::vector<float> &history, const std::vector<float> &table) {
    const int n = BIKES * ENGINE_RATE, mask = ENGINE_RING - 1;
    float acc = 0;
    for (int w = 0; w < n; w++) {
        float y = 0;
        for (int k = 0; k < 16; k++) y += 0.01f * history[(w - 300 - k * 5) & mask];
        for (int k = 0; k < 4; k++) y += 0.25f * table[(size_t)((w * 3 + k) & 1023)];
        history[w & mask] = y;
        acc += y;
    }
    g_sink = acc;
}

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    const char *classes[2] = {"450f", "125"};
    const char *paints[2] = {"@yz450f.png", "@cr125.png"};
    std::vector<std::unique_ptr<EngineVoice>> bikes;
    for (int b = 0; b < BIKES; b++) {
        std::unique_ptr<EngineVoice> ev(new EngineVoice);
        ev->def = *builtin_sound_definition(classes[b % 2]);
        if (braap_find_and_read(paints[b % 2], classes[b % 2], &ev->def).empty())
            printf("note: no generated sound for %s, the built-in is measured\n", classes[b % 2]);
        engine_voice_reset(ev.get());
        bikes.push_back(std::move(ev));
    }
    std::vector<float> history(ENGINE_RING, 0.0f), table(1024);
    for (int k = 0; k < 1024; k++) table[(size_t)k] = std::sin(k * 0.01f);
    double play = 0;
    engine_second(bikes, &play, 0); // the writers fall into step
    std::vector<double> engine, plain;
    for (int r = 0; r < RUNS; r++) {
        double t0 = now_s();
        engine_second(bikes, &play, r + 1);
        double t1 = now_s();
        plain_second(history, table);
        double t2 = now_s();
        engine.push_back((t1 - t0) * 1000 / BIKES);
        plain.push_back((t2 - t1) * 1000 / BIKES);
    }
    double e = median(engine), p = median(plain);
    printf("engine synthesis, %d bikes at %d updates/s:\n", BIKES, FPS);
    printf("  %.3f ms per bike-second (aim < 2 ms); plain tap loop %.3f ms; ratio %.2f\n", e, p,
           e / p);
    return 0;
}
