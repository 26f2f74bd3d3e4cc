// The generated pictures read back from the game folder: ground tiles (brightness and
// seams), the sky box (edges, sun, horizon, environment map), the roost sprite and the
// title; and the contact sheet of them all, written into the build folder for a look.
#include "data/vfile.h"
#include "fake_gl.h"
#include "image/image.h"
#include "render/gl_api.h"
#include "render/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The installation folder is the generated game folder; the home folder is an empty
// temporary folder, so nothing of the user's is read.
void point_at_game_folder() {
    static std::string home;
    if (home.empty()) {
        char tmpl[] = "/tmp/sk_pictures_test_XXXXXX";
        home = mkdtemp(tmpl);
        atexit([] { rmdir(home.c_str()); });
    }
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
}

// Reads an "@" image once and keeps it for the rest of the run; null when unreadable.
const Image *picture(const std::string &path) {
    // Freed at exit, so the leak checker sees every picture returned.
    static struct Cache : std::map<std::string, Image> {
        ~Cache() {
            for (auto &row : *this) image_free(&row.second);
        }
    } cache;
    auto found = cache.find(path);
    if (found != cache.end()) return found->second.pixels ? &found->second : nullptr;
    point_at_game_folder();
    Image img;
    image_init(&img);
    VFile *vf = vfile_open(path.c_str(), "rb");
    if (vf) {
        int is_ppm = path.size() > 4 && path.compare(path.size() - 4, 4, ".ppm") == 0;
        if (!(is_ppm ? read_ppm(vf, &img) : read_png_rgb(vf, &img))) image_free(&img);
        vfile_close(vf);
    }
    cache[path] = img;
    return img.pixels ? &cache[path] : nullptr;
}

int texel(const Image *img, int x, int y, int k) {
    return img->pixels[((size_t)y * img->width + x) * img->components + k];
}

const char *const kTiles[] = {
    "@ground/grass.png",    "@ground/hardpack.png",   "@ground/loam.png",
    "@ground/sand.png",     "@ground/ruts.png",       "@ground/startpad.png",
    "@ground/deepsand.png", "@ground/grass-alt1.png", "@ground/loam-alt1.png"};
const char *const kFaces[] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};
// Saltdunes' own sky, which its "lighting" names.
const char *const kSaltdunesFaces[] = {"@sky-saltdunes-n.ppm", "@sky-saltdunes-e.ppm",
                                       "@sky-saltdunes-s.ppm", "@sky-saltdunes-w.ppm",
                                       "@sky-saltdunes-u.ppm"};
// Ironbowl's night sky, which its "lighting" names.
const char *const kNightFaces[] = {"@sky/ironbowl-n.ppm", "@sky/ironbowl-e.ppm",
                                   "@sky/ironbowl-s.ppm", "@sky/ironbowl-w.ppm",
                                   "@sky/ironbowl-u.ppm"};

TEST(GeneratedPictures, EveryImageReadsWithItsSizeAndDepth) {
    struct Case {
        const char *path;
        int width, height, components, max_alpha;
    };
    std::vector<Case> cases;
    for (const char *t : kTiles) cases.push_back({t, 256, 256, 3, 0});
    for (const char *f : kFaces) cases.push_back({f, 256, 256, 3, 0});
    for (const char *f : kSaltdunesFaces) cases.push_back({f, 256, 256, 3, 0});
    for (const char *f : kNightFaces) cases.push_back({f, 256, 256, 3, 0});
    cases.push_back({"@sky-env.ppm", 256, 256, 3, 0});
    cases.push_back({"@sky-saltdunes-env.ppm", 256, 256, 3, 0});
    cases.push_back({"@sky/ironbowl-env.ppm", 256, 256, 3, 0});
    cases.push_back({"@roost.png", 64, 64, 4, 1});
    cases.push_back({"@title.ppm", 1024, 512, 3, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Image *img = picture(c.path);
        ASSERT_NE(img, nullptr) << image_error();
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
        EXPECT_EQ(img->components, c.components);
        EXPECT_EQ(img->mip_max_alpha, c.max_alpha);
    }
}

// The texture manager (over recording GL fakes) takes every picture as the game asks for
// it, without a word on the console: no size or format complaints.
TEST(GeneratedPictures, EveryTextureLoadsWithoutConsoleLines) {
    point_at_game_folder();
    fake_gl_reset();
    ASSERT_EQ(gl_load(fake_gl_lookup), 1);
    texture_manager_reset();
    static std::vector<std::string> lines;
    lines.clear();
    g_texture_hooks = TextureHooks();
    g_texture_hooks.post = [](const char *text) { lines.push_back(text); };
    g_texture_hooks.debug_level = 1;
    std::vector<std::string> paths(std::begin(kTiles), std::end(kTiles));
    paths.insert(paths.end(), std::begin(kFaces), std::end(kFaces));
    paths.insert(paths.end(), std::begin(kSaltdunesFaces), std::end(kSaltdunesFaces));
    paths.insert(paths.end(), std::begin(kNightFaces), std::end(kNightFaces));
    for (const char *p : {"@sky-env.ppm", "@sky-saltdunes-env.ppm", "@sky/ironbowl-env.ppm",
                          "@roost.png", "!@title.ppm"})
        paths.push_back(p);
    for (const std::string &p : paths) EXPECT_NE(texture_load(p.c_str()), 0u) << p;
    for (const std::string &line : lines) ADD_FAILURE() << line;
    texture_manager_reset();
    g_texture_hooks = TextureHooks();
}

// ---- ground tiles ----

// The terrain composer uses image texels 16 .. 239, one period of the pattern.
const int kCrop0 = 16, kCrop1 = 240;

// Mean absolute difference between two columns (or rows, with by_rows) of the crop.
double line_difference(const Image *img, int a, int b, int by_rows) {
    double sum = 0;
    int n = 0;
    for (int i = kCrop0; i < kCrop1; i++) {
        for (int k = 0; k < 3; k++, n++) {
            int va = by_rows ? texel(img, i, a, k) : texel(img, a, i, k);
            int vb = by_rows ? texel(img, i, b, k) : texel(img, b, i, k);
            sum += std::abs(va - vb);
        }
    }
    return sum / n;
}

TEST(GroundTiles, ChannelMeansNearTheShadingWhite) {
    for (const char *t : kTiles) {
        SCOPED_TRACE(t);
        const Image *img = picture(t);
        ASSERT_NE(img, nullptr);
        for (int k = 0; k < 3; k++) {
            double sum = 0;
            for (int y = kCrop0; y < kCrop1; y++)
                for (int x = kCrop0; x < kCrop1; x++) sum += texel(img, x, y, k);
            double mean = sum / ((kCrop1 - kCrop0) * (kCrop1 - kCrop0));
            EXPECT_GE(mean, 185) << "channel " << k;
            EXPECT_LE(mean, 215) << "channel " << k;
        }
    }
}

// Where one tile's crop meets the next, the step is no bigger than between neighbouring
// texels inside; the tile carries some detail (not a flat grey).
TEST(GroundTiles, SeamsNoRougherThanTheInside) {
    for (const char *t : kTiles) {
        SCOPED_TRACE(t);
        const Image *img = picture(t);
        ASSERT_NE(img, nullptr);
        for (int by_rows = 0; by_rows < 2; by_rows++) {
            std::vector<double> inner;
            for (int a = kCrop0; a + 1 < kCrop1; a++)
                inner.push_back(line_difference(img, a, a + 1, by_rows));
            double largest = *std::max_element(inner.begin(), inner.end());
            double seam = line_difference(img, kCrop1 - 1, kCrop0, by_rows);
            EXPECT_LE(seam, largest) << (by_rows ? "rows" : "columns");
            std::sort(inner.begin(), inner.end());
            EXPECT_LE(seam, inner[inner.size() * 19 / 20]) << (by_rows ? "rows" : "columns");
            EXPECT_GE(inner[inner.size() / 2], 1.0) << "no detail";
            // Beyond the crop the pattern carries on, so filtering across the edge is smooth.
            EXPECT_EQ(line_difference(img, kCrop0 - 1, kCrop1 - 1, by_rows), 0);
        }
    }
}

// Mean absolute difference of two images over a square of the crop.
double patch_difference(const Image *a, const Image *b, int x0, int y0, int side) {
    double sum = 0;
    for (int y = y0; y < y0 + side; y++)
        for (int x = x0; x < x0 + side; x++)
            for (int k = 0; k < 3; k++) sum += std::abs(texel(a, x, y, k) - texel(b, x, y, k));
    return sum / (3.0 * side * side);
}

// Another picture of a ground is not the same picture, but looks like it: its texels
// differ from the first's about as two distant parts of the first differ from each other.
TEST(GroundTiles, OtherPicturesDifferButAlike) {
    const char *const pairs[][2] = {{"@ground/grass.png", "@ground/grass-alt1.png"},
                                    {"@ground/loam.png", "@ground/loam-alt1.png"}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair[1]);
        const Image *a = picture(pair[0]), *b = picture(pair[1]);
        ASSERT_TRUE(a && b);
        double across = patch_difference(a, b, kCrop0, kCrop0, kCrop1 - kCrop0);
        // The first picture against itself shifted by half a period.
        double within = 0;
        int half = (kCrop1 - kCrop0) / 2;
        for (int y = kCrop0; y < kCrop0 + half; y++)
            for (int x = kCrop0; x < kCrop0 + half; x++)
                for (int k = 0; k < 3; k++)
                    within += std::abs(texel(a, x, y, k) - texel(a, x + half, y + half, k));
        within /= 3.0 * half * half;
        EXPECT_GT(across, 0.5 * within);
        EXPECT_LT(across, 1.5 * within);
    }
}

// Rabbithill's transition tiles "A-B-dddd": near each corner of the crop the tile shows
// the very texels of the ground that corner should show (B for the corners in the mask:
// 1 towards +x +z, the crop's bottom right; 2 bottom left; 4 top right; 8 top left), and
// two tiles side by side whose shared corners agree meet without a step at their seam.
TEST(GroundTiles, TransitionCornersShowTheirGrounds) {
    const char *const pairs[][2] = {
        {"grass", "loam"}, {"grass", "hardpack"}, {"grass", "sand"}, {"loam", "ruts"}};
    const int side = 24; // texels of a corner's patch
    const int corner_x[4] = {kCrop1 - side, kCrop0, kCrop1 - side, kCrop0};
    const int corner_y[4] = {kCrop1 - side, kCrop1 - side, kCrop0, kCrop0};
    auto name = [](const char *a, const char *b, int mask) {
        char n[80];
        snprintf(n, sizeof n, "@ground/%s-%s-%d%d%d%d.png", a, b, mask >> 3 & 1, mask >> 2 & 1,
                 mask >> 1 & 1, mask & 1);
        return std::string(n);
    };
    for (const auto &pair : pairs) {
        const Image *a = picture(std::string("@ground/") + pair[0] + ".png");
        const Image *b = picture(std::string("@ground/") + pair[1] + ".png");
        ASSERT_TRUE(a && b) << pair[0] << " " << pair[1];
        for (int mask = 1; mask < 15; mask++) {
            std::string path = name(pair[0], pair[1], mask);
            SCOPED_TRACE(path);
            const Image *t = picture(path);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(t->width, 256);
            ASSERT_EQ(t->height, 256);
            for (int c = 0; c < 4; c++) {
                const Image *want = (mask >> c & 1) ? b : a, *other = (mask >> c & 1) ? a : b;
                double near = patch_difference(t, want, corner_x[c], corner_y[c], side);
                double far = patch_difference(t, other, corner_x[c], corner_y[c], side);
                EXPECT_LT(near, 1.0) << "corner " << (1 << c);
                EXPECT_GT(far, 5 * near + 2) << "corner " << (1 << c);
            }
            // Its +x neighbour shows B on its -x corners (2, 8) where this one's +x corners
            // (1, 4) do, and the same elsewhere: the seam between them is no rougher than
            // the texels inside.
            int right = ((mask & 1) << 1) | ((mask & 4) << 1) | (mask & 1) | (mask & 4);
            if (right == 0 || right == 15) continue;
            const Image *r = picture(name(pair[0], pair[1], right));
            ASSERT_NE(r, nullptr);
            double seam = 0, inside = 0;
            for (int y = kCrop0; y < kCrop1; y++)
                for (int k = 0; k < 3; k++) {
                    seam += std::abs(texel(t, kCrop1 - 1, y, k) - texel(r, kCrop0, y, k));
                    inside += std::abs(texel(t, kCrop1 - 2, y, k) - texel(t, kCrop1 - 1, y, k));
                }
            EXPECT_LE(seam, 1.5 * inside + 3 * (kCrop1 - kCrop0)) << "beside " << right;
        }
    }
}

// Far ground shimmers when the detail is finer than a few texels: neighbouring texels
// must differ clearly less than texels three apart (white noise would make them equal).
TEST(GroundTiles, NoDetailFinerThanThreeTexels) {
    for (const char *t : kTiles) {
        SCOPED_TRACE(t);
        const Image *img = picture(t);
        ASSERT_NE(img, nullptr);
        double step[4] = {0, 0, 0, 0}; // summed differences at distances 1, 2, 3
        for (int y = kCrop0; y < kCrop1; y++)
            for (int x = kCrop0; x + 3 < kCrop1; x++)
                for (int d = 1; d <= 3; d++)
                    for (int k = 0; k < 3; k++)
                        step[d] += std::abs(texel(img, x, y, k) - texel(img, x + d, y, k)) +
                                   std::abs(texel(img, y, x, k) - texel(img, y, x + d, k));
        EXPECT_LT(step[1], 0.6 * step[3]);
    }
}

// ---- sky ----

struct V3 {
    double x, y, z; // y up, north is -z, east is +x
};

V3 v3_scale(V3 a, double s) {
    return V3{a.x * s, a.y * s, a.z * s};
}
double v3_dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 v3_norm(V3 a) {
    return v3_scale(a, 1 / std::sqrt(v3_dot(a, a)));
}

// The sky box as the scene renderer draws it, seen from inside: each face's corners
// top-left, top-right and bottom-left (the up face has north at its top, east on its
// left); texture coordinates 1/128 .. 127/128 span the face.
struct Face {
    V3 tl, tr, bl; // corners on the cube of half-size 1 round the eye
};
const Face kBox[5] = {
    {{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}}, // north, z = -1
    {{1, 1, -1}, {1, 1, 1}, {1, -1, -1}},    // east, x = +1
    {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}},     // south, z = +1
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}},  // west, x = -1
    {{1, 1, -1}, {-1, 1, -1}, {1, 1, 1}},    // up, y = +1
};

V3 face_normal(int f) {
    const Face &q = kBox[f];
    return V3{(q.tr.x + q.bl.x) / 2, (q.tr.y + q.bl.y) / 2, (q.tr.z + q.bl.z) / 2};
}

// Texture coordinates where the ray d meets the plane of face f.
void face_st(int f, V3 d, double *s, double *t) {
    const Face &q = kBox[f];
    V3 n = face_normal(f);
    V3 p = v3_scale(d, 1 / v3_dot(d, n));
    V3 right = {q.tr.x - q.tl.x, q.tr.y - q.tl.y, q.tr.z - q.tl.z};
    V3 down = {q.bl.x - q.tl.x, q.bl.y - q.tl.y, q.bl.z - q.tl.z};
    V3 rel = {p.x - q.tl.x, p.y - q.tl.y, p.z - q.tl.z};
    double a = v3_dot(rel, right) / v3_dot(right, right); // 0 .. 1 across
    double b = v3_dot(rel, down) / v3_dot(down, down);    // 0 .. 1 down
    *s = 1.0 / 128 + a * 126.0 / 128;
    *t = 1.0 / 128 + b * 126.0 / 128;
}

// GL_LINEAR filtering with the edges clamped.
void sample(const Image *img, double s, double t, double out[3]) {
    double x = s * img->width - 0.5, y = t * img->height - 0.5;
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    double fx = x - x0, fy = y - y0;
    auto cl = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
    int xa = cl(x0, img->width), xb = cl(x0 + 1, img->width);
    int ya = cl(y0, img->height), yb = cl(y0 + 1, img->height);
    for (int k = 0; k < 3; k++) {
        double top = texel(img, xa, ya, k) * (1 - fx) + texel(img, xb, ya, k) * fx;
        double bottom = texel(img, xa, yb, k) * (1 - fx) + texel(img, xb, yb, k) * fx;
        out[k] = top * (1 - fy) + bottom * fy;
    }
}

// The face a ray meets (the cube's bottom is not drawn: -1).
int face_of(V3 d) {
    int best = -1;
    double most = 0;
    for (int f = 0; f < 5; f++) {
        double c = v3_dot(d, face_normal(f));
        if (c > most) most = c, best = f;
    }
    return most + 1e-12 >= -d.y ? best : -1;
}

// The sky box's colour along d; 0 when d meets the open bottom.
int sky_along(V3 d, double out[3], const char *const *faces = kFaces) {
    int f = face_of(d);
    if (f < 0) return 0;
    const Image *img = picture(faces[f]);
    if (!img) return 0;
    double s, t;
    face_st(f, d, &s, &t);
    sample(img, s, t, out);
    return 1;
}

TEST(SkyBox, AdjacentFacesAgreeAlongTheirEdges) {
    for (const char *f : kFaces) ASSERT_NE(picture(f), nullptr) << f;
    // Each shared edge runs between two cube corners; both faces are sampled there.
    struct Edge {
        int a, b;    // the two faces
        V3 from, to; // the cube corners at its ends
    };
    const Edge edges[] = {
        {0, 1, {1, -1, -1}, {1, 1, -1}}, {1, 2, {1, -1, 1}, {1, 1, 1}},
        {2, 3, {-1, -1, 1}, {-1, 1, 1}}, {3, 0, {-1, -1, -1}, {-1, 1, -1}},
        {4, 0, {-1, 1, -1}, {1, 1, -1}}, {4, 1, {1, 1, -1}, {1, 1, 1}},
        {4, 2, {-1, 1, 1}, {1, 1, 1}},   {4, 3, {-1, 1, -1}, {-1, 1, 1}},
    };
    double worst = 0;
    for (const Edge &e : edges) {
        for (int i = 0; i <= 256; i++) {
            double u = i / 256.0;
            V3 d = {e.from.x + (e.to.x - e.from.x) * u, e.from.y + (e.to.y - e.from.y) * u,
                    e.from.z + (e.to.z - e.from.z) * u};
            double ca[3], cb[3], s, t;
            face_st(e.a, d, &s, &t);
            sample(picture(kFaces[e.a]), s, t, ca);
            face_st(e.b, d, &s, &t);
            sample(picture(kFaces[e.b]), s, t, cb);
            for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(ca[k] - cb[k]));
        }
    }
    EXPECT_LE(worst, 6.0);
}

// A track's "lighting": the sun's direction and the fog colour its sky must meet.
struct Lighting {
    V3 sun = {0, 0, 0};           // unit vector towards the sun; zero when not read
    double fog[3] = {-1, -1, -1}; // 0..255 per channel; -1 when not read
};

Lighting track_lighting(const std::string &track) {
    Lighting l;
    FILE *f = fopen((std::string(SK_GAME_DIR) + "/" + track + "/lighting").c_str(), "r");
    if (!f) return l;
    char line[512];
    float a, b, c, density;
    while (fgets(line, sizeof line, f)) {
        if (sscanf(line, "sun_vector [ %f %f %f ]", &a, &b, &c) == 3) l.sun = v3_norm(V3{a, b, c});
        if (sscanf(line, "fog [ %f %f %f ] %f", &a, &b, &c, &density) == 4)
            l.fog[0] = a * 255, l.fog[1] = b * 255, l.fog[2] = c * 255;
    }
    fclose(f);
    return l;
}

// The sun in the sky is bright enough for its flare, glows, and the horizon meets the fog.
void sky_matches_lighting(const Lighting &light, const char *const *faces) {
    ASSERT_GT(v3_dot(light.sun, light.sun), 0.5) << "no sun_vector in the lighting";
    ASSERT_GE(light.fog[0], 0) << "no fog in the lighting";
    double c[3];
    ASSERT_TRUE(sky_along(light.sun, c, faces));
    for (int k = 0; k < 3; k++) EXPECT_GT(c[k], 223) << "channel " << k;
    // The glow: a ring 4 degrees round the sun outshines the sky at the sun's height on
    // the far side, clouds and all.
    V3 side = v3_norm(V3{-light.sun.z, 0, light.sun.x});
    V3 lift = {side.y * light.sun.z - side.z * light.sun.y,
               side.z * light.sun.x - side.x * light.sun.z,
               side.x * light.sun.y - side.y * light.sun.x};
    double ring = 0, far_side = 0;
    for (int i = 0; i < 16; i++) {
        double a = 2 * M_PI * i / 16, r = std::tan(4 * M_PI / 180);
        V3 d = {light.sun.x + r * (std::cos(a) * side.x + std::sin(a) * lift.x),
                light.sun.y + r * (std::cos(a) * side.y + std::sin(a) * lift.y),
                light.sun.z + r * (std::cos(a) * side.z + std::sin(a) * lift.z)};
        double g[3], o[3];
        ASSERT_TRUE(sky_along(v3_norm(d), g, faces));
        double az = std::atan2(light.sun.z, light.sun.x) + M_PI * (0.5 + i / 16.0);
        double h = std::sqrt(1 - light.sun.y * light.sun.y);
        ASSERT_TRUE(sky_along(V3{h * std::cos(az), light.sun.y, h * std::sin(az)}, o, faces));
        ring += (g[0] + g[1] + g[2]) / 48, far_side += (o[0] + o[1] + o[2]) / 48;
    }
    EXPECT_GT(ring, far_side + 40);
    // All round the horizon the haze has the fog's colour.
    for (int i = 0; i < 32; i++) {
        double a = 2 * M_PI * i / 32;
        double h[3];
        ASSERT_TRUE(sky_along(V3{std::cos(a), 0, std::sin(a)}, h, faces));
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(h[k], light.fog[k], 12) << "azimuth " << i << " channel " << k;
    }
}

// Each track's sky against its "lighting": rabbithill's (the default faces) and saltdunes'.
TEST(SkyBox, SunBrightForItsFlareAndHorizonInTheFog) {
    struct Case {
        const char *track;
        const char *const *faces;
    } cases[] = {{"rabbithill", kFaces}, {"saltdunes", kSaltdunesFaces}};
    for (const Case &sky : cases) {
        SCOPED_TRACE(sky.track);
        sky_matches_lighting(track_lighting(sky.track), sky.faces);
    }
}

// The environment map's direction at texture point (s, t): zenith in the middle, the
// horizon on the circle of radius 1/4, east to the right and south down.
V3 env_direction(double s, double t) {
    double ex = s - 0.5, ez = t - 0.5, r = std::sqrt(ex * ex + ez * ez);
    if (r < 1e-12) return V3{0, 1, 0};
    double angle = 2 * M_PI * r;
    return V3{std::sin(angle) * ex / r, std::cos(angle), std::sin(angle) * ez / r};
}

// Each texel of the environment map shows the sky box over its own small area (sampled
// at four points), wherever the box has faces (down to 45 degrees below the horizon).
// Mean brightness (0..255, all channels) of the rows y0..y1 of a picture, and its brightest
// channel value there.
double rows_mean(const Image *img, int y0, int y1, int *brightest) {
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < img->width; x++)
            for (int k = 0; k < 3; k++, n++) {
                int v = texel(img, x, y, k);
                sum += v;
                *brightest = std::max(*brightest, v);
            }
    return sum / n;
}

// Ironbowl's night: near black overhead, the floodlit haze brighter low down round the
// horizon, and nothing anywhere as bright as a sun's disc.
TEST(NightSky, DarkOverheadHazeLowAndNoSun) {
    int brightest = 0;
    for (int f = 0; f < 4; f++) {
        SCOPED_TRACE(kNightFaces[f]);
        const Image *img = picture(kNightFaces[f]);
        ASSERT_NE(img, nullptr) << image_error();
        double top = rows_mean(img, 0, 32, &brightest);
        double horizon = rows_mean(img, 112, 128, &brightest); // just above the horizon
        EXPECT_LT(top, 30);
        EXPECT_GT(horizon, top + 15);
        EXPECT_LT(horizon, 90);
    }
    const Image *up = picture(kNightFaces[4]);
    ASSERT_NE(up, nullptr);
    EXPECT_LT(rows_mean(up, 0, 256, &brightest), 20);
    EXPECT_LT(brightest, 235);
}

TEST(SkyEnvironment, TexelsMatchTheFaces) {
    const Image *env = picture("@sky-env.ppm");
    ASSERT_NE(env, nullptr);
    double total = 0;
    int n = 0, off = 0;
    for (int row = 0; row < env->height; row++) {
        for (int col = 0; col < env->width; col++) {
            double box[3] = {0, 0, 0};
            int seen = 0;
            for (int s = 0; s < 4; s++) {
                double c[3];
                V3 d = env_direction((col + 0.25 + 0.5 * (s & 1)) / env->width,
                                     (row + 0.25 + 0.5 * (s >> 1)) / env->height);
                if (d.y < -0.7 || !sky_along(d, c)) break;
                for (int k = 0; k < 3; k++) box[k] += c[k] / 4;
                seen++;
            }
            if (seen < 4) continue;
            double worst = 0;
            for (int k = 0; k < 3; k++) {
                double diff = std::fabs(box[k] - texel(env, col, row, k));
                total += diff;
                worst = std::max(worst, diff);
            }
            n++;
            off += worst > 12;
        }
    }
    ASSERT_GT(n, 20000);
    EXPECT_LT(total / (3.0 * n), 1.5);
    EXPECT_LT(off, n / 200) << "texels differing by more than 12";
}

// ---- roost and title ----

TEST(Roost, NearWhiteClodsInsideAClearBorder) {
    const Image *img = picture("@roost.png");
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->components, 4);
    int opaque = 0;
    double bright = 0;
    for (int y = 0; y < img->height; y++) {
        for (int x = 0; x < img->width; x++) {
            int a = texel(img, x, y, 3);
            if (x < 2 || y < 2 || x >= img->width - 2 || y >= img->height - 2) {
                EXPECT_EQ(a, 0) << x << "," << y;
            }
            if (a == 255) {
                opaque++;
                bright += texel(img, x, y, 0) + texel(img, x, y, 1) + texel(img, x, y, 2);
            }
        }
    }
    EXPECT_GT(opaque, 64 * 64 / 8);
    EXPECT_LT(opaque, 64 * 64 / 2);
    EXPECT_GT(bright / (3.0 * opaque), 190);
}

// The game writes its loading messages across the middle of the title: it stays calm
// there, while the whole picture has plenty going on.
TEST(Title, CalmInTheMiddle) {
    const Image *img = picture("@title.ppm");
    ASSERT_NE(img, nullptr);
    auto roughness = [&](int x0, int y0, int x1, int y1) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x + 1 < x1; x++, n++)
                for (int k = 0; k < 3; k++)
                    sum += std::abs(texel(img, x, y, k) - texel(img, x + 1, y, k));
        return sum / n;
    };
    double middle = roughness(384, 224, 640, 288);
    double whole = roughness(0, 0, img->width, img->height);
    EXPECT_LT(middle, 1.0);
    EXPECT_GT(whole, 2 * middle);
}

// ---- contact sheet ----

struct Sheet {
    int width, height;              // pixels
    std::vector<unsigned char> rgb; // rows from the top
};

void sheet_put(Sheet *sheet, int x, int y, const double c[3]) {
    if (x < 0 || y < 0 || x >= sheet->width || y >= sheet->height) return;
    for (int k = 0; k < 3; k++)
        sheet->rgb[((size_t)y * sheet->width + x) * 3 + k] =
            (unsigned char)std::lround(std::min(255.0, std::max(0.0, c[k])));
}

// A view through the sky box with a 90 degree horizontal field of view.
void draw_view(Sheet *sheet, int x0, int y0, int w, int h, V3 forward, V3 up) {
    V3 right = {forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
                forward.x * up.y - forward.y * up.x};
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            double sx = (x + 0.5) / w * 2 - 1, sy = (1 - (y + 0.5) / h * 2) * h / w;
            V3 d = {forward.x + right.x * sx + up.x * sy, forward.y + right.y * sx + up.y * sy,
                    forward.z + right.z * sx + up.z * sy};
            double c[3] = {0, 0, 0};
            sky_along(v3_norm(d), c);
            sheet_put(sheet, x0 + x, y0 + y, c);
        }
    }
}

// An image at a whole-number zoom, its alpha over a dirt-coloured ground.
void draw_image(Sheet *sheet, int x0, int y0, const Image *img, int zoom) {
    for (int y = 0; y < img->height * zoom; y++) {
        for (int x = 0; x < img->width * zoom; x++) {
            int a = img->components == 4 ? texel(img, x / zoom, y / zoom, 3) : 255;
            double ground[3] = {120, 88, 60}, c[3];
            for (int k = 0; k < 3; k++)
                c[k] = ground[k] + (texel(img, x / zoom, y / zoom, k) - ground[k]) * a / 255.0;
            sheet_put(sheet, x0 + x, y0 + y, c);
        }
    }
}

// An image at half size (2 x 2 averages), turned half round when flip is set.
void draw_half(Sheet *sheet, int x0, int y0, const Image *img, int flip) {
    int w = img->width / 2, h = img->height / 2;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            double c[3];
            for (int k = 0; k < 3; k++)
                c[k] = (texel(img, 2 * x, 2 * y, k) + texel(img, 2 * x + 1, 2 * y, k) +
                        texel(img, 2 * x, 2 * y + 1, k) + texel(img, 2 * x + 1, 2 * y + 1, k)) /
                       4.0;
            sheet_put(sheet, x0 + (flip ? w - 1 - x : x), y0 + (flip ? h - 1 - y : y), c);
        }
    }
}

// A ground tile's crop repeated, with a seam through the middle of the square, times a
// ground colour (white 200 shows the tile as it is).
void draw_tile(Sheet *sheet, int x0, int y0, int side, const Image *img, const double tint[3]) {
    int period = kCrop1 - kCrop0;
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            int tx = kCrop0 + (x + period / 2) % period, ty = kCrop0 + (y + period / 2) % period;
            double c[3];
            for (int k = 0; k < 3; k++) c[k] = texel(img, tx, ty, k) * tint[k] / 200;
            sheet_put(sheet, x0 + x, y0 + y, c);
        }
    }
}

TEST(ContactSheet, WrittenIntoTheBuildFolder) {
    const int VW = 320, VH = 240;
    Sheet sheet{5 * VW, VH + 3 * 256 + 8, {}};
    sheet.rgb.assign((size_t)sheet.width * sheet.height * 3, 40);
    // Views north, east, south, west (level) and straight up (north at the top).
    const V3 dirs[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (int i = 0; i < 4; i++) draw_view(&sheet, i * VW, 0, VW, VH, dirs[i], V3{0, 1, 0});
    draw_view(&sheet, 4 * VW, 0, VW, VH, V3{0, 1, 0}, V3{0, 0, -1});
    const Image *env = picture("@sky-env.ppm"), *roost = picture("@roost.png");
    const Image *title = picture("@title.ppm");
    ASSERT_TRUE(env && roost && title);
    for (const char *f : kFaces) ASSERT_NE(picture(f), nullptr) << f;
    draw_image(&sheet, 0, VH, env, 1);
    draw_image(&sheet, 272, VH, roost, 4);
    draw_half(&sheet, 544, VH, title, 0);
    // The faces unfolded: west, north, east, south in a row, the up face above north
    // turned so that its north edge meets the north face's top.
    for (int f = 0; f < 4; f++)
        draw_half(&sheet, 1072 + 128 * ((f + 1) % 4), VH + 128, picture(kFaces[f]), 0);
    draw_half(&sheet, 1072 + 128, VH, picture(kFaces[4]), 1);
    for (int i = 0; i < 6; i++) {
        const Image *tile = picture(kTiles[i]);
        ASSERT_NE(tile, nullptr) << kTiles[i];
        // Below each tile a preview over a ground colour of its kind, brightened a little
        // as the afternoon sun lights it.
        static const double kGround[6][3] = {{100, 154, 62},  {190, 144, 100}, {120, 89, 62},
                                             {252, 226, 168}, {154, 113, 77},  {206, 192, 170}};
        const double white[3] = {200, 200, 200};
        draw_tile(&sheet, i * 264, VH + 256, 256, tile, white);
        draw_tile(&sheet, i * 264, VH + 2 * 256 + 8, 256, tile, kGround[i]);
    }
    std::string path = SK_BUILD_DIR "/contact_sheet.png";
    ASSERT_EQ(
        image_write_png(path.c_str(), sheet.rgb.data(), sheet.width, sheet.height, IMAGE_RGB8), 1)
        << image_error();
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

} // namespace

// Each track's overhead map: the centreline's points lie on the light ribbon, and places
// well away from any of them show the dark translucent ground.
TEST(TrackMap, CourseCentrelineLandsOnTheRibbon) {
    struct Case {
        const char *folder;
        double extent;
    } cases[] = {{"rabbithill", 1280}, {"saltdunes", 1536}, {"ironbowl", 896}, {"proving", 2048}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        std::string dir = std::string(SK_GAME_DIR) + "/" + c.folder;
        const Image *map = picture(dir + "/map.png");
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->width, 256);
        ASSERT_EQ(map->height, 256);
        ASSERT_EQ(map->components, 4);
        std::vector<double> xs, zs;
        FILE *f = fopen((dir + "/centreline").c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[256];
        while (fgets(line, sizeof line, f)) {
            double x, y, z;
            if (sscanf(line, "%lf %lf %lf", &x, &y, &z) == 3) xs.push_back(x), zs.push_back(z);
        }
        fclose(f);
        ASSERT_GT(xs.size(), 100u);
        double k = 256 / c.extent;
        int light = 0, on_course = 0;
        for (size_t i = 0; i < xs.size(); i++) {
            int px = (int)(xs[i] * k), py = (int)(zs[i] * k);
            // The start line is painted over the ribbon at the first point.
            double sx = (xs[i] - xs[0]) * k, sz = (zs[i] - zs[0]) * k;
            if (sx * sx + sz * sz < 16) {
                EXPECT_EQ(texel(map, px, py, 3), 255);
                continue;
            }
            on_course++;
            light += texel(map, px, py, 3) == 255 && texel(map, px, py, 0) > 200 &&
                     texel(map, px, py, 2) > 170;
        }
        EXPECT_EQ(light, on_course);
        EXPECT_GT(on_course, (int)xs.size() * 9 / 10);
        // Pixel centres farther than 8 map pixels from every centreline point.
        int far = 0;
        for (int py = 0; py < 256; py += 4) {
            for (int px = 0; px < 256; px += 4) {
                double best = 1e30;
                for (size_t i = 0; i < xs.size(); i++) {
                    double dx = xs[i] * k - (px + 0.5), dz = zs[i] * k - (py + 0.5);
                    best = std::min(best, dx * dx + dz * dz);
                }
                if (best < 64) continue;
                far++;
                EXPECT_LT(texel(map, px, py, 3), 160) << px << "," << py;
                EXPECT_LT(texel(map, px, py, 0), 120) << px << "," << py;
            }
        }
        EXPECT_GT(far, 1000);
    }
}

// The desktop icon at each size: a rounded square (clear corners, opaque inside) holding a
// picture with both dark (tyres) and bright (sky) parts, not a flat fill.
TEST(DesktopIcon, EverySizeIsARoundedPicture) {
    int sizes = 0;
    for (int s : {16, 24, 32, 48, 64, 128, 256, 512}) {
        std::string n = std::to_string(s);
        std::string path = std::string(SK_BUILD_DIR) + "/icons/hicolor/" + n + "x" + n + "/apps/" +
                           SK_DESKTOP_ID + ".png";
        VFile *vf = vfile_open(path.c_str(), "rb");
        ASSERT_NE(vf, nullptr) << path;
        Image img;
        image_init(&img);
        int ok = read_png_rgb(vf, &img);
        vfile_close(vf);
        ASSERT_TRUE(ok) << path;
        ASSERT_EQ(img.width, s);
        ASSERT_EQ(img.height, s);
        ASSERT_EQ(img.components, 4);
        EXPECT_LT(texel(&img, 0, 0, 3), 8) << n;
        EXPECT_LT(texel(&img, s - 1, s - 1, 3), 8) << n;
        int dark = 0, bright = 0;
        for (int y = s / 8; y < s - s / 8; y++)
            for (int x = s / 8; x < s - s / 8; x++) {
                EXPECT_EQ(texel(&img, x, y, 3), 255) << n << " at " << x << "," << y;
                int sum = texel(&img, x, y, 0) + texel(&img, x, y, 1) + texel(&img, x, y, 2);
                dark += sum < 200;
                bright += sum > 450;
            }
        int inner = (s - s / 4) * (s - s / 4);
        EXPECT_GT(dark, inner / 50) << n;
        EXPECT_GT(bright, inner / 10) << n;
        image_free(&img);
        sizes++;
    }
    EXPECT_EQ(sizes, 8);
}
