// "track.pov": the statues' meshes and places, the billboards and the ground for POV-Ray.
#include "editor/editor_pov.h"
#include "data/atomic_file.h"
#include "render/model.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

std::string pov_identifier(const char *path) {
    std::string p = path ? path : "";
    if (!p.empty() && p[0] == '@') p.erase(0, 1);
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) p.erase(0, slash);
    size_t dot = p.rfind('.');
    if (dot != std::string::npos) p.erase(dot);
    for (char &c : p)
        if (!isalnum((unsigned char)c)) c = '_';
    if (!p.empty() && isdigit((unsigned char)p[0])) p.insert(0, "_");
    return p;
}

static int has_name(const char *n) {
    return n && n[0] && strcmp(n, "null") != 0;
}

// One list of a mesh: its count, then a line per entry, a "," after all but the last.
static void write_list(AtomicFile *af, const char *name, int count, int per, const float *values) {
    atomic_printf(af, "\t%s {\n\t\t%d\n", name, count);
    for (int k = 0; k < count; k++) {
        const float *v = values + (size_t)k * per;
        const char *sep = k + 1 < count ? "," : "";
        if (per == 3)
            atomic_printf(af, "\t\t<%f,%f,%f>%s\n", (double)v[0], (double)v[1], (double)v[2], sep);
        else
            atomic_printf(af, "\t\t<%f,%f>%s\n", (double)v[0], (double)v[1], sep);
    }
    atomic_puts(af, "\t}\n");
}

static void write_mesh(AtomicFile *af, const ModelPiece &p) {
    atomic_puts(af, "mesh2 {\n");
    write_list(af, "vertex_vectors", p.vertex_count, 3, p.positions.data());
    write_list(af, "normal_vectors", p.vertex_count, 3, p.normals.data());
    write_list(af, "uv_vectors", p.vertex_count, 2, p.texcoords.data());
    atomic_printf(af, "\tface_indices {\n\t\t%d\n", p.triangle_count);
    for (int t = 0; t < p.triangle_count; t++)
        atomic_printf(af, "\t\t<%u,%u,%u>%s\n", p.indices[(size_t)t * 3],
                      p.indices[(size_t)t * 3 + 1], p.indices[(size_t)t * 3 + 2],
                      t + 1 < p.triangle_count ? "," : "");
    atomic_puts(af, "\t}\n}\n");
}

static std::string without_at(const char *path) {
    return path[0] == '@' ? path + 1 : path;
}

// Identifiers of the paths the file names, one per path: two paths that would read the
// same ("a/rock.qm" and "b/rock.qm", or a model and a billboard picture of one name) get
// "_2", "_3" ... after the later ones, in the order they are first asked for.
struct PovNames {
    std::map<std::string, std::string> of_path;
    std::map<std::string, int> taken;
    const std::string &get(const char *path) {
        auto found = of_path.find(path);
        if (found != of_path.end()) return found->second;
        std::string base = pov_identifier(path), name = base;
        for (int k = 2; taken.count(name); k++) name = base + "_" + std::to_string(k);
        taken[name] = 1;
        return of_path[path] = name;
    }
};

static int pov_failed(std::string *status, const char *why) {
    *status = "Can't open 'track.pov'";
    track_post("%s%s", status->c_str(), why);
    return 0;
}

int editor_export_pov(const Track *track, std::string *status) {
    // The scene and its own height image (the ground now, on the range the scene states;
    // the track's "terrain.png" may be missing or on another range) are written together.
    std::string folder = std::string("@") + track->folder;
    AtomicSet set;
    AtomicFile *scene = atomic_set_open(&set, (folder + "/track.pov").c_str());
    AtomicFile *image = atomic_set_open(&set, (folder + "/" + kPovGroundImage).c_str());
    if (!scene || !image) {
        atomic_set_abort(&set);
        return pov_failed(status, "");
    }
    const Terrain &t = track->terrain;
    terrain_write_height_png(&t, image, t.min_height, t.max_height);
    AtomicFile &af = *scene;
    PovNames names;
    // Each model once, in the order statues first name it; a model that cannot be read
    // is left out with its statues (an undeclared name would stop the render).
    std::map<std::string, std::unique_ptr<Model, void (*)(Model *)>> meshes;
    std::vector<std::string> order;
    for (const Statue &s : track->objects.statues) {
        if (!has_name(s.model_name) || meshes.count(s.model_name)) continue;
        Model *m = model_read_file(s.model_name);
        if (m && m->pieces.empty()) {
            model_free(m);
            m = nullptr;
        }
        meshes.emplace(s.model_name, std::unique_ptr<Model, void (*)(Model *)>(m, model_free));
        if (m) order.push_back(s.model_name);
    }
    for (const std::string &name : order) {
        atomic_printf(&af, "#declare %s = ", names.get(name.c_str()).c_str());
        write_mesh(&af, meshes.at(name)->pieces[0]);
    }
    atomic_puts(&af, "#declare statues = union {\n");
    for (const Statue &s : track->objects.statues) {
        if (!has_name(s.model_name) || !meshes.at(s.model_name)) continue;
        atomic_printf(&af, "\tobject {\n\t\t%s\n", names.get(s.model_name).c_str());
        if (has_name(s.texture_name)) {
            size_t n = strlen(s.texture_name);
            const char *kind = n > 4 && strcmp(s.texture_name + n - 4, ".ppm") == 0 ? "ppm" : "png";
            atomic_printf(&af,
                          "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale "
                          "<1,-1,1> }\n",
                          kind, without_at(s.texture_name).c_str());
        }
        // The matrix's rows are where the model's own x, y and z axes point, as the game
        // turns the model when it draws it.
        const float(*o)[3] = s.orient;
        atomic_printf(&af, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", (double)o[0][0],
                      (double)o[0][1], (double)o[0][2], (double)o[1][0], (double)o[1][1],
                      (double)o[1][2], (double)o[2][0], (double)o[2][1], (double)o[2][2]);
        atomic_printf(&af, "\t\ttranslate <%f,%f,%f>\n\t}\n", (double)s.x, (double)s.y,
                      (double)s.z);
    }
    atomic_puts(&af, "}\n#declare billboards = union {\n");
    for (const Billboard &b : track->objects.billboards) {
        if (!has_name(b.texture_name)) continue;
        atomic_printf(&af, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n",
                      names.get(b.texture_name).c_str(), (double)b.x, (double)b.y,
                      (double)b.z);
    }
    atomic_printf(&af,
                  "}\n#declare ground = height_field {\n\tpng \"%s\"\n"
                  "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n"
                  "\ttranslate <0,%f,0>\n}\n",
                  kPovGroundImage, (double)t.extent, (double)(t.max_height - t.min_height),
                  (double)t.extent, (double)t.min_height);
    if (!atomic_set_commit(&set)) return pov_failed(status, ": the earlier files are kept");
    *status = "Pov!";
    return 1;
}
