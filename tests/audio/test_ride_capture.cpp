// skarvex-sim ride --record-audio: the capture's size, and in 0.25 s windows the firing
// frequency heard (the strongest harmonic comb) against the telemetry's rpm 0.1 s earlier,
// for a four-stroke and a two-stroke over rabbithill's first turn.
#include "sim_process.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const double kPi = 3.14159265358979323846;
const int kRate = 88320, kDecimate = 4;
const double kTick = 1.0 / 128;

// Magnitude of one frequency in a block (Goertzel).
double magnitude(const std::vector<float> &x, size_t from, size_t n, double hz, double rate) {
    double w = 2 * kPi * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t k = 0; k < n; k++) {
        double s = x[from + k] + c * s1 - s2;
        s2 = s1, s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2);
}

// The comb of 8 harmonics that catches the most energy, searched within +-15% of guess.
double comb_frequency(const std::vector<float> &x, size_t from, size_t n, double rate,
                      double guess) {
    double best = 0, best_hz = 0;
    for (double f = guess * 0.85; f <= guess * 1.15; f *= 1.002) {
        double score = 0;
        for (int h = 1; h <= 8; h++) score += magnitude(x, from, n, f * h, rate);
        if (score > best) best = score, best_hz = f;
    }
    return best_hz;
}

struct Capture {
    std::vector<float> mono;      // left + right, decimated to kRate / kDecimate
    std::vector<double> rpm;      // telemetry per tick
    std::vector<double> z, speed; // frame z and forward speed per tick
    std::string stereo;           // the capture as written
    size_t bytes = 0;
};

// Runs a ride with the capture; the rows keep the time, position, speed and rpm columns.
Capture ride_capture(std::vector<std::string> args) {
    Capture c;
    std::string dir = temp_folder();
    std::string raw = dir + "/engine.raw", csv = dir + "/rows.csv";
    args.insert(args.begin(), "ride");
    for (const std::string &a : {std::string("--record-audio"), raw, std::string("--csv"), csv})
        args.push_back(a);
    SimRun run = run_sim(args);
    EXPECT_EQ(run.status, 0) << run.err;
    c.stereo = read_file(raw);
    std::string bytes = read_file(raw);
    c.bytes = bytes.size();
    size_t frames = bytes.size() / 4;
    for (size_t f = 0; f + kDecimate <= frames; f += kDecimate) {
        float sum = 0;
        for (int k = 0; k < kDecimate; k++)
            for (int ch = 0; ch < 2; ch++) {
                size_t at = 4 * (f + (size_t)k) + 2 * (size_t)ch;
                sum += (int16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8);
            }
        c.mono.push_back(sum);
    }
    std::vector<std::string> lines = split(read_file(csv), '\n');
    for (size_t k = 1; k < lines.size(); k++) {
        std::vector<std::string> cols = split(lines[k], ',');
        if (cols.size() <= 8) continue;
        c.rpm.push_back(atof(cols[8].c_str()));
        c.z.push_back(atof(cols[3].c_str()));
        c.speed.push_back(atof(cols[4].c_str()));
    }
    return c;
}

// The telemetry's mean rpm over [t0, t1), and its spread.
double mean_rpm(const std::vector<double> &rpm, double t0, double t1, double *spread) {
    size_t a = (size_t)(t0 / kTick), b = (size_t)(t1 / kTick);
    double lo = 1e9, hi = 0, sum = 0;
    for (size_t i = a; i < b; i++)
        lo = std::fmin(lo, rpm[i]), hi = std::fmax(hi, rpm[i]), sum += rpm[i];
    double mean = sum / (double)(b - a);
    *spread = (hi - lo) / mean;
    return mean;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 1e9 : v[v.size() / 2];
}

TEST(RideCapture, FiringFrequencyFollowsTheRpmATenthEarlier) {
    struct Case {
        const char *bike;
        double firings_per_rev;
    } cases[] = {{"yz450f(2011)", 0.5}, {"cr125", 1.0}};
    for (const Case &k : cases) {
        Capture c = ride_capture({"--track", "rabbithill", "--at", "290,1150", "--heading",
                                  "-1.5707963", "--auto-shift", "--seconds", "12", "--script",
                                  SK_SOURCE_DIR "/tests/tools/data/rabbithill_turn1.txt", "--bike",
                                  k.bike});
        ASSERT_EQ(c.bytes, (size_t)12 * 128 * 2760) << k.bike;
        ASSERT_GE(c.rpm.size(), (size_t)12 * 128);
        const double rate = (double)kRate / kDecimate, window = 0.25;
        const size_t n = (size_t)(rate * window);
        const double lags[] = {0, 0.1, 0.2};
        std::vector<double> error[3];
        int steady = 0, steady_matched = 0;
        for (double t0 = 0.5; t0 + window <= 12; t0 += window) {
            double spread[3], expect[3];
            for (int l = 0; l < 3; l++)
                expect[l] = mean_rpm(c.rpm, t0 - lags[l], t0 + window - lags[l], &spread[l]) *
                            k.firings_per_rev / 60;
            // Below the table's first row every rpm sounds alike.
            if (expect[1] * 60 / k.firings_per_rev < 2500 || spread[1] > 0.25) continue;
            double heard = comb_frequency(c.mono, (size_t)(t0 * rate), n, rate, expect[1]);
            for (int l = 0; l < 3; l++) error[l].push_back(std::fabs(heard / expect[l] - 1));
            if (spread[1] > 0.04) continue;
            steady++;
            if (error[1].back() <= 0.03)
                steady_matched++;
            else
                ADD_FAILURE() << k.bike << " at " << t0 << " s: heard " << heard << " Hz, rpm "
                              << expect[1] * 60 / k.firings_per_rev;
        }
        // Where the rpm holds, every window fires at its rpm.
        EXPECT_GE(steady, 10) << k.bike;
        EXPECT_EQ(steady_matched, steady) << k.bike;
        // Where it sweeps too, the sound fits the rpm of 0.1 s before better than the rpm
        // of the moment or of 0.2 s before.
        EXPECT_LE(median(error[1]), 0.03) << k.bike;
        EXPECT_LT(median(error[1]), median(error[0])) << k.bike;
        EXPECT_LT(median(error[1]), median(error[2])) << k.bike;
        printf("%s: %d steady windows; median errors %.4f %.4f %.4f over %d\n", k.bike, steady,
               median(error[0]), median(error[1]), median(error[2]), (int)error[1].size());
    }
}

// A still listener 12 ft beside proving's straight, the bike riding past along -z at a
// steady 80 to 100 ft/s: the pitch before and after the pass is the emitted firing
// frequency times the Doppler ratio of the telemetry's speed and geometry, and the side
// the bike passes on is the louder channel.
TEST(RideCapture, APassByShiftsThePitchAndFavoursTheNearSide) {
    const double x_off = -12, z_listener = 840, c_sound = 1140.63, fpr = 0.5;
    Capture c =
        ride_capture({"--track", "proving", "--speed", "80", "--gear", "4", "--throttle", "0.6",
                      "--seconds", "4", "--bike", "yz450f(2011)", "--listener", "1036,3,840"});
    ASSERT_EQ(c.bytes, (size_t)4 * 128 * 2760);
    const double rate = (double)kRate / kDecimate, window = 0.25;
    const size_t n = (size_t)(rate * window);
    double ratio[2] = {0, 0}, expect_ratio[2] = {0, 0};
    int counted[2] = {0, 0};
    for (double t0 = 0.5; t0 + window <= 4; t0 += window) {
        double spread;
        double emitted = mean_rpm(c.rpm, t0 - 0.1, t0 + window - 0.1, &spread) * fpr / 60;
        // The Doppler ratio over the window from the telemetry: the source moves along -z.
        double doppler = 0, distance = 1e9;
        size_t a = (size_t)(t0 / kTick), b = (size_t)((t0 + window) / kTick);
        for (size_t i = a; i < b; i++) {
            double dz = z_listener - c.z[i], d = std::sqrt(dz * dz + x_off * x_off);
            double toward = -c.speed[i] * dz / d; // velocity (0, 0, -speed) along n
            doppler += 1 / (1 - toward / c_sound);
            distance = std::fmin(distance, d);
        }
        doppler /= (double)(b - a);
        if (distance < 40 || distance > 150) continue; // the pass itself sweeps
        double heard = comb_frequency(c.mono, (size_t)(t0 * rate), n, rate, emitted * doppler);
        EXPECT_NEAR(heard / emitted, doppler, 0.02 * doppler) << "at " << t0 << " s";
        int side = doppler > 1 ? 0 : 1;
        ratio[side] += heard / emitted, expect_ratio[side] += doppler, counted[side]++;
    }
    ASSERT_GE(counted[0], 2);
    ASSERT_GE(counted[1], 2);
    double heard_ratio = (ratio[0] / counted[0]) / (ratio[1] / counted[1]);
    double telemetry_ratio = (expect_ratio[0] / counted[0]) / (expect_ratio[1] / counted[1]);
    EXPECT_GT(telemetry_ratio, 1.1);
    EXPECT_NEAR(heard_ratio, telemetry_ratio, 0.02 * telemetry_ratio);
    // The bike passes at x 1024, left of the listener facing -z.
    double left = 0, right = 0;
    for (size_t f = 0; f + 1 < c.stereo.size() / 4; f++) {
        for (int ch = 0; ch < 2; ch++) {
            size_t at = 4 * f + 2 * (size_t)ch;
            double v = (int16_t)((uint8_t)c.stereo[at] | (uint8_t)c.stereo[at + 1] << 8);
            (ch ? right : left) += v * v;
        }
    }
    EXPECT_GT(left, right * 1.5);
}

} // namespace
