// Points-series files: the ".series" reader and the standings reader as tables of small
// texts, round rankings worked out by hand, recording an event from the live standings or
// the final results, a write that fails at any byte, and Reset Points across a restart.
#include "bike/bike.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "race/race_hooks.h"
#include "race/series.h"
#include "race/series_file.h"
#include "race/session.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Track names the reader resolves each event's track word against: "rabbithill" becomes index 1,
// its place in this list, and a name not here, such as "nowhere", drops the whole file.
const std::vector<std::string> kTracks = {"proving", "rabbithill"};

// 160 numbers: the first ones given, zeros after.
std::string points(std::vector<int> first) {
    std::string out;
    // Each number is followed by a space and the row ends with a newline, so points({25, 22})
    // starts "25 22 0 0 " and runs to SERIES_SLOTS numbers.
    for (int k = 0; k < SERIES_SLOTS; k++)
        out += std::to_string(k < (int)first.size() ? first[(size_t)k] : 0) + " ";
    return out + "\n";
}

std::string event(const std::string &title, const std::string &track, int closes) {
    // Quoted title, track name, minutes 0 and laps 3, then the moto-points row. The round-points
    // row repeats 25/22/20/18 when the event closes a round and is all zeros otherwise; the reader
    // warns when the last event has such a zero row.
    return "\"" + title + "\" " + track + " 0 3\n" + points({25, 22, 20, 18}) +
           points(closes ? std::vector<int>{25, 22, 20, 18} : std::vector<int>{});
}

// Holds series_read's flag, the parsed Series, the reason and the warnings, so one table row can
// check all of them.
struct ReadResult {
    int ok;
    Series s;
    std::string why;
    std::vector<std::string> warnings;
};

ReadResult read_text(const std::string &text) {
    ReadResult r;
    // The memory file reads straight from text, which outlives it because vf is closed before
    // returning.
    VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
    r.ok = series_read(vf, kTracks, &r.s, &r.why, &r.warnings);
    vfile_close(vf);
    return r;
}

// Joined with "|" so one substring search covers every warning and a failure prints them all.
std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += l + "|";
    return out;
}

TEST(SeriesFile, ReaderTable) {
    const std::string one = "1\n" + event("Moto 1", "rabbithill", 1);
    struct Case {
        std::string text;
        int ok;
        const char *why;     // part of the reason a dropped file gives
        const char *warning; // part of a warning, or empty for none
    } cases[] = {
        {"\"Small Cup\" 2 Amateur 20 40\n" + one, 1, "", ""},
        {"Word 2 Amateur 20 40\n" + one, 1, "", ""},
        {"\"Any Skill\" 0 Pro\n" + one, 1, "", ""},
        {"", 0, "no title", ""},
        {"\"T\" two Amateur\n", 0, "no rider count", ""},
        {"\"T\" -1 Amateur\n" + one, 0, "rider count -1", ""},
        {"\"T\" 160 Amateur\n" + one, 0, "rider count 160", ""},
        {"\"T\" 3 Amateur 20 40\n", 0, "plate 3 missing", ""},
        {"\"T\" 1 Amateur 20\n", 0, "no event count", ""},
        {"\"T\" 1 Amateur 20 -2\n", 0, "event count -2", ""},
        // A huge count costs only the events that are there.
        {"\"T\" 1 Amateur 20 2000000000\n" + event("A", "rabbithill", 1), 0, "event 2: no title",
         ""},
        {"\"T\" 1 Amateur 20 1\n" + event("A", "nowhere", 1), 0, "no track 'nowhere'", ""},
        {"\"T\" 1 Amateur 20 1 \"A\" rabbithill 0\n", 0, "event 1: no minutes and laps", ""},
        {"\"T\" 1 Amateur 20 1 \"A\" rabbithill 0 3 1 2 3\n", 0, "moto points missing", ""},
        {"\"T\" 1 Amateur 20 1 \"A\" rabbithill 0 3 " + points({}) + "5 5", 0,
         "round points missing", ""},
        {"\"T\" 2 Amateur 20 999\n" + one, 1, "", "no rider preset has plate 999"},
        {"\"T\" 2 Amateur 20 20\n" + one, 1, "", "plate 20 repeats"},
        {"\"T\" 1 Amateur 20 2\n" + event("A", "rabbithill", 1) + event("B", "proving", 0), 1, "",
         "the last event closes no round"},
    };
    // An empty expected reason is always found by find, so rows that read cleanly check only ok
    // and the warnings.
    for (const Case &c : cases) {
        ReadResult r = read_text(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text.substr(0, 40);
        EXPECT_NE(r.why.find(c.why), std::string::npos) << r.why;
        // A named warning must appear somewhere. An empty one demands no warnings at all, so an
        // unexpected warning on a good file fails the row.
        if (c.warning[0])
            EXPECT_NE(joined(r.warnings).find(c.warning), std::string::npos) << joined(r.warnings);
        else
            EXPECT_TRUE(r.warnings.empty()) << joined(r.warnings);
    }
    // The first row's header gives title "Small Cup", skill Amateur read as 1, and the two plates
    // 20 and 40 after the rider count.
    ReadResult r = read_text(cases[0].text);
    EXPECT_EQ(r.s.title, "Small Cup");
    EXPECT_EQ(r.s.skill, 1);
    EXPECT_EQ(r.s.plates, (std::vector<int>{20, 40}));
    ASSERT_EQ(r.s.events.size(), 1u);
    EXPECT_EQ(r.s.events[0].title, "Moto 1");
    // Track 1 is rabbithill's position in kTracks.
    EXPECT_EQ(r.s.events[0].track, 1);
    EXPECT_EQ(r.s.events[0].laps, 3);
    EXPECT_EQ(r.s.events[0].round_points[1], 22);
    EXPECT_EQ(r.s.events[0].results[0], 2) << "unplaced until raced";
    EXPECT_EQ(read_text(cases[1].text).s.title, "Word");
    EXPECT_EQ(read_text(cases[2].text).s.skill, 2) << "an unknown skill word is Expert";
}

// Two robots and the rider over three events, the first two one round.
Series three_events() {
    // Event A closes no round, B closes the round A+B, and C closes a round by itself. The
    // participants are plate 20, plate 40, then the rider.
    ReadResult r = read_text("\"T\" 2 Novice 20 40\n3\n" + event("A", "rabbithill", 0) +
                             event("B", "rabbithill", 1) + event("C", "proving", 1));
    EXPECT_TRUE(r.ok) << r.why;
    // Set in the same "@name_standings" form that loading gives a series file.
    r.s.standings_path = "@t.series_standings";
    return r.s;
}

// Each line holds one completed event as a 1-based place per participant. A bad line stops the
// read with completed equal to the good lines before it, and the reason names the line. A line
// past the third event is refused with completed 3. Blank lines count for nothing.
TEST(SeriesFile, StandingsReaderTable) {
    struct Case {
        const char *text;
        int whole, completed;
        const char *why;
    } cases[] = {
        {"", 1, 0, ""},
        {"\n\n", 1, 0, ""},
        {"1 2 3 \n", 1, 1, ""},
        {"1 2 3", 1, 1, ""},
        {"3 1 2 \n2 3 1 \n", 1, 2, ""},
        {"1 2 3 \n2 1\n", 0, 1, "line 2"},
        {"1 2 4 \n", 0, 0, "line 1"},
        {"0 1 2 \n", 0, 0, "line 1"},
        {"1 2 3 \nx\n", 0, 1, "line 2"},
        {"1 2 3 \n1 2 3 \n1 2 3 \n1 2 3 \n", 0, 3, "more lines than events"},
    };
    for (const Case &c : cases) {
        Series s = three_events();
        std::string why;
        VFile *vf = vfile_open_memory(c.text, strlen(c.text), 0);
        EXPECT_EQ(series_read_standings(vf, &s, &why), c.whole) << c.text;
        vfile_close(vf);
        EXPECT_EQ(s.completed, c.completed) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    Series s = three_events();
    std::string why;
    const char *text = "3 1 2 \n2 3 1 \n";
    VFile *vf = vfile_open_memory(text, strlen(text), 0);
    series_read_standings(vf, &s, &why);
    vfile_close(vf);
    // Places are stored zero-based: "3 1 2" puts participant 0 third, so results[0] is 2. In "2 3
    // 1" participant 2 is first, so results[2] is 0.
    EXPECT_EQ(s.events[0].results[0], 2);
    EXPECT_EQ(s.events[1].results[2], 0);
    // By hand: moto points 25, 22, 20. Robot 0: 20 + 22 = 42; robot 1: 25 + 20 = 45; the
    // rider: 22 + 25 = 47. Round: rider, robot 1, robot 0.
    EXPECT_EQ(s.events[1].round_ranking[2], 0);
    EXPECT_EQ(s.events[1].round_ranking[1], 1);
    EXPECT_EQ(s.events[1].round_ranking[0], 2);
}

// Moto points far below zero: a round still gives each participant one place.
TEST(SeriesFile, RoundRankingWithHugeNegativePoints) {
    // Every participant gets 2 × -2000000000 = -4000000000 over the round, which does not fit in
    // 32 bits.
    Series s = three_events();
    for (SeriesEvent &ev : s.events) {
        ev.moto_points[0] = -2000000000;
        ev.moto_points[1] = -2000000000;
        ev.moto_points[2] = -2000000000;
    }
    // Only the first two events count: A, and B, which closes the round.
    s.completed = 2;
    // Rows are events and columns participants. In event B participant 2 is first, so the tie goes
    // 2, 1, 0.
    int results[2][3] = {{0, 1, 2}, {2, 1, 0}};
    for (int e = 0; e < 2; e++)
        for (int p = 0; p < 3; p++) s.events[(size_t)e].results[p] = results[e][p];
    series_compute_round_rankings(&s);
    // Equal totals (64-bit, no wrap): the better finish in the closing event first.
    EXPECT_EQ(s.events[1].round_ranking[2], 0);
    EXPECT_EQ(s.events[1].round_ranking[1], 1);
    EXPECT_EQ(s.events[1].round_ranking[0], 2);
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects every message sent through g_race_hooks.post, so tests can check which file a message
// names.
std::vector<std::string> g_posted;

// A home folder with one series file, loaded as start-up loads it; racers built by hand.
class SeriesRecord : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary data home. SK_HOME points at a path that does not exist,
    // and vfile_reset runs after the variables change and before search_folder(0) is asked for the
    // home folder.
    void SetUp() override {
        char tmpl[] = "/tmp/sk_series_home_XXXXXX";
        setenv("XDG_DATA_HOME", mkdtemp(tmpl), 1);
        setenv("SK_HOME", "/nonexistent", 1);
        vfile_reset();
        home_ = search_folder(0);
        ASSERT_EQ(system(("mkdir -p '" + home_ + "'").c_str()), 0);
        std::ofstream(home_ + "t.series")
            << "\"T\" 2 Novice 20 40\n3\n" + event("A", "rabbithill", 0) +
                   event("B", "rabbithill", 1) + event("C", "proving", 1);
        // The post hook is installed before load so messages from loading are captured.
        g_race_hooks = RaceHooks{};
        g_race_hooks.post = [](const char *t) { g_posted.push_back(t); };
        g_posted.clear();
        // The list also names notes.txt, and loading must still give exactly one series.
        load();
        // Slot 0 the rider, slots 1 and 2 robots #40 and #20, slot 3 a robot of no series.
        const char *plates[4] = {"1", "40", "20", "77"};
        // TearDown's clear_racer_slots empties these slots.
        for (int i = 0; i < 4; i++) {
            Bike *b = new Bike;
            snprintf(b->plate, sizeof b->plate, "%s", plates[i]);
            g_session.bike[i] = b;
            g_session.kind[i] = i == 0 ? RACER_LOCAL : RACER_ROBOT;
        }
    }
    // g_atomic_fail_at -1 turns injected write failures off again, and g_series is emptied so the
    // next SetUp loads afresh.
    void TearDown() override {
        clear_racer_slots();
        g_session.standing_count = g_session.result_count = g_session.results_final = 0;
        g_atomic_fail_at = -1;
        g_race_hooks = RaceHooks{};
        g_series.clear();
    }
    void load() {
        const char *names[] = {"t.series", "notes.txt", nullptr};
        load_series_list(names, kTracks);
        ASSERT_EQ(g_series.size(), 1u) << (g_posted.empty() ? "" : g_posted.back());
    }
    // The live order by slot.
    void standings(std::vector<int> slots) {
        g_session.standing_count = (int)slots.size();
        for (size_t k = 0; k < slots.size(); k++) g_session.standings[k].slot = slots[k];
    }
    std::string standings_file() { return slurp(home_ + "t.series_standings"); }
    std::string home_;
};

TEST_F(SeriesRecord, QuittingRecordsRobotsInOrderAndTheRiderLast) {
    EXPECT_EQ(g_series[0].standings_path, "@t.series_standings");
    g_active_series = 0, g_active_event = 0;
    // The rider leads but has not finished: placed last; #77 rides in no series slot.
    standings({0, 3, 2, 1});
    record_series_event();
    // Recording ends the entered event, whether or not it wrote anything.
    EXPECT_EQ(g_active_series, -1);
    EXPECT_EQ(g_series[0].completed, 1);
    // Participants: robot #20, robot #40, the rider.
    EXPECT_EQ(standings_file(), "1 2 3 \n");
    // Not the series' next event: nothing is recorded.
    g_active_series = 0, g_active_event = 0;
    record_series_event();
    EXPECT_EQ(g_series[0].completed, 1);
    // A finished, clean rider counts where he is; with the race over every racer does.
    g_active_series = 0, g_active_event = 1;
    g_session.bike[0]->timing.finished = 1;
    // #40 first, the finished rider second and #20 third give #20 place 3, #40 place 1 and the
    // rider place 2: "3 1 2".
    standings({1, 0, 2});
    record_series_event();
    EXPECT_EQ(standings_file(), "1 2 3 \n3 1 2 \n");
    g_active_series = 0, g_active_event = 2;
    g_session.bike[0]->timing.finished = 0;
    // With final results these win over the live standings. Rider first, #20 second and #40 third
    // give "2 3 1". The live order would have put the unfinished rider last.
    g_session.results_final = 1;
    g_session.result_count = 3;
    int order[3] = {0, 2, 1};
    for (int k = 0; k < 3; k++) g_session.results[k].slot = order[k];
    record_series_event();
    EXPECT_EQ(standings_file(), "1 2 3 \n3 1 2 \n2 3 1 \n");
    // The standings return with a restart.
    load();
    EXPECT_EQ(g_series[0].completed, 3);
    EXPECT_EQ(g_series[0].events[2].results[2], 0);
}

TEST_F(SeriesRecord, AFailedWriteKeepsTheStandingsWhole) {
    g_active_series = 0, g_active_event = 0;
    // #40 first, #20 second and the rider last give "2 1 3".
    standings({1, 2, 0});
    record_series_event();
    std::string before = standings_file();
    ASSERT_EQ(before, "2 1 3 \n");
    std::string after;
    // The new file "2 1 3 \n2 1 3 \n" is 14 bytes, so the write fails at each of its bytes in
    // turn. Reloading before each attempt takes completed from the file on disk.
    for (long long at = 0; at < 14; at++) {
        load();
        g_active_series = 0, g_active_event = 1;
        g_atomic_fail_at = at;
        g_posted.clear();
        record_series_event();
        EXPECT_EQ(standings_file(), before) << "failing at byte " << at;
        ASSERT_FALSE(g_posted.empty());
        // Each failure posts a message naming the standings file.
        EXPECT_NE(g_posted.back().find("t.series_standings"), std::string::npos);
    }
    g_atomic_fail_at = -1;
    load();
    g_active_series = 0, g_active_event = 1;
    record_series_event();
    EXPECT_EQ(standings_file(), "2 1 3 \n2 1 3 \n");
}

TEST_F(SeriesRecord, ResetPointsSurvivesARestartAndDropsTheEnteredEvent) {
    g_active_series = 0, g_active_event = 0;
    standings({1, 2, 0});
    record_series_event();
    g_active_series = 0, g_active_event = 1;
    // Resetting while event 1 is entered also drops that entry, so the following record writes
    // nothing.
    EXPECT_TRUE(reset_series_points(0));
    EXPECT_EQ(g_active_series, -1) << "the entered event no longer counts";
    record_series_event();
    // The standings file is left empty, and a restart reads zero completed events.
    EXPECT_EQ(standings_file(), "");
    load();
    EXPECT_EQ(g_series[0].completed, 0);
}

TEST_F(SeriesRecord, DamagedStandingsAreKeptAsABackupAndBadFilesAreNamed) {
    // The second line is not a valid set of places. Loading keeps the first line, so completed is
    // 1.
    std::ofstream(home_ + "t.series_standings") << "1 2 3 \n9 9 9 \n";
    std::ofstream(home_ + "bad.series") << "\"Bad\" -4 Novice\n";
    const char *names[] = {"bad.series", "t.series", nullptr};
    g_posted.clear();
    load_series_list(names, kTracks);
    ASSERT_EQ(g_series.size(), 1u);
    ASSERT_FALSE(g_posted.empty());
    // bad.series is listed first, so the first message names it and its reason.
    EXPECT_NE(g_posted[0].find("bad.series"), std::string::npos);
    EXPECT_NE(g_posted[0].find("rider count -4"), std::string::npos);
    EXPECT_EQ(g_series[0].completed, 1);
    g_active_series = 0, g_active_event = 1;
    // #20 first, #40 second and the rider third give "1 2 3". The damaged file survives as the
    // .bak copy, and the new file keeps only its valid line.
    standings({2, 1, 0});
    record_series_event();
    EXPECT_EQ(slurp(home_ + "t.series_standings.bak"), "1 2 3 \n9 9 9 \n");
    EXPECT_EQ(standings_file(), "1 2 3 \n1 2 3 \n");
}

} // namespace
