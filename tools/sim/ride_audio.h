// The ride's audio capture: the bike's engine voice mixed by the capture driver into raw
// stereo 16-bit audio, one block per tick, with the listener riding along or placed.
#pragma once
#include "audio/engine_sound.h"

#include <cstdio>
#include <memory>
#include <string>

struct Ride;

enum {
    RIDE_AUDIO_RATE = 88320,       // output frames per second: 690 per tick of 1/128 s
    RIDE_AUDIO_BLOCK_FRAMES = 690, // stereo frames per tick
    RIDE_AUDIO_BLOCK_BYTES = 2760, // s16 little-endian, left first
};

struct RideAudio {
    FILE *out = nullptr;                // the capture file
    std::string path;                   // its name, for messages
    int listener_given = 0;             // 0: the listener rides along with the frame
    float listener[3] = {};             // a placed listener (still, facing world -z)
    std::unique_ptr<EngineVoice> voice; // the bike's engine voice
    int failed = 0;                     // a block could not be mixed or written
};

// Opens the capture device and the file and sets up the bike's engine voice from its
// model's default paint. 0 and a message when the file or device cannot be opened.
int ride_audio_start(RideAudio *a, const Ride *ride, std::string *error);
// After a tick: every second tick the engine voice is updated, then one block is mixed
// and written. Fits Ride::after_tick with the RideAudio as context.
void ride_audio_tick(Ride *ride, void *audio);
// Releases the voice, closes the device and the file. 1 when every block was written.
int ride_audio_end(RideAudio *a);
