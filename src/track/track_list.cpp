// The list of track folders in the data, sorted by display name.
#include "track/track_list.h"
#include "data/vfile.h"

#include <cstring>
#include <strings.h>

static int ends_with(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The name runs up to the first CR, LF, NUL or end of file. A file with an empty first line still
// returns 1, with an empty name.
int read_track_desc(const std::string &folder, std::string *name) {
    std::string path = "@" + folder + "/desc";
    VFile *vf = vfile_open(path.c_str(), "rb");
    if (!vf) return 0;
    name->clear();
    int c;
    while ((c = vfile_getc(vf)) != -1 && c != '\r' && c != '\n' && c != 0) name->push_back((char)c);
    vfile_close(vf);
    return 1;
}

void build_track_list(const char *const *names, DescReader reader, NamedList *out) {
    out->paths.clear();
    out->names.clear();
    // A null names array is treated as an empty one.
    for (const char *const *n = names; n && *n; n++) {
        std::string s = *n;
        size_t cut;
        if (ends_with(s, "/terrain.hf")) cut = s.size() - strlen("/terrain.hf");
        else if (ends_with(s, "/terrain.hf.gz")) cut = s.size() - strlen("/terrain.hf.gz");
        else continue;
        std::string folder = s.substr(0, cut);
        // A folder with both a plain and a compressed height field is one track.
        int seen = 0;
        // A linear search over the folders kept so far, so the ".hf" and ".hf.gz" entries of one
        // folder give one track whichever comes first.
        for (const std::string &p : out->paths) seen |= p == folder;
        if (seen) continue;
        std::string display;
        // A track without a readable desc is listed under its folder name.
        if (!reader(folder, &display)) display = folder;
        out->paths.push_back(folder);
        out->names.push_back(display);
    }
    size_t count = out->paths.size();
    for (size_t i = 0; i < count; i++)
        for (size_t j = i + 1; j < count; j++)
            if (strcasecmp(out->names[i].c_str(), out->names[j].c_str()) > 0) {
                // Both vectors are swapped together so paths[i] keeps matching names[i]. Names
                // that compare equal ignoring case are never swapped with each other.
                std::swap(out->names[i], out->names[j]);
                std::swap(out->paths[i], out->paths[j]);
            }
}

int find_track(const NamedList &tracks, const char *folder) {
    // An exact, case-sensitive comparison; a null folder is never found.
    if (!folder) return -1;
    for (size_t i = 0; i < tracks.paths.size(); i++)
        if (tracks.paths[i] == folder) return (int)i;
    return -1;
}
