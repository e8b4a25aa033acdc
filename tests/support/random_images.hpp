// Random test content with a fixed seed per case, so a failure names a case
// that can be replayed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "support/planes.hpp"

namespace lt_test {

using Rng = std::mt19937_64;

// Kinds of content that stress different parts of a threshold decision.
enum class Content {
    uniform,     // any byte
    lowContrast, // a few neighbouring values: many pixels sit on their threshold
    binary,      // 0 and 255 only: extreme deviations
    flat,        // one value: zero variance
    document,    // dark strokes on an uneven bright background
};

inline constexpr Content allContents[] = {Content::uniform, Content::lowContrast, Content::binary,
                                          Content::flat, Content::document};

void fill(Plane<uint8_t>& plane, Content content, Rng& rng);

// A mask of 0 and 255 with roughly the given share of 255.
void fillMask(Plane<uint8_t>& mask, double included, Rng& rng);

inline int32_t uniformInt(Rng& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// Widths that stress vector kernels: below and around the lane counts (4 and
// 8) and their multiples, and wider rows.
inline int32_t laneStressingWidth(Rng& rng) {
    switch (uniformInt(rng, 0, 3)) {
        case 0:
            return uniformInt(rng, 1, 9);
        case 1:
            return uniformInt(rng, 10, 40);
        case 2:
            return 8 * uniformInt(rng, 1, 8) + uniformInt(rng, -1, 1);
        default:
            return uniformInt(rng, 41, 150);
    }
}

// Parameter draws that reach the corners of the decision arithmetic.

// An odd window size for a view of `extent`: small, about the view or
// wider, a whole view but for a few columns (short middle stretches), or
// huge (near the limits of 32 bits).
inline int32_t edgeCaseOddWindow(int32_t extent, Rng& rng) {
    const int32_t huge[] = {65537, 1 << 30 | 1, std::numeric_limits<int32_t>::max()};
    switch (uniformInt(rng, 0, 6)) {
        case 0:
            return huge[uniformInt(rng, 0, 2)];
        case 1:
            return 2 * uniformInt(rng, extent / 2, extent + 3) + 1;
        case 2:
            return std::max(1, extent - uniformInt(rng, 0, 18)) | 1;
        default:
            return 2 * uniformInt(rng, 0, extent / 4 + 2) + 1;
    }
}

// k: NaN, signed zeros, infinities, subnormal and huge magnitudes, or a
// plain value.
inline double edgeCaseK(Rng& rng) {
    const double inf = std::numeric_limits<double>::infinity();
    const double fixed[] = {std::nan(""), 0.0, -0.0, inf, -inf, 1e-300, -5e-324, 1e300, -0.2, 0.5};
    const int32_t pick = uniformInt(rng, 0, 13);
    return pick < 10 ? fixed[pick] : std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
}

// minOffset: zero (often), small, or the largest.
inline int32_t edgeCaseMinOffset(Rng& rng) {
    const int32_t fixed[] = {0, 0, 1, 7, 30, std::numeric_limits<int32_t>::max()};
    return fixed[uniformInt(rng, 0, 5)];
}

}  // namespace lt_test
