// Editing a one-line text field by key presses.
#include "ui/text_field.h"
#include "platform/input.h"

#include <cstring>

static int clamp_length(const TextField *f) {
    int max = f->max_length;
    if (max < 0) max = 0;
    if (max > TEXT_FIELD_CAPACITY - 1) max = TEXT_FIELD_CAPACITY - 1;
    return max;
}

// The text is kept terminated within its limit and the cursor inside it before every
// edit, whatever a caller did to the record in between.
static int settle(TextField *f) {
    int max = clamp_length(f);
    f->text[max] = 0;
    int n = (int)strlen(f->text);
    if (f->cursor < 0) f->cursor = 0;
    if (f->cursor > n) f->cursor = n;
    return n;
}

void text_field_init(TextField *f, const char *prompt, int max_length) {
    f->prompt = prompt;
    f->max_length = max_length;
    f->text[0] = 0;
    f->cursor = 0;
    settle(f);
}

void text_field_set(TextField *f, const char *text) {
    int max = clamp_length(f);
    size_t n = strlen(text);
    if (n > (size_t)max) n = (size_t)max;
    memmove(f->text, text, n);
    f->text[n] = 0;
    f->cursor = (int)n;
}

static int is_key(uint32_t code, const char *name) {
    uint32_t c;
    return code >= 256 && input_code_for_name(name, &c) && c == code;
}

int text_field_key(TextField *f, uint32_t code) {
    int n = settle(f);
    if ((code >= 32 && code <= 126) || (code >= 160 && code <= 255)) {
        if (n >= clamp_length(f)) return 1; // full: the key is used up all the same
        memmove(f->text + f->cursor + 1, f->text + f->cursor, (size_t)(n - f->cursor + 1));
        f->text[f->cursor++] = (char)code;
        return 1;
    }
    if (code == 8) {
        if (f->cursor == 0) return 1;
        memmove(f->text + f->cursor - 1, f->text + f->cursor, (size_t)(n - f->cursor + 1));
        f->cursor--;
        return 1;
    }
    if (code == 127) {
        if (f->cursor < n)
            memmove(f->text + f->cursor, f->text + f->cursor + 1, (size_t)(n - f->cursor));
        return 1;
    }
    if (is_key(code, "left")) {
        if (f->cursor > 0) f->cursor--;
        return 1;
    }
    if (is_key(code, "right")) {
        if (f->cursor < n) f->cursor++;
        return 1;
    }
    if (is_key(code, "home")) {
        f->cursor = 0;
        return 1;
    }
    if (is_key(code, "end")) {
        f->cursor = n;
        return 1;
    }
    return 0;
}
