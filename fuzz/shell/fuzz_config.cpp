// Fuzz target: any bytes as a "config" file over the start-up defaults. Afterwards every
// number is finite and in range, every choice index and text length valid, and the file
// written, read over fresh defaults and written again is the same text (once unbound
// bindings are back to their defaults).
#include "data/vfile.h"
#include "settings/settings.h"
#include "shell/config.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

static void defaults() {
    settings_defaults();
    apply_stability_setting();
    apply_compatibility_preset();
}

static void check_ranges() {
    int n;
    const SettingRecord *t = settings_table(&n);
    for (int i = 0; i < n; i++) {
        const SettingRecord &r = t[i];
        if (r.kind == SETTING_NUMBER) {
            double v = *(double *)r.value;
            if (!std::isfinite(v) || v < r.min || v > r.max) abort();
        } else if (r.kind == SETTING_CHOICE) {
            int k = *(int *)r.value;
            if (k < 0 || k >= r.choices->count) abort();
        } else if (r.kind == SETTING_TEXT) {
            if (strlen((const char *)r.value) > (size_t)r.max_length) abort();
        } else if (r.kind == SETTING_BINDING) {
            const Binding *b = (const Binding *)r.value;
            if (b->input.axis_name &&
                (!b->input.axis_name[0] || b->input.axis_min == b->input.axis_max))
                abort();
        }
    }
}

static int any_unbound() {
    for (const Binding &b : g_settings.bindings)
        if (!b.input.key_name && !b.input.axis_name) return 1;
    for (const Binding &b : g_settings.pad_bindings)
        if (!b.input.key_name && !b.input.axis_name) return 1;
    return 0;
}

static void read_bytes(const void *data, size_t size) {
    VFile *vf = vfile_open_memory(data, size, 0);
    if (!vf) abort();
    read_config_from(vf);
    vfile_close(vf);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int logs_off = (setenv("VELK_LOGFILE", "", 1), 1);
    (void)logs_off;
    defaults();
    read_bytes(data, size);
    check_ranges();
    // An unbound binding is left out of the file and is back to its default next time:
    // only then may the second text differ from the first, and never the third from it.
    int unbound = any_unbound();
    std::string once = config_text();
    // Most inputs change few settings or none, so the text of one input is very often that
    // of the input before. All that follows depends on that text and on unbound only (each
    // read starts from the defaults), and it passed for them then.
    static std::string passed;
    static int passed_unbound = -1;
    if (once == passed && unbound == passed_unbound) return 0;
    defaults();
    read_bytes(once.data(), once.size());
    check_ranges();
    std::string twice = config_text();
    if (!unbound && twice != once) abort();
    // With nothing unbound the next read would repeat the last one exactly.
    if (unbound) {
        defaults();
        read_bytes(twice.data(), twice.size());
        if (config_text() != twice) abort();
    }
    passed = once;
    passed_unbound = unbound;
    return 0;
}
