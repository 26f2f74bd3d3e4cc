// The ".qm" reader: versions 1 and 2, the single legacy piece, and per-vertex tangents.
#include "data/vfile.h"
#include "render/model.h"

#include <cmath>
#include <cstring>
#include <functional>

void (*model_release_hook)(ModelPiece *piece) = nullptr;

namespace {

// What a piece may ask to reserve up front; larger pieces grow as their lines arrive, so a
// lying count costs nothing until the data is really there.
const int kReserveLimit = 4096;

int finite3(const float *v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

int counts_ok(int v, int t) {
    return v >= 0 && v <= MODEL_MAX_VERTICES && t >= 0 && t <= MODEL_MAX_TRIANGLES;
}

// V vertices: position, normal, u, v (stored as 1 - v), then `bones` weights each.
int read_vertices(VFile *vf, ModelPiece *p, int bones) {
    int reserve = p->vertex_count < kReserveLimit ? p->vertex_count : kReserveLimit;
    p->positions.reserve((size_t)reserve * 3);
    p->normals.reserve((size_t)reserve * 3);
    p->texcoords.reserve((size_t)reserve * 2);
    std::vector<float> w((size_t)bones);
    for (int i = 0; i < p->vertex_count; i++) {
        float pos[3], n[3], uv[2];
        if (vfile_scan(vf, "%f %f %f %f %f %f %f %f", &pos[0], &pos[1], &pos[2], &n[0], &n[1],
                       &n[2], &uv[0], &uv[1]) != 8)
            return 0;
        if (!finite3(pos) || !finite3(n) || !std::isfinite(uv[0]) || !std::isfinite(uv[1]))
            return 0;
        p->positions.insert(p->positions.end(), pos, pos + 3);
        p->normals.insert(p->normals.end(), n, n + 3);
        p->texcoords.push_back(uv[0]);
        p->texcoords.push_back(1 - uv[1]);
        if (bones == 0) continue;
        double sum = 0;
        for (int b = 0; b < bones; b++) {
            if (vfile_scan(vf, "%f", &w[b]) != 1 || !std::isfinite(w[b])) return 0;
            // A negative weight pulls against its bone: taken as none.
            if (!(w[b] > 0)) w[b] = 0;
            sum += w[b];
        }
        for (int b = 0; b < bones; b++)
            p->weights.push_back(sum > 0 ? (float)(w[b] / sum) : 1.0f / bones);
    }
    return 1;
}

int read_triangles(VFile *vf, ModelPiece *p) {
    int reserve = p->triangle_count < kReserveLimit ? p->triangle_count : kReserveLimit;
    p->indices.reserve((size_t)reserve * 3);
    for (int i = 0; i < p->triangle_count; i++) {
        int k[3];
        if (vfile_scan(vf, "%d %d %d", &k[0], &k[1], &k[2]) != 3) return 0;
        for (int j = 0; j < 3; j++) {
            if (k[j] < 0 || k[j] >= p->vertex_count) return 0;
            p->indices.push_back((unsigned)k[j]);
        }
    }
    return 1;
}

// A skinned piece draws from copies that skinning rewrites; the file's pose is the rest.
void keep_rest_pose(ModelPiece *p) {
    if (p->bone_count == 0) return;
    p->rest_positions = p->positions;
    p->rest_normals = p->normals;
    p->rest_tangents = p->tangents;
}

// One piece of a version 1 or 2 file: 1 read, 0 no header (the normal end), -1 broken.
int read_piece(VFile *vf, int bones, ModelPiece *p) {
    float s, k, r, g, b;
    int v, t;
    if (vfile_scan(vf, "%f %f %f %f %f %d %d", &s, &k, &r, &g, &b, &v, &t) != 7) return 0;
    if (!std::isfinite(s) || !std::isfinite(k) || !std::isfinite(r) || !std::isfinite(g) ||
        !std::isfinite(b) || !counts_ok(v, t))
        return -1;
    p->vertex_count = v, p->triangle_count = t, p->bone_count = bones;
    p->shininess = s;
    p->colour[0] = r, p->colour[1] = g, p->colour[2] = b;
    p->colour[3] = s == -1 ? k : 1;
    if (!read_vertices(vf, p, bones) || !read_triangles(vf, p)) return -1;
    model_piece_tangents(p);
    keep_rest_pose(p);
    return 1;
}

Model *read_versioned(VFile *vf, int version) {
    Model *m = new Model;
    if (version == 2) {
        char name[1024];
        if (vfile_scan(vf, "%d %1023s", &m->bone_count, name) != 2 || m->bone_count < 0 ||
            m->bone_count > MODEL_MAX_BONES) {
            delete m;
            return nullptr;
        }
        m->skeleton = name;
    }
    for (;;) {
        ModelPiece p;
        if (read_piece(vf, m->bone_count, &p) != 1) break;
        if (p.shininess == -1) m->reflective = 1;
        m->pieces.push_back(std::move(p));
    }
    if (m->pieces.empty()) {
        delete m;
        return nullptr;
    }
    return m;
}

// The oldest files: one bare piece, white and moderately shiny.
Model *read_legacy(VFile *vf) {
    ModelPiece p;
    if (vfile_scan(vf, "%d %d", &p.vertex_count, &p.triangle_count) != 2 ||
        !counts_ok(p.vertex_count, p.triangle_count) || !read_vertices(vf, &p, 0) ||
        !read_triangles(vf, &p))
        return nullptr;
    model_piece_tangents(&p);
    Model *m = new Model;
    m->pieces.push_back(std::move(p));
    return m;
}

// A legacy file is read again from its start, so the source is opened through `open`.
Model *read_model(const std::function<VFile *()> &open) {
    VFile *vf = open();
    if (!vf) return nullptr;
    int version = 0;
    int got = vfile_scan(vf, "QM%d", &version);
    Model *m = nullptr;
    if (got == 1) {
        if (version == 1 || version == 2) m = read_versioned(vf, version);
        vfile_close(vf);
        return m;
    }
    vfile_close(vf);
    vf = open();
    if (!vf) return nullptr;
    m = read_legacy(vf);
    vfile_close(vf);
    return m;
}

struct V {
    double x, y, z;
};
V sub(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double len(V a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
V at(const std::vector<float> &a, size_t i) {
    return {a[i * 3], a[i * 3 + 1], a[i * 3 + 2]};
}

// Some unit vector square to n (n need not be unit): the axis least along n crossed with it.
V perpendicular(V n) {
    double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    V c;
    if (ax <= ay && ax <= az)
        c = {0, n.z, -n.y}; // n x (1,0,0) turned round
    else if (ay <= az)
        c = {-n.z, 0, n.x}; // (0,1,0) x n
    else
        c = {n.y, -n.x, 0}; // n x (0,0,1)
    double l = len(c);
    if (!(l > 0)) return {1, 0, 0};
    return {c.x / l, c.y / l, c.z / l};
}

} // namespace

void model_piece_tangents(ModelPiece *p) {
    const double tiny = 1.0 / (1 << 20);
    size_t nv = (size_t)p->vertex_count;
    std::vector<double> sum(nv * 3, 0.0);
    for (int t = 0; t < p->triangle_count; t++) {
        unsigned i[3] = {p->indices[t * 3], p->indices[t * 3 + 1], p->indices[t * 3 + 2]};
        V p0 = at(p->positions, i[0]);
        V e1 = sub(at(p->positions, i[1]), p0), e2 = sub(at(p->positions, i[2]), p0);
        double du1 = p->texcoords[i[1] * 2] - p->texcoords[i[0] * 2];
        double dv1 = p->texcoords[i[1] * 2 + 1] - p->texcoords[i[0] * 2 + 1];
        double du2 = p->texcoords[i[2] * 2] - p->texcoords[i[0] * 2];
        double dv2 = p->texcoords[i[2] * 2 + 1] - p->texcoords[i[0] * 2 + 1];
        double det = du1 * dv2 - du2 * dv1;
        V add;
        if (std::fabs(det) >= tiny) {
            // The position's rate of change along u; dividing by the signed determinant
            // makes a mirrored mapping point its tangent along its own u as well.
            add = {(e1.x * dv2 - e2.x * dv1) / det, (e1.y * dv2 - e2.y * dv1) / det,
                   (e1.z * dv2 - e2.z * dv1) / det};
        } else {
            V e = len(e1) >= len(e2) ? e1 : e2;
            double l = len(e);
            add = l > 0 ? V{e.x / l * tiny, e.y / l * tiny, e.z / l * tiny} : V{tiny, 0, 0};
        }
        for (int k = 0; k < 3; k++) {
            sum[i[k] * 3] += add.x, sum[i[k] * 3 + 1] += add.y, sum[i[k] * 3 + 2] += add.z;
        }
    }
    p->tangents.assign(nv * 3, 0.0f);
    for (size_t k = 0; k < nv; k++) {
        V t = {sum[k * 3], sum[k * 3 + 1], sum[k * 3 + 2]};
        double l = len(t);
        // Opposite contributions can cancel: any direction in the surface beats a NaN.
        if (!(l > 1e-30) || !std::isfinite(l)) t = perpendicular(at(p->normals, k)), l = 1;
        p->tangents[k * 3] = (float)(t.x / l);
        p->tangents[k * 3 + 1] = (float)(t.y / l);
        p->tangents[k * 3 + 2] = (float)(t.z / l);
    }
}

Model *model_read_memory(const void *data, size_t n) {
    return read_model([&]() { return vfile_open_memory(data, n, 0); });
}

Model *model_read_file(const char *path) {
    return read_model([&]() { return vfile_open(path, "rb"); });
}

void model_free(Model *model) {
    while (model) {
        Model *next = model->next_lod;
        if (model_release_hook)
            for (ModelPiece &p : model->pieces) model_release_hook(&p);
        delete model;
        model = next;
    }
}
