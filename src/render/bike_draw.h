// Drawing a bike and its rider: the bike's models and texture groups, the renderer's
// load_graphics / free_graphics hooks, and draw_bike.
#pragma once
#include "render/model_draw.h"

struct Bike;

// A colour texture with its optional normal and specular maps (texture names, 0 = none).
struct TextureGroup {
    unsigned colour;
    unsigned normal;
    unsigned specular;
};

// What a bike draws with; the models and textures belong to their caches, the bike holds
// only the plate texture of its own (bike->plate_texture).
struct BikeGraphics {
    Model *frame, *fork_upper, *fork_lower, *swingarm; // bike group
    Model *front_wheel, *rear_wheel;                   // wheel group
    Model *rider_body, *rider_body_fp,
        *rider_plate;                 // rider group (the plate draws with the plate texture)
    Model *rider_head;                // helmet group
    Model *front_plate, *side_plates; // plate texture
    TextureGroup bike, wheels, rider, helmet;
};

// The scene's view for one frame of bikes.
struct BikeView {
    ModelView model;  // camera, environment matrix, detail scale and bias, fade (alpha)
    unsigned sky_env; // the environment texture "sky_env"
    int debug_level;  // 2 draws the auto pilot's path markers
};

enum BikeDrawMode {
    BIKE_DRAW_ORDINARY = 0,           // every other bike
    BIKE_DRAW_FIRST_PERSON = 1,       // the camera's bike, rider hidden
    BIKE_DRAW_FIRST_PERSON_RIDER = 2, // the camera's bike, rider shown
};

// Draws the bike and its rider; a bike without bodies or graphics draws nothing.
void draw_bike(Bike *bike, int mode, const BikeView &view);

// The load_graphics and free_graphics hooks of bike_hooks.h.
void bike_load_graphics(Bike *bike, const char *rider_texture, const char *bike_texture,
                        const char *wheel_texture, const char *helmet_texture);
void bike_free_graphics(Bike *bike);
// A new number on the bike's plate, its plate texture drawn again when it had one.
void bike_set_plate(Bike *bike, const char *number);
// Installs both hooks in g_bike_hooks (start-up, once the GL context exists).
void bike_graphics_install_hooks();
// Whether load_graphics looks for normal and specular maps. Nothing changes it yet (1);
// read whenever a bike's graphics load.
extern int bike_graphics_maps;
