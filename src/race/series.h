// Points series: the series and event records, the series state, the grid of an event,
// round rankings, championship points, the standings order and its cell texts.
#pragma once
#include <string>
#include <vector>

enum {
    SERIES_SLOTS = 160,      // entries of the per-event tables; at most 159 robots + the rider
    SERIES_GRID_SMALL = 15,  // grid slots for fewer than 15 robots
    SERIES_GRID_LARGE = 40,  // grid slots for 15 robots or more
    SERIES_ROUND_BLOCK = 8,  // rounds shown side by side in the standings
    SERIES_LOCAL_CODE = 1,   // lineup code of the local rider
    SERIES_ROBOT_CODE = 1000 // + plate number: a robot with that rider preset
};

// One race of a series. Participants 0 .. N - 1 are the robots in file order, N the rider.
struct SeriesEvent {
    std::string title;                    // shown as "Next Event: ..."
    int track = 0;                        // index into the track list
    int minutes = 0, laps = 0;            // the race length
    int moto_points[SERIES_SLOTS] = {};   // points by finishing position (0 = winner)
    int round_points[SERIES_SLOTS] = {};  // by round position; [0] != 0 closes a round
    int results[SERIES_SLOTS] = {};       // finishing position per participant; N unplaced
    int round_ranking[SERIES_SLOTS] = {}; // round position per participant (closing events)
};

// One championship, loaded from its file; completed is kept in step with its standings.
struct Series {
    std::string title;
    std::string standings_path;      // "@" + the series file name + "_standings"
    std::vector<SeriesEvent> events; // in order; E = events.size()
    int completed = 0;               // events with results, the first ones
    int skill = 0;                   // robot skill: 0 Novice, 1 Amateur, 2 Expert
    int rider_count = 0;             // N robots, at most 159
    std::vector<int> plates;         // the robots' rider preset plate numbers, N of them
    int standings_damaged = 0;       // the standings file was damaged: backed up at its rewrite
};

// A round: a run of events closed by one whose round points start non-zero. The events
// after the last closing one form a round that never closes.
struct SeriesRound {
    int first;  // index of its first event
    int count;  // events in it
    int closed; // its last event closes it
};

// The loaded series, shared by the menus and the race: filled by load_series_list
// (series_file.h) at start-up step 11, tests fill it; valid all run.
extern std::vector<Series> g_series;
// Written by start_next_event (series.cpp) when an event starts; read by the standings
// menu and the HUD's event title. Both -1 while no event is raced for points.
extern int g_active_series;   // series whose event is being raced for points, -1 none
extern int g_active_event;    // that event's index, -1 none
// Written by the series list menu (menu_series.cpp) when a series is chosen; -1 until
// then. Read by the standings menu.
extern int g_selected_series; // the series the standings menu shows

// What the series starts races through; the shell fills it, tests with fakes.
struct SeriesHooks {
    // Leaves a server, when connected, before a local race.
    void (*leave_server)();
    // Resets the session on track (index into the track list) with the 160 lineup codes, a
    // time limit in ticks, the laps and the robot skill; 1 when the session started.
    int (*reset_event)(const int *lineup, int track, int time_limit, int laps, int skill);
};
// Filled by the shell's attach_menu_hooks (start-up step 20); tests fill fakes. An empty
// reset_event starts no event; an empty leave_server leaves none.
extern SeriesHooks g_series_hooks;

// Participants of a well-formed series (N + 1), or 0 when its rider count or plates are
// out of range.
int series_participants(const Series &s);
// The grid slots taken in order from the last of the previous event to its winner, for N
// robots; returns how many (15 below 15 robots, else 40).
int series_grid_order(int rider_count, int order[SERIES_GRID_LARGE]);
// The lineup of the next event (the one after the completed ones): 1 when built. 0 when
// every event is complete (why is empty) or the series cannot be gridded (why says so:
// more participants than its grid table holds, or a malformed rider list).
int series_event_lineup(const Series &s, int lineup[SERIES_SLOTS], char *why, int why_size);
// Fills the round ranking of every completed round-closing event from the moto points.
void series_compute_round_rankings(Series *s);
// Each participant's championship points over the completed rounds.
void series_championship_points(const Series &s, int totals[SERIES_SLOTS]);
// Participants by championship points, most first; ties by the latest completed round's
// position, then participant order. Returns the participant count.
int series_standings_order(const Series &s, int order[SERIES_SLOTS]);
// The series' rounds in event order.
std::vector<SeriesRound> series_rounds(const Series &s);
// The standings cell of a participant for a round: "25 (1-3)", "- (4-)" or "-".
void series_round_cell(const Series &s, const SeriesRound &r, int participant, char *out, int size);
// Forgets every result: completed 0.
void reset_series(Series *s);
// Starts the next event of series index: the running event's result is entered first, the
// lineup is built and the session reset through g_series_hooks. With enter set the event
// becomes the active one (its result will count); without, it is practice. 1 when the race
// started; 0 with nothing to start (why empty) or a refusal (why says why).
int start_next_event(int series, int enter, char *why, int why_size);
