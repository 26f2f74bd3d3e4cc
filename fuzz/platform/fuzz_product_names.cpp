// Fuzz target: any bytes as the product names of controllers plugged in and out. Names
// stay short, printable, free of blanks, dots and brackets, and unique; ids are unique
// multiples of 65536 and never 0; every button and axis name resolves back; a product
// plugged in again after going gets its old record.
#include "platform/input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void check_names() {
    for (const InputDevice *d = input_first_device(); d; d = d->next) {
        size_t n = strlen(d->name);
        if (n == 0 || n > DEVICE_NAME_MAX) abort();
        for (size_t i = 0; i < n; i++) {
            unsigned char c = (unsigned char)d->name[i];
            if (c <= ' ' || c >= 0x7F || c == '.' || c == '(' || c == ')') abort();
        }
        if (!d->id || (d->id & 0xFFFF) || input_device_by_id(d->id) != d) abort();
        if (input_find_device(d->name) != d) abort();
        if (d->button_count) {
            uint32_t code = d->id + (uint32_t)d->button_count - 1, back = 0;
            const char *name = input_name_for_code(code);
            if (!name || !input_code_for_name(name, &back) || back != code) abort();
            std::string key =
                std::string(d->name) + ".key[" + std::to_string(d->button_count - 1) + "]";
            if (!input_code_for_name(key.c_str(), &back) || back != code) abort();
        }
        if (d->axis_count) {
            std::string axis = std::string(d->name) + " axis " + std::to_string(d->axis_count - 1);
            AxisHandle *h = input_open_axis(axis.c_str());
            if (!h || h->device != d) abort();
            input_close_axis(h);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input_forget_devices();
    input_clear_queue();
    // Names are separated by NUL bytes; the byte before each says what happens to it.
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < size; i++) {
        if (data[i])
            cur += (char)data[i];
        else
            parts.push_back(cur), cur.clear();
    }
    parts.push_back(cur);
    std::vector<InputDevice *> added;
    // Twenty plugs reach two-digit "#n" suffixes; every further one costs a walk of all
    // earlier names per suffix tried, and shows nothing new.
    for (size_t i = 0; i < parts.size() && i < 20; i++) {
        const std::string &p = parts[i];
        int op = p.empty() ? 0 : (unsigned char)p[0];
        const char *product = p.empty() ? "" : p.c_str() + 1;
        if (op % 4 == 3 && !added.empty()) {
            // Unplug one and plug the same product in again: the same record returns.
            InputDevice *d = added[(size_t)op / 4 % added.size()];
            std::string name = d->name;
            uint32_t id = d->id;
            char base[DEVICE_NAME_MAX + 1];
            input_device_base_name(product, base);
            input_remove_device(d, 0);
            if (d->attached) abort();
            InputDeviceDesc desc = {product, DEVICE_JOYSTICK, 2, 3, 0, nullptr, nullptr};
            InputDevice *back = input_add_device(&desc);
            // Revived only when the product names the same base and no earlier unplugged
            // device of that base is waiting.
            if (back == d && (back->id != id || name != back->name)) abort();
            continue;
        }
        InputDeviceDesc desc = {
            product, op % 2 ? DEVICE_PAD : DEVICE_JOYSTICK, op % 7, op % 300, 0, nullptr, nullptr};
        InputDevice *d = input_add_device(&desc);
        if (!d) abort();
        added.push_back(d);
    }
    check_names();
    input_forget_devices();
    input_clear_queue();
    return 0;
}
