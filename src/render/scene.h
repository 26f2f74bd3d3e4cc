// The scene renderer: one 3D frame of the race (sky, terrain, bikes, statues, billboards,
// lens flares), the rider view and the status screen; its sorting, batching, fading and
// flare rules are plain functions (scene_sort.cpp) so they test without OpenGL.
#pragma once
#include <cstdint>
#include <vector>

struct Bike;
struct Billboard;
struct Statue;

// ---- pure rules (scene_sort.cpp) ----

// The billboard sort key floor((b . p + extra) x 1024 + 2^24), held in [0, 2^31 - 1] so
// that any pose gives a usable key.
int billboard_sort_key(const float back[3], const float p[3], float extra);
// Sorts order (indices into keys) by key, stable, with a four-pass radix sort of 8 bits.
// scratch is resized to order's size and used as the second buffer.
void billboard_radix_sort(std::vector<uint32_t> *order, const int *keys,
                          std::vector<uint32_t> *scratch);
// The camera's view for the batching test: position, rotation (columns right, up, back)
// and the horizontal unit right vector the sprites are built along.
struct SpriteView {
    float pos[3];
    float rot[9];
    float right[3];
};
// Screen-x extent (x / depth along the camera's right axis) of billboard b's quad; 0 when
// some corner lies at or behind the eye (then it counts as overlapping everything).
int billboard_screen_extent(const Billboard &b, const SpriteView &view, float *x0, float *x1);
// Texture batching over the sorted order: for each position, a later billboard with the
// same texture within lookahead - 1 entries moves up next to it when its quad's screen
// extent crosses none of those it jumps over. Returns the number of moves.
int billboard_batch(std::vector<uint32_t> *order, const Billboard *billboards,
                    const SpriteView &view, int lookahead);
// The horizontal right vector of a camera (perpendicular to the view direction, y = 0).
void sprite_right(const float rot[9], float right[3]);

// Turns a camera-facing statue (facing distance not 0) towards the camera when
// (facing distance - bias)^2 < (distance to the camera)^2 x scale^2: local y up, local z
// along the horizontal direction to the camera. Seen from straight above it keeps the
// orientation it had. 1 when the orientation was rebuilt.
int statue_face_camera(Statue *s, const float camera[3], float scale, float bias);

// A bike's fade factor at distance x from the followed rider, fade distance d: 1 opaque,
// 0 hidden; d of 0 or less fades nothing.
float bike_fade_factor(float x, float d);

// Where a flare stands on screen: view-space vector v; 1 when on screen, with s filled.
int flare_on_screen(const float v[3], float tan_x, float tan_y, float s[2]);
// The pixel under screen position s, clamped to the last column and row.
void flare_pixel(const float s[2], float tan_x, float tan_y, int width, int height, int *px,
                 int *py);
// A flare's visibility 0..1 from its pixel's colour and depth, its kind (0 point, 1
// directional), its view depth -v.z and screen position s.
float flare_visibility(const unsigned char rgb[3], float depth, int kind, float view_depth,
                       const float s[2], float tan_x, float tan_y);

// ---- the frame (scene_gl.cpp) ----

// What the shell hands the scene each frame; render reads no race code.
struct SceneInput {
    Bike *const *bikes = nullptr;          // per racer slot, null for none
    const float *fade = nullptr;           // per slot: 1 opaque, (0, 1) translucent, 0 hidden
    int bike_count = 0;                    // slots in the two arrays
    int tick = 0;                          // race tick (animations, marshals)
    double now = 0;                        // race clock, seconds
    double start_seconds = 0;              // race start, whole seconds
    const uint8_t *section_down = nullptr; // crashed rider per gate section
    int gate_count = 0;
    int leader_laps_next = 0, finishing_lap = 1000000, halfway_lap = 1000000;
    int hide_rider = 0;                // the first-person bike draws without its rider
    int lookahead = 8;                 // billboard batching window
    int fugly = 0;                     // "--fugly": a cleared background instead of the sky
    int lens_flare = 1;                // the "lens_flare" setting
    int debug_level = 0;               // 2 draws the racing lines
    int print_orientation = 0;         // "--print-orientation"
    int orientation_to_stderr = 0;     // standard output carries the video frames
    float tan_x = 1, tan_y = 0.75f;    // the projection's extents
    int width = 640, height = 480;     // the drawable
    float lod_scale = 1, lod_bias = 0; // model detail scale and bias
    unsigned title_texture = 0;        // the title picture of the status screen, 0 for none
    // Draws the status message in the middle and the version text (the 2D text); may be null.
    void (*status_text)(const char *message) = nullptr;
    // Called after each phase of the frame: 0 sky and terrain, 1 opaque bikes, 2 statues
    // and billboards, 3 the rest (the benchmark times them); may be null.
    void (*phase_done)(int phase) = nullptr;
    // The racing lines at debug level 2 (line strips, alpha by distance); may be null.
    void (*draw_racing_lines)(const float camera[3]) = nullptr;
};
// Filled by the shell before each frame is drawn (frame step 2, camera_view.cpp); the
// status-text hook by camera_attach. Read by scene_draw during that frame.
extern SceneInput g_scene_input;

// The counts of the last frame, for the heads-up display.
struct SceneStats {
    int ground_polygons; // fan ring vertices of the terrain draw
    int model_triangles;
    int billboards; // drawn
    int texture_binds;
    int shader_changes;
    int flares_seen; // flares with a visibility above 0
};
// Written by scene_draw each frame; the overlay's render statistics read the last
// frame's counts.
extern SceneStats g_scene_stats;

// Draws one frame from the camera (rotation columns right, up, back); first_person is
// the slot drawn as the camera's own bike, or -1.
void scene_draw(const float pos[3], const float rot[9], int first_person);
// The rider view from the camera the shell placed on the viewed bike's body: prints the
// orientation with "--print-orientation" (race_time first) and draws the scene.
void draw_rider_view(const float pos[3], const float rot[9], double race_time, int first_person);
// The title picture with a message in the middle and the version text; the caller
// presents the frame.
void draw_status_screen(const char *message);
// The same without the log line (for texts their sender has logged already).
void draw_status_picture(const char *message);
// Viewport over the drawable, the frustum for the extents (near 0.25, far 5000) and an
// identity model-view.
void scene_set_projection(int width, int height, float tan_x, float tan_y);

// ---- the kept picture (scene_still.cpp) ----

// 1 when the last scene_draw composed no ground texture, so that drawing it again with
// the same inputs gives the same picture.
int scene_settled();
// Copies the width x height frame just drawn into one texture; 1 when kept.
int scene_still_keep(int width, int height);
// Draws the kept picture 1:1 over the whole window and leaves the scene's projection set,
// as scene_draw does; 0 (nothing drawn) when none of that size is kept.
int scene_still_draw(int width, int height, float tan_x, float tan_y);
void scene_still_forget();
// A statue model handle for a ".qm" path (the track hooks' model_load); 0 when it does
// not load. Handles resolve through the model cache each frame.
int scene_model_handle(const char *path);
