// The option parser's value setters: finite numbers and whole numbers in a range.
#include "cli_options.h"

#include <cmath>
#include <cstdlib>

// A whole argument as a finite number within lo..hi.
int parse_number(const char *text, double lo, double hi, double *out) {
    // strtod must consume the whole text, so "" and "12x" fail; isfinite rejects infinities and
    // NaN; both bounds are inclusive, and out is untouched on failure.
    char *end;
    double v = strtod(text, &end);
    if (end == text || *end || !std::isfinite(v) || v < lo || v > hi) return 0;
    *out = v;
    return 1;
}

int set_number(double *field, const char *v, double lo, double hi, const char *what,
               std::string *e) {
    // The field changes only on success, since parse_number writes nothing otherwise.
    if (parse_number(v, lo, hi, field)) return 1;
    *e = std::string("not ") + what;
    return 0;
}

int set_float(float *field, const char *v, double lo, double hi, std::string *e) {
    double x;
    char what[64];
    // %g keeps the message short, e.g. "a number in 0..1".
    snprintf(what, sizeof what, "a number in %g..%g", lo, hi);
    if (!set_number(&x, v, lo, hi, what, e)) return 0;
    *field = (float)x;
    return 1;
}

int set_whole(int *field, const char *v, int lo, int hi, std::string *e) {
    double x;
    // Fractions fail: "2.5" is rejected, while "3.0" and "1e2" pass as 3 and 100.
    if (!parse_number(v, lo, hi, &x) || x != std::floor(x)) {
        *e = "not a whole number in " + std::to_string(lo) + ".." + std::to_string(hi);
        return 0;
    }
    *field = (int)x;
    return 1;
}

int set_seed(unsigned *field, const char *v, std::string *e) {
    double x;
    // 4294967295 is exact as a double, so any accepted whole value fits the unsigned cast.
    if (!parse_number(v, 0, 4294967295.0, &x) || x != std::floor(x)) {
        *e = "not a whole number in 0..4294967295";
        return 0;
    }
    *field = (unsigned)x;
    return 1;
}

int cli_answer_info(int argc, char **argv, const char *program, void (*usage)(FILE *out)) {
    // Only a lone argument is answered; anything else leaves the parsing to the caller.
    if (argc != 2) return 0;
    if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
        usage(stdout);
        return 1;
    }
    if (!strcmp(argv[1], "--version")) {
        printf("%s %s\n", program, SK_VERSION);
        return 1;
    }
    return 0;
}
