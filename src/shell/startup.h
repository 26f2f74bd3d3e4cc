// Start-up and shutdown of the game, in their fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The choices of one paint setting (paint_list): entry 0 is "default" with no path.
struct PaintList {
    std::vector<std::string> paths; // "@" paths of the paint files
    std::vector<std::string> names; // the names the menu shows
};
enum {
    PAINT_RIDING_GEAR,
    PAINT_HELMET,
    PAINT_BIKE_GRAPHICS,
    PAINT_WHEEL_GRAPHICS,
    PAINT_LIST_COUNT
};
// Built at start-up step 5, kept for the whole run.
extern PaintList g_paint_lists[PAINT_LIST_COUNT];
// The title image ("!@title.ppm"), loaded at step 19; 0 when it could not be read.
extern unsigned g_title_texture;

// The 20-byte digest of the running executable (computed on first use).
const uint8_t *build_fingerprint();

// The whole program: returns the exit status.
int skarvex_main(int argc, char **argv);
