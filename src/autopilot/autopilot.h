// The auto pilot driver: a robot's controls for the coming tick.
#pragma once

struct Bike;

// Sets the robot's controls from its racing line; robots hold still until it rides.
void autopilot_drive(Bike *bike);
