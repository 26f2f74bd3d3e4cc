// The track editor's object tools for timing gates, billboards, statues and decals: what
// a press, a held button and the tool keys do to the loaded track's lists.
#pragma once

struct Terrain;
struct Track;

// The tools' selections and drag state; -1 for none.
struct ObjectPicks {
    int gate = -1;      // selected timing gate
    int billboard = -1; // selected billboard
    int placed = -1;    // the billboard placed last (painting spaces from it)
    int statue = -1;    // selected statue
    int drag = 0;       // 0 nothing grabbed, 1 a centre, 2 a turning handle
};

// Timing Gate. Press: the first gate whose position, else whose handle (position + direction
// x radius), lies within r is selected, drag 1 or 2; else none. Drag: state 1 moves the gate
// to the pointer at height 0, state 2 points it at the pointer with that distance as its
// radius. A write-protected ground keeps its gates.
void gate_press(Track *track, ObjectPicks *picks, float x, float z, float r);
// A handle dragged within r of its gate leaves the gate as it is: radius 0 would make a gate
// no rider can pass.
void gate_drag(Track *track, const ObjectPicks &picks, float x, float z, float r);

// Billboards. Press: the next billboard after the selected one (wrapping) with its base
// within r is selected and *height takes its offset; with none there, a copy of the selected
// one is placed at the pointer. Drag: another copy at the pointer once it is spacing x its
// width from the last placed one and from every billboard. Delete: the next billboard within
// r, never one of the loader's own (below the first file billboard). Set height: the
// selected billboard's offset, its base lifted to the ground plus it.
void billboard_press(Track *track, ObjectPicks *picks, float x, float z, float r, float *height);
// The trail's spacing is at least r: closer, billboards would pile up on one spot.
void billboard_drag(Track *track, ObjectPicks *picks, float x, float z, float spacing, float r);
void billboard_delete(Track *track, ObjectPicks *picks, float x, float z, float r);
void billboard_set_height(Track *track, const ObjectPicks &picks, float height);

// Statues. Press: the first statue with its centre, else its turning handle (4u before it
// along its heading; u = 2r), within r, drag 1 or 2. Drag: state 1 moves it to the pointer
// on the ground; state 2 turns it to face away from the pointer (a camera-facing statue does
// not turn; one kept upright stays so). Delete: the first file statue within r. Copy ("d"):
// the selected statue again at the pointer. None of these on a write-protected ground.
void statue_press(Track *track, ObjectPicks *picks, float x, float z, float r);
void statue_drag(Track *track, const ObjectPicks &picks, float x, float z);
void statue_delete(Track *track, ObjectPicks *picks, float x, float z, float r);
void statue_copy(Track *track, const ObjectPicks &picks, float x, float z);

// Decals. How a new decal turns: as the one it copies, at random, along the drag from the
// copied one ("Flow"), from its back ("Flow2"), or down the slope ("Uphill").
enum DecalOrientation { DECAL_COPY, DECAL_RANDOM, DECAL_FLOW, DECAL_FLOW2, DECAL_UPHILL };

struct DecalOptions {
    float spacing = 0.75f;        // sizes between painted decals
    int orientation = DECAL_FLOW; // DecalOrientation
    int hide_different = 0;       // only decals showing the selected one's picture count
};

// Press: the first decal counted (see hide_different) with its centre, else its turning
// handle, within r is selected, drag 1 or 2; else drag 0 and a copy of the selected decal
// is added at the pointer. Drag: 1 moves the selected decal to the pointer, 2 turns it, 0
// paints another copy once the pointer is spacing x size from the last. "d" adds a copy
// spacing x size from the selected one towards the pointer; "x" deletes the counted decals
// within r of the pointer, "X" within 50. random gives 0 .. 32767 (the editor's own
// generator, so tests can seed it).
struct DecalPicks {
    int selected = -1; // -1 for none; after deleting it, the last decal
    int drag = 0;
};
void decal_press(Terrain *t, DecalPicks *picks, float x, float z, float r, const DecalOptions &o,
                 int (*random)());
void decal_drag(Terrain *t, DecalPicks *picks, float x, float z, const DecalOptions &o,
                int (*random)());
void decal_add_spaced(Terrain *t, DecalPicks *picks, float x, float z, const DecalOptions &o,
                      int (*random)());
void decal_delete_within(Terrain *t, DecalPicks *picks, float x, float z, float radius,
                         const DecalOptions &o);
