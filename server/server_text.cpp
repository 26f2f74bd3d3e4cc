// Client texts made safe before they reach other players: descriptions and chat lines.
#include "server/server_internal.h"

#include <cstdio>
#include <cstring>

// Players' clients open item names as files and show names and numbers as text: a name
// that could leave its folder is dropped, anything else keeps only printable bytes.
static void take_safe(char *field, int path_like) {
    if (path_like &&
        (strchr(field, '/') || strchr(field, '\\') || strstr(field, "..") || field[0] == '.')) {
        field[0] = 0;
        return;
    }
    int n = 0;
    for (int i = 0; field[i]; i++) {
        char c = field[i];
        if (c == '/' || c == '\\' || c == '%') c = '_';
        if (c == '.' && n > 0 && field[n - 1] == '.') continue;
        field[n++] = c;
    }
    field[n] = 0;
}

void text_take_description(const uint8_t *text, int length, int slot, NetDescription *out) {
    net_description_parse((const char *)text, length, nullptr, out);
    char *items[5] = {out->model, out->gear, out->graphics, out->wheels, out->helmet};
    for (char *item : items) take_safe(item, 1);
    take_safe(out->number, 0);
    take_safe(out->name, 0);
    if (!out->name[0]) snprintf(out->name, sizeof out->name, "rider %d", slot);
}

int text_take_chat(const uint8_t *text, int length, char *out) {
    int n = 0;
    for (int i = 0; i < length && n < NET_CHAT_MAX; i++)
        if (text[i] >= 32 && text[i] != 127) out[n++] = (char)text[i];
    out[n] = 0;
    return n;
}
