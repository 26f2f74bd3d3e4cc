// Menus: the menu ids, the seams the menus act through, key handling, drawing and the
// item order the pointer hovers over.
#pragma once
#include "ui/widgets.h"
#include <cstdint>
#include <string>
#include <vector>

struct SettingRecord;
struct Binding;
struct TextField;

enum MenuId {
    MENU_NONE = -1,
    MENU_MAIN = 0,
    MENU_NEW_RACE = 1,
    MENU_ITEM_CHOICE = 2,
    MENU_PLAYBACK = 3,
    MENU_SERIES_LIST = 4,
    MENU_SERIES = 5,
    MENU_TIME_TRIAL = 6,
    MENU_BIKE_SETUP = 7,
    MENU_SUSPENSION = 8,
    MENU_STABILITY = 9,
    MENU_CONTROLS = 10,
    MENU_GRAPHICS = 11,
    MENU_ADVANCED_GRAPHICS = 12,
    MENU_MULTIPLAYER = 13,
    MENU_CHAT = 16,
    MENU_QUIT = 18,
    MENU_ID_COUNT = 19,
};
enum { LINEUP_SLOTS = 160, MENU_GATES = 40 };

// What the menus read and act through; the shell fills it at start-up, tests with fakes.
// A missing function leaves its action undone.
struct MenuHooks {
    int *menu_id;   // MenuId, shared with the main loop: MENU_NONE none
    int *selection; // the selected item of the open menu
    int *quit;      // the main loop ends when set
    // The setting of a "config" key, or none.
    const SettingRecord *(*find_setting)(const char *key);
    // The track folders and their display names, in the Track choice's order.
    const std::vector<std::string> *track_names;
    int *track;             // the Track choice: index into track_names
    int rotate_lineup;      // "--rotate-lineup"
    double tick_seconds;    // the simulation step
    void (*net_leave)();    // leaves the server before a local race
    // Starts a local race on the chosen track with a 160-slot lineup; a null lineup starts a
    // time trial.
    void (*start_race)(const int *lineup, int record_demo, int time_limit, int laps, int skill);
    double (*clock_seconds)(); // game clock since start-up: the disclaimer fades with it
    // Set-up menus.
    void (*apply_graphics_preset)(int preset); // one column into the ten graphics settings
    const char *(*graphics_preset_text)();     // "Current Settings: ..."
    void (*switch_video_mode)();               // to the Video Mode choice, now
    void (*roost_density_changed)();           // Roost Density was edited
    // Starts capturing a new key or axis for a binding; *capture is the one being captured.
    void (*start_binding_capture)(Binding *binding);
    Binding *const *capture;
    void (*apply_stability_preset)(); // the Stability preset into the twelve assists
    // The bike settings to the viewed racer's bike, when that is the local rider's.
    void (*apply_bike_setup)();
    void (*bike_changed)();  // the Bike choice changed: Bike Graphics rebuilt
    int *appearance_changed; // set when the rider's looks change (sent to a server)
    void (*number_changed)(); // the Number was edited: the local rider's plate follows
    // Playback Race: the demos' data names and display names, in the same order.
    const std::vector<std::string> *demo_paths, *demo_names;
    // Plays the demo at path ("@demos/...") with the lineup of the racers who join it.
    void (*start_playback)(const int *lineup, const char *path, int record_demo, int skill);
    void (*post_message)(const char *text); // a line for the player's message list
    // Multiplayer: the connection's seams.
    int (*net_socket_open)();         // 1 while a socket to a server is open
    int (*net_state)();               // the connection state (0 none, 11 racing, 15 leaving)
    void (*net_set_state)(int state); // asks for a state (15: disconnecting)
    void (*net_connect)(const char *server);
    void (*net_disconnect)(); // drops the connection at once
    void (*net_request_restart)();
    // The chat line (MENU_CHAT): the message ring's line at a slot (0..999), its next write slot
    // and the view's scroll offset, and the field being typed.
    const char *(*message_ring_line)(int slot);
    int (*message_ring_next)();
    int (*message_scroll)();
    TextField *chat_field;
    // Multiplayer's riders table: a slot's lineup code (5 network racer, 1 local rider), its
    // ping in ticks, and its rider's plate number, bike model and name (null: unknown).
    int (*lineup_code)(int slot);
    int (*ping_ticks)(int slot);
    const char *(*racer_plate)(int slot);
    const char *(*racer_model)(int slot);
    const char *(*racer_name)(int slot);
};

// One line of Multiplayer's riders table, as shown.
struct RiderTableRow {
    char slot[12];  // "%d"
    char ping[16];  // milliseconds, truncated, 0 .. 99999
    char number[8]; // the plate number
    char model[64]; // the bike model
    char name[64];  // the rider's name
};
// The riders table's lines, in slot order: every slot whose lineup code is 5 or 1, its ping
// as ping ticks x tick seconds x 1000, truncated.
std::vector<RiderTableRow> rider_table_rows(const MenuHooks &h);

// The ring slot the chat view's line i (0..49) shows with the ring's next write slot w and
// the scroll offset s: (w + i - s - 50) modulo 1000, never negative.
int chat_view_slot(int w, int i, int s);
// Filled by the shell's attach_menu_keys (start-up step 20, again when a controller comes
// or goes); tests and the fuzz target fill fakes. Read by the menus at every key and draw.
extern MenuHooks g_menu_hooks;

// Draws the open menu (nothing when none is open); once per frame after the scene and HUD.
// It is menu_draw_under, the darkened screen (and the version) every menu draws first, then
// menu_draw_over, the menu itself: a frame that keeps what lies under the menu as a picture
// draws that picture and menu_draw_over alone.
void menu_draw();
void menu_draw_under();
void menu_draw_over();
// A press (or 16 for a pointer drag) while a menu is shown. The result is not used.
int menu_key(uint32_t code);
// The open menu's item rectangles in item order, ending with a null, for the pointer's
// hover; never null. Undrawn items have empty rectangles.
const WidgetRect *const *menu_item_rects(int id);
// Selects the item under the pointer when it is one that can be selected.
void menu_hover();
// 1 when the last key handled by the menus asked for the rest of the frame's key events
// to be dropped ("Quit" opened the quit screen); reading clears it.
int menu_take_drop_keys();

// Draws a line of text centred across the screen on a grid of `lines` lines.
void draw_centered_text(const char *text, int line, int lines);
