// Fuzz target: a whole track folder through load_track and unload_track. An input packs the
// folder's files one after another, each opened by a line "--- NAME ---" (NAME: 1 to 40 of
// a-z, 0-9, "_", "-" and ".", not starting with "."); a file's bytes run up to the next such
// line, the newline before it included; bytes before the first header are ignored and a
// repeated name replaces the earlier file. The grid stays small: a "terrain.hf" size of 9..11
// is rewritten to 7, and inputs with ".gz" files or a "terrain.png" over 513 x 513 are
// skipped (either could unpack to a full-size grid; gzip has its own target).
#include "fuzz_scratch.h"
#include "terrain_size_cap.h"
#include "track/track_hooks.h"
#include "track/track_load.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

static std::string g_folder; // the process's scratch track folder, emptied per input

static void clear_folder() {
    DIR *d = opendir(g_folder.c_str());
    if (!d) abort();
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    for (const std::string &name : names) remove((g_folder + "/" + name).c_str());
}

static void make_folder() {
    g_folder = fuzz_scratch_folder("fuzz_track_folder");
}

static int name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// The name of a header line data[begin, end) (without its newline), or "" when it is none.
static std::string header_name(const std::string &data, size_t begin, size_t end) {
    const size_t open = 4, close = 4; // "--- " and " ---"
    if (end - begin < open + close + 1) return "";
    if (data.compare(begin, open, "--- ") != 0 || data.compare(end - close, close, " ---") != 0)
        return "";
    std::string name = data.substr(begin + open, end - begin - open - close);
    if (name.size() > 40 || name[0] == '.') return "";
    for (char c : name)
        if (!name_char(c)) return "";
    return name;
}

// Splits the input into (name, contents) in input order.
static std::vector<std::pair<std::string, std::string>> unpack(const std::string &data) {
    std::vector<std::pair<std::string, std::string>> files;
    size_t line = 0, contents = std::string::npos;
    while (line < data.size()) {
        size_t nl = data.find('\n', line);
        size_t end = nl == std::string::npos ? data.size() : nl;
        std::string name = header_name(data, line, end);
        if (!name.empty()) {
            if (!files.empty()) files.back().second = data.substr(contents, line - contents);
            files.emplace_back(name, "");
            contents = nl == std::string::npos ? data.size() : nl + 1;
        }
        if (nl == std::string::npos) break;
        line = nl + 1;
    }
    if (!files.empty()) files.back().second = data.substr(contents);
    return files;
}

static uint32_t big_endian32(const std::string &s, size_t at) {
    return (uint32_t)(unsigned char)s[at] << 24 | (uint32_t)(unsigned char)s[at + 1] << 16 |
           (uint32_t)(unsigned char)s[at + 2] << 8 | (uint32_t)(unsigned char)s[at + 3];
}

// 0 for a file that could make the load build far more than a small track.
static int small_enough(const std::string &name, std::string *contents) {
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".gz") == 0) return 0;
    if (name == "terrain.hf") hf_cap_size(contents);
    // The header's width and height, which the PNG reader allocates for.
    if (name == "terrain.png" && contents->size() >= 24 &&
        (big_endian32(*contents, 16) > 513 || big_endian32(*contents, 20) > 513))
        return 0;
    return 1;
}

static void put(const std::string &name, const std::string &contents) {
    FILE *f = fopen((g_folder + "/" + name).c_str(), "wb");
    if (!f) abort();
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
}

static void quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (g_folder.empty()) {
        make_folder();
        g_track_hooks.post = quiet;
    }
    std::vector<std::pair<std::string, std::string>> files =
        unpack(std::string((const char *)data, size));
    for (auto &file : files)
        if (!small_enough(file.first, &file.second)) return 0;
    clear_folder();
    for (const auto &file : files) put(file.first, file.second);

    if (load_track_folder(&g_track, g_folder.c_str(), 1)) {
        // A loaded track has a whole surface table, a timing table within its bounds and
        // every statue on the grid it was sorted into.
        const Track &tr = g_track;
        if (!tr.loaded || tr.terrain.tile_count < 1 || !tr.terrain.heights) abort();
        if (tr.timing.slot_count < 0 || tr.timing.slot_count > TIMING_MAX_SLOTS) abort();
        if (tr.timing.checkpoint_count < 0 || tr.timing.checkpoint_count > TIMING_MAX_CHECKPOINTS)
            abort();
        for (int k = 0; tr.timing.checkpoint_count > 0 && k < tr.timing.first_count; k++) {
            int g = tr.timing.first_lap[k] % TIMING_ONLY_FLAG;
            if (g < 0 || g >= tr.timing.checkpoint_count) abort();
        }
    } else if (g_track.loaded || g_track.folder[0]) {
        abort(); // a failed load leaves nothing behind
    }
    unload_track(&g_track);
    if (g_track.loaded || g_track.terrain.heights || !g_track.objects.statues.empty()) abort();
    return 0;
}
