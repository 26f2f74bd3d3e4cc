// The race server's settings: config lines and options, their messages, and which wins.
#include "server/server_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A scratch folder of this test process, removed with its files at the end.
struct ScratchFolder {
    // Folder made by mkdtemp; every file written through write() lands here.
    std::string path;
    ScratchFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
        // and not a string literal.
        char name[] = "/tmp/sk_server_config_XXXXXX";
        path = mkdtemp(name);
    }
    // Quoted in single quotes for the shell; rm -rf takes the folder and everything the test wrote
    // into it.
    ~ScratchFolder() { system(("rm -rf '" + path + "'").c_str()); }
    // Creates or truncates path/name and writes text verbatim in binary mode, so "\r\n" stays two
    // bytes; returns the full path. Tests rewrite the same name for each case, replacing the
    // previous text.
    std::string write(const std::string &name, const std::string &text) const {
        std::string file = path + "/" + name;
        FILE *f = fopen(file.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return file;
    }
};

// Parses an argument list (without the program name).
int parse(std::vector<std::string> args, ServerOptions *o, std::string *error) {
    // server_options_parse takes argv without the program name; &a[0] points into the strings of
    // the by-value args, which live until the call returns.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    return server_options_parse((int)argv.size(), argv.data(), o, error);
}

// A predicate over the settings after a good read or parse.
typedef std::function<bool(const ServerSettings &)> SettingsCheck;

struct GoodLine {
    const char *text;    // one config line
    SettingsCheck check; // what it must have set
};

// Each line must be accepted alone and set just the field its check looks at.
TEST(ServerConfig, GoodLinesSetTheirSetting) {
    ScratchFolder dir;
    // The secret file holds two lines ending in "\r\n" and "\n"; the check below expects only
    // "hunter 2", so the first line is taken with its carriage return dropped and its inner space
    // kept.
    std::string secret = dir.write("secret", "hunter 2\r\nsecond line\n");
    // Kept in a named string because kLines stores only its c_str() pointer, which must stay valid
    // for the whole loop.
    std::string secret_line = "password-file " + secret;
    // Besides plain values, the table pins these rules: surrounding spaces and tabs are trimmed;
    // "password" without a value leaves it empty; spaces around commas in tracks are dropped ("a,
    // b ,c" gives a, b, c); a bare "no-arcade" means 1; a "#" line and a blank line leave the
    // defaults (port 19800, laps 3); "laps 0" alone is accepted here.
    const GoodLine kLines[] = {
        {"port 20000", [](const ServerSettings &s) { return s.port == 20000; }},
        {"port 0", [](const ServerSettings &s) { return s.port == 0; }},
        {"  port\t65535  ", [](const ServerSettings &s) { return s.port == 65535; }},
        {"bind 127.0.0.1", [](const ServerSettings &s) { return s.bind_address == "127.0.0.1"; }},
        {"bind ::1", [](const ServerSettings &s) { return s.bind_address == "::1"; }},
        {"password two words", [](const ServerSettings &s) { return s.password == "two words"; }},
        {"password", [](const ServerSettings &s) { return s.password.empty(); }},
        {secret_line.c_str(), [](const ServerSettings &s) { return s.password == "hunter 2"; }},
        {"tracks rabbithill",
         [](const ServerSettings &s) {
             return s.rotation == std::vector<std::string>{"rabbithill"};
         }},
        {"tracks a, b ,c",
         [](const ServerSettings &s) {
             return s.rotation == std::vector<std::string>{"a", "b", "c"};
         }},
        {"laps 0", [](const ServerSettings &s) { return s.laps == 0; }},
        {"minutes 12", [](const ServerSettings &s) { return s.minutes == 12; }},
        {"max-clients 64", [](const ServerSettings &s) { return s.max_clients == 64; }},
        {"min-racers 2", [](const ServerSettings &s) { return s.min_racers == 2; }},
        {"warmup-seconds 0.5", [](const ServerSettings &s) { return s.warmup_seconds == 0.5; }},
        {"start-seconds 7", [](const ServerSettings &s) { return s.start_seconds == 7; }},
        {"start-allowance-seconds 0",
         [](const ServerSettings &s) { return s.start_allowance_seconds == 0; }},
        {"finish-timeout-seconds 90",
         [](const ServerSettings &s) { return s.finish_timeout_seconds == 90; }},
        {"race-cap-minutes 30", [](const ServerSettings &s) { return s.race_cap_minutes == 30; }},
        {"results-seconds 4", [](const ServerSettings &s) { return s.results_seconds == 4; }},
        {"off-course-scale -2.25",
         [](const ServerSettings &s) { return s.off_course_scale == -2.25; }},
        {"off-course-bias 1e3", [](const ServerSettings &s) { return s.off_course_bias == 1000; }},
        {"no-arcade", [](const ServerSettings &s) { return s.no_arcade == 1; }},
        {"no-arcade 0", [](const ServerSettings &s) { return s.no_arcade == 0; }},
        {"data /opt/skarvex",
         [](const ServerSettings &s) { return s.data_folder == "/opt/skarvex"; }},
        {"results out", [](const ServerSettings &s) { return s.results_folder == "out"; }},
        {"log-level debug",
         [](const ServerSettings &s) { return s.log_level == SERVER_LOG_DEBUG; }},
        {"log-level error",
         [](const ServerSettings &s) { return s.log_level == SERVER_LOG_ERROR; }},
        {"# port 1", [](const ServerSettings &s) { return s.port == 19800; }},
        {"   ", [](const ServerSettings &s) { return s.port == 19800 && s.laps == 3; }},
    };
    // Every case goes through a fresh ServerSettings, so each check compares against the defaults
    // plus that one line.
    for (const GoodLine &c : kLines) {
        std::string path = dir.write("good.conf", std::string("# first\n\n") + c.text + "\n");
        ServerSettings s;
        std::string error;
        // On failure the case's text and the reader's message are printed to show which line
        // broke.
        EXPECT_EQ(server_config_read(path.c_str(), &s, &error), 1) << c.text << ": " << error;
        EXPECT_TRUE(c.check(s)) << c.text;
    }
}

// One refused config line and the exact message it must produce.
struct BadLine {
    const char *text;    // the third line of the file
    const char *message; // the whole message after "FILE:3: "
};

// A bad line fails the whole read with "PATH:LINE: message", and the settings stay as they were.
TEST(ServerConfig, BadLinesNameFileAndLine) {
    ScratchFolder dir;
    // Messages echo the key and value as written, and the range or form that was expected; unknown
    // keys, including option spellings such as "--port" and "config", are reported by name.
    const BadLine kLines[] = {
        {"lapz 3", "unknown setting 'lapz'"},
        {"--port 3", "unknown setting '--port'"},
        {"config other.conf", "unknown setting 'config'"},
        {"port", "port needs a value N"},
        {"port 65536", "port 65536: not a whole number in 0..65535"},
        {"port 80x", "port 80x: not a whole number in 0..65535"},
        {"laps 2.5", "laps 2.5: not a whole number in 0..1000"},
        {"max-clients 0", "max-clients 0: not a whole number in 1..64"},
        {"max-clients 65", "max-clients 65: not a whole number in 1..64"},
        {"min-racers 0", "min-racers 0: not a whole number in 1..64"},
        {"warmup-seconds -1", "warmup-seconds -1: not a number of seconds in 0..3600"},
        {"off-course-scale nan", "off-course-scale nan: not a finite number"},
        {"off-course-bias inf", "off-course-bias inf: not a finite number"},
        {"off-course-bias 1e999", "off-course-bias 1e999: not a finite number"},
        {"no-arcade 2", "no-arcade 2: not a whole number in 0..1"},
        {"bind localhost", "bind localhost: not an IPv4 or IPv6 address"},
        {"bind 300.1.1.1", "bind 300.1.1.1: not an IPv4 or IPv6 address"},
        {"tracks a,,b", "tracks a,,b: an empty track name"},
        {"tracks ../etc", "tracks ../etc: track '../etc' is not a folder of the data"},
        {"tracks /abs", "tracks /abs: track '/abs' is not a folder of the data"},
        {"log-level loud", "log-level loud: not one of error, warning, info, debug"},
        {"password-file /nonexistent/pw",
         "password-file /nonexistent/pw: cannot read '/nonexistent/pw': No such file or directory"},
    };
    // The bad line sits third, after "port 1234" and a comment and before "laps 9", so both a good
    // line before it and one after it are present.
    for (const BadLine &c : kLines) {
        std::string path =
            dir.write("server.conf", std::string("port 1234\n# note\n") + c.text + "\nlaps 9\n");
        ServerSettings s;
        std::string error;
        EXPECT_EQ(server_config_read(path.c_str(), &s, &error), 0) << c.text;
        // The prefix is the path as given plus ":3: ", which counts the comment line and every
        // line before it.
        EXPECT_EQ(error, path + ":3: " + c.message);
        // A refused file changes nothing.
        EXPECT_EQ(s.port, 19800) << c.text;
        EXPECT_EQ(s.laps, 3) << c.text;
    }
    // A file that cannot be opened gets a message with no line number, only the path and the
    // system's reason.
    std::string error;
    ServerSettings s;
    std::string missing = dir.path + "/missing.conf";
    EXPECT_EQ(server_config_read(missing.c_str(), &s, &error), 0);
    EXPECT_EQ(error, missing + ": cannot read: No such file or directory");
}

// One command line, and either a check of the settings or the exact message of its refusal.
struct OptionCase {
    std::vector<std::string> args;
    // nullptr: the parse must fail and message must equal the error exactly; otherwise message is
    // ignored.
    SettingsCheck check; // null: the arguments are refused
    const char *message; // refused: the message
};

// Options come as "--key value" or "--key=value"; each case parses from fresh ServerOptions.
TEST(ServerOptions, EachOptionSetsOrRefuses) {
    // The refused cases also cover checks over the settings as a whole: "--laps 0" alone fails
    // because minutes is 0 by default, and min-racers above max-clients fails; those messages name
    // the keys without dashes, while per-option messages keep the option as typed.
    const OptionCase kCases[] = {
        {{"--port", "0"}, [](const ServerSettings &s) { return s.port == 0; }, ""},
        {{"--port=4242"}, [](const ServerSettings &s) { return s.port == 4242; }, ""},
        {{"--bind", "::"}, [](const ServerSettings &s) { return s.bind_address == "::"; }, ""},
        {{"--password", "pw"}, [](const ServerSettings &s) { return s.password == "pw"; }, ""},
        {{"--tracks", "x,y"},
         [](const ServerSettings &s) {
             return s.rotation == std::vector<std::string>{"x", "y"};
         },
         ""},
        {{"--laps", "0", "--minutes", "5"},
         [](const ServerSettings &s) { return s.laps == 0 && s.minutes == 5; },
         ""},
        {{"--max-clients", "1"}, [](const ServerSettings &s) { return s.max_clients == 1; }, ""},
        {{"--min-racers", "4"}, [](const ServerSettings &s) { return s.min_racers == 4; }, ""},
        {{"--results-seconds", "1", "--warmup-seconds", "2", "--start-seconds", "3"},
         [](const ServerSettings &s) {
             return s.results_seconds == 1 && s.warmup_seconds == 2 && s.start_seconds == 3;
         },
         ""},
        {{"--off-course-scale", "0", "--off-course-bias", "-3"},
         [](const ServerSettings &s) { return s.off_course_scale == 0 && s.off_course_bias == -3; },
         ""},
        {{"--no-arcade"}, [](const ServerSettings &s) { return s.no_arcade == 1; }, ""},
        {{"--data", "d", "--results", "r", "--log-level", "warning"},
         [](const ServerSettings &s) {
             return s.data_folder == "d" && s.results_folder == "r" &&
                    s.log_level == SERVER_LOG_WARNING;
         },
         ""},
        {{"--lapz", "3"}, nullptr, "unknown option '--lapz'"},
        {{"port"}, nullptr, "unexpected argument 'port'"},
        {{"--port"}, nullptr, "--port needs a value N"},
        {{"--no-arcade=1"}, nullptr, "--no-arcade takes no value"},
        {{"--max-clients", "65"}, nullptr, "--max-clients 65: not a whole number in 1..64"},
        {{"--off-course-bias", "nan"}, nullptr, "--off-course-bias nan: not a finite number"},
        {{"--laps", "0"}, nullptr, "a race needs laps or minutes (laps 0 and minutes 0)"},
        {{"--max-clients", "2", "--min-racers", "3"},
         nullptr,
         "min-racers 3 is above max-clients 2"},
        {{"--config", "/nonexistent/server.conf"},
         nullptr,
         "/nonexistent/server.conf: cannot read: No such file or directory"},
    };
    for (const OptionCase &c : kCases) {
        ServerOptions o;
        std::string error;
        std::string joined;
        // All arguments joined with spaces, only for the failure messages.
        for (const std::string &a : c.args) joined += a + " ";
        int ok = parse(c.args, &o, &error);
        // A check present means the arguments must parse; absent means they must be refused with
        // the given message.
        if (c.check) {
            EXPECT_EQ(ok, 1) << joined << error;
            EXPECT_TRUE(c.check(o.settings)) << joined;
        } else {
            EXPECT_EQ(ok, 0) << joined;
            EXPECT_EQ(error, c.message) << joined;
        }
    }
}

// Options override the config file whatever their order, the file overrides defaults, and a second
// parse starts over from defaults.
TEST(ServerOptions, CommandLineWinsOverTheFileWhereverItStands) {
    ScratchFolder dir;
    std::string pw = dir.write("pw", "from-file\n");
    // The file sets port, laps and max-clients, and a password through password-file.
    std::string conf =
        dir.write("server.conf", "port 1000\nlaps 5\nmax-clients 8\npassword-file " + pw + "\n");
    ServerOptions o;
    std::string error;
    // --port comes before --config and --password after it; both must still beat the file.
    ASSERT_EQ(parse({"--port", "2000", "--config", conf, "--password", "typed"}, &o, &error), 1)
        << error;
    EXPECT_EQ(o.settings.port, 2000); // the option, though given before --config
    EXPECT_EQ(o.settings.laps, 5);    // the file, over the default
    EXPECT_EQ(o.settings.max_clients, 8);
    // The typed --password wins over the password read from the file's password-file line.
    EXPECT_EQ(o.settings.password, "typed"); // the option over the file's password file
    EXPECT_EQ(o.settings.min_racers, 1);     // the default, named nowhere
    EXPECT_EQ(o.config_path, conf);

    // Reading again (a reload) takes the file's new text, the command line still over it.
    dir.write("server.conf", "port 1001\nlaps 6\n");
    ASSERT_EQ(parse({"--port", "2000", "--config", conf}, &o, &error), 1) << error;
    EXPECT_EQ(o.settings.port, 2000);
    EXPECT_EQ(o.settings.laps, 6);
    // max-clients falls back to 16 because the new file no longer names it: the earlier 8 is not
    // carried over, so parsing does not start from the previous settings.
    EXPECT_EQ(o.settings.max_clients, 16);

    // A file that breaks the whole (laps 0 without minutes) is refused even when each line
    // is good, and an option can mend it.
    dir.write("server.conf", "laps 0\n");
    EXPECT_EQ(parse({"--config", conf}, &o, &error), 0);
    // An option given after --config supplies minutes, and the whole is then accepted.
    EXPECT_EQ(parse({"--config", conf, "--minutes", "3"}, &o, &error), 1) << error;
    EXPECT_EQ(o.settings.minutes, 3);
}

// The usage text must name every option with its value word, and the three program flags must be
// recorded.
TEST(ServerOptions, HelpListsEveryOptionAndProgramFlagsAreSeen) {
    char *buf = nullptr;
    size_t len = 0;
    // open_memstream collects the writes into a malloc'd buffer; buf and len are final only after
    // fclose, and the buffer is the caller's to free.
    FILE *f = open_memstream(&buf, &len);
    server_options_usage(f);
    fclose(f);
    std::string help(buf, len);
    free(buf);
    const char *kOptions[] = {"--config FILE",
                              "--check-config",
                              "--help",
                              "--version",
                              "--port N",
                              "--bind ADDRESS",
                              "--password TEXT",
                              "--password-file FILE",
                              "--tracks a,b,c",
                              "--laps N",
                              "--minutes N",
                              "--max-clients N",
                              "--min-racers N",
                              "--warmup-seconds S",
                              "--start-seconds S",
                              "--start-allowance-seconds S",
                              "--finish-timeout-seconds S",
                              "--race-cap-minutes N",
                              "--results-seconds S",
                              "--off-course-scale X",
                              "--off-course-bias X",
                              "--no-arcade",
                              "--data FOLDER",
                              "--results FOLDER",
                              "--log-level LEVEL"};
    // Each option and its value placeholder must appear somewhere in the help text.
    for (const char *opt : kOptions) EXPECT_NE(help.find(opt), std::string::npos) << opt;

    ServerOptions o;
    std::string error;
    // Each flag sets its own field to 1, so the sum of 3 shows all three were seen.
    ASSERT_EQ(parse({"--check-config", "--version", "--help"}, &o, &error), 1) << error;
    EXPECT_EQ(o.check_config + o.version + o.help, 3);
    // --help stands even when the settings would not run.
    EXPECT_EQ(parse({"--laps", "0", "--help"}, &o, &error), 1) << error;
}

// The printed settings must form config lines that the reader accepts and that give back the same
// values.
TEST(ServerConfig, PrintedSettingsReadBackAsConfigLines) {
    // Each field set here differs from its default, so a read that kept defaults would fail the
    // checks below.
    ServerSettings s;
    s.port = 777;
    s.laps = 4;
    s.minutes = 9;
    s.off_course_bias = -0.5;
    s.log_level = SERVER_LOG_WARNING;
    s.no_arcade = 1;
    ScratchFolder dir;
    std::string path = dir.path + "/printed.conf";
    FILE *f = fopen(path.c_str(), "wb");
    server_settings_print(f, &s);
    fclose(f);
    // The lines whose values are plain read back into the same settings.
    std::string kept = dir.path + "/kept.conf";
    // grep -v drops every printed line containing "(", and only the remaining lines are read back.
    system(("grep -v '(' '" + path + "' > '" + kept + "'").c_str());
    ServerSettings back;
    std::string error;
    // The read must succeed, so every remaining printed line is a valid config line.
    ASSERT_EQ(server_config_read(kept.c_str(), &back, &error), 1) << error;
    EXPECT_EQ(back.port, 777);
    EXPECT_EQ(back.laps, 4);
    EXPECT_EQ(back.minutes, 9);
    EXPECT_EQ(back.off_course_bias, -0.5);
    EXPECT_EQ(back.log_level, SERVER_LOG_WARNING);
    EXPECT_EQ(back.no_arcade, 1);
}

} // namespace
