// What stands on a track and how it is lit: billboards, marshals, statues with their
// collision grid, decals and lighting; their file readers and the marshal updates.
// No GL: textures and models are asked for through the track hooks (handle 0 headless).
#pragma once
#include <cstdint>
#include <vector>

struct Decal;
struct Shape;
struct Terrain;
struct VFile;

// A camera-facing sprite standing on its base point; its list index is its handle.
struct Billboard {
    float x = 0, y = 0, z = 0; // base point; y = ground height + offset
    float height = 1;          // sprite height
    float offset = 0;          // height above the ground as given
    float aspect = 1;          // width / height
    int key = 0;               // sort key, written by the scene renderer each frame
    int texture = 0;           // texture handle, 0 for none
    const char *texture_name = nullptr; // interned path without the colour prefix, or none
    uint8_t colour[4] = {255, 255, 255, 255}; // R, G, B, A from a "#rrggbb#" prefix
};

// A course marshal watching up to four timing gate sections.
struct Flagger {
    int billboard = -1;     // billboard handle
    int idle_texture = 0;   // shown while his sections are clear
    int alert_texture = 0;  // shown while a rider is down in one of them
    int section[4] = {-1, -1, -1, -1}; // -1 unused, else 0 .. gate count - 1
    int showing = 0;        // texture shown now (idle or alert handle)
};

// The start marshal walks from A to B after the start; billboard -1 when there is none.
struct StartMarshal {
    int billboard = -1;
    float a[3] = {}, b[3] = {}; // walk from a to b
    float height = 0, aspect = 1;
    float walk_time = 0;        // seconds; 0 or less: he stands at b once the walk starts
    int texture[5] = {};
    int showing = 0;            // index 0..4 of the texture shown now
};

// The finish marshal at the line; billboard -1 when there is none.
struct FinishMarshal {
    int billboard = -1;
    int texture[4] = {};
    int showing = 0; // index 0..3 of the texture shown now
};

// A 3D model placed on the ground, with an optional collision shape.
struct Statue {
    int model = 0;                      // model handle, 0 for none
    const Shape *shape = nullptr;       // collision shape, null for none (owned by the shape cache)
    int texture = 0, normal_map = 0, specular_map = 0; // texture handles, 0 for none
    const char *model_name = nullptr;   // interned paths as given ("null" kept as none)
    const char *texture_name = nullptr;
    const char *shape_name = nullptr;
    float x = 0, y = 0, z = 0;          // y = ground height + offset
    float offset = 0;
    float angle = 0;                    // heading; >= 3.25 faces the camera instead
    float orient[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // world directions of local x, y, z
    float facing_distance = 0;          // 2^angle when angle >= 3.25, else 0
    int last_contact_tick = -1;         // race tick of the last bike contact
    int solid = 1;                      // 0: takes no contacts (a start gate lying down)
};

// The object lists of the loaded track, owned by the Track.
struct TrackObjects {
    std::vector<Billboard> billboards;
    std::vector<uint32_t> billboard_keys; // two zeroed entries per billboard (scene sorting)
    std::vector<Flagger> flaggers;        // course marshals
    StartMarshal start_marshal;
    FinishMarshal finish_marshal;
    std::vector<Statue> statues;
    std::vector<int> statue_grid[64]; // statue indices per 8 x 8 cell, ascending
};

enum { FLARE_MAX_ELEMENTS = 8 };

struct FlareElement {
    float a = 0, b = 0;       // placement: centre at b s + a (s.y, -s.x) around the screen position s
    float colour[3] = {1, 1, 1};
    float half_size = 0;
    int texture = 0;
    const char *texture_name = nullptr;
};

struct Flare {
    float pos[3] = {};  // position (kind 0) or direction (kind 1)
    FlareElement element[FLARE_MAX_ELEMENTS];
    int element_count = 0;
    int kind = 0;       // 0 point flare, 1 directional flare
};

enum { SKY_N = 0, SKY_E = 1, SKY_S = 2, SKY_W = 3, SKY_U = 4, SKY_COUNT = 5 };

struct Lighting {
    float sun_dir[3] = {1, 1, 1};         // towards the sun; normalised after a file is read
    float sun_colour[3] = {1, 1, 1};
    float ambient[3] = {0.5f, 0.5f, 0.5f};
    float global_ambient[3] = {0.2f, 0.2f, 0.2f};
    int sky[SKY_COUNT] = {};              // texture handles
    const char *sky_name[SKY_COUNT] = {}; // interned paths in use, none without a file
    int environment = 0;                  // "sky_env" texture handle
    const char *environment_name = nullptr;
    float fog_colour[3] = {0, 0, 0};
    float fog_density = 0;                // exponential fog; 0 for none
    std::vector<Flare> flares;
};

// ---- billboards and statues ----

// Appends a billboard at (x, ground + offset, z); the name may carry a "#rrggbb#" colour
// prefix. Returns its handle.
int billboard_add(TrackObjects *o, const Terrain *t, float x, float offset, float z, float height,
                  float aspect, const char *texture_name);
// Appends a statue (model, texture, maps and shape looked up, placed on the ground).
// Any path may be null or "null" for none. Returns its index.
int statue_add(TrackObjects *o, const Terrain *t, float x, float offset, float z, float angle,
               const char *model, const char *texture, const char *shape);
// Recomputes y and the orientation from the ground (after terrain edits).
void statue_place(Statue *s, const Terrain *t);
// The grid cell along one axis of a world coordinate: floor((c / extent - 1/8) x 4/3 x 8)
// clamped to 0..7.
int statue_grid_cell(float coordinate, float extent);
// Enters a statue with a collision shape into every cell its bounding square overlaps.
void statue_grid_insert(TrackObjects *o, const Terrain *t, int index);
// Empties the grid and enters every statue with a shape again.
void statue_grid_rebuild(TrackObjects *o, const Terrain *t);
// Frees the lists (counts and capacities to 0) and the marshals.
void track_objects_release(TrackObjects *o);

// Ground height under an object: terrain_height, or 0 without a terrain or its heights.
float object_ground_height(const Terrain *t, float x, float z);
// Enters index into an ascending cell list unless it is there already. 1 when listed.
int cell_list_insert(std::vector<int> *cell, int index);

// ---- decals (the terrain owns them) ----

// The decal grid cell along one axis: floor(coordinate / extent x 8) clamped to 0..7.
int decal_grid_cell(float coordinate, float extent);
// Enters decal index into every cell its axis-aligned bounding box overlaps.
void decal_grid_insert(Terrain *t, int index);
// Empties the decal grid and enters every decal again.
void decal_grid_rebuild(Terrain *t);
// Decals whose boxes may overlap world rectangle [x0, x1] x [z0, z1]: the union of the
// lists of the cells it overlaps, ascending, without repeats (the composer's draw order).
void decal_grid_region(const Terrain *t, float x0, float z0, float x1, float z1,
                       std::vector<int> *out);
// Appends decal d, enters it in the grid and marks the ground textures under its box
// (through the terrain_area_changed hook). Its index, or -1 for a non-finite decal
// (skipped with a warning) or a full list.
int decal_enter(Terrain *t, const Decal &d);
// Moves and turns decal index in place: its old and new areas marked, the grid updated.
// 0 (nothing changed) for an index out of range or a place that is not finite.
int decal_move(Terrain *t, int index, float x, float z, float angle);
// Removes decal index: out of the list and the grid, later indices move down by one, the
// ground under it marked.
void decal_remove(Terrain *t, int index);
// The world box of decal d: half-extents of its rotated rectangle around its centre.
void decal_box(const Decal &d, float box[4]);

// ---- writers of the editor's Save: records in the readers' formats into a file the
// caller opened (one of a write set); a missing name is written "null", which reads back
// as none. 1 unless a write failed. ----

struct AtomicFile;
// The billboards from index first on (the ones "billboards" gave: the loader's own come
// before them).
int billboards_write(const TrackObjects *o, int first, AtomicFile *af);
// The statues from index first on (the start gates come before them).
int statues_write(const TrackObjects *o, int first, AtomicFile *af);
int decals_write(const Terrain *t, AtomicFile *af);

// ---- readers; each returns the number of records read (0 for a missing file) ----
// The _scan forms read an open handle (tools, fuzzing); the _read forms open the path.

int billboards_read(TrackObjects *o, const Terrain *t, const char *path);
int billboards_scan(TrackObjects *o, const Terrain *t, VFile *vf);
// gate_count bounds the course marshals' section indices.
int flaggers_read(TrackObjects *o, const Terrain *t, const char *path, int gate_count);
int flaggers_scan(TrackObjects *o, const Terrain *t, VFile *vf, int gate_count);
int statues_read(TrackObjects *o, const Terrain *t, const char *path);
int statues_scan(TrackObjects *o, const Terrain *t, VFile *vf);
// Fills t->decals and t->decal_grid.
int decals_read(Terrain *t, const char *path);
int decals_scan(Terrain *t, VFile *vf);
// Sets the lighting (defaults first) and the terrain's relighting light. 1 when the file
// was read to its end, 0 when it is missing or stopped at a bad line.
int lighting_read(Lighting *l, Terrain *t, const char *path);
int lighting_scan(Lighting *l, Terrain *t, VFile *vf);
void lighting_release(Lighting *l);

// ---- marshal updates: pure functions of the race state, called each frame ----

// section_down[k] is 1 when a crashed rider is in gate section k (gate_count entries).
// Returns the number of marshals whose texture changed.
int course_marshals_update(TrackObjects *o, const uint8_t *section_down, int gate_count);
// The start marshal's texture index 0..4 at race clock now (seconds) for a race whose
// start is start_seconds, and his position on the ground.
int start_marshal_texture(const StartMarshal *m, double now, double start_seconds);
void start_marshal_position(const StartMarshal *m, const Terrain *t, double now,
                            double start_seconds, float out[3]);
// The finish marshal's texture index 0..3 from the laps the leader will have completed
// at his next gate, the finishing lap and the halfway lap.
int finish_marshal_texture(int leader_laps_next, int finishing_lap, int halfway_lap);
