// The output driver: the mixer's fragments queued to the sound device from an audio thread.
#include "audio/audio_driver.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio_stream.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/log.h"

enum {
    OUTPUT_POLL_MS = 15,      // the thread's sleep between looks at the queue
    OUTPUT_TIMEOUT_MS = 1000, // no fragment played for this long: the device is reset
    OUTPUT_CATCH_UP = 64,     // most fragments mixed at once after a stall, device lost
    OUTPUT_RETRY_MS = 1000    // a lost device is looked for again this often
};

// The output driver's part of a device.
struct AudioOutput {
    const AudioStreamBackend *stream; // the platform's output stream
    std::thread thread;               // the audio thread
    std::atomic<int> closing;         // set by close; the thread ends at its next look
    int mixahead;                     // fragments kept queued, 1..32
    int fragment_bytes;               // bytes of one mixed fragment
    unsigned char *fragment;          // the fragment being mixed; the stream copies it
};

// Mixes the next fragment under the mixer lock; nothing is allocated meanwhile.
static void mix_next(AudioDevice *dev) {
    std::lock_guard<std::mutex> guard(dev->lock);
    mixer_mix(&dev->mixer, dev->fragment_frames, dev->output->fragment);
}

static void sleep_poll() {
    std::this_thread::sleep_for(std::chrono::milliseconds(OUTPUT_POLL_MS));
}

static void audio_thread(AudioDevice *dev) {
    AudioOutput *out = dev->output;
    const AudioStreamBackend *s = out->stream;
    const int fb = out->fragment_bytes;
    log_printf("Audio thread begin\n");
    long long written = 0;       // fragments handed to the device
    long long dropped_bytes = 0; // bytes thrown away by resets
    long long played_seen = 0;   // bytes known played at the last look
    uint64_t progress_ms = clock_ms();
    int lost = 0;
    uint64_t lost_ms = 0, retry_ms = 0;
    long long lost_mixed = 0;
    while (!out->closing.load()) {
        if (!lost && s->lost()) {
            log_printf("Audio thread: device lost\n");
            lost = 1;
            lost_ms = retry_ms = clock_ms();
            lost_mixed = 0;
        }
        if (lost && clock_ms() - retry_ms >= OUTPUT_RETRY_MS) {
            // The sound server restarted or another device became the default.
            retry_ms = clock_ms();
            if (s->reopen()) {
                log_printf("Audio thread: device back\n");
                lost = 0;
                written = dropped_bytes = played_seen = 0;
                progress_ms = clock_ms();
            }
        }
        if (lost) {
            // Nothing plays any more: mix at the pace the fragments would have played and
            // drop them, so the voices keep moving and the game carries on silently.
            long long due = (long long)(clock_ms() - lost_ms) * 64 / 1000;
            if (due - lost_mixed > OUTPUT_CATCH_UP) lost_mixed = due - OUTPUT_CATCH_UP;
            for (; lost_mixed < due && !out->closing.load(); lost_mixed++) mix_next(dev);
            sleep_poll();
            continue;
        }
        long long queued_bytes = s->queued();
        long long played = written * fb - dropped_bytes - queued_bytes;
        uint64_t now = clock_ms();
        if (played > played_seen) {
            played_seen = played;
            progress_ms = now;
        }
        if ((queued_bytes + fb - 1) / fb < out->mixahead) {
            mix_next(dev);
            // The stream copies the fragment into its own queue, outside the mixer lock.
            if (!s->queue(out->fragment, fb)) log_printf("Audio thread: Write error\n");
            written++;
            continue;
        }
        if (now - progress_ms > OUTPUT_TIMEOUT_MS) {
            long long before = s->queued();
            s->clear();
            dropped_bytes += before - s->queued();
            log_printf("Audio thread: Timeout on fragment %lld\n", written);
            progress_ms = now;
        }
        sleep_poll();
    }
    log_printf("Audio thread end\n");
}

static void output_free(AudioDevice *dev) {
    if (dev->output) {
        free(dev->output->fragment);
        delete dev->output;
    }
    audio_device_free(dev);
}

AudioDevice *audio_open_stream(const AudioStreamBackend *s) {
    if (audio_already_open()) return nullptr;
    log_printf("Opening %s audio...\n", s->name);
    char name[256];
    int channels = 2;
    if (!s->find(name, sizeof name, &channels)) {
        log_printf("No audio device\n");
        s->close();
        return nullptr;
    }
    log_printf("Found a %s\n", name);
    int budget = option_int("sound-channels", 16);
    int asked = option_int("sound-rate", 22050);
    int rate = asked < 8000 ? 8000 : asked > 192000 ? 192000 : asked;
    long long ahead = (long long)option_int("sound-mixahead", 125) * 64 / 1000;
    int mixahead = ahead < 1 ? 1 : ahead > 32 ? 32 : (int)ahead;

    AudioDevice *dev = audio_device_new(&g_output_audio_ops);
    mixer_init(&dev->mixer, rate, channels, 8, rate / 64, budget);
    dev->fragment_frames = rate / 64;
    dev->locked = 1;
    log_printf("%s rate: %d\n", s->name, dev->mixer.rate);
    log_printf("%s channels: %d\n", s->name, dev->mixer.budget);
    log_printf("%s mixahead: %d\n", s->name, mixahead * 1000 / 64);
    if (!s->open(rate, channels)) {
        log_printf("Can't open %s\n", s->name);
        s->close();
        audio_device_free(dev);
        return nullptr;
    }
    AudioOutput *out = new AudioOutput();
    out->stream = s;
    out->closing = 0;
    out->mixahead = mixahead;
    out->fragment_bytes = dev->fragment_frames * channels;
    out->fragment = (unsigned char *)xmalloc((unsigned long)out->fragment_bytes);
    dev->output = out;
    out->thread = std::thread(audio_thread, dev);
    log_printf("Audio opened!\n");
    g_audio = dev;
    return dev;
}

AudioDevice *audio_output_open(const AudioOpenArgs *) {
    return audio_open_stream(&g_sdl_audio_stream);
}

void audio_output_close(AudioDevice *dev) {
    AudioOutput *out = dev->output;
    out->closing = 1;
    if (out->thread.joinable()) out->thread.join();
    out->stream->close();
    output_free(dev);
}

int audio_output_mixahead(const AudioDevice *dev) {
    return dev && dev->output ? dev->output->mixahead : 0;
}
