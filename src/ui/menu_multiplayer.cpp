// Multiplayer: connecting and disconnecting, a restart request, the Server field with its
// history of the last sixteen servers, and the riders table while racing on a server.
#include "settings/settings.h"
#include "ui/font.h"
#include "ui/menu_internal.h"
#include "ui/text_field.h"
#include "ui/ui_gl.h"

#include <cstdio>
#include <cstring>

// Vertical step between stacked items: one line plus three margins.
static const float kPitch = 1 + 3 * kWidgetMargin;
// Holds the Server text while it is edited. multiplayer_build re-initialises it whenever the
// setting's text or maximum length differ from it.
static TextField g_server_field;  // the Server text while edited
// Reset to -1 by a connect that adds to the history; page up and page down move it through entries
// 0 to SERVER_HISTORY - 1.
static int g_history_cursor = -1; // the history entry shown; -1: the user's own text

static const SettingRecord *setting(const char *key) {
    return g_menu_hooks.find_setting ? g_menu_hooks.find_setting(key) : nullptr;
}

// History entry i's record (0 newest), or none.
static const SettingRecord *history(int i) {
    // Entry keys are two-digit: entry 0 is "server_name_hist00". A setting that is not text counts
    // as missing.
    char key[32];
    snprintf(key, sizeof key, "server_name_hist%02d", i);
    const SettingRecord *r = setting(key);
    return r && r->kind == SETTING_TEXT ? r : nullptr;
}

// Writes at most max_length characters plus the terminator into the setting's buffer, so longer
// text is cut.
static void set_text(const SettingRecord *r, const char *text) {
    snprintf((char *)r->value, (size_t)r->max_length + 1, "%s", text);
}

void multiplayer_build(MenuPage *p) {
    p->count = 4;
    menu_set_item(p, 0, ITEM_BUTTON, "Back to Main Menu");
    menu_set_item(p, 1, ITEM_BUTTON, menu_socket_open() ? "Disconnect" : "Connect");
    menu_set_item(p, 2, ITEM_BUTTON, "Request Restart");
    const SettingRecord *r = setting("server_name");
    MenuItem *it = menu_set_item(p, 3, ITEM_TEXT, r ? r->label : "Server");
    // The item stays a field without a TextField when the setting is missing or not text, and
    // multiplayer_act then ignores its keys.
    if (!r || r->kind != SETTING_TEXT) return;
    const char *text = (const char *)r->value;
    if (g_server_field.max_length != r->max_length || strcmp(g_server_field.text, text) != 0) {
        text_field_init(&g_server_field, "", r->max_length);
        text_field_set(&g_server_field, text);
    }
    it->w.field = &g_server_field;
}

// Connect: a new server text goes to the top of the history, unless it is already there.
static void connect_or_disconnect() {
    const MenuHooks &h = g_menu_hooks;
    // With the socket open, a nonzero net_state is handed state 15, and only a zero state
    // disconnects at once and posts the message.
    if (menu_socket_open()) {
        int state = h.net_state ? h.net_state() : 0;
        if (state != 0) {
            if (h.net_set_state) h.net_set_state(15);
        } else {
            if (h.net_disconnect) h.net_disconnect();
            if (h.post_message) h.post_message("Disconnected\n");
        }
        return;
    }
    const SettingRecord *server = setting("server_name");
    const char *text = server ? (const char *)server->value : "";
    const SettingRecord *first = history(0);
    // Empty text, text equal to the newest entry, or no entry 0 leaves the history unchanged.
    // Otherwise each entry moves one older, the oldest is dropped, and entry 0 takes the text: [a,
    // b, c] connecting to d becomes [d, a, b].
    if (text[0] && first && strcmp(text, (const char *)first->value) != 0) {
        for (int i = SERVER_HISTORY - 1; i > 0; i--) {
            const SettingRecord *to = history(i), *from = history(i - 1);
            if (to && from) set_text(to, (const char *)from->value);
        }
        set_text(first, text);
        g_history_cursor = -1;
    }
    // The connect and the closing of the menu happen whether or not the history changed.
    if (h.net_connect) h.net_connect(text);
    menu_open(MENU_NONE);
}

// "page up" / "page down" through the history.
static void browse_history(int up) {
    const SettingRecord *server = setting("server_name");
    if (!server) return;
    const char *text = (const char *)server->value;
    int h = g_history_cursor;
    if (up) {
        // Up moves one entry older, stopping at the last; from -1 it goes to 0.
        h = h + 1 < SERVER_HISTORY - 1 ? h + 1 : SERVER_HISTORY - 1;
        const SettingRecord *first = history(0);
        // When the newest entry equals the text already in the field, it is skipped, so the first
        // page up shows a different server.
        if (h == 0 && first && strcmp((const char *)first->value, text) == 0) h = 1;
        const SettingRecord *entry = history(h);
        if (!entry || !((const char *)entry->value)[0]) return; // nothing further back
        g_history_cursor = h;
        set_text(server, (const char *)entry->value);
    } else {
        // Going down from entry 0 or from -1 ends at -1 and leaves the field's text as it is.
        if (h <= 0) {
            g_history_cursor = -1;
            return;
        }
        g_history_cursor = h - 1;
        if (const SettingRecord *entry = history(h - 1))
            set_text(server, (const char *)entry->value);
    }
    // text is the setting's own buffer, just rewritten by set_text, so the field is reloaded from
    // the shown entry.
    text_field_set(&g_server_field, text);
}

void multiplayer_act(int item, uint32_t code) {
    MenuPage *p = &g_menu_pages[MENU_MULTIPLAYER];
    if (item < 0 || item >= p->count) return;
    MenuItem *it = &p->item[item];
    const MenuHooks &h = g_menu_hooks;
    // The Server field takes every key. Page up and page down browse the history when those keys
    // are defined; all other keys edit the field, and the result is copied back into the setting.
    if (item == 3) {
        const SettingRecord *r = setting("server_name");
        if (!r || !it->w.field) return;
        const WidgetKeys &k = g_widget_keys;
        if ((k.page_up && code == k.page_up) || (k.page_down && code == k.page_down)) {
            browse_history(code == k.page_up);
            return;
        }
        text_field_key(&g_server_field, code);
        set_text(r, g_server_field.text);
        return;
    }
    if (!menu_item_key(it, code)) return;
    if (item == 0) menu_open(MENU_MAIN);
    if (item == 1) connect_or_disconnect();
    // A restart is requested only when connected and net_state is 11, the same state that shows
    // the riders table.
    if (item == 2 && menu_socket_open() && h.net_state && h.net_state() == 11) {
        if (h.net_request_restart) h.net_request_restart();
        menu_open(MENU_NONE);
    }
}

// One row per lineup slot whose code is 5 or 1. A missing hook gives an empty text or a zero ping,
// and without lineup_code there are no rows.
std::vector<RiderTableRow> rider_table_rows(const MenuHooks &h) {
    std::vector<RiderTableRow> rows;
    if (!h.lineup_code) return rows;
    for (int slot = 0; slot < LINEUP_SLOTS; slot++) {
        int code = h.lineup_code(slot);
        if (code != 5 && code != 1) continue;
        RiderTableRow r = {};
        int ticks = h.ping_ticks ? h.ping_ticks(slot) : 0;
        const char *plate = h.racer_plate ? h.racer_plate(slot) : nullptr;
        const char *model = h.racer_model ? h.racer_model(slot) : nullptr;
        const char *name = h.racer_name ? h.racer_name(slot) : nullptr;
        snprintf(r.slot, sizeof r.slot, "%d", slot);
        // The server sends pings of up to 26 bits of ticks, far beyond what a row shows
        // (or an int holds in milliseconds): the row shows at most 99999.
        double ms = ticks * h.tick_seconds * 1000;
        // The ping is clamped to 0 to 99999 ms; for instance, with tick_seconds at 0.01, 25 ticks
        // show as 250.
        snprintf(r.ping, sizeof r.ping, "%d", ms >= 99999 ? 99999 : ms > 0 ? (int)ms : 0);
        snprintf(r.number, sizeof r.number, "%s", plate ? plate : "");
        snprintf(r.model, sizeof r.model, "%s", model ? model : "");
        snprintf(r.name, sizeof r.name, "%s", name ? name : "");
        rows.push_back(r);
    }
    return rows;
}

// The riders of the race on the server: a heading band, then one line each, every second
// one on a light band.
static void rider_table_draw(MenuPen *pen) {
    // Six edges bound five columns; each cell is centred between edges c and c + 1, while the name
    // starts at the fifth edge.
    static const float kColumns[6] = {0.5f, 4, 8, 12, 20, 39.5f};
    static const char *const kHeadings[5] = {"Slot", "Ping", "No.", "Bike", "Name"};
    std::vector<RiderTableRow> rows = rider_table_rows(g_menu_hooks);
    fill_rect(WidgetColour{0, 0, 0, 0.25f}, kColumns[0], 0, kColumns[5], 1);
    for (int c = 0; c < 5; c++)
        text_draw_centered_shadowed(1, 1, 1, 1, kColumns[c], kColumns[c + 1], kHeadings[c]);
    for (size_t i = 0; i < rows.size(); i++) {
        pen_move(pen, 0, -1);
        const RiderTableRow &r = rows[i];
        // Odd rows (the second, fourth and so on) get the light band; the heading band sits on the
        // pen's first line.
        if (i % 2) fill_rect(WidgetColour{1, 1, 1, 0.25f}, kColumns[0], 0, kColumns[5], 1);
        const char *cells[4] = {r.slot, r.ping, r.number, r.model};
        for (int c = 0; c < 4; c++)
            text_draw_centered_shadowed(1, 1, 1, 1, kColumns[c], kColumns[c + 1], cells[c]);
        // The name is left-aligned and drawn only with GL, unlike the centred cells.
        if (gl.loaded) {
            gl.PushMatrix();
            gl.Translatef(kColumns[4], 0, 0);
            text_draw_shadowed(1, 1, 1, 1, r.name);
            gl.PopMatrix();
        }
    }
}

void multiplayer_draw(MenuPage *p) {
    MenuPen pen = menu_title_begin("Multiplayer");
    for (int i = 0; i < 3; i++) {
        menu_draw_item(p, i, pen, 15, 0);
        pen_move(&pen, 0, -kPitch);
    }
    // The Server field is indented 5.33 units, and 0.1875 of its width of 32 is given to the
    // label.
    pen_move(&pen, 5.3333335f, 0);
    menu_draw_item(p, 3, pen, 32, 0.1875f);
    const MenuHooks &h = g_menu_hooks;
    if (menu_socket_open() && h.net_state && h.net_state() == 11) {
        // The pen returns from the field's indent to 1.33 units and drops one pitch plus half a
        // line for the table.
        pen_move(&pen, 1.3333f - 5.3333335f, -kPitch - 0.5f);
        rider_table_draw(&pen);
    }
    menu_end();
}
