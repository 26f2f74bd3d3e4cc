// What the race server is told to do: its config file's settings, overridden by options.
#pragma once
#include <string>
#include <vector>

enum { SERVER_LOG_ERROR = 0, SERVER_LOG_WARNING = 1, SERVER_LOG_INFO = 2, SERVER_LOG_DEBUG = 3 };

// Filled by the config reader (server_config.cpp) at start and on a reload; the core reads
// its own copy, taken at start and at a reload, for the next race.
struct ServerSettings {
    int port = 19800;         // UDP port
    std::string bind_address; // empty: every address, IPv6 and IPv4
    std::string password;     // empty: no password (also read from a password file)
    std::vector<std::string>
        rotation;               // track folder names in order; empty: every track with timing
    int laps = 3;               // laps of a race; 0 with minutes: a timed race only
    int minutes = 0;            // time limit of a race; 0: none
    int max_clients = 16;       // 1..64
    int min_racers = 1;         // clients in before the warmup counts down
    double warmup_seconds = 30; // warmup once min racers are in
    double start_seconds = 5;   // from the restart to the gates dropping
    double start_allowance_seconds = 1;  // more start delay per racer (their acknowledgments)
    double finish_timeout_seconds = 120; // the race ends this long after the first finisher
    double race_cap_minutes = 60;        // no race runs longer
    double results_seconds = 15;         // the results stay up before the next track
    double off_course_scale = 1.5;       // rule values sent to every client
    double off_course_bias = 10;
    int no_arcade = 0;       // 1: clients turn arcade physics off
    std::string data_folder; // the installation folder with the tracks; empty: beside the program
    std::string results_folder; // where each race's results file goes; empty: the working folder
    int log_level = SERVER_LOG_INFO; // lines above it are not printed
};
