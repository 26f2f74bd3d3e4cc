// Loading and unloading a whole track folder in its fixed order, with its digest.
#pragma once
#include "track/track.h"

#include <string>

// The path of one file of a track folder: "@" + folder + "/" + name for a folder name of
// the data roots, or folder + "/" + name for a real folder (a name holding a "/").
std::string track_file_path(const char *folder, const char *name);

// Loads the track whose folder is set in track->folder, with ground texture method 1..3.
// 1 on success; 0 when the terrain could not be loaded, with the folder and title
// cleared and nothing left loaded. The track must be unloaded.
int load_track(Track *track, int method);
// Releases everything load_track built; safe after a failed load and when nothing is
// loaded. Textures stay in the texture manager's cache.
void unload_track(Track *track);
// Sets the folder and loads it (a leading "@" of a tool's argument is dropped). 1 on success.
int load_track_folder(Track *track, const char *folder, int method);
// The digest as 40 lower-case hex digits and a NUL.
void track_digest_hex(const Track *track, char hex[41]);
