// The "timing_gates" file of a track folder: its reader, with the start-gate statue of
// each slot, and its writer. A racer's progress along the gates is track/racer_timing.h.
#pragma once
#include "track/track.h"

struct VFile;

// Reads the file at path into timing (cleared first); each start slot adds its start-gate
// statue to objects (none when objects is null). 1 when the data is accepted; 0 leaves
// timing disabled (no checkpoints or lists) but keeps the start slots, so the bikes still
// line up. why, when given, gets a short reason for the refusal for the track tools.
int load_timing_gates(TrackTiming *timing, TrackObjects *objects, const Terrain *terrain,
                      const char *path, char *why = nullptr, int why_size = 0);
// The same from an open handle (the loader's body; fuzzing and tools read memory).
int read_timing_gates(TrackTiming *timing, TrackObjects *objects, const Terrain *terrain, VFile *vf,
                      char *why = nullptr, int why_size = 0);
// Writes the timing data to path ("@" + folder + "/timing_gates") through a temporary
// file renamed into place. 1 on success; 0 after "Can't open 'timing_gates'" or a failed
// write, with any earlier file left as it was.
int save_timing_gates(const TrackTiming *timing, const char *path);
// The same text into a replacement the caller opened (one file of a write set). 1 unless a
// write failed.
struct AtomicFile;
int timing_gates_write(const TrackTiming *timing, AtomicFile *af);
// Clears the timing data (timing disabled).
void clear_timing_gates(TrackTiming *timing);
