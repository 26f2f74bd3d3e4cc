// The command line: option matching, values, clamps and the error texts.
#include "settings/settings.h"
#include "shell/command_line.h"
#include "shell/game_options.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Parsed {
    CommandLineResult result;
    std::string err;
};

// Resets g_start, g_tuning and the settings before each parse so that no value from an earlier
// case leaks in. It then puts the program name in front as argv[0] and builds a null-terminated
// argv.
Parsed parse(std::vector<std::string> args) {
    g_start = StartOptions();
    g_tuning = RenderTuning();
    settings_defaults();
    // Static so the argument strings stay valid after parse returns, because the tests read text
    // fields of g_start afterwards and these may point into argv.
    static std::vector<std::string> keep;
    keep = args;
    keep.insert(keep.begin(), "skarvex");
    std::vector<char *> argv;
    for (std::string &s : keep) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    char *buf = nullptr;
    size_t len = 0;
    // The error stream writes into memory. fclose must come before buf and len are read, since
    // closing is what flushes them.
    FILE *err = open_memstream(&buf, &len);
    CommandLineResult r = parse_command_line((int)keep.size(), argv.data(), err);
    fclose(err);
    Parsed p{r, std::string(buf, len)};
    free(buf);
    return p;
}

// "--debug=1" is not the flag: the call returns 0 and leaves remaining at 2, so the test steps
// past it by hand. The exact "--debug" is consumed, and with nothing left the call returns 0.
TEST(MatchOption, FlagsMatchOnlyTheExactText) {
    char a0[] = "--debug=1", a1[] = "--debug";
    char *argv[] = {a0, a1};
    ArgCursor c = {2, argv, 0};
    EXPECT_EQ(match_option(&c, "--debug", nullptr), 0);
    EXPECT_EQ(c.remaining, 2);
    c.next++, c.remaining--;
    EXPECT_EQ(match_option(&c, "--debug", nullptr), 1);
    EXPECT_EQ(c.remaining, 0);
    EXPECT_EQ(match_option(&c, "--debug", nullptr), 0);
}

// Three forms of value are checked. "=30" is joined to the option. "60" is taken as a separate
// value, which consumes two arguments. A final "--lock-fps" with no value still matches, with v
// set to null. remaining goes 4, 3, 1, 0.
TEST(MatchOption, ValueOptionsTakeJoinedSeparateOrMissingValues) {
    char a0[] = "--lock-fps=30", a1[] = "--lock-fps", a2[] = "60", a3[] = "--lock-fps";
    char *argv[] = {a0, a1, a2, a3};
    ArgCursor c = {4, argv, 0};
    const char *v = nullptr;
    ASSERT_EQ(match_option(&c, "--lock-fps", &v), 1);
    EXPECT_STREQ(v, "30");
    ASSERT_EQ(match_option(&c, "--lock-fps", &v), 1);
    EXPECT_STREQ(v, "60");
    ASSERT_EQ(match_option(&c, "--lock-fps", &v), 1);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(c.remaining, 0);
}

// "--" is consumed (remaining 2 to 1) and sets end_of_options. After that, even the exact text
// "--track" no longer matches and nothing more is consumed.
TEST(MatchOption, DoubleDashEndsOptions) {
    char a0[] = "--", a1[] = "--track";
    char *argv[] = {a0, a1};
    ArgCursor c = {2, argv, 0};
    const char *v = nullptr;
    EXPECT_EQ(match_option(&c, "--track", &v), 0);
    EXPECT_EQ(c.end_of_options, 1);
    EXPECT_EQ(c.remaining, 1);
    EXPECT_EQ(match_option(&c, "--track", &v), 0);
    EXPECT_EQ(c.remaining, 1);
}

// Each case must fail and print exactly its text. In the last case, after "--" the name "-demo"
// counts as a file, so "other" is one file too many.
TEST(CommandLine, ErrorsPrintTheirTextAndFail) {
    struct Case {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"--texture-detail", "x"}, "Bad arg for --texture-detail\n"},
        {{"--bogus"}, "bad option '--bogus'\n"},
        {{"--debug=1"}, "bad option '--debug=1'\n"},
        {{"a", "b"}, "Too many files!\n"},
        {{"--erode", "wet"}, "Bad arg for --erode\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        {{"--fake-loss"}, "Bad arg for --fake-loss\n"},
        {{"--detail", "0"}, "Bad arg for --detail\n"},
        {{"--detail", "-1"}, "Bad arg for --detail\n"},
        {{"--depth", "20"}, "Bad arg for --depth (use 15, 16, 24 or 32)\n"},
        {{"--", "-demo", "other"}, "Too many files!\n"},
    };
    // c.args[0] labels the failing case in the test output.
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, CMDLINE_ERROR) << c.args[0];
        EXPECT_EQ(p.err, c.err) << c.args[0];
    }
}

// A value of 9 clamps to 4 and -3 clamps to 0. --texture-detail sets the ground detail too, but
// --ground-texture-detail alone leaves texture_detail at its default.
TEST(CommandLine, ValuesAndClamps) {
    Parsed p = parse({"--texture-detail", "9"});
    EXPECT_EQ(p.result, CMDLINE_OK);
    EXPECT_EQ(g_tuning.texture_detail, 4);
    EXPECT_EQ(g_tuning.ground_texture_detail, 4);

    parse({"--texture-detail=-3"});
    EXPECT_EQ(g_tuning.texture_detail, 0);
    EXPECT_EQ(g_tuning.ground_texture_detail, 0);

    parse({"--ground-texture-detail", "2"});
    EXPECT_EQ(g_tuning.ground_texture_detail, 2);
    EXPECT_EQ(g_tuning.texture_detail, RenderTuning().texture_detail);

    // The stored results are: 5000 clamps to 1000, 3 to 1, and 0 to 0.000001; 250 becomes 0.25 and
    // 150 clamps to 100. --max-detail-distance 90 lands in max_detail_far as 95.
    parse({"--roostfrequency", "5000", "--erode", "3", "--lod-scale", "0", "--fake-lag", "250",
           "--fake-loss", "150", "--max-detail-distance", "90"});
    EXPECT_EQ(g_tuning.roost_frequency, 1000);
    EXPECT_FLOAT_EQ(g_tuning.erode, 1.0f);
    EXPECT_FLOAT_EQ(g_tuning.lod_scale, 0.000001f);
    EXPECT_DOUBLE_EQ(g_start.fake_lag, 0.25);
    EXPECT_EQ(g_start.fake_loss, 100);
    EXPECT_FLOAT_EQ(g_tuning.max_detail_far, 95.0f);

    parse({"--lock-fps=30"});
    float joined = g_start.lock_fps;
    parse({"--lock-fps", "30"});
    EXPECT_EQ(joined, 30.0f);
    EXPECT_EQ(g_start.lock_fps, 30.0f);

    // --chase-center takes three comma-separated numbers. An unreadable --height leaves yres at
    // its default while --width still applies.
    parse({"--chase-center=1,2.5,-3", "--depth", "24", "--width", "800", "--height", "x"});
    EXPECT_FLOAT_EQ(g_start.chase_center[1], 2.5f);
    EXPECT_FLOAT_EQ(g_start.chase_center[2], -3.0f);
    EXPECT_EQ(g_start.colour_depth, 24);
    EXPECT_EQ(g_settings.xres, 800);
    EXPECT_EQ(g_settings.yres, 480); // unreadable: unchanged

    // The --draw-* options hold for this run; the saved settings keep their values.
    parse({"--draw-fps", "1", "--draw-time=1", "--draw-ping", "0", "--draw-render-stats", "1"});
    EXPECT_EQ(g_start.draw_fps, 1);
    EXPECT_EQ(g_start.draw_time, 1);
    EXPECT_EQ(g_start.draw_ping, 0);
    EXPECT_EQ(g_start.draw_render_stats, 1);
    // A default-constructed Settings gives the values that settings_defaults left in place.
    Settings defaults;
    EXPECT_EQ(g_settings.draw_fps, defaults.draw_fps);
    EXPECT_EQ(g_settings.draw_time, defaults.draw_time);
    EXPECT_EQ(g_settings.draw_ping, defaults.draw_ping);
    EXPECT_EQ(g_settings.draw_render_stats, defaults.draw_render_stats);
}

TEST(CommandLine, FlagsConnectAndFiles) {
    // The "skarvex:" prefix is stripped. An address with a port keeps its colon.
    parse({"--connect", "skarvex:race.example.org", "--track", "proving"});
    EXPECT_STREQ(g_start.server_address, "race.example.org");
    parse({"--connect=10.0.0.1:19800"});
    EXPECT_STREQ(g_start.server_address, "10.0.0.1:19800");

    // After "--", a name starting with a dash is taken as the playback file.
    Parsed p = parse({"--", "-odd.skdemo"});
    EXPECT_EQ(p.result, CMDLINE_OK);
    EXPECT_STREQ(g_start.playback_file, "-odd.skdemo");

    // --debug plus --super-debug gives level 2. Options after the file name are still parsed.
    p = parse({"--debug", "--super-debug", "--warp", "--fugly", "demo.skdemo", "--hidden-hud"});
    EXPECT_EQ(p.result, CMDLINE_OK);
    EXPECT_EQ(g_start.debug_level, 2);
    EXPECT_EQ(g_start.warp, 1);
    EXPECT_EQ(g_start.flat_shading, 1);
    EXPECT_EQ(g_start.show_hud, 0);
    EXPECT_STREQ(g_start.playback_file, "demo.skdemo");

    // --bikes is accepted: it prints only a notice, and the result stays OK.
    p = parse({"--bikes", "40"});
    EXPECT_EQ(p.result, CMDLINE_OK);
    EXPECT_EQ(p.err, "--bikes doesn't do anything anymore\n");

    // Text options given last act as if absent.
    p = parse({"--track"});
    EXPECT_EQ(p.result, CMDLINE_OK);
    EXPECT_EQ(g_start.start_track, nullptr);

    EXPECT_EQ(parse({"--open-home"}).result, CMDLINE_OPEN_HOME);
}

// Every option of the table has its own line under a heading, with its value's placeholder,
// and each heading has at least one option.
TEST(CommandLine, HelpListsEveryOptionOfTheTableOnce) {
    // Captures the help text, then checks each option of the table against it and counts options
    // per group.
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    print_command_line_help(out);
    fclose(out);
    std::string help(buf, len);
    free(buf);
    int count = 0;
    const GameOption *opts = command_line_options(&count);
    ASSERT_GT(count, 40);
    std::vector<int> per_group(OPTIONS_GROUPS, 0);
    for (int k = 0; k < count; k++) {
        ASSERT_GE(opts[k].group, 0);
        ASSERT_LT(opts[k].group, OPTIONS_GROUPS);
        per_group[(size_t)opts[k].group]++;
        // The leading newline and two spaces anchor the match to the start of a line. The trailing
        // space stops a name from matching a longer one that begins with it.
        std::string line = std::string("\n  ") + opts[k].name + (opts[k].arg ? " " : "") +
                           (opts[k].arg ? opts[k].arg : "") + " ";
        size_t at = help.find(line);
        ASSERT_NE(at, std::string::npos) << opts[k].name;
        EXPECT_EQ(help.find(line, at + 1), std::string::npos) << opts[k].name << " twice";
        // Cuts the search for the help text down to the option's own line.
        size_t end = help.find('\n', at + 1);
        EXPECT_NE(help.substr(at, end - at).find(opts[k].help), std::string::npos) << opts[k].name;
    }
    for (int g = 0; g < OPTIONS_GROUPS; g++) EXPECT_GT(per_group[(size_t)g], 0) << "group " << g;
    // Nothing else is listed as an option.
    int option_lines = 0;
    // Counts every line starting with "  --", so the help can list no option that is missing from
    // the table.
    for (size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1))
        option_lines++;
    EXPECT_EQ(option_lines, count);
}

// --help and --version are found as the parse would match them: not as another option's
// value, not after "--", and whatever comes before them.
TEST(CommandLine, HelpAndVersionRequestsMatchLikeTheParse) {
    // command_line_info_request only scans the arguments. "--help" after "--track", or joined as
    // its value, is a value and not a request, and after "--" it is a file. Errors before
    // "--version" do not stop it being found.
    struct Case {
        std::vector<std::string> args;
        CommandLineResult info;
    } cases[] = {
        {{"--help"}, CMDLINE_HELP},
        {{"--version"}, CMDLINE_VERSION},
        {{"--bogus", "--texture-detail", "x", "a", "b", "--version"}, CMDLINE_VERSION},
        {{"--track", "--help"}, CMDLINE_OK},
        {{"--track=--help"}, CMDLINE_OK},
        {{"--", "--help"}, CMDLINE_OK},
        {{"demo.skdemo", "--debug"}, CMDLINE_OK},
    };
    for (const Case &c : cases) {
        std::vector<std::string> keep = c.args;
        keep.insert(keep.begin(), "skarvex");
        std::vector<char *> argv;
        for (std::string &a : keep) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // g_start is reset so that the checks below can show the scan stored nothing.
        g_start = StartOptions();
        EXPECT_EQ(command_line_info_request((int)keep.size(), argv.data()), c.info) << c.args[0];
        // Nothing was stored.
        EXPECT_EQ(g_start.debug_level, 0);
        EXPECT_EQ(g_start.playback_file, nullptr);
        EXPECT_EQ(g_start.start_track, nullptr);
    }
    // Even through the full parse, --help wins over a bad option that follows it.
    EXPECT_EQ(parse({"--debug", "--help", "--bogus"}).result, CMDLINE_HELP);
}

} // namespace

namespace {

// The manual page is written by hand: every option of the table must have its entry there.
TEST(CommandLine, ManualPageListsEveryOption) {
    // Reads the whole page from the source folder, then checks that each option has a bold term
    // after a .TP macro.
    std::string path = std::string(SK_SOURCE_DIR) + "/desktop/man/skarvex.6.in";
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string page;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) page.append(buf, n);
    fclose(f);
    int count = 0;
    const GameOption *opts = command_line_options(&count);
    for (int k = 0; k < count; k++) {
        std::string roff;
        // roff needs each '-' escaped as "\-", so "--debug" is searched for as "\-\-debug".
        for (const char *c = opts[k].name; *c; c++)
            roff += *c == '-' ? std::string("\\-") : std::string(1, *c);
        EXPECT_NE(page.find(".TP\n\\fB" + roff + "\\fR"), std::string::npos) << opts[k].name;
    }
}

} // namespace
