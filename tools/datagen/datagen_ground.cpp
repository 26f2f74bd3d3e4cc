// The ground tiles "@ground/*.png" the tracks' surface tables name: grey light-and-shade
// detail that repeats over the middle 7/8 of each image, the part the terrain composer uses.
#include "datagen.h"
#include "datagen_image.h"
#include "datagen_terrain.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int SIDE = 256;   // texels per side of a tile image
const int PERIOD = 224; // the repeating middle 7/8
const int MARGIN = 16;  // image column of the period's first texel
const double PI = 3.14159265358979323846;

// Brightness and tint of one tile before it is scaled to a mean of 200, one value per
// texel of the period, and a height field whose slopes shade it.
struct TilePlan {
    std::vector<double> bright; // PERIOD x PERIOD relative brightness (about 1)
    std::vector<double> tint;   // PERIOD x PERIOD x 3 colour factors (about 1)
    std::vector<double> height; // PERIOD x PERIOD relief in texels
};

// A small deterministic random source (xorshift), independent of the standard library.
struct Rand {
    uint32_t s; // state, never 0
};

uint32_t rand_next(Rand *r) {
    r->s ^= r->s << 13;
    r->s ^= r->s >> 17;
    r->s ^= r->s << 5;
    return r->s;
}

double rand01(Rand *r) {
    return (rand_next(r) >> 8) * (1.0 / 16777216.0);
}

double rand_in(Rand *r, double lo, double hi) {
    return lo + (hi - lo) * rand01(r);
}

int wrap(int v) {
    return ((v % PERIOD) + PERIOD) % PERIOD;
}

size_t at(int x, int y) {
    return (size_t)wrap(y) * PERIOD + (size_t)wrap(x);
}

// The lattice wrapped to cx x cy points, so the noise repeats with the tile.
double lattice(int x, int y, int cx, int cy, uint32_t seed) {
    return gen_lattice(((x % cx) + cx) % cx, ((y % cy) + cy) % cy, seed);
}

// Value noise in [-1, 1] over the period with cx x cy cells, so it repeats with the tile.
double tile_noise(double tx, double ty, int cx, int cy, uint32_t seed) {
    double fx = tx / PERIOD * cx, fy = ty / PERIOD * cy;
    double ix = std::floor(fx), iy = std::floor(fy);
    double u = fx - ix, v = fy - iy;
    u = u * u * (3 - 2 * u);
    v = v * v * (3 - 2 * v);
    int x0 = (int)ix, y0 = (int)iy;
    double a = lattice(x0, y0, cx, cy, seed), b = lattice(x0 + 1, y0, cx, cy, seed);
    double c = lattice(x0, y0 + 1, cx, cy, seed), d = lattice(x0 + 1, y0 + 1, cx, cy, seed);
    return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

// Octaves from `cells` cells per period up to cells << (octaves - 1).
double tile_fbm(double tx, double ty, int cells, int octaves, uint32_t seed) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int k = 0; k < octaves; k++, cells *= 2, amp *= 0.5) {
        sum += amp * tile_noise(tx, ty, cells, cells, seed + 7 * k);
        norm += amp;
    }
    return sum / norm;
}

void plan_init(TilePlan *p) {
    p->bright.assign((size_t)PERIOD * PERIOD, 1.0);
    p->tint.assign((size_t)PERIOD * PERIOD * 3, 1.0);
    p->height.assign((size_t)PERIOD * PERIOD, 0.0);
}

// Visits every texel of a disc of radius r around (cx, cy), wrapping round the period,
// with the distance from the centre.
template <class F> void for_disc(double cx, double cy, double r, F f) {
    for (int y = (int)std::floor(cy - r - 1); y <= (int)std::ceil(cy + r + 1); y++) {
        for (int x = (int)std::floor(cx - r - 1); x <= (int)std::ceil(cx + r + 1); x++) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d < r + 1) f(at(x, y), d, dx, dy);
        }
    }
}

// Round stones or crumbs: a dome of height, a tint and a brightness of their own.
void scatter_stones(TilePlan *p, Rand *rng, int count, double rmin, double rmax, double lift,
                    double bmin, double bmax) {
    for (int k = 0; k < count; k++) {
        double cx = rand01(rng) * PERIOD, cy = rand01(rng) * PERIOD;
        double r = rand_in(rng, rmin, rmax), b = rand_in(rng, bmin, bmax);
        double warm = rand_in(rng, -0.06, 0.06);
        for_disc(cx, cy, r, [&](size_t i, double d, double, double) {
            double cover = gen_smoothstep(r + 0.5, r - 0.5, d);
            if (cover <= 0) return;
            double dome = d < r ? std::sqrt(r * r - d * d) : 0;
            p->height[i] = std::fmax(p->height[i], p->height[i] * (1 - cover) + dome * lift);
            p->bright[i] += (b - p->bright[i]) * cover;
            p->tint[i * 3] += warm * cover;
            p->tint[i * 3 + 2] -= warm * cover;
        });
    }
}

// Lights the relief from the upper left, multiplies everything out and scales each
// channel to a mean of 200, the white the shading was baked against.
Canvas plan_canvas(const TilePlan &p, double relief) {
    std::vector<double> rgb((size_t)PERIOD * PERIOD * 3);
    double mean[3] = {0, 0, 0};
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            double slope = p.height[at(x - 1, y - 1)] - p.height[at(x + 1, y + 1)];
            double shade = 1 + relief * slope;
            shade = shade < 0.45 ? 0.45 : shade > 1.6 ? 1.6 : shade;
            size_t i = at(x, y);
            for (int k = 0; k < 3; k++) {
                rgb[i * 3 + k] = p.bright[i] * p.tint[i * 3 + k] * shade;
                mean[k] += rgb[i * 3 + k];
            }
        }
    }
    Canvas c;
    canvas_init(&c, SIDE, SIDE, Paint{0, 0, 0, 255});
    double scale[3];
    for (int k = 0; k < 3; k++) scale[k] = 200.0 / (mean[k] / ((double)PERIOD * PERIOD));
    for (int y = 0; y < SIDE; y++) {
        for (int x = 0; x < SIDE; x++) {
            size_t i = at(x - MARGIN, y - MARGIN);
            uint8_t *d = &c.rgba[((size_t)y * SIDE + x) * 4];
            for (int k = 0; k < 3; k++) {
                double v = rgb[i * 3 + k] * scale[k];
                d[k] = (uint8_t)(int)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
            }
        }
    }
    return c;
}

// Visits every texel within r of the segment from (x0, y0) to (x1, y1), wrapping round the
// period, with its coverage (soft one-texel rim) and its place t (0..1) along the segment.
template <class F> void for_capsule(double x0, double y0, double x1, double y1, double r, F f) {
    for_segment_cover(x0, y0, x1, y1, r, [&](int x, int y, double cover, double t) {
        if (cover > 0) f(at(x, y), cover > 1 ? 1.0 : cover, t);
    });
}

// Grass: overlapping blades, each with a little shadow, over darker soil between clumps.
Canvas paint_grass(int variant) {
    uint32_t v = (uint32_t)variant * 7919u; // seed offset of another picture of the kind
    TilePlan p;
    plan_init(&p);
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            size_t i = at(x, y);
            p.bright[i] = 0.66 + 0.10 * tile_fbm(x, y, 4, 3, 11 + v);
            p.height[i] = 2.0 * tile_fbm(x, y, 7, 2, 13 + v);
        }
    }
    Rand rng{0x6A55u ^ v * 0x9E3779B1u};
    for (int k = 0; k < 3600; k++) {
        double x0 = rand01(&rng) * PERIOD, y0 = rand01(&rng) * PERIOD;
        double ang = rand01(&rng) * 2 * PI, len = rand_in(&rng, 7, 17);
        double b = rand_in(&rng, 0.8, 1.12), yellow = rand_in(&rng, -0.03, 0.06);
        double keep = rand01(&rng);
        double clump = 0.5 + 0.5 * tile_fbm(x0, y0, 4, 2, 17 + v);
        if (keep > 0.45 + 0.55 * clump) continue; // thinner between the clumps
        double x1 = x0 + gen_cos(ang) * len, y1 = y0 + gen_sin(ang) * len * 0.8 - 0.3 * len;
        for_capsule(x0 + 1.6, y0 + 1.6, x1 + 1.6, y1 + 1.6, 1.5,
                    [&](size_t i, double cover, double) { p.bright[i] *= 1 - 0.22 * cover; });
        for_capsule(x0, y0, x1, y1, 1.5, [&](size_t i, double cover, double t) {
            double v = b * (0.8 + 0.3 * t);
            p.bright[i] += (v - p.bright[i]) * cover;
            p.tint[i * 3] += (1 + yellow - p.tint[i * 3]) * cover;
            p.tint[i * 3 + 1] += (1.04 - p.tint[i * 3 + 1]) * cover;
            p.tint[i * 3 + 2] += (1 - yellow - p.tint[i * 3 + 2]) * cover;
        });
    }
    return plan_canvas(p, 0.05);
}

// Hard-pack: fine grain and mottling, pressed-in pebbles.
Canvas paint_hardpack(int variant) {
    uint32_t v = (uint32_t)variant * 7919u; // seed offset of another picture of the kind
    TilePlan p;
    plan_init(&p);
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            size_t i = at(x, y);
            p.bright[i] = 1 + 0.10 * tile_fbm(x, y, 7, 2, 21 + v) +
                          0.06 * tile_noise(x, y, 56, 56, 23 + v) +
                          0.05 * tile_noise(x, y, 28, 28, 25 + v);
            p.height[i] = 3.0 * tile_fbm(x, y, 14, 3, 27 + v);
            p.tint[i * 3] = 1 + 0.03 * tile_noise(x, y, 4, 4, 29 + v);
        }
    }
    Rand rng{0x4A3Du ^ v * 0x9E3779B1u};
    scatter_stones(&p, &rng, 90, 1.5, 2.6, 0.9, 0.95, 1.3);
    scatter_stones(&p, &rng, 22, 2.6, 4.5, 0.9, 0.9, 1.35);
    return plan_canvas(p, 0.22);
}

// Loam: soft clods with dark crevices between them and crumbs on top.
Canvas paint_loam(int variant) {
    uint32_t v = (uint32_t)variant * 7919u; // seed offset of another picture of the kind
    TilePlan p;
    plan_init(&p);
    // Clod centres on a jittered grid, so the nearest ones are found among the neighbours.
    const int G = 14, CELL = PERIOD / G;
    std::vector<double> px(G * G), py(G * G);
    Rand rng{0x10A3u ^ v * 0x9E3779B1u};
    for (int k = 0; k < G * G; k++) {
        px[k] = (k % G + rand_in(&rng, 0.1, 0.9)) * CELL;
        py[k] = (k / G + rand_in(&rng, 0.1, 0.9)) * CELL;
    }
    std::vector<double> lift(G * G);
    for (int k = 0; k < G * G; k++) lift[k] = rand_in(&rng, 0.6, 1.2);
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            // Warped, so the clods come out lumpy rather than as cells of a grid.
            double wx = x + 7 * tile_fbm(x, y, 8, 2, 37 + v),
                   wy = y + 7 * tile_fbm(x, y, 8, 2, 39 + v);
            double d1 = 1e9, d2 = 1e9;
            int near = 0;
            int gx = (int)std::floor(wx / CELL), gy = (int)std::floor(wy / CELL);
            for (int j = -2; j <= 2; j++) {
                for (int i = -2; i <= 2; i++) {
                    int cx = gx + i, cy = gy + j;
                    int k = ((cy % G + G) % G) * G + ((cx % G + G) % G);
                    double ox = px[k] + (cx - ((cx % G + G) % G)) * CELL;
                    double oy = py[k] + (cy - ((cy % G + G) % G)) * CELL;
                    double dx = wx + 0.5 - ox, dy = wy + 0.5 - oy;
                    double d = std::sqrt(dx * dx + dy * dy);
                    if (d < d1)
                        d2 = d1, d1 = d, near = k;
                    else if (d < d2)
                        d2 = d;
                }
            }
            double gap = d2 - d1;
            size_t i = at(x, y);
            double w = tile_fbm(x, y, 14, 2, 31 + v);
            // A rounded lump round each centre, cut apart where two lumps meet.
            double lump = 1 - gen_smoothstep(2, 12, d1 + 2 * w);
            p.height[i] = 7.0 * lift[near] * lump * gen_smoothstep(0, 3, gap) +
                          1.2 * tile_fbm(x, y, 28, 2, 33 + v);
            p.bright[i] = 0.8 + 0.22 * gen_smoothstep(0, 4, gap + 2 * w) +
                          0.08 * (lift[near] - 0.9) + 0.06 * tile_noise(x, y, 56, 56, 35 + v);
        }
    }
    scatter_stones(&p, &rng, 70, 1.5, 2.5, 1.2, 1.0, 1.2);
    return plan_canvas(p, 0.2);
}

// Sand: wind ripples with a steep lee side, bending across the tile, and fine grain.
Canvas paint_sand(int variant) {
    uint32_t v = (uint32_t)variant * 7919u; // seed offset of another picture of the kind
    TilePlan p;
    plan_init(&p);
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            size_t i = at(x, y);
            double phase = (9.0 * x + 2.0 * y) / PERIOD + 0.45 * tile_fbm(x, y, 3, 2, 41 + v);
            double f = phase - std::floor(phase);
            double ripple = f < 0.72 ? f / 0.72 : (1 - f) / 0.28;
            ripple = ripple * ripple * (3 - 2 * ripple);
            p.height[i] = 5.0 * ripple + 1.2 * tile_fbm(x, y, 28, 2, 43 + v);
            p.bright[i] = 0.94 + 0.08 * ripple + 0.05 * tile_noise(x, y, 56, 56, 45 + v) +
                          0.04 * tile_fbm(x, y, 7, 2, 47 + v);
        }
    }
    Rand rng{0x5A4Du ^ v * 0x9E3779B1u};
    scatter_stones(&p, &rng, 25, 1.5, 2.2, 0.6, 0.75, 1.15);
    return plan_canvas(p, 0.12);
}

// Ruts: worked loam with two wavy tyre tracks pressed into it, knob prints in rows.
Canvas paint_ruts(int variant) {
    uint32_t v = (uint32_t)variant * 7919u; // seed offset of another picture of the kind
    TilePlan p;
    plan_init(&p);
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            size_t i = at(x, y);
            p.height[i] = 3.0 * tile_fbm(x, y, 8, 3, 51 + v);
            p.bright[i] =
                0.95 + 0.1 * tile_fbm(x, y, 7, 3, 53 + v) + 0.05 * tile_noise(x, y, 56, 56, 55 + v);
        }
    }
    const double lanes[2] = {62, 164}, phases[2] = {0.3, 2.1};
    for (int lane = 0; lane < 2; lane++) {
        for (int y = 0; y < PERIOD; y++) {
            double c = lanes[lane] + 9 * gen_sin(2 * PI * y / PERIOD + phases[lane]);
            for (int x = (int)c - 30; x <= (int)c + 30; x++) {
                double u = (x + 0.5 - c) / 20; // -1 .. 1 across the tyre
                if (std::fabs(u) > 1.5) continue;
                size_t i = at(x, y);
                double dent = std::fabs(u) < 1 ? 0.5 + 0.5 * gen_cos(PI * u) : 0;
                double lip = std::fabs(u) > 0.9
                                 ? 0.5 - 0.5 * gen_cos(PI * (std::fabs(u) - 0.9) / 0.6 * 2)
                                 : 0;
                p.height[i] += -4.0 * dent + 1.5 * lip;
                p.bright[i] *= 1 - 0.06 * dent;
                // Knob prints: rows every 14 texels, alternately two and three knobs.
                int row = (int)std::floor(y / 14.0);
                double ry = y + 0.5 - (row + 0.5) * 14;
                double offsets3[3] = {-0.62, 0, 0.62}, offsets2[2] = {-0.32, 0.32};
                int n = row % 2 ? 2 : 3;
                for (int k = 0; k < n; k++) {
                    double ku = n == 3 ? offsets3[k] : offsets2[k];
                    double dx = (u - ku) * 20, dy = ry;
                    double box = gen_smoothstep(4.5, 3.0, std::fabs(dx)) *
                                 gen_smoothstep(4.0, 2.5, std::fabs(dy));
                    p.height[i] -= 2.2 * box;
                    p.bright[i] *= 1 - 0.05 * box;
                }
            }
        }
    }
    Rand rng{0x7275u ^ v * 0x9E3779B1u};
    scatter_stones(&p, &rng, 50, 1.5, 2.5, 1.1, 0.95, 1.2);
    return plan_canvas(p, 0.2);
}

// Deep sand: churned loose sand, soft lumps and hollows with the rounded furrows of many
// tyres crossing at slight angles, and bright dry crumbs thrown on top.
Canvas paint_deepsand(int variant) {
    uint32_t v = (uint32_t)variant * 7919u; // seed offset of another picture of the kind
    TilePlan p;
    plan_init(&p);
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            size_t i = at(x, y);
            p.height[i] = 4.0 * tile_fbm(x, y, 6, 3, 61 + v);
            p.bright[i] = 0.96 + 0.08 * tile_fbm(x, y, 5, 3, 63 + v) +
                          0.04 * tile_noise(x, y, 56, 56, 65 + v);
        }
    }
    // Furrows run up the tile with a sideways drift that closes over the period, so they
    // join up with the next tile's.
    Rand rng{0x6474u ^ v * 0x9E3779B1u};
    for (int f = 0; f < 9; f++) {
        double base = rand01(&rng) * PERIOD, drift = (int)rand_in(&rng, -1.99, 2) * PERIOD;
        double width = rand_in(&rng, 7, 13), depth = rand_in(&rng, 2.0, 3.5);
        double wob = rand_in(&rng, 0, 2 * PI);
        for (int y = 0; y < PERIOD; y++) {
            double c = base + drift * y / PERIOD + 5 * gen_sin(2 * PI * y / PERIOD + wob);
            for (int x = (int)(c - 2 * width); x <= (int)(c + 2 * width); x++) {
                double u = (x + 0.5 - c) / width;
                if (std::fabs(u) > 1.6) continue;
                double dent = std::fabs(u) < 1 ? 0.5 + 0.5 * gen_cos(PI * u) : 0;
                double lip = std::fabs(u) > 0.8 ? gen_smoothstep(0.8, 1.1, std::fabs(u)) *
                                                      gen_smoothstep(1.6, 1.2, std::fabs(u))
                                                : 0;
                size_t i = at(x, y);
                p.height[i] += -depth * dent + 0.8 * depth * lip;
                p.bright[i] *= 1 - 0.05 * dent + 0.03 * lip;
            }
        }
    }
    scatter_stones(&p, &rng, 70, 1.2, 2.4, 0.8, 1.04, 1.16);
    return plan_canvas(p, 0.16);
}

// The start pad: packed and swept smooth, faint broom streaks across, a few small stones.
Canvas paint_startpad(int variant) {
    uint32_t v = (uint32_t)variant * 7919u; // seed offset of another picture of the kind
    TilePlan p;
    plan_init(&p);
    for (int y = 0; y < PERIOD; y++) {
        for (int x = 0; x < PERIOD; x++) {
            size_t i = at(x, y);
            double streak = tile_noise(x, y, 3, 56, 61 + v) + 0.5 * tile_noise(x, y, 6, 74, 63 + v);
            p.height[i] = 1.2 * streak + 1.0 * tile_fbm(x, y, 7, 2, 65 + v);
            p.bright[i] = 1 + 0.035 * streak + 0.05 * tile_fbm(x, y, 7, 2, 67 + v) +
                          0.035 * tile_noise(x, y, 56, 56, 69 + v);
        }
    }
    Rand rng{0x5947u ^ v * 0x9E3779B1u};
    scatter_stones(&p, &rng, 40, 1.5, 2.2, 0.7, 0.95, 1.2);
    return plan_canvas(p, 0.15);
}

// The ground kinds by the name of their picture under "@ground/".
struct GroundKind {
    const char *name;     // picture "ground/NAME.png"
    Canvas (*paint)(int); // the picture, or another one of the kind for variant > 0
};

const GroundKind kinds[] = {
    {"grass", paint_grass},       {"hardpack", paint_hardpack}, {"loam", paint_loam},
    {"sand", paint_sand},         {"deepsand", paint_deepsand}, {"ruts", paint_ruts},
    {"startpad", paint_startpad},
};

const GroundKind *ground_kind(const char *name) {
    for (const GroundKind &k : kinds)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

void canvas_write(DataOut *out, const std::string &name, const Canvas &c) {
    add_archive_member(out, "ground/" + name + ".png", canvas_png(c, 0));
}

// How much of B a transition tile shows at a tile fraction (fx, fz), 0..1 each: the
// bilinear blend of its corners (1 where a corner shows B), so that two tiles meeting
// along an edge agree on it, pushed about by noise that repeats with the tile so the
// ragged edge runs on into the neighbour.
double transition_share(int mask, int x, int y) {
    double fx = (x - MARGIN + 0.5) / PERIOD, fz = (y - MARGIN + 0.5) / PERIOD;
    fx = fx < 0 ? 0 : fx > 1 ? 1 : fx;
    fz = fz < 0 ? 0 : fz > 1 ? 1 : fz;
    // Corners 1 (+x +z), 2 (-x +z), 4 (+x -z), 8 (-x -z); image x runs along +x, rows along +z.
    double w[4] = {fx * fz, (1 - fx) * fz, fx * (1 - fz), (1 - fx) * (1 - fz)};
    double field = 0;
    for (int k = 0; k < 4; k++)
        if (mask >> k & 1) field += w[k];
    int tx = x - MARGIN, ty = y - MARGIN;
    double ragged = 0.2 * tile_fbm(tx, ty, 4, 3, 91) + 0.04 * tile_noise(tx, ty, 56, 56, 97);
    return gen_smoothstep(0.485, 0.515, field + ragged);
}

} // namespace

void generate_ground(DataOut *out) {
    for (const GroundKind &k : kinds) canvas_write(out, k.name, k.paint(0));
}

void generate_ground_variant(DataOut *out, const char *name, int variant) {
    const GroundKind *k = ground_kind(name);
    if (!k) {
        out->failed = 1;
        return;
    }
    canvas_write(out, std::string(name) + "-alt" + std::to_string(variant), k->paint(variant));
}

void generate_ground_transitions(DataOut *out, const char *a, const char *b) {
    const GroundKind *ka = ground_kind(a), *kb = ground_kind(b);
    if (!ka || !kb) {
        out->failed = 1;
        return;
    }
    Canvas ca = ka->paint(0), cb = kb->paint(0);
    for (int mask = 1; mask < 15; mask++) {
        Canvas c = ca;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                double t = transition_share(mask, x, y);
                size_t i = ((size_t)y * SIDE + x) * 4;
                for (int k = 0; k < 3; k++) {
                    double v = ca.rgba[i + k] + t * (cb.rgba[i + k] - ca.rgba[i + k]);
                    c.rgba[i + k] = (uint8_t)(int)(v + 0.5);
                }
            }
        }
        std::string name = std::string(a) + "-" + b + "-";
        for (int bit = 3; bit >= 0; bit--) name += (mask >> bit & 1) ? '1' : '0';
        canvas_write(out, name, c);
    }
}
