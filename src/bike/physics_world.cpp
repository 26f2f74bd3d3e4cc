// The physics world's lifetime, its step, and ODE's messages routed into the log.
#include "bike/physics_world.h"
#include "data/tick.h"
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

PhysicsWorld g_physics;

// Formats into a 1024-byte buffer, which vsnprintf truncates if the message is longer, and counts
// every ODE message in message_count before logging it.
static void log_ode_message(const char *kind, int num, const char *msg, va_list ap) {
    char text[1024];
    vsnprintf(text, sizeof text, msg, ap);
    g_physics.message_count++;
    log_printf("ODE %s %d: %s\n", kind, num, text);
}

static void ode_error(int num, const char *msg, va_list ap) {
    log_ode_message("error", num, msg, ap);
}
static void ode_debug(int num, const char *msg, va_list ap) {
    log_ode_message("debug", num, msg, ap);
}
static void ode_message(int num, const char *msg, va_list ap) {
    log_ode_message("message", num, msg, ap);
}

int physics_world_create() {
    // An existing world returns 1 straight away, so a second call neither reinstalls the handlers
    // nor creates a second world.
    if (g_physics.world) return 1;
    // The handlers go in before dInitODE2, so any message that initialisation reports also reaches
    // the log.
    dSetErrorHandler(ode_error);
    dSetDebugHandler(ode_debug);
    dSetMessageHandler(ode_message);
    if (!dInitODE2(0)) {
        log_printf("Can't initialise the physics library\n");
        return 0;
    }
    g_physics.world = dWorldCreate();
    // The library's defaults, stated so that no build of it can change them under us.
    dWorldSetERP(g_physics.world, 0.2);
    dWorldSetCFM(g_physics.world, 1e-10);
    dWorldSetGravity(g_physics.world, 0, -32, 0);
    // With auto-disable off, bodies at rest are never put to sleep and keep being stepped.
    dWorldSetAutoDisableFlag(g_physics.world, 0);
    g_physics.contacts = dJointGroupCreate(0);
    return 1;
}

void physics_contacts_destroy() {
    if (!g_physics.contacts) return;
    dJointGroupDestroy(g_physics.contacts);
    g_physics.contacts = nullptr;
}

void physics_world_destroy() {
    if (!g_physics.world) return;
    // The contact group goes first, while the world its joints belong to still exists.
    physics_contacts_destroy();
    dWorldDestroy(g_physics.world);
    g_physics.world = nullptr;
    dCloseODE();
}

void physics_world_step() {
    if (!g_physics.world) return;
    // Emptying after the step means the joints added during this tick act in this step only.
    dWorldStep(g_physics.world, kTickSeconds);
    if (g_physics.contacts) dJointGroupEmpty(g_physics.contacts);
}

void physics_world_empty_contacts() {
    if (g_physics.contacts) dJointGroupEmpty(g_physics.contacts);
}
