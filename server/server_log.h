// The race server's log: one line per event on standard output, with its time and level,
// flushed at once so that a service manager or a pipe sees it as it happens.
#pragma once
#include <cstdio>

struct ServerLog {
    FILE *out = stdout; // where the lines go
    int level = 2;      // lines of a SERVER_LOG_* level above it are not written
};

// "2026-12-13 19:30:05 info: text" (UTC), when level is at or below the log's.
void server_log_write(ServerLog *log, int level, const char *text);
void server_log_printf(ServerLog *log, int level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The core's and the track loader's log callback over a ServerLog context.
void server_log_hook(void *context, int level, const char *text);
