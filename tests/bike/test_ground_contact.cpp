// Tire and body-shape contacts with the ground: analytic geometry on in-memory terrains,
// the exact ring-to-edge distance, robustness, stiffness, the wheel joint and the lean angle.
#include "bike/ground_contact.h"
#include "bike/physics_world.h"
#include "bike_fixture.h"
#include "track/terrain.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kRing = 0.8333;    // front ring radius of every model
const double kSection = 0.3333; // tube radius of every model

V3 vec(double x, double y, double z) {
    return V3{x, y, z};
}

void expect_near_v3(V3 got, V3 want, double tol, const std::string &what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

std::string describe(V3 c, V3 axis) {
    char buf[160];
    snprintf(buf, sizeof buf, "centre (%g, %g, %g) axis (%g, %g, %g)", c.x, c.y, c.z, axis.x,
             axis.y, axis.z);
    return buf;
}

// ---- flat ground ----

TEST(WheelContactGeometry, FlatGroundDepthIsRingPlusTubeMinusClearance) {
    const double heights[] = {0.0, 3.5, -2.0, 100.0};
    // Above the plane, the ring cutting it, and the centre below it within the ring radius.
    const double clearances[] = {1.1, 0.9, 0.5, 0.05, -0.4};
    const V3 axles[] = {vec(1, 0, 0), vec(0, 0, 1), unit(vec(std::cos(0.5), 0, std::sin(0.5)))};
    // Mid-cell, on a grid vertex, on a cell edge and on a diagonal.
    const double spots[][2] = {{4.37, 4.61}, {4.0, 4.0}, {4.0, 4.5}, {4.5, 4.5}};
    for (double h : heights) {
        Ground g(2, 1.0f, [&](double, double) { return h; });
        for (double clear : clearances)
            for (V3 axis : axles)
                for (const auto &s : spots) {
                    V3 c = vec(s[0], h + clear, s[1]);
                    GroundHit hit;
                    std::string what = describe(c, axis);
                    ASSERT_TRUE(find_torus_contact(&g.t, c, axis, kRing, kSection, &hit)) << what;
                    EXPECT_NEAR(hit.depth, kRing + kSection - clear, 1e-9) << what;
                    expect_near_v3(hit.normal, vec(0, 1, 0), 1e-12, what);
                    expect_near_v3(hit.point, vec(c.x, c.y - kRing - kSection, c.z), 1e-9, what);
                }
    }
}

TEST(WheelContactGeometry, FlatGroundOutOfReachOrSunkCompletely) {
    Ground g(2, 1.0f, [](double, double) { return 2.0; });
    const V3 axis = vec(1, 0, 0);
    GroundHit hit;
    // At or beyond the reach of the tube nothing touches.
    for (double clear : {kRing + kSection + 1e-9, kRing + kSection + 1e-6, 3.0, 1e6})
        EXPECT_FALSE(
            find_torus_contact(&g.t, vec(4.3, 2 + clear, 4.2), axis, kRing, kSection, &hit))
            << clear;
    // The whole ring below the surface: the depth is the ring's diameter, straight up.
    for (double clear : {-0.9, -2.0, -50.0}) {
        V3 c = vec(4.3, 2 + clear, 4.2);
        ASSERT_TRUE(find_torus_contact(&g.t, c, axis, kRing, kSection, &hit)) << clear;
        EXPECT_NEAR(hit.depth, 2 * kRing, 1e-12) << clear;
        expect_near_v3(hit.normal, vec(0, 1, 0), 1e-12, "sunk");
        expect_near_v3(hit.point, vec(c.x, c.y - kRing, c.z), 1e-9, "sunk");
    }
}

TEST(WheelContactGeometry, WheelLyingFlatTouchesWithItsTubeOnly) {
    Ground g(2, 1.0f, [](double, double) { return -1.5; });
    const V3 up = vec(0, 1, 0);
    GroundHit hit;
    for (double clear : {0.01, 0.1, 0.3}) {
        V3 c = vec(3.8, -1.5 + clear, 4.1);
        ASSERT_TRUE(find_torus_contact(&g.t, c, up, kRing, kSection, &hit)) << clear;
        EXPECT_NEAR(hit.depth, kSection - clear, 1e-9) << clear;
        expect_near_v3(hit.normal, up, 1e-12, "lying flat");
        // Under the ring, between the tube's lowest point and the ground.
        V3 off = hit.point - c;
        EXPECT_NEAR(std::hypot(off.x, off.z), kRing, 1e-9);
        EXPECT_GE(hit.point.y, c.y - kSection - 1e-9);
        EXPECT_LE(hit.point.y, -1.5 + 1e-9);
    }
    EXPECT_FALSE(
        find_torus_contact(&g.t, vec(3.8, -1.5 + kSection + 1e-3, 4.1), up, kRing, kSection, &hit));
}

// ---- tilted planes ----

// The torus's penetration of a plane: its centre is d above the plane, and the ring's
// lowest point lies R sqrt(1 - (n.A)^2) below the centre along the normal. Checked for
// upright wheels with the axle along the contour and across it, lying flat, lying on the
// slope and skewed, with the ring above the plane, nearly touching, cutting it and
// centred on it.
void check_plane(const char *label, const std::function<double(double, double)> &h, V3 n,
                 const std::vector<std::pair<double, double>> &offsets) {
    Ground g(2, 1.0f, h);
    V3 downhill = unit(vec(n.x, 0, n.z));
    V3 contour = cross(downhill, vec(0, 1, 0));
    const V3 axles[] = {contour, downhill, vec(0, 1, 0),
                        unit(contour + downhill * 0.5 + vec(0, 0.3, 0)), n};
    for (V3 axis : axles) {
        double s = std::sqrt(std::fmax(0, 1 - dot(n, axis) * dot(n, axis)));
        std::vector<double> heights = {kRing * s + 0.5 * kSection, kRing * s + 0.01};
        if (kRing * s > 0.35) heights.push_back(kRing * s - 0.3);
        if (s > 0.2) heights.push_back(0.0);
        for (double d : heights)
            for (const auto &o : offsets) {
                double px = 4 + o.first, pz = 4 + o.second;
                V3 c = vec(px, h(px, pz), pz) + n * d;
                GroundHit hit;
                std::string what = std::string(label) + " offset " + std::to_string(o.first) + "," +
                                   std::to_string(o.second) + " d " + std::to_string(d) + " " +
                                   describe(c, axis);
                ASSERT_TRUE(find_torus_contact(&g.t, c, axis, kRing, kSection, &hit)) << what;
                EXPECT_NEAR(hit.depth, kSection + kRing * s - d, 2e-5) << what;
                expect_near_v3(hit.normal, n, 2e-5, what);
                if (s < 1e-6) continue;
                // Between the tube's deepest point and the plane, under the ring's
                // nearest point.
                V3 near = c - unit(n - axis * dot(n, axis)) * kRing;
                V3 deepest = near - n * kSection;
                double t = dot(hit.point - deepest, n);
                expect_near_v3(hit.point, deepest + n * t, 2e-5, what);
                EXPECT_GE(t, -2e-5) << what;
                EXPECT_LE(t, hit.depth + 2e-5) << what;
            }
    }
}

TEST(WheelContactGeometry, TiltedPlanesAt10And30And60Degrees) {
    // Heights rounded to floats: centres away from the cell boundaries.
    const std::vector<std::pair<double, double>> offsets = {
        {0.37, 0.61}, {-0.41, 0.23}, {0.13, -0.29}, {-0.5, 0.25}};
    for (double slope : {10.0, 30.0, 60.0})
        for (double az : {0.0, 90.0, 45.0, 200.0}) { // the uphill direction, from +x
            double th = slope * kPi / 180, ps = az * kPi / 180;
            V3 up_dir = vec(std::cos(ps), 0, std::sin(ps));
            auto h = [&](double x, double z) {
                return 1.0 + std::tan(th) * ((x - 4) * up_dir.x + (z - 4) * up_dir.z);
            };
            V3 n = vec(-std::sin(th) * up_dir.x, std::cos(th), -std::sin(th) * up_dir.z);
            std::string label = "slope " + std::to_string(slope) + " azimuth " + std::to_string(az);
            check_plane(label.c_str(), h, n, offsets);
        }
}

TEST(WheelContactGeometry, ExactPlanesOnCellBoundaries) {
    // Gradients whose heights are exact in float, so the triangles are truly coplanar; the
    // centres lie over grid vertices, cell edges and diagonals as well.
    const std::vector<std::pair<double, double>> offsets = {
        {0, 0}, {0.5, 0.5}, {0.5, 0}, {0, 0.25}, {0.25, 0.75}, {-0.5, -0.5}, {0.37, 0.61}};
    const double gradients[][2] = {{0.5, 0}, {0, 1}, {0.5, 0.5}, {-1, 2}, {0.25, -0.75}};
    for (const auto &gr : gradients) {
        double gx = gr[0], gz = gr[1];
        auto h = [&](double x, double z) { return 1.0 + gx * (x - 4) + gz * (z - 4); };
        std::string label = "gradient " + std::to_string(gx) + "," + std::to_string(gz);
        check_plane(label.c_str(), h, unit(vec(-gx, 1, -gz)), offsets);
    }
}

// ---- ridge and step: the nearest terrain point is an edge ----

TEST(WheelContactGeometry, RidgeTopIsTheNearestPoint) {
    // A roof along z at x = 4, falling 1 in 2 to either side.
    Ground g(2, 1.0f, [](double x, double) { return 2.0 - 0.5 * std::fabs(x - 4); });
    const V3 axles[] = {vec(1, 0, 0), vec(0, 0, 1), unit(vec(1, 0, 1)), unit(vec(1, 0, -0.3))};
    const double along_ridge[] = {4.0, 4.5, 4.25, 4.37, 3.1};
    for (V3 axis : axles)
        for (double clear : {0.9, 1.0, 1.1})
            for (double z : along_ridge) {
                V3 c = vec(4, 2 + clear, z);
                GroundHit hit;
                std::string what = describe(c, axis);
                ASSERT_TRUE(find_torus_contact(&g.t, c, axis, kRing, kSection, &hit)) << what;
                EXPECT_NEAR(hit.depth, kRing + kSection - clear, 1e-9) << what;
                expect_near_v3(hit.normal, vec(0, 1, 0), 1e-7, what);
            }
}

TEST(WheelContactGeometry, StepEdgeIsTheNearestPoint) {
    // An upper level at 3 for x <= 4, a face dropping 10 ft over one cell, a lower level.
    Ground g(2, 1.0f, [](double x, double) {
        return x <= 4 ? 3.0 : x >= 5 ? -7.0 : 3 - 10 * (x - 4);
    });
    struct Case {
        const char *name;
        V3 axis;
        double dx, dy; // centre beyond the edge and above it
        double dist;   // from the edge line to the ring
    } cases[] = {
        // Rolling off the edge: the edge runs along the axle.
        {"off the edge", vec(0, 0, 1), 0.2, 0.9, std::sqrt(0.04 + 0.81) - kRing},
        {"off the edge", vec(0, 0, 1), 0.5, 0.75, std::sqrt(0.25 + 0.5625) - kRing},
        {"off the edge", vec(0, 0, 1), 0.6, 0.7, std::sqrt(0.36 + 0.49) - kRing},
        // Rolling along the edge, the wheel's plane just beyond it.
        {"along the edge", vec(1, 0, 0), 0.1, kRing + 0.1, std::sqrt(0.02)},
        {"along the edge", vec(1, 0, 0), 0.25, kRing + 0.2, std::sqrt(0.0625 + 0.04)},
        {"along the edge", vec(1, 0, 0), 0.0, kRing + 0.15, 0.15},
    };
    for (const Case &k : cases)
        for (double z : {4.5, 4.0, 4.3, 4.37, 3.91}) {
            V3 c = vec(4 + k.dx, 3 + k.dy, z);
            GroundHit hit;
            std::string what = std::string(k.name) + " " + describe(c, k.axis);
            ASSERT_TRUE(find_torus_contact(&g.t, c, k.axis, kRing, kSection, &hit)) << what;
            EXPECT_NEAR(hit.depth, kSection - k.dist, 1e-9) << what;
            // From the edge towards the ring.
            V3 ring = ring_point_nearest(c, k.axis, kRing, vec(4, 3, z));
            expect_near_v3(hit.normal, unit(ring - vec(4, 3, z)), 1e-6, what);
        }
}

// ---- outside the grid ----

TEST(WheelContactGeometry, OutsideTheGridTheEdgeHeightsExtend) {
    // 4 x 4 ft, rising 1 in 2 along z only: beyond x the slope continues, beyond z it is flat.
    Ground g(1, 1.0f, [](double, double z) { return 0.5 * z; });
    double th = std::atan(0.5);
    V3 n = vec(0, std::cos(th), -std::sin(th));
    const V3 axis = vec(1, 0, 0); // along the contour
    struct Case {
        double x, z, y_ground;
        V3 normal;
    } cases[] = {
        {-3.0, 2.0, 1.0, n},
        {7.0, 2.3, 1.15, n},
        {1000.0, 1.5, 0.75, n},
        {2.0, 7.0, 2.0, vec(0, 1, 0)},
        {2.0, -3.0, 0.0, vec(0, 1, 0)},
        {-5.0, -5.0, 0.0, vec(0, 1, 0)},
        {9.0, 9.0, 2.0, vec(0, 1, 0)},
    };
    for (const Case &k : cases)
        for (double d : {1.0, 0.6}) {
            V3 c = vec(k.x, k.y_ground, k.z) + k.normal * d;
            GroundHit hit;
            std::string what = describe(c, axis);
            ASSERT_TRUE(find_torus_contact(&g.t, c, axis, kRing, kSection, &hit)) << what;
            EXPECT_NEAR(hit.depth, kRing + kSection - d, 1e-6) << what;
            expect_near_v3(hit.normal, k.normal, 1e-6, what);
        }
}

TEST(WheelContactGeometry, NonFiniteCentreOrAxleGivesNoContact) {
    Ground g(1, 1.0f, [](double, double) { return 0.0; });
    const double bad[] = {NAN, INFINITY, -INFINITY};
    GroundHit hit;
    for (double b : bad) {
        EXPECT_FALSE(find_torus_contact(&g.t, vec(b, 0.5, 2), vec(1, 0, 0), kRing, kSection, &hit));
        EXPECT_FALSE(find_torus_contact(&g.t, vec(2, b, 2), vec(1, 0, 0), kRing, kSection, &hit));
        EXPECT_FALSE(find_torus_contact(&g.t, vec(2, 0.5, b), vec(1, 0, 0), kRing, kSection, &hit));
        EXPECT_FALSE(find_torus_contact(&g.t, vec(2, 0.5, 2), vec(b, 0, 0), kRing, kSection, &hit));
        EXPECT_FALSE(sphere_ground_query(&g.t, vec(b, 0.1, 2), 0.5, &hit));
        EXPECT_FALSE(sphere_ground_query(&g.t, vec(2, b, 2), 0.5, &hit));
        EXPECT_FALSE(sphere_ground_query(&g.t, vec(2, 0.1, b), 0.5, &hit));
    }
    EXPECT_FALSE(find_torus_contact(&g.t, vec(2, 0.5, 2), vec(0, 0, 0), kRing, kSection, &hit));
}

// ---- the sphere ----

TEST(SphereGroundContact, FlatGroundAtEveryDepth) {
    const double rho = 0.5;
    for (double h : {0.0, -3.25, 12.5}) {
        Ground g(2, 1.0f, [&](double, double) { return h; });
        // Above, touching, centre below, and deeper than one radius (counted inside the
        // triangle's vertical prism, which a flat grid always is).
        for (double clear : {0.45, 0.1, 0.0, -0.3, -0.7, -1.5})
            for (const auto &s : {std::pair<double, double>{4.3, 4.7}, {4.0, 4.0}, {4.5, 4.0}}) {
                V3 c = vec(s.first, h + clear, s.second);
                GroundHit hit;
                std::string what = describe(c, vec(0, 0, 0));
                ASSERT_TRUE(sphere_ground_query(&g.t, c, rho, &hit)) << what;
                EXPECT_NEAR(hit.depth, rho - clear, 1e-9) << what;
                expect_near_v3(hit.normal, vec(0, 1, 0), 1e-12, what);
                expect_near_v3(hit.point, vec(c.x, c.y - rho, c.z), 1e-9, what);
            }
        GroundHit hit;
        EXPECT_FALSE(sphere_ground_query(&g.t, vec(4.3, h + rho, 4.7), rho, &hit));
        EXPECT_FALSE(sphere_ground_query(&g.t, vec(4.3, h + 2, 4.7), rho, &hit));
    }
}

TEST(SphereGroundContact, TiltedPlanesGiveThePlaneNormal) {
    const double rho = 0.4;
    for (double slope : {10.0, 30.0, 60.0})
        for (double az : {0.0, 90.0, 135.0}) {
            double th = slope * kPi / 180, ps = az * kPi / 180;
            V3 uphill = vec(std::cos(ps), 0, std::sin(ps));
            auto h = [&](double x, double z) {
                return std::tan(th) * ((x - 4) * uphill.x + (z - 4) * uphill.z);
            };
            Ground g(2, 1.0f, h);
            V3 n = vec(-std::sin(th) * uphill.x, std::cos(th), -std::sin(th) * uphill.z);
            for (double d : {0.3, 0.05, -0.2})
                for (const auto &o : {std::pair<double, double>{0.3, 0.4}, {0, 0}, {0.5, 0}}) {
                    double px = 4 + o.first, pz = 4 + o.second;
                    V3 c = vec(px, h(px, pz), pz) + n * d;
                    GroundHit hit;
                    std::string what = "slope " + std::to_string(slope) + " " + describe(c, n);
                    ASSERT_TRUE(sphere_ground_query(&g.t, c, rho, &hit)) << what;
                    EXPECT_NEAR(hit.depth, rho - d, 2e-5) << what;
                    expect_near_v3(hit.normal, n, 2e-5, what);
                    expect_near_v3(hit.point, c - n * rho, 2e-5, what);
                }
        }
}

TEST(SphereGroundContact, EdgesOfTheTerrainAndOfAStep) {
    const double rho = 0.5;
    // The grid's own border: the flat ground goes on beyond it.
    {
        Ground g(1, 1.0f, [](double, double) { return 1.5; });
        for (V3 c : {vec(-0.2, 1.8, 2), vec(0, 1.8, 0), vec(4.1, 1.8, 2), vec(2, 1.8, -7),
                     vec(-30, 1.8, 44)}) {
            GroundHit hit;
            ASSERT_TRUE(sphere_ground_query(&g.t, c, rho, &hit)) << describe(c, c);
            EXPECT_NEAR(hit.depth, 0.2, 1e-6) << describe(c, c);
            expect_near_v3(hit.normal, vec(0, 1, 0), 1e-9, describe(c, c));
        }
    }
    // A ridge top and a step edge: the nearest point is on the edge, the normal points
    // from it to the centre.
    {
        Ground g(2, 1.0f, [](double x, double) { return 2.0 - 0.5 * std::fabs(x - 4); });
        for (double z : {4.5, 4.0}) {
            GroundHit hit;
            ASSERT_TRUE(sphere_ground_query(&g.t, vec(4, 2.3, z), rho, &hit));
            EXPECT_NEAR(hit.depth, 0.2, 1e-9);
            expect_near_v3(hit.normal, vec(0, 1, 0), 1e-9, "ridge");
        }
    }
    {
        Ground g(2, 1.0f, [](double x, double) {
            return x <= 4 ? 3.0 : x >= 5 ? -7.0 : 3 - 10 * (x - 4);
        });
        for (double z : {4.5, 4.0, 4.8}) {
            V3 c = vec(4.2, 3.2, z);
            GroundHit hit;
            ASSERT_TRUE(sphere_ground_query(&g.t, c, rho, &hit)) << describe(c, c);
            EXPECT_NEAR(hit.depth, rho - std::sqrt(0.08), 1e-9) << describe(c, c);
            expect_near_v3(hit.normal, unit(vec(1, 1, 0)), 1e-9, describe(c, c));
            expect_near_v3(hit.point, c - unit(vec(1, 1, 0)) * rho, 1e-9, describe(c, c));
        }
    }
}

// ---- the exact ring-to-segment distance ----

// Reference by dense sampling of the ring angle (the point-to-segment distance is exact),
// refined by golden-section search around the best sample.
double reference_ring_segment(V3 c, V3 axis, double R, V3 p0, V3 p1) {
    V3 e1 = unit(cross(axis, std::fabs(axis.x) < 0.6 ? vec(1, 0, 0) : vec(0, 1, 0)));
    V3 e2 = cross(axis, e1);
    auto dist = [&](double phi) {
        V3 q = c + e1 * (R * std::cos(phi)) + e2 * (R * std::sin(phi));
        V3 d = p1 - p0;
        double len2 = dot(d, d);
        double u = len2 > 0 ? dot(q - p0, d) / len2 : 0;
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        return length(p0 + d * u - q);
    };
    const int samples = 40000;
    double best = INFINITY, best_phi = 0;
    for (int k = 0; k < samples; k++) {
        double phi = 2 * kPi * k / samples, v = dist(phi);
        if (v < best) best = v, best_phi = phi;
    }
    double lo = best_phi - 2 * kPi / samples, hi = best_phi + 2 * kPi / samples;
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int it = 0; it < 80; it++) {
        double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        if (dist(m1) < dist(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::fmin(best, dist(0.5 * (lo + hi)));
}

TEST(RingSegmentDistance, MatchesDenseSamplingOverATableOfSegments) {
    struct Case {
        const char *name;
        V3 c, axis;
        double R;
        V3 p0, p1;
    };
    std::vector<Case> cases = {
        {"parallel to the axis inside the disc", vec(0, 0, 0), vec(1, 0, 0), 0.8333,
         vec(-0.5, -0.5, 0), vec(0.5, -0.5, 0)},
        {"parallel to the axis outside the ring", vec(0, 0, 0), vec(1, 0, 0), 0.8333,
         vec(-0.5, -0.9, 0.1), vec(0.7, -0.9, 0.1)},
        {"parallel to the axis, off centre", vec(1, 2, 3), vec(0, 0, 1), 0.75, vec(1.2, 2.9, 2.2),
         vec(1.2, 2.9, 3.5)},
        {"along the axis through the centre", vec(0, 0, 0), vec(0, 1, 0), 0.8333, vec(0, -1, 0),
         vec(0, 1, 0)},
        {"chord in the ring's plane", vec(0, 0, 0), vec(0, 0, 1), 1.0, vec(-2, 0.5, 0),
         vec(2, 0.5, 0)},
        {"tangent in the ring's plane", vec(0, 0, 0), vec(0, 0, 1), 1.0, vec(-2, -1, 0),
         vec(2, -1, 0)},
        {"in a parallel plane", vec(0, 0, 0), vec(1, 0, 0), 0.8333, vec(0.1, -1, -3),
         vec(0.1, -1, 3)},
        {"ending on the ring", vec(0, 0, 0), vec(1, 0, 0), 0.8333, vec(0, -0.8333, 0),
         vec(0.5, -2, 0.3)},
        {"a point", vec(0, 0, 0), vec(1, 0, 0), 0.8333, vec(0.2, -1.1, 0.3), vec(0.2, -1.1, 0.3)},
        {"threading the ring", vec(0, 0, 0), vec(0, 1, 0), 0.5, vec(0.3, -1, 0.1),
         vec(0.3, 1, 0.1)},
        {"far away", vec(0, 0, 0), vec(1, 0, 0), 0.8333, vec(10, 10, 10), vec(12, 9, 11)},
    };
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    for (int k = 0; k < 150; k++) {
        V3 axis = unit(vec(u(rng), u(rng), u(rng)));
        V3 c = vec(u(rng), u(rng), u(rng));
        double R = 0.3 + std::fabs(u(rng));
        V3 p0 = c + vec(u(rng), u(rng), u(rng));
        V3 p1 = k % 3 == 0 ? p0 + axis * u(rng) + cross(axis, vec(0, 1, 0)) * 0.01 * u(rng)
                           : c + vec(u(rng), u(rng), u(rng));
        cases.push_back({"random", c, axis, R, p0, p1});
    }
    for (const Case &k : cases) {
        V3 on_seg = {}, on_ring = {};
        double got = ring_segment_distance(k.c, k.axis, k.R, k.p0, k.p1, &on_seg, &on_ring);
        double want = reference_ring_segment(k.c, k.axis, k.R, k.p0, k.p1);
        std::string what =
            std::string(k.name) + " " + describe(k.c, k.axis) + " p0 " + describe(k.p0, k.p1);
        EXPECT_NEAR(got, want, 1e-7) << what;
        // The two points are what the distance is measured between.
        EXPECT_NEAR(length(on_seg - on_ring), got, 1e-9) << what;
        V3 r = on_ring - k.c;
        EXPECT_NEAR(dot(r, k.axis), 0, 1e-9) << what;
        EXPECT_NEAR(length(r), k.R, 1e-9) << what;
        V3 d = k.p1 - k.p0;
        double len2 = dot(d, d);
        double s = len2 > 0 ? dot(on_seg - k.p0, d) / len2 : 0;
        EXPECT_GE(s, -1e-12) << what;
        EXPECT_LE(s, 1 + 1e-12) << what;
        EXPECT_NEAR(length(k.p0 + d * s - on_seg), 0, 1e-9) << what;
    }
}

TEST(RingSegmentDistance, NearestRingPoint) {
    const V3 c = vec(1, 2, 3), axis = vec(0, 0, 1);
    expect_near_v3(ring_point_nearest(c, axis, 0.5, vec(4, 6, 9)), vec(1.3, 2.4, 3), 1e-12,
                   "off the axis");
    // On the axis any ring point serves.
    for (V3 p : {vec(1, 2, 7), vec(1, 2, 3), vec(1 + 1e-5, 2, -1)}) {
        V3 q = ring_point_nearest(c, axis, 0.5, p) - c;
        EXPECT_NEAR(dot(q, axis), 0, 1e-12);
        EXPECT_NEAR(length(q), 0.5, 1e-12);
    }
}

// ---- robustness over random small terrains and poses ----

TEST(WheelContactProperties, RandomTerrainsAndPosesGiveSaneContacts) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit01(0, 1);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * unit01(rng); };
    int found_torus = 0, found_sphere = 0, poses = 0;
    for (int terrain = 0; terrain < 40; terrain++) {
        int n = 1 + terrain % 2;
        float a = (float)uni(0.25, 3.0);
        double amp = terrain % 5 == 0 ? 6.0 : 1.5;
        int spiky = terrain % 3 == 0;
        Ground g(n, a, [&](double, double) {
            double h = uni(-amp, amp);
            return spiky && unit01(rng) < 0.2 ? h * 4 : h;
        });
        int N = g.t.samples_per_side;
        double lo = 1e30, hi = -1e30;
        for (float h : g.heights) lo = std::fmin(lo, h), hi = std::fmax(hi, h);
        double extent = g.t.extent;
        for (int k = 0; k < 600; k++, poses++) {
            V3 c;
            int kind = k % 6;
            if (kind == 0) {
                // Exactly on a grid vertex, at the sample's height plus a little.
                int i = (int)uni(0, N), j = (int)uni(0, N);
                c = vec(i * a, g.heights[(size_t)i + (size_t)j * N] + uni(-1, 1), j * a);
            } else if (kind == 1) {
                // On a cell edge or diagonal.
                int i = (int)uni(0, N - 1), j = (int)uni(0, N - 1);
                double t = uni(0, 1);
                c = k % 4 == 1 ? vec((i + t) * a, uni(lo - 1, hi + 1), j * a)
                               : vec((i + t) * a, uni(lo - 1, hi + 1), (j + t) * a);
            } else if (kind == 2) {
                c = vec(uni(-3, extent + 3), lo - uni(0.5, 30), uni(-3, extent + 3));
            } else {
                c = vec(uni(-3, extent + 3), uni(lo - 2, hi + 2), uni(-3, extent + 3));
            }
            V3 axis;
            switch (k % 5) {
            case 0:
                axis = vec(0, 1, 0);
                break;
            case 1: {
                Vec3 tn = terrain_normal(&g.t, (float)c.x, (float)c.z);
                axis = unit(vec(tn.x, tn.y, tn.z));
                break;
            }
            case 2:
                axis = vec(1, 0, 0);
                break;
            default:
                axis = unit(vec(uni(-1, 1), uni(-1, 1), uni(-1, 1)));
            }
            if (dot(axis, axis) == 0) axis = vec(0, 0, 1);
            double R = k % 7 == 0 ? uni(0.01, 0.05) : k % 7 == 1 ? uni(2, 6) : uni(0.3, 1.2);
            double r = k % 11 == 0 ? uni(0.001, 0.01) : uni(0.05, std::fmin(R, 1.0));
            std::string what = describe(c, axis) + " R " + std::to_string(R) + " r " +
                               std::to_string(r) + " terrain " + std::to_string(terrain);
            GroundHit hit = {vec(NAN, NAN, NAN), vec(NAN, NAN, NAN), NAN};
            if (find_torus_contact(&g.t, c, axis, R, r, &hit)) {
                found_torus++;
                ASSERT_TRUE(std::isfinite(hit.depth)) << what;
                ASSERT_GT(hit.depth, 0) << what;
                // At most the ring's diameter plus the tube radius (the ring cutting a plane).
                ASSERT_LE(hit.depth, 2 * R + r + 1e-9) << what;
                ASSERT_TRUE(std::isfinite(hit.point.x + hit.point.y + hit.point.z)) << what;
                ASSERT_GE(hit.normal.y, 0) << what;
                ASSERT_NEAR(length(hit.normal), 1, 1e-9) << what;
            }
            if (c.y - hi >= R + r) {
                GroundHit none;
                ASSERT_FALSE(find_torus_contact(&g.t, c, axis, R, r, &none)) << what;
            }
            double rho = k % 7 == 1 ? uni(1, 4) : uni(0.01, 1);
            hit = {vec(NAN, NAN, NAN), vec(NAN, NAN, NAN), NAN};
            if (sphere_ground_query(&g.t, c, rho, &hit)) {
                found_sphere++;
                ASSERT_TRUE(std::isfinite(hit.depth)) << what;
                ASSERT_GT(hit.depth, 0) << what;
                ASSERT_TRUE(std::isfinite(hit.point.x + hit.point.y + hit.point.z)) << what;
                ASSERT_GE(hit.normal.y, 0) << what;
                ASSERT_NEAR(length(hit.normal), 1, 1e-9) << what;
            }
            if (c.y - hi >= rho) {
                GroundHit none;
                ASSERT_FALSE(sphere_ground_query(&g.t, c, rho, &none)) << what;
            }
        }
    }
    // The poses must exercise both outcomes.
    EXPECT_GT(found_torus, poses / 10);
    EXPECT_LT(found_torus, poses);
    EXPECT_GT(found_sphere, poses / 10);
}

// ---- stiffness and softness ----

TEST(TireStiffness, CubicInTheCompressedShare) {
    struct Case {
        double depth, kp, kd;
    } cases[] = {
        {0, 1000, 200},
        {kSection, 25000, 2500},
        {2 * kSection, 25000, 2500},
        {0.5 * kSection, 1000 + 24000 / 8.0, 200 + 2300 / 8.0},
        {0.25 * kSection, 1000 + 24000 / 64.0, 200 + 2300 / 64.0},
    };
    for (const Case &c : cases) {
        double kp, kd;
        tire_stiffness(c.depth, kSection, &kp, &kd);
        EXPECT_NEAR(kp, c.kp, 1e-9) << c.depth;
        EXPECT_NEAR(kd, c.kd, 1e-9) << c.depth;
    }
}

TEST(TireStiffness, SoftnessOverOneTick) {
    const double h = 1.0 / 128;
    for (auto k : {std::pair<double, double>{1000, 200}, {25000, 2500}, {2500, 250}}) {
        double erp, cfm;
        contact_softness(k.first, k.second, &erp, &cfm);
        EXPECT_NEAR(cfm, 1 / (k.second + k.first * h), 1e-15);
        EXPECT_NEAR(erp, k.first * h / (k.second + k.first * h), 1e-15);
    }
}

TEST(SurfaceLookup, TileUnderAPointIsClampedToTheMap) {
    Ground g(1, 1.0f, [](double, double) { return 0.0; }); // 2 x 2 tiles of 2 ft
    g.tilemap = {1, 2, 3, 4};
    g.t.tilemap = g.tilemap.data();
    struct Case {
        double x, z;
        int tile;
    } cases[] = {{0.5, 0.5, 1}, {2.5, 0.5, 2}, {0.5, 2.5, 3}, {3.9, 3.9, 4},
                 {-5, -5, 1},   {9, -1, 2},    {-1, 9, 3},    {4, 4, 4}};
    for (const Case &c : cases) EXPECT_EQ(contact_tile(&g.t, c.x, c.z), &g.t.tiles[c.tile]) << c.x;
}

// ---- the wheel's joint on a real bike ----

class WheelJoint : public BikeWorld {
  protected:
    // A yz250f moved to the middle of a flat 16 x 16 ft terrain whose surface lies `sink`
    // above the lowest point of the front tyre.
    Bike *place(double sink) {
        Bike *b = make("yz250f(2009)");
        const float offset[3] = {8, 0, 8};
        move_bike(b, offset);
        WheelContact &w = b->front_contact;
        V3 c = body_position(w.body);
        ground_ = c.y - w.ring_radius - w.section_radius + sink;
        double h = ground_;
        terrain_.reset(new Ground(3, 1.0f, [h](double, double) { return h; }));
        ground_ = terrain_->heights[0];
        return b;
    }
    // The contact joints on a body, with the other body of each.
    std::vector<dJointID> contact_joints(dBodyID body) {
        std::vector<dJointID> out;
        for (int k = 0; k < dBodyGetNumJoints(body); k++) {
            dJointID j = dBodyGetJoint(body, k);
            if (dJointGetType(j) == dJointTypeContact) out.push_back(j);
        }
        return out;
    }
    std::unique_ptr<Ground> terrain_;
    double ground_ = 0;
};

TEST_F(WheelJoint, TouchingWheelFillsItsRecordAndMakesOneJoint) {
    Bike *b = place(0.1);
    WheelContact &w = b->front_contact;
    V3 c = body_position(w.body);
    g_contact_stats = ContactStats{};
    ASSERT_TRUE(make_wheel_contact(&terrain_->t, &w, 1.0f));
    EXPECT_NEAR(w.depth, ground_ - (c.y - w.ring_radius - w.section_radius), 1e-6);
    EXPECT_NEAR(w.depth, 0.1, 1e-5);
    EXPECT_EQ(w.ground_touch, 1);
    expect_near_v3(v3(w.normal), vec(0, 1, 0), 1e-6, "normal");
    expect_near_v3(v3(w.contact_pos), vec(c.x, c.y - w.ring_radius - w.section_radius, c.z), 1e-5,
                   "point");
    expect_near_v3(v3(w.contact_vel), vec(0, 0, 0), 1e-9, "still");
    EXPECT_EQ(g_contact_stats.ground_joints, 1);
    std::vector<dJointID> joints = contact_joints(w.body);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(dJointGetBody(joints[0], 0), w.body);
    EXPECT_EQ(dJointGetBody(joints[0], 1), nullptr);
    EXPECT_EQ(dJointGetFeedback(joints[0]), &w.feedback);
    // A wheel at rest has no rolling resistance.
    expect_near_v3(v3(dBodyGetForce(w.body)), vec(0, 0, 0), 1e-12, "resting force");
    physics_world_step();
    EXPECT_GT(w.feedback.f1[1], 0) << "the ground pushes the wheel up";
    EXPECT_TRUE(contact_joints(w.body).empty()) << "the joints go with the world step";
}

TEST_F(WheelJoint, WheelClearOfTheGroundMakesNothing) {
    Bike *b = place(-0.05);
    WheelContact &w = b->front_contact;
    w.depth = 0.7f; // left over from an earlier tick
    dBodySetLinearVel(w.body, 3, 0, -12);
    g_contact_stats = ContactStats{};
    int joints_before = dBodyGetNumJoints(w.body);
    EXPECT_FALSE(make_wheel_contact(&terrain_->t, &w, 1.0f));
    EXPECT_EQ(w.depth, 0.0f);
    EXPECT_EQ(w.ground_touch, 0);
    EXPECT_EQ(g_contact_stats.ground_joints, 0);
    EXPECT_EQ(dBodyGetNumJoints(w.body), joints_before);
    expect_near_v3(v3(dBodyGetForce(w.body)), vec(0, 0, 0), 0, "no rolling resistance");
}

// A bike sliding forward on locked wheels: the friction the ground puts on the front
// tyre over its normal force. The solver bounds friction by the normal force it had before
// the friction rows, so the ratio is not exactly the coefficient; but the same coefficient
// gives the same ratio, however it was reached.
struct Slide {
    double along, across, normal;
};

class WheelFriction : public WheelJoint {
  protected:
    // curve: the friction points of tile 3, which lies under the front wheel only.
    Slide slide(std::vector<FrictionPoint> curve, double speed, float grip) {
        free_bikes();
        Bike *b = place(0.1);
        WheelContact &w = b->front_contact;
        Tile &t3 = terrain_->t.tiles[3];
        for (int k = 0; k < TILE_CURVE_POINTS; k++)
            t3.friction[k] = k < (int)curve.size() ? curve[k] : FrictionPoint{0, 0};
        V3 c = body_position(w.body);
        terrain_->tilemap[(size_t)(c.x / 2) + (size_t)(c.z / 2) * terrain_->t.tiles_per_side] = 3;
        for (dBodyID body : b->body) {
            dBodySetLinearVel(body, 0, 0, -speed);
            dBodySetAngularVel(body, 0, 0, 0);
        }
        EXPECT_TRUE(make_wheel_contact(&terrain_->t, &w, grip));
        expect_near_v3(v3(w.contact_vel), vec(0, 0, -speed), 1e-6, "slip");
        physics_world_step();
        return Slide{w.feedback.f1[2], w.feedback.f1[0], w.feedback.f1[1]};
    }
};

TEST_F(WheelFriction, CurveInSquaredSpeedAndGripScaleTheCoefficient) {
    // 0.8 at 10 ft/s falling to 0.4 at 30 ft/s; at 20 ft/s that is 0.65 in squared speed
    // (0.6 if it were interpolated in speed).
    const std::vector<FrictionPoint> curve = {{0.8f, 10}, {0.4f, 30}};
    auto flat = [](float mu) { return std::vector<FrictionPoint>{{mu, 1}}; };
    struct Case {
        const char *name;
        std::vector<FrictionPoint> curve;
        double speed;
        float grip;
        float same_mu; // the constant coefficient that must act the same
    } cases[] = {
        {"between the points", curve, 20, 1.0f, 0.65f},
        {"below the first point", curve, 5, 1.0f, 0.8f},
        {"past the last point", curve, 40, 1.0f, 0.4f},
        {"half grip", flat(1.0f), 20, 0.5f, 0.5f},
        {"arcade grip on the curve", curve, 20, 0.625f, 0.65f * 0.625f},
    };
    for (const Case &k : cases) {
        Slide got = slide(k.curve, k.speed, k.grip);
        Slide same = slide(flat(k.same_mu), k.speed, 1.0f);
        ASSERT_GT(got.normal, 0) << k.name;
        EXPECT_GT(got.along, 0) << k.name << ": friction opposes the slip";
        EXPECT_LT(std::fabs(got.across), 1e-3 * got.normal) << k.name;
        EXPECT_NEAR(got.along / got.normal, same.along / same.normal, 1e-4) << k.name;
    }
    // The interpolation is visible: linear in speed would act differently.
    Slide on_curve = slide(curve, 20, 1.0f), linear = slide(flat(0.6f), 20, 1.0f);
    EXPECT_GT(on_curve.along / on_curve.normal - linear.along / linear.normal, 0.01);
}

// A wheel rolling without slip: the force at its centre opposes its motion with the
// tile's resistance, between the barely-touching and the fully-compressed value by the
// compressed share of the tube, fading linearly below 1 ft/s.
TEST_F(WheelJoint, RollingResistanceFollowsSpeedAndCompression) {
    struct Case {
        const char *name;
        int custom; // 1: (2 ft/s: 4, 8), (6 ft/s: 10, 30); else the default (1 ft/s: 5, 15)
        double speed, sink;
        double low, high; // the curve's values at this speed
    } cases[] = {
        {"default, fast", 0, 10, 0.1, 5, 15},
        {"default, fading below 1 ft/s", 0, 0.5, 0.1, 5, 15},
        {"default, fully compressed", 0, 10, 0.5, 5, 15},
        {"custom, between points", 1, 4, 0.1, 7, 19},
        {"custom, below the first point", 1, 1, 0.2, 4, 8},
        {"custom, past the last point", 1, 10, 0.1, 10, 30},
        {"standing still", 0, 0, 0.1, 5, 15},
    };
    for (const Case &k : cases) {
        free_bikes();
        Bike *b = place(k.sink);
        WheelContact &w = b->front_contact;
        if (k.custom) {
            Tile &t0 = terrain_->t.tiles[0];
            t0.roll_resist[0] = RollPoint{4, 8, 2};
            t0.roll_resist[1] = RollPoint{10, 30, 6};
        }
        // Spinning so that the lowest point of the tyre stands still.
        dBodySetLinearVel(w.body, 0, 0, -k.speed);
        dBodySetAngularVel(w.body, -k.speed / (w.ring_radius + w.section_radius), 0, 0);
        ASSERT_TRUE(make_wheel_contact(&terrain_->t, &w, 1.0f)) << k.name;
        EXPECT_LT(length(v3(w.contact_vel)), 1e-5) << k.name;
        EXPECT_NEAR(w.depth, k.sink, 1e-5) << k.name;
        double share = std::fmin(1.0, k.sink / w.section_radius);
        double want = (k.low + (k.high - k.low) * share) * std::fmin(1.0, k.speed);
        expect_near_v3(v3(dBodyGetForce(w.body)), vec(0, 0, want), 1e-3 * (want + 1), k.name);
    }
}

TEST_F(WheelJoint, WholeBikeContactsAndABlownUpBike) {
    Bike *b = place(0.05);
    // Both tyres into the ground: the rear one sits lower or higher, so put the ground
    // under both by lowering it to the higher of the two tyre bottoms plus a little.
    V3 f = body_position(b->front_contact.body), r = body_position(b->rear_contact.body);
    double bottom_f = f.y - b->front_contact.ring_radius - b->front_contact.section_radius;
    double bottom_r = r.y - b->rear_contact.ring_radius - b->rear_contact.section_radius;
    double h = std::fmin(bottom_f, bottom_r) + 0.05;
    terrain_.reset(new Ground(3, 1.0f, [h](double, double) { return h; }));
    g_contact_stats = ContactStats{};
    EXPECT_TRUE(bike_ground_contacts(b, &terrain_->t));
    EXPECT_EQ(b->touched_ground, 1);
    EXPECT_GT(b->front_contact.depth, 0);
    EXPECT_GT(b->rear_contact.depth, 0);
    EXPECT_GE(g_contact_stats.ground_joints, 2);
    dJointGroupEmpty(g_physics.contacts);

    for (int i = 0; i < BIKE_BODY_COUNT; i++) dBodySetPosition(b->body[i], NAN, NAN, NAN);
    g_contact_stats = ContactStats{};
    EXPECT_FALSE(bike_ground_contacts(b, &terrain_->t));
    EXPECT_EQ(b->front_contact.depth, 0.0f);
    EXPECT_EQ(b->rear_contact.depth, 0.0f);
    EXPECT_EQ(g_contact_stats.ground_joints, 0);
    EXPECT_EQ(b->blown_up_logged, 1);
    reset_bike_pose(b);
}

// ---- lean and grip ----

class LeanAngle : public BikeWorld {};

// Pose = yaw about y, then pitch about the body's x, then roll about its long axis.
Quat pose(double yaw, double pitch, double roll) {
    return axis_angle(vec(0, 1, 0), yaw) * axis_angle(vec(1, 0, 0), pitch) *
           axis_angle(vec(0, 0, 1), roll);
}

TEST_F(LeanAngle, PositiveWhenLeaningLeft) {
    struct Case {
        const char *name;
        double yaw, pitch, roll, lean;
    } cases[] = {
        {"upright", 0, 0, 0, 0},
        {"upright, turned", 2.0, 0, 0, 0},
        {"leaning left", 0, 0, 0.3, 0.3},
        {"leaning right", 0, 0, -0.5, -0.5},
        {"leaning left, heading elsewhere", 1.0, 0, 0.4, 0.4},
        {"leaning right, heading backwards", -2.5, 0, -0.7, -0.7},
        // The x axis seen in the vertical plane across the heading.
        {"pitched and rolled", 0.3, 0.5, 0.4, std::atan(std::tan(0.4) * std::cos(0.5))},
        {"pitched down and rolled right", -1, -0.6, -0.9,
         std::atan(std::tan(-0.9) * std::cos(0.6))},
        {"on its left side", 0, 0, kPi / 2, kPi / 2},
        {"on its right side", 0.7, 0, -kPi / 2, -kPi / 2},
        {"on its left side, pitched", 1.2, 0.3, kPi / 2, kPi / 2},
    };
    dBodyID body = dBodyCreate(g_physics.world);
    for (const Case &c : cases) {
        set_quaternion(body, pose(c.yaw, c.pitch, c.roll));
        EXPECT_NEAR(lean_angle(body), c.lean, 1e-6) << c.name;
    }
    // Leaning left moves the bike's right-pointing x axis up.
    set_quaternion(body, pose(0, 0, 0.3));
    dVector3 x;
    dBodyVectorToWorld(body, 1, 0, 0, x);
    EXPECT_GT(x[1], 0);
    dBodyDestroy(body);
}

TEST_F(LeanAngle, ArcadeGripFallsWithLean) {
    Bike *b = make("yz250f(2009)");
    const float roll_axis[3] = {0, 0, 1};
    struct Case {
        int arcade;
        double lean, grip;
    } cases[] = {
        {0, 0, 1},
        {0, kPi / 3, 1},
        {1, 0, 1},
        {1, kPi / 8, 0.8125},
        {1, -kPi / 8, 0.8125},
        {1, kPi / 4, 0.625},
        {1, kPi / 3, 0.625},
    };
    for (const Case &c : cases) {
        reset_bike_pose(b);
        rotate_bike(b, roll_axis, (float)c.lean);
        set_arcade_physics(b, c.arcade);
        EXPECT_NEAR(tire_grip(b), c.grip, 1e-5) << c.arcade << " " << c.lean;
    }
}

} // namespace
