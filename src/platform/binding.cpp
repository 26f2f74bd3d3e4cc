// Bindings between game controls and keys, buttons or axes, in their text form.
#include "platform/binding.h"
#include "platform/input.h"
#include "platform/log.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The text form keeps six decimals; rounding to them here makes a written binding read
// back as the very same binding.
static float six_decimals(float v) {
    // "%f" writes six decimals and strtof reads back the nearest float: 0.1234567 becomes
    // "0.123457", then the float closest to that.
    char buf[64];
    snprintf(buf, sizeof buf, "%f", (double)v);
    return strtof(buf, nullptr);
}

int binding_parse(const char *text, InputBinding *out) {
    if (!text) return 0;
    while (isspace((unsigned char)*text)) text++;
    InputBinding b = {};
    b.axis_max = 1;
    // The axis name is everything after the first ")": "(-1,1)Pad axis 0" gives -1, 1 and "Pad
    // axis 0". "(k)name" fails the number scan and takes the key branch.
    const char *close = text[0] == '(' ? strchr(text, ')') : nullptr;
    float lo, hi;
    if (close && sscanf(text, "(%f,%f)", &lo, &hi) == 2) {
        // Ends that differ only past the sixth decimal are refused here, since both would be
        // written as the same text.
        if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > BINDING_RANGE_LIMIT ||
            std::fabs(hi) > BINDING_RANGE_LIMIT || six_decimals(lo) == six_decimals(hi)) {
            log_printf("Bad range in binding \"%.200s\"\n", text);
            return 0;
        }
        b.axis_min = six_decimals(lo);
        b.axis_max = six_decimals(hi);
        b.axis_name = input_intern(close + 1);
    } else {
        if (strncmp(text, "(k)", 3) == 0) text += 3;
        if (*text) b.key_name = input_intern(text);
    }
    *out = b;
    return 1;
}

std::string binding_format(const InputBinding *b) {
    if (b->axis_name) {
        char range[160];
        snprintf(range, sizeof range, "(%f,%f)", (double)b->axis_min, (double)b->axis_max);
        return range + std::string(b->axis_name);
    }
    if (b->key_name) return "(k)" + std::string(b->key_name);
    return std::string();
}

void binding_attach(InputBinding *b) {
    // Releasing first closes an open handle and clears a stale code, so an unresolved name leaves
    // the binding unbound.
    binding_release(b);
    uint32_t code;
    if (b->key_name && input_code_for_name(b->key_name, &code)) b->key_code = code;
    if (b->axis_name) b->axis = input_open_axis(b->axis_name);
}

void binding_release(InputBinding *b) {
    if (b->axis) input_close_axis(b->axis);
    b->axis = nullptr;
    b->key_code = 0;
}

float binding_axis_value(const InputBinding *b) {
    if (!b->axis || b->axis_max == b->axis_min) return 0;
    float raw = (float)input_read_axis(b->axis) / 32768.0f;
    // Worked: raw 16384 reads 0.5, which range (-1,1) maps to 0.75; the reversed range (1,-1)
    // gives 0.25, turning the axis round.
    float v = (raw - b->axis_min) / (b->axis_max - b->axis_min);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
