// The shader programs: GLSL 1.10 sources, building with the info logs, switching slots.
#include "render/shaders.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/texture.h"
#include "platform/log.h"

#include <string>
#include <vector>

// Same state as shaders_reset: no handles, fixed function current, and both envmat locations not
// yet looked up.
ShaderSlots g_shaders = {{0}, {0}, {0}, 0, -1, -1};

// Vertex stage of the lit programs: eye-space position and normal per fragment, the
// tangent (texture coordinate set 1) for the normal-mapped ones.
static const char kLitVertex[] = R"(
varying vec3 eye_pos;
varying vec3 normal;
varying vec3 tangent;
void main() {
    vec4 p = gl_ModelViewMatrix * gl_Vertex;
    eye_pos = p.xyz / p.w;
    normal = gl_NormalMatrix * gl_Normal;
    tangent = gl_NormalMatrix * gl_MultiTexCoord1.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// The env vertex stage; norm_env keeps the eye vector undivided by w.
static const char kEnvVertex[] = R"(
varying vec3 eye_pos;
varying vec3 normal;
varying vec3 tangent;
void main() {
    vec4 p = gl_ModelViewMatrix * gl_Vertex;
    eye_pos = DIVIDE ? p.xyz / p.w : p.xyz;
    normal = gl_NormalMatrix * gl_Normal;
    tangent = gl_NormalMatrix * gl_MultiTexCoord1.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// Shared fragment code: the normal-map normal, light 0 as the fixed pipeline lights it,
// exponential fog by the window depth, and the angular environment lookup.
static const char kFragmentCommon[] = R"(
varying vec3 eye_pos;
varying vec3 normal;
varying vec3 tangent;
uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;
vec3 mapped_normal(vec3 n) {
    vec3 t = normalize(tangent - n * dot(n, tangent));
    vec3 b = cross(n, t);
    vec3 m = 2.0 * texture2D(nmap, gl_TexCoord[0].st).rgb - 1.0;
    return normalize(mat3(t, b, n) * m);
}
vec4 lit_colour(vec3 n, vec3 spec_colour, float shininess) {
    vec4 lp = gl_LightSource[0].position;
    vec3 l = normalize(lp.xyz - eye_pos * lp.w);
    float nl = dot(n, l);
    vec4 ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient +
                   gl_LightModel.ambient * gl_FrontMaterial.ambient;
    ambient.a = min(ambient.a, 1.0);
    vec4 light = ambient + gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse * max(nl, 0.0);
    // The fixed pipeline clamps the lit colour before the texture modulates it.
    vec4 c = clamp(light, 0.0, 1.0) * texture2D(tex, gl_TexCoord[0].st);
    if (nl > 0.0) {
        vec3 r = reflect(normalize(eye_pos), n);
        c.rgb += spec_colour * gl_LightSource[0].specular.rgb *
                 pow(max(dot(r, l), 0.0), shininess);
    }
    float z = gl_FragCoord.z / gl_FragCoord.w;
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
    c.rgb = mix(gl_Fog.color.rgb, c.rgb, f);
    return c;
}
uniform mat3 envmat;
vec4 env_colour(vec3 n) {
    vec3 v = normalize(envmat * reflect(eye_pos, n));
    // Straight up or down the direction round the map is undefined: the centre and the
    // rim are the same texel whichever way is taken.
    float len = length(v.xz);
    vec2 dir = len > 1e-6 ? v.xz / len : vec2(0.0, 1.0);
    vec2 st = 0.5 + dir * acos(clamp(v.y, -1.0, 1.0)) / 6.283185307179586;
    return texture2D(tex, st) * gl_Color;
}
)";

static const char kLitMain[] = R"(
void main() {
    gl_FragColor = lit_colour(normalize(normal), gl_FrontMaterial.specular.rgb,
                              gl_FrontMaterial.shininess);
}
)";
static const char kEnvMain[] = R"(
void main() { gl_FragColor = env_colour(normalize(normal)); }
)";
static const char kNormLitMain[] = R"(
void main() {
    vec3 n = mapped_normal(normalize(normal));
    gl_FragColor = lit_colour(n, gl_FrontMaterial.specular.rgb, gl_FrontMaterial.shininess);
}
)";
static const char kNormEnvMain[] = R"(
void main() { gl_FragColor = env_colour(mapped_normal(normalize(normal))); }
)";
// The specular colour comes from smap rgb and the exponent from its alpha as a * 128 + 0.125, so a
// = 0.5 gives 64.125. Only a full alpha of 1 reaches 128.125 >= 127.875 and falls back to the
// material shininess.
static const char kNormSpecLitMain[] = R"(
void main() {
    vec3 n = mapped_normal(normalize(normal));
    vec4 s = texture2D(smap, gl_TexCoord[0].st);
    float e = s.a * 128.0 + 0.125;
    if (e >= 127.875) e = gl_FrontMaterial.shininess;
    gl_FragColor = lit_colour(n, s.rgb, e);
}
)";

static const char *const kNames[SHADER_SLOTS] = {"fixed",    "lit",      "env",
                                                 "norm_lit", "norm_env", "norm_spec_lit"};

const char *shader_name(int slot) {
    return slot >= 0 && slot < SHADER_SLOTS ? kNames[slot] : "";
}

// Assembles each slot and stage once into static strings and returns the cached text after that,
// so the pointer stays valid. Slot 0 and out-of-range slots give "". Any non-zero fragment means
// the fragment stage.
const char *shader_source(int slot, int fragment) {
    static std::string built[SHADER_SLOTS][2];
    if (slot < 1 || slot >= SHADER_SLOTS) return "";
    std::string &s = built[slot][fragment ? 1 : 0];
    if (!s.empty()) return s.c_str();
    int env = slot == SHADER_ENV || slot == SHADER_NORM_ENV;
    s = "#version 110\n";
    if (!fragment) {
        // Both env slots use kEnvVertex: "env" divides the eye position by w, "norm_env" does not.
        if (env) {
            s += slot == SHADER_ENV ? "#define DIVIDE true\n" : "#define DIVIDE false\n";
            s += kEnvVertex;
        } else {
            s += kLitVertex;
        }
        return s.c_str();
    }
    // Each fragment program is the shared helpers followed by its own main. mains[0] is never
    // reached because slot 0 returned above.
    s += kFragmentCommon;
    static const char *const mains[SHADER_SLOTS] = {nullptr,      kLitMain,     kEnvMain,
                                                    kNormLitMain, kNormEnvMain, kNormSpecLitMain};
    s += mains[slot];
    return s.c_str();
}

// Logs a non-empty info log as "<what> for <program>:\n<log>".
static void log_info(GLhandleARB object, const char *what, const char *program) {
    // The reported length includes the terminator, so 1 or less means an empty log. The extra zero
    // byte keeps the text terminated whatever the driver writes.
    GLint length = 0;
    gl.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 1) return;
    std::vector<GLcharARB> text((size_t)length + 1, 0);
    GLsizei got = 0;
    gl.GetInfoLogARB(object, length, &got, text.data());
    if (got <= 0 || !text[0]) return;
    log_printf("%s for %s:\n%s\n", what, program, text.data());
}

// Logs the compile log even on success. On failure it deletes the object and returns 0, which
// callers treat as failure.
static GLhandleARB compile(GLenum type, int slot, const char *what) {
    GLhandleARB shader = gl.CreateShaderObjectARB(type);
    if (!shader) return 0;
    const GLcharARB *src = shader_source(slot, type == GL_FRAGMENT_SHADER_ARB);
    gl.ShaderSourceARB(shader, 1, &src, nullptr);
    gl.CompileShaderARB(shader);
    log_info(shader, what, kNames[slot]);
    GLint ok = 0;
    gl.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    if (!ok) {
        gl.DeleteObjectARB(shader);
        return 0;
    }
    return shader;
}

// Detaches and deletes every object of every slot, leaving all slots 0.
static void delete_all() {
    // Detaches each stage from its program before deleting it. Zero handles from a partial build
    // are skipped.
    for (int k = 0; k < SHADER_SLOTS; k++) {
        GLhandleARB p = g_shaders.program[k];
        GLhandleARB parts[2] = {g_shaders.vertex[k], g_shaders.fragment[k]};
        for (GLhandleARB s : parts) {
            if (!s) continue;
            if (p) gl.DetachObjectARB(p, s);
            gl.DeleteObjectARB(s);
        }
        if (p) gl.DeleteObjectARB(p);
    }
    shaders_reset();
}

// Each handle is stored in g_shaders as soon as it is created, so delete_all can free a build that
// stopped partway. The result is the link status.
static int build_one(int slot) {
    g_shaders.vertex[slot] = compile(GL_VERTEX_SHADER_ARB, slot, "vertex shader status");
    if (!g_shaders.vertex[slot]) return 0;
    g_shaders.fragment[slot] = compile(GL_FRAGMENT_SHADER_ARB, slot, "fragment shader status");
    if (!g_shaders.fragment[slot]) return 0;
    GLhandleARB p = gl.CreateProgramObjectARB();
    if (!p) return 0;
    g_shaders.program[slot] = p;
    gl.AttachObjectARB(p, g_shaders.vertex[slot]);
    gl.AttachObjectARB(p, g_shaders.fragment[slot]);
    gl.LinkProgramARB(p);
    log_info(p, "link status", kNames[slot]);
    GLint ok = 0;
    gl.GetObjectParameterivARB(p, GL_OBJECT_LINK_STATUS_ARB, &ok);
    return ok != 0;
}

// Uniform1i sets the program in use, so the caller must have made this slot current. A sampler
// absent from the program (location -1) is ignored.
static void set_sampler(int slot, const char *name, int unit) {
    GLint loc = gl.GetUniformLocationARB(g_shaders.program[slot], name);
    if (loc >= 0) gl.Uniform1iARB(loc, unit);
}

// Clears the flag and the slots first, so any failure leaves "no shaders". Slot 0 is the fixed
// pipeline and is never built, and every program is built before any sampler is set.
int shaders_build() {
    g_gl_caps.shaders_built = 0;
    shaders_reset();
    if (!gl.loaded || !gl.CreateShaderObjectARB) return 0;
    for (int slot = 1; slot < SHADER_SLOTS; slot++) {
        if (!build_one(slot)) {
            delete_all();
            return 0;
        }
    }
    // tex reads unit 0 in every program, nmap reads unit 1 in the normal-mapped slots, and smap
    // reads unit 2 only in norm_spec_lit.
    for (int slot = 1; slot < SHADER_SLOTS; slot++) {
        gl.UseProgramObjectARB(g_shaders.program[slot]);
        set_sampler(slot, "tex", 0);
        if (slot >= SHADER_NORM_LIT) set_sampler(slot, "nmap", 1);
        if (slot == SHADER_NORM_SPEC_LIT) set_sampler(slot, "smap", 2);
    }
    // Returning to program 0 and recording SHADER_FIXED keeps the cached slot equal to GL's state.
    gl.UseProgramObjectARB(0);
    g_shaders.current = SHADER_FIXED;
    g_gl_caps.shaders_built = 1;
    return 1;
}

// current changes even when no GL call is made, so later switches compare against the requested
// slot. shader_changes_max keeps the highest count reached.
void shader_use(int slot) {
    if (slot < 0 || slot >= SHADER_SLOTS || slot == g_shaders.current) return;
    GLhandleARB was = g_shaders.program[g_shaders.current];
    g_shaders.current = slot;
    // Slots that share a handle (all 0 without programs) need no switch.
    if (g_shaders.program[slot] == was || !gl.UseProgramObjectARB) return;
    gl.UseProgramObjectARB(g_shaders.program[slot]);
    g_frame_stats.shader_changes++;
    if (g_frame_stats.shader_changes > g_frame_stats.shader_changes_max)
        g_frame_stats.shader_changes_max = g_frame_stats.shader_changes;
}

// The uniform is set per program, so each env program is made current in turn. Its location is
// looked up only on first use. On return the fixed slot is current whatever was in use before.
void shader_set_envmat(const float m[9]) {
    if (!g_gl_caps.shaders_built) return;
    struct Target {
        int slot;
        GLint *loc;
    } targets[2] = {{SHADER_ENV, &g_shaders.envmat_env},
                    {SHADER_NORM_ENV, &g_shaders.envmat_norm_env}};
    for (const Target &t : targets) {
        shader_use(t.slot);
        if (*t.loc == -1) *t.loc = gl.GetUniformLocationARB(g_shaders.program[t.slot], "envmat");
        // Row-major in, read column-major by GL without transposing: the transpose.
        if (*t.loc >= 0) gl.UniformMatrix3fvARB(*t.loc, 1, GL_FALSE, m);
    }
    shader_use(SHADER_FIXED);
}

// Only forgets the handles; any GL objects are neither detached nor deleted.
void shaders_reset() {
    g_shaders = ShaderSlots{{0}, {0}, {0}, 0, -1, -1};
}
