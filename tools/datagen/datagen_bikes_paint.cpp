// The bikes' and riders' paints: per family a default in its own colours and two
// alternatives, the wheels, riding gear and helmets, and normal and specular maps for the
// defaults. Every picture of a group shares the group's layout (datagen_bikes.h).
#include "datagen_bikes.h"
#include "datagen_image.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Rgb {
    int r, g, b;
};

Paint paint(Rgb c, int a = 255) {
    return Paint{(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, (uint8_t)a};
}

// Linear blend from a (t = 0) to b (t = 1), each channel truncated toward zero: mix(kGold, kWhite,
// 0.4) gives red 206 + 34 × 0.4 = 219.6 → 219, then 195 and 133, the fork's lighter top.
Rgb mix(Rgb a, Rgb b, double t) {
    return {(int)(a.r + (b.r - a.r) * t), (int)(a.g + (b.g - a.g) * t),
            (int)(a.b + (b.b - a.b) * t)};
}

const Rgb kWhite = {240, 240, 240}, kBlack = {24, 24, 26}, kDark = {48, 48, 52};
const Rgb kSilver = {178, 180, 186}, kGold = {206, 166, 62}, kYellowPlate = {246, 214, 40};

// Painting into one region of a picture: a canvas of the region's size, copied in after.
struct Region {
    // A private canvas the size of the region, painted in its own coordinates from 0,0; x and y
    // place its top-left corner in the destination.
    Canvas c;
    int x, y;
};

// Width and height are the corner differences, so x1 and y1 must exceed x0 and y0; the region
// starts filled in one colour.
Region region(int x0, int y0, int x1, int y1, Rgb fill) {
    Region r;
    canvas_init(&r.c, x1 - x0, y1 - y0, paint(fill));
    r.x = x0, r.y = y0;
    return r;
}

// Copies whole rows of width × 4 bytes to row r.y + y, column r.x of the destination, with no
// clipping, so the region must lie inside dst.
void put_region(Canvas *dst, const Region &r) {
    for (int y = 0; y < r.c.height; y++)
        memcpy(&dst->rgba[((size_t)(r.y + y) * dst->width + r.x) * 4],
               &r.c.rgba[(size_t)y * r.c.width * 4], (size_t)r.c.width * 4);
}

// Many maps repeat from family to family: each distinct picture is encoded once.
void add_png(DataOut *out, const std::string &name, const Canvas &c, int alpha) {
    // The cache is static and lasts across every call in the run; the key is the pixel bytes plus
    // the alpha flag and bits 0–15 of the width, which with the byte count fix the height.
    static std::map<std::vector<uint8_t>, std::vector<uint8_t>> encoded;
    std::vector<uint8_t> key = c.rgba;
    key.push_back((uint8_t)alpha);
    key.push_back((uint8_t)(c.width >> 8)), key.push_back((uint8_t)c.width);
    auto it = encoded.find(key);
    if (it == encoded.end()) it = encoded.emplace(key, canvas_png(c, alpha)).first;
    // A member is added on every call under its own name, even when the encoded bytes came from
    // the cache.
    add_archive_member(out, name, it->second);
}

// ---- bikes ----

struct Livery {
    // The colours bike_picture paints from: plastics and tank, their graphics and plate border,
    // frame, plate background, spring, and the seat's top band.
    Rgb plastic, accent, frame, plate, spring, seat_top;
};

// A family's own colours, told from its name.
Livery family_livery(const std::string &name) {
    // Any name containing "125" gets the yellow plate, the rest white.
    int is125 = name.find("125") != std::string::npos;
    Rgb plate = is125 ? kYellowPlate : kWhite;
    // Only the first two letters choose the family; a name matching none falls through to the
    // orange livery at the end.
    if (name.compare(0, 2, "yz") == 0)
        return {{24, 64, 178}, kWhite, {32, 52, 150}, plate, {40, 90, 210}, {24, 64, 178}};
    if (name.compare(0, 2, "rm") == 0)
        return {{250, 206, 12},         {22, 44, 150}, kSilver,
                is125 ? kWhite : plate, {30, 60, 170}, {22, 44, 150}};
    if (name.compare(0, 2, "kx") == 0)
        return {{86, 196, 32}, kBlack, {64, 150, 36}, plate, {86, 196, 32}, kBlack};
    if (name.compare(0, 2, "cr") == 0)
        return {{214, 28, 26}, kWhite, {196, 24, 22}, plate, {214, 28, 26}, kBlack};
    // The "sx" family: orange with black.
    return {{246, 112, 0}, kBlack, {240, 100, 0}, plate, {246, 112, 0}, {246, 112, 0}};
}

// The alternatives keep the layout and swap the colours round: alt1 is mostly the accent,
// alt2 black plastics with the family colour as graphics.
Livery alternative(Livery l, int alt) {
    // A dark accent (channel sum under 200) becomes white plastics rather than the accent: kx's
    // black sums to 74, so its alt1 is white with green graphics, while yz's white sums to 720 and
    // is used as it is.
    if (alt == 1) {
        Rgb p = l.plastic;
        l.plastic = l.accent.r + l.accent.g + l.accent.b < 200 ? kWhite : l.accent;
        l.accent = p;
    } else if (alt == 2) {
        l.accent = l.plastic;
        l.plastic = kDark;
        l.seat_top = l.accent;
    }
    // Any alt other than 1 or 2 returns the livery unchanged.
    return l;
}

// Regions sit on a 256-pixel grid and put_region does not clip, so BIKE_TEX must be at least 256;
// special adds a black stripe above the accent swoop.
Canvas bike_picture(const Livery &l, int special) {
    Canvas c;
    canvas_init(&c, BIKE_TEX, BIKE_TEX, paint(kDark));
    // Plastics: the base colour with a swooping accent graphic and a pin stripe.
    Region p = region(0, 0, 128, 96, l.plastic);
    canvas_line(&p.c, -10, 80, 140, 20, 18, paint(l.accent));
    canvas_line(&p.c, -10, 100, 140, 40, 5, paint(l.accent));
    if (special) canvas_line(&p.c, -10, 60, 140, 0, 8, paint(kBlack));
    put_region(&c, p);
    // Number plate background with a thin border in the accent.
    Region plate = region(128, 0, 256, 96, l.plate);
    canvas_rect(&plate.c, 0, 0, 128, 5, paint(l.accent));
    canvas_rect(&plate.c, 0, 91, 128, 96, paint(l.accent));
    put_region(&c, plate);
    put_region(&c, region(0, 96, 64, 160, l.frame));
    Region engine = region(64, 96, 128, 160, {70, 70, 76});
    for (int k = 0; k < 8; k++)
        canvas_rect(&engine.c, 0, k * 8, 64, k * 8 + 2, paint({110, 110, 118}));
    put_region(&c, engine);
    Region seat = region(128, 96, 192, 160, kBlack);
    for (int k = 0; k < 16; k++) canvas_rect(&seat.c, k * 4, 0, k * 4 + 1, 64, paint({40, 40, 44}));
    canvas_rect(&seat.c, 0, 0, 64, 14, paint(l.seat_top));
    put_region(&c, seat);
    Region fork = region(192, 96, 256, 160, kGold);
    canvas_rect(&fork.c, 0, 0, 64, 20, paint(mix(kGold, kWhite, 0.4)));
    put_region(&c, fork);
    Region exhaust = region(0, 160, 64, 224, kSilver);
    canvas_rect(&exhaust.c, 0, 0, 64, 8, paint({60, 60, 64}));
    canvas_rect(&exhaust.c, 0, 56, 64, 64, paint({60, 60, 64}));
    put_region(&c, exhaust);
    put_region(&c, region(64, 160, 128, 224, kBlack));
    // Silver moved 15% toward white: 187, 189, 194.
    put_region(&c, region(128, 160, 192, 224, mix(kSilver, kWhite, 0.15)));
    Region spring = region(192, 160, 256, 224, l.spring);
    // Ten dark bands 6.4 rows apart, spreading evenly over the 64-row block.
    for (int k = 0; k < 10; k++) canvas_rect(&spring.c, 0, k * 6.4, 64, k * 6.4 + 2, paint(kDark));
    put_region(&c, spring);
    Region rad = region(0, 224, 128, 256, {90, 90, 96});
    for (int k = 0; k < 32; k++) canvas_rect(&rad.c, k * 4, 0, k * 4 + 1, 32, paint({50, 50, 54}));
    put_region(&c, rad);
    Region tank = region(128, 224, 256, 256, l.plastic);
    canvas_rect(&tank.c, 0, 12, 128, 20, paint(l.accent));
    put_region(&c, tank);
    return c;
}

// Normal and specular maps share the colour picture's regions at half its size.
struct MapRegion {
    // add_maps halves these, so an odd coordinate rounds down.
    int x0, y0, x1, y1; // in colour-picture pixels
    int bumps;          // 0 flat, 1 ribs across, 2 rings along, 3 grid
    Rgb spec;
    double exponent; // 0..128
};

// One entry per region of bike_picture, in the same rectangles and order; rings for the engine
// fins and spring bands, ribs for the seat seams, a grid for the radiator.
const MapRegion kBikeMaps[] = {
    {0, 0, 128, 96, 0, {210, 210, 210}, 48},      {128, 0, 256, 96, 0, {120, 120, 120}, 20},
    {0, 96, 64, 160, 0, {220, 220, 220}, 40},     {64, 96, 128, 160, 2, {160, 160, 160}, 24},
    {128, 96, 192, 160, 1, {30, 30, 30}, 4},      {192, 96, 256, 160, 0, {255, 240, 200}, 96},
    {0, 160, 64, 224, 0, {240, 240, 240}, 80},    {64, 160, 128, 224, 0, {40, 40, 40}, 6},
    {128, 160, 192, 224, 0, {220, 220, 220}, 60}, {192, 160, 256, 224, 2, {200, 200, 200}, 40},
    {0, 224, 128, 256, 3, {90, 90, 90}, 10},      {128, 224, 256, 256, 0, {210, 210, 210}, 48},
};

// The six regions of wheel_picture: tyre ribbed, the block beside it gridded, rims smooth and
// shiny, the disc ringed.
const MapRegion kWheelMaps[] = {
    {0, 0, 64, 64, 1, {30, 30, 30}, 4},       {64, 0, 128, 64, 3, {25, 25, 25}, 4},
    {0, 64, 64, 96, 0, {230, 230, 230}, 70},  {64, 64, 128, 96, 0, {230, 230, 230}, 70},
    {0, 96, 64, 128, 0, {200, 200, 200}, 50}, {64, 96, 128, 128, 2, {240, 240, 240}, 90},
};

// gear_picture's seven regions plus 64,176 to 192,256, which gear_picture leaves in the main
// colour it fills the canvas with.
const MapRegion kRiderMaps[] = {
    {0, 0, 128, 96, 3, {40, 40, 40}, 6},         {128, 0, 256, 64, 3, {40, 40, 40}, 6},
    {0, 96, 128, 176, 1, {50, 50, 50}, 8},       {128, 64, 192, 112, 1, {60, 60, 60}, 10},
    {192, 64, 256, 160, 1, {160, 160, 160}, 30}, {128, 112, 192, 176, 0, {200, 200, 200}, 50},
    {0, 176, 64, 240, 2, {180, 180, 180}, 40},   {64, 176, 192, 256, 3, {40, 40, 40}, 6},
};

const MapRegion kHelmetMaps[] = {
    {0, 0, 128, 80, 0, {240, 240, 240}, 90},    {0, 80, 64, 112, 0, {200, 200, 200}, 60},
    {64, 80, 128, 104, 0, {120, 120, 120}, 30}, {64, 104, 128, 116, 1, {30, 30, 30}, 4},
    {0, 112, 64, 128, 0, {220, 220, 220}, 70},
};

// A normal map (RGB, flat where nothing is raised) and an RGBA specular map (colour and
// exponent / 128) at half the colour picture's size.
void add_maps(DataOut *out, const std::string &stem, int size, const MapRegion *maps, int count) {
    // Everything is at half scale: a region from 64 to 128 covers map pixels 32 to 63. Writes are
    // not clipped, so each region must lie within size.
    int half = size / 2;
    Canvas n, s;
    // 128,128,255 decodes to a normal straight out of the surface; alpha 64 gives an exponent of
    // about 32 on the same scale as below.
    canvas_init(&n, half, half, Paint{128, 128, 255, 255});
    canvas_init(&s, half, half, Paint{128, 128, 128, 64});
    for (int k = 0; k < count; k++) {
        const MapRegion &m = maps[k];
        int x0 = m.x0 / 2, y0 = m.y0 / 2, x1 = m.x1 / 2, y1 = m.y1 / 2;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                uint8_t *np = &n.rgba[((size_t)y * half + x) * 4],
                        *sp = &s.rgba[((size_t)y * half + x) * 4];
                sp[0] = (uint8_t)m.spec.r, sp[1] = (uint8_t)m.spec.g, sp[2] = (uint8_t)m.spec.b;
                // Exponent scaled to a byte: 48 gives 95, 128 gives 255.
                sp[3] = (uint8_t)(m.exponent / 128 * 255);
                // Slopes of small sine bumps: ribs vary along x, rings along y, a grid both.
                double tx = 0, ty = 0;
                // 2.0944 is about 2π/3, so the slope cycles every 3 map pixels through 0, 0.39 and
                // −0.39, restarting at each region's own x0 or y0.
                if (m.bumps == 1 || m.bumps == 3) tx = 0.45 * std::sin((x - x0) * 2.0944);
                if (m.bumps == 2 || m.bumps == 3) ty = 0.45 * std::sin((y - y0) * 2.0944);
                // The slope vector (tx, ty, 1) is normalised and each component mapped from −1..1
                // around 128: tx = 0.39 gives l ≈ 1.073, red 128 + 46 = 174 and blue 128 + 118 =
                // 246.
                double l = std::sqrt(tx * tx + ty * ty + 1);
                np[0] = (uint8_t)(128 + 127 * tx / l), np[1] = (uint8_t)(128 + 127 * ty / l);
                np[2] = (uint8_t)(128 + 127 / l);
            }
    }
    // Every family passes the same table, so the bytes repeat and add_png's cache encodes them
    // only once.
    add_png(out, stem + "_norm.png", n, 0);
    add_png(out, stem + "_spec.png", s, 1);
}

// ---- wheels ----

Canvas wheel_picture(Rgb rim) {
    Canvas c;
    canvas_init(&c, WHEEL_TEX, WHEEL_TEX, paint(kBlack));
    Region tyre = region(0, 0, 64, 64, {34, 34, 36});
    canvas_rect(&tyre.c, 0, 28, 64, 36, paint({50, 50, 52}));
    put_region(&c, tyre);
    put_region(&c, region(64, 0, 128, 64, {40, 40, 42}));
    put_region(&c, region(0, 64, 64, 96, rim));
    put_region(&c, region(64, 64, 128, 96, kSilver));
    // Rim colour 30% toward kDark: the gold rim gives 158, 130, 59.
    put_region(&c, region(0, 96, 64, 128, mix(rim, kDark, 0.3)));
    Region disc = region(64, 96, 128, 128, {168, 168, 172});
    // Eight bolt holes of radius 2 along row 16, at x = 4, 12, … 60.
    for (int k = 0; k < 8; k++) canvas_disc(&disc.c, 4 + k * 8, 16, 2, paint({80, 80, 84}));
    put_region(&c, disc);
    return c;
}

// ---- riding gear and helmets ----

struct Gear {
    Rgb main, accent, pants, gloves, boots, protector;
};

// Index 0 is the default outfit, 1 to 3 the alternatives named -alt1 to -alt3.
const Gear kGear[4] = {
    {{30, 30, 34}, {220, 40, 30}, {36, 36, 40}, {220, 40, 30}, kWhite, kWhite},       // default
    {{20, 80, 200}, kWhite, kWhite, {20, 80, 200}, {20, 80, 200}, kBlack},            // alt1
    {{250, 200, 20}, kBlack, kBlack, {250, 200, 20}, kBlack, kBlack},                 // alt2
    {{110, 40, 170}, {60, 220, 200}, {110, 40, 170}, kBlack, kWhite, {60, 220, 200}}, // alt3
};

Canvas gear_picture(const Gear &g) {
    Canvas c;
    canvas_init(&c, RIDER_TEX, RIDER_TEX, paint(g.main));
    Region jersey = region(0, 0, 128, 96, g.main);
    canvas_rect(&jersey.c, 0, 30, 128, 44, paint(g.accent));
    // Two diagonal stripes mirrored about column 64.
    canvas_line(&jersey.c, 20, 96, 60, 0, 10, paint(g.accent));
    canvas_line(&jersey.c, 108, 96, 68, 0, 10, paint(g.accent));
    put_region(&c, jersey);
    Region sleeve = region(128, 0, 256, 64, g.main);
    canvas_rect(&sleeve.c, 0, 40, 128, 50, paint(g.accent));
    canvas_rect(&sleeve.c, 0, 56, 128, 64, paint(g.accent));
    put_region(&c, sleeve);
    Region pants = region(0, 96, 128, 176, g.pants);
    canvas_rect(&pants.c, 52, 0, 76, 80, paint(g.accent));
    canvas_rect(&pants.c, 0, 0, 128, 8, paint(mix(g.pants, kBlack, 0.5)));
    put_region(&c, pants);
    put_region(&c, region(128, 64, 192, 112, g.gloves));
    Region boots = region(192, 64, 256, 160, g.boots);
    for (int k = 0; k < 4; k++)
        canvas_rect(&boots.c, 0, 12 + k * 18, 64, 17 + k * 18, paint(kDark));
    canvas_rect(&boots.c, 0, 84, 64, 96, paint(kBlack));
    put_region(&c, boots);
    put_region(&c, region(128, 112, 192, 176, g.protector));
    put_region(&c, region(0, 176, 64, 240, mix(kDark, kSilver, 0.3)));
    return c;
}

Canvas helmet_picture(const Gear &g) {
    Canvas c;
    canvas_init(&c, HELMET_TEX, HELMET_TEX, paint(g.main));
    // A light protector (red plus green over 300) gives a white shell, otherwise the main colour:
    // the default's white sums to 480 and gets white, while alt3's 60 + 220 = 280 keeps purple.
    Region shell = region(0, 0, 128, 80, g.protector.r + g.protector.g > 300 ? kWhite : g.main);
    canvas_rect(&shell.c, 58, 0, 70, 80, paint(g.accent));
    canvas_line(&shell.c, 0, 60, 50, 10, 8, paint(g.accent));
    canvas_line(&shell.c, 128, 60, 78, 10, 8, paint(g.accent));
    put_region(&c, shell);
    put_region(&c, region(0, 80, 64, 112, g.accent));
    put_region(&c, region(64, 80, 128, 104, mix(g.gloves, kBlack, 0.2)));
    Region strap = region(64, 104, 128, 116, g.accent);
    // Eight black blocks 4 columns wide, one every 8, on the accent strap.
    for (int k = 0; k < 8; k++) canvas_rect(&strap.c, k * 8, 0, k * 8 + 4, 12, paint(kBlack));
    put_region(&c, strap);
    put_region(&c, region(0, 112, 64, 128, g.main));
    return c;
}

} // namespace

void generate_bike_paints(DataOut *out) {
    // Per family: the default and two alternative colour pictures, then one normal and specular
    // map pair under the family's name.
    for (const std::string &name : bike_family_names()) {
        Livery l = family_livery(name);
        add_png(out, name + ".png", bike_picture(l, 0), 0);
        add_png(out, name + "-alt1.png", bike_picture(alternative(l, 1), 0), 0);
        add_png(out, name + "-alt2.png", bike_picture(alternative(l, 2), 0), 0);
        add_maps(out, name, BIKE_TEX, kBikeMaps, (int)(sizeof kBikeMaps / sizeof kBikeMaps[0]));
    }
    // The special edition: white plastics with the family blue as graphics.
    Livery se = family_livery("yz250f");
    // The comma runs left to right, so the accent takes the family blue before the plastics turn
    // white.
    se.accent = se.plastic, se.plastic = kWhite;
    add_png(out, "yz250f_se.png", bike_picture(se, 1), 0);
    // White plastics with a blue accent summing to 266 make alt1 blue plastics with white
    // graphics, still striped.
    add_png(out, "yz250f_se-alt1.png", bike_picture(alternative(se, 1), 1), 0);
    add_png(out, "yz250f_se-alt2.png", bike_picture(alternative(se, 2), 1), 0);
    add_maps(out, "yz250f_se", BIKE_TEX, kBikeMaps, (int)(sizeof kBikeMaps / sizeof kBikeMaps[0]));

    add_png(out, "wheels.png", wheel_picture({44, 44, 48}), 0);
    add_png(out, "wheels-alt1.png", wheel_picture(kGold), 0);
    add_png(out, "wheels-alt2.png", wheel_picture({30, 70, 200}), 0);
    add_maps(out, "wheels", WHEEL_TEX, kWheelMaps, (int)(sizeof kWheelMaps / sizeof kWheelMaps[0]));

    for (int k = 0; k < 4; k++) {
        // Suffixes run "", "-alt1", "-alt2", "-alt3", in kGear's order.
        std::string suffix = k == 0 ? "" : "-alt" + std::to_string(k);
        add_png(out, "rider_body" + suffix + ".png", gear_picture(kGear[k]), 0);
        add_png(out, "rider_head" + suffix + ".png", helmet_picture(kGear[k]), 0);
    }
    // One map pair per model serves all four outfits, which share the layout.
    add_maps(out, "rider_body", RIDER_TEX, kRiderMaps,
             (int)(sizeof kRiderMaps / sizeof kRiderMaps[0]));
    add_maps(out, "rider_head", HELMET_TEX, kHelmetMaps,
             (int)(sizeof kHelmetMaps / sizeof kHelmetMaps[0]));
}
