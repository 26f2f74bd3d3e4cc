// The statue step of the world tick: the statues near a bike found through the statue
// grid, their contacts with the bike, and the rider thrown off by a hard hit.
#pragma once
#include <vector>

struct Bike;
struct Terrain;
struct TrackObjects;

// Half the side of the square around a bike's frame whose grid cells are searched (ft).
constexpr float kStatueSearchReach = 6;

// A block of statue grid cells: columns col0..col1 (from x) and rows row0..row1 (from z).
// The grid keeps cell (column, row) at index row x 8 + column.
struct StatueCells {
    int col0, col1, row0, row1;
};

// The cells that the square of kStatueSearchReach around (x, z) covers (each axis through
// statue_grid_cell, as the statues were entered).
StatueCells statue_cells_around(float x, float z, float extent);
// The statue indices of the cells, ascending without repeats: the one cell's own list when
// the block is a single cell, else a work list that the next call overwrites. The work
// lists keep their storage, so that a warm game allocates nothing here.
const std::vector<int> &statue_candidates(const TrackObjects *objects, StatueCells cells);

// One bike against the statues near its frame at race tick `tick`: the contacts, the
// touched statues' last-contact ticks, and a rider who hit one at more than 20 ft/s while
// riding falls off. terrain gives the grid's extent; without it nothing is tested. Returns
// the BikePart bits of the bike's parts that touched a statue.
int bike_statue_contacts(Bike *bike, TrackObjects *objects, const Terrain *terrain, int tick);
