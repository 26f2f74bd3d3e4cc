// Engine voices of the racers: one state per racer slot, the race's seams that make and
// free them with the bikes, and the per-frame update on the open audio device.
#include "audio/engine_sound.h"
#include "audio/voice.h"
#include "bike/bike.h"
#include "bike/drive_train.h"
#include "race/demo.h"
#include "race/race_hooks.h"
#include "race/session.h"

#include <cstring>

namespace {

// Allocated when a slot's first bike is built; kept for the run (each voice state holds
// its 32768-sample history, so slots that never race cost nothing).
std::unique_ptr<EngineVoice> g_slot_voice[MAX_RACERS];

// The graphics name the ".braap" search starts from: the paint the reset chose for the
// racer, else the model's own.
const char *graphics_name_of(const Bike *b) {
    // The slot is checked against DEMO_MAX_RACERS here because g_demo.look is indexed by it, not
    // by MAX_RACERS; an empty paint name falls back to the model's texture name.
    if (b->slot >= 0 && b->slot < DEMO_MAX_RACERS && !g_demo.look[b->slot].bike.empty())
        return g_demo.look[b->slot].bike.c_str();
    return b->info.files.bike_texture;
}

// Runs when a bike is built. The slot's state is allocated only once and reused, so a bike rebuilt
// in the same slot re-initialises the existing state instead of allocating a new one.
void create_voice_hook(Bike *b) {
    if (!b || b->slot < 0 || b->slot >= MAX_RACERS) return;
    std::unique_ptr<EngineVoice> &ev = g_slot_voice[b->slot];
    if (!ev) ev.reset(new EngineVoice);
    engine_sound_init(ev.get(), b, graphics_name_of(b));
}

// Frees only the device voice. The EngineVoice state stays in g_slot_voice, so the next bike in
// that slot reuses it through create_voice_hook.
void destroy_voice_hook(Bike *b) {
    if (!b || b->slot < 0 || b->slot >= MAX_RACERS || !g_slot_voice[b->slot]) return;
    engine_sound_release(g_slot_voice[b->slot].get());
}

// Loudness is the last argument to engine_sound_place in engine_sound_update, so 0 silences the
// racer without stopping synthesis. Bikes whose slot has no state are ignored.
void demo_sound_hook(Bike *b, int active) {
    EngineVoice *ev = b ? racer_engine_voice(b->slot) : nullptr;
    if (ev) ev->loudness = active ? 1.0f : 0.0f;
}

} // namespace

// Zero-initialised, so a bike without a frame body reports position and velocity (0,0,0) but still
// gives rpm, torque and throttle.
EngineInput engine_input_of(const Bike *b) {
    EngineInput in = {};
    in.rpm = engine_rpm(b);
    in.torque = engine_torque(b);
    in.throttle = b->throttle;
    if (dBodyID frame = bike_frame(b)) {
        const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
        for (int k = 0; k < 3; k++) in.pos[k] = (float)p[k], in.vel[k] = (float)v[k];
    }
    return in;
}

Listener bike_listener(const Bike *b) {
    // Fallback for a null bike or a missing frame: at the origin, at rest, with right along +x.
    // Otherwise right is the frame's local x axis turned into world coordinates.
    Listener l = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    dBodyID frame = b ? bike_frame(b) : nullptr;
    if (!frame) return l;
    const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
    dVector3 right;
    dBodyVectorToWorld(frame, 1, 0, 0, right);
    for (int k = 0; k < 3; k++)
        l.pos[k] = (float)p[k], l.vel[k] = (float)v[k], l.right[k] = (float)right[k];
    return l;
}

void engine_sound_init(EngineVoice *ev, const Bike *b, const char *graphics_name) {
    // Releasing first lets init run again on a state that already holds a voice. Without a device
    // the voice stays null and engine_sound_update returns at once, but the definition is still
    // loaded.
    engine_sound_release(ev);
    if (g_audio) {
        static unsigned char silence[ENGINE_RING];
        // The static buffer is filled with 128, the silent sample value, on the first call only.
        // Source rate 0 keeps the ring at ENGINE_RING bytes with no resampling.
        if (silence[0] != 128) memset(silence, 128, sizeof silence);
        ev->voice = voice_create(g_audio, ENGINE_RING, silence, 0);
        if (ev->voice) {
            // The ring loops and starts playing at volume 0; engine_sound_update sets the real
            // volume each frame.
            voice_set_loop(g_audio, ev->voice, 1);
            voice_set_volume(g_audio, ev->voice, 0);
            voice_play(g_audio, ev->voice);
        }
    }
    const char *sound_class = b->info.class_name;
    // The built-in definition for the bike's class is copied, and braap_find_and_read is then
    // given that copy. The reset comes last, after the definition is settled.
    ev->def = *builtin_sound_definition(sound_class);
    braap_find_and_read(graphics_name, sound_class, &ev->def);
    engine_voice_reset(ev);
}

void engine_sound_update(const Bike *b, EngineVoice *ev, float factor, const Listener &listener) {
    if (!g_audio || !ev->voice) return;
    EngineInput in = engine_input_of(b);
    unsigned char bytes[ENGINE_MAX_WRITE];
    int start = 0;
    // The synthesizer is given the current play position in the ring, so it can choose where its
    // bytes go. It returns their count and the start position at which voice_write copies them,
    // wrapping at the ring's end.
    int n = engine_sound_synthesize(ev, in, voice_position(g_audio, ev->voice), bytes, &start);
    if (n > 0) voice_write(g_audio, ev->voice, n, bytes, start);
    EnginePlacement p = engine_sound_place(in, listener, factor, ev->loudness);
    voice_set_rate(g_audio, ev->voice, p.rate);
    voice_set_volume(g_audio, ev->voice, p.volume);
    voice_set_pan(g_audio, ev->voice, p.pan);
}

void engine_sound_release(EngineVoice *ev) {
    if (ev->voice && g_audio) voice_destroy(g_audio, ev->voice);
    // The voice is cleared, so a second call does nothing.
    ev->voice = nullptr;
}

EngineVoice *racer_engine_voice(int slot) {
    // An out-of-range slot, or a slot that never had a bike, gives null.
    return slot >= 0 && slot < MAX_RACERS ? g_slot_voice[slot].get() : nullptr;
}

void install_engine_sound_hooks() {
    g_race_hooks.create_voice = create_voice_hook;
    g_race_hooks.destroy_voice = destroy_voice_hook;
    g_race_hooks.demo_racer_sound = demo_sound_hook;
}

// Only slots that have both a session bike and a voice state are updated; a state kept from an
// earlier bike is skipped while the slot is empty.
void engine_sounds_update_racers(float factor, const Listener &listener) {
    for (int i = 0; i < MAX_RACERS; i++) {
        Bike *b = g_session.bike[i];
        EngineVoice *ev = g_slot_voice[i].get();
        if (b && ev) engine_sound_update(b, ev, factor, listener);
    }
}
