// Start-up in its fixed order, the main loop, and shutdown in its fixed order.
#include "shell/startup.h"
#include "audio/audio.h"
#include "audio/engine_sound.h"
#include "autopilot/racing_lines.h"
#include "bike/bike_graphics.h"
#include "bike/bike_hooks.h"
#include "bike/bike_info.h"
#include "bike/physics_world.h"
#include "data/ripemd160.h"
#include "data/tick.h"
#include "data/vfile.h"
#include "editor/editor.h"
#include "data_digest.h"
#include "net/client.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/demo.h"
#include "race/series_file.h"
#include "race/session.h"
#include "race/race_hooks.h"
#include "render/gl_api.h"
#include "render/gl_features.h"
#include "render/model.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "shell/camera.h"
#include "shell/command_line.h"
#include "shell/net_host.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/controls.h"
#include "shell/game_options.h"
#include "shell/main_loop.h"
#include "race/roost.h"
#include "platform/version.h"
#include "settings/settings.h"
#include "shell/track_list.h"
#include "track/track_hooks.h"
#include "ui/font.h"
#include "ui/hud.h"
#include "ui/menu.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

// The digest of our own executable, for the server's build check. Reading the whole
// executable is only worth it once a connection asks for it, not at every start.
const uint8_t *build_fingerprint() {
    static uint8_t digest[20];
    static int done = 0;
    if (done) return digest;
    done = 1;
    Ripemd160 ctx;
    ripemd160_init(&ctx);
    FILE *f = fopen("/proc/self/exe", "rb");
    if (f) {
        unsigned char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) ripemd160_update(&ctx, buf, n);
        fclose(f);
    }
    ripemd160_final(&ctx, digest);
    return digest;
}

static void on_quit_signal(int) {
    g_signal_quit = 1;
}

static void derive_render_tuning() {
    const Settings &s = g_settings;
    // A detail of 0 would make the terrain's error threshold infinite: 1 is the coarsest.
    g_tuning.detail = (float)(0.125 / std::max(s.ground_detail, 1.0));
    g_tuning.ground_texture_detail =
        (int)std::min(std::max(10 - s.ground_texture_levels, 0.0), 10.0);
    g_tuning.ground_texture_size = 32 << std::min(std::max(s.ground_texture_dim, 0), 5);
    double lod = std::min(std::max(100 - s.model_detail, 0.0), 100.0) * 0.02;
    if (lod > 1) lod = lod * lod * lod;
    g_tuning.lod_scale = (float)lod;
    g_tuning.lod_bias =
        (float)(50 - 50 * std::min(std::max((s.model_detail - 10) * 0.05, 0.0), 1.0));
    g_tuning.texture_detail =
        (int)(std::min(std::max(10 - s.model_texture_detail, 0.0), 10.0) + 0.5);
    g_tuning.roost_frequency = (int)(s.roost_density + 0.5);
}

// Shutdown in the order of docs/frame.md; GL users before the window, "config" last.
static void shutdown_game() {
    net_leave();
    net_reset_connection();
    store_racing_lines(g_start.learn);
    physics_contacts_destroy();
    // Quitting during a series event records it from the live standings.
    record_series_event();
    free_racers();
    demo_close_all();
    release_track();
    physics_world_destroy();
    release_bindings();
    if (audio_is_open()) audio_close();
    if (g_game.audio_capture) fclose(g_game.audio_capture);
    g_game.audio_capture = nullptr;
    // The caches go before the window (and its GL context) they may still name textures in.
    model_cache_clear();
    texture_manager_reset();
    window_destroy();
    write_config();
}

// The display name of a track folder from the track list (the start text shows it).
static const char *track_display_name(const char *folder) {
    int i = find_track(g_tracks, folder);
    return i >= 0 ? g_tracks.names[i].c_str() : nullptr;
}

static void post_console_line(const char *text) {
    post_message("%s", text);
}

// The track loaders' texture requests, in the shapes their hooks take.
static int track_texture_load(const char *path) {
    return (int)texture_load(path);
}
// Decals are RGBA; the hook has no component count, and RGBA can never be read past its end.
static int track_image_load(const char *path, unsigned char **pixels, int *width, int *height) {
    const unsigned char *p = nullptr;
    if (!image_load(path, 4, &p, width, height)) return 0;
    *pixels = const_cast<unsigned char *>(p);
    return 1;
}

// Step 17: what the driver offers, the log lines, the switches the settings turn off, and
// the shader programs.
static void detect_gl_features() {
    gl_detect_features();
    gl_log_strings();
    if (!g_settings.ground_mipmaps) g_gl_caps.has_generate_mipmap = 0;
    if (!g_settings.use_shader) {
        g_gl_caps.has_vertex_shader = g_gl_caps.has_fragment_shader = 0;
    } else if (g_gl_caps.has_vertex_shader && g_gl_caps.has_fragment_shader) {
        shaders_build();
    }
    g_texture_hooks.post = post_console_line;
    g_texture_hooks.debug_level = g_start.debug_level;
    texture_detail = g_tuning.texture_detail;
    g_track_hooks.texture_load = track_texture_load;
    g_track_hooks.image_load = track_image_load;
    g_track_hooks.texture_memory = texture_memory_bytes;
    g_track_hooks.uses_shaders = shaders_available();
    g_track_hooks.texture_units = g_gl_caps.texture_units;
    // Models share the textures' session generations.
    g_race_hooks.begin_generation = [] {
        texture_new_generation();
        model_new_generation();
    };
    g_race_hooks.purge_unused = [] {
        texture_purge();
        model_purge();
    };
    model_post_hook = post_console_line;
    model_log_purges = g_start.debug_level >= 1;
    model_vertex_arrays = !g_start.no_vertex_arrays;
    g_race_hooks.texture_memory = texture_memory_bytes;
    // The terrain renderer attaches once the context exists; loads before build no ground
    // textures.
    g_terrain_options.method = g_settings.render_texture + 1;
    g_terrain_options.detail = g_tuning.detail;
    g_terrain_options.finest = g_tuning.ground_texture_detail;
    g_terrain_options.texture_size = g_tuning.ground_texture_size;
    g_terrain_options.mipmaps = g_settings.ground_mipmaps;
    g_terrain_options.vertex_arrays = !g_start.no_vertex_arrays;
    g_terrain_options.drawable_w = g_settings.xres;
    g_terrain_options.drawable_h = g_settings.yres;
    terrain_render_attach();
    camera_attach();
    // With "--editor" every loaded track gets an editor (the start track loads later).
    if (g_start.editor_enabled) editor_install();
}

// The overlay reads the settings and the message ring through these.
// A --draw-* option holds for this run only and leaves the saved setting alone.
static int hud_draw_fps() { return g_start.draw_fps >= 0 ? g_start.draw_fps : g_settings.draw_fps; }
static int hud_draw_time() {
    return g_start.draw_time >= 0 ? g_start.draw_time : g_settings.draw_time;
}
static int hud_lean_indicator() { return g_settings.lean_indicator; }
static int hud_message_count() { return g_messages.visible; }
static int hud_message_write_index() { return g_messages.next; }

static int hud_draw_ping() {
    return g_start.draw_ping >= 0 ? g_start.draw_ping : g_settings.draw_ping;
}
static int hud_draw_render_stats() { return g_settings.draw_render_stats; }
static int hud_my_slot() { return g_net_race.my_slot; }
// Decals are baked into the ground textures, so no frame draws any.
static void hud_render_counts(int counts[6]) {
    counts[0] = g_scene_stats.ground_polygons;
    counts[1] = g_scene_stats.model_triangles;
    counts[2] = g_scene_stats.billboards;
    counts[3] = 0;
    counts[4] = g_scene_stats.texture_binds;
    counts[5] = g_scene_stats.shader_changes;
}

static void attach_hud_hooks() {
    // Not a saved setting: the option only turns it on from the start, like "renderstats".
    if (g_start.draw_render_stats >= 0) g_settings.draw_render_stats = g_start.draw_render_stats;
    g_hud_hooks.frame_time_longest = &g_frame_clock.longest;
    g_hud_hooks.frame_time_shortest = &g_frame_clock.shortest;
    g_hud_hooks.draw_ping = hud_draw_ping;
    g_hud_hooks.socket_open = net_socket_open;
    g_hud_hooks.my_slot = hud_my_slot;
    g_hud_hooks.ping_ticks = net_ping_ticks;
    g_hud_hooks.server_tick = server_tick_estimate;
    g_hud_hooks.draw_render_stats = hud_draw_render_stats;
    g_hud_hooks.render_counts = hud_render_counts;
    g_hud_hooks.draw_fps = hud_draw_fps;
    g_hud_hooks.draw_time = hud_draw_time;
    g_hud_hooks.lean_indicator = hud_lean_indicator;
    g_hud_hooks.message_count = hud_message_count;
    g_hud_hooks.message_write_index = hud_message_write_index;
    g_hud_hooks.message_at = message_line;
}

static void close_audio_for_fatal() {
    if (audio_is_open()) audio_close();
}

// The steps are numbered as in docs/frame.md ("start-up step 17").
int skarvex_main(int argc, char **argv) {
    // 0. --help and --version answer before anything opens or is written.
    CommandLineResult info = command_line_info_request(argc, argv);
    if (info == CMDLINE_HELP) {
        print_command_line_help(stdout);
        return 0;
    }
    if (info == CMDLINE_VERSION) {
        const uint8_t *digest = build_fingerprint();
        printf("%s\nbuild fingerprint ", program_version());
        for (int k = 0; k < 20; k++) printf("%02x", digest[k]);
        printf("\n");
        return 0;
    }
    // 1. The fatal path and the hooks that may report before anything else is up.
    install_fatal_handlers();
    g_fatal_hooks.close_audio = close_audio_for_fatal;
    g_fatal_hooks.close_window = window_destroy;
    install_engine_sound_hooks();
    g_race_hooks.post = post_console_line; // sound file and demo problems reach the log
    g_net_post = post_console_line;        // connection status lines are shown too
    net_host_attach();

    // 2. Home folder, log and game data.
    if (!check_game_data(SK_DATA_DIGEST)) {
        error_box("Problem starting Skarvex", "Can't find game data\n");
        return 0;
    }

    // 3. Message ring, chat, setting defaults, video modes, MMX.
    clear_messages();
    clear_chat();
    g_console_hooks.build_fingerprint = build_fingerprint;
    settings_defaults();
    build_video_mode_table();
#if defined(__x86_64__) || defined(__i386__)
    g_start.mmx_present = __builtin_cpu_supports("mmx");
#endif
    if (!g_start.mmx_present) log_printf("This CPU does not have MMX!\n");
    // 4. The Stability preset and the Compatibility column are the defaults "config" edits.
    apply_stability_setting();
    apply_compatibility_preset();
    // 5.
    build_paint_lists();
    // 6.
    read_config();
    // 7.
    derive_render_tuning();

    // 8. The command line overrides the file for this run.
    CommandLineResult parsed = parse_command_line(argc, argv, stderr);
    if (parsed == CMDLINE_ERROR) return 1;
    if (parsed == CMDLINE_OPEN_HOME) {
        open_home_folder();
        return 0;
    }
    // 9. The server decides the track; the console and title hooks of the simulation.
    if (g_start.server_address) g_start.start_track = nullptr;
    g_bike_hooks.post = post_console_line;
    g_track_hooks.post = post_console_line;
    g_track_hooks.track_title = track_display_name;
    g_race_hooks.apply_local_setup = apply_settings_setup;
    g_race_hooks.local_plate = [] { return (const char *)g_settings.number; };
    snprintf(g_session.local_model, sizeof g_session.local_model, "%s", settings_bike_name());
    g_track_hooks.debug_level = g_start.debug_level;
    g_race_hooks.enter_series_results = record_series_event;
    g_series_debug = g_start.debug_level >= 1;

    // 10.
    build_track_list(vfile_list_names(), read_track_desc, &g_tracks);
    if (g_start.debug_level >= 1)
        for (size_t i = 0; i < g_tracks.paths.size(); i++)
            log_printf("%s -> %s\n", g_tracks.paths[i].c_str(), g_tracks.names[i].c_str());
    if (g_tracks.paths.empty()) {
        fprintf(stderr, "No tracks found\n");
        return 1;
    }
    // 11.
    build_demo_list(vfile_list_names(), &g_demos);
    load_series_list(vfile_list_names(), g_tracks.paths);

    // 12. The start track.
    std::string start_track = g_start.start_track ? g_start.start_track : "rabbithill";
    int selected = find_track(g_tracks, start_track.c_str());

    // 13.
    signal(SIGTERM, on_quit_signal);
    signal(SIGINT, on_quit_signal);

    // 14. The window.
    int flags = g_start.colour_depth;
    int width = g_settings.xres, height = g_settings.yres;
    if (g_settings.video_mode != 1) {
        flags |= WINDOW_FULLSCREEN;
        const VideoModeEntry &m =
            g_video_modes[std::min(g_settings.video_mode, g_video_mode_count - 1)];
        width = m.width;
        height = m.height;
    }
    int created = window_create_gl("Skarvex", width, height, flags, 0, 16, 0, 0);
    if (!created) {
        // A saved size the display refuses must not stop every later start: one try in the
        // plain window, which exit then saves.
        log_printf("Can't create the window: %s; trying 640x480 windowed\n", last_error_text());
        g_settings.xres = 640;
        g_settings.yres = 480;
        g_settings.video_mode = 1;
        created = window_create_gl("Skarvex", 640, 480, g_start.colour_depth, 0, 16, 0, 0);
    }
    if (!created) {
        fprintf(stderr, "Can't create the window: %s", last_error_text());
        exit(1);
    }

    // 15. Audio: the capture driver, the output or none.
    if (g_start.record_audio) {
        g_game.audio_capture = fopen(g_start.record_audio, "wb");
        if (!g_game.audio_capture) {
            fprintf(stderr, "Can't open '%s' for --record-audio\n", g_start.record_audio);
            window_destroy();
            return 1;
        }
        audio_open_capture(88320, (int)(kTickSeconds * 88320));
    } else if (!g_start.no_sound) {
        audio_open_output();
    }

    // 16. Waiting until the window can be drawn into; if never, straight to shutdown.
    int drawable = 0;
    for (int tries = 0; tries < 162 && !drawable; tries++) {
        int w, h;
        if (window_begin_frame(&w, &h)) {
            window_end_frame();
            drawable = 1;
        } else {
            timer_wait_until_seconds(timer_seconds() + 0.0625);
        }
    }

    if (drawable) {
        // 17.
        detect_gl_features();
        // 18.
        set_fixed_gl_state(g_start.flat_shading);
        // 19. Font, HUD pictures and the title picture.
        fonts_load();
        hud_textures_load();
        attach_hud_hooks();
        g_title_texture = texture_load("!@title.ppm");
        // 20. Bindings once a swap works.
        int w, h;
        int swapped = 0;
        if (window_begin_frame(&w, &h)) swapped = window_end_frame();
        if (swapped) {
            attach_bindings();
            attach_menu_keys();
        }
        // 21. The physics world. Roost is simulation: its frequency and erosion come from the
        // options.
        physics_world_create();
        g_roost.frequency = g_tuning.roost_frequency;
        g_roost.erode = g_tuning.erode;

        // 22. A demo named on the command line plays on its own track.
        std::string demo_track;
        if (g_start.playback_file && demo_track_of(g_start.playback_file, &demo_track)) {
            start_track = demo_track;
            selected = find_track(g_tracks, start_track.c_str());
        }
        // 23. The lineup: a robot behind the title menu, or the demo's racers.
        clear_racer_slots();
        if (!g_start.playback_file) g_session.lineup[0] = 2;
        // The named demo is the one the first session plays; later resets play the default.
        if (g_start.playback_file) g_demo.playback_file = g_start.playback_file;
        g_demo.accurate_skip = g_start.accurate_skip;
        set_menu_track(selected);
        // 24. The first session.
        if (selected >= 0) {
            g_session.playback = g_start.playback_file != nullptr;
            reset_session(g_tracks.paths[selected].c_str(), 0, 0, 1000, g_settings.robot_skill);
        }
        g_demo.playback_file.clear();
        // 25. The menu, or none and the connection asked for.
        g_game.menu_id = g_start.server_address ? MENU_NONE : MENU_MAIN;
        net_host_connect(g_start.server_address, g_start.server_password, g_start.fake_lag,
                         g_start.fake_loss);
        // 26.
        run_main_loop();
    }
    shutdown_game();
    return 0;
}
