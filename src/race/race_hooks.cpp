// The race's hooks and its status text.
#include "race/race_hooks.h"
#include "platform/log.h"

RaceHooks g_race_hooks = {};

void race_status(const char *text) {
    log_printf("%s\n", text);
    if (g_race_hooks.status) g_race_hooks.status(text);
}
