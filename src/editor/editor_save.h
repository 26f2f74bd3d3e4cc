// The track editor's Save: every file of the edited track into its home copy at once.
#pragma once
#include <string>
#include <vector>

struct Gradient;
struct Track;

// Writes into "@" + folder (the home copy): "billboards" and "statues" from the file's own
// records on, "timing_gates" (unless the track has no timing, or its file was refused at
// load: writing it would lose the refused file's gates), the terrain files, "decals" and
// "edinfo", all in one write set: every file replaced, or on any failure none. 1 with
// status "Saved!"; 0 with the failed file's message ("Can't open 'statues'"), also logged.
int editor_save(const Track *track, const std::vector<Gradient> &gradients, std::string *status);
