// Test program for a real X display (Xvfb): opens the game's window and drives it with
// xdotool: typed keys and characters, a key held while the window is unmapped, frames
// while unmapped and mapped, and full screen and back. Exits 0 when all is well;
// every failure is printed. Without a display the window cannot open: that fails too.
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static int g_failures = 0;

#define CHECK(cond, ...)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "FAILED: %s: ", #cond);                                                \
            fprintf(stderr, __VA_ARGS__);                                                          \
            fprintf(stderr, "\n");                                                                 \
            g_failures++;                                                                          \
        }                                                                                          \
    } while (0)

struct Seen {
    uint32_t code; // event code
    int pressed;   // 1 press, 0 release
};

static std::string g_window_id; // the X window, as xdotool names it

static int xdotool(const std::string &args) {
    std::string cmd = "xdotool " + args;
    int status = system(cmd.c_str());
    if (status != 0) fprintf(stderr, "'%s' failed (%d)\n", cmd.c_str(), status);
    return status == 0;
}

// Pumps the window for the given time and collects its events.
static std::vector<Seen> pump(double seconds) {
    std::vector<Seen> seen;
    double until = timer_seconds() + seconds;
    while (timer_seconds() < until) {
        Seen s;
        while (input_next_event(&s.code, &s.pressed, nullptr)) seen.push_back(s);
        timer_wait_until_seconds(timer_seconds() + 0.01);
    }
    return seen;
}

// Pumps until a frame can be drawn (1 with its size) or the time is up.
static int wait_for_frame(double seconds, int *w, int *h, int want_w = 0, int want_h = 0) {
    double until = timer_seconds() + seconds;
    while (timer_seconds() < until) {
        pump(0.02);
        if (window_begin_frame(w, h)) {
            window_end_frame();
            if (!want_w || (*w == want_w && *h == want_h)) return 1;
        }
    }
    return 0;
}

// Pumps until an event with the code and state arrives (1), or the time is up (0).
static int pump_until(uint32_t code, int pressed, double seconds) {
    double until = timer_seconds() + seconds;
    while (timer_seconds() < until)
        for (const Seen &s : pump(0.02))
            if (s.code == code && s.pressed == pressed) return 1;
    return 0;
}

static void typed_keys_and_characters() {
    CHECK(xdotool("key --window " + g_window_id + " x n m Delete BackSpace"), "key");
    CHECK(xdotool("type --window " + g_window_id + " 'Hi 5!'"), "type");
    // The last character ends the wait; the time limit only guards a lost one.
    std::vector<Seen> seen;
    double until = timer_seconds() + 10;
    while (timer_seconds() < until && (seen.empty() || seen.back().code != '!')) {
        std::vector<Seen> more = pump(0.02);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    pump(0.1);
    std::vector<uint32_t> keys;
    std::string chars;
    std::vector<uint32_t> held; // a press of a key still down is the server's auto-repeat
    for (const Seen &s : seen) {
        if (s.code < 256) {
            chars += (char)s.code;
            continue;
        }
        auto down = std::find(held.begin(), held.end(), s.code);
        if (!s.pressed) {
            if (down != held.end()) held.erase(down);
            continue;
        }
        if (down != held.end()) continue;
        held.push_back(s.code);
        if (s.code >= CODE_KEY + 45 && s.code <= CODE_KEY + 50 && keys.size() < 3)
            keys.push_back(s.code - CODE_KEY);
    }
    std::string codes;
    for (uint32_t k : keys) codes += " " + std::to_string(k);
    CHECK(keys.size() == 3 && keys[0] == 45 && keys[1] == 49 && keys[2] == 50,
          "x n m gave %zu key codes:%s", keys.size(), codes.c_str());
    CHECK(chars == "xnm\x7f\x08Hi 5!", "characters were '%s' (%zu)", chars.c_str(), chars.size());
}

static void held_key_released_when_unmapped() {
    CHECK(xdotool("keydown --window " + g_window_id + " a"), "keydown");
    CHECK(pump_until(CODE_KEY + 30, 1, 10), "no press of A");
    CHECK(xdotool("windowunmap --sync " + g_window_id), "unmap");
    CHECK(pump_until(CODE_KEY + 30, 0, 10), "A stayed held after the window was unmapped");
    xdotool("keyup a");
    int w, h;
    int frames = 0;
    for (int i = 0; i < 10; i++) {
        pump(0.02);
        if (window_begin_frame(&w, &h)) {
            frames++;
            window_end_frame();
        }
    }
    CHECK(frames == 0, "%d frames drawn while unmapped", frames);
    CHECK(xdotool("windowmap --sync " + g_window_id), "map");
    CHECK(wait_for_frame(10, &w, &h), "no frame after mapping again");
}

static void fullscreen_and_back(int screen_w, int screen_h) {
    int w, h;
    window_switch_mode(0, 0, WINDOW_FULLSCREEN);
    int drawn = window_begin_frame(&w, &h);
    if (drawn) window_end_frame();
    CHECK(!drawn, "a frame while a switch waits");
    CHECK(wait_for_frame(10, &w, &h, screen_w, screen_h), "full screen is %dx%d", w, h);
    CHECK(window_fullscreen(), "not full screen");
    window_switch_mode(320, 240, 0);
    CHECK(wait_for_frame(10, &w, &h, 320, 240), "windowed again is %dx%d", w, h);
    CHECK(!window_fullscreen(), "still full screen");
}

int main(int argc, char **argv) {
    int screen_w = argc > 2 ? atoi(argv[1]) : 800, screen_h = argc > 2 ? atoi(argv[2]) : 600;
    if (!window_create_gl("Skarvex input test", 320, 240, 32, 0, 16, 0, 0)) {
        fprintf(stderr, "FAILED: no window (is there a display?)\n");
        return 1;
    }
    int w, h;
    CHECK(wait_for_frame(10, &w, &h, 320, 240), "first frame %dx%d", w, h);
    FILE *p = popen("xdotool search --sync --name '^Skarvex input test$' | head -n 1", "r");
    char id[64] = "";
    if (p) {
        if (!fgets(id, sizeof id, p)) id[0] = 0;
        pclose(p);
    }
    g_window_id = std::string(id).substr(0, std::string(id).find('\n'));
    if (g_window_id.empty()) {
        fprintf(stderr, "FAILED: xdotool cannot find the window\n");
        window_destroy();
        return 1;
    }
    xdotool("mousemove --window " + g_window_id + " 10 10");
    xdotool("windowfocus --sync " + g_window_id);
    pump(0.2);
    typed_keys_and_characters();
    held_key_released_when_unmapped();
    fullscreen_and_back(screen_w, screen_h);
    window_destroy();
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    else
        printf("ok\n");
    return g_failures ? 1 : 0;
}
