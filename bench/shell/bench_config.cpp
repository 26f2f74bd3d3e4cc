// Reading and writing a full "config" and posting a message with the log off, against a
// plain line read of the same bytes measured in the same run.
#include "data/vfile.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "settings/settings.h"
#include "shell/config.h"
#include "shell/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Median of runs of fn, in microseconds per call.
template <class F> static double median_us(int runs, int calls, F fn) {
    // Each run times calls back-to-back calls and records their mean, so one slow call is spread
    // over the run; sorting and taking element runs/2 gives the median, e.g. with 21 runs the 11th
    // smallest, so a few runs slowed by the machine don't move the result. runs must be at least
    // 1.
    std::vector<double> t;
    for (int r = 0; r < runs; r++) {
        uint64_t start = clock_us();
        for (int c = 0; c < calls; c++) fn();
        t.push_back((double)(clock_us() - start) / calls);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int main() {
    char tmpl[] = "/tmp/sk_bench_config_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, and XDG_DATA_HOME points at that fresh folder, which
    // the raw-write case below also writes into.
    std::string home = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SK_HOME", SK_GAME_DIR, 1);
    unsetenv("VELK_LOGFILE"); // the log off: every message is dropped
    vfile_reset();
    // The settings are set to their defaults and the derived state is built before config_text, so
    // the text is a full config; it is taken once, and every read case parses the same bytes.
    settings_defaults();
    apply_stability_setting();
    apply_compatibility_preset();
    build_paint_lists();
    const std::string text = config_text();
    printf("config: %zu bytes, %zu lines\n", text.size(),
           (size_t)std::count(text.begin(), text.end(), '\n'));

    // The baseline only splits the same in-memory bytes into lines; the line count goes into a
    // volatile so the loop is not optimised away.
    double plain = median_us(21, 200, [&] {
        VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
        char line[1024];
        volatile size_t n = 0;
        while (vfile_gets(vf, line, sizeof line)) n = n + 1;
        vfile_close(vf);
    });
    double read = median_us(21, 200, [&] {
        VFile *vf = vfile_open_memory(text.data(), text.size(), 0);
        read_config_from(vf);
        vfile_close(vf);
    });
    // Formatting alone, with no file; the volatile keeps the result from being dropped.
    double format = median_us(21, 200, [] {
        volatile size_t n = config_text().size();
        (void)n;
    });
    std::string plain_path = home + "/plain";
    // The disk cases use fewer runs and calls, and the fsync case only 5 per run, since each call
    // writes a file.
    double write_plain = median_us(11, 20, [&] {
        std::string t = config_text();
        FILE *f = fopen(plain_path.c_str(), "wb");
        fwrite(t.data(), 1, t.size(), f);
        fclose(f);
    });
    double write_sync = median_us(11, 5, [] { write_config(); });
    int posts = 0;
    // posts changes the message's arguments on every call, so no two posts format the same text.
    double post = median_us(21, 10000, [&] { post_message("Lap %d of %d", posts++, 5); });

    printf("%-46s %10.2f us\n", "plain line read of the same bytes (baseline)", plain);
    printf("%-46s %10.2f us  %6.1fx baseline\n", "read_config_from, full file", read, read / plain);
    printf("%-46s %10.2f us  %6.1fx baseline\n", "config_text (formatting only)", format,
           format / plain);
    printf("%-46s %10.2f us  %6.1fx baseline\n", "write without fsync (fopen/fwrite/fclose)",
           write_plain, write_plain / plain);
    printf("%-46s %10.2f us  %6.1fx baseline\n", "write_config (temporary, fsync, rename)",
           write_sync, write_sync / plain);
    // post is in microseconds per call; times 1000 prints it in nanoseconds.
    printf("%-46s %10.1f ns\n", "post_message, log off", post * 1000);
    return 0;
}
