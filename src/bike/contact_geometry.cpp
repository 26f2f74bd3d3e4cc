// The contact search against the height field: the triangle walk, the wheel torus and
// the sphere against each triangle, and the exact distance between a ring and an edge.
#include "bike/ground_contact.h"
#include "track/terrain.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kTieBreakDepth = 1.0 / 1048576; // 2^-20: an edge through the wheel's disc

struct Triangle {
    V3 v[3];        // in the walk's fixed order, so that the cross product points up
    V3 n;           // (v1 - v0) x (v2 - v0), not normalised
    V3 unit_n;      // n normalised
    V3 edge_out[3]; // outward edge normals (v[k+1] - v[k]) x n
};

int finite(V3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Grid point (p, q): spaced by a everywhere, with the nearest edge sample's height.
V3 grid_point(const Terrain *t, long p, long q) {
    long last = t->samples_per_side - 1;
    long i = p < 0 ? 0 : p > last ? last : p;
    long j = q < 0 ? 0 : q > last ? last : q;
    return V3{(double)p * t->spacing, t->heights[i + j * t->samples_per_side],
              (double)q * t->spacing};
}

void set_triangle(Triangle *tri, V3 a, V3 b, V3 c) {
    tri->v[0] = a, tri->v[1] = b, tri->v[2] = c;
    tri->n = cross(b - a, c - a);
    tri->unit_n = unit(tri->n);
    for (int k = 0; k < 3; k++) tri->edge_out[k] = cross(tri->v[(k + 1) % 3] - tri->v[k], tri->n);
}

int inside_edges(const Triangle &tri, V3 p) {
    for (int k = 0; k < 3; k++)
        if (dot(p - tri.v[k], tri.edge_out[k]) > 0) return 0;
    return 1;
}

// Inside the triangle's vertical prism: the edges taken with the vertical as normal.
int inside_vertical_prism(const Triangle &tri, V3 p) {
    const V3 up = {0, 1, 0};
    for (int k = 0; k < 3; k++) {
        V3 out = cross(tri.v[(k + 1) % 3] - tri.v[k], up);
        if (dot(p - tri.v[k], out) > 0) return 0;
    }
    return 1;
}

// The winning normal never points down: a steep one is laid horizontal, an almost
// vertical one becomes straight up.
V3 clean_normal(V3 n) {
    if (!(n.y >= 0)) {
        if (n.x * n.x + n.z * n.z >= 1.0 / 1024)
            n.y = 0;
        else
            n = V3{0, 1, 0};
    }
    V3 u = unit(n);
    if (!finite(u) || dot(u, u) == 0) return V3{0, 1, 0};
    return u;
}

// Any unit vector perpendicular to the unit vector a.
V3 any_perpendicular(V3 a) {
    V3 other = std::fabs(a.x) < 0.6 ? V3{1, 0, 0} : V3{0, 1, 0};
    return unit(cross(a, other));
}

// ---- polynomial roots on [0, 1], for the ring-to-edge distance ----

double poly_eval(const double *c, int degree, double s) {
    double v = c[degree];
    for (int k = degree - 1; k >= 0; k--) v = v * s + c[k];
    return v;
}

// The root of c between lo and hi, where c changes sign and is monotone.
double bracketed_root(const double *c, int degree, double lo, double hi, double flo) {
    double dc[4];
    for (int k = 1; k <= degree; k++) dc[k - 1] = k * c[k];
    double s = 0.5 * (lo + hi);
    for (int iter = 0; iter < 100; iter++) {
        double f = poly_eval(c, degree, s);
        if (f == 0) return s;
        if ((f < 0) == (flo < 0))
            lo = s;
        else
            hi = s;
        double d = poly_eval(dc, degree - 1, s);
        double next = d != 0 ? s - f / d : 0.5 * (lo + hi);
        // Newton while it stays inside the bracket, bisection otherwise.
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        // A picometre is exact enough for distances in feet.
        if (std::fabs(next - s) <= 1e-12 || hi - lo <= 1e-12) return next;
        s = next;
    }
    return s;
}

// The real roots of the polynomial c (degree <= 4, c[k] the coefficient of s^k) inside
// (0, 1), found between the roots of its derivative so that each piece is monotone.
int roots_in_unit(const double *c, int degree, double *roots) {
    while (degree > 0 && c[degree] == 0) degree--;
    if (degree == 0) return 0;
    if (degree == 1) {
        double s = -c[0] / c[1];
        if (s > 0 && s < 1) {
            roots[0] = s;
            return 1;
        }
        return 0;
    }
    double dc[4], split[6];
    for (int k = 1; k <= degree; k++) dc[k - 1] = k * c[k];
    int count = 0, parts = 0;
    split[parts++] = 0;
    parts += roots_in_unit(dc, degree - 1, split + parts);
    split[parts++] = 1;
    for (int k = 0; k + 1 < parts; k++) {
        double lo = split[k], hi = split[k + 1];
        double flo = poly_eval(c, degree, lo), fhi = poly_eval(c, degree, hi);
        if (flo == 0) {
            if (lo > 0 && (count == 0 || roots[count - 1] != lo)) roots[count++] = lo;
            continue;
        }
        if ((flo < 0) != (fhi < 0) && fhi != 0)
            roots[count++] = bracketed_root(c, degree, lo, hi, flo);
    }
    return count;
}

void poly_mul(const double *a, int da, const double *b, int db, double *out) {
    for (int k = 0; k <= da + db; k++) out[k] = 0;
    for (int i = 0; i <= da; i++)
        for (int j = 0; j <= db; j++) out[i + j] += a[i] * b[j];
}

} // namespace

// ---- the ring ----

V3 ring_point_nearest(V3 c, V3 axis, double R, V3 p) {
    V3 d = p - c;
    V3 perp = d - axis * dot(d, axis);
    double len = length(perp);
    if (len < 1e-3 * std::sqrt(R)) return c + any_perpendicular(axis) * R;
    return c + perp * (R / len);
}

// The shortest distance between the ring (centre c, unit axis, radius R) and the segment
// from p0 to p1, with the two nearest points. The squared distance from the segment
// point p(s) to the ring is |p|^2 - 2 R sqrt(q) + R^2, with q the squared distance from
// the axis; its stationary points solve q (d|p|^2/ds)^2 = R^2 (dq/ds)^2, a quartic in s.
double ring_segment_distance(V3 c, V3 axis, double R, V3 p0, V3 p1, V3 *on_segment, V3 *on_ring) {
    V3 P = p0 - c, D = p1 - p0;
    double a0 = dot(P, axis), a1 = dot(D, axis);
    V3 U = P - axis * a0, W = D - axis * a1;
    double q[3] = {dot(U, U), 2 * dot(U, W), dot(W, W)};
    double dq[2] = {q[1], 2 * q[2]};
    double m[2] = {q[1] + 2 * a1 * a0, 2 * q[2] + 2 * a1 * a1}; // d|p|^2/ds
    double m2[3], dq2[3], lhs[5];
    poly_mul(m, 1, m, 1, m2);
    poly_mul(dq, 1, dq, 1, dq2);
    poly_mul(q, 2, m2, 2, lhs);
    for (int k = 0; k <= 2; k++) lhs[k] -= R * R * dq2[k];

    double candidates[16];
    int count = 0;
    candidates[count++] = 0;
    candidates[count++] = 1;
    count += roots_in_unit(lhs, 4, candidates + count);
    // A double root does not change sign: it is a root of the derivative as well.
    double dlhs[4];
    for (int k = 1; k <= 4; k++) dlhs[k - 1] = k * lhs[k];
    count += roots_in_unit(dlhs, 3, candidates + count);
    // Where the segment passes nearest the axis the distance is not smooth in s.
    if (q[2] > 0) {
        double s = -q[1] / (2 * q[2]);
        if (s > 0 && s < 1) candidates[count++] = s;
    }
    // Where it crosses the wheel's plane: the only stationary point of a segment along
    // the axle, whose equation vanishes everywhere.
    if (a1 != 0) {
        double s = -a0 / a1;
        if (s > 0 && s < 1) candidates[count++] = s;
    }
    double best = INFINITY;
    for (int k = 0; k < count; k++) {
        double s = candidates[k];
        double along = a0 + a1 * s;
        double qs = q[0] + s * (q[1] + s * q[2]);
        double radial = std::sqrt(qs > 0 ? qs : 0) - R;
        double dist = std::sqrt(radial * radial + along * along);
        if (dist < best) {
            best = dist;
            *on_segment = p0 + D * s;
        }
    }
    *on_ring = ring_point_nearest(c, axis, R, *on_segment);
    return best;
}

namespace {

// The general case: the tube against the triangle's edges and corners. An edge matters
// only when it could come nearer than r - floor to the ring (floor: the depth to beat).
double torus_edges_depth(const Triangle &tri, V3 c, V3 axis, double R, double r, double floor,
                         GroundHit *hit) {
    double best = INFINITY, reach = r - floor;
    // The ring's lowest point above the plane bounds every edge's distance too.
    if (floor > 0) {
        V3 towards = (tri.n - axis * dot(tri.n, axis)) * -1.0;
        double len = length(towards);
        if (len > 0 && dot(c + towards * (R / len) - tri.v[0], tri.unit_n) > reach) return 0;
    }
    V3 seg_best = {}, ring_best = {};
    for (int k = 0; k < 3; k++) {
        V3 p0 = tri.v[k], p1 = tri.v[(k + 1) % 3];
        // Cheap lower bounds of the edge's distance from the ring: from the distances of
        // its points to the centre, and from their offsets along the axle.
        V3 d = p1 - p0;
        double len2 = dot(d, d);
        double u = len2 > 0 ? dot(c - p0, d) / len2 : 0;
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        double nearest = length(p0 + d * u - c);
        double farthest = std::fmax(length(p0 - c), length(p1 - c));
        double radial = nearest > R ? nearest - R : farthest < R ? R - farthest : 0;
        double side0 = dot(p0 - c, axis), side1 = dot(p1 - c, axis);
        double axial =
            (side0 < 0) != (side1 < 0) ? 0 : std::fmin(std::fabs(side0), std::fabs(side1));
        if (radial > reach || axial > reach) continue;
        V3 on_seg, on_ring;
        double dist = ring_segment_distance(c, axis, R, p0, p1, &on_seg, &on_ring);
        if (dist < best) best = dist, seg_best = on_seg, ring_best = on_ring;
    }
    if (!(best < r)) return 0;
    V3 n = unit(ring_best - seg_best);
    if (dot(n, n) == 0) n = tri.unit_n;
    hit->normal = n;
    hit->point = seg_best;
    hit->depth = r - best;
    return hit->depth;
}

// One triangle against the wheel's torus without the general case: 1 with the depth (<= 0
// when apart) and the contact, or 0 when only the edges can tell.
int torus_triangle_direct(const Triangle &tri, V3 c, V3 axis, double R, double r, GroundHit *hit,
                          double *depth) {
    *depth = 0;
    // Too far above the plane for any ring point to come within r of the triangle.
    if (dot(c - tri.v[0], tri.unit_n) >= R + r) return 1;
    V3 towards = (tri.n - axis * dot(tri.n, axis)) * -1.0;
    // A wheel lying flat has every ring point as low; rounding leaves a tiny remainder
    // whose direction means nothing.
    V3 u = length(towards) <= 1e-9 * length(tri.n) ? any_perpendicular(axis) : unit(towards);
    V3 near = c + u * R, far = c - u * R;
    const V3 &n = tri.unit_n;
    double near_above = dot(tri.n, near - tri.v[0]);
    if (near_above > 0) {
        if (inside_edges(tri, near)) {
            hit->depth = r - dot(n, near - tri.v[0]);
            hit->normal = n;
            hit->point = near - n * r;
            *depth = hit->depth;
            return 1;
        }
        return 0;
    }
    if (dot(tri.n, far - tri.v[0]) > 0) {
        // The ring cuts the plane: X is where the line from the centre towards it meets it.
        double s = -dot(tri.n, c - tri.v[0]) / dot(tri.n, u);
        V3 x = c + u * s;
        if (inside_edges(tri, x)) {
            hit->depth = r - dot(n, near - tri.v[0]);
            hit->normal = n;
            hit->point = near - n * r;
            *depth = hit->depth;
            return 1;
        }
        for (int k = 0; k < 3; k++) {
            V3 a = tri.v[k], b = tri.v[(k + 1) % 3];
            if (dot(x - a, tri.edge_out[k]) <= 0) continue;
            double sa = dot(a - c, axis), sb = dot(b - c, axis);
            if ((sa < 0) == (sb < 0) || sa == sb) continue;
            V3 e = a + (b - a) * (sa / (sa - sb));
            if (!(length(e - c) < R)) continue;
            // The edge passes through the wheel's disc.
            V3 w = cross(e - c, axis);
            if (dot(w, tri.n) < 0) w = w * -1.0;
            V3 normal = unit(cross(b - a, w));
            if (dot(normal, normal) == 0) normal = n;
            hit->normal = normal;
            hit->point = ring_point_nearest(c, axis, R, e) - normal * r;
            hit->depth = r - kTieBreakDepth;
            *depth = hit->depth;
            return 1;
        }
        return 0;
    }
    // The whole ring lies below the plane.
    if (inside_vertical_prism(tri, c)) {
        hit->depth = 2 * R;
        hit->normal = V3{0, 1, 0};
        hit->point = near;
        *depth = hit->depth;
        return 1;
    }
    return 0;
}

// One triangle against a sphere.
double sphere_triangle(const Triangle &tri, V3 c, double rho, GroundHit *hit) {
    for (int k = 0; k < 3; k++) {
        if (dot(c - tri.v[k], tri.edge_out[k]) <= 0) continue;
        // Outside an edge: the nearest point is on the first edge the centre projects
        // onto, or else the nearest corner.
        V3 p = {};
        int found = 0;
        for (int m = 0; m < 3 && !found; m++) {
            V3 a = tri.v[m], d = tri.v[(m + 1) % 3] - a;
            double u = dot(c - a, d) / dot(d, d);
            if (u >= 0 && u <= 1) p = a + d * u, found = 1;
        }
        if (!found) {
            double best = INFINITY;
            for (int m = 0; m < 3; m++) {
                double dist = length(c - tri.v[m]);
                if (dist < best) best = dist, p = tri.v[m];
            }
        }
        V3 n = unit(c - p);
        if (dot(n, n) == 0) n = tri.unit_n;
        hit->normal = n;
        hit->point = c - n * rho;
        hit->depth = rho - length(c - p);
        return hit->depth;
    }
    double depth = rho - dot(tri.unit_n, c - tri.v[0]);
    if (depth > 2 * rho && !inside_vertical_prism(tri, c)) return 0;
    hit->depth = depth;
    hit->normal = tri.unit_n;
    hit->point = c - tri.unit_n * rho;
    return depth;
}

// The cells under the square of reach e around c: columns i0..i1, rows j0..j1. 0 for a
// centre that is not a place (or no terrain): a position this far out is a blow-up, and
// no cell walk goes over it.
struct CellSquare {
    long i0, i1, j0, j1;
};

int cell_square(const Terrain *t, V3 c, double e, CellSquare *out) {
    if (!finite(c) || std::fabs(c.x) > 1e7 || std::fabs(c.z) > 1e7 || !t || !t->heights) return 0;
    double inv = 1.0 / t->spacing;
    out->j0 = (long)std::floor((c.z - e) * inv), out->j1 = (long)std::ceil((c.z + e) * inv) - 1;
    out->i0 = (long)std::floor((c.x - e) * inv), out->i1 = (long)std::ceil((c.x + e) * inv) - 1;
    return 1;
}

// Slack on the cell bound, far above the rounding of positions in feet.
constexpr double kCellBoundSlack = 1.0 / 65536;

// Whether no point of cell (i, j) below its top comes within e of c, for a centre outside
// the cell's column: then neither the sphere nor the ring can take a depth from its
// triangles (a centre under a triangle, deeper than the reach, is inside the column).
int cell_out_of_reach(const Terrain *t, V3 c, double e, long i, long j, double top) {
    double x0 = (double)i * t->spacing, x1 = (double)(i + 1) * t->spacing;
    double z0 = (double)j * t->spacing, z1 = (double)(j + 1) * t->spacing;
    double dx = c.x < x0 ? x0 - c.x : c.x > x1 ? c.x - x1 : 0;
    double dz = c.z < z0 ? z0 - c.z : c.z > z1 ? c.z - z1 : 0;
    if (!(dx > kCellBoundSlack || dz > kCellBoundSlack)) return 0;
    double above = c.y > top ? c.y - top : 0, reach = e + kCellBoundSlack;
    return dx * dx + dz * dz + above * above > reach * reach;
}

// The walk over the cells under the square of reach e around c, two triangles a cell in
// the fixed order, skipping cells that rise nowhere near the lowest point of the body's
// bounding sphere and cells whose nearest point is beyond the reach. The walk stops once
// visit returns 1. 0 for a centre that is not a place.
// The searcher may pass over more cells with `skip_cell` (given the cell's corners).
template <class Visit, class SkipCell>
int each_triangle(const Terrain *t, V3 c, double e, Visit visit, SkipCell skip_cell) {
    CellSquare sq;
    if (!cell_square(t, c, e, &sq)) return 0;
    Triangle tri;
    for (long j = sq.j0; j <= sq.j1; j++) {
        for (long i = sq.i0; i <= sq.i1; i++) {
            V3 p00 = grid_point(t, i, j), p10 = grid_point(t, i + 1, j);
            V3 p01 = grid_point(t, i, j + 1), p11 = grid_point(t, i + 1, j + 1);
            double top = std::fmax(std::fmax(p00.y, p10.y), std::fmax(p01.y, p11.y));
            if (c.y - e > top || cell_out_of_reach(t, c, e, i, j, top)) continue;
            if (skip_cell(p00, p10, p01, p11)) continue;
            int same = ((i + j) & 1) == 0;
            set_triangle(&tri, p00, p01, same ? p11 : p10);
            if (visit(tri)) return 1;
            set_triangle(&tri, p11, p10, same ? p00 : p01);
            if (visit(tri)) return 1;
        }
    }
    return 1;
}

template <class Visit> int each_triangle(const Terrain *t, V3 c, double e, Visit visit) {
    return each_triangle(t, c, e, visit, [](V3, V3, V3, V3) { return 0; });
}

// Whether a cell's triangles lie wholly beyond the tube's radius r on one side of the
// wheel's plane (through c, across the unit axis), with c outside the cell's column. Then
// no point of them comes within r of the ring, and with the centre outside the column no
// triangle has the ring wholly under it: none of them can give a depth.
int cell_beside_wheel(V3 c, V3 axis, double r, V3 p00, V3 p10, V3 p01, V3 p11) {
    double lo_x = std::fmin(p00.x, p11.x), hi_x = std::fmax(p00.x, p11.x);
    double lo_z = std::fmin(p00.z, p11.z), hi_z = std::fmax(p00.z, p11.z);
    if (c.x >= lo_x - kCellBoundSlack && c.x <= hi_x + kCellBoundSlack &&
        c.z >= lo_z - kCellBoundSlack && c.z <= hi_z + kCellBoundSlack)
        return 0;
    double reach = r + kCellBoundSlack;
    double s00 = dot(p00 - c, axis), s10 = dot(p10 - c, axis);
    double s01 = dot(p01 - c, axis), s11 = dot(p11 - c, axis);
    if (s00 > reach && s10 > reach && s01 > reach && s11 > reach) return 1;
    return s00 < -reach && s10 < -reach && s01 < -reach && s11 < -reach;
}

// The winner's clean-up; 1 when anything touched.
int finish_hit(double best, GroundHit *out) {
    if (!(best > 0)) return 0;
    out->normal = clean_normal(out->normal);
    return 1;
}

} // namespace

// Every triangle is tested and the deepest wins, the first on a tie. Most triangles
// resolve directly; those that need the edges (the costly case) are tested last, against
// the best direct depth, so that an edge that cannot beat it is never solved for.
int find_torus_contact(const Terrain *t, V3 c, V3 axis, double R, double r, GroundHit *out) {
    axis = unit(axis);
    if (!finite(axis) || dot(axis, axis) == 0) return 0;
    // Each triangle's outcome in walk order; only those the edges must settle keep their
    // triangle (in `edged`), to be solved once the best direct depth is known.
    struct Held {
        GroundHit hit;
        double depth;
        int edged; // index in `edged`, or -1 when the direct test settled it
    };
    // Kept from call to call: a wheel's square is a few cells, so these stop growing at once.
    thread_local std::vector<Held> held;
    thread_local std::vector<Triangle> edged;
    held.clear();
    edged.clear();
    double floor = 0;
    int ok = each_triangle(
        t, c, R + r,
        [&](const Triangle &tri) {
            held.emplace_back();
            Held &h = held.back();
            if (torus_triangle_direct(tri, c, axis, R, r, &h.hit, &h.depth)) {
                h.edged = -1;
                floor = std::fmax(floor, h.depth);
                // Apart: it can never win, and nothing after it depends on its place.
                if (!(h.depth > 0)) held.pop_back();
            } else {
                h.edged = (int)edged.size();
                edged.push_back(tri);
            }
            return 0;
        },
        [&](V3 p00, V3 p10, V3 p01, V3 p11) {
            return cell_beside_wheel(c, axis, r, p00, p10, p01, p11);
        });
    if (!ok) return 0;
    for (Held &h : held)
        if (h.edged >= 0)
            h.depth = torus_edges_depth(edged[(size_t)h.edged], c, axis, R, r, floor, &h.hit);
    double best = 0;
    for (const Held &h : held)
        if (h.depth > best) best = h.depth, *out = h.hit;
    return finish_hit(best, out);
}

// Cells share their corners, so the samples of the square decide without the cells.
int ground_within_reach(const Terrain *t, V3 c, double e) {
    CellSquare sq;
    if (!cell_square(t, c, e, &sq)) return 0;
    for (long j = sq.j0; j <= sq.j1 + 1; j++)
        for (long i = sq.i0; i <= sq.i1 + 1; i++)
            if (!(c.y - e > grid_point(t, i, j).y)) return 1;
    return 0;
}

int sphere_ground_query(const Terrain *t, V3 centre, double radius, GroundHit *out) {
    double best = 0;
    int ok = each_triangle(t, centre, radius, [&](const Triangle &tri) {
        GroundHit hit;
        double depth = sphere_triangle(tri, centre, radius, &hit);
        if (depth > best) best = depth, *out = hit;
        return 0;
    });
    return ok && finish_hit(best, out);
}

// The first triangle with any depth settles it; no winner is needed.
int sphere_touches_ground(const Terrain *t, V3 centre, double radius) {
    int touched = 0;
    each_triangle(t, centre, radius, [&](const Triangle &tri) {
        GroundHit hit;
        touched = sphere_triangle(tri, centre, radius, &hit) > 0;
        return touched;
    });
    return touched;
}
