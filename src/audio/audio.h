// The game's audio device as the shell sees it: open, capture, flush and close.
#pragma once
#include <cstddef>

// Opens the normal output driver (or the null one with "[audio-null:yes]"). 1 on success;
// 0 leaves the game silent.
int audio_open_output();
// Opens the capture driver at the given rate with one block of stereo frames per tick.
int audio_open_capture(int rate, int block_frames);
int audio_is_open();
// Mixes the next tick's block for capture: interleaved left/right s16 little-endian
// frames, at most max_frames; returns the byte count (4 per frame), 0 without capture.
size_t audio_capture_block(short *frames, size_t max_frames);
// The end-of-frame hook of the open driver.
void audio_flush();
// Closes the open device ("Can't close audio, not open" when there is none).
void audio_close();
