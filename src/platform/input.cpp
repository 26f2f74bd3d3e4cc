// The time-ordered input event queue, key and button names and aliases.
#include "platform/input.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Null when no backend has set a pump; the event readers then skip it.
void (*g_input_pump)() = nullptr;

struct EventQueue {
    InputEvent ring[INPUT_QUEUE_SIZE]; // events in time order from head
    int head = 0;                      // index of the oldest event
    int count = 0;                     // events waiting
    std::mutex lock;                   // the input lock: the window thread adds, the main thread takes
};

static EventQueue g_queue;

// The i-th event counted from the oldest, wrapping round the ring; i = count names the free slot
// just past the newest, which insertion writes.
static InputEvent &queued(int i) { return g_queue.ring[(g_queue.head + i) % INPUT_QUEUE_SIZE]; }

// A lost press costs one action; a lost release leaves a control held until the next
// press. So a release that finds the queue full drops the newest waiting press instead.
static int make_room_for_release() {
    // Scans from the newest back, so the press dropped is the latest one waiting; later events
    // shift down one to close the gap and keep time order. With only releases waiting it returns 0
    // and the caller drops the new release.
    for (int i = g_queue.count - 1; i >= 0; i--) {
        if (!queued(i).pressed) continue;
        for (int j = i; j < g_queue.count - 1; j++) queued(j) = queued(j + 1);
        g_queue.count--;
        return 1;
    }
    return 0;
}

void input_add_event(uint32_t code, int pressed, double time) {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    // Only a full queue drops anything: a press always, a release only when no press is waiting to
    // make way for it.
    if (g_queue.count == INPUT_QUEUE_SIZE && (pressed || !make_room_for_release())) return;
    // Insert from the back, moving later events up, so the ring stays in time order.
    int pos = g_queue.count;
    // Equal times stop the walk, so events with the same stamp keep their arrival order. Worked:
    // times 1, 3, 5 and a new 2: 5 and 3 move up one, the walk stops at 1, and 2 lands at position
    // 1.
    while (pos > 0) {
        const InputEvent &prev = queued(pos - 1);
        if (prev.time <= time) break;
        queued(pos) = prev;
        pos--;
    }
    queued(pos) = InputEvent{code, pressed, time};
    g_queue.count++;
}

void input_add_event_now(uint32_t code, int pressed) {
    input_add_event(code, pressed, timer_seconds());
}

// Shared by both readers: with bounded set, the oldest event is taken only when stamped no later
// than t.
static int take_event(uint32_t *code, int *pressed, double *time, int bounded, double t) {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    if (g_queue.count == 0) return 0;
    const InputEvent &e = g_queue.ring[g_queue.head];
    // The queue is kept in time order, so when the oldest is too late every other event is too.
    if (bounded && e.time > t) return 0;
    *code = e.code;
    *pressed = e.pressed;
    if (time) *time = e.time;
    g_queue.head = (g_queue.head + 1) % INPUT_QUEUE_SIZE;
    g_queue.count--;
    return 1;
}

static void poll_devices() {
    for (InputDevice *d = input_first_device(); d; d = d->next)
        if (d->attached && d->ops && d->ops->poll) d->ops->poll(d);
}

int input_next_event(uint32_t *code, int *pressed, double *time) {
    if (g_input_pump) g_input_pump();
    // The guard in take_event is gone once it returns, so devices are polled without the input
    // lock; events a poll adds are picked up by the second try.
    if (take_event(code, pressed, time, 0, 0)) return 1;
    poll_devices();
    return take_event(code, pressed, time, 0, 0);
}

int input_next_event_until(uint32_t *code, int *pressed, double t) {
    if (g_input_pump) g_input_pump();
    if (take_event(code, pressed, nullptr, 1, t)) return 1;
    poll_devices();
    return take_event(code, pressed, nullptr, 1, t);
}

int input_queue_count() {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    return g_queue.count;
}

void input_clear_queue() {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    // Waiting events are forgotten, not handed on; head goes back to the first slot.
    g_queue.head = g_queue.count = 0;
}

// ---- names ----

const char *input_intern(const char *text) {
    // Set nodes never move when others are inserted, so each c_str stays valid for the run; a text
    // already present inserts nothing and returns the existing copy. Null is kept as the empty
    // text.
    static std::set<std::string> pool;
    return pool.insert(text ? text : "").first->c_str();
}

struct Alias {
    std::string alias;  // the name written in bindings
    std::string target; // the name it stands for
    int device;         // 1: names a device; rebuilt whenever the device list changes
};
static std::vector<Alias> g_aliases;

static void add_alias(const char *alias, const char *target, int device) {
    // The first definition wins, so a kept alias with the same name as a device alias shadows it,
    // and the clash is logged again on every rebuild.
    for (const Alias &a : g_aliases)
        if (a.alias == alias) {
            log_printf("Second alias for '%s' ('%s') ignored\n", alias, target);
            return;
        }
    g_aliases.push_back(Alias{alias, target, device});
}

void input_add_alias(const char *alias, const char *target) { add_alias(alias, target, 0); }

void input_clear_aliases() { g_aliases.clear(); }

void input_define_fixed_aliases() {
    static const char *const pairs[][2] = {
        {"cursor-left", "Mouse Left"},   {"cursor-middle", "Mouse Middle"},
        {"cursor-right", "Mouse Right"}, {"cursor-x", "cursor.axis[0]"},
        {"cursor-y", "cursor.axis[1]"},
    };
    for (const auto &p : pairs) input_add_alias(p[0], p[1]);
}

// One step only: a target that is itself an alias is not looked up again. The pointer lives in the
// alias list and is valid until that list changes.
const char *input_resolve_alias(const char *name) {
    for (const Alias &a : g_aliases)
        if (a.alias == name) return a.target.c_str();
    return name;
}

static void alias_to_device(const char *alias, const InputDevice *d, const char *part, int n) {
    char target[DEVICE_NAME_MAX + 32];
    // The target reads "device.part[n]", such as "Pad#1.key[2]"; the 32 extra bytes leave room for
    // the part and number after a full-length device name.
    snprintf(target, sizeof target, "%s.%s[%d]", d->name, part, n);
    add_alias(alias, target, 1);
}

void input_rebuild_device_aliases() {
    // Non-device aliases are copied first, in their order, so they are checked before the device
    // aliases added below.
    std::vector<Alias> kept;
    for (const Alias &a : g_aliases)
        if (!a.device) kept.push_back(a);
    g_aliases.swap(kept);
    if (const InputDevice *m = input_nth_device(DEVICE_MOUSE, 0)) {
        alias_to_device("mouse-x", m, "axis", 0);
        alias_to_device("mouse-y", m, "axis", 1);
        alias_to_device("mouse-left", m, "key", 0);
        alias_to_device("mouse-right", m, "key", 1);
        alias_to_device("mouse-middle", m, "key", 2);
    }
    // "joystick-a" and "joystick-b" are the first and second controllers of either kind.
    const InputDevice *sticks[2] = {nullptr, nullptr};
    int found = 0;
    // Walks the list in order of first attachment and skips unplugged devices, so the letters
    // follow plug-in order; a pad can be joystick-a and also carry the pad names below.
    for (const InputDevice *d = input_first_device(); d && found < 2; d = d->next)
        if (d->attached && (d->kind == DEVICE_JOYSTICK || d->kind == DEVICE_PAD))
            sticks[found++] = d;
    for (int i = 0; i < found; i++) {
        char alias[32];
        const char letter = (char)('a' + i);
        snprintf(alias, sizeof alias, "joystick-%c-x", letter);
        alias_to_device(alias, sticks[i], "axis", 0);
        snprintf(alias, sizeof alias, "joystick-%c-y", letter);
        alias_to_device(alias, sticks[i], "axis", 1);
        snprintf(alias, sizeof alias, "joystick-%c-1", letter);
        alias_to_device(alias, sticks[i], "key", 0);
        snprintf(alias, sizeof alias, "joystick-%c-2", letter);
        alias_to_device(alias, sticks[i], "key", 1);
    }
    if (const InputDevice *p = input_nth_device(DEVICE_PAD, 0)) {
        static const char *const axes[PAD_AXES] = {"pad-left-x",  "pad-left-y",
                                                   "pad-right-x", "pad-right-y",
                                                   "pad-left-trigger", "pad-right-trigger"};
        static const char *const buttons[PAD_BUTTONS] = {
            "pad-a",          "pad-b",           "pad-x",
            "pad-y",          "pad-back",        "pad-guide",
            "pad-start",      "pad-left-stick",  "pad-right-stick",
            "pad-left-shoulder", "pad-right-shoulder", "pad-up",
            "pad-down",       "pad-left",        "pad-right"};
        for (int i = 0; i < PAD_AXES; i++) alias_to_device(axes[i], p, "axis", i);
        for (int i = 0; i < PAD_BUTTONS; i++) alias_to_device(buttons[i], p, "key", i);
    }
}

struct FixedName {
    const char *name;
    uint32_t code;
};
static const FixedName g_fixed_names[] = {
    {"Close", CODE_CLOSE},
    {"Mouse Left", CODE_MOUSE_LEFT},
    {"Mouse Middle", CODE_MOUSE_MIDDLE},
    {"Mouse Right", CODE_MOUSE_RIGHT},
};

// Letter case ignored; white space and "_" both count as a space.
static int loose_equal(const char *a, const char *b) {
    // Both texts advance together, and 1 comes only when both end at the same place with every
    // character matching: "page_up" and "Page Up" are equal, "Page" and "Page Up" are not.
    for (;; a++, b++) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca == '_' || isspace(ca)) ca = ' ';
        if (cb == '_' || isspace(cb)) cb = ' ';
        if (tolower(ca) != tolower(cb)) return 0;
        if (!ca) return 1;
    }
}

static int find_in_table(const KeyName *table, int count, const char *name, int loose,
                         uint32_t *code) {
    for (int i = 0; i < count; i++)
        if (loose ? loose_equal(name, table[i].name) : strcmp(name, table[i].name) == 0) {
            *code = CODE_KEY + (uint32_t)table[i].scan;
            return 1;
        }
    return 0;
}

// Fixed names first, then the system names, then the built-in table; the first match wins.
static int find_name(const char *name, int loose, uint32_t *code) {
    for (const FixedName &f : g_fixed_names)
        if (loose ? loose_equal(name, f.name) : strcmp(name, f.name) == 0) {
            *code = f.code;
            return 1;
        }
    return find_in_table(g_system_key_names, g_system_key_name_count, name, loose, code) ||
           find_in_table(g_key_table, g_key_table_count, name, loose, code);
}

// "Name.key[n]" or "Name button n", the whole text. 1 with the device name and number.
static int parse_button_name(const char *name, char *dev, int *index) {
    int used = -1;
    // %n is stored only when the whole pattern, closing "]" included, matched, and name[used] must
    // then be the end, so trailing text is refused. The 63-character limit is DEVICE_NAME_MAX and
    // fits dev.
    if (sscanf(name, "%63[^.].key[%d]%n", dev, index, &used) == 2 && used >= 0 && !name[used])
        return 1;
    used = -1;
    // %63s stops at white space, so this form fits device names, which carry no blanks: "Pad#1
    // button 3".
    return sscanf(name, "%63s button %d%n", dev, index, &used) == 2 && used >= 0 && !name[used];
}

int input_code_for_name(const char *name, uint32_t *code) {
    if (!name) return 0;
    name = input_resolve_alias(name);
    // An exact pass over every table runs before the loose one, so an exact match in a later table
    // beats a loose match in an earlier one.
    if (find_name(name, 0, code) || find_name(name, 1, code)) return 1;
    unsigned scan;
    char tail;
    // One conversion means nothing followed the hex digits: "0x1c" gives code 0x101C, while
    // "0x1cz" converts two and is refused. 511 keeps the code within the 512 key codes.
    if (sscanf(name, "0x%x%c", &scan, &tail) == 1 && scan <= 511) {
        *code = CODE_KEY + scan;
        return 1;
    }
    char dev[DEVICE_NAME_MAX + 1];
    int button;
    if (!parse_button_name(name, dev, &button)) return 0;
    const InputDevice *d = input_find_device(dev);
    if (!d || button < 0 || button >= d->button_count) return 0;
    *code = d->id + (uint32_t)button;
    return 1;
}

const char *input_name_for_code(uint32_t code) {
    for (const FixedName &f : g_fixed_names)
        if (f.code == code) return f.name;
    // The 512 key codes cover scans 0..511. A scan no table names gets a "0x.." name, which
    // input_code_for_name reads back to the same code.
    if (code >= CODE_KEY && code < CODE_KEY + 512) {
        int scan = (int)(code - CODE_KEY);
        for (int i = 0; i < g_system_key_name_count; i++)
            if (g_system_key_names[i].scan == scan) return g_system_key_names[i].name;
        for (int i = 0; i < g_key_table_count; i++)
            if (g_key_table[i].scan == scan) return g_key_table[i].name;
        char buf[16];
        snprintf(buf, sizeof buf, "0x%x", scan);
        return input_intern(buf);
    }
    // Device codes split into the id in the high bits and the button in the low 16: 0x30005 is id
    // 0x30000, button 5. Lower codes no branch above matched, such as characters, give null.
    if (code >= CODE_DEVICE_STEP) {
        const InputDevice *d = input_device_by_id(code & ~(uint32_t)(CODE_DEVICE_STEP - 1));
        int button = (int)(code & (CODE_DEVICE_STEP - 1));
        if (!d || button >= d->button_count) return nullptr;
        char buf[DEVICE_NAME_MAX + 32];
        snprintf(buf, sizeof buf, "%s button %d", d->name, button);
        return input_intern(buf);
    }
    return nullptr;
}
