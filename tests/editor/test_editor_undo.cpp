// The ground undo ring: snapshots only when dirty, seven steps back from eight, the base copy
// and shading restored with the heights.
#include "editor/editor_undo.h"
#include "track/terrain.h"
#include "track_fixture.h"

namespace {

class GroundUndoTest : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        terrain_fill(t_, 5, 1.0f, [](int, int) { return 0.0f; });
        ground_undo_attach(&u_, t_);
    }
    // Marks edit k: every height k, the first shading byte k.
    void edit(int k) {
        int n = t_->samples_per_side;
        for (int s = 0; s < n * n; s++) t_->heights[s] = (float)k;
        t_->shading[0] = (uint8_t)k;
        ground_undo_note(&u_, t_, CellRect{0, 0, n - 1, n - 1});
    }
    GroundUndo u_;
};

TEST_F(GroundUndoTest, SevenStepsBackFromEightSnapshots) {
    EXPECT_EQ(u_.count, 1);
    EXPECT_EQ(ground_undo_snapshot(&u_, t_), 0); // clean: nothing taken
    for (int k = 1; k <= 7; k++) {
        edit(k);
        EXPECT_EQ(ground_undo_snapshot(&u_, t_), 1);
        EXPECT_EQ(u_.base[0], (float)k);
    }
    EXPECT_EQ(u_.count, 8);
    // The eighth edit is still dirty: undo snapshots it first, pushing out the first.
    edit(8);
    for (int k = 7; k >= 1; k--) {
        ASSERT_EQ(ground_undo_back(&u_, t_, nullptr), 1) << k;
        EXPECT_EQ(t_->heights[5], (float)k);
        EXPECT_EQ(u_.base[5], (float)k);
        EXPECT_EQ(t_->shading[0], k);
    }
    EXPECT_EQ(ground_undo_back(&u_, t_, nullptr), 0);
    EXPECT_EQ(t_->heights[5], 1.0f);
    // A new edit after stepping back starts a new branch of the ring.
    edit(20);
    EXPECT_EQ(ground_undo_back(&u_, t_, nullptr), 1);
    EXPECT_EQ(t_->heights[5], 1.0f);
}

TEST_F(GroundUndoTest, OneSnapshotHasNothingToGoBackTo) {
    EXPECT_EQ(ground_undo_back(&u_, t_, nullptr), 0);
    edit(3);
    EXPECT_EQ(ground_undo_back(&u_, t_, nullptr), 1);
    EXPECT_EQ(t_->heights[0], 0.0f);
}

TEST_F(GroundUndoTest, AStepKeepsOnlyTheRectangleItChanged) {
    int n = t_->samples_per_side;
    std::vector<uint8_t> shading(t_->shading, t_->shading + 3 * n * n);
    // Two strokes: one in a corner, one wider and overlapping, noted as brushes note them.
    t_->heights[1 + 1 * n] = 5, t_->shading[3 * (1 + 1 * n)] = 99;
    ground_undo_note(&u_, t_, CellRect{0, 0, 2, 2});
    ground_undo_snapshot(&u_, t_);
    for (int j = 2; j <= 4; j++)
        for (int i = 1; i <= 6; i++) t_->heights[i + j * n] = 7;
    ground_undo_note(&u_, t_, CellRect{1, 2, 6, 4});
    ground_undo_note(&u_, t_, CellRect{-3, 3, 2, 99}); // clamped into the grid
    ground_undo_snapshot(&u_, t_);
    const UndoStep &last = u_.steps[(u_.write_slot + UNDO_LEVELS - 1) % UNDO_LEVELS];
    EXPECT_EQ(last.heights.size(), (size_t)(7 * (n - 2)));
    EXPECT_EQ(last.shading.size(), 3 * last.heights.size());
    CellRect back;
    ASSERT_EQ(ground_undo_back(&u_, t_, &back), 1);
    EXPECT_EQ(back.i0, 0);
    EXPECT_EQ(back.j0, 2);
    EXPECT_EQ(back.i1, 6);
    EXPECT_EQ(back.j1, n - 1);
    EXPECT_EQ(t_->heights[1 + 1 * n], 5.0f);
    EXPECT_EQ(t_->heights[3 + 3 * n], 0.0f);
    ASSERT_EQ(ground_undo_back(&u_, t_, &back), 1);
    for (int s = 0; s < n * n; s++) ASSERT_EQ(t_->heights[s], 0.0f) << s;
    EXPECT_EQ(std::vector<uint8_t>(t_->shading, t_->shading + 3 * n * n), shading);
    EXPECT_EQ(u_.base, std::vector<float>(t_->heights, t_->heights + n * n));
}

} // namespace
