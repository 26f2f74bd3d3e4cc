// Reading and writing "@config" by the settings table, the per-kind setters and the
// special reading rules.
#include "shell/config.h"
#include "bike/bike_setup.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "net/client.h"
#include "platform/binding.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/rider_presets.h"
#include "settings/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// At -1 nothing happens. At 0 or more, and below the length of the config text, write_config
// writes only that many bytes and marks the file failed before the commit.
long g_config_fail_at_byte = -1;

// ---- the formatted reader over a value ----

int scan_number(const char *text, double *out) {
    // Scans through an in-memory VFile so values read with the same reader as files do. A failed
    // open counts as no number, and *out changes only on success.
    VFile *vf = vfile_open_memory(text, strlen(text), 0);
    if (!vf) return 0;
    double v = 0;
    int n = vfile_scan(vf, "%lf", &v);
    vfile_close(vf);
    // The reader knows no "nan" or "inf", but a huge exponent still overflows to infinity.
    if (n != 1 || !std::isfinite(v)) return 0;
    *out = v;
    return 1;
}

// *out changes only when a leading integer was read, so a caller's value survives text such as
// "abc".
int scan_int(const char *text, int *out) {
    VFile *vf = vfile_open_memory(text, strlen(text), 0);
    if (!vf) return 0;
    int v = 0;
    int n = vfile_scan(vf, "%d", &v);
    vfile_close(vf);
    if (n != 1) return 0;
    *out = v;
    return 1;
}

// ---- per-kind setters ----

int set_choice_by_text(const SettingRecord *r, const char *text) {
    // Compares case-sensitively and stores the index of the first equal text. A null record,
    // another kind or no match returns 0 and leaves the value as it was. With choices "No" and
    // "Yes", "Yes" stores 1 and "yes" stores nothing.
    if (!r || r->kind != SETTING_CHOICE) return 0;
    for (int i = 0; i < r->choices->count; i++) {
        if (strcmp(r->choices->texts[i], text) == 0) {
            *(int *)r->value = i;
            return 1;
        }
    }
    return 0;
}

// Stores the finite number pinned to [min, max] and returns 1 even when pinned; *clamped tells the
// caller. With min 0 and max 1, "1.5" stores 1.0 and sets *clamped, while "abc" stores nothing.
int set_number_from_text(const SettingRecord *r, const char *text, int *clamped) {
    if (clamped) *clamped = 0;
    double v;
    if (!r || r->kind != SETTING_NUMBER || !scan_number(text, &v)) return 0;
    double c = v < r->min ? r->min : v > r->max ? r->max : v;
    if (clamped) *clamped = c != v;
    *(double *)r->value = c;
    return 1;
}

// Copies at most max_length characters plus a terminator, so the buffer must hold max_length + 1
// bytes. Returns 1 only when the whole text fit; a cut copy is still stored. With max_length 3,
// "ab\rcd" is cut to "ab\r", loses the trailing return and stores "ab", returning 0.
int set_text(const SettingRecord *r, const char *text) {
    if (!r || r->kind != SETTING_TEXT) return 0;
    size_t n = strlen(text);
    int whole = n <= (size_t)r->max_length;
    if (!whole) n = (size_t)r->max_length;
    // A cut can end the text in a carriage return, which reading takes off the line.
    while (!whole && n && text[n - 1] == '\r') n--;
    char *dst = (char *)r->value;
    memcpy(dst, text, n);
    dst[n] = 0;
    return whole;
}

// b->input is written only after every check passes, so a refused text leaves the old binding in
// place.
int parse_binding(Binding *b, const char *text) {
    InputBinding parsed;
    if (!binding_parse(text, &parsed)) return 0;
    // An empty axis name is a control that can never move: keep what there was. Names of
    // keys and axes are short; a huge one names nothing and would not fit a line written.
    if (parsed.axis_name && !parsed.axis_name[0]) return 0;
    const char *name = parsed.axis_name ? parsed.axis_name : parsed.key_name;
    if (name && strlen(name) > BINDING_NAME_MAX) return 0;
    b->input = parsed; // not attached: no code, no handle
    return 1;
}

// ---- reading ----

static std::string current_text(const SettingRecord *r) {
    // Text of the current value for log messages. Numbers use printf form, a choice index outside
    // the list gives an empty text, and an empty binding gives "unbound".
    char buf[64];
    switch (r->kind) {
    case SETTING_INT:
        snprintf(buf, sizeof buf, "%d", *(int *)r->value);
        return buf;
    case SETTING_NUMBER:
        snprintf(buf, sizeof buf, "%f", *(double *)r->value);
        return buf;
    case SETTING_CHOICE: {
        int i = *(int *)r->value;
        return i >= 0 && i < r->choices->count ? r->choices->texts[i] : "";
    }
    case SETTING_TEXT:
        return (const char *)r->value;
    case SETTING_BINDING: {
        const Binding *b = (const Binding *)r->value;
        std::string s = binding_format(&b->input);
        return s.empty() ? "unbound" : s;
    }
    }
    return "";
}

// Logs one refusal or adjustment; a line of 0 or less leaves the line number out. Key, value and
// kept text are cut to 100, 200 and 200 characters, so a long line cannot flood the log.
static void note(int line, const char *key, const char *value, const char *what,
                 const std::string &kept) {
    if (line > 0)
        log_printf("config line %d: %.100s=%.200s: %s %.200s\n", line, key, value, what,
                   kept.c_str());
    else
        log_printf("config: %.100s=%.200s: %s %.200s\n", key, value, what, kept.c_str());
}

// The window-size rule on both sides at once; a side at or below 0 means the desktop's.
static int apply_size(const SettingRecord *r, const char *value, int line) {
    int v;
    if (!scan_int(value, &v)) {
        note(line, r->key, value, "not a number, kept", current_text(r));
        return 0;
    }
    int w = g_settings.xres, h = g_settings.yres;
    (strcmp(r->key, "xres") == 0 ? w : h) = v;
    const int asked_w = w, asked_h = h;
    // Either side may change. Both results are stored even then, and the line counts as not taken
    // as written.
    window_check_size(&w, &h);
    g_settings.xres = w;
    g_settings.yres = h;
    if (w != asked_w || h != asked_h) {
        char size[48];
        snprintf(size, sizeof size, "%dx%d", w, h);
        note(line, r->key, value, "window size rule gives", size);
        return 0;
    }
    return 1;
}

// 1: the value was taken as it was; 2: stored cut or clamped; 0: refused, nothing stored.
static int apply_record(const SettingRecord *r, const char *value, int line) {
    switch (r->kind) {
    // Integers have no range: any value scan_int reads is stored.
    case SETTING_INT: {
        int v;
        if (!scan_int(value, &v)) {
            note(line, r->key, value, "not a number, kept", current_text(r));
            return 0;
        }
        *(int *)r->value = v;
        return 1;
    }
    case SETTING_CHOICE:
        if (set_choice_by_text(r, value)) return 1;
        note(line, r->key, value, "not one of the choices, kept", current_text(r));
        return 0;
    case SETTING_NUMBER: {
        int clamped;
        if (!set_number_from_text(r, value, &clamped)) {
            note(line, r->key, value, "not a finite number, kept", current_text(r));
            return 0;
        }
        if (clamped) note(line, r->key, value, "out of range, clamped to", current_text(r));
        return clamped ? 2 : 1;
    }
    case SETTING_TEXT:
        // A server history entry longer than SERVER_HIST_MAX is refused whole instead of cut,
        // keeping the entry before. Every key beginning with "server_name_hist" takes this path.
        if (strncmp(r->key, "server_name_hist", 16) == 0 && strlen(value) > SERVER_HIST_MAX) {
            note(line, r->key, value, "longer than 126 characters, kept", current_text(r));
            return 0;
        }
        // Any other text that is too long is stored cut and reported, returning 2.
        if (set_text(r, value)) return 1;
        note(line, r->key, value, "too long, cut to", current_text(r));
        return 2;
    case SETTING_BINDING:
        if (parse_binding((Binding *)r->value, value)) return 1;
        note(line, r->key, value, "not a usable binding, kept", current_text(r));
        return 0;
    }
    return 0;
}

// Returns 1 when the value was stored as given; for most keys a cut or clamped value is stored yet
// returns 0. "use_fbo" is not looked up in the table: its Yes or No picks a render_texture choice,
// and the result is whether that choice text exists.
int apply_config_value(const char *key, const char *value, int line) {
    if (strcmp(key, "use_fbo") == 0) {
        const SettingRecord *r = find_setting("render_texture");
        if (strcmp(value, "Yes") == 0) return set_choice_by_text(r, "Hardware/Direct");
        if (strcmp(value, "No") == 0) return set_choice_by_text(r, "Hardware/Copy");
        note(line, key, value, "neither Yes nor No, kept render_texture", current_text(r));
        return 0;
    }
    // Values under "ground_texture_distance" go to ground_texture_detail, and any note names the
    // new key.
    if (strcmp(key, "ground_texture_distance") == 0) key = "ground_texture_detail";
    const SettingRecord *r = find_setting(key);
    if (!r) {
        note(line, key, value, "unknown key,", "ignored");
        return 0;
    }
    // The size keys bypass apply_record so that each side is checked together with the other
    // through the window rule.
    if (strcmp(key, "xres") == 0 || strcmp(key, "yres") == 0) return apply_size(r, value, line);
    if (strcmp(key, "bike") == 0) {
        // The text goes through map_old_model_name before it is matched with the choices. A bike
        // line must come before bike_texture for the paint to come from that model's list.
        int ok = apply_record(r, map_old_model_name(value), line);
        // The paint choices belong to the model: a later bike_texture line picks from them.
        if (ok) rebuild_bike_paint_list();
        return ok;
    }
    int stored = apply_record(r, value, line);
    // The stability setting takes effect on results 1 and 2, so a clamped stability is applied
    // too.
    if (stored && strcmp(key, "stability") == 0) apply_stability_setting();
    return stored == 1;
}

// One line of at most CONFIG_LINE_MAX characters, without its line feed; *dropped counts the
// characters of a longer line that were left out. 0 at the end of the file.
static int read_line(VFile *vf, char *buf, long *dropped) {
    int c, n = 0, any = 0;
    *dropped = 0;
    while ((c = vfile_getc(vf)) != -1) {
        any = 1;
        if (c == '\n') break;
        if (n < CONFIG_LINE_MAX)
            buf[n++] = (char)c;
        else
            ++*dropped;
    }
    // n stops at CONFIG_LINE_MAX, so buf needs CONFIG_LINE_MAX + 1 bytes for the terminator.
    buf[n] = 0;
    // A last line without a line feed still counts, and an empty line "\n" returns 1 with an empty
    // text; only a read with no character at all ends the file.
    return any;
}

// Lines are numbered from 1, including lines without "=". The key is everything before the first
// "=" and the value everything after, so "key=a=b" gives the value "a=b". Only trailing line ends
// are trimmed, so " xres=800" looks up the key " xres" and is ignored.
void read_config_from(VFile *vf) {
    char buf[CONFIG_LINE_MAX + 1];
    int line = 0;
    long dropped;
    while (read_line(vf, buf, &dropped)) {
        line++;
        // Read in pieces, the tail of a long line could set another key: it is dropped.
        if (dropped)
            log_printf("config line %d: longer than %d characters, the last %ld dropped\n", line,
                       CONFIG_LINE_MAX, dropped);
        size_t n = strlen(buf); // a NUL ends the text, as no setting can hold one
        while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
        char *eq = strchr(buf, '=');
        if (!eq) {
            log_printf("config line %d: \"%.200s\" has no \"=\", ignored\n", line, buf);
            continue;
        }
        *eq = 0;
        apply_config_value(buf, eq + 1, line);
    }
}

// Returns 0 without touching any setting when "@config" cannot be opened. Otherwise every line is
// applied in file order and it returns 1, even when lines were refused.
int read_config() {
    VFile *vf = vfile_open("@config", "rb");
    if (!vf) {
        log_printf("No config file; built-in settings\n");
        return 0;
    }
    read_config_from(vf);
    vfile_close(vf);
    return 1;
}

// ---- writing ----

std::string config_text() {
    std::string out;
    int n;
    const SettingRecord *t = settings_table(&n);
    char buf[160];
    for (int i = 0; i < n; i++) {
        const SettingRecord &r = t[i];
        switch (r.kind) {
        case SETTING_INT:
            snprintf(buf, sizeof buf, "%s=%d\n", r.key, *(int *)r.value);
            out += buf;
            break;
        case SETTING_NUMBER:
            snprintf(buf, sizeof buf, "%s=%f\n", r.key, *(double *)r.value);
            out += buf;
            break;
        case SETTING_CHOICE: {
            int k = *(int *)r.value;
            if (r.choices->count == 0) break;
            if (k < 0 || k >= r.choices->count) k = 0;
            out += std::string(r.key) + "=" + r.choices->texts[k] + "\n";
            break;
        }
        case SETTING_TEXT:
            out += std::string(r.key) + "=" + (const char *)r.value + "\n";
            break;
        case SETTING_BINDING: {
            const Binding *b = (const Binding *)r.value;
            std::string form = binding_format(&b->input);
            if (!form.empty()) out += std::string(r.key) + "=" + form + "\n";
            break;
        }
        }
    }
    return out;
}

// The whole text is built before the file opens and is committed only at the end. A failure at
// open or at commit logs and returns 0.
int write_config() {
    std::string text = config_text();
    AtomicFile af;
    if (!atomic_open("@config", &af)) {
        log_printf("Can't write config: the temporary file cannot be created\n");
        return 0;
    }
    size_t n = text.size();
    // Only a stop point inside the text writes short; one at or past the end writes everything.
    if (g_config_fail_at_byte >= 0 && (size_t)g_config_fail_at_byte < n) {
        atomic_write(&af, text.data(), (size_t)g_config_fail_at_byte);
        af.failed = 1;
    } else {
        atomic_write(&af, text.data(), n);
    }
    if (!atomic_commit(&af)) {
        log_printf("Can't write config: a write, the sync or the rename failed; the old file "
                   "is kept\n");
        return 0;
    }
    return 1;
}

// ---- the bike setup ----

void bike_setup_from_settings(BikeSetup *out) {
    // Converts each double setting to the setup's float or int in a local BikeSetup, then assigns
    // *out once.
    const Settings &s = g_settings;
    BikeSetup b;
    b.leveling = (float)s.leveling;
    b.roll_damping = (float)s.roll_damping;
    b.roll_limit_angle_deg = (float)s.roll_limit_angle;
    b.roll_limit_factor = (float)s.roll_limit_factor;
    b.steering_damping = (float)s.steering_damping;
    b.steering_strength = (float)s.steering_strength;
    b.max_steering_force = (float)s.max_steering_force;
    b.direct_steering = (float)s.direct_steering;
    b.slow_damping_speed = (float)s.slow_damping_speed;
    b.slow_damping_factor = (float)s.slow_damping_factor;
    b.land_damping_falloff = (float)s.land_damping_falloff;
    b.land_damping_factor = (float)s.land_damping_factor;
    b.max_dab_speed_mph = (float)s.max_dab_speed;
    b.auto_clutch_rpm = (float)s.auto_clutch_rpms;
    b.front_brake_torque = (float)s.brake_torque;
    b.rear_brake_torque = (float)s.rear_brake_torque;
    b.arcade = g_net.arcade_disabled ? 0 : s.arcade; // a server may forbid it
    b.front_antilock = s.front_brake;
    b.rear_antilock = s.rear_brake;
    b.stop_wheelies = s.stop_wheelies;
    b.auto_shift = s.auto_shift;
    b.dab_when_stopped = s.auto_dab;
    b.fork_compression = (float)s.fork_compression_adjustment;
    b.fork_rebound = (float)s.fork_rebound_adjustment;
    b.fork_spring_rate = (float)s.fork_spring_rate_adjustment;
    b.fork_preload = (float)s.fork_preload_adjustment;
    b.fork_oil_level = (float)s.fork_oil_level_adjustment;
    b.shock_compression = (float)s.shock_compression_adjustment;
    b.shock_rebound = (float)s.shock_rebound_adjustment;
    b.shock_spring_rate = (float)s.shock_spring_rate_adjustment;
    b.shock_preload = (float)s.shock_preload_adjustment;
    // Sprocket teeth are whole numbers: lround takes the nearest, halves away from zero, so 13.5
    // gives 14 and 13.4 gives 13.
    b.front_sprocket = (int)std::lround(s.front_sprocket_adjustment);
    b.rear_sprocket = (int)std::lround(s.rear_sprocket_adjustment);
    b.rider_vertical_spring = (float)s.rider_yspring;
    b.rider_vertical_damping = (float)s.rider_ydamping;
    b.rider_forward_spring = (float)s.rider_zspring;
    b.rider_forward_damping = (float)s.rider_zdamping;
    b.rider_mass_distribution = (float)s.rider_mass_distribution;
    *out = b;
}

// Reads g_settings at each call, so a setting changed after a bike was set up reaches that bike
// only when this runs again.
void apply_settings_setup(Bike *bike) {
    BikeSetup setup;
    bike_setup_from_settings(&setup);
    apply_setup(bike, &setup);
}
