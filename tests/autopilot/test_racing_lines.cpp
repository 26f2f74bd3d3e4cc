// The line table's rules without bikes: segment rows, expected times, offering and
// eviction, thinning, the finish taper and the "ct03" lines files.
#include "autopilot/racing_lines.h"
#include "bike/bike.h"
#include "bike_fixture.h"
#include "data/vfile.h"
#include "track/timing_gates.h"

#include <cstdio>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// First lap: plain 0, timing-only 1, plain 1, plain 2 (F = 4, F' = 3); normal lap: plain
// 3, timing-only 4, plain 0 (N = 3, N' = 2): five rows.
TrackTiming five_row_timing() {
    TrackTiming t;
    t.checkpoint_count = 5;
    int first[] = {0, TIMING_ONLY_FLAG + 1, 1, 2};
    int normal[] = {3, TIMING_ONLY_FLAG + 4, 0};
    t.first_count = 4;
    t.normal_count = 3;
    for (int i = 0; i < 4; i++) t.first_lap[i] = first[i];
    for (int i = 0; i < 3; i++) t.normal_lap[i] = normal[i];
    t.first_real = 3;
    t.normal_real = 2;
    return t;
}

// A straight line of n points from (x0, z0) to (x1, z1) at the given speed.
std::vector<LinePoint> straight(float x0, float z0, float x1, float z1, int n, float speed = 30) {
    std::vector<LinePoint> p;
    for (int i = 0; i < n; i++) {
        float f = n > 1 ? (float)i / (n - 1) : 0;
        p.push_back(LinePoint{x0 + f * (x1 - x0), 2, z0 + f * (z1 - z0), speed, 0.1f * i});
    }
    return p;
}

void fill(LineSlot *s, const std::vector<LinePoint> &p, int rec_time2) {
    clear_slot(s);
    s->points = new LinePoint[p.size()];
    for (size_t i = 0; i < p.size(); i++) s->points[i] = p[i];
    s->count = (int)p.size();
    s->rec_time1 = rec_time2 / 2;
    s->rec_time2 = rec_time2;
}

// One row outside the table, freed at the end.
struct Row {
    LineSlot s[LINE_SLOTS];
    ~Row() {
        for (LineSlot &slot : s) clear_slot(&slot);
    }
    int filled() const {
        int n = 0;
        for (const LineSlot &slot : s) n += slot.count > 0;
        return n;
    }
};

// A full row of untested lines recorded in 1000 ticks that start next to each other.
void fill_full(Row &row) {
    for (int i = 0; i < LINE_SLOTS; i++)
        fill(&row.s[i], straight(0, 0.1f * i, 50, 0.1f * i, 4), 1000);
}

class LineTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        timing_ = five_row_timing();
        line_table_allocate(&timing_);
    }
    void TearDown() override { line_table_allocate(nullptr); }
    int row_of(int segment) {
        LineSlot *r = line_row(segment);
        return r ? (int)((r - g_lines.slots) / LINE_SLOTS) : -1;
    }
    TrackTiming timing_;
};

TEST_F(LineTableTest, SegmentsCountPlainGatesAndRowsWrapOverTheNormalLap) {
    EXPECT_EQ(g_lines.rows, 5);
    EXPECT_EQ(g_lines.first_rows, 3);
    EXPECT_EQ(g_lines.normal_rows, 2);
    // Gate indices: 0 p, 1 t, 2 p, 3 p | 4 p, 5 t, 6 p | 7 p, 8 t, 9 p | 10 ...
    struct Case {
        int gate_index, segment, row;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 2}, {4, 3, 3},  {5, 4, 4},
                 {6, 4, 4}, {7, 5, 3}, {8, 6, 4}, {9, 6, 4}, {10, 7, 3}, {13, 9, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gate_index);
        int s = segment_of_gate(&timing_, c.gate_index);
        EXPECT_EQ(s, c.segment);
        EXPECT_EQ(row_of(s), c.row);
    }
    EXPECT_EQ(line_row(-1), nullptr);
}

TEST_F(LineTableTest, NoRowsWithoutPlainEntriesInBothLists) {
    TrackTiming t = five_row_timing();
    t.normal_real = 0;
    line_table_allocate(&t);
    EXPECT_EQ(g_lines.rows, 0);
    EXPECT_EQ(line_row(0), nullptr);
    EXPECT_EQ(save_lines("nowhere", 0), 0);
}

TEST(LineScore, ExpectedTimeWithTheFailurePenalty) {
    struct Case {
        int rec_time2, tests, failures, sum_time2;
        long long expected;
    } cases[] = {
        {1000000, 0, 0, 0, 1250000}, // an empty slot: any line beats it
        {1000, 0, 0, 0, 1250},       // untested: 5/4 of the recording
        {1000, 0, 3, 0, 1890},       // untested with failures: + 5 s
        {900, 4, 4, 4000, 1320},     // failed half the time: + 2.5 s on the average
        {900, 3, 1, 3000, 1160},     // a quarter: + 160
        {900, 3, 0, 3001, 1000},     // integer average
    };
    for (const Case &c : cases) {
        LineSlot s;
        s.rec_time2 = c.rec_time2;
        s.tests = c.tests;
        s.failures = c.failures;
        s.sum_time2 = c.sum_time2;
        EXPECT_EQ(line_expected_time(&s), c.expected) << c.rec_time2 << " " << c.tests;
    }
}

TEST(OfferLine, EmptySlotDuplicateAndCanceled) {
    Row row;
    std::vector<LinePoint> a = straight(0, 0, 40, 0, 5);
    int first = offer_line(row.s, 0, a.data(), 5, 0, 500, 1100);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(row.s[0].count, 5);
    EXPECT_EQ(row.s[0].rec_time1, 500);
    EXPECT_EQ(row.s[0].rec_time2, 1100);
    EXPECT_EQ(row.s[0].best_time2, LINE_NONE);
    EXPECT_EQ(row.s[0].points[4].x, 40);
    EXPECT_NE(row.s[0].id, 0);

    // Within 1/16 ft/s and 1/16 ft of every point: the same line.
    std::vector<LinePoint> near = a;
    near[2].speed += 0.06f;
    near[3].x += 0.05f;
    EXPECT_EQ(offer_line(row.s, 0, near.data(), 5, 0, 400, 900), OFFER_DUPLICATE);
    // One point a little farther off makes it new, and it goes to the next empty slot.
    near[3].x += 0.03f;
    int second = offer_line(row.s, 0, near.data(), 5, 0, 400, 900);
    EXPECT_EQ(second, 1);
    EXPECT_NE(row.s[1].id, row.s[0].id);
    // The same points with one fewer are not a duplicate either.
    EXPECT_EQ(offer_line(row.s, 0, a.data(), 4, 0, 400, 900), 2);

    EXPECT_EQ(offer_line(row.s, 0, a.data(), 0, 0, 400, 900), OFFER_CANCELED);
    std::vector<LinePoint> c = straight(0, 9, 40, 9, 5);
    EXPECT_EQ(offer_line(row.s, 0, c.data(), 5, 1, 400, 900), OFFER_CANCELED);
    EXPECT_EQ(row.filled(), 3);
}

TEST(OfferLine, FullRowReplacesOnlyWhenTheNewLineIsFastEnough) {
    Row row;
    fill_full(row);
    row.s[7].rec_time2 = 1100; // the slowest: expected 1375
    std::vector<LinePoint> p = straight(0, 20, 50, 20, 4);
    // 5/4 x 1101 = 1376 > 1375: too slow.
    EXPECT_EQ(offer_line(row.s, 3, p.data(), 4, 0, 500, 1101), OFFER_TOO_SLOW);
    EXPECT_EQ(row.s[7].rec_time2, 1100);
    // 5/4 x 1100 = 1375: replaces the slowest, with fresh statistics.
    row.s[7].failures = 2;
    row.s[7].rec_time2 = 1100 - 512; // untested with failures: 735 + 640 = 1375
    int old_id = row.s[7].id;
    EXPECT_EQ(offer_line(row.s, 3, p.data(), 4, 0, 500, 1100), 7);
    EXPECT_EQ(row.s[7].rec_time2, 1100);
    EXPECT_EQ(row.s[7].failures, 0);
    EXPECT_EQ(row.s[7].points[0].z, 20);
    EXPECT_NE(row.s[7].id, old_id);
    EXPECT_EQ(row.filled(), LINE_SLOTS);
}

TEST(EvictionCandidate, UnusualStartsAreKeptLonger) {
    Row row;
    fill_full(row);
    // Slot 5 has the highest score but starts alone: 1500 x 3/4 = 1125 < 1250.
    fill(&row.s[5], straight(100, 100, 150, 100, 4), 1200);
    EXPECT_EQ(eviction_candidate(row.s), 0); // the first of the equal 1250s
    row.s[9].rec_time2 = 1100;               // 1375, among the others
    EXPECT_EQ(eviction_candidate(row.s), 9);
    // Moved next to the others it is the worst again.
    fill(&row.s[5], straight(0, 0.55f, 50, 0.5f, 4), 1200);
    EXPECT_EQ(eviction_candidate(row.s), 5);
}

TEST(EvictionCandidate, GoodLinesAreSafeUntil23OfThem) {
    for (int good : {22, 23}) {
        SCOPED_TRACE(good);
        Row row;
        fill_full(row);
        // Slots 0 .. good - 1 have more tests than failures; slot 0 is by far the slowest.
        for (int i = 0; i < good; i++) {
            row.s[i].tests = 2;
            row.s[i].failures = 1;
            row.s[i].sum_time2 = 2 * 1000;
        }
        row.s[0].sum_time2 = 2 * 5000;
        // A bad line (failures = tests) is not good.
        row.s[30].tests = 1;
        row.s[30].failures = 1;
        row.s[30].sum_time2 = 1200; // 1200 + 320 = 1520
        EXPECT_EQ(eviction_candidate(row.s), good == 22 ? 30 : 0);
    }
}

TEST_F(LineTableTest, ThinningRemovesTheMostCrossingLineAndAnEvictionCandidate) {
    LineSlot *row0 = line_row(0);
    // 44 parallel lines z = i and one diagonal crossing 43 of them.
    for (int i = 0; i < 44; i++) fill(&row0[i], straight(0, (float)i, 10, (float)i, 6), 1000);
    fill(&row0[44], straight(0, 0, 10, 44, 6), 900);
    row0[10].rec_time2 = 2000;
    EXPECT_EQ(line_crossings(row0, 44), 43);
    EXPECT_EQ(line_crossings(row0, 5), 1);
    EXPECT_EQ(line_crossings(row0, 0), 0); // touching at an end point is no crossing
    // Row 3 (normal lap) is as full but is not thinned.
    LineSlot *row3 = line_row(3);
    for (int i = 0; i < LINE_SLOTS; i++)
        fill(&row3[i], straight(0, (float)i, 10, (float)i, 3), 1000);
    thin_lines();
    int filled = 0;
    for (int i = 0; i < LINE_SLOTS; i++) filled += row0[i].count > 0;
    EXPECT_EQ(filled, 43);
    EXPECT_EQ(row0[44].count, 0);
    EXPECT_EQ(row0[10].count, 0);
    int filled3 = 0;
    for (int i = 0; i < LINE_SLOTS; i++) filled3 += row3[i].count > 0;
    EXPECT_EQ(filled3, LINE_SLOTS);
}

TEST_F(LineTableTest, ThinningTiesGoToTheSlowerLine) {
    LineSlot *row = line_row(1);
    for (int i = 0; i < 43; i++) fill(&row[i], straight(0, (float)i, 10, (float)i, 4), 1000);
    row[7].rec_time2 = 1100;
    // Two lines that only cross each other: A untested 1500, B tested at 1400 on average.
    fill(&row[44], straight(20, 0, 30, 5, 4), 1500);
    fill(&row[43], straight(20, 5, 30, 0, 4), 1000);
    row[43].tests = 2;
    row[43].sum_time2 = 2800;
    EXPECT_EQ(line_crossings(row, 43), 1);
    thin_lines();
    EXPECT_EQ(row[44].count, 0); // the tie went to the slower A, though B comes first
    EXPECT_GT(row[43].count, 0); // B is good (and fewer than 23 are)
    EXPECT_EQ(row[7].count, 0);  // then the eviction candidate
}

TEST(FinishTaper, SpeedsAheadFallToAQuarter) {
    Bike b;
    for (int i = 0; i < 9; i++) b.line_path.push_back(LinePoint{(float)i, 0, 0, 40, 0});
    b.line_path[7].speed = -40; // airborne stays airborne
    b.look_ahead = 5;
    finish_taper(&b);
    const float expect[9] = {40, 40, 40, 40, 40, 40, 32.5f, -25, 17.5f};
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(b.line_path[(size_t)i].speed, expect[i]) << i;
    b.look_ahead = 9; // nothing ahead: nothing changes
    finish_taper(&b);
    EXPECT_FLOAT_EQ(b.line_path[8].speed, 17.5f);
}

// ---- the lines files ----

class LinesFile : public LineTableTest {
  protected:
    void SetUp() override {
        point_data_folders();
        LineTableTest::SetUp();
    }
    // The home copy's path of a file below the home folder.
    std::string home(const std::string &name) { return std::string(search_folder(0)) + name; }
    std::string read(const std::string &name) {
        std::string out;
        FILE *f = fopen(home(name).c_str(), "rb");
        if (!f) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        fclose(f);
        return out;
    }
    void write(const std::string &name, const std::string &text) {
        std::string dir = home("lt");
        mkdir_p(dir);
        FILE *f = fopen(home(name).c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    static void mkdir_p(const std::string &dir) {
        for (size_t i = 1; i <= dir.size(); i++)
            if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0777);
    }
    int filled(int row) {
        int n = 0;
        for (int i = 0; i < LINE_SLOTS; i++) n += g_lines.slots[row * LINE_SLOTS + i].count > 0;
        return n;
    }
};

TEST_F(LinesFile, SaveLoadSaveIsByteIdentical) {
    LineSlot *r0 = line_row(0), *r4 = line_row(4);
    fill(&r0[0], straight(1.5f, -2.25f, 30, 7, 3, 31.5f), 1234);
    fill(&r0[3], straight(-4, 8, 12, 9, 2, -18.75f), 987);
    r0[3].tests = 4;
    r0[3].best_time1 = 400;
    r0[3].best_time2 = 950;
    r0[3].sum_time1 = 1700;
    r0[3].sum_time2 = 3900;
    r0[3].failures = 1;
    r0[3].last_picked = 5000;
    fill(&r4[44], straight(100, 100, 110, 90, 4, 22), 700);
    int ids[3] = {r0[0].id, r0[3].id, r4[44].id};

    ASSERT_EQ(save_lines("lt", 1), 1);
    std::string first = read("lt/lines_amateur");
    EXPECT_EQ(first.compare(0, 9, "ct03 5\n2\n"), 0) << first;
    EXPECT_NE(first.find("2 493 987 4 400 950 1700 3900 1\n[-4.000000 2.000000 8.000000] "
                         "-18.750000 0.000000\n"),
              std::string::npos)
        << first;

    ASSERT_EQ(load_lines("lt", 1), 1);
    EXPECT_EQ(filled(0), 2);
    EXPECT_EQ(filled(4), 1);
    EXPECT_EQ(r0[1].tests, 4); // packed in file order
    EXPECT_EQ(r0[1].last_picked, LineSlot().last_picked);
    EXPECT_EQ(r4[0].count, 4);
    for (const LineSlot *s : {&r0[0], &r0[1], &r4[0]})
        for (int id : ids) EXPECT_NE(s->id, id);
    EXPECT_NE(r0[0].id, r0[1].id);

    ASSERT_EQ(save_lines("lt", 2), 1);
    EXPECT_EQ(read("lt/lines_expert"), first);
}

TEST_F(LinesFile, MissingOrUnknownFilesLoadNothing) {
    fill(&line_row(2)[0], straight(0, 0, 1, 1, 2), 100);
    EXPECT_EQ(load_lines("lt-none", 0), 0);
    EXPECT_EQ(filled(2), 0); // loading starts from an empty table
    EXPECT_EQ(load_lines("lt", 3), 0);
    EXPECT_EQ(save_lines("lt", -1), 0);
}

TEST_F(LinesFile, BadCountsAreRefusedAndLoadingStopsAtTheFirstBadValue) {
    const std::string slot_a = "2 10 20 1 5 6 7 8 0\n[1 2 3] 4 5\n[6 7 8] 9 10\n";
    const std::string slot_b = "1 10 20 0 1000000 1000000 0 0 2\n[1 1 1] 1 1\n";
    struct Case {
        const char *name;
        std::string text;
        int ok;
        int row0, row1; // lines kept in rows 0 and 1
    } cases[] = {
        {"valid", "ct03 5\n1\n" + slot_a + "1\n" + slot_b + "0\n0\n0\n", 1, 1, 1},
        {"row count", "ct03 4\n1\n" + slot_a + "0\n0\n0\n", 0, 0, 0},
        {"magic", "ct02 5\n1\n" + slot_a + "0\n0\n0\n0\n", 0, 0, 0},
        {"46 slots", "ct03 5\n46\n" + slot_a, 0, 0, 0},
        {"negative slots", "ct03 5\n1\n" + slot_a + "-1\n" + slot_b, 0, 1, 0},
        {"negative count", "ct03 5\n2\n" + slot_a + "-1 10 20 0 0 0 0 0 0\n", 0, 1, 0},
        {"no points", "ct03 5\n2\n" + slot_a + "0 10 20 0 0 0 0 0 0\n", 0, 1, 0},
        {"huge count", "ct03 5\n1\n999999999 1 1 0 0 0 0 0 0\n[1 1 1] 1 1\n", 0, 0, 0},
        {"negative tests", "ct03 5\n1\n" + slot_a + "1\n1 1 1 -3 0 0 0 0 0\n[1 1 1] 1 1\n", 0, 1,
         0},
        {"negative failures", "ct03 5\n1\n" + slot_a + "1\n1 1 1 0 0 0 0 0 -1\n[1 1 1] 1 1\n", 0, 1,
         0},
        {"bad point", "ct03 5\n1\n" + slot_a + "1\n2 1 1 0 0 0 0 0 0\n[1 1 1] 1 1\n[1 x 1] 1 1\n",
         0, 1, 0},
        {"short file", "ct03 5\n1\n" + slot_a + "1\n" + slot_b.substr(0, 30), 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write("lt/lines_novice", c.text);
        EXPECT_EQ(load_lines("lt", 0), c.ok);
        EXPECT_EQ(filled(0), c.row0);
        EXPECT_EQ(filled(1), c.row1);
        EXPECT_EQ(filled(2) + filled(3) + filled(4), 0);
        if (c.row0) {
            const LineSlot &s = line_row(0)[0];
            EXPECT_EQ(s.count, 2);
            EXPECT_EQ(s.sum_time2, 8);
            EXPECT_FLOAT_EQ(s.points[1].lean, 10);
        }
    }
}

TEST_F(LinesFile, StoreSavesOnlyWhenLearningAndNeverAnEmptiedTable) {
    read_racing_lines("lt-store", 0); // no file yet: an empty table for that folder
    fill(&line_row(1)[0], straight(0, 0, 5, 5, 3), 300);
    g_learn_lines = 0;
    store_racing_lines(0);
    EXPECT_EQ(read("lt-store/lines_novice"), "");
    EXPECT_EQ(filled(1), 0);

    read_racing_lines("lt-store", 0);
    fill(&line_row(1)[0], straight(0, 0, 5, 5, 3), 300);
    store_racing_lines(1);
    std::string saved = read("lt-store/lines_novice");
    EXPECT_EQ(saved.compare(0, 11, "ct03 5\n0\n1\n"), 0) << saved;
    // The table was emptied by that store: a second store must not overwrite the file.
    store_racing_lines(1);
    EXPECT_EQ(read("lt-store/lines_novice"), saved);

    read_racing_lines("lt-store", 0);
    EXPECT_EQ(filled(1), 1);
    line_row(1)[0].last_picked = 77;
    clear_racing_line_state();
    EXPECT_EQ(line_row(1)[0].last_picked, LineSlot().last_picked);
}

} // namespace
