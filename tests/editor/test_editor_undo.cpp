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
        u_.dirty = 1;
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
        ASSERT_EQ(ground_undo_back(&u_, t_), 1) << k;
        EXPECT_EQ(t_->heights[5], (float)k);
        EXPECT_EQ(u_.base[5], (float)k);
        EXPECT_EQ(t_->shading[0], k);
    }
    EXPECT_EQ(ground_undo_back(&u_, t_), 0);
    EXPECT_EQ(t_->heights[5], 1.0f);
    // A new edit after stepping back starts a new branch of the ring.
    edit(20);
    EXPECT_EQ(ground_undo_back(&u_, t_), 1);
    EXPECT_EQ(t_->heights[5], 1.0f);
}

TEST_F(GroundUndoTest, OneSnapshotHasNothingToGoBackTo) {
    EXPECT_EQ(ground_undo_back(&u_, t_), 0);
    edit(3);
    EXPECT_EQ(ground_undo_back(&u_, t_), 1);
    EXPECT_EQ(t_->heights[0], 0.0f);
}

} // namespace
