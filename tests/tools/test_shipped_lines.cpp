// The racing lines the build ships with rabbithill, saltdunes and ironbowl, through
// skarvex-sim as a process: the robots load them from the installation folder alone and get
// round, a race on them repeats to the byte, full fields finish in saltdunes' deep sand at
// every skill, and on the stadium a full field of every skill finishes in the skills' order.
#include <algorithm>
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

namespace {

// The result rows of a results file: "No. | Bike | Laps | Total Time | BLap | Best Time",
// the cells split, from the line after the heading to the first line that is not a row.
std::vector<std::vector<std::string>> result_rows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines = split(text, '\n');
    for (size_t k = 2; k < lines.size(); k++) {
        std::vector<std::string> cells = split(lines[k], '|');
        if (cells.size() != 6) break;
        rows.push_back(cells);
    }
    return rows;
}

// Four expert robots race a lap of rabbithill on the shipped lines: the race ends by its own
// rules (no "did not end" warning), every robot is classified with the full lap and a
// time, and the same seed writes the same results file (the date aside).
TEST(ShippedLines, ExpertRobotsGetRoundAndRepeat) {
    std::string dir = temp_folder();
    std::string results[2];
    for (int run = 0; run < 2; run++) {
        std::string path = dir + "/results" + std::to_string(run) + ".txt";
        SimRun r =
            run_sim({"race", "--track", "rabbithill", "--robots", "4", "--laps", "1", "--skill",
                     "expert", "--seed", "2", "--max-seconds", "600", "--results", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("did not end"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("lap 1: leader #"), std::string::npos) << r.err;
        results[run] = read_file(path);
    }
    std::vector<std::vector<std::string>> rows = result_rows(results[0]);
    ASSERT_EQ(rows.size(), 4u) << results[0];
    std::vector<int> plates;
    for (size_t k = 0; k < rows.size(); k++) {
        int plate = atoi(rows[k][0].c_str());
        EXPECT_GT(plate, 0) << rows[k][0];
        EXPECT_EQ(std::count(plates.begin(), plates.end(), plate), 0) << "plate " << plate;
        plates.push_back(plate);
        EXPECT_EQ(rows[k][2], "    1 ") << "robot " << k + 1 << " rode the whole lap";
        int minutes = -1, seconds = -1, ms = -1;
        ASSERT_EQ(sscanf(rows[k][3].c_str(), "%d:%d.%d", &minutes, &seconds, &ms), 3) << rows[k][3];
        // The taught expert lap takes over two minutes: a robot far quicker cut the course.
        EXPECT_GT(minutes * 60 + seconds, 90) << rows[k][3];
    }
    EXPECT_EQ(mask_date(results[0]), mask_date(results[1]));
}

// A cell "m:ss.mmm" in seconds, or -1.
double cell_seconds(const std::string &cell) {
    int minutes = -1, seconds = -1, ms = -1;
    if (sscanf(cell.c_str(), "%d:%d.%d", &minutes, &seconds, &ms) != 3) return -1;
    return minutes * 60 + seconds + ms / 1000.0;
}

// Ten robots race two laps of the stadium at each skill: every one finishes both laps
// well within the cap and none loses more than a lap's worth of time to a hang-up on a
// face or a block, and the field's median best lap ranks the skills expert, amateur,
// novice.
TEST(ShippedLines, TenRobotsFinishIronbowlAtEverySkillRankedBySkill) {
    if (SK_SANITIZED) GTEST_SKIP() << "three races of ten bikes: normal build only";
    std::string dir = temp_folder();
    double median[3] = {0, 0, 0};
    const char *skills[3] = {"novice", "amateur", "expert"};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(skills[k]);
        std::string path = dir + "/results_" + skills[k] + ".txt";
        SimRun r =
            run_sim({"race", "--track", "ironbowl", "--robots", "10", "--laps", "2", "--skill",
                     skills[k], "--seed", "3", "--max-seconds", "400", "--results", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("did not end"), std::string::npos) << r.err;
        std::vector<std::vector<std::string>> rows = result_rows(read_file(path));
        ASSERT_EQ(rows.size(), 10u) << read_file(path);
        std::vector<double> best;
        double winner = cell_seconds(rows[0][3]);
        ASSERT_GT(winner, 0) << rows[0][3];
        for (const std::vector<std::string> &row : rows) {
            EXPECT_EQ(row[2], "    2 ") << row[0] << " rode both laps";
            double total = cell_seconds(row[3]), lap = cell_seconds(row[5]);
            ASSERT_GT(lap, 0) << row[5];
            EXPECT_LT(total, winner + lap) << row[0] << " hung up somewhere";
            // A stadium lap takes about a minute; much quicker would be a cut course.
            EXPECT_GT(lap, 45) << row[0];
            best.push_back(lap);
        }
        std::sort(best.begin(), best.end());
        median[k] = 0.5 * (best[4] + best[5]);
    }
    EXPECT_LT(median[2], median[1]);
    EXPECT_LT(median[1], median[0]);
}

// Each skill's file in the game folder is the one kept in the source tree (the build copied
// the current one, not a stale one), with the magic and one row count for every skill of
// a track.
TEST(ShippedLines, EverySkillIsInstalledAsKept) {
    for (const char *track : {"rabbithill", "saltdunes", "ironbowl"}) {
        std::string heading;
        for (const char *skill : {"novice", "amateur", "expert"}) {
            SCOPED_TRACE(std::string(track) + " " + skill);
            std::string name = std::string("/") + track + "/lines_" + skill;
            std::string text = read_file(std::string(SK_GAME_DIR) + name);
            ASSERT_GT(text.size(), 1000u);
            EXPECT_TRUE(text == read_file(std::string(SK_SOURCE_DIR) + "/data/lines" + name));
            int rows = 0;
            ASSERT_EQ(sscanf(text.c_str(), "ct03 %d", &rows), 1);
            EXPECT_GT(rows, 0);
            if (heading.empty()) heading = text.substr(0, text.find('\n'));
            EXPECT_EQ(text.substr(0, text.find('\n')), heading);
        }
    }
}

// Ten robots race a lap of saltdunes at each skill on the shipped lines. In the deep sand
// every robot rides the lap to the flag (none stuck or left behind when the race ends by
// its own rules), no race time is short enough to have cut the course, and the skills'
// median times (the one lap from the gate drop) rank expert before amateur before novice.
TEST(ShippedLines, SaltdunesFullFieldsFinishInTheSandAtEverySkillInOrder) {
    if (SK_SANITIZED) GTEST_SKIP() << "three races of ten bikes: normal build only";
    std::string dir = temp_folder();
    const char *skills[] = {"novice", "amateur", "expert"};
    double median[3] = {};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(skills[k]);
        std::string path = dir + "/" + skills[k] + ".txt";
        SimRun r =
            run_sim({"race", "--track", "saltdunes", "--robots", "10", "--laps", "1", "--skill",
                     skills[k], "--seed", "4", "--max-seconds", "400", "--results", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("did not end"), std::string::npos) << r.err;
        std::string results = read_file(path);
        std::vector<std::vector<std::string>> rows = result_rows(results);
        ASSERT_EQ(rows.size(), 10u) << results;
        std::vector<double> times;
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(rows[i][2], "    1 ") << "robot " << i + 1 << " rode the lap";
            double t = cell_seconds(rows[i][3]);
            // A 5100 ft lap of deep sand takes over two minutes even for the experts.
            EXPECT_GT(t, 120) << rows[i][3];
            times.push_back(t);
        }
        std::sort(times.begin(), times.end());
        median[k] = 0.5 * (times[4] + times[5]);
    }
    EXPECT_LT(median[2], median[1]);
    EXPECT_LT(median[1], median[0]);
}

} // namespace
