// The command-line option table, its matcher and the option effects.
#include "shell/command_line.h"
#include "platform/log.h"
#include "settings/settings.h"
#include "shell/game_options.h"

#include <cmath>
#include <cstring>
#include <string>

// The parse writes option values here, into g_tuning and into g_settings; fields that no given
// option touches keep whatever they held before parse_command_line runs.
StartOptions g_start;
RenderTuning g_tuning;

// Tries one option against the argument at args->next and advances the cursor only on a match or
// on "--". A flag, passed with value null, must equal the argument exactly, so "--debug=1" matches
// no flag. For a value option, "--width 800" consumes two arguments and "--width=800" consumes
// one; in both cases *value points into argv. Once end_of_options is set every call returns 0, so
// the caller treats the rest as bare arguments.
int match_option(ArgCursor *args, const char *name, const char **value) {
    if (args->remaining <= 0 || args->end_of_options) return 0;
    const char *arg = args->next[0];
    if (!value) {
        if (strcmp(arg, name) != 0) return 0;
        args->remaining--;
        args->next++;
        return 1;
    }
    // No flag equals "--", so the first value option in the table consumes it during the walk.
    // Returning 0 while advancing means the caller sees no match but a shorter argument list.
    if (strcmp(arg, "--") == 0) {
        args->end_of_options = 1;
        args->remaining--;
        args->next++;
        return 0;
    }
    size_t len = strlen(name);
    if (strcmp(arg, name) == 0) {
        // Given last, the option still matches, with no value.
        *value = args->remaining > 1 ? args->next[1] : nullptr;
        int take = args->remaining > 1 ? 2 : 1;
        args->remaining -= take;
        args->next += take;
        return 1;
    }
    // The name must be followed by '=' itself, so "--detailed=3" does not match "--detail", and
    // "--detail=" matches with an empty value, which the numeric readers refuse.
    if (strncmp(arg, name, len) == 0 && arg[len] == '=') {
        *value = arg + len + 1;
        args->remaining--;
        args->next++;
        return 1;
    }
    return 0;
}

// Limits v to [lo, hi]; lo must not exceed hi. clamp_to(7, 0, 4) gives 4 and clamp_to(-2, 0, 4)
// gives 0. All three share one type, so "--fake-lag" clamps in double.
template <typename T> static T clamp_to(T v, T lo, T hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Both readers return 0 for a null value (a value option given last) or for text that does not
// start with a number. sscanf stops at the first bad character, so "12abc" reads as 12. read_float
// also refuses the "nan" and "inf" forms that sscanf accepts.
static int read_int(const char *v, int *out) {
    return v && sscanf(v, "%d", out) == 1;
}
static int read_float(const char *v, float *out) {
    return v && sscanf(v, "%f", out) == 1 && std::isfinite(*out);
}

// Returning CMDLINE_ERROR ends the walk at once, leaving later arguments unread.
static CommandLineResult bad_arg(FILE *err, const char *option) {
    fprintf(err, "Bad arg for %s\n", option);
    return CMDLINE_ERROR;
}

// Short aliases so each effect fits the table; writes through o and t land in g_start and
// g_tuning.
static StartOptions &o = g_start;
static RenderTuning &t = g_tuning;

// An option reads its value (null for a flag or a value option given last) and stores it.
typedef CommandLineResult (*OptionEffect)(const char *v, FILE *err);

// The effects, each a captureless lambda so the table below reads as one list.
#define EFFECT [](const char *v, FILE *err) -> CommandLineResult
// Marks both parameters used in effects that need neither, keeping every effect the same
// OptionEffect shape.
#define UNUSED_ARGS ((void)v, (void)err)

// Tried in this order; the first option that matches wins.
static const GameOption kOptions[] = {{"--fugly", nullptr, OPTIONS_GRAPHICS,
                                       "flat shading and the cheapest drawing paths",
                                       EFFECT{UNUSED_ARGS;
o.flat_shading = 1;
return CMDLINE_OK;
}
}
, {"--nosound", nullptr, OPTIONS_SOUND, "no audio device", EFFECT{UNUSED_ARGS;
o.no_sound = 1;
return CMDLINE_OK;
}
}
, {"--novertexarrays", nullptr, OPTIONS_GRAPHICS, "draw without vertex arrays", EFFECT{UNUSED_ARGS;
o.no_vertex_arrays = 1;
return CMDLINE_OK;
}
}
, {"--learn", nullptr, OPTIONS_RACING, "write the robots' learned racing lines back",
   EFFECT{UNUSED_ARGS;
o.learn = 1;
return CMDLINE_OK;
}
}
, {"--nolearn", nullptr, OPTIONS_RACING, "keep the racing lines as they are (the default)",
   EFFECT{UNUSED_ARGS;
o.learn = 0;
return CMDLINE_OK;
}
}
, {"--nommx", nullptr, OPTIONS_DEBUG, "do without the processor's MMX paths", EFFECT{UNUSED_ARGS;
if (o.mmx_present) log_printf("Ignoring MMX\n");
o.mmx_present = 0;
return CMDLINE_OK;
}
}
, {"--debug", nullptr, OPTIONS_DEBUG, "diagnostic lines in the log", EFFECT{UNUSED_ARGS;
o.debug_level = 1;
return CMDLINE_OK;
}
}
, {"--super-debug", nullptr, OPTIONS_DEBUG, "even more diagnostic lines in the log",
   EFFECT{UNUSED_ARGS;
o.debug_level = 2;
return CMDLINE_OK;
}
}
, {"--practice", nullptr, OPTIONS_RACING, "every robot rides the \"tester\" personality",
   EFFECT{UNUSED_ARGS;
o.practice = 1;
return CMDLINE_OK;
}
}
, {"--warp", nullptr, OPTIONS_DEBUG,
   "100 ticks a frame offline; the next race once the leader finishes", EFFECT{UNUSED_ARGS;
o.warp = 1;
return CMDLINE_OK;
}
}
, {"--texture-detail", "N", OPTIONS_GRAPHICS, "mip levels skipped on models and ground, 0 to 4",
   EFFECT{int i;
if (!read_int(v, &i)) return bad_arg(err, "--texture-detail");
t.texture_detail = t.ground_texture_detail = clamp_to(i, 0, 4);
return CMDLINE_OK;
}
}
, {"--ground-texture-detail", "N", OPTIONS_GRAPHICS, "mip levels skipped on the ground, 0 to 4",
   EFFECT{int i;
if (!read_int(v, &i)) return bad_arg(err, "--ground-texture-detail");
t.ground_texture_detail = clamp_to(i, 0, 4);
return CMDLINE_OK;
}
}
, {"--roostfrequency", "N", OPTIONS_GRAPHICS, "roost particles thrown, 0 to 1000", EFFECT{int i;
if (!read_int(v, &i)) return bad_arg(err, "--roostfrequency");
t.roost_frequency = clamp_to(i, 0, 1000);
return CMDLINE_OK;
}
}
, {"--erode", "F", OPTIONS_RACING, "how much roost digs the ground, 0 to 1", EFFECT{float f;
if (!read_float(v, &f)) return bad_arg(err, "--erode");
t.erode = clamp_to(f, 0.0f, 1.0f);
return CMDLINE_OK;
}
}
, {"--detail", "F", OPTIONS_GRAPHICS, "ground geometric error in feet per foot of distance",
   EFFECT{float f;
// The terrain divides by the detail: zero or less would make it infinite.
if (!read_float(v, &f) || !(f > 0)) return bad_arg(err, "--detail");
t.detail = f;
return CMDLINE_OK;
}
}
, {"--max-detail-distance", "F", OPTIONS_GRAPHICS, "distance of the ground's full detail, feet",
   EFFECT{float f;
if (!read_float(v, &f)) return bad_arg(err, "--max-detail-distance");
t.max_detail_distance = f;
t.max_detail_far = f + 5;
return CMDLINE_OK;
}
}
, {"--lod-scale", "F", OPTIONS_GRAPHICS, "models' detail level distance scale", EFFECT{float f;
if (!read_float(v, &f)) return bad_arg(err, "--lod-scale");
t.lod_scale = clamp_to(f, 0.000001f, 1000000.0f);
return CMDLINE_OK;
}
}
, {"--lod-bias", "F", OPTIONS_GRAPHICS, "models' detail level bias", EFFECT{float f;
if (!read_float(v, &f)) return bad_arg(err, "--lod-bias");
t.lod_bias = f;
return CMDLINE_OK;
}
}
, {"--lock-fps", "F", OPTIONS_DISPLAY, "cap the frame rate at F frames a second", EFFECT{float f;
if (!read_float(v, &f)) return bad_arg(err, "--lock-fps");
o.lock_fps = f;
return CMDLINE_OK;
}
}
, {"--fake-lag", "MS", OPTIONS_ONLINE, "delay every datagram by MS milliseconds, up to 1000",
   EFFECT{float f;
if (!read_float(v, &f)) return bad_arg(err, "--fake-lag");
o.fake_lag = clamp_to(f * 0.001, 0.0, 1.0);
return CMDLINE_OK;
}
}
, {"--fake-loss", "PERCENT", OPTIONS_ONLINE, "drop that share of datagrams, 0 to 100", EFFECT{int i;
if (!read_int(v, &i)) return bad_arg(err, "--fake-loss");
o.fake_loss = clamp_to(i, 0, 100);
return CMDLINE_OK;
}
}
, {"--record-audio", "FILE", OPTIONS_RECORDING,
   "write the game's sound to FILE instead of playing it", EFFECT{(void)err;
if (v) o.record_audio = v;
return CMDLINE_OK;
}
}
, {"--record-video", nullptr, OPTIONS_RECORDING, "write raw frames to standard output",
   EFFECT{UNUSED_ARGS;
o.record_video = 1;
return CMDLINE_OK;
}
}
, {"--rotate-lineup", "N", OPTIONS_RACING, "turn the race menus' lineup by N places",
   EFFECT{(void)err;
int i;
if (read_int(v, &i)) o.rotate_lineup = i;
return CMDLINE_OK;
}
}
, {"--editor", nullptr, OPTIONS_RACING, "Tab may open the track editor", EFFECT{UNUSED_ARGS;
o.editor_enabled = 1;
return CMDLINE_OK;
}
}
, {"--hidden-pause", nullptr, OPTIONS_DISPLAY, "no pause text while paused", EFFECT{UNUSED_ARGS;
o.show_pause_text = 0;
return CMDLINE_OK;
}
}
, {"--hidden-hud", nullptr, OPTIONS_DISPLAY, "no heads-up display", EFFECT{UNUSED_ARGS;
o.show_hud = 0;
return CMDLINE_OK;
}
}
, {"--bikes", "N", OPTIONS_RACING, "no effect any more (the race menus set the field)",
   EFFECT{(void)v;
fprintf(err, "--bikes doesn't do anything anymore\n");
return CMDLINE_OK;
}
}
, {"--width", "N", OPTIONS_DISPLAY, "window width in pixels", EFFECT{(void)err;
int i;
if (read_int(v, &i)) g_settings.xres = i;
return CMDLINE_OK;
}
}
, {"--height", "N", OPTIONS_DISPLAY, "window height in pixels", EFFECT{(void)err;
int i;
if (read_int(v, &i)) g_settings.yres = i;
return CMDLINE_OK;
}
}
, {"--depth", "BITS", OPTIONS_DISPLAY, "colour depth: 15, 16, 24 or 32", EFFECT{int i;
// Only real colour depths: the value ends up in the window's pixel format.
if (!read_int(v, &i) || (i != 15 && i != 16 && i != 24 && i != 32)) {
    fprintf(err, "Bad arg for --depth (use 15, 16, 24 or 32)\n");
    return CMDLINE_ERROR;
}
o.colour_depth = i;
return CMDLINE_OK;
}
}
, {"--draw-fps", "0|1", OPTIONS_DISPLAY, "show the frame rate", EFFECT{(void)err;
int i;
if (read_int(v, &i)) o.draw_fps = i;
return CMDLINE_OK;
}
}
, {"--draw-time", "0|1", OPTIONS_DISPLAY, "show the clock", EFFECT{(void)err;
int i;
if (read_int(v, &i)) o.draw_time = i;
return CMDLINE_OK;
}
}
, {"--draw-ping", "0|1", OPTIONS_ONLINE, "show the ping to the server", EFFECT{(void)err;
int i;
if (read_int(v, &i)) o.draw_ping = i;
return CMDLINE_OK;
}
}
, {"--draw-render-stats", "0|1", OPTIONS_DEBUG, "show the drawing counts", EFFECT{(void)err;
int i;
if (read_int(v, &i)) o.draw_render_stats = i;
return CMDLINE_OK;
}
}
, {"--accurate-skip", nullptr, OPTIONS_RECORDING, "demo skips and rewinds replay every tick",
   EFFECT{UNUSED_ARGS;
o.accurate_skip = 1;
return CMDLINE_OK;
}
}
, {"--track", "FOLDER", OPTIONS_RACING, "start on this track (default rabbithill)",
   EFFECT{(void)err;
if (v) o.start_track = v;
return CMDLINE_OK;
}
}
, {"--connect", "HOST[:PORT]", OPTIONS_ONLINE, "join the race server at that address",
   EFFECT{(void)err;
if (v) o.server_address = strncmp(v, "skarvex:", 8) == 0 ? v + 8 : v;
return CMDLINE_OK;
}
}
, {"--password", "TEXT", OPTIONS_ONLINE, "the race server's password", EFFECT{(void)err;
if (v) o.server_password = v;
return CMDLINE_OK;
}
}
, {"--chase-center", "X,Y,Z", OPTIONS_DISPLAY, "the point of the bike the chase camera follows",
   EFFECT{float c[3];
if (!v || sscanf(v, "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return bad_arg(err, "--chase-center");
memcpy(o.chase_center, c, sizeof c);
return CMDLINE_OK;
}
}
, {"--open-home", nullptr, OPTIONS_PROGRAM, "open the home folder and exit", EFFECT{UNUSED_ARGS;
o.open_home = 1;
return CMDLINE_OPEN_HOME;
}
}
, {"--glfinish", nullptr, OPTIONS_DEBUG, "wait for the drawing to finish every frame",
   EFFECT{UNUSED_ARGS;
o.gl_finish = 1;
return CMDLINE_OK;
}
}
, {"--print-orientation", nullptr, OPTIONS_DEBUG, "print the camera's orientation",
   EFFECT{UNUSED_ARGS;
o.print_orientation = 1;
return CMDLINE_OK;
}
}
, {"--help", nullptr, OPTIONS_PROGRAM, "print these options and exit", EFFECT{UNUSED_ARGS;
return CMDLINE_HELP;
}
}
, {"--version", nullptr, OPTIONS_PROGRAM, "print the version and the build's fingerprint and exit",
   EFFECT{UNUSED_ARGS;
return CMDLINE_VERSION;
}
}
,
}
// Each argument is matched from the first entry, so a second entry with an existing name could
// never be reached.
;

#undef EFFECT
#undef UNUSED_ARGS

// The count comes from the array's size, so it follows any entry added or removed. The table is
// static, so the pointer stays valid for the program's life.
const GameOption *command_line_options(int *count) {
    *count = (int)(sizeof kOptions / sizeof kOptions[0]);
    return kOptions;
}

// Walks the arguments through the table. With apply clear nothing is stored and nothing is
// refused: only --help and --version are reported, so they answer before anything starts.
static CommandLineResult walk_command_line(int argc, char **argv, FILE *err, int apply) {
    // The cursor skips argv[0]; with argc 1 the loop never runs and the result is CMDLINE_OK.
    ArgCursor args = {argc - 1, argv + 1, 0};
    while (args.remaining > 0) {
        int matched = 0;
        // Each argument is tried against the table from its first entry; the break after a match
        // restarts the scan at the first entry for the next argument.
        for (const GameOption &opt : kOptions) {
            const char *v = nullptr;
            // Passing null for flags makes match_option compare exactly. A value option gets &v,
            // which stays null when it came last: "--track" as the final argument leaves
            // o.start_track as it was.
            if (!match_option(&args, opt.name, opt.arg ? &v : nullptr)) continue;
            matched = 1;
            CommandLineResult r = CMDLINE_OK;
            // With apply clear the effects never run, so err may be null and the globals stay
            // untouched; only the names --help and --version turn into requests.
            if (apply)
                r = opt.effect(v, err);
            else if (!strcmp(opt.name, "--help"))
                r = CMDLINE_HELP;
            else if (!strcmp(opt.name, "--version"))
                r = CMDLINE_VERSION;
            // Any result other than CMDLINE_OK stops the walk. So "--help --bogus" asks for help
            // without refusing "--bogus", and "--open-home" leaves every later argument unread.
            if (r != CMDLINE_OK) return r;
            break;
        }
        if (matched || args.remaining <= 0) continue;
        // "--" was consumed by a value option's check above when it came next.
        const char *arg = args.next[0];
        // Before "--", any unmatched argument beginning with '-' is an error, a lone "-" included;
        // after it, such an argument is taken as the file.
        if (apply && arg[0] == '-' && !args.end_of_options) {
            fprintf(err, "bad option '%s'\n", arg);
            return CMDLINE_ERROR;
        }
        // Only one bare argument is allowed; a second fails even when it names the same file.
        if (apply && o.playback_file) {
            fprintf(err, "Too many files!\n");
            return CMDLINE_ERROR;
        }
        // In the info pass bare arguments are skipped without being stored, so two of them never
        // fail there.
        if (apply) o.playback_file = arg;
        args.remaining--;
        args.next++;
    }
    return CMDLINE_OK;
}

// Options apply in argument order, so a later one overrides an earlier one on the same field:
// "--ground-texture-detail 1 --texture-detail 3" leaves ground detail 3, while the reverse order
// leaves it 1.
CommandLineResult parse_command_line(int argc, char **argv, FILE *err) {
    return walk_command_line(argc, argv, err, 1);
}

// Uses the same matcher, so "--width --help" takes "--help" as the width's value and reports
// CMDLINE_OK, just as the full parse would.
CommandLineResult command_line_info_request(int argc, char **argv) {
    return walk_command_line(argc, argv, nullptr, 0);
}

// Indexed by OptionGroup, so the titles must stay in the enum's order.
static const char *const kGroupTitles[OPTIONS_GROUPS] = {
    "Program", "Display", "Graphics detail",     "Sound",
    "Racing",  "Online",  "Recording and demos", "Debugging"};

// Prints groups in enum order and, within each, options in table order; a group with no options
// still prints its title. The name and placeholder, such as "--texture-detail N", are left-aligned
// in a 30-character field; a longer one pushes its help text right.
void print_command_line_help(FILE *out) {
    fprintf(out, "usage: skarvex [options] [DEMO_FILE]\n"
                 "Skarvex, a motocross racing simulator. A DEMO_FILE (.skdemo) is played back.\n"
                 "Options take their value as the next argument or after \"=\".\n");
    for (int g = 0; g < OPTIONS_GROUPS; g++) {
        fprintf(out, "%s:\n", kGroupTitles[g]);
        for (const GameOption &opt : kOptions) {
            if (opt.group != g) continue;
            std::string left = opt.name;
            if (opt.arg) left = left + " " + opt.arg;
            fprintf(out, "  %-30s %s\n", left.c_str(), opt.help);
        }
    }
}
