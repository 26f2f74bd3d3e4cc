// Key names by PC set-1 scan code: the built-in table and the keys it lacks.
#include "platform/input.h"

// "N" is scan code 49 and "M" 50 on the keyboard itself; bindings store names,
// so the names must land on the keys they say.
const KeyName g_key_table[] = {
    {"Esc", 1},          {"0", 11},           {"1", 2},          {"2", 3},
    {"3", 4},            {"4", 5},            {"5", 6},          {"6", 7},
    {"7", 8},            {"8", 9},            {"9", 10},         {"A", 30},
    {"B", 48},           {"C", 46},           {"D", 32},         {"E", 18},
    {"F", 33},           {"G", 34},           {"H", 35},         {"I", 23},
    {"J", 36},           {"K", 37},           {"L", 38},         {"M", 50},
    {"N", 49},           {"O", 24},           {"P", 25},         {"Q", 16},
    {"R", 19},           {"S", 31},           {"T", 20},         {"U", 22},
    {"V", 47},           {"W", 17},           {"X", 45},         {"Y", 21},
    {"Z", 44},           {"-", 12},           {"=", 13},         {"[", 26},
    {"]", 27},           {";", 39},           {"'", 40},         {"`", 41},
    {"\\", 43},          {",", 51},           {".", 52},         {"/", 53},
    {"Backspace", 14},   {"Tab", 15},         {"Enter", 28},     {"Left Ctrl", 29},
    {"Left Shift", 42},  {"Right Shift", 54}, {"Space", 57},     {" ", 57},
    {"Caps Lock", 58},   {"Right Ctrl", 285}, {"Insert", 338},   {"Delete", 339},
    {"Home", 327},       {"End", 335},        {"Page Up", 329},  {"Page Down", 337},
    {"Up", 328},         {"Down", 336},       {"Left", 331},     {"Right", 333},
    {"F1", 59},          {"F2", 60},          {"F3", 61},        {"F4", 62},
    {"F5", 63},          {"F6", 64},          {"F7", 65},        {"F8", 66},
    {"F9", 67},          {"F10", 68},         {"F11", 87},       {"F12", 88},
    {"Pause", 69},       {"Num Lock", 325},   {"Keypad /", 309}, {"Keypad *", 55},
    {"Keypad -", 74},    {"Keypad 7", 71},    {"Keypad 8", 72},  {"Keypad 9", 73},
    {"Keypad +", 78},    {"Keypad 4", 75},    {"Keypad 5", 76},  {"Keypad 6", 77},
    {"Keypad 1", 79},    {"Keypad 2", 80},    {"Keypad 3", 81},  {"Keypad Enter", 284},
    {"Keypad 0", 82},    {"Keypad .", 83},
};
// The count comes from the array's size, so adding a row needs no other change. Codes here agree
// with input_sdl_set1_code for the same keys, for example "Insert" 338 and "Keypad Enter" 284.
// Scan code 57 has two names, "Space" and " ", so one code can match more than one row. Alt, Print
// Screen and the other keys this table lacks are named in g_system_key_names.
const int g_key_table_count = (int)(sizeof g_key_table / sizeof g_key_table[0]);

// Keys the built-in table has no name for, by the names keyboards print on them. They
// are looked up before the table, as the system's own key names would be.
const KeyName g_system_key_names[] = {
    {"Left Alt", 56},         {"Right Alt", 0x138},      {"Print Screen", 0x137},
    {"Scroll Lock", 70},      {"Left Windows", 0x15B},   {"Right Windows", 0x15C},
    {"Application", 0x15D},   {"102nd Key", 86},         {"Keypad =", 0x59},
    {"Keypad ,", 0x7E},       {"F13", 0x64},             {"F14", 0x65},
    {"F15", 0x66},            {"F16", 0x67},             {"F17", 0x68},
    {"F18", 0x69},            {"F19", 0x6A},             {"F20", 0x6B},
    {"F21", 0x6C},            {"F22", 0x6D},             {"F23", 0x6E},
    {"F24", 0x76},            {"Katakana/Hiragana", 0x70}, {"Ro", 0x73},
    {"Henkan", 0x79},         {"Muhenkan", 0x7B},        {"Yen", 0x7D},
    {"Hangul", 0xF2},         {"Hanja", 0xF1},           {"Previous Track", 0x110},
    {"Next Track", 0x119},    {"Mute", 0x120},           {"Calculator", 0x121},
    {"Play/Pause", 0x122},    {"Stop", 0x124},           {"Volume Down", 0x12E},
    {"Volume Up", 0x130},     {"Browser Home", 0x132},   {"Power", 0x15E},
    {"Sleep", 0x15F},         {"Wake", 0x163},           {"Browser Search", 0x165},
    {"Browser Favorites", 0x166}, {"Browser Refresh", 0x167}, {"Browser Stop", 0x168},
    {"Browser Forward", 0x169}, {"Browser Back", 0x16A},  {"My Computer", 0x16B},
    {"Mail", 0x16C},          {"Media Select", 0x16D},   {"SysRq", 0x54},
    {"Katakana", 0x78},       {"Hiragana", 0x77},
};
// This is counted from the array's size, like g_key_table_count. Some rows each stand for two SDL
// keys: input_sdl_set1_code gives 0x124 for both Stop keys, 0x120 for both Mute keys and 0x132 for
// WWW and AC Home, so "Stop", "Mute" and "Browser Home" name both. F13 to F23 run from 0x64 to
// 0x6E to match the range mapping there, while F24 is 0x76. The Henkan, Hangul and similar rows
// use the codes given there for SDL's International and Lang keys.
const int g_system_key_name_count = (int)(sizeof g_system_key_names / sizeof g_system_key_names[0]);
