// skarvex-server as a child process for the program tests: started with arguments, its
// standard output read line by line against a deadline, signalled, and waited for.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct ServerProcess {
    pid_t pid = -1;
    int out = -1;       // read end of its standard output
    int err = -1;       // read end of its standard error
    std::string log;    // standard output so far
    std::string errors; // standard error so far
    int status = -2;    // exit status once waited for; -1: it did not exit normally
};

// Starts build/game/skarvex-server with args. 1 on success.
int server_start(ServerProcess *p, const std::vector<std::string> &args);
// Reads its output until a line holds text (from offset *from of the log on), for at most
// seconds. The whole line, or "" when it did not come; *from moves past it.
std::string server_wait_line(ServerProcess *p, const std::string &text, double seconds,
                             size_t *from);
// Waits at most seconds for it to exit, reading what it still writes; killed after that.
// Its exit status, -1 when it did not exit by itself.
int server_wait_exit(ServerProcess *p, double seconds);
// Runs it to its end (at most seconds) and returns the exit status.
int server_run(ServerProcess *p, const std::vector<std::string> &args, double seconds);
