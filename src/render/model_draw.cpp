// The models' OpenGL backend: piece issue (display lists, vertex arrays,
// immediate mode), the lit and reflective passes and their statistics.
#include "render/model_draw.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/texture.h"

#include <GL/glext.h>
#include <cmath>
#include <vector>

int model_vertex_arrays = 1;

namespace {

// Tangents go to texture unit 1 only when a shader reads them.
int tangents_wanted() {
    return shaders_available() && g_gl_caps.has_multitexture && g_gl_caps.texture_units > 1 &&
           gl.ClientActiveTextureARB && gl.MultiTexCoord3fvARB;
}

void issue_arrays(const ModelPiece *p, const float *texcoords) {
    int tangents = tangents_wanted();
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, p->positions.data());
    gl.NormalPointer(GL_FLOAT, 0, p->normals.data());
    gl.TexCoordPointer(2, GL_FLOAT, 0, texcoords);
    if (tangents) {
        gl.ClientActiveTextureARB(GL_TEXTURE1_ARB);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.TexCoordPointer(3, GL_FLOAT, 0, p->tangents.data());
    }
    gl.DrawElements(GL_TRIANGLES, p->triangle_count * 3, GL_UNSIGNED_INT, p->indices.data());
    if (tangents) {
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableClientState(GL_NORMAL_ARRAY);
    gl.DisableClientState(GL_VERTEX_ARRAY);
}

void issue_immediate(const ModelPiece *p, const float *texcoords) {
    int tangents = tangents_wanted();
    gl.Begin(GL_TRIANGLES);
    for (unsigned i : p->indices) {
        if (tangents) gl.MultiTexCoord3fvARB(GL_TEXTURE1_ARB, &p->tangents[i * 3]);
        gl.TexCoord2fv(&texcoords[i * 2]);
        gl.Normal3fv(&p->normals[i * 3]);
        gl.Vertex3fv(&p->positions[i * 3]);
    }
    gl.End();
}

// Translate to the place and turn by its rotation (column-major, as OpenGL wants).
void push_place(const ModelPlace &at) {
    const float *r = at.rot;
    const float m[16] = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1};
    gl.PushMatrix();
    gl.Translatef(at.pos[0], at.pos[1], at.pos[2]);
    gl.MultMatrixf(m);
}

// A skinned model is placed by its bones: its distance is that of its last bone's pivot.
const Model *level_for(const Model *m, const ModelView &view, const ModelPlace &at,
                       const SkinPose *pose) {
    const float *where = at.pos;
    if (pose && pose->bones > 0 && m->bone_count > 0)
        where = pose->position + (pose->bones - 1) * 3;
    float d[3] = {where[0] - view.camera[0], where[1] - view.camera[1], where[2] - view.camera[2]};
    return model_choose_level(m, d[0] * d[0] + d[1] * d[1] + d[2] * d[2], view.lod_scale,
                              view.lod_bias);
}

// A skinned piece is posed before it is drawn; one whose bones the pose lacks is skipped.
int pose_piece(ModelPiece *p, const SkinPose *pose) {
    if (p->bone_count == 0) return 1;
    return pose && model_skin(p, *pose);
}

void count(const ModelPiece *p) {
    g_frame_stats.triangles += p->triangle_count;
    g_frame_stats.draw_calls++;
}

} // namespace

void model_draw_attach() {
    model_release_hook = model_release_piece;
}

void model_release_piece(ModelPiece *p) {
    if (p->display_list && gl.loaded) gl.DeleteLists(p->display_list, 1);
    p->display_list = 0;
}

void model_draw_piece(ModelPiece *p, const float *texcoords) {
    if (!gl.loaded || p->triangle_count == 0) return;
    count(p);
    if (p->display_list && texcoords == p->texcoords.data()) {
        gl.CallList(p->display_list);
        return;
    }
    if (model_vertex_arrays)
        issue_arrays(p, texcoords);
    else
        issue_immediate(p, texcoords);
}

// Rigid pieces compile their arrays once; a reflective piece only when a shader does its
// environment coordinates (otherwise they change with the camera).
static void compile_list(ModelPiece *p) {
    // A list made before the shaders were built (or after they went) lacks or carries the
    // tangents: it is made again.
    if (p->display_list && p->list_tangents != tangents_wanted()) model_release_piece(p);
    if (p->display_list || p->bone_count > 0 || !model_vertex_arrays) return;
    if (p->shininess == -1 && !shaders_available()) return;
    unsigned list = gl.GenLists(1);
    if (!list) return;
    gl.NewList(list, GL_COMPILE);
    issue_arrays(p, p->texcoords.data());
    gl.EndList();
    p->display_list = list;
    p->list_tangents = tangents_wanted();
}

void model_draw_lit(Model *model, const ModelView &view, const ModelPlace &at,
                    const SkinPose *pose) {
    if (!model || !gl.loaded) return;
    Model *m = const_cast<Model *>(level_for(model, view, at, pose));
    push_place(at);
    for (ModelPiece &p : m->pieces) {
        if (p.shininess == -1) break;
        if (!pose_piece(&p, pose)) continue;
        const float colour[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3] * view.alpha};
        gl.Materialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
        // Fixed-function GL refuses exponents beyond 128.
        float shine = p.shininess < 0.125f ? 0.125f : p.shininess > 128 ? 128 : p.shininess;
        gl.Materialf(GL_FRONT, GL_SHININESS, shine);
        compile_list(&p);
        model_draw_piece(&p, p.texcoords.data());
    }
    gl.PopMatrix();
}

void model_draw_reflective(Model *model, const ModelView &view, const ModelPlace &at,
                           const SkinPose *pose) {
    if (!model || !gl.loaded) return;
    Model *m = const_cast<Model *>(level_for(model, view, at, pose));
    if (!m->reflective) return;
    // The camera in the model's own frame: R^T (camera - position).
    const float *r = at.rot;
    float c[3] = {view.camera[0] - at.pos[0], view.camera[1] - at.pos[1],
                  view.camera[2] - at.pos[2]};
    float cam[3] = {r[0] * c[0] + r[1] * c[1] + r[2] * c[2],
                    r[3] * c[0] + r[4] * c[1] + r[5] * c[2],
                    r[6] * c[0] + r[7] * c[1] + r[8] * c[2]};
    int software = !shaders_available();
    std::vector<float> env;
    push_place(at);
    for (ModelPiece &p : m->pieces) {
        if (p.shininess != -1) continue;
        if (!pose_piece(&p, pose)) continue;
        // Additive light: the fade dims it, alpha stays 1.
        float k = p.colour[3] * view.alpha;
        gl.Color4f(p.colour[0] * k, p.colour[1] * k, p.colour[2] * k, 1);
        const float *tc = p.texcoords.data();
        if (software) {
            env.resize((size_t)p.vertex_count * 2);
            for (int v = 0; v < p.vertex_count; v++) {
                const float *pos = &p.positions[(size_t)v * 3], *n = &p.normals[(size_t)v * 3];
                float d[3] = {pos[0] - cam[0], pos[1] - cam[1], pos[2] - cam[2]};
                float dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
                float rr[3] = {d[0] - 2 * dn * n[0], d[1] - 2 * dn * n[1], d[2] - 2 * dn * n[2]};
                const float *M = view.env_matrix;
                float rm[3] = {M[0] * rr[0] + M[1] * rr[1] + M[2] * rr[2],
                               M[3] * rr[0] + M[4] * rr[1] + M[5] * rr[2],
                               M[6] * rr[0] + M[7] * rr[1] + M[8] * rr[2]};
                model_env_coords(rm, &env[(size_t)v * 2], &env[(size_t)v * 2 + 1]);
            }
            tc = env.data();
        } else {
            compile_list(&p);
        }
        model_draw_piece(&p, tc);
    }
    gl.PopMatrix();
}
