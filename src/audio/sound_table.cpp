// Sound tables: the table file reader, the run-long list of tables by name, and the sample
// cache that reads every recording file once.
#include "audio/engine_sound.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "race/race_hooks.h"

#include <cmath>
#include <cstdarg>
#include <map>

namespace {

// Both lists live for the whole run; std::map keeps lookups in a fixed order.
std::map<std::string, std::unique_ptr<SoundTable>> &table_list() {
    // Each map is a function-local static built on first call. Entries are never erased, so the
    // pointers handed out stay valid for the run.
    static std::map<std::string, std::unique_ptr<SoundTable>> list;
    return list;
}

std::map<std::string, std::unique_ptr<std::vector<float>>> &sample_list() {
    static std::map<std::string, std::unique_ptr<std::vector<float>>> list;
    return list;
}

int read_values(VFile *vf, int n, std::vector<float> *out) {
    // Fails on the first value that is unreadable, not finite, or not strictly above the one
    // before (1 2 2 fails), leaving out partly filled.
    out->assign((size_t)n, 0);
    for (int k = 0; k < n; k++) {
        if (vfile_scan(vf, "%f", &(*out)[(size_t)k]) != 1 || !std::isfinite((*out)[(size_t)k]))
            return 0;
        // Blending divides by the step between neighbours: it must be positive.
        if (k > 0 && !((*out)[(size_t)k] > (*out)[(size_t)k - 1])) return 0;
    }
    return 1;
}

// One entry: its remap list, cycle count and recording. Posts its own message on failure.
int read_entry(VFile *vf, int r, int c, SoundEntry *e, RecordingSource source, void *context) {
    std::vector<int> remap;
    for (;;) {
        int v;
        // Integers are read until -1; a non-integer, or more than SOUND_REMAP_MAX values before
        // the -1, fails.
        if (vfile_scan(vf, "%d", &v) != 1 || (int)remap.size() >= SOUND_REMAP_MAX) {
            sound_post("(%d, %d) Bad remap entry", r, c);
            return 0;
        }
        if (v == -1) break;
        remap.push_back(v);
    }
    float cycles = 0;
    char path[1024] = "";
    int got = vfile_scan(vf, "%f %1023s", &cycles, path);
    // The negated compares also reject NaN. Cycles is truncated later, so 2.7 becomes 2.
    if (got != 2 || !(cycles >= 1) || !(cycles < SOUND_MAX_CYCLES + 1.0f)) {
        sound_post("(%d, %d) Error reading '%.512s'", r, c, got == 2 ? path : "");
        return 0;
    }
    const std::vector<float> *samples = source ? source(path, context) : nullptr;
    if (!samples || samples->empty() || samples->size() > (size_t)SOUND_MAX_SAMPLES) {
        sound_post("(%d, %d) Error reading '%.512s'", r, c, path);
        return 0;
    }
    // The entry keeps a raw pointer into the source's vector, so that vector must outlive the
    // table; the sample cache keeps its vectors for the run.
    e->samples = samples->data();
    e->count = (int)samples->size();
    e->cycles = (int)cycles;
    // Wraps into 0..cycles-1: with 4 cycles, -1 becomes 3 and 5 becomes 1.
    for (int &v : remap) v = ((v % e->cycles) + e->cycles) % e->cycles;
    e->remap = std::move(remap);
    return 1;
}

} // namespace

void sound_post(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    post_line_v(g_race_hooks.post, fmt, ap);
    va_end(ap);
}

int sound_table_read(VFile *vf, const char *name, SoundTable *t, RecordingSource source,
                     void *context) {
    t->name = name ? name : "";
    if (vfile_scan(vf, "SOUNDTABLE %d %d", &t->rows, &t->columns) != 2) return 0;
    if (t->rows < 1 || t->rows > SOUND_TABLE_MAX_SIDE || t->columns < 1 ||
        t->columns > SOUND_TABLE_MAX_SIDE)
        return 0;
    if (!read_values(vf, t->rows, &t->row_values) ||
        !read_values(vf, t->columns, &t->column_values))
        return 0;
    // Entries are row-major: entry (r, c) is at r*columns + c.
    t->entries.assign((size_t)(t->rows * t->columns), SoundEntry());
    for (int r = 0; r < t->rows; r++)
        for (int c = 0; c < t->columns; c++) {
            SoundEntry &e = t->entries[(size_t)(r * t->columns + c)];
            if (!read_entry(vf, r, c, &e, source, context)) return 0;
            e.row = t->row_values[(size_t)r];
            e.column = t->column_values[(size_t)c];
        }
    return 1;
}

const SoundTable *sound_table_keep(std::unique_ptr<SoundTable> table) {
    // Replaces any table already kept under the same name.
    std::unique_ptr<SoundTable> &slot = table_list()[table->name];
    slot = std::move(table);
    return slot.get();
}

const SoundTable *sound_table_get(const char *path) {
    auto found = table_list().find(path);
    if (found != table_list().end()) return found->second.get();
    VFile *vf = vfile_open(path, "rb");
    if (!vf) return nullptr;
    std::unique_ptr<SoundTable> t(new SoundTable);
    // A failed read is not kept, so a later call opens the file again.
    int ok = sound_table_read(vf, path, t.get(), sample_cache_get, nullptr);
    vfile_close(vf);
    return ok ? sound_table_keep(std::move(t)) : nullptr;
}

const std::vector<float> *sample_cache_get(const char *path, void *) {
    auto found = sample_list().find(path);
    if (found != sample_list().end()) return found->second.get();
    // A file that fails to open is not cached, but an empty file is cached as an empty vector,
    // which read_entry rejects.
    VFile *vf = vfile_open(path, "rb");
    if (!vf) return nullptr;
    std::unique_ptr<std::vector<float>> samples(new std::vector<float>);
    unsigned char buf[8192];
    size_t got, carry = 0;
    // Reading stops past the longest recording a table accepts; such a file is refused.
    while ((got = vfile_read(vf, buf + carry, sizeof buf - carry)) > 0) {
        size_t have = carry + got, k = 0;
        for (; k + 1 < have; k += 2)
            samples->push_back((float)(int16_t)(buf[k] | buf[k + 1] << 8) / 32768.0f);
        carry = have - k;
        // An odd trailing byte is moved to buf[0] and joined with the next read.
        if (carry) buf[0] = buf[k];
        if (samples->size() > (size_t)SOUND_MAX_SAMPLES) break;
    }
    vfile_close(vf);
    std::unique_ptr<std::vector<float>> &slot = sample_list()[path];
    slot = std::move(samples);
    return slot.get();
}
