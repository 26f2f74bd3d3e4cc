// The game's audio device: the output or capture driver opened at start-up, flushed per frame.
#include "audio/audio.h"

#include "audio/voice.h"

int audio_open_output() {
    return audio_open_default() != nullptr;
}

int audio_open_capture(int rate, int block_frames) {
    return audio_open_readback(rate, block_frames) != nullptr;
}

int audio_is_open() {
    return g_audio != nullptr;
}

size_t audio_capture_block(short *frames, size_t max_frames) {
    int most = max_frames > 65536 ? 65536 : (int)max_frames;
    int bytes = audio_take_fragment(g_audio, frames, most);
    return bytes > 0 ? (size_t)bytes : 0;
}

void audio_flush() {
    audio_end_frame(g_audio);
}

void audio_close() {
    audio_close(g_audio);
}
