// The track editor's Tilemap Edit: painting tile cells and matching their neighbours with
// the transition tiles whose corners fit.
#pragma once
#include <cstdint>

struct CellRect;
struct Terrain;

// The tile a corner of a tile shows: corners 1 (+x +z), 2 (-x +z), 4 (+x -z), 8 (-x -z)
// show tile B of the transition code when its bit is set, else tile A.
int tile_corner_shows(int32_t transition, int corner);
// Paints tile (or, when other tiles share its transition code, one of them chosen by
// random, 0 .. 32767) into every cell whose centre sample lies within radius of (x, z),
// then gives each cell's eight neighbours the first tile whose corners show the painted
// tile where they touch it and keep theirs elsewhere; a neighbour no tile fits keeps its
// tile. Nothing is written outside the map or on a write-protected terrain. *relight
// receives the samples to relight and mark.
void tilemap_paint(Terrain *t, float x, float z, float radius, int tile, int (*random)(),
                   CellRect *relight);
