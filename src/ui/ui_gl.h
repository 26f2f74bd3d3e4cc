// The 2D layers' drawing state and the screen they draw on; they draw through the gl table
// (render/gl_api.h) and draw nothing while it is not loaded.
#pragma once
#include "render/gl_api.h"

// Saves the enables, blending and colour, and sets the 2D layers' state: no depth test,
// culling, lighting or fog, so they draw over the scene whatever it left. ui_state_end
// restores what was saved.
void ui_state_begin();
void ui_state_end();
// Inside that bracket text keeps its state (blending, texturing, the font bound; noted in
// g_gl_state.text_texture) between runs, so that runs without a matrix change go to the
// driver as one batch. Every other drawing there calls ui_state_changed first.
struct UiStateCache {
    int depth; // open ui_state_begin brackets
};
extern UiStateCache g_ui_state;
inline void ui_state_changed() {
    g_gl_state.text_texture = 0;
}

// The screen of the current frame: the view's half-extents at distance 1 (x spans -tan_x..
// tan_x on the plane z = -1) and the window in pixels. Set by the main loop each frame.
struct UiView {
    float tan_x = 1, tan_y = 0.75f; // projection extents
    int width = 640, height = 480;  // window pixels
};
extern UiView g_ui_view;
