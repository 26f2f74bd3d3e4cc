// Writing the race server's log lines.
#include "server/server_log.h"
#include "server/server_config.h"

#include <cstdarg>
#include <ctime>

void server_log_write(ServerLog *log, int level, const char *text) {
    // Lines above log->level are dropped before the clock is read.
    if (level > log->level) return;
    time_t now = time(nullptr);
    struct tm t;
    // gmtime_r gives UTC and, unlike gmtime, does not share a static buffer with other threads.
    gmtime_r(&now, &t);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
    // One fprintf per line, so lines never interleave mid-way.
    fprintf(log->out, "%s %s: %s\n", stamp, server_log_level_name(level), text);
    fflush(log->out);
}

void server_log_printf(ServerLog *log, int level, const char *fmt, ...) {
    if (level > log->level) return;
    // Filtered before formatting; the text is cut to 1023 bytes.
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    server_log_write(log, level, text);
}

void server_log_hook(void *context, int level, const char *text) {
    // The context is taken as a ServerLog without any check.
    server_log_write((ServerLog *)context, level, text);
}
