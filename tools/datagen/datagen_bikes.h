// The bike and rider generator's shared kit: vectors, swept tubes and lofts, solids of
// revolution, ellipsoids, mirroring and the ".qm" texts with their levels.
#pragma once
#include "datagen.h"
#include "datagen_qm.h"

#include <string>
#include <vector>

struct BikeInfo;

struct Vec {
    double x, y, z;
};
inline Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double vdot(Vec a, Vec b);
Vec vcross(Vec a, Vec b);
Vec vunit(Vec a);
double vlen(Vec a);
Vec vec(const float *p);

// Texture rectangle (u0, v0, u1, v1) of a part in its group's picture; v = 1 at the top.
struct UvRect {
    double u0, v0, u1, v1;
};
// The rectangle of pixels x0..x1, y0..y1 (from the top) of a size x size picture.
UvRect uv_pixels(int size, int x0, int y0, int x1, int y1);

// One cross-section point of a sweep: centre, half width (along side) and half height.
struct Section {
    Vec at;
    double rx, ry;
};

// A tube swept through sections (at least two), round or elliptic, `sides` around; the
// sections' "up" leans towards up_hint. u runs round, v along. caps closes both ends.
void kit_sweep(QmPiece *p, const std::vector<Section> &path, Vec up_hint, int sides, UvRect uv,
               int caps);
// A round tube of one radius along a polyline.
void kit_tube(QmPiece *p, const std::vector<Vec> &path, double radius, int sides, UvRect uv);
// A solid of revolution about the axis through centre along `axis`: the profile is
// (radius, offset along the axis) pairs walked from the axis' negative end over the outside
// to its positive end (the outside then lies to the right of the walk). segments around.
void kit_lathe(QmPiece *p, Vec centre, Vec axis,
               const std::vector<std::pair<double, double>> &profile, int segments, UvRect uv);
// An ellipsoid with radii r about centre, turned by place's rotation.
void kit_ellipsoid(QmPiece *p, const QmPlace &at, Vec centre, Vec r, int stacks, int slices,
                   UvRect uv);
// A box (bevelled when bevel > 0) from lo to hi placed by at, with its texture rectangle.
void kit_box(QmPiece *p, const QmPlace &at, Vec lo, Vec hi, double bevel, UvRect uv);
// A flat quad from four corners (counter-clockwise seen from the side it faces) with the
// texture rectangle spread over it.
void kit_quad(QmPiece *p, Vec a, Vec b, Vec c, Vec d, UvRect uv);
// A thin plate: the quad a b c d (counter-clockwise seen from outside), a copy set back by
// thickness facing the other way, and the four rim strips.
void kit_slab(QmPiece *p, Vec a, Vec b, Vec c, Vec d, double thickness, UvRect uv);
// Copies the vertices and triangles added since (first_vertex, first_index) mirrored in
// x = 0, turned so they still face outward.
void kit_mirror_x(QmPiece *p, size_t first_vertex, size_t first_index);
// A place that turns by angle (radians) about x, then y, then z, then moves to at.
QmPlace kit_place(double ax, double ay, double az, Vec at);

// Detail of one generated level: 0 the full model, 1 for "_lod4", 2 for "_lod6".
struct Detail {
    int level;
    int sides(int full) const; // round segments at this level: all, a third, a sixth
    int full() const { return level == 0; }
};

// kit_box with the bevel kept only at full detail.
void box(Detail d, QmPiece *p, const QmPlace &at, Vec lo, Vec hi, double bevel, UvRect uv);

// Adds a model and its two levels (each gzip-compressed) to the archive; build(detail)
// makes the text of one level.
template <class F> void add_model_levels(DataOut *out, const char *path, F build);
void add_model_text(DataOut *out, const std::string &name, const std::string &text);
std::string level_name(const char *path, int level); // "@x.qm" -> "x.qm", "x_lod4.qm", ...

template <class F> void add_model_levels(DataOut *out, const char *path, F build) {
    for (int level = 0; level < 3; level++)
        add_model_text(out, level_name(path, level), build(Detail{level}));
}

// The model families of the catalogue ("yz250f", ...), in catalogue order.
std::vector<std::string> bike_family_names();

// The generators of the bike models, the rider models and the paints.
void generate_bike_models(DataOut *out);
void generate_rider_models(DataOut *out);
void generate_bike_paints(DataOut *out);

// The texture layouts the models and paints share (pixels of the group's picture).
enum {
    BIKE_TEX = 256,  // the bike group's picture size
    WHEEL_TEX = 128, // the wheel group's
    RIDER_TEX = 256, // riding gear
    HELMET_TEX = 128,
};
// Bike group regions.
extern const UvRect kUvPlastic, kUvPlate, kUvFrame, kUvEngine, kUvSeat, kUvFork, kUvExhaust,
    kUvBlack, kUvSwingarm, kUvSpring, kUvRadiator, kUvTankCover;
// Wheel group regions.
extern const UvRect kUvTyre, kUvTread, kUvRim, kUvSpoke, kUvHub, kUvDisc;
// Riding gear regions.
extern const UvRect kUvJersey, kUvSleeve, kUvPants, kUvGlove, kUvBoot, kUvChest, kUvKnee,
    kUvBackPlate;
// Helmet regions.
extern const UvRect kUvShell, kUvPeak, kUvGoggle, kUvStrap, kUvChin;
