// Fuzz target: a history ring of arbitrary ticks and records (any order, gaps, repeats,
// negative ticks) asked for the state at arbitrary ticks. The answer is always one of the
// ring's records, a blend of two neighbours, or zeros (no bike to fall back on); a blend's
// quaternions stay unit length and its status byte is the earlier record's.
//
// Input: the newest index (1 byte), then 128 entries of a tick (4 bytes) and a record
// (39 bytes) as far as the input reaches (missing entries are empty), then query ticks
// of 4 bytes each.
#include "race/net_race.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static int32_t get32(const uint8_t *p) {
    uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    int32_t s;
    memcpy(&s, &v, 4);
    return s;
}

static double quat_length(const uint8_t *p) {
    double sum = 0;
    for (int i = 0; i < 4; i++) {
        double c = 2.0 * (p[2 * i] | p[2 * i + 1] << 8) / 65535 - 1;
        sum += c * c;
    }
    return std::sqrt(sum);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static NetHistory h;
    net_history_clear(&h);
    if (size < 1) return 0;
    h.newest = data[0] % NET_HISTORY;
    size_t at = 1;
    for (int i = 0; i < NET_HISTORY && at + 4 + PACKED_STATE_SIZE <= size; i++) {
        h.tick[i] = get32(data + at);
        memcpy(h.record[i].bytes, data + at + 4, PACKED_STATE_SIZE);
        at += 4 + PACKED_STATE_SIZE;
    }
    for (; at + 4 <= size; at += 4) {
        PackedBikeState out;
        net_history_state_at(&h, get32(data + at), nullptr, nullptr, &out);
        int known = 0;
        static const uint8_t zeros[PACKED_STATE_SIZE] = {};
        if (memcmp(out.bytes, zeros, PACKED_STATE_SIZE) == 0) known = 1;
        for (int i = 0; i < NET_HISTORY && !known; i++)
            if (memcmp(out.bytes, h.record[i].bytes, PACKED_STATE_SIZE) == 0) known = 1;
        if (known) continue;
        // A blend: some pair of neighbours (a, a + 1) gave it.
        int from_pair = 0;
        for (int a = 0; a < NET_HISTORY && !from_pair; a++) {
            const uint8_t *ra = h.record[a].bytes;
            if (out.bytes[36] != ra[36]) continue;
            from_pair = std::fabs(quat_length(out.bytes + 9) - 1) < 0.01 &&
                        std::fabs(quat_length(out.bytes + 26) - 1) < 0.01;
        }
        if (!from_pair) abort();
    }
    return 0;
}
