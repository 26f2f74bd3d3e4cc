// "track.pov": the statues' meshes and places, the billboards and the ground for POV-Ray.
#include "editor/editor_pov.h"
#include "data/atomic_file.h"
#include "platform/log.h"
#include "render/model.h"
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

int editor_export_pov(const Track *track, std::string *status) {
    std::string path = std::string("@") + track->folder + "/track.pov";
    AtomicFile af;
    if (!atomic_open(path.c_str(), &af)) {
        *status = "Can't open 'track.pov'";
        log_printf("%s\n", status->c_str());
        if (g_track_hooks.post) g_track_hooks.post(status->c_str());
        return 0;
    }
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
        atomic_printf(&af, "#declare %s = ", pov_identifier(name.c_str()).c_str());
        write_mesh(&af, meshes.at(name)->pieces[0]);
    }
    atomic_puts(&af, "#declare statues = union {\n");
    for (const Statue &s : track->objects.statues) {
        if (!has_name(s.model_name) || !meshes.at(s.model_name)) continue;
        atomic_printf(&af, "\tobject {\n\t\t%s\n", pov_identifier(s.model_name).c_str());
        if (has_name(s.texture_name)) {
            size_t n = strlen(s.texture_name);
            const char *kind = n > 4 && strcmp(s.texture_name + n - 4, ".ppm") == 0 ? "ppm" : "png";
            atomic_printf(&af,
                          "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale "
                          "<1,-1,1> }\n",
                          kind, without_at(s.texture_name).c_str());
        }
        const float(*o)[3] = s.orient;
        atomic_printf(&af, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", (double)o[0][0],
                      (double)o[1][0], (double)o[2][0], (double)o[0][1], (double)o[1][1],
                      (double)o[2][1], (double)o[0][2], (double)o[1][2], (double)o[2][2]);
        atomic_printf(&af, "\t\ttranslate <%f,%f,%f>\n\t}\n", (double)s.x, (double)s.y,
                      (double)s.z);
    }
    atomic_puts(&af, "}\n#declare billboards = union {\n");
    for (const Billboard &b : track->objects.billboards) {
        if (!has_name(b.texture_name)) continue;
        atomic_printf(&af, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n",
                      pov_identifier(b.texture_name).c_str(), (double)b.x, (double)b.y,
                      (double)b.z);
    }
    const Terrain &t = track->terrain;
    atomic_printf(&af,
                  "}\n#declare ground = height_field {\n\tpng \"terrain.png\"\n"
                  "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n"
                  "\ttranslate <0,%f,0>\n}\n",
                  (double)t.extent, (double)(t.max_height - t.min_height), (double)t.extent,
                  (double)t.min_height);
    if (!atomic_commit(&af)) {
        *status = "Can't open 'track.pov'";
        log_printf("%s: the earlier file is kept\n", status->c_str());
        if (g_track_hooks.post) g_track_hooks.post(status->c_str());
        return 0;
    }
    *status = "Pov!";
    return 1;
}
