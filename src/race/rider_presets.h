// The robots' rider presets: plate, auto-pilot personality, bike model and paints; and
// the mapping of old model names.
#pragma once

enum { RIDER_PRESET_COUNT = 80 };

struct RiderPreset {
    const char *plate;       // plate number text
    const char *personality; // auto-pilot personality name
    const char *model;       // bike model name as the table holds it (old names mapped on use)
    const char *body;        // rider body texture, or none for the model's default
    const char *helmet;      // helmet texture, or none
    const char *bike;        // bike texture, or none
    const char *wheels;      // wheel texture, or none
};

// Preset number 0..79.
const RiderPreset *rider_preset(int number);
// The current name of a model: "crf250" -> "crf250(2008)" and the other three 250s alike;
// any other name is returned as it is.
const char *map_old_model_name(const char *name);
