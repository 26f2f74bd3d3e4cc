// The skies of the generated tracks: one colour function of direction per look, sampled
// into the five sky box faces "@PREFIX-n/e/s/w/u.ppm" and the angular environment map
// "@PREFIX-env.ppm": rabbithill's afternoon ("sky", the default every track without its own
// gets), saltdunes' midday ("sky-saltdunes") and ironbowl's night over the stadium
// ("sky/ironbowl").
#include "datagen.h"
#include "datagen_image.h"
#include "datagen_terrain.h"
#include "ironbowl_course.h"
#include "rabbithill_course.h"
#include "saltdunes_course.h"

#include <cmath>

namespace {

const double PI = 3.14159265358979323846;

// What is seen at the horizon all round.
enum SkyHorizon {
    HORIZON_WOODS, // a far wooded ridge and a nearer tree line over fields
    HORIZON_COAST, // the sea in the south, low dunes in the north
    HORIZON_CITY,  // a night: the dark city round a floodlit stadium, no sun
};

// One sky: the sun stands where its track's "sun_vector" points and the fog colour is the
// haze the sky fades into at the horizon, so both match the track's "lighting". A night
// look has no sun; its glow is the floodlit haze low round the horizon.
struct SkyLook {
    const char *prefix; // file names "PREFIX-n.ppm" ...
    const double *sun;  // towards the sun, as in the lighting; null at night
    const double *fog;  // fog colour 0..1, as in the lighting
    double zenith[3];   // the sky overhead
    double warm[3];     // the sun's side of the horizon haze
    double glow[3];     // light scattered round the sun
    double cloud_bias;  // taken off the cloud field: more clear sky
    SkyHorizon horizon; // what stands on the horizon
    double haze_band;   // sine of the height over which the horizon sinks into the fog
};

const SkyLook kLooks[] = {
    {"sky",
     rabbithill_sun,
     rabbithill_fog,
     {58, 104, 182},
     {250, 214, 170},
     {255, 236, 196},
     0.02,
     HORIZON_WOODS,
     0.012},
    // Midday by the sea: a deep clear blue over pale salt haze, a few fair-weather clouds.
    {"sky-saltdunes",
     saltdunes_sun,
     saltdunes_fog,
     {34, 100, 196},
     {250, 240, 214},
     {255, 248, 224},
     0.16,
     HORIZON_COAST,
     0.03},
    // Night over the stadium: near black overhead, the haze glowing from the floodlights.
    {"sky/ironbowl",
     nullptr,
     ironbowl_fog,
     {4, 6, 14},
     {0, 0, 0},
     {52, 48, 50},
     0,
     HORIZON_CITY,
     0},
};
const double kSunDisc[3] = {255, 252, 240};

const int SIDE = 256; // texels per side of every sky image

struct Dir {
    double x, y, z; // unit vector; y up, north is -z, east is +x
};

// e^x for x <= 0 from plain arithmetic, so the bytes never depend on the maths library.
double sky_exp(double x) {
    if (x < -60) return 0;
    double r = x / 1024.0;
    double s = 1 + r * (1 + r * (0.5 + r * (1.0 / 6 + r * (1.0 / 24 + r / 120.0))));
    for (int k = 0; k < 10; k++) s *= s;
    return s;
}

double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void mix_into(double col[3], const double to[3], double t) {
    for (int k = 0; k < 3; k++) col[k] += (to[k] - col[k]) * t;
}

// Sum of noise octaves; octaves finer than the sampling footprint (in noise units per
// sample) fade out instead of aliasing.
double fbm(double x, double z, int octaves, uint32_t seed, double footprint) {
    double sum = 0, amp = 0.5, norm = 0, freq = 1;
    for (int k = 0; k < octaves; k++) {
        double keep = clamp01(1.5 - 2.5 * footprint * freq);
        sum += amp * keep * gen_noise(x * freq + 13.7 * k, z * freq - 7.3 * k, seed + k);
        norm += amp;
        amp *= 0.5;
        freq *= 2.03;
    }
    return sum / norm;
}

Dir sun_dir(const SkyLook &look) {
    const double *s = look.sun;
    double l = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    return Dir{s[0] / l, s[1] / l, s[2] / l};
}

// Cloud thickness at a point of the cloud layer: above about 0 there is cloud, and it
// keeps growing inside the clouds, so their lighting has shape there too.
double cloud_field(double px, double pz, double footprint, double bias) {
    double n = fbm(px * 0.9, pz * 0.9, 6, 4101, footprint * 0.9);
    double big = gen_noise(px * 0.22 + 3.1, pz * 0.22 - 1.7, 4111);
    return n + 0.16 * big - bias;
}

// Height (sine of elevation) of the far wooded ridge and of the nearer tree line at a
// horizontal direction; both are functions on the circle, so they close up all round.
void tree_heights(double qx, double qz, double *far_h, double *near_h) {
    *far_h = 0.05 + 0.03 * fbm(qx * 2.5 + 40, qz * 2.5, 3, 4201, 0) +
             0.004 * gen_noise(qx * 40, qz * 40, 4203);
    double crowns = 1 - std::fabs(gen_noise(qx * 34, qz * 34, 4205));
    double stand = gen_smoothstep(-0.45, -0.2, gen_noise(qx * 5 + 9, qz * 5, 4207));
    double h = 0.032 + 0.018 * fbm(qx * 7, qz * 7 + 20, 2, 4209, 0) + 0.018 * crowns;
    *near_h = h * stand;
}

// Height (sine of elevation) of the low dunes on the land side of the coast, and how far
// the horizon there is land (1) rather than open sea (0), by horizontal direction.
void coast_heights(double qx, double qz, double *dune_h, double *land) {
    *land = gen_smoothstep(0.2, -0.1, qz + 0.08 * gen_noise(qx * 3, qz * 3, 4301));
    *dune_h = *land * (0.03 + 0.025 * fbm(qx * 3 + 7, qz * 3, 3, 4303, 0) +
                       0.006 * gen_noise(qx * 16, qz * 16, 4305));
}

// The sea seen along d below the horizon: darker and bluer close by, a glitter path
// under the sun, the haze at the horizon.
void sea_colour(Dir d, Dir sun, double col[3]) {
    const double kSeaNear[3] = {30, 86, 118}, kSeaFar[3] = {84, 138, 164};
    double far = gen_smoothstep(-0.25, 0, d.y);
    for (int k = 0; k < 3; k++) col[k] = kSeaNear[k] + (kSeaFar[k] - kSeaNear[k]) * far;
    // The sun's glitter: the sky's mirror image of the sun, spread by the waves.
    double c = d.x * sun.x - d.y * sun.y + d.z * sun.z;
    double glitter = 0.9 * sky_exp(-(1 - c) * 30);
    const double kGlitter[3] = {250, 246, 230};
    mix_into(col, kGlitter, clamp01(glitter));
}

// A night look: the zenith overhead, the haze glowing from the floodlights towards the
// horizon, a sprinkle of faint stars, and below the horizon the dark bulk of the city. No
// sun and no lit clouds: the light comes from the towers.
void night_colour(const SkyLook &look, Dir d, double footprint, double out[3]) {
    const double *kNightZenith = look.zenith, *kGlowHaze = look.glow;
    const double kCity[3] = {14, 14, 18};
    double y = d.y, up = y > 0 ? y : 0;
    double col[3];
    double t = gen_smoothstep(0, 0.55, up);
    for (int k = 0; k < 3; k++) col[k] = kGlowHaze[k] + (kNightZenith[k] - kGlowHaze[k]) * t;
    // Stars: lattice cells that hold one, too small to alias away at the faces' footprint.
    if (y > 0.12) {
        double sx = d.x / (y + 0.3) * 90, sz = d.z / (y + 0.3) * 90;
        double star = gen_lattice((int32_t)std::floor(sx), (int32_t)std::floor(sz), 5101);
        if (star > 0.985) {
            double bright = (star - 0.985) / 0.015 * gen_smoothstep(0.12, 0.35, y);
            const double kStar[3] = {200, 205, 220};
            mix_into(col, kStar, clamp01(bright) * clamp01(0.9 - footprint * 20));
        }
    }
    // The city round the stadium: dark roofs with a few lit windows below the horizon.
    if (y < 0.02) {
        double hor = std::sqrt(d.x * d.x + d.z * d.z);
        double qx = hor > 1e-9 ? d.x / hor : 1, qz = hor > 1e-9 ? d.z / hor : 0;
        double roofs = 0.012 + 0.01 * gen_noise(qx * 30, qz * 30, 5103);
        double city = gen_smoothstep(roofs + 0.003, roofs - 0.003, y);
        mix_into(col, kCity, city);
        double lit =
            gen_lattice((int32_t)std::floor(qx * 400 + 1000), (int32_t)std::floor(y * 900), 5107);
        if (lit > 0.96 && y < roofs - 0.004) {
            const double kWindow[3] = {120, 100, 60};
            mix_into(col, kWindow, 0.5 * city);
        }
    }
    for (int k = 0; k < 3; k++) out[k] = col[k] < 0 ? 0 : col[k] > 255 ? 255 : col[k];
}

// The colour of the sky seen along d (unit vector), channels 0..255.
void sky_colour(const SkyLook &look, Dir d, double footprint, double out[3]) {
    if (look.horizon == HORIZON_CITY) {
        night_colour(look, d, footprint, out);
        return;
    }
    const Dir sun = sun_dir(look);
    const double kFog[3] = {look.fog[0] * 255, look.fog[1] * 255, look.fog[2] * 255};
    const double *kZenith = look.zenith, *kGlow = look.glow;
    double hor = std::sqrt(d.x * d.x + d.z * d.z);
    double qx = hor > 1e-9 ? d.x / hor : 1, qz = hor > 1e-9 ? d.z / hor : 0;
    double sh = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    double toward_sun = (qx * sun.x + qz * sun.z) / sh; // cosine of the azimuth difference
    double c = d.x * sun.x + d.y * sun.y + d.z * sun.z;
    double col[3];
    double y = d.y;
    // Haze at the horizon to deep blue overhead, warmer on the sun's side.
    double up = y > 0 ? y : 0;
    double t = std::sqrt(up);
    t = t * (1.6 - 0.6 * t);
    for (int k = 0; k < 3; k++) col[k] = kFog[k] + (kZenith[k] - kFog[k]) * t;
    double warm = 0.5 + 0.5 * toward_sun;
    warm = warm * warm * (1 - t) * (1 - t) * 0.35;
    mix_into(col, look.warm, warm);
    // Below the horizon: hazy fields, or the sea and the beach, fading into the fog colour
    // at the horizon.
    double land = 1, dune_h = 0;
    if (look.horizon == HORIZON_COAST) coast_heights(qx, qz, &dune_h, &land);
    if (y < 0) {
        const double kField[3] = {96, 108, 70}, kBeach[3] = {206, 190, 150};
        if (look.horizon == HORIZON_WOODS) {
            mix_into(col, kField, gen_smoothstep(0, -0.1, y) * 0.9);
        } else {
            double sea[3], below[3] = {kBeach[0], kBeach[1], kBeach[2]};
            sea_colour(d, sun, sea);
            mix_into(below, sea, 1 - land);
            mix_into(col, below, gen_smoothstep(0, -0.06, y) * 0.92);
        }
    }
    // Light scattered round the sun: a broad warm halo and a tighter glow.
    double a = 1 - c;
    double halo = 0.22 * sky_exp(-a * 5) + 0.45 * sky_exp(-a * 45) + 0.9 * sky_exp(-a * 700);
    mix_into(col, kGlow, clamp01(halo));
    double haze_here[3] = {col[0], col[1], col[2]};
    // Soft clouds on a flat layer overhead, lit from the sun's side, thinning near the
    // horizon and leaving the sun itself clear.
    if (y > 0.015) {
        double lift = y + 0.09;
        double px = d.x / lift * 1.8, pz = d.z / lift * 1.8;
        double fp = footprint * 1.8 / (lift * lift);
        double field = cloud_field(px, pz, fp, look.cloud_bias);
        double dens = gen_smoothstep(0.02, 0.38, field);
        dens *= gen_smoothstep(0.015, 0.16, y) * gen_smoothstep(0.004, 0.03, a);
        if (dens > 0) {
            // Lit where the cloud thins towards the sun, shaded where it thickens.
            double sx = sun.x / sh * 0.12, sz = sun.z / sh * 0.12;
            double toward = field - cloud_field(px + sx, pz + sz, fp, look.cloud_bias);
            double lit = clamp01(0.7 + 3.0 * toward - 0.5 * gen_smoothstep(0.3, 0.7, field));
            const double kShade[3] = {166, 170, 188};
            const double kLit[3] = {255, 248, 234};
            double cloud[3] = {kShade[0], kShade[1], kShade[2]};
            mix_into(cloud, kLit, lit);
            // Edges near the sun shine through; low clouds sink into the haze.
            mix_into(cloud, kGlow, clamp01(halo * 0.8) * (1 - dens * 0.5));
            mix_into(cloud, haze_here, 0.55 * (1 - gen_smoothstep(0.015, 0.3, y)));
            mix_into(col, cloud, dens * 0.92);
        }
    }
    // Two wooded horizons: a far ridge deep in the haze and a nearer tree line, both
    // melting into mist at their feet.
    if (look.horizon == HORIZON_WOODS && y < 0.12 && y > -0.06) {
        double far_h, near_h;
        tree_heights(qx, qz, &far_h, &near_h);
        const double kWood[3] = {38, 62, 44};
        double edge = 0.0035 + footprint * 0.5;
        double far_a = gen_smoothstep(far_h + edge, far_h - edge, y);
        double near_a = gen_smoothstep(near_h + edge, near_h - edge, y) *
                        gen_smoothstep(0.002, 0.008, near_h); // none in the gaps
        double mist = gen_smoothstep(0.012, -0.004, y);
        double horizon_haze[3] = {haze_here[0], haze_here[1], haze_here[2]};
        mix_into(horizon_haze, kFog, 0.5);
        double feet = gen_smoothstep(0.0, -0.05, y); // fields take over below the trees
        double far_col[3] = {kWood[0], kWood[1], kWood[2]};
        mix_into(far_col, horizon_haze, 0.6);
        mix_into(far_col, kFog, mist);
        mix_into(col, far_col, far_a * (1 - feet));
        double near_col[3] = {kWood[0], kWood[1], kWood[2]};
        double shade = 0.42 + 0.1 * (gen_noise(qx * 90, qz * 90 + y * 600, 4211));
        mix_into(near_col, horizon_haze, shade);
        mix_into(near_col, kFog, mist);
        mix_into(col, near_col, near_a * (1 - feet));
    }
    // Low sand dunes on the land side of the coast, rising out of the haze.
    if (look.horizon == HORIZON_COAST && y < 0.08 && y > -0.03 && land > 0) {
        const double kDune[3] = {192, 180, 136};
        double edge = 0.002 + footprint * 0.5;
        double cover =
            gen_smoothstep(dune_h + edge, dune_h - edge, y) * gen_smoothstep(0.004, 0.01, dune_h);
        double dune[3] = {kDune[0], kDune[1], kDune[2]};
        mix_into(dune, kFog, 0.35 + 0.3 * gen_smoothstep(0, dune_h + 1e-3, y));
        mix_into(col, dune, cover * gen_smoothstep(-0.03, 0.0, y));
    }
    // Right at the horizon everything sinks into the fog the far ground fades into.
    mix_into(col, kFog, gen_smoothstep(look.haze_band, 0.0, std::fabs(y)));
    // The sun's disc, bright enough in every channel for its flare.
    mix_into(col, kSunDisc, gen_smoothstep(4.8e-4, 3.0e-4, a));
    for (int k = 0; k < 3; k++) out[k] = col[k] < 0 ? 0 : col[k] > 255 ? 255 : col[k];
}

// The direction of a point of a sky box face, as the scene renderer maps its image: fa
// runs from the face's left (-1) to its right (+1) and fb from its top (-1) to its bottom
// (+1), seen from inside; the up face has north at its top and east on its left.
Dir face_dir(int face, double fa, double fb) {
    double x, y, z;
    if (face == 0) { // north: right is east
        x = fa, y = -fb, z = -1;
    } else if (face == 1) { // east: right is south
        x = 1, y = -fb, z = fa;
    } else if (face == 2) { // south: right is west
        x = -fa, y = -fb, z = 1;
    } else if (face == 3) { // west: right is north
        x = -1, y = -fb, z = -fa;
    } else { // up: north at the top, east on the left
        x = -fa, y = 1, z = fb;
    }
    double l = std::sqrt(x * x + y * y + z * z);
    return Dir{x / l, y / l, z / l};
}

uint8_t to_byte(double v) {
    return (uint8_t)(int)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

// Averages 2 x 2 samples per texel, so the tree tops and the sun's rim stay smooth.
void put_texel(Canvas *c, int col, int row, const double sum[3]) {
    uint8_t *p = &c->rgba[((size_t)row * SIDE + col) * 4];
    for (int k = 0; k < 3; k++) p[k] = to_byte(sum[k] * 0.25);
    p[3] = 255;
}

void make_face(const SkyLook &look, int face, Canvas *c) {
    canvas_init(c, SIDE, SIDE, Paint{0, 0, 0, 255});
    // Texture coordinates 1/128 .. 127/128 span the face, so one texel covers 128/126 of
    // a 1/128 step of the face coordinate.
    const double texel_face = 2.0 / SIDE * 128.0 / 126.0;
    for (int row = 0; row < SIDE; row++) {
        for (int col = 0; col < SIDE; col++) {
            double sum[3] = {0, 0, 0};
            for (int s = 0; s < 4; s++) {
                double u = (col + 0.25 + 0.5 * (s & 1)) / SIDE;
                double v = (row + 0.25 + 0.5 * (s >> 1)) / SIDE;
                double fa = (u - 1.0 / 128) * 128.0 / 126.0 * 2 - 1;
                double fb = (v - 1.0 / 128) * 128.0 / 126.0 * 2 - 1;
                Dir d = face_dir(face, fa, fb);
                double rgb[3];
                double foot = texel_face / (1 + fa * fa + fb * fb);
                sky_colour(look, d, foot, rgb);
                for (int k = 0; k < 3; k++) sum[k] += rgb[k];
            }
            put_texel(c, col, row, sum);
        }
    }
}

// The angular map the "env" program reads: texture point 0.5 + q * angle / (2 pi), q the
// unit horizontal direction (east right, south down) and angle the angle from the zenith;
// the horizon lies at radius 1/4 and the nadir on the circle of radius 1/2.
void make_env(const SkyLook &look, Canvas *c) {
    canvas_init(c, SIDE, SIDE, Paint{0, 0, 0, 255});
    // Noise detail as fine as the faces', so reflections show the same clouds.
    const double foot = 2.0 / SIDE;
    for (int row = 0; row < SIDE; row++) {
        for (int col = 0; col < SIDE; col++) {
            double sum[3] = {0, 0, 0};
            for (int s = 0; s < 4; s++) {
                double ex = (col + 0.25 + 0.5 * (s & 1)) / SIDE - 0.5;
                double ez = (row + 0.25 + 0.5 * (s >> 1)) / SIDE - 0.5;
                double r = std::sqrt(ex * ex + ez * ez);
                double angle = 2 * PI * r;
                if (angle > PI) angle = PI;
                double sn = gen_sin(angle), cs = gen_cos(angle);
                Dir d = r > 1e-12 ? Dir{sn * ex / r, cs, sn * ez / r} : Dir{0, 1, 0};
                double rgb[3];
                sky_colour(look, d, foot, rgb);
                for (int k = 0; k < 3; k++) sum[k] += rgb[k];
            }
            put_texel(c, col, row, sum);
        }
    }
}

// The archive holds the images gzip-compressed ("name.ppm.gz"); "@name.ppm" finds them.
void add_ppm(DataOut *out, const std::string &name, const Canvas &c) {
    std::vector<uint8_t> ppm = canvas_ppm(c);
    add_archive_member(out, name + ".gz", gzip_bytes(ppm.data(), ppm.size()));
}

} // namespace

void generate_sky(DataOut *out) {
    static const char *faces[5] = {"-n.ppm", "-e.ppm", "-s.ppm", "-w.ppm", "-u.ppm"};
    Canvas c;
    for (const SkyLook &look : kLooks) {
        for (int face = 0; face < 5; face++) {
            make_face(look, face, &c);
            add_ppm(out, std::string(look.prefix) + faces[face], c);
        }
        make_env(look, &c);
        add_ppm(out, std::string(look.prefix) + "-env.ppm", c);
    }
}
