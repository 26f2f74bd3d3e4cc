// The ride's control names and the timed control script: its parser and its file reader.
#include "ride.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by control number. The fourth value marks the controls that take only whole numbers
// (gear and shift), and every value given must also lie within the second and third values.
static const RideControlInfo kControls[RIDE_CONTROL_COUNT] = {
    {"throttle", 0, 1, 0, RIDE_HELD},   {"front-brake", 0, 1, 0, RIDE_HELD},
    {"rear-brake", 0, 1, 0, RIDE_HELD}, {"steer", -1, 1, 0, RIDE_HELD},
    {"clutch", 0, 1, 0, RIDE_HELD},     {"gear", 1, GEAR_COUNT, 1, RIDE_SELECT},
    {"shift", -1, 1, 1, RIDE_PULSE},    {"sit", 0, 1, 0, RIDE_HELD},
    {"lean", -1, 1, 0, RIDE_HELD},      {"back-up", 0, 1, 0, RIDE_HELD},
};

const RideControlInfo *ride_control_info(int control) {
    return control >= 0 && control < RIDE_CONTROL_COUNT ? &kControls[control] : nullptr;
}

// Option spelling and C spelling are both natural to type, so both are taken.
static int same_name(const char *a, const char *b, size_t n) {
    // Compares the first n characters of a with the whole of b, treating '_' and '-' alike. b must
    // end exactly at n, so the prefix "ste" does not match "steer", while "front_brake" matches
    // "front-brake".
    for (size_t k = 0; k < n; k++) {
        char ca = a[k] == '_' ? '-' : a[k], cb = b[k] == '_' ? '-' : b[k];
        if (ca != cb || !cb) return 0;
    }
    return b[n] == 0;
}

static int find_control_n(const char *name, size_t n) {
    for (int c = 0; c < RIDE_CONTROL_COUNT; c++)
        if (same_name(name, kControls[c].name, n)) return c;
    return -1;
}

int ride_control_find(const char *name) {
    return find_control_n(name, strlen(name));
}

// Always returns 0, so a parser can return it directly. error may be null, and the formatted text
// is cut at 255 characters.
static int line_error(std::string *error, int line, const char *fmt, const std::string &what) {
    char buf[256];
    snprintf(buf, sizeof buf, fmt, what.c_str());
    if (error) *error = "line " + std::to_string(line) + ": " + buf;
    return 0;
}

// A whole word as a finite number.
static int parse_number(const std::string &word, double *out) {
    // An empty word would pass the end check below, since strtod stops at once on its terminator.
    // Infinities and NaN are refused as well.
    if (word.empty()) return 0;
    char *end;
    double v = strtod(word.c_str(), &end);
    if (*end || !std::isfinite(v)) return 0;
    *out = v;
    return 1;
}

// A line is the words up to '#': a time, then NAME=VALUE pairs. For example, "1.5 throttle=1
// gear=2 # go" sets bits 0 and 5 at 1.5 s. A blank or comment-only line succeeds with *has_event
// 0.
int control_script_parse_line(const char *text, int line, ControlEvent *out, int *has_event,
                              std::string *error) {
    *has_event = 0;
    std::vector<std::string> words;
    for (const char *p = text; *p && *p != '#';) {
        if (isspace((unsigned char)*p)) {
            p++;
            continue;
        }
        const char *start = p;
        while (*p && *p != '#' && !isspace((unsigned char)*p)) p++;
        words.emplace_back(start, (size_t)(p - start));
    }
    if (words.empty()) return 1;
    ControlEvent ev;
    ev.line = line;
    if (!parse_number(words[0], &ev.time) || ev.time < 0)
        return line_error(error, line, "'%s' is not a time in seconds (>= 0)", words[0]);
    if (words.size() == 1) return line_error(error, line, "no control after the time %s", words[0]);
    for (size_t k = 1; k < words.size(); k++) {
        const std::string &w = words[k];
        size_t eq = w.find('=');
        if (eq == std::string::npos) return line_error(error, line, "'%s' is not NAME=VALUE", w);
        // Only the part before '=' is compared, so the word needs no terminator there.
        int c = find_control_n(w.c_str(), eq);
        if (c < 0) return line_error(error, line, "unknown control '%s'", w.substr(0, eq));
        const RideControlInfo &info = kControls[c];
        double v;
        if (!parse_number(w.substr(eq + 1), &v))
            return line_error(error, line, "'%s' is not a number", w.substr(eq + 1));
        // gear=2.5 is refused here, and steer=1.2 is refused by the range check next, being
        // outside -1..1.
        if (info.whole && v != std::floor(v))
            return line_error(error, line, "%s",
                              std::string(info.name) + " " + w.substr(eq + 1) +
                                  " is not a whole number");
        if (v < info.lo || v > info.hi) {
            char range[64];
            snprintf(range, sizeof range, " is outside %g..%g", (double)info.lo, (double)info.hi);
            return line_error(error, line, "%s",
                              std::string(info.name) + " " + w.substr(eq + 1) + range);
        }
        // Each control may appear once per line. Its bit in set marks which entries of value the
        // event carries.
        if (ev.set & (1u << c)) return line_error(error, line, "%s given twice", info.name);
        ev.set |= 1u << c;
        ev.value[c] = (float)v;
    }
    *out = ev;
    *has_event = 1;
    return 1;
}

int control_script_parse(const char *text, const char *name, ControlScript *out,
                         std::string *error) {
    ControlScript script;
    int line = 0;
    // Lines are split on '\n' and counted from 1. A last line without a newline is still read, and
    // a trailing '\r' is skipped as white space.
    for (const char *p = text; *p;) {
        const char *end = strchr(p, '\n');
        std::string one = end ? std::string(p, (size_t)(end - p)) : std::string(p);
        p = end ? end + 1 : p + one.size();
        line++;
        ControlEvent ev;
        int has_event;
        std::string why;
        if (!control_script_parse_line(one.c_str(), line, &ev, &has_event, &why)) {
            if (error) *error = std::string(name) + ": " + why;
            return 0;
        }
        if (!has_event) continue;
        // Times may repeat but never go back, so the events stay in time order.
        if (!script.events.empty() && ev.time < script.events.back().time) {
            char buf[160];
            snprintf(buf, sizeof buf, "%s: line %d: time %g is before the previous line's %g", name,
                     line, ev.time, script.events.back().time);
            if (error) *error = buf;
            return 0;
        }
        script.events.push_back(ev);
    }
    *out = script;
    return 1;
}

int control_script_load(const char *path, ControlScript *out, std::string *error) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        if (error) *error = std::string("can't open the script '") + path + "'";
        return 0;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    // Parsing stops at the first NUL of the C string, so text holding one would be cut short
    // silently without this check.
    if (text.find('\0') != std::string::npos) {
        if (error) *error = std::string("the script '") + path + "' is not text";
        return 0;
    }
    return control_script_parse(text.c_str(), path, out, error);
}
