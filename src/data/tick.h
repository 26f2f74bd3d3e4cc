// The tick: the one fixed step of the simulation, the demos and the main loop's clock.
#pragma once

// Seconds per tick, 1/128 s. A power of two, so a tick count times it is exact. Tick
// counts, demo records, network states and every integration step of the simulation use it.
constexpr double kTickSeconds = 0.0078125;
