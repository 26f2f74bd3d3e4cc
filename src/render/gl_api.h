// OpenGL entry points, fetched by name once the context exists.
#pragma once
#include <GL/gl.h>

// Each entry point keeps the type of its prototype; none is called before gl_load.
struct GlApi {
    int loaded; // 1 once every core entry point was found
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
    // Textures and state queries (core 1.1).
    decltype(&glGetError) GetError;
    decltype(&glGetIntegerv) GetIntegerv;
    decltype(&glGenTextures) GenTextures;
    decltype(&glDeleteTextures) DeleteTextures;
    decltype(&glBindTexture) BindTexture;
    decltype(&glTexParameteri) TexParameteri;
    decltype(&glTexParameterfv) TexParameterfv;
    decltype(&glTexImage2D) TexImage2D;
    decltype(&glTexSubImage2D) TexSubImage2D;
    // GL_ARB_multitexture (null unless g_gl_caps.has_multitexture).
    PFNGLACTIVETEXTUREARBPROC ActiveTextureARB;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB;
    PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2fARB;
    PFNGLMULTITEXCOORD3FARBPROC MultiTexCoord3fARB;
    PFNGLMULTITEXCOORD3FVARBPROC MultiTexCoord3fvARB;
    // GL_EXT_framebuffer_object (null unless g_gl_caps.has_framebuffer_object).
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

// Fetches the core entry points through lookup. 1 on success; 0 (and every drawing call a
// no-op) when one is missing. gl_detect_features (gl_features.h) calls this with the
// window's lookup and then fetches the extensions.
int load_gl_core(void *(*lookup)(const char *name));
// The fixed state set once at start-up.
void set_fixed_gl_state(int flat_shading);
// Reads the frame buffer as RGB rows, bottom row first. 1 on success.
int read_frame_rgb(int width, int height, unsigned char *rgb);
// Clears the frame for a new view.
void clear_frame(int width, int height);
void gl_finish();
