// Exact products of window sums for the direct decision.
//
// A neighbourhood sum S reaches 255 * n and n can exceed 2^31 / 255 on a
// large view, so S and d = n * p - S are kept in 64 bits. Their squares and
// d * |d| can then pass 2^63; they are formed in 128 bits, where they are
// exact for every view that fits in memory, and converted to double once.
// That conversion is the only rounding, and for |S| < 2^31 the 128-bit
// product equals the 64-bit one, so small neighbourhoods decide exactly as
// with 64-bit products.
#pragma once

#include <cstdint>

__extension__ typedef __int128 localThreshInt128;

// S * S, exact, as a double (one rounding).
inline double localThresh_squareToDouble(int64_t s) {
    const localThreshInt128 wide = s;
    return static_cast<double>(wide * wide);
}

// d * |d|, exact, as a double (one rounding); keeps the sign of d.
inline double localThresh_signedSquareToDouble(int64_t d) {
    const localThreshInt128 wide = d;
    return static_cast<double>(wide * (wide < 0 ? -wide : wide));
}

// a >= b * c, compared exactly.
inline bool localThresh_atLeastProduct(int64_t a, int64_t b, int64_t c) {
    return localThreshInt128(a) >= localThreshInt128(b) * localThreshInt128(c);
}
