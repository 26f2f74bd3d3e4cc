// Putting a bike on the ground: turned to a heading, set down on the terrain and raised
// until nothing cuts into the ground; and setting it in motion.
#pragma once

struct Bike;
struct Terrain;

// A reset bike rolled by lean about its forward axis (positive leaning left), turned by
// heading about +y (0 faces world -z, pi/2 faces -x) and set down with its frame above
// (x, z) and its tires on the ground: raised in steps of 0.25 ft while a wheel or body
// shape would cut into it.
void place_bike(Bike *bike, const Terrain *terrain, double x, double z, double heading,
                double lean = 0);
// Every body moving forward at speed (ft/s), the wheels rolling at that speed.
void launch_bike(Bike *bike, double speed);
