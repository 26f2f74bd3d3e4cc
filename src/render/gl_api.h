// The one table of OpenGL entry points, fetched by name once the context is made, and the
// cache of what is bound.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

// The one table of entry points every renderer, the 2D layers and the tests draw through.
// Each keeps the type of its prototype; none is called before gl_load.
struct GlApi {
    int loaded; // 1 once every core entry point was found
    // Frame, enables and read-back.
    decltype(&glClear) Clear;
    decltype(&glClearColor) ClearColor;
    decltype(&glEnable) Enable;
    decltype(&glDisable) Disable;
    decltype(&glCullFace) CullFace;
    decltype(&glPixelStorei) PixelStorei;
    decltype(&glShadeModel) ShadeModel;
    decltype(&glGetString) GetString;
    decltype(&glFinish) Finish;
    decltype(&glReadPixels) ReadPixels;
    decltype(&glViewport) Viewport;
    decltype(&glReadBuffer) ReadBuffer;
    decltype(&glPushAttrib) PushAttrib;
    decltype(&glPopAttrib) PopAttrib;
    decltype(&glDepthFunc) DepthFunc;
    decltype(&glDepthMask) DepthMask;
    decltype(&glDepthRange) DepthRange;
    decltype(&glBlendFunc) BlendFunc;
    decltype(&glAlphaFunc) AlphaFunc;
    // Textures and state queries.
    decltype(&glGetError) GetError;
    decltype(&glGetIntegerv) GetIntegerv;
    decltype(&glGenTextures) GenTextures;
    decltype(&glDeleteTextures) DeleteTextures;
    decltype(&glBindTexture) BindTexture;
    decltype(&glTexParameteri) TexParameteri;
    decltype(&glTexParameterfv) TexParameterfv;
    decltype(&glTexImage2D) TexImage2D;
    decltype(&glTexSubImage2D) TexSubImage2D;
    decltype(&glCopyTexSubImage2D) CopyTexSubImage2D;
    decltype(&glTexEnvi) TexEnvi;
    // Matrices.
    decltype(&glMatrixMode) MatrixMode;
    decltype(&glLoadIdentity) LoadIdentity;
    decltype(&glLoadMatrixf) LoadMatrixf;
    decltype(&glMultMatrixf) MultMatrixf;
    decltype(&glFrustum) Frustum;
    decltype(&glOrtho) Ortho;
    decltype(&glPushMatrix) PushMatrix;
    decltype(&glPopMatrix) PopMatrix;
    decltype(&glTranslatef) Translatef;
    decltype(&glScalef) Scalef;
    decltype(&glRotatef) Rotatef;
    // Immediate mode.
    decltype(&glBegin) Begin;
    decltype(&glEnd) End;
    decltype(&glVertex3f) Vertex3f;
    decltype(&glVertex3fv) Vertex3fv;
    decltype(&glNormal3f) Normal3f;
    decltype(&glNormal3fv) Normal3fv;
    decltype(&glTexCoord2f) TexCoord2f;
    decltype(&glTexCoord2fv) TexCoord2fv;
    decltype(&glColor4f) Color4f;
    decltype(&glColor4ub) Color4ub;
    // Vertex arrays and display lists.
    decltype(&glEnableClientState) EnableClientState;
    decltype(&glDisableClientState) DisableClientState;
    decltype(&glVertexPointer) VertexPointer;
    decltype(&glNormalPointer) NormalPointer;
    decltype(&glTexCoordPointer) TexCoordPointer;
    decltype(&glColorPointer) ColorPointer;
    decltype(&glDrawArrays) DrawArrays;
    decltype(&glDrawElements) DrawElements;
    decltype(&glGenLists) GenLists;
    decltype(&glNewList) NewList;
    decltype(&glEndList) EndList;
    decltype(&glCallList) CallList;
    decltype(&glDeleteLists) DeleteLists;
    // Lighting, materials and fog.
    decltype(&glLightfv) Lightfv;
    decltype(&glLightModeli) LightModeli;
    decltype(&glLightModelfv) LightModelfv;
    decltype(&glMaterialfv) Materialfv;
    decltype(&glMaterialf) Materialf;
    decltype(&glFogi) Fogi;
    decltype(&glFogf) Fogf;
    decltype(&glFogfv) Fogfv;
    // GL_ARB_multitexture (null unless g_gl_caps.has_multitexture).
    int multitexture_found; // every call of the group was found
    PFNGLACTIVETEXTUREARBPROC ActiveTextureARB;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB;
    PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2fARB;
    PFNGLMULTITEXCOORD3FARBPROC MultiTexCoord3fARB;
    PFNGLMULTITEXCOORD3FVARBPROC MultiTexCoord3fvARB;
    // GL_EXT_framebuffer_object (null unless g_gl_caps.has_framebuffer_object).
    int framebuffer_found; // every call of the group was found
    PFNGLGENFRAMEBUFFERSEXTPROC GenFramebuffersEXT;
    PFNGLBINDFRAMEBUFFEREXTPROC BindFramebufferEXT;
    PFNGLDELETEFRAMEBUFFERSEXTPROC DeleteFramebuffersEXT;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC FramebufferTexture2DEXT;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC CheckFramebufferStatusEXT;
    PFNGLGENRENDERBUFFERSEXTPROC GenRenderbuffersEXT;
    PFNGLBINDRENDERBUFFEREXTPROC BindRenderbufferEXT;
    PFNGLDELETERENDERBUFFERSEXTPROC DeleteRenderbuffersEXT;
    PFNGLRENDERBUFFERSTORAGEEXTPROC RenderbufferStorageEXT;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC FramebufferRenderbufferEXT;
    PFNGLGENERATEMIPMAPEXTPROC GenerateMipmapEXT;
    // GL_ARB_shader_objects with the vertex and fragment shader extensions (null unless
    // both shader capabilities are set).
    int shader_objects_found; // every call of the group was found
    PFNGLCREATESHADEROBJECTARBPROC CreateShaderObjectARB;
    PFNGLSHADERSOURCEARBPROC ShaderSourceARB;
    PFNGLCOMPILESHADERARBPROC CompileShaderARB;
    PFNGLCREATEPROGRAMOBJECTARBPROC CreateProgramObjectARB;
    PFNGLATTACHOBJECTARBPROC AttachObjectARB;
    PFNGLDETACHOBJECTARBPROC DetachObjectARB;
    PFNGLLINKPROGRAMARBPROC LinkProgramARB;
    PFNGLUSEPROGRAMOBJECTARBPROC UseProgramObjectARB;
    PFNGLDELETEOBJECTARBPROC DeleteObjectARB;
    PFNGLGETOBJECTPARAMETERIVARBPROC GetObjectParameterivARB;
    PFNGLGETINFOLOGARBPROC GetInfoLogARB;
    PFNGLGETUNIFORMLOCATIONARBPROC GetUniformLocationARB;
    PFNGLUNIFORM1IARBPROC Uniform1iARB;
    PFNGLUNIFORMMATRIX3FVARBPROC UniformMatrix3fvARB;
};

extern GlApi gl;

// The extension groups of the table.
enum GlCallGroup { GL_CALLS_MULTITEXTURE, GL_CALLS_FRAMEBUFFER, GL_CALLS_SHADER_OBJECTS };

// Fills gl through lookup: every core entry point, and each extension group with its
// *_found flag (a group's calls may be partly null until gl_detect_features drops it).
// 1 on success; 0 (and every drawing call a no-op) when a core one is missing.
// gl_detect_features (gl_features.h) calls this with the window's lookup once the
// context exists; tests pass their fake's.
int gl_load(void *(*lookup)(const char *name));
// Nulls every call of a group whose feature is off, so none is left half usable.
void gl_drop_group(int group);

// What the renderers last bound, so that binds of the same texture can be skipped. Every
// bind of the game goes through gl_bind_texture. gl_state_forget starts it afresh where
// bindings change otherwise (an attribute pop restores them) and at the start of each
// scene picture, which may follow drawing that bound directly (tests, benchmarks).
enum { GL_STATE_UNITS = 4 }; // texture units followed; binds beyond pass through
struct GlState {
    unsigned bound[GL_STATE_UNITS]; // texture bound to each unit; ~0u when unknown
    // The font texture whose text state (blending, texturing, modulation, the font bound)
    // the 2D layers set last; 0 when unknown (ui_gl.h).
    unsigned text_texture;
};
extern GlState g_gl_state;
// Every unit and the text state unknown: the next bind of each goes to the driver.
void gl_state_forget();
// Binds texture on the active unit, which the caller made unit, and notes it.
void gl_bind_texture(int unit, unsigned texture);
// The same, skipped when unit holds texture already; 1 when it went to the driver.
int gl_bind_texture_once(int unit, unsigned texture);

// The fixed state set once at start-up.
void set_fixed_gl_state(int flat_shading);
// Reads the frame buffer as RGB rows, bottom row first. 1 on success.
int read_frame_rgb(int width, int height, unsigned char *rgb);
// Clears the frame for a new view.
void clear_frame(int width, int height);
void gl_finish();
