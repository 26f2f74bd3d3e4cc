// Voices on the open audio device: the operations every driver offers, called through its table.
#pragma once

struct AudioDevice; // one open driver: its operation table and the software mixer it owns
struct AudioVoice;  // one buffer of 8-bit unsigned mono samples playing on a device

// The device the game opened at start-up (output, capture or null), or 0 when silent.
// One device is open at a time: each open sets it, audio_close clears it.
extern AudioDevice *g_audio;

// Opens the output driver (SDL stream) unless the "waveout" option is off; 0 when none.
AudioDevice *audio_open_default();
// The capture driver: the same mixer, run one fragment (stereo, 16-bit) at a time on demand.
AudioDevice *audio_open_readback(int rate, int fragment_samples);
// Keeps voices and their settings but mixes nothing ("[audio-null:yes]").
AudioDevice *audio_open_null();
// Closes the open device; any other (or none) logs "Can't close audio, not open".
void audio_close(AudioDevice *dev);
// The end-of-frame hook; 1.
int audio_end_frame(AudioDevice *dev);
// Capture only: mixes one fragment of interleaved left/right s16 frames into out;
// returns the bytes written, 0 for the other drivers.
int audio_take_fragment(AudioDevice *dev, short *out, int max_frames);

// A voice over a copy of the samples; with a source rate the samples are resampled to
// the device rate, with 0 the bytes are kept and the rate is set later. 0 on failure.
AudioVoice *voice_create(AudioDevice *dev, int bytes, const unsigned char *samples,
                         int source_rate);
AudioVoice *voice_clone(AudioDevice *dev, AudioVoice *v);
void voice_destroy(AudioDevice *dev, AudioVoice *v);
void voice_play(AudioDevice *dev, AudioVoice *v);
void voice_stop(AudioDevice *dev, AudioVoice *v);
void voice_set_rate(AudioDevice *dev, AudioVoice *v, int hz);
void voice_set_volume(AudioDevice *dev, AudioVoice *v, int volume); // 0..32767
void voice_set_pan(AudioDevice *dev, AudioVoice *v, int pan);       // -32768 left .. 32767
void voice_set_loop(AudioDevice *dev, AudioVoice *v, int loop);
// Byte index of the play position in the voice's buffer; 0 when not playing.
int voice_position(AudioDevice *dev, AudioVoice *v);
// Copies bytes into the buffer from position on, wrapping; more than a buffer-full keeps
// the last buffer-full.
void voice_write(AudioDevice *dev, AudioVoice *v, int bytes, const unsigned char *samples,
                 int position);

// Every playing voice moves on by frames output samples, as if mixed, and nothing is heard;
// on the null device this is the only way positions move (tests).
void audio_advance(AudioDevice *dev, int frames);
// The device's output rate in Hz; 0 without a device.
int audio_device_rate(AudioDevice *dev);
// The length of the voice's buffer in bytes (after any resampling at creation).
int voice_bytes(AudioDevice *dev, AudioVoice *v);
