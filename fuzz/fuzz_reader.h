// The fuzz targets' reader of their input: bytes, ranged values and raw numbers, zero once
// the input runs out, so that every input is a whole script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzReader {
    const uint8_t *p; // the next byte
    size_t left;      // bytes not read yet

    uint8_t byte() {
        if (!left) return 0;
        left--;
        return *p++;
    }
    // Two bytes, low first, mapped onto [lo, hi].
    double word(double lo, double hi) {
        unsigned low = byte();
        unsigned v = low | (unsigned)byte() << 8;
        return lo + (hi - lo) * v / 65535.0;
    }
    // The next bytes as the number's own representation: any value, NaN and infinities too.
    template <class T> T raw_value() {
        uint8_t b[sizeof(T)];
        for (uint8_t &x : b) x = byte();
        T v;
        memcpy(&v, b, sizeof v);
        return v;
    }
    float raw_float() { return raw_value<float>(); }
    double raw_double() { return raw_value<double>(); }
    int32_t raw_int() { return raw_value<int32_t>(); }
    // A raw float when raw_bits is set, else one byte onto [lo, hi].
    float value(int raw_bits, float lo, float hi) {
        if (raw_bits) return raw_float();
        return lo + (hi - lo) * (float)byte() / 255;
    }
};
