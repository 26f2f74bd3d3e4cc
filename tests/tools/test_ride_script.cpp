// The control script: good and bad lines, whole scripts and their time order, the file
// reader, and the control names.
#include "ride.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// One accepted script line: the time it must parse to, the bitmask of controls it names (bit k for
// control index k), and the expected values by control index. Value lists shorter than
// RIDE_CONTROL_COUNT are zero-filled, and only entries whose bit is set are checked.
struct GoodLine {
    const char *text;
    double time;
    unsigned set;
    float value[RIDE_CONTROL_COUNT];
};

TEST(RideScript, GoodLinesGiveTheirTimeAndValues) {
    // Each mask is the bit for one control index, the same layout the parser writes into
    // ControlEvent::set, so masks can be combined with |.
    const unsigned T = 1u << RIDE_THROTTLE, F = 1u << RIDE_FRONT_BRAKE, R = 1u << RIDE_REAR_BRAKE,
                   S = 1u << RIDE_STEER, C = 1u << RIDE_CLUTCH_LEVER, G = 1u << RIDE_GEAR,
                   H = 1u << RIDE_SHIFT;
    // These cases cover surrounding spaces and tabs, an exponent time ("1e1" gives 10), a trailing
    // # comment, the underscore spelling front_brake, a trailing carriage return, a leading plus
    // on shift, and "1.0" accepted as a whole gear.
    const GoodLine cases[] = {
        {"0 throttle=1", 0, T, {1, 0, 0, 0, 0}},
        {"  2.5\tfront-brake=0.75  rear-brake=0.25 ", 2.5, F | R, {0, 0.75f, 0.25f, 0, 0}},
        {"1e1 steer=-1 clutch=1 # lever in, full left", 10, S | C, {0, 0, 0, -1, 1}},
        {"3 front_brake=1\r", 3, F, {0, 1, 0, 0, 0}},
        {"4 throttle=0 steer=0.5 clutch=0 front-brake=0 rear-brake=1",
         4,
         T | S | C | F | R,
         {0, 0, 1, 0.5f, 0}},
        {"5 gear=3", 5, G, {0, 0, 0, 0, 0, 3, 0}},
        {"5.5 shift=+1 throttle=0.5", 5.5, H | T, {0.5f, 0, 0, 0, 0, 0, 1}},
        {"6 shift=-1 gear=6", 6, H | G, {0, 0, 0, 0, 0, 6, -1}},
        {"7 gear=1.0", 7, G, {0, 0, 0, 0, 0, 1, 0}},
    };
    for (const GoodLine &c : cases) {
        ControlEvent ev;
        int has = 0;
        std::string err;
        // The line number passed in (7) must come back unchanged in ev.line.
        ASSERT_TRUE(control_script_parse_line(c.text, 7, &ev, &has, &err)) << c.text << ": " << err;
        ASSERT_TRUE(has) << c.text;
        EXPECT_EQ(ev.time, c.time) << c.text;
        EXPECT_EQ(ev.line, 7) << c.text;
        EXPECT_EQ(ev.set, c.set) << c.text;
        // Controls the line does not name are not compared, since the line's value for them is not
        // asserted.
        for (int k = 0; k < RIDE_CONTROL_COUNT; k++)
            if (c.set & (1u << k)) {
                EXPECT_EQ(ev.value[k], c.value[k]) << c.text << " " << k;
            }
    }
}

TEST(RideScript, BlankAndCommentLinesAreNoEvents) {
    for (const char *text : {"", "   \t", "# 1 throttle=1", "   # note"}) {
        ControlEvent ev;
        // has starts at 1, so a pass shows the parser clears it for blank and comment lines
        // instead of leaving it untouched.
        int has = 1;
        std::string err;
        EXPECT_TRUE(control_script_parse_line(text, 1, &ev, &has, &err)) << text;
        EXPECT_FALSE(has) << "'" << text << "'";
    }
}

struct BadLine {
    const char *text;
    // A fragment searched for anywhere in the error, so the exact wording around it can change.
    const char *message; // part of the message
};

TEST(RideScript, BadLinesAreRejectedNamingTheLineAndTheFault) {
    // Besides range checks, these cases reject NaN, inf and negative times. The two spellings of
    // front-brake count as one control, and the duplicate message uses the hyphenated name.
    const BadLine cases[] = {
        {"throttle=1", "'throttle=1' is not a time"},
        {"-1 throttle=1", "'-1' is not a time"},
        {"nan throttle=1", "'nan' is not a time"},
        {"1.5", "no control after the time 1.5"},
        {"1 throttle", "'throttle' is not NAME=VALUE"},
        {"1 wheelie=1", "unknown control 'wheelie'"},
        {"1 =1", "unknown control ''"},
        {"1 throttle=", "'' is not a number"},
        {"1 throttle=full", "'full' is not a number"},
        {"1 throttle=1.5", "throttle 1.5 is outside 0..1"},
        {"1 steer=-1.01", "steer -1.01 is outside -1..1"},
        {"1 clutch=-0.1", "clutch -0.1 is outside 0..1"},
        {"1 rear-brake=inf", "'inf' is not a number"},
        {"1 throttle=1 throttle=0", "throttle given twice"},
        {"1 throttle=1 front_brake=1 front-brake=0", "front-brake given twice"},
        {"1 gear=0", "gear 0 is outside 1..6"},
        {"1 gear=7", "gear 7 is outside 1..6"},
        {"1 gear=2.5", "gear 2.5 is not a whole number"},
        {"1 shift=2", "shift 2 is outside -1..1"},
        {"1 shift=0.5", "shift 0.5 is not a whole number"},
        {"1 shift=up", "'up' is not a number"},
        {"1 shift=1 shift=-1", "shift given twice"},
    };
    for (const BadLine &c : cases) {
        ControlEvent ev;
        int has = 0;
        std::string err;
        EXPECT_FALSE(control_script_parse_line(c.text, 12, &ev, &has, &err)) << c.text;
        EXPECT_EQ(err.rfind("line 12: ", 0), 0u) << c.text << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.text << ": " << err;
    }
}

TEST(RideScript, WholeScriptKeepsOrderAndLineNumbers) {
    ControlScript s;
    std::string err;
    const char *text = "# warm-up\n0 throttle=0.5\n\n2 throttle=0 front-brake=1\n2 steer=0.25\n"
                       "4.5 front-brake=0";
    ASSERT_TRUE(control_script_parse(text, "laps.txt", &s, &err)) << err;
    ASSERT_EQ(s.events.size(), 4u);
    const double times[] = {0, 2, 2, 4.5};
    const int lines[] = {2, 4, 5, 6};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(s.events[k].time, times[k]);
        EXPECT_EQ(s.events[k].line, lines[k]);
    }
}

TEST(RideScript, ScriptErrorsNameTheScriptAndTheLine) {
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"0 throttle=1\n3 throttle=0\n2 throttle=1\n",
         "s.txt: line 3: time 2 is before the previous line's 3"},
        {"0 throttle=1\n# fine\n1 horn=1\n", "s.txt: line 3: unknown control 'horn'"},
    };
    for (const Case &c : cases) {
        ControlScript s;
        // The script is given one event first, so a failing parse is shown to leave it at one
        // event rather than clearing it or adding to it.
        s.events.resize(1);
        std::string err;
        // Equal times are accepted, but a time earlier than the previous line's is an error. The
        // full message is prefixed with the script name.
        EXPECT_FALSE(control_script_parse(c.text, "s.txt", &s, &err));
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(s.events.size(), 1u) << "a failed parse leaves the script as it was";
    }
}

TEST(RideScript, FileReader) {
    std::string path = testing::TempDir() + "ride_script_test.txt";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    // CRLF line endings must parse like plain newlines.
    fputs("0 throttle=1\r\n1.25 throttle=0 rear-brake=1\r\n", f);
    fclose(f);
    ControlScript s;
    std::string err;
    ASSERT_TRUE(control_script_load(path.c_str(), &s, &err)) << err;
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[1].time, 1.25);
    EXPECT_EQ(s.events[1].value[RIDE_REAR_BRAKE], 1);
    unlink(path.c_str());
    // After the file is removed, loading the same path must fail with a message that names the
    // cause.
    EXPECT_FALSE(control_script_load(path.c_str(), &s, &err));
    EXPECT_NE(err.find("can't open the script"), std::string::npos) << err;
}

TEST(RideScript, ControlNames) {
    EXPECT_EQ(ride_control_find("throttle"), RIDE_THROTTLE);
    EXPECT_EQ(ride_control_find("rear_brake"), RIDE_REAR_BRAKE);
    EXPECT_EQ(ride_control_find("clutch"), RIDE_CLUTCH_LEVER);
    EXPECT_EQ(ride_control_find("gear"), RIDE_GEAR);
    EXPECT_EQ(ride_control_find("shift"), RIDE_SHIFT);
    EXPECT_EQ(ride_control_info(RIDE_GEAR)->kind, RIDE_SELECT);
    EXPECT_EQ(ride_control_info(RIDE_SHIFT)->kind, RIDE_PULSE);
    // Lookup is by exact name: a prefix or a longer name gives -1. An index past the last control
    // gives no info.
    EXPECT_EQ(ride_control_find("clutc"), -1);
    EXPECT_EQ(ride_control_find("clutchx"), -1);
    EXPECT_EQ(ride_control_info(RIDE_CONTROL_COUNT), nullptr);
}

} // namespace
