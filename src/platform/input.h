// Input events, key and button names, aliases, the device list and axis handles of the
// platform layer.
#pragma once
#include <cstdint>

// Event codes.
enum {
    CODE_KEY = 0x1000,          // + scan code (bit 8 is the extended-key flag)
    CODE_MOUSE_LEFT = 0x2000,
    CODE_MOUSE_MIDDLE = 0x2001,
    CODE_MOUSE_RIGHT = 0x2002,
    CODE_CLOSE = 0xDEAD,        // the window's close request
    CODE_DEVICE_STEP = 0x10000, // device ids are multiples of this; + button number
};

struct InputEvent {
    uint32_t code;      // event code above, a character 0..255, or device id + button
    int pressed;        // 1 press, 0 release
    double time;        // seconds on the platform clock when it happened
};

enum { INPUT_QUEUE_SIZE = 256 };

// Adds an event, keeping the queue ordered by time. A full queue drops a press; a
// release takes the place of the newest waiting press, so no control stays held.
void input_add_event(uint32_t code, int pressed, double time);
void input_add_event_now(uint32_t code, int pressed);
// Pumps the window, then takes the oldest event; with none, polls the devices and tries
// once more. 0 when there is none.
int input_next_event(uint32_t *code, int *pressed, double *time);
// As above, but only an event stamped no later than t.
int input_next_event_until(uint32_t *code, int *pressed, double t);
// Number of queued events; empties the queue.
int input_queue_count();
void input_clear_queue();

// The window backend's message pump, called before events are taken. Set by the SDL
// window backend while a window is open (or the SDL input backend alone); may be null.
extern void (*g_input_pump)();

// Names.
int input_code_for_name(const char *name, uint32_t *code); // 1 when the name is known
const char *input_name_for_code(uint32_t code);            // interned name or 0
// A copy of the text that lives for the whole run; equal texts share one copy.
const char *input_intern(const char *text);
// Defines an alias; a second definition of the same alias is ignored (and logged).
void input_add_alias(const char *alias, const char *target);
void input_define_fixed_aliases();
void input_clear_aliases();
// The target an alias stands for, or the name itself.
const char *input_resolve_alias(const char *name);

// The built-in key table: name and scan code, in its fixed order.
struct KeyName {
    const char *name;
    int scan;
};
// Constant: the built-in key names with their scan codes, in their fixed order.
// Read by the name lookups at any time.
extern const KeyName g_key_table[];
extern const int g_key_table_count;
// Names for the keys the built-in table lacks (Alt, Print Screen, F13-F24, Japanese and
// media keys), consulted before it as the system's own key names. Constant.
extern const KeyName g_system_key_names[];
extern const int g_system_key_name_count;

// ---- devices ----

enum InputDeviceKind {
    DEVICE_CURSOR,     // the window's cursor position, always present
    DEVICE_MOUSE,      // the relative mouse
    DEVICE_JOYSTICK,   // a controller without a known layout
    DEVICE_PAD,        // a game controller in the standard pad layout below
};

// The standard pad layout: axes and buttons in SDL's game controller order.
enum {
    PAD_AXIS_LEFT_X, PAD_AXIS_LEFT_Y, PAD_AXIS_RIGHT_X, PAD_AXIS_RIGHT_Y,
    PAD_AXIS_LEFT_TRIGGER, PAD_AXIS_RIGHT_TRIGGER, PAD_AXES
};
enum {
    PAD_A, PAD_B, PAD_X, PAD_Y, PAD_BACK, PAD_GUIDE, PAD_START, PAD_LEFT_STICK, PAD_RIGHT_STICK,
    PAD_LEFT_SHOULDER, PAD_RIGHT_SHOULDER, PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_BUTTONS
};

enum {
    DEVICE_NAME_MAX = 63,   // characters of a device name, "#n" included
    DEVICE_MAX_BUTTONS = 256, // button numbers an event code can carry
    DEVICE_MAX_AXES = 100,
};

struct InputDevice;
// What a backend does for its devices. Every operation may be null.
struct InputDeviceOps {
    int (*open)(InputDevice *d);    // on the first axis handle; 0 refuses the handle
    void (*close)(InputDevice *d);  // when the last axis handle closes
    void (*poll)(InputDevice *d);   // brings axis values and button events up to date
    void (*destroy)(InputDevice *d); // the device is unplugged or the layer closes
};

struct InputDevice {
    char name[DEVICE_NAME_MAX + 1]; // unique name used in button and axis names
    uint32_t id;                    // event code base: low 16 bits zero, never 0
    InputDeviceKind kind;           // what it is, for aliases and the shell's notes
    int axis_count, button_count;   // as reported when it was (last) attached
    int relative;                   // axes report motion since the last read
    int use_count;                  // open axis handles
    int attached;                   // 0 once unplugged: axes read 0, no events
    int axis[DEVICE_MAX_AXES];      // absolute value, or motion not yet read
    uint8_t held[DEVICE_MAX_BUTTONS]; // buttons down now (released when unplugged)
    const InputDeviceOps *ops;      // the backend's operations
    void *backend;                  // the backend's own record
    InputDevice *next;              // the device list, in order of first attachment
};

// What a backend reports about a device being attached.
struct InputDeviceDesc {
    const char *product;        // the product name as the system gives it (any bytes)
    InputDeviceKind kind;
    int axis_count, button_count; // cut to DEVICE_MAX_AXES and DEVICE_MAX_BUTTONS
    int relative;
    const InputDeviceOps *ops;
    void *backend;
};

// The one seam that fills the device list. A product whose name matches a device that
// was unplugged revives that record (same name, id and handles); otherwise the device
// gets a new unique name and id. Rebuilds the device aliases and notes the change.
InputDevice *input_add_device(const InputDeviceDesc *desc);
// Unplugs a device: its held buttons are released (stamped time), its axes read 0 and its
// handles stay valid. Rebuilds the device aliases and notes the change.
void input_remove_device(InputDevice *d, double time);
// Closes every device but the cursor ("Closing input devices") and clears all aliases.
void input_close_devices();
// Forgets every device but the cursor. No axis handle may be open on them.
void input_forget_devices();
// The device list (the cursor first), and a device by name or by id.
InputDevice *input_first_device();
InputDevice *input_find_device(const char *name);
InputDevice *input_device_by_id(uint32_t id);
// The first (n = 0) or second (n = 1) attached device of the kind, or 0.
InputDevice *input_nth_device(InputDeviceKind kind, int n);

// Backends report device state through these.
void input_device_button(InputDevice *d, int button, int pressed, double time);
void input_device_axis(InputDevice *d, int axis, int value); // absolute value or motion

// The device name a product name becomes before "#n" is added: printable ASCII without
// blanks, ".", "(" or ")", at most DEVICE_NAME_MAX characters ("Device" when none is left).
void input_device_base_name(const char *product, char *out);
// The id the name hashes to, before taken ids are skipped.
uint32_t input_device_hash_id(const char *name);

// A change to the device list, for the shell (which pad came or went).
struct InputDeviceNote {
    char name[DEVICE_NAME_MAX + 1]; // the device's name
    InputDeviceKind kind;
    int added;                      // 1 attached, 0 unplugged
};
// Takes the oldest change not yet taken. 0 when there is none.
int input_take_device_note(InputDeviceNote *note);
// Rebuilds the aliases that name devices: "mouse-…", "joystick-a-…", "joystick-b-…"
// and the "pad-…" names of the first game controller.
void input_rebuild_device_aliases();

// Axis handles over devices.
struct AxisHandle {
    InputDevice *device; // the device the axis belongs to
    int axis;            // axis index on the device
};
AxisHandle *input_open_axis(const char *name);
int input_read_axis(AxisHandle *h);
void input_close_axis(AxisHandle *h);
// The names ("%s axis %d") of every absolute axis of the attached controllers, in order,
// ended by a null pointer. Valid until the device list changes.
const char *const *input_axis_names();

// The cursor's position in client-area pixels, set by the window backend.
void input_set_cursor(int x, int y);
