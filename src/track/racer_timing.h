// A racer's progress along a track's gates (the ticks it passed them at, its finish) and
// the lap arithmetic over the gate sequence of "timing_gates".
#pragma once
#include <vector>

struct TrackTiming;

// Gate indices beyond this are not timed: a corrupt index (a bad network message) must
// not grow a racer's ticks without bound. It is thousands of laps of the longest list.
enum { RACER_MAX_GATE_INDEX = 1 << 20 };

// One racer's timing. The game's bikes carry one; the race server keeps one per client.
struct RacerTiming {
    int gate_index = 0;          // gates passed: the index of the next gate to pass
    std::vector<int> gate_ticks; // tick first found inside each passed gate; -1 skipped
    int finished = 0;            // set once the racer has finished; no longer timed
};

// 1 when the timing data can score laps: checkpoints and both lists.
int timing_has_laps(const TrackTiming *timing);
// The list entry of gate index i (may carry the timing-only flag), and its checkpoint;
// -1 without laps or for a negative index.
int gate_entry(const TrackTiming *timing, int i);
int gate_checkpoint(const TrackTiming *timing, int i);
// 1 when i is the last gate of a lap.
int is_lap_end(const TrackTiming *timing, int i);
// The gate index of the last gate of lap a (a >= 1); wide because a may be far beyond
// any lap ridden (an unfixed finishing lap).
long long lap_end_gate(const TrackTiming *timing, long long a);
// Laps completed for a given gate index (the finish marshal asks for the leader's next gate).
int laps_for_gate_index(const TrackTiming *timing, int gate_index);

// The recorded tick of gate index, or -1 (before the first, not reached, or skipped).
int racer_gate_tick(const RacerTiming *racer, long long index);
int racer_laps_completed(const RacerTiming *racer, const TrackTiming *timing);
// Gates passed in the current lap.
int racer_gate_in_lap(const RacerTiming *racer, const TrackTiming *timing);
// Seconds of lap a (a < 0: the last completed lap); 0 when unknown. start_tick is the
// race's start tick, where lap 1 begins.
double racer_lap_time(const RacerTiming *racer, const TrackTiming *timing, int a, int start_tick);
// The fastest lap from lap 2 on (the first includes the start): its number, with its
// length in ticks in *ticks; the earlier lap on ties. 0 (and *ticks 0) when there is none.
int racer_best_lap(const RacerTiming *racer, const TrackTiming *timing, int *ticks);

// Gate k taken at tick: gates skipped on the way are recorded as -1, the gate index
// becomes k + 1.
void racer_take_gate(RacerTiming *racer, int k, int tick);
// Back (or on) to gate index `index`, clamped to 0 .. RACER_MAX_GATE_INDEX: ticks beyond it
// are dropped, and a racer moved back has not finished.
void racer_set_gate_index(RacerTiming *racer, int index);
// A passage learned from elsewhere (the race server, a client): gate `index` at `tick`.
// Gates missing below it count as skipped (-1), the ones recorded after it are dropped, and
// index + 1 becomes the gate index. An index more than 2 above the gates known (a racer skips
// two gates at most) or a negative tick is refused: 0, and nothing changes.
int racer_remote_passage(RacerTiming *racer, int index, int tick);
