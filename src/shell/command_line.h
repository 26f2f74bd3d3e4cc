// The command-line option table and its matcher.
#pragma once
#include <cstdio>

struct ArgCursor {
    int remaining;      // arguments left
    char **next;        // the next argument
    int end_of_options; // "--" has been seen
};

// Matches the next argument against an option. Flag options (value == 0) match only
// the exact text. Value options take the next argument, or the text after "name=";
// an argument "--" sets the end flag and is consumed. A value option given last
// matches with *value set to 0. Returns 1 when the option matched.
int match_option(ArgCursor *args, const char *name, const char **value);

enum CommandLineResult {
    CMDLINE_ERROR = 0, // a message went to err; the program exits 1
    CMDLINE_OK = 1,
    CMDLINE_OPEN_HOME = 2, // --open-home: open the folder and exit 0
    CMDLINE_HELP = 3,      // --help: print the options and exit 0
    CMDLINE_VERSION = 4,   // --version: print the version and fingerprint and exit 0
};

// What an option is for, the headings of --help in this order.
enum OptionGroup {
    OPTIONS_PROGRAM,
    OPTIONS_DISPLAY,
    OPTIONS_GRAPHICS,
    OPTIONS_SOUND,
    OPTIONS_RACING,
    OPTIONS_ONLINE,
    OPTIONS_RECORDING,
    OPTIONS_DEBUG,
    OPTIONS_GROUPS
};

// One option of the game's table.
struct GameOption {
    const char *name; // with the leading "--"
    const char *arg;  // the value's placeholder in --help; null for a flag
    int group;        // OptionGroup
    const char *help; // one line for --help
    // Stores the value (null for a flag, or a value option given last); returns CMDLINE_OK,
    // or an error after writing its message to err, or a request that ends the parse.
    CommandLineResult (*effect)(const char *value, FILE *err);
};

// The option table in the order options are tried.
const GameOption *command_line_options(int *count);

// Parses argv[1..] into g_start, g_tuning and the settings. Messages go to err.
CommandLineResult parse_command_line(int argc, char **argv, FILE *err);
// CMDLINE_HELP or CMDLINE_VERSION when the arguments ask for one (matched as the parse
// would), else CMDLINE_OK; stores nothing and reports no error.
CommandLineResult command_line_info_request(int argc, char **argv);
// The options grouped by purpose, one line each.
void print_command_line_help(FILE *out);
