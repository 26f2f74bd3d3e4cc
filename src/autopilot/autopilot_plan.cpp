// Robot personalities, the strategies' line costs, the best-lap plan and the path extension.
#include "autopilot/autopilot.h"
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/physics_world.h"
#include "data/tick.h"
#include "platform/log.h"
#include "track/track_hooks.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const double h = kTickSeconds;

const Personality kPersonalities[PERSONALITY_COUNT] = {
    {"empty", 0, 0, 0, 0, 0},
    {"kosp", 0, 0, 1.0f, 0.2f, 0.4f},
    {"varnel", 2, 1, 10.0f, 0.2f, 0.4f},
    {"brell", 1, 0, 10.0f, 0.0f, 0.1f},
    {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

// The line id chosen per table row for strategies 0..2.
std::vector<int> s_planned[3];

int debug_on() {
    return g_track_hooks.debug_level > 0;
}

V3 point_pos(const LinePoint &p) {
    return V3{p.x, p.y, p.z};
}

// The point one step beyond the end of a run of points, continued from its last three
// (two when that is all there is) with their change of step.
V3 extrapolate(const LinePoint *p, int n) {
    if (n >= 3) return point_pos(p[n - 1]) * 3 - point_pos(p[n - 2]) * 3 + point_pos(p[n - 3]);
    if (n == 2) return point_pos(p[1]) * 2 - point_pos(p[0]);
    return point_pos(p[0]);
}

double last_step(const LinePoint *p, int n) {
    return n >= 2 ? length(point_pos(p[n - 1]) - point_pos(p[n - 2])) : 0;
}

// 1 when line b may follow line a: b starts about one step beyond a's end, heads away
// from it, and does not start much slower than a ends.
int lines_compatible(const LineSlot &a, const LineSlot &b) {
    if (a.count < 2 || b.count < 2) return 0;
    V3 e = extrapolate(a.points, a.count);
    double d1 = length(point_pos(b.points[0]) - e);
    double d2 = length(point_pos(b.points[1]) - e);
    if (std::fabs(d1 - last_step(a.points, a.count)) > 2.5) return 0;
    if (d2 > d1 + 2) return 0;
    return std::fabs(b.points[0].speed) >= std::fabs(a.points[a.count - 1].speed) - 15;
}

int row_index(int segment) {
    LineSlot *row = line_row(segment);
    if (!row || !g_lines.slots) return -1;
    return (int)((row - g_lines.slots) / LINE_SLOTS);
}

// The cheapest chain through rows, in order, with the lines' costs for the strategy. When
// `last_to` is given, the chain must end with a line that may be followed by it. Stores
// the chosen slot per row in chosen (-1 where the row is empty) and gives the total cost.
double cheapest_chain(const std::vector<int> &rows, int strategy, const LineSlot *last_to,
                      std::vector<int> *chosen) {
    size_t n = rows.size();
    std::vector<double> cost(n * LINE_SLOTS, 0);
    std::vector<int> prev(n * LINE_SLOTS, -1);
    for (size_t k = 0; k < n; k++) {
        const LineSlot *row = g_lines.slots + (size_t)rows[k] * LINE_SLOTS;
        const LineSlot *before = k ? g_lines.slots + (size_t)rows[k - 1] * LINE_SLOTS : nullptr;
        for (int i = 0; i < LINE_SLOTS; i++) {
            double own = row[i].count ? strategy_cost(strategy, &row[i]) : 0;
            double best = 0;
            int from = -1;
            for (int pass = 0; pass < 2 && before && row[i].count && from < 0; pass++) {
                // A line with no compatible predecessor starts over, paying as an unusable one.
                for (int j = 0; j < LINE_SLOTS; j++) {
                    if (!before[j].count) continue;
                    if (pass == 0 && !lines_compatible(before[j], row[i])) continue;
                    double c = cost[(k - 1) * LINE_SLOTS + j] + (pass ? LINE_NONE : 0);
                    if (from < 0 || c < best) best = c, from = j;
                }
            }
            cost[k * LINE_SLOTS + i] = own + best;
            prev[k * LINE_SLOTS + i] = from;
        }
    }
    chosen->assign(n, -1);
    if (!n) return 0;
    const LineSlot *row = g_lines.slots + (size_t)rows[n - 1] * LINE_SLOTS;
    int end = -1;
    double total = 0;
    for (int pass = 0; pass < 2 && end < 0; pass++) {
        for (int i = 0; i < LINE_SLOTS; i++) {
            if (!row[i].count) continue;
            if (pass == 0 && last_to && !lines_compatible(row[i], *last_to)) continue;
            double c = cost[(n - 1) * LINE_SLOTS + i];
            if (end < 0 || c < total) end = i, total = c;
        }
        if (!last_to) break;
    }
    for (size_t k = n; k-- > 0 && end >= 0;) {
        (*chosen)[k] = end;
        end = prev[k * LINE_SLOTS + end];
    }
    return total;
}

// The robot's lead over the reference rider in ticks at that rider's latest gate.
int lead_ticks(const Bike *b) {
    const Bike *ref = g_autopilot_world.reference;
    if (!ref || ref == b) return 0;
    int g = ref->timing.gate_index - 1;
    if (g < 0 || g >= (int)ref->timing.gate_ticks.size() || g >= (int)b->timing.gate_ticks.size())
        return 0;
    int theirs = ref->timing.gate_ticks[(size_t)g], own = b->timing.gate_ticks[(size_t)g];
    if (theirs < 0 || own < 0 || own >= theirs) return 0;
    return theirs - own;
}

// Replaces the five points before index join by a cubic from the point five before it to
// the point at join: Hermite positions with tangents from the neighbouring spacing,
// linear speed and lean, no speed above the new line's first.
void blend_join(std::vector<LinePoint> &path, size_t join) {
    if (join < 1 || join >= path.size()) return;
    size_t from = join >= 5 ? join - 5 : 0;
    double steps = (double)(join - from);
    V3 p0 = point_pos(path[from]), p1 = point_pos(path[join]);
    V3 m0 = from > 0 ? (p0 - point_pos(path[from - 1])) * steps : p1 - p0;
    V3 m1 = join + 1 < path.size() ? (point_pos(path[join + 1]) - p1) * steps : p1 - p0;
    LinePoint a = path[from], b = path[join];
    double cap = std::fabs(b.speed);
    for (size_t i = from + 1; i < join; i++) {
        double t = (double)(i - from) / steps, t2 = t * t, t3 = t2 * t;
        V3 p = p0 * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + p1 * (-2 * t3 + 3 * t2) +
               m1 * (t3 - t2);
        LinePoint &q = path[i];
        q.x = (float)p.x, q.y = (float)p.y, q.z = (float)p.z;
        // The sign of a speed only marks an airborne point: the magnitudes are blended, as a
        // signed blend from the ground into a jump's first point (20 to -30 ft/s) passes
        // through 0 and the robot would brake to a stand on the join. The blend is in the
        // air only where both its ends are.
        double s =
            std::min(std::fabs(a.speed) + t * (std::fabs(b.speed) - std::fabs(a.speed)), cap);
        q.speed = (float)(a.speed < 0 && b.speed < 0 ? -s : s);
        q.lean = (float)(a.lean + t * (b.lean - a.lean));
    }
}

} // namespace

const Personality *personality(int index) {
    if (index < 0 || index >= PERSONALITY_COUNT) return &kPersonalities[0];
    return &kPersonalities[index];
}

void set_personality(Bike *b, const char *name) {
    for (int i = 1; i < PERSONALITY_COUNT; i++) {
        if (name && std::strcmp(name, kPersonalities[i].name) == 0) {
            b->personality = i;
            return;
        }
    }
    log_printf("auto pilot personality '%s' not found\n", name ? name : "");
    b->personality = 1;
}

int strategy_cost(int strategy, const LineSlot *l) {
    int runs = l->tests + l->failures;
    double f = runs > 0 ? (double)l->failures / runs : 0;
    double scale;
    switch (strategy) {
    case 0:
        if (l->tests < 5) return LINE_NONE;
        scale = clampd(f, 0, 1);
        break;
    case 1:
        if (l->tests < 5) return LINE_NONE;
        scale = clampd(f * 8 / 7, 0, 1);
        break;
    case 2:
        if (l->tests < 1) return LINE_NONE;
        scale = clampd(4 * f, 0, 1);
        break;
    case 3: {
        if (runs > 5 && 4 * l->tests < l->failures) return 100000;
        unsigned tried = (unsigned)(l->tests + 4 * l->failures), bits = 0;
        while (tried) bits++, tried >>= 1;
        return 1000 * (bits ? (int)bits + 4 : 0);
    }
    default:
        return LINE_NONE;
    }
    return l->sum_time1 / l->tests + (int)(scale * 640);
}

void plan_best_laps() {
    int first = g_lines.first_rows, normal = g_lines.normal_rows;
    for (auto &p : s_planned) p.assign((size_t)(g_lines.rows > 0 ? g_lines.rows : 0), 0);
    if (!g_lines.slots || g_lines.rows <= 0 || first + normal > g_lines.rows) return;
    for (int strategy = 0; strategy < 3; strategy++) {
        std::vector<int> rows, chosen;
        const LineSlot *lap_start = nullptr;
        if (normal > 0) {
            for (int r = 0; r < normal; r++) rows.push_back(first + r);
            double cost = cheapest_chain(rows, strategy, nullptr, &chosen);
            if (debug_on()) log_printf("Normal lap: %f\n", cost * h);
            for (int r = 0; r < normal; r++) {
                if (chosen[(size_t)r] < 0) continue;
                const LineSlot &l =
                    g_lines.slots[(size_t)(first + r) * LINE_SLOTS + chosen[(size_t)r]];
                if (!r) lap_start = &l;
                s_planned[strategy][(size_t)(first + r)] = l.tests >= 5 ? l.id : 0;
            }
        }
        if (first > 0) {
            rows.clear();
            for (int r = 0; r < first; r++) rows.push_back(r);
            double cost = cheapest_chain(rows, strategy, lap_start, &chosen);
            if (debug_on()) log_printf("First lap: %f\n", cost * h);
            for (int r = 0; r < first; r++) {
                if (chosen[(size_t)r] < 0) continue;
                const LineSlot &l = g_lines.slots[(size_t)r * LINE_SLOTS + chosen[(size_t)r]];
                s_planned[strategy][(size_t)r] = l.tests >= 5 ? l.id : 0;
            }
        }
    }
}

int planned_line_id(int strategy, int row) {
    if (strategy < 0 || strategy > 2 || row < 0 || row >= (int)s_planned[strategy].size()) return 0;
    return s_planned[strategy][(size_t)row];
}

int extend_path(Bike *b) {
    std::vector<LinePoint> &path = b->line_path;
    if (b->timing.finished || !g_lines.slots || g_lines.rows <= 0) return 0;
    if (b->look_ahead < (int)path.size() - 10) return 0;
    int segment = b->next_segment;
    LineSlot *row = line_row(segment);
    if (!row) return 0;
    int filled = 0;
    for (int i = 0; i < LINE_SLOTS; i++) filled += row[i].count > 0;
    if (!filled) return 0;

    // Strategy: the near one while the lead over the reference rider is within the gap.
    const Personality *pers = personality(b->personality);
    int strategy = pers->gap >= lead_ticks(b) * h ? pers->strategy_near : pers->strategy_far;

    // Backward pass over the next 8 segments: each line's cheapest compatible chain.
    enum { PLAN_SEGMENTS = 8 };
    double chain[PLAN_SEGMENTS * LINE_SLOTS] = {}; // on the stack: no allocation per extension
    for (int k = PLAN_SEGMENTS - 1; k >= 0; k--) {
        const LineSlot *r = line_row(segment + k);
        const LineSlot *next = k + 1 < PLAN_SEGMENTS ? line_row(segment + k + 1) : nullptr;
        for (int i = 0; i < LINE_SLOTS; i++) {
            if (!r || !r[i].count) continue;
            double rest = 0;
            if (next) {
                rest = LINE_NONE; // no compatible follower: as bad as an unusable line
                for (int j = 0; j < LINE_SLOTS; j++) {
                    if (!next[j].count || !lines_compatible(r[i], next[j])) continue;
                    double c = chain[(size_t)(k + 1) * LINE_SLOTS + j];
                    if (c < rest) rest = c;
                }
            }
            chain[(size_t)k * LINE_SLOTS + i] = strategy_cost(strategy, &r[i]) + rest;
        }
    }
    double cheapest = -1;
    for (int i = 0; i < LINE_SLOTS; i++)
        if (row[i].count && (cheapest < 0 || chain[(size_t)i] < cheapest))
            cheapest = chain[(size_t)i];

    int now = g_autopilot_world.tick;
    double race_time = (now - g_autopilot_world.start_tick) * h;
    int planned = strategy <= 2 ? planned_line_id(strategy, row_index(segment)) : 0;
    V3 frame = b->body[BODY_FRAME] ? body_position(b->body[BODY_FRAME]) : V3{0, 0, 0};
    int n = (int)path.size();
    int pick = -1;
    double pick_score = 0, pick_w = 0, pick_m = 0;
    for (int i = 0; i < LINE_SLOTS; i++) {
        const LineSlot &l = row[i];
        if (!l.count) continue;
        double c = chain[(size_t)i];
        double w = c < 1 ? 1 : cheapest / c;
        if (planned && l.id == planned) w += clampd((race_time - 40) * 0.05, 0, 1) * (1 - w);
        if (segment == 0) w = 0.2 * w + 0.8;
        double m = 0;
        if (l.count < 2) {
            m = 0;
        } else if (n < 3) {
            double v = clampd((100 - length(point_pos(l.points[0]) - frame)) / 96, 0, 1);
            m = 10 * v * v * v;
        } else {
            V3 e = extrapolate(path.data(), n);
            double d0 = length(point_pos(l.points[0]) - e), d1 = length(point_pos(l.points[1]) - e);
            double a = clampd(
                (15 + std::fabs(l.points[0].speed) - std::fabs(path[(size_t)n - 1].speed)) / 80, 0,
                1);
            double bb = clampd((5 - std::fabs(last_step(path.data(), n) - d0)) * 2 / 7, 0, 1);
            double cc = clampd((3 - std::fabs(d1 - d0)) / 2, 0, 1);
            m = a * std::pow(bb * cc, 3);
        }
        double r = clampd((double)(now - l.last_picked) * h / 3, 0, 1);
        double score = m + r * w;
        if (pick < 0 || score > pick_score) pick = i, pick_score = score, pick_w = w, pick_m = m;
    }
    if (pick < 0) return 0;
    LineSlot &chosen = row[pick];
    if (debug_on())
        log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick, pick_w,
                   pick_m, (now - chosen.last_picked) * h);
    V3 end = point_pos(chosen.points[chosen.count - 1]);
    for (int i = 0; i < LINE_SLOTS; i++) {
        LineSlot &l = row[i];
        if (i == pick || (l.count && length(point_pos(l.points[l.count - 1]) - end) <= 3))
            l.last_picked = now;
    }
    b->recent_line_ids[segment & 3] = chosen.id;
    b->next_segment = segment + 1;

    // The path keeps 30 points behind the look-ahead point.
    if (b->look_ahead > 30) {
        path.erase(path.begin(), path.begin() + (b->look_ahead - 30));
        b->look_ahead = 30;
    }
    // An empty path starts with copies of the line's first point: nothing to blend from.
    int fresh = path.empty();
    if (fresh) path.assign(5, chosen.points[0]);
    size_t join = path.size();
    path.insert(path.end(), chosen.points, chosen.points + chosen.count);
    if (!fresh) blend_join(path, join);
    return 1;
}
