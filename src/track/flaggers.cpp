// The flag marshals: the "flaggers" reader and the per-frame choice of what each shows.
#include "data/growable.h"
#include "data/vfile.h"
#include "track/terrain.h"
#include "track/track_hooks.h"
#include "track/track_objects.h"

#include <cmath>

static int all_finite(const float *v, int n) {
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return 0;
    return 1;
}

// Reads count texture names; 0 when one is missing.
static int scan_names(VFile *vf, char names[][1024], int count) {
    for (int k = 0; k < count; k++)
        if (vfile_scan(vf, " %1023s ", names[k]) != 1) return 0;
    return 1;
}

// Limits s to -1 through gate_count - 1, with -1 meaning no section: with 5 gates, 9 becomes 4 and
// -3 becomes -1. With no gates, every value becomes -1.
static int clamp_section(int s, int gate_count) {
    int last = gate_count > 0 ? gate_count - 1 : -1;
    return s < -1 ? -1 : s > last ? last : s;
}

// The record holds points a and b, height, aspect, walk time and five texture names. The billboard
// stands at a, with a's middle value taken as its offset above the ground; texture[0] is the
// billboard's own and the other four are loaded separately.
static int read_start_marshal(TrackObjects *o, const Terrain *t, VFile *vf) {
    float v[9];
    char names[5][1024];
    if (vfile_scan(vf, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4],
                   &v[5], &v[6], &v[7], &v[8]) != 9)
        return 0;
    if (!all_finite(v, 9) || !scan_names(vf, names, 5)) return 0;
    StartMarshal m;
    for (int k = 0; k < 3; k++) m.a[k] = v[k], m.b[k] = v[3 + k];
    m.height = v[6];
    m.aspect = v[7];
    m.walk_time = v[8];
    m.billboard = billboard_add(o, t, m.a[0], m.a[1], m.a[2], m.height, m.aspect, names[0]);
    // On any failure start_marshal is left as it was.
    if (m.billboard < 0) return 0;
    m.texture[0] = o->billboards[(size_t)m.billboard].texture;
    for (int k = 1; k < 5; k++) m.texture[k] = track_texture(names[k]);
    o->start_marshal = m;
    return 1;
}

// One position, height, aspect and four texture names, the first of which the billboard shows.
static int read_finish_marshal(TrackObjects *o, const Terrain *t, VFile *vf) {
    float v[5];
    char names[4][1024];
    if (vfile_scan(vf, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5) return 0;
    if (!all_finite(v, 5) || !scan_names(vf, names, 4)) return 0;
    FinishMarshal m;
    m.billboard = billboard_add(o, t, v[0], v[1], v[2], v[3], v[4], names[0]);
    if (m.billboard < 0) return 0;
    m.texture[0] = o->billboards[(size_t)m.billboard].texture;
    for (int k = 1; k < 4; k++) m.texture[k] = track_texture(names[k]);
    o->finish_marshal = m;
    return 1;
}

static int read_course_marshal(TrackObjects *o, const Terrain *t, VFile *vf, int gate_count) {
    float v[5];
    int s[4];
    char names[2][1024];
    // Position, height, aspect, four section numbers, then the idle and alert texture names.
    if (vfile_scan(vf, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &s[0],
                   &s[1], &s[2], &s[3]) != 9)
        return 0;
    if (!all_finite(v, 5) || !scan_names(vf, names, 2)) return 0;
    Flagger f;
    for (int k = 0; k < 4; k++) f.section[k] = clamp_section(s[k], gate_count);
    f.billboard = billboard_add(o, t, v[0], v[1], v[2], v[3], v[4], names[0]);
    if (f.billboard < 0) return 0;
    f.idle_texture = o->billboards[(size_t)f.billboard].texture;
    f.alert_texture = track_texture(names[1]);
    f.showing = f.idle_texture;
    // 0 when the flagger cannot be stored, which ends the scan.
    return growable_push(&o->flaggers, f);
}

int flaggers_scan(TrackObjects *o, const Terrain *t, VFile *vf, int gate_count) {
    // Both marshals are reset first, so a short file leaves them at their defaults.
    o->start_marshal = StartMarshal();
    o->finish_marshal = FinishMarshal();
    long start = vfile_tell(vf);
    // The start marshal must come first and the finish marshal second; a failure in either stops
    // the read, returning 0 or 1.
    if (!read_start_marshal(o, t, vf)) {
        track_note_stop(vf, start, "flaggers", 0);
        return 0;
    }
    start = vfile_tell(vf);
    if (!read_finish_marshal(o, t, vf)) {
        track_note_stop(vf, start, "flaggers", 1);
        return 1;
    }
    // The count includes the two marshals, then one for each course marshal read until the first
    // record that fails.
    int count = 2;
    for (;;) {
        start = vfile_tell(vf);
        if (!read_course_marshal(o, t, vf, gate_count)) break;
        count++;
    }
    // The end of the list is noted even when it is the clean end of the file.
    track_note_stop(vf, start, "flaggers", count);
    return count;
}

int flaggers_read(TrackObjects *o, const Terrain *t, const char *path, int gate_count) {
    VFile *vf = vfile_open(path, "rb");
    // A missing file still resets both marshals, as a scan that found nothing would.
    if (!vf) {
        o->start_marshal = StartMarshal();
        o->finish_marshal = FinishMarshal();
        return 0;
    }
    int n = flaggers_scan(o, t, vf, gate_count);
    vfile_close(vf);
    return n;
}

// A flagger shows its alert texture when any of its four sections is down in section_down, which
// is indexed by section; a null array means none are down. Only flaggers whose texture switches
// write to their billboard, and the count of those is returned.
int course_marshals_update(TrackObjects *o, const uint8_t *section_down, int gate_count) {
    int changed = 0;
    for (Flagger &f : o->flaggers) {
        int alert = 0;
        for (int s : f.section)
            if (section_down && s >= 0 && s < gate_count && section_down[s]) alert = 1;
        int texture = alert ? f.alert_texture : f.idle_texture;
        if (texture == f.showing) continue;
        f.showing = texture;
        if (f.billboard >= 0 && (size_t)f.billboard < o->billboards.size())
            o->billboards[(size_t)f.billboard].texture = texture;
        changed++;
    }
    return changed;
}

// Stages run from the whole second below start_seconds. With start_seconds 10.7 and a walk time of
// 3, start is 10: before 10.1 gives 0, before 10.4 gives 1, before 11 gives 2, 11 to 14 gives 3,
// and from 14 on gives 4.
int start_marshal_texture(const StartMarshal *m, double now, double start_seconds) {
    double start = std::floor(start_seconds);
    if (now < start + 0.1) return 0;
    if (now < start + 0.4) return 1;
    if (now < start + 1) return 2;
    // A walk time of zero or less ends the walk as soon as it starts.
    double walk = m->walk_time > 0 ? (double)m->walk_time : 0;
    if (now >= start + 1 + walk) return 4;
    return 3;
}

// The walk from a to b begins one second after the whole-second start and lasts walk_time: with a
// walk time of 2, one second into it he is halfway.
void start_marshal_position(const StartMarshal *m, const Terrain *t, double now,
                            double start_seconds, float out[3]) {
    double since = now - (std::floor(start_seconds) + 1);
    double f;
    if (m->walk_time > 0)
        f = since / m->walk_time;
    else
        f = since >= 0 ? 1 : 0; // no walk: he is at b once it would have started
    // Clamped to 0 to 1, with NaN taken as 0.
    f = !(f > 0) ? 0 : f > 1 ? 1 : f;
    for (int k = 0; k < 3; k++) out[k] = (float)(m->a[k] + (m->b[k] - m->a[k]) * f);
    // The ground height at the result is added, so the middle values of a and b are heights above
    // the ground.
    out[1] += object_ground_height(t, out[0], out[2]);
}

// With finishing lap 5 and halfway lap 3, laps 3 gives 1, 4 gives 2, and 5 or more gives 3. The
// long long keeps finishing_lap - 1 from overflowing.
int finish_marshal_texture(int leader_laps_next, int finishing_lap, int halfway_lap) {
    long long laps = leader_laps_next;
    if (laps >= finishing_lap) return 3;
    if (laps == (long long)finishing_lap - 1) return 2;
    if (laps == halfway_lap) return 1;
    return 0;
}
