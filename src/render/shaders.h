// The five shader programs of the model renderer, and switching between them.
#pragma once
#include <GL/gl.h>

enum ShaderSlot {
    SHADER_FIXED = 0, // the fixed-function pipeline
    SHADER_LIT = 1,
    SHADER_ENV = 2,
    SHADER_NORM_LIT = 3,
    SHADER_NORM_ENV = 4,
    SHADER_NORM_SPEC_LIT = 5,
    SHADER_SLOTS = 6,
};

// Program handles by slot (0 everywhere until shaders_build succeeds), owned here.
struct ShaderSlots {
    GLhandleARB program[SHADER_SLOTS];
    GLhandleARB vertex[SHADER_SLOTS];   // the program's vertex shader
    GLhandleARB fragment[SHADER_SLOTS]; // the program's fragment shader
    int current;                        // slot in use
    GLint envmat_env;                   // "envmat" in "env", -1 until looked up
    GLint envmat_norm_env;              // "envmat" in "norm_env", -1 until looked up
};

// Built by shaders_build at start-up step 17 when shaders are on; every slot 0 before,
// without shaders, or after a failed build.
extern ShaderSlots g_shaders;

// The program names "lit", "env", "norm_lit", "norm_env", "norm_spec_lit" (slot 0: "fixed").
const char *shader_name(int slot);
// The GLSL 1.10 source of a program's vertex (fragment 0) or fragment shader.
const char *shader_source(int slot, int fragment);

// Builds the five programs in slot order. 1 when all compiled and linked; otherwise every
// object made is deleted and all slots stay 0.
int shaders_build();
// Switches to the slot's program (0 = fixed function) unless it is current; other slots
// are ignored. Each real switch counts in g_frame_stats.shader_changes.
void shader_use(int slot);
// Sets "envmat" (row-major m, sent transposed) in "env" and "norm_env"; back to slot 0.
void shader_set_envmat(const float m[9]);
// Forgets the programs without GL calls (a lost context, tests).
void shaders_reset();
