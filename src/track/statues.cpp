// Statues: model, texture and map lookup, placement on the ground, the collision grid
// and the "statues" reader.
#include "data/atomic_file.h"
#include "data/growable.h"
#include "data/intern.h"
#include "data/vfile.h"
#include "track/shape_file.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

static const float kFacingAngle = 3.25f;        // from here on the statue faces the camera
static const float kUprightAngle = -6.2831855f; // at or below: stays upright on any slope

static int given(const char *path) {
    return path && *path && strcmp(path, "null") != 0;
}

static int ends_with(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The part of a path that its map names replace: from the last "-" of a "-repeat" name,
// else from the extension's "."; a name without an extension keeps all of itself.
static std::string map_stem(const std::string &path, int *repeat) {
    *repeat = ends_with(path, "-repeat.png") || ends_with(path, "-repeat.ppm") ||
              ends_with(path, "-repeat.seq");
    size_t cut = *repeat ? path.rfind('-') : path.rfind('.');
    size_t slash = path.find_last_of('/');
    if (cut == std::string::npos || (slash != std::string::npos && cut < slash)) return path;
    return path.substr(0, cut);
}

// Tries the three map names of a path in order; the first handle that loads, or 0.
static int try_map_names(const std::string &path, const char *kind) {
    static const char *const kExtensions[3] = {".seq", ".png", ".ppm"};
    int repeat;
    std::string stem = map_stem(path, &repeat);
    for (const char *ext : kExtensions) {
        std::string name = stem + kind + (repeat ? "-repeat" : "") + ext;
        int handle = track_texture(name.c_str());
        if (handle) return handle;
    }
    return 0;
}

// A normal or specular map ("_norm", "_spec") next to the texture, else next to the model.
static int find_map(const char *texture, const char *model, const char *kind) {
    int handle = try_map_names(texture, kind);
    if (!handle) handle = try_map_names(model, kind);
    return handle;
}

static void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Scales v to unit length; 0 (v untouched) when it has no finite direction.
static int normalize(float v[3]) {
    double len = std::sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
    if (!(len > 0) || !std::isfinite(len)) return 0;
    for (int k = 0; k < 3; k++) v[k] = (float)(v[k] / len);
    return 1;
}

static void set_identity(float m[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m[r][c] = r == c ? 1.0f : 0.0f;
}

void statue_place(Statue *s, const Terrain *t) {
    float h = object_ground_height(t, s->x, s->z);
    s->y = h + s->offset;
    float a = s->angle;
    s->facing_distance = 0;
    if (std::isnan(a) || a >= kFacingAngle) {
        set_identity(s->orient);
        if (a >= kFacingAngle) {
            float d = std::pow(2.0f, a);
            s->facing_distance = std::isfinite(d) ? d : FLT_MAX;
        }
        return;
    }
    float x0[3] = {std::cos(a), 0, -std::sin(a)};
    float n[3] = {0, 1, 0};
    if (a > kUprightAngle) {
        n[0] = h - object_ground_height(t, s->x + 1, s->z);
        n[2] = h - object_ground_height(t, s->x, s->z + 1);
    }
    if (!std::isfinite(x0[0]) || !std::isfinite(x0[2])) x0[0] = 1, x0[2] = 0; // a = -inf
    if (!normalize(n)) n[0] = 0, n[1] = 1, n[2] = 0;
    // n has a positive y, so it is never parallel to the level x0 and z has a direction.
    float z[3], x[3];
    cross(x0, n, z);
    normalize(z);
    cross(n, z, x);
    for (int k = 0; k < 3; k++) {
        s->orient[0][k] = x[k];
        s->orient[1][k] = n[k];
        s->orient[2][k] = z[k];
    }
}

int statue_add(TrackObjects *o, const Terrain *t, float x, float offset, float z, float angle,
               const char *model, const char *texture, const char *shape) {
    Statue s;
    s.x = x;
    s.z = z;
    s.offset = offset;
    s.angle = angle;
    if (given(model)) {
        s.model_name = intern_string(model);
        s.model = track_model(model);
    }
    if (given(texture)) s.texture_name = intern_string(texture);
    if (given(model) && given(texture)) {
        s.texture = track_texture(texture);
        int shaders = g_track_hooks.uses_shaders, units = g_track_hooks.texture_units;
        if (!(shaders && units < 2)) s.normal_map = find_map(texture, model, "_norm");
        if (!(shaders && units < 3)) s.specular_map = find_map(texture, model, "_spec");
    }
    if (given(shape)) {
        s.shape_name = intern_string(shape);
        s.shape = shape_load_checked(shape);
        if (!s.shape) track_post("Warning: missing shape file %.900s", shape);
    }
    statue_place(&s, t);
    if (!growable_push(&o->statues, s)) return -1;
    return (int)o->statues.size() - 1;
}

int statue_grid_cell(float coordinate, float extent) {
    if (!(extent > 0)) return 0;
    // The grid spans the middle three quarters of the terrain in eight cells.
    double v = std::floor(((double)coordinate / extent - 0.125) * 32.0 / 3.0);
    return !(v >= 0) ? 0 : v >= 7 ? 7 : (int)v;
}

void statue_grid_insert(TrackObjects *o, const Terrain *t, int index) {
    if (index < 0 || (size_t)index >= o->statues.size()) return;
    const Statue &s = o->statues[(size_t)index];
    if (!s.shape) return;
    float extent = t ? t->extent : 0;
    float r = s.shape->bounding_radius;
    int x0 = statue_grid_cell(s.x - r, extent), x1 = statue_grid_cell(s.x + r, extent);
    int z0 = statue_grid_cell(s.z - r, extent), z1 = statue_grid_cell(s.z + r, extent);
    for (int cz = z0; cz <= z1; cz++)
        for (int cx = x0; cx <= x1; cx++) cell_list_insert(&o->statue_grid[cz * 8 + cx], index);
}

void statue_grid_rebuild(TrackObjects *o, const Terrain *t) {
    for (std::vector<int> &cell : o->statue_grid) cell.clear();
    for (size_t k = 0; k < o->statues.size(); k++) statue_grid_insert(o, t, (int)k);
}

int statues_scan(TrackObjects *o, const Terrain *t, VFile *vf) {
    int count = 0;
    for (;;) {
        float v[4];
        char model[1024], texture[1024], shape[1024];
        long start = vfile_tell(vf);
        if (vfile_scan(vf, "[ %f %f %f ] %f %1023s %1023s %1023s ", &v[0], &v[1], &v[2], &v[3],
                       model, texture, shape) != 7 ||
            !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
            !std::isfinite(v[3])) {
            track_note_stop(vf, start, "statues", count);
            break;
        }
        if (statue_add(o, t, v[0], v[1], v[2], v[3], model, texture, shape) < 0) break;
        count++;
    }
    return count;
}

int statues_read(TrackObjects *o, const Terrain *t, const char *path) {
    VFile *vf = vfile_open(path, "rb");
    if (!vf) return 0;
    int n = statues_scan(o, t, vf);
    vfile_close(vf);
    return n;
}

int statues_write(const TrackObjects *o, int first, AtomicFile *af) {
    auto name = [](const char *n) { return n && n[0] ? n : "null"; };
    for (size_t k = first > 0 ? (size_t)first : 0; k < o->statues.size(); k++) {
        const Statue &s = o->statues[k];
        atomic_printf(af, "[%f %f %f] %f %s %s %s\n", (double)s.x, (double)s.offset, (double)s.z,
                      (double)s.angle, name(s.model_name), name(s.texture_name),
                      name(s.shape_name));
    }
    return !af->failed;
}
