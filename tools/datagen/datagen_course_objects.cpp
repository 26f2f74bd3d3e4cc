// The objects every generated course brings with it: timing gates and start slots,
// marshals, hay bales and tuff blocks, the start-area paint, the centreline and the map.
#include "datagen_course_objects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

CourseFrame course_frame(const Course *c, double s) {
    int n = (int)c->x.size(), k = course_index(c, s);
    int a = (k - 4 + n) % n, b = (k + 4) % n; // 2 ft either side
    double tx = c->x[b] - c->x[a], tz = c->z[b] - c->z[a], l = std::sqrt(tx * tx + tz * tz);
    return CourseFrame{s, k, c->x[k], c->z[k], tx / l, tz / l, c->half[k]};
}

double course_clearance(const Course *c, double x, double z) {
    double best = 1e30;
    for (size_t j = 0; j < c->x.size(); j += 2) {
        double dx = c->x[j] - x, dz = c->z[j] - z;
        double d = std::sqrt(dx * dx + dz * dz) - c->half[j];
        if (d < best) best = d;
    }
    return best;
}

double scenery_rand(SceneryRand *r) {
    r->state = r->state * 1664525u + 1013904223u;
    return (r->state >> 8) / 16777216.0;
}

void billboard_line(std::string *t, double x, double offset, double z, double height, double aspect,
                    const char *texture) {
    char line[256];
    snprintf(line, sizeof line, "[%f %f %f] %f %f %s\n", x, offset, z, height, aspect, texture);
    *t += line;
}

namespace {

// Distance along the loop between two resampled points, the shorter way round.
double loop_gap(const Course *c, int a, int b) {
    int n = (int)c->x.size(), d = std::abs(a - b);
    return (d < n - d ? d : n - d) * COURSE_STEP;
}

// ---- timing gates ----

// Gates cover the track and its berm lips with room to spare; they keep this far from any
// other piece of the course, so a rider on a neighbouring leg never takes them early.
const double kGateMargin = 14, kGateKeepOff = 8, kGateSpacing = 80;
// Gates in turns tighter than this radius (ft) are timing-only: a racing line segment does
// not start in the middle of a hairpin.
const double kTimingOnlyRadius = 75;

double gate_radius(const Course *c, const CourseFrame &f) {
    double want = f.half + kGateMargin, r = want;
    for (size_t j = 0; j < c->x.size(); j += 2) {
        // Another piece of the course is one that the loop reaches only by doubling back:
        // far along the loop but much nearer in a straight line.
        double gap = loop_gap(c, f.k, (int)j);
        double dx = c->x[j] - f.x, dz = c->z[j] - f.z, dist = std::sqrt(dx * dx + dz * dz);
        if (gap <= want + 40 || dist >= 0.75 * gap) continue;
        if (dx * f.tx + dz * f.tz < -c->half[j]) continue; // wholly behind the gate line
        double lim = dist - c->half[j] - kGateKeepOff;
        if (lim < r) r = lim;
    }
    return r;
}

struct Gate {
    CourseFrame f;
    double radius;
    int timing_only;
};

// Gates every course length / M feet from the finish line, which is the start gate line;
// a gate that cannot cover the track without reaching another piece of the course is
// moved up to 30 ft along it.
std::vector<Gate> place_gates(const Course *c, double s_finish, const char *folder) {
    int m = (int)(c->length / kGateSpacing + 0.5);
    double step = c->length / m;
    std::vector<Gate> gates;
    for (int i = 0; i < m; i++) {
        double s = s_finish + i * step;
        CourseFrame f = course_frame(c, s);
        double r = gate_radius(c, f);
        for (int t = 1; i > 0 && t <= 6 && r < f.half + 6; t++) {
            for (int sign = 1; sign >= -1; sign -= 2) {
                CourseFrame g = course_frame(c, s + sign * 5.0 * t);
                double rg = gate_radius(c, g);
                if (rg > r) f = g, r = rg;
            }
        }
        if (r < f.half + 3)
            fprintf(stderr, "skarvex-datagen: %s gate %d at %.0f ft is crowded\n", folder, i, s);
        double sharp = 0;
        int n = (int)c->x.size();
        for (int d = -20; d <= 20; d++)
            sharp = std::fmax(sharp, std::fabs(c->curvature[(f.k + d + n) % n]));
        gates.push_back(Gate{f, r, i > 0 && sharp * kTimingOnlyRadius > 1});
    }
    return gates;
}

// The section a distance along the course lies in: the last gate at or before it.
int section_of(const std::vector<Gate> &gates, const Course *c, double s) {
    double s0 = gates[0].f.s, u = std::fmod(s - s0 + 2 * c->length, c->length);
    int best = 0;
    for (size_t i = 0; i < gates.size(); i++) {
        double g = std::fmod(gates[i].f.s - s0 + 2 * c->length, c->length);
        if (g <= u) best = (int)i;
    }
    return best;
}

// The start: 40 slots in a row across the start straight at the gate point. A bike turned
// to heading a faces (-sin a, -cos a) (its own -z is forward), and its gate stands 3 ft
// ahead at (x - 3 sin a, z - 3 cos a); so a = atan2(-tx, -tz) faces the rider down the
// straight along the tangent t. Slots are 3.5 ft apart, numbered from the middle outwards,
// the even ones on the inside of turn 1, so a small field lines up in the middle of the
// straight.
const int kSlots = 40;
const double kSlotPitch = 3.5, kGateAhead = 3;

struct Slot {
    double x, y, z, angle;
};

std::vector<Slot> place_slots(const Course *c, const GenTerrain *g, const CourseFrame &f,
                              int first_turn_point) {
    std::vector<Slot> slots;
    double a = std::atan2(-f.tx, -f.tz);
    double lx = -f.tz, lz = f.tx;
    // The inside of turn 1: the side the course bends towards there.
    double turn = c->curvature[course_index(c, c->point_s[first_turn_point])] > 0 ? 1 : -1;
    for (int i = 0; i < kSlots; i++) {
        double o = (i % 2 ? -1 : 1) * turn * (i / 2 + 0.5) * kSlotPitch;
        double x = f.x + lx * o, z = f.z + lz * o;
        slots.push_back(Slot{x, gen_height(g, x, z), z, a});
    }
    return slots;
}

std::string timing_text(const std::vector<Slot> &slots, const std::vector<Gate> &gates,
                        const GenTerrain *g) {
    std::string t = "startinggate:\n";
    char line[256];
    for (const Slot &s : slots) {
        snprintf(line, sizeof line, "[%f %f %f] %f\n", s.x, s.y, s.z, s.angle);
        t += line;
    }
    t += "checkpoints:\n";
    for (const Gate &e : gates) {
        snprintf(line, sizeof line, "%f [%f %f %f] [%f %f %f]\n", e.radius, e.f.x,
                 gen_height(g, e.f.x, e.f.z), e.f.z, e.f.tx, 0.0, e.f.tz);
        t += line;
    }
    // Both laps run from the first gate past the start line round to the finish line,
    // gate 0 at the start gate; lap 1 is thus the 3 ft from the slots shorter.
    std::string list;
    for (size_t i = 1; i <= gates.size(); i++) {
        size_t k = i % gates.size();
        snprintf(line, sizeof line, "%d ", (int)k + (gates[k].timing_only ? 100000 : 0));
        list += line;
    }
    t += "firstlap:\n" + list + "\nnormallap:\n" + list + "\n";
    return t;
}

// ---- marshals ----

const double kMarshalHeight = 7.2, kMarshalAspect = 1;

// The start marshal stands at the track's edge in front of the outer slots and walks off the
// track once the gate drops; the finish marshal stands beside the line on the other side.
std::string flaggers_text(const Course *c, const CourseFrame &start, const std::vector<Gate> &gates,
                          const CourseFeature *features, int feature_count) {
    std::string t;
    char line[512];
    double lx = -start.tz, lz = start.tx, gx = start.x + start.tx * kGateAhead;
    double gz = start.z + start.tz * kGateAhead;
    double ax = gx + start.tx * 12 + lx * (start.half - 6),
           az = gz + start.tz * 12 + lz * (start.half - 6);
    double bx = gx + start.tx * 6 + lx * (start.half + 6),
           bz = gz + start.tz * 6 + lz * (start.half + 6);
    snprintf(line, sizeof line,
             "[%f %f %f] [%f %f %f] %f %f %f @marshals/start1.png @marshals/start2.png "
             "@marshals/start3.png @marshals/start4.png @marshals/start5.png\n",
             ax, 0.0, az, bx, 0.0, bz, kMarshalHeight, kMarshalAspect, 3.0);
    t += line;
    double fx = gx - lx * (start.half + 8), fz = gz - lz * (start.half + 8);
    snprintf(line, sizeof line,
             "[%f %f %f] %f %f @marshals/finish1.png @marshals/finish2.png "
             "@marshals/finish3.png @marshals/finish4.png\n",
             fx, 0.0, fz, kMarshalHeight, kMarshalAspect);
    t += line;
    // A course marshal beside the lip of every jump the riders cannot see over, watching the
    // section of the takeoff and the one of the landing.
    for (int i = 0; i < feature_count; i++) {
        const CourseFeature &e = features[i];
        if (e.kind == FEATURE_WHOOPS || e.kind == FEATURE_ROLLERS) continue;
        double lip = c->point_s[e.point] + e.offset + e.len1;
        CourseFrame f = course_frame(c, lip);
        double best_x = 0, best_z = 0, best = -1e30;
        for (int side = -1; side <= 1; side += 2) {
            double x = f.x + side * -f.tz * (f.half + 10), z = f.z + side * f.tx * (f.half + 10);
            double clear = course_clearance(c, x, z);
            if (clear > best) best = clear, best_x = x, best_z = z;
        }
        int k = section_of(gates, c, lip);
        int next = (k + 1) % (int)gates.size();
        snprintf(line, sizeof line,
                 "[%f %f %f] %f %f %d %d %d %d @marshals/course_idle.png "
                 "@marshals/course_alert.png\n",
                 best_x, 0.0, best_z, kMarshalHeight, kMarshalAspect, k, next, -1, -1);
        t += line;
    }
    return t;
}

// ---- hay bales and tuff blocks ----

// Along the outside of every tight turn, beyond the berm lip, turned along the track. Tuff
// blocks line turn 1, where the whole field arrives at once; bales stand everywhere else.
std::string statues_text(const Course *c, const CourseObjectsPlan *plan, int *count) {
    std::string t;
    char line[256];
    *count = 0;
    if (plan->bale_radius <= 0) return t;
    double t1a = c->point_s[plan->tuff_from], t1b = c->point_s[plan->tuff_to];
    for (double s = 0; s < c->length; s += 7) {
        CourseFrame f = course_frame(c, s);
        double kappa = c->curvature[f.k];
        if (std::fabs(kappa) * plan->bale_radius < 1) continue;
        double side = kappa > 0 ? -1 : 1; // the outside of the bend
        int tuff = s >= t1a && s <= t1b;
        double off = f.half + 3 + c->berm[f.k] + (tuff ? 3.5 : 3);
        double x = f.x + side * -f.tz * off, z = f.z + side * f.tx * off;
        if (course_clearance(c, x, z) < 6) continue;
        double angle = std::atan2(-f.tz, f.tx); // the block's long local x along the track
        const char *name = tuff ? "tuffblock" : "haybale";
        snprintf(line, sizeof line,
                 "[%f %f %f] %f @objects/%s.qm @objects/%s.ppm @objects/%s.shp\n", x, 0.0, z, angle,
                 name, name, name);
        t += line;
        ++*count;
    }
    return t;
}

// ---- ground paint ----

std::string decals_text(const CourseFrame &start, const std::vector<Slot> &slots) {
    std::string t;
    char line[256];
    // The line the gates drop onto, across the whole straight: a decal's own x axis turned
    // by a lies along (cos a, sin a), which a = atan2(-tx, tz) turns across the tangent.
    double gx = start.x + start.tx * (kGateAhead + 1.5),
           gz = start.z + start.tz * (kGateAhead + 1.5);
    double across = std::atan2(-start.tx, start.tz);
    snprintf(line, sizeof line, "[%f %f] %f %f %f @decals/startline.png\n", gx, gz, across, 0.6,
             2 * start.half / 0.6);
    t += line;
    // Each slot's number behind the waiting bike, upright for its rider looking at the
    // gate. A decal's picture runs along (cos a, sin a) and its top row lies towards
    // (sin a, -cos a); a rider on heading h looks along -(sin h, cos h) with the right hand
    // towards (cos h, -sin h), so a = -h.
    for (size_t i = 0; i < slots.size(); i++) {
        const Slot &s = slots[i];
        double x = s.x - start.tx * 8, z = s.z - start.tz * 8;
        snprintf(line, sizeof line, "[%f %f] %f %f %f @decals/gate%02d.png\n", x, z, -s.angle, 1.2,
                 2.0, (int)i + 1);
        t += line;
    }
    return t;
}

void report_gates(const Course *c, const std::vector<Gate> &gates, const char *folder,
                  int statues) {
    int timing_only = 0, n = (int)c->x.size();
    double rmin = 1e9, rmax = 0;
    for (const Gate &e : gates) {
        timing_only += e.timing_only;
        rmin = std::fmin(rmin, e.radius - e.f.half);
        rmax = std::fmax(rmax, e.radius);
    }
    fprintf(stderr,
            "%s: %zu gates (%d timing-only), radius beyond the edge >= %.1f ft, "
            "largest %.1f ft; %d statues\n",
            folder, gates.size(), timing_only, rmin, rmax, statues);
    for (size_t i = 0; i < gates.size(); i++) {
        const Gate &e = gates[i];
        double sharp = 0;
        for (int d = -20; d <= 20; d++)
            sharp = std::fmax(sharp, std::fabs(c->curvature[(e.f.k + d + n) % n]));
        fprintf(stderr, "  gate %zu s %.0f half %.1f r %.1f turn radius %.0f%s\n", i, e.f.s,
                e.f.half, e.radius, 1 / sharp, e.timing_only ? " timing-only" : "");
    }
}

} // namespace

void course_write_objects(DataOut *out, const Course *c, const GenTerrain *g,
                          const CourseObjectsPlan *plan, const std::string &billboards,
                          const std::string &statues) {
    std::string dir = std::string(plan->folder) + "/";
    CourseFrame start = course_frame(c, c->point_s[plan->gate_point]);
    std::vector<Slot> slots = place_slots(c, g, start, plan->first_turn_point);
    std::vector<Gate> gates = place_gates(c, start.s + kGateAhead, plan->folder);
    write_data_file(out, dir + "timing_gates", timing_text(slots, gates, g));
    write_data_file(out, dir + "flaggers",
                    flaggers_text(c, start, gates, plan->features, plan->feature_count));
    write_data_file(out, dir + "billboards", billboards);
    int placed = 0;
    write_data_file(out, dir + "statues", statues_text(c, plan, &placed) + statues);
    write_data_file(out, dir + "decals", decals_text(start, slots));
    // The centreline about every 6 ft from the start slots' line round to it again, the
    // points spread evenly so the closing step is no shorter than the others.
    std::vector<double> xyz;
    int n = (int)c->x.size(), count = (int)(c->length / 6 + 0.5);
    for (int i = 0; i < count; i++) {
        int k = (int)((start.k + (long)i * n / count) % n);
        xyz.push_back(c->x[k]);
        xyz.push_back(gen_height(g, c->x[k], c->z[k]));
        xyz.push_back(c->z[k]);
    }
    gen_write_centreline(out, plan->folder, xyz);
    gen_write_map(out, plan->folder, xyz, 2 * g->S * g->spacing);
    if (getenv("SKARVEX_DATAGEN_VERBOSE")) report_gates(c, gates, plan->folder, placed);
}
