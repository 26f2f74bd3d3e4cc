// The scene's OpenGL backend: scene_draw in its fixed order (fog, terrain, sky, lights,
// bikes, statues, billboards, racing lines, lens flares), the rider view and the status
// screen.
#include "platform/log.h"
#include "render/bike_draw.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "track/track.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

SceneInput g_scene_input;
// Reset at the start of every scene_draw, even when no GL is loaded, and filled in as the frame is
// drawn.
SceneStats g_scene_stats;

namespace {

// Binds on unit 0 skip a texture the unit holds already (see g_gl_state).
void bind(unsigned texture) {
    // Counted only when the unit's texture really changes.
    if (!gl_bind_texture_once(0, texture)) return;
    g_frame_stats.textures_bound++;
    g_scene_stats.texture_binds++;
}

// Writes rot's three triples as the GL matrix's columns. With right, up and back as rot's columns,
// this gives the transpose, which is the world-to-camera rotation. The camera's translation is
// added later by Translatef, so the sky can be drawn with the rotation alone.
void load_view_rotation(const float rot[9]) {
    // Column-major transpose of M: element (row r, column c) of the view is M[c][r].
    float m[16] = {};
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) m[c * 4 + r] = rot[c * 3 + r];
    m[15] = 1;
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(m);
}

// How far the ground is drawn beyond the terrain's edge: the view reaches 5000 ft.
const float kSkirtReach = 5000;

// ---- sky box ----

void draw_sky(const Lighting &l) {
    const float h = 2886;
    // Each face's corners seen from inside: top-left, bottom-left, bottom-right, top-right.
    static const float face[SKY_COUNT][4][3] = {
        {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}, // north, z = -1
        {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},     // east, x = +1
        {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},     // south, z = +1
        {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}, // west, x = -1
        {{1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}},     // up: north at the top, east left
    };
    const float lo = 1.0f / 128, hi = 127.0f / 128;
    const float tc[4][2] = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    gl.Color4f(1, 1, 1, 1);
    for (int f = 0; f < SKY_COUNT; f++) {
        // A face without a texture is left out; the colour clear in scene_draw then shows there.
        if (!l.sky[f]) continue;
        bind((unsigned)l.sky[f]);
        gl.Begin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            gl.TexCoord2f(tc[k][0], tc[k][1]);
            gl.Vertex3f(face[f][k][0] * h, face[f][k][1] * h, face[f][k][2] * h);
        }
        gl.End();
        g_frame_stats.draw_calls++;
    }
}

// ---- marshals ----

void show_marshal_texture(int billboard, int texture, int tick) {
    // Switching a billboard's texture stops the old texture's animation and starts the new one at
    // tick. An index outside the list or an unchanged texture does nothing, so calling this every
    // frame leaves running animations alone.
    std::vector<Billboard> &list = g_track.objects.billboards;
    if (billboard < 0 || billboard >= (int)list.size()) return;
    int old = list[billboard].texture;
    if (old == texture) return;
    if (old) texture_animation_stop((unsigned)old);
    list[billboard].texture = texture;
    if (texture) texture_animation_start((unsigned)texture, tick);
}

void update_marshals(const SceneInput &in) {
    TrackObjects &o = g_track.objects;
    if (in.section_down && in.gate_count > 0) {
        // Records each flagger's texture before the update, 0 for a flagger without a valid
        // billboard. The textures that the update changes can then have their animations stopped
        // and started, as show_marshal_texture does for the other marshals.
        std::vector<int> before;
        for (const Flagger &f : o.flaggers)
            before.push_back(f.billboard >= 0 && f.billboard < (int)o.billboards.size()
                                 ? o.billboards[f.billboard].texture
                                 : 0);
        course_marshals_update(&o, in.section_down, in.gate_count);
        for (size_t k = 0; k < o.flaggers.size(); k++) {
            const Flagger &f = o.flaggers[k];
            if (f.billboard < 0 || f.billboard >= (int)o.billboards.size()) continue;
            int now = o.billboards[f.billboard].texture;
            if (now != before[k]) {
                if (before[k]) texture_animation_stop((unsigned)before[k]);
                if (now) texture_animation_start((unsigned)now, in.tick);
            }
        }
    }
    StartMarshal &s = o.start_marshal;
    if (s.billboard >= 0 && s.billboard < (int)o.billboards.size()) {
        // The start marshal's picture and place follow the race clock every frame. A texture index
        // outside 0..4 leaves its texture as it is.
        int k = start_marshal_texture(&s, in.now, in.start_seconds);
        float p[3];
        start_marshal_position(&s, &g_track.terrain, in.now, in.start_seconds, p);
        Billboard &b = o.billboards[s.billboard];
        b.x = p[0], b.y = p[1], b.z = p[2];
        if (k >= 0 && k < 5) show_marshal_texture(s.billboard, s.texture[k], in.tick);
    }
    FinishMarshal &fm = o.finish_marshal;
    if (fm.billboard >= 0) {
        // Only the lower bound is checked here; show_marshal_texture rejects an index past the
        // list.
        int k = finish_marshal_texture(in.leader_laps_next, in.finishing_lap, in.halfway_lap);
        if (k >= 0 && k < 4) show_marshal_texture(fm.billboard, fm.texture[k], in.tick);
    }
}

// ---- statues ----

std::vector<std::string> g_model_paths; // statue model handles: index + 1
std::vector<Model *> g_handle_models;   // ... their models, valid while model_frees is
int g_handle_frees = -1;                // ... this

// The handle's model, looked up by path only when the cache freed any model since the
// last look-up (a freed one is then read again, as the reset expects).
Model *statue_model(int handle) {
    // Handles run from 1 to the number of paths, so 0 and negatives give null. The kept pointers
    // are dropped when the cache has freed any model since the last reset (model_frees moved) or
    // when a handle was added. Each one is then fetched again by model_load on its next use.
    if (handle <= 0 || handle > (int)g_model_paths.size()) return nullptr;
    if (g_handle_frees != model_frees || g_handle_models.size() != g_model_paths.size()) {
        g_handle_models.assign(g_model_paths.size(), nullptr);
        g_handle_frees = model_frees;
    }
    Model *&m = g_handle_models[(size_t)handle - 1];
    if (!m) m = model_load(g_model_paths[(size_t)handle - 1].c_str());
    return m;
}

// The camera's rotation doubles as the environment-map matrix. The detail scale and bias come from
// this frame's input, and alpha comes from the caller: 1 for statues, the fade for bikes.
ModelView model_view_for(const float pos[3], const float rot[9], float alpha) {
    ModelView v;
    for (int k = 0; k < 3; k++) v.camera[k] = pos[k];
    for (int k = 0; k < 9; k++) v.env_matrix[k] = rot[k];
    v.lod_scale = g_scene_input.lod_scale;
    v.lod_bias = g_scene_input.lod_bias;
    v.alpha = alpha;
    return v;
}

// Row a of the placement rotation is the statue's orient[a].
ModelPlace statue_place_of(const Statue &s) {
    ModelPlace p;
    p.pos[0] = s.x, p.pos[1] = s.y, p.pos[2] = s.z;
    for (int a = 0; a < 3; a++)
        for (int k = 0; k < 3; k++) p.rot[a * 3 + k] = s.orient[a][k];
    return p;
}

void bind_unit(int unit, unsigned texture) {
    // Without multitexture the normal and specular maps are not bound at all. Unit 0 is made
    // active again afterwards, so that bind() and the fixed pipeline keep working on it. This bind
    // is counted every time, without the once-only check.
    if (!gl.ActiveTextureARB || !g_gl_caps.has_multitexture) return;
    gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    gl_bind_texture(unit, texture);
    gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    g_frame_stats.textures_bound++;
    g_scene_stats.texture_binds++;
}

// Draws in two passes. First, every statue with a model and a texture is drawn lit and
// alpha-blended. Then the reflective ones are drawn again with additive blending and the track's
// environment texture.
void draw_statues(const float pos[3], const float rot[9]) {
    std::vector<Statue> &list = g_track.objects.statues;
    if (list.empty()) return;
    ModelView view = model_view_for(pos, rot, 1);
    int shaders = shaders_available();
    static const float white[4] = {1, 1, 1, 1};
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (Statue &s : list) {
        Model *m = statue_model(s.model);
        if (!m || !s.texture) continue;
        // Turning towards the camera uses the same scale and bias as the detail choice. It changes
        // the statue's stored orientation before the statue is placed.
        statue_face_camera(&s, pos, view.lod_scale, view.lod_bias);
        bind((unsigned)s.texture);
        if (shaders) {
            bind_unit(1, (unsigned)s.normal_map);
            bind_unit(2, (unsigned)s.specular_map);
            // A specular map selects the normal-specular shader; failing that, a normal map
            // selects the normal shader; otherwise plain lighting is used.
            shader_use(s.specular_map ? SHADER_NORM_SPEC_LIT
                       : s.normal_map ? SHADER_NORM_LIT
                                      : SHADER_LIT);
        }
        gl.Color4f(1, 1, 1, 1);
        model_draw_lit(m, view, statue_place_of(s), nullptr);
    }
    gl.Disable(GL_LIGHTING);
    // Reflective pieces add the environment on top.
    int any = 0;
    for (Statue &s : list) {
        Model *m = statue_model(s.model);
        if (!m || !s.texture || !m->reflective) continue;
        if (!any) {
            any = 1;
            // Set once, at the first reflective statue: additive blending, and the environment
            // texture that all reflective statues share.
            gl.BlendFunc(GL_ONE, GL_ONE);
            bind((unsigned)g_track.lighting.environment);
        }
        if (shaders) shader_use(s.normal_map ? SHADER_NORM_ENV : SHADER_ENV);
        if (shaders && s.normal_map) bind_unit(1, (unsigned)s.normal_map);
        gl.Color4f(1, 1, 1, 1);
        model_draw_reflective(m, view, statue_place_of(s), nullptr);
    }
    // Leaves the fixed pipeline and standard alpha blending for the billboards and bikes drawn
    // next.
    if (shaders) shader_use(SHADER_FIXED);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- billboards ----

std::vector<uint32_t> g_order, g_scratch;
std::vector<int> g_keys;

struct SpriteVertex {
    float pos[3];          // world position
    float uv[2];           // texture coordinates
    unsigned char rgba[4]; // the billboard's colour
};
std::vector<SpriteVertex> g_sprite_vertices; // kept between frames: no allocation per frame

void draw_billboards(const float pos[3], const float rot[9], int lookahead) {
    std::vector<Billboard> &list = g_track.objects.billboards;
    if (list.empty()) return;
    const float back[3] = {rot[2], rot[5], rot[8]};
    // The camera's own key. Only billboards with a smaller key, lying ahead along the view
    // direction, are drawn. With b·pos at 0 the own key is 2^24; a billboard 10 ft ahead has b·p =
    // -10 and key 2^24 - 10240, so it is kept.
    int own = billboard_sort_key(back, pos, 0);
    // The roost particles' billboards are the first of the list, one per pool slot.
    const int roost = (int)(sizeof g_track.roost_billboard / sizeof g_track.roost_billboard[0]);
    g_order.clear();
    // g_keys is indexed by billboard, not by position in the order, because the radix sort looks
    // keys up through the indices.
    g_keys.resize(list.size());
    for (size_t i = 0; i < list.size(); i++) {
        Billboard &b = list[i];
        if (!b.texture || !b.colour[3]) continue;
        const float p[3] = {b.x, b.y, b.z};
        // Roost billboards add their width to the key, which moves them towards the camera in the
        // order. One whose key reaches the camera's own key is dropped.
        b.key = billboard_sort_key(back, p, (int)i < roost ? b.height * b.aspect : 0);
        g_keys[i] = b.key;
        if (b.key < own) g_order.push_back((uint32_t)i);
    }
    // Ascending keys put the farthest billboard first, so the quads blend back to front; depth
    // writes are off for them below.
    billboard_radix_sort(&g_order, g_keys.data(), &g_scratch);
    SpriteView view;
    for (int k = 0; k < 3; k++) view.pos[k] = pos[k];
    for (int k = 0; k < 9; k++) view.rot[k] = rot[k];
    sprite_right(rot, view.right);
    // Batching may move a quad forward only past quads that its screen extent does not cross, so
    // overlapping sprites keep their back-to-front order.
    billboard_batch(&g_order, list.data(), view, lookahead);

    // The quads go out as one vertex array, a draw per run of one texture.
    g_sprite_vertices.clear();
    for (uint32_t idx : g_order) {
        const Billboard &b = list[idx];
        // Each quad stands upright from its base point. Its width, height·aspect, is centred on
        // (x, z) along the camera's horizontal right vector, and its height goes straight up; v is
        // 1 at the base.
        float half = b.height * b.aspect / 2;
        float rx = view.right[0] * half, rz = view.right[2] * half;
        const float corner[4][5] = {{b.x - rx, b.y, b.z - rz, 0, 1},
                                    {b.x + rx, b.y, b.z + rz, 1, 1},
                                    {b.x + rx, b.y + b.height, b.z + rz, 1, 0},
                                    {b.x - rx, b.y + b.height, b.z - rz, 0, 0}};
        for (const float *c : corner) {
            SpriteVertex v = {{c[0], c[1], c[2]},
                              {c[3], c[4]},
                              {b.colour[0], b.colour[1], b.colour[2], b.colour[3]}};
            g_sprite_vertices.push_back(v);
        }
    }
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Depth is still tested, so terrain and models hide sprites. It is not written, so one sprite
    // does not cut out the sprites behind it.
    gl.DepthMask(GL_FALSE);
    if (!g_order.empty()) {
        const SpriteVertex *v = g_sprite_vertices.data();
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.VertexPointer(3, GL_FLOAT, sizeof(SpriteVertex), v->pos);
        gl.TexCoordPointer(2, GL_FLOAT, sizeof(SpriteVertex), v->uv);
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SpriteVertex), v->rgba);
        // Vertices were pushed in g_order order, four per billboard. A run of equal textures from
        // first to end is therefore the vertex range starting at first·4 with (end - first)·4
        // vertices, drawn in one call per run.
        for (size_t first = 0, end; first < g_order.size(); first = end) {
            int texture = list[g_order[first]].texture;
            for (end = first + 1; end < g_order.size() && list[g_order[end]].texture == texture;)
                end++;
            bind((unsigned)texture);
            gl.DrawArrays(GL_QUADS, (int)first * 4, (int)(end - first) * 4);
            g_frame_stats.draw_calls++;
        }
        gl.DisableClientState(GL_COLOR_ARRAY);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        // The array leaves the current colour undefined; the last quad's, as drawing them
        // one by one would leave it.
        const unsigned char *c = list[g_order.back()].colour;
        gl.Color4ub(c[0], c[1], c[2], c[3]);
    }
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_CULL_FACE);
    g_scene_stats.billboards = (int)g_order.size();
}

// ---- bikes ----

void draw_bikes(const SceneInput &in, const float pos[3], const float rot[9], int first_person,
                int translucent) {
    // Called twice per frame. With translucent 0 it takes bikes whose fade is 1 or more; with
    // translucent 1, those strictly between 0 and 1. Null bikes and fades of 0, below 0 or NaN are
    // skipped.
    if (!in.bikes || !in.fade) return;
    for (int s = 0; s < in.bike_count; s++) {
        Bike *bike = in.bikes[s];
        float f = in.fade[s];
        if (!bike || !(f > 0)) continue;
        if (translucent ? !(f < 1) : f < 1) continue;
        BikeView view;
        view.model = model_view_for(pos, rot, f);
        view.sky_env = (unsigned)g_track.lighting.environment;
        view.debug_level = in.debug_level;
        // The slot given as first_person draws as the camera's own bike, with or without its rider
        // according to hide_rider.
        int mode = s != first_person ? BIKE_DRAW_ORDINARY
                   : in.hide_rider   ? BIKE_DRAW_FIRST_PERSON
                                     : BIKE_DRAW_FIRST_PERSON_RIDER;
        draw_bike(bike, mode, view);
    }
}

// ---- lens flares ----

struct SeenFlare {
    const Flare *flare;
    float s[2];
    float visibility;
};

void draw_flares(const float pos[3], const float rot[9], const SceneInput &in) {
    const std::vector<Flare> &flares = g_track.lighting.flares;
    if (!in.lens_flare || flares.empty()) return;
    std::vector<SeenFlare> seen;
    // Every pixel is read before any flare is drawn, so no flare hides another.
    for (const Flare &f : flares) {
        float w[3];
        // A directional flare (kind 1) stores a direction, which the camera position does not
        // move. A point flare is taken relative to the camera.
        for (int k = 0; k < 3; k++) w[k] = f.kind == 1 ? f.pos[k] : f.pos[k] - pos[k];
        float v[3];
        // v is w expressed on the camera's right, up and back columns, so -v[2] is the distance
        // ahead.
        for (int r = 0; r < 3; r++) v[r] = rot[r] * w[0] + rot[3 + r] * w[1] + rot[6 + r] * w[2];
        SeenFlare sf = {&f, {0, 0}, 0};
        if (!flare_on_screen(v, in.tan_x, in.tan_y, sf.s)) continue;
        int px, py;
        flare_pixel(sf.s, in.tan_x, in.tan_y, in.width, in.height, &px, &py);
        unsigned char rgb[3] = {0, 0, 0};
        float depth = 1;
        gl.ReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        // Only a near-white pixel has its depth read. Otherwise depth stays 1 when passed to
        // flare_visibility.
        if (rgb[0] > 223 && rgb[1] > 223 && rgb[2] > 223)
            gl.ReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        sf.visibility = flare_visibility(rgb, depth, f.kind, -v[2], sf.s, in.tan_x, in.tan_y);
        if (sf.visibility > 0) seen.push_back(sf);
    }
    g_scene_stats.flares_seen = (int)seen.size();
    if (seen.empty()) return;
    gl.Enable(GL_BLEND);
    // GL_ONE adds each element's light, so scaling its colour by visibility dims it.
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.DepthMask(GL_FALSE);
    for (const SeenFlare &sf : seen) {
        const Flare &f = *sf.flare;
        for (int e = 0; e < f.element_count && e < FLARE_MAX_ELEMENTS; e++) {
            const FlareElement &el = f.element[e];
            // Elements sit on the line through the screen centre: s scaled by b and turned by a.
            // With a = 0, b = 1 lies on the flare itself, b = -1 is mirrored through the centre,
            // and b = 0 is at the centre.
            float cx = el.b * sf.s[0] + el.a * sf.s[1], cy = el.b * sf.s[1] - el.a * sf.s[0];
            float h = el.half_size;
            bind((unsigned)el.texture);
            gl.Color4f(el.colour[0] * sf.visibility, el.colour[1] * sf.visibility,
                       el.colour[2] * sf.visibility, 1);
            gl.Begin(GL_QUADS);
            gl.TexCoord2f(0, 1);
            // With an identity model-view and the frustum from scene_set_projection, z = -1 is
            // where the view spans ±tan_x by ±tan_y.
            gl.Vertex3f(cx - h, cy - h, -1);
            gl.TexCoord2f(1, 1);
            gl.Vertex3f(cx + h, cy - h, -1);
            gl.TexCoord2f(1, 0);
            gl.Vertex3f(cx + h, cy + h, -1);
            gl.TexCoord2f(0, 0);
            gl.Vertex3f(cx - h, cy + h, -1);
            gl.End();
            g_frame_stats.draw_calls++;
        }
    }
    gl.DepthMask(GL_TRUE);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void set_lights(const Lighting &l) {
    // w = 0 makes light 0 directional along sun_dir. GL transforms the position by the model-view
    // current at the call, which is why scene_draw sets the lights after the camera matrix.
    float sun[4] = {l.sun_dir[0], l.sun_dir[1], l.sun_dir[2], 0};
    float amb[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    float col[4] = {l.sun_colour[0], l.sun_colour[1], l.sun_colour[2], 1};
    float glob[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, sun);
    gl.Lightfv(GL_LIGHT0, GL_AMBIENT, amb);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, col);
    gl.Lightfv(GL_LIGHT0, GL_SPECULAR, col);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, glob);
}

} // namespace

int scene_model_handle(const char *path) {
    // Each path is kept only once. A known path returns its handle without loading. A new one is
    // loaded first and recorded only when that succeeds. Handles are index + 1, so 0 means none.
    if (!path || !*path) return 0;
    for (size_t k = 0; k < g_model_paths.size(); k++)
        if (g_model_paths[k] == path) return (int)k + 1;
    if (!model_load(path)) return 0;
    g_model_paths.push_back(path);
    return (int)g_model_paths.size();
}

void scene_set_projection(int width, int height, float tan_x, float tan_y) {
    if (!gl.loaded) return;
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // The near plane is 0.25 with extents 0.25·tan, so at distance 1 the view spans ±tan_x and
    // ±tan_y.
    gl.Frustum(-tan_x * 0.25, tan_x * 0.25, -tan_y * 0.25, tan_y * 0.25, 0.25, 5000);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

void scene_draw(const float pos[3], const float rot[9], int first_person) {
    const SceneInput &in = g_scene_input;
    // Cleared before the GL check, so a frame without GL reports zero counts.
    g_scene_stats = SceneStats();
    if (!gl.loaded) return;
    // What ran between frames may have bound behind the cache: the frame starts afresh.
    gl_state_forget();
    // The counters run over the whole frame; the scene's figures are differences from these
    // starting values.
    int triangles_before = g_frame_stats.triangles;
    int shaders_before = g_frame_stats.shader_changes;
    Terrain *terrain = &g_track.terrain;
    const Lighting &light = g_track.lighting;
    // Marshal textures are switched before the animations advance for this tick.
    update_marshals(in);
    texture_animations_update(in.tick);
    // The view direction is the negated back column.
    const float dir[3] = {-rot[2], -rot[5], -rot[8]};
    terrain_set_camera(terrain, pos, dir);
    terrain_update_textures(terrain);

    scene_set_projection(in.width, in.height, in.tan_x, in.tan_y);
    load_view_rotation(rot);
    if (shaders_available()) shader_set_envmat(rot);

    gl.Enable(GL_DEPTH_TEST);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.DepthMask(GL_TRUE);
    // The colour is cleared too: the box has no floor, and looking steeply down past the
    // ground's edge would otherwise show the last frame.
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int fog = light.fog_density > 0;
    if (fog) {
        float c[4] = {light.fog_colour[0], light.fog_colour[1], light.fog_colour[2], 1};
        gl.Fogi(GL_FOG_MODE, GL_EXP);
        gl.Fogf(GL_FOG_DENSITY, light.fog_density);
        gl.Fogfv(GL_FOG_COLOR, c);
        gl.Enable(GL_FOG);
    }
    // Ground farther away, drawn later, must not cover nearer hills.
    gl.DepthFunc(GL_LEQUAL);
    // The terrain is drawn in its own translated matrix. That matrix is popped afterwards, so the
    // sky goes out with the rotation alone and stays centred on the camera.
    gl.PushMatrix();
    gl.Translatef(-pos[0], -pos[1], -pos[2]);
    int ground_before = g_frame_stats.triangles;
    if (terrain->heights) {
        terrain_draw(terrain, -1);
        // Beyond the edge the ground goes on as the physics has it, out past the fog and
        // the sky box's walls.
        terrain_draw_skirt(terrain, kSkirtReach);
    }
    g_scene_stats.ground_polygons = g_frame_stats.triangles - ground_before;
    gl.PopMatrix();
    // The sky comes after the ground and only where the depth is still clear: pinned to the
    // far end of the depth range it fails wherever ground lies, so the software rasteriser
    // skips those texels, and no ground is nearer than the far end. It writes no depth, so
    // that everything drawn later lies in front of it.
    if (!in.fugly) {
        // The sky is drawn without fog, and fog is restored afterwards for everything else.
        if (fog) gl.Disable(GL_FOG);
        gl.DepthMask(GL_FALSE);
        gl.DepthRange(1, 1);
        draw_sky(light);
        gl.DepthRange(0, 1);
        gl.DepthMask(GL_TRUE);
        if (fog) gl.Enable(GL_FOG);
    }
    // From here on world coordinates apply for bikes, statues, billboards and racing lines.
    gl.Translatef(-pos[0], -pos[1], -pos[2]);
    if (in.phase_done) in.phase_done(0);

    set_lights(light);
    gl.Enable(GL_ALPHA_TEST);
    // Opaque bikes and statues drop fragments with alpha of 0.75 or less. Billboards and
    // translucent bikes are drawn with the test off.
    gl.AlphaFunc(GL_GREATER, 0.75f);
    draw_bikes(in, pos, rot, first_person, 0);
    if (in.phase_done) in.phase_done(1);
    draw_statues(pos, rot);
    gl.Disable(GL_ALPHA_TEST);
    draw_billboards(pos, rot, in.lookahead);
    if (in.phase_done) in.phase_done(2);
    // Translucent (fading) bikes come after the billboards.
    draw_bikes(in, pos, rot, first_person, 1);
    shader_use(SHADER_FIXED);
    if (in.debug_level == 2 && in.draw_racing_lines) in.draw_racing_lines(pos);

    gl.Disable(GL_FOG);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // Flares are placed in eye space and ignore the depth buffer. Their occlusion is judged
    // instead from the pixels read in draw_flares.
    gl.DepthFunc(GL_ALWAYS);
    draw_flares(pos, rot, in);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    g_scene_stats.model_triangles =
        g_frame_stats.triangles - triangles_before - g_scene_stats.ground_polygons;
    g_scene_stats.shader_changes = g_frame_stats.shader_changes - shaders_before;
    if (in.phase_done) in.phase_done(3);
}

void draw_rider_view(const float pos[3], const float rot[9], double race_time, int first_person) {
    const SceneInput &in = g_scene_input;
    if (in.print_orientation) {
        FILE *out = in.orientation_to_stderr ? stderr : stdout;
        // After the time and position come the x values, rot's first column (right), and the z
        // values, its third column (back).
        fprintf(out, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", race_time,
                pos[0], pos[1], pos[2], rot[0], rot[3], rot[6], rot[2], rot[5], rot[8]);
    }
    scene_draw(pos, rot, first_person);
}

void draw_status_screen(const char *message) {
    // An empty or null message still draws the picture but writes no log line.
    if (message && *message) log_printf("%s\n", message);
    draw_status_picture(message);
}

void draw_status_picture(const char *message) {
    const SceneInput &in = g_scene_input;
    if (!gl.loaded) return;
    // Identity projection and model-view: the title quad's ±1 corners fill the viewport, with its
    // texture's top row at the top.
    gl.Viewport(0, 0, in.width, in.height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_ALPHA_TEST);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_FOG);
    gl.Disable(GL_BLEND);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // After the clear the texture cache is forgotten, so the title bind below is issued even if
    // the cache believed the texture was bound.
    gl_state_forget();
    if (in.title_texture) {
        gl.Enable(GL_TEXTURE_2D);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        bind(in.title_texture);
        gl.Color4f(1, 1, 1, 1);
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(0, 1);
        gl.Vertex3f(-1, -1, 0);
        gl.TexCoord2f(1, 1);
        gl.Vertex3f(1, -1, 0);
        gl.TexCoord2f(1, 0);
        gl.Vertex3f(1, 1, 0);
        gl.TexCoord2f(0, 0);
        gl.Vertex3f(-1, 1, 0);
        gl.End();
    }
    // The text hook always gets a string, which is empty for a null message.
    if (in.status_text) in.status_text(message ? message : "");
}
