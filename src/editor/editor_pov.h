// The track editor's export of the scene for POV-Ray: "track.pov" beside the track's files.
#pragma once
#include <string>

struct Track;

// A path as a POV-Ray identifier: no leading "@", from its last "/" (kept, as "_") to its
// last ".", every other character than a letter or digit as "_", and a "_" in front of a
// leading digit.
std::string pov_identifier(const char *path);
// The 16-bit height image the scene's ground reads, written beside it.
const char *const kPovGroundImage = "track_ground.png";
// Writes "@" + folder + "/track.pov": each distinct statue model's mesh (its first piece),
// the statues placed, the billboards as calls of a macro named after their texture (one
// identifier per path), and the ground as a height field over kPovGroundImage, written
// with it on the range the scene states. "Pov!" on success; the file's "Can't open"
// message, with both earlier files kept, on failure.
int editor_export_pov(const Track *track, std::string *status);
