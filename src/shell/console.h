// The message log (the ring of status lines every part posts to) and the chat line with
// its console commands.
#pragma once
#include "ui/text_field.h"

#include <cstdint>

enum {
    MESSAGE_LINES = 1000,     // lines in the ring
    MESSAGE_CHARS = 127,      // characters kept of a line in the ring
    MESSAGE_VISIBLE = 5,      // newest lines the display shows at most
    MESSAGE_SCROLL_MAX = 950, // how far back the log view scrolls
    CHAT_CHARS = 119,         // characters of a chat line
    CHAT_HISTORY = 100,       // lines of history, entry 0 being the one edited
    CHAT_SEND_MAX = 466,      // characters of chat the server takes
};

struct MessageLog {
    char lines[MESSAGE_LINES][MESSAGE_CHARS + 1]; // ring of the last lines posted
    int next;                                     // ring slot for the next line
    int count;                                    // lines posted, at most MESSAGE_LINES
    int visible;                                  // newest lines shown, 0..5
    double show_until;                            // wall clock when the next one goes
    int scroll;                                   // log view offset, 0..950 lines back
    double wall;                                  // the loop's wall clock, advanced per frame
};

// Written by post_message from anywhere on the main thread, cleared at start-up step 3,
// aged by advance_message_timer (frame step 8). Valid all run.
extern MessageLog g_messages;

// Writes one status line to the log (whole) and to the ring (cut to 127 characters);
// keeps the newest lines visible 2 s.
void post_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void clear_messages();
// Per frame: the wall clock moves on; past show-until one visible line goes, the next 5 s
// later.
void advance_message_timer(double wall);
// The i-th most recent line (0 = newest), or 0.
const char *message_line(int i);

struct ChatLine {
    TextField field;                            // "> " and up to 119 characters
    char history[CHAT_HISTORY][CHAT_CHARS + 1]; // 0: the line being edited; then newest first
    int history_count;                          // entries in use, 1..100
    int browse;                                 // history entry shown, 0..count-1
    int chatted;                                // a chat line was sent this run
    double last_chat;                           // wall clock of the last one (when chatted)
    int drop_chat_char;                         // the Chat key's own character is still to come
};

// Written by the chat line's keys (chat_open, chat_key) while menu 16 is open; cleared at
// start-up step 3. Valid all run.
extern ChatLine g_chat;

// What the console reaches through others: each may be unset.
struct ConsoleHooks {
    // The free camera's yaw and pitch (radians), their rates set to 0.
    void (*aim_camera)(float yaw, float pitch);
    // This build's 20-byte fingerprint.
    const uint8_t *(*build_fingerprint)();
};
// build_fingerprint set at start-up step 3, aim_camera by camera_attach (step 17). Valid
// from then on; an empty hook leaves its command undone.
extern ConsoleHooks g_console_hooks;

// Empties the chat line and its history and forgets the last chat time.
void clear_chat();
// The chat line was just opened by the Chat key: the character that key types is dropped.
void chat_open();
// One key press while the chat line is open (MENU_CHAT).
void chat_key(uint32_t code);
// Runs the text as a submitted line. 1 when it completed (the line goes to the history
// and the field is cleared), 0 when it stays in the field.
int chat_submit(const char *text);
