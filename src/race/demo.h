// Demo files: the header, recording one block of bike states per tick, playing them back
// with skip and rewind, and naming the demo being recorded.
#pragma once
#include "data/atomic_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct VFile;

enum {
    DEMO_MAX_RACERS = 160,          // racers a header may name (the racer slots)
    DEMO_LINE_MAX = 1024,           // header line buffer, the line feed and NUL included
    DEMO_NAME_MAX = 1024,           // a demo name with ".skdemo" and its NUL
    DEMO_DEFAULT_START_TICK = 1792, // 14 s, for headers without a start tick
    DEMO_VERSION = 5,               // the version written
};

// One racer of a demo header, in the order of its records.
struct DemoRacer {
    std::string model;                       // bike model name as written (old names mapped on use)
    std::string rider, bike, wheels, helmet; // texture names; empty: absent
    char plate[8] = {};                      // plate number; a read header keeps 3 characters
    int slot = -1;                           // playback: the racer slot it was given; -1 none
};

// What a header says; filled by demo_read_header, written by demo_write_header.
struct DemoHeader {
    int version = DEMO_VERSION;               // 4 or 5
    int time_limit = 0;                       // ticks; 0 for a race by laps
    int laps = 0;                             // laps, when has_laps
    int has_laps = 0;                         // line 1 carried the lap count
    int start_tick = DEMO_DEFAULT_START_TICK; // tick at which the gates drop
    std::string track;                        // track folder name
    std::vector<DemoRacer> racers;            // R racers
};

// A racer's looks as the reset built it, which the recording's header repeats.
struct RacerLook {
    std::string model, rider, bike, wheels, helmet; // empty texture: absent
};

// The demo globals; owned by this module from start-up to shutdown.
struct DemoState {
    // Recording.
    AtomicFile record;             // the file being recorded (record.vf null: none)
    int recording = 0;             // a recording is open
    std::vector<int> record_slots; // the recorded racer slots, in record order
    std::string pending_name;      // name for the default demo once it closes; empty: none
    int header_pending = 0;        // online: the header waits for the first block
    DemoHeader pending_header;     // that header, its clock still the session's
    // Playback.
    VFile *play = nullptr;           // the demo being played, or none
    long long first_record = 0;      // byte offset of block 0
    int record_size = 0;             // bytes per record of the playing version
    DemoHeader header;               // the playing demo's header (its racers carry their slots)
    int next_racer = 0;              // demo racers already given a slot at the reset
    int ran_out = 0;                 // the last block could not be read completely
    std::vector<uint8_t> last_block; // the block read last, R records (tools compare with it)
    std::string playback_file;       // set by the command line or the demo menu; empty: default
    int accurate_skip = 0;           // "--accurate-skip": skips run every tick
    RacerLook look[DEMO_MAX_RACERS]; // per racer slot, set when the reset builds its bike
};

// Written by the demo code at the reset (steps 4, 7, 11, 12, 15) and every world tick
// (step 12); the shell sets playback_file and accurate_skip before a reset. Valid all run.
extern DemoState g_demo;

// ---- the file format (demo_file.cpp) ----

// Bytes of one record of the version: 39 for 5, 26 for 4, 0 otherwise.
int demo_record_size(int version);
// Reads and checks a header, leaving vf at the first record. 1 on success; 0 for a
// header that is bad (fewer than three numbers, another version, R outside 0..160, a
// line without its line feed or too long, racer lines missing).
int demo_read_header(VFile *vf, DemoHeader *out);
// Writes the version-5 header line, the track and the racers. 1 on success.
int demo_write_header(AtomicFile *af, const DemoHeader *h);

// ---- recording and playback (demo.cpp) ----

// Opens a demo only to learn its track folder. 1 on success.
int demo_track_of(const char *path, std::string *track);
// Closes playback and recording.
void demo_close_all();
// The path a playback opens without a name: "@demos/default.skdemo".
const char *demo_default_path();
// Starts recording the current racers to "@demos/default.skdemo", or to path. 1 on
// success; 0 when the file cannot be created (nothing is recorded then).
int start_demo_recording();
int start_demo_recording_to(const char *path);
// Closes the recording and gives the default demo its pending name. 1 on success; 0
// when the file could not be completed or renamed (posted).
int close_demo_recording();
// Opens the playback file (g_demo.playback_file, else the default demo), reads its header
// and puts its time limit, laps and start tick into the session. 1 on success; 0 with
// the file closed and no racers.
int open_demo_playback();
void close_demo_playback();
// Opens a ghost lap for playback without touching the session's race: refused (logged)
// when it cannot be read, its header is bad or it was ridden on another track. 1 on success.
int open_ghost_playback(const char *path, const char *track);
// Appends one record per recorded racer and flushes.
void write_demo_tick();
// Reads one block and poses the demo racers' bikes; ticks is the time since their last
// pose (0: they come to rest). 1 when every record was read completely.
int read_demo_tick(int ticks);
// Skip (seconds > 0) or rewind: only while a demo plays, nothing records and every bike
// is a demo bike. Afterwards tick k shows block k. 1 when it moved.
int demo_skip(double seconds, int accurate);
// The reset's and the world tick's demo steps (block 0 at the reset, one block a tick).
void demo_first_records();
void demo_tick();
// Racers of the playing demo not yet given a slot.
int demo_racers_pending();
// Builds the next demo racer's bike in slot when any is pending (kind remote, bodies
// disabled). 1 when the slot was taken.
int demo_build_racer(int slot);
// What the reset built in slot, for the header of a recording.
void demo_note_racer(int slot, const char *model, const char *rider, const char *bike,
                     const char *wheels, const char *helmet);

// ---- naming ----

enum DemoNameResult {
    DEMO_NAME_UPDATED = 1,       // "Demo name updated"
    DEMO_NAME_TOO_LONG = 2,      // "Name too long"
    DEMO_NAME_NOT_RECORDING = 3, // "Not currently recording a demo"
    DEMO_NAME_BAD = 4,           // "Bad demo name": empty, a path separator or ".."
};
// Names the demo being recorded: the text up to the first blank, ".skdemo" appended
// unless present. The name takes effect when the recording closes.
int demo_set_pending_name(const char *name);
// The message a naming result posts.
const char *demo_name_message(int result);
