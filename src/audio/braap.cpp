// ".braap" files: finding a bike's file from its graphics name, and reading one into a
// sound definition.
#include "audio/engine_sound.h"
#include "data/vfile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The line's first word is word, followed by white space or the line end; returns the
// text after it, or null.
const char *after_word(const char *line, const char *word) {
    while (isspace((unsigned char)*line)) line++;
    size_t n = strlen(word);
    if (strncmp(line, word, n) != 0) return nullptr;
    // Only a whole word matches: "biasx 1" fails for "bias", while a bare "bias" returns the
    // terminator, giving read_list an empty list.
    if (line[n] && !isspace((unsigned char)line[n])) return nullptr;
    return line + n;
}

// Decimal floats one after another until one fails or the list is full.
int read_list(const char *p, float *list) {
    // "  2 3 x" stores 2 and 3 and returns 2; a non-finite value such as "inf" also ends the list.
    int n = 0;
    while (n < ENGINE_LIST_MAX) {
        char *end;
        float v = strtof(p, &end);
        if (end == p || !std::isfinite(v)) break;
        list[n++] = v;
        p = end;
    }
    return n;
}

// Trailing white space goes by moving the terminator back; the memmove then shifts the text past
// the leading white space, its + 1 carrying the terminator, so an all-space string ends empty.
void trim(char *s) {
    size_t n = strlen(s);
    while (n && isspace((unsigned char)s[n - 1])) s[--n] = 0;
    size_t k = 0;
    while (isspace((unsigned char)s[k])) k++;
    memmove(s, s + k, n - k + 1);
}

int finite_all(const float *v, int n) {
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return 0;
    return 1;
}

void read_line(char *line, SoundDefinition *def) {
    char *hash = strchr(line, '#');
    if (hash) *hash = 0;
    float f[3] = {5.0f, 0.918f, -0.85f};
    int first = 0, last = 15;
    // "pipe 4" makes sscanf return 1, so the other two floats and the tap range 0..15 keep the
    // defaults above; a non-finite value drops the whole line.
    if (sscanf(line, "pipe %f %f %f %d %d", &f[0], &f[1], &f[2], &first, &last) >= 1) {
        if (finite_all(f, 3)) pipe_setup(def, f[0], f[1], f[2], first, last);
        return;
    }
    float v;
    if (sscanf(line, "minrpm %f", &v) == 1) {
        if (std::isfinite(v)) def->min_rpm = v;
        return;
    }
    if (sscanf(line, "lowtorque %f", &v) == 1) {
        if (std::isfinite(v)) def->low_torque = v;
        return;
    }
    if (sscanf(line, "hightorque %f", &v) == 1) {
        if (std::isfinite(v)) def->high_torque = v;
        return;
    }
    const char *rest;
    if ((rest = after_word(line, "bias"))) {
        def->bias_count = read_list(rest, def->bias);
        return;
    }
    if ((rest = after_word(line, "scale"))) {
        def->scale_count = read_list(rest, def->scale);
        return;
    }
    if ((rest = after_word(line, "soundtable"))) {
        char path[1024];
        snprintf(path, sizeof path, "%s", rest);
        trim(path);
        const SoundTable *t = sound_table_get(path);
        // A failed lookup keeps the table def already had.
        if (t)
            def->table = t;
        else
            sound_post("Error reading '%.512s'", path);
    }
}

} // namespace

void braap_read(VFile *vf, SoundDefinition *def) {
    // Only the pipe is reset, to gain 0 on all 16 taps; table, torques, rpm floor and lists keep
    // what def held unless a line sets them.
    pipe_setup(def, 1.0f, 1.0f, 0.0f, 0, 15);
    char line[1024];
    while (vfile_gets(vf, line, sizeof line)) read_line(line, def);
    // Empty lists become one neutral entry (bias 0, scale 1), so fire's modulo by the counts never
    // divides by zero.
    if (def->bias_count == 0) def->bias[0] = 0, def->bias_count = 1;
    if (def->scale_count == 0) def->scale[0] = 1, def->scale_count = 1;
}

std::string braap_find_and_read(const char *graphics_name, const char *sound_class,
                                SoundDefinition *def) {
    std::string path;
    VFile *vf = nullptr;
    if (graphics_name && *graphics_name) {
        path = graphics_name;
        size_t slash = path.rfind('/');
        size_t base = slash == std::string::npos ? 0 : slash + 1;
        // The extension is dropped only when its dot follows the last slash:
        // "bikes/a.b/cr-250-red" tries "bikes/a.b/cr-250-red.braap", then
        // "bikes/a.b/cr-250.braap", then "bikes/a.b/cr.braap"; dashes before base are never cut.
        size_t dot = path.rfind('.');
        path =
            path.substr(0, dot != std::string::npos && dot >= base ? dot : path.size()) + ".braap";
        vf = vfile_open(path.c_str(), "rb");
        size_t dash;
        while (!vf && (dash = path.rfind('-')) != std::string::npos && dash >= base) {
            path = path.substr(0, dash) + ".braap";
            vf = vfile_open(path.c_str(), "rb");
        }
    }
    // Only the four listed classes have a default file; if none opens, the empty string is
    // returned and def is left untouched.
    if (!vf && sound_class) {
        static const char *const kClasses[] = {"50", "125", "250f", "450f"};
        for (const char *c : kClasses)
            if (!strcmp(sound_class, c)) {
                path = std::string("@default") + c + ".braap";
                vf = vfile_open(path.c_str(), "rb");
            }
    }
    if (!vf) return std::string();
    braap_read(vf, def);
    vfile_close(vf);
    return path;
}
