// The SDL2 output stream: the default device opened for queued 8-bit samples.
#include "platform/audio_stream.h"
#include "platform/log.h"

#include <SDL.h>
#include <cstdio>

static SDL_AudioDeviceID g_sdl_audio_device; // the open device, or 0
static int g_sdl_audio_started;              // the audio subsystem was started by find
static int g_sdl_audio_rate;                 // the format the device was opened with
static int g_sdl_audio_channels;

static void sdl_stream_close() {
    if (g_sdl_audio_device) SDL_CloseAudioDevice(g_sdl_audio_device);
    g_sdl_audio_device = 0;
    if (g_sdl_audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdl_audio_started = 0;
}

static int sdl_stream_find(char *name, int name_size, int *channels) {
    sdl_stream_close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    g_sdl_audio_started = 1;
    char *device = nullptr;
    SDL_AudioSpec spec;
    *channels = 2;
    if (SDL_GetDefaultAudioInfo(&device, &spec, 0) == 0) *channels = spec.channels == 1 ? 1 : 2;
    const char *driver = SDL_GetCurrentAudioDriver();
    snprintf(name, (size_t)name_size, "%s (%s)", device ? device : "default device",
             driver ? driver : "SDL");
    SDL_free(device);
    return 1;
}

// Opens the default device; 0 with SDL's reason kept in SDL_GetError.
static int open_device(int rate, int channels) {
    g_sdl_audio_rate = rate;
    g_sdl_audio_channels = channels;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = (Uint8)channels;
    // About half a fragment per device period, so the queue drains smoothly.
    want.samples = 64;
    while (want.samples < 4096 && want.samples * 128 < rate) want.samples *= 2;
    // No changes allowed: SDL converts to whatever the device plays.
    g_sdl_audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_sdl_audio_device) return 0;
    SDL_PauseAudioDevice(g_sdl_audio_device, 0);
    return 1;
}

static int sdl_stream_open(int rate, int channels) {
    if (open_device(rate, channels)) return 1;
    log_printf("SDL audio: %s\n", SDL_GetError());
    return 0;
}

static int sdl_stream_reopen() {
    if (g_sdl_audio_device) SDL_CloseAudioDevice(g_sdl_audio_device);
    g_sdl_audio_device = 0;
    return open_device(g_sdl_audio_rate, g_sdl_audio_channels);
}

static int sdl_stream_queue(const unsigned char *data, int bytes) {
    return SDL_QueueAudio(g_sdl_audio_device, data, (Uint32)bytes) == 0;
}

static int sdl_stream_queued() {
    return (int)SDL_GetQueuedAudioSize(g_sdl_audio_device);
}

static int sdl_stream_lost() {
    return SDL_GetAudioDeviceStatus(g_sdl_audio_device) == SDL_AUDIO_STOPPED;
}

static void sdl_stream_clear() {
    SDL_ClearQueuedAudio(g_sdl_audio_device);
}

const AudioStreamBackend g_sdl_audio_stream = {
    "SDL",           sdl_stream_find,  sdl_stream_open,   sdl_stream_queue, sdl_stream_queued,
    sdl_stream_lost, sdl_stream_clear, sdl_stream_reopen, sdl_stream_close,
};
