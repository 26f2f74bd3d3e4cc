// The default engine sounds: per class a ".braap", its sound table and the recordings,
// each a few firing cycles synthesised from a simple model of the exhaust and intake.
#include "datagen.h"
#include "datagen_terrain.h"
#include "bike/bike_info.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const double kPi = 3.14159265358979323846;
const double kRate = 44100;
const int kCycles = 6;       // firing cycles per recording
const int kWarmCycles = 2;   // cycles run first so the pipe is ringing when the recording starts
const int kRemapLength = 12; // firings before a remap list repeats

// e^x from plain IEEE arithmetic (as gen_sin), so the recordings never depend on the maths
// library: x = k ln 2 + r, e^r by its series, scaled by 2^k exactly.
double gen_exp(double x) {
    if (x < -700) return 0;
    const double ln2 = 0.69314718055994530942;
    double k = std::floor(x / ln2 + 0.5), r = x - k * ln2, term = 1, sum = 1;
    for (int n = 1; n <= 18; n++) {
        term *= r / n;
        sum += term;
    }
    return std::ldexp(sum, (int)k);
}

// A damped two-pole resonance: one mode of a pipe or a box.
struct Resonator {
    double a1 = 0, a2 = 0, g = 0; // feedback coefficients and input gain
    double y1 = 0, y2 = 0;        // the last two outputs
};

Resonator resonator(double hz, double bandwidth) {
    Resonator r;
    double radius = gen_exp(-kPi * bandwidth / kRate);
    r.a1 = 2 * radius * gen_cos(2 * kPi * hz / kRate);
    r.a2 = -radius * radius;
    double w = 2 * kPi * hz / kRate;
    r.g = (1 - radius) * std::sqrt(1 - 2 * radius * gen_cos(2 * w) + radius * radius); // unit peak
    return r;
}

double ring(Resonator *r, double x) {
    double y = r->g * x + r->a1 * r->y1 + r->a2 * r->y2;
    r->y2 = r->y1, r->y1 = y;
    return y;
}

// The generator's own seeded numbers (the same on every machine).
struct Seed {
    uint32_t s;
};

double next_unit(Seed *seed) {
    uint32_t x = seed->s;
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    seed->s = x;
    return (x >> 8) * (1.0 / 16777216.0);
}

// One mode of the exhaust: its frequency and width, and how much it takes at closed and
// at full load (high modes grow with load, which makes full load brighter).
struct Mode {
    double hz, bandwidth, closed, full;
};

// What makes a class sound like itself.
struct SoundClass {
    const char *name;    // the sound class
    int four_stroke;     // fires every second revolution
    float pipe[5];       // the ".braap" pipe line: lengths (ft), gain, taps
    double blowdown_deg; // crank angle of the exhaust blowdown pulse
    Mode modes[4];       // header and silencer modes
    double intake_hz;    // airbox or reed box
    double chamber_hz;   // expansion chamber (two-strokes); 0 none
    double rasp;         // flow noise riding on the pulse
    double mechanical;   // valve train, piston and chain noise at 10000 rpm
    double peak;         // the full-load recording's peak near the torque peak
    uint32_t seed;
};

const SoundClass kClasses[] = {
    {"450f",
     1,
     {4.5f, 0.9f, -0.4f, 0, 15},
     75,
     {{95, 45, 1.0, 1.0}, {290, 90, 0.35, 0.7}, {520, 220, 0.1, 0.45}, {1900, 900, 0.02, 0.2}},
     180,
     0,
     0.05,
     0.002,
     0.30,
     450},
    {"250f",
     1,
     {3.6f, 0.8f, -0.4f, 0, 15},
     70,
     {{125, 55, 1.0, 1.0}, {370, 110, 0.35, 0.75}, {700, 260, 0.1, 0.5}, {2300, 1000, 0.02, 0.25}},
     220,
     0,
     0.06,
     0.002,
     0.28,
     250},
    {"125",
     0,
     {2.5f, 0.6f, -0.45f, 0, 15},
     45,
     {{180, 80, 0.7, 0.8}, {560, 200, 0.3, 0.7}, {1300, 500, 0.05, 0.6}, {3100, 1400, 0.01, 0.45}},
     300,
     240,
     0.35,
     0.002,
     0.28,
     125},
    {"50",
     0,
     {1.5f, 0.4f, -0.35f, 0, 15},
     45,
     {{320, 140, 0.5, 0.6}, {900, 300, 0.3, 0.7}, {2000, 700, 0.05, 0.6}, {4200, 1800, 0.01, 0.5}},
     450,
     420,
     0.3,
     0.002,
     0.20,
     50},
};

// The class's torque figures from the first catalogue model of the class.
struct ClassTorque {
    double peak_torque, peak_rpm, closed_at_peak, cut_rpm;
};

ClassTorque class_torque(const char *class_name) {
    ClassTorque t = {1, 8000, -1, 12000};
    const BikeInfo *cat = bike_catalogue();
    for (int m = 0; m < BIKE_MODEL_COUNT; m++) {
        if (strcmp(cat[m].class_name, class_name)) continue;
        int best = 0;
        for (int k = 0; k < TORQUE_POINTS; k++)
            if (cat[m].torque_open[k] > cat[m].torque_open[best]) best = k;
        int cut = best;
        while (cut < TORQUE_POINTS - 1 && cat[m].torque_open[cut] > 0) cut++;
        t.peak_torque = cat[m].torque_open[best];
        t.peak_rpm = best * 500.0;
        t.closed_at_peak = cat[m].torque_closed[best];
        t.cut_rpm = cut * 500.0;
        break;
    }
    return t;
}

// The pressure pulse of one port opening: a quick rise and an exponential fall; the
// sharper the higher the load.
double pulse(double t, double width) {
    if (t < 0) return 0;
    double rise = width * 0.25;
    if (t < rise) return 0.5 - 0.5 * gen_cos(kPi * t / rise);
    return gen_exp(-(t - rise) / (width * 0.6));
}

// What varies from one recorded cycle to the next.
struct CycleVariation {
    double amplitude; // combustion strength factor
    int pop;          // four-strokes off throttle: unburnt mixture igniting in the pipe
    double pop_at;    // where in the cycle, 0..1
    int skip;         // two-strokes off throttle: no combustion this revolution
};

// One recording: kCycles firing cycles at rpm and load.
std::vector<double> synthesise(const SoundClass &c, const ClassTorque &tq, double rpm, double load,
                               uint32_t seed_value) {
    Seed seed = {seed_value * 2654435761u + 12345};
    CycleVariation var[kCycles];
    for (CycleVariation &v : var) {
        v.amplitude = 1 + 0.16 * (next_unit(&seed) - 0.5);
        v.pop = c.four_stroke && next_unit(&seed) < 0.45 * (1 - load) * (1 - load);
        v.pop_at = 0.15 + 0.5 * next_unit(&seed);
        v.skip = !c.four_stroke && next_unit(&seed) < 0.3 * (1 - load) * (1 - load);
    }
    double firings_per_rev = c.four_stroke ? 0.5 : 1.0;
    double spc = kRate * 60 / (rpm * firings_per_rev);
    int total = (int)std::ceil(spc * (kCycles + kWarmCycles));
    std::vector<double> exhaust((size_t)total, 0.0), intake((size_t)total, 0.0),
        sparks((size_t)total, 0.0);
    double width = c.blowdown_deg / 360 * 60 / rpm * kRate * (1.35 - 0.6 * load);
    if (width < 4) width = 4;
    // The expansion chamber sends the pulse back to the port; it is in time with the
    // port near the torque peak and rings hardest there.
    double off_peak = (rpm - tq.peak_rpm) / 2200;
    double tuned = gen_exp(-off_peak * off_peak);
    double chamber_delay = 60 / tq.peak_rpm * kRate * 0.45;
    for (int j = 0; j < kCycles + kWarmCycles; j++) {
        const CycleVariation &v = var[(j - kWarmCycles + kCycles) % kCycles];
        double start = j * spc;
        double strength = (0.55 + 0.45 * load * (1.25 - 0.25 * load)) * v.amplitude;
        if (v.skip) strength *= 0.3;
        double intake_strength = 0.12 * (0.4 + 0.6 * load) * v.amplitude;
        double intake_at = start + (c.four_stroke ? 0.5 : 0.4) * spc;
        int span = (int)(width * 8 + 1);
        for (int n = 0; n < span; n++) {
            int at = (int)start + n;
            if (at < total) exhaust[(size_t)at] += strength * pulse(n, width);
            int back = at + (int)chamber_delay;
            if (c.chamber_hz > 0 && back < total)
                exhaust[(size_t)back] -= strength * (0.15 + 0.6 * tuned) * pulse(n, width * 1.6);
            int in = (int)intake_at + n;
            if (in < total) intake[(size_t)in] += intake_strength * pulse(n, width * 1.5);
        }
        if (v.pop) { // a short hard pulse in the pipe, well after the exhaust opened
            int at = (int)(start + v.pop_at * spc);
            for (int n = 0; n < 40 && at + n < total; n++)
                exhaust[(size_t)(at + n)] += 0.45 * pulse(n, 5);
        }
        if (c.four_stroke) { // the valve train's two small clicks per cycle
            for (double f : {0.3, 0.8}) {
                int at = (int)(start + f * spc);
                if (at < total) sparks[(size_t)at] += 0.01;
            }
        }
    }
    Resonator modes[4], intake_box = resonator(c.intake_hz, c.intake_hz * 0.5);
    Resonator chamber = resonator(c.chamber_hz > 0 ? c.chamber_hz : 100, 40 + 60 * (1 - tuned));
    Resonator rasp_band = resonator(2600, 1600), crack = resonator(3500, 2500);
    for (int k = 0; k < 4; k++) modes[k] = resonator(c.modes[k].hz, c.modes[k].bandwidth);
    std::vector<double> out((size_t)total);
    double dc = 0, noise_prev = 0;
    for (int n = 0; n < total; n++) {
        double x = exhaust[(size_t)n];
        double y = 0;
        for (int k = 0; k < 4; k++) {
            const Mode &m = c.modes[k];
            y += (m.closed + (m.full - m.closed) * load) * ring(&modes[k], x) * 4;
        }
        if (c.chamber_hz > 0) y += (0.3 + 1.4 * tuned) * ring(&chamber, x) * 3;
        double noise = next_unit(&seed) - 0.5;
        y += c.rasp * (0.3 + 0.7 * load) * ring(&rasp_band, noise * std::fabs(x) * 6) * 3;
        y += ring(&intake_box, intake[(size_t)n]) * 3;
        // A sharp combustion pulse at high load cracks at the outlet.
        y += ring(&crack, x * load * load * 2 + sparks[(size_t)n]) * 2.5;
        y += c.mechanical * (rpm / 10000) * (noise - noise_prev);
        noise_prev = noise;
        dc += (y - dc) * (2 * kPi * 15 / kRate); // remove the pulse train's mean
        out[(size_t)n] = y - dc;
    }
    int skip = total - (int)std::floor(spc * kCycles);
    return std::vector<double>(out.begin() + skip, out.end());
}

std::string number(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

void generate_class(DataOut *out, const SoundClass &c) {
    ClassTorque tq = class_torque(c.name);
    std::vector<double> rows;
    for (double r = 2000; r <= tq.cut_rpm + 500; r += 1000) rows.push_back(r);
    const double columns[] = {0, 0.5, 1};
    std::vector<std::vector<double>> recordings;
    double reference = 0; // the full-load recording nearest the torque peak sets the level
    double nearest = 1e9;
    for (size_t r = 0; r < rows.size(); r++)
        for (int k = 0; k < 3; k++) {
            recordings.push_back(
                synthesise(c, tq, rows[r], columns[k], c.seed * 1000 + (uint32_t)(r * 3 + k)));
            if (k == 2 && std::fabs(rows[r] - tq.peak_rpm) < nearest) {
                nearest = std::fabs(rows[r] - tq.peak_rpm);
                reference = 0;
                for (double v : recordings.back()) reference = std::fmax(reference, std::fabs(v));
            }
        }
    double gain = reference > 0 ? c.peak / reference : 1;
    std::string table = "SOUNDTABLE " + std::to_string(rows.size()) + " 3\n";
    for (double r : rows) table += number(r) + " ";
    table += "\n0 0.5 1\n";
    Seed order = {c.seed * 7919u + 1};
    for (size_t r = 0; r < rows.size(); r++)
        for (int k = 0; k < 3; k++) {
            const std::vector<double> &rec = recordings[r * 3 + (size_t)k];
            std::vector<uint8_t> bytes;
            for (double v : rec) {
                double s = std::round(v * gain * 32768);
                int16_t i = (int16_t)(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
                bytes.push_back((uint8_t)(i & 0xff));
                bytes.push_back((uint8_t)((uint16_t)i >> 8));
            }
            char name[64];
            snprintf(name, sizeof name, "sounds/%s_%05d_%d.raw", c.name, (int)rows[r], k);
            add_archive_member(out, name, std::move(bytes));
            for (int n = 0; n < kRemapLength; n++)
                table += std::to_string((int)(next_unit(&order) * kCycles)) + " ";
            table += "-1 " + std::to_string(kCycles) + " @" + name + "\n";
        }
    std::string table_name = std::string("sounds/") + c.name + ".tbl";
    add_archive_member(out, table_name, std::vector<uint8_t>(table.begin(), table.end()));
    char braap[512];
    snprintf(braap, sizeof braap,
             "# The %s class's engine: %s\n"
             "soundtable @%s\n"
             "pipe %g %g %g %d %d\n"
             "minrpm 1000\n"
             "lowtorque %g\n"
             "hightorque %g\n",
             c.name,
             c.four_stroke ? "a four-stroke, firing every second revolution"
                           : "a two-stroke, firing every revolution",
             table_name.c_str(), c.pipe[0], c.pipe[1], c.pipe[2], (int)c.pipe[3], (int)c.pipe[4],
             tq.closed_at_peak, tq.peak_torque);
    std::string text = braap;
    add_archive_member(out, std::string("default") + c.name + ".braap",
                       std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace

void generate_sounds(DataOut *out) {
    for (const SoundClass &c : kClasses) generate_class(out, c);
}
