// skarvex-sim's series, time-trial and compare modes as processes: a series quit at once and
// raced, the generated cup, the time trial's lines, Restart and a track without timing, and
// two laps compared.
#include "sim_process.h"
#include "track_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 160 numbers: 25, 23, 21, ... down by two, or all zero.
std::string points(int given) {
    std::string out;
    for (int k = 0; k < 160; k++) out += std::to_string(given && k < 13 ? 25 - 2 * k : 0) + " ";
    return out + "\n";
}

// Robots #20, #41 (#56 too unless two) and the rider over three events of a lap on
// rabbithill: event 1 alone opens a round that event 2 closes, event 3 is a round itself.
std::string three_event_series(int robots) {
    std::string text = "\"Three Events\" " + std::to_string(robots) + " Amateur\n";
    text += robots == 2 ? "20 41\n3\n" : "20 41 56\n3\n";
    const char *titles[3] = {"One", "Two", "Three"};
    for (int e = 0; e < 3; e++)
        text += std::string("\"") + titles[e] + "\" rabbithill 0 1\n" + points(1) + points(e > 0);
    return text;
}

std::vector<std::string> lines_with(const std::string &out, const std::string &head) {
    std::vector<std::string> found;
    for (const std::string &l : split(out, '\n'))
        if (l.compare(0, head.size(), head) == 0) found.push_back(l);
    return found;
}

// Quitting at the reset records every event at once: robots by grid slot, the rider last,
// and each grid comes from the last result (gate order 6, 8, 10, ... from the last).
TEST(SimSeries, QuitAtOnceRecordsEveryEventByGridSlot) {
    std::string dir = temp_folder(), path = dir + "/three.series";
    write_file(path, three_event_series(3));
    SimRun r = run_sim({"series", "--series", path, "--quit-after", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_with(r.out, "grid:"),
              (std::vector<std::string>{"grid: 0:#20 1:#41 2:#56 3:rider#1",
                                        "grid: 6:rider#1 8:#56 10:#41 12:#20",
                                        "grid: 6:rider#1 8:#20 10:#41 12:#56"}));
    EXPECT_EQ(read_file(path + "_standings"), "1 2 3 4 \n3 2 1 4 \n1 2 3 4 \n");
    // Round 1: every robot 46 moto points; event 2's finish ranks #56, #41, #20, then the
    // rider (38), for 25, 23, 21 and 19. Round 2 is event 3: #20, #41, #56, rider. Each
    // robot has 46, the rider 38; ties go to the latest round's place.
    std::string table = r.out.substr(r.out.find("standings after 3 of 3 events:"));
    EXPECT_EQ(table, "standings after 3 of 3 events:\n"
                     "  1  #20      46\n"
                     "  2  #41      46\n"
                     "  3  #56      46\n"
                     "  4  rider    38\n");
    // A restart finds the series complete and changes nothing.
    SimRun again = run_sim({"series", "--series", path, "--quit-after", "0"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("3 events, 3 done"), std::string::npos) << again.out;
    EXPECT_EQ(read_file(path + "_standings"), "1 2 3 4 \n3 2 1 4 \n1 2 3 4 \n");
}

// Raced to the end: each event's standings line is that event's finishing order in its
// results.
TEST(SimSeries, RacedEventsKeepTheirFinishingOrders) {
    std::string dir = temp_folder(), path = dir + "/two.series";
    write_file(path, three_event_series(2));
    SimRun r = run_sim({"series", "--series", path, "--max-seconds", "400"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> standings = split(read_file(path + "_standings"), '\n');
    ASSERT_GE(standings.size(), 3u);
    // The finishing orders the results give, one table per event.
    std::vector<std::string> out = split(r.out, '\n');
    int event = 0;
    for (size_t k = 0; k < out.size(); k++) {
        if (out[k].compare(0, 8, "pos  no.") != 0) continue;
        ASSERT_LT(event, 3);
        // Participants: #20, #41, the rider (plate 1); positions counted from 1.
        int position[3] = {0, 0, 0};
        for (int place = 1; place <= 3 && k + place < out.size(); place++) {
            std::istringstream row(out[k + place]);
            std::string pos, plate;
            row >> pos >> plate;
            int p = plate == "20" ? 0 : plate == "41" ? 1 : plate == "1" ? 2 : -1;
            ASSERT_GE(p, 0) << out[k + place];
            position[p] = place;
        }
        std::string line;
        for (int p : position) line += std::to_string(p) + " ";
        EXPECT_EQ(standings[(size_t)event], line) << "event " << event + 1;
        event++;
    }
    EXPECT_EQ(event, 3) << r.out;
}

// The generated cup loads without a warning and runs to its final standings.
TEST(SimSeries, TheRabbitHillCupRunsToItsFinalStandings) {
    SimRun r = run_sim({"series", "--series", "rabbithill_cup", "--quit-after", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("series Rabbit Hill Cup: 9 robots, 5 events, 0 done"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("arning"), std::string::npos) << r.err;
    EXPECT_EQ(lines_with(r.out, "event ").size(), 5u);
    EXPECT_NE(r.out.find("standings after 5 of 5 events:\n  1  #20      69\n"), std::string::npos)
        << r.out;
    // The title as the menu shows it names the same series, in any case; an unknown name
    // lists the titles there are.
    SimRun titled = run_sim({"series", "--series", "rabbit hill CUP", "--quit-after", "0"});
    ASSERT_EQ(titled.status, 0) << titled.err;
    EXPECT_EQ(titled.out, r.out);
    SimRun unknown = run_sim({"series", "--series", "nothing"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no series 'nothing' (there are 'Rabbit Hill Cup', 'Skarvex Tour')"),
              std::string::npos)
        << unknown.err;
}

// The generated tour visits every track, each event raced for a while through the game's
// reset and tick on its own track and ended as quitting does: every event is recorded, on
// its own track, with all eleven riders placed.
TEST(SimSeries, TheSkarvexTourRacesOnEveryTrack) {
    SimRun r = run_sim({"series", "--series", "Skarvex Tour", "--quit-after", "15"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("series Skarvex Tour: 10 robots, 6 events, 0 done"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("arning"), std::string::npos) << r.err;
    std::vector<std::string> events = lines_with(r.out, "event ");
    ASSERT_EQ(events.size(), 6u) << r.out;
    const char *tracks[6] = {"rabbithill", "rabbithill", "saltdunes", "saltdunes", "ironbowl",
                             "ironbowl"};
    for (int e = 0; e < 6; e++)
        EXPECT_NE(events[(size_t)e].find(tracks[e]), std::string::npos) << events[(size_t)e];
    std::vector<std::string> orders = lines_with(r.out, "order: ");
    ASSERT_EQ(orders.size(), 6u) << r.out;
    for (const std::string &o : orders) EXPECT_EQ(split(o, ' ').size(), 12u) << o;
    EXPECT_NE(r.out.find("standings after 6 of 6 events:"), std::string::npos) << r.out;
}

// Two laps of the oval: a line per pass; Restart mid-lap leaves no ghost; a track without
// timing ends with its message.
TEST(SimTimeTrial, LinesRestartAndTracksWithoutTiming) {
    std::string track = make_oval_track(0, 0);
    SimRun r = run_sim({"time-trial", "--track", track, "--laps", "2", "--pace", "0.8,1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split(r.out, '\n');
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "pass 1: start  best -  ghost none");
    EXPECT_EQ(lines[1].compare(0, 7, "lap 1: "), 0) << lines[1];
    EXPECT_NE(lines[1].find("ghost replaced"), std::string::npos);
    EXPECT_NE(lines[2].find("ghost replaced"), std::string::npos) << "the faster lap";

    std::string fresh = make_oval_track(0, 0);
    r = run_sim({"time-trial", "--track", fresh, "--laps", "1", "--abort-at", "12"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("lap 1: invalid  best -  ghost none"), std::string::npos) << r.out;

    r = run_sim({"time-trial", "--track", "proving"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no timing gates"), std::string::npos) << r.err;
    EXPECT_EQ(run_sim({"time-trial", "--pace", "0.7,x"}).status, 1);
}

} // namespace

namespace {

// Two laps of the oval (the ghost of a faster lap and a slower last lap): the sections add up
// to the laps' difference, the CSV runs along the course, and laps of two tracks are refused.
TEST(SimCompare, SectionsAddUpAndTracksMustMatch) {
    std::string track = make_oval_track(0, 0);
    SimRun r = run_sim({"time-trial", "--track", track, "--laps", "3", "--pace", "0.8,1,0.9"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string fast = track + "/yz250f(2009)/fastlap.skdemo";
    std::string last = track + "/yz250f(2009)/lastlap.skdemo";
    std::string csv = temp_folder() + "/laps.csv";
    r = run_sim({"compare", fast, last, "--csv", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    double sum = 0, lap = 0;
    int sections = 0;
    for (const std::string &l : split(r.out, '\n')) {
        double a, b, d;
        int k;
        if (sscanf(l.c_str(), "%d %lf %lf %lf", &k, &a, &b, &d) == 4) sum += d, sections++;
        if (sscanf(l.c_str(), "lap %lf %lf %lf", &a, &b, &d) == 3) lap = d;
    }
    EXPECT_EQ(sections, kOvalGates) << r.out;
    EXPECT_GT(lap, 0.1) << "the last lap is the slower one";
    EXPECT_NEAR(sum, lap, 0.0005 * kOvalGates + 1e-9);
    std::vector<std::string> rows = split(read_file(csv), '\n');
    ASSERT_GT(rows.size(), 50u);
    EXPECT_EQ(rows[0], "distance,speed_a,gear_a,lean_a,time_a,speed_b,gear_b,lean_b,time_b,gap");
    double previous = -1;
    for (size_t k = 1; k < rows.size() && !rows[k].empty(); k++) {
        double d = atof(rows[k].c_str());
        EXPECT_GT(d, previous) << rows[k];
        previous = d;
    }
    std::string other = make_oval_track(0, 0);
    ASSERT_EQ(run_sim({"time-trial", "--track", other, "--laps", "1"}).status, 0);
    r = run_sim({"compare", fast, other + "/yz250f(2009)/fastlap.skdemo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("two tracks"), std::string::npos) << r.err;
}

} // namespace
