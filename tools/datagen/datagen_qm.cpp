// The ".qm" model kit of the data generator: solid builders and the text writer.
#include "datagen_qm.h"
#include "datagen_terrain.h"

#include <cmath>
#include <cstdio>

static const double PI = 3.14159265358979323846;

// The rotation keeps the identity it starts with in QmPlace, so the returned place only moves
// points by (x, y, z).
QmPlace qm_place_at(double x, double y, double z) {
    QmPlace p;
    p.move[0] = x, p.move[1] = y, p.move[2] = z;
    return p;
}

// Only rows 1 and 2 of rot are set, so x passes through unchanged. A local point (0, 1, 0) lands
// at (0, c, s) before the move.
QmPlace qm_place_turn_x(double angle, double x, double y, double z) {
    QmPlace p = qm_place_at(x, y, z);
    double c = gen_cos(angle), s = gen_sin(angle);
    p.rot[1][1] = c, p.rot[1][2] = -s;
    p.rot[2][1] = s, p.rot[2][2] = c;
    return p;
}

// Applies only the rotation and never the move, so it serves both positions (move added by the
// caller) and normals, which must not be shifted.
static void turn(const QmPlace &at, const double v[3], double out[3]) {
    for (int r = 0; r < 3; r++)
        out[r] = at.rot[r][0] * v[0] + at.rot[r][1] * v[1] + at.rot[r][2] * v[2];
}

// Pushes to positions, normals and texcoords together, so vertex k is always at positions[3k],
// normals[3k] and texcoords[2k].
int qm_vertex(QmPiece *p, const QmPlace &at, const double pos[3], const double normal[3], double u,
              double v) {
    double w[3], n[3];
    turn(at, pos, w);
    turn(at, normal, n);
    // The turned normal is rescaled to unit length, so callers may pass unnormalized directions
    // such as the bevel box's (1, 1, 1). A zero normal is stored as (0, 0, 0) instead of dividing
    // by zero.
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; k++) {
        p->positions.push_back((float)(w[k] + at.move[k]));
        p->normals.push_back((float)(len > 0 ? n[k] / len : 0));
    }
    p->texcoords.push_back((float)u);
    p->texcoords.push_back((float)v);
    // The index is the vertex count minus one. The first vertex of an empty piece gets 0.
    return (int)(p->positions.size() / 3) - 1;
}

void qm_triangle(QmPiece *p, const QmPlace &at, int a, int b, int c, const double normal[3]) {
    // The winding is judged in world terms against the turned normal: a rotation keeps
    // handedness, so the local normal decides it all the same.
    const float *pa = &p->positions[(size_t)a * 3], *pb = &p->positions[(size_t)b * 3];
    // All three indices must already name vertices of p, because their stored world positions are
    // read here.
    const float *pc = &p->positions[(size_t)c * 3];
    double e1[3], e2[3], n[3];
    for (int k = 0; k < 3; k++) e1[k] = pb[k] - pa[k], e2[k] = pc[k] - pa[k];
    turn(at, normal, n);
    double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2];
    double cz = e1[0] * e2[1] - e1[1] * e2[0];
    // The edge cross product (b−a)×(c−a) is tested against the turned normal. For a=(0,0,0),
    // b=(1,0,0), c=(0,1,0) the cross is (0,0,1); with normal (0,0,−1) the dot is −1, so the
    // triangle is written a, c, b. A zero dot, as from a degenerate triangle, keeps the given
    // order.
    int flip = cx * n[0] + cy * n[1] + cz * n[2] < 0;
    p->indices.push_back(a);
    p->indices.push_back(flip ? c : b);
    p->indices.push_back(flip ? b : c);
}

// A planar polygon of 3 or 4 corners as a fan, all facing normal.
static void add_polygon(QmPiece *p, const QmPlace &at, const double (*corner)[3], int count,
                        const double normal[3], const double (*uv)[2]) {
    // The corners are appended one after another, so corner k has index first + k.
    int first = -1;
    for (int k = 0; k < count; k++) {
        int v = qm_vertex(p, at, corner[k], normal, uv[k][0], uv[k][1]);
        if (k == 0) first = v;
    }
    // With 4 corners this makes triangles (0,1,2) and (0,2,3); with 3 it makes one. qm_triangle
    // fixes each triangle's winding, so the corner order only has to go round the polygon.
    for (int k = 1; k + 1 < count; k++) qm_triangle(p, at, first, first + k, first + k + 1, normal);
}

// Texture coordinates of a point by projection along the normal's main axis.
static void project_uv(const double pos[3], const double normal[3], const double lo[3],
                       const double hi[3], const double uv[4], double out[2]) {
    // The strict comparison sends ties to the lower axis. A corner normal of (1, 1, 1) projects
    // along x.
    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
    // Side faces run u along the box's longer horizontal extent and v up; top and bottom
    // faces run u along x and v along z.
    int ua = axis == 0 ? 2 : 0, va = axis == 1 ? 2 : 1;
    double su = hi[ua] - lo[ua], sv = hi[va] - lo[va];
    // Each coordinate is its fraction across the box's extent. With lo x = 0 and hi x = 4, a point
    // at x = 1 gives 0.25 of the way from uv[0] to uv[2]. A zero-thick extent gives 0.
    double fu = su > 0 ? (pos[ua] - lo[ua]) / su : 0, fv = sv > 0 ? (pos[va] - lo[va]) / sv : 0;
    out[0] = uv[0] + (uv[2] - uv[0]) * fu;
    out[1] = uv[1] + (uv[3] - uv[1]) * fv;
}

// Each face gets its own 4 vertices, 24 in all, so every face keeps a flat normal and its own
// texture coordinates.
void qm_add_box(QmPiece *p, const QmPlace &at, const double lo[3], const double hi[3],
                const double uv[4]) {
    for (int axis = 0; axis < 3; axis++) {
        int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        for (int side = 0; side < 2; side++) {
            double normal[3] = {0, 0, 0};
            normal[axis] = side ? 1 : -1;
            double corner[4][3], tex[4][2];
            // Visits the face's rectangle in order round its edge, as the fan in add_polygon
            // needs.
            static const int walk[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++) {
                corner[k][axis] = side ? hi[axis] : lo[axis];
                corner[k][a1] = walk[k][0] ? hi[a1] : lo[a1];
                corner[k][a2] = walk[k][1] ? hi[a2] : lo[a2];
                project_uv(corner[k], normal, lo, hi, uv, tex[k]);
            }
            add_polygon(p, at, corner, 4, normal, tex);
        }
    }
}

void qm_add_bevel_box(QmPiece *p, const QmPlace &at, const double lo[3], const double hi[3],
                      double bevel, const double uv[4]) {
    double mid[3], half[3];
    for (int k = 0; k < 3; k++) {
        mid[k] = 0.5 * (lo[k] + hi[k]);
        half[k] = 0.5 * (hi[k] - lo[k]);
        // The bevel is capped at the smallest half extent, so the inset sizes in[] never go
        // negative.
        if (bevel > half[k]) bevel = half[k];
    }
    // A point of the box given by its signed offsets from the middle.
    auto point = [&](double dx, double dy, double dz, double out[3]) {
        out[0] = mid[0] + dx, out[1] = mid[1] + dy, out[2] = mid[2] + dz;
    };
    double in[3] = {half[0] - bevel, half[1] - bevel, half[2] - bevel};
    // Faces, inset by the bevel.
    for (int axis = 0; axis < 3; axis++) {
        int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        for (int s = -1; s <= 1; s += 2) {
            double normal[3] = {0, 0, 0}, corner[4][3], tex[4][2];
            normal[axis] = s;
            static const int walk[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; k++) {
                double d[3];
                // The face sits at the full half size on its own axis and is inset by the bevel on
                // the other two.
                d[axis] = s * half[axis], d[a1] = walk[k][0] * in[a1], d[a2] = walk[k][1] * in[a2];
                point(d[0], d[1], d[2], corner[k]);
                project_uv(corner[k], normal, lo, hi, uv, tex[k]);
            }
            add_polygon(p, at, corner, 4, normal, tex);
        }
    }
    // With no bevel the faces already meet at the box's edges, and the strips and corners would
    // have no area.
    if (bevel <= 0) return;
    // Edges: one strip between each pair of neighbouring faces, along the third axis.
    for (int c = 0; c < 3; c++) {
        int a = (c + 1) % 3, b = (c + 2) % 3;
        for (int sa = -1; sa <= 1; sa += 2) {
            for (int sb = -1; sb <= 1; sb += 2) {
                double normal[3] = {0, 0, 0}, corner[4][3], tex[4][2];
                normal[a] = sa, normal[b] = sb;
                for (int k = 0; k < 4; k++) {
                    double d[3];
                    // The strip runs along axis c between the two inset face edges. Its normal
                    // (sa, sb) is rescaled by qm_vertex to point halfway between the two faces.
                    d[c] = (k == 0 || k == 3 ? -1 : 1) * in[c];
                    int on_a = k < 2; // first two corners on face a, last two on face b
                    d[a] = sa * (on_a ? half[a] : in[a]);
                    d[b] = sb * (on_a ? in[b] : half[b]);
                    point(d[0], d[1], d[2], corner[k]);
                    project_uv(corner[k], normal, lo, hi, uv, tex[k]);
                }
                add_polygon(p, at, corner, 4, normal, tex);
            }
        }
    }
    // Corners: one triangle each.
    for (int i = 0; i < 8; i++) {
        // The bits of i choose the octant. For example, i = 5 gives signs (+1, −1, +1).
        int s[3] = {i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1};
        double normal[3] = {(double)s[0], (double)s[1], (double)s[2]}, corner[3][3], tex[3][2];
        for (int k = 0; k < 3; k++) {
            double d[3];
            // Corner k is the point of face k's inset quad nearest this box corner: full half size
            // on axis k, inset on the other two axes.
            for (int j = 0; j < 3; j++) d[j] = s[j] * (j == k ? half[j] : in[j]);
            point(d[0], d[1], d[2], corner[k]);
            project_uv(corner[k], normal, lo, hi, uv, tex[k]);
        }
        add_polygon(p, at, corner, 3, normal, tex);
    }
}

void qm_add_cylinder(QmPiece *p, const QmPlace &at, int axis, double radius, double a0, double a1,
                     int sides, const double uv[4]) {
    // Fewer than 3 sides would make no solid, so the count is raised to 3.
    if (sides < 3) sides = 3;
    int b1 = (axis + 1) % 3, b2 = (axis + 2) % 3;
    // The side: a ring of vertices at each end, one more than the sides so u can close.
    int base = (int)(p->positions.size() / 3);
    // Column sides repeats column 0's position but carries u = uv[2], so the texture wraps once
    // without reusing u = uv[0] at the seam.
    for (int k = 0; k <= sides; k++) {
        double t = 2 * PI * k / sides, c = gen_cos(t), s = gen_sin(t);
        for (int end = 0; end < 2; end++) {
            double pos[3], normal[3];
            pos[axis] = end ? a1 : a0, pos[b1] = radius * c, pos[b2] = radius * s;
            normal[axis] = 0, normal[b1] = c, normal[b2] = s;
            qm_vertex(p, at, pos, normal, uv[0] + (uv[2] - uv[0]) * k / sides, end ? uv[3] : uv[1]);
        }
    }
    for (int k = 0; k < sides; k++) {
        // The normal at the middle of the quad is used only to settle the winding. The vertex
        // normals stay radial, so the side shades smooth.
        double t = 2 * PI * (k + 0.5) / sides, normal[3];
        normal[axis] = 0, normal[b1] = gen_cos(t), normal[b2] = gen_sin(t);
        // The four corners of the quad between columns k and k+1.
        int v0 = base + 2 * k, v1 = v0 + 1, v2 = v0 + 2, v3 = v0 + 3;
        qm_triangle(p, at, v0, v2, v3, normal);
        qm_triangle(p, at, v0, v3, v1, normal);
    }
    // The caps, as fans round a centre vertex.
    for (int end = 0; end < 2; end++) {
        double normal[3] = {0, 0, 0}, pos[3];
        // The caps get their own vertices with axial normals, so the rim shades as a sharp edge.
        normal[axis] = end ? 1 : -1;
        pos[axis] = end ? a1 : a0, pos[b1] = 0, pos[b2] = 0;
        double cu = 0.5 * (uv[0] + uv[2]), cv = 0.5 * (uv[1] + uv[3]);
        // The rim maps onto the ellipse inscribed in the texture rectangle, with the centre vertex
        // at its middle.
        double ru = 0.5 * (uv[2] - uv[0]), rv = 0.5 * (uv[3] - uv[1]);
        int centre = qm_vertex(p, at, pos, normal, cu, cv);
        for (int k = 0; k <= sides; k++) {
            double t = 2 * PI * k / sides, c = gen_cos(t), s = gen_sin(t);
            pos[b1] = radius * c, pos[b2] = radius * s;
            qm_vertex(p, at, pos, normal, cu + ru * c, cv + rv * s);
        }
        for (int k = 0; k < sides; k++)
            qm_triangle(p, at, centre, centre + 1 + k, centre + 2 + k, normal);
    }
}

// Writes a version header, then for each piece a material line with its vertex and triangle
// counts, its vertex lines, and its index triples.
std::string qm_text(const QmModel &m, int normal_digits) {
    std::string out = m.bones > 0 ? "QM2\n" + std::to_string(m.bones) + " " + m.skeleton + "\n"
                                  : std::string("QM1\n");
    char line[256];
    for (const QmPiece &p : m.pieces) {
        size_t v = p.positions.size() / 3, t = p.indices.size() / 3;
        snprintf(line, sizeof line, "%g %g %g %g %g %zu %zu\n", (double)p.shininess,
                 (double)p.reflect, (double)p.colour[0], (double)p.colour[1], (double)p.colour[2],
                 v, t);
        out += line;
        for (size_t k = 0; k < v; k++) {
            const float *q = &p.positions[k * 3], *n = &p.normals[k * 3];
            const float *uv = &p.texcoords[k * 2];
            // Positions and texture coordinates get 4 decimals; only the normals follow
            // normal_digits.
            snprintf(line, sizeof line, "%.4f %.4f %.4f %.*f %.*f %.*f %.4f %.4f", (double)q[0],
                     (double)q[1], (double)q[2], normal_digits, (double)n[0], normal_digits,
                     (double)n[1], normal_digits, (double)n[2], (double)uv[0], (double)uv[1]);
            out += line;
            for (int b = 0; b < m.bones; b++) {
                // The weights are read row by row, bones per vertex, so a skinned piece must hold
                // v × bones of them. A zero weight is written as a bare 0.
                float w = p.weights[k * m.bones + b];
                if (w == 0) {
                    out += " 0";
                } else {
                    snprintf(line, sizeof line, " %.3f", (double)w);
                    out += line;
                }
            }
            out += "\n";
        }
        for (size_t k = 0; k < t; k++) {
            snprintf(line, sizeof line, "%d %d %d\n", p.indices[k * 3], p.indices[k * 3 + 1],
                     p.indices[k * 3 + 2]);
            out += line;
        }
    }
    return out;
}
