// Running the server and the game for the program tests.
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// These are steady-clock seconds for the deadlines below, unaffected by changes to the wall clock.
static double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int child_start(ChildProcess *p, const char *name, const std::vector<std::string> &args,
                const std::vector<std::string> &env, int capture) {
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 onto 1 and 2 makes copies
    // without that flag, so only standard output and standard error survive execv.
    if (pipe2(out, O_CLOEXEC) != 0) return 0;
    if (pipe2(err, O_CLOEXEC) != 0) return 0;
    pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        if (capture) {
            dup2(out[1], 1);
            dup2(err[1], 2);
        } else {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<std::string> settings = env;
        // putenv keeps the pointer it is given, so the strings in settings must live until execv
        // replaces the child.
        for (std::string &e : settings) putenv(&e[0]);
        std::string program = std::string(SK_GAME_DIR) + "/" + name;
        std::vector<std::string> copy = args;
        std::vector<char *> argv = {&program[0]};
        for (std::string &a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit rather than exit, so the forked copy runs none of the test process's exit
        // handlers; 127 marks a failed exec.
        _exit(127);
    }
    // Closing the write ends here lets the reads see end of file once the child closes its own.
    close(out[1]);
    close(err[1]);
    p->pid = pid;
    p->out = out[0];
    p->err = err[0];
    p->log.clear();
    p->errors.clear();
    p->status = -2;
    return 1;
}

int server_start(ChildProcess *p, const std::vector<std::string> &args) {
    return child_start(p, "skarvex-server", args, {}, 1);
}

// Takes what the pipes hold, waiting at most ms for something. 0 once both are closed.
static int read_some(ChildProcess *p, int ms) {
    // poll ignores entries with a negative descriptor, so an end already closed is simply skipped.
    pollfd fds[2] = {{p->out, POLLIN, 0}, {p->err, POLLIN, 0}};
    int open = (p->out >= 0) + (p->err >= 0);
    if (!open) return 0;
    // A timeout also returns 1; only two closed ends stop a wait.
    if (poll(fds, 2, ms) <= 0) return 1;
    int *ends[2] = {&p->out, &p->err};
    std::string *into[2] = {&p->log, &p->errors};
    for (int k = 0; k < 2; k++) {
        if (*ends[k] < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t n = read(*ends[k], buf, sizeof buf);
        if (n > 0)
            into[k]->append(buf, (size_t)n);
        else if (n == 0 || errno != EINTR) {
            close(*ends[k]);
            *ends[k] = -1;
        }
    }
    return 1;
}

std::string server_wait_line(ChildProcess *p, const std::string &text, double seconds,
                             size_t *from) {
    double end = seconds_now() + seconds;
    for (;;) {
        // Only a line complete with its newline counts; a match in a partial line waits for more
        // output.
        size_t at = p->log.find(text, *from);
        if (at != std::string::npos) {
            size_t line_end = p->log.find('\n', at);
            if (line_end != std::string::npos) {
                // The line starts just after the newline before the match, or at the start of the
                // log.
                size_t start = p->log.rfind('\n', at);
                start = start == std::string::npos ? 0 : start + 1;
                *from = line_end + 1;
                return p->log.substr(start, line_end - start);
            }
        }
        double left = end - seconds_now();
        // The extra 1 ms keeps a remainder below a millisecond from becoming a zero-length poll:
        // with 0.0004 s left, it waits 1 ms.
        if (left <= 0 || !read_some(p, (int)(left * 1000) + 1)) return "";
    }
}

int server_wait_exit(ChildProcess *p, double seconds) {
    double end = seconds_now() + seconds;
    int st = 0;
    // Reading while waiting keeps the child from blocking on a full pipe.
    while (waitpid(p->pid, &st, WNOHANG) == 0) {
        if (seconds_now() > end) {
            // Past the deadline the child is killed and reaped, and whatever it wrote is taken
            // without waiting.
            kill(p->pid, SIGKILL);
            waitpid(p->pid, &st, 0);
            p->status = -1;
            while (read_some(p, 0) && (p->out >= 0 || p->err >= 0)) {
            }
            return -1;
        }
        read_some(p, 20);
    }
    // After a normal exit, reads go on until both pipes are closed.
    while (read_some(p, 100) && (p->out >= 0 || p->err >= 0)) {
    }
    // A death by signal also gives -1.
    p->status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return p->status;
}

int server_run(ChildProcess *p, const std::vector<std::string> &args, double seconds) {
    if (!server_start(p, args)) return -1;
    return server_wait_exit(p, seconds);
}
