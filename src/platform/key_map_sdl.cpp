// PC set-1 scan codes for SDL's scan codes (USB usages), for every PC key SDL reports.
#include "platform/input_sdl.h"

#include <SDL.h>

// SDL's scan codes are USB usage numbers; the game names keys by PC set-1 codes
// (bit 8 for the extended keys), because settings files store names mapped to them.
int input_sdl_set1_code(int code) {
    SDL_Scancode s = (SDL_Scancode)code;
    // SDL numbers A to Z consecutively, so the offset indexes the table. The values agree with
    // g_key_table, for example "N" 49 and "M" 50.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        static const unsigned char letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};
        return letters[s - SDL_SCANCODE_A];
    }
    // Digits 1 to 9 give 2 to 10, and "0" has its own case below, giving 11.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return 2 + (s - SDL_SCANCODE_1);
    // F1 to F10 give 59 to 68. F11 and F12 are 87 and 88, so they are cases below.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return 59 + (s - SDL_SCANCODE_F1);
    // F13 to F23 give 0x64 to 0x6E, the codes g_system_key_names has for them.
    if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F23) return 0x64 + (s - SDL_SCANCODE_F13);
    switch (s) {
    case SDL_SCANCODE_0: return 11;
    case SDL_SCANCODE_RETURN: return 28;
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_BACKSLASH: return 43;
    // The non-US hash key shares 43 with backslash, so both keys answer to the backslash binding.
    case SDL_SCANCODE_NONUSHASH: return 43;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    // Extended keys carry bit 8: Print Screen is 0x137 = 0x100 + 55, which differs from Keypad *'s
    // 55 only in that bit.
    case SDL_SCANCODE_PRINTSCREEN: return 0x137;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_PAUSE: return 69;
    // The navigation keys are keypad codes with bit 8 set: Insert 338 = 256 + 82, Keypad 0's code,
    // and Up 328 = 256 + 72, Keypad 8's.
    case SDL_SCANCODE_INSERT: return 338;
    case SDL_SCANCODE_HOME: return 327;
    case SDL_SCANCODE_PAGEUP: return 329;
    case SDL_SCANCODE_DELETE: return 339;
    case SDL_SCANCODE_END: return 335;
    case SDL_SCANCODE_PAGEDOWN: return 337;
    case SDL_SCANCODE_RIGHT: return 333;
    case SDL_SCANCODE_LEFT: return 331;
    case SDL_SCANCODE_DOWN: return 336;
    case SDL_SCANCODE_UP: return 328;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 325;
    case SDL_SCANCODE_KP_DIVIDE: return 309;
    case SDL_SCANCODE_KP_MULTIPLY: return 55;
    case SDL_SCANCODE_KP_MINUS: return 74;
    case SDL_SCANCODE_KP_PLUS: return 78;
    // Keypad Enter is Enter's 28 plus 256, and Right Ctrl below is Left Ctrl's 29 plus 256, while
    // Right Shift's 54 has no extended bit.
    case SDL_SCANCODE_KP_ENTER: return 284;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_5: return 76;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    case SDL_SCANCODE_NONUSBACKSLASH: return 86;
    // Application and Menu both give 0x15D, just as Stop and Audio Stop, Mute and Audio Mute, and
    // WWW and AC Home pair up below.
    case SDL_SCANCODE_APPLICATION: return 0x15D;
    case SDL_SCANCODE_LCTRL: return 29;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_LALT: return 56;
    case SDL_SCANCODE_LGUI: return 0x15B;
    case SDL_SCANCODE_RCTRL: return 285;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_RALT: return 0x138;
    case SDL_SCANCODE_RGUI: return 0x15C;
    case SDL_SCANCODE_SYSREQ: return 0x54;
    case SDL_SCANCODE_MENU: return 0x15D;
    case SDL_SCANCODE_KP_EQUALS: return 0x59;
    case SDL_SCANCODE_KP_COMMA: return 0x7E;
    // F24's 0x76 does not follow F23's 0x6E, so it stays out of the F13 range above.
    case SDL_SCANCODE_F24: return 0x76;
    case SDL_SCANCODE_INTERNATIONAL1: return 0x73;
    case SDL_SCANCODE_INTERNATIONAL2: return 0x70;
    case SDL_SCANCODE_INTERNATIONAL3: return 0x7D;
    case SDL_SCANCODE_INTERNATIONAL4: return 0x79;
    case SDL_SCANCODE_INTERNATIONAL5: return 0x7B;
    case SDL_SCANCODE_LANG1: return 0xF2;
    case SDL_SCANCODE_LANG2: return 0xF1;
    case SDL_SCANCODE_LANG3: return 0x78;
    case SDL_SCANCODE_LANG4: return 0x77;
    case SDL_SCANCODE_AUDIONEXT: return 0x119;
    case SDL_SCANCODE_AUDIOPREV: return 0x110;
    case SDL_SCANCODE_AUDIOSTOP: return 0x124;
    case SDL_SCANCODE_STOP: return 0x124;
    case SDL_SCANCODE_AUDIOPLAY: return 0x122;
    case SDL_SCANCODE_AUDIOMUTE: return 0x120;
    case SDL_SCANCODE_MUTE: return 0x120;
    case SDL_SCANCODE_VOLUMEUP: return 0x130;
    case SDL_SCANCODE_VOLUMEDOWN: return 0x12E;
    case SDL_SCANCODE_MEDIASELECT: return 0x16D;
    case SDL_SCANCODE_WWW: return 0x132;
    case SDL_SCANCODE_AC_HOME: return 0x132;
    case SDL_SCANCODE_MAIL: return 0x16C;
    case SDL_SCANCODE_CALCULATOR: return 0x121;
    case SDL_SCANCODE_COMPUTER: return 0x16B;
    case SDL_SCANCODE_AC_SEARCH: return 0x165;
    case SDL_SCANCODE_AC_BOOKMARKS: return 0x166;
    case SDL_SCANCODE_AC_REFRESH: return 0x167;
    case SDL_SCANCODE_AC_STOP: return 0x168;
    case SDL_SCANCODE_AC_FORWARD: return 0x169;
    case SDL_SCANCODE_AC_BACK: return 0x16A;
    case SDL_SCANCODE_POWER: return 0x15E;
    case SDL_SCANCODE_SLEEP: return 0x15F;
    // Any SDL scan code not handled above gives -1, so callers must check before using the result
    // as a key code.
    default: return -1;
    }
}

