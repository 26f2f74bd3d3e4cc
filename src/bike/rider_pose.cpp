// The rider's pose that the simulation needs: where his feet are, on the pegs, dabbing or loose.
#include "bike/bike.h"
#include "bike/bike_math.h"
#include "bike/ground_contact.h"
#include "bike/rider.h"
#include "track/terrain.h"

#include <cmath>

static const double kPi = 3.14159265358979323846;

void body_point_world(dBodyID body, const float point[3], float out[3]) {
    put(out, point_world(body, v3(point)));
}

void foot_points(const Bike *b, float feet[2][3], float weight[2]) {
    weight[0] = weight[1] = 0;
    dBodyID frame = b->body[BODY_FRAME], rider = b->body[BODY_RIDER];
    if (!frame || !rider) {
        for (int side = 0; side < 2; side++) put(feet[side], v3(b->info.foot_peg_point[side]));
        return;
    }
    const BikeInfo &in = b->info;
    int c = b->crash_timer;
    double f = b->foot_down;

    // Off the bike the feet come off the pegs, lifted and spread, the more the longer
    // the rider has still to rest.
    V3 peg[2];
    for (int side = 0; side < 2; side++) {
        V3 p = v3(in.foot_peg_point[side]);
        if (c >= 1) {
            double k = clampd(c, 1, 128);
            double spread = 0.5 * clampd((k / 128 - 0.5) * 2, 0, 1);
            double lift = clampd(k / 64, 0, 1), back = clampd(k / 96, 0, 1);
            p.x += side == 0 ? -spread : spread;
            p.y += 1.75 * lift;
            p.z += back;
        }
        peg[side] = point_world(frame, p);
    }
    V3 foot[2] = {peg[0], peg[1]};

    if (f != 0 && c < 128) {
        double lean = lean_angle(frame);
        double k = clampd(std::fabs(lean) * 4 / kPi, 0, 1);
        V3 z = body_axis(frame, 0, 0, 1);
        double forward = -dot(v3(dBodyGetLinearVel(frame)), z);
        double g = clampd(forward / 15, 0, 1);
        // Behind the hip when slow, ahead of it when fast; further out when upright.
        double reach = 2.5 * k * (1.25 * g - 0.25);
        V3 ahead = {-z.x, 0, -z.z};
        V3 hip[2] = {point_world(rider, v3(in.hip_point[0])),
                     point_world(rider, v3(in.hip_point[1]))};
        V3 across = hip[1] - hip[0];
        across.y = 0;
        const double out_share = 0.5 - 0.5 * k;
        const int down[2] = {lean > -0.1, lean < 0.1};
        for (int side = 0; side < 2; side++) {
            // Without a ground to stand on the foot stays on its peg.
            if (!down[side] || !b->terrain) continue;
            V3 target = side == 0 ? hip[0] - across * out_share : hip[1] + across * out_share;
            target = target + ahead * reach;
            target.y = terrain_height(b->terrain, (float)target.x, (float)target.z) + 0.125;
            foot[side] = peg[side] + (target - peg[side]) * f;
            weight[side] = (float)f;
        }
    }

    if (c > 0) {
        double e = clampd(2.0 * c - 128, 1, 128) / 128;
        for (int side = 0; side < 2; side++) {
            foot[side] = foot[side] + (v3(b->loose_foot[side].pos) - foot[side]) * e;
            weight[side] = 1;
        }
    }
    for (int side = 0; side < 2; side++) put(feet[side], foot[side]);
}
