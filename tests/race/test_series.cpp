// Points-series rules over plain records: grid orders, lineups, refusals, round rankings,
// championship points, standings cells and the start of the next event.
#include "race/race_hooks.h"
#include "race/series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A series of n robots with plates 100 + i and the given events' round-closing flags; moto
// and round points 25, 22, 20, 18, ... down by 2 after the third place.
Series make_series(int n, const std::vector<int> &closes) {
    Series s;
    s.title = "Test Cup";
    s.rider_count = n;
    for (int i = 0; i < n; i++) s.plates.push_back(100 + i);
    for (size_t e = 0; e < closes.size(); e++) {
        SeriesEvent ev;
        ev.title = "Event " + std::to_string(e + 1);
        ev.track = (int)e;
        ev.minutes = 2, ev.laps = 3;
        for (int k = 0; k < SERIES_SLOTS; k++) {
            int pts = k == 0 ? 25 : 24 - 2 * k;
            ev.moto_points[k] = pts > 0 ? pts : 0;
            ev.round_points[k] = closes[e] ? ev.moto_points[k] : 0;
        }
        s.events.push_back(ev);
    }
    return s;
}

void set_results(Series *s, int event, const std::vector<int> &results) {
    for (size_t p = 0; p < results.size(); p++) s->events[(size_t)event].results[p] = results[p];
}

} // namespace

TEST(SeriesGrid, OrderTablesForSmallAndLargeFields) {
    int order[SERIES_GRID_LARGE];
    ASSERT_EQ(series_grid_order(14, order), 15);
    for (int j = 0; j < 15; j++) EXPECT_EQ(order[j], 6 + 2 * j) << j;
    ASSERT_EQ(series_grid_order(15, order), 40);
    const int head[] = {10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19, 0, 20};
    for (int j = 0; j < 21; j++) EXPECT_EQ(order[j], head[j]) << j;
    for (int j = 20; j < 40; j++) EXPECT_EQ(order[j], j) << j;
}

TEST(SeriesGrid, FirstEventLinesUpInParticipantOrder) {
    Series s = make_series(3, {1, 1});
    s.plates = {7, 12, 42};
    int lineup[SERIES_SLOTS];
    char why[128] = "x";
    ASSERT_EQ(series_event_lineup(s, lineup, why, sizeof why), 1);
    EXPECT_STREQ(why, "");
    const int want[5] = {1007, 1012, 1042, 1, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(lineup[i], want[i]) << i;
    for (int i = 5; i < SERIES_SLOTS; i++) EXPECT_EQ(lineup[i], 0) << i;
}

TEST(SeriesGrid, LaterEventsGridFromTheLastToTheWinnerWithTies) {
    struct Case {
        int robots;
        std::vector<int> results;                          // previous event, per participant
        std::vector<std::pair<int, int>> slot_participant; // expected slot -> participant
    };
    // Small field: robot 1 (5 counts as N = 3) and the rider tie for last: robot first.
    Case small = {3, {1, 5, 0, 3}, {{6, 1}, {8, 3}, {10, 0}, {12, 2}}};
    // Large field: robots 0, 3 and 4 (-1 counts as N) share last place, in that order.
    std::vector<int> r(17);
    for (int p = 0; p < 17; p++) r[(size_t)p] = 16 - p;
    r[3] = 16, r[4] = -1;
    Case large = {16, r, {{10, 0}, {9, 3}, {11, 4}, {8, 1}, {12, 2}, {7, 5}, {13, 6}, {18, 16}}};
    for (const Case &c : {small, large}) {
        Series s = make_series(c.robots, {1, 1});
        s.completed = 1;
        set_results(&s, 0, c.results);
        int lineup[SERIES_SLOTS];
        ASSERT_EQ(series_event_lineup(s, lineup, nullptr, 0), 1) << c.robots;
        int filled = 0;
        for (int i = 0; i < SERIES_SLOTS; i++) filled += lineup[i] != 0;
        EXPECT_EQ(filled, c.robots + 1) << c.robots;
        for (const auto &sp : c.slot_participant) {
            int code = sp.second == c.robots ? 1 : 1000 + 100 + sp.second;
            EXPECT_EQ(lineup[sp.first], code) << c.robots << " slot " << sp.first;
        }
    }
}

TEST(SeriesGrid, RefusesWhatItCannotGrid) {
    struct Case {
        int robots, plates, completed;
        int ok;
        const char *says; // part of the message, "" for none
    } cases[] = {
        {14, 14, 1, 1, ""},     // 15 participants fill the small grid
        {39, 39, 1, 1, ""},     // 40 fill the large one
        {40, 40, 0, 0, "grid"}, // 41 do not, not even for the first event
        {40, 40, 1, 0, "grid"},     {5, 4, 0, 0, "riders"}, // a plate missing
        {159, 159, 0, 0, "grid"}, // the most the tables hold, still too many for the grid
        {160, 160, 0, 0, "riders"}, {3, 3, 2, 0, ""}, // every event complete: nothing, silently
    };
    for (const Case &c : cases) {
        Series s = make_series(c.robots, {1, 1});
        s.plates.resize((size_t)c.plates);
        s.completed = c.completed;
        int lineup[SERIES_SLOTS];
        char why[256] = "stale";
        EXPECT_EQ(series_event_lineup(s, lineup, why, sizeof why), c.ok) << c.robots;
        if (c.says[0])
            EXPECT_NE(strstr(why, c.says), nullptr) << why;
        else
            EXPECT_STREQ(why, "") << c.robots;
    }
}

// Two robots and the rider; events 1 and 2 form round 1, event 3 is round 2.
class SeriesRounds : public ::testing::Test {
  protected:
    Series s = make_series(2, {0, 1, 1});
    void SetUp() override {
        set_results(&s, 0, {0, 1, 2}); // moto totals after round 1: 47, 47, 40
        set_results(&s, 1, {1, 0, 2});
        set_results(&s, 2, {1, 2, 0}); // a round of its own: the rider wins
        s.completed = 3;
        series_compute_round_rankings(&s);
    }
    std::string cell(int round, int participant) {
        char out[64];
        series_round_cell(s, series_rounds(s)[(size_t)round], participant, out, sizeof out);
        return out;
    }
};

TEST_F(SeriesRounds, RankingsTotalsAndStandingsOrder) {
    // Equal moto totals: the better finish in the closing event ranks first.
    const int round1[3] = {1, 0, 2};
    for (int p = 0; p < 3; p++) EXPECT_EQ(s.events[1].round_ranking[p], round1[p]) << p;
    // Round 2 starts even: carried totals would have put robot 0 (69) above the rider (65).
    const int round2[3] = {1, 2, 0};
    for (int p = 0; p < 3; p++) EXPECT_EQ(s.events[2].round_ranking[p], round2[p]) << p;
    int totals[SERIES_SLOTS];
    series_championship_points(s, totals);
    EXPECT_EQ(totals[0], 22 + 22);
    EXPECT_EQ(totals[1], 25 + 20);
    EXPECT_EQ(totals[2], 20 + 25);
    // 45 each for robot 1 and the rider: the latest round decides.
    int order[SERIES_SLOTS];
    ASSERT_EQ(series_standings_order(s, order), 3);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 0);
    // Only completed rounds count.
    s.completed = 1;
    series_championship_points(s, totals);
    EXPECT_EQ(totals[0] + totals[1] + totals[2], 0);
}

TEST_F(SeriesRounds, CellsByRoundState) {
    std::vector<SeriesRound> rounds = series_rounds(s);
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[0].first, 0);
    EXPECT_EQ(rounds[0].count, 2);
    EXPECT_EQ(rounds[1].count, 1);
    EXPECT_EQ(cell(0, 0), "22 (1-2)");
    EXPECT_EQ(cell(0, 2), "20 (3-3)");
    EXPECT_EQ(cell(1, 2), "25 (1)");
    s.completed = 1; // the round's first event only
    EXPECT_EQ(cell(0, 1), "- (2-)");
    EXPECT_EQ(cell(1, 1), "-");
    s.completed = 0;
    EXPECT_EQ(cell(0, 1), "-");
    // Unplaced riders show as last; bad participants get "-".
    s.completed = 3;
    s.events[2].results[0] = 77;
    EXPECT_EQ(cell(1, 0), "22 (3)");
    EXPECT_EQ(cell(1, 3), "-");
}

TEST(SeriesCells, ThreeEventRoundsAndAnOpenRound) {
    Series s = make_series(1, {0, 0, 1, 0});
    set_results(&s, 0, {0, 1});
    set_results(&s, 1, {1, 0});
    set_results(&s, 2, {0, 1});
    set_results(&s, 3, {1, 0});
    s.completed = 4;
    series_compute_round_rankings(&s);
    std::vector<SeriesRound> rounds = series_rounds(s);
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[1].closed, 0); // the last event closes nothing
    char out[64];
    series_round_cell(s, rounds[0], 0, out, sizeof out);
    EXPECT_STREQ(out, "25 (1-2-1)");
    series_round_cell(s, rounds[1], 1, out, sizeof out);
    EXPECT_STREQ(out, "-");
}

// The start of the next event through fake seams.
namespace {
struct ResetCall {
    int calls = 0, left = 0, left_before_reset = 0;
    int lineup[SERIES_SLOTS] = {};
    int track = -1, time_limit = -1, laps = -1, skill = -1;
};
ResetCall g_reset;
int g_reset_result = 1;

// Stands for the series entry: the active event's result recorded.
void fake_enter_results() {
    if (g_active_series < 0) return;
    Series &s = g_series[(size_t)g_active_series];
    if (s.completed == g_active_event) s.completed++;
    g_active_series = g_active_event = -1;
}
} // namespace

class SeriesStart : public ::testing::Test {
  protected:
    void SetUp() override {
        g_series = {make_series(3, {1, 1, 1}), make_series(40, {1})};
        g_series[0].skill = 2;
        g_active_series = g_active_event = -1;
        g_reset = ResetCall();
        g_reset_result = 1;
        g_series_hooks.leave_server = [] { g_reset.left++; };
        g_series_hooks.reset_event = [](const int *lineup, int track, int time_limit, int laps,
                                        int skill) {
            g_reset.calls++;
            g_reset.left_before_reset = g_reset.left;
            memcpy(g_reset.lineup, lineup, sizeof g_reset.lineup);
            g_reset.track = track, g_reset.time_limit = time_limit;
            g_reset.laps = laps, g_reset.skill = skill;
            return g_reset_result;
        };
        g_race_hooks.enter_series_results = fake_enter_results;
    }
    void TearDown() override {
        g_series.clear();
        g_series_hooks = SeriesHooks();
        g_race_hooks.enter_series_results = nullptr;
        g_active_series = g_active_event = -1;
    }
};

TEST_F(SeriesStart, EnterMakesTheEventActivePracticeDoesNot) {
    char why[256];
    g_series[0].completed = 1;
    set_results(&g_series[0], 0, {3, 2, 1, 0});
    ASSERT_EQ(start_next_event(0, 1, why, sizeof why), 1);
    EXPECT_EQ(g_reset.calls, 1);
    EXPECT_EQ(g_reset.left_before_reset, 1);
    EXPECT_EQ(g_reset.track, 1);
    EXPECT_EQ(g_reset.time_limit, 2 * 60 * 128);
    EXPECT_EQ(g_reset.laps, 3);
    EXPECT_EQ(g_reset.skill, 2);
    EXPECT_EQ(g_reset.lineup[6], 1100); // last in event 1
    EXPECT_EQ(g_reset.lineup[12], 1);   // the rider won it
    EXPECT_EQ(g_active_series, 0);
    EXPECT_EQ(g_active_event, 1);
    // Practising the series being raced records the running event first, then starts the
    // event after it, which does not count.
    ASSERT_EQ(start_next_event(0, 0, why, sizeof why), 1);
    EXPECT_EQ(g_series[0].completed, 2);
    EXPECT_EQ(g_reset.track, 2);
    EXPECT_EQ(g_active_series, -1);
    EXPECT_EQ(g_active_event, -1);
    // A reset that fails leaves nothing active.
    g_reset_result = 0;
    EXPECT_EQ(start_next_event(0, 1, why, sizeof why), 0);
    EXPECT_EQ(g_active_series, -1);
}

TEST_F(SeriesStart, NothingStartsWhenDoneOrRefused) {
    char why[256];
    g_series[0].completed = 3;
    EXPECT_EQ(start_next_event(0, 1, why, sizeof why), 0);
    EXPECT_STREQ(why, "");
    EXPECT_EQ(start_next_event(1, 1, why, sizeof why), 0); // 41 participants
    EXPECT_NE(strstr(why, "Test Cup"), nullptr);
    EXPECT_EQ(start_next_event(2, 1, why, sizeof why), 0);
    EXPECT_EQ(start_next_event(-1, 0, why, sizeof why), 0);
    EXPECT_EQ(g_reset.calls, 0);
    EXPECT_EQ(g_reset.left, 0);
    // A refused start leaves the running event alone.
    g_active_series = 0, g_active_event = 3;
    g_series[0].completed = 3;
    EXPECT_EQ(start_next_event(1, 0, why, sizeof why), 0);
    EXPECT_EQ(g_active_series, 0);
    reset_series(&g_series[0]);
    EXPECT_EQ(g_series[0].completed, 0);
}
