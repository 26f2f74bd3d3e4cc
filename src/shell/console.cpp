// The message ring behind post_message, the chat line's keys and history, and the console
// commands it runs.
#include "shell/console.h"
#include "audio/engine_sound.h"
#include "bike/bike.h"
#include "data/atomic_file.h"
#include "data/vfile.h"
#include "net/chat.h"
#include "net/client.h"
#include "platform/input.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/session.h"
#include "render/texture.h"
#include "settings/settings.h"
#include "shell/config.h"
#include "shell/main_loop.h"
#include "track/track.h"
#include "ui/hud.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

MessageLog g_messages;
ChatLine g_chat;
ConsoleHooks g_console_hooks;

// ---- the message ring ----

static void post_text(const char *text, size_t n) {
    // Text that already ends in a newline goes to the log as it is; any other gets one added, so
    // each post is one log line whatever its ending.
    if (n && text[n - 1] == '\n')
        log_printf("%s", text);
    else
        log_printf("%s\n", text);
    while (n && text[n - 1] == '\n') n--; // the ring shows lines, not line ends
    // The ring slot holds MESSAGE_CHARS + 1 bytes, so a 200-character text keeps its first 127 and
    // the terminator still fits.
    if (n > MESSAGE_CHARS) n = MESSAGE_CHARS;
    char *line = g_messages.lines[g_messages.next];
    memcpy(line, text, n);
    line[n] = 0;
    // The slot index wraps: after slot 999 the next post overwrites slot 0, the oldest line.
    g_messages.next = (g_messages.next + 1) % MESSAGE_LINES;
    if (g_messages.count < MESSAGE_LINES) g_messages.count++;
    if (g_messages.visible < MESSAGE_VISIBLE) g_messages.visible++;
    // Every post restarts the 2 s timer, so a burst of posts keeps up to five lines shown until 2
    // s after the last one.
    g_messages.show_until = g_messages.wall + 2.0;
}

void post_message(const char *fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf returns the full length it wanted; 512 or more means the text was cut and is
    // formatted again below.
    int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if ((size_t)n < sizeof text) {
        post_text(text, (size_t)n);
        return;
    }
    // Longer texts reach the log whole.
    std::string big((size_t)n + 1, '\0');
    // The list was used up by the first vsnprintf, so it is started again before the second pass.
    va_start(ap, fmt);
    vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    // n excludes the terminator; big holds n + 1 bytes.
    post_text(big.c_str(), (size_t)n);
}

void clear_messages() {
    // Zeroes the ring, counts, timers and scroll together; wall reads 0 until the next
    // advance_message_timer.
    memset(&g_messages, 0, sizeof g_messages);
}

void advance_message_timer(double wall) {
    g_messages.wall = wall;
    // At most one line goes per call. Example: a post at wall 10 sets show_until 12; at 12.01
    // visible drops from 5 to 4 and the next line waits until 17.01.
    if (wall > g_messages.show_until && g_messages.visible >= 1) {
        g_messages.visible--;
        g_messages.show_until = wall + 5.0;
    }
}

const char *message_line(int i) {
    if (i < 0 || i >= g_messages.count) return nullptr;
    // next - 1 is the newest slot. Example: next 0, i 0 gives (0 - 1 + 1000) % 1000 = 999. Since i
    // < count <= 1000, the sum never goes negative.
    return g_messages.lines[(g_messages.next - 1 - i + MESSAGE_LINES) % MESSAGE_LINES];
}

// ---- the chat line ----

void clear_chat() {
    memset(&g_chat, 0, sizeof g_chat);
    text_field_init(&g_chat.field, "> ", CHAT_CHARS);
    // Entry 0 is the line being edited, so the history is never empty; a zeroed g_chat (count 0)
    // is set up here on its first key.
    g_chat.history_count = 1;
}

void chat_open() {
    // The flag is spent by the next character key in chat_key.
    g_chat.drop_chat_char = 1;
}

// Copies a text into a history entry, cut to the line's length.
static void copy_line(char *dst, const char *src) {
    // strnlen stops at CHAT_CHARS, so dst needs CHAT_CHARS + 1 bytes, as every history entry has.
    size_t n = strnlen(src, CHAT_CHARS);
    memcpy(dst, src, n);
    dst[n] = 0;
}

static void push_history(const char *text) {
    // Entries 1..count-2 move down one; at the 100 limit the oldest entry is overwritten. Example:
    // count 3 becomes 4, h[3] = h[2], h[2] = h[1], then the new line goes to h[1].
    if (g_chat.history_count < CHAT_HISTORY) g_chat.history_count++;
    for (int i = g_chat.history_count - 1; i > 1; i--)
        memcpy(g_chat.history[i], g_chat.history[i - 1], sizeof g_chat.history[i]);
    copy_line(g_chat.history[1], text);
    g_chat.history[0][0] = 0;
    text_field_set(&g_chat.field, "");
    g_chat.browse = 0;
}

static void browse_history(int step) {
    // The field is saved into the entry being shown first, so edits survive browsing away and
    // back.
    copy_line(g_chat.history[g_chat.browse], g_chat.field.text);
    int b = g_chat.browse + step;
    // Up (+1) goes to older lines; the clamp holds browse in 0..count-1.
    if (b > g_chat.history_count - 1) b = g_chat.history_count - 1;
    if (b < 0) b = 0;
    g_chat.browse = b;
    text_field_set(&g_chat.field, g_chat.history[b]);
}

static int key_is(uint32_t code, const char *name) {
    uint32_t c;
    // Codes below 256 are characters and never match a named key.
    return code >= 256 && input_code_for_name(name, &c) && c == code;
}

// The character the Chat key types, or -1 when its name is not a single character.
static int chat_key_char() {
    const char *name = g_settings.bindings[BIND_CHAT].input.key_name;
    // Only a binding named by exactly one character types one.
    if (!name || !name[0] || name[1]) return -1;
    return tolower((unsigned char)name[0]);
}

void chat_key(uint32_t code) {
    // Only a character key spends the flag, and it is dropped only when it matches the Chat key's
    // character case-blind; any other character is typed.
    if (code < 256 && g_chat.drop_chat_char) {
        // The press that opened the line types its character right after it.
        g_chat.drop_chat_char = 0;
        if ((int)tolower((int)code) == chat_key_char()) return;
    }
    // Sets up a chat line that was never cleared.
    if (g_chat.history_count < 1) clear_chat();
    if (key_is(code, "up")) {
        browse_history(1);
    } else if (key_is(code, "down")) {
        browse_history(-1);
    } else if (key_is(code, "page up")) {
        // The log view scrolls 0..MESSAGE_SCROLL_MAX lines back.
        if (g_messages.scroll < MESSAGE_SCROLL_MAX) g_messages.scroll++;
    } else if (key_is(code, "page down")) {
        if (g_messages.scroll > 0) g_messages.scroll--;
    } else if (key_is(code, "enter") || key_is(code, "keypad enter")) {
        char line[CHAT_CHARS + 1];
        copy_line(line, g_chat.field.text);
        // An empty line is never submitted; a refused one stays in the field and out of the
        // history.
        if (line[0] && chat_submit(line)) push_history(line);
    } else {
        text_field_key(&g_chat.field, code);
    }
}

// ---- console commands ----

static Bike *viewed_bike() {
    int v = g_session.viewed_racer;
    // The slot may also hold no bike, which is returned as null.
    if (v < 0 || v >= MAX_RACERS) return nullptr;
    return g_session.bike[v];
}

static void save_track_info() {
    if (!g_session.track_loaded || !g_track.loaded || !g_track.folder[0]) return;
    std::string path = std::string("@") + g_track.folder + ".trackinfo";
    AtomicFile af;
    if (!atomic_open(path.c_str(), &af)) {
        post_message("Can't save track info to %s.trackinfo", g_track.folder);
        return;
    }
    atomic_printf(&af, "dir=%s\n", g_track.folder);
    atomic_printf(&af, "longname=%s\n", g_track.title[0] ? g_track.title : g_track.folder);
    atomic_printf(&af, "firstlap=%d\n", g_track.timing.first_count);
    atomic_printf(&af, "normallap=%d\n", g_track.timing.normal_count);
    atomic_puts(&af, "hash=");
    // The 20-byte digest is written as 40 lowercase hex characters.
    for (int i = 0; i < 20; i++) atomic_printf(&af, "%02x", g_track.digest[i]);
    atomic_puts(&af, "\n");
    // A failed commit gives the same message as a failed open.
    if (atomic_commit(&af))
        post_message("Track info saved to %s.trackinfo", g_track.folder);
    else
        post_message("Can't save track info to %s.trackinfo", g_track.folder);
}

// The values read (0..5), or -1 when one overflowed the reader to infinity.
static int scan_floats(const char *args, const char *fmt, float *a, float *b, float *c, int *d,
                       int *e) {
    VFile *vf = vfile_open_memory(args, strlen(args), 0);
    if (!vf) return 0;
    int n = vfile_scan(vf, fmt, a, b, c, d, e);
    vfile_close(vf);
    // A negative count (no values at all) becomes 0.
    if (n < 0) n = 0; // no values at all: the defaults stand
    float *f[3] = {a, b, c};
    // Only the three float outputs, and only those actually read, are checked; the two ints are
    // not.
    for (int i = 0; i < 3 && i < n; i++)
        if (f[i] && !std::isfinite(*f[i])) return -1;
    return n;
}

// 1 when the command completed, 0 when the line stays.
static int run_pipe(const char *args) {
    Bike *bike = viewed_bike();
    EngineVoice *ev = bike ? racer_engine_voice(g_session.viewed_racer) : nullptr;
    // Without a viewed bike or its engine voice the command stays in the field.
    if (!bike || !ev) return 0;
    const char *cls = bike->info.class_name ? bike->info.class_name : "";
    // The 250f and 450f classes start from the longer defaults; every other class from the shorter
    // ones.
    int four = strcmp(cls, "250f") == 0 || strcmp(cls, "450f") == 0;
    float length = four ? 5.0f : 1.75f, second = four ? 0.918207f : 0.3f;
    float gain = four ? -0.85f : -0.75f;
    int first = 0, last = 15;
    // Values not given keep their defaults: "/pipe 4" sets length 4 and keeps the rest, and a line
    // with no readable number applies all the defaults. Only an infinite value gives the usage.
    if (scan_floats(args, "%f %f %f %d %d", &length, &second, &gain, &first, &last) < 0) {
        post_message("Usage: pipe <length> <second length> <gain> <first tap> <last tap>");
        return 1;
    }
    pipe_setup(&ev->def, length, second, gain, first, last);
    post_message("Pipe updated");
    return 1;
}

static int run_camangle(const char *args) {
    if (!viewed_bike() || !g_console_hooks.aim_camera) return 0;
    float yaw, pitch;
    // Exactly two values are needed; yaw and pitch are used only then.
    if (scan_floats(args, "%f %f", &yaw, &pitch, nullptr, nullptr, nullptr) != 2) {
        post_message("Usage: camangle <yaw> <pitch>");
        return 1;
    }
    // Degrees to radians: 90 becomes about 1.5708.
    const float to_rad = (float)(M_PI / 180);
    g_console_hooks.aim_camera(yaw * to_rad, pitch * to_rad);
    post_message("Camera aimed");
    return 1;
}

static void run_namedemo(const char *args) {
    while (*args == ' ' || *args == '\t') args++;
    // Only the first word is the name; the rest of the line is ignored.
    std::string name(args, strcspn(args, " \t"));
    post_message("%s", demo_name_message(demo_set_pending_name(name.c_str())));
}

static void run_fpshist() {
    std::string text;
    char pair[32];
    for (int k = 0; k < 8; k++) {
        // Buckets are labelled 128 >> k (128 down to 1), and each is zeroed once read, so a call
        // shows the counts since the previous one.
        snprintf(pair, sizeof pair, "%d=%u ", 128 >> k, g_frame_clock.histogram[k]);
        text += pair;
        g_frame_clock.histogram[k] = 0;
    }
    post_message("%s", text.c_str());
}

static void run_randdump() {
    char hex[41];
    const uint8_t *own =
        g_console_hooks.build_fingerprint ? g_console_hooks.build_fingerprint() : nullptr;
    // Each snprintf writes two hex digits and a terminator that the next pair overwrites; the last
    // terminator lands at hex[40].
    for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", own ? own[i] : 0);
    post_message("Build %s", own ? hex : "unknown");
    for (int slot = 0; slot < MAX_RACERS; slot++) {
        if (!g_session.bike[slot]) continue;
        uint8_t print[20];
        int known = net_racer_fingerprint(slot, print);
        // The clamp keeps hex[2 * known] inside the 41-byte buffer.
        if (known < 0) known = 0;
        if (known > 20) known = 20;
        for (int i = 0; i < known; i++) snprintf(hex + 2 * i, 3, "%02x", print[i]);
        hex[2 * known] = 0;
        post_message("Racer %d: %s", slot, known ? hex : "unknown");
    }
}

// A command line: the word after "/" or "\" runs to a blank or the end; arguments start
// one character after it. 1 when the command completed.
static int run_command(const char *line) {
    const char *word = line + 1;
    // The word ends at the first space only; a tab stays part of it.
    size_t len = strcspn(word, " ");
    std::string cmd(word, len);
    // Commands tested with exact refuse any text after them: "/togglespy x" falls through to the
    // unknown case.
    int exact = word[len] == 0;
    // Arguments start one character past the space, so "/bbopt  5" passes " 5".
    const char *args = exact ? "" : word + len + 1;
    if (cmd == "savetrackinfo" && exact) {
        save_track_info();
    } else if (cmd == "renderstats" && exact) {
        g_settings.draw_render_stats = 1;
        g_frame_stats.shader_changes_max = 0;
        hud_render_stats_reset();
    } else if (cmd == "togglespy" && exact) {
        g_settings.spy = !g_settings.spy;
        post_message(g_settings.spy ? "Spy mode ON" : "Spy mode OFF");
    } else if (cmd == "bbopt") {
        int v;
        // An unreadable value keeps the current window, which is still reported.
        if (scan_int(args, &v)) g_settings.billboard_optimize_lookahead = v;
        post_message("Billboard optimization window is now %d",
                     g_settings.billboard_optimize_lookahead);
    } else if (cmd == "pipe") {
        return run_pipe(args);
    } else if (cmd == "namedemo") {
        run_namedemo(args);
    } else if (cmd == "camangle") {
        return run_camangle(args);
    } else if (cmd == "fov") {
        if (set_number_from_text(find_setting("fov"), args))
            post_message("fov set");
        else
            post_message("Usage: fov <degrees>");
    } else if (cmd == "fpshist") {
        run_fpshist();
    } else if (cmd == "forcereload" && exact) {
        g_session.reload_track = 1;
        post_message("Track will be reloaded on next restart");
    } else if (cmd == "randdump" && exact) {
        run_randdump();
    } else {
        // An unknown command returns 0, so the line stays in the field.
        return 0;
    }
    return 1;
}

int chat_submit(const char *text) {
    // Commands skip the spam and connection checks.
    if (text[0] == '/' || text[0] == '\\') return run_command(text);
    // A chat under 2 s after the last one is refused and stays in the field.
    if (g_chat.chatted && g_messages.wall - g_chat.last_chat < 2.0) {
        post_message("No one likes a spammer");
        return 0;
    }
    // The time is recorded before the connection check, so an attempt while offline also starts
    // the 2 s wait.
    g_chat.chatted = 1;
    g_chat.last_chat = g_messages.wall;
    if (!g_net.connected) {
        post_message("Not connected to server");
        // Returning 1 while offline still sends the line to the history and clears the field.
        return 1;
    }
    // The text is cut to the CHAT_SEND_MAX characters the server takes.
    std::string sent(text, strnlen(text, CHAT_SEND_MAX));
    net_send_chat(sent.c_str());
    return 1;
}
