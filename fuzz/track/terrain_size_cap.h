// The grid size of a fuzzed "terrain.hf" header, read exactly as the loader's "%d" reads it,
// so that a fuzz target can keep each input to a small terrain.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Where the header's size token sits in the file and the value the loader will see.
struct HfSizeToken {
    size_t begin = 0; // first byte of the token (its sign, if any)
    size_t end = 0;   // one past its last digit
    int n = 0;        // the size as the loader reads it (decimal, wrapping as a 32-bit value)
    int found = 0;    // 0: no number where the loader expects one (it refuses the file)
};

// The loader skips these before the size and reads an optional sign and decimal digits,
// wrapping in 32 bits; a copy of that rule keeps "4294967305" (read as 9) from slipping by.
inline HfSizeToken hf_size_token(const std::string &hf) {
    HfSizeToken tok;
    size_t k = 0;
    while (k < hf.size() && (hf[k] == ' ' || hf[k] == '\t' || hf[k] == '\n' || hf[k] == '\v' ||
                             hf[k] == '\f' || hf[k] == '\r'))
        k++;
    tok.begin = k;
    int negative = 0;
    if (k < hf.size() && (hf[k] == '-' || hf[k] == '+')) negative = hf[k++] == '-';
    uint32_t v = 0;
    size_t digits = k;
    while (k < hf.size() && hf[k] >= '0' && hf[k] <= '9') v = v * 10u + (uint32_t)(hf[k++] - '0');
    if (k == digits) return tok;
    tok.end = k;
    tok.n = (int)(negative ? 0u - v : v);
    tok.found = 1;
    return tok;
}

// Rewrites a size the loader would accept beyond 8 (9..11, up to 4097 x 4097 samples) to 7,
// so the rest of the input still drives a whole load of a 257 x 257 grid. Sizes the loader
// refuses stay as they are, to keep that refusal covered. Returns the size now in the header.
inline int hf_cap_size(std::string *hf) {
    HfSizeToken tok = hf_size_token(*hf);
    if (!tok.found) return 0;
    if (tok.n < 9 || tok.n > 11) return tok.n;
    hf->replace(tok.begin, tok.end - tok.begin, "7");
    return 7;
}
