// The track and demo lists built at start-up from the data file names.
#pragma once
#include "track/track_list.h"

// Built once at start-up (step 10 tracks, step 11 demos) from the data index, and
// unchanged for the rest of the run.
extern NamedList g_tracks;
extern NamedList g_demos;

// Every name beginning "demos/" and ending ".skdemo"; display name is the base name.
void build_demo_list(const char *const *names, NamedList *out);
