// Whole-file replacement through a temporary file and a rename.
#include "data/atomic_file.h"
#include "data/vfile_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>
#include <string>
#include <unistd.h>

long long g_atomic_fail_at = -1;

// Suffix of the temporary file; the odd name keeps it clear of any data file.
static const char kTempSuffix[] = ".~new~";

// The real path of an "@" temporary: the home folder plus the normalised name, as
// vfile_open forms it for writing. 0 when there is no home folder or it does not fit.
static int home_real_path(const char *path, char *out, size_t size) {
    const char *home = search_folder(0);
    if (!home) return 0;
    std::string name = normalise_path(path + 1);
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    std::string full = home + name;
    if (full.size() >= size) return 0;
    memcpy(out, full.c_str(), full.size() + 1);
    return 1;
}

static void close_temp(AtomicFile *af) {
    if (!af->vf) return;
    vfile_close(af->vf);
    af->vf = nullptr;
}

VFile *atomic_open(const char *path, AtomicFile *af) {
    *af = AtomicFile();
    size_t n = path ? strlen(path) : 0;
    if (n == 0 || n >= sizeof af->target) return nullptr;
    memcpy(af->target, path, n + 1);
    snprintf(af->temp, sizeof af->temp, "%s%s", path, kTempSuffix);
    if (path[0] == '@') {
        if (!home_real_path(af->temp, af->temp_real, sizeof af->temp_real)) return nullptr;
    } else {
        snprintf(af->temp_real, sizeof af->temp_real, "%s", af->temp);
    }
    af->vf = vfile_open(af->temp, "wb");
    if (!af->vf) return nullptr;
    if (!af->vf->file || !af->vf->writable) {
        atomic_abort(af);
        return nullptr;
    }
    return af->vf;
}

int atomic_printf(AtomicFile *af, const char *fmt, ...) {
    if (!af->vf) {
        af->failed = 1;
        return 0;
    }
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        af->failed = 1;
        return 0;
    }
    if ((size_t)n < sizeof small) return atomic_write(af, small, (size_t)n);
    std::string big((size_t)n + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    return atomic_write(af, big.data(), (size_t)n);
}

int atomic_puts(AtomicFile *af, const char *s) {
    return atomic_write(af, s, strlen(s));
}

int atomic_write(AtomicFile *af, const void *data, size_t n) {
    if (n == 0) return !af->failed;
    if (!af->vf || af->failed) {
        af->failed = 1;
        return 0;
    }
    size_t take = n;
    long long fail_at = g_atomic_fail_at;
    if (fail_at >= 0 && af->written + (long long)n > fail_at)
        take = fail_at > af->written ? (size_t)(fail_at - af->written) : 0;
    if (take > 0 && vfile_write(af->vf, data, take) != take) af->failed = 1;
    af->written += (long long)take;
    if (take < n) af->failed = 1;
    return !af->failed;
}

int atomic_finish(AtomicFile *af) {
    if (!af->vf) {
        atomic_abort(af);
        return 0;
    }
    FILE *f = af->vf->file;
    // The stream's error flag also catches failed writes made with the plain vfile calls.
    int ok = !af->failed && !ferror(f) && fflush(f) == 0 && fsync(fileno(f)) == 0;
    af->vf->file = nullptr; // closed here, where its result can be checked
    if (fclose(f) != 0) ok = 0;
    close_temp(af);
    if (!ok) {
        remove(af->temp_real);
        af->failed = 1;
        return 0;
    }
    af->finished = 1;
    return 1;
}

int atomic_place(AtomicFile *af) {
    if (!af->finished) return 0;
    af->finished = 0;
    if (vfile_rename(af->temp, af->target)) return 1;
    remove(af->temp_real);
    af->failed = 1;
    return 0;
}

int atomic_commit(AtomicFile *af) {
    return atomic_finish(af) && atomic_place(af);
}

void atomic_abort(AtomicFile *af) {
    int was_open = af->vf != nullptr || af->finished;
    close_temp(af);
    if (was_open) remove(af->temp_real);
    af->finished = 0;
    af->failed = 1;
}

AtomicFile *atomic_set_open(AtomicSet *set, const char *path) {
    set->files.emplace_back();
    AtomicFile *af = &set->files.back();
    if (!atomic_open(path, af)) {
        set->failed = 1;
        if (set->failed_target.empty()) set->failed_target = path ? path : "";
        return nullptr;
    }
    return af;
}

// Suffix of the copy of a replaced file kept until a whole set is in place.
static const char kOldSuffix[] = ".~old~";

// The real path of af's target: its temporary's without the suffix.
static std::string target_real(const AtomicFile &af) {
    std::string t = af.temp_real;
    return t.substr(0, t.size() - (sizeof kTempSuffix - 1));
}

int atomic_set_commit(AtomicSet *set) {
    // Every file reaches the disk before any replaces its target.
    int ok = !set->failed;
    for (AtomicFile &af : set->files) {
        if (ok && !atomic_finish(&af)) {
            ok = 0;
            if (set->failed_target.empty()) set->failed_target = af.target;
        }
    }
    // A target that is a folder cannot be replaced: found before anything moves.
    for (AtomicFile &af : set->files) {
        struct stat st;
        if (ok && stat(target_real(af).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ok = 0;
            set->failed_target = af.target;
        }
    }
    if (!ok) {
        atomic_set_abort(set);
        return 0;
    }
    // Each old file stays reachable under a second name until the whole set is in place,
    // so a rename that fails part way (a failing disk) can put the earlier ones back.
    std::vector<int> kept(set->files.size(), 0), placed(set->files.size(), 0);
    for (size_t k = 0; k < set->files.size(); k++) {
        std::string target = target_real(set->files[k]), old = target + kOldSuffix;
        remove(old.c_str());
        kept[k] = link(target.c_str(), old.c_str()) == 0;
    }
    for (size_t k = 0; ok && k < set->files.size(); k++) {
        AtomicFile &af = set->files[k];
        placed[k] = atomic_place(&af);
        if (!placed[k]) {
            ok = 0;
            set->failed_target = af.target;
        }
    }
    for (size_t k = 0; k < set->files.size(); k++) {
        std::string target = target_real(set->files[k]), old = target + kOldSuffix;
        if (!ok && placed[k]) {
            if (kept[k])
                rename(old.c_str(), target.c_str());
            else
                remove(target.c_str());
        }
        if (kept[k]) remove(old.c_str());
        if (!placed[k]) atomic_abort(&set->files[k]);
    }
    set->files.clear();
    set->failed = !ok;
    return ok;
}

void atomic_set_abort(AtomicSet *set) {
    for (AtomicFile &af : set->files) atomic_abort(&af);
    set->files.clear();
    set->failed = 1;
}

int atomic_remove_leftovers(const char *folder) {
    DIR *dir = opendir(folder);
    if (!dir) return 0;
    int removed = 0;
    size_t suffix = sizeof kTempSuffix - 1;
    struct dirent *e;
    while ((e = readdir(dir)) != nullptr) {
        size_t n = strlen(e->d_name), old = sizeof kOldSuffix - 1;
        int temp = n > suffix && strcmp(e->d_name + n - suffix, kTempSuffix) == 0;
        int kept = n > old && strcmp(e->d_name + n - old, kOldSuffix) == 0;
        if (!temp && !kept) continue;
        std::string path = std::string(folder) + "/" + e->d_name;
        if (remove(path.c_str()) == 0) removed++;
    }
    closedir(dir);
    return removed;
}
