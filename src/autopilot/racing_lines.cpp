// The learned racing lines: the table, human sampling and offering, robots' reports, the
// start check, thinning and the "ct03" lines files.
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike/ground_contact.h"
#include "data/atomic_file.h"
#include "data/tick.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "track/timing_gates.h"
#include "track/track_hooks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

LineTable g_lines;
int g_learn_lines = 0;

static const int kFailurePenalty = 640; // ticks (5 s) a line's failures weigh
static const int kSampleEvery = 32;     // ticks between samples (0.25 s)
static const int kThinTo = 43;          // lines a first-lap row keeps after thinning
static const int kGoodToEvict = 23;     // good lines a row needs before one may go
// A segment longer than this many samples (over four hours of riding) is not a line; the
// bound also keeps a lines file from asking for unbounded memory.
static const int kMaxLinePoints = 1 << 16;
static const char *const kSkillNames[3] = {"lines_novice", "lines_amateur", "lines_expert"};

static int s_next_id = 0;       // the last line id given out
static char s_folder[256] = {}; // the track folder whose lines the table holds; empty: none
static int s_skill = -1;        // and their skill

static int debug_on() {
    return g_track_hooks.debug_level >= 1;
}

// ---- the table ----

void clear_slot(LineSlot *slot) {
    delete[] slot->points;
    *slot = LineSlot();
}

void line_table_allocate(const TrackTiming *timing) {
    clear_lines();
    delete[] g_lines.slots;
    g_lines = LineTable();
    if (!timing || timing->first_count <= 0 || timing->normal_count <= 0) return;
    if (timing->first_real <= 0 || timing->normal_real <= 0) return;
    g_lines.first_rows = timing->first_real;
    g_lines.normal_rows = timing->normal_real;
    g_lines.rows = g_lines.first_rows + g_lines.normal_rows;
    g_lines.slots = new LineSlot[(size_t)g_lines.rows * LINE_SLOTS];
}

static int row_index(int segment) {
    if (segment < 0 || g_lines.rows <= 0) return -1;
    if (segment < g_lines.first_rows) return segment;
    return g_lines.first_rows + (segment - g_lines.first_rows) % g_lines.normal_rows;
}

LineSlot *line_row(int segment) {
    int r = row_index(segment);
    return r < 0 ? nullptr : g_lines.slots + (size_t)r * LINE_SLOTS;
}

int row_line_count(const LineSlot *row) {
    int filled = 0;
    for (int i = 0; row && i < LINE_SLOTS; i++) filled += row[i].count > 0;
    return filled;
}

static int timing_usable(const TrackTiming *t) {
    return t && t->first_count > 0 && t->normal_count > 0;
}

// The list entry of gate index i; later laps repeat the normal-lap list.
static int entry_of(const TrackTiming *t, int i) {
    if (i < t->first_count) return t->first_lap[i];
    return t->normal_lap[(i - t->first_count) % t->normal_count];
}

static int is_plain(const TrackTiming *t, int i) {
    return entry_of(t, i) < TIMING_ONLY_FLAG;
}

int segment_of_gate(const TrackTiming *timing, int gate_index) {
    if (!timing_usable(timing) || gate_index <= 0) return 0;
    int f = timing->first_count, n = timing->normal_count;
    int s = 0;
    for (int i = 0; i < f && i < gate_index; i++) s += is_plain(timing, i);
    if (gate_index <= f) return s;
    int later = gate_index - f;
    s += later / n * timing->normal_real;
    for (int i = 0; i < later % n; i++) s += timing->normal_lap[i] < TIMING_ONLY_FLAG;
    return s;
}

void clear_lines() {
    if (!g_lines.slots) return;
    for (int i = 0; i < g_lines.rows * LINE_SLOTS; i++) clear_slot(&g_lines.slots[i]);
}

// ---- the rules over one row ----

long long line_expected_time(const LineSlot *s) {
    if (s->tests <= 0) return 5LL * s->rec_time2 / 4 + (s->failures > 0 ? kFailurePenalty : 0);
    long long runs = (long long)s->tests + s->failures;
    return (long long)s->sum_time2 / s->tests + (long long)kFailurePenalty * s->failures / runs;
}

static double squared_distance(const LinePoint &a, const LinePoint &b) {
    double dx = (double)a.x - b.x, dy = (double)a.y - b.y, dz = (double)a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

int eviction_candidate(const LineSlot *row) {
    int good = 0;
    for (int i = 0; i < LINE_SLOTS; i++)
        if (row[i].count > 0 && row[i].failures < row[i].tests) good++;
    int best = -1;
    long long best_score = 0;
    for (int i = 0; i < LINE_SLOTS; i++) {
        const LineSlot &s = row[i];
        if (s.count <= 0) continue;
        if (good < kGoodToEvict && s.failures < s.tests) continue;
        long long score = line_expected_time(&s);
        // A line that starts where no other does is the only way in from there: keep it.
        int shared = 0;
        for (int j = 0; j < LINE_SLOTS && !shared; j++)
            if (j != i && row[j].count > 0 && squared_distance(s.points[0], row[j].points[0]) <= 4)
                shared = 1;
        if (!shared) score = score * 3 / 4;
        if (best < 0 || score > best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

static int same_line(const LineSlot *s, const LinePoint *p, int count) {
    if (s->count != count) return 0;
    for (int i = 0; i < count; i++) {
        if (std::fabs((double)s->points[i].speed - p[i].speed) > 0.0625) return 0;
        if (squared_distance(s->points[i], p[i]) > 1.0 / 256) return 0;
    }
    return 1;
}

int offer_line(LineSlot *row, int row_number, const LinePoint *samples, int count, int canceled,
               int t1, int t2) {
    if (count <= 0 || canceled) {
        if (debug_on()) log_printf("auto pilot: %d canceled\n", row_number);
        return OFFER_CANCELED;
    }
    for (int i = 0; i < LINE_SLOTS; i++) {
        if (same_line(&row[i], samples, count)) {
            if (debug_on()) log_printf("auto pilot: %d rejected (duplicate)\n", row_number);
            return OFFER_DUPLICATE;
        }
    }
    int slot = -1;
    for (int i = 0; i < LINE_SLOTS && slot < 0; i++)
        if (row[i].count == 0) slot = i;
    if (slot < 0) slot = eviction_candidate(row);
    if (slot < 0 || line_expected_time(&row[slot]) < 5LL * t2 / 4) {
        if (debug_on()) log_printf("auto pilot: %d rejected (too slow)\n", row_number);
        return OFFER_TOO_SLOW;
    }
    LineSlot *s = &row[slot];
    if (debug_on()) {
        double avg1 = s->tests > 0 ? (double)s->sum_time1 / s->tests * kTickSeconds : 0;
        double avg2 = s->tests > 0 ? (double)s->sum_time2 / s->tests * kTickSeconds : 0;
        log_printf("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f "
                   "%f)\n",
                   row_number, s->rec_time1 * kTickSeconds, s->rec_time2 * kTickSeconds, s->tests,
                   s->failures, avg1, avg2, t1 * kTickSeconds, t2 * kTickSeconds);
    }
    clear_slot(s);
    s->points = new LinePoint[(size_t)count];
    memcpy(s->points, samples, sizeof(LinePoint) * (size_t)count);
    s->count = count;
    s->rec_time1 = t1;
    s->rec_time2 = t2;
    s->id = ++s_next_id;
    return slot;
}

// ---- thinning ----

// Side of c relative to the directed line a -> b in the x-z plane: -1, 0 or 1.
static int side(const LinePoint &a, const LinePoint &b, const LinePoint &c) {
    double v =
        ((double)b.x - a.x) * ((double)c.z - a.z) - ((double)b.z - a.z) * ((double)c.x - a.x);
    return (v > 0) - (v < 0);
}

static int segments_cross(const LinePoint &a, const LinePoint &b, const LinePoint &c,
                          const LinePoint &d) {
    int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    return s1 * s2 < 0 && s3 * s4 < 0;
}

static int polylines_cross(const LineSlot *p, const LineSlot *q) {
    for (int i = 0; i + 1 < p->count; i++)
        for (int j = 0; j + 1 < q->count; j++)
            if (segments_cross(p->points[i], p->points[i + 1], q->points[j], q->points[j + 1]))
                return 1;
    return 0;
}

int line_crossings(const LineSlot *row, int i) {
    if (row[i].count <= 0) return 0;
    int n = 0;
    for (int j = 0; j < LINE_SLOTS; j++)
        if (j != i && row[j].count > 0) n += polylines_cross(&row[i], &row[j]);
    return n;
}

static double tie_time(const LineSlot *s) {
    return s->tests > 0 ? (double)s->sum_time2 / s->tests : (double)s->rec_time2;
}

static void thin_row(LineSlot *row) {
    int filled = 0;
    for (int i = 0; i < LINE_SLOTS; i++) filled += row[i].count > 0;
    if (filled <= kThinTo) return;
    // The crossings only change by the lines removed, so each pair is tested once.
    std::vector<char> cross((size_t)LINE_SLOTS * LINE_SLOTS, 0);
    for (int i = 0; i < LINE_SLOTS; i++)
        for (int j = i + 1; j < LINE_SLOTS; j++)
            if (row[i].count > 0 && row[j].count > 0 && polylines_cross(&row[i], &row[j]))
                cross[(size_t)i * LINE_SLOTS + j] = cross[(size_t)j * LINE_SLOTS + i] = 1;
    while (filled > kThinTo) {
        int worst = -1, worst_n = -1;
        for (int i = 0; i < LINE_SLOTS; i++) {
            if (row[i].count <= 0) continue;
            int n = 0;
            for (int j = 0; j < LINE_SLOTS; j++)
                if (row[j].count > 0) n += cross[(size_t)i * LINE_SLOTS + j];
            if (n > worst_n || (n == worst_n && tie_time(&row[i]) > tie_time(&row[worst]))) {
                worst = i;
                worst_n = n;
            }
        }
        clear_slot(&row[worst]);
        filled--;
        int e = eviction_candidate(row);
        if (e >= 0) {
            clear_slot(&row[e]);
            filled--;
        }
    }
}

void thin_lines() {
    for (int r = 0; r < g_lines.first_rows && r < g_lines.rows; r++)
        thin_row(g_lines.slots + (size_t)r * LINE_SLOTS);
}

// ---- sampling, offering and reporting ----

static int line_slot_by_id(LineSlot *row, int id) {
    if (!row || id == 0) return -1;
    for (int i = 0; i < LINE_SLOTS; i++)
        if (row[i].count > 0 && row[i].id == id) return i;
    return -1;
}

// The robot's line for segment s, or null when it has none (any more) in the table.
static LineSlot *used_line(const Bike *bike, int segment) {
    LineSlot *row = line_row(segment);
    int i = line_slot_by_id(row, bike->recent_line_ids[segment & 3]);
    return i < 0 ? nullptr : &row[i];
}

static void add_failure(const Bike *bike, int segment) {
    LineSlot *s = used_line(bike, segment);
    if (s) s->failures++;
}

static void forget_line_ids(Bike *bike) {
    memset(bike->recent_line_ids, 0, sizeof bike->recent_line_ids);
}

static double frame_speed(const Bike *bike) {
    const dReal *v = dBodyGetLinearVel(bike->body[BODY_FRAME]);
    return std::sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
}

static void sample(Bike *bike, const TrackTiming *timing) {
    int parity = segment_of_gate(timing, bike->timing.gate_index) & 1;
    std::vector<LinePoint> &list = bike->line_samples[parity];
    if ((int)list.size() >= kMaxLinePoints) {
        bike->line_canceled |= 1 << parity; // the line has lost a point: never offer it
        return;
    }
    dBodyID frame = bike->body[BODY_FRAME];
    const dReal *p = dBodyGetPosition(frame);
    float speed = (float)frame_speed(bike);
    if (bike->front_contact.depth <= 0 && bike->rear_contact.depth <= 0) speed = -speed;
    list.push_back(LinePoint{(float)p[0], (float)p[1], (float)p[2], speed, lean_angle(frame)});
}

static int gate_tick_of(const Bike *bike, int i) {
    return racer_gate_tick(&bike->timing, i);
}

// The index of the most recent plain gate at or before gate index i, or -1.
static int plain_gate_before(const TrackTiming *timing, int i) {
    for (; i >= 0; i--)
        if (is_plain(timing, i)) return i;
    return -1;
}

static void start_check(Bike *bike, const TrackTiming *timing, int tick, int start_tick) {
    if (bike->start_check == 1) {
        bike->start_check = 2;
        if (bike->personality <= 0) return;
        int segment = segment_of_gate(timing, bike->timing.gate_index);
        add_failure(bike, segment);
        int passed = gate_tick_of(bike, plain_gate_before(timing, bike->timing.gate_index - 1));
        if (segment > 0 && passed >= 0 && tick - passed < 128) add_failure(bike, segment - 1);
        forget_line_ids(bike);
    } else if (bike->start_check == 0 && bike->body[BODY_FRAME] && tick - start_tick > 256 &&
               frame_speed(bike) < 5) {
        bike->start_check = 1;
    }
}

// The frame near the robot's path at its look-ahead point and not much faster than it.
static int on_path(const Bike *bike) {
    const std::vector<LinePoint> &path = bike->line_path;
    int n = (int)path.size();
    if (n == 0 || !bike->body[BODY_FRAME]) return 0;
    int i1 = bike->look_ahead < 0 ? 0 : bike->look_ahead >= n ? n - 1 : bike->look_ahead;
    int i0 = i1 > 0 ? i1 - 1 : i1;
    const LinePoint &a = path[(size_t)i0], &b = path[(size_t)i1];
    const dReal *p = dBodyGetPosition(bike->body[BODY_FRAME]);
    double d[3] = {(double)b.x - a.x, (double)b.y - a.y, (double)b.z - a.z};
    double w[3] = {p[0] - a.x, p[1] - a.y, p[2] - a.z};
    double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    double dw = d[0] * w[0] + d[1] * w[1] + d[2] * w[2];
    double dist2 = dd > 0 ? ww - dw * dw / dd : ww;
    if (dist2 > 16) return 0;
    double v = frame_speed(bike) * 15 / 16;
    return std::fabs(a.speed) >= v || std::fabs(b.speed) >= v;
}

// At plain gate c: the previous two plain gates and the times through one and two
// segments. 1 with the times; 0 when a gate from the first to c has no tick; -1 when c
// is the first plain gate (there is nothing to judge yet). At the second plain gate the
// first segment began at the start, which stands in for its gate: without it the stretch
// from the start gate would never get a line, and no robot could leave the gate.
static int segment_times(const Bike *bike, const TrackTiming *timing, int c, int start_tick,
                         int *t1, int *t2) {
    int b = plain_gate_before(timing, c - 1);
    if (b < 0) return -1;
    int a = plain_gate_before(timing, b - 1);
    for (int g = a < 0 ? 0 : a; g <= c; g++)
        if (gate_tick_of(bike, g) < 0) return 0;
    int from = a < 0 ? start_tick : gate_tick_of(bike, a);
    *t1 = gate_tick_of(bike, b) - from;
    *t2 = gate_tick_of(bike, c) - from;
    return 1;
}

static void segment_boundary(Bike *bike, const TrackTiming *timing, int c, int start_tick) {
    int now = segment_of_gate(timing, c + 1); // the segment that starts at c
    int k = now - 2;                          // the segment that ended one gate ago
    int t1 = 0, t2 = 0;
    int timed = segment_times(bike, timing, c, start_tick, &t1, &t2);
    if (bike->personality > 0) {
        if (timed < 0) return;
        LineSlot *used = used_line(bike, k);
        if (timed && on_path(bike)) {
            if (used) {
                used->tests++;
                if (t1 < used->best_time1) used->best_time1 = t1;
                if (t2 < used->best_time2) used->best_time2 = t2;
                used->sum_time1 += t1;
                used->sum_time2 += t2;
            }
        } else {
            add_failure(bike, now);
            forget_line_ids(bike);
        }
        return;
    }
    if (timed > 0 && g_lines.slots) {
        int parity = k & 1;
        const std::vector<LinePoint> &list = bike->line_samples[parity];
        offer_line(line_row(k), row_index(k), list.data(), (int)list.size(),
                   (bike->line_canceled >> parity) & 1, t1, t2);
    }
    bike->line_samples[now & 1].clear();
    bike->line_canceled &= ~(1 << (now & 1));
}

void record_lines(Bike *bike, const TrackTiming *timing, int tick, int gate_taken, int offset,
                  int start_tick) {
    if (!bike || !timing_usable(timing)) return;
    // Before the gate drops nobody rides a line: samples of a bike waiting at the gate would
    // give every first-segment line seconds of standing still.
    if (bike->personality <= 0 && bike->body[BODY_FRAME] && tick % kSampleEvery == 0 &&
        tick >= start_tick)
        sample(bike, timing);
    start_check(bike, timing, tick, start_tick);
    if (gate_taken < 0) return;
    bike->line_gate_offset = offset;
    if (offset != 1) {
        // A skip or a return: what was recorded no longer spans whole segments. The gate
        // ticks the offer needs keep a segment with a skipped gate from being offered.
        for (std::vector<LinePoint> &list : bike->line_samples) list.clear();
        return;
    }
    if (is_plain(timing, gate_taken)) segment_boundary(bike, timing, gate_taken, start_tick);
}

void finish_taper(Bike *bike) {
    if (!bike) return;
    std::vector<LinePoint> &path = bike->line_path;
    int start = bike->look_ahead < 0 ? 0 : bike->look_ahead;
    int m = (int)path.size() - start;
    for (int j = 0; j < m; j++)
        path[(size_t)(start + j)].speed *= (float)(0.25 + 0.75 * (m - j) / m);
}

// ---- the lines files ----

static int lines_path(const char *folder, int skill, char *path, size_t size) {
    if (!folder || !folder[0] || skill < 0 || skill > 2) return 0;
    int n = snprintf(path, size, "@%s/%s", folder, kSkillNames[skill]);
    return n > 0 && (size_t)n < size;
}

int save_lines(const char *folder, int skill) {
    char path[1024];
    if (!lines_path(folder, skill, path, sizeof path)) return 0;
    return save_lines_to(path);
}

int save_lines_to(const char *path) {
    if (!g_lines.slots || !path || !path[0]) return 0;
    AtomicFile af;
    if (!atomic_open(path, &af)) return 0; // no home copy possible: nothing to report
    atomic_printf(&af, "ct03 %d\n", g_lines.rows);
    for (int r = 0; r < g_lines.rows; r++) {
        const LineSlot *row = g_lines.slots + (size_t)r * LINE_SLOTS;
        atomic_printf(&af, "%d\n", row_line_count(row));
        for (int i = 0; i < LINE_SLOTS; i++) {
            const LineSlot &s = row[i];
            if (s.count <= 0) continue;
            atomic_printf(&af, "%d %d %d %d %d %d %d %d %d\n", s.count, s.rec_time1, s.rec_time2,
                          s.tests, s.best_time1, s.best_time2, s.sum_time1, s.sum_time2,
                          s.failures);
            for (int p = 0; p < s.count; p++) {
                const LinePoint &q = s.points[p];
                atomic_printf(&af, "[%f %f %f] %f %f\n", (double)q.x, (double)q.y, (double)q.z,
                              (double)q.speed, (double)q.lean);
            }
        }
    }
    return atomic_commit(&af);
}

// One slot as written; 0 at the first value that is missing or out of range.
static int read_slot(VFile *vf, LineSlot *s) {
    int v[9];
    if (vfile_scan(vf, " %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                   &v[6], &v[7], &v[8]) != 9)
        return 0;
    if (v[0] <= 0 || v[0] > kMaxLinePoints || v[3] < 0 || v[8] < 0) return 0;
    LinePoint *points = new LinePoint[(size_t)v[0]];
    for (int i = 0; i < v[0]; i++) {
        LinePoint &q = points[i];
        if (vfile_scan(vf, " [ %f %f %f ] %f %f", &q.x, &q.y, &q.z, &q.speed, &q.lean) != 5 ||
            !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
            !std::isfinite(q.speed) || !std::isfinite(q.lean)) {
            delete[] points;
            return 0;
        }
    }
    clear_slot(s);
    s->points = points;
    s->count = v[0];
    s->rec_time1 = v[1];
    s->rec_time2 = v[2];
    s->tests = v[3];
    s->best_time1 = v[4];
    s->best_time2 = v[5];
    s->sum_time1 = v[6];
    s->sum_time2 = v[7];
    s->failures = v[8];
    s->id = ++s_next_id;
    return 1;
}

int load_lines(const char *folder, int skill) {
    clear_lines();
    char path[1024];
    if (!g_lines.slots || !lines_path(folder, skill, path, sizeof path)) return 0;
    VFile *vf = vfile_open(path, "rb");
    if (!vf) return 0;
    int rows = -1;
    if (vfile_scan(vf, "ct03 %d ", &rows) != 1 || rows != g_lines.rows) {
        vfile_close(vf);
        return 0;
    }
    int whole = 1;
    for (int r = 0; r < g_lines.rows && whole; r++) {
        int slots = -1;
        if (vfile_scan(vf, " %d ", &slots) != 1 || slots < 0 || slots > LINE_SLOTS) {
            whole = 0;
            break;
        }
        if (debug_on()) log_printf("%d: %d\n", r, slots);
        LineSlot *row = g_lines.slots + (size_t)r * LINE_SLOTS;
        for (int i = 0; i < slots && whole; i++) whole = read_slot(vf, &row[i]);
    }
    vfile_close(vf);
    if (!whole) log_printf("%s: stopped at a bad value; the lines before it are kept\n", path);
    return whole;
}

// ---- the session's seams ----

void store_racing_lines(int learn) {
    if ((learn || g_learn_lines) && s_folder[0]) save_lines(s_folder, s_skill);
    clear_lines();
    // The emptied table no longer holds that file's lines: a later store must not write it.
    s_folder[0] = 0;
    s_skill = -1;
}

void read_racing_lines(const char *folder, int skill) {
    snprintf(s_folder, sizeof s_folder, "%s", folder ? folder : "");
    s_skill = skill;
    load_lines(folder, skill);
    thin_lines();
}

void clear_racing_line_state() {
    if (!g_lines.slots) return;
    for (int i = 0; i < g_lines.rows * LINE_SLOTS; i++)
        g_lines.slots[i].last_picked = LineSlot().last_picked;
}
