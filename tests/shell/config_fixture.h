// Shared set-up for the settings, "config" and console tests: a home folder of their own,
// the game data, the start-up defaults and a log that can be read back.
#pragma once
#include "data/vfile.h"
#include "platform/log.h"
#include "settings/settings.h"
#include "shell/config.h"
#include "shell/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spill(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

class ConfigTest : public ::testing::Test {
  protected:
    static std::string home_;     // XDG_DATA_HOME of these tests
    static std::string log_path_; // the log they read back
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/sk_config_test_XXXXXX";
        home_ = mkdtemp(tmpl);
        setenv("XDG_DATA_HOME", home_.c_str(), 1);
        setenv("SK_HOME", SK_GAME_DIR, 1);
        vfile_reset();
        log_path_ = home_ + "/test.log";
    }
    void SetUp() override {
        g_config_fail_at_byte = -1;
        start_log();
        startup_defaults();
        remove(config_path().c_str());
    }
    void TearDown() override { g_config_fail_at_byte = -1; }
    // What start-up does before "config" is read.
    static void startup_defaults() {
        settings_defaults();
        apply_stability_setting();
        apply_compatibility_preset();
        build_paint_lists();
    }
    static std::string config_path() { return home_ + "/Skarvex/config"; }
    void start_log() {
        log_close();
        spill(log_path_, "");
        setenv("VELK_LOGFILE", log_path_.c_str(), 1);
    }
    std::string log_text() { return slurp(log_path_); }
    // Applies a file's text as read_config would.
    static void read_text(const std::string &text) {
        VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
        ASSERT_NE(vf, nullptr);
        read_config_from(vf);
        vfile_close(vf);
    }
};
inline std::string ConfigTest::home_;
inline std::string ConfigTest::log_path_;
