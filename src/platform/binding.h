// Bindings: a game control's key or axis as text, resolved to a code or an axis handle.
#pragma once
#include <cstdint>
#include <string>

struct AxisHandle;

struct InputBinding {
    const char *key_name;     // bound key or button name (interned), or 0
    uint32_t key_code;        // event code of key_name once attached, 0 when unresolved
    const char *axis_name;    // bound axis name (interned), or 0
    AxisHandle *axis;         // open handle once attached, or 0
    float axis_min, axis_max; // raw / 32768 range mapped onto 0..1
};

enum { BINDING_RANGE_LIMIT = 4 }; // range ends beyond this size are refused

// Reads the text form: "(a,b)axis name", "(k)key name" or "key name" (leading white
// space skipped). The range keeps the six decimals the text form writes. A range that
// is not finite, has a = b or an end beyond BINDING_RANGE_LIMIT is refused (logged,
// 0 returned, *out untouched). Names are kept as text, resolved or not.
int binding_parse(const char *text, InputBinding *out);
// The text form: "(k)name" or "(%f,%f)name"; empty for a binding with neither.
std::string binding_format(const InputBinding *b);
// Resolves the names: the key code, or a handle on the axis (an open handle is
// closed first). A name that matches nothing leaves the binding unbound, text kept.
void binding_attach(InputBinding *b);
// Closes the axis handle and forgets the key code.
void binding_release(InputBinding *b);
// An axis binding's value now: clamp((raw / 32768 - a) / (b - a), 0, 1); 0 unbound.
float binding_axis_value(const InputBinding *b);
