// skarvex-sim as a process for the tool tests: running it in a fresh home folder, and the
// small text helpers the tests read its output with.
#pragma once
#include <string>
#include <vector>

struct SimRun {
    int status; // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// A new temporary folder (empty string when it cannot be made).
std::string temp_folder();
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
// Runs skarvex-sim with args. The home folder is an empty temporary one; the game folder
// is the installation folder unless with_sk_home is 0, when the tool must find it itself.
SimRun run_sim(const std::vector<std::string> &args, int with_sk_home = 1);
std::vector<std::string> split(const std::string &s, char sep);
// A results file with its date masked, so that two runs can be compared.
std::string mask_date(const std::string &text);
