// The log, the environment options, key names and the event queue.
#include "platform/input.h"
#include "platform/log.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The process id keeps files from test processes running at once apart.
std::string temp_path(const char *name) {
    return std::string(testing::TempDir()) + "sk_" + std::to_string(getpid()) + "_" + name;
}

TEST(LogStamp, HoursMinutesSecondsHundredths) {
    char buf[32];
    // 3 h 4 min 5 s 678 ms is 11045678 ms. Hours are not padded, and the hundredths are cut to 67,
    // not rounded to 68.
    log_format_stamp(buf, ((3ull * 60 + 4) * 60 + 5) * 1000 + 678);
    EXPECT_STREQ(buf, "[3:04:05.67] ");
    log_format_stamp(buf, 0);
    EXPECT_STREQ(buf, "[0:00:00.00] ");
}

TEST(Log, FirstMessageNamesTheFileAndEveryLineIsStamped) {
    std::string path = temp_path("lastlog.txt");
    unsetenv("VELK_LOGFILE");
    // Closing first means the next message opens a new log. That message is a log-file assignment
    // that names the file and is not itself written.
    log_close();
    log_printf("VELK_LOGFILE=%s", path.c_str());
    log_printf("hello %d\n", 7);
    log_error("broken");
    log_close();
    std::string text = read_file(path);
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        count++;
        unsigned h, m, s, cs;
        char close;
        // Each line must start with a stamp; %c picks up the character after the hundredths, which
        // must be ']'.
        EXPECT_EQ(sscanf(line.c_str(), "[%u:%2u:%2u.%2u%c", &h, &m, &s, &cs, &close), 5) << line;
        EXPECT_EQ(close, ']');
    }
    // Four lines: the opened line, a program banner line, the message and the error.
    EXPECT_EQ(count, 4);
    EXPECT_NE(text.find("] Logfile \"" + path + "\" opened\n"), std::string::npos);
    EXPECT_NE(text.find("] VELK 0.31\n"), std::string::npos);
    EXPECT_NE(text.find("] hello 7\n"), std::string::npos);
    EXPECT_NE(text.find("] Error: broken\n"), std::string::npos);
    EXPECT_EQ(text.find("VELK_LOGFILE="), std::string::npos);
    // The log line gets an "Error: " prefix, but last_error_text keeps only the bare text.
    EXPECT_STREQ(last_error_text(), "broken");
    remove(path.c_str());
}

TEST(Log, EnvironmentNameWithAppendMarker) {
    std::string path = temp_path("append.txt");
    { std::ofstream f(path); f << "old line\n"; }
    // A ">>" prefix appends, so the old line stays at the start of the file.
    setenv("VELK_LOGFILE", (">>" + path).c_str(), 1);
    log_close();
    log_printf("first message\n");
    log_close();
    unsetenv("VELK_LOGFILE");
    std::string text = read_file(path);
    EXPECT_EQ(text.rfind("old line\n", 0), 0u);
    EXPECT_NE(text.find("] first message\n"), std::string::npos);
    remove(path.c_str());
}

TEST(Options, FlagsAndIntegers) {
    setenv("VELK_OPTIONS", "[threaded:maybe][sound-rate:44100][dsnd:off][waveout:yes][a:on]"
                           "[bad-int:fast][last:123", 1);
    options_reload();
    // "maybe" is not a flag value, so the default given by the caller is returned. Off is 0, and
    // yes or on is 1.
    EXPECT_EQ(option_flag("threaded", 0), 0);
    EXPECT_EQ(option_flag("threaded", 1), 1);
    EXPECT_EQ(option_flag("dsnd", 1), 0);
    EXPECT_EQ(option_flag("waveout", 0), 1);
    EXPECT_EQ(option_flag("a", 0), 1);
    EXPECT_EQ(option_flag("absent", 1), 1);
    EXPECT_EQ(option_int("sound-rate", 22050), 44100);
    // A value that is not a number gives the default. The last option is read even without its
    // closing bracket.
    EXPECT_EQ(option_int("bad-int", 22050), 22050);
    EXPECT_EQ(option_int("last", 0), 123);
    unsetenv("VELK_OPTIONS");
    // Reloads with the variable unset, so later tests see no options.
    options_reload();
}

// Names match in any case, with spaces and underscores interchangeable, and " " means Space. Hex
// names give CODE_KEY plus their value, but 0x200 is refused because it is 512, past the 512 key
// codes.
TEST(KeyNames, ExactLooseAndHexNames) {
    struct Case {
        const char *name;
        int known;
        uint32_t code;
    } cases[] = {
        {"Space", 1, CODE_KEY + 57}, {"space", 1, CODE_KEY + 57}, {"SPACE", 1, CODE_KEY + 57},
        {" ", 1, CODE_KEY + 57},     {"left_ctrl", 1, CODE_KEY + 29}, {"right ctrl", 1, CODE_KEY + 285},
        {"0x1d", 1, CODE_KEY + 29},  {"0x200", 0, 0},              {"N", 1, CODE_KEY + 49},
        {"M", 1, CODE_KEY + 50},     {"Mouse Left", 1, CODE_MOUSE_LEFT}, {"Close", 1, CODE_CLOSE},
        {"\\", 1, CODE_KEY + 43},    {"F10", 1, CODE_KEY + 68},    {"nosuchkey", 0, 0},
        {"Left Alt", 1, CODE_KEY + 56}, {"print_screen", 1, CODE_KEY + 0x137},
        {"F13", 1, CODE_KEY + 0x64},  {"F24", 1, CODE_KEY + 0x76},  {"Henkan", 1, CODE_KEY + 0x79},
        {"volume up", 1, CODE_KEY + 0x130},
    };
    input_clear_aliases();
    input_define_fixed_aliases();
    for (const Case &c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(input_code_for_name(c.name, &code), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(code, c.code) << c.name;
        }
    }
    uint32_t code;
    ASSERT_TRUE(input_code_for_name("cursor-left", &code));
    EXPECT_EQ(code, (uint32_t)CODE_MOUSE_LEFT);
    EXPECT_STREQ(input_name_for_code(CODE_KEY + 49), "N");
    // A key code without a name of its own is written in hex.
    EXPECT_STREQ(input_name_for_code(CODE_KEY + 0x1ff), "0x1ff");
    EXPECT_EQ(input_name_for_code(65), nullptr);
    EXPECT_STREQ(input_name_for_code(CODE_KEY + 56), "Left Alt");
    EXPECT_EQ(g_key_table_count, 98);
    // Every key name written reads back as its code.
    for (uint32_t c = CODE_KEY; c < CODE_KEY + 512; c++) {
        const char *name = input_name_for_code(c);
        ASSERT_NE(name, nullptr);
        uint32_t back = 0;
        EXPECT_TRUE(input_code_for_name(name, &back)) << name;
        EXPECT_EQ(back, c) << name;
    }
}

TEST(Aliases, SecondDefinitionIsIgnored) {
    input_clear_aliases();
    input_add_alias("fire", "Space");
    // The second definition of an existing alias is ignored, so "fire" stays Space.
    input_add_alias("fire", "Enter");
    uint32_t code;
    ASSERT_TRUE(input_code_for_name("fire", &code));
    EXPECT_EQ(code, CODE_KEY + 57u);
    input_clear_aliases();
}

TEST(EventQueue, OrderedByTimeBoundedAndFull) {
    input_clear_queue();
    input_add_event(1, 1, 3.0);
    input_add_event(2, 1, 1.0);
    input_add_event(3, 0, 2.0);
    uint32_t code;
    int pressed;
    double t;
    // Events come out in time order, not in the order they were added. A bound of 0.5 gives none,
    // and a bound of 2.0 includes the event at exactly 2.0.
    EXPECT_EQ(input_next_event_until(&code, &pressed, 0.5), 0);
    ASSERT_EQ(input_next_event_until(&code, &pressed, 2.0), 1);
    EXPECT_EQ(code, 2u);
    ASSERT_EQ(input_next_event_until(&code, &pressed, 2.0), 1);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(input_next_event_until(&code, &pressed, 2.0), 0);
    ASSERT_EQ(input_next_event(&code, &pressed, &t), 1);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(t, 3.0);
    EXPECT_EQ(input_next_event(&code, &pressed, &t), 0);

    // 300 additions fill the queue to INPUT_QUEUE_SIZE. Later additions are dropped, so the kept
    // events are the earliest, codes 0 upward.
    for (int i = 0; i < 300; i++) input_add_event((uint32_t)i, 1, i);
    EXPECT_EQ(input_queue_count(), INPUT_QUEUE_SIZE);
    for (int i = 0; i < INPUT_QUEUE_SIZE; i++) {
        ASSERT_EQ(input_next_event(&code, &pressed, &t), 1);
        EXPECT_EQ(code, (uint32_t)i);
    }
}

TEST(CursorAxes, OpenReadAndRefuse) {
    input_clear_aliases();
    input_define_fixed_aliases();
    AxisHandle *x = input_open_axis("cursor-x");
    AxisHandle *y = input_open_axis("cursor axis 1");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // The cursor has only axes 0 and 1, and no device named Joystick1 exists here.
    EXPECT_EQ(input_open_axis("cursor.axis[2]"), nullptr);
    EXPECT_EQ(input_open_axis("Joystick1.axis[0]"), nullptr);
    input_set_cursor(12, 34);
    EXPECT_EQ(input_read_axis(x), 12);
    EXPECT_EQ(input_read_axis(y), 34);
    input_close_axis(x);
    input_close_axis(y);
}

TEST(FullscreenModes, SmallestModeThatFits) {
    DisplayMode modes[] = {{1280, 720, 32}, {1024, 768, 32}, {1920, 1080, 32}, {0, 0, 0}};
    // 1024x768 and 1280x720 both cover 1000x700, and the smaller 1024x768 is chosen. A zero
    // request or one larger than every mode gives nullptr.
    const DisplayMode *m = choose_fullscreen_mode(modes, 1000, 700);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, 1024);
    EXPECT_EQ(choose_fullscreen_mode(modes, 4000, 3000), nullptr);
    EXPECT_EQ(choose_fullscreen_mode(modes, 0, 0), nullptr);
    EXPECT_EQ(choose_fullscreen_mode(modes, 1280, 720)->width, 1280);
}

TEST(DisplayModes, ListBuiltFromReportedModes) {
    std::string path = temp_path("modes.txt");
    unsetenv("VELK_LOGFILE");
    log_close();
    log_printf("VELK_LOGFILE=%s", path.c_str());
    ReportedMode desktop = {1280, 1024, 32, 60};
    // The list is the desktop mode followed by the found modes in order. It drops 4-bit modes and
    // repeats of a size and depth already listed, such as the 75 Hz one and the desktop's own
    // size, and ends with a zero entry.
    ReportedMode found[] = {{1024, 768, 32, 60}, {1024, 768, 32, 75}, {800, 600, 4, 60},
                            {640, 480, 24, 60},  {1280, 1024, 32, 60}, {1024, 768, 16, 60}};
    std::vector<DisplayMode> modes = window_build_mode_list(&desktop, found, 6);
    ReportedMode odd_desktop = {1600, 1200, 4, 60};
    // A 4-bit desktop is left out, so only the first found mode and the terminator remain.
    std::vector<DisplayMode> without = window_build_mode_list(&odd_desktop, found, 1);
    log_close();
    struct Want {
        int w, h, bpp;
    } want[] = {{1280, 1024, 32}, {1024, 768, 32}, {640, 480, 24}, {1024, 768, 16}, {0, 0, 0}};
    ASSERT_EQ(modes.size(), 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(modes[i].width, want[i].w) << i;
        EXPECT_EQ(modes[i].height, want[i].h) << i;
        EXPECT_EQ(modes[i].bpp, want[i].bpp) << i;
    }
    ASSERT_EQ(without.size(), 2u);
    EXPECT_EQ(without[0].width, 1024);
    std::string text = read_file(path);
    EXPECT_NE(text.find("] Registry mode is 1280x1024x32@60hz\n"), std::string::npos);
    EXPECT_NE(text.find("] Found mode 800x600x4@60hz (ignored)\n"), std::string::npos);
    EXPECT_NE(text.find("] Found mode 640x480x24@60hz\n"), std::string::npos);
    EXPECT_NE(text.find("] Registry mode is 1600x1200x4@60hz (ignored)\n"), std::string::npos);
    EXPECT_EQ(text.find("1024x768x32@75hz"), std::string::npos) << "a listed size is not logged twice";
    remove(path.c_str());
}

TEST(DisplayModes, FullscreenPlanSwitchesOnlyAwayFromTheDesktop) {
    DisplayMode modes[] = {{1920, 1080, 32}, {1024, 768, 32}, {1280, 720, 32}, {0, 0, 0}};
    struct Case {
        int w, h, desk_w, desk_h;
        int width, height, change;
    } cases[] = {
        {1000, 700, 1920, 1080, 1024, 768, 1},
        {1920, 1080, 1920, 1080, 1920, 1080, 0},
        {0, 0, 1920, 1080, 1920, 1080, 0},
        {4000, 3000, 1920, 1080, 1920, 1080, 0},
        {1280, 720, 0, 0, 1280, 720, 1},
    };
    for (const Case &c : cases) {
        FullscreenPlan p = plan_fullscreen(modes, c.w, c.h, c.desk_w, c.desk_h);
        EXPECT_EQ(p.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(p.change_mode, c.change) << c.w << "x" << c.h;
    }
}

TEST(WindowSize, SidesCheckedAndFramesOnlyWhenDrawable) {
    struct Case {
        int w, h, want_w, want_h;
    } sizes[] = {
        {800, 600, 800, 600},   {0, 600, 0, 0},          {-5, 600, 0, 0},
        {800, -1, 0, 0},        {20000, 600, 16384, 600}, {16384, 99999, 16384, 16384},
    };
    for (const Case &c : sizes) {
        int w = c.w, h = c.h;
        window_check_size(&w, &h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    struct Frame {
        int gl, visible, busy, w, h, allowed;
    } frames[] = {
        {1, 1, 0, 640, 480, 1}, {0, 1, 0, 640, 480, 0}, {1, 0, 0, 640, 480, 0},
        {1, 1, 1, 640, 480, 0}, {1, 1, 0, 640, 0, 0},   {1, 1, 0, 0, 480, 0},
    };
    for (const Frame &f : frames)
        EXPECT_EQ(window_frame_allowed(f.gl, f.visible, f.busy, f.w, f.h), f.allowed)
            << f.gl << f.visible << f.busy << " " << f.w << "x" << f.h;
}

} // namespace
