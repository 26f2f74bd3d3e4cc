// Running skarvex-sim from the tool tests, and reading what it writes.
#include "sim_process.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::string temp_folder() {
    std::string t = testing::TempDir() + "sksim.XXXXXX";
    char *d = mkdtemp(&t[0]);
    return d ? std::string(d) : std::string();
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

SimRun run_sim(const std::vector<std::string> &args, int with_sk_home) {
    std::string dir = temp_folder(), out_path = dir + "/out", err_path = dir + "/err";
    std::string tool = std::string(SK_BIN_DIR) + "/skarvex-sim";
    std::vector<std::string> env;
    // Copies the test's own environment minus SK_HOME and XDG_DATA_HOME (8 and 14 are the lengths
    // of those prefixes), so that the tool sees the new temporary folder as its data home.
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "SK_HOME=", 8) && strncmp(*e, "XDG_DATA_HOME=", 14)) env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + dir);
    if (with_sk_home) env.push_back(std::string("SK_HOME=") + SK_GAME_DIR);
    std::vector<char *> argv = {&tool[0]}, envp;
    // argv needs non-const char pointers, so they point into this local copy of args, which lives
    // until the spawn returns.
    std::vector<std::string> copy = args;
    for (std::string &a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The tool's stdout and stderr go to files in the temporary folder, truncated first, and are
    // read back once it has exited.
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // -2 marks a tool that never started, apart from -1 for one that did not exit normally.
    if (rc != 0) return SimRun{-2, "", "spawn failed"};
    int st = 0;
    waitpid(pid, &st, 0);
    return SimRun{WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(out_path), read_file(err_path)};
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Running k up to s.size() pushes the last part too: "a,,b" gives "a", "", "b", and an empty
    // string gives one empty part.
    for (size_t k = 0; k <= s.size(); k++)
        if (k == s.size() || s[k] == sep) {
            parts.push_back(s.substr(start, k - start));
            start = k + 1;
        }
    return parts;
}

std::string mask_date(const std::string &text) {
    std::string s = text;
    size_t at = s.find("|Date=");
    // The date runs up to the next CRLF; with none, find gives npos and replace clamps its count,
    // so everything from "|Date=" to the end is masked.
    if (at != std::string::npos) s.replace(at, s.find("\r\n", at) - at, "|Date=*");
    return s;
}
