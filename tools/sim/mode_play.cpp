// skarvex-sim play: a demo played back headless, with its finishing order; --check packs
// every racer again after each tick and compares it with its record.
#include "sim_modes.h"
#include "sim_options.h"
#include "sim_session.h"
#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/physics_world.h"
#include "race/demo.h"
#include "race/session.h"
#include "race/standings.h"
#include "track/shape_file.h"
#include "track/track.h"
#include "track/track_load.h"

#include <cstdio>
#include <cstring>
#include <string>

// max_seconds caps the replay. play_mode_run turns it into a tick count.
struct PlayOptions {
    std::string file; // the demo
    int check = 0;    // re-pack every racer after each block and compare
    double max_seconds = 3600;
};

static const OptionDef<PlayOptions> kPlayOptions[] = {
    {"check", nullptr, "after every tick re-pack each demo racer and compare it with its record",
     [](PlayOptions *o, const char *, std::string *) {
         o->check = 1;
         return 1;
     }},
    {"max-seconds", "T", "hard cap on the replayed time (default 3600)",
     [](PlayOptions *o, const char *v, std::string *e) {
         // 0 is allowed here and gives a cap of zero ticks, so no tick is run after the reset.
         return set_number(&o->max_seconds, v, 0, 1e6, "a time in 0..1000000 s", e);
     }},
};

static const std::vector<OptionTable<PlayOptions>> &play_option_tables() {
    static const std::vector<OptionTable<PlayOptions>> tables = {
        option_table("Options", kPlayOptions)};
    return tables;
}

void play_mode_usage(FILE *out) {
    fprintf(out, "usage: skarvex-sim play FILE [options]\n"
                 "Plays the demo FILE headless through the game's session reset and world tick\n"
                 "until its records run out, and prints the finishing order it shows.\n");
    print_options(out, play_option_tables());
}

// The first demo racer whose bike, packed again, differs from the record just read; -1
// when all agree. Version-4 records are not the layout pack writes and are not compared.
static int first_mismatch(int *byte, int *got, int *want_byte) {
    if (g_demo.header.version != PACKED_STATE_VERSION || g_demo.ran_out) return -1;
    for (size_t k = 0; k < g_demo.header.racers.size(); k++) {
        int slot = g_demo.header.racers[k].slot;
        const Bike *b = slot >= 0 ? g_session.bike[slot] : nullptr;
        if (!b) continue;
        PackedBikeState s;
        if (!pack_bike_state(b, g_session.terrain, &s)) return (int)k;
        const uint8_t *want = g_demo.last_block.data() + k * PACKED_STATE_SIZE;
        for (int i = 0; i < PACKED_STATE_SIZE; i++)
            if (s.bytes[i] != want[i]) {
                *byte = i;
                *got = s.bytes[i];
                *want_byte = want[i];
                // Only the first differing byte of the first differing racer is reported.
                return (int)k;
            }
    }
    return -1;
}

int play_mode_run(int argc, char **argv) {
    PlayOptions o;
    std::string error;
    // The demo must be the first argument. A first argument starting with "--" is read as a
    // missing file.
    if (argc < 1 || !strncmp(argv[0], "--", 2)) {
        fprintf(stderr, "skarvex-sim play: no demo file\n");
        play_mode_usage(stderr);
        return EXIT_USAGE;
    }
    o.file = argv[0];
    if (!parse_options(argc - 1, argv + 1, play_option_tables(), &o, &error)) {
        fprintf(stderr, "skarvex-sim play: %s\n", error.c_str());
        play_mode_usage(stderr);
        return EXIT_USAGE;
    }
    sim_mode_start();
    std::string track;
    // The track is read from the demo before the session opens, because the reset needs it.
    if (!demo_track_of(o.file.c_str(), &track)) {
        fprintf(stderr, "skarvex-sim play: '%s' is not a demo that can be read\n", o.file.c_str());
        return EXIT_USAGE;
    }
    if (!sim_session_open("play", 0)) return EXIT_USAGE;
    // Both playback settings are made before the reset. After the reset, an unset g_demo.play is
    // taken as the demo not being playable.
    g_session.playback = 1;
    g_demo.playback_file = o.file;
    // This is a baseline, so only messages raised during this replay are counted at the end.
    int messages = g_physics.message_count;
    int reset = reset_session_seeded(1, track.c_str(), 0, 0, 10, 0);
    if (!reset || !g_demo.play) {
        fprintf(stderr, "skarvex-sim play: can't play '%s' on the track '%s'\n", o.file.c_str(),
                track.c_str());
        demo_close_all();
        sim_session_close();
        return EXIT_USAGE;
    }
    // For example, 3600 s becomes 3600 / kTickSeconds ticks, truncated.
    int cap = (int)(o.max_seconds / kTickSeconds), status = EXIT_OK;
    // Block 0 came with the reset; every tick brings the next.
    for (;;) {
        int byte = 0, got = 0, want = 0;
        // The check runs before each world_tick and once more after the last one, so every block
        // read, block 0 included, is compared.
        int racer = o.check ? first_mismatch(&byte, &got, &want) : -1;
        if (racer >= 0) {
            fprintf(stderr,
                    "skarvex-sim play: tick %d: racer %d (#%s) packs again to %d at byte %d, "
                    "its record holds %d\n",
                    g_session.tick, racer, g_demo.header.racers[(size_t)racer].plate, got, byte,
                    want);
            status = EXIT_USAGE;
            break;
        }
        // An empty demo has nothing to run out of.
        if (g_demo.ran_out || g_demo.header.racers.empty() || g_session.tick >= cap) break;
        world_tick();
    }
    // After a mismatch, the finishing order is not printed. When the demo ended before results
    // were final, they are built from the state reached.
    if (status == EXIT_OK) {
        fprintf(stderr, "replayed %.1f s\n", g_session.tick * kTickSeconds);
        if (!g_session.results_final) build_final_results();
        sim_print_finishing_order(&g_track.timing);
    }
    // Only the messages raised since the baseline taken before the reset count.
    messages = g_physics.message_count - messages;
    demo_close_all();
    // Playback state is cleared before the session closes, on success and after a mismatch alike.
    g_demo.playback_file.clear();
    g_session.playback = 0;
    sim_session_close();
    // ODE messages turn the result into EXIT_ODE only when the replay otherwise succeeded. A
    // mismatch keeps EXIT_USAGE.
    if (status == EXIT_OK && messages) {
        fprintf(stderr, "skarvex-sim play: warning: ODE reported %d message(s)\n", messages);
        return EXIT_ODE;
    }
    return status;
}
