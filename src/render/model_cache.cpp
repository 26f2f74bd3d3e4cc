// The model cache: models by path with their detail levels, stamped with generations so a
// session reset frees what the new session no longer draws.
#include "data/vfile.h"
#include "platform/log.h"
#include "render/model.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

int model_generation = 0;
int model_log_purges = 0;
int model_frees = 0;
void (*model_post_hook)(const char *text) = nullptr;

namespace {

std::vector<Model *> g_models; // base models in load order

void model_post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void model_post(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    post_line_v(model_post_hook, fmt, ap);
    va_end(ap);
}

// A model found again belongs to the current session too, or the next purge would free
// it under the bikes that hold it.
Model *restamp(Model *m) {
    if (m->generation != 0 && m->generation != model_generation) m->generation = model_generation;
    return m;
}

void add_levels(Model *base) {
    std::vector<ModelLevelFile> files = model_level_files(base->path.c_str(), vfile_list_names());
    Model *tail = base;
    for (const ModelLevelFile &f : files) {
        // A level is a plain model: it is never searched for levels of its own, and one
        // that does not read is left out.
        Model *level = model_read_file(f.path.c_str());
        if (!level) continue;
        level->path = f.path;
        level->lod_distance = f.distance;
        level->generation = base->generation;
        tail->next_lod = level;
        tail = level;
    }
}

} // namespace

std::vector<ModelLevelFile> model_level_files(const char *path, const char *const *names) {
    std::vector<ModelLevelFile> out;
    if (!path || path[0] != '@' || !names) return out;
    std::string stem = path + 1;
    size_t slash = stem.rfind('/'), dot = stem.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
    std::string prefix = stem + "_lod";
    for (const char *const *n = names; *n; n++) {
        const char *name = *n;
        if (strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        const char *digits = name + prefix.size(), *end = digits;
        while (*end >= '0' && *end <= '9') end++;
        // A number, then at least its extension; huge numbers are no distance.
        if (end == digits || !*end || end - digits > 2) continue;
        int x = atoi(digits);
        if (x > 60) continue;
        std::string file = name;
        if (file.size() > 3 && file.compare(file.size() - 3, 3, ".gz") == 0)
            file.erase(file.size() - 3);
        ModelLevelFile level = {"@" + file, std::ldexp(1.0f, x)};
        size_t at = out.size();
        while (at > 0 && out[at - 1].distance > level.distance) at--;
        out.insert(out.begin() + (long)at, level);
    }
    return out;
}

Model *model_load(const char *path) {
    if (!path || !*path) return nullptr;
    for (Model *m : g_models)
        if (m->path == path) return restamp(m);
    for (Model *m : g_models) {
        if (strcasecmp(m->path.c_str(), path) == 0) {
            model_post("Warning: case mismatch on '%.900s'", path);
            return restamp(m);
        }
    }
    Model *m = model_read_file(path);
    if (!m) return nullptr;
    m->path = path;
    m->generation = model_generation;
    if (path[0] == '@') add_levels(m);
    g_models.push_back(m);
    return m;
}

void model_new_generation() {
    model_generation++;
}

void model_purge() {
    for (size_t k = g_models.size(); k-- > 0;) {
        Model *m = g_models[k];
        if (m->generation == 0 || m->generation == model_generation) continue;
        if (model_log_purges) model_post("deleting model %.900s", m->path.c_str());
        g_models.erase(g_models.begin() + (long)k);
        model_free(m);
        model_frees++;
    }
}

void model_cache_clear() {
    if (!g_models.empty()) model_frees++;
    for (Model *m : g_models) model_free(m);
    g_models.clear();
}

int model_cache_count() {
    return (int)g_models.size();
}
