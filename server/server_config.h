// The race server's command line and config file: both fill one ServerSettings, the
// file first, every option given on the command line over it.
#pragma once
#include "server/server_settings.h"

#include <cstdio>
#include <string>

// Exit statuses of skarvex-server.
enum {
    SERVER_EXIT_OK = 0,     // stopped by a signal, or --help, --version, a good --check-config
    SERVER_EXIT_FAILED = 1, // no track of the rotation loaded, or the socket could not open
    SERVER_EXIT_USAGE = 2   // a bad option, config line or setting
};

// What one command line asks for.
struct ServerOptions {
    ServerSettings settings; // defaults, then the config file, then the options
    std::string config_path; // --config; empty: defaults and options only
    int help = 0;            // --help: print the options and stop
    int version = 0;         // --version: print the version and stop
    int check_config = 0;    // --check-config: read everything, print it, stop
};

// Reads a config file into settings (over what they hold). 1 on success; 0 with the first
// problem in *error as "FILE:LINE: what" (or "FILE: what" when it cannot be read).
int server_config_read(const char *path, ServerSettings *settings, std::string *error);
// Reads the command line (without the program name): the config file it names, then every
// option over it, then the checks that need the whole (a race with neither laps nor
// minutes). 1 on success; 0 with *error. Run again on a reload: the file is read afresh
// and the command line still wins.
int server_options_parse(int argc, char **argv, ServerOptions *out, std::string *error);
// Every option and setting with its value and default, for --help.
void server_options_usage(FILE *out);
// The settings as config lines ("name value"), one per setting (--check-config, the log).
void server_settings_print(FILE *out, const ServerSettings *settings);
// The log level's name ("error", "warning", "info", "debug").
const char *server_log_level_name(int level);
