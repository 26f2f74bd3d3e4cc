// A camera path for the terrain benchmarks: rabbithill's closed centreline from the generator.
#pragma once
#include "rabbithill_course.h"

#include <cmath>

// The point d ft along the closed centreline from point 0, and the unit direction there.
inline void course_at(double d, double *x, double *z, double *dx, double *dz) {
    int n = rabbithill_point_count;
    double total = 0;
    for (int k = 0; k < n; k++) {
        const CoursePoint &a = rabbithill_points[k], &b = rabbithill_points[(k + 1) % n];
        total += std::hypot(b.x - a.x, b.z - a.z);
    }
    d = std::fmod(d, total);
    for (int k = 0;; k = (k + 1) % n) {
        const CoursePoint &a = rabbithill_points[k], &b = rabbithill_points[(k + 1) % n];
        double len = std::hypot(b.x - a.x, b.z - a.z);
        if (d <= len) {
            *x = a.x + (b.x - a.x) * d / len, *z = a.z + (b.z - a.z) * d / len;
            *dx = (b.x - a.x) / len, *dz = (b.z - a.z) / len;
            return;
        }
        d -= len;
    }
}
