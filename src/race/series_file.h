// Points series files: reading ".series" files, the standings file of each series (read at
// start-up, rewritten whole after each recorded event), the series list, recording an
// event's result and Reset Points.
#pragma once
#include <string>
#include <vector>

struct Series;
struct VFile;

// Reads a ".series" file. tracks are the folders of the track list (an event's track is its
// index there). 1 with out filled (no results yet); 0 with why naming what failed. warnings
// get a line for each plate no rider preset has or that repeats, and for a last event that
// closes no round.
int series_read(VFile *vf, const std::vector<std::string> &tracks, Series *out, std::string *why,
                std::vector<std::string> *warnings);
// Reads standings lines into s: each line N + 1 one-based positions; at most one line per
// event. Reading ends at the first line that is short or holds a position outside
// 1 .. N + 1 (why says which). Sets completed and recomputes the round rankings. 1 when the
// text was whole; 0 when it was damaged (the lines before the damage are kept).
int series_read_standings(VFile *vf, Series *s, std::string *why);
// Writes the standings of s through the atomic writer: one line per completed event. 1 on
// success; on failure the old file stays.
int series_write_standings(const Series &s);

// Set from the debug level (start-up step 9): the series and their events are logged.
extern int g_series_debug;

// Every ".series" file among names (the data's virtual names), in name order, into
// g_series with its standings; a dropped file is posted with its name and what failed, a
// damaged standings file is logged and kept beside it as "_standings.bak" at its rewrite.
void load_series_list(const char *const *names, const std::vector<std::string> &tracks);
// The active event's result into its series, as the race ends, the session resets or the
// game quits: only while an event is active and it is the series' next one. The standings
// file is rewritten; the event is no longer active.
void record_series_event();
// Reset Points: every result forgotten, the standings file rewritten empty, and an entered
// event of this series no longer counts. 1 when the file was written.
int reset_series_points(int series);
