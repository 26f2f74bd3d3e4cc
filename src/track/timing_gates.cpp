// The "timing_gates" reader with its start-gate statues, and its writer.
#include "track/timing_gates.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "track/track_hooks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Kept as a double so the wrap in normalise_angle is worked out in double precision before the
// single cast back to float.
static const double kPi = 3.14159265358979323846;

void clear_timing_gates(TrackTiming *timing) {
    *timing = TrackTiming();
    // Value-initialising the struct sets every count to 0. Statue indexes are then set to -1,
    // because 0 is a valid index into objects->statues; -1 therefore marks a slot without a
    // start-gate statue.
    for (int i = 0; i < TIMING_MAX_SLOTS; i++) timing->start_gate_statue[i] = -1;
}

// Brings a heading into [-pi, pi]. A value that is not a number (an overflowing "%f")
// would poison the statue's placement, so it counts as 0.
static float normalise_angle(float a) {
    if (!std::isfinite(a)) return 0;
    if (a >= -kPi && a <= kPi) return a;
    // t counts turns from -pi. For example, a = 4.0 gives t = (4 + pi) / (2 pi) ≈ 1.137; the
    // fractional part 0.137 times 2 pi, minus pi, gives about -2.283, which is 4 - 2 pi.
    double t = ((double)a + kPi) * (1 / (2 * kPi));
    double b = (t - std::floor(t)) * 2 * kPi - kPi;
    if (b < -kPi) b = -kPi; // rounding must not leave the range
    if (b > kPi) b = kPi;
    return (float)b;
}

// A list entry with its low part clamped to an existing checkpoint; the timing-only flag
// is kept.
static int normalise_entry(int entry, int checkpoint_count) {
    if (entry < 0) return 0;
    int high = entry >= TIMING_ONLY_FLAG ? TIMING_ONLY_FLAG : 0;
    // The flag is kept once, whatever its multiple. With checkpoint_count 2, entry 100003 becomes
    // 100000 + min(3, 1) = 100001, and 200005 also loses its second 100000 (low 5, then clamped).
    // With checkpoint_count 0, low becomes 0; such data is then refused anyway.
    int low = entry % TIMING_ONLY_FLAG;
    if (low > checkpoint_count - 1) low = checkpoint_count - 1;
    if (low < 0) low = 0;
    return low + high;
}

static void set_reason(char *why, int why_size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
static void set_reason(char *why, int why_size, const char *fmt, ...) {
    // Without a buffer the reason is dropped. vsnprintf cuts the text to why_size - 1 characters
    // and always terminates it.
    if (!why || why_size <= 0) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, (size_t)why_size, fmt, ap);
    va_end(ap);
}

// Reads one section word; 0 at the end of the file.
static int read_word(VFile *vf, char word[81]) {
    word[0] = 0;
    // The spaces skip white space on both sides of the word. %80s leaves room for the terminator
    // in word[81]. The result is 1 only when a word was stored.
    return vfile_scan(vf, " %80s ", word) == 1;
}

// Reads "%d" entries into list (up to TIMING_MAX_LIST); returns the count.
static int read_list(VFile *vf, int *list) {
    int n = 0;
    while (n < TIMING_MAX_LIST && vfile_scan(vf, "%d", &list[n]) == 1) n++;
    return n;
}

// The reason the data cannot time a race, or null when it is acceptable.
static const char *refusal(const TrackTiming *t) {
    // The checks run in this order, so only the first failing one is reported. first_real and
    // normal_real must already be counted when this runs.
    if (t->checkpoint_count == 0) return "no checkpoints";
    if (t->first_count == 0) return "no first lap";
    if (t->normal_count == 0) return "no normal lap";
    if (t->first_real == 0) return "first lap has only timing-only gates";
    if (t->normal_real == 0) return "normal lap has only timing-only gates";
    return nullptr;
}

int read_timing_gates(TrackTiming *timing, TrackObjects *objects, const Terrain *terrain, VFile *vf,
                      char *why, int why_size) {
    // Clearing first means a refused or cut-short file never leaves the previous track's timing
    // behind. why starts empty and stays empty on success.
    clear_timing_gates(timing);
    set_reason(why, why_size, "%s", "");
    char word[81];
    int have = read_word(vf, word);
    // Sections are recognised only in the order startinggate, checkpoints, firstlap, normallap.
    // Each one is optional, but a word out of that order ends reading.
    if (have && strcmp(word, "startinggate:") == 0) {
        // Each entry may follow a line break: the literal "[" does not skip white space.
        while (timing->slot_count < TIMING_MAX_SLOTS) {
            StartSlot s;
            // Takes an entry such as "[ 1 2 3 ] 0.5". Fewer than four fields ends the section, and
            // the partial slot is not counted.
            if (vfile_scan(vf, " [ %f %f %f ] %f", &s.pos[0], &s.pos[1], &s.pos[2], &s.angle) != 4)
                break;
            s.angle = normalise_angle(s.angle);
            int i = timing->slot_count++;
            timing->slot[i] = s;
            // The gates lie down until a race raises them: a ride without a race start
            // passes over them.
            timing->start_gate_tilt[i] = 0;
            if (objects) {
                // Places the gate 3 units back along the heading. An angle of 0 puts it at (x, z -
                // 3); an angle of pi/2 puts it at (x - 3, z).
                int g = statue_add(objects, terrain, s.pos[0] - 3 * std::sin(s.angle), 0,
                                   s.pos[2] - 3 * std::cos(s.angle), s.angle, "@startgate.qm",
                                   "@startgate.ppm", "@startgate.shp");
                timing->start_gate_statue[i] = g;
                objects->statues[(size_t)g].solid = 0;
            }
        }
        have = read_word(vf, word);
    }
    if (have && strcmp(word, "checkpoints:") == 0) {
        while (timing->checkpoint_count < TIMING_MAX_CHECKPOINTS) {
            Checkpoint c;
            // Takes a radius, then the position in brackets, then the direction in brackets. Any
            // short record ends the section.
            if (vfile_scan(vf, "%f [ %f %f %f ] [ %f %f %f ]", &c.radius, &c.pos[0], &c.pos[1],
                           &c.pos[2], &c.dir[0], &c.dir[1], &c.dir[2]) != 7)
                break;
            timing->checkpoint[timing->checkpoint_count++] = c;
        }
        have = read_word(vf, word);
        // The lap lists are only looked for after a checkpoints section. Without one, the word
        // after startinggate stops reading here.
        if (have && strcmp(word, "firstlap:") == 0) {
            timing->first_count = read_list(vf, timing->first_lap);
            have = read_word(vf, word);
        }
        if (have && strcmp(word, "normallap:") == 0) {
            timing->normal_count = read_list(vf, timing->normal_lap);
            have = read_word(vf, word);
        }
    }
    // have is 0 when reading ran to the end of the file. Otherwise word still holds the unexpected
    // word for the reason text.
    int stopped = have; // reading ended at a word that is no section of its place

    // Entries are clamped only after every checkpoint has been read, since the clamp depends on
    // the final checkpoint_count.
    for (int i = 0; i < timing->first_count; i++) {
        timing->first_lap[i] = normalise_entry(timing->first_lap[i], timing->checkpoint_count);
        if (timing->first_lap[i] < TIMING_ONLY_FLAG) timing->first_real++;
    }
    for (int i = 0; i < timing->normal_count; i++) {
        timing->normal_lap[i] = normalise_entry(timing->normal_lap[i], timing->checkpoint_count);
        if (timing->normal_lap[i] < TIMING_ONLY_FLAG) timing->normal_real++;
    }

    const char *refused = refusal(timing);
    if (refused) {
        // The start slots stay (the bikes still line up); nothing is timed.
        timing->checkpoint_count = 0;
        timing->first_count = timing->normal_count = 0;
        timing->first_real = timing->normal_real = 0;
        // Up to 159 characters; set_reason cuts this again to why_size (128 from load_track).
        char reason[160];
        if (stopped)
            snprintf(reason, sizeof reason, "%s (reading stopped at '%s')", refused, word);
        else
            snprintf(reason, sizeof reason, "%s", refused);
        set_reason(why, why_size, "%s", reason);
        if (g_track_hooks.debug_level >= 1) log_printf("timing_gates: no timing: %s\n", reason);
        return 0;
    }
    if (g_track_hooks.racing_lines_allocate)
        g_track_hooks.racing_lines_allocate(timing->first_real + timing->normal_real);
    if (g_track_hooks.debug_level >= 1)
        log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n",
                   timing->checkpoint_count, timing->first_count, timing->normal_count);
    return 1;
}

int load_timing_gates(TrackTiming *timing, TrackObjects *objects, const Terrain *terrain,
                      const char *path, char *why, int why_size) {
    // A null path takes the same "no file" route as a file that will not open.
    VFile *vf = path ? vfile_open(path, "rb") : nullptr;
    if (!vf) {
        clear_timing_gates(timing);
        set_reason(why, why_size, "%s", "no file");
        if (g_track_hooks.debug_level >= 1)
            log_printf("timing_gates: timing disabled: no file '%s'\n", path ? path : "");
        return 0;
    }
    int ok = read_timing_gates(timing, objects, terrain, vf, why, why_size);
    vfile_close(vf);
    return ok;
}

static void write_list(AtomicFile *af, const char *header, const int *list, int count) {
    // An empty list writes no header, which the reader treats the same as a missing section.
    if (count <= 0) return;
    atomic_puts(af, header);
    for (int i = 0; i < count; i++) atomic_printf(af, "%d ", list[i]);
    atomic_puts(af, "\n");
}

// Sections are written in the order read_timing_gates expects. %f keeps six decimals, so values
// read back can be rounded.
int timing_gates_write(const TrackTiming *timing, AtomicFile *af_out) {
    AtomicFile &af = *af_out;
    if (timing->slot_count > 0) {
        atomic_puts(&af, "startinggate:\n");
        for (int i = 0; i < timing->slot_count && i < TIMING_MAX_SLOTS; i++) {
            const StartSlot &s = timing->slot[i];
            atomic_printf(&af, "[%f %f %f]", (double)s.pos[0], (double)s.pos[1], (double)s.pos[2]);
            atomic_printf(&af, " %f\n", (double)s.angle);
        }
    }
    if (timing->checkpoint_count > 0) {
        atomic_puts(&af, "checkpoints:\n");
        for (int i = 0; i < timing->checkpoint_count && i < TIMING_MAX_CHECKPOINTS; i++) {
            const Checkpoint &c = timing->checkpoint[i];
            atomic_printf(&af, "%f ", (double)c.radius);
            atomic_printf(&af, "[%f %f %f]", (double)c.pos[0], (double)c.pos[1], (double)c.pos[2]);
            atomic_puts(&af, " ");
            atomic_printf(&af, "[%f %f %f]", (double)c.dir[0], (double)c.dir[1], (double)c.dir[2]);
            atomic_puts(&af, "\n");
        }
    }
    write_list(&af, "firstlap:\n", timing->first_lap,
               timing->first_count < TIMING_MAX_LIST ? timing->first_count : TIMING_MAX_LIST);
    write_list(&af, "normallap:\n", timing->normal_lap,
               timing->normal_count < TIMING_MAX_LIST ? timing->normal_count : TIMING_MAX_LIST);
    // The individual writes are not checked; success depends only on af.failed after all of them.
    return !af.failed;
}

int save_timing_gates(const TrackTiming *timing, const char *path) {
    AtomicFile af;
    // A null timing gives the same console line as a failed open.
    if (!timing || !atomic_open(path, &af)) {
        track_post("Can't open 'timing_gates'\n");
        return 0;
    }
    // A failure of either the write or the commit aborts the replacement.
    if (!timing_gates_write(timing, &af) || !atomic_commit(&af)) {
        atomic_abort(&af);
        track_post("Can't write 'timing_gates': the earlier file is kept\n");
        return 0;
    }
    return 1;
}
