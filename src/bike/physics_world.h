// The physics world and its per-tick contact group, alive for the whole run.
#pragma once
#include "data/tick.h"
#include <ode/ode.h>

// The one world all bikes share. Created at start-up, destroyed at shutdown.
struct PhysicsWorld {
    dWorldID world = nullptr;         // gravity (0, -32, 0), ERP 0.2, CFM 1e-10
    dJointGroupID contacts = nullptr; // this tick's contacts and motors; emptied after the step
    int message_count = 0; // messages ODE has reported since start-up (all go to the log)
};

// Created at start-up step 21 and destroyed at shutdown; the world tick mirrors the race
// tick into tick each tick. The contact group holds a tick's joints until the step.
extern PhysicsWorld g_physics;

// Creates the world with gravity (0, -32, 0) and the contact group, and routes ODE's
// messages to the log. 1 on success (also when it already exists).
int physics_world_create();
void physics_world_destroy();
// Destroys the contact group (shutdown, before the bikes go).
void physics_contacts_destroy();
// One world step of one tick (kTickSeconds) with the accurate stepper, then the contact group is emptied.
void physics_world_step();
// Empties the contact group without stepping (the session reset).
void physics_world_empty_contacts();
