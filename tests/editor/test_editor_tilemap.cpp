// Tilemap Edit: a painted cell, its neighbours turned into the transitions that fit, alt
// variants drawn at random, the map's edge and write protection.
#include "editor/editor_brush.h"
#include "editor/editor_tilemap.h"
#include "track/terrain.h"
#include "track_fixture.h"

#include <string>

namespace {

int g_draw = 0;
int drawn() {
    return g_draw;
}

class TilemapEdit : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        terrain_fill(t_, 5, 1.0f, [](int, int) { return 0.0f; }); // 33 samples, 16 x 16 tiles
        // grass, loam, another grass, and the 14 grass-to-loam transitions.
        std::vector<std::string> names = {"grass", "loam", "grass-alt1"};
        for (int m = 1; m < 15; m++) {
            std::string bits;
            for (int b = 3; b >= 0; b--) bits += (m >> b & 1) ? '1' : '0';
            names.push_back("grass-loam-" + bits);
        }
        names.push_back("sand"); // no transitions to anything
        for (size_t k = 0; k < names.size(); k++) {
            t_->tiles[k] = t_->tiles[0];
            t_->tiles[k].name = "@ground/" + names[k] + ".png";
        }
        t_->tile_count = (int)names.size();
        tile_transition_codes(t_);
        s_ = t_->tiles_per_side;
        for (int k = 0; k < s_ * s_; k++) t_->tilemap[k] = 0;
    }
    int cell(int u, int v) const { return t_->tilemap[u + v * s_]; }
    // The transition tile whose loam corners are mask.
    int transition(int mask) const {
        for (int k = 3; k < 17; k++)
            if ((t_->tiles[k].transition & 15) == mask) return k;
        return -1;
    }
    int s_ = 0;
};

TEST_F(TilemapEdit, APaintedCellGetsTransitionsRoundIt) {
    CellRect r;
    // The centre sample of cell (5, 6) is (11, 13); a radius that reaches only it.
    tilemap_paint(t_, 11, 13, 0.5f, 1, drawn, &r);
    EXPECT_EQ(cell(5, 6), 1);
    EXPECT_EQ(cell(4, 5), transition(1));     // its +x +z corner touches the loam
    EXPECT_EQ(cell(5, 5), transition(1 + 2)); // its +z side
    EXPECT_EQ(cell(6, 5), transition(2));
    EXPECT_EQ(cell(4, 6), transition(1 + 4));
    EXPECT_EQ(cell(6, 6), transition(2 + 8));
    EXPECT_EQ(cell(4, 7), transition(4));
    EXPECT_EQ(cell(5, 7), transition(4 + 8));
    EXPECT_EQ(cell(6, 7), transition(8));
    EXPECT_EQ(cell(7, 6), 0); // two cells away
    EXPECT_EQ(t_->modified, 1);
    EXPECT_LE(r.i0, 10);
    EXPECT_GE(r.i1, 12);
    // Loam next door: the shared transition cell becomes the one with both sides loam.
    tilemap_paint(t_, 15, 13, 0.5f, 1, drawn, &r);
    EXPECT_EQ(cell(7, 6), 1);
    EXPECT_EQ(cell(6, 6), 1); // loam on both sides: all four corners, the loam tile itself
    EXPECT_EQ(cell(6, 5), transition(1 + 2));
}

TEST_F(TilemapEdit, VariantsAtRandomEdgesAndProtection) {
    CellRect r;
    for (int draw : {0, 1, 2, 3}) {
        g_draw = draw;
        tilemap_paint(t_, 21, 21, 0.5f, 0, drawn, &r);
        EXPECT_EQ(cell(10, 10), draw % 2 == 0 ? 0 : 2) << draw; // grass or grass-alt1
    }
    // The corner cell: neighbours beyond the map are skipped.
    tilemap_paint(t_, 1, 1, 0.5f, 1, drawn, &r);
    EXPECT_EQ(cell(0, 0), 1);
    EXPECT_EQ(cell(1, 1), transition(8));
    EXPECT_EQ(r.i0, 0);
    // A neighbour no tile fits (loam corners over sand) keeps its tile.
    t_->tilemap[8 + 3 * s_] = 17;
    tilemap_paint(t_, 15, 7, 0.5f, 1, drawn, &r);
    EXPECT_EQ(cell(7, 3), 1);
    EXPECT_EQ(cell(8, 3), 17);
    EXPECT_EQ(cell(6, 3), transition(1 + 4)); // its +x side touches the loam
    // A protected terrain keeps every cell.
    t_->write_protected = 1;
    std::vector<unsigned char> before(t_->tilemap, t_->tilemap + s_ * s_);
    tilemap_paint(t_, 21, 1, 3, 1, drawn, &r);
    EXPECT_EQ(std::vector<unsigned char>(t_->tilemap, t_->tilemap + s_ * s_), before);
}

} // namespace
