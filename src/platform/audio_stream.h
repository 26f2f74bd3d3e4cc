// The sound device's output stream as the platform offers it: queued samples, no callback.
#pragma once

// One output stream at a time; the software mixer's output driver feeds it from its own
// thread (queue, queued, lost, clear) while the main thread only opens and closes it.
struct AudioStreamBackend {
    const char *name; // the driver's name in its log lines ("SDL")
    // Starts the sound service and finds the default output device: its name and its
    // channel count (1, else 2). 0 when there is no device.
    int (*find)(char *name, int name_size, int *channels);
    // Opens that device for 8-bit unsigned samples at rate with channels, and starts it.
    int (*open)(int rate, int channels);
    // Appends bytes to the device's queue. 1 on success.
    int (*queue)(const unsigned char *data, int bytes);
    // Bytes queued and not yet played.
    int (*queued)();
    // 1 once the device has gone away (unplugged, sound server gone).
    int (*lost)();
    // Drops everything queued (the reset of a device that stopped playing).
    void (*clear)();
    // After a loss: closes the device and opens the default one again as before, quietly.
    // 1 when it plays again.
    int (*reopen)();
    // Closes the device if open and stops the sound service started by find.
    void (*close)();
};

// SDL2's default output device (pulse, pipewire, alsa, or SDL_AUDIODRIVER's choice).
// A constant table; the audio output driver opens its stream through it.
extern const AudioStreamBackend g_sdl_audio_stream;
