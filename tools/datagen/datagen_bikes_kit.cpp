// The bike generator's mesh kit: sweeps, solids of revolution, ellipsoids, mirroring and the
// levels of detail in the archive.
#include "datagen_bikes.h"
#include "datagen_terrain.h"

#include <cmath>
#include <map>

namespace {

// Literal pi is used for every angle step below, so a sweep, lathe or ellipsoid with n segments
// divides the full turn 2*PI into n equal steps.
const double PI = 3.14159265358979323846;

// Copies a Vec into the double[3] form that the qm_ calls take.
void pos3(Vec v, double out[3]) {
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// Adds a vertex in model terms (no place).
int vertex(QmPiece *p, Vec at, Vec n, double u, double v) {
    double a[3], b[3];
    pos3(at, a), pos3(n, b);
    return qm_vertex(p, QmPlace(), a, b, u, v);
}

void triangle(QmPiece *p, int a, int b, int c, Vec n) {
    double m[3];
    pos3(n, m);
    qm_triangle(p, QmPlace(), a, b, c, m);
}

// Reads vertex i back from the flat positions array, three floats per vertex.
Vec vat(const QmPiece *p, int i) {
    return {p->positions[(size_t)i * 3], p->positions[(size_t)i * 3 + 1],
            p->positions[(size_t)i * 3 + 2]};
}

// Adds the quad a b c d as two triangles facing the average of their vertex normals.
void quad_faces(QmPiece *p, int a, int b, int c, int d) {
    // Sums the normals of opposite corners a and c; if they cancel, for example on two sides of a
    // flat cap, the face normal is taken from the winding b-a × c-a instead.
    const float *na = &p->normals[(size_t)a * 3], *nc = &p->normals[(size_t)c * 3];
    Vec n = {na[0] + nc[0], na[1] + nc[1], na[2] + nc[2]};
    if (vlen(n) < 1e-9) n = vcross(vat(p, b) - vat(p, a), vat(p, c) - vat(p, a));
    triangle(p, a, b, c, n);
    triangle(p, a, c, d, n);
}

} // namespace

double vdot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec vcross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double vlen(Vec a) {
    return std::sqrt(vdot(a, a));
}
Vec vunit(Vec a) {
    double l = vlen(a);
    // A zero vector stays zero rather than dividing by zero; kit_sweep relies on the length
    // staying below its threshold to try another axis.
    return l > 0 ? a * (1 / l) : Vec{0, 0, 0};
}
Vec vec(const float *p) {
    return {p[0], p[1], p[2]};
}

UvRect uv_pixels(int size, int x0, int y0, int x1, int y1) {
    // Half a pixel in from the edges, so filtering does not bleed the neighbours in.
    double s = size;
    // v is flipped because y counts from the top: with size 256 and pixels 0..15, u0 = 0.5/256 ≈
    // 0.002, v0 = 1 - 14.5/256 ≈ 0.943, u1 = 14.5/256 ≈ 0.057 and v1 = 1 - 0.5/256 ≈ 0.998.
    return {(x0 + 0.5) / s, 1 - (y1 - 0.5) / s, (x1 - 0.5) / s, 1 - (y0 + 0.5) / s};
}

int Detail::sides(int full) const {
    if (level == 0) return full;
    // Worked example: full 24 gives 8 at level 1 and 4 at level 2; full 8 gives 2 and 1, raised to
    // the floors 4 and 3.
    int n = level == 1 ? full / 3 : full / 6;
    int least = level == 1 ? 4 : 3;
    return n < least ? least : n;
}

void box(Detail d, QmPiece *p, const QmPlace &at, Vec lo, Vec hi, double bevel, UvRect uv) {
    kit_box(p, at, lo, hi, d.full() ? bevel : 0, uv);
}

void kit_sweep(QmPiece *p, const std::vector<Section> &path, Vec up_hint, int sides, UvRect uv,
               int caps) {
    size_t n = path.size();
    // Fewer than two sections or three sides adds nothing.
    if (n < 2 || sides < 3) return;
    std::vector<Vec> side(n), up(n);
    for (size_t i = 0; i < n; i++) {
        // The tangent is the central difference of the neighbouring sections, one-sided at the two
        // ends.
        Vec t = vunit(path[i < n - 1 ? i + 1 : i].at - path[i > 0 ? i - 1 : i].at);
        Vec s = vcross(t, up_hint);
        // When the tangent runs along up_hint the cross product vanishes, so x and then z are
        // tried instead.
        if (vlen(s) < 1e-6) s = vcross(t, Vec{1, 0, 0});
        if (vlen(s) < 1e-6) s = vcross(t, Vec{0, 0, 1});
        side[i] = vunit(s);
        // up is side × tangent, so each ring's frame is built on its own from the tangent and the
        // hint, with no carry-over from the previous ring.
        up[i] = vunit(vcross(side[i], t));
    }
    // Indices of the new vertices start after those already in the piece.
    int base = (int)(p->positions.size() / 3);
    for (size_t i = 0; i < n; i++) {
        const Section &c = path[i];
        // Each ring has sides + 1 vertices: the last repeats the first position with u = u1, so
        // the texture wraps without a seam jump.
        for (int k = 0; k <= sides; k++) {
            double a = 2 * PI * k / sides, ca = gen_cos(a), sa = gen_sin(a);
            Vec at = c.at + side[i] * (c.rx * ca) + up[i] * (c.ry * sa);
            // The normal of an ellipse scales each axis by the inverse radius; a zero radius is
            // treated as 1 to avoid dividing by zero.
            Vec nrm = vunit(side[i] * (ca / (c.rx > 0 ? c.rx : 1)) +
                            up[i] * (sa / (c.ry > 0 ? c.ry : 1)));
            // v is spread by section index, not by distance, from v0 at the first section to v1 at
            // the last.
            vertex(p, at, nrm, uv.u0 + (uv.u1 - uv.u0) * k / sides,
                   uv.v0 + (uv.v1 - uv.v0) * i / (n - 1));
        }
    }
    int ring = sides + 1;
    for (size_t i = 0; i + 1 < n; i++)
        for (int k = 0; k < sides; k++) {
            int a = base + (int)i * ring + k;
            quad_faces(p, a, a + 1, a + 1 + ring, a + ring);
        }
    if (!caps) return;
    for (int end = 0; end < 2; end++) {
        size_t i = end ? n - 1 : 0;
        // Each cap faces along the path: forward at the last section, backward at the first.
        Vec t = vunit(path[end ? n - 1 : 1].at - path[end ? n - 2 : 0].at) * (end ? 1 : -1);
        double cu = (uv.u0 + uv.u1) / 2, cv = end ? uv.v1 : uv.v0;
        // Caps get their own vertices with the flat cap normal, so the tube's shading does not
        // bend round the rim; the rim vertices follow the centre at centre+1 onward, which the fan
        // below relies on.
        int centre = vertex(p, path[i].at, t, cu, cv);
        for (int k = 0; k <= sides; k++) {
            double a = 2 * PI * k / sides;
            Vec at = path[i].at + side[i] * (path[i].rx * gen_cos(a)) +
                     up[i] * (path[i].ry * gen_sin(a));
            vertex(p, at, t, uv.u0 + (uv.u1 - uv.u0) * k / sides, cv);
        }
        for (int k = 0; k < sides; k++) triangle(p, centre, centre + 1 + k, centre + 2 + k, t);
    }
}

void kit_tube(QmPiece *p, const std::vector<Vec> &path, double radius, int sides, UvRect uv) {
    std::vector<Section> s;
    for (Vec v : path) s.push_back({v, radius, radius});
    // Any hint not along the tube keeps the rings from twisting between its points.
    Vec d = vunit(path.back() - path.front());
    // Tubes that run mostly up (|d.y| ≥ 0.9) take z as the hint instead of y.
    Vec hint = std::fabs(d.y) < 0.9 ? Vec{0, 1, 0} : Vec{0, 0, 1};
    kit_sweep(p, s, hint, sides, uv, 1);
}

void kit_lathe(QmPiece *p, Vec centre, Vec axis,
               const std::vector<std::pair<double, double>> &profile, int segments, UvRect uv) {
    size_t n = profile.size();
    if (n < 2 || segments < 3) return;
    axis = vunit(axis);
    // e1 and e2 form a right-handed frame across the axis; y is used as the reference unless the
    // axis is nearly along y.
    Vec e1 = vunit(vcross(axis, std::fabs(axis.y) < 0.9 ? Vec{0, 1, 0} : Vec{1, 0, 0}));
    Vec e2 = vcross(axis, e1);
    // Each profile segment gets its own rings so corners stay sharp; along a smooth run
    // the normals are averaged at the shared points.
    std::vector<double> nr(n - 1), na(n - 1);
    for (size_t i = 0; i + 1 < n; i++) {
        double dr = profile[i + 1].first - profile[i].first;
        double da = profile[i + 1].second - profile[i].second;
        double l = std::sqrt(dr * dr + da * da);
        // The segment's outward normal is its direction (dr, da) turned to the right: a segment
        // from (1, 0) to (1, 2) gives dr 0, da 2 and the normal (1, 0), straight out from the
        // axis. A zero-length segment gets a zero normal.
        nr[i] = l > 0 ? da / l : 0, na[i] = l > 0 ? -dr / l : 0;
    }
    // Every profile segment adds its own two rings, so no vertex is shared between segments.
    for (size_t i = 0; i + 1 < n; i++) {
        int base = (int)(p->positions.size() / 3);
        for (int end = 0; end < 2; end++) {
            size_t j = i + end;
            double r = profile[j].first, a = profile[j].second;
            double mr = nr[i], ma = na[i];
            // Average with the neighbouring segment when it bends by less than about 40°.
            size_t other = end ? i + 1 : i - 1;
            // The j > 0 test keeps the size_t i - 1 from being used at the first point. Example:
            // normals (1, 0) and (0.8, 0.6) have a dot of 0.8 > 0.75, so both ends use (1.8,
            // 0.6)/1.897 ≈ (0.949, 0.316).
            if ((end ? j + 1 < n : j > 0) && other < n - 1 &&
                nr[i] * nr[other] + na[i] * na[other] > 0.75) {
                mr = nr[i] + nr[other], ma = na[i] + na[other];
                double l = std::sqrt(mr * mr + ma * ma);
                mr /= l, ma /= l;
            }
            for (int k = 0; k <= segments; k++) {
                double t = 2 * PI * k / segments, c = gen_cos(t), s = gen_sin(t);
                Vec radial = e1 * c + e2 * s;
                vertex(p, centre + radial * r + axis * a, radial * mr + axis * ma,
                       uv.u0 + (uv.u1 - uv.u0) * k / segments,
                       uv.v0 + (uv.v1 - uv.v0) * (double)j / (n - 1));
            }
        }
        int ring = segments + 1;
        for (int k = 0; k < segments; k++) {
            int a = base + k;
            // A segment lying on the axis (both radii ≤ 0) still gets its rings but no faces.
            if (profile[i].first <= 0 && profile[i + 1].first <= 0) continue;
            quad_faces(p, a, a + 1, a + 1 + ring, a + ring);
        }
    }
}

void kit_ellipsoid(QmPiece *p, const QmPlace &at, Vec centre, Vec r, int stacks, int slices,
                   UvRect uv) {
    int base = (int)(p->positions.size() / 3);
    // th runs from 0 at the +y pole to PI at the -y pole, and ph runs round y; the points are
    // placed through `at`.
    for (int i = 0; i <= stacks; i++) {
        double th = PI * i / stacks, st = gen_sin(th), ct = gen_cos(th);
        for (int k = 0; k <= slices; k++) {
            double ph = 2 * PI * k / slices, sp = gen_sin(ph), cp = gen_cos(ph);
            Vec unitp = {st * cp, ct, st * sp};
            double pos[3] = {centre.x + r.x * unitp.x, centre.y + r.y * unitp.y,
                             centre.z + r.z * unitp.z};
            // Dividing by the radii gives the surface gradient of the ellipsoid, not a unit
            // vector.
            double n[3] = {unitp.x / r.x, unitp.y / r.y, unitp.z / r.z};
            qm_vertex(p, at, pos, n, uv.u0 + (uv.u1 - uv.u0) * k / slices,
                      uv.v1 + (uv.v0 - uv.v1) * i / stacks);
        }
    }
    int ring = slices + 1;
    for (int i = 0; i < stacks; i++)
        for (int k = 0; k < slices; k++) {
            int a = base + i * ring + k;
            const float *na = &p->normals[(size_t)a * 3],
                        *nc = &p->normals[(size_t)(a + ring + 1) * 3];
            Vec n = {na[0] + nc[0], na[1] + nc[1], na[2] + nc[2]};
            // The top row skips the triangle whose a and a+1 both sit on the pole, and the bottom
            // row skips the one on the lower pole, so no zero-area triangles are made.
            if (i > 0) triangle(p, a, a + 1, a + 1 + ring, n);
            if (i < stacks - 1) triangle(p, a, a + 1 + ring, a + ring, n);
        }
}

void kit_box(QmPiece *p, const QmPlace &at, Vec lo, Vec hi, double bevel, UvRect uv) {
    double l[3], h[3], r[4] = {uv.u0, uv.v0, uv.u1, uv.v1};
    pos3(lo, l), pos3(hi, h);
    if (bevel > 0)
        qm_add_bevel_box(p, at, l, h, bevel, r);
    else
        qm_add_box(p, at, l, h, r);
}

void kit_quad(QmPiece *p, Vec a, Vec b, Vec c, Vec d, UvRect uv) {
    // The normal comes from the first three corners, so counter-clockwise corners face toward the
    // viewer by the right-hand rule.
    Vec n = vunit(vcross(b - a, c - a));
    int i = vertex(p, a, n, uv.u0, uv.v0);
    vertex(p, b, n, uv.u1, uv.v0);
    vertex(p, c, n, uv.u1, uv.v1);
    vertex(p, d, n, uv.u0, uv.v1);
    triangle(p, i, i + 1, i + 2, n);
    triangle(p, i, i + 2, i + 3, n);
}

void kit_slab(QmPiece *p, Vec a, Vec b, Vec c, Vec d, double thickness, UvRect uv) {
    Vec n = vunit(vcross(b - a, c - a));
    Vec in = n * -thickness;
    kit_quad(p, a, b, c, d, uv);
    // The back copy lists the corners in reverse order, so it faces the opposite way.
    kit_quad(p, d + in, c + in, b + in, a + in, uv);
    // The rim: a thin strip of the same paint along each edge.
    const Vec outer[4] = {a, b, c, d};
    // The rim uses the first 5% of the u range: with u0 0.1 and u1 0.5 the strip spans u 0.1 to
    // 0.12.
    UvRect edge = {uv.u0, uv.v0, uv.u0 + (uv.u1 - uv.u0) * 0.05, uv.v1};
    for (int k = 0; k < 4; k++) {
        Vec e0 = outer[k], e1 = outer[(k + 1) % 4];
        // Listing e1 before e0 makes each strip face out from its edge: for the square a (0,0,0)
        // to d (0,1,0) the strip along a-b faces -y.
        kit_quad(p, e1, e0, e0 + in, e1 + in, edge);
    }
}

void kit_mirror_x(QmPiece *p, size_t first_vertex, size_t first_index) {
    size_t nv = p->positions.size() / 3, ni = p->indices.size();
    // Copies are appended in order, so the copy of vertex v is v + offset; x is negated in both
    // position and normal.
    int offset = (int)(nv - first_vertex);
    for (size_t v = first_vertex; v < nv; v++) {
        p->positions.push_back(-p->positions[v * 3]);
        p->positions.push_back(p->positions[v * 3 + 1]);
        p->positions.push_back(p->positions[v * 3 + 2]);
        p->normals.push_back(-p->normals[v * 3]);
        p->normals.push_back(p->normals[v * 3 + 1]);
        p->normals.push_back(p->normals[v * 3 + 2]);
        p->texcoords.push_back(p->texcoords[v * 2]);
        p->texcoords.push_back(p->texcoords[v * 2 + 1]);
    }
    // A mirror turns the winding round: swap two corners.
    for (size_t i = first_index; i < ni; i += 3) {
        // Writing corners 0, 2, 1 swaps the last two.
        p->indices.push_back(p->indices[i] + offset);
        p->indices.push_back(p->indices[i + 2] + offset);
        p->indices.push_back(p->indices[i + 1] + offset);
    }
}

QmPlace kit_place(double ax, double ay, double az, Vec at) {
    double cx = gen_cos(ax), sx = gen_sin(ax), cy = gen_cos(ay), sy = gen_sin(ay);
    double cz = gen_cos(az), sz = gen_sin(az);
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    // The matrices are composed as Rz·Ry·Rx, so a column vector turns about x first: ax = π/2
    // alone takes (0,1,0) to (0,0,1).
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    double t[3][3], r[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            t[i][j] = 0;
            for (int k = 0; k < 3; k++) t[i][j] += ry[i][k] * rx[k][j];
        }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            r[i][j] = 0;
            for (int k = 0; k < 3; k++) r[i][j] += rz[i][k] * t[k][j];
        }
    // The place is positioned by qm_place_at, and its rotation is then overwritten with r.
    QmPlace p = qm_place_at(at.x, at.y, at.z);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) p.rot[i][j] = r[i][j];
    return p;
}

std::string level_name(const char *path, int level) {
    // Example: "@bikes/x.qm" at level 2 becomes "bikes/x_lod6.qm"; the suffix goes before the last
    // dot.
    std::string name = path[0] == '@' ? path + 1 : path;
    if (level == 0) return name;
    size_t dot = name.rfind('.');
    return name.substr(0, dot) + (level == 1 ? "_lod4" : "_lod6") + name.substr(dot);
}

void add_model_text(DataOut *out, const std::string &name, const std::string &text) {
    // Stored compressed: the data files find "x.qm" as "x.qm.gz" by themselves. Families
    // share most parts, so each distinct text is compressed once.
    static std::map<std::string, std::vector<uint8_t>> packed;
    // The static cache lasts the whole run and is keyed by the full text, so identical texts under
    // different names share one compressed copy.
    auto it = packed.find(text);
    if (it == packed.end()) it = packed.emplace(text, gzip_bytes(text.data(), text.size())).first;
    add_archive_member(out, name + ".gz", it->second);
}
