// A fuzz target's scratch folder for the files its inputs write: in memory where the
// system has a memory file system (every input writes, syncs and renames, and on a disk
// each of those waits for the device), else under /tmp.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Removes the folders "<name>.<pid>" of processes that are gone: libFuzzer may end a run
// without its exit handlers, so each run clears what earlier ones left.
inline void fuzz_remove_stale_scratch(const char *name) {
    std::string prefix = std::string(name) + ".%ld%n";
    for (const char *root : {"/dev/shm", "/tmp"}) {
        DIR *d = opendir(root);
        if (!d) continue;
        while (dirent *e = readdir(d)) {
            long pid = 0;
            int used = 0;
            if (sscanf(e->d_name, prefix.c_str(), &pid, &used) != 1 || e->d_name[used] != 0 ||
                pid == (long)getpid())
                continue;
            if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
            std::string cmd = std::string("rm -rf '") + root + "/" + e->d_name + "'";
            if (system(cmd.c_str()) != 0) break;
        }
        closedir(d);
    }
}

// The process's own folder "<name>.<pid>", made empty, removed at a normal exit.
inline std::string fuzz_scratch_folder(const char *name) {
    static std::string made; // one per process: removed at exit
    fuzz_remove_stale_scratch(name);
    std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    made = root + "/" + name + "." + std::to_string((long)getpid());
    if (system(("rm -rf '" + made + "'").c_str()) != 0 || mkdir(made.c_str(), 0755) != 0) abort();
    atexit([] {
        if (system(("rm -rf '" + made + "'").c_str()) != 0)
            fprintf(stderr, "left %s\n", made.c_str());
    });
    return made;
}
