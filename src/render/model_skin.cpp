// Posing models without OpenGL: skinning by a bone pose, the detail level for a distance
// and the software environment-map coordinates.
#include "render/model.h"

#include <cmath>

// Blends each vertex's rest position, normal and tangent over the piece's bones, using its row of
// bone_count weights, into positions, normals and tangents. A piece without bones is left as it is
// and counts as done (1). A pose with fewer bones than the piece gives 0 and writes nothing.
int model_skin(ModelPiece *p, const SkinPose &pose) {
    if (p->bone_count == 0) return 1;
    if (p->bone_count > pose.bones) return 0;
    const int nb = p->bone_count;
    for (int v = 0; v < p->vertex_count; v++) {
        const float *rp = &p->rest_positions[(size_t)v * 3], *rn = &p->rest_normals[(size_t)v * 3];
        const float *rt = &p->rest_tangents[(size_t)v * 3];
        const float *w = &p->weights[(size_t)v * nb];
        double pos[3] = {0, 0, 0}, n[3] = {0, 0, 0}, t[3] = {0, 0, 0};
        for (int b = 0; b < nb; b++) {
            if (!(w[b] > 0)) continue;
            const float *r = pose.rotation + b * 9, *pv = pose.pivot + b * 3;
            const float *at = pose.position + b * 3;
            double d[3] = {rp[0] - pv[0], rp[1] - pv[1], rp[2] - pv[2]};
            for (int k = 0; k < 3; k++) {
                // r[3j + k] weighs input axis j into output axis k, so each triple of r is where
                // one axis goes. The position turns about the bone's pivot and lands at the bone's
                // position. Normals and tangents only turn, and they are not renormalised.
                pos[k] += w[b] * (r[k] * d[0] + r[3 + k] * d[1] + r[6 + k] * d[2] + at[k]);
                n[k] += w[b] * (r[k] * rn[0] + r[3 + k] * rn[1] + r[6 + k] * rn[2]);
                t[k] += w[b] * (r[k] * rt[0] + r[3 + k] * rt[1] + r[6 + k] * rt[2]);
            }
        }
        for (int k = 0; k < 3; k++) {
            p->positions[(size_t)v * 3 + k] = (float)pos[k];
            p->normals[(size_t)v * 3 + k] = (float)n[k];
            p->tangents[(size_t)v * 3 + k] = (float)t[k];
        }
    }
    return 1;
}

const Model *model_choose_level(const Model *m, float d2, float scale, float bias) {
    if (!m) return nullptr;
    double scaled = (double)d2 * scale * scale;
    while (m->next_lod) {
        double over = (double)m->next_lod->lod_distance - bias;
        // Steps to the next level while that level's distance less bias, squared, is at most
        // d2·scale². With d2 = 10000, scale 1 and bias 0, a next level at 150 gives 22500 > 10000,
        // so the current level stays; at 80, 6400 ≤ 10000, so it steps.
        if (over > 0 && over * over > scaled) break;
        m = m->next_lod;
    }
    return m;
}

void model_env_coords(const float r[3], float *u, float *v) {
    double x = r[0], y = r[1], z = r[2];
    double l = std::sqrt(x * x + y * y + z * z);
    if (!(l > 0) || !std::isfinite(l)) {
        *u = *v = 0.5f;
        return;
    }
    x /= l, y /= l, z /= l;
    // Rounding can put y a hair beyond 1, and straight up or down has no horizontal
    // direction: take +x there, where every direction meets the map's rim or centre.
    if (y > 1) y = 1;
    if (y < -1) y = -1;
    double h = std::sqrt(x * x + z * z), dx = 1, dz = 0;
    if (h > 0) dx = x / h, dz = z / h;
    // a runs from 0 looking straight up to 0.5 straight down, so u and v stay in [0, 1], with up
    // at the centre.
    double a = std::acos(y) / (2 * 3.14159265358979323846);
    *u = (float)(0.5 + a * dx);
    *v = (float)(0.5 + a * dz);
}

int model_triangle_count(const Model *m) {
    int n = 0;
    if (m)
        for (const ModelPiece &p : m->pieces) n += p.triangle_count;
    return n;
}
