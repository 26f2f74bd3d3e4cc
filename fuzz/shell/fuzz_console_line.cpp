// Fuzz target: any bytes typed into the chat line and submitted, a line at a time. The
// field stays terminated within its limit, the settings within their ranges, and "config"
// written, read over fresh defaults and written again is the same text.
#include "data/vfile.h"
#include "settings/settings.h"
#include "shell/config.h"
#include "shell/console.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int logs_off = (setenv("VELK_LOGFILE", "", 1), 1);
    (void)logs_off;
    defaults();
    clear_messages();
    clear_chat();
    double wall = 0;
    std::string line;
    for (size_t i = 0; i <= size; i++) {
        if (i < size && data[i] != '\n') {
            line += (char)data[i];
            continue;
        }
        // Typed key by key, as the chat line gets them; a line feed is Enter.
        for (char c : line) chat_key((unsigned char)c);
        if (strlen(g_chat.field.text) > CHAT_CHARS) abort();
        if (g_chat.field.cursor < 0 || g_chat.field.cursor > (int)strlen(g_chat.field.text))
            abort();
        chat_submit(g_chat.field.text);
        line.clear();
        wall += 1.5;
        advance_message_timer(wall);
    }
    if (g_settings.fov < 10 || g_settings.fov > 170 || !std::isfinite(g_settings.fov)) abort();
    if (g_messages.visible < 0 || g_messages.visible > MESSAGE_VISIBLE) abort();
    std::string once = config_text();
    // Most lines change no setting, so the text is very often that of the input before; its
    // read starts from the defaults and depends on the text only, and it passed then.
    static std::string passed;
    if (once == passed) return 0;
    defaults();
    VFile *vf = vfile_open_memory(once.data(), once.size(), 0);
    read_config_from(vf);
    vfile_close(vf);
    if (config_text() != once) abort();
    passed = once;
    return 0;
}
