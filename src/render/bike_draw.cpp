// A bike and its rider on screen: loading the bike's models and paints (variants, group
// fallbacks, maps, plate), and drawing them lit then reflective on their bodies' poses.
#include "render/bike_draw.h"
#include "bike/bike.h"
#include "bike/bike_hooks.h"
#include "bike/rider_pose.h"
#include "data/vfile.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/shaders.h"
#include "render/texture.h"

#include <GL/glext.h>
#include <cstdio>
#include <cstring>
#include <string>

// Read only when a bike's graphics are loaded: at zero, load_maps leaves every group without
// normal and specular maps, so the lit pass uses SHADER_LIT and the reflective pass SHADER_ENV;
// changing it affects only bikes loaded afterwards.
int bike_graphics_maps = 1;

namespace {

// ---- loading ----

// A model under the texture-variant rule, with the console warning when asked for.
Model *load_variant(const char *model, const char *texture, int warn) {
    // model_variant_paths gives the number of candidate paths: 0 means no variant applies and the
    // model is loaded by its own name; otherwise the first path is tried, then the second when
    // there are two. The precision caps keep the two-path warning no longer than the one-path one.
    if (!model) return nullptr;
    char first[1024], second[1024];
    int n = model_variant_paths(model, texture, first, second, sizeof first);
    if (n == 0) {
        Model *m = model_load(model);
        if (!m && warn) bike_post("Warning: Can't load %.900s", model);
        return m;
    }
    if (Model *m = model_load(first)) return m;
    if (n == 2) {
        if (Model *m = model_load(second)) return m;
        if (warn) bike_post("Warning: Can't load %.450s or %.450s", first, second);
        return nullptr;
    }
    if (warn) bike_post("Warning: Can't load %.900s", first);
    return nullptr;
}

// A path counts as present when the virtual file layer can open it for reading.
int file_exists(const std::string &path) {
    VFile *vf = vfile_open(path.c_str(), "rb");
    if (vf) vfile_close(vf);
    return vf != nullptr;
}

// "<texture without extension><suffix>" with ".seq", ".png", ".ppm" in turn, for the chosen
// texture and then the default one.
unsigned find_map(const char *chosen, const char *fallback, const char *suffix) {
    // The chosen texture is tried before the fallback. The extension is cut only when the last dot
    // follows the last slash: "paint/red.png" with "_norm" tries "paint/red_norm.seq", then
    // ".png", then ".ppm", while "dir.v2/red" keeps its whole name. Returns 0 when no file is
    // found.
    for (const char *t : {chosen, fallback}) {
        if (!t) continue;
        std::string s = t;
        size_t slash = s.rfind('/'), dot = s.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
        for (const char *ext : {".seq", ".png", ".ppm"}) {
            std::string path = s + suffix + ext;
            if (file_exists(path)) return texture_load(path.c_str());
        }
    }
    return 0;
}

void load_maps(TextureGroup *g, const char *chosen, const char *fallback) {
    // Cleared first so that a group without maps holds 0 in both, which bind_lit_group and the
    // reflective pass read as no map.
    g->normal = g->specular = 0;
    if (!bike_graphics_maps || !g_gl_caps.has_multitexture) return;
    g->normal = find_map(chosen, fallback, "_norm");
    g->specular = find_map(chosen, fallback, "_spec");
}

// ---- drawing ----

ModelPlace body_place(dBodyID body) {
    // The 3x3 part of the body's rotation is read with a row stride of 4 and stored transposed, so
    // rot[k * 3 .. k * 3 + 2] holds column k of the body's matrix.
    ModelPlace p;
    const dReal *pos = dBodyGetPosition(body), *r = dBodyGetRotation(body);
    for (int k = 0; k < 3; k++) {
        p.pos[k] = (float)pos[k];
        for (int j = 0; j < 3; j++) p.rot[k * 3 + j] = (float)r[j * 4 + k];
    }
    return p;
}

// Unit 0 carries the colour and is enabled; units 1 and 2 hold the maps only for the
// shaders, which sample them by themselves: enabled there, the fixed-function pipeline
// would multiply them into the colour.
void bind_unit(int unit, unsigned texture) {
    // A unit above 0 is skipped without multitexture, without the ActiveTexture entry point, or
    // beyond the unit count. After binding such a unit, unit 0 is made active again, which later
    // single-unit calls rely on.
    if (unit > 0 && !(g_gl_caps.has_multitexture && gl.ActiveTextureARB)) return;
    if (unit > 0 && unit >= g_gl_caps.texture_units) return;
    if (gl.ActiveTextureARB) gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    gl_bind_texture(unit, texture);
    if (texture) g_frame_stats.textures_bound++;
    if (unit > 0) {
        gl.Disable(GL_TEXTURE_2D);
        gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    } else {
        gl.Enable(GL_TEXTURE_2D);
    }
}

// Both maps pick SHADER_NORM_SPEC_LIT and a normal map alone picks SHADER_NORM_LIT; a specular map
// without a normal map falls back to SHADER_LIT.
void bind_lit_group(const TextureGroup &g) {
    bind_unit(0, g.colour);
    bind_unit(1, g.normal);
    bind_unit(2, g.specular);
    shader_use(g.normal && g.specular ? SHADER_NORM_SPEC_LIT
               : g.normal             ? SHADER_NORM_LIT
                                      : SHADER_LIT);
}

// One entry of the drawing order: a model, its group, where it goes and its pose.
struct Item {
    Model *model;
    const TextureGroup *group; // null: the plate texture alone
    ModelPlace at;
    const SkinPose *pose;
    int lit, reflective; // drawn in the lit and in the reflective pass
};

// For each path point, a black square of half-size 1.5 at the point's height, then two smaller
// squares 0.125 above and below it: white and 0.25 away for the look-ahead point, bluish for a
// negative speed, grey otherwise. Texturing and blending stay off afterwards; only lighting is
// restored.
void draw_path_markers(const Bike *bike) {
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_LIGHTING);
    auto square = [](float x, float y, float z, float half) {
        // Both windings, so it shows from above and below.
        for (int side = 0; side < 2; side++) {
            gl.Begin(GL_QUADS);
            // Flipping the sign of s reverses the vertex order on the second side, so the second
            // quad has the opposite winding.
            float s = side ? -half : half;
            gl.Vertex3f(x - half, y, z - s);
            gl.Vertex3f(x + half, y, z - s);
            gl.Vertex3f(x + half, y, z + s);
            gl.Vertex3f(x - half, y, z + s);
            gl.End();
        }
    };
    for (size_t k = 0; k < bike->line_path.size(); k++) {
        const LinePoint &p = bike->line_path[k];
        gl.Color4f(0, 0, 0, 1);
        square(p.x, p.y, p.z, 1.5f);
        float e = 0.125f;
        if ((int)k == bike->look_ahead) {
            gl.Color4f(1, 1, 1, 1);
            e = 0.25f;
        } else if (p.speed < 0) {
            gl.Color4f(0.5f, 0.5f, 1, 1);
        } else {
            gl.Color4f(0.5f, 0.5f, 0.5f, 1);
        }
        square(p.x, p.y + e, p.z, 1);
        square(p.x, p.y - e, p.z, 1);
    }
    gl.Enable(GL_LIGHTING);
}

} // namespace

// Each group takes at most two passes: the chosen texture, then the family's own. A pass reloads
// the paint and all of the group's models together, so a fallback never leaves models from one
// texture next to the paint of another. For example, if a custom paint loads but its frame variant
// does not, the second pass replaces all six bike models.
void bike_load_graphics(Bike *bike, const char *rider_texture, const char *bike_texture,
                        const char *wheel_texture, const char *helmet_texture) {
    BikeGraphics *g = new BikeGraphics();
    bike->graphics = g;
    const BikeFiles &f = bike->info.files;

    // Bike group: the six bike models over the chosen paint, or the family's own.
    const char *chosen = bike_texture ? bike_texture : f.bike_texture;
    for (int pass = 0; pass < 2; pass++) {
        const char *t = pass ? f.bike_texture : chosen;
        g->bike.colour = texture_load(t);
        g->frame = load_variant(f.frame_model, t, 1);
        g->side_plates = load_variant(f.side_plates_model, t, 1);
        g->fork_upper = load_variant(f.fork_upper_model, t, 1);
        g->front_plate = load_variant(f.front_plate_model, t, 1);
        g->fork_lower = load_variant(f.fork_lower_model, t, 1);
        g->swingarm = load_variant(f.swingarm_model, t, 1);
        // The loop also stops when the chosen texture already is the family's, by pointer or by
        // text, so the same load is never repeated.
        if ((g->bike.colour && g->frame) || t == f.bike_texture || !strcmp(t, f.bike_texture))
            break;
    }
    // Maps are searched under the chosen texture's name first, even when its paint fell back to
    // the family's.
    load_maps(&g->bike, chosen, f.bike_texture);

    chosen = wheel_texture ? wheel_texture : f.wheel_texture;
    for (int pass = 0; pass < 2; pass++) {
        const char *t = pass ? f.wheel_texture : chosen;
        g->wheels.colour = texture_load(t);
        g->front_wheel = load_variant(f.front_wheel_model, t, 1);
        g->rear_wheel = load_variant(f.rear_wheel_model, t, 1);
        if ((g->wheels.colour && g->front_wheel && g->rear_wheel) || !strcmp(t, f.wheel_texture))
            break;
    }
    load_maps(&g->wheels, chosen, f.wheel_texture);

    // The rider plate and the first-person body may be missing without a word.
    chosen = rider_texture ? rider_texture : f.rider_texture;
    for (int pass = 0; pass < 2; pass++) {
        const char *t = pass ? f.rider_texture : chosen;
        g->rider.colour = texture_load(t);
        g->rider_plate = load_variant(f.rider_plate_model, t, 0);
        g->rider_body = load_variant(f.rider_body_model, t, 1);
        g->rider_body_fp = load_variant(f.rider_body_fp_model, t, 0);
        // Only the colour and the body decide the fallback; the plate and the first-person body
        // may stay null.
        if ((g->rider.colour && g->rider_body) || !strcmp(t, f.rider_texture)) break;
    }
    load_maps(&g->rider, chosen, f.rider_texture);

    chosen = helmet_texture ? helmet_texture : f.helmet_texture;
    for (int pass = 0; pass < 2; pass++) {
        const char *t = pass ? f.helmet_texture : chosen;
        g->helmet.colour = texture_load(t);
        g->rider_head = load_variant(f.rider_head_model, t, 1);
        if ((g->helmet.colour && g->rider_head) || !strcmp(t, f.helmet_texture)) break;
    }
    load_maps(&g->helmet, chosen, f.helmet_texture);

    // Built from whatever plate text the bike already holds, so a number set before loading shows
    // up.
    bike->plate_texture = (int)texture_from_text(bike->plate, 128, 128);
}

// The text is always stored, truncated to the plate buffer. The texture is rebuilt only when one
// exists; before graphics are loaded, bike_load_graphics builds it from this text.
void bike_set_plate(Bike *bike, const char *number) {
    snprintf(bike->plate, sizeof bike->plate, "%s", number ? number : "");
    if (!bike->plate_texture) return;
    texture_delete((unsigned)bike->plate_texture);
    bike->plate_texture = (int)texture_from_text(bike->plate, 128, 128);
}

void bike_free_graphics(Bike *bike) {
    // The models and paints stay in their caches for the next bike; the plate is ours.
    if (bike->plate_texture) texture_delete((unsigned)bike->plate_texture);
    // Zeroed so that a later bike_set_plate or free does not delete the texture a second time.
    bike->plate_texture = 0;
    delete bike->graphics;
    bike->graphics = nullptr;
}

void bike_graphics_install_hooks() {
    g_bike_hooks.load_graphics = bike_load_graphics;
    g_bike_hooks.free_graphics = bike_free_graphics;
}

// Draws nothing when graphics, the frame or rider body, or GL are missing, or when any of the
// three pose steps fails.
void draw_bike(Bike *bike, int mode, const BikeView &view) {
    BikeGraphics *g = bike ? bike->graphics : nullptr;
    if (!g || !bike->body[BODY_FRAME] || !bike->body[BODY_RIDER] || !gl.loaded) return;
    BodyPose rider;
    RiderSkeleton skeleton;
    float head_pos[3], head_rot[9];
    if (!rider_draw_pose(bike, &rider) || !pose_rider_skeleton_at(bike, rider, &skeleton) ||
        !head_frame_at(bike, rider, head_pos, head_rot))
        return;
    // The skin pose pairs this frame's bone rotations and positions with the rest skeleton from
    // the bike's info.
    SkinPose pose = {RIDER_BONES, &skeleton.rotation[0][0], &bike->info.rider_skeleton[0][0],
                     &skeleton.position[0][0]};
    const float fade = view.model.alpha;
    const int crashed = bike->crash_timer > 0, first_person = mode != BIKE_DRAW_ORDINARY;
    const int near = first_person && !crashed; // the camera sits on this bike

    ModelPlace frame = body_place(bike->body[BODY_FRAME]),
               head = body_place(bike->body[BODY_FORK_UPPER]);
    ModelPlace lower = body_place(bike->body[BODY_FORK_LOWER]),
               arm = body_place(bike->body[BODY_SWINGARM]);
    ModelPlace front = body_place(bike->body[BODY_FRONT_WHEEL]),
               rear = body_place(bike->body[BODY_REAR_WHEEL]);
    // Skinning puts the rider's vertices in world terms.
    const ModelPlace skinned = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    ModelPlace helmet;
    for (int k = 0; k < 3; k++) helmet.pos[k] = head_pos[k];
    for (int k = 0; k < 9; k++) helmet.rot[k] = head_rot[k];
    // The first-person body is used only in BIKE_DRAW_FIRST_PERSON_RIDER mode and only when it was
    // loaded.
    Model *body =
        mode == BIKE_DRAW_FIRST_PERSON_RIDER && g->rider_body_fp ? g->rider_body_fp : g->rider_body;

    // The order keeps items of one group together, so each pass binds every group once: the four
    // bike parts share one bind, the two wheels another, and the three plates a third. In the near
    // view the swingarm and rear wheel are skipped, and the lower fork and front wheel get no
    // coat. The body is skipped in mode 1, while the head and the rider plate appear only in mode
    // 0.
    const Item items[] = {
        {g->frame, &g->bike, frame, nullptr, 1, 1},
        {g->fork_upper, &g->bike, head, nullptr, 1, 1},
        {g->fork_lower, &g->bike, lower, nullptr, 1, !near},
        {g->swingarm, &g->bike, arm, nullptr, !near, !near},
        {g->front_wheel, &g->wheels, front, nullptr, 1, !near},
        {g->rear_wheel, &g->wheels, rear, nullptr, !near, !near},
        {body, &g->rider, skinned, &pose, mode != 1, mode != 1},
        {g->rider_head, &g->helmet, helmet, nullptr, mode == 0, mode == 0},
        {g->front_plate, nullptr, head, nullptr, 1, 1},
        {g->side_plates, nullptr, frame, nullptr, 1, 1},
        {g->rider_plate, nullptr, skinned, &pose, mode == 0, mode == 0},
    };
    // The plate group has a colour only, so it is always drawn with SHADER_LIT.
    TextureGroup plate = {(unsigned)bike->plate_texture, 0, 0};

    // Lit pass.
    gl.Enable(GL_LIGHTING);
    // A white material whose alpha is the fade: with GL_MODULATE, each texel is scaled by the
    // lighting and carries the fade into the blend.
    const float white[4] = {1, 1, 1, fade};
    gl.Materialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const TextureGroup *bound = nullptr;
    for (const Item &it : items) {
        if (!it.lit) continue;
        const TextureGroup *group = it.group ? it.group : &plate;
        if (group != bound) bind_lit_group(*group), bound = group;
        if (it.model) model_draw_lit(it.model, view.model, it.at, it.pose);
    }

    // Reflective pass: the environment added over what is drawn.
    gl.Disable(GL_LIGHTING);
    // Additive blending: the coat only brightens what the lit pass drew.
    gl.BlendFunc(GL_ONE, GL_ONE);
    gl.DepthFunc(GL_LEQUAL); // the coats lie exactly on the lit surfaces
    // The specular unit is emptied and unit 0 takes the sky environment; only unit 1 changes per
    // group, carrying its normal map.
    bind_unit(2, 0);
    bind_unit(0, view.sky_env);
    bound = nullptr;
    for (const Item &it : items) {
        if (!it.reflective || !it.model || !it.model->reflective) continue;
        const TextureGroup *group = it.group ? it.group : &plate;
        if (group != bound) {
            // The plates never have a normal map.
            unsigned normal = it.group ? group->normal : 0;
            bind_unit(1, normal);
            shader_use(normal ? SHADER_NORM_ENV : SHADER_ENV);
            bound = group;
        }
        model_draw_reflective(it.model, view.model, it.at, it.pose);
    }
    // Restores the depth test and blending that the lit pass and the following draws expect.
    gl.DepthFunc(GL_LESS);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_LIGHTING);

    // Units are unbound from the highest down, so unit 0 ends active and the fixed-function state
    // is back.
    bind_unit(2, 0);
    bind_unit(1, 0);
    bind_unit(0, 0);
    shader_use(SHADER_FIXED);
    // Drawn last, because it leaves texturing and blending disabled.
    if (view.debug_level >= 2) draw_path_markers(bike);
}
