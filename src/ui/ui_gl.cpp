// Fetching the 2D layers' OpenGL entry points.
#include "ui/ui_gl.h"
#include "platform/window.h"
#include "render/gl_api.h"

UiGl ugl;
UiView g_ui_view;
UiStateCache g_ui_state;

template <class T> static int fetch(void *(*lookup)(const char *), T *slot, const char *name) {
    *slot = reinterpret_cast<T>(lookup(name));
    return *slot != nullptr;
}

int ui_gl_load(void *(*lookup)(const char *name)) {
    ugl = UiGl();
    ugl.tried = 1;
    int ok = 1;
    ok &= fetch(lookup, &ugl.MatrixMode, "glMatrixMode");
    ok &= fetch(lookup, &ugl.PushMatrix, "glPushMatrix");
    ok &= fetch(lookup, &ugl.PopMatrix, "glPopMatrix");
    ok &= fetch(lookup, &ugl.LoadIdentity, "glLoadIdentity");
    ok &= fetch(lookup, &ugl.Translatef, "glTranslatef");
    ok &= fetch(lookup, &ugl.Scalef, "glScalef");
    ok &= fetch(lookup, &ugl.Rotatef, "glRotatef");
    ok &= fetch(lookup, &ugl.Enable, "glEnable");
    ok &= fetch(lookup, &ugl.Disable, "glDisable");
    ok &= fetch(lookup, &ugl.BlendFunc, "glBlendFunc");
    ok &= fetch(lookup, &ugl.TexEnvi, "glTexEnvi");
    ok &= fetch(lookup, &ugl.BindTexture, "glBindTexture");
    ok &= fetch(lookup, &ugl.Begin, "glBegin");
    ok &= fetch(lookup, &ugl.End, "glEnd");
    ok &= fetch(lookup, &ugl.Color4f, "glColor4f");
    ok &= fetch(lookup, &ugl.TexCoord2f, "glTexCoord2f");
    ok &= fetch(lookup, &ugl.Vertex3f, "glVertex3f");
    ok &= fetch(lookup, &ugl.PushAttrib, "glPushAttrib");
    ok &= fetch(lookup, &ugl.PopAttrib, "glPopAttrib");
    ugl.ok = ok;
    return ok;
}

// Only once the context exists: a call before the window must not latch a failure.
int ui_gl_ready() {
    if (ugl.tried) return ugl.ok;
    if (!gl.loaded) return 0;
    return ui_gl_load(window_gl_proc);
}

void ui_gl_forget() {
    ugl = UiGl();
    g_ui_state = UiStateCache();
}

void ui_state_begin() {
    g_ui_state.depth++;
    g_ui_state.text_texture = 0;
    ugl.PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    ugl.Disable(GL_DEPTH_TEST);
    ugl.Disable(GL_CULL_FACE);
    ugl.Disable(GL_LIGHTING);
    ugl.Disable(GL_FOG);
}

void ui_state_end() {
    if (g_ui_state.depth > 0) g_ui_state.depth--;
    g_ui_state.text_texture = 0;
    ugl.PopAttrib();
}
