// The device list: names and ids, hot-plug, button and axis state, axis handles and the
// axis name list.
#include "platform/input.h"
#include "platform/log.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// The base name a device's product gave, kept so a returning product finds its record.
struct DeviceRecord {
    InputDevice device;             // must stay first: records are found from devices
    char base[DEVICE_NAME_MAX + 1]; // the product's name before "#n"
};

// The cursor heads the list for the whole run: input_remove_device refuses it, and
// input_close_devices and input_forget_devices start after it. Its two axes hold the absolute x
// and y that input_set_cursor writes, and its id is filled in by input_first_device.
static DeviceRecord g_cursor = [] {
    DeviceRecord r = {};
    snprintf(r.device.name, sizeof r.device.name, "cursor");
    snprintf(r.base, sizeof r.base, "cursor");
    r.device.kind = DEVICE_CURSOR;
    r.device.axis_count = 2;
    r.device.attached = 1;
    return r;
}();

static std::deque<InputDeviceNote> g_notes;
static std::vector<std::string> g_axis_name_text;
// It starts as the null terminator alone, so input_axis_names gives an empty list before any
// rebuild.
static std::vector<const char *> g_axis_names{nullptr};

InputDevice *input_first_device() {
    if (!g_cursor.device.id) g_cursor.device.id = input_device_hash_id("cursor");
    return &g_cursor.device;
}

InputDevice *input_find_device(const char *name) {
    for (InputDevice *d = input_first_device(); d; d = d->next)
        if (strcmp(d->name, name) == 0) return d;
    return nullptr;
}

InputDevice *input_device_by_id(uint32_t id) {
    for (InputDevice *d = input_first_device(); d; d = d->next)
        if (d->id == id) return d;
    return nullptr;
}

// Only attached devices of the kind are counted: with pads A attached, B detached and C attached,
// n = 1 gives C.
InputDevice *input_nth_device(InputDeviceKind kind, int n) {
    for (InputDevice *d = input_first_device(); d; d = d->next)
        if (d->attached && d->kind == kind && n-- == 0) return d;
    return nullptr;
}

// For example "Pad (Wireless) v1.0" becomes "PadWirelessv10". Bytes of 0x7F and up are dropped
// too, and out must hold DEVICE_NAME_MAX + 1 bytes.
void input_device_base_name(const char *product, char *out) {
    // Names are written into settings and read back word by word, up to a ".": no
    // blanks, control characters, dots or brackets survive.
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)(product ? product : ""); *p; p++) {
        if (*p <= ' ' || *p >= 0x7F || *p == '.' || *p == '(' || *p == ')') continue;
        if (n == DEVICE_NAME_MAX) break;
        out[n++] = (char)*p;
    }
    out[n] = 0;
    if (!n) snprintf(out, DEVICE_NAME_MAX + 1, "Device");
}

uint32_t input_device_hash_id(const char *name) {
    unsigned s1 = 0, s2 = 0;
    // Even positions add into a 16-bit sum and odd ones into an 8-bit sum. For "ab", s1 = 97 and
    // s2 = 98, so the key is (97 + 25088) % 32768 = 25185. The id is that key times
    // CODE_DEVICE_STEP, and button events use id plus button number as their code.
    for (int i = 0; name[i]; i++) {
        if (i % 2 == 0)
            s1 = (s1 + (unsigned char)name[i]) & 0xFFFF;
        else
            s2 = (s2 + (unsigned char)name[i]) & 0xFF;
    }
    return ((s1 + 256 * s2) % 32768) * (uint32_t)CODE_DEVICE_STEP;
}

// Id 0 would make button codes equal typed characters, so it counts as taken.
static uint32_t free_id(const char *name) {
    uint32_t id = input_device_hash_id(name);
    for (int tries = 0; tries < 32768; tries++) {
        if (id && !input_device_by_id(id)) return id;
        // Probing steps one device slot at a time and the mask wraps it back towards zero.
        // input_device_by_id also sees detached devices, so their ids stay reserved. After 32768
        // failed tries the caller gets 0.
        id = (id + CODE_DEVICE_STEP) & 0x7FFF0000u;
    }
    return 0;
}

static void unique_name(const char *base, char *out) {
    snprintf(out, DEVICE_NAME_MAX + 1, "%s", base);
    // A taken name tries "#2", then "#3" and so on. The base is cut to leave room for the suffix,
    // so the result stays within DEVICE_NAME_MAX.
    for (int n = 2; input_find_device(out); n++) {
        char suffix[16];
        int len = snprintf(suffix, sizeof suffix, "#%d", n);
        snprintf(out, DEVICE_NAME_MAX + 1, "%.*s%s", DEVICE_NAME_MAX - len, base, suffix);
    }
}

static void note_change(const InputDevice *d, int added) {
    InputDeviceNote n = {};
    snprintf(n.name, sizeof n.name, "%s", d->name);
    n.kind = d->kind;
    n.added = added;
    // At 64 waiting notes the oldest is dropped, so a queue nobody reads stays bounded.
    if (g_notes.size() >= 64) g_notes.pop_front();
    g_notes.push_back(n);
}

int input_take_device_note(InputDeviceNote *note) {
    if (g_notes.empty()) return 0;
    *note = g_notes.front();
    g_notes.pop_front();
    return 1;
}

static void rebuild_axis_names() {
    g_axis_name_text.clear();
    for (const InputDevice *d = input_first_device(); d; d = d->next) {
        // Only attached absolute joysticks and pads are listed, in the "Name axis n" form that
        // parse_axis_name accepts.
        if (!d->attached || d->relative || (d->kind != DEVICE_JOYSTICK && d->kind != DEVICE_PAD))
            continue;
        for (int i = 0; i < d->axis_count; i++)
            g_axis_name_text.push_back(std::string(d->name) + " axis " + std::to_string(i));
    }
    // The pointer list is built only after every string is in place, because growing
    // g_axis_name_text can move short strings' characters and earlier c_str pointers would not
    // survive.
    g_axis_names.clear();
    for (const std::string &s : g_axis_name_text) g_axis_names.push_back(s.c_str());
    g_axis_names.push_back(nullptr);
}

const char *const *input_axis_names() {
    return g_axis_names.data();
}

static void device_list_changed(const InputDevice *d, int added) {
    note_change(d, added);
    rebuild_axis_names();
    input_rebuild_device_aliases();
}

static int clamp_count(int n, int max) {
    return n < 0 ? 0 : n > max ? max : n;
}

// A returning product takes the first detached record with its base name and keeps that record's
// name, id and use count, so bindings by name and by code still reach it.
InputDevice *input_add_device(const InputDeviceDesc *desc) {
    char base[DEVICE_NAME_MAX + 1];
    input_device_base_name(desc->product, base);
    int axes = clamp_count(desc->axis_count, DEVICE_MAX_AXES);
    int buttons = clamp_count(desc->button_count, DEVICE_MAX_BUTTONS);
    if (desc->axis_count > DEVICE_MAX_AXES) log_printf("Wow! This thing has a lot of axes!\n");
    if (desc->button_count > DEVICE_MAX_BUTTONS)
        log_printf("Wow! This thing has a lot of buttons!\n");
    InputDevice *tail = input_first_device();
    DeviceRecord *rec = nullptr;
    for (InputDevice *d = tail; d; d = d->next) {
        DeviceRecord *r = (DeviceRecord *)d;
        if (!rec && !d->attached && strcmp(r->base, base) == 0) rec = r;
        tail = d;
    }
    if (!rec) {
        uint32_t id;
        char name[DEVICE_NAME_MAX + 1];
        unique_name(base, name);
        if (!(id = free_id(name))) {
            log_printf("No free device id for \"%s\"\n", name);
            return nullptr;
        }
        rec = new DeviceRecord();
        snprintf(rec->base, sizeof rec->base, "%s", base);
        snprintf(rec->device.name, sizeof rec->device.name, "%s", name);
        rec->device.id = id;
        tail->next = &rec->device;
    }
    InputDevice *d = &rec->device;
    d->kind = desc->kind;
    d->axis_count = axes;
    d->button_count = buttons;
    d->relative = desc->relative;
    d->ops = desc->ops;
    d->backend = desc->backend;
    memset(d->axis, 0, sizeof d->axis);
    memset(d->held, 0, sizeof d->held);
    d->attached = 1;
    // A use_count above 0 means axis handles opened before the unplug are still held, so the
    // device is opened again. A failure is only logged, and the device stays attached.
    if (d->use_count > 0 && d->ops && d->ops->open && !d->ops->open(d))
        log_printf("Can't reopen \"%s\"\n", d->name);
    device_list_changed(d, 1);
    return d;
}

// Every held button is cleared. With post set, each also queues a release (code id plus button,
// value 0), so no button stays stuck after the device goes.
static void release_held(InputDevice *d, double time, int post) {
    for (int b = 0; b < DEVICE_MAX_BUTTONS; b++) {
        if (!d->held[b]) continue;
        d->held[b] = 0;
        if (post) input_add_event(d->id + (uint32_t)b, 0, time);
    }
}

static void detach(InputDevice *d) {
    memset(d->axis, 0, sizeof d->axis);
    d->attached = 0;
    // attached is cleared before destroy runs, and ops and backend are cleared after it. So
    // destroy runs once per attachment, and a later remove or close skips the device.
    if (d->ops && d->ops->destroy) d->ops->destroy(d);
    d->ops = nullptr;
    d->backend = nullptr;
}

void input_remove_device(InputDevice *d, double time) {
    if (!d || !d->attached || d->kind == DEVICE_CURSOR) return;
    release_held(d, time, 1);
    detach(d);
    device_list_changed(d, 0);
}

void input_close_devices() {
    log_printf("Closing input devices\n");
    for (InputDevice *d = input_first_device()->next; d; d = d->next) {
        if (!d->attached) continue;
        release_held(d, 0, 0);
        detach(d);
    }
    g_notes.clear();
    rebuild_axis_names();
    input_clear_aliases();
}

void input_forget_devices() {
    // The cursor's link is cut first, so the list stays valid while every other record is freed.
    InputDevice *d = input_first_device()->next;
    g_cursor.device.next = nullptr;
    while (d) {
        InputDevice *next = d->next;
        if (d->attached && d->ops && d->ops->destroy) d->ops->destroy(d);
        delete (DeviceRecord *)d;
        d = next;
    }
    g_notes.clear();
    rebuild_axis_names();
    input_rebuild_device_aliases();
}

void input_device_button(InputDevice *d, int button, int pressed, double time) {
    if (!d || !d->attached || button < 0 || button >= d->button_count) return;
    pressed = pressed != 0;
    // Only changes post events, so a repeated press or release is dropped. pressed is folded to 0
    // or 1 first, so that 2 and 1 count as the same state.
    if (d->held[button] == pressed) return;
    d->held[button] = (uint8_t)pressed;
    input_add_event(d->id + (uint32_t)button, pressed, time);
}

void input_device_axis(InputDevice *d, int axis, int value) {
    if (!d || !d->attached || axis < 0 || axis >= d->axis_count) return;
    if (d->relative) {
        // Relative axes accumulate until input_read_axis takes them, saturating: INT_MAX - 5 plus
        // 10 stays INT_MAX.
        long long sum = (long long)d->axis[axis] + value;
        d->axis[axis] = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : (int)sum;
    } else {
        // Absolute values are clamped to plus or minus 32767, so -32768 reads as -32767.
        d->axis[axis] = value < -32767 ? -32767 : value > 32767 ? 32767 : value;
    }
}

void input_set_cursor(int x, int y) {
    InputDevice *c = input_first_device();
    c->axis[0] = x;
    c->axis[1] = y;
}

// "Name.axis[n]" or "Name axis n", the whole text.
static int parse_axis_name(const char *name, char *dev, int *index) {
    int used = -1;
    // used starts at -1 because %n writes only when the scan gets that far. "Pad.axis[1]" gives
    // dev "Pad" and index 1, and any trailing text rejects the match. Base names never contain the
    // dot this form splits on.
    if (sscanf(name, "%63[^.].axis[%d]%n", dev, index, &used) == 2 && used >= 0 && !name[used])
        return 1;
    used = -1;
    // The second form, "Pad axis 1", reads the device name up to a blank. Base names never contain
    // blanks, and this is the form that the axis name list uses.
    return sscanf(name, "%63s axis %d%n", dev, index, &used) == 2 && used >= 0 && !name[used];
}

AxisHandle *input_open_axis(const char *name) {
    if (!name) return nullptr;
    name = input_resolve_alias(name);
    char dev[DEVICE_NAME_MAX + 1];
    int index;
    if (!parse_axis_name(name, dev, &index)) return nullptr;
    InputDevice *d = input_find_device(dev);
    if (!d || index < 0 || index >= d->axis_count) return nullptr;
    // The device's open operation runs only for the first handle and only while the device is
    // attached. A handle on a detached device is still granted, and input_add_device opens the
    // device when it returns.
    if (d->use_count == 0 && d->attached && d->ops && d->ops->open && !d->ops->open(d))
        return nullptr;
    d->use_count++;
    return new AxisHandle{d, index};
}

int input_read_axis(AxisHandle *h) {
    // This reads 0 while the device is detached, or when it came back with fewer axes than the
    // handle's index.
    if (!h || !h->device->attached || h->axis >= h->device->axis_count) return 0;
    InputDevice *d = h->device;
    int v = d->axis[h->axis];
    // Relative axes are read and cleared: motions of 3 and 4 since the last read give 7, then 0.
    if (d->relative) d->axis[h->axis] = 0;
    return v;
}

void input_close_axis(AxisHandle *h) {
    if (!h) return;
    InputDevice *d = h->device;
    // The close operation runs when the last handle goes while the device is attached. The handle
    // is freed, so h must not be used again.
    if (--d->use_count == 0 && d->attached && d->ops && d->ops->close) d->ops->close(d);
    delete h;
}
