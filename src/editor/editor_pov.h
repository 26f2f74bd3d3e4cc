// The track editor's export of the scene for POV-Ray: "track.pov" beside the track's files.
#pragma once
#include <string>

struct Track;

// A path as a POV-Ray identifier: no leading "@", from its last "/" (kept, as "_") to its
// last ".", every other character than a letter or digit as "_", and a "_" in front of a
// leading digit.
std::string pov_identifier(const char *path);
// Writes "@" + folder + "/track.pov": each distinct statue model's mesh (its first piece),
// the statues placed, the billboards as calls of a macro named after their texture, and the
// ground as a height field over "terrain.png". "Pov!" on success; the file's "Can't open"
// message, with any earlier file kept, on failure.
int editor_export_pov(const Track *track, std::string *status);
