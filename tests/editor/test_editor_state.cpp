// The editor's frame on a small track in memory: keys and their bounds, a held Raise that
// does not pile up, undo of the first stroke, objects following the ground, the gate handle
// that cannot collapse, the billboard trail's spacing, "z", and the panel's layout.
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_objects.h"
#include "track_fixture.h"

#include <cmath>
#include <memory>

namespace {

const EditorKeys kKeys = {1001, 1002, 1003, 1004, 2001, 2002};

class EditorFrame : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        track_ = std::make_unique<Track>();
        // 129 samples a side, 1 ft apart, flat at 2 ft.
        terrain_fill(&track_->terrain, 6, 1.0f, [](int, int) { return 2.0f; });
        editor_state_attach(&ed_, track_.get(), 7);
        ed_.width = 400, ed_.height = 400;
        ed_.number[CONTROL_ZOOM] = 0; // the whole ground across the window: 128 ft in 400 px
    }
    void TearDown() override {
        editor_state_release(&ed_);
        track_objects_release(&track_->objects);
        terrain_release(&track_->terrain);
        track_.reset();
        TrackTest::TearDown();
    }
    // The pointer over world (x, z).
    void point_at(float x, float z) {
        float k = editor_units_per_pixel(&ed_);
        editor_pointer(&ed_, (int)std::lround((x - ed_.cx) / k + ed_.width * 0.5f),
                       (int)std::lround((z - ed_.cz) / k + ed_.height * 0.5f));
    }
    void hold(int ticks) {
        editor_state_key(&ed_, kKeys.cursor_left, 1, kKeys);
        for (int k = 0; k < ticks; k++) editor_state_tick(&ed_);
        editor_state_key(&ed_, kKeys.cursor_left, 0, kKeys);
    }
    float height(int i, int j) const {
        const Terrain &t = track_->terrain;
        return t.heights[i + j * t.samples_per_side];
    }
    int key(uint32_t code) { return editor_state_key(&ed_, code, 1, kKeys); }
    std::unique_ptr<Track> track_;
    Editor ed_;
};

TEST_F(EditorFrame, KeysMoveTheViewAndStayWithinTheirBounds) {
    float span = 128; // zoom 0: the ground's extent
    float cx = ed_.cx, cz = ed_.cz;
    EXPECT_EQ(key(kKeys.right), 1);
    EXPECT_FLOAT_EQ(ed_.cx, cx + span * 0.25f);
    key(kKeys.up);
    EXPECT_FLOAT_EQ(ed_.cz, cz - span * 0.25f);
    for (int k = 0; k < 30; k++) key('=');
    EXPECT_EQ(ed_.number[CONTROL_ZOOM], 8);
    for (int k = 0; k < 30; k++) key('-');
    EXPECT_EQ(ed_.number[CONTROL_ZOOM], -3);
    for (int k = 0; k < 50; k++) key(']');
    EXPECT_EQ(ed_.number[CONTROL_STRENGTH], 5);
    key('3');
    EXPECT_EQ(ed_.tool, TOOL_GRADIENT_LINEAR_PAINT);
    key('9');
    EXPECT_EQ(ed_.tool, TOOL_TIMING_GATE);
    EXPECT_EQ(ed_.status, "Pressed 0x39 ('9')");
    key(0x7f);
    EXPECT_EQ(ed_.status, "Pressed 0x7f");
    // Tab and Esc stay with the main loop; so do keys that are not characters.
    EXPECT_EQ(key('\t'), 0);
    EXPECT_EQ(key(27), 0);
    EXPECT_EQ(key(5000), 0);
    // The Tile slider stops at the last tile of the table.
    ed_.number[CONTROL_TILE] = 200;
    editor_control_changed(&ed_, CONTROL_TILE);
    EXPECT_EQ(ed_.number[CONTROL_TILE], track_->terrain.tile_count - 1);
}

TEST_F(EditorFrame, AHeldRaiseRisesOnceAndUndoesToTheStart) {
    point_at(64, 64);
    ed_.number[CONTROL_RADIUS] = 40; // about 13 ft
    hold(128);                       // a second: four applications
    EXPECT_FLOAT_EQ(height(64, 64), 10.0f); // 2 + S = 2 + 2^3
    EXPECT_EQ(ed_.status, "Update needed!");
    EXPECT_GE(track_->terrain.max_height, 10.0f);
    // The first stroke can be undone (the ring starts with the ground as loaded).
    key(8);
    EXPECT_EQ(ed_.status, "Undo!");
    EXPECT_FLOAT_EQ(height(64, 64), 2.0f);
    key(8);
    EXPECT_EQ(ed_.status, "No more undo levels!");
    // A second stroke measures from the undone ground, not from the stroke before.
    hold(1);
    EXPECT_FLOAT_EQ(height(64, 64), 10.0f);
}

TEST_F(EditorFrame, ObjectsFollowTheGroundUnderAStrokeAndItsUndo) {
    TrackObjects *o = &track_->objects;
    Terrain *t = &track_->terrain;
    int near_statue = statue_add(o, t, 64, 0, 64, 0, nullptr, nullptr, nullptr);
    int far_statue = statue_add(o, t, 10, 0, 10, 0, nullptr, nullptr, nullptr);
    int board = billboard_add(o, t, 65, 1, 64, 2, 1, nullptr);
    point_at(64, 64);
    ed_.number[CONTROL_RADIUS] = 40;
    hold(1);
    EXPECT_FLOAT_EQ(o->statues[(size_t)near_statue].y, terrain_height(t, 64, 64));
    EXPECT_FLOAT_EQ(o->statues[(size_t)far_statue].y, 2.0f);
    EXPECT_FLOAT_EQ(o->billboards[(size_t)board].y, terrain_height(t, 65, 64) + 1);
    key(8);
    EXPECT_FLOAT_EQ(o->statues[(size_t)near_statue].y, 2.0f);
    EXPECT_FLOAT_EQ(o->billboards[(size_t)board].y, 3.0f);
}

TEST_F(EditorFrame, AGateHandleDraggedOntoItsGateKeepsItsRadius) {
    TrackTiming &tm = track_->timing;
    tm.checkpoint_count = 1;
    tm.checkpoint[0] = Checkpoint{{60, 0, 60}, {1, 0, 0}, 10};
    key('9');
    point_at(70, 60); // the handle
    editor_state_key(&ed_, kKeys.cursor_left, 1, kKeys);
    EXPECT_EQ(ed_.picks.drag, 2);
    point_at(60, 75);
    editor_state_tick(&ed_);
    EXPECT_NEAR(tm.checkpoint[0].radius, 15, 0.5f);
    point_at(60.1f, 60.1f); // onto the gate: radius 0 would end every lap there
    editor_state_tick(&ed_);
    editor_state_key(&ed_, kKeys.cursor_left, 0, kKeys);
    EXPECT_NEAR(tm.checkpoint[0].radius, 15, 0.5f);
    EXPECT_GT(tm.checkpoint[0].dir[2], 0);
    // "z" puts the gate back where the drag found it.
    key('z');
    EXPECT_FLOAT_EQ(tm.checkpoint[0].radius, 10);
    EXPECT_FLOAT_EQ(tm.checkpoint[0].dir[0], 1);
}

TEST_F(EditorFrame, ZUndoesObjectChangesEightDeep) {
    TrackObjects *o = &track_->objects;
    statue_add(o, &track_->terrain, 30, 0, 30, 0, nullptr, nullptr, nullptr);
    editor_select_tool(&ed_, TOOL_STATUES);
    point_at(30, 30);
    hold(0); // selects it
    ASSERT_EQ(ed_.picks.statue, 0);
    for (int k = 0; k < 10; k++) {
        point_at(40 + 2.0f * k, 50);
        key('d');
    }
    EXPECT_EQ(o->statues.size(), 11u);
    // A press that changes nothing leaves no step.
    point_at(100, 100);
    hold(3);
    for (int k = 0; k < 8; k++) {
        key('z');
        EXPECT_EQ(ed_.status, "Undo!");
    }
    EXPECT_EQ(o->statues.size(), 3u);
    key('z');
    EXPECT_EQ(ed_.status, "No more undo levels!");
    // Gradients too: New, then z.
    editor_button(&ed_, CONTROL_NEW_GRADIENT);
    EXPECT_EQ(ed_.gradients.size(), 1u);
    key('z');
    EXPECT_TRUE(ed_.gradients.empty());
    EXPECT_EQ(ed_.gradient, -1);
}

TEST_F(EditorFrame, BillboardTrailIsSpacedAtLeastThePickRadius) {
    TrackObjects *o = &track_->objects;
    track_->first_file_billboard = (int)o->billboards.size();
    billboard_add(o, &track_->terrain, 20, 0, 20, 0.1f, 1, nullptr);
    editor_select_tool(&ed_, TOOL_BILLBOARDS);
    ed_.number[CONTROL_BILLBOARD_SPACING] = 0.25; // 0.025 ft: far below the pick radius
    float r = editor_pick_distance(&ed_) * 0.5f;
    point_at(20, 20);
    editor_state_key(&ed_, kKeys.cursor_left, 1, kKeys); // selects it
    editor_state_key(&ed_, kKeys.cursor_left, 0, kKeys);
    point_at(40, 20);
    editor_state_key(&ed_, kKeys.cursor_left, 1, kKeys); // a copy here
    for (int k = 0; k <= 40; k++) {
        point_at(40 + 0.25f * k, 20);
        editor_state_tick(&ed_);
    }
    editor_state_key(&ed_, kKeys.cursor_left, 0, kKeys);
    size_t n = o->billboards.size();
    ASSERT_GE(n, 3u);
    EXPECT_LE(n, 2 + (size_t)(10 / r) + 1);
    for (size_t a = 1; a < n; a++)
        for (size_t b = a + 1; b < n; b++)
            EXPECT_GE(std::hypot(o->billboards[a].x - o->billboards[b].x,
                                 o->billboards[a].z - o->billboards[b].z),
                      r * 0.999f);
}

TEST(EditorPanel, LayoutShowsTheToolsItemsInOrderWithoutOverlaps) {
    struct Case {
        int tool;
        std::vector<int> extra; // controls after Radius
        int info_rows;
    } cases[] = {
        {TOOL_RAISE, {}, 0},
        {TOOL_BILLBOARDS, {CONTROL_BILLBOARD_SPACING, CONTROL_HEIGHT}, 1},
        {TOOL_GRADIENT_PLACEMENT, {CONTROL_NEW_GRADIENT, CONTROL_COPY_GRADIENT}, 1},
        {TOOL_GRADIENT_EDIT,
         {CONTROL_SEGMENT_TYPE, CONTROL_GRANULARITY, CONTROL_SET_FROM_TERRAIN, CONTROL_FLATTEN},
         2},
        {TOOL_TILEMAP_EDIT, {CONTROL_TILE}, 0},
        {TOOL_DECALS, {CONTROL_DECAL_SPACING, CONTROL_ORIENTATION, CONTROL_HIDE_DIFFERENT}, 0},
    };
    for (const Case &c : cases) {
        for (int height : {480, 768, 1200}) {
            std::vector<PanelRow> rows = editor_panel_layout(height * 4 / 3, height, c.tool);
            std::vector<int> controls;
            int info = 0;
            for (const PanelRow &r : rows) {
                if (r.kind == ROW_CONTROL) controls.push_back(r.control);
                info += r.kind == ROW_TOOL_INFO;
            }
            ASSERT_GE(controls.size(), 22u) << c.tool;
            for (int k = 0; k < 22; k++) EXPECT_EQ(controls[(size_t)k], k);
            EXPECT_EQ(std::vector<int>(controls.begin() + 22, controls.end()), c.extra) << c.tool;
            EXPECT_EQ(info, c.info_rows) << c.tool;
            EXPECT_EQ(rows.back().kind, ROW_STATUS);
            for (size_t k = 1; k < rows.size(); k++) EXPECT_GE(rows[k].top, rows[k - 1].bottom);
            EXPECT_LE(rows.back().bottom, height) << c.tool << " at " << height;
            // A pixel inside a row finds it; the gap between rows finds none.
            const PanelRow &save = rows[CONTROL_SAVE];
            EXPECT_EQ(editor_panel_row_at(rows, (save.left + save.right) / 2, (save.top + save.bottom) / 2),
                      CONTROL_SAVE);
            EXPECT_EQ(editor_panel_row_at(rows, save.right + 5, (save.top + save.bottom) / 2), -1);
            EXPECT_FALSE(editor_panel_covers(rows, height, height / 2));
        }
    }
}

} // namespace
