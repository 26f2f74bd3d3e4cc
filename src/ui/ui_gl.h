// The 2D layers' OpenGL entry points and the screen they draw on.
#pragma once
#include <GL/gl.h>

// Immediate-mode entry points of the widgets, text and heads-up display; fetched by name
// once the context exists, so tests hand in a recording lookup instead.
struct UiGl {
    int tried; // 1 once a fetch was attempted
    int ok;    // 1 when every entry point was found
    decltype(&glMatrixMode) MatrixMode;
    decltype(&glPushMatrix) PushMatrix;
    decltype(&glPopMatrix) PopMatrix;
    decltype(&glLoadIdentity) LoadIdentity;
    decltype(&glTranslatef) Translatef;
    decltype(&glScalef) Scalef;
    decltype(&glRotatef) Rotatef;
    decltype(&glEnable) Enable;
    decltype(&glDisable) Disable;
    decltype(&glBlendFunc) BlendFunc;
    decltype(&glTexEnvi) TexEnvi;
    decltype(&glBindTexture) BindTexture;
    decltype(&glBegin) Begin;
    decltype(&glEnd) End;
    decltype(&glColor4f) Color4f;
    decltype(&glTexCoord2f) TexCoord2f;
    decltype(&glVertex3f) Vertex3f;
    decltype(&glPushAttrib) PushAttrib;
    decltype(&glPopAttrib) PopAttrib;
};
extern UiGl ugl;

// 1 when drawing can go ahead: fetches through the window once the core table is loaded.
int ui_gl_ready();
// Fetches through lookup now (tests); 1 when every entry point was found.
int ui_gl_load(void *(*lookup)(const char *name));
// Forgets the table: nothing draws until the next fetch.
void ui_gl_forget();
// Saves the enables, blending and colour, and sets the 2D layers' state: no depth test,
// culling, lighting or fog, so they draw over the scene whatever it left. ui_state_end
// restores what was saved.
void ui_state_begin();
void ui_state_end();
// Inside that bracket text keeps its state (blending, texturing, the font bound) between
// runs, so that runs without a matrix change go to the driver as one batch. Every other
// drawing there calls ui_state_changed first.
struct UiStateCache {
    int depth;             // open ui_state_begin brackets
    unsigned text_texture; // the texture whose text state is set; 0 when unknown
};
extern UiStateCache g_ui_state;
inline void ui_state_changed() {
    g_ui_state.text_texture = 0;
}

// The screen of the current frame: the view's half-extents at distance 1 (x spans -tan_x..
// tan_x on the plane z = -1) and the window in pixels. Set by the main loop each frame.
struct UiView {
    float tan_x = 1, tan_y = 0.75f; // projection extents
    int width = 640, height = 480;  // window pixels
};
extern UiView g_ui_view;
