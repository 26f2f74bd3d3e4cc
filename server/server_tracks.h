// The race server's track rotation: each track loaded through the game's loader for its
// digest and timing data.
#pragma once
#include "server/server_core.h"

#include <string>
#include <vector>

// Where the tracks come from: folder is the installation folder to search (empty: beside
// the program, as the game does). Takes effect for the next listing and load.
void server_tracks_use_data(const std::string &folder);
// Every track folder of the data, in the game's track list order.
std::vector<std::string> server_tracks_available();
// Loads the named tracks (empty: every track of the data, keeping those with timing) into
// out, in order. A track that fails to load or has no timing is left out with a warning
// through log (a SERVER_LOG_* level and its text). The number loaded.
int server_tracks_load(const std::vector<std::string> &rotation, std::vector<ServerTrack> *out,
                       void (*log)(void *context, int level, const char *text), void *context);
