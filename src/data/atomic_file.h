// Whole-file replacement for every writer of the home folder (timing gates, results,
// racing lines, demos, settings): the data goes to a temporary file beside the target,
// which is renamed into place only when every byte reached the disk, so a failed or
// interrupted save never leaves a truncated file behind.
#pragma once
#include "data/vfile.h"

#include <cstddef>

// One replacement in progress; owned by the writer from atomic_open to atomic_commit or
// atomic_abort.
struct AtomicFile {
    VFile *vf = nullptr;       // the temporary file's write handle while open, else none
    char target[1024] = {};    // the path being replaced, as given ("@" paths are the home copy)
    char temp[1040] = {};      // the temporary path in the same form as target
    char temp_real[1040] = {}; // the temporary's real path (removed on failure)
    int failed = 0;            // a write through the atomic_* calls failed, or the caller gave up
    long long written = 0;     // bytes written through the atomic_* calls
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
// Drops the temporary file; the old target stays as it was. Safe on a closed af.
void atomic_abort(AtomicFile *af);
