// A flat picture painted onto the ground texture, owned by the terrain.
#pragma once

struct Decal {
    unsigned char *pixels = nullptr; // RGBA, pixel_width x pixel_height (ground texture method 1)
    int pixel_width = 0, pixel_height = 0;
    int texture = 0;          // texture handle (methods 2 and 3), 0 for none
    const char *texture_name = nullptr; // interned path as read (editor, tools)
    float x = 0, z = 0;       // centre on the ground
    float angle = 0;          // turn of its own x axis from world x, radians
    float size = 0;           // width across its own x axis
    float aspect = 1;         // length along its own x axis is size x aspect
    float sin_angle = 0, cos_angle = 1;
};
