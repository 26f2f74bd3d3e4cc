// Demo files: recording, playback and what a demo says about itself.
#pragma once
#include <string>

// Opens a demo only to learn its track folder. 1 on success.
int demo_track_of(const char *path, std::string *track);
// Closes playback and recording.
void demo_close_all();
// The reset's and the world tick's demo steps; nothing is recorded or played until the
// demo format exists.
void demo_start_recording();
void demo_first_records();
void demo_tick();
// Racers of the playing demo not yet given a slot.
int demo_racers_pending();
