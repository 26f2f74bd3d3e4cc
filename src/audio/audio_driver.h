// The audio device record and the table of operations each driver fills.
#pragma once
#include <mutex>

#include "audio/mixer.h"
#include "audio/voice.h"

struct AudioStreamBackend;
struct AudioOutput;

// What slot 0 (open) is given beyond the driver's own options.
struct AudioOpenArgs {
    int rate;            // output rate (readback); the others read "sound-rate"
    int fragment_frames; // frames per fragment (readback)
};

// The operations of one driver, in slot order.
struct AudioOps {
    const char *name;                                                   // for the log
    AudioDevice *(*open)(const AudioOpenArgs *args);                    // 0
    int (*nothing)(AudioDevice *dev);                                   // 1: returns 0
    void (*close)(AudioDevice *dev);                                    // 2
    int (*end_frame)(AudioDevice *dev);                                 // 3
    int (*take_fragment)(AudioDevice *dev, short *out, int max_frames); // 4
    AudioVoice *(*create)(AudioDevice *dev, int bytes, const unsigned char *samples,
                          int source_rate);                          // 5
    AudioVoice *(*clone)(AudioDevice *dev, AudioVoice *v);           // 6
    void (*destroy)(AudioDevice *dev, AudioVoice *v);                // 7
    void (*play)(AudioDevice *dev, AudioVoice *v);                   // 8
    void (*stop)(AudioDevice *dev, AudioVoice *v);                   // 9
    void (*set_rate)(AudioDevice *dev, AudioVoice *v, int hz);       // 10
    void (*set_volume)(AudioDevice *dev, AudioVoice *v, int volume); // 11
    void (*set_pan)(AudioDevice *dev, AudioVoice *v, int pan);       // 12
    void (*set_loop)(AudioDevice *dev, AudioVoice *v, int loop);     // 13
    int (*position)(AudioDevice *dev, AudioVoice *v);                // 14
    void (*write)(AudioDevice *dev, AudioVoice *v, int bytes, const unsigned char *samples,
                  int position); // 15
};

// One open device. Every driver here mixes in software, so each owns a mixer.
struct AudioDevice {
    const AudioOps *ops; // the driver's table
    Mixer mixer;         // voices and accumulators
    std::mutex lock;     // the mixer lock, taken when locked (a thread mixes)
    int locked;          // voice operations take the lock
    int fragment_frames; // frames per fragment
    AudioOutput *output; // the output driver's stream and thread, else null
};

// The drivers' constant operation tables (the voice operations of the software mixer,
// slots 5 to 15, are shared); audio_open_* puts one into the device it opens.
extern const AudioOps g_readback_audio_ops;
extern const AudioOps g_null_audio_ops;
extern const AudioOps g_output_audio_ops;

// A new device with the software voice operations; the caller fills in the rest.
AudioDevice *audio_device_new(const AudioOps *ops);
// Forgets the device's mixer and frees it (after its driver has stopped using it).
void audio_device_free(AudioDevice *dev);
// 1 when another device is open (and "Audio already open" has been logged).
int audio_already_open();

// The output driver over a given stream: the SDL stream normally, a fake in tests.
AudioDevice *audio_open_stream(const AudioStreamBackend *stream);
// The output driver's fragments kept queued ("sound-mixahead" in fragments of 1/64 s).
int audio_output_mixahead(const AudioDevice *dev);
