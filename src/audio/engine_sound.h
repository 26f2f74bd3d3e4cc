// Engine sound: sound definitions and tables, the ".braap" reader, synthesis of one bike's
// engine into its looping voice, and its placement by distance, Doppler and pan.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AudioVoice;
struct Bike;
struct VFile;

enum {
    ENGINE_RATE = 44100,         // synthesis rate, samples per second
    ENGINE_RING = 32768,         // samples in the history ring and bytes in the voice
    ENGINE_LEAD = 4410,          // samples kept written ahead of the play position (0.1 s)
    ENGINE_MAX_WRITE = 8820,     // samples written by one update at most (0.2 s)
    ENGINE_START_WRITE = 11025,  // write position of a fresh voice
    ENGINE_TAPS = 16,            // pipe taps
    ENGINE_PLAYERS = 4,          // playback voices blending the four nearest table entries
    ENGINE_LIST_MAX = 100,       // bias and scale list lengths
    SOUND_TABLE_MAX_SIDE = 64,   // rows and columns of a table
    SOUND_REMAP_MAX = 4096,      // entries of a remap list
    SOUND_MAX_SAMPLES = 1 << 21, // samples of a recording: the 22.10 positions must not overflow
    SOUND_MAX_CYCLES = 65536,    // cycles a recording may claim to hold
};

// Speed of sound, ft/s.
const float kSpeedOfSound = 1140.63f;
// Firing frequency cap: above it the 8.24 phase could step past a whole period.
const float kMaxFiringHz = 22050;

// One recording of a table: a few engine cycles at one rpm and load.
struct SoundEntry {
    const float *samples = nullptr; // the recording (sample cache or built-in); not owned
    int count = 0;                  // samples, 1..SOUND_MAX_SAMPLES
    int cycles = 1;                 // engine cycles the recording holds, >= 1
    std::vector<int> remap;         // firing to cycle order, each 0..cycles-1; empty: none
    float row = 0;                  // row value (rpm)
    float column = 0;               // column value (load)
};

// Recordings by rpm (rows) and load (columns); shared by every bike naming it, for the run.
struct SoundTable {
    std::string name;              // file path as named, or a built-in's name
    int rows = 0, columns = 0;     // 1..SOUND_TABLE_MAX_SIDE each
    std::vector<float> row_values; // strictly rising
    std::vector<float> column_values;
    std::vector<SoundEntry> entries; // row-major: entries[r * columns + c]
};

// One tap of the feedback delay line that stands for the exhaust pipe.
struct PipeTap {
    int delay;  // samples back in the history, 1..32767
    float gain; // feedback gain
};

// What a ".braap" file (or a built-in) sets for a bike's sound.
struct SoundDefinition {
    const SoundTable *table = nullptr; // the table in use; owned by the table list
    float firings_per_rev = 0.5f;      // 0.5 four-stroke, 1 two-stroke
    float low_torque = -2.5f;          // engine torque at load 0
    float high_torque = 2.5f;          // engine torque at load 1
    float min_rpm = 1000;              // floor of the firing rpm
    PipeTap taps[ENGINE_TAPS] = {};
    float bias[ENGINE_LIST_MAX] = {0}; // added to the firing rpm, one per firing, cyclically
    int bias_count = 1;
    float scale[ENGINE_LIST_MAX] = {1}; // multiplying it likewise
    int scale_count = 1;
};

// A recorded cycle being played: 22.10 fixed-point position and step, in samples.
struct EnginePlayer {
    const float *samples = nullptr; // null: silent
    int count = 0;
    float gain = 0;
    uint32_t position = 0;
    uint32_t step = 0;
};

// One racer's engine voice and synthesis state; kept per racer slot, owned by this module.
struct EngineVoice {
    AudioVoice *voice = nullptr;        // the mixer voice, or none without a device
    SoundDefinition def;                // a copy of the chosen definition
    float history[ENGINE_RING];         // synthesised output, also read by the pipe taps
    int write_pos = ENGINE_START_WRITE; // index in the history and the voice buffer
    float firing_hz = 10;
    float loudness = 1;    // 0 or 1: demo playback silences racers without records
    float last_rpm = 1000; // rpm at the end of the previous update
    uint32_t phase = 0;    // 8.24 position within the current firing period
    uint32_t firings = 0;  // firings so far
    EnginePlayer player[ENGINE_PLAYERS];
};

// What synthesis and placement read from a bike each frame.
struct EngineInput {
    float rpm;      // engine speed
    float torque;   // engine torque, lbf ft
    float throttle; // 0..1
    float pos[3];   // frame body position, ft
    float vel[3];   // frame body velocity, ft/s
};

// Where the engines are heard from.
struct Listener {
    float pos[3];
    float vel[3];
    float right[3]; // unit vector pointing to the listener's right
};

// A voice's rate (Hz), volume (0..32767) and pan (-32767 left .. 32767 right).
struct EnginePlacement {
    int rate, volume, pan;
};

// ---- built-ins, pipe and definitions (engine_sound.cpp) ----

// The built-in definition for a sound class ("450f", "125", "50"...): four-stroke for
// classes ending in "f", the small two-stroke for "50", else the two-stroke.
const SoundDefinition *builtin_sound_definition(const char *sound_class);
// The pipe's taps from its lengths (ft), gain and tap range.
void pipe_setup(SoundDefinition *def, float length, float second_length, float gain, int first,
                int last);
// Load 0..1 of a torque between the definition's low and high torque.
float engine_load(const SoundDefinition &def, float torque);
// Resets the synthesis fields to their starting values and the players to the first entry.
void engine_voice_reset(EngineVoice *ev);
// One update's synthesis. Writes the samples due (at most ENGINE_MAX_WRITE) as unsigned
// 8-bit bytes into out and sets *start to the ring index of the first one; returns the
// count (0 when nothing is due or the input is not finite). Afterwards the write
// position leads play_position by ENGINE_LEAD in ring order.
int engine_sound_synthesize(EngineVoice *ev, const EngineInput &in, int play_position,
                            unsigned char *out, int *start);
// Copies count bytes into a ring of ENGINE_RING bytes from start on, wrapping.
void engine_ring_write(unsigned char *ring, int start, const unsigned char *bytes, int count);
// The voice's rate, volume and pan for a source heard by the listener. A non-finite input
// gives rate 44100, volume 0, pan 0.
EnginePlacement engine_sound_place(const EngineInput &in, const Listener &listener, float factor,
                                   float loudness);

// ---- ".braap" files (braap.cpp) ----

// Reads a ".braap" file into def (pipe reset first; table loaded or reused by name).
void braap_read(VFile *vf, SoundDefinition *def);
// Finds the ".braap" for a graphics name (dropping "-" suffixes, then the class default)
// and reads it into def. Returns the path read, or an empty string when none opened.
std::string braap_find_and_read(const char *graphics_name, const char *sound_class,
                                SoundDefinition *def);

// ---- sound tables and the sample cache (sound_table.cpp) ----

// A recording's samples by path; null when it cannot be had.
typedef const std::vector<float> *(*RecordingSource)(const char *path, void *context);
// Reads a table file. Entry problems post their messages; 1 on success, 0 when the table
// is to be discarded.
int sound_table_read(VFile *vf, const char *name, SoundTable *out, RecordingSource source,
                     void *context);
// The table of that exact name, loading it on first use; null (messages posted) on failure.
const SoundTable *sound_table_get(const char *path);
// Registers a table under its name for the rest of the run; returns it.
const SoundTable *sound_table_keep(std::unique_ptr<SoundTable> table);
// A recording file's samples (raw s16 little-endian mono, as sample / 32768), read once.
const std::vector<float> *sample_cache_get(const char *path, void *context);
// Posts a status message (the race's post hook, else the log).
void sound_post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- racers (engine_sound_racers.cpp) ----

// Creates the voice on the open device, resets the state, chooses the definition.
void engine_sound_init(EngineVoice *ev, const Bike *bike, const char *graphics_name);
// Fills the voice ahead of its play position and places it for the listener.
void engine_sound_update(const Bike *bike, EngineVoice *ev, float factor, const Listener &listener);
// Destroys the voice (the state stays for the slot's next bike).
void engine_sound_release(EngineVoice *ev);
// The input record read from a bike.
EngineInput engine_input_of(const Bike *bike);
// The voice state of a racer slot, or null when the slot never had a bike.
EngineVoice *racer_engine_voice(int slot);
// Puts the engine hooks into the race's seams (bike built, bike freed, demo silence).
void install_engine_sound_hooks();
// A listener riding on a bike's frame (position, velocity, right axis); without a bike
// or frame, a still listener at the origin with +x to its right.
Listener bike_listener(const Bike *bike);
// Updates every racer's engine voice once per displayed frame.
void engine_sounds_update_racers(float factor, const Listener &listener);
