// Fuzz target of the ".qm" reader: any input gives no model or one whose counts, indices,
// weights and vectors hold what the drawing relies on; skinning it then stays in bounds.
#include "render/model.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

void check_piece(const ModelPiece &p, int model_bones) {
    size_t v = (size_t)p.vertex_count, t = (size_t)p.triangle_count;
    if (p.vertex_count < 0 || p.vertex_count > MODEL_MAX_VERTICES) __builtin_trap();
    if (p.positions.size() != v * 3 || p.normals.size() != v * 3 || p.tangents.size() != v * 3)
        __builtin_trap();
    if (p.texcoords.size() != v * 2 || p.indices.size() != t * 3) __builtin_trap();
    if (p.bone_count != model_bones || p.weights.size() != v * (size_t)p.bone_count)
        __builtin_trap();
    for (unsigned i : p.indices)
        if (i >= v) __builtin_trap();
    for (float f : p.positions)
        if (!std::isfinite(f)) __builtin_trap();
    for (size_t k = 0; k < v; k++) {
        const float *tn = &p.tangents[k * 3];
        double l = std::sqrt((double)tn[0] * tn[0] + (double)tn[1] * tn[1] + (double)tn[2] * tn[2]);
        if (!(std::fabs(l - 1) < 1e-3)) __builtin_trap();
        if (p.bone_count == 0) continue;
        double sum = 0;
        for (int b = 0; b < p.bone_count; b++) {
            float w = p.weights[k * p.bone_count + b];
            if (!(w >= 0)) __builtin_trap();
            sum += w;
        }
        if (!(std::fabs(sum - 1) < 1e-3)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Model *m = model_read_memory(data, size);
    if (!m) return 0;
    if (m->pieces.empty()) __builtin_trap();
    int reflective = 0;
    for (const ModelPiece &p : m->pieces) {
        check_piece(p, m->bone_count);
        reflective |= p.shininess == -1;
    }
    if (reflective != m->reflective) __builtin_trap();
    // A rest pose of as many bones as the file: skinning reads every weight and index.
    std::vector<float> rot((size_t)m->bone_count * 9, 0.0f), at((size_t)m->bone_count * 3, 0.0f);
    for (int b = 0; b < m->bone_count; b++) rot[b * 9] = rot[b * 9 + 4] = rot[b * 9 + 8] = 1;
    SkinPose pose = {m->bone_count, rot.data(), at.data(), at.data()};
    for (ModelPiece &p : m->pieces)
        if (!model_skin(&p, pose)) __builtin_trap();
    model_free(m);
    return 0;
}
