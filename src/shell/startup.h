// Start-up and shutdown of the game, in their fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"

// The paint lists (PaintList, g_paint_lists) live with the settings, the title picture
// start-up loads (g_title_texture) with the textures in render/texture.h.

// The 20-byte digest of the running executable (computed on first use).
const uint8_t *build_fingerprint();

// The whole program: returns the exit status.
int skarvex_main(int argc, char **argv);
