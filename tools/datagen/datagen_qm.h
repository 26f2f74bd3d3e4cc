// The data generator's ".qm" model kit: pieces of triangles with normals, texture coordinates
// and bone weights, a few solid builders (box, bevelled box, cylinder) and the text writer.
#pragma once
#include <string>
#include <vector>

// One piece of a model: its material and its triangles.
struct QmPiece {
    float shininess = 32;         // specular exponent; -1 makes the piece reflective
    float reflect = 1;            // reflection brightness of a reflective piece
    float colour[3] = {1, 1, 1};  // material colour, modulating the texture
    std::vector<float> positions; // 3 per vertex, model units (ft)
    std::vector<float> normals;   // 3 per vertex, unit length
    std::vector<float> texcoords; // 2 per vertex: u right, v up the image (1 at its top)
    std::vector<int> indices;     // 3 per triangle, counter-clockwise seen from outside
    std::vector<float> weights;   // vertices x the model's bones; skinned models only
};

struct QmModel {
    std::vector<QmPiece> pieces; // drawn in this order
    int bones = 0;               // > 0: skinned over that many bones of the skeleton
    std::string skeleton;        // the skeleton's name, in a skinned model
};

// Where a builder puts its solid: world = rot x local + move (rot row-major).
struct QmPlace {
    double rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double move[3] = {0, 0, 0};
};

QmPlace qm_place_at(double x, double y, double z);
// Turned about the x axis by angle (radians, +y towards +z), then moved to (x, y, z).
QmPlace qm_place_turn_x(double angle, double x, double y, double z);

// Adds a vertex (position and normal taken through the place) and returns its index.
int qm_vertex(QmPiece *p, const QmPlace &at, const double pos[3], const double normal[3], double u,
              double v);
// Adds a triangle, turned round when needed so that it faces along normal (in local terms).
void qm_triangle(QmPiece *p, const QmPlace &at, int a, int b, int c, const double normal[3]);

// An axis-aligned box from lo to hi. Each face maps the texture rectangle uv (u0 v0 u1 v1).
void qm_add_box(QmPiece *p, const QmPlace &at, const double lo[3], const double hi[3],
                const double uv[4]);
// A box with its edges and corners cut off by bevel; faces project the texture rectangle
// uv along their main axis so the texture runs round the box without seams at the bevels.
void qm_add_bevel_box(QmPiece *p, const QmPlace &at, const double lo[3], const double hi[3],
                      double bevel, const double uv[4]);
// A closed cylinder along the local axis (0 x, 1 y, 2 z) from a0 to a1 with sides faces
// round its side; u runs round the side, v along it.
void qm_add_cylinder(QmPiece *p, const QmPlace &at, int axis, double radius, double a0, double a1,
                     int sides, const double uv[4]);

// The model as a ".qm" text: version 1 for a rigid model, version 2 for a skinned one (each
// vertex followed by its bone weights). Normals get normal_digits decimals (the rider's
// skinned models use 3).
std::string qm_text(const QmModel &m, int normal_digits = 4);
