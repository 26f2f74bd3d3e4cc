// The choices of the paint settings, from the data index.
#include "data/vfile.h"
#include "render/texture.h"

#include <cstring>

// Builds a paint list from the data index. Slot 0 is the empty path named "default". Then comes
// each ".png" that is not "_norm.png" or "_spec.png" and whose base name starts with prefix,
// stored as an "@" path with a name cut from the base.
static int ends_with(const char *s, const char *tail) {
    size_t n = strlen(s), t = strlen(tail);
    return n >= t && strcmp(s + n - t, tail) == 0;
}

void paint_list(const char *prefix, std::vector<std::string> *paths,
                std::vector<std::string> *names) {
    paths->clear();
    names->clear();
    paths->push_back("");
    names->push_back("default");
    size_t plen = prefix ? strlen(prefix) : 0;
    const char *const *list = vfile_list_names();
    for (int k = 0; list && list[k]; k++) {
        const char *file = list[k];
        if (!ends_with(file, ".png") || ends_with(file, "_norm.png") ||
            ends_with(file, "_spec.png"))
            continue;
        const char *base = strrchr(file, '/');
        base = base ? base + 1 : file;
        if (plen && strncmp(base, prefix, plen) != 0) continue;
        // With prefix "wheels-", "a/wheels-red.png" gives "red": the 14-character base less 7
        // prefix and 4 ".png" characters.
        std::string name(base + plen, strlen(base) - plen - 4);
        paths->push_back(std::string("@") + file);
        names->push_back(name);
    }
}
