// Whole-file replacement for every writer of the home folder (timing gates, results,
// racing lines, demos, settings): the data goes to a temporary file beside the target,
// which is renamed into place only when every byte reached the disk, so a failed or
// interrupted save never leaves a truncated file behind.
#pragma once
#include "data/vfile.h"

#include <cstddef>
#include <deque>
#include <string>

// One replacement in progress; owned by the writer from atomic_open to atomic_commit or
// atomic_abort.
struct AtomicFile {
    VFile *vf = nullptr;       // the temporary file's write handle while open, else none
    char target[1024] = {};    // the path being replaced, as given ("@" paths are the home copy)
    char temp[1040] = {};      // the temporary path in the same form as target
    char temp_real[1040] = {}; // the temporary's real path (removed on failure)
    int failed = 0;            // a write through the atomic_* calls failed, or the caller gave up
    long long written = 0;     // bytes written through the atomic_* calls
    int finished = 0;          // atomic_finish closed the temporary whole; awaiting atomic_place
};

// Tests: the byte of a file, counted over its atomic_* writes, at which writing fails as a
// full disk would (-1, the default: never), so that a failure at any byte can be shown to
// leave the old file whole.
extern long long g_atomic_fail_at;

// Opens a temporary file beside path for writing ("@" paths: below the home folder, as
// vfile_open writes them). Returns its handle, or 0 when it cannot be created (af is then
// closed and nothing is left on disk).
VFile *atomic_open(const char *path, AtomicFile *af);
// Checked writes: each failure is remembered, so that atomic_commit refuses the file.
// Plain vfile_* writes on the handle are caught as well (through the stream's error flag).
int atomic_printf(AtomicFile *af, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int atomic_puts(AtomicFile *af, const char *s);
int atomic_write(AtomicFile *af, const void *data, size_t n);
// Flushes, syncs and closes the temporary file, then renames it over the target. 1 on
// success; 0 after any failure, with the temporary removed and the old target untouched.
int atomic_commit(AtomicFile *af);
// The two halves of atomic_commit: the temporary flushed, synced and closed (removed on
// failure), then renamed over the target.
int atomic_finish(AtomicFile *af);
int atomic_place(AtomicFile *af);
// Drops the temporary file; the old target stays as it was. Safe on a closed af.
void atomic_abort(AtomicFile *af);

// Several files replaced together (a track's files saved at once): every temporary is
// written and reaches the disk before the first is renamed into place, so a failure
// anywhere before that leaves every old file as it was. Owned by one save.
struct AtomicSet {
    std::deque<AtomicFile> files; // one per target, in the order opened (stable addresses)
    int failed = 0;               // an open failed, or the commit did
    std::string failed_target;    // the first target that failed, as given; empty if none
};

// Opens a temporary for path in the set. Returns it (write with atomic_* or its vf), or 0
// when it cannot be created; the set then fails as a whole at its commit.
AtomicFile *atomic_set_open(AtomicSet *set, const char *path);
// Finishes every temporary, then renames them all. 1 when every file was replaced; 0
// with nothing replaced and no temporary left when any open, write or flush failed, a
// target is a folder, or a rename failed (the files renamed before it are put back).
int atomic_set_commit(AtomicSet *set);
// Drops every temporary of the set.
void atomic_set_abort(AtomicSet *set);
// Removes the temporaries and kept old copies a save interrupted by a crash left in a
// real folder; returns how many.
int atomic_remove_leftovers(const char *folder);
