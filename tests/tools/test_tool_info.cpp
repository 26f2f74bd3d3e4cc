// Every program of ours answers --help with its usage and --version with its version, on
// standard output, with status 0 and nothing on standard error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

struct Answer {
    int status;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

Answer ask(const std::string &program, const char *arg) {
    std::string dir = std::string(testing::TempDir());
    std::string out = dir + "tool_info.out", err = dir + "tool_info.err";
    // An empty home: answering must not need one.
    std::string cmd = "XDG_DATA_HOME=" + dir + "no_home '" + program + "' " + arg + " >'" + out +
                      "' 2>'" + err + "' </dev/null";
    int st = system(cmd.c_str());
    return Answer{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out), slurp(err)};
}

TEST(ToolInfo, HelpAndVersionOnStandardOutput) {
    struct Program {
        std::string path;
        const char *name;
    } programs[] = {
        {std::string(SK_GAME_DIR) + "/skarvex", "skarvex"},
        {std::string(SK_GAME_DIR) + "/skarvex-server", "skarvex-server"},
        {std::string(SK_BIN_DIR) + "/skarvex-sim", "skarvex-sim"},
        {std::string(SK_BIN_DIR) + "/skarvex-track", "skarvex-track"},
        {std::string(SK_BIN_DIR) + "/skarvex-saf", "skarvex-saf"},
        {std::string(SK_BIN_DIR) + "/skarvex-datagen", "skarvex-datagen"},
    };
    for (const Program &p : programs) {
        Answer help = ask(p.path, "--help");
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_EQ(help.err, "") << p.name;
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << help.out;
        Answer version = ask(p.path, "--version");
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.err, "") << p.name;
        // The game names itself "Skarvex"; the others by their program name.
        std::string first = version.out.substr(0, version.out.find('\n'));
        std::string name = std::string(p.name) == "skarvex" ? "Skarvex" : p.name;
        EXPECT_EQ(first.rfind(name + " " SK_VERSION, 0), 0u) << first;
    }
    // Nothing made a home folder or wrote into the working one.
    std::ifstream home(std::string(testing::TempDir()) + "no_home");
    EXPECT_FALSE(home.good());
}

} // namespace
