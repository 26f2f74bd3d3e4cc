// Fuzz target of the menus: arbitrary key codes, pointer positions and menu ids over fake
// seams and a small settings table. The menu id stays a known one, the selection inside its
// menu, the choices inside their lists, and nothing reads out of bounds.
#include "race/series.h"
#include "settings/settings.h"
#include "ui/menu.h"
#include "ui/ui_gl.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kTwo[] = {"No", "Yes"};
const char *const kFive[] = {"a", "b", "c", "d", "e"};
const ChoiceList kTwoList = {kTwo, 2}, kFiveList = {kFive, 5};

struct Fakes {
    int id, sel, quit, track, appearance;
    int net_open, net_state, seed; // the connection as the fake network reports it
    std::string racer_text;        // plate, model and name of every racer: any bytes
    int choices[64];
    double numbers[64];
    char name[64], number[4];
    Binding binding;
    Binding *capture;
    std::vector<SettingRecord> table;
    std::vector<std::string> tracks, demo_paths, demo_names;
};
Fakes g;

// The table's records by key, for a search by halves: every menu build asks for each of its
// items, and a walk of the whole table per item was most of an input. The table is made the
// same at every input, so the order is worked out once.
std::vector<int> g_by_key;

const SettingRecord *find(const char *key) {
    if (g_by_key.size() != g.table.size()) {
        g_by_key.clear();
        for (int i = 0; i < (int)g.table.size(); i++) g_by_key.push_back(i);
        std::sort(g_by_key.begin(), g_by_key.end(),
                  [](int a, int b) { return strcmp(g.table[a].key, g.table[b].key) < 0; });
    }
    auto at = std::lower_bound(g_by_key.begin(), g_by_key.end(), key, [](int i, const char *k) {
        return strcmp(g.table[(size_t)i].key, k) < 0;
    });
    if (at != g_by_key.end() && strcmp(g.table[(size_t)*at].key, key) == 0)
        return &g.table[(size_t)*at];
    return nullptr; // missing settings leave their items empty
}

void add(const char *key, SettingKind kind, void *value, const ChoiceList *c, double lo, double hi,
         double step, int max_length = 0) {
    SettingRecord r = {};
    snprintf(r.key, sizeof r.key, "%s", key);
    r.kind = kind, r.label = key, r.value = value, r.choices = c;
    r.min = lo, r.max = hi, r.step = step, r.max_length = max_length;
    g.table.push_back(r);
}

void setup(size_t tracks, size_t demos) {
    g.id = MENU_MAIN, g.sel = 0, g.quit = 0, g.track = 0, g.appearance = 0;
    g.table.clear();
    int c = 0, n = 0;
    const char *choices[] = {"record",        "skill",           "playback_mode",  "bike",
                             "rider_texture", "video_mode",      "render_texture", "use_shader",
                             "arcade",        "time_trial_abort"};
    for (const char *k : choices) {
        g.choices[c] = 0;
        add(k, SETTING_CHOICE, &g.choices[c++], k[0] == 's' ? &kFiveList : &kTwoList, 0, 0, 0);
    }
    for (int i = 0; i < 40; i++) {
        static char keys[40][8];
        snprintf(keys[i], sizeof keys[i], "slot%02d", i);
        g.choices[c] = i % 5;
        add(keys[i], SETTING_CHOICE, &g.choices[c++], &kFiveList, 0, 0, 0);
    }
    const char *numbers[] = {"minutes", "laps",          "stability", "brake_torque",
                             "volume",  "roost_density", "leveling",  "fork_preload_adjustment"};
    for (const char *k : numbers) {
        g.numbers[n] = 1;
        add(k, SETTING_NUMBER, &g.numbers[n++], nullptr, 0, 100, 0.5);
    }
    g.numbers[n] = 1;
    add("ghost_fade_distance", SETTING_NUMBER, &g.numbers[n++], nullptr, 0, 40, 1);
    strcpy(g.name, "Rookie");
    strcpy(g.number, "999");
    add("name", SETTING_TEXT, g.name, nullptr, 0, 0, 0, 63);
    add("number", SETTING_TEXT, g.number, nullptr, 0, 0, 0, 3);
    g.binding = Binding();
    g.binding.label = "Throttle", g.binding.input.key_name = "x";
    add("throttle_key", SETTING_BINDING, &g.binding, nullptr, 0, 0, 0);
    g.capture = nullptr;
    g.tracks.assign(tracks, "track");
    g.demo_paths.assign(demos, "demos/a.skdemo");
    g.demo_names.assign(demos, "a");

    MenuHooks h = {};
    h.menu_id = &g.id, h.selection = &g.sel, h.quit = &g.quit;
    h.find_setting = find;
    h.track_names = &g.tracks, h.track = &g.track;
    h.tick_seconds = 1.0 / 128;
    h.rotate_lineup = -7;
    h.start_race = [](const int *lineup, int, int, int, int) {
        if (!lineup) return; // a time trial
        for (int i = 0; i < LINEUP_SLOTS; i++)
            if (lineup[i] < 0 || lineup[i] > 4) abort();
    };
    h.start_playback = [](const int *, const char *path, int, int) {
        if (!path || path[0] != '@') abort();
    };
    h.start_binding_capture = [](Binding *b) { g.capture = b; };
    h.capture = &g.capture;
    h.appearance_changed = &g.appearance;
    h.demo_paths = &g.demo_paths, h.demo_names = &g.demo_names;
    // The network and the race's slots for Multiplayer and its riders table.
    h.net_socket_open = [] { return g.net_open; };
    h.net_state = [] { return g.net_state; };
    h.net_set_state = [](int state) { g.net_state = state; };
    h.net_connect = [](const char *server) {
        if (!server) abort();
    };
    h.lineup_code = [](int slot) { return (slot * 7 + g.seed) % 6; };
    // Any ping the server may send, 26 bits of ticks, and beyond.
    h.ping_ticks = [](int slot) { return (int)((unsigned)slot * 20000000u - g.seed * 1000u); };
    h.racer_plate = [](int slot) { return slot % 3 ? g.racer_text.c_str() : nullptr; };
    h.racer_model = [](int slot) { return slot % 5 ? g.racer_text.c_str() : nullptr; };
    h.racer_name = [](int) { return (const char *)g.racer_text.c_str(); };
    g_menu_hooks = h;
}

// Series with robots 0 .. 44 (over 39 cannot be gridded), a few events and results that
// may be anything; the selected and active series may point anywhere.
void setup_series(size_t count, uint8_t seed) {
    // Series i depends on i and the seed only: the 45 of a seed are made with their round
    // rankings at the seed's first input and copied after that. Made afresh at every input
    // they were a quarter of its time.
    static std::vector<Series> made[256];
    std::vector<Series> &list = made[seed];
    for (size_t i = list.size(); i < 45; i++) {
        Series s;
        s.title = "series";
        s.rider_count = (int)((i * 7 + seed) % 45);
        s.plates.assign((size_t)s.rider_count, (int)i);
        s.events.resize(i % 4);
        for (size_t e = 0; e < s.events.size(); e++) {
            s.events[e].round_points[0] = (int)((e + seed) % 2);
            for (int p = 0; p < SERIES_SLOTS; p++)
                s.events[e].results[p] = (p * 13 + seed) % 200 - 20;
        }
        s.completed = (int)((i + seed) % 5) - 1;
        series_compute_round_rankings(&s);
        list.push_back(s);
    }
    g_series.assign(list.begin(), list.begin() + (long)count);
    g_selected_series = (int)(seed % 30) - 2;
    g_active_series = (int)(seed % 7) - 1;
    g_series_hooks.reset_event = [](const int *lineup, int, int, int, int) {
        for (int i = 0; i < LINEUP_SLOTS; i++)
            if (lineup[i] != 0 && lineup[i] != 1 && lineup[i] < 1000) abort();
        return 1;
    };
}

// The selection is checked once the menus have clamped it (after a key or a draw).
void check(int selection) {
    if (g.id < MENU_NONE || g.id >= MENU_ID_COUNT) abort();
    if (selection && g.id >= 0) {
        int n = 0;
        while (menu_item_rects(g.id)[n]) n++;
        if (n > 0 && (g.sel < 0 || g.sel >= n)) abort();
    }
    if (g.track < 0 || (g.tracks.size() && g.track >= (int)g.tracks.size())) abort();
    for (int i = 0; i < 50; i++)
        if (g.choices[i] < 0 || g.choices[i] >= 5) abort();
    if (strlen(g.name) > 63 || strlen(g.number) > 3) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_ui_state = UiStateCache(); // the gl table stays empty: nothing draws
    gl_state_forget();
    g_ui_view = UiView();
    g_widget_keys =
        WidgetKeys{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012};
    setup(size > 0 ? data[0] % 45 : 0, size > 1 ? data[1] % 45 : 0);
    setup_series(size > 0 ? data[0] % 45 : 0, size > 1 ? data[1] : 0);
    g.seed = size > 1 ? data[1] : 0;
    g.net_open = g.seed & 1;
    g.net_state = g.seed & 2 ? 11 : 0;
    // The riders' texts are the input's tail, any length and any bytes.
    g.racer_text.assign((const char *)data + (size > 2 ? 2 : size), size > 2 ? size - 2 : 0);
    g.racer_text = g.racer_text.c_str();
    for (const RiderTableRow &r : rider_table_rows(g_menu_hooks))
        if (strnlen(r.name, sizeof r.name) == sizeof r.name ||
            strnlen(r.model, sizeof r.model) == sizeof r.model)
            abort();
    for (size_t i = 2; i + 3 <= size; i += 3) {
        uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        switch (op % 5) {
        case 0: // every id, with or without a menu, and any selection
            g.id = a % (MENU_ID_COUNT + 1) == MENU_ID_COUNT ? MENU_NONE : a % MENU_ID_COUNT;
            g.sel = b - 100;
            break;
        case 1:
            menu_key(1001 + b % 12);
            break; // the menu keys
        case 2:
            menu_key(b);
            break; // characters and the rest
        case 3:
            g_pointer_x = a * 4, g_pointer_y = b * 3;
            menu_hover();
            break;
        default:
            menu_draw();
            break;
        }
        check(op % 5 == 1 || op % 5 == 2 || op % 5 == 4);
    }
    g_menu_hooks = MenuHooks();
    g_series_hooks = SeriesHooks();
    // Freed here rather than by the next input's setup: an input that ends with more
    // allocated than it freed is run again by the fuzzer to look for a leak.
    std::vector<Series>().swap(g_series);
    return 0;
}
