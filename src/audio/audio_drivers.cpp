// The operation tables: software voices shared by every driver, readback and null drivers.
#include "audio/audio_driver.h"

#include "platform/log.h"

// The one open device. It is set only when a driver's open succeeds and cleared by audio_close;
// while it is set, every open fails.
AudioDevice *g_audio;

// Voice handles are the mixer's voices.
static MixVoice *mix(AudioVoice *v) {
    return reinterpret_cast<MixVoice *>(v);
}
static AudioVoice *handle(MixVoice *v) {
    return reinterpret_cast<AudioVoice *>(v);
}

// Holds the mixer lock for one voice operation when a thread mixes on this device.
struct MixerGuard {
    AudioDevice *dev;
    // locked is read again by the destructor, so it must not change while a guard lives or the
    // lock is left held or unlocked twice.
    explicit MixerGuard(AudioDevice *d) : dev(d) {
        if (dev->locked) dev->lock.lock();
    }
    ~MixerGuard() {
        if (dev->locked) dev->lock.unlock();
    }
};

AudioDevice *audio_device_new(const AudioOps *ops) {
    // The () value-initializes the record, so locked starts at 0 and output null: voice operations
    // take no lock until a driver sets locked.
    AudioDevice *dev = new AudioDevice();
    dev->ops = ops;
    return dev;
}

void audio_device_free(AudioDevice *dev) {
    mixer_release(&dev->mixer);
    delete dev;
}

int audio_already_open() {
    if (!g_audio) return 0;
    log_printf("Audio already open\n");
    return 1;
}

// Slot 1, and slot 3 of these drivers: nothing to do.
static int no_operation(AudioDevice *) {
    return 0;
}
static int end_frame(AudioDevice *) {
    return 1;
}
// The null and output drivers give no capture fragment, so audio_capture_block returns 0 through
// them.
static int no_fragment(AudioDevice *, short *, int) {
    return 0;
}

// The voices' buffers are allocated before the lock is taken, so the fatal path's close
// never waits on a lock its own thread holds.
static AudioVoice *soft_create(AudioDevice *dev, int bytes, const unsigned char *samples,
                               int source_rate) {
    return handle(mix_voice_create(&dev->mixer, bytes, samples, source_rate));
}

static AudioVoice *soft_clone(AudioDevice *dev, AudioVoice *v) {
    // The share count is only touched on the main thread; the mixer never reads it.
    return handle(mix_voice_clone(&dev->mixer, mix(v)));
}

// The voice is stopped under the lock so mixing no longer reads it. It is freed after the guard's
// scope ends, so the free never runs under the lock.
static void soft_destroy(AudioDevice *dev, AudioVoice *v) {
    {
        MixerGuard guard(dev);
        mix_voice_stop(&dev->mixer, mix(v));
    }
    mix_voice_free(mix(v));
}

static void soft_play(AudioDevice *dev, AudioVoice *v) {
    MixerGuard guard(dev);
    mix_voice_play(&dev->mixer, mix(v));
}

static void soft_stop(AudioDevice *dev, AudioVoice *v) {
    MixerGuard guard(dev);
    mix_voice_stop(&dev->mixer, mix(v));
}

static void soft_set_rate(AudioDevice *dev, AudioVoice *v, int hz) {
    MixerGuard guard(dev);
    mix_voice_set_rate(&dev->mixer, mix(v), hz);
}

static void soft_set_volume(AudioDevice *dev, AudioVoice *v, int volume) {
    MixerGuard guard(dev);
    mix_voice_set_volume(&dev->mixer, mix(v), volume);
}

static void soft_set_pan(AudioDevice *dev, AudioVoice *v, int pan) {
    MixerGuard guard(dev);
    mix_voice_set_pan(&dev->mixer, mix(v), pan);
}

static void soft_set_loop(AudioDevice *dev, AudioVoice *v, int loop) {
    MixerGuard guard(dev);
    mix_voice_set_loop(&dev->mixer, mix(v), loop);
}

// The position is read under the lock because mixing on another thread may be moving it.
static int soft_position(AudioDevice *dev, AudioVoice *v) {
    MixerGuard guard(dev);
    return mix_voice_position(mix(v));
}

static void soft_write(AudioDevice *dev, AudioVoice *v, int bytes, const unsigned char *samples,
                       int position) {
    MixerGuard guard(dev);
    mix_voice_write(mix(v), bytes, samples, position);
}

// Readback: the mixer run one fragment at a time on demand, stereo 16-bit.
static AudioDevice *readback_open(const AudioOpenArgs *args) {
    // Refusing while g_audio is set also keeps open_through from replacing a device.
    if (audio_already_open()) return nullptr;
    log_printf("Opening readback audio...\n");
    AudioDevice *dev = audio_device_new(&g_readback_audio_ops);
    // Two channels of 16 bits at the requested rate; the sound-channels option, 16 when unset, is
    // the last argument.
    mixer_init(&dev->mixer, args->rate, 2, 16, args->fragment_frames,
               option_int("sound-channels", 16));
    // The fragment length is read back from the mixer's max_frames rather than taken from the
    // request.
    dev->fragment_frames = dev->mixer.max_frames;
    log_printf("Audio opened!\n");
    return dev;
}

static void plain_close(AudioDevice *dev) {
    audio_device_free(dev);
}

static int readback_take(AudioDevice *dev, short *out, int max_frames) {
    // A 735-frame fragment with max_frames 65536 mixes 735 frames. Nothing is mixed for a count of
    // zero or less, or without a buffer.
    int frames = dev->fragment_frames < max_frames ? dev->fragment_frames : max_frames;
    if (frames <= 0 || !out) return 0;
    return mixer_mix(&dev->mixer, frames, reinterpret_cast<unsigned char *>(out));
}

// Null: the voices and their settings are kept, nothing is mixed.
static AudioDevice *null_open(const AudioOpenArgs *) {
    if (audio_already_open()) return nullptr;
    log_printf("Opening null audio...\n");
    AudioDevice *dev = audio_device_new(&g_null_audio_ops);
    // The open arguments are ignored; the rate is the sound-rate option, 22050 when unset.
    int rate = option_int("sound-rate", 22050);
    mixer_init(&dev->mixer, rate, 2, 8, rate / 64, option_int("sound-channels", 16));
    // A fragment is 1/64 s at the mixer's own rate: 22050 / 64 gives 344 frames.
    dev->fragment_frames = dev->mixer.rate / 64;
    log_printf("Audio opened!\n");
    return dev;
}

// These fill slots 5 to 15 in order, so the list must follow the member order of AudioOps.
#define SOFT_VOICE_OPS                                                                             \
    soft_create, soft_clone, soft_destroy, soft_play, soft_stop, soft_set_rate, soft_set_volume,   \
        soft_set_pan, soft_set_loop, soft_position, soft_write

const AudioOps g_readback_audio_ops = {"readback", readback_open, no_operation,  plain_close,
                                       end_frame,  readback_take, SOFT_VOICE_OPS};
const AudioOps g_null_audio_ops = {"null",    null_open,   no_operation,  plain_close,
                                   end_frame, no_fragment, SOFT_VOICE_OPS};

// The output driver's own slots live with its thread.
AudioDevice *audio_output_open(const AudioOpenArgs *args);
void audio_output_close(AudioDevice *dev);
// The output driver's end-of-frame does nothing here, and it gives no capture fragments.
const AudioOps g_output_audio_ops = {"output",           audio_output_open, no_operation,
                                     audio_output_close, end_frame,         no_fragment,
                                     SOFT_VOICE_OPS};

static AudioDevice *open_through(const AudioOps *ops, int rate, int fragment_frames) {
    // This is the only place g_audio is set, and only with a device the driver's open returned.
    AudioOpenArgs args = {rate, fragment_frames};
    AudioDevice *dev = ops->open(&args);
    if (dev) g_audio = dev;
    return dev;
}

// fragment_samples is passed on as frames per fragment.
AudioDevice *audio_open_readback(int rate, int fragment_samples) {
    return open_through(&g_readback_audio_ops, rate, fragment_samples);
}

AudioDevice *audio_open_null() {
    return open_through(&g_null_audio_ops, 0, 0);
}

AudioDevice *audio_open_default() {
    // "dsnd" asks for a driver this platform does not have; it is not read.
    if (option_flag("audio-null", 0)) return audio_open_null();
    // With waveout turned off no device opens and the game stays silent.
    if (!option_flag("waveout", 1)) return nullptr;
    return open_through(&g_output_audio_ops, 0, 0);
}

void audio_close(AudioDevice *dev) {
    // A null device, or one other than g_audio, is refused with a log line, and g_audio stays as
    // it was.
    if (!dev || dev != g_audio) {
        log_printf("Can't close audio, not open\n");
        return;
    }
    log_printf("Closing audio\n");
    // g_audio is cleared before the driver's close frees the device, so it never points at freed
    // memory.
    g_audio = nullptr;
    dev->ops->close(dev);
}

// These wrappers return 0 or null, or do nothing, when no device or voice is given, so the game
// runs without audio.
int audio_end_frame(AudioDevice *dev) {
    return dev ? dev->ops->end_frame(dev) : 0;
}

int audio_take_fragment(AudioDevice *dev, short *out, int max_frames) {
    return dev ? dev->ops->take_fragment(dev, out, max_frames) : 0;
}

AudioVoice *voice_create(AudioDevice *dev, int bytes, const unsigned char *samples,
                         int source_rate) {
    return dev ? dev->ops->create(dev, bytes, samples, source_rate) : nullptr;
}

AudioVoice *voice_clone(AudioDevice *dev, AudioVoice *v) {
    return dev && v ? dev->ops->clone(dev, v) : nullptr;
}

void voice_destroy(AudioDevice *dev, AudioVoice *v) {
    if (dev && v) dev->ops->destroy(dev, v);
}

void voice_play(AudioDevice *dev, AudioVoice *v) {
    if (dev && v) dev->ops->play(dev, v);
}

void voice_stop(AudioDevice *dev, AudioVoice *v) {
    if (dev && v) dev->ops->stop(dev, v);
}

void voice_set_rate(AudioDevice *dev, AudioVoice *v, int hz) {
    if (dev && v) dev->ops->set_rate(dev, v, hz);
}

void voice_set_volume(AudioDevice *dev, AudioVoice *v, int volume) {
    if (dev && v) dev->ops->set_volume(dev, v, volume);
}

void voice_set_pan(AudioDevice *dev, AudioVoice *v, int pan) {
    if (dev && v) dev->ops->set_pan(dev, v, pan);
}

void voice_set_loop(AudioDevice *dev, AudioVoice *v, int loop) {
    if (dev && v) dev->ops->set_loop(dev, v, loop);
}

int voice_position(AudioDevice *dev, AudioVoice *v) {
    return dev && v ? dev->ops->position(dev, v) : 0;
}

void voice_write(AudioDevice *dev, AudioVoice *v, int bytes, const unsigned char *samples,
                 int position) {
    if (dev && v) dev->ops->write(dev, v, bytes, samples, position);
}

void audio_advance(AudioDevice *dev, int frames) {
    if (!dev) return;
    // The mixer is moved on by frames under the same lock the voice operations take.
    MixerGuard guard(dev);
    mixer_advance(&dev->mixer, frames);
}

int audio_device_rate(AudioDevice *dev) {
    return dev ? dev->mixer.rate : 0;
}

int voice_bytes(AudioDevice *, AudioVoice *v) {
    // Read without the device or its lock; a null voice gives 0.
    return v ? mix(v)->samples->bytes : 0;
}
