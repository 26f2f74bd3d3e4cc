// View cameras: camera modes and Tab, the projection, the chase, orbit, free and rider
// cameras, the smoothed ground height and the listener the sound follows.
#pragma once

// The camera modes (mode 1 is not used). CAMERA_CHASE is the chase camera behind the local
// rider and the orbit round any other racer.
enum {
    CAMERA_RIDER = 0,
    CAMERA_EDITOR = 2,
    CAMERA_CHASE = 3,
    CAMERA_FREE = 4,
    CAMERA_TITLE = 5,
    CAMERA_MODES = 6
};

// A camera: position and rotation M (row-major) whose columns are the camera's right, up
// and backward axes in the world; its transpose is the view rotation.
struct CameraPose {
    float pos[3];
    float rot[9];
};

// A rigid body as the cameras read it: position, rotation (row-major, local to world)
// and linear velocity.
struct BodyPose {
    float pos[3];
    float rot[9];
    float vel[3];
};

// Where the sound is heard from, kept in every camera mode (the audio side reads it).
struct CameraListener {
    float pos[3];
    float right[3]; // unit vector to the listener's right
    float vel[3];
};

// The height grid the cameras keep clear of: N x N samples a apart, sample (i, j) at
// world (i a, j a) stored at [i + j N].
struct HeightGrid {
    const float *heights;
    int n;
    float spacing;
};

// Chase and orbit state kept by the main loop for the whole run.
struct ChaseState {
    float last_dir[3] = {0, 0, -1}; // last usable horizontal chase direction
    float orbit_angle = 0;          // radians in [-pi, pi]
    float orbit_distance = 10;      // ft
    float orbit_height = 5;         // ft
};

// The free camera's state; only a reset moves its position.
struct FreeCamera {
    float pos[3] = {0, 0, 0};
    float yaw = 0, pitch = 0;           // radians
    float yaw_rate = 0, pitch_rate = 0; // radians per second
    float speed = 0;                    // ft/s along the view direction
};

// The riding control values the steered cameras read this tick.
struct CameraControls {
    float steer, throttle, front_brake, shift, sit;
};

// What settling the mode depends on.
struct ModeFacts {
    int track_loaded;  // a track is loaded
    int viewing_local; // the viewed racer is the local rider
    int has_bike;      // the viewed racer has a bike
};

// ---- pure camera maths ----

// The view's half-extents at distance 1 for a fov (degrees) and a w x h drawable.
void projection_extents(float fov, int width, int height, float *tan_x, float *tan_y);
// The mode for this frame from the current one.
int camera_mode_settled(int mode, const ModeFacts &facts);
// The mode after Tab: rider to editor (editor enabled) or chase, editor to chase, chase to
// free, free to rider; the title view stays.
int camera_mode_after_tab(int mode, int editor_enabled);
// Looks from eye at target with the world's up axis; a degenerate aim keeps old_rot's
// axes that still hold (or the identity).
void camera_look_at(const float eye[3], const float target[3], const float *old_rot,
                    CameraPose *out);
// Weighted mean of the height samples within about 10 ft of (x, z); 0 without a grid.
float smoothed_ground_height(const HeightGrid &grid, float x, float z);
// The chase camera behind (local rider) or orbiting (any other racer) the frame, aimed at
// the chase centre given in the frame's own coordinates.
void chase_camera(ChaseState *state, const BodyPose &frame, const float centre[3], int local_rider,
                  int rigid, const HeightGrid &grid, CameraPose *out);
// One tick of orbit steering.
void orbit_steer(ChaseState *state, const CameraControls &c, float dt);
// One tick of free flight; bike is the viewed racer's frame, or null without a bike.
void free_camera_steer(FreeCamera *cam, const CameraControls &c, const BodyPose *bike, int paused,
                       float dt, const HeightGrid &grid);
// The free camera's pose from its position, yaw and pitch.
void free_camera_pose(const FreeCamera &cam, CameraPose *out);
// The rider camera on a body: raised by height (0..1) along the eye line and turned down
// by angle degrees about the body's own x axis.
void rider_camera(const BodyPose &body, float height, float angle_degrees, CameraPose *out);
// The listener at a camera moving with the given velocity.
CameraListener camera_listener(const CameraPose &pose, const float vel[3]);
// The bike's lift for re-settling on edited ground: starting at 0.125, it rises 0.25 at
// a time while intersects(lift) holds, but never beyond top (the terrain's highest point
// plus 10 ft, measured as a lift); then it comes down by 0.125. *capped is set when the
// cap stopped it.
float resettle_lift(int (*intersects)(float lift, void *ctx), void *ctx, float cap, int *capped);

// ---- the shell's cameras (main loop) ----

// The chase and orbit state: steered by the main loop's tick (step 7) and placed when
// the view is drawn (frame step 2). Valid all run.
extern ChaseState g_chase;
// Placed over the viewed bike by every reset (step 17, through the race hooks), steered
// by the tick (step 7), aimed by "/camangle". Valid all run.
extern FreeCamera g_free_camera;
// Written when the view is drawn (frame step 2) in every camera mode; the engine sounds
// read it in frame step 3. Valid from the first drawn frame.
extern CameraListener g_listener;
// The projection extents of the last frame, written by set_projection (frame step 2);
// the 2D layers read them. Valid from the first drawn frame.
extern float g_tan_x, g_tan_y;

// Settles the camera mode for this frame (the title view when no track is loaded).
void settle_camera_mode();
// Viewport, the frustum from the fov setting and an identity model-view.
void set_projection(int width, int height);
// Fills the scene's view of the race for this frame: the bikes, their fades, the clock
// and the settings the scene reads.
void fill_scene_input(int width, int height);
// Draws the 3D view of the camera mode. With a menu open over a race that stands, the
// second frame in a row that shows the same (the same tick, input count, camera, window
// and layers: the key of what the frame draws between the view and the menu, negative
// when that changes every frame) is kept as one picture after those layers
// (camera_view_keep), and the frames after draw that picture instead of the view: they
// return 1, and the caller draws only the menu over it.
int draw_camera_view(int width, int height, long long layers);
// After the layers under the menu: keeps the frame as the picture when draw_camera_view
// found it the same as the last and the view's ground is settled.
void camera_view_keep(int width, int height);
// Tab: the next camera mode (the editor view's bikes are re-settled when it is left).
void cycle_camera_mode();
void steer_orbit_camera();
void steer_free_camera();
// Puts the free camera 5 ft above the viewed bike's frame (every session reset).
void place_free_camera();
// Loads the scene's GL calls and fills the race and track hooks the cameras serve (the
// free camera placed after a reset, the status screen). Start-up, once GL exists.
void camera_attach();
