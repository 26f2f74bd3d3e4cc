// The race server's settings table: each setting is both a config line "name value" and
// an option "--name value", applied by one function, so the two can never disagree.
#include "server/server_config.h"
#include "cli_options.h"
#include "net/datagram.h"
#include "platform/udp.h"

#include <cmath>
#include <cstring>
#include <vector>

// Each entry pairs a setting name, an argument label (null for a flag), the help text and an apply
// function that gets the options record, the value text and an error string, and returns nonzero
// when the value was taken.
typedef OptionDef<ServerOptions> ServerOption;

// The position of a name is its level number: set_log_level stores the index it matches and
// server_log_level_name reads the name back by that index, so the order must follow the level
// values 0..SERVER_LOG_DEBUG.
static const char *const kLevelNames[] = {"error", "warning", "info", "debug"};

const char *server_log_level_name(int level) {
    // A level outside the table, such as -1 or SERVER_LOG_DEBUG + 1, gives "?" instead of reading
    // past the array.
    return level >= 0 && level <= SERVER_LOG_DEBUG ? kLevelNames[level] : "?";
}

static int set_text(std::string *field, const char *v, const char *what, std::string *e) {
    // An empty value is refused with "empty " plus what, for example "empty folder", and the field
    // keeps its earlier value.
    if (!v[0]) {
        *e = std::string("empty ") + what;
        return 0;
    }
    *field = v;
    return 1;
}

// Any finite number: the rule values go to every client as they are.
static int set_finite(double *field, const char *v, std::string *e) {
    return set_number(field, v, -HUGE_VAL, HUGE_VAL, "a finite number", e);
}

static int set_seconds(double *field, const char *v, double hi, std::string *e) {
    char what[64];
    // The range text is built from hi, so hi 3600 makes the error read "a number of seconds in
    // 0..3600"; the lower bound is always 0.
    snprintf(what, sizeof what, "a number of seconds in 0..%g", hi);
    return set_number(field, v, 0, hi, what, e);
}

// "a,b,c": folder names, none empty, none climbing out of the data folders.
static int set_rotation(std::vector<std::string> *field, const char *v, std::string *e) {
    // Names are gathered apart and stored only at the end, so a bad piece anywhere leaves the
    // earlier rotation untouched.
    std::vector<std::string> names;
    const char *p = v;
    for (;;) {
        const char *comma = strchr(p, ',');
        // Without a further comma the piece is the rest of the text, which ends the loop below;
        // "a,,b" fails on its empty middle piece.
        std::string name = comma ? std::string(p, (size_t)(comma - p)) : std::string(p);
        size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        // Spaces and tabs are trimmed from both ends, so " hills " becomes "hills" and a piece of
        // blanks only becomes empty.
        name = a == std::string::npos ? "" : name.substr(a, b - a + 1);
        if (name.empty()) {
            *e = "an empty track name";
            return 0;
        }
        // The empty check above runs first, so name[0] exists here; any ".." anywhere in the name,
        // as in "hills/../x", is refused, as is a name starting with '/'.
        if (name.find("..") != std::string::npos || name[0] == '/') {
            *e = "track '" + name + "' is not a folder of the data";
            return 0;
        }
        names.push_back(name);
        if (!comma) break;
        p = comma + 1;
    }
    *field = names;
    return 1;
}

// The first line of a file, without its line end.
static int set_password_file(ServerOptions *o, const char *v, std::string *e) {
    // On failure the message carries the system's reason from errno.
    FILE *f = fopen(v, "rb");
    if (!f) {
        *e = std::string("cannot read '") + v + "': " + strerror(errno);
        return 0;
    }
    char line[512];
    // An empty file leaves fgets without a line, so line is made empty and refused below; only the
    // first 511 characters of a longer line are read.
    if (!fgets(line, sizeof line, f)) line[0] = 0;
    fclose(f);
    // Cuts at the first CR or LF, so both "\n" and "\r\n" endings are dropped.
    line[strcspn(line, "\r\n")] = 0;
    if (!line[0]) {
        *e = std::string("'") + v + "' holds no password";
        return 0;
    }
    // This overwrites whatever the password setting held before, and a later password setting
    // overwrites this in turn; the order of lines and options decides.
    o->settings.password = line;
    return 1;
}

static int set_bind(ServerOptions *o, const char *v, std::string *e) {
    UdpAddress a;
    // An empty value is not parsed and is kept empty, which server_settings_print shows as every
    // address.
    if (v[0] && !udp_address_parse(v, 0, &a)) {
        *e = "not an IPv4 or IPv6 address";
        return 0;
    }
    // The text itself is stored, not the parsed address.
    o->settings.bind_address = v;
    return 1;
}

static int set_log_level(ServerOptions *o, const char *v, std::string *e) {
    // strcmp makes the match exact and case-sensitive, so "Info" is refused.
    for (int k = 0; k <= SERVER_LOG_DEBUG; k++)
        if (!strcmp(v, kLevelNames[k])) {
            o->settings.log_level = k;
            return 1;
        }
    *e = "not one of error, warning, info, debug";
    return 0;
}

// A flag on the command line; in a file it may also say "1" or "0".
static int set_flag(int *field, const char *v, std::string *e) {
    // An option given with no value, as a flag on the command line, means on; any other value must
    // be 0 or 1.
    if (!v[0]) {
        *field = 1;
        return 1;
    }
    return set_whole(field, v, 0, 1, e);
}

// Shorthand for the settings record inside the options, used only by the table below and undefined
// after it.
#define S(o) (&(o)->settings)

// Every setting, in the order of the settings record; config lines use the same names.
static const ServerOption kSettings[] = {
    {"port", "N", "UDP port to listen on, 0: the system picks (default 19800)",
     [](ServerOptions *o, const char *v, std::string *e) {
         // Port range is 0..65535 inclusive; 0 asks the system for a port.
         return set_whole(&S(o)->port, v, 0, 65535, e);
     }},
    {"bind", "ADDRESS", "IPv4 or IPv6 address to listen on (default: every address of both)",
     set_bind},
    {"password", "TEXT", "password players give (default: none)",
     [](ServerOptions *o, const char *v, std::string *) {
         // No empty check here: an empty value clears the password, which config_line lets through
         // for this setting alone.
         S(o)->password = v;
         return 1;
     }},
    {"password-file", "FILE", "the password as the first line of FILE", set_password_file},
    {"tracks", "a,b,c", "track folders raced in turn (default: every track with timing)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_rotation(&S(o)->rotation, v, e);
     }},
    {"laps", "N", "laps of a race, 0 with --minutes: a timed race only (default 3)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_whole(&S(o)->laps, v, 0, 1000, e);
     }},
    {"minutes", "N", "time limit of a race, 0: none (default 0)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_whole(&S(o)->minutes, v, 0, 1440, e);
     }},
    {"max-clients", "N", "players connected at once, 1..64 (default 16)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_whole(&S(o)->max_clients, v, 1, 64, e);
     }},
    {"min-racers", "N", "players in before the warmup counts down (default 1)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_whole(&S(o)->min_racers, v, 1, 64, e);
     }},
    {"warmup-seconds", "S", "warmup once enough players are in (default 30)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_seconds(&S(o)->warmup_seconds, v, 3600, e);
     }},
    {"start-seconds", "S", "from the restart to the gates dropping (default 5)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_seconds(&S(o)->start_seconds, v, 600, e);
     }},
    {"start-allowance-seconds", "S", "more start delay per racer (default 1)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_seconds(&S(o)->start_allowance_seconds, v, 60, e);
     }},
    {"finish-timeout-seconds", "S",
     "the race ends this long after the first finisher (default 120)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_seconds(&S(o)->finish_timeout_seconds, v, 3600, e);
     }},
    {"race-cap-minutes", "N", "no race runs longer, 0.1..1440 (default 60)",
     [](ServerOptions *o, const char *v, std::string *e) {
         // set_number is called directly because the lower bound is 0.1 rather than the 0 that
         // set_seconds uses.
         return set_number(&S(o)->race_cap_minutes, v, 0.1, 1440,
                           "a number of minutes in 0.1..1440", e);
     }},
    {"results-seconds", "S", "the results stay up before the next track (default 15)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_seconds(&S(o)->results_seconds, v, 600, e);
     }},
    {"off-course-scale", "X", "off-course penalty scale sent to players (default 1.5)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_finite(&S(o)->off_course_scale, v, e);
     }},
    {"off-course-bias", "X", "off-course penalty bias sent to players (default 10)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_finite(&S(o)->off_course_bias, v, e);
     }},
    {"no-arcade", nullptr, "players ride without arcade physics",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_flag(&S(o)->no_arcade, v, e);
     }},
    {"data", "FOLDER", "installation folder with the tracks (default: beside the program)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_text(&S(o)->data_folder, v, "folder", e);
     }},
    {"results", "FOLDER", "folder of each race's results file (default: the working folder)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_text(&S(o)->results_folder, v, "folder", e);
     }},
    {"log-level", "LEVEL", "error, warning, info or debug (default info)", set_log_level},
};

#undef S

// What the command line alone may say.
static const ServerOption kProgram[] = {
    {"config", "FILE", "read settings from FILE first (lines \"name value\", # comments)",
     [](ServerOptions *o, const char *v, std::string *e) {
         return set_text(&o->config_path, v, "file name", e);
     }},
    {"check-config", nullptr, "read the config and tracks, print what would run, exit 0 or 2",
     [](ServerOptions *o, const char *, std::string *) { return o->check_config = 1; }},
    {"help", nullptr, "print this list and exit",
     [](ServerOptions *o, const char *, std::string *) { return o->help = 1; }},
    {"version", nullptr, "print the version and exit",
     [](ServerOptions *o, const char *, std::string *) { return o->version = 1; }},
};

// Program options come first, then the settings; the same list feeds both parsing and the usage
// text.
static std::vector<OptionTable<ServerOptions>> option_tables() {
    return {option_table("Program", kProgram),
            option_table("Settings (also config lines)", kSettings)};
}

// Only kSettings is searched, so a config file naming config, check-config, help or version gets
// "unknown setting".
static const ServerOption *find_setting(const std::string &name) {
    for (const ServerOption &s : kSettings)
        if (name == s.name) return &s;
    return nullptr;
}

// One config line, already without its line end. 1 when it is good (or blank).
static int config_line(char *line, ServerOptions *o, std::string *why) {
    // Leading blanks are skipped and trailing blanks are cut in place, which writes into the
    // caller's buffer.
    char *p = line + strspn(line, " \t");
    size_t len = strlen(p);
    while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\t')) p[--len] = 0;
    // Only whole-line comments exist: a '#' after the name is part of the value.
    if (!p[0] || p[0] == '#') return 1;
    size_t n = strcspn(p, " \t");
    std::string name(p, n);
    // The value is everything after the name and its blanks, inner spaces included, so "tracks a,
    // b" gives "a, b".
    const char *value = p + n + strspn(p + n, " \t");
    const ServerOption *def = find_setting(name);
    if (!def) {
        *why = "unknown setting '" + name + "'";
        return 0;
    }
    // A setting that takes an argument needs a value, except password, where an empty value clears
    // it; flags have no label and accept an empty value as on.
    if (def->arg && !value[0] && name != "password") {
        *why = name + " needs a value " + def->arg;
        return 0;
    }
    std::string e;
    if (!def->apply(o, value, &e)) {
        *why = name + " " + value + ": " + e;
        return 0;
    }
    return 1;
}

int server_config_read(const char *path, ServerSettings *settings, std::string *error) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        *error = std::string(path) + ": cannot read: " + strerror(errno);
        return 0;
    }
    // The work goes into a copy seeded from the caller's settings, so earlier values survive lines
    // that don't touch them, and the caller sees changes only if the whole file is good.
    ServerOptions o;
    o.settings = *settings;
    char line[4096];
    int number = 0, ok = 1;
    while (ok && fgets(line, sizeof line, f)) {
        number++;
        size_t len = strlen(line);
        std::string why;
        // A chunk that fills the buffer without a newline while the file has not ended means a
        // line of 4095 or more characters; a last line with no newline before the end of file is
        // still accepted.
        if (len == sizeof line - 1 && line[len - 1] != '\n' && !feof(f)) {
            why = "line too long";
            ok = 0;
        } else {
            line[strcspn(line, "\r\n")] = 0;
            ok = config_line(line, &o, &why);
        }
        // The loop stops at the first bad line, and the message gives path and line number, for
        // example "server.conf:7: unknown setting 'lap'".
        if (!ok) *error = std::string(path) + ":" + std::to_string(number) + ": " + why;
    }
    fclose(f);
    if (ok) *settings = o.settings;
    return ok;
}

// Settings that are each fine but cannot run together.
static int settings_check(const ServerSettings *s, std::string *error) {
    // With both zero a race would have no way to end.
    if (s->laps == 0 && s->minutes == 0) {
        *error = "a race needs laps or minutes (laps 0 and minutes 0)";
        return 0;
    }
    // More racers needed than clients allowed would mean the warmup never counts down.
    if (s->min_racers > s->max_clients) {
        *error = "min-racers " + std::to_string(s->min_racers) + " is above max-clients " +
                 std::to_string(s->max_clients);
        return 0;
    }
    return 1;
}

int server_options_parse(int argc, char **argv, ServerOptions *out, std::string *error) {
    // First the whole command line on its own, to find the config file and to refuse a bad
    // option before anything is read; then the file and the command line over it.
    ServerOptions first;
    // This pass goes into a throwaway record that is used only for its config path.
    if (!parse_options(argc, argv, option_tables(), &first, error)) return 0;
    ServerOptions o;
    // o starts from the record's own defaults; the file goes over them and the second parse over
    // the file, so options win over config lines.
    if (!first.config_path.empty() &&
        !server_config_read(first.config_path.c_str(), &o.settings, error))
        return 0;
    if (!parse_options(argc, argv, option_tables(), &o, error)) return 0;
    // Help and version skip the cross-check so they still work while the settings conflict.
    if (!o.help && !o.version && !settings_check(&o.settings, error)) return 0;
    *out = o;
    return 1;
}

void server_options_usage(FILE *out) {
    fprintf(out, "usage: skarvex-server [--config FILE] [options]\n"
                 "The race server of Skarvex. Options override the config file's settings.\n");
    print_options(out, option_tables());
}

void server_settings_print(FILE *out, const ServerSettings *s) {
    std::string rotation;
    // Track names are joined with commas, the same form the tracks setting reads.
    for (const std::string &t : s->rotation) rotation += (rotation.empty() ? "" : ",") + t;
    fprintf(out, "port %d\n", s->port);
    fprintf(out, "bind %s\n",
            s->bind_address.empty() ? "(every address)" : s->bind_address.c_str());
    // Only whether a password is set is printed, never the password itself.
    fprintf(out, "password %s\n", s->password.empty() ? "(none)" : "(set)");
    fprintf(out, "tracks %s\n", rotation.empty() ? "(every track with timing)" : rotation.c_str());
    fprintf(out, "laps %d\nminutes %d\nmax-clients %d\nmin-racers %d\n", s->laps, s->minutes,
            s->max_clients, s->min_racers);
    fprintf(out, "warmup-seconds %g\nstart-seconds %g\nstart-allowance-seconds %g\n",
            s->warmup_seconds, s->start_seconds, s->start_allowance_seconds);
    fprintf(out, "finish-timeout-seconds %g\nrace-cap-minutes %g\nresults-seconds %g\n",
            s->finish_timeout_seconds, s->race_cap_minutes, s->results_seconds);
    fprintf(out, "off-course-scale %g\noff-course-bias %g\nno-arcade %d\n", s->off_course_scale,
            s->off_course_bias, s->no_arcade);
    fprintf(out, "data %s\n",
            s->data_folder.empty() ? "(beside the program)" : s->data_folder.c_str());
    fprintf(out, "results %s\n",
            s->results_folder.empty() ? "(the working folder)" : s->results_folder.c_str());
    // A level outside the known range prints as "?".
    fprintf(out, "log-level %s\n", server_log_level_name(s->log_level));
}
