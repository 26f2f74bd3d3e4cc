// Save: the edited track's files written together through one write set.
#include "editor/editor_save.h"
#include "data/atomic_file.h"
#include "editor/editor_gradient.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_hooks.h"

#include <cstring>

// Used only for the failure message: the part after the last "/", or the whole path when there is
// none.
static std::string file_name(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int editor_save(const Track *track, const std::vector<Gradient> &gradients, std::string *status) {
    std::string folder = std::string("@") + track->folder;
    AtomicSet set;
    AtomicFile *af = atomic_set_open(&set, (folder + "/billboards").c_str());
    // Billboards before first_file_billboard are not written into the file.
    if (af) billboards_write(&track->objects, track->first_file_billboard, af);
    const TrackTiming &tm = track->timing;
    // A non-empty timing_refused holds the load's reason. A track with neither checkpoints nor
    // slots opens no timing_gates file in the set.
    if (track->timing_refused[0]) {
        track_post("timing_gates not saved: the file was refused at load (%s), and saving would "
                   "lose its gates",
                   track->timing_refused);
    } else if (tm.checkpoint_count > 0 || tm.slot_count > 0) {
        af = atomic_set_open(&set, (folder + "/timing_gates").c_str());
        if (af) timing_gates_write(&tm, af);
    }
    // The terrain's files go into the same set, so they are replaced together with the others or
    // not at all.
    terrain_save_into(&track->terrain, folder.c_str(), &set);
    af = atomic_set_open(&set, (folder + "/decals").c_str());
    if (af) decals_write(&track->terrain, af);
    af = atomic_set_open(&set, (folder + "/statues").c_str());
    if (af) statues_write(&track->objects, track->first_file_statue, af);
    af = atomic_set_open(&set, (folder + "/edinfo").c_str());
    if (af) edinfo_write(gradients, af);
    // A failure to write is found at the commit; the open failures marked the set already.
    if (atomic_set_commit(&set)) {
        *status = "Saved!";
        return 1;
    }
    *status = "Can't open '" + file_name(set.failed_target) + "'";
    track_post("%s: nothing was saved", status->c_str());
    return 0;
}
