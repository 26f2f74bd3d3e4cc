// skarvex-sim as a process: bad arguments give the usage and status 1, the CSV has its
// columns and one row per interval, the rows go to a file on request, and the tool finds
// the game data from the build's bin folder by itself.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sim_process.h"
#include "track_fixture.h"

namespace {

// The CSV as header names and numeric rows.
struct Csv {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    int column(const char *name) const {
        for (size_t k = 0; k < names.size(); k++)
            if (names[k] == name) return (int)k;
        return -1;
    }
};

Csv parse_csv(const std::string &text) {
    Csv csv;
    std::vector<std::string> lines = split(text, '\n');
    EXPECT_TRUE(lines.size() >= 2 && lines.back().empty()) << "lines end in a line feed";
    if (lines.empty()) return csv;
    csv.names = split(lines[0], ',');
    for (size_t k = 1; k + 1 < lines.size(); k++) {
        std::vector<double> row;
        for (const std::string &v : split(lines[k], ',')) {
            char *end;
            row.push_back(strtod(v.c_str(), &end));
            EXPECT_TRUE(!v.empty() && *end == 0) << "line " << k + 1 << ": '" << v << "'";
        }
        EXPECT_EQ(row.size(), csv.names.size()) << "line " << k + 1;
        csv.rows.push_back(row);
    }
    return csv;
}

TEST(SimCli, BadArgumentsGiveUsageAndStatusOne) {
    std::string dir = temp_folder();
    write_file(dir + "/bad.txt", "0 throttle=1\n# ok\n2 throttle=2\n");
    write_file(dir + "/badgear.txt", "0 gear=1.5\n");
    write_file(dir + "/badsit.txt", "0 sit=1.5\n");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "usage: skarvex-sim MODE"},
        {{"fly"}, "unknown mode 'fly'"},
        {{"ride", "--bogus", "1"}, "unknown option '--bogus'"},
        {{"ride", "extra"}, "unexpected argument 'extra'"},
        {{"ride", "--seconds"}, "--seconds needs a value"},
        {{"ride", "--seconds", "abc"}, "--seconds abc: not a duration"},
        {{"ride", "--seconds=-1"}, "--seconds -1: not a duration"},
        {{"ride", "--speed", "1e9"}, "--speed 1e9: not a speed"},
        {{"ride", "--heading", "north"}, "--heading north: not an angle"},
        {{"ride", "--throttle", "1.5"}, "--throttle 1.5: not a number in 0..1"},
        {{"ride", "--front-brake", "-0.5"}, "--front-brake -0.5: not a number in 0..1"},
        {{"ride", "--rear-brake", "nan"}, "--rear-brake nan: not a number in 0..1"},
        {{"ride", "--steer", "-2"}, "--steer -2: not a number in -1..1"},
        {{"ride", "--clutch", "2"}, "--clutch 2: not a number in 0..1"},
        {{"ride", "--at", "5"}, "--at 5: not two numbers X,Z"},
        {{"ride", "--at", "x,3"}, "--at x,3: not two numbers X,Z"},
        {{"ride", "--at", "3,"}, "--at 3,: not two numbers X,Z"},
        {{"ride", "--at", "-10,5"}, "outside the terrain"},
        {{"ride", "--at", "100,99999"}, "outside the terrain"},
        {{"ride", "--track", "rabbithill", "--at", "1500,100"}, "outside the terrain"},
        {{"ride", "--bike", "nosuch"}, "--bike nosuch: no such model; the models are: crf450"},
        {{"ride", "--track", "nosuchtrack"}, "can't load the track 'nosuchtrack'"},
        {{"ride", "--every", "0"}, "--every 0: not a whole number of ticks"},
        {{"ride", "--every", "1.5"}, "--every 1.5: not a whole number of ticks"},
        {{"ride", "--interval", "0.001"}, "--interval 0.001: not an interval of at least one"},
        {{"ride", "--every", "2", "--interval", "1"}, "--every and --interval are alternatives"},
        {{"ride", "--script", dir + "/none.txt"}, "can't open the script"},
        {{"ride", "--script", dir + "/bad.txt"}, "bad.txt: line 3: throttle 2 is outside 0..1"},
        {{"ride", "--csv", dir + "/no/such/folder/out.csv"}, "can't write"},
        {{"ride", "--gear", "0"}, "--gear 0: not a whole number in 1..6"},
        {{"ride", "--gear", "2.5"}, "--gear 2.5: not a whole number in 1..6"},
        {{"ride", "--auto-shift=1"}, "--auto-shift takes no value"},
        {{"ride", "--hold-upright=yes"}, "--hold-upright takes no value"},
        {{"ride", "--stop-wheelies", "maybe"}, "--stop-wheelies maybe: not one of no, yes, front"},
        {{"ride", "--stop-wheelies"}, "--stop-wheelies needs a value"},
        {{"ride", "--fork-preload", "101"}, "--fork-preload 101: not a number in 0..100"},
        {{"ride", "--shock-rebound", "-1"}, "--shock-rebound -1: not a number in 0..100"},
        {{"ride", "--rear-sprocket", "3"}, "--rear-sprocket 3: not a whole number in -2..2"},
        {{"ride", "--front-sprocket", "0.5"}, "--front-sprocket 0.5: not a whole number in -2..2"},
        {{"ride", "--rider-mass-distribution", "0.6"},
         "--rider-mass-distribution 0.6: not a number in 0.33..0.5"},
        {{"ride", "--script", dir + "/badgear.txt"},
         "badgear.txt: line 1: gear 1.5 is not a whole"},
        {{"ride", "--physics", "fast"}, "--physics fast: not one of arcade, normal"},
        {{"ride", "--arcade=1"}, "--arcade takes no value"},
        {{"ride", "--stability", "101"}, "--stability 101: not a number in 0..100"},
        {{"ride", "--stability", "x"}, "--stability x: not a number in 0..100"},
        {{"ride", "--leveling", "-1"}, "--leveling -1: not a number in 0..100"},
        {{"ride", "--roll-damping", "100.5"}, "--roll-damping 100.5: not a number in 0..100"},
        {{"ride", "--roll-limit-angle", "181"}, "--roll-limit-angle 181: not a number in 0..180"},
        {{"ride", "--roll-limit-factor", "65"}, "--roll-limit-factor 65: not a number in 0..64"},
        {{"ride", "--steering-damping", "inf"}, "--steering-damping inf: not a number in 0..100"},
        {{"ride", "--steering-strength", "-5"}, "--steering-strength -5: not a number in 0..100"},
        {{"ride", "--max-steering-force", "1001"},
         "--max-steering-force 1001: not a number in 0..1000"},
        {{"ride", "--direct-steering", "1.5"}, "--direct-steering 1.5: not a number in 0..1"},
        {{"ride", "--slow-damping-speed", "101"},
         "--slow-damping-speed 101: not a number in 0..100"},
        {{"ride", "--slow-damping-factor", "0.5"},
         "--slow-damping-factor 0.5: not a number in 1..10"},
        {{"ride", "--land-damping-falloff", "0.6"},
         "--land-damping-falloff 0.6: not a number in 0..0.5"},
        {{"ride", "--land-damping-factor", "3.5"},
         "--land-damping-factor 3.5: not a number in 1..3"},
        {{"ride", "--max-dab-speed", "4"}, "--max-dab-speed 4: not a number in 5..20"},
        {{"ride", "--no-dab=0"}, "--no-dab takes no value"},
        {{"ride", "--sit", "2"}, "--sit 2: not a number in 0..1"},
        {{"ride", "--rider-lean", "-1.5"}, "--rider-lean -1.5: not a number in -1..1"},
        {{"ride", "--back-up", "-0.1"}, "--back-up -0.1: not a number in 0..1"},
        {{"ride", "--lean", "2"}, "--lean 2: not an angle in -1.5..1.5"},
        {{"ride", "--script", dir + "/badsit.txt"}, "badsit.txt: line 1: sit 1.5 is outside 0..1"},
        {{"drive-table", "--bike", "nosuch"}, "--bike nosuch: no such model"},
        {{"dyno", "--bike", "nosuch"}, "--bike nosuch: no such model"},
        {{"dyno", "--seconds", "0"}, "--seconds 0: not a duration"},
        {{"dyno", "--lean", "-2"}, "--lean -2: not an angle"},
        {{"dyno", "--stability", "-1"}, "--stability -1: not a number in 0..100"},
        {{"dyno", "--physics", "x"}, "--physics x: not one of arcade, normal"},
        {{"race", "--physics", "normal2"}, "--physics normal2: not one of arcade, normal"},
        {{"dyno", "--track", "nosuchtrack"}, "can't load the track 'nosuchtrack'"},
        {{"dyno", "--fork-preload", "50"}, "unknown option '--fork-preload'"},
        {{"drive-table", "--seconds", "0"}, "--seconds 0: not a duration"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &a : c.args) shown += a + " ";
        SimRun r = run_sim(c.args);
        EXPECT_EQ(r.status, 1) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find("usage: skarvex-sim"), std::string::npos) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
}

TEST(SimCli, HelpGoesToStandardOutput) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"help"}, std::vector<std::string>{"help", "ride"},
          std::vector<std::string>{"ride", "--help"}}) {
        SimRun r = run_sim(args);
        EXPECT_EQ(r.status, 0) << args.back();
        EXPECT_NE(r.out.find("usage: skarvex-sim"), std::string::npos) << args.back();
        EXPECT_EQ(r.err, "") << args.back();
    }
    std::string ride = run_sim({"help", "ride"}).out;
    for (const char *option :
         {"--script FILE", "--gear 1..6", "--auto-shift", "--no-front-antilock",
          "--stop-wheelies no|yes|front", "--hold-upright", "--fork-oil-level 0..100",
          "--rear-sprocket -2..2", "shift=1", "--physics arcade|normal", "--stability 0..100",
          "--roll-limit-angle 0..180", "--max-dab-speed 5..20", "--no-dab", "--lean RADIANS",
          "--sit 0..1", "back-up (0..1)"})
        EXPECT_NE(ride.find(option), std::string::npos) << option;
    EXPECT_NE(run_sim({"help", "drive-table"}).out.find("--seconds S"), std::string::npos);
    std::string dyno = run_sim({"help", "dyno"}).out;
    for (const char *option : {"--bike MODEL", "--track NAME", "--stability 0..100", "--no-arcade"})
        EXPECT_NE(dyno.find(option), std::string::npos) << option;
}

// The rider's controls reach the bike from their options and from a script, and the
// initial lean places the bike rolled: positive to the left.
TEST(SimCli, RiderControlsAndInitialLeanReachTheBike) {
    std::string dir = temp_folder();
    write_file(dir + "/rider.txt", "0.5 sit=1 lean=-0.5 back_up=0.25\n");
    SimRun r =
        run_sim({"ride", "--sit", "0.5", "--rider-lean", "0.75", "--back-up", "1", "--script",
                 dir + "/rider.txt", "--seconds", "1", "--every", "32", "--lean", "0.3"});
    ASSERT_EQ(r.status, 0) << r.err;
    Csv csv = parse_csv(r.out);
    ASSERT_EQ(csv.rows.size(), 5u);
    int t = csv.column("t"), sit = csv.column("sit"), lean = csv.column("rider_lean"),
        back = csv.column("back_up");
    ASSERT_GE(sit, 0);
    ASSERT_GE(lean, 0);
    ASSERT_GE(back, 0);
    for (const std::vector<double> &row : csv.rows) {
        int late = row[t] >= 0.5;
        EXPECT_EQ(row[sit], late ? 1 : 0.5) << row[t];
        EXPECT_EQ(row[lean], late ? -0.5 : 0.75) << row[t];
        EXPECT_EQ(row[back], late ? 0.25 : 1) << row[t];
    }
    EXPECT_NEAR(csv.rows[0][csv.column("lean")], 0.3, 1e-4) << "placed leaning left";
    Csv right = parse_csv(run_sim({"ride", "--lean=-0.2", "--seconds", "0"}).out);
    ASSERT_EQ(right.rows.size(), 1u);
    EXPECT_NEAR(right.rows[0][right.column("lean")], -0.2, 1e-4);

    // Sticky sit: each rise through 0.5 flips sitting, whatever the control does between.
    write_file(dir + "/sticky.txt", "0 sit=1\n0.25 sit=0.4\n0.5 sit=0.9\n0.625 sit=0\n"
                                    "0.75 sit=0.5\n");
    Csv sticky = parse_csv(run_sim({"ride", "--sticky-sit", "--script", dir + "/sticky.txt",
                                    "--seconds", "1", "--every", "16"})
                               .out);
    ASSERT_EQ(sticky.rows.size(), 9u);
    const double sitting[] = {1, 1, 1, 1, 0, 0, 1, 1, 1};
    for (size_t k = 0; k < sticky.rows.size(); k++)
        EXPECT_EQ(sticky.rows[k][sticky.column("sit")], sitting[k]) << sticky.rows[k][0];
}

// The physics choice and the assists reach the bike: standing still without the dab the
// bike started leaning falls over in normal physics; with the dab, or in arcade physics,
// it stays up. The Stability preset is overridden by the settings given one by one,
// whichever comes first: a roll limit of 0 with no roll limit factor rides as the preset.
TEST(SimCli, PhysicsAndAssistOptionsReachTheBike) {
    struct Case {
        std::vector<std::string> options;
        int falls;
    } cases[] = {
        {{"--no-arcade", "--no-dab"}, 1},
        {{"--physics", "normal", "--dab"}, 0},
        {{"--physics=arcade", "--no-dab"}, 0},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"ride", "--lean",     "0.15", "--seconds",
                                         "4",    "--interval", "4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SimRun r = run_sim(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Csv csv = parse_csv(r.out);
        ASSERT_EQ(csv.rows.size(), 2u);
        double lean = std::fabs(csv.rows[1][csv.column("lean")]);
        if (c.falls)
            EXPECT_GT(lean, 0.6) << c.options[0] << " " << c.options[1];
        else
            EXPECT_LT(lean, 0.3) << c.options[0] << " " << c.options[1];
    }
    // The same ride three ways: the preset, the preset with one setting given before it,
    // and after it, the last two alike and unlike the first.
    std::vector<std::string> base = {"ride", "--no-arcade", "--speed", "40",         "--steer",
                                     "0.2",  "--seconds",   "3",       "--interval", "3"};
    std::vector<std::string> preset = base, before = base, after = base;
    preset.insert(preset.end(), {"--stability", "100"});
    before.insert(before.end(), {"--direct-steering", "1", "--stability", "100"});
    after.insert(after.end(), {"--stability=100", "--direct-steering=1"});
    SimRun a = run_sim(preset), b = run_sim(before), c = run_sim(after);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(b.out, c.out) << "the setting given wins over the preset in either order";
    EXPECT_NE(a.out, b.out) << "direct steering 1 rides unlike the preset's 0";
}

// The dyno prints its header and one row per model, named in the first column, the
// rider upright and on board.
TEST(SimCli, DynoPrintsARowPerModel) {
    SimRun r = run_sim({"dyno", "--bike", "cr125", "--seconds", "12"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split(r.out, '\n');
    ASSERT_EQ(lines.size(), 3u) << r.out;
    std::vector<std::string> names, values;
    for (const std::string &w : split(lines[0], ' '))
        if (!w.empty()) names.push_back(w);
    for (const std::string &w : split(lines[1], ' '))
        if (!w.empty()) values.push_back(w);
    const std::vector<std::string> expected = {"model",    "t30",     "t60",      "top_mph",
                                               "top_gear", "top_rpm", "brake_ft", "brake_s",
                                               "lean_deg", "crashed"};
    EXPECT_EQ(names, expected);
    ASSERT_EQ(values.size(), expected.size());
    EXPECT_EQ(values[0], "cr125");
    EXPECT_GT(atof(values[1].c_str()), 1);
    EXPECT_GT(atof(values[2].c_str()), atof(values[1].c_str()));
    EXPECT_GT(atof(values[6].c_str()), 0) << "it stopped";
    EXPECT_LT(atof(values[8].c_str()), 10) << "degrees of lean";
    EXPECT_EQ(values[9], "0");
}

// The row count follows the duration and the interval: a row at 0 and at every multiple.
TEST(SimCli, CsvHasTheColumnsAndOneRowPerInterval) {
    struct Case {
        std::vector<std::string> args;
        int rows;
        double step; // seconds between rows
    } cases[] = {
        {{"--seconds", "1", "--every", "16"}, 9, 0.125},
        {{"--seconds", "2", "--interval", "0.25"}, 9, 0.25},
        {{"--seconds=0.5"}, 65, 1.0 / 128},
        {{"--seconds", "1", "--interval=0.3"}, 4, 38.0 / 128},
    };
    const char *required[] = {"t",
                              "x",
                              "y",
                              "z",
                              "speed",
                              "heading",
                              "lean",
                              "steer",
                              "rpm",
                              "gear",
                              "fork",
                              "swingarm",
                              "front_slip",
                              "rear_slip",
                              "front_contact",
                              "rear_contact",
                              "crashed"};
    for (const Case &c : cases) {
        std::vector<std::string> args = {"ride"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SimRun r = run_sim(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "no warning, no ODE message";
        Csv csv = parse_csv(r.out);
        for (const char *name : required) EXPECT_GE(csv.column(name), 0) << name;
        ASSERT_EQ((int)csv.rows.size(), c.rows) << c.args[0] << " " << c.args.back();
        int t = csv.column("t"), gear = csv.column("gear");
        for (size_t k = 0; k < csv.rows.size(); k++) {
            EXPECT_NEAR(csv.rows[k][t], k * c.step, 1e-6);
            EXPECT_GE(csv.rows[k][gear], 1);
        }
    }
}

// --csv writes the file and nothing to standard output; the controls and the place given
// as options show in the rows.
TEST(SimCli, RowsGoToTheCsvFile) {
    std::string path = temp_folder() + "/ride.csv";
    SimRun r =
        run_sim({"ride", "--csv", path, "--seconds", "1", "--every", "32", "--at", "500,600",
                 "--heading", "1", "--throttle", "0.25", "--clutch", "1", "--steer", "-0.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    Csv csv = parse_csv(read_file(path));
    ASSERT_EQ(csv.rows.size(), 5u);
    const std::vector<double> &first = csv.rows[0];
    EXPECT_NEAR(first[csv.column("x")], 500, 1e-3);
    EXPECT_NEAR(first[csv.column("z")], 600, 1e-3);
    EXPECT_NEAR(first[csv.column("heading")], 1, 1e-4);
    for (const std::vector<double> &row : csv.rows) {
        EXPECT_EQ(row[csv.column("throttle")], 0.25);
        EXPECT_EQ(row[csv.column("clutch_lever")], 1);
        EXPECT_EQ(row[csv.column("steer_input")], -0.5);
    }
}

// A script read from its file drives the inputs at its times, over the constant options.
TEST(SimCli, ScriptFileDrivesTheControls) {
    std::string dir = temp_folder();
    write_file(dir + "/go.txt", "# go, then brake\n0.5 throttle=1\n0.75 throttle=0 rear_brake=1\n");
    SimRun r = run_sim({"ride", "--script", dir + "/go.txt", "--rear-brake", "0.5", "--seconds",
                        "1", "--every", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    Csv csv = parse_csv(r.out);
    ASSERT_EQ(csv.rows.size(), 9u);
    int t = csv.column("t"), throttle = csv.column("throttle"), rear = csv.column("rear_brake");
    for (const std::vector<double> &row : csv.rows) {
        EXPECT_EQ(row[throttle], row[t] >= 0.5 && row[t] < 0.75 ? 1 : 0) << row[t];
        EXPECT_EQ(row[rear], row[t] < 0.75 ? 0.5 : 1) << row[t];
    }
}

// The gear options and script names, the aids and the setup adjustments given on the
// command line reach the bike: the gear column follows the events, and with the
// adjustments the rows differ from a ride without them.
TEST(SimCli, GearsAidsAndSetupOptionsReachTheBike) {
    std::string dir = temp_folder();
    write_file(dir + "/gears.txt", "0.25 shift=1\n0.5 gear=1\n0.75 shift=-1\n");
    SimRun r = run_sim({"ride", "--gear", "3", "--script", dir + "/gears.txt", "--clutch", "1",
                        "--seconds", "1", "--every", "16", "--hold-upright"});
    ASSERT_EQ(r.status, 0) << r.err;
    Csv csv = parse_csv(r.out);
    ASSERT_EQ(csv.rows.size(), 9u);
    int t = csv.column("t"), gear = csv.column("gear");
    for (const std::vector<double> &row : csv.rows) {
        double at = row[t];
        EXPECT_EQ(row[gear], at < 0.25 ? 3 : at < 0.5 ? 4 : 1) << at;
    }
    std::vector<std::string> base = {"ride", "--seconds", "1", "--interval", "1", "--hold-upright"};
    std::vector<std::string> soft = base, stiff = base;
    for (const char *a : {"--fork-spring-rate",
                          "0",
                          "--fork-preload",
                          "0",
                          "--shock-spring-rate",
                          "0",
                          "--shock-preload",
                          "0",
                          "--rider-mass-distribution",
                          "0.5",
                          "--fork-compression=0",
                          "--shock-rebound=100",
                          "--rear-sprocket",
                          "-2",
                          "--front-sprocket=1",
                          "--fork-oil-level",
                          "100",
                          "--fork-rebound",
                          "0",
                          "--shock-compression",
                          "100",
                          "--rider-vertical-spring",
                          "0",
                          "--rider-vertical-damping",
                          "100",
                          "--rider-forward-spring",
                          "0",
                          "--rider-forward-damping",
                          "100",
                          "--auto-shift",
                          "--rear-antilock",
                          "--no-front-antilock",
                          "--stop-wheelies",
                          "front"})
        soft.push_back(a);
    for (const char *a : {"--fork-spring-rate", "100", "--fork-preload", "100",
                          "--shock-spring-rate", "100", "--shock-preload", "100", "--no-auto-shift",
                          "--front-antilock", "--no-rear-antilock", "--stop-wheelies=yes"})
        stiff.push_back(a);
    SimRun a = run_sim(soft), b = run_sim(stiff);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    Csv ca = parse_csv(a.out), cb = parse_csv(b.out);
    ASSERT_EQ(ca.rows.size(), 2u);
    ASSERT_EQ(cb.rows.size(), 2u);
    // Softer springs with no preload sag further.
    EXPECT_LT(ca.rows[1][ca.column("fork")], cb.rows[1][cb.column("fork")]);
    EXPECT_LT(ca.rows[1][ca.column("swingarm")], cb.rows[1][cb.column("swingarm")]);
}

// Run from the build's bin folder with no SK_HOME, the tool finds the generated game
// folder beside it.
TEST(SimCli, FindsTheGameDataWithoutSkHome) {
    SimRun r = run_sim({"ride", "--track", "rabbithill", "--seconds", "0.25", "--every", "32"}, 0);
    ASSERT_EQ(r.status, 0) << r.err;
    Csv csv = parse_csv(r.out);
    ASSERT_EQ(csv.rows.size(), 2u);
    EXPECT_NEAR(csv.rows[0][csv.column("x")], 640, 1) << "the middle of rabbithill";
}

// ---- race mode ----


// A local rider on the course follower races three laps of rabbithill: the results file
// names it with its laps and best lap, every line ends in CR LF, and a second run with the
// same seed writes the same file (the date aside). (The follower is a scripted rider, not a
// robot: on some seeds it still ends up standing on its side out on the course.)
TEST(SimRace, FollowCourseRaceWritesReproducibleResults) {
    std::string dir = temp_folder();
    std::string results[2];
    for (int run = 0; run < 2; run++) {
        std::string path = dir + "/results" + std::to_string(run) + ".txt";
        SimRun r = run_sim({"race", "--track", "rabbithill", "--follow-course", "--laps", "3",
                            "--seed", "6", "--results", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("lap 3: leader #1"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("x real time"), std::string::npos);
        results[run] = read_file(path);
    }
    const std::string &text = results[0];
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("Time=0.00|Laps=3|Track=rabbithill|Date=", 0), 0u) << text;
    std::vector<std::string> lines = split(text, '\n');
    for (size_t k = 0; k + 1 < lines.size(); k++)
        EXPECT_TRUE(!lines[k].empty() && lines[k].back() == '\r') << "line " << k;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], " No. |         Bike | Laps | Total Time | BLap |  Best Time\r");
    // "   1 |  <model> |    3 |   m:ss.mmm |    a |   m:ss.mmm"
    std::vector<std::string> cells = split(lines[2], '|');
    ASSERT_EQ(cells.size(), 6u) << lines[2];
    EXPECT_EQ(cells[0], "   1 ");
    EXPECT_EQ(cells[2], "    3 ");
    EXPECT_TRUE(cells[4] == "    2 " || cells[4] == "    3 ") << "the best of laps 2 and 3";
    EXPECT_EQ(lines[4], "198\r") << "gate count: three laps of 66 gates";
    EXPECT_EQ(mask_date(results[0]), mask_date(results[1]));
}

// A rider who cuts a section that nobody else rode is measured against 60 s: the penalty
// is added to the total, which lies far beyond the time at the rider's last gate.
TEST(SimRace, CuttingTheCourseIsPenalised) {
    std::string track = make_oval_track(1, 1);
    std::string dir = temp_folder(), path = dir + "/results.txt";
    SimRun r = run_sim({"race", "--track", track, "--follow-course", "--laps", "1", "--seed", "3",
                        "--results", path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split(read_file(path), '\n');
    ASSERT_GE(lines.size(), 6u);
    std::vector<std::string> cells = split(lines[2], '|');
    ASSERT_EQ(cells.size(), 6u) << lines[2];
    int minutes = 0, seconds = 0, ms = 0;
    ASSERT_EQ(sscanf(cells[3].c_str(), "%d:%d.%d", &minutes, &seconds, &ms), 3) << cells[3];
    double total = minutes * 60 + seconds + ms / 1000.0;
    // The gate times of the one lap: the skipped ones are -1, the last one ends the lap.
    std::istringstream gates(lines[5]);
    std::vector<double> times;
    for (double t; gates >> t;) times.push_back(t);
    ASSERT_EQ(times.size(), (size_t)kOvalGates);
    EXPECT_EQ(times[2], -1);
    EXPECT_EQ(times[3], -1);
    double lap_end = times.back();
    EXPECT_GT(total - lap_end, 40) << "about 61 s less the rider's own time over the cut";
    EXPECT_LT(total - lap_end, 61.01);
}

// ---- demos ----

// The plates of the finishing order the race and play modes print, in order.
std::vector<std::string> finishing_plates(const std::string &out) {
    std::vector<std::string> plates;
    std::vector<std::string> lines = split(out, '\n');
    for (size_t k = 1; k < lines.size(); k++) {
        std::istringstream row(lines[k]);
        std::string pos, plate;
        if (row >> pos >> plate) plates.push_back(plate);
    }
    return plates;
}

// A race recorded twice with one seed gives the same demo; played back with every record
// checked against the bikes it poses, it shows the race's finishing order.
TEST(SimDemo, RecordedRaceRepeatsAndPlaysBack) {
    std::string dir = temp_folder(), a = dir + "/A.skdemo", b = dir + "/B.skdemo";
    std::vector<std::string> args = {"race", "--follow-course", "--robots", "3", "--laps", "1",
                                     "--max-seconds", "160", "--record"};
    std::vector<std::string> first = args, second = args;
    first.push_back(a);
    second.push_back(b);
    SimRun r1 = run_sim(first), r2 = run_sim(second);
    ASSERT_EQ(r1.status, 0) << r1.err;
    ASSERT_EQ(r2.status, 0) << r2.err;
    std::string demo = read_file(a);
    ASSERT_GT(demo.size(), 1000u);
    EXPECT_EQ(demo.compare(0, 7, "SK05 4 "), 0) << "the local rider and three robots";
    EXPECT_TRUE(demo == read_file(b)) << "one seed, one demo";

    SimRun p = run_sim({"play", a, "--check"});
    ASSERT_EQ(p.status, 0) << p.err;
    std::vector<std::string> race = finishing_plates(r1.out), played = finishing_plates(p.out);
    ASSERT_EQ(race.size(), 4u) << r1.out;
    EXPECT_EQ(played, race) << p.out;
    EXPECT_NE(p.out.find("  1     1 "), std::string::npos) << "the local rider finished first";

    // A file that is not a demo is refused.
    write_file(dir + "/bad.skdemo", "SK07 1 0 1 1\nproving\n");
    EXPECT_EQ(run_sim({"play", dir + "/bad.skdemo"}).status, 1);
}

} // namespace

// ---- teach mode ----

// The bootstrap rider taught twice with one seed writes the same lines file byte for byte,
// and that file holds lines the loader takes back (the magic and a row count first).
TEST(SimTeach, SameSeedGivesIdenticalLinesFiles) {
    std::string files[2];
    for (int k = 0; k < 2; k++) {
        std::string out = temp_folder();
        SimRun r = run_sim({"teach", "--track", "rabbithill", "--skill", "expert", "--laps", "1",
                            "--seed", "7", "--out", out});
        ASSERT_EQ(r.status, 0) << r.err;
        files[k] = read_file(out + "/lines_expert");
    }
    ASSERT_GT(files[0].size(), 100u);
    EXPECT_EQ(files[0].compare(0, 5, "ct03 "), 0);
    EXPECT_EQ(files[0], files[1]);
}

// A rider cut off before the end of the first lap leaves its later segments without a line,
// where robots would stop: teach keeps what was ridden but names the segments and fails.
TEST(SimTeach, SegmentsLeftWithoutALineAreNamedAndFail) {
    std::string out = temp_folder();
    SimRun r = run_sim({"teach", "--track", "rabbithill", "--skill", "expert", "--laps", "1",
                        "--seed", "7", "--max-seconds", "30", "--out", out});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("no line for segment(s) of the first lap: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("of the first lap: 0 "), std::string::npos) << "the start was ridden";
    EXPECT_EQ(read_file(out + "/lines_expert").compare(0, 5, "ct03 "), 0);
}

TEST(SimTeach, BadSkillGivesUsage) {
    SimRun r = run_sim({"teach", "--skill", "pro"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: skarvex-sim teach"), std::string::npos) << r.err;
}
