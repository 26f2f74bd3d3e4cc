// Command-line options of our programs: option tables, their parser and usage printer,
// and the value setters for numbers in a range.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A whole argument as a finite number within lo..hi.
int parse_number(const char *text, double lo, double hi, double *out);
// A number option in lo..hi; `what` names the expected value in the message.
int set_number(double *field, const char *v, double lo, double hi, const char *what,
               std::string *e);
int set_float(float *field, const char *v, double lo, double hi, std::string *e);
int set_whole(int *field, const char *v, int lo, int hi, std::string *e);
// A generator seed: a whole number in 0..4294967295.
int set_seed(unsigned *field, const char *v, std::string *e);

// One option of a program or mode: "--name VALUE" or "--name=VALUE", or a flag "--name" when arg is
// null. apply stores the value (an empty text for a flag) in the program's own record and
// returns 0 with a message when the value is bad.
template <class Options> struct OptionDef {
    const char *name; // without the leading "--"
    const char *arg;  // the value's placeholder in the usage text; null for a flag
    const char *help;
    int (*apply)(Options *o, const char *value, std::string *error);
};

// Options come in tables, each printed under its heading, so that a table that
// serves several modes (the setup adjustments) is written once.
template <class Options> struct OptionTable {
    const char *heading;
    const OptionDef<Options> *defs;
    int count;
};

template <class Options, int N>
OptionTable<Options> option_table(const char *heading, const OptionDef<Options> (&defs)[N]) {
    return OptionTable<Options>{heading, defs, N};
}

template <class Options>
const OptionDef<Options> *find_option(const std::vector<OptionTable<Options>> &tables,
                                      const std::string &name) {
    for (const OptionTable<Options> &t : tables)
        for (int d = 0; d < t.count; d++)
            if (name == t.defs[d].name) return &t.defs[d];
    return nullptr;
}

template <class Options>
int parse_options(int argc, char **argv, const std::vector<OptionTable<Options>> &tables,
                  Options *o, std::string *error) {
    for (int k = 0; k < argc; k++) {
        const char *a = argv[k];
        if (strncmp(a, "--", 2) != 0) {
            *error = std::string("unexpected argument '") + a + "'";
            return 0;
        }
        const char *eq = strchr(a, '=');
        std::string name = eq ? std::string(a + 2, (size_t)(eq - a - 2)) : std::string(a + 2);
        const OptionDef<Options> *def = find_option(tables, name);
        if (!def) {
            *error = "unknown option '--" + name + "'";
            return 0;
        }
        const char *value = eq ? eq + 1 : nullptr;
        if (!def->arg) {
            if (value) {
                *error = "--" + name + " takes no value";
                return 0;
            }
            value = "";
        } else if (!value) {
            if (k + 1 >= argc) {
                *error = "--" + name + " needs a value " + def->arg;
                return 0;
            }
            value = argv[++k];
        }
        std::string why;
        if (!def->apply(o, value, &why)) {
            *error = "--" + name + (def->arg ? std::string(" ") + value : "") + ": " + why;
            return 0;
        }
    }
    return 1;
}

template <class Options>
void print_options(FILE *out, const std::vector<OptionTable<Options>> &tables) {
    for (const OptionTable<Options> &t : tables) {
        fprintf(out, "%s:\n", t.heading);
        for (int d = 0; d < t.count; d++) {
            const OptionDef<Options> &def = t.defs[d];
            std::string left =
                std::string("--") + def.name + (def.arg ? " " : "") + (def.arg ? def.arg : "");
            fprintf(out, "  %-32s %s\n", left.c_str(), def.help);
        }
    }
}

// A program's answer to "--help" (or "-h") and "--version" as its only argument: the usage
// on standard output, or "PROGRAM VERSION". Returns 1 when it answered (the program then
// exits 0), 0 otherwise.
int cli_answer_info(int argc, char **argv, const char *program, void (*usage)(FILE *out));
