// The main loop: one pass per displayed frame, fixed ticks fed with time-stamped input.
#include "shell/main_loop.h"
#include "audio/audio.h"
#include "audio/engine_sound.h"
#include "bike/bike.h"
#include "data/tick.h"
#include "editor/editor.h"
#include "net/client.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/demo.h"
#include "race/race_view.h"
#include "race/roost.h"
#include "race/series.h"
#include "race/session.h"
#include "render/bike_draw.h"
#include "render/gl_api.h"
#include "render/terrain_render.h"
#include "settings/settings.h"
#include "shell/camera.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/controls.h"
#include "shell/game_options.h"
#include "shell/screenshot.h"
#include "shell/track_list.h"
#include "track/track.h"
#include "ui/hud.h"
#include "ui/menu.h"
#include "ui/widgets.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

GameState g_game = [] {
    GameState g = {};
    g.camera_mode = CAMERA_TITLE;
    g.menu_id = MENU_NONE;
    return g;
}();
FrameClock g_frame_clock;
volatile sig_atomic_t g_signal_quit = 0;
const LoopClock *g_loop_clock = &g_system_clock;
void (*g_after_tick)() = nullptr;

struct MenuKeys {
    uint32_t esc;         // "esc"
    uint32_t cursor_left; // "cursor-left": the pointer's main button
    uint32_t pad_start;   // the first pad's Start, which works like "esc"; 0 with no pad
    uint32_t pad_back;    // its B: "esc" while a menu is open
    uint32_t pad_menu[5]; // its d-pad up, down, left, right and A, while a menu is open
    uint32_t menu[5];     // the menu keys they stand for: "up", "down", "left", "right", "enter"
};
static MenuKeys g_menu_keys = {CODE_KEY + 1, CODE_MOUSE_LEFT, 0, 0, {0, 0, 0, 0, 0},
                               {CODE_KEY + 328, CODE_KEY + 336, CODE_KEY + 331, CODE_KEY + 333,
                                CODE_KEY + 28}};
static AxisHandle *g_cursor_axis[2];
static int g_drop_frame_keys; // "Quit" was chosen: this frame's remaining key events are dropped
static int g_menu_track = -1; // the menus' Track choice: index into g_tracks

void set_menu_track(int index) { g_menu_track = index; }

static double game_clock_seconds() { return g_frame_clock.wall; }

// The menus start races on the Track choice with their own lineup. A null lineup is a time
// trial: the rider alone in slot 0.
static int reset_on_menu_track(const int *lineup, int record_demo, int time_limit, int laps,
                               int skill) {
    for (int i = 0; i < MAX_RACERS; i++)
        g_session.lineup[i] = lineup ? lineup[i] : (i == 0 ? 1 : 0);
    g_session.no_lineup = !lineup;
    g_session.playback = 0;
    const char *track = g_session.track_folder;
    if (g_menu_track >= 0 && g_menu_track < (int)g_tracks.paths.size())
        track = g_tracks.paths[(size_t)g_menu_track].c_str();
    std::string folder = track; // the session rewrites its folder during the reset
    return reset_session(folder.c_str(), record_demo, time_limit, laps, skill);
}

static void start_menu_race(const int *lineup, int record_demo, int time_limit, int laps,
                            int skill) {
    reset_on_menu_track(lineup, record_demo, time_limit, laps, skill);
}

// A points-series event: the Track choice becomes the event's track.
static int start_series_event(const int *lineup, int track, int time_limit, int laps, int skill) {
    if (track >= 0 && track < (int)g_tracks.paths.size()) g_menu_track = track;
    return reset_on_menu_track(lineup, g_settings.record_demo, time_limit, laps, skill);
}

static void switch_to_chosen_mode() {
    int i = g_settings.video_mode;
    if (i < 0 || i >= g_video_mode_count) return;
    if (i == 1) {
        window_switch_mode(g_settings.xres, g_settings.yres, g_start.colour_depth);
    } else {
        const VideoModeEntry &m = g_video_modes[i];
        window_switch_mode(m.width, m.height, g_start.colour_depth | WINDOW_FULLSCREEN);
    }
}

static void roost_density_changed() {
    g_tuning.roost_frequency = (int)std::lround(g_settings.roost_density);
    g_roost.frequency = g_tuning.roost_frequency;
}

static void capture_binding(Binding *b) { start_binding_capture(b, input_axis_names()); }

static Bike *viewed_bike();

// Rule of the set-up menus: bike settings reach only the local rider's bike at once.
static void apply_bike_settings() {
    if (viewing_local_rider()) apply_settings_setup(viewed_bike());
}

// The plate the local rider rides with shows the Number as it is edited; an empty
// number rides as "1", as a new race would give it.
static void rider_number_changed() {
    for (int i = 0; i < MAX_RACERS; i++)
        if (g_session.kind[i] == RACER_LOCAL && g_session.bike[i])
            bike_set_plate(g_session.bike[i], g_settings.number[0] ? g_settings.number : "1");
}

static void bike_choice_changed() {
    rebuild_bike_paint_list();
    g_settings.bike_texture = 0;
}

// The menus play a demo with the racers who join it.
static void start_menu_playback(const int *lineup, const char *path, int record_demo, int skill) {
    for (int i = 0; i < MAX_RACERS; i++) g_session.lineup[i] = lineup[i];
    g_session.playback = 1;
    g_demo.playback_file = path;
    std::string folder = g_session.track_folder; // the demo's own track replaces it
    reset_session(folder.c_str(), record_demo, 0, 10, skill);
    g_demo.playback_file.clear();
}

static void post_menu_message(const char *text) { post_message("%s", text); }
static const char *message_ring_line(int slot) {
    return slot >= 0 && slot < MESSAGE_LINES ? g_messages.lines[slot] : nullptr;
}
static int message_ring_next() { return g_messages.next; }
static int message_scroll() { return g_messages.scroll; }

// Multiplayer's riders table reads the race's slots: the bike in a slot knows its plate and
// model; the local rider is named by the settings, a network racer by its description.
static int menu_lineup_code(int slot) {
    return slot >= 0 && slot < MAX_RACERS ? g_session.lineup[slot] : 0;
}
static const Bike *slot_bike(int slot) {
    return slot >= 0 && slot < MAX_RACERS ? g_session.bike[slot] : nullptr;
}
static const char *menu_racer_plate(int slot) {
    const Bike *b = slot_bike(slot);
    if (b) return b->plate;
    return menu_lineup_code(slot) == 1 ? g_settings.number : nullptr;
}
static const char *menu_racer_model(int slot) {
    const Bike *b = slot_bike(slot);
    return b ? b->info.name : nullptr;
}
static const char *menu_racer_name(int slot) {
    if (menu_lineup_code(slot) == 1) return g_settings.name;
    // A network racer is named as the server describes it.
    if (menu_lineup_code(slot) == LINEUP_NETWORK && g_net_race.racer[slot].description.name[0])
        return g_net_race.racer[slot].description.name;
    return nullptr;
}

static void attach_menu_hooks() {
    MenuHooks &h = g_menu_hooks;
    h.menu_id = &g_game.menu_id;
    h.selection = &g_game.menu_item;
    h.quit = &g_game.quit;
    h.find_setting = find_setting;
    h.track_names = &g_tracks.names;
    h.track = &g_menu_track;
    h.rotate_lineup = g_start.rotate_lineup;
    h.tick_seconds = kTickSeconds;
    h.net_leave = net_leave;
    h.start_race = start_menu_race;
    h.clock_seconds = game_clock_seconds;
    h.apply_graphics_preset = apply_graphics_preset;
    h.graphics_preset_text = graphics_preset_text;
    h.switch_video_mode = switch_to_chosen_mode;
    h.roost_density_changed = roost_density_changed;
    h.start_binding_capture = capture_binding;
    h.capture = &g_game.capture;
    h.apply_stability_preset = apply_stability_setting;
    h.apply_bike_setup = apply_bike_settings;
    h.bike_changed = bike_choice_changed;
    h.number_changed = rider_number_changed;
    h.appearance_changed = &g_net.appearance_changed;
    h.demo_paths = &g_demos.paths;
    h.demo_names = &g_demos.names;
    h.start_playback = start_menu_playback;
    h.post_message = post_menu_message;
    h.net_socket_open = net_socket_open;
    h.net_state = net_state;
    h.net_set_state = net_set_state;
    h.net_connect = net_connect;
    h.net_disconnect = net_disconnect;
    h.net_request_restart = net_request_restart;
    h.message_ring_line = message_ring_line;
    h.message_ring_next = message_ring_next;
    h.message_scroll = message_scroll;
    h.chat_field = &g_chat.field;
    h.lineup_code = menu_lineup_code;
    h.ping_ticks = net_ping_ticks;
    h.racer_plate = menu_racer_plate;
    h.racer_model = menu_racer_model;
    h.racer_name = menu_racer_name;
    g_series_hooks.leave_server = net_leave; // it does nothing unless connected
    g_series_hooks.reset_event = start_series_event;
}

static uint32_t code_or_zero(const char *name) {
    uint32_t code;
    return input_code_for_name(name, &code) ? code : 0;
}

void attach_menu_keys() {
    uint32_t code;
    if (input_code_for_name("esc", &code)) g_menu_keys.esc = code;
    if (input_code_for_name("cursor-left", &code)) g_menu_keys.cursor_left = code;
    static const char *const menu[5] = {"up", "down", "left", "right", "enter"};
    static const char *const pad[5] = {"pad-up", "pad-down", "pad-left", "pad-right", "pad-a"};
    for (int i = 0; i < 5; i++) {
        if (input_code_for_name(menu[i], &code)) g_menu_keys.menu[i] = code;
        g_menu_keys.pad_menu[i] = code_or_zero(pad[i]);
    }
    g_menu_keys.pad_start = code_or_zero("pad-start");
    g_menu_keys.pad_back = code_or_zero("pad-b");
    for (int i = 0; i < 2; i++)
        if (!g_cursor_axis[i]) g_cursor_axis[i] = input_open_axis(i ? "cursor-y" : "cursor-x");
    widget_keys_resolve();
    attach_menu_hooks();
}

// Online from the moment a server is asked for, by the command line or the menu.
static int online() { return net_socket_open(); }

static Bike *viewed_bike() {
    int v = g_session.viewed_racer;
    return v >= 0 && v < MAX_RACERS ? g_session.bike[v] : nullptr;
}

static int view_switch_allowed() {
    if (!viewing_local_rider()) return 1;
    return g_settings.spy || (g_net.connected && g_net_race.racing_slot == NET_NO_SLOT);
}

struct CaptureAxis {
    const char *name;   // axis name as the binding will store it
    AxisHandle *handle; // open handle while the capture runs
};
static std::vector<CaptureAxis> g_capture_axes;

uint32_t menu_code_for_pad(uint32_t code) {
    for (int i = 0; code && i < 5; i++)
        if (code == g_menu_keys.pad_menu[i]) return g_menu_keys.menu[i];
    return code;
}

void start_binding_capture(Binding *binding, const char *const *axis_names) {
    g_game.capture = binding;
    g_capture_axes.clear();
    if (g_start.debug_level) log_printf("Watching pots\n");
    for (const char *const *n = axis_names; n && *n; n++) {
        AxisHandle *h = input_open_axis(*n);
        if (g_start.debug_level) log_printf("\t%s %s\n", *n, h ? "Ok" : "Failed");
        if (!h) continue;
        if (std::abs(input_read_axis(h)) > 16384) {
            if (g_start.debug_level) log_printf("\t%s Ignored (not centered)\n", *n);
            input_close_axis(h);
            continue;
        }
        g_capture_axes.push_back(CaptureAxis{*n, h});
    }
}

static void end_capture() {
    for (CaptureAxis &a : g_capture_axes) input_close_axis(a.handle);
    g_capture_axes.clear();
    g_game.capture = nullptr;
    if (g_start.debug_level) log_printf("Done watching pots\n");
}

static void handle_capture_press(uint32_t code) {
    if (code == g_menu_keys.esc) {
        end_capture();
        return;
    }
    const char *name = input_name_for_code(code);
    if (!name) return; // keys without names cannot be stored; keep waiting
    InputBinding &b = g_game.capture->input;
    b.key_name = name;
    b.key_code = code;
    b.axis_name = nullptr;
    if (b.axis) input_close_axis(b.axis);
    b.axis = nullptr;
    end_capture();
}

// The candidate axis moved furthest past half travel becomes the binding's axis.
static void watch_capture_axes() {
    const CaptureAxis *best = nullptr;
    float best_value = 0;
    for (const CaptureAxis &a : g_capture_axes) {
        float v = (float)input_read_axis(a.handle) / 32768.0f;
        if (!best || std::fabs(v) > std::fabs(best_value)) best = &a, best_value = v;
    }
    if (!best || std::fabs(best_value) <= 0.5f) return;
    InputBinding &b = g_game.capture->input;
    b.axis_name = best->name;
    b.key_name = nullptr;
    b.key_code = 0;
    if (b.axis) input_close_axis(b.axis);
    b.axis = input_open_axis(best->name);
    b.axis_min = best_value > 0 ? 0.0625f : -0.0625f;
    b.axis_max = best_value > 0 ? 0.9375f : -0.9375f;
    end_capture();
}

static void handle_riding_key(uint32_t code, int pressed) {
    if (pressed && code == bound_code(BIND_CHAT) && !g_game.editor_view) {
        g_game.menu_id = MENU_CHAT;
        chat_open();
        return;
    }
    if (g_game.camera_mode == CAMERA_TITLE) return;
    if (g_game.editor_view && editor_key(code, pressed)) return;
    if (pressed && code == bound_code(BIND_PAUSE) && !online()) {
        g_game.paused = !g_game.paused;
    } else if (pressed && code == bound_code(BIND_STEP) && g_game.paused) {
        world_tick();
    } else if (pressed && code == 9) {
        cycle_camera_mode();
    } else if (pressed && code == bound_code(BIND_REWIND)) {
        demo_seek(-1);
    } else if (pressed && code == bound_code(BIND_SKIP)) {
        demo_seek(1);
    } else if (pressed && code == bound_code(BIND_PREV)) {
        if (view_switch_allowed()) view_adjacent_racer(-1);
    } else if (pressed && code == bound_code(BIND_NEXT)) {
        if (view_switch_allowed()) view_adjacent_racer(1);
    } else if (pressed && code == bound_code(BIND_SCREENSHOT)) {
        if (!g_game.editor_view) g_game.screenshot_pending = 1;
    }
}

static void read_cursor();

static void handle_event(uint32_t code, int pressed, int menu_at_start) {
    if (g_game.menu_id != menu_at_start) g_game.menu_changed = 1;
    if (code == CODE_CLOSE) {
        // The window's close button quits like the menu does, so shutdown runs in full.
        g_game.quit = 1;
        return;
    }
    // The Enter that chose "Quit" also arrives as a character: it must not end the game.
    // Releases still count, so a held pointer button is not left held.
    if (g_drop_frame_keys && pressed) return;
    controls_key_event(code, pressed);
    // A click right after a move arrives in the frame of the move: the pointer is taken
    // where the button went, not where the frame began.
    if (code && (code == g_menu_keys.cursor_left || code == g_widget_keys.cursor_right)) read_cursor();
    if (code == g_menu_keys.cursor_left) g_game.pointer_held = pressed;
    if (g_game.capture && pressed) {
        handle_capture_press(code);
        return;
    }
    // The pad's Start works like Esc; within menus its B does too.
    int esc = code == g_menu_keys.esc || (code && code == g_menu_keys.pad_start) ||
              (code && code == g_menu_keys.pad_back && g_game.menu_id != MENU_NONE);
    if (pressed && esc) {
        g_game.menu_id = g_game.menu_id == MENU_NONE ? MENU_MAIN : MENU_NONE;
        g_game.menu_item = 0;
    }
    if (g_game.menu_id != MENU_NONE) {
        if (!pressed) return;
        // The chat line takes its own keys until the menus route it themselves.
        if (g_game.menu_id == MENU_CHAT) chat_key(code);
        else menu_key(menu_code_for_pad(code));
        if (menu_take_drop_keys()) g_drop_frame_keys = 1;
        if (!g_session.track_loaded) g_game.camera_mode = CAMERA_TITLE;
        return;
    }
    handle_riding_key(code, pressed);
}

// A controller came or went: bindings and menu keys resolve again by name, the player is
// told, and an offline race waits for a player whose controller went.
static void take_device_notes() {
    InputDeviceNote note;
    int changed = 0;
    while (input_take_device_note(&note)) {
        changed = 1;
        if (note.kind != DEVICE_PAD && note.kind != DEVICE_JOYSTICK) continue;
        post_message(note.added ? "Controller %s connected" : "Controller %s disconnected",
                     note.name);
        if (!note.added && !online() && g_session.track_loaded &&
            g_game.camera_mode != CAMERA_TITLE)
            g_game.paused = 1;
    }
    if (!changed) return;
    attach_bindings();
    attach_menu_keys();
}

// Steps 2-10 of the main loop's tick in docs/frame.md; run_ticks does step 1.
void run_tick(double tick_time, double now) {
    int menu_at_start = g_game.menu_id;
    g_game.menu_changed = 0;
    // 2.
    for (float &v : g_controls.value) v = 0;
    // 3. The events that belong to this tick.
    for (;;) {
        uint32_t code;
        int pressed;
        int got = tick_time < now ? input_next_event_until(&code, &pressed, tick_time)
                                  : input_next_event(&code, &pressed, nullptr);
        if (!got) break;
        g_game.events_run++;
        handle_event(code, pressed, menu_at_start);
    }
    // 4-6.
    take_device_notes();
    if (g_game.capture) watch_capture_axes();
    rebuild_controls();

    // 7. Gating: offline, a menu over the local rider stops the race.
    if (g_game.menu_id != MENU_NONE && viewing_local_rider() && !online()) return;
    if (g_game.editor_view) {
        editor_tick();
        if (!online()) return;
        g_game.paused = 0;
    } else if (g_game.menu_id == MENU_NONE && g_session.track_loaded) {
        if (viewing_local_rider()) apply_controls(viewed_bike());
        else if (g_game.camera_mode == CAMERA_CHASE)
            steer_orbit_camera();
        else if (g_game.camera_mode == CAMERA_FREE)
            steer_free_camera();
    }
    if (online()) g_game.paused = 0;

    // 8.
    net_client_tick();
    if (!g_session.track_loaded) g_game.camera_mode = CAMERA_TITLE;
    // 9.
    if (!g_game.paused && g_game.camera_mode != CAMERA_TITLE &&
        (!online() || server_tick_estimate() >= 1)) {
        world_tick();
        if (g_game.audio_capture) {
            short block[690 * 2]; // one tick: 690 stereo frames, 2760 bytes
            size_t bytes = audio_capture_block(block, 690);
            if (bytes && fwrite(block, 1, bytes, g_game.audio_capture) != bytes) {
                log_printf("Audio capture write failed\n");
            }
        }
    }
    // 10.
    g_game.ticks_run++;
    if (g_after_tick) g_after_tick();
}

void run_ticks(FrameClock *fc, double now) {
    while (fc->simulated < fc->target) {
        // Tick step 1: the tick's time, and the real time it stands for.
        fc->simulated += kTickSeconds;
        run_tick(now - (fc->target - fc->simulated), now);
    }
}

// The key of what a frame draws between the view and the menu: the HUD, the pause and
// warm-up lines and the darkened screen; -1 when that changes from frame to frame.
static long long layers_under_menu(int warmup_text) {
    if (g_start.show_hud && !hud_overlay_stands()) return -1;
    long long k = g_start.show_hud;
    k = k * 2 + (g_game.paused && g_start.show_pause_text);
    k = k * 2 + warmup_text;
    k = k * 32 + (g_game.menu_id + 1);
    k = k * 1024 + g_messages.visible;
    return k * 1024 + g_messages.next;
}

static void draw_frame() {
    int width, height;
    if (!window_begin_frame(&width, &height)) return;
    set_projection(width, height);
    if (!window_fullscreen() && g_settings.video_mode == 1) {
        g_settings.xres = width;
        g_settings.yres = height;
    }
    // The editor's relights and a budgeted error pass reach the ground textures here.
    if (g_session.track_loaded) terrain_refresh(&g_track.terrain);
    int warmup =
        viewing_local_rider() && g_net.connected && g_net_race.racing_slot == NET_NO_SLOT;
    // A kept picture already shows everything up to the menu itself.
    int kept = draw_camera_view(width, height, layers_under_menu(warmup));
    if (kept && g_start.show_hud) hud_frame_times_reset();
    if (!kept && g_start.show_hud) {
        if (g_game.camera_mode == CAMERA_RIDER) hud_draw_gauges(g_session.viewed_racer);
        hud_draw_overlay(g_session.viewed_racer);
    }
    if (g_start.record_video && !g_game.paused && g_session.track_loaded)
        write_video_frame(g_game.video_out ? g_game.video_out : stdout, width, height);
    if (!kept) {
        if (g_game.paused && g_start.show_pause_text) draw_centered_text("Paused", 1, 30);
        if (warmup) draw_centered_text("Warmup mode - collisions disabled", 28, 30);
        menu_draw_under();
        camera_view_keep(width, height);
    }
    menu_draw_over();
    if (g_game.screenshot_pending) {
        g_game.screenshot_pending = 0;
        // Tells what the gauges in the picture stand for, so it can be checked against them.
        if (g_start.debug_level >= 1 && g_start.show_hud && g_game.camera_mode == CAMERA_RIDER)
            log_printf("HUD %s\n", hud_describe(g_session.viewed_racer).c_str());
        take_screenshot(width, height);
    }
    if (g_start.gl_finish) gl_finish();
    if (!window_end_frame()) g_game.quit = 1;
}

static void read_cursor() {
    int x = input_read_axis(g_cursor_axis[0]), y = input_read_axis(g_cursor_axis[1]);
    int moved = x != g_game.cursor_x || y != g_game.cursor_y;
    g_game.cursor_x = x;
    g_game.cursor_y = y;
    if (!moved) return;
    g_game.events_run++; // a drag may move a slider
    g_pointer_x = x;
    g_pointer_y = y;
    if (g_game.menu_id != MENU_NONE && g_game.pointer_held) menu_key(WIDGET_CODE_DRAG);
    else if (!g_game.pointer_held && !g_game.capture && g_game.menu_id != MENU_NONE) menu_hover();
}

float frame_volume_factor() {
    float v = (float)(g_settings.volume * 0.1);
    if (g_game.paused || g_game.editor_view) return 0;
    if (g_game.menu_id == MENU_NONE) return v;
    return viewing_local_rider() ? 0 : v * 0.25f;
}

static void rotate_lineup_and_reset() {
    int last = g_session.lineup[MAX_RACERS - 1];
    for (int i = MAX_RACERS - 1; i > 0; i--) g_session.lineup[i] = g_session.lineup[i - 1];
    g_session.lineup[0] = last;
    reset_session(g_session.track_folder, g_settings.record_demo,
                  (int)(g_settings.minutes * 60 / kTickSeconds), (int)g_settings.laps,
                  g_settings.robot_skill);
}

static void log_frame_statistics(double seconds) {
    const unsigned *h = g_frame_clock.histogram;
    double fps = seconds > 0 ? (double)g_game.frames_run / seconds : 0;
    log_printf("Frame histogram: %u %u %u %u %u %u %u %u (%lld frames, %lld ticks in %.2f s, "
               "%.1f fps)\n",
               h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], g_game.frames_run, g_game.ticks_run,
               seconds, fps);
}

// One pass per frame, in the steps of docs/frame.md ("frame step 6").
void run_main_loop() {
    double started = g_loop_clock->now();
    frame_clock_init(&g_frame_clock, started);
    if (g_menu_track < 0) g_menu_track = find_track(g_tracks, g_session.track_folder);
    while (!g_game.quit) {
        if (g_signal_quit) {
            g_game.quit = 1;
            break;
        }
        // 1.
        settle_camera_mode();
        // 2.
        draw_frame();
        if (g_game.quit) break;
        // 3.
        if (audio_is_open()) {
            // Engines are heard from where the camera is (kept in every camera mode).
            Listener listener;
            for (int k = 0; k < 3; k++) {
                listener.pos[k] = g_listener.pos[k];
                listener.vel[k] = g_listener.vel[k];
                listener.right[k] = g_listener.right[k];
            }
            engine_sounds_update_racers(frame_volume_factor(), listener);
            audio_flush();
        }

        // 4. What this frame is worth in simulated time.
        FrameRules rules = {online(), g_start.lock_fps, g_start.warp};
        double worth = measure_frame(&g_frame_clock, g_loop_clock, &rules);
        if (online()) {
            double lead = (server_tick_estimate() - g_session.tick - 1) * kTickSeconds;
            worth = scale_online_worth(worth, lead, g_session.tick >= g_session.start_tick);
        }
        g_frame_clock.target += worth;
        g_frame_clock.wall += worth;
        // 5.
        read_cursor();
        // 6.
        run_ticks(&g_frame_clock, g_loop_clock->now());
        g_drop_frame_keys = 0;
        g_game.frames_run++;

        // 7.
        if (g_start.warp && g_session.track_loaded && g_session.finishing_lap > 0 &&
            g_session.leader_lap >= g_session.finishing_lap)
            rotate_lineup_and_reset();
        // 8.
        advance_message_timer(g_frame_clock.wall);
    }
    log_frame_statistics(g_loop_clock->now() - started);
}
