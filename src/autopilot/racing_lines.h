// Learned racing lines: the table of candidate lines per segment between timing gates,
// the sampling and offering of human riding, robots' reports, and the lines files.
#pragma once
#include "bike/bike.h" // LinePoint

struct Bike;
struct TrackTiming;

enum { LINE_SLOTS = 45, LINE_NONE = 1000000 };

// One candidate line of a segment. count 0 is an empty slot.
struct LineSlot {
    LinePoint *points = nullptr; // count points, one per 32 ticks; owned by the table
    int count = 0;
    int rec_time1 = LINE_NONE, rec_time2 = LINE_NONE; // the recording rider's ticks: 1 and 2 segments
    int tests = 0;                                     // successful robot runs
    int best_time1 = LINE_NONE, best_time2 = LINE_NONE;
    int sum_time1 = 0, sum_time2 = 0;                  // over all successful runs
    int failures = 0;
    int last_picked = -1000000; // race tick at which a robot last picked it (or one ending near it)
    int id = 0;                 // unique id from a counter, new for every stored or loaded line
};

// The table: one row of LINE_SLOTS per plain gate entry (F' + N' rows). Lives with the
// loaded track's timing data; rows 0 when the track has no timing.
struct LineTable {
    LineSlot *slots = nullptr; // rows x LINE_SLOTS
    int rows = 0;
    int first_rows = 0;        // F': plain entries of the first lap
    int normal_rows = 0;       // N': plain entries of a normal lap
};

// Sized by the reset (step 8), filled from the lines file (step 10) and by the gate
// progress every tick; stored at the next reset and at shutdown. Valid reset to reset.
extern LineTable g_lines;

// Sizes the table for the timing data (one row per plain entry) and clears it.
void line_table_allocate(const TrackTiming *timing);
// The row of segment s (s < F' uses row s, else F' + (s - F') mod N'), or null.
LineSlot *line_row(int segment);
// The lines held in a row of LINE_SLOTS slots (0 for none or null).
int row_line_count(const LineSlot *row);
// The segment number of gate index i: the plain entries among gate indices 0 .. i - 1.
int segment_of_gate(const TrackTiming *timing, int gate_index);
// Clears every slot (frees the points); last_picked too.
void clear_lines();
// The lines file "@" + folder + "/lines_novice" | "lines_amateur" | "lines_expert".
// save: through the atomic writer; 1 on success (0 also when the file cannot be created,
// which is passed over in silence). load: 1 when the whole file was read; 0 when it is
// missing or refused, or reading stopped at a bad value (the slots read before it stay).
int save_lines(const char *folder, int skill);
// The same file written to any path ("@" or real), as the tools store what they taught.
int save_lines_to(const char *path);
int load_lines(const char *folder, int skill);
// Thinning at session start: the first F' rows down to 43 lines each.
void thin_lines();

// ---- the rules over one row (pure: no table, no bike) ----

// Outcomes of offer_line other than a stored slot index.
enum { OFFER_CANCELED = -1, OFFER_DUPLICATE = -2, OFFER_TOO_SLOW = -3 };
// Empties a slot (frees its points) and gives it the cleared statistics.
void clear_slot(LineSlot *slot);
// The expected two-segment time of a line in ticks, as the offer compares it: untested
// 5/4 rec_time2 (+ 640 with failures), else the average plus 640 x the failure share.
long long line_expected_time(const LineSlot *slot);
// The filled slot a full row gives up for a new line, or -1 when none may go.
int eviction_candidate(const LineSlot *row);
// Offers count samples recorded in t1 (one segment) and t2 (two segments) ticks to a row
// (row_number only names it in the debug log). The slot stored, or an OFFER_* outcome.
int offer_line(LineSlot *row, int row_number, const LinePoint *samples, int count, int canceled,
               int t1, int t2);
// The number of lines of a row whose x-z polylines cross the line in slot i.
int line_crossings(const LineSlot *row, int i);

// Every tick for every timed bike, from the gate progress: sampling (humans), the start
// check, and at a segment boundary offering (humans) or reporting (robots). gate_taken is
// the gate index taken this tick, or -1; offset is how far the search moved (1 = the next
// gate in order). start_tick is the race's gate-drop tick (the start check counts from it).
void record_lines(Bike *bike, const TrackTiming *timing, int tick, int gate_taken, int offset,
                  int start_tick);
// A robot that finished: the path speeds ahead taper to 25 % at its end.
void finish_taper(Bike *bike);

// The session's seams: lines of the previous skill stored (only with learning on) and the
// table emptied; the chosen skill's lines read and thinned; the per-session line state.
void store_racing_lines(int learn);
void read_racing_lines(const char *folder, int skill);
void clear_racing_line_state();
// Not read or written anywhere yet: the reset and shutdown pass the learn flag to
// store_racing_lines themselves. Stays 0.
extern int g_learn_lines;
