// The 2D layers' state bracket and screen.
#include "ui/ui_gl.h"

UiView g_ui_view;
UiStateCache g_ui_state;

void ui_state_begin() {
    g_ui_state.depth++;
    g_gl_state.text_texture = 0;
    gl.PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
}

void ui_state_end() {
    if (g_ui_state.depth > 0) g_ui_state.depth--;
    gl.PopAttrib();
    gl_state_forget(); // the pop restored the bindings and the state text had set
}
