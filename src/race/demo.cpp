// Demo files; the record format arrives with demo recording.
#include "race/demo.h"

int demo_track_of(const char *, std::string *) { return 0; }
void demo_close_all() {}
void demo_start_recording() {}
void demo_first_records() {}
void demo_tick() {}
int demo_racers_pending() { return 0; }
