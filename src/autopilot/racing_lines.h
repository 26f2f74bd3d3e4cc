// Learned racing lines: loading, learning and storing.
#pragma once

// Writes learned lines back (only when learning is on) and empties the table.
void store_racing_lines(int learn);

struct Bike;
// The line-recording flags after a bike took gate index `gate`.
void racing_line_gate_passed(Bike *bike, int gate);
