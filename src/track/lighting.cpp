// The "lighting" reader: sun, ambient, sky box, fog and lens flares, one keyword a line.
#include "data/growable.h"
#include "data/intern.h"
#include "data/vfile.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

// Key s sets sky slot s; any slot not given gets kSkyDefaults[s] once reading ends.
static const char *const kSkyKeys[SKY_COUNT] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
static const char *const kSkyDefaults[SKY_COUNT] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                    "@sky-w.ppm", "@sky-u.ppm"};
static const char *const kEnvironmentDefault = "@sky-env.ppm";

// The three-number keywords and the field each sets.
struct VectorKey {
    const char *key;
    float (Lighting::*field)[3];
};

static const VectorKey kVectorKeys[] = {
    {"sun_vector", &Lighting::sun_dir},
    {"sun_color", &Lighting::sun_colour},
    {"ambient", &Lighting::ambient},
    {"global_ambient", &Lighting::global_ambient},
};

// Resets every field, the flares included, to the defaults of a new Lighting.
void lighting_release(Lighting *l) {
    *l = Lighting();
}

static int all_finite(const float *v, int n) {
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return 0;
    return 1;
}

// Scans a keyword's argument with the formatted reader; the count of fields read.
static int scan_argument(const std::string &arg, const char *fmt, ...) {
    // The argument is wrapped in a memory file so the same formatted reader parses it; -1 when
    // that fails, which matches no expected count and so reads as bad arguments.
    VFile *vf = vfile_open_memory(arg.data(), arg.size(), 0);
    if (!vf) return -1;
    va_list ap;
    va_start(ap, fmt);
    int n = vfile_vscan(vf, fmt, ap);
    va_end(ap);
    vfile_close(vf);
    return n;
}

// Reads one line into line, dropping whatever of it does not fit; 0 at the end.
static int read_line(VFile *vf, char *line, int size) {
    if (!vfile_gets(vf, line, size)) return 0;
    // No newline in the buffer means the line was longer than it or the file ended; the rest is
    // skipped so the next read starts on the following line.
    if (!strchr(line, '\n')) {
        int c;
        while ((c = vfile_getc(vf)) >= 0 && c != '\n') {
        }
    }
    return 1;
}

// Applies one keyword line. 1 when it was understood, 0 after its console line.
static int lighting_line(Lighting *l, Flare *flare, const std::string &key, const std::string &arg,
                         int sky_given[SKY_COUNT], int *env_given) {
    for (const VectorKey &k : kVectorKeys) {
        if (key != k.key) continue;
        float v[3];
        if (scan_argument(arg, " [ %f %f %f ] ", &v[0], &v[1], &v[2]) != 3) break;
        // A sun without a usable direction is caught when it is normalised.
        if (key != "sun_vector" && !all_finite(v, 3)) break;
        for (int c = 0; c < 3; c++) (l->*k.field)[c] = v[c];
        return 1;
    }
    for (int s = 0; s < SKY_COUNT; s++) {
        // A sky key with an empty argument is not taken here and is reported as bad arguments.
        if (key != kSkyKeys[s] || arg.empty()) continue;
        l->sky_name[s] = intern_string(arg.c_str());
        l->sky[s] = track_texture(arg.c_str());
        sky_given[s] = 1;
        return 1;
    }
    if (key == "sky_env" && !arg.empty()) {
        l->environment_name = intern_string(arg.c_str());
        l->environment = track_texture(arg.c_str());
        *env_given = 1;
        return 1;
    }
    if (key == "fog") {
        float v[4];
        if (scan_argument(arg, " [ %f %f %f ] %f ", &v[0], &v[1], &v[2], &v[3]) == 4 &&
            all_finite(v, 4)) {
            for (int c = 0; c < 3; c++) l->fog_colour[c] = v[c];
            l->fog_density = v[3];
            return 1;
        }
    }
    if (key == "flare_element") {
        float v[6];
        char name[1024];
        if (scan_argument(arg, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3],
                          &v[4], &v[5], name) == 7 &&
            all_finite(v, 6)) {
            // Elements beyond FLARE_MAX_ELEMENTS are dropped, yet the line still counts as
            // understood.
            if (flare->element_count < FLARE_MAX_ELEMENTS) {
                FlareElement &e = flare->element[flare->element_count++];
                e.a = v[0];
                e.b = v[1];
                for (int c = 0; c < 3; c++) e.colour[c] = v[2 + c];
                e.half_size = v[5];
                e.texture_name = intern_string(name);
                e.texture = track_texture(name);
            }
            return 1;
        }
    }
    if (key == "flare_point" || key == "flare_vector") {
        float v[3];
        if (scan_argument(arg, " [ %f %f %f ] ", &v[0], &v[1], &v[2]) == 3 && all_finite(v, 3)) {
            for (int c = 0; c < 3; c++) flare->pos[c] = v[c];
            // flare_vector stores kind 1 and flare_point kind 0.
            flare->kind = key == "flare_vector" ? 1 : 0;
            growable_push(&l->flares, *flare);
            *flare = Flare();
            return 1;
        }
    }
    // Tells a known keyword with bad arguments apart from an unknown one for the message; the key
    // is cut to 950 characters there.
    int known = 0;
    for (const VectorKey &k : kVectorKeys) known |= key == k.key;
    for (const char *k : kSkyKeys) known |= key == k;
    known |= key == "sky_env" || key == "fog" || key == "flare_element" || key == "flare_point" ||
             key == "flare_vector";
    if (known)
        track_post("Error reading lighting: Bad arguments for '%.950s'\n", key.c_str());
    else
        track_post("Error reading lighting: Unknown identifier '%.950s'\n", key.c_str());
    return 0;
}

// What follows the reading whether or not it stopped early.
static void lighting_finish(Lighting *l, const int sky_given[SKY_COUNT], int env_given) {
    float *s = l->sun_dir;
    double len = std::sqrt((double)s[0] * s[0] + (double)s[1] * s[1] + (double)s[2] * s[2]);
    if (!(len > 0) || !std::isfinite(len)) {
        // Dividing by a zero or endless length would leave no sun at all.
        track_post("Warning: lighting sun_vector has no direction, using the default\n");
        s[0] = s[1] = s[2] = 1;
        len = std::sqrt(3.0);
    }
    for (int c = 0; c < 3; c++) s[c] = (float)(s[c] / len);
    for (int k = 0; k < SKY_COUNT; k++) {
        if (sky_given[k]) continue;
        l->sky_name[k] = intern_string(kSkyDefaults[k]);
        l->sky[k] = track_texture(kSkyDefaults[k]);
    }
    if (!env_given) {
        l->environment_name = intern_string(kEnvironmentDefault);
        l->environment = track_texture(kEnvironmentDefault);
    }
}

// Only the sun direction, sun colour and ambient reach the terrain; a null terrain is skipped.
static void terrain_light_set(Terrain *t, const Lighting *l) {
    if (!t) return;
    for (int c = 0; c < 3; c++) {
        t->light.sun_dir[c] = l->sun_dir[c];
        t->light.sun_colour[c] = l->sun_colour[c];
        t->light.ambient[c] = l->ambient[c];
    }
}

int lighting_scan(Lighting *l, Terrain *t, VFile *vf) {
    // Reset first, so nothing from a previous track survives.
    lighting_release(l);
    int sky_given[SKY_COUNT] = {}, env_given = 0, complete = 1;
    Flare flare;
    char line[2048];
    while (read_line(vf, line, sizeof line)) {
        const char *p = line;
        while (*p == ' ' || *p == '\t') p++;
        const char *key_end = p;
        while (*key_end && !strchr(" \t\r\n", *key_end)) key_end++;
        if (key_end == p) continue; // blank line
        // The key runs up to the first blank or line end; the argument is the rest of the line
        // without its leading blanks or line end. "fog [0.5 0.5 0.6] 0.01" gives key "fog" and
        // argument "[0.5 0.5 0.6] 0.01".
        std::string key(p, key_end);
        const char *arg = key_end;
        while (*arg == ' ' || *arg == '\t') arg++;
        std::string argument(arg, strcspn(arg, "\r\n"));
        if (!lighting_line(l, &flare, key, argument, sky_given, &env_given)) {
            complete = 0;
            break;
        }
    }
    // Runs even after an early stop, so a partial file still gets a normalised sun and its
    // defaults. The result is 1 only when every line was understood.
    lighting_finish(l, sky_given, env_given);
    terrain_light_set(t, l);
    return complete;
}

int lighting_read(Lighting *l, Terrain *t, const char *path) {
    VFile *vf = vfile_open(path, "rb");
    if (!vf) {
        // With no file, the reset values reach the terrain, but without the sun normalisation or
        // sky defaults a scan would add.
        lighting_release(l);
        terrain_light_set(t, l);
        return 0;
    }
    int ok = lighting_scan(l, t, vf);
    vfile_close(vf);
    return ok;
}
