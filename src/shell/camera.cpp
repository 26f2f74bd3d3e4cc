// Camera maths: projection extents, mode rules, chase, orbit, free and rider cameras and
// the smoothed ground height. Pure functions of their arguments.
#include "shell/camera.h"

#include <cmath>

namespace {

const float kPi = 3.14159265f;

// A NaN v fails both comparisons and comes back unchanged.
float clampf(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Non-finite angles become 0. fmod keeps the sign, so one shift of 2 pi lands in [-pi, pi]. For
// example, 4 rad stays 4 after fmod and becomes about -2.283.
float wrap_pi(float a) {
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a, 2 * kPi);
    if (a > kPi) a -= 2 * kPi;
    if (a < -kPi) a += 2 * kPi;
    return a;
}

// Moves v towards 0 by step, stopping at 0.
float towards_zero(float v, float step) {
    if (v > step) return v - step;
    if (v < -step) return v + step;
    return 0;
}

// Right-handed cross product a x b.
void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float length(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Body-local vector to world.
void to_world(const float rot[9], const float local[3], float out[3]) {
    // Multiplies the row-major local-to-world rotation by the local vector.
    for (int i = 0; i < 3; i++)
        out[i] = rot[i * 3] * local[0] + rot[i * 3 + 1] * local[1] + rot[i * 3 + 2] * local[2];
}

// Writes x, y and z as the columns of a row-major matrix, which is the CameraPose layout of right,
// up and back.
void set_columns(const float x[3], const float y[3], const float z[3], float rot[9]) {
    for (int i = 0; i < 3; i++) {
        rot[i * 3] = x[i];
        rot[i * 3 + 1] = y[i];
        rot[i * 3 + 2] = z[i];
    }
}

int finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// t is tan(fov/2): fov * pi / 360 turns half the degrees into radians. A fov at or beyond 180, or
// not positive, falls back to t = 1. For displays wider than 4:3 the vertical extent is held and
// the horizontal one grows. With fov 110 (t ≈ 1.428), 1920x1080 gives tan_y ≈ 1.071 and tan_x ≈
// 1.904, while 640x480 gives tan_x ≈ 1.428 and tan_y ≈ 1.071. Both branches agree at exactly 4:3.
void projection_extents(float fov, int width, int height, float *tan_x, float *tan_y) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    float t = std::tan(fov * kPi / 360);
    if (!std::isfinite(t) || t <= 0) t = 1;
    float aspect = (float)width / (float)height;
    if (aspect > 4.0f / 3.0f) {
        *tan_y = t * 0.75f;
        *tan_x = *tan_y * aspect;
    } else {
        *tan_x = t;
        *tan_y = t * (float)height / (float)width;
    }
}

// Later rules override earlier ones. No track always yields the title view. Otherwise no bike
// yields the free camera. A local viewer is limited to rider, editor or chase.
int camera_mode_settled(int mode, const ModeFacts &f) {
    if (f.track_loaded && mode == CAMERA_TITLE) mode = CAMERA_RIDER;
    if (f.viewing_local && mode != CAMERA_EDITOR && mode != CAMERA_RIDER && mode != CAMERA_CHASE)
        mode = CAMERA_RIDER;
    if (!f.has_bike) mode = CAMERA_FREE;
    if (!f.track_loaded) mode = CAMERA_TITLE;
    return mode;
}

// The title view and any unlisted mode map to themselves.
int camera_mode_after_tab(int mode, int editor_enabled) {
    switch (mode) {
    case CAMERA_RIDER:
        return editor_enabled ? CAMERA_EDITOR : CAMERA_CHASE;
    case CAMERA_EDITOR:
        return CAMERA_CHASE;
    case CAMERA_CHASE:
        return CAMERA_FREE;
    case CAMERA_FREE:
        return CAMERA_RIDER;
    default:
        return mode;
    }
}

// old_rot may alias out->rot (chase_camera passes it), so it is copied into keep before out is
// written. Each non-finite entry is replaced by the identity's entry.
void camera_look_at(const float eye[3], const float target[3], const float *old_rot,
                    CameraPose *out) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float *prev = old_rot ? old_rot : identity;
    float keep[9];
    for (int k = 0; k < 9; k++) keep[k] = std::isfinite(prev[k]) ? prev[k] : identity[k];
    for (int k = 0; k < 3; k++) out->pos[k] = eye[k];
    // back points from target to eye and becomes the third column, so the camera looks along its
    // local -z.
    float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    float up[3] = {0, 1, 0}, right[3];
    float bl = length(back);
    // When eye and target coincide or the distance is non-finite, the position still moves to eye
    // but the whole old rotation is kept.
    if (!(bl > 1e-6f) || !std::isfinite(bl)) {
        for (int k = 0; k < 9; k++) out->rot[k] = keep[k];
        return;
    }
    for (float &v : back) v /= bl;
    // right = up x back, which vanishes when the aim is vertical.
    cross(up, back, right);
    float rl = length(right);
    if (!(rl > 1e-4f)) {
        // Straight up or down: the old right axis, made level, still serves.
        float old_right[3] = {keep[0], 0, keep[6]};
        float ol = length(old_right);
        if (ol > 1e-4f) {
            for (int k = 0; k < 3; k++) right[k] = old_right[k] / ol;
        } else {
            right[0] = 1, right[1] = 0, right[2] = 0;
        }
    } else {
        for (float &v : right) v /= rl;
    }
    // Recomputing up as back x right makes the three axes orthogonal.
    cross(back, right, up);
    float ul = length(up);
    for (float &v : up) v /= ul > 0 ? ul : 1;
    set_columns(right, up, back, out->rot);
}

float smoothed_ground_height(const HeightGrid &g, float x, float z) {
    if (!g.heights || g.n < 1 || !(g.spacing > 0)) return 0;
    if (!std::isfinite(x) || !std::isfinite(z)) return 0;
    const float r = 10, cell = g.spacing;
    // Far outside the grid every sample clamps to the border: stay in a sane index range.
    float lim = (float)g.n * cell + 2 * r;
    x = clampf(x, -lim, lim);
    z = clampf(z, -lim, lim);
    int c0 = (int)std::floor((x - r) / cell), c1 = (int)std::ceil((x + r) / cell);
    int r0 = (int)std::floor((z - r) / cell), r1 = (int)std::ceil((z + r) / cell);
    auto sample = [&g](int col, int row) {
        // Indices outside the grid clamp to the edge, so border heights extend outward.
        col = col < 0 ? 0 : col >= g.n ? g.n - 1 : col;
        row = row < 0 ? 0 : row >= g.n ? g.n - 1 : row;
        return g.heights[col + row * g.n];
    };
    double sum = 0, weight = 0;
    for (int row = r0; row <= r1; row++) {
        for (int col = c0; col <= c1; col++) {
            float dx = col * cell - x, dz = row * cell - z;
            float d = std::sqrt(dx * dx + dz * dz);
            float w = d < r ? 1 : d < r + cell ? (r + cell - d) / cell : 0;
            if (w <= 0) continue;
            sum += w * sample(col, row);
            weight += w;
        }
    }
    // With no positive weight, the clamped corner sample is returned.
    if (weight <= 0) return sample(c0, r0);
    return (float)(sum / weight);
}

void chase_camera(ChaseState *s, const BodyPose &frame, const float centre[3], int local_rider,
                  int rigid, const HeightGrid &grid, CameraPose *out) {
    float c[3];
    // The centre is given in frame coordinates and is moved into the world here.
    to_world(frame.rot, centre, c);
    for (int k = 0; k < 3; k++) c[k] += frame.pos[k];
    float eye[3];
    float height;
    if (local_rider) {
        // The frame's forward axis is its local -z.
        float d[3] = {-frame.rot[2], 0, -frame.rot[8]};
        float v[3] = {frame.vel[0], 0, frame.vel[2]};
        float w = std::sqrt(v[0] * v[0] + v[2] * v[2]);
        if (!rigid && std::isfinite(w)) {
            if (w >= 30) {
                d[0] = v[0], d[2] = v[2];
            } else {
                // The heading blends toward the horizontal velocity by f. It stays pure heading
                // below 10 ft/s, is half and half at 20 ((20 - 10) * 0.05 = 0.5), and follows
                // velocity alone from 30. A rigid camera or a non-finite speed skips the blend.
                float f = clampf((w - 10) * 0.05f, 0, 1);
                d[0] += (v[0] - d[0]) * f;
                d[2] += (v[2] - d[2]) * f;
            }
        }
        float dl = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        // A degenerate or non-finite direction leaves last_dir as it was on an earlier frame.
        if (dl > 1e-6f && std::isfinite(dl)) {
            s->last_dir[0] = d[0] / dl, s->last_dir[1] = 0, s->last_dir[2] = d[2] / dl;
        }
        const float distance = 10;
        height = 5;
        eye[0] = c[0] - s->last_dir[0] * distance;
        eye[2] = c[2] - s->last_dir[2] * distance;
    } else {
        eye[0] = c[0] + std::sin(s->orbit_angle) * s->orbit_distance;
        eye[2] = c[2] + std::cos(s->orbit_angle) * s->orbit_distance;
        height = s->orbit_height;
    }
    eye[1] = c[1] + height;
    // The eye is kept 5 ft above the smoothed ground, so it may sit higher than height asks.
    float floor_y = smoothed_ground_height(grid, eye[0], eye[2]) + 5;
    if (eye[1] < floor_y) eye[1] = floor_y;
    // Passing out->rot as the old rotation lets the previous frame's axes serve a degenerate aim.
    camera_look_at(eye, c, out->rot, out);
}

void orbit_steer(ChaseState *s, const CameraControls &c, float dt) {
    // Angle and distance change by fixed amounts per call, not per second. Full steer turns 2 pi /
    // 1024 per tick, and distance moves 1/64 with a floor of 0.25.
    s->orbit_angle = wrap_pi(s->orbit_angle + c.steer * 2 * kPi / 1024);
    if (c.throttle > 0.5f) s->orbit_distance -= 1.0f / 64;
    if (c.front_brake > 0.5f) s->orbit_distance += 1.0f / 64;
    if (s->orbit_distance < 0.25f) s->orbit_distance = 0.25f;
    float h = s->orbit_height + dt * c.shift;
    // Height moves by shift per second, and a non-finite result is dropped.
    if (std::isfinite(h)) s->orbit_height = h;
}

void free_camera_steer(FreeCamera *cam, const CameraControls &c, const BodyPose *bike, int paused,
                       float dt, const HeightGrid &grid) {
    float yaw_cmd, pitch_cmd;
    // Holding sit tracks the bike. a is the bearing to the bike, and f predicts its rate from the
    // bike's position one dt ahead, clamped to ±2 pi rad/s and 0 when paused.
    if (c.sit > 0.125f && bike) {
        const float *p = bike->pos, *v = bike->vel;
        float d[3], e[3];
        for (int k = 0; k < 3; k++) {
            d[k] = p[k] - cam->pos[k];
            e[k] = p[k] + v[k] * dt - cam->pos[k];
        }
        float a = std::atan2(d[0], d[2]);
        float f = paused ? 0 : clampf(wrap_pi(std::atan2(e[0], e[2]) - a) / dt, -2 * kPi, 2 * kPi);
        float err = wrap_pi(a - cam->yaw);
        // The feed-forward is dropped when it opposes the remaining error, so it never pushes the
        // aim further away.
        if ((f > 0 && err < 0) || (f < 0 && err > 0)) f = 0;
        yaw_cmd = f + clampf(err, -kPi / 2, kPi / 2);
        float b = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
        float g = paused ? 0
                         : clampf((std::atan2(e[1], std::sqrt(e[0] * e[0] + e[2] * e[2])) - b) / dt,
                                  -2 * kPi, 2 * kPi);
        float perr = b - cam->pitch;
        if ((g > 0 && perr < 0) || (g < 0 && perr > 0)) g = 0;
        pitch_cmd = perr * kPi / 4 + g;
    } else {
        // Without tracking, full steer asks for 3 pi / 8 rad/s of yaw and full shift for pi / 4 of
        // pitch.
        yaw_cmd = c.steer * 3 * kPi / 8;
        pitch_cmd = c.shift * kPi / 4;
    }
    if (!std::isfinite(yaw_cmd)) yaw_cmd = 0;
    if (!std::isfinite(pitch_cmd)) pitch_cmd = 0;
    // Each rate approaches its command by at most pi * dt per tick. With dt 0.01, a rate of 0 and
    // a command of 1, the rate becomes 1 - 0.9686 ≈ 0.0314.
    cam->yaw_rate = yaw_cmd + towards_zero(cam->yaw_rate - yaw_cmd, kPi * dt);
    cam->pitch_rate = pitch_cmd + towards_zero(cam->pitch_rate - pitch_cmd, kPi * dt);
    cam->yaw = wrap_pi(cam->yaw + cam->yaw_rate * dt);
    cam->pitch = clampf(cam->pitch + cam->pitch_rate * dt, -kPi / 2, kPi / 2);
    // Throttle adds 80 ft/s² up to 100 and brake subtracts toward -100. The 60 ft/s² drag after it
    // always applies, so holding throttle nets 20 ft/s².
    if (c.throttle > 0.5f) cam->speed = std::fmin(cam->speed + 80 * dt, 100);
    if (c.front_brake > 0.5f) cam->speed = std::fmax(cam->speed - 80 * dt, -100);
    cam->speed = towards_zero(cam->speed, 60 * dt);
    if (std::fabs(cam->speed) > 0.0001f) {
        float dir[3] = {std::sin(cam->yaw) * std::cos(cam->pitch), std::sin(cam->pitch),
                        std::cos(cam->yaw) * std::cos(cam->pitch)};
        float moved[3];
        for (int k = 0; k < 3; k++) moved[k] = cam->pos[k] + dir[k] * cam->speed * dt;
        // A non-finite move is rejected. The 2 ft ground floor is enforced only on ticks when the
        // camera moves.
        if (finite3(moved))
            for (int k = 0; k < 3; k++) cam->pos[k] = moved[k];
        float floor_y = smoothed_ground_height(grid, cam->pos[0], cam->pos[2]) + 2;
        if (cam->pos[1] < floor_y) cam->pos[1] = floor_y;
    }
}

void free_camera_pose(const FreeCamera &cam, CameraPose *out) {
    float sy = std::sin(cam.yaw), cy = std::cos(cam.yaw);
    float sp = std::sin(cam.pitch), cp = std::cos(cam.pitch);
    // back is the negated travel direction of free_camera_steer. At yaw 0 and pitch 0, back is (0,
    // 0, -1), up is (0, 1, 0) and right comes out as (-1, 0, 0).
    float back[3] = {-sy * cp, -sp, -cy * cp};
    float up[3] = {-sy * sp, cp, -cy * sp};
    float right[3];
    cross(up, back, right);
    for (int k = 0; k < 3; k++) out->pos[k] = cam.pos[k];
    set_columns(right, up, back, out->rot);
}

void rider_camera(const BodyPose &body, float height, float angle_degrees, CameraPose *out) {
    const float p0[3] = {0, 0.5f, -0.4f}, p1[3] = {0, 1.0584f, -1.1934f};
    float local[3], world[3];
    // height interpolates the eye between p0 (at 0) and p1 (at 1). For example, 0.5 gives (0,
    // 0.7792, -0.7967) in body coordinates.
    for (int k = 0; k < 3; k++) local[k] = p0[k] + (p1[k] - p0[k]) * height;
    to_world(body.rot, local, world);
    for (int k = 0; k < 3; k++) out->pos[k] = body.pos[k] + world[k];
    // Turned about the body's x axis by -angle, so that positive angles look down.
    float a = -angle_degrees * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    const float turn[9] = {1, 0, 0, 0, ca, -sa, 0, sa, ca};
    // The result is body.rot times turn, so the tilt happens about the body's own x axis.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out->rot[i * 3 + j] = body.rot[i * 3] * turn[j] + body.rot[i * 3 + 1] * turn[3 + j] +
                                  body.rot[i * 3 + 2] * turn[6 + j];
}

CameraListener camera_listener(const CameraPose &pose, const float vel[3]) {
    CameraListener l;
    for (int k = 0; k < 3; k++) {
        l.pos[k] = pose.pos[k];
        // The right vector is the pose's first column. A null vel gives a still listener.
        l.right[k] = pose.rot[k * 3];
        l.vel[k] = vel ? vel[k] : 0;
    }
    return l;
}

// If intersects first fails at 0.625 after holding at 0.125 and 0.375, the result is 0.5. If it
// never holds, the result is 0. A cap below 0.375, or a NaN cap, stops at the first hit with
// *capped set, and the result is 0.
float resettle_lift(int (*intersects)(float lift, void *ctx), void *ctx, float cap, int *capped) {
    float lift = 0.125f;
    *capped = 0;
    while (intersects(lift, ctx)) {
        if (!(lift + 0.25f <= cap)) {
            *capped = 1;
            break;
        }
        lift += 0.25f;
    }
    return lift - 0.125f;
}
