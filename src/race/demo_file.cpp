// The demo header: its reader for versions 4 and 5 and its writer.
#include "bike/packed_state.h"
#include "data/vfile.h"
#include "race/demo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

int demo_record_size(int version) {
    return packed_state_size(version);
}

// One header line into buf without its line feed. 0 at the end of the file, for a line
// that does not end in a line feed, and for a line too long for the buffer.
static int read_line(VFile *vf, char *buf, int n) {
    if (!vfile_gets(vf, buf, n)) return 0;
    size_t len = strlen(buf);
    if (len == 0 || buf[len - 1] != '\n') return 0;
    buf[len - 1] = 0;
    return 1;
}

// A whole number of int range at *p after optional white space; advances *p. 0 when none.
static int take_int(const char **p, int *out) {
    const char *s = *p;
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\v' || *s == '\f') s++;
    if (!(*s >= '0' && *s <= '9') && !((*s == '-' || *s == '+') && s[1] >= '0' && s[1] <= '9'))
        return 0;
    char *end;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
    *out = (int)v;
    *p = end;
    return 1;
}

// Line 1: "SK" then version, R, time limit, laps and start tick; at least three numbers.
static int parse_first_line(const char *line, int numbers[5]) {
    if (strncmp(line, "SK", 2) != 0) return 0;
    const char *p = line + 2;
    int count = 0;
    // The version follows "SK" directly; a blank there is not the format.
    if (*p == ' ' || *p == '\t') return 0;
    while (count < 5 && take_int(&p, &numbers[count])) count++;
    return count;
}

// "model|rider|bike|wheels|helmet": missing fields stay empty, a sixth and later are cut.
static void split_racer_line(const char *line, DemoRacer *r) {
    std::string *field[5] = {&r->model, &r->rider, &r->bike, &r->wheels, &r->helmet};
    const char *p = line;
    for (int k = 0; k < 5; k++) {
        const char *bar = strchr(p, '|');
        size_t len = bar ? (size_t)(bar - p) : strlen(p);
        field[k]->assign(p, len);
        if (!bar) break;
        p = bar + 1;
    }
}

int demo_read_header(VFile *vf, DemoHeader *out) {
    *out = DemoHeader();
    if (!vf) return 0;
    char line[DEMO_LINE_MAX];
    if (!read_line(vf, line, sizeof line)) return 0;
    int numbers[5];
    int count = parse_first_line(line, numbers);
    if (count < 3) return 0;
    int version = numbers[0], racers = numbers[1];
    if (demo_record_size(version) == 0) return 0;
    // More racers than slots could never be placed, and a negative count is no count.
    if (racers < 0 || racers > DEMO_MAX_RACERS) return 0;
    out->version = version;
    out->time_limit = numbers[2];
    out->has_laps = count >= 4;
    out->laps = count >= 4 ? numbers[3] : 0;
    out->start_tick = count >= 5 ? numbers[4] : DEMO_DEFAULT_START_TICK;
    if (!read_line(vf, line, sizeof line)) return 0;
    out->track = line;
    out->racers.resize((size_t)racers);
    for (DemoRacer &r : out->racers) {
        if (!read_line(vf, line, sizeof line)) return 0;
        split_racer_line(line, &r);
        if (!read_line(vf, line, sizeof line)) return 0;
        size_t n = strnlen(line, 3);
        memcpy(r.plate, line, n);
        r.plate[n] = 0;
    }
    return 1;
}

int demo_write_header(AtomicFile *af, const DemoHeader *h) {
    int ok = atomic_printf(af, "SK%02d %d %d %d %d\n", DEMO_VERSION, (int)h->racers.size(),
                           h->time_limit, h->laps, h->start_tick);
    ok = ok && atomic_printf(af, "%s\n", h->track.c_str());
    for (const DemoRacer &r : h->racers) {
        if (!ok) break;
        ok = atomic_printf(af, "%s|%s|%s|%s|%s\n%s\n", r.model.c_str(), r.rider.c_str(),
                           r.bike.c_str(), r.wheels.c_str(), r.helmet.c_str(), r.plate);
    }
    return ok;
}
