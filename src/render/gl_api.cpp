// Fetching the OpenGL entry points, the bound-texture cache and the fixed start-up state.
#include "render/gl_api.h"
#include "platform/log.h"

// Fills the global table gl with OpenGL entry points and keeps a small cache of bound textures in
// g_gl_state. gl_load resets both and fetches every core call through fetch. It then fetches each
// extension group and records whether all of that group's calls were found; gl_drop_group later
// nulls a group that feature detection turns off. The bind helpers read and update g_gl_state, and
// the remaining calls set start-up state, clear, read back and finish the frame, each doing
// nothing while gl.loaded is 0.
GlApi gl;

// gl_load calls gl_state_forget before anything can bind, so every entry holds the ~0u unknown
// marker by the first bind.
GlState g_gl_state;

// The one place an entry point is fetched; a null lookup clears the slot (and fails).
template <typename T> static int fetch(void *(*lookup)(const char *), T *slot, const char *name) {
    *slot = lookup ? reinterpret_cast<T>(lookup(name)) : nullptr;
    // Returns 1 only when the name resolved, so callers can AND a whole group's results together.
    return *slot != nullptr;
}

static int core_calls(void *(*lookup)(const char *)) {
    // Bitwise &= rather than && so one missing call does not stop the rest: every slot is written,
    // found or null, and ok ends 0 if any one failed.
    int ok = 1;
    ok &= fetch(lookup, &gl.Clear, "glClear");
    ok &= fetch(lookup, &gl.ClearColor, "glClearColor");
    ok &= fetch(lookup, &gl.Enable, "glEnable");
    ok &= fetch(lookup, &gl.Disable, "glDisable");
    ok &= fetch(lookup, &gl.CullFace, "glCullFace");
    ok &= fetch(lookup, &gl.PixelStorei, "glPixelStorei");
    ok &= fetch(lookup, &gl.ShadeModel, "glShadeModel");
    ok &= fetch(lookup, &gl.GetString, "glGetString");
    ok &= fetch(lookup, &gl.Finish, "glFinish");
    ok &= fetch(lookup, &gl.ReadPixels, "glReadPixels");
    ok &= fetch(lookup, &gl.Viewport, "glViewport");
    ok &= fetch(lookup, &gl.ReadBuffer, "glReadBuffer");
    ok &= fetch(lookup, &gl.PushAttrib, "glPushAttrib");
    ok &= fetch(lookup, &gl.PopAttrib, "glPopAttrib");
    ok &= fetch(lookup, &gl.DepthFunc, "glDepthFunc");
    ok &= fetch(lookup, &gl.DepthMask, "glDepthMask");
    ok &= fetch(lookup, &gl.DepthRange, "glDepthRange");
    ok &= fetch(lookup, &gl.BlendFunc, "glBlendFunc");
    ok &= fetch(lookup, &gl.AlphaFunc, "glAlphaFunc");
    ok &= fetch(lookup, &gl.GetError, "glGetError");
    ok &= fetch(lookup, &gl.GetIntegerv, "glGetIntegerv");
    ok &= fetch(lookup, &gl.GenTextures, "glGenTextures");
    ok &= fetch(lookup, &gl.DeleteTextures, "glDeleteTextures");
    ok &= fetch(lookup, &gl.BindTexture, "glBindTexture");
    ok &= fetch(lookup, &gl.TexParameteri, "glTexParameteri");
    ok &= fetch(lookup, &gl.TexParameterfv, "glTexParameterfv");
    ok &= fetch(lookup, &gl.TexImage2D, "glTexImage2D");
    ok &= fetch(lookup, &gl.TexSubImage2D, "glTexSubImage2D");
    ok &= fetch(lookup, &gl.CopyTexSubImage2D, "glCopyTexSubImage2D");
    ok &= fetch(lookup, &gl.TexEnvi, "glTexEnvi");
    ok &= fetch(lookup, &gl.MatrixMode, "glMatrixMode");
    ok &= fetch(lookup, &gl.LoadIdentity, "glLoadIdentity");
    ok &= fetch(lookup, &gl.LoadMatrixf, "glLoadMatrixf");
    ok &= fetch(lookup, &gl.MultMatrixf, "glMultMatrixf");
    ok &= fetch(lookup, &gl.Frustum, "glFrustum");
    ok &= fetch(lookup, &gl.Ortho, "glOrtho");
    ok &= fetch(lookup, &gl.PushMatrix, "glPushMatrix");
    ok &= fetch(lookup, &gl.PopMatrix, "glPopMatrix");
    ok &= fetch(lookup, &gl.Translatef, "glTranslatef");
    ok &= fetch(lookup, &gl.Scalef, "glScalef");
    ok &= fetch(lookup, &gl.Rotatef, "glRotatef");
    ok &= fetch(lookup, &gl.Begin, "glBegin");
    ok &= fetch(lookup, &gl.End, "glEnd");
    ok &= fetch(lookup, &gl.Vertex3f, "glVertex3f");
    ok &= fetch(lookup, &gl.Vertex3fv, "glVertex3fv");
    ok &= fetch(lookup, &gl.Normal3f, "glNormal3f");
    ok &= fetch(lookup, &gl.Normal3fv, "glNormal3fv");
    ok &= fetch(lookup, &gl.TexCoord2f, "glTexCoord2f");
    ok &= fetch(lookup, &gl.TexCoord2fv, "glTexCoord2fv");
    ok &= fetch(lookup, &gl.Color4f, "glColor4f");
    ok &= fetch(lookup, &gl.Color4ub, "glColor4ub");
    ok &= fetch(lookup, &gl.EnableClientState, "glEnableClientState");
    ok &= fetch(lookup, &gl.DisableClientState, "glDisableClientState");
    ok &= fetch(lookup, &gl.VertexPointer, "glVertexPointer");
    ok &= fetch(lookup, &gl.NormalPointer, "glNormalPointer");
    ok &= fetch(lookup, &gl.TexCoordPointer, "glTexCoordPointer");
    ok &= fetch(lookup, &gl.ColorPointer, "glColorPointer");
    ok &= fetch(lookup, &gl.DrawArrays, "glDrawArrays");
    ok &= fetch(lookup, &gl.DrawElements, "glDrawElements");
    ok &= fetch(lookup, &gl.GenLists, "glGenLists");
    ok &= fetch(lookup, &gl.NewList, "glNewList");
    ok &= fetch(lookup, &gl.EndList, "glEndList");
    ok &= fetch(lookup, &gl.CallList, "glCallList");
    ok &= fetch(lookup, &gl.DeleteLists, "glDeleteLists");
    ok &= fetch(lookup, &gl.Lightfv, "glLightfv");
    ok &= fetch(lookup, &gl.LightModeli, "glLightModeli");
    ok &= fetch(lookup, &gl.LightModelfv, "glLightModelfv");
    ok &= fetch(lookup, &gl.Materialfv, "glMaterialfv");
    ok &= fetch(lookup, &gl.Materialf, "glMaterialf");
    ok &= fetch(lookup, &gl.Fogi, "glFogi");
    ok &= fetch(lookup, &gl.Fogf, "glFogf");
    ok &= fetch(lookup, &gl.Fogfv, "glFogfv");
    return ok;
}

// Each extension group through lookup, or cleared when lookup is null.
static int multitexture_calls(void *(*lookup)(const char *)) {
    // With a null lookup every slot in the group becomes null and the result is 0, which is how
    // gl_drop_group clears it.
    int ok = 1;
    ok &= fetch(lookup, &gl.ActiveTextureARB, "glActiveTextureARB");
    ok &= fetch(lookup, &gl.ClientActiveTextureARB, "glClientActiveTextureARB");
    ok &= fetch(lookup, &gl.MultiTexCoord2fARB, "glMultiTexCoord2fARB");
    ok &= fetch(lookup, &gl.MultiTexCoord3fARB, "glMultiTexCoord3fARB");
    ok &= fetch(lookup, &gl.MultiTexCoord3fvARB, "glMultiTexCoord3fvARB");
    return ok;
}

static int framebuffer_calls(void *(*lookup)(const char *)) {
    int ok = 1;
    ok &= fetch(lookup, &gl.GenFramebuffersEXT, "glGenFramebuffersEXT");
    ok &= fetch(lookup, &gl.BindFramebufferEXT, "glBindFramebufferEXT");
    ok &= fetch(lookup, &gl.DeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    ok &= fetch(lookup, &gl.FramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    ok &= fetch(lookup, &gl.CheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    ok &= fetch(lookup, &gl.GenRenderbuffersEXT, "glGenRenderbuffersEXT");
    ok &= fetch(lookup, &gl.BindRenderbufferEXT, "glBindRenderbufferEXT");
    ok &= fetch(lookup, &gl.DeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    ok &= fetch(lookup, &gl.RenderbufferStorageEXT, "glRenderbufferStorageEXT");
    ok &= fetch(lookup, &gl.FramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    ok &= fetch(lookup, &gl.GenerateMipmapEXT, "glGenerateMipmapEXT");
    return ok;
}

// Fetched as one group whether the driver lists the vertex or the fragment shader extension;
// gl_detect_features_from decides which of the two is usable.
static int shader_object_calls(void *(*lookup)(const char *)) {
    int ok = 1;
    ok &= fetch(lookup, &gl.CreateShaderObjectARB, "glCreateShaderObjectARB");
    ok &= fetch(lookup, &gl.ShaderSourceARB, "glShaderSourceARB");
    ok &= fetch(lookup, &gl.CompileShaderARB, "glCompileShaderARB");
    ok &= fetch(lookup, &gl.CreateProgramObjectARB, "glCreateProgramObjectARB");
    ok &= fetch(lookup, &gl.AttachObjectARB, "glAttachObjectARB");
    ok &= fetch(lookup, &gl.DetachObjectARB, "glDetachObjectARB");
    ok &= fetch(lookup, &gl.LinkProgramARB, "glLinkProgramARB");
    ok &= fetch(lookup, &gl.UseProgramObjectARB, "glUseProgramObjectARB");
    ok &= fetch(lookup, &gl.DeleteObjectARB, "glDeleteObjectARB");
    ok &= fetch(lookup, &gl.GetObjectParameterivARB, "glGetObjectParameterivARB");
    ok &= fetch(lookup, &gl.GetInfoLogARB, "glGetInfoLogARB");
    ok &= fetch(lookup, &gl.GetUniformLocationARB, "glGetUniformLocationARB");
    ok &= fetch(lookup, &gl.Uniform1iARB, "glUniform1iARB");
    ok &= fetch(lookup, &gl.UniformMatrix3fvARB, "glUniformMatrix3fvARB");
    return ok;
}

int gl_load(void *(*lookup)(const char *name)) {
    // Value-initialising wipes every pointer and flag, so a reload never keeps calls from an
    // earlier context.
    gl = GlApi();
    // Texture names bound under a former context mean nothing now, so every unit starts unknown.
    gl_state_forget();
    if (!core_calls(lookup)) {
        log_printf("Missing OpenGL entry points\n");
        // No partial core table is left behind: gl goes back to all null with loaded 0, which
        // turns the guarded helpers below into no-ops.
        gl = GlApi();
        return 0;
    }
    // Groups are fetched only after the core succeeded; a group may come back partly filled with
    // its flag 0, and stays that way until gl_drop_group.
    gl.multitexture_found = multitexture_calls(lookup);
    gl.framebuffer_found = framebuffer_calls(lookup);
    gl.shader_objects_found = shader_object_calls(lookup);
    gl.loaded = 1;
    return 1;
}

void gl_drop_group(int group) {
    // Re-running a group's fetch with a null lookup nulls each slot and stores 0 in its flag; a
    // group value outside the enum changes nothing.
    if (group == GL_CALLS_MULTITEXTURE) gl.multitexture_found = multitexture_calls(nullptr);
    if (group == GL_CALLS_FRAMEBUFFER) gl.framebuffer_found = framebuffer_calls(nullptr);
    if (group == GL_CALLS_SHADER_OBJECTS) gl.shader_objects_found = shader_object_calls(nullptr);
}

void gl_state_forget() {
    // ~0u marks an unknown binding, so the next gl_bind_texture_once on each unit reaches the
    // driver.
    for (unsigned &b : g_gl_state.bound) b = ~0u;
    g_gl_state.text_texture = 0;
}

void gl_bind_texture(int unit, unsigned texture) {
    // The driver bind always happens; only units 0 to 3 are recorded.
    gl.BindTexture(GL_TEXTURE_2D, texture);
    if (unit >= 0 && unit < GL_STATE_UNITS) g_gl_state.bound[unit] = texture;
}

int gl_bind_texture_once(int unit, unsigned texture) {
    // Example: after binding 5 on unit 0, a second call with 5 returns 0 and sends nothing, while
    // one with 7 binds and records 7; a unit such as 6, outside the cache, binds every time and
    // returns 1.
    if (unit >= 0 && unit < GL_STATE_UNITS && g_gl_state.bound[unit] == texture) return 0;
    gl_bind_texture(unit, texture);
    return 1;
}

void set_fixed_gl_state(int flat_shading) {
    if (!gl.loaded) return;
    // Clearing right after setting the colour fills the colour buffer with it at start-up.
    gl.ClearColor(0.196078f, 0.6f, 0.8f, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_CULL_FACE);
    // Alignment 1 keeps RGB rows unpadded: a row 5 pixels wide is 15 bytes in memory rather than
    // being rounded up to 16.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // When flat_shading is 0 the shade model is not touched.
    if (flat_shading) gl.ShadeModel(GL_FLAT);
}

int read_frame_rgb(int width, int height, unsigned char *rgb) {
    if (!gl.loaded || width <= 0 || height <= 0) return 0;
    gl.ReadBuffer(GL_BACK);
    // With the pack alignment of 1 from set_fixed_gl_state, rgb must hold width*height*3 bytes,
    // 921600 for 640 by 480.
    gl.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return 1;
}

void clear_frame(int width, int height) {
    if (!gl.loaded) return;
    gl.Viewport(0, 0, width, height);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void gl_finish() {
    // Before gl_load, or after a failed one, Finish is null, so the loaded check keeps this call
    // from going through it.
    if (gl.loaded) gl.Finish();
}
