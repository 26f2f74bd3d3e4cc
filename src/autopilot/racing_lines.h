// Learned racing lines: loading, learning and storing.
#pragma once

// Writes learned lines back (only when learning is on) and empties the table.
void store_racing_lines(int learn);

struct Bike;
// The line-recording flags after a bike took gate index `gate`.
void racing_line_gate_passed(Bike *bike, int gate);
// Reads the lines of a robot skill (0 novice, 1 amateur, 2 expert) from a track folder.
void read_racing_lines(const char *folder, int skill);
// Clears the per-session line state (recording flags, robots' line choices).
void clear_racing_line_state();
