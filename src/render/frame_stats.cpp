// The per-frame renderer statistics the heads-up display shows.
#include "render/texture.h"

FrameStats g_frame_stats;

void frame_stats_begin() {
    g_frame_stats.shader_changes = 0;
    g_frame_stats.triangles = 0;
    g_frame_stats.textures_bound = 0;
    g_frame_stats.draw_calls = 0;
}
