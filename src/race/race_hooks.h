// The seams through which the race reaches the renderer, the audio, the shell and the
// network client. Every hook may stay null, which is how tools and tests run: status
// texts then go to the log and nothing is drawn, heard or sent.
#pragma once

struct Bike;

struct RaceHooks {
    // Renderer: the title image with a status text, presented ("Resetting...", ...).
    void (*status)(const char *text);
    // Texture and model caches: a new generation starts before a track load; what the
    // new session did not use is released after the bikes are built.
    void (*begin_generation)();
    void (*purge_unused)();
    // Renderer: texture bytes in use (for the reset's log line); null counts 0.
    unsigned long (*texture_memory)();
    // Audio: a bike's engine voice, made with the bike and destroyed before it.
    void (*create_voice)(Bike *bike);
    void (*destroy_voice)(Bike *bike);
    // Shell: the player's bike setup applied to the local rider's bike.
    void (*apply_local_setup)(Bike *bike);
    // Shell: the number the player rides with (the "number" setting) for the local
    // rider's plate; null, or an empty number, gives "1".
    const char *(*local_plate)();
    // Shell: the free camera put at a point (5 ft above the viewed bike after a reset).
    void (*place_free_camera)(float x, float y, float z);
    // Points series: the finished session's results entered into the active event.
    void (*enter_series_results)();
    // Network client: remote bikes to their network state (world tick step 1) and the
    // remote bikes' steps around the world step.
    void (*remote_to_network_state)();
    void (*network_pre_step)();
    void (*network_post_step)();
    // Audio: a demo bike's engine heard (active 1) or silenced once its records ran out.
    void (*demo_racer_sound)(Bike *bike, int active);
    // Shell: the paint file of a remote racer's description field (1 riding gear, 2 bike
    // graphics, 3 wheel graphics, 4 helmet) by its name; null for the default paint.
    const char *(*remote_paint)(int field, const char *name);
    // Shell: a line for the message log (a demo that could not be saved or renamed).
    void (*post)(const char *text);
};

// Filled by start-up (steps 1, 9 and 17; see docs/frame.md) and by the tools; read by the
// reset, the world tick and the demos. Every hook may stay null.
extern RaceHooks g_race_hooks;

// One status text between reset steps: through the hook, and always to the log.
void race_status(const char *text);
