// The racing-line table; nothing is learned until the auto pilot rides.
#include "autopilot/racing_lines.h"

void store_racing_lines(int) {}

// Lines are not recorded until the auto pilot rides.
void racing_line_gate_passed(Bike *, int) {}
void read_racing_lines(const char *, int) {}
void clear_racing_line_state() {}
