// Benchmark: loading rabbithill whole with load_track, and the same load phase by phase
// (digest feeding, terrain, timing gates, objects, lighting) in milliseconds; then every
// track of the data whole, against rabbithill; medians of 9.
#include "data/ripemd160.h"
#include "data/vfile.h"
#include "track/timing_gates.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds elapsed on the steady clock since start.
double since_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sums in milliseconds: digest and objects are each timed in several pieces and added up; all
// spans the whole load, timers included.
struct Phases {
    double digest, terrain, gates, objects, lighting, all; // milliseconds
};

// The same chunked feeding as the loader's.
void digest_file(Ripemd160 *md, const std::string &path) {
    // A missing file is skipped without feeding anything.
    VFile *vf = vfile_open(path.c_str(), "rb");
    if (!vf) return;
    unsigned char buf[1024];
    size_t n;
    while ((n = vfile_read(vf, buf, sizeof buf)) > 0) ripemd160_update(md, buf, n);
    vfile_close(vf);
}

// A measurement copy of load_track's order: the same calls, each timed into its phase.
// Keep it in step with track_load.cpp.
int load_by_phase(Track *track, Phases *p) {
    *p = Phases();
    auto all = Clock::now();
    const char *folder = track->folder;
    Ripemd160 md;
    ripemd160_init(&md);
    TrackObjects *o = &track->objects;
    auto t0 = Clock::now();
    // Objects left from an earlier load are released first, and this counts toward objects.
    track_objects_release(o);
    p->objects += since_ms(t0);

    t0 = Clock::now();
    for (const char *name : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"})
        digest_file(&md, track_file_path(folder, name));
    p->digest += since_ms(t0);

    t0 = Clock::now();
    // A folder with a slash is used as given; any other is prefixed with "@".
    std::string root = strchr(folder, '/') ? folder : std::string("@") + folder;
    // A terrain failure returns 0 before the digest is finished, and main then exits with 1.
    if (!terrain_load(&track->terrain, root.c_str(), 1)) return 0;
    p->terrain += since_ms(t0);
    Terrain *t = &track->terrain;

    t0 = Clock::now();
    std::string gates = track_file_path(folder, "timing_gates");
    digest_file(&md, gates);
    p->digest += since_ms(t0);
    t0 = Clock::now();
    // why receives the reason if the gates fail; it is not checked here.
    char why[128] = "";
    load_timing_gates(&track->timing, o, t, gates.c_str(), why, sizeof why);
    p->gates += since_ms(t0);

    t0 = Clock::now();
    // The 2000 roost billboards and the flaggers come first, so first_file_billboard is the index
    // where the billboards read from the file begin.
    for (int k = 0; k < 2000; k++)
        track->roost_billboard[k] = billboard_add(o, t, 0, 0, 0, 1, 1, nullptr);
    flaggers_read(o, t, track_file_path(folder, "flaggers").c_str(),
                  track->timing.checkpoint_count);
    track->first_file_billboard = (int)o->billboards.size();
    billboards_read(o, t, track_file_path(folder, "billboards").c_str());
    p->objects += since_ms(t0);
    t0 = Clock::now();
    std::string statues = track_file_path(folder, "statues");
    digest_file(&md, statues);
    p->digest += since_ms(t0);
    t0 = Clock::now();
    statues_read(o, t, statues.c_str());
    decals_read(t, track_file_path(folder, "decals").c_str());
    p->objects += since_ms(t0);

    t0 = Clock::now();
    lighting_read(&track->lighting, t, track_file_path(folder, "lighting").c_str());
    p->lighting += since_ms(t0);

    t0 = Clock::now();
    track->map_texture = track_texture(track_file_path(folder, "map.png").c_str());
    statue_grid_rebuild(o, t);
    p->objects += since_ms(t0);

    t0 = Clock::now();
    // fed holds the model names already digested, searched linearly, so each distinct model is fed
    // once, in first-seen order; statues with models a, b, a feed a then b. Missing names and
    // "null" are skipped.
    std::vector<const char *> fed;
    for (const Statue &s : o->statues) {
        if (!s.model_name || strcmp(s.model_name, "null") == 0) continue;
        int seen = 0;
        for (const char *f : fed) seen |= strcmp(f, s.model_name) == 0;
        if (seen) continue;
        fed.push_back(s.model_name);
        digest_file(&md, s.model_name);
    }
    // The digest is finished only after every model, and the track is marked loaded last.
    ripemd160_final(&md, track->digest);
    p->digest += since_ms(t0);
    track->loaded = 1;
    p->all = since_ms(all);
    return 1;
}

// Sorts a copy and takes element size/2: with 9 runs, the 5th smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Discards the track code's posts so no printing falls inside the timings.
void quiet(const char *) {}

} // namespace

int main() {
    setenv("SK_HOME", SK_GAME_DIR, 1);
    vfile_reset();
    g_track_hooks.post = quiet;
    const char *folder = "rabbithill";
    const int runs = 9;
    // One Track is reused for every load, with unload_track after each.
    static Track track;
    std::vector<double> whole, digest, terrain, gates, objects, lighting, phased;
    // Each run does a whole load and then the phased load of the same folder, so both meet the
    // files in a similar cache state.
    for (int run = 0; run < runs; run++) {
        auto start = Clock::now();
        if (!load_track_folder(&track, folder, 1)) {
            fprintf(stderr, "bench_track_load: can't load %s from %s\n", folder, SK_GAME_DIR);
            return 1;
        }
        whole.push_back(since_ms(start));
        unload_track(&track);

        // load_by_phase reads the folder from track->folder, so it is written before the call.
        snprintf(track.folder, sizeof track.folder, "%s", folder);
        Phases p;
        if (!load_by_phase(&track, &p)) return 1;
        unload_track(&track);
        digest.push_back(p.digest), terrain.push_back(p.terrain), gates.push_back(p.gates);
        objects.push_back(p.objects), lighting.push_back(p.lighting), phased.push_back(p.all);
    }
    // One more load only for the statistics line.
    load_track_folder(&track, folder, 1);
    printf("rabbithill: %d x %d samples, %zu statues, %zu billboards, %d gates\n",
           track.terrain.samples_per_side, track.terrain.samples_per_side,
           track.objects.statues.size(), track.objects.billboards.size(),
           track.timing.checkpoint_count);
    unload_track(&track);

    double w = median(whole), ph = median(phased);
    printf("Loading rabbithill, milliseconds, median of %d runs (share of the phased load)\n",
           runs);
    printf("  %-34s %8.1f\n", "load_track (whole)", w);
    // The phased sum over the whole load; timer calls and any drift between this copy and the
    // loader show as a ratio away from 1.
    printf("  %-34s %8.1f  %5.1fx of the whole\n", "the same calls by phase (sum)", ph, ph / w);
    const struct {
        const char *name;
        double ms;
    } rows[] = {{"digest feeding", median(digest)},
                {"terrain (terrain_load)", median(terrain)},
                {"timing gates", median(gates)},
                {"objects (flaggers..decals, grid)", median(objects)},
                {"lighting", median(lighting)}};
    // Each phase's median as a share of the phased median; as the medians come from separate
    // sorts, the shares need not add up to 100.
    for (const auto &r : rows) printf("    %-32s %8.2f  %5.1f%%\n", r.name, r.ms, 100 * r.ms / ph);
    printf("aim: whole load under 300 ms: %s\n", w < 300 ? "met" : "missed");

    // Every track of the data, whole loads interleaved run by run so a busy moment of the
    // machine falls on all of them alike.
    std::vector<std::string> folders;
    // Tracks are found as names ending in /terrain.hf or /terrain.hf.gz: "rabbithill/terrain.hf"
    // gives "rabbithill". The size check leaves at least one character before the tail.
    for (const char *const *n = vfile_list_names(); n && *n; n++) {
        std::string name = *n;
        for (std::string tail : {"/terrain.hf", "/terrain.hf.gz"})
            if (name.size() > tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                folders.push_back(name.substr(0, name.size() - tail.size()));
    }
    std::sort(folders.begin(), folders.end());
    std::vector<std::vector<double>> times(folders.size());
    for (int run = 0; run < runs; run++)
        for (size_t k = 0; k < folders.size(); k++) {
            auto start = Clock::now();
            if (!load_track_folder(&track, folders[k].c_str(), 1)) {
                fprintf(stderr, "bench_track_load: can't load %s\n", folders[k].c_str());
                return 1;
            }
            times[k].push_back(since_ms(start));
            unload_track(&track);
        }
    printf("\nEvery track, whole load, milliseconds, median of %d runs, ratio to rabbithill\n",
           runs);
    // Falls back to rabbithill's median from the first part if no folder of that name is listed.
    double base = w;
    for (size_t k = 0; k < folders.size(); k++)
        if (folders[k] == "rabbithill") base = median(times[k]);
    for (size_t k = 0; k < folders.size(); k++) {
        double ms = median(times[k]);
        // Each track is checked against the same 300 ms aim as rabbithill.
        printf("  %-14s %8.1f  %5.2fx  %s\n", folders[k].c_str(), ms, ms / base,
               ms < 300 ? "under 300 ms" : "OVER 300 ms");
    }
    return 0;
}
