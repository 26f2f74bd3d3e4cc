// One-line text fields: the characters typed into them and the cursor moving through them.
#pragma once
#include <cstdint>

enum { TEXT_FIELD_CAPACITY = 256 }; // bytes of the buffer; the terminator included

// A field's text, always terminated; owned by whoever shows the field.
struct TextField {
    const char *prompt;             // shown before the text, e.g. "> "
    int max_length;                 // characters the text may hold (< TEXT_FIELD_CAPACITY)
    char text[TEXT_FIELD_CAPACITY]; // the text
    int cursor;                     // insertion point, 0..length
};

// Sets up an empty field.
void text_field_init(TextField *f, const char *prompt, int max_length);
// Replaces the text (cut to the maximum length) and puts the cursor at its end.
void text_field_set(TextField *f, const char *text);
// One key press: printable characters (32..126, 160..255) are inserted at the cursor,
// character 8 deletes before it and 127 at it; the keys "left", "right", "home" and "end"
// move it. 1 when the key was used.
int text_field_key(TextField *f, uint32_t code);
