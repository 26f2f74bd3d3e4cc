// The auto pilot driver; until it rides, a robot's controls stay as they were set.
#include "autopilot/autopilot.h"

void autopilot_drive(Bike *) {}
