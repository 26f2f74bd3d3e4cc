// The track loader: the folder's files in their fixed order, the digest over the files
// that decide the racing surface, and the release of it all.
#include "track/track_load.h"
#include "data/ripemd160.h"
#include "data/vfile.h"
#include "platform/log.h"
#include "track/timing_gates.h"
#include "track/track_hooks.h"

#include <cstdio>
#include <cstring>
#include <vector>

Track g_track;

// Matches the size of Track::roost_billboard.
enum { ROOST_BILLBOARDS = 2000 };

std::string track_file_path(const char *folder, const char *name) {
    // A folder containing '/' is used as given; otherwise "@" is prefixed. For example, "hills"
    // gives "@hills/timing_gates" and "demo/hills" gives "demo/hills/timing_gates".
    std::string path = strchr(folder, '/') ? folder : std::string("@") + folder;
    return path + "/" + name;
}

// Feeds a whole file in chunks of at most 1024 bytes; a file that cannot be opened adds
// nothing.
static void digest_file(Ripemd160 *md, const std::string &path) {
    VFile *vf = vfile_open(path.c_str(), "rb");
    // A missing file and an empty file add the same nothing to the digest.
    if (!vf) return;
    unsigned char buf[1024];
    size_t n;
    while ((n = vfile_read(vf, buf, sizeof buf)) > 0) ripemd160_update(md, buf, n);
    vfile_close(vf);
}

static void log_texture_memory(const char *after) {
    if (g_track_hooks.debug_level >= 1 && g_track_hooks.texture_memory)
        log_printf("%lu bytes texture memory used after %s creation\n",
                   g_track_hooks.texture_memory(), after);
}

static void set_title(Track *track) {
    const char *title = g_track_hooks.track_title ? g_track_hooks.track_title(track->folder) : nullptr;
    snprintf(track->title, sizeof track->title, "%s", title ? title : track->folder);
}

int load_track(Track *track, int method) {
    // The title is set before the terrain loads; a failed terrain load clears it again.
    set_title(track);
    Ripemd160 md;
    ripemd160_init(&md);
    TrackObjects *o = &track->objects;
    // Objects of the previous track are released before any loader adds new ones.
    track_objects_release(o);

    log_printf("Loading track...\n");
    if (g_track_hooks.status_screen) g_track_hooks.status_screen("Loading track...");

    static const char *const surface_files[] = {"terrain.hf", "terrain.png", "texturelist",
                                                "tilemap", "tileinfo"};
    // The digest covers the surface files, then timing_gates, then statues, then each statue
    // model, in that order. Reordering or adding a file changes every track's digest.
    for (const char *name : surface_files) digest_file(&md, track_file_path(track->folder, name));

    std::string root = strchr(track->folder, '/') ? track->folder : std::string("@") + track->folder;
    if (g_track_hooks.debug_level >= 1) log_printf("Loading '%s'\n", root.c_str());
    // On failure, the folder and title are emptied and loaded stays 0. The digest is never
    // finalised.
    if (!terrain_load(&track->terrain, root.c_str(), method)) {
        track->folder[0] = 0;
        track->title[0] = 0;
        return 0;
    }
    Terrain *t = &track->terrain;
    log_texture_memory("hf");

    std::string gates = track_file_path(track->folder, "timing_gates");
    digest_file(&md, gates);
    char why[128] = "";
    // Reset here so a refusal from an earlier load does not carry over.
    track->timing_refused[0] = 0;
    if (!load_timing_gates(&track->timing, o, t, gates.c_str(), why, sizeof why)) {
        // A track without the file has no timing by design; a file that is refused is a
        // track maker's mistake.
        if (strcmp(why, "no file") == 0) {
            if (g_track_hooks.debug_level >= 1) log_printf("Timing disabled: no file\n");
        } else {
            track_problem("timing_gates: refused, timing disabled: %s", why);
            // why and timing_refused are both 128 bytes, so the reason is kept whole.
            snprintf(track->timing_refused, sizeof track->timing_refused, "%s", why);
        }
    }

    // Added after the start-gate statues and before the flaggers. first_file_billboard therefore
    // counts these and the flaggers.
    for (int k = 0; k < ROOST_BILLBOARDS; k++)
        track->roost_billboard[k] = billboard_add(o, t, 0, 0, 0, 1, 1, nullptr);

    // Receives 0 checkpoints when the timing data was refused or absent.
    flaggers_read(o, t, track_file_path(track->folder, "flaggers").c_str(),
                  track->timing.checkpoint_count);
    log_texture_memory("flagger");

    track->first_file_billboard = (int)o->billboards.size();
    billboards_read(o, t, track_file_path(track->folder, "billboards").c_str());
    log_texture_memory("billboard");

    std::string statues = track_file_path(track->folder, "statues");
    digest_file(&md, statues);
    // Counts the start-gate statues that load_timing_gates added before the statues file.
    track->first_file_statue = (int)o->statues.size();
    statues_read(o, t, statues.c_str());
    log_texture_memory("statue");

    decals_read(t, track_file_path(track->folder, "decals").c_str());
    lighting_read(&track->lighting, t, track_file_path(track->folder, "lighting").c_str());
    track->map_texture = track_texture(track_file_path(track->folder, "map.png").c_str());

    // Rebuilt only after every statue, including the start gates, has been added.
    statue_grid_rebuild(o, t);
    if (g_track_hooks.editor_attach) g_track_hooks.editor_attach(track);

    // Each distinct model file once, in statue order, compared by its exact name.
    std::vector<const char *> fed;
    for (const Statue &s : o->statues) {
        if (!s.model_name || strcmp(s.model_name, "null") == 0) continue;
        int seen = 0;
        // Names are compared exactly, so one file reached under two spellings is fed twice.
        for (const char *f : fed) seen |= strcmp(f, s.model_name) == 0;
        if (seen) continue;
        fed.push_back(s.model_name);
        digest_file(&md, s.model_name);
    }
    ripemd160_final(&md, track->digest);
    if (g_track_hooks.debug_level >= 1) {
        char hex[41];
        track_digest_hex(track, hex);
        log_printf("Track digest %s\n", hex);
    }
    // Set only after every step has run and the digest is final.
    track->loaded = 1;
    return 1;
}

void unload_track(Track *track) {
    log_printf("Deallocating track\n");
    // The editor lets go of the track before any of its data is cleared.
    if (g_track_hooks.editor_release) g_track_hooks.editor_release(track);
    clear_timing_gates(&track->timing);
    track_objects_release(&track->objects);
    lighting_release(&track->lighting);
    terrain_release(&track->terrain);
    track->map_texture = 0;
    track->first_file_billboard = 0;
    track->first_file_statue = 0;
    track->timing_refused[0] = 0;
    memset(track->roost_billboard, 0, sizeof track->roost_billboard);
    memset(track->digest, 0, sizeof track->digest);
    track->loaded = 0;
    log_printf("Finished deallocating track\n");
}

int load_track_folder(Track *track, const char *folder, int method) {
    // A single leading '@' is stripped so that track_file_path adds it back exactly once.
    if (folder[0] == '@') folder++;
    snprintf(track->folder, sizeof track->folder, "%s", folder);
    return load_track(track, method);
}

void track_digest_hex(const Track *track, char hex[41]) {
    // Each byte gives two lowercase hex digits. Size 3 leaves room for the terminator, so the last
    // write sets hex[40] to 0.
    for (int k = 0; k < 20; k++) snprintf(hex + 2 * k, 3, "%02x", track->digest[k]);
}
