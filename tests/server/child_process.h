// The server (and the game) as child processes of the program tests: started with
// arguments, the server's standard output read line by line against a deadline, signalled,
// and waited for.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int out = -1;       // read end of its standard output
    int err = -1;       // read end of its standard error
    std::string log;    // standard output so far
    std::string errors; // standard error so far
    int status = -2;    // exit status once waited for; -1: it did not exit normally
};

// Starts program of the game folder with args and the environment settings env
// ("NAME=value"). With capture its output is kept, else it goes nowhere. 1 on success.
int child_start(ChildProcess *p, const char *program, const std::vector<std::string> &args,
                const std::vector<std::string> &env, int capture);
// Starts build/game/skarvex-server with args, its output kept. 1 on success.
int server_start(ChildProcess *p, const std::vector<std::string> &args);
// Reads its output until a line holds text (from offset *from of the log on), for at most
// seconds. The whole line, or "" when it did not come; *from moves past it.
std::string server_wait_line(ChildProcess *p, const std::string &text, double seconds,
                             size_t *from);
// Waits at most seconds for it to exit, reading what it still writes; killed after that.
// Its exit status, -1 when it did not exit by itself.
int server_wait_exit(ChildProcess *p, double seconds);
// Runs it to its end (at most seconds) and returns the exit status.
int server_run(ChildProcess *p, const std::vector<std::string> &args, double seconds);
