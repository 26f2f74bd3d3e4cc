// The ride's audio capture through the game's engine sound and capture driver.
#include "ride_audio.h"
#include "audio/engine_sound.h"
#include "audio/voice.h"
#include "bike/bike.h"
#include "ride.h"

#include <cstring>

// Without a placed position the listener comes from the bike itself. With one, only the position
// is copied, and the other two vectors keep the fixed values set here.
static Listener ride_listener(const RideAudio *a, const Bike *b) {
    if (!a->listener_given) return bike_listener(b);
    Listener l = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    memcpy(l.pos, a->listener, sizeof l.pos);
    return l;
}

int ride_audio_start(RideAudio *a, const Ride *ride, std::string *error) {
    // The file is opened before the driver, so a driver failure closes the file again and leaves
    // out null. error must point to a string.
    a->out = fopen(a->path.c_str(), "wb");
    if (!a->out) {
        *error = "can't write '" + a->path + "'";
        return 0;
    }
    if (!audio_open_readback(RIDE_AUDIO_RATE, RIDE_AUDIO_BLOCK_FRAMES)) {
        *error = "can't open the capture driver";
        fclose(a->out);
        a->out = nullptr;
        return 0;
    }
    a->voice.reset(new EngineVoice);
    engine_sound_init(a->voice.get(), ride->bike, ride->bike->info.files.bike_texture);
    return 1;
}

void ride_audio_tick(Ride *ride, void *context) {
    RideAudio *a = static_cast<RideAudio *>(context);
    if (!a->out || !g_audio) return;
    // The game updates engines once per displayed frame; every second tick is 64 a second.
    if (ride->tick % 2 == 0)
        engine_sound_update(ride->bike, a->voice.get(), 1.0f, ride_listener(a, ride->bike));
    short block[RIDE_AUDIO_BLOCK_FRAMES * 2];
    int bytes = audio_take_fragment(g_audio, block, RIDE_AUDIO_BLOCK_FRAMES);
    // A short fragment still becomes a full block of silence, so the file keeps one 2760-byte
    // block per tick and stays in step with the ride.
    if (bytes != RIDE_AUDIO_BLOCK_BYTES) {
        a->failed = 1;
        memset(block, 0, sizeof block);
    }
    unsigned char le[RIDE_AUDIO_BLOCK_BYTES];
    // Byte order is set by hand, low byte first: a sample of -2 is 0xFFFE and is written FE FF.
    for (int k = 0; k < RIDE_AUDIO_BLOCK_FRAMES * 2; k++) {
        le[2 * k] = (unsigned char)((unsigned short)block[k] & 0xff);
        le[2 * k + 1] = (unsigned char)((unsigned short)block[k] >> 8);
    }
    if (fwrite(le, 1, sizeof le, a->out) != sizeof le) a->failed = 1;
}

int ride_audio_end(RideAudio *a) {
    if (a->voice) engine_sound_release(a->voice.get());
    a->voice.reset();
    if (g_audio) audio_close(g_audio);
    int ok = !a->failed;
    // fclose flushes the buffered blocks, so a late write error also makes the result 0.
    if (a->out) ok = fclose(a->out) == 0 && ok;
    a->out = nullptr;
    return ok;
}
