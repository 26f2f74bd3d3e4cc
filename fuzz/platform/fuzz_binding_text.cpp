// Fuzz target: any text as a binding, attached to fake controllers. A binding read must
// have a finite, non-empty range; only known names get a code or a handle; written
// and read again it is the same binding, and written again the same text.
#include "platform/binding.h"
#include "platform/input.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

static InputDevice *g_stick, *g_pad;

static void set_up() {
    if (g_stick) return;
    input_define_fixed_aliases();
    InputDeviceDesc stick = {"Joystick 1", DEVICE_JOYSTICK, 4, 8, 0, nullptr, nullptr};
    InputDeviceDesc pad = {"Pad", DEVICE_PAD, PAD_AXES, PAD_BUTTONS, 0, nullptr, nullptr};
    g_stick = input_add_device(&stick);
    g_pad = input_add_device(&pad);
}

static int same(const InputBinding &a, const InputBinding &b) {
    return a.key_name == b.key_name && a.axis_name == b.axis_name && a.axis_min == b.axis_min &&
           a.axis_max == b.axis_max;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    set_up();
    // The first two bytes move the axes; the rest is the text.
    if (size >= 2) {
        for (int i = 0; i < 4; i++)
            input_device_axis(g_stick, i, (int8_t)data[0] * 258 * (i + 1) / 4);
        for (int i = 0; i < PAD_AXES; i++) input_device_axis(g_pad, i, (int8_t)data[1] * 258);
    }
    std::string text(reinterpret_cast<const char *>(data) + (size >= 2 ? 2 : 0),
                     size >= 2 ? size - 2 : 0);
    text = text.c_str(); // up to the first NUL, as a settings value would be
    InputBinding b = {};
    if (!binding_parse(text.c_str(), &b)) return 0;
    if (!std::isfinite(b.axis_min) || !std::isfinite(b.axis_max) || b.axis_min == b.axis_max ||
        std::fabs(b.axis_min) > BINDING_RANGE_LIMIT || std::fabs(b.axis_max) > BINDING_RANGE_LIMIT)
        abort();
    if (b.key_name && b.axis_name) abort();
    binding_attach(&b);
    uint32_t code = 0;
    int known = b.key_name && input_code_for_name(b.key_name, &code);
    if (known != (b.key_code != 0) || (known && code != b.key_code)) abort();
    if (known) {
        // A resolved code has a name of its own that leads back to it.
        const char *name = input_name_for_code(b.key_code);
        uint32_t back = 0;
        if (name && (!input_code_for_name(name, &back) || back != b.key_code)) abort();
    }
    if (b.axis && !b.axis_name) abort();
    float v = binding_axis_value(&b);
    if (!(v >= 0 && v <= 1)) abort();
    std::string written = binding_format(&b);
    InputBinding again = {};
    if (!binding_parse(written.c_str(), &again) || !same(b, again)) abort();
    if (binding_format(&again) != written) abort();
    binding_release(&b);
    if (g_stick->use_count || g_pad->use_count) abort();
    return 0;
}
